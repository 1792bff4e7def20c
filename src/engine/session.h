// The one process-wide installation state of a run.
//
// A `Session` is made once at the process entry and handed by reference to
// every step of the run; nothing else in the engine is global. It holds the
// platform boundary, the run modes from the command line, the engine's own
// bookkeeping of the run's end, and one state per subsystem, declared in the
// subsystem's folder (package, wizard, install, uninstall) with each field
// documented there by its meaning. Code below the engine takes the piece it
// needs rather than the whole session.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "install/install_state.h"
#include "package/package_access.h"
#include "package/package_state.h"
#include "package/run_end.h"
#include "platform/system.h"
#include "support/message_box.h"
#include "uninstall/uninstall_state.h"
#include "wizard/wizard_run.h"
#include "wizard/wizard_state.h"

namespace hs::engine {

// Run modes and overrides from the command line.
struct RunModes {
  bool automatic = false;   // /a or /silent: defaults taken, no waiting
  bool silent = false;      // /silent: no user interface at all
  bool minimized = false;   // /MIN: backdrop starts minimized
  bool uninstall = false;   // /u: run the uninstaller

  std::u16string folder_override;     // /d: installation folder, "" = none
  std::string folder_override_narrow; // ANSI copy of folder_override for batches
  std::u16string product_name_override;  // /n:, "" = none
  std::u16string uninstall_product;      // /u:name, "" = none given
  std::u16string run_after;              // /r: program to start after success
  std::string extra_batch[3];            // /b1:, /b2:, /b3: (8-bit, CR LF lines)
};

struct Session;

// The end of the run as the engine hands it down: the damage report and the
// exit routine of this session.
class SessionRunEnd final : public package::RunEnd {
 public:
  explicit SessionRunEnd(Session& session) : session_(session) {}

 private:
  [[noreturn]] void do_report_damage(package::DamageCode code, platform::SysError system_error) override;
  [[noreturn]] void do_fatal_error(std::u16string_view text) override;
  [[noreturn]] void do_end_run(int code) override;

  Session& session_;
};

struct Session {
  explicit Session(platform::System& system) : sys(system) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::System& sys;
  RunModes modes;

  // Engine title used in messages until the product name is known.
  std::u16string engine_title = u"Halvorend Setup";

  // What the process set up before reading its command line.
  bool com_initialized = false;     // OleInitialize succeeded; the exit routine undoes it
  bool application_icons = false;   // icon resource 1 was loaded at both sizes
  bool window_subclassing = false;  // SetWindowSubclass and DefSubclassProc are there

  // The state of each subsystem (see its header for the fields).
  package::PackageState package;        // opened package, settings, message lookup
  wizard::WizardState wizard;           // backdrop, language, page heading and title
  install::InstallState install;        // master product, folders, existing installation
  uninstall::UninstallState uninstall;  // uninstaller image, change list

  // True once file-system redirection was switched off (64-bit product on
  // 64-bit Windows); it stays off for the rest of the process.
  bool redirection_disabled = false;

  // Queues a web request (the start and cancel notifications) with the
  // background sender; empty while the run has no sender.
  std::function<void(const std::u16string& address)> queue_request;

  // Texts the user must see at the end of the run, one failure after another.
  std::u16string failure_summary;

  // Notifications called once with the message of the first fatal error
  // (at most 100 are kept).
  std::vector<std::function<void(const std::u16string&)>> at_exit_notifications;
  // True once a fatal error has started; later ones only end the process.
  bool fatal_error_started = false;

  // ProductFlags bit 43: error boxes are shown in automatic mode too
  // (never in silent mode).
  bool errors_in_automatic_mode = false;

  // Steps of the exit routine that parts of the run set up when they open
  // what must be closed before the process ends; each empty one is skipped.
  struct ExitHooks {
    std::function<void()> close_progress;   // destroy the progress page
    std::function<void()> close_backdrop;   // minimize and destroy the backdrop
    std::function<void()> stop_worker;      // stop the background sender and wait for it
    std::function<void()> closing_cleanup;  // the run's last clean-up
  } exit_hooks;

  // How code below the engine ends the run (damage report, exit routine).
  SessionRunEnd run_end{*this};

  // What the package access works with: references into this session.
  package::PackageRun package_run{sys, run_end, engine_title, modes.silent};

  // What the wizard's pages work with: references into this session.
  wizard::WizardRun wizard_run{sys, package, modes.automatic, modes.silent, exit_hooks.close_progress, run_end};

  // The run modes a message box looks at, with the error caption (message
  // 21 of the package, else "Error").
  support::BoxModes box_modes() const {
    return support::BoxModes{modes.automatic, modes.silent, errors_in_automatic_mode, package.message_or(21, u"Error")};
  }
};

}  // namespace hs::engine
