/*
 * Tests that write_shell_link and read_shell_link undo each other for several ShellLink values,
 * and that the written bytes hold the header size, class bytes, flags and fields at fixed offsets.
 * The writer's one refusal is kTooLong. The reader is checked by cutting a file at every length
 * and by overwriting single 32-bit header and LinkInfo fields, each of which must give its own
 * ShellLinkError. A file built by hand in the older layout checks that an item id list is skipped
 * and that 8-bit strings are widened.
 */
#include "support/shell_link_format.h"

#include <gtest/gtest.h>

#include "support/little_endian.h"
#include "support/text.h"

namespace hs::support {
namespace {

// Every text field is set, along with a non-default show command and a drive serial, so each
// optional string and its flag are exercised. The paths hold a letter outside ASCII.
ShellLink full_link() {
  ShellLink link;
  link.target = u"C:\\Program Files\\Pr\u00f6duct\\app.exe";
  link.arguments = u"/open \"C:\\a b\\c.txt\"";
  link.working_folder = u"C:\\Program Files\\Pr\u00f6duct";
  link.icon_location = u"C:\\Program Files\\Pr\u00f6duct\\uninstall.ico";
  link.icon_index = 2;
  link.show_command = show_command::kMinNoActive;
  link.description = u"The product";
  link.drive_serial = 0x1234ABCD;
  return link;
}

TEST(ShellLinkFormat, RoundTripKeepsEveryField) {
  ShellLink target_only;
  target_only.target = u"D:\\x.exe";
  ShellLink maximized = full_link();
  maximized.show_command = show_command::kMaximized;
  maximized.description.clear();
  maximized.icon_location.clear();
  ShellLink chinese = full_link();
  chinese.target = u"C:\\\u4e2d\u6587\\\u7a0b\u5e8f.exe";  // not in code page 1252: the UTF-16 path carries it
  ShellLink removable = full_link();
  removable.drive_type = 2;
  // Each variant must compare equal after a write and a read. So emptied strings, a target outside
  // code page 1252 and drive type 2 must all come back as they were set.
  for (const ShellLink& link : {target_only, full_link(), maximized, chinese, removable}) {
    auto bytes = write_shell_link(link);
    ASSERT_TRUE(bytes);
    auto read = read_shell_link(*bytes);
    ASSERT_TRUE(read) << shell_link_error_text(read.error());
    EXPECT_EQ(*read, link) << utf16_to_utf8(link.target);
  }
}

TEST(ShellLinkFormat, HeaderHasTheShellLinkClassAndFlagsOfWhatIsStored) {
  auto bytes = write_shell_link(full_link());
  ASSERT_TRUE(bytes);
  const std::vector<std::uint8_t>& b = *bytes;
  EXPECT_EQ(load_u32(b, 0), 0x4Cu);
  const std::vector<std::uint8_t> clsid(b.begin() + 4, b.begin() + 20);
  EXPECT_EQ(clsid, (std::vector<std::uint8_t>{0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x46}));
  // full_link has a non-empty description, working folder, arguments and icon location, so one
  // flag is set for each of them. kHasLinkInfo and kIsUnicode are set as well.
  EXPECT_EQ(load_u32(b, 20), link_flag::kHasLinkInfo | link_flag::kHasName | link_flag::kHasWorkingDir |
                                 link_flag::kHasArguments | link_flag::kHasIconLocation | link_flag::kIsUnicode);
  // Icon index 2 and show command 7 are the values full_link sets, read back from their header
  // slots.
  EXPECT_EQ(load_u32(b, 56), 2u);  // icon index
  EXPECT_EQ(load_u32(b, 60), 7u);  // show command
  EXPECT_EQ(load_u32(b, b.size() - 4), 0u);  // terminal block

  ShellLink bare;
  bare.target = u"C:\\a.exe";
  auto bare_bytes = write_shell_link(bare);
  ASSERT_TRUE(bare_bytes);
  // A link with only a target gets only kHasLinkInfo and kIsUnicode, so an empty string sets no
  // flag.
  EXPECT_EQ(load_u32(*bare_bytes, 20), link_flag::kHasLinkInfo | link_flag::kIsUnicode);
}

TEST(ShellLinkFormat, TextLongerThanAShortcutHoldsIsRefused) {
  ShellLink link = full_link();
  // 65536 UTF-16 units are refused with kTooLong and 65535 are written, which puts the limit
  // exactly between the two.
  link.arguments.assign(65536, u'a');
  auto bytes = write_shell_link(link);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), ShellLinkError::kTooLong);
  link.arguments.resize(65535);
  EXPECT_TRUE(write_shell_link(link));
}

