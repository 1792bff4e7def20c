// System Restore: the restore point an installation opens before it changes
// anything and completes at its end.
//
// The backend reports what happened in the system's terms (an error number,
// a missing library or function, SRSetRestorePointW's status); the engine
// decides the texts.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace hs::platform {

// Events and types of SRSetRestorePointW.
namespace restore_point {
inline constexpr std::uint32_t kBeginSystemChange = 100;
inline constexpr std::uint32_t kEndSystemChange = 101;
inline constexpr std::uint32_t kApplicationInstall = 0;
// The status SRSetRestorePointW gives while System Restore is turned off
// (ERROR_SERVICE_DISABLED).
inline constexpr std::uint32_t kServiceDisabled = 1058;
// Longest description, in characters.
inline constexpr std::size_t kMaxDescription = 255;
}  // namespace restore_point

// Whether SRSetRestorePointW can be called.
enum class RestoreBinding {
  kBound,            // srclient.dll is there and exports the function
  kLibraryMissing,   // no srclient.dll in the system folder
  kFunctionMissing,  // srclient.dll without SRSetRestorePointW
};

class SystemRestore {
 public:
  virtual ~SystemRestore() = default;

  // CoInitializeSecurity for the process, as System Restore requires; 0, or
  // the HRESULT as a number. RPC_E_TOO_LATE (security already set) counts
  // as success.
  [[nodiscard]] virtual std::uint32_t initialize_com_security() = 0;
  // Binds SRSetRestorePointW from srclient.dll (system folder only).
  virtual RestoreBinding bind() = 0;

  struct Outcome {
    bool accepted = false;      // the function returned TRUE
    std::uint32_t status = 0;   // STATEMGRSTATUS.nStatus
    std::int64_t sequence = 0;  // STATEMGRSTATUS.llSequenceNumber
  };
  // SRSetRestorePointW with the event, the type, the sequence number (of the
  // point being completed; 0 when beginning) and the description. Only
  // after bind() gave kBound.
  virtual Outcome set_restore_point(std::uint32_t event, std::uint32_t type, std::int64_t sequence,
                                    const std::u16string& description) = 0;
};

}  // namespace hs::platform
