// The installation log and the uninstall data file written and read on the
// simulated machine.
#include <gtest/gtest.h>

#include "support/records_fixture.h"
#include "support/text.h"
#include "uninstall/install_log.h"
#include "uninstall/uninstall_strings.h"

namespace hs::records_test {
namespace {

using namespace hs::uninstall;

// Fixture for the log tests: each test starts on a booted machine with C:\P already present and a
// request aimed at C:\P\Install.log for product P, installed in C:\P.
class LogFile : public RecordsMachine {
 protected:
  // The base SetUp runs first, then boot(). The folder is created after boot() so it exists on the
  // machine the test then works with.
  void SetUp() override {
    RecordsMachine::SetUp();
    boot();
    sys().files.create_directory(u"C:\\P");
    request.path = u"C:\\P\\Install.log";
    request.header.product_name = u"P";
    request.header.install_folder = u"C:\\P";
  }
  // Shared by every test; path and header are set in SetUp, and each test sets the flags it needs.
  LogWriteRequest request;
  // Starts empty; tests add their own lines before writing.
  InstallLog log;
};

// With bit 6 of product_flags clear and no failure summary, write_install_log returns false and
// leaves no file. A failure alone is enough to write, as the second run of the next test shows.
TEST_F(LogFile, SuccessWithoutBit6WritesNothing) {
  log.add(u"line\r\n");
  EXPECT_FALSE(write_install_log(session(), log, request));
  EXPECT_FALSE(exists(u"C:\\P\\Install.log"));
}

// Two writes to the same path. The first file holds one record with no separator. The second write
// keeps that text unchanged and appends a line of 46 asterisks and a new header.
TEST_F(LogFile, RecordsAreAppendedWithMarkThenSeparator) {
  request.product_flags = 1ULL << 6;
  log.add(u"first run\r\n");
  ASSERT_TRUE(write_install_log(session(), log, request));
  const std::string first = read(u"C:\\P\\Install.log");
  // The record starts with a three-byte prefix, then the header lines built from request.header.
  EXPECT_TRUE(first.starts_with("\xEF\xBB\xBFInstallation log for: P\r\nInstall date: ")) << first;
  EXPECT_EQ(first.find("*****"), std::string::npos);
  // Only the first 10 characters of log_date for the current local time are compared, so the rest
  // of the stamp is never compared.
  EXPECT_NE(first.find("\r\nInstall date: " + support::utf16_to_utf8(log_date(sys().clock.local_time())).substr(0, 10)),
            std::string::npos);
  // The simulated machine reports itself as Windows 10, so the system line carries a 10.0 version.
  EXPECT_NE(first.find("\r\nOperating system: Windows 10 (10.0."), std::string::npos) << first;
  // A successful record ends with its log lines, a blank line, and message 43 (or its default
  // text) as the closing line.
  EXPECT_TRUE(first.ends_with("first run\r\n\r\n" +
                              support::utf16_to_utf8(session().package.message_or(43, u"Installation complete")) +
                              "\r\n"));

  // A non-empty failure_summary makes the second run a failure record.
  session().failure_summary = u"Could not write C:\\P\\x.dll\r\n\r\n";
  request.product_flags = 0;  // failures are logged even without bit 6
  InstallLog second;
  second.add(u"second run\r\n");
  ASSERT_TRUE(write_install_log(session(), second, request));
  const std::string both = read(u"C:\\P\\Install.log");
  // The earlier record must survive byte for byte; the new one is only appended.
  EXPECT_EQ(both.substr(0, first.size()), first);
  // The appended record begins with two line breaks, the 46-asterisk separator and a fresh header.
  EXPECT_TRUE(both.substr(first.size()).starts_with("\r\n\r\n" + std::string(46, '*') + "\r\nInstallation log for: P"));
  // A failure record ends with the summary heading followed by failure_summary as stored, in place
  // of the completion message.
  EXPECT_TRUE(both.ends_with("second run\r\n\r\n*** FAILURE SUMMARY ***\r\nCould not write C:\\P\\x.dll\r\n\r\n"));
}

// A log written without the prefix is converted on the first write only. After two writes there is
// one prefix at offset 0, the old text re-encoded, and two new records.
TEST_F(LogFile, OldCodePageFileIsConvertedOnce) {
  // Raw bytes put on the machine without the prefix, standing for a log in the older single-byte
  // form.
  put(u"C:\\P\\Install.log", "Caf\xE9\r\n");
  request.product_flags = 1ULL << 6;
  ASSERT_TRUE(write_install_log(session(), log, request));
  ASSERT_TRUE(write_install_log(session(), log, request));
  const std::string text = read(u"C:\\P\\Install.log");
  // The old text counts as an earlier record, so the first new record already follows a separator.
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF" "Caf\xC3\xA9\r\n\r\n\r\n***")) << text;
  // A search from offset 1 finds no second prefix, which shows the second write did not convert
  // the file again.
  EXPECT_EQ(text.find("\xEF\xBB\xBF", 1), std::string::npos);
  std::size_t records = 0;
  // Each match moves the search one byte past itself, so overlapping headers are still counted
  // once each.
  for (auto at = text.find("Installation log for"); at != std::string::npos; at = text.find("Installation log for", at + 1)) {
    ++records;
  }
  EXPECT_EQ(records, 2u);
}

// The folder does not exist, so the write fails. It returns false without adding a line to
// failure_summary.
TEST_F(LogFile, UnwritableLogIsSkippedQuietly) {
  request.path = u"C:\\Missing\\Install.log";
  session().failure_summary = u"x\r\n";
  EXPECT_FALSE(write_install_log(session(), log, request));
  EXPECT_EQ(session().failure_summary, u"x\r\n");
}

// show_install_log starts exactly one shell-execute launch. The log path is the command line, and
// the folder is the engine's own.
TEST_F(LogFile, ShownThroughTheShellFromTheEnginesFolder) {
  show_install_log(sys(), u"C:\\P\\Install.log");
  const auto& launches = machine_->processes().launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].kind, u"shell_execute ");
  EXPECT_EQ(launches[0].command_line, u"C:\\P\\Install.log");
  EXPECT_EQ(launches[0].folder, u"C:\\");  // the engine runs as C:\setup.exe
  EXPECT_EQ(launches[0].show_mode, platform::show::kNormal);
}

