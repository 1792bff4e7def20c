// The file phase on the simulated machine: packages made by the package
// writer, written, refused, deferred and recorded as their kinds, rules,
// dates and versions say.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "package/package_header.h"
#include "package/product_flags.h"
#include "engine/session.h"
#include "platform/sim/sim_restart.h"
#include "wizard/progress_page.h"
#include "support/file_phase_fixture.h"
#include "support/pe_builder.h"

namespace hs::install::testing {
namespace {

using platform::sim::MachineConfig;

constexpr std::uint64_t kDetailedLog = 1ULL << package::pf::kDetailedLog;
constexpr std::uint64_t kRebootRequired = 1ULL << package::pf::kRebootRequired;
// Entry flag bit which, in the cases below, keeps the file and the folder made for it out of the
// change list.
constexpr std::uint32_t kLeftInPlace = 1u << 5;

// Existence rule n sits from bit 2 of the entry flags, so rule(3) gives 12.
constexpr std::uint32_t rule(int n) { return static_cast<std::uint32_t>(n) << 2; }

std::string u8s(std::u16string_view s) { return support::utf16_to_utf8(s); }

// Where a file named "f.bin" of each kind goes by default.
std::u16string default_target(std::uint32_t kind) {
  // Kind 1 goes to the shared folder C:\S, kind 4 to the fonts folder, kinds 6 to 8 to system32,
  // and every other kind (0, 5, 9 and so on) to the installation folder C:\P.
  switch (kind) {
    case 1: return u"C:\\S\\f.bin";
    case 4: return u"C:\\Windows\\Fonts\\f.bin";
    case 6:
    case 7:
    case 8: return u"C:\\Windows\\system32\\f.bin";
    default: return u"C:\\P\\f.bin";
  }
}

class FilePhase : public FilePhaseMachine {
 protected:
  // Makes the folders that default_target points into. Their results are dropped because a second
  // boot on the same root finds them already there.
  void boot_machine(std::function<void(MachineConfig&)> configure = {}) {
    boot(std::move(configure));
    (void)machine_->files().create_directory(u"C:\\P");
    (void)machine_->files().create_directory(u"C:\\S");
  }
};

// Kind x existence rule x what stands at the target, each with its log,
// its change-list lines and whether the file was written.
TEST_F(FilePhase, KindsRulesDatesAndVersions) {
  // Indexes existing_dates. The packaged file's date is 2024/05/06 07:08:09, so kOneSecondLater
  // lies one second after it and kEqual matches it.
  enum Existing { kMissing, kOlder, kEqual, kOneSecondLater, kNewer };
  // The kMissing slot is never used, because no file is put for that case.
  const FileDate existing_dates[] = {{}, {2020, 1, 2, 3, 4, 5}, kEntryDate, {2024, 5, 6, 7, 8, 10}, {2025, 1, 1, 0, 0, 0}};
  struct Case {
    const char* what;
    std::uint32_t kind;
    std::uint32_t flags;
    Existing existing;
    const char16_t* installed_version;  // the existing file's FileVersion
    const char* packaged_version;       // first argument text
    const char* log;                    // T stands for the target path
    const char* changes;
    bool written;
  } cases[] = {
      {"program, new", 0, 0, kMissing, u"", "", "f.bin >>> T\r\n", "T\r\n", true},
      {"program, over a newer one", 0, 0, kNewer, u"", "", "f.bin >>> T\r\n", "T\r\n", true},
      {"rule 1", 0, rule(1), kMissing, u"", "", "", "", false},
      {"rule 5", 0, rule(5), kOlder, u"", "", "", "", false},
      {"rule 2, missing", 0, rule(2), kMissing, u"", "", "T was not installed because it does not already exist.\r\n", "", false},
      {"rule 2, there", 0, rule(2), kOlder, u"", "", "f.bin >>> T\r\n", "T\r\n", true},
      {"rule 3, there: still recorded", 0, rule(3), kOlder, u"", "", "T was not installed because it already exists.\r\n", "T\r\n", false},
      {"rule 3, left in place", 0, rule(3) | kLeftInPlace, kOlder, u"", "", "T was not installed because it already exists.\r\n", "", false},
      {"rule 3, missing", 0, rule(3), kMissing, u"", "", "f.bin >>> T\r\n", "T\r\n", true},
      {"rule 4, newer", 0, rule(4), kNewer, u"", "", "T was not installed because the existing file is newer.\r\n", "T\r\n", false},
      {"rule 4, one second later", 0, rule(4), kOneSecondLater, u"", "", "f.bin >>> T\r\n", "T\r\n", true},
      {"rule 4, older", 0, rule(4), kOlder, u"", "", "f.bin >>> T\r\n", "T\r\n", true},
      {"rule 6", 5, rule(6), kNewer, u"", "", "f.bin >>> T\r\n", "T\r\n", true},
      {"shared, new", 1, 0, kMissing, u"", "", "f.bin >>> T\r\n", "", true},
      {"shared, equal", 1, 0, kEqual, u"", "", "T is up to date.\r\n", "", false},
      {"shared, one second apart", 1, 0, kOneSecondLater, u"", "", "T is up to date.\r\n", "", false},
      {"shared, older", 1, 0, kOlder, u"", "", "T is out of date and will be replaced.\r\nf.bin >>> T\r\n", "", true},
      {"font, newer", 4, 0, kNewer, u"", "", "T is up to date.\r\n", "", false},
      {"font, older", 4, 0, kOlder, u"", "", "T is out of date and will be replaced.\r\nf.bin >>> T\r\n", "", true},
      {"system, 2.0.0 over 2.0", 6, 0, kOlder, u"2.0", "2.0.0",
       "T needs replacement because its version (2.0.0) is newer than 2.0 and its date (2024/05/06 07:08:09) is newer "
       "than 2020/01/02 03:04:05\r\nf.bin >>> T\r\n",
       "", true},
      {"system, version resource with commas", 6, 0, kOlder, u"1, 5, 0, 0", "1.6",
       "T needs replacement because its version (1.6) is newer than 1. 5. 0. 0 and its date (2024/05/06 07:08:09) is "
       "newer than 2020/01/02 03:04:05\r\nf.bin >>> T\r\n",
       "", true},
      {"versioned, equal version: recorded, not written", 9, 0, kOlder, u"2.0", "2.0",
       "T was not installed because its version (2.0) is not newer than 2.0\r\n", "T\r\n", false},
      {"versioned, newer version, date one second apart", 9, 0, kOneSecondLater, u"2.0", "2.1",
       "T was not installed because its date (2024/05/06 07:08:09) is not newer than 2024/05/06 07:08:10.\r\n", "T\r\n",
       false},
      {"versioned, left in place", 9, kLeftInPlace, kOlder, u"3.0", "2.0",
       "T was not installed because its version (2.0) is not newer than 3.0\r\n", "", false},
      {"COM server, no versions, newer date", 7, 0, kNewer, u"", "",
       "T was not installed because its date (2024/05/06 07:08:09) is not newer than 2025/01/01 00:00:00.\r\n", "", false},
      {"type library, new", 8, 0, kMissing, u"", "1.0", "f.bin >>> T\r\n", "", true},
      {"versioned, rule 3, there", 9, rule(3), kOlder, u"1.0", "2.0", "T was not installed because it already exists.\r\n",
       "T\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty root, so no file, version or pending move is carried over
    // from the case before.
    std::filesystem::remove_all(root_);
    boot_machine();
    const std::u16string target = default_target(c.kind);
    // The existing file is written with "old" and the case's date, which the kind and rule then
    // compare against.
    if (c.existing != kMissing) put(target, "old", existing_dates[c.existing]);
    versions.clear();
    // The fake version lookup is keyed by the upper-cased target. An empty text leaves the
    // existing file without a version.
    if (*c.installed_version) versions[support::to_upper(target)] = c.installed_version;
    entries = {file("f.bin", "new", c.kind, c.flags)};
    entries[0].first_argument = c.packaged_version;
    // Detailed logging makes the phase write the per-file lines that the cases expect.
    product_flags = kDetailedLog;
    log.clear();
    changes.clear();
    // The lists are reset so that the previous case's shortcuts and shared files do not pile up.
    lists = {};
    ASSERT_EQ(run().damage, 0);
    // Each pass searches from the start again. The loop stops at the first T that is not at the
    // start or after a space or line feed. The inserted paths hold no capital T, so they are never
    // matched again.
    auto with_target = [&](std::string text) {
      for (std::size_t at; (at = text.find('T')) != std::string::npos && (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n');) {
        text.replace(at, 1, u8s(target));
      }
      return text;
    };
    EXPECT_EQ(log_text(), with_target(c.log));
    EXPECT_EQ(changes.text(), with_target(c.changes));
    // A missing file reads as "<missing>", so a refused new file and an untouched existing one can
    // be told apart.
    EXPECT_EQ(read(target), c.written ? "new" : c.existing == kMissing ? "<missing>" : "old");
    EXPECT_EQ(summary(), "");
  }
}

// The installed file's version comes from its own version resource.
TEST_F(FilePhase, VersionsOfInstalledLibraries) {
  boot_machine();
  hs::test::PeBuilder pe;
  // The only version resource is type 16 in language 0x409 with code page 1200. Its FileVersion
  // text "2, 0" shows up in the log as "2. 0".
  pe.resource(16, 1, 0x409, hs::test::version_info({{u"040904b0", u"2, 0"}}, {{0x409, 1200}}));
  const std::string image(pe.bytes().begin(), pe.bytes().end());
  // Both targets hold the same image, so they report the same installed version.
  put(u"C:\\Windows\\system32\\new.dll", image);
  put(u"C:\\P\\same.dll", image);
  entries = {file("new.dll", "new", 6), file("same.dll", "same", 9)};
  entries[0].first_argument = "2.0.0";
  entries[1].first_argument = "2.0";
  // 2.0.0 counts as newer than 2. 0 and replaces new.dll. 2.0 does not, so same.dll keeps the
  // image but still gets its change-list line.
  ASSERT_EQ(run().damage, 0);
  EXPECT_EQ(log_text(),
            "C:\\Windows\\system32\\new.dll needs replacement because its version (2.0.0) is newer than 2. 0 and its "
            "date (2024/05/06 07:08:09) is newer than 2020/01/02 03:04:05\r\n"
            "C:\\P\\same.dll was not installed because its version (2.0) is not newer than 2. 0\r\n");
  EXPECT_EQ(read(u"C:\\Windows\\system32\\new.dll"), "new");
  EXPECT_EQ(read(u"C:\\P\\same.dll"), image);
  EXPECT_EQ(changes.text(), "C:\\P\\same.dll\r\n");
}

TEST_F(FilePhase, DestinationsRenameOrNameAFolder) {
  boot_machine();
  // g.dat carries entry flag bit 6, which the log shows sends it into the Uninstall folder below
  // the installation folder.
  entries = {file("a.txt", "a"), file("b.txt", "b"), file("c.dll", "c", 6), file("d.dll", "d", 1), file("e.txt", "e"),
             file("g.dat", "g", 0, 1u << 6), file("h.dll", "h", 7), file("i.txt", "i")};
  entries[0].destination = u"renamed.txt";     // a bare name only renames
  entries[1].destination = u"docs\\";          // a folder of the installation folder
  entries[2].destination = u"bin\\";           // also for a system file
  entries[3].destination = u"lib\\";           // a shared file: below the shared folder
  entries[4].destination = u"%SystemDir%\\sub\\e2.txt";
  entries[6].destination = u"other.dll";       // renamed in the system folder
  // The .. step is resolved, so i.txt lands in C:\P\y.
  entries[7].destination = u"x\\..\\y\\";
  product_flags = kDetailedLog;
  ASSERT_EQ(run().damage, 0);
  EXPECT_EQ(log_text(),
            "renamed.txt >>> C:\\P\\renamed.txt\r\n"
            "b.txt >>> C:\\P\\docs\\b.txt\r\n"
            "c.dll >>> C:\\P\\bin\\c.dll\r\n"
            "d.dll >>> C:\\S\\lib\\d.dll\r\n"
            "e.txt >>> C:\\Windows\\system32\\sub\\e2.txt\r\n"
            "g.dat >>> C:\\P\\Uninstall\\g.dat\r\n"
            "other.dll >>> C:\\Windows\\system32\\other.dll\r\n"
            "i.txt >>> C:\\P\\y\\i.txt\r\n");
  // Lines with a leading ~ are folders the phase made. Shared and system files get no line of
  // their own: the folder made for the shared d.dll is listed, but the one made for the system
  // file c.dll is not.
  EXPECT_EQ(changes.text(),
            "C:\\P\\renamed.txt\r\n"
            "~C:\\P\\docs\r\nC:\\P\\docs\\b.txt\r\n"
            "~C:\\S\\lib\r\n"
            "~C:\\Windows\\system32\\sub\r\nC:\\Windows\\system32\\sub\\e2.txt\r\n"
            "C:\\P\\Uninstall\\g.dat\r\n"
            "~C:\\P\\y\r\nC:\\P\\y\\i.txt\r\n");
  EXPECT_EQ(read(u"C:\\P\\docs\\b.txt"), "b");
  EXPECT_EQ(read(u"C:\\P\\bin\\c.dll"), "c");
  EXPECT_EQ(read(u"C:\\S\\lib\\d.dll"), "d");
  EXPECT_EQ(read(u"C:\\P\\renamed.txt"), "a");
  // The uninstall data folder is not made by the folder step; the writer
  // makes it once the first attempt finds no folder.
  EXPECT_EQ(read(u"C:\\P\\Uninstall\\g.dat"), "g");
  EXPECT_EQ(summary(), "");
}

TEST_F(FilePhase, PortableSharedFilesGoBelowThePortableFolder) {
  boot_machine();
  // In the portable layout the shared folder sits inside the installation folder, and
  // portable_shared names it relative to that.
  folders.portable = true;
  folders.shared_folder = u"C:\\P\\Shared";
  portable_shared = u"Shared";
  entries = {file("a.dll", "a", 1), file("b.dll", "b", 1), file("c.dll", "c", 1), file("d.dll", "d", 7)};
  entries[0].destination = u"lib\\";
  entries[1].destination = u"C:\\Elsewhere\\";  // absolute: dropped
  (void)machine_->files().create_directory(u"C:\\P\\Shared");
  // c.dll already exists with the packaged date, so it is up to date and keeps "old".
  put(u"C:\\P\\Shared\\c.dll", "old", kEntryDate);
  ASSERT_EQ(run().damage, 0);
  EXPECT_EQ(read(u"C:\\P\\Shared\\lib\\a.dll"), "a");
  // The absolute destination of b.dll is dropped, and the file lands directly in the shared
  // folder.
  EXPECT_EQ(read(u"C:\\P\\Shared\\b.dll"), "b");
  EXPECT_EQ(log_text(), "C:\\P\\Shared\\c.dll is up to date.\r\n");
  // Portable: shared files are recorded, and neither they nor COM servers
  // are counted as shared.
  EXPECT_EQ(changes.text(),
            "~C:\\P\\Shared\\lib\r\nC:\\P\\Shared\\lib\\a.dll\r\nC:\\P\\Shared\\b.dll\r\nC:\\P\\Shared\\c.dll\r\n");
  EXPECT_TRUE(lists.shared.empty());
  EXPECT_EQ(lists.com_servers, std::vector<std::u16string>{u"C:\\Windows\\system32\\d.dll"});
}

TEST_F(FilePhase, ListsForTheStepsAfterTheLoop) {
  boot_machine();
  entries = {file("s.dll", "1", 1),          file("k.dll", "2", 1, kLeftInPlace), file("sys.dll", "3", 6),
             file("com.dll", "4", 7),        file("tlb.tlb", "5", 8),             file("drv.inf", "6", 10),
             file("font.ttf", "7", 4),       file("kept.ttf", "8", 4, kLeftInPlace), file("app.exe", "9", 0, 3 | kLeftInPlace),
             file("run.exe", "10", 5),       file("plain.exe", "11")};
  entries[6].first_argument = "Font One";
  entries[7].first_argument = "Font Two";
  // The name is UTF-8 and reads back as "App é" without the leading |.
  entries[8].first_argument = "|App \xC3\xA9";
  entries[8].optional_text = u"C:\\P\\app.ico";
  // The arguments hold the single byte 0xE9 rather than UTF-8, and still read back as é.
  entries[8].shortcut_arguments = "/x \xE9";
  entries[8].second_argument = "C:\\P";
  entries[9].first_argument = "Run";
  ASSERT_EQ(run().damage, 0);
  // s.dll (kind 1) has no marker, while k.dll, the same kind left in place, gets a blank one. The
  // system, COM server and type library files each carry their kind's marker.
  const std::vector<SharedFile> shared = {{u"C:\\S\\s.dll", SharedMarker::kNone},
                                          {u"C:\\S\\k.dll", SharedMarker::kBlank},
                                          {u"C:\\Windows\\system32\\sys.dll", SharedMarker::kBlank},
                                          {u"C:\\Windows\\system32\\com.dll", SharedMarker::kComServer},
                                          {u"C:\\Windows\\system32\\tlb.tlb", SharedMarker::kTypeLibrary}};
  EXPECT_EQ(lists.shared, shared);
  EXPECT_EQ(lists.com_servers, std::vector<std::u16string>{u"C:\\Windows\\system32\\com.dll"});
  EXPECT_EQ(lists.type_libraries, std::vector<std::u16string>{u"C:\\Windows\\system32\\tlb.tlb"});
  EXPECT_EQ(lists.driver_infs, std::vector<std::u16string>{u"C:\\P\\drv.inf"});
  // Each written font adds a quoted name and file pair with a trailing space. kept.ttf, left in
  // place, is missing here even though it is still registered below.
  EXPECT_EQ(u8s(lists.fonts), "\"Font One\" \"font.ttf\" ");
  EXPECT_TRUE(lists.font_added);
  // The two shortcuts come from app.exe and run.exe. Only run.exe (kind 5) goes into the startup
  // group.
  ASSERT_EQ(lists.file_shortcuts.size(), 2u);
  const package::ShortcutRecord& app = lists.file_shortcuts[0];
  EXPECT_EQ(app.target, u"C:\\P\\app.exe");
  EXPECT_EQ(app.name, u"App \u00E9");
  EXPECT_EQ(app.icon_file, u"C:\\P\\app.ico");
  EXPECT_EQ(app.arguments, u"/x \u00E9");
  EXPECT_EQ(app.start_in, u"C:\\P");
  EXPECT_EQ(app.on_desktop, 1);
  EXPECT_EQ(app.in_start_menu, 1);
  EXPECT_EQ(app.in_startup, 0);
  EXPECT_EQ(app.keep_at_uninstall, 1);
  EXPECT_FALSE(app.expand_target);
  EXPECT_EQ(lists.file_shortcuts[1].in_startup, 1);
  EXPECT_EQ(lists.file_shortcuts[1].name, u"Run");
  // Nothing is locked, so every entry counts as written directly.
  EXPECT_EQ(lists.written_directly.size(), entries.size());
  EXPECT_EQ(registrations.calls,
            (std::vector<std::string>{"font Font One C:\\Windows\\Fonts\\font.ttf",
                                      "font Font Two C:\\Windows\\Fonts\\kept.ttf", "font change"}));
  // Neither the file left in place nor its folder is recorded.
  EXPECT_EQ(changes.text(), "C:\\P\\drv.inf\r\nC:\\P\\run.exe\r\nC:\\P\\plain.exe\r\n");
}

TEST_F(FilePhase, ProgressAndStatus) {
  boot_machine();
  entries = {file("a.txt", "a"), file("b/0@+", "b"), file("c.txt", "c")};
  ASSERT_EQ(run().damage, 0);
  // The calls fix the exact order of status messages, bar positions and target texts. The second
  // entry, b/0@+, produces no text line.
  EXPECT_EQ(progress.calls,
            (std::vector<std::string>{"status 62", "position 21", "status 54", "position 26", "position 27",
                                      "position 28", "text C:\\P\\a.txt", "position 48", "status 54", "position 69",
                                      "text C:\\P\\c.txt", "position 91", "status 54", "position 92"}));
  progress.calls.clear();
  product_flags = 1ULL << package::pf::kQuietStatus;
  entries = {file("a.txt", "a")};
  ASSERT_EQ(run().damage, 0);
  // Only the seventh call is checked, so the rest of the sequence may differ under the
  // quiet-status flag.
  EXPECT_EQ(progress.calls[6], "status 54");
}

// The six integers of a file date are UTC: on a machine whose clock is two
// hours ahead the written file carries the same UTC time, and an existing
// file of that UTC time is up to date.
TEST_F(FilePhase, DatesAreUtcWhateverTheTimeZone) {
  // The clock is 120 minutes ahead of UTC, and the dates below must not move by that offset.
  boot_machine([](MachineConfig& c) { c.utc_offset_minutes = 120; });
  put(u"C:\\S\\same.dll", "old", kEntryDate);
  entries = {file("new.dll", "n", 1), file("same.dll", "s", 1)};
  entries[0].value = 0x1 | 0x10;  // read-only; the folder bit is not one a file may take
  ASSERT_EQ(run().damage, 0);
  // same.dll is up to date because its UTC date equals the entry's; a date taken as local time
  // would differ by two hours.
  EXPECT_EQ(log_text(), "C:\\S\\same.dll is up to date.\r\n");
  auto times = machine_->files().times(u"C:\\S\\new.dll");
  ASSERT_TRUE(times);
  // Both the write and the creation time are set to the entry's date.
  EXPECT_EQ(times->last_write, *file_time_of(kEntryDate));
  EXPECT_EQ(times->creation, *file_time_of(kEntryDate));
  EXPECT_EQ(*machine_->files().attributes(u"C:\\S\\new.dll"), platform::attr::kReadOnly);
}

TEST_F(FilePhase, LockedExistingFileIsReplacedAtTheNextStart) {
  boot_machine();
  put(u"C:\\P\\app.exe", "old");
  // Booting again on the same root keeps app.exe and now locks it, so the phase cannot write it
  // directly.
  boot_machine([](MachineConfig& c) { c.locked_files = {u"C:\\P\\app.exe"}; });
  entries = {file("app.exe", "new"), file("fresh.exe", "fresh")};
  ASSERT_EQ(run().damage, 0);
  EXPECT_EQ(read_host(*machine_->host_path(u"C:\\P\\app.exe")), "old");  // locked: read beside the lock
  // The temporary file in the target's folder holds the new bytes and the entry's date until the
  // restart moves it over app.exe.
  const std::u16string temporary = u"C:\\P\\hs1.tmp";
  EXPECT_EQ(read(temporary), "new");
  EXPECT_EQ(machine_->files().times(temporary)->last_write, *file_time_of(kEntryDate));
  EXPECT_EQ(log_text(), "\"C:\\P\\app.exe\" was successfully registered for replacement.\r\nTemporary file is "
                        "\"C:\\P\\hs1.tmp\"\r\nReboot will be required.\r\n\r\n"
                        // the written file's pending moves are looked for, and the replacement stays
                        "\r\n");
  EXPECT_EQ(summary(), "");
  // Deferring a replacement marks the product as needing a reboot.
  EXPECT_TRUE(product_flags & kRebootRequired);
  EXPECT_EQ(changes.text(), "C:\\P\\app.exe\r\nC:\\P\\fresh.exe\r\n");
  // app.exe is recorded as changed but is not among the files written directly, since only
  // fresh.exe went in place.
  EXPECT_EQ(lists.written_directly, std::vector<std::u16string>{u"C:\\P\\fresh.exe"});
  machine_.reset();
#ifdef HS_SIM_TOOL
  // The tool's restart, as a user of the simulated machine gives it.
  const std::string output = (root_ / "restart.txt").string();
  // std::system returns a wait status on POSIX, hence the WIFEXITED and WEXITSTATUS checks.
  const int status = std::system((std::string(HS_SIM_TOOL) + " --root '" + root_.string() + "' --restart > '" + output + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_host(output), "restart: move C:\\P\\hs1.tmp -> C:\\P\\app.exe: done\n");
#else
  platform::sim::restart_machine(root_);
#endif
  // After the restart the pending move has replaced app.exe and removed the temporary file.
  boot();
  EXPECT_EQ(read(u"C:\\P\\app.exe"), "new");
  EXPECT_FALSE(exists(temporary));
}

TEST_F(FilePhase, LockedNewFileIsDeferredOnlyWithTheOption) {
  for (const bool defer_any : {false, true}) {
    SCOPED_TRACE(defer_any);
    std::filesystem::remove_all(root_);
    boot_machine([](MachineConfig& c) { c.locked_files = {u"C:\\P\\new.exe"}; });
    entries = {file("new.exe", "n")};
    // Without the defer flag, a locked file that did not exist before is not deferred. It fails
    // after its retries and goes to the summary instead.
    product_flags = defer_any ? 1ULL << package::pf::kDeferAnyFailedFile : 0;
    failure_summary.clear();
    log.clear();
    changes.clear();
    ASSERT_EQ(run().damage, 0);
    if (defer_any) {
      EXPECT_EQ(summary(), "");
      EXPECT_NE(log_text().find("was successfully registered for replacement"), std::string::npos);
      EXPECT_TRUE(product_flags & kRebootRequired);
      EXPECT_EQ(changes.text(), "C:\\P\\new.exe\r\n");
    } else {
      EXPECT_EQ(summary(),
                "\r\n<31> C:\\P\\new.exe\r\nThe process cannot access the file because it is being used by another "
                "process.\r\n\r\n");
      EXPECT_EQ(log_text(), "");
      EXPECT_FALSE(product_flags & kRebootRequired);
      EXPECT_EQ(changes.text(), "");
      EXPECT_EQ(machine_->clock().slept_ms(), 100u);  // three attempts, 50 ms apart
    }
  }
}

// A drive that fills up: each file that does not fit fails with its text,
// the run goes on, and the change list holds what was written.
TEST_F(FilePhase, DiskThatFillsUp) {
  boot_machine([](MachineConfig& c) { c.drives['D'] = platform::sim::DriveConfig{platform::DriveType::kFixed, 1000, 4000}; });
  (void)machine_->files().create_directory(u"D:\\P");
  folders.install_folder = u"D:\\P";
  // The drive starts with 1000 free bytes. a and b take 800, leaving 200; c needs 400 and fails; d
  // takes 150, leaving 50; e needs 100 and fails. That gives the 50 bytes checked at the end.
  entries = {file("a.bin", std::string(400, 'a')), file("b.bin", std::string(400, 'b')),
             file("c.bin", std::string(400, 'c')), file("d.bin", std::string(150, 'd')),
             file("e.bin", std::string(100, 'e'))};
  ASSERT_EQ(run().damage, 0);
  EXPECT_EQ(read(u"D:\\P\\a.bin"), std::string(400, 'a'));
  EXPECT_EQ(read(u"D:\\P\\d.bin"), std::string(150, 'd'));
  EXPECT_FALSE(exists(u"D:\\P\\c.bin"));  // nothing half-written is left
  EXPECT_EQ(summary(), "\r\n<31> D:\\P\\c.bin\r\nThere is not enough space on the disk.\r\n\r\n"
                       "\r\n<31> D:\\P\\e.bin\r\nThere is not enough space on the disk.\r\n\r\n");
  EXPECT_EQ(changes.text(), "D:\\P\\a.bin\r\nD:\\P\\b.bin\r\nD:\\P\\d.bin\r\n");
  EXPECT_EQ(machine_->files().free_space(u"D:\\")->free_to_caller, 50u);
}

TEST_F(FilePhase, WriteFailuresMissingDrivesAndFolders) {
  boot_machine([](MachineConfig& c) {
    // The write of bad.bin fails with system error 1117, whose text appears in the summary.
    c.write_failures = {{u"C:\\P\\bad.bin", 1117}};
    c.drives['E'] = platform::sim::DriveConfig{};
    c.drives['E'].missing = true;
  });
  // A plain file named sub stands where the folder for f.txt must be made.
  put(u"C:\\P\\sub", "a file where a folder should be");
  folders.shared_folder = u"E:\\Shared";
  entries = {file("bad.bin", "x"), file("s.dll", "s", 1), file("f.txt", "f"), file("name?.txt", "n"),
             file("ok.txt", "ok")};
  entries[2].destination = u"sub\\";
  ASSERT_EQ(run().damage, 0);
  // A folder that cannot be made gets its own <25> line followed by a "Not installed" line for the
  // file. A failed write gets a single <31> entry.
  EXPECT_EQ(summary(),
            "\r\n<31> C:\\P\\bad.bin\r\nThe request could not be performed because of an I/O device error.\r\n\r\n"
            "\r\n<31> E:\\Shared\\s.dll\r\nDrive E: is not present.\r\n"
            "<25> C:\\P\\sub\r\nCannot create folder because there is a file with the same name.\r\n\r\n"
            "Not installed: C:\\P\\sub\\f.txt\r\n\r\n"
            "\r\n<31> C:\\P\\name?.txt\r\nThe filename, directory name, or volume label syntax is incorrect.\r\n\r\n");
  EXPECT_EQ(read(u"C:\\P\\ok.txt"), "ok");
  // Only ok.txt is recorded, and every failed file is left out.
  EXPECT_EQ(changes.text(), "C:\\P\\ok.txt\r\n");
}

// With `ProductFlags` bit 19 a read-only, hidden file loses those
// attributes after the first failed attempt and is then written in place;
// with bit 18 the written file is read back.
TEST_F(FilePhase, ReadOnlyTargetsAndVerification) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear);
    std::filesystem::remove_all(root_);
    boot_machine();
    put(u"C:\\P\\ro.txt", "old");
    ASSERT_EQ(machine_->files().set_attributes(u"C:\\P\\ro.txt", platform::attr::kReadOnly | platform::attr::kHidden), 0u);
    entries = {file("ro.txt", "new")};
    // Verification is on in both passes; only the clearing flag changes between them.
    product_flags = (1ULL << package::pf::kVerifyWrittenFiles) | (clear ? 1ULL << package::pf::kClearFileAttributes : 0);
    log.clear();
    lists = {};
    ASSERT_EQ(run().damage, 0);
    // With the attributes cleared the write goes in place, so the file counts as written directly
    // and loses read-only.
    if (clear) {
      EXPECT_EQ(read(u"C:\\P\\ro.txt"), "new");
      EXPECT_EQ(lists.written_directly.size(), 1u);
      EXPECT_EQ(*machine_->files().attributes(u"C:\\P\\ro.txt") & platform::attr::kReadOnly, 0u);
    } else {
      // It existed: it is replaced at the next start instead.
      EXPECT_EQ(read(u"C:\\P\\ro.txt"), "old");
      EXPECT_NE(log_text().find("was successfully registered for replacement"), std::string::npos);
    }
  }
}

TEST_F(FilePhase, WindowsInstallerPackages) {
  boot_machine([](MachineConfig& c) { c.msi_results = {{u"bad.msi", 1603}}; });
  // bad.msi fails with 1603 from the simulated installer. quiet.msi lacks entry flag bit 7 and is
  // left out of lists.msi, so good.msi is the only entry there.
  entries = {file("good.msi", "g", 11, 1u << 7), file("bad.msi", "b", 11, 1u << 7), file("quiet.msi", "q", 11)};
  // The two flagged packages run at their own kind11_value as the UI level, 5 and 3.
  entries[0].kind11_value = 5;
  entries[1].kind11_value = 3;
  ASSERT_EQ(run().damage, 0);
  EXPECT_EQ(log_text(), "Installing MSI package \"C:\\P\\good.msi\"...OK\r\n"
                        "Installing MSI package \"C:\\P\\bad.msi\"...FAILED code 1603: Fatal error during installation.\r\n"
                        "Installing MSI package \"C:\\P\\quiet.msi\"...OK\r\n");
  EXPECT_EQ(summary(), "Installing MSI package \"C:\\P\\bad.msi\"...FAILED code 1603: Fatal error during installation.\r\n");
  EXPECT_EQ(lists.msi, std::vector<std::string>{"\"C:\\P\\good.msi\",5"});
  const auto& calls = machine_->installer().calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].package, u"C:\\P\\good.msi");
  // The packages get REBOOT=R, which the installer log of bad.msi shows as well.
  EXPECT_EQ(calls[0].properties, u"REBOOT=R");
  EXPECT_EQ(calls[0].ui_level, 5);
  EXPECT_EQ(calls[1].ui_level, 3);
  EXPECT_NE(std::find(progress.calls.begin(), progress.calls.end(), "text <77>"), progress.calls.end());
  EXPECT_NE(read_host(root_ / "msi.log").find("package: C:\\P\\bad.msi\n  properties: REBOOT=R\n  level: 3\n  result: 1603"),
            std::string::npos);

