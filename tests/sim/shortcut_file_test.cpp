// Shortcuts on the simulated machine: real shell link files, read back by
// the engine's reader and by the Debian tool lnkinfo (liblnk-utils).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>

#include "support/files.h"
#include "support/machine_fixture.h"
#include "support/shell_link_format.h"
#include "support/shortcut_file.h"

namespace hs::platform::sim::testing {
namespace {

// Absolute path of the external tool. The lnkinfo test is skipped when it is absent.
constexpr const char* kLnkInfo = "/usr/bin/lnkinfo";

// lnkinfo's "name : value" lines (tabs dropped).
std::map<std::string, std::string> lnkinfo(const std::filesystem::path& file) {
  std::map<std::string, std::string> fields;
  // The file path is wrapped in single quotes so spaces in the host path stay one argument.
  const std::string command = std::string(kLnkInfo) + " '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return fields;
  std::array<char, 4096> line{};
  while (fgets(line.data(), line.size(), pipe)) {
    std::string text(line.data());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Only the first ": " splits the line, so a value that itself contains ": " stays whole.
    const auto colon = text.find(": ");
    if (colon == std::string::npos) continue;
    auto strip = [](std::string s) {
      const auto first = s.find_first_not_of(" \t");
      const auto last = s.find_last_not_of(" \t");
      return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    };
    // Keys are trimmed of spaces and tabs and values are not. A repeated key keeps the value of
    // its last line.
    fields[strip(text.substr(0, colon))] = text.substr(colon + 2);
  }
  pclose(pipe);
  return fields;
}

// Fixture adding a helper that reads a shortcut back through the engine's own parser.
class SimShortcutTest : public MachineTest {
 protected:
  // A failed read or parse is reported as a test failure and returns an empty ShellLink. Callers
  // then see mismatched fields instead of using a missing value.
  support::ShellLink read_link(const std::u16string& path) {
    auto bytes = support::read_whole_file(machine_->files(), path);
    EXPECT_TRUE(bytes) << "error " << bytes.error();
    if (!bytes) return {};
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto link = support::read_shell_link(data);
    EXPECT_TRUE(link) << support::shell_link_error_text(link.error());
    return link ? *link : support::ShellLink{};
  }
};

// create_shortcut_file takes the path by reference and rewrites it: a name without an extension
// gains ".LNK". The missing folders along the path are created.
TEST_F(SimShortcutTest, ShortcutIsAShellLinkFileInItsNewFolder) {
  SimMachine& m = open();
  std::u16string path = u"C:\\Users\\Public\\Desktop\\Pr\u00f6duct\\Tools\\App";
  // Start-in has surrounding spaces and quotes, which are stripped to a bare folder. The icon is
  // empty, so the target's own icon at index 0 is stored.
  const support::ShortcutFile shortcut{u"C:\\Program Files\\Pr\u00f6duct\\app.exe", u"/open \"C:\\a b\\c.txt\"",
                                       u" \"C:\\Program Files\\Pr\u00f6duct\" ", u"", support::shortcut_option::kMinimized};
  ASSERT_EQ(support::create_shortcut_file(m.system(), path, shortcut), 0u);
  EXPECT_EQ(path, u"C:\\Users\\Public\\Desktop\\Pr\u00f6duct\\Tools\\App.LNK");
  ASSERT_EQ(m.shell_links().created(), std::vector<std::u16string>{path});

  const support::ShellLink link = read_link(path);
  EXPECT_EQ(link.target, shortcut.target);
  EXPECT_EQ(link.arguments, shortcut.arguments);
  EXPECT_EQ(link.working_folder, u"C:\\Program Files\\Pr\u00f6duct");
  EXPECT_EQ(link.icon_location, shortcut.target);  // the target's own icon
  EXPECT_EQ(link.icon_index, 0);
  // kMinimized is stored as the show command kMinNoActive.
  EXPECT_EQ(link.show_command, support::show_command::kMinNoActive);
}

// Trace of the rows: no options gives normal. "D:" becomes "D:\". Minimized together with
// maximized stores the minimized state, and the quoted start-in loses its quotes.
TEST_F(SimShortcutTest, ShowStateAndStartInAsStored) {
  SimMachine& m = open();
  const struct {
    std::uint32_t options;
    std::u16string start_in;
    std::uint32_t show;
    std::u16string working;
  } cases[] = {
      {0, u"", support::show_command::kNormal, u""},
      {support::shortcut_option::kMaximized, u"D:", support::show_command::kMaximized, u"D:\\"},
      {support::shortcut_option::kMinimized | support::shortcut_option::kMaximized, u"\"C:\\P\"",
       support::show_command::kMinNoActive, u"C:\\P"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Names end in ".lnk" already, so the extension is kept as given.
    std::u16string path = u"C:\\Links\\case" + support::ascii_to_utf16(std::to_string(n++)) + u".lnk";
    ASSERT_EQ(support::create_shortcut_file(m.system(), path, {u"C:\\a.exe", u"", c.start_in, u"C:\\i.ico", c.options}),
              0u);
    const support::ShellLink link = read_link(path);
    EXPECT_EQ(link.show_command, c.show) << u8(path);
    EXPECT_EQ(link.working_folder, c.working) << u8(path);
    EXPECT_EQ(link.icon_location, u"C:\\i.ico");
  }
}

// With kNoFolder and a missing folder the call returns kPathNotFound and creates no folder. An
// empty target returns kInvalidParameter. Neither case leaves a file or an entry in the created
// list.
TEST_F(SimShortcutTest, FailuresLeaveNoFile) {
  SimMachine& m = open();
  std::u16string path = u"C:\\Missing\\App.lnk";
  EXPECT_EQ(support::create_shortcut_file(m.system(), path, {u"C:\\a.exe", u"", u"", u"",
                                                              support::shortcut_option::kNoFolder}),
            err::kPathNotFound);
  EXPECT_FALSE(support::is_folder(m.files(), u"C:\\Missing"));
  std::u16string empty_target = u"C:\\App.lnk";
  EXPECT_EQ(support::create_shortcut_file(m.system(), empty_target, {}), err::kInvalidParameter);
  EXPECT_FALSE(m.files().attributes(u"C:\\App.lnk"));
  EXPECT_TRUE(m.shell_links().created().empty());
}

// The report lists shortcuts in creation order. Empty arguments and start-in lines are left out.
// Start-in "C:" appears as "C:\". A missing icon falls back to the target with ",0".
TEST_F(SimShortcutTest, ReportShowsEachShortcutReadFromItsFile) {
  SimMachine& m = open();
  std::u16string first = u"C:\\Links\\One";
  std::u16string second = u"C:\\Links\\Two.lnk";
  ASSERT_EQ(support::create_shortcut_file(m.system(), first,
                                          {u"C:\\P\\app.exe", u"-x", u"C:", u"", support::shortcut_option::kMinimized}),
            0u);
  ASSERT_EQ(support::create_shortcut_file(m.system(), second, {u"C:\\P\\b.exe", u"", u"", u"C:\\P\\b.ico", 0}), 0u);
  EXPECT_EQ(m.shell_links().report(),
            "shortcut: C:\\Links\\One.LNK\n"
            "  target: C:\\P\\app.exe\n"
            "  arguments: -x\n"
            "  start in: C:\\\n"
            "  icon: C:\\P\\app.exe,0\n"
            "  show: minimized\n"
            "shortcut: C:\\Links\\Two.lnk\n"
            "  target: C:\\P\\b.exe\n"
            "  icon: C:\\P\\b.ico,0\n"
            "  show: normal\n");
}

// Cross-checks the written bytes with an independent reader on the host file behind the simulated
// path.
TEST_F(SimShortcutTest, LnkinfoReadsTheShortcutAsWritten) {
  if (!std::filesystem::exists(kLnkInfo)) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
  SimMachine& m = open();
  std::u16string path = u"C:\\Users\\Public\\Desktop\\App";
  const support::ShortcutFile shortcut{u"C:\\Program Files\\Pr\u00f6duct\\app.exe", u"/open \"C:\\a b\\c.txt\" -x",
                                       u"D:", u"C:\\Program Files\\Pr\u00f6duct\\uninstall.ico",
                                       support::shortcut_option::kMaximized};
  ASSERT_EQ(support::create_shortcut_file(m.system(), path, shortcut), 0u);
  auto host = m.host_path(path);
  ASSERT_TRUE(host);
  auto fields = lnkinfo(*host);
  // The tool prints the target's non-ASCII character in UTF-8.
  EXPECT_EQ(fields["Local path"], "C:\\Program Files\\Pr\xc3\xb6" "duct\\app.exe");
  EXPECT_EQ(fields["Command line arguments"], "/open \"C:\\a b\\c.txt\" -x");
  // Start-in "D:" is stored as "D:\", as the engine's reader also showed.
  EXPECT_EQ(fields["Working directory"], "D:\\");
  EXPECT_EQ(fields["Icon location"], "C:\\Program Files\\Pr\xc3\xb6" "duct\\uninstall.ico");
  EXPECT_EQ(fields["Icon index"], "0");
  EXPECT_EQ(fields["Drive type"], "Fixed (3)");
  // lnkinfo 20181227 prints 0 as the show value of every file (a hot key
  // patched into the header reads as 0 too), so the show state is checked
  // at its place in the header: ShowCommand at offset 60.
  auto bytes = support::read_whole_file(m.files(), path);
  ASSERT_TRUE(bytes);
  // At least 64 bytes are needed before offset 60 can be read.
  ASSERT_GE(bytes->size(), 64u);
  EXPECT_EQ(static_cast<std::uint8_t>((*bytes)[60]), support::show_command::kMaximized);
}

}  // namespace
}  // namespace hs::platform::sim::testing