// What the user is asked or told before the record is written, by result
// and flags, in an interactive run.
TEST_F(LogFile, QuestionsBeforeWriting) {
  // One row per interactive run. Only whether box_kind is empty is checked, together with the
  // box's text and caption. answer is the button the answers file presses.
  struct Case {
    const char* what;
    bool errors;
    std::uint64_t flags;
    bool nothing_to_offer;
    const char* answer;          // button for a box; "" = none expected
    const char* box_kind;        // "question", "information" or "" for no box
    bool summary_page;
    bool written;
    bool shown;
  } cases[] = {
      {"errors, user wants the log", true, 0, true, "yes", "question", false, true, true},
      {"errors, user declines", true, 0, true, "no", "question", false, true, false},
      {"success, nothing to offer", false, 0, true, "ok", "information", false, false, false},
      {"success, log kept", false, 1ULL << 6, true, "ok", "information", false, true, false},
      {"success, no summary wanted", false, 1ULL << 22, true, "", "", false, false, false},
      {"success, summary has choices", false, 0, false, "", "", true, false, false},
      {"success, restart pending", false, 1ULL << 14, false, "ok", "information", false, false, false},
  };
  // Example: in "errors, user declines", the question box names the log path under caption 41. The
  // answer "no" still writes the log but launches nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string answers;
    // An answers section is given only when a box is expected, so a case without one must show no
    // box at all.
    if (*c.answer) answers = std::string("[answer]\nbutton = ") + c.answer + "\n";
    // Each case boots again with its own answers, so the transcript and launch list checked below
    // hold only this case.
    boot({}, answers);
    // The run is made interactive, otherwise no question could be asked.
    session().modes.automatic = false;
    sys().files.create_directory(u"C:\\P");
    // Removed so that exists() below reflects this case's write alone.
    sys().files.delete_file(request.path);
    if (c.errors) session().failure_summary = u"Failed: x\r\n";
    request.product_flags = c.flags;
    request.nothing_more_to_offer = c.nothing_to_offer;
    bool page_shown = false;
    // Records whether the writer offered the summary page instead of a box.
    request.show_summary_page = [&page_shown] { page_shown = true; };

    EXPECT_EQ(write_install_log(session(), log, request), c.written);
    const auto& transcript = machine_->ui().transcript();
    // Error runs ask about the log path under caption 41. Success runs show message 42 under
    // caption 43.
    if (*c.box_kind) {
      ASSERT_EQ(transcript.size(), 1u);
      if (c.errors) {
        EXPECT_NE(transcript[0].text.find(u"C:\\P\\Install.log"), std::u16string::npos);
        EXPECT_EQ(transcript[0].caption, session().package.message_or(41, u"Installation log"));
      } else {
        EXPECT_EQ(transcript[0].text, session().package.message_or(42, u"The installation has finished."));
        EXPECT_EQ(transcript[0].caption, session().package.message_or(43, u"Installation complete"));
      }
    } else {
      EXPECT_TRUE(transcript.empty());
    }
    EXPECT_EQ(page_shown, c.summary_page);
    EXPECT_EQ(exists(request.path), c.written);
    // Exactly one launch happens only when the user chose to see the log.
    EXPECT_EQ(machine_->processes().launches().size(), c.shown ? 1u : 0u);
  }
}