  // In silent mode every package runs at level 2.
  std::filesystem::remove_all(root_);
  boot_machine();
  silent = true;
  entries = {file("good.msi", "g", 11)};
  entries[0].kind11_value = 5;
  ASSERT_EQ(run().damage, 0);
  // Silent mode overrides the entry's level 5.
  EXPECT_EQ(machine_->installer().calls().at(0).ui_level, 2);
}

TEST_F(FilePhase, ControlPanelItemReplacedAtTheNextStartIsRegistered) {
  boot_machine();
  put(u"C:\\P\\item.cpl", "old");
  boot_machine([](MachineConfig& c) { c.locked_files = {u"C:\\P\\item.cpl"}; });
  // Kind 12 with a first argument is registered as a control panel item by its name and path.
  entries = {file("item.cpl", "new", 12)};
  entries[0].first_argument = "Item";
  ASSERT_EQ(run().damage, 0);
  // The registration still happens although the file is only replaced at the next start.
  EXPECT_EQ(registrations.calls, std::vector<std::string>{"control panel Item C:\\P\\item.cpl"});
  // The locked file was deferred, so nothing counts as written directly.
  EXPECT_TRUE(lists.written_directly.empty());
}

TEST_F(FilePhase, DirectlyWrittenFilesLeaveThePendingDeletions) {
  boot_machine();
  put(u"C:\\P\\a.txt", "old");
  // Queues a.txt for deletion at the next start. The phase has to drop this after writing the new
  // a.txt, or the restart would delete it.
  ASSERT_EQ(machine_->files().move_file(u"C:\\P\\a.txt", u"", platform::move_flags::kDelayUntilReboot), 0u);
  entries = {file("a.txt", "new")};
  ASSERT_EQ(run().damage, 0);
  EXPECT_EQ(log_text(), "\r\nFile \"C:\\P\\a.txt\" was removed from the list of pending deletions.\r\n");
  machine_.reset();
  platform::sim::restart_machine(root_);
  boot();
  // The restart leaves the new bytes, showing the pending deletion is gone.
  EXPECT_EQ(read(u"C:\\P\\a.txt"), "new");
}

