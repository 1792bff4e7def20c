// Loading the settings stream into the run's package state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "package/package_state.h"
#include "package/settings.h"
#include "platform/system.h"

namespace hs::package {

// Loads `stream` into `package.settings` (its `product_flags2` must already
// hold the header's word), derives the product name and the other derived
// values (with `product_name_override`, the /n: text, "" for none), and
// makes `package.message` return the package's messages in the chosen
// language with "<product>", "<description>" and "<os>" replaced. `hook` is
// called after each field as in `load_settings`. Returns the damage code of
// a violated rule, 0 when loaded; on damage `package.message` is left
// unchanged. `package` and `sys` must outlive the message lookup.
LoadResult load_session_settings(PackageState& package, platform::System& sys,
                                 std::u16string_view product_name_override, std::span<const std::uint8_t> stream,
                                 const FieldHook& hook = {});

// Message `n` of the chosen language with its macros replaced ("" for an
// unknown number or an unloaded table).
std::u16string session_message(const PackageState& package, platform::System& sys, int n);

}  // namespace hs::package
