// The end of the run as the engine hands it down to the subsystems.
#include <string>

#include "engine/exit.h"
#include "engine/fatal.h"
#include "engine/session.h"
#include "package/damage.h"
#include "support/message_box.h"

namespace hs::engine {

void SessionRunEnd::do_report_damage(package::DamageCode code, platform::SysError system_error) {
  Session& session = session_;
  // A system error of 0 means none, so no system text is looked up and an empty one is passed.
  const std::u16string system_text = system_error != 0 ? session.sys.info.error_text(system_error) : u"";
  const std::u16string text = package::damage_report_text(session.package, code, system_error, system_text);
  // The report goes into the failure summary and the problem-report queue before any box, so a
  // silent run still records it.
  session.failure_summary += text;
  package::queue_problem_report(session.package, text);
  if (!session.modes.silent) {
    const support::BoxModes modes = session.box_modes();
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = modes.error_caption;
    box.icon = platform::BoxIcon::kError;
    box.buttons = platform::BoxButtons::kOk;
    support::message_box(session.sys.ui, modes, box);
  }
  // The run ends with the damage exit code whether or not a box was shown.
  exit_run(session, package::kDamageExitCode);
}

void SessionRunEnd::do_fatal_error(std::u16string_view text) { engine::fatal_error(session_, text); }

void SessionRunEnd::do_end_run(int code) { exit_run(session_, code); }

}  // namespace hs::engine
