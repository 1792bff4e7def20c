// What the wizard's pages and the progress page work with, handed down by
// the engine: references into the run's session, so that what changes
// during the run (automatic mode, the chosen language) is seen as it is.
#pragma once

#include <functional>

#include "package/package_state.h"
#include "package/run_end.h"
#include "platform/system.h"

namespace hs::wizard {

struct WizardRun {
  platform::System& sys;
  // The package's settings, derived values and messages; the language page
  // sets the message table's chosen language.
  package::PackageState& package;
  const bool& automatic;  // /a or /silent: defaults taken, no waiting, no questions
  const bool& silent;     // /silent: no user interface at all
  // The exit routine's step that destroys the progress page: set while the
  // progress page is open, empty otherwise.
  std::function<void()>& close_progress;
  // The abort path ends the run through this.
  package::RunEnd& run_end;
};

}  // namespace hs::wizard
