// Shell links: the shortcut files the shell's link object saves.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace hs::platform {

// What one shortcut opens and how. Empty texts are not set on the link.
struct ShellLinkRequest {
  std::u16string target;
  std::u16string arguments;
  std::u16string working_folder;  // as given (the caller has trimmed it)
  std::u16string icon_location;   // the icon file; the target's own icon is set when empty
  std::int32_t icon_index = 0;
  // SW_* value; 0 leaves the link's default (a normal window).
  std::uint32_t show_command = 0;
  std::u16string description;
};

class ShellLinks {
 public:
  virtual ~ShellLinks() = default;

  // Creates the shell link object, sets the request's fields on it and
  // saves it as `path` (which the caller has given its ".lnk" and whose
  // folder exists). Succeeds only when every step did; an empty target
  // fails with ERROR_INVALID_PARAMETER.
  [[nodiscard]] virtual SysError create_shell_link(const std::u16string& path, const ShellLinkRequest& link) = 0;
};

}  // namespace hs::platform
