// The simulated file system: Windows paths, letter case, attributes,
// locks, redirection and delayed moves.
#include <gtest/gtest.h>

#include "support/machine_fixture.h"
#include "support/pe_builder.h"
#include "platform/sim/win_path.h"

namespace hs::platform::sim::testing {
namespace {

// Each case is parsed against a current drive D whose current folder is D:\Work\Setup. For
// example, "c:/program files//app/" gets an upper-case drive letter, backslashes, one separator
// per gap and no trailing separator. "C:\..\.." cannot climb above the root, so it stops at "C:\".
// "\root.txt" is rooted on the current drive D. "D:rel" takes D's current folder, while "C:rel"
// has none for C and resolves from C's root. Reserved characters and server shares are refused.
TEST(WinPath, ReadsPathsAsWindowsDoes) {
  const WinPath current{u'D', {u"Work", u"Setup"}};
  struct Case {
    std::u16string in;
    std::u16string out;  // "" = refused
  };
  const Case cases[] = {
      {u"C:\\Program Files\\App", u"C:\\Program Files\\App"},
      {u"c:/program files//app/", u"C:\\program files\\app"},
      {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
      {u"C:\\..\\..", u"C:\\"},
      {u"C:\\name. . ", u"C:\\name"},
      {u"\\\\?\\C:\\long", u"C:\\long"},
      {u"file.txt", u"D:\\Work\\Setup\\file.txt"},
      {u"..\\other", u"D:\\Work\\other"},
      {u"\\root.txt", u"D:\\root.txt"},
      {u"D:rel", u"D:\\Work\\Setup\\rel"},
      {u"C:rel", u"C:\\rel"},
      {u"C:\\bad|name", u""},
      {u"C:\\a\\b?", u""},
      {u"\\\\server\\share\\x", u""},
  };
  // An empty expected text means parse_win_path must return nothing. Otherwise text() must match
  // exactly. Both sides go through u8 so gtest can print them.
  for (const auto& c : cases) {
    auto p = parse_win_path(c.in, current);
    if (c.out.empty()) {
      EXPECT_FALSE(p) << u8(c.in);
    } else {
      ASSERT_TRUE(p) << u8(c.in);
      EXPECT_EQ(u8(c.out), u8(p->text())) << u8(c.in);
    }
  }
}

// "*.*" also matches a name with no dot, and "name.*" matches "name" itself. "*.txt" must reach
// the end of the name, so "a.txt.bak" fails. "?" takes exactly one character, so "a?c" refuses
// "ac". In "*x*y" against "axxbyy", the first star takes "a" and the second takes "xby".
TEST(WinPath, WildcardsMatchWithoutRegardToCase) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  };
  const Case cases[] = {
      {u"*.*", u"noext", true},     {u"*", u"a.b", true},          {u"*.TXT", u"read.me.txt", true},
      {u"*.txt", u"a.txt.bak", false}, {u"a?c", u"ABC", true},      {u"a?c", u"ac", false},
      {u"name.*", u"name", true},   {u"*x*y", u"axxbyy", true},     {u"setup*.tmp", u"setup1.tmp", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.match, wildcard_match(c.pattern, c.name)) << u8(c.pattern) << " " << u8(c.name);
}

using SimFilesTest = MachineTest;

// The file is created under one spelling and then reached under another. Searches and the host
// copy under root_/drives/C both keep the spelling first given.
TEST_F(SimFilesTest, NamesMatchWithoutRegardToCaseAndKeepTheirCase) {
  open();
  ASSERT_EQ(0u, machine_->files().create_directory(u"C:\\Program Files (x86)\\My App"));
  write_file(u"C:\\Program Files (x86)\\My App\\ReadMe.TXT", "hello");
  // Another spelling finds the same file...
  auto file = machine_->files().open(u"c:\\PROGRAM FILES (X86)\\my app\\readme.txt", OpenMode::kRead);
  ASSERT_TRUE(file);
  // The zeroed eight-byte buffer leaves a terminator after the five bytes read, so buf compares as
  // a C string.
  char buf[8] = {};
  EXPECT_EQ(5u, *(*file)->read(buf, sizeof buf));
  EXPECT_EQ(std::string("hello"), buf);
  // ...and a folder search shows the name as first written.
  auto found = machine_->files().find(u"C:\\program files (x86)\\MY APP\\*.txt");
  ASSERT_TRUE(found);
  ASSERT_EQ(1u, found->size());
  EXPECT_EQ(u"ReadMe.TXT", (*found)[0].name);
  // Drive C maps to root_/drives/C on the host, and the names there keep the case they were
  // created with.
  EXPECT_TRUE(std::filesystem::exists(root_ / "drives/C/Program Files (x86)/My App/ReadMe.TXT"));
  // Creating it again under another case is the same folder.
  EXPECT_EQ(err::kAlreadyExists, machine_->files().create_directory(u"C:\\PROGRAM FILES (X86)\\MY APP"));
}

// open() is called again on the same root, standing for the next process. The attributes and times
// must therefore come back from what the first machine stored, and the lookup by "C:\DATA.BIN"
// still ignores case.
TEST_F(SimFilesTest, AttributesAndTimesPersistForTheNextProcess) {
  open();
  write_file(u"C:\\data.bin", "x");
  const FileTime when = 125911584000000000ULL;  // 2000-01-01 00:00:00 UTC
  ASSERT_EQ(0u, machine_->files().set_attributes(u"C:\\data.bin", attr::kReadOnly | attr::kHidden));
  // Only the creation and last-write members are checked after the reopen.
  ASSERT_EQ(0u, machine_->files().set_times(u"C:\\data.bin", FileTimes{when, 0, when}));
  open();
  EXPECT_EQ(attr::kReadOnly | attr::kHidden, *machine_->files().attributes(u"C:\\DATA.BIN"));
  auto times = machine_->files().times(u"C:\\data.bin");
  ASSERT_TRUE(times);
  EXPECT_EQ(when, times->creation);
  EXPECT_EQ(when, times->last_write);
  // A read-only file can be neither deleted nor opened for writing.
  EXPECT_EQ(err::kAccessDenied, machine_->files().delete_file(u"C:\\data.bin"));
  EXPECT_EQ(err::kAccessDenied, machine_->files().open(u"C:\\data.bin", OpenMode::kReadWrite).error());
  // Setting kNormal clears read-only, which is what lets the delete below succeed.
  ASSERT_EQ(0u, machine_->files().set_attributes(u"C:\\data.bin", attr::kNormal));
  EXPECT_EQ(attr::kNormal, *machine_->files().attributes(u"C:\\data.bin"));
  EXPECT_EQ(0u, machine_->files().delete_file(u"C:\\data.bin"));
}

// A missing last name gives kFileNotFound. A missing folder on the way, or an unknown drive such
// as Q:, gives kPathNotFound. create_directory makes no parents, so C:\a\b fails until C:\a
// exists.
TEST_F(SimFilesTest, ErrorsAreTheOnesWindowsGives) {
  open();
  auto& files = machine_->files();
  EXPECT_EQ(err::kFileNotFound, files.attributes(u"C:\\nothing.txt").error());
  EXPECT_EQ(err::kPathNotFound, files.attributes(u"C:\\no\\such.txt").error());
  EXPECT_EQ(err::kPathNotFound, files.open(u"Q:\\x.txt", OpenMode::kCreateAlways).error());
  EXPECT_EQ(err::kFileNotFound, files.open(u"C:\\nothing.txt", OpenMode::kRead).error());
  EXPECT_EQ(err::kPathNotFound, files.create_directory(u"C:\\a\\b"));
  ASSERT_EQ(0u, files.create_directory(u"C:\\a"));
  write_file(u"C:\\a\\f", "1");
  EXPECT_EQ(err::kDirNotEmpty, files.remove_directory(u"C:\\a"));
  // Moving a file onto an existing folder name gives kAlreadyExists. copy_file with true as its
  // last argument gives kFileExists, even when source and target are the same file.
  EXPECT_EQ(err::kAlreadyExists, files.move_file(u"C:\\a\\f", u"C:\\a", 0));
  EXPECT_EQ(err::kFileExists, files.copy_file(u"C:\\a\\f", u"C:\\a\\f", true));
  // '<' and '>' cannot appear in a name, so the lookup fails with 123 rather than a not-found
  // code.
  EXPECT_EQ(123u, files.attributes(u"C:\\a\\<x>").error());
  EXPECT_EQ(DriveType::kFixed, files.drive_type(u"C:\\"));
  EXPECT_EQ(DriveType::kNoRootDir, files.drive_type(u"Q:\\"));
}

// The image holds one resource of type 16, id 1, language 0x409: a version block with one string
// table and one translation. Its text "6, 1, 7601, 17514" is reported with each comma read as a
// dot.
TEST_F(SimFilesTest, FileVersionReadsTheResourceOfTheFileOnTheDisk) {
  RunOptions options;
  options.configure = [](MachineConfig& c) { c.locked_files.push_back(u"C:\\App\\busy.dll"); };
  open(options);
  ASSERT_EQ(0u, machine_->files().create_directory(u"C:\\App"));
  test::PeBuilder pe;
  pe.resource(16, 1, 0x409, test::version_info({{u"040904b0", u"6, 1, 7601, 17514"}}, {{0x409, 1200}}));
  const std::string image(pe.bytes().begin(), pe.bytes().end());
  write_file(u"C:\\App\\shared.dll", image);
  // busy.dll is locked, which refuses writers going through the machine, so its content is written
  // straight to the host file.
  write_host(root_ / "drives/C/App/busy.dll", image);
  write_file(u"C:\\App\\notes.txt", "no image");
  auto& files = machine_->files();
  EXPECT_EQ("6. 1. 7601. 17514", u8(*files.file_version(u"c:\\app\\SHARED.DLL")));
  // A library in use is still read, as Windows' version API reads it.
  EXPECT_EQ("6. 1. 7601. 17514", u8(*files.file_version(u"C:\\App\\busy.dll")));
  // A readable file without a version resource gives an empty version rather than an error. A
  // folder gives kAccessDenied.
  EXPECT_EQ("", u8(*files.file_version(u"C:\\App\\notes.txt")));
  EXPECT_EQ(err::kFileNotFound, files.file_version(u"C:\\App\\none.dll").error());
  EXPECT_EQ(err::kPathNotFound, files.file_version(u"C:\\No\\none.dll").error());
  EXPECT_EQ(err::kAccessDenied, files.file_version(u"C:\\App").error());
}

// The lock is set in the configuration before the machine opens. Only the font file's host copy is
// written directly.
TEST_F(SimFilesTest, LockedFilesRefuseWritersAndTheirDelayedMoveIsRecorded) {
  RunOptions options;
  options.configure = [](MachineConfig& c) { c.locked_files.push_back(u"C:\\Windows\\Fonts\\busy.ttf"); };
  open(options);
  write_host(root_ / "drives/C/Windows/Fonts/busy.ttf", "font");
  auto& files = machine_->files();
  // The lock is found under any letter case. Deleting the file and creating it anew are both
  // refused with kSharingViolation.
  EXPECT_EQ(err::kSharingViolation, files.delete_file(u"c:\\windows\\fonts\\BUSY.TTF"));
  EXPECT_EQ(err::kSharingViolation, files.open(u"C:\\Windows\\Fonts\\busy.ttf", OpenMode::kCreateAlways).error());
  write_file(u"C:\\Windows\\Fonts\\new.tmp", "new");
  // With kDelayUntilReboot the move is recorded rather than done, so it succeeds even though the
  // target is locked.
  ASSERT_EQ(0u, files.move_file(u"C:\\Windows\\Fonts\\new.tmp", u"C:\\Windows\\Fonts\\busy.ttf",
                                move_flags::kDelayUntilReboot | move_flags::kReplaceExisting));
  // An empty target with kDelayUntilReboot records a deletion. The source need not exist now:
  // old.ttf was never written.
  ASSERT_EQ(0u, files.move_file(u"C:\\Windows\\Fonts\\old.ttf", u"", move_flags::kDelayUntilReboot));
  // Windows keeps the pairs in the Session Manager key, also for a 32-bit
  // process.
  const RegKeyPath key{RegRoot::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager"};
  auto value = machine_->registry().get_value(key, u"PendingFileRenameOperations");
  ASSERT_TRUE(value);
  EXPECT_EQ(regtype::kMultiSz, value->type);
  const std::vector<std::u16string> expected = {u"\\??\\C:\\Windows\\Fonts\\new.tmp", u"!\\??\\C:\\Windows\\Fonts\\busy.ttf",
                                                u"\\??\\C:\\Windows\\Fonts\\old.ttf", u""};
  EXPECT_EQ(expected, multi_sz_strings(value->data));
}

// For the 32-bit engine on 64-bit Windows, C:\Windows\System32 lands in SysWOW64 on the host,
// except for exempt folders such as drivers. disable_fs_redirection returns 0 on success. From
// then on, writes reach the real System32 and leave the earlier SysWOW64 copy untouched.
TEST_F(SimFilesTest, System32IsRedirectedForThe32BitEngineUntilSwitchedOff) {
  open();
  write_file(u"C:\\Windows\\System32\\lib.dll", "32");
  EXPECT_TRUE(std::filesystem::exists(root_ / "drives/C/Windows/SysWOW64/lib.dll"));
  // Folders Windows exempts stay where they are.
  ASSERT_EQ(0u, machine_->files().create_directory(u"C:\\Windows\\System32\\drivers"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "drives/C/Windows/System32/drivers"));
  ASSERT_EQ(0u, machine_->info().disable_fs_redirection());
  write_file(u"C:\\Windows\\System32\\lib.dll", "64");
  EXPECT_EQ("64", read_host(root_ / "drives/C/Windows/System32/lib.dll"));
  EXPECT_EQ("32", read_host(root_ / "drives/C/Windows/SysWOW64/lib.dll"));
}

// On 32-bit Windows there is nothing to switch off, so disable_fs_redirection returns 1. System32
// is used as is, there is no SysWOW64 folder, and folder 0x26 is C:\Program Files rather than the
// (x86) one.
TEST_F(SimFilesTest, NoRedirectionOn32BitWindows) {
  RunOptions options;
  options.configure = [](MachineConfig& c) { c.is_64bit = false; };
  open(options);
  EXPECT_EQ(1u, machine_->info().disable_fs_redirection());
  write_file(u"C:\\Windows\\System32\\lib.dll", "32");
  EXPECT_TRUE(std::filesystem::exists(root_ / "drives/C/Windows/System32/lib.dll"));
  EXPECT_FALSE(machine_->shell().system_wow64_folder());
  EXPECT_EQ(u"C:\\Program Files", *machine_->shell().special_folder(0x26));
}

// temp_path ends in a backslash, so a name can be appended directly. Each temp_file_name call
// yields a new name built from the prefix's first three letters and ".tmp". The file is created at
// that moment, as a file: attributes succeeds and has no directory bit.
TEST_F(SimFilesTest, TempFilesAreNewAndUnique) {
  open();
  const std::u16string temp = machine_->files().temp_path();
  EXPECT_EQ(u"C:\\Users\\User\\AppData\\Local\\Temp\\", temp);
  auto a = machine_->files().temp_file_name(temp, u"hsetup");
  auto b = machine_->files().temp_file_name(temp, u"hsetup");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(a->starts_with(temp + u"hse"));
  EXPECT_TRUE(a->ends_with(u".tmp"));
  EXPECT_EQ(0u, *machine_->files().attributes(*a) & attr::kDirectory);
}

}  // namespace
}  // namespace hs::platform::sim::testing
