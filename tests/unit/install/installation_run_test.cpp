/*
 * Tests the text and decision helpers of an installation run: the removal command built from a
 * setup command line, the program folder taken from a command, the code and message chosen for an
 * existing installation, version thresholds, the crash text and the restore point description.
 * Each test calls the helper directly and compares exact strings or numbers.
 */
#include "install/installation_run.h"

#include <gtest/gtest.h>

#include "install/restore_point.h"

namespace hs::install {
namespace {

TEST(InstallationRun, RemovalCommandCarriesTheCommandLineInBackQuotes) {
  // The setup command line goes inside /r:"…", with its double quotes turned into back quotes so
  // the outer quoting stays intact.
  EXPECT_EQ(removal_command(u"\"C:\\P\\uninstall.exe\" /u:\"Sample\"", u"\"C:\\setup.exe\" /a /d:\"C:\\My Apps\""),
            u"\"C:\\P\\uninstall.exe\" /u:\"Sample\" /r:\"`C:\\setup.exe` /a /d:`C:\\My Apps`\"");
  EXPECT_EQ(removal_command(u"C:\\P\\u.exe", u"setup.exe"), u"C:\\P\\u.exe /r:\"setup.exe\"");
}

TEST(InstallationRun, ProgramFolderOfACommand) {
  // The executable path is taken from its quotes, or up to the first blank, and its folder is
  // returned. A file in a drive root keeps the backslash. A bare file name has no folder and gives
  // an empty string.
  EXPECT_EQ(program_folder(u"\"C:\\Program Files\\P\\u.exe\" /u:\"x\""), u"C:\\Program Files\\P");
  EXPECT_EQ(program_folder(u"C:\\P\\u.exe /x"), u"C:\\P");
  EXPECT_EQ(program_folder(u"C:\\u.exe"), u"C:\\");
  EXPECT_EQ(program_folder(u"notepad.exe readme.txt"), u"");
  EXPECT_EQ(program_folder(u""), u"");
}

TEST(InstallationRun, ExistingInstallationCodes) {
  struct Case {
    bool compare;
    const char16_t* installed;
    const char16_t* package;
    int code;
    int message;
  } cases[] = {
      {true, u"2.0", u"2.0", 1, 4},   {true, u"1.5", u"2.0", 2, 5},  {true, u"10.0", u"2.0", 3, 6},
      {false, u"1.5", u"2.0", 1, 3},  {true, u"", u"2.0", 1, 3},     {true, u"1.5", u"", 1, 3},
  };
  for (const Case& c : cases) {
    const ExistingCode got = existing_installation_code(c.compare, c.installed, c.package);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.message, c.message);
  }
}

TEST(InstallationRun, VersionThresholds) {
  // An empty threshold counts every version as below it. Parts are compared as numbers, so 1.5 is
  // below 1.10, and an equal version is not below.
  EXPECT_TRUE(below_threshold(u"1.5", u""));
  EXPECT_TRUE(below_threshold(u"1.5", u"1.10"));
  EXPECT_FALSE(below_threshold(u"1.10", u"1.10"));
  EXPECT_FALSE(below_threshold(u"2.0", u"1.10"));
}

TEST(InstallationRun, CrashLineAndRestorePointDescription) {
  EXPECT_EQ(crash_line(u"associations"), u"Crashed while installing associations.\r\n");
  EXPECT_EQ(restore_point_description(u"Sample", u"2.0"), u"Sample 2.0");
  EXPECT_EQ(restore_point_description(u"Sample", u""), u"Sample");
  // The description is cut to 255 characters, however long the name is.
  EXPECT_EQ(restore_point_description(std::u16string(300, u'x'), u"1").size(), 255u);
}

}  // namespace
}  // namespace hs::install