using DataFile = RecordsMachine;

// Writing twice to the same path succeeds both times. Reading back returns the same changes and
// caption, including a non-ASCII caption character.
TEST_F(DataFile, WrittenAndReadBackThroughTheMachine) {
  boot();
  sys().files.create_directory(u"C:\\P");
  UninstallData data;
  data.changes = "C:\\P\\a.exe\r\n";
  data.caption = u"P \u00e9";
  const std::u16string path = uninstall_data_path(u"C:\\P", u"");
  ASSERT_EQ(write_uninstall_data(sys().files, path, data), 0u);
  ASSERT_EQ(write_uninstall_data(sys().files, path, data), 0u);  // replaces the older file
  auto back = read_uninstall_data(sys().files, path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->changes, data.changes);
  EXPECT_EQ(back->caption, data.caption);
  // Reading a file that does not exist reports kFileNotFound instead of empty data.
  EXPECT_EQ(read_uninstall_data(sys().files, u"C:\\P\\none.DAT").error(), platform::err::kFileNotFound);
}

// save_uninstall_data on a path whose folder is missing returns false. It appends message 31, the
// path, "Code 3:" with the system's text for that code, and a blank line. After the folder is
// created, the same call succeeds and adds nothing.
TEST_F(DataFile, FailedWriteGoesToTheFailureSummary) {
  boot();
  UninstallData data;
  EXPECT_FALSE(save_uninstall_data(session(), u"C:\\Missing\\Uninstall.DAT", data));
  EXPECT_EQ(session().failure_summary, session().package.message_or(31, u"Could not write the uninstall information:") +
                                           u" C:\\Missing\\Uninstall.DAT\r\nCode 3: " + sys().info.error_text(3) +
                                           u"\r\n\r\n");
  sys().files.create_directory(u"C:\\P");
  session().failure_summary.clear();
  EXPECT_TRUE(save_uninstall_data(session(), u"C:\\P\\Uninstall.DAT", data));
  EXPECT_TRUE(session().failure_summary.empty());
}

// fill_uninstall_strings copies message 53. The caption comes from message 114 when that is
// non-empty, otherwise from page_title. Each fill replaces the previous strings.
TEST_F(DataFile, StringsComeFromTheChosenLanguage) {
  boot();
  session().package.settings.page_title = u"Package caption";
  session().package.message = [](int n) { return n == 53 ? std::u16string(u"Remove it?") : std::u16string(); };
  UninstallData data;
  fill_uninstall_strings(data, session());
  EXPECT_EQ(data.message(53), u"Remove it?");
  EXPECT_EQ(data.caption, u"Package caption");
  session().package.message = [](int n) { return n == 114 ? std::u16string(u"Caption 114") : std::u16string(); };
  fill_uninstall_strings(data, session());
  EXPECT_EQ(data.caption, u"Caption 114");
  // The second filler returns nothing for 53, so the earlier "Remove it?" does not survive the
  // refill.
  EXPECT_EQ(data.message(53), u"");
  // Record 999 holds the caption as the wizard shows it: macros expanded.
  session().package.message = [](int) { return std::u16string(); };
  // <product> and <description> come from the derived package values. <os> is expanded to the
  // Windows folder, C:\Windows on this machine.
  session().package.settings.page_title = u"<product> (<description>) in <os>";
  session().package.derived.product_name = u"Sample";
  session().package.derived.description = u"Sample Tools";
  fill_uninstall_strings(data, session());
  EXPECT_EQ(data.caption, u"Sample (Sample Tools) in C:\\Windows");
}

}  // namespace
}  // namespace hs::records_test
