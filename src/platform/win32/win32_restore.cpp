// System Restore through srclient.dll, bound at run time from the system
// folder.
#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/library_loading.h"
#include "platform/win32/win32_services.h"

namespace hs::platform::win32 {

namespace {

// The structures of SRSetRestorePointW (srrestoreptapi.h), laid out as the
// system defines them: packed, the description MAX_DESC_W (256) wide.
#pragma pack(push, 1)
struct RestorePointInfo {
  DWORD event_type;
  DWORD restore_point_type;
  INT64 sequence_number;
  WCHAR description[256];
};
struct StateManagerStatus {
  DWORD status;
  INT64 sequence_number;
};
#pragma pack(pop)

using SetRestorePointFn = BOOL(WINAPI*)(RestorePointInfo*, StateManagerStatus*);

}  // namespace

std::uint32_t Win32SystemRestore::initialize_com_security() {
  // Sets process-wide COM security with default authentication and identify-level impersonation;
  // RPC_E_TOO_LATE means security was set already and counts as success here.
  const HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                          RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
  if (SUCCEEDED(hr) || hr == RPC_E_TOO_LATE) return 0;
  return static_cast<std::uint32_t>(hr);
}

RestoreBinding Win32SystemRestore::bind() {
  if (!load_system_library(L"srclient.dll")) return RestoreBinding::kLibraryMissing;
  // The address is kept untyped and cast to SetRestorePointFn at the call.
  set_point_ = reinterpret_cast<void*>(system_function(L"srclient.dll", "SRSetRestorePointW"));
  return set_point_ ? RestoreBinding::kBound : RestoreBinding::kFunctionMissing;
}

SystemRestore::Outcome Win32SystemRestore::set_restore_point(std::uint32_t event, std::uint32_t type,
                                                             std::int64_t sequence, const std::u16string& description) {
  Outcome outcome;
  // Until bind has succeeded, a default Outcome is returned and nothing is called.
  if (!set_point_) return outcome;
  RestorePointInfo info{};
  info.event_type = event;
  info.restore_point_type = type;
  info.sequence_number = sequence;
  // The description is cut at kMaxDescription characters, and the rest of the array stays zero
  // from the value-initialisation of info.
  const std::size_t length = std::min<std::size_t>(description.size(), restore_point::kMaxDescription);
  std::memcpy(info.description, description.data(), length * sizeof(WCHAR));
  StateManagerStatus status{};
  outcome.accepted = reinterpret_cast<SetRestorePointFn>(set_point_)(&info, &status) != FALSE;
  // The status and sequence number are copied back whether or not the call was accepted.
  outcome.status = status.status;
  outcome.sequence = status.sequence_number;
  return outcome;
}

}  // namespace hs::platform::win32
