// Creating one shortcut file: the engine's rules around the shell link
// object (the start-in folder's form, the ".lnk" name, the folders on the
// way, the show state taken from the options).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace hs::support {

// Options of a shortcut's creation.
namespace shortcut_option {
inline constexpr std::uint32_t kAllUsers = 1;   // in the common folders (chosen by the caller's path)
inline constexpr std::uint32_t kMinimized = 2;  // opens minimized, not activated
inline constexpr std::uint32_t kMaximized = 4;  // opens maximized (when not minimized)
inline constexpr std::uint32_t kNoFolder = 8;   // do not create the shortcut's folder
}  // namespace shortcut_option

struct ShortcutFile {
  std::u16string target;
  std::u16string arguments;
  std::u16string start_in;       // as the package gives it; trimmed here
  std::u16string icon_location;  // empty: the target's own icon
  std::uint32_t options = 0;
};

// The start-in folder as the shortcut keeps it: blanks and double quotes
// trimmed at both ends, and a bare drive ("C:") given its backslash.
std::u16string shortcut_start_in(std::u16string_view folder);

// The path a shortcut is saved as: `path` itself when it ends in ".lnk"
// (in any letter case), else `path` + ".LNK".
std::u16string shortcut_file_path(std::u16string_view path);

// The show command for the options: minimized-not-active for kMinimized,
// else maximized for kMaximized, else 0 (the link's default).
std::uint32_t shortcut_show_command(std::uint32_t options);

// Creates the shortcut file at `path`, which is extended to the saved path
// (see shortcut_file_path) so that the caller logs and records what was
// made. An empty target fails with ERROR_INVALID_PARAMETER before anything
// is done; unless kNoFolder the folders of the path are created first.
// 0 only when the shortcut was saved.
[[nodiscard]] platform::SysError create_shortcut_file(platform::System& sys, std::u16string& path,
                                                      const ShortcutFile& shortcut);

}  // namespace hs::support
