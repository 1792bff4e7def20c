// Closing running programs: the package's auto-close rules applied to the
// desktop's top-level windows before files are replaced or removed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/session.h"
#include "package/auto_close_rule.h"
#include "platform/ui.h"

namespace hs::install {

// The points of a run at which the rules apply (the rules' phase bits).
enum class ClosePhase : std::uint8_t {
  kInstall = 1,                // before installing
  kUninstallBeforeConfirm = 2,  // uninstallation, before the user confirms
  kUninstallAfterConfirm = 4,   // uninstallation, right after
};

// What a rule does to a window it matches.
enum class CloseAction : std::uint8_t { kClose = 0, kQuit = 1, kAsk = 2, kTerminate = 3 };

// --- Matching (pure) ---------------------------------------------------------

// A pattern beginning with "*" matches when the rest occurs anywhere in
// `text`; any other pattern must equal `text`. Case-sensitive, code unit by
// code unit. "*" alone never matches (an empty search finds nothing).
bool pattern_matches(std::u16string_view pattern, std::u16string_view text);

// Whether `rule` matches `window`: a non-empty class pattern must match the
// class name when that can be read; a non-empty title pattern must match a
// non-empty title; at least one pattern must be given.
bool rule_matches(const package::AutoCloseRule& rule, const platform::TopWindow& window);

// The first rule of `rules` valid in `phase` that matches `window`, unless
// the window belongs to `own_process` (a rule that would match one of the
// engine's own windows is passed over); nothing when no rule is taken.
std::optional<std::size_t> rule_for_window(std::span<const package::AutoCloseRule> rules, ClosePhase phase,
                                           const platform::TopWindow& window, std::uint32_t own_process);

// --- Closing ------------------------------------------------------------------

// Walks the top-level windows once and applies to each the first rule
// taken for it: close, quit, ask the user (not in silent mode; Cancel ends
// the run with exit code 12) or terminate its process. Nothing at all when
// `rules` is empty. `uninstalling` picks the question's messages (107 and 55
// instead of 99 and 65); `message` gives them.
void close_running_programs(engine::Session& session, std::span<const package::AutoCloseRule> rules, ClosePhase phase,
                            bool uninstalling, const std::function<std::u16string(int)>& message);

}  // namespace hs::install
