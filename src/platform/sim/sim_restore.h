// System Restore on the simulated machine: present, missing, without its
// function, turned off or refusing COM security, as machine.ini's
// system.system_restore says. Every call is written to the launch log.
#pragma once

#include <string>
#include <vector>

#include "platform/system_restore.h"

namespace hs::platform::sim {

class SimMachine;

// One call of SRSetRestorePointW the machine accepted.
struct RestoreCall {
  std::uint32_t event = 0;
  std::uint32_t type = 0;
  std::int64_t sequence = 0;  // the point's number (given when completing, assigned when beginning)
  std::u16string description;
};

class SimSystemRestore : public SystemRestore {
 public:
  explicit SimSystemRestore(SimMachine& machine) : machine_(machine) {}

  [[nodiscard]] std::uint32_t initialize_com_security() override;
  RestoreBinding bind() override;
  Outcome set_restore_point(std::uint32_t event, std::uint32_t type, std::int64_t sequence,
                            const std::u16string& description) override;

  const std::vector<RestoreCall>& calls() const { return calls_; }

 private:
  SimMachine& machine_;
  std::vector<RestoreCall> calls_;
  std::int64_t next_sequence_ = 41;
};

// The HRESULT the machine gives when COM security cannot be set
// (E_ACCESSDENIED).
inline constexpr std::uint32_t kComSecurityRefused = 0x80070005;

}  // namespace hs::platform::sim
