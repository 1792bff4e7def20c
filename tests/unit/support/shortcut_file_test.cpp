/*
 * Tests the helpers that shape a shortcut request, and create_shortcut_file, which ties them
 * together on a FakeMachine. The path gets a .LNK suffix unless it already ends in .lnk in any
 * case, the start-in folder is trimmed, and the options map to a show command. Missing parent
 * folders are then created before the link goes to the machine's shell link service. An empty
 * target fails before either step.
 */
#include "support/shortcut_file.h"

#include <gtest/gtest.h>

#include "support/fake_system.h"

namespace hs::support {
namespace {

TEST(ShortcutFile, LnkSuffixIsAddedUnlessThePathEndsInIt) {
  const struct {
    std::u16string path, saved;
  } cases[] = {
      {u"C:\\S\\App.lnk", u"C:\\S\\App.lnk"},
      {u"C:\\S\\App.LNK", u"C:\\S\\App.LNK"},
      {u"C:\\S\\App.Lnk", u"C:\\S\\App.Lnk"},
      {u"C:\\S\\App", u"C:\\S\\App.LNK"},
      {u"C:\\S\\App.exe", u"C:\\S\\App.exe.LNK"},
      {u"C:\\S\\App.lnk ", u"C:\\S\\App.lnk .LNK"},
      {u"C:\\S\\lnk", u"C:\\S\\lnk.LNK"},
      {u"", u".LNK"},
  };
  // A trailing blank counts as not ending in .lnk. The added suffix is always upper case, and an
  // empty path becomes just .LNK.
  for (const auto& c : cases) EXPECT_EQ(shortcut_file_path(c.path), c.saved) << utf16_to_utf8(c.path);
}

TEST(ShortcutFile, StartInIsTrimmedOfBlanksAndQuotesAndABareDriveGetsItsBackslash) {
  const struct {
    std::u16string given, kept;
  } cases[] = {
      {u"C:\\Program Files\\P", u"C:\\Program Files\\P"},
      {u"  \"C:\\Program Files\\P\"  ", u"C:\\Program Files\\P"},
      {u"\t\"\"C:\\P\" ", u"C:\\P"},
      {u"D:", u"D:\\"},
      {u" \"d:\" ", u"d:\\"},
      {u"D:\\", u"D:\\"},
      {u"D:x", u"D:x"},
      {u" \" \" ", u""},
      {u"", u""},
  };
  // Blanks and quotes are stripped together and repeatedly, so "\t\"\"C:\\P\" " becomes C:\P. Only
  // a bare drive of two characters gets a backslash; D:x is kept as it is.
  for (const auto& c : cases) EXPECT_EQ(shortcut_start_in(c.given), c.kept) << utf16_to_utf8(c.given);
}

TEST(ShortcutFile, OptionsGiveTheShowCommand) {
  EXPECT_EQ(shortcut_show_command(0), 0u);
  EXPECT_EQ(shortcut_show_command(shortcut_option::kAllUsers), 0u);
  EXPECT_EQ(shortcut_show_command(shortcut_option::kMinimized), 7u);
  EXPECT_EQ(shortcut_show_command(shortcut_option::kMaximized), 3u);
  // When both options are set, kMinimized wins and gives 7 rather than 3. kAllUsers does not
  // change the show command.
  EXPECT_EQ(shortcut_show_command(shortcut_option::kMinimized | shortcut_option::kMaximized), 7u);
}

TEST(ShortcutFile, CreatesTheFoldersAndPassesTheLinkOn) {
  testing::FakeMachine m;
  std::u16string path = u"C:\\Users\\u\\Desktop\\Product\\Tools\\App";
  ShortcutFile shortcut{u"C:\\P\\app.exe", u"-x", u" \"C:\" ", u"", shortcut_option::kMaximized};
  // path is passed by reference and is rewritten to the name actually saved.
  EXPECT_EQ(create_shortcut_file(m.system, path, shortcut), 0u);
  EXPECT_EQ(path, u"C:\\Users\\u\\Desktop\\Product\\Tools\\App.LNK");
  // The fake stores folder names upper-cased, and both missing parents, Product and Tools, must
  // exist.
  EXPECT_TRUE(m.files.folders.count(u"C:\\USERS\\U\\DESKTOP\\PRODUCT\\TOOLS"));
  EXPECT_TRUE(m.files.folders.count(u"C:\\USERS\\U\\DESKTOP\\PRODUCT"));
  ASSERT_EQ(m.shell_links.calls.size(), 1u);
  const auto& [saved, link] = m.shell_links.calls[0];
  EXPECT_EQ(saved, path);
  EXPECT_EQ(link.target, u"C:\\P\\app.exe");
  EXPECT_EQ(link.arguments, u"-x");
  // " \"C:\" " is trimmed to C: and then given its backslash.
  EXPECT_EQ(link.working_folder, u"C:\\");
  EXPECT_EQ(link.icon_location, u"");
  EXPECT_EQ(link.show_command, 3u);
}

TEST(ShortcutFile, NoFolderOptionCreatesNoFolder) {
  testing::FakeMachine m;
  std::u16string path = u"C:\\New\\App.lnk";
  // With kNoFolder the missing C:\New is not created, yet the link is still passed on.
  EXPECT_EQ(create_shortcut_file(m.system, path, {u"C:\\app.exe", u"", u"", u"", shortcut_option::kNoFolder}), 0u);
  EXPECT_FALSE(m.files.folders.count(u"C:\\NEW"));
  EXPECT_EQ(m.shell_links.calls.size(), 1u);
}

TEST(ShortcutFile, FailuresAreReportedWithTheSavedPath) {
  testing::FakeMachine m;
  std::u16string path = u"C:\\S\\App";
  // An empty target returns kInvalidParameter before any folder is made or any link is saved.
  EXPECT_EQ(create_shortcut_file(m.system, path, {u"", u"", u"", u"", 0}), platform::err::kInvalidParameter);
  EXPECT_TRUE(m.shell_links.calls.empty());  // an empty target creates nothing
  EXPECT_FALSE(m.files.folders.count(u"C:\\S"));

  m.shell_links.result = platform::err::kAccessDenied;
  // An error from the shell link service is returned unchanged, and the path is still rewritten to
  // its .LNK form.
  EXPECT_EQ(create_shortcut_file(m.system, path, {u"C:\\app.exe", u"", u"", u"", 0}), platform::err::kAccessDenied);
  EXPECT_EQ(path, u"C:\\S\\App.LNK");
}

}  // namespace
}  // namespace hs::support
