#include "package/damage.h"

#include <string>

#include "support/format.h"
#include "support/text.h"

namespace hs::package {

std::u16string damage_report_text(const PackageState& package, DamageCode code, platform::SysError system_error,
                                  std::u16string_view system_error_text) {
  const std::u16string format = package.message_or(13, kDamageText);
  std::u16string text = support::format_text(format, {support::ascii_to_utf16(std::to_string(code))});
  if (system_error != 0) {
    text += support::format_text(u"\r\nSystem error, code %s: %s",
                                    {support::ascii_to_utf16(std::to_string(system_error)),
                                     std::u16string(system_error_text)});
  }
  return text;
}

void queue_problem_report(const PackageState& package, const std::u16string& text) {
  // The background sender is built by the reports subsystem; until then the
  // problem list stays in the failure summary only.
  (void)package;
  (void)text;
}

}  // namespace hs::package
