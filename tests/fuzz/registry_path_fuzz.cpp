// Fuzz target: the registry path syntax.
//
// The input is a path as UTF-16LE (an odd last byte is dropped). Any text
// must split without a crash; a failure is ERROR_BAD_PATHNAME; a success
// leaves no trailing backslash on the subkey path, and the path spelled with
// the long root name (as RegistryKey::path writes it) splits into the same
// root and subkey path again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/registry_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string path;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    path.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const auto parsed = hs::support::parse_registry_path(path);
  if (!parsed) {
    if (parsed.error() != hs::platform::err::kBadPathname) std::abort();
    return 0;
  }
  if (!parsed->subkey.empty() && parsed->subkey.back() == u'\\') std::abort();
  std::u16string spelled = u"\\" + std::u16string(hs::support::root_long_name(parsed->root)) + u"\\";
  if (!parsed->subkey.empty()) spelled += parsed->subkey + u"\\";
  const auto again = hs::support::parse_registry_path(spelled);
  if (!again || again->root != parsed->root || again->subkey != parsed->subkey) std::abort();
  (void)hs::support::is_all_users_path(path);
  return 0;
}
