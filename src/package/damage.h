// The damage report: the text a broken package rule ends the run with.
#pragma once

#include <string>

#include "package/damage_code.h"
#include "package/package_state.h"
#include "platform/types.h"

namespace hs::package {

// The built-in text of the report, used while the message table (message
// 13) is not loaded; "%d" takes the damage code.
inline constexpr char16_t kDamageText[] =
    u"This installation program is corrupt.  This is usually caused by a faulty download, but it can also be "
    u"caused by a virus on your computer.  The installation cannot proceed.\r\n\r\nDelete the corrupted installer "
    u"(to prevent caching), then re-download it.  If the problem persists, check your system for viruses.\r\n\r\n"
    u"Error code: %d";

// Exit code of the damage report.
inline constexpr int kDamageExitCode = 2;

// The text of the report: message 13 (or the built-in text) with the code,
// and, when `system_error` is not 0, "\r\nSystem error, code %s: %s" with
// its number and `system_error_text`.
std::u16string damage_report_text(const PackageState& package, DamageCode code, platform::SysError system_error,
                                  std::u16string_view system_error_text);

// Queues the problem list to the package's problem-report address with the
// background sender. The sender does not exist yet: this is where the damage
// report hands its text over once it does.
void queue_problem_report(const PackageState& package, const std::u16string& text);

// Ending the run for a damaged package is the engine's: package code calls
// RunEnd::report_damage (package/run_end.h), which uses the text above.

}  // namespace hs::package