// The run drives the phase through the wizard's progress page.
TEST_F(FilePhase, RunsWithTheWizardsProgressPage) {
  boot_machine();
  // The session supplies the WizardRun that the page works with.
  engine::Session session(machine_->system());
  wizard::ProgressPage page(session.wizard_run);
  // The page reaches the phase through PageProgress, in place of the fixture's recording progress.
  PageProgress<wizard::ProgressPage> page_progress(page);
  entries = {file("a.txt", "a")};
  package = tools::build_package(package::test::settings_bytes(false), entries, tools::PackageOptions{0, {}, false});
  // Built from settings_bytes(false) with the same entry list, so the payload holds a.txt.
  header_ = *package::read_package_header(package);
  const auto payload = std::span<const std::uint8_t>(package).subspan(header_.payload_offset, header_.payload_size);
  FilePhaseInput input{machine_->system(), payload, header_, nullptr, false, product_flags, portable_shared,
                       deletions, {}, folders, cache, log, changes, failure_summary, page_progress, registrations, false, {}, {}};
  // The page is never opened, so its setters only record times and pump messages. The phase must
  // still finish through it.
  EXPECT_EQ(install_files(input, lists).damage, 0);
  EXPECT_EQ(read(u"C:\\P\\a.txt"), "a");
}

