// What the run holds of its package: the opened package, the settings read
// from it, the values derived from them and the message lookup.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "package/loaded_package.h"
#include "package/settings.h"

namespace hs::package {

struct PackageState {
  // The opened package (own file, section, header, settings block); null
  // until the start-up has opened it. It stays open for the whole run so
  // that the file phase reads the payload from it.
  std::unique_ptr<LoadedPackage> loaded;

  // The package's settings as loaded, and the values derived from them
  // (product name after the /n: override, shared folder name, ...). Filled
  // by package::load_session_settings.
  Settings settings;
  DerivedSettings derived;

  // The package's message text `n` in the chosen language, or "" while no
  // message table is loaded (callers then use their built-in text). Set by
  // the settings loader; empty before.
  std::function<std::u16string(int)> message;

  // Message `n` of the package, or `fallback` when the table is not loaded
  // or the message is empty.
  std::u16string message_or(int n, std::u16string_view fallback) const {
    if (message) {
      std::u16string text = message(n);
      if (!text.empty()) return text;
    }
    return std::u16string(fallback);
  }
};

}  // namespace hs::package
