// Shell link files (".lnk"): the binary form Windows' shell link object
// saves, written and read as pure code on bytes.
//
// The writer gives what the shell's IShellLinkW + IPersistFile::Save keep
// of a shortcut the engine makes: the header (class id of the shell link
// object, flags, icon index, show command), a LinkInfo block locating the
// target by its local path (a volume id for its drive, the path in the
// ANSI code page and in UTF-16), and the UTF-16 strings for description,
// working folder, arguments and icon location. The simulated machine keeps
// its shortcuts in this form, and hsetup-sim and the tests read them back.
//
// The reader takes any file: it checks every size and offset against the
// bytes given and reports a damaged file as an error, never reading
// outside them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/expected.h"

namespace hs::support {

// Show commands a shortcut stores (SW_* values).
namespace show_command {
inline constexpr std::uint32_t kNormal = 1;          // SW_SHOWNORMAL
inline constexpr std::uint32_t kMaximized = 3;       // SW_SHOWMAXIMIZED
inline constexpr std::uint32_t kMinNoActive = 7;     // SW_SHOWMINNOACTIVE
}  // namespace show_command

// LinkFlags bits of the header.
namespace link_flag {
inline constexpr std::uint32_t kHasLinkTargetIdList = 0x01;
inline constexpr std::uint32_t kHasLinkInfo = 0x02;
inline constexpr std::uint32_t kHasName = 0x04;
inline constexpr std::uint32_t kHasRelativePath = 0x08;
inline constexpr std::uint32_t kHasWorkingDir = 0x10;
inline constexpr std::uint32_t kHasArguments = 0x20;
inline constexpr std::uint32_t kHasIconLocation = 0x40;
inline constexpr std::uint32_t kIsUnicode = 0x80;
}  // namespace link_flag

// What a shortcut says. Empty texts are not stored.
struct ShellLink {
  std::u16string target;  // local path of the program or document
  std::u16string arguments;
  std::u16string working_folder;
  std::u16string icon_location;
  std::int32_t icon_index = 0;
  std::uint32_t show_command = show_command::kNormal;
  std::u16string description;
  // Drive type and serial number of the target's volume (DRIVE_FIXED).
  std::uint32_t drive_type = 3;
  std::uint32_t drive_serial = 0;

  bool operator==(const ShellLink&) const = default;
};

enum class ShellLinkError {
  kTooLong,        // writing: a text longer than a shortcut can hold
  kTruncated,      // reading: the file ends inside a structure
  kNotShellLink,   // reading: wrong header size or class id
  kBadLinkInfo,    // reading: LinkInfo sizes or offsets out of place
};

// The file's bytes. Fails with kTooLong when a text has more than 65535
// UTF-16 units or the target does not fit the LinkInfo block.
Expected<std::vector<std::uint8_t>, ShellLinkError> write_shell_link(const ShellLink& link);

// Reads a shortcut file. The target is LinkInfo's local path (UTF-16 when
// stored, else the ANSI one read as code page 1252) joined with its common
// path suffix; a shortcut without LinkInfo (one that names its target only
// by an item id list) reads with an empty target. Extra data blocks after
// the strings are not read.
Expected<ShellLink, ShellLinkError> read_shell_link(std::span<const std::uint8_t> bytes);

// The text of an error, for logs and reports.
const char* shell_link_error_text(ShellLinkError error);

}  // namespace hs::support