TEST(ShellLinkFormat, EveryCutOfAFileIsAnErrorNotARead) {
  auto bytes = write_shell_link(full_link());
  ASSERT_TRUE(bytes);
  // Sizes run from 0 to total−5. The length total−4, the file without its terminal block, is left
  // out because the reader accepts it.
  for (std::size_t size = 0; size + 4 < bytes->size(); ++size) {
    // The last four bytes are the optional terminal block.
    auto read = read_shell_link(std::span<const std::uint8_t>(bytes->data(), size));
    EXPECT_FALSE(read) << size;
  }
}

TEST(ShellLinkFormat, DamageGivesItsError) {
  auto bytes = write_shell_link(full_link());
  ASSERT_TRUE(bytes);
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    ShellLinkError error;
  } cases[] = {
      {"header size", 0, 0x4D, ShellLinkError::kNotShellLink},
      {"class id", 4, 0x00021402, ShellLinkError::kNotShellLink},
      {"link info size beyond the file", 0x4C, 0x10000, ShellLinkError::kTruncated},
      {"link info size below its header", 0x4C, 0x10, ShellLinkError::kBadLinkInfo},
      {"link info header size beyond the block", 0x4C + 4, 0x1000, ShellLinkError::kBadLinkInfo},
      {"volume id offset beyond the block", 0x4C + 12, 0x1000, ShellLinkError::kBadLinkInfo},
      {"unicode path offset beyond the block", 0x4C + 28, 0x1000, ShellLinkError::kBadLinkInfo},
  };
  // Each case damages a fresh copy, so only one field is wrong. LinkInfo starts at 0x4C because
  // the header is 0x4C bytes and full_link writes no item id list.
  for (const Case& c : cases) {
    std::vector<std::uint8_t> damaged = *bytes;
    store_u32(damaged, c.at, c.value);
    auto read = read_shell_link(damaged);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), c.error) << c.what;
  }
}

TEST(ShellLinkFormat, ReadsAnsiStringsAndSkipsAnItemIdList) {
  // A shortcut as older shells save it: an item id list before LinkInfo,
  // a LinkInfo without UTF-16 paths, and 8-bit strings.
  std::vector<std::uint8_t> b(0x4C, 0);
  store_u32(b, 0, 0x4C);
  const std::uint8_t clsid[] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  std::copy(std::begin(clsid), std::end(clsid), b.begin() + 4);
  // kIsUnicode is not set, so the strings that follow are 8-bit. Show command 1 is stored at
  // offset 60.
  store_u32(b, 20, link_flag::kHasLinkTargetIdList | link_flag::kHasLinkInfo | link_flag::kHasArguments);
  store_u32(b, 60, 1);
  // The four bytes after the 16-bit length are not a well-formed item list, so the read succeeds
  // only if the reader skips them by the length alone.
  b.insert(b.end(), {4, 0, 0xAA, 0xBB, 0, 0});  // id list of 4 bytes
  const std::string path = "C:\\caf\xe9.exe";
  // The LinkInfo is a 0x1C-byte header followed by a 0x11-byte volume id. The header size 0x1C
  // leaves no room for the UTF-16 path offsets, so the ANSI local base path at 0x2D is what the
  // reader must use.
  std::vector<std::uint8_t> info(0x1C + 0x11, 0);
  store_u32(info, 4, 0x1C);
  store_u32(info, 8, 1);
  store_u32(info, 12, 0x1C);
  store_u32(info, 16, 0x1C + 0x11);
  store_u32(info, 0x1C, 0x11);
  store_u32(info, 0x1C + 4, 3);
  info.insert(info.end(), path.begin(), path.end());
  info.push_back(0);
  // The common path suffix offset points at the empty string pushed next, just past the path's
  // terminator.
  store_u32(info, 24, static_cast<std::uint32_t>(info.size()));
  info.push_back(0);
  // The total LinkInfo size is stored last, once every part has been appended.
  store_u32(info, 0, static_cast<std::uint32_t>(info.size()));
  b.insert(b.end(), info.begin(), info.end());
  // The arguments are a character count of 2 followed by two 8-bit characters.
  b.insert(b.end(), {2, 0, '-', 'x'});
  auto read = read_shell_link(b);
  ASSERT_TRUE(read) << shell_link_error_text(read.error());
  // Byte 0xE9 must come back as U+00E9, so the 8-bit path is widened through code page 1252.
  EXPECT_EQ(read->target, u"C:\\caf\u00e9.exe");
  EXPECT_EQ(read->arguments, u"-x");
  EXPECT_EQ(read->show_command, 1u);
}

}  // namespace
}  // namespace hs::support
