/*
 * Maps the numeric fields of a payload entry to the names the project file uses, and renders an
 * entry's fields as one comma-separated line for hpack list. Each field has a table of NamedValue
 * pairs that name_of searches linearly; a value missing from a table yields an empty name, and
 * callers then print the number instead. describe_file_fields chooses keys by kind with
 * kind_has_version and kind_has_shortcut, the same tests the project reader uses, and shows
 * leftover texts and flag bits under raw names.
 */
#include "project/file_entry_names.h"

#include <array>
#include <cstdio>

#include "support/text.h"

namespace hs::tools {
namespace {

constexpr std::array<NamedValue, 11> kKinds = {{{"program", 0}, {"shared", 1}, {"font", 4}, {"startup", 5},
                                                {"system", 6}, {"com", 7}, {"type_library", 8}, {"versioned", 9},
                                                {"driver", 10}, {"msi", 11}, {"control_panel", 12}}};
// All eight values of the 3-bit field are named, so name_of never returns an empty name for an
// existence rule; 5, 6 and 7 keep numbered names because they behave as 1, 0 and 0.
constexpr std::array<NamedValue, 8> kExistence = {{{"always", 0}, {"never", 1}, {"only_if_exists", 2},
                                                   {"only_if_missing", 3}, {"unless_existing_newer", 4},
                                                   {"never_5", 5}, {"always_6", 6}, {"always_7", 7}}};
// The bits add up to the mask 0x1127 (0x1 + 0x2 + 0x4 + 0x20 + 0x100 + 0x1000).
constexpr std::array<NamedValue, 6> kAttributes = {{{"read_only", 0x1}, {"hidden", 0x2}, {"system", 0x4},
                                                    {"archive", 0x20}, {"temporary", 0x100}, {"offline", 0x1000}}};
constexpr std::array<NamedValue, 6> kMsiLevels = {{{"no_change", 0}, {"default", 1}, {"none", 2}, {"basic", 3},
                                                   {"reduced", 4}, {"full", 5}}};

// A stored 8-bit text (bar form or ANSI) as a quoted UTF-8 text.
std::string quoted8(const std::string& stored) {
  return "\"" + support::utf16_to_utf8(support::from_bar_form(stored)) + "\"";
}
std::string quoted16(const std::u16string& text) { return "\"" + support::utf16_to_utf8(text) + "\""; }

}  // namespace

// Spans over namespace-scope constexpr arrays, so they stay valid for the whole run.
std::span<const NamedValue> kind_names() { return kKinds; }
std::span<const NamedValue> existence_names() { return kExistence; }
std::span<const NamedValue> attribute_names() { return kAttributes; }
std::span<const NamedValue> msi_level_names() { return kMsiLevels; }

// Returns the first pair whose number equals value; no table holds a number twice, so table order
// never changes the result.
std::string_view name_of(std::span<const NamedValue> names, std::int64_t value) {
  for (const auto& [name, v] : names) {
    if (v == value) return name;
  }
  return {};
}

bool kind_has_version(std::uint32_t kind) { return kind >= 6 && kind <= 9; }
bool kind_has_shortcut(std::uint32_t kind) { return kind == 0 || kind == 5; }

std::string describe_file_fields(const package::PayloadEntry& e) {
  std::string out;
  auto add = [&](const std::string& field) { out += (out.empty() ? "" : ", ") + field; };
  // Hex with a 0x prefix; 16 characters hold the longest result, 0xFFFFFFFF, and its terminator.
  auto number = [](std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return std::string(text);
  };
  const std::string_view kind = name_of(kind_names(), e.kind);
  add("kind = " + (kind.empty() ? std::to_string(e.kind) : std::string(kind)));
  // Bits 2 to 4: flags 0x0C gives (0x0C & 0x1C) >> 2 = 3, only_if_missing.
  add("existence = " + std::string(name_of(existence_names(), (e.flags & entry_flag::kExistenceMask) >> entry_flag::kExistenceShift)));
  // 0xFFFFFFFF is the value read_attributes stores for unchanged.
  if (e.value == 0xFFFFFFFFu) {
    add("attributes = unchanged");
  } else {
    std::string names;
    // Known bits are named in table order and cleared from rest; what remains is shown in hex, so
    // 0x8023 gives [read_only hidden archive 0x8000] and 0 gives [].
    std::uint32_t rest = e.value;
    for (const auto& [name, bit] : attribute_names()) {
      if (e.value & bit) names += (names.empty() ? "" : " ") + std::string(name), rest &= ~static_cast<std::uint32_t>(bit);
    }
    if (rest != 0) names += (names.empty() ? "" : " ") + number(rest);
    add("attributes = [" + names + "]");
  }
  if (e.flags & entry_flag::kKeepAtUninstall) add("keep_at_uninstall");
  if (e.flags & entry_flag::kToUninstallFolder) add("to_uninstall_folder");
  // Kind-specific keys, matching the keys read_files accepts for each kind.
  if (kind_has_version(e.kind)) {
    add("version = " + (e.first_argument.empty() ? std::string("none (no version check)") : quoted8(e.first_argument)));
  } else if (kind_has_shortcut(e.kind)) {
    if (e.flags & entry_flag::kDesktopShortcut) add("desktop_shortcut");
    if (e.flags & entry_flag::kStartMenuShortcut) add("start_menu_shortcut");
    if (!e.first_argument.empty()) add("shortcut_name = " + quoted8(e.first_argument));
    if (!e.optional_text.empty()) add("shortcut_icon = " + quoted16(e.optional_text));
    if (!e.shortcut_arguments.empty()) {
      add("shortcut_arguments = \"" + support::utf16_to_utf8(support::cp1252_to_utf16(e.shortcut_arguments)) + "\"");
    }
    if (!e.second_argument.empty()) add("shortcut_start_in = " + quoted8(e.second_argument));
  } else if (e.kind == 4) {
    if (!e.first_argument.empty()) add("font_name = " + quoted8(e.first_argument));
  } else if (e.kind == 11) {
    const std::string_view level = name_of(msi_level_names(), e.kind11_value);
    add("msi_ui_level = " + (level.empty() ? number(e.kind11_value) : std::string(level)));
    if (e.flags & entry_flag::kRemoveMsiAtUninstall) add("remove_msi_at_uninstall");
  } else if (e.kind == 12) {
    if (!e.first_argument.empty()) add("control_panel_name = " + quoted8(e.first_argument));
  }
  // Raw fields the kind does not give a meaning to, when they hold something.
  if (!kind_has_version(e.kind) && !kind_has_shortcut(e.kind) && e.kind != 4 && e.kind != 12 && !e.first_argument.empty()) {
    add("first_argument = " + quoted8(e.first_argument));
  }
  // Shortcut kinds showed these fields under their own keys above; for other kinds they appear
  // under raw names, and shortcut bits 0 and 1 as a number from 0 to 3.
  if (!kind_has_shortcut(e.kind)) {
    if (!e.optional_text.empty()) add("optional_text = " + quoted16(e.optional_text));
    if (!e.shortcut_arguments.empty()) {
      add("shortcut_arguments = \"" + support::utf16_to_utf8(support::cp1252_to_utf16(e.shortcut_arguments)) + "\"");
    }
    if (!e.second_argument.empty()) add("second_argument = " + quoted8(e.second_argument));
    if (e.flags & (entry_flag::kDesktopShortcut | entry_flag::kStartMenuShortcut)) {
      add("entry flags bits 0-1 = " + std::to_string(e.flags & 3));
    }
  }
  // Bit 7 has a meaning only for kind 11; bits 8 and up have no key at all, so flags 0x104 adds
  // other entry flags = 0x100.
  if (e.kind != 11 && (e.flags & entry_flag::kRemoveMsiAtUninstall)) add("entry flag bit 7");
  if (const std::uint32_t other = e.flags & ~0xFFu) add("other entry flags = " + number(other));
  return out;
}

}  // namespace hs::tools