TEST_F(FilePhase, ConditionalDeletionsComeFirst) {
  boot_machine();
  put(u"C:\\P\\old.log", "x");
  // A conditional deletion of old.log in the installation folder runs before the entries are
  // written.
  deletions = {package::ConditionalDeletion{u"old.log", 0, u"", 4}};
  entries = {file("old.log", "new")};
  ASSERT_EQ(run().damage, 0);
  // The log shows the deletion, and the file is then written anew.
  EXPECT_EQ(log_text(), "Deleted file: C:\\P\\old.log\r\n\r\n");
  EXPECT_EQ(read(u"C:\\P\\old.log"), "new");
}

// Damage that the phase meets stops it with the package's damage code.
TEST_F(FilePhase, DamagedPayloads) {
  using package::test::Bytes;
  using package::test::RawPackage;
  // A single valid entry frame for a.txt, which the cases copy and damage.
  const Bytes good = package::test::frame(package::test::entry("a.txt", {'a'}));
  struct Case {
    const char* what;
    std::function<void(RawPackage&)> make;
    package::DamageCode damage;
    bool compressed = false;  // the phase reads the chunks as XZ streams
  } cases[] = {
      {"chunk that is no XZ stream", [&](RawPackage& p) { p.chunks = {good}; p.entry_sizes = {1}; }, 60, true},
      {"chunk CRC", [&](RawPackage& p) { p.chunks = {good}; p.entry_sizes = {1};
                                         p.payload_tail = {5, 0, 0, 0, 1, 2, 3, 4, 1, 2, 3, 4, 5}; p.entry_count = 2;
                                         p.entry_sizes = {1, 1}; }, 62},
      {"kind 2", [](RawPackage& p) { auto e = package::test::entry("a", {'a'}, 2);
                                      p.chunks = {package::test::frame(e)}; p.entry_sizes = {1}; }, 110},
      {"kind 3", [](RawPackage& p) { auto e = package::test::entry("a", {'a'}, 3);
                                      p.chunks = {package::test::frame(e)}; p.entry_sizes = {1}; }, 110},
      {"payload CRC", [&](RawPackage& p) { p.chunks = {good}; p.entry_sizes = {1}; p.payload_crc = 1; }, 55},
      {"bytes left after the last entry", [&](RawPackage& p) { p.chunks = {good, Bytes{1, 2, 3}}; p.entry_sizes = {1}; }, 80},
      {"decoded bytes left", [&](RawPackage& p) { Bytes c = good; c.push_back(0); p.chunks = {c}; p.entry_sizes = {1}; }, 83},
      {"data CRC", [&](RawPackage& p) { Bytes c = good; c[c.size() - 1] ^= 1; p.chunks = {c}; p.entry_sizes = {1}; }, 100},
      {"empty name", [&](RawPackage& p) { Bytes c = good; c[4] = 0; p.chunks = {c}; p.entry_sizes = {1}; }, 70},
      {"size past the frame", [&](RawPackage& p) { p.chunks = {good}; p.entry_sizes = {100}; }, 72},
      {"chunk past the payload", [&](RawPackage& p) { p.chunks = {good}; p.entry_sizes = {1, 1};
                                                      p.entry_count = 2; p.payload_tail = {9, 0, 0, 0, 0, 0, 0, 0}; }, 63},
      {"chunk of size 0", [&](RawPackage& p) { p.chunks = {good}; p.entry_sizes = {1, 1};
                                               p.entry_count = 2; p.payload_tail = {0, 0, 0, 0, 0, 0, 0, 0}; }, 61},
  };
  // Each case assembles a raw package whose header still reads, so the damage is met only once
  // install_files walks the payload.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_);
    boot_machine();
    RawPackage raw;
    c.make(raw);
    package = package::test::assemble(raw);
    auto header = package::read_package_header(package);
    ASSERT_TRUE(header);
    header_ = *header;
    // The payload span is cut from the header's offset and size, as the phase receives it in a
    // real run.
    const auto payload = std::span<const std::uint8_t>(package).subspan(header_.payload_offset, header_.payload_size);
    FilePhaseInput input{machine_->system(), payload, header_, nullptr, c.compressed, product_flags, portable_shared,
                         deletions, {}, folders, cache, log, changes, failure_summary, progress, registrations, false, {}, {}};
    // The phase stops and returns the case's damage code rather than crashing or going on.
    EXPECT_EQ(install_files(input, lists).damage, c.damage);
  }
}

}  // namespace
}  // namespace hs::install::testing
