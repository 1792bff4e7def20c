// What the installation prepares for the product's uninstaller: the
// uninstaller's bytes and the change list of the uninstall data file.
#pragma once

#include <cstdint>
#include <vector>

#include "uninstall/change_list.h"

namespace hs::uninstall {

struct UninstallState {
  // The bytes the installation copies as the product's uninstaller: the
  // executable without its package when ProductFlags2 bit 5 is set, else
  // empty (the whole own file is copied).
  std::vector<std::uint8_t> uninstaller_image;
  std::uint64_t uninstaller_size = 0;  // size of the uninstaller copy in bytes

  // The change list of the uninstall data file, started empty at start-up;
  // the installation run appends to it.
  ChangeList changes;
};

}  // namespace hs::uninstall
