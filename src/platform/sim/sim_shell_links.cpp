/*
 * Writes shortcut files for the simulated machine through the machine's file system and remembers
 * each one written. report later reads every remembered file back and decodes it, so it describes
 * what is actually on disk rather than the original request.
 */
#include "platform/sim/sim_shell_links.h"

#include "platform/sim/sim_machine.h"
#include "support/files.h"
#include "support/shell_link_format.h"
#include "support/text.h"

namespace hs::platform::sim {

SysError SimShellLinks::create_shell_link(const std::u16string& path, const ShellLinkRequest& request) {
  // A shortcut without a target is rejected before anything is written.
  if (request.target.empty()) return err::kInvalidParameter;
  support::ShellLink link;
  link.target = request.target;
  link.arguments = request.arguments;
  link.working_folder = request.working_folder;
  // The shell link object shows the target's own icon unless told otherwise.
  link.icon_location = request.icon_location.empty() ? request.target : request.icon_location;
  link.icon_index = request.icon_index;
  // A show command of 0 means the caller gave none, so normal is used.
  link.show_command = request.show_command == 0 ? support::show_command::kNormal : request.show_command;
  link.description = request.description;
  // Only a target such as "C:\app.exe" has its drive looked up, here as "C:\"; other forms keep
  // the link's default drive type.
  if (request.target.size() >= 2 && request.target[1] == u':') {
    link.drive_type = static_cast<std::uint32_t>(machine_.files().drive_type(request.target.substr(0, 2) + u"\\"));
  }
  auto bytes = support::write_shell_link(link);
  if (!bytes) return err::kInvalidParameter;

  // kCreateAlways replaces an existing file at the path.
  auto file = machine_.files().open(path, OpenMode::kCreateAlways);
  if (!file) return file.error();
  auto written = (*file)->write(bytes->data(), bytes->size());
  if (!written) return written.error();
  // A short write is treated as a failure, and the path is not recorded.
  if (*written != bytes->size()) return err::kAccessDenied;
  // Recorded only after a complete write, so report lists successful shortcuts in creation order.
  created_.push_back(path);
  return err::kSuccess;
}

namespace {

// Names the three commands this code writes or expects, and prints any other value as its number.
std::string show_text(std::uint32_t show) {
  switch (show) {
    case support::show_command::kNormal: return "normal";
    case support::show_command::kMaximized: return "maximized";
    case support::show_command::kMinNoActive: return "minimized";
  }
  return std::to_string(show);
}

}  // namespace

std::string SimShellLinks::report() {
  std::string text;
  for (const std::u16string& path : created_) {
    text += "shortcut: " + support::utf16_to_utf8(path) + "\n";
    auto bytes = support::read_whole_file(machine_.files(), path);
    if (!bytes) {
      // An unreadable shortcut is noted with its error code, and the report goes on to the next
      // file.
      text += "  (cannot be read: error " + std::to_string(bytes.error()) + ")\n";
      continue;
    }
    auto link = support::read_shell_link(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!link) {
      text += std::string("  (damaged: ") + support::shell_link_error_text(link.error()) + ")\n";
      continue;
    }
    text += "  target: " + support::utf16_to_utf8(link->target) + "\n";
    // Optional fields appear only when they are set.
    if (!link->arguments.empty()) text += "  arguments: " + support::utf16_to_utf8(link->arguments) + "\n";
    if (!link->working_folder.empty()) text += "  start in: " + support::utf16_to_utf8(link->working_folder) + "\n";
    if (!link->icon_location.empty())
      text += "  icon: " + support::utf16_to_utf8(link->icon_location) + "," + std::to_string(link->icon_index) + "\n";
    text += "  show: " + show_text(link->show_command) + "\n";
  }
  return text;
}

}  // namespace hs::platform::sim
