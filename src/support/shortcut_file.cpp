/*
 * Turns a ShortcutFile into the platform's shell link request and saves it. The start-in folder is
 * trimmed, the show command comes from the options, and the path gets its ".lnk" ending. Unless
 * kNoFolder is set, the path's folders are created before the save.
 */
#include "support/shortcut_file.h"

#include "support/files.h"
#include "support/paths.h"
#include "support/shell_link_format.h"
#include "support/text.h"

namespace hs::support {

std::u16string shortcut_start_in(std::u16string_view folder) {
  constexpr std::u16string_view kTrimmed = u" \t\"";
  const std::size_t first = folder.find_first_not_of(kTrimmed);
  if (first == std::u16string_view::npos) return {};
  // find_last_not_of cannot miss, since a character outside kTrimmed was found. For example, a
  // quoted C: with blanks around it becomes C: and then gets its backslash.
  std::u16string trimmed(folder.substr(first, folder.find_last_not_of(kTrimmed) - first + 1));
  if (trimmed.size() == 2 && trimmed[1] == u':') trimmed += u'\\';
  return trimmed;
}

std::u16string shortcut_file_path(std::u16string_view path) {
  constexpr std::u16string_view kSuffix = u".lnk";
  if (path.size() >= kSuffix.size() && iequals(path.substr(path.size() - kSuffix.size()), kSuffix))
    return std::u16string(path);
  return std::u16string(path) + u".LNK";
}

std::uint32_t shortcut_show_command(std::uint32_t options) {
  // Minimized is tested first, so options 6 (both bits set) give 7.
  if (options & shortcut_option::kMinimized) return show_command::kMinNoActive;
  if (options & shortcut_option::kMaximized) return show_command::kMaximized;
  return 0;
}

platform::SysError create_shortcut_file(platform::System& sys, std::u16string& path, const ShortcutFile& shortcut) {
  if (shortcut.target.empty()) return platform::err::kInvalidParameter;
  platform::ShellLinkRequest link;
  link.target = shortcut.target;
  link.icon_location = shortcut.icon_location;
  link.arguments = shortcut.arguments;
  link.show_command = shortcut_show_command(shortcut.options);
  link.working_folder = shortcut_start_in(shortcut.start_in);
  // The caller's path is extended before the save, so it holds the saved name even when the save
  // fails.
  path = shortcut_file_path(path);
  if ((shortcut.options & shortcut_option::kNoFolder) == 0) {
    // A folder that cannot be made shows in the save's own error.
    (void)create_folders(sys.files, folder_of(path));
  }
  return sys.shell_links.create_shell_link(path, link);
}

}  // namespace hs::support
