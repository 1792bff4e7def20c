#include "install/batch_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/text.h"

namespace hs::install {
namespace {

// The header against a fixture written by hand from the list of variables:
// every name in its place, the quoted ones quoted, each line ending in CR LF.
TEST(BatchRunner, HeaderHasEveryVariableInItsOrder) {
  std::ifstream in(std::string(HS_SOURCE_DIR) + "/tests/unit/install/data/batch_header.txt", std::ios::binary);
  std::stringstream fixture;
  fixture << in.rdbuf();
  ASSERT_FALSE(fixture.str().empty());
  const std::u16string header = batch_header([](std::u16string_view name) { return u"v-" + std::u16string(name); });
  EXPECT_EQ(support::utf16_to_utf8(header), fixture.str());
}

TEST(BatchRunner, PauseLinesAreRemoved) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  @ pause\r\n", ""},
      {"pause", ""},
      {"echo a\r\nPAUSE\r\necho b\r\n", "echo a\r\necho b\r\n"},
      {"\t@PaUsE\necho b\n", "echo b\n"},
      {"pause now\r\n", "pause now\r\n"},
      {"echo pause\r\n", "echo pause\r\n"},
      {"@@pause\r\n", "@@pause\r\n"},
      {"pause \r\n", "pause \r\n"},
      {"rem\r\n\r\n", "rem\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(remove_pause_lines(c.text), c.expected) << c.text;
}

TEST(BatchRunner, CommandLineCommandsFollowAFinalLineBreak) {
  EXPECT_EQ(with_extra_commands("echo a", "echo b\r\n"), "echo a\r\necho b\r\n");
  EXPECT_EQ(with_extra_commands("echo a\r\n", "echo b"), "echo a\r\necho b");
  EXPECT_EQ(with_extra_commands("", "echo b"), "echo b");
  EXPECT_EQ(with_extra_commands("echo a", ""), "echo a");
}

TEST(BatchRunner, LinesEndInCrLf) {
  EXPECT_EQ(with_crlf_lines(u"a\nb\rc\r\nd"), u"a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(with_crlf_lines(u"a\r\n"), u"a\r\n");
  EXPECT_EQ(with_crlf_lines(u"\n\r"), u"\r\n\r\n");
}

// An accented letter: UTF-8 behind chcp 65001 where Windows allows it,
// code page 1252 behind chcp 1252 elsewhere; plain text always in 1252.
TEST(BatchRunner, CodePageByWindowsAndText) {
  const std::string cafe = "echo caf\xE9";
  EXPECT_EQ(batch_file_bytes(u"@echo off\r\n", cafe, true), "@chcp 65001 >nul\r\n@echo off\r\necho caf\xC3\xA9\r\n");
  EXPECT_EQ(batch_file_bytes(u"@echo off\r\n", cafe, false), "@chcp 1252 >nul\r\n@echo off\r\necho caf\xE9\r\n");
  EXPECT_EQ(batch_file_bytes(u"@echo off\r\n", "echo a", true), "@chcp 1252 >nul\r\n@echo off\r\necho a\r\n");
  // A value of the header counts as well.
  EXPECT_EQ(batch_file_bytes(u"SET \"InstallDir=C:\\Caf\u00E9\"\r\n", "", true),
            "@chcp 65001 >nul\r\nSET \"InstallDir=C:\\Caf\xC3\xA9\"\r\n");
}

TEST(BatchRunner, CommandIsQuotedWhenItHoldsABlank) {
  EXPECT_EQ(batch_command(u"C:\\PROGRA~1\\SAMPLE~1\\SETUPBAT.BAT", u""), u"C:\\PROGRA~1\\SAMPLE~1\\SETUPBAT.BAT");
  EXPECT_EQ(batch_command(u"C:\\A\\SETUPBAT.BAT", u"C:\\A\\cs_batch.log"), u"\"C:\\A\\SETUPBAT.BAT > C:\\A\\cs_batch.log\"");
  EXPECT_EQ(batch_command(u"C:\\My Folder\\SETUPBAT.BAT", u""), u"\"C:\\My Folder\\SETUPBAT.BAT\"");
}

}  // namespace
}  // namespace hs::install
