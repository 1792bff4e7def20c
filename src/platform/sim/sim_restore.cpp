/*
 * Simulates System Restore as set by the machine config's system_restore string, and records each
 * accepted restore-point call in calls_ while writing it to the process log. The setting's values
 * change COM setup, binding and restore-point requests separately.
 */
#include "platform/sim/sim_restore.h"

#include "platform/sim/sim_machine.h"
#include "support/text.h"

namespace hs::platform::sim {

std::uint32_t SimSystemRestore::initialize_com_security() {
  // Only "com_fails" makes COM security setup fail; every other setting returns 0.
  return machine_.config().system_restore == "com_fails" ? kComSecurityRefused : 0;
}

RestoreBinding SimSystemRestore::bind() {
  const std::string& state = machine_.config().system_restore;
  if (state == "missing") return RestoreBinding::kLibraryMissing;
  if (state == "no_function") return RestoreBinding::kFunctionMissing;
  return RestoreBinding::kBound;
}

SystemRestore::Outcome SimSystemRestore::set_restore_point(std::uint32_t event, std::uint32_t type,
                                                           std::int64_t sequence, const std::u16string& description) {
  // Only "off" refuses here, so a machine set to "missing" or "com_fails" still accepts calls that
  // reach this method.
  if (machine_.config().system_restore == "off") {
    machine_.processes().log_event(u"restore point refused: System Restore is turned off");
    return Outcome{false, restore_point::kServiceDisabled, 0};
  }
  // A begin event gets a new number from the counter, which starts at 41, so the first begin gets
  // 42 and the next 43. Other events keep the sequence the caller passed.
  if (event == restore_point::kBeginSystemChange) sequence = ++next_sequence_;
  calls_.push_back(RestoreCall{event, type, sequence, description});
  machine_.processes().log_event(u"restore point " + support::ascii_to_utf16(std::to_string(event)) + u", number " +
                                 support::ascii_to_utf16(std::to_string(sequence)) + u": " + description);
  return Outcome{true, 0, sequence};
}

}  // namespace hs::platform::sim
