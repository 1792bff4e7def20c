/*
 * Folder and file helpers over the platform Files interface. A folder test reads attributes.
 * Folder creation walks the path one backslash at a time and creates each missing level. The
 * whole-file read can check the size against a cap before it reads anything.
 */
#include "support/files.h"

namespace hs::support {

bool is_folder(platform::Files& files, const std::u16string& path) {
  const auto attributes = files.attributes(path);
  return attributes && (*attributes & platform::attr::kDirectory) != 0;
}

platform::SysError create_folders(platform::Files& files, const std::u16string& folder) {
  // The first backslash that may end a folder to create: after "X:\", or
  // after "\\server\share\".
  std::size_t start = 0;
  // For UNC paths, creation starts after the share's backslash. For "\\srv\sh\a\b", server_end is
  // 5 and start becomes 9, so "\\srv\sh\a" is created and then the full path. "\\srv\sh", with
  // nothing after the share, is only tested.
  if (folder.starts_with(u"\\\\")) {
    const std::size_t server_end = folder.find(u'\\', 2);
    start = server_end == std::u16string::npos ? folder.size() : folder.find(u'\\', server_end + 1);
    if (start == std::u16string::npos) return is_folder(files, folder) ? platform::err::kSuccess : platform::err::kPathNotFound;
    ++start;
  } else if (folder.size() >= 2 && folder[1] == u':') {
    // "C:" and "C:\" cannot be created, only tested as folders.
    if (folder.size() <= 3) return is_folder(files, folder) ? platform::err::kSuccess : platform::err::kPathNotFound;
    start = 3;
  }
  // Each backslash from `start` on ends a prefix to create, in order from the top. The last pass
  // uses npos, so the whole path is the final prefix. Empty prefixes and those ending in a
  // backslash (a doubled or trailing separator) are skipped.
  for (std::size_t at = start;; ++at) {
    at = folder.find(u'\\', at);
    const std::u16string prefix = folder.substr(0, at);
    if (!prefix.empty() && prefix.back() != u'\\' && !is_folder(files, prefix)) {
      const platform::SysError error = files.create_directory(prefix);
      if (error != platform::err::kSuccess && !(error == platform::err::kAlreadyExists && is_folder(files, prefix)))
        return error;  // "already exists" counts only when a folder now stands there
    }
    if (at == std::u16string::npos) break;
  }
  return platform::err::kSuccess;
}

platform::Result<std::string> read_whole_file(platform::Files& files, const std::u16string& path,
                                              std::uint64_t max_size) {
  auto file = files.open(path, platform::OpenMode::kRead);
  if (!file) return support::failure(file.error());
  std::string bytes;
  // With a cap, the size is read first, so a file that is too big fails before any read. Without a
  // cap, the size is never asked for. The loop stops at the first read that returns 0 bytes.
  if (max_size != UINT64_MAX) {
    auto size = (*file)->size();
    if (!size) return support::failure(size.error());
    if (*size > max_size) return support::failure(platform::err::kNotEnoughMemory);
    bytes.reserve(static_cast<std::size_t>(*size));
  }
  char buffer[65536];
  while (true) {
    auto got = (*file)->read(buffer, sizeof buffer);
    if (!got) return support::failure(got.error());
    if (*got == 0) break;
    bytes.append(buffer, *got);
  }
  return bytes;
}

}  // namespace hs::support
