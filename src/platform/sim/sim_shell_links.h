// Shortcuts on the simulated machine: written as real shell link files
// (support/shell_link_format) through the machine's file system, so that
// locks, missing folders and read-only files fail as on Windows, and the
// files can be read by any tool that reads shortcuts.
#pragma once

#include <string>
#include <vector>

#include "platform/shell_links.h"

namespace hs::platform::sim {

class SimMachine;

class SimShellLinks : public ShellLinks {
 public:
  explicit SimShellLinks(SimMachine& machine) : machine_(machine) {}

  [[nodiscard]] SysError create_shell_link(const std::u16string& path, const ShellLinkRequest& link) override;

  // The paths of the shortcuts saved in this run, in order.
  const std::vector<std::u16string>& created() const { return created_; }
  // What hsetup-sim shows of them, read back from their files: per
  // shortcut a line "shortcut: PATH", then "  target: ", "  arguments: ",
  // "  start in: ", "  icon: LOCATION,INDEX" (those stored) and
  // "  show: normal|minimized|maximized" (or the number).
  std::string report();

 private:
  SimMachine& machine_;
  std::vector<std::u16string> created_;
};

}  // namespace hs::platform::sim
