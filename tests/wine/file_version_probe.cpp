// Reads the file version of each file named on the command line twice:
// through the Windows backend (Win32Files::file_version, Windows' own
// version API) and with the engine's pure reader on the file's bytes.
// Prints one line per file, "win32=<text or error N>|pure=<text>", UTF-8.
#include <cstdio>
#include <string>

#include "platform/win32/win32_services.h"
#include "support/files.h"
#include "support/text.h"
#include "support/version_resource.h"

int wmain(int argc, wchar_t** argv) {
  hs::platform::win32::Win32Files files;
  for (int i = 1; i < argc; ++i) {
    const std::u16string path(reinterpret_cast<const char16_t*>(argv[i]));
    const auto api = files.file_version(path);
    const std::string win32 =
        api ? hs::support::utf16_to_utf8(*api) : "error " + std::to_string(api.error());
    std::string pure = "unreadable";
    if (const auto bytes = hs::support::read_whole_file(files, path)) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
      pure = hs::support::utf16_to_utf8(hs::support::pe_file_version({data, bytes->size()}));
    }
    std::printf("win32=%s|pure=%s\n", win32.c_str(), pure.c_str());
  }
  return 0;
}
