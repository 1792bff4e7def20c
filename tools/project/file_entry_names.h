// The readable names of a file entry's fields, shared by the project
// reader ([[files]]) and hpack list, so that what a project file says is
// what the listing shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "package/payload_entry.h"

namespace hs::tools {

using NamedValue = std::pair<std::string_view, std::int64_t>;

// Entry kinds 0 and 1, 4 to 12 (2 and 3 do not exist).
std::span<const NamedValue> kind_names();
// Existence rules 0 to 7 (entry flags bits 2 to 4). Rules 5, 6 and 7 act as
// 1, 0 and 0 and keep their own number.
std::span<const NamedValue> existence_names();
// Attribute bits the file phase sets after writing (mask 0x1127).
std::span<const NamedValue> attribute_names();
// Windows Installer user-interface levels of kind-11 entries.
std::span<const NamedValue> msi_level_names();

// Entry flag bits with a key of their own.
namespace entry_flag {
inline constexpr std::uint32_t kDesktopShortcut = 1u << 0;
inline constexpr std::uint32_t kStartMenuShortcut = 1u << 1;
inline constexpr int kExistenceShift = 2;
inline constexpr std::uint32_t kExistenceMask = 7u << kExistenceShift;
inline constexpr std::uint32_t kKeepAtUninstall = 1u << 5;
inline constexpr std::uint32_t kToUninstallFolder = 1u << 6;
inline constexpr std::uint32_t kRemoveMsiAtUninstall = 1u << 7;
}  // namespace entry_flag

// The name of `value` in `names`; "" when it has none.
std::string_view name_of(std::span<const NamedValue> names, std::int64_t value);

// What the first argument text means by kind: the packaged version for
// kinds 6 to 9, the shortcut's name for kinds 0 and 5 (whose entries also
// carry the other shortcut fields). Kind 4 holds the font's display name,
// kind 12 the Control Panel item's name; kinds 1, 10 and 11 give it none.
bool kind_has_version(std::uint32_t kind);
bool kind_has_shortcut(std::uint32_t kind);

// Every field of `entry` but its name, date and data, by the project
// file's keys, for hpack list: "kind = program, existence = always, ...".
std::string describe_file_fields(const package::PayloadEntry& entry);

}  // namespace hs::tools
