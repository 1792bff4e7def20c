// The package as the run holds it once opened: the own file, the section,
// the checked header and the decoded settings block.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "package/blowfish.h"
#include "package/own_file.h"
#include "package/package_header.h"
#include "package/package_section.h"

namespace hs::package {

// Not copied or moved: `image` may point into `image_from_file`.
struct LoadedPackage {
  LoadedPackage() = default;
  LoadedPackage(const LoadedPackage&) = delete;
  LoadedPackage& operator=(const LoadedPackage&) = delete;

  OwnFile own_file;                           // the executable's own file, open for the whole run
  PackageSection section;                     // where the `.setup` section lies
  std::span<const std::uint8_t> image;        // the section's bytes (package header first), as mapped
  std::vector<std::uint8_t> image_from_file;  // holds `image` when the section was read from the file
  PackageHeader header;                       // checked header, size table and key
  Blowfish cipher;                            // keyed from the header when the package is enciphered
  std::vector<std::uint8_t> settings;         // decoded settings block, for the settings loader
};

}  // namespace hs::package
