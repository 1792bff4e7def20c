// File helpers over the platform boundary: is a path a folder, a folder
// created with its parents, and a whole file read into memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace hs::support {

// True when `path` exists and is a folder.
bool is_folder(platform::Files& files, const std::u16string& path);

// Creates `folder` and every folder above it that does not exist yet
// (after the drive root or the share of a UNC path). 0 when the folder
// exists at the end; else the error of the first creation that failed.
[[nodiscard]] platform::SysError create_folders(platform::Files& files, const std::u16string& folder);

// The whole file's bytes; fails with the file layer's error (opening or
// reading), and with kNotEnoughMemory for a file larger than `max_size`.
platform::Result<std::string> read_whole_file(platform::Files& files, const std::u16string& path,
                                              std::uint64_t max_size = UINT64_MAX);

}  // namespace hs::support
