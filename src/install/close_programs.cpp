/*
 * Applies the package's auto-close rules to the desktop's top-level windows, walking one list of
 * them once. Each window gets the first rule that is valid in the phase and whose class or title
 * pattern matches, and never one of the engine's own windows. That rule's action posts a close or
 * quit message, asks the user until the window is gone, or terminates the owning process. The
 * question's text and caption come from numbered messages through the caller's `message` callback.
 */
#include "install/close_programs.h"

#include "engine/exit.h"
#include "package/message_table.h"
#include "support/format.h"
#include "support/message_box.h"
#include "support/text.h"

namespace hs::install {

namespace {

constexpr int kCancelledExit = 12;

// The question of action 2: the program's name in the message (a printf
// format), then the message macros.
std::u16string ask_text(const engine::Session& session, const std::u16string& format, const std::string& program_name) {
  const std::u16string text = support::format_text(format, {support::cp1252_to_utf16(program_name)});
  std::u16string windows_folder;
  // The Windows folder is looked up only when the text uses "<os>"; otherwise an empty string goes
  // in.
  if (text.find(u"<os>") != std::u16string::npos) windows_folder = session.sys.shell.windows_folder();
  return package::replace_message_macros(text, session.package.derived.product_name, session.package.derived.description,
                                         windows_folder);
}

}  // namespace

bool pattern_matches(std::u16string_view pattern, std::u16string_view text) {
  if (pattern.starts_with(u'*')) {
    // Example: "*pad" matches "Notepad" but not "NOTEPAD".
    const std::u16string_view rest = pattern.substr(1);
    return !rest.empty() && text.find(rest) != std::u16string_view::npos;
  }
  return pattern == text;
}

bool rule_matches(const package::AutoCloseRule& rule, const platform::TopWindow& window) {
  if (rule.window_class.empty() && rule.window_title.empty()) return false;
  // A class name that cannot be read does not block a match; the title pattern then decides.
  if (!rule.window_class.empty() && window.class_name && !pattern_matches(rule.window_class, *window.class_name)) {
    return false;
  }
  if (!rule.window_title.empty() && (window.title.empty() || !pattern_matches(rule.window_title, window.title))) {
    return false;
  }
  return true;
}

std::optional<std::size_t> rule_for_window(std::span<const package::AutoCloseRule> rules, ClosePhase phase,
                                           const platform::TopWindow& window, std::uint32_t own_process) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // `phases` is a bit set: a rule with phases 5 is valid in kInstall (1) and
    // kUninstallAfterConfirm (4) but not in kUninstallBeforeConfirm (2).
    if ((rules[i].phases & static_cast<std::uint8_t>(phase)) == 0) continue;
    if (!rule_matches(rules[i], window)) continue;
    // The check is the same for every rule, so an own window ends with no rule at all.
    if (window.process_id == own_process) continue;  // never the engine's own windows
    return i;
  }
  return std::nullopt;
}

void close_running_programs(engine::Session& session, std::span<const package::AutoCloseRule> rules, ClosePhase phase,
                            bool uninstalling, const std::function<std::u16string(int)>& message) {
  if (rules.empty()) return;
  platform::System& sys = session.sys;
  const std::uint32_t own_process = sys.processes.current_process_id();
  for (const platform::TopWindow& window : sys.ui.top_level_windows()) {
    const std::optional<std::size_t> taken = rule_for_window(rules, phase, window, own_process);
    if (!taken) continue;
    const package::AutoCloseRule& rule = rules[*taken];
    // An action value above 3 matches no case and leaves the window alone.
    switch (static_cast<CloseAction>(rule.action)) {
      case CloseAction::kClose:
        sys.ui.bring_window_up(window.handle);
        sys.ui.post_window_message(window.handle, platform::WindowMessage::kClose);
        break;
      case CloseAction::kQuit:
        sys.ui.bring_window_up(window.handle);
        sys.ui.post_window_message(window.handle, platform::WindowMessage::kQuit);
        break;
      case CloseAction::kAsk: {
        if (session.modes.silent) break;
        platform::MessageBoxRequest box;
        // Without a `message` callback, text and caption are empty.
        box.text = ask_text(session, message ? message(uninstalling ? 107 : 99) : u"", rule.program_name);
        box.caption = message ? message(uninstalling ? 55 : 65) : u"";
        box.icon = platform::BoxIcon::kWarning;
        box.buttons = platform::BoxButtons::kRetryCancel;
        // Retry only checks the window again; the question returns until the window is gone or the
        // user cancels.
        while (sys.ui.window_exists(window.handle)) {
          // Asked also in automatic mode: only the user can close the program.
          if (sys.ui.message_box(box) == platform::BoxResult::kCancel) engine::exit_run(session, kCancelledExit);
        }
        break;
      }
      case CloseAction::kTerminate:
        (void)sys.processes.terminate_other_process(window.process_id);
        break;
    }
  }
}

}  // namespace hs::install
