// The restore point of an installation: opened before anything changes,
// completed once everything is installed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system_info.h"
#include "platform/system_restore.h"

namespace hs::install {

// The point's description: the product name, then a blank and the version
// when there is one, at most 255 characters.
std::u16string restore_point_description(std::u16string_view product_name, std::u16string_view version);

struct RestorePointBegin {
  bool created = false;
  std::int64_t sequence = 0;  // to complete the point with
  std::u16string error;       // why it was not created: "System Restore is turned off.", ...
};

// Initialises COM security, binds SRSetRestorePointW and begins an
// application-install point. A null `restore` is a system without System
// Restore.
RestorePointBegin begin_restore_point(platform::SystemRestore* restore, platform::SystemInfo& info,
                                      const std::u16string& description);

// Completes the point begun with `sequence`; false when the system refused.
bool end_restore_point(platform::SystemRestore* restore, std::int64_t sequence);

}  // namespace hs::install
