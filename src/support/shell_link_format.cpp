/*
 * Builds and parses the binary shell link form. write_shell_link lays down the fixed 0x4C-byte
 * header, then a LinkInfo block from link_info when there is a target, then the counted UTF-16
 * strings and a zero terminal block. read_shell_link walks the same layout with a running offset:
 * it skips an item id list, hands the LinkInfo bytes to read_link_info, then reads whichever
 * strings the flags name. Every read goes through Cursor, so each offset taken from the file is
 * tested against the bytes given before it is used.
 */
#include "support/shell_link_format.h"

#include <algorithm>
#include <array>

#include "support/little_endian.h"
#include "support/text.h"

namespace hs::support {
namespace {

// This is both the header's own size field and its length; the reader rejects a file whose first
// word is not this value.
constexpr std::uint32_t kHeaderSize = 0x4C;
// {00021401-0000-0000-C000-000000000046} as stored (first three fields little-endian).
constexpr std::array<std::uint8_t, 16> kShellLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kFileAttributeNormal = 0x80;
// LinkInfo: header with the UTF-16 path offsets, and its one flag we write.
constexpr std::uint32_t kLinkInfoHeaderSize = 0x24;
// This is the LinkInfo header without the two UTF-16 offsets. A header from this size up to just
// under 0x24 is read through the ANSI path offsets.
constexpr std::uint32_t kLinkInfoMinHeaderSize = 0x1C;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr std::uint32_t kVolumeIdHeaderSize = 0x10;
// This is the most a 16-bit StringData count can hold. write_shell_link refuses longer texts, so
// the cast in put_string_data never wraps.
constexpr std::size_t kMaxCount = 0xFFFF;

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_utf16(std::vector<std::uint8_t>& out, std::u16string_view text) {
  for (char16_t c : text) put_u16(out, c);
}

// A StringData entry: count of UTF-16 units, then the units (no terminator).
void put_string_data(std::vector<std::uint8_t>& out, std::u16string_view text) {
  put_u16(out, static_cast<std::uint16_t>(text.size()));
  put_utf16(out, text);
}

// Lays out the header, VolumeID, ANSI path, empty ANSI suffix, UTF-16 path and empty UTF-16
// suffix, with each offset counted from the block's start. For the target "C:\A": the VolumeID is
// at 0x24 and 17 bytes long, the ANSI path at 53, its suffix at 58, the UTF-16 path at 59, its
// suffix at 69, and the size is 71.
std::vector<std::uint8_t> link_info(const ShellLink& link) {
  std::vector<std::uint8_t> volume;  // VolumeID with an empty label
  // The size covers the 16-byte header plus the one NUL of the empty label; the label offset 0x10
  // points just past that header.
  put_u32(volume, kVolumeIdHeaderSize + 1);
  put_u32(volume, link.drive_type);
  put_u32(volume, link.drive_serial);
  put_u32(volume, kVolumeIdHeaderSize);
  volume.push_back(0);

  // Its byte length, plus one for the NUL, sets where every later part begins.
  const std::string ansi_path = utf16_to_cp1252(link.target);
  const std::uint32_t volume_at = kLinkInfoHeaderSize;
  const auto path_at = static_cast<std::uint32_t>(volume_at + volume.size());
  const auto suffix_at = static_cast<std::uint32_t>(path_at + ansi_path.size() + 1);
  const std::uint32_t unicode_path_at = suffix_at + 1;
  const auto unicode_suffix_at = static_cast<std::uint32_t>(unicode_path_at + 2 * (link.target.size() + 1));
  const std::uint32_t size = unicode_suffix_at + 2;

  std::vector<std::uint8_t> out;
  put_u32(out, size);
  put_u32(out, kLinkInfoHeaderSize);
  put_u32(out, kVolumeIdAndLocalBasePath);
  put_u32(out, volume_at);
  put_u32(out, path_at);
  put_u32(out, 0);  // no network location
  put_u32(out, suffix_at);
  put_u32(out, unicode_path_at);
  put_u32(out, unicode_suffix_at);
  out.insert(out.end(), volume.begin(), volume.end());
  out.insert(out.end(), ansi_path.begin(), ansi_path.end());
  out.push_back(0);
  out.push_back(0);  // empty common path suffix
  put_utf16(out, link.target);
  put_u16(out, 0);
  put_u16(out, 0);  // empty UTF-16 common path suffix
  return out;
}

// Reads within `bytes` from `at`; every read checks its bounds first.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Written as a subtraction, so a huge offset from the file cannot overflow at + count and pass
  // the test.
  bool has(std::size_t at, std::size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
  std::size_t size() const { return bytes_.size(); }
  std::uint16_t u16(std::size_t at) const { return load_u16(bytes_, at); }
  std::uint32_t u32(std::size_t at) const { return load_u32(bytes_, at); }
  std::uint8_t byte(std::size_t at) const { return bytes_[at]; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A NUL-terminated 8-bit text at `at`, inside `c`; false when it runs out.
bool read_ansi_z(const Cursor& c, std::size_t at, std::u16string& text) {
  std::string raw;
  // A text with no zero byte before the end of the block fails instead of reading past it.
  for (std::size_t i = at;; ++i) {
    if (!c.has(i, 1)) return false;
    if (c.byte(i) == 0) break;
    raw.push_back(static_cast<char>(c.byte(i)));
  }
  text = cp1252_to_utf16(raw);
  return true;
}

bool read_utf16_z(const Cursor& c, std::size_t at, std::u16string& text) {
  text.clear();
  for (std::size_t i = at;; i += 2) {
    if (!c.has(i, 2)) return false;
    const char16_t unit = c.u16(i);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return true;
}

// The caller guarantees at least 0x1C bytes, so the header fields read here need no checks of
// their own. Offsets are relative to `block`, so one pointing outside the LinkInfo fails even when
// the file is longer.
Expected<void, ShellLinkError> read_link_info(std::span<const std::uint8_t> block, ShellLink& link) {
  const auto bad = failure(ShellLinkError::kBadLinkInfo);
  const Cursor c(block);
  const std::uint32_t header_size = c.u32(4);
  if (header_size < kLinkInfoMinHeaderSize || header_size > block.size()) return bad;
  const std::uint32_t flags = c.u32(8);
  if ((flags & kVolumeIdAndLocalBasePath) == 0) return {};  // a network location only: no local target

  const std::uint32_t volume_at = c.u32(12);
  if (!c.has(volume_at, kVolumeIdHeaderSize)) return bad;
  const std::uint32_t volume_size = c.u32(volume_at);
  if (volume_size < kVolumeIdHeaderSize || !c.has(volume_at, volume_size)) return bad;
  link.drive_type = c.u32(volume_at + 4);
  link.drive_serial = c.u32(volume_at + 8);

  std::u16string path;
  std::u16string suffix;
  // A header of 0x24 or more carries the UTF-16 path and suffix offsets at 28 and 32, and those
  // are used. A shorter header has only the ANSI ones at 16 and 24.
  if (header_size >= kLinkInfoHeaderSize) {
    if (!read_utf16_z(c, c.u32(28), path) || !read_utf16_z(c, c.u32(32), suffix)) return bad;
  } else {
    if (!read_ansi_z(c, c.u32(16), path) || !read_ansi_z(c, c.u32(24), suffix)) return bad;
  }
  link.target = path + suffix;
  return {};
}

}  // namespace

// Any of the five texts over 65535 units fails before a byte is written. Each optional part gets
// its flag from whether its text is empty, and is later emitted only when that flag is set, so the
// flags and the bytes agree.
Expected<std::vector<std::uint8_t>, ShellLinkError> write_shell_link(const ShellLink& link) {
  for (const std::u16string* text :
       {&link.target, &link.arguments, &link.working_folder, &link.icon_location, &link.description}) {
    if (text->size() > kMaxCount) return failure(ShellLinkError::kTooLong);
  }
  // Always set, so a reader takes every StringData count as UTF-16 units.
  std::uint32_t flags = link_flag::kIsUnicode;
  if (!link.target.empty()) flags |= link_flag::kHasLinkInfo;
  if (!link.description.empty()) flags |= link_flag::kHasName;
  if (!link.working_folder.empty()) flags |= link_flag::kHasWorkingDir;
  if (!link.arguments.empty()) flags |= link_flag::kHasArguments;
  if (!link.icon_location.empty()) flags |= link_flag::kHasIconLocation;

  std::vector<std::uint8_t> out;
  put_u32(out, kHeaderSize);
  out.insert(out.end(), kShellLinkClsid.begin(), kShellLinkClsid.end());
  put_u32(out, flags);
  put_u32(out, kFileAttributeNormal);
  out.resize(out.size() + 24, 0);  // creation, access and write times: unknown
  put_u32(out, 0);                 // target's size: unknown
  put_u32(out, static_cast<std::uint32_t>(link.icon_index));
  put_u32(out, link.show_command);
  put_u16(out, 0);  // no hot key
  // Pads from the hot key up to 0x4C with reserved zeros, so the header's length does not depend
  // on the fields written above.
  out.resize(kHeaderSize, 0);  // reserved

  if (flags & link_flag::kHasLinkInfo) {
    const std::vector<std::uint8_t> info = link_info(link);
    out.insert(out.end(), info.begin(), info.end());
  }
  // StringData in its fixed order: name, (relative path), working folder,
  // arguments, icon location.
  if (flags & link_flag::kHasName) put_string_data(out, link.description);
  if (flags & link_flag::kHasWorkingDir) put_string_data(out, link.working_folder);
  if (flags & link_flag::kHasArguments) put_string_data(out, link.arguments);
  if (flags & link_flag::kHasIconLocation) put_string_data(out, link.icon_location);
  put_u32(out, 0);  // terminal block: no extra data
  return out;
}

// Header fields are read at fixed offsets: flags at 20, icon index at 56, show command at 60.
// drive_type starts at 0, so a file without a local LinkInfo reads 0 there, not the struct's
// default.
Expected<ShellLink, ShellLinkError> read_shell_link(std::span<const std::uint8_t> bytes) {
  const Cursor c(bytes);
  if (!c.has(0, kHeaderSize)) return failure(ShellLinkError::kTruncated);
  if (c.u32(0) != kHeaderSize || !std::equal(kShellLinkClsid.begin(), kShellLinkClsid.end(), bytes.begin() + 4))
    return failure(ShellLinkError::kNotShellLink);
  ShellLink link;
  const std::uint32_t flags = c.u32(20);
  link.icon_index = static_cast<std::int32_t>(c.u32(56));
  link.show_command = c.u32(60);
  link.drive_type = 0;

  std::size_t at = kHeaderSize;
  // The item id list is skipped whole: its two-byte size, then that many bytes.
  if (flags & link_flag::kHasLinkTargetIdList) {
    if (!c.has(at, 2)) return failure(ShellLinkError::kTruncated);
    const std::size_t id_list_size = c.u16(at);
    at += 2;
    if (!c.has(at, id_list_size)) return failure(ShellLinkError::kTruncated);
    at += id_list_size;
  }
  if (flags & link_flag::kHasLinkInfo) {
    if (!c.has(at, 4)) return failure(ShellLinkError::kTruncated);
    const std::uint32_t info_size = c.u32(at);
    if (!c.has(at, info_size)) return failure(ShellLinkError::kTruncated);
    // Below 0x1C, the fields read_link_info loads without checks would not all lie inside the
    // block.
    if (info_size < kLinkInfoMinHeaderSize) return failure(ShellLinkError::kBadLinkInfo);
    if (auto read = read_link_info(bytes.subspan(at, info_size), link); !read) return failure(read.error());
    at += info_size;
  }

  // Without this flag each count is a number of code page 1252 bytes, else of UTF-16 units, so the
  // length skipped differs by a factor of two.
  const bool unicode = (flags & link_flag::kIsUnicode) != 0;
  std::u16string relative_path;
  // This list follows the order the format stores the strings in. The relative path is read only
  // to step past it and is not kept.
  for (auto [flag, text] : {std::pair{link_flag::kHasName, &link.description},
                            std::pair{link_flag::kHasRelativePath, &relative_path},
                            std::pair{link_flag::kHasWorkingDir, &link.working_folder},
                            std::pair{link_flag::kHasArguments, &link.arguments},
                            std::pair{link_flag::kHasIconLocation, &link.icon_location}}) {
    if ((flags & flag) == 0) continue;
    if (!c.has(at, 2)) return failure(ShellLinkError::kTruncated);
    const std::size_t count = c.u16(at);
    at += 2;
    const std::size_t length = unicode ? 2 * count : count;
    if (!c.has(at, length)) return failure(ShellLinkError::kTruncated);
    if (unicode) {
      text->resize(count);
      for (std::size_t i = 0; i < count; ++i) (*text)[i] = c.u16(at + 2 * i);
    } else {
      *text = cp1252_to_utf16(std::string(bytes.begin() + at, bytes.begin() + at + count));
    }
    at += length;
  }
  return link;
}

const char* shell_link_error_text(ShellLinkError error) {
  switch (error) {
    case ShellLinkError::kTooLong: return "a text is too long for a shortcut";
    case ShellLinkError::kTruncated: return "the shortcut file ends too early";
    case ShellLinkError::kNotShellLink: return "not a shortcut file";
    case ShellLinkError::kBadLinkInfo: return "the shortcut's target location is damaged";
  }
  // Reached only for a value outside the four named errors.
  return "damaged shortcut file";
}

}  // namespace hs::support
