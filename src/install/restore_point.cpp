#include "install/restore_point.h"

#include "support/format.h"

namespace hs::install {

namespace rp = platform::restore_point;

std::u16string restore_point_description(std::u16string_view product_name, std::u16string_view version) {
  std::u16string description(product_name);
  if (!version.empty()) description += u" " + std::u16string(version);
  if (description.size() > rp::kMaxDescription) description.resize(rp::kMaxDescription);
  return description;
}

RestorePointBegin begin_restore_point(platform::SystemRestore* restore_service, platform::SystemInfo& info,
                                      const std::u16string& description) {
  RestorePointBegin result;
  if (!restore_service) {
    result.error = u"System Restore is not present.";
    return result;
  }
  platform::SystemRestore& restore = *restore_service;
  if (const std::uint32_t hr = restore.initialize_com_security(); hr != 0) {
    result.error = u"Failed to initialize COM security: " + info.error_text(hr);
    return result;
  }
  switch (restore.bind()) {
    case platform::RestoreBinding::kLibraryMissing:
      result.error = u"System Restore is not present.";
      return result;
    case platform::RestoreBinding::kFunctionMissing:
      result.error = u"SRSetRestorePointW is not present.";
      return result;
    case platform::RestoreBinding::kBound:
      break;
  }
  const platform::SystemRestore::Outcome outcome =
      restore.set_restore_point(rp::kBeginSystemChange, rp::kApplicationInstall, 0, description);
  if (outcome.accepted) {
    result.created = true;
    result.sequence = outcome.sequence;
  } else if (outcome.status == rp::kServiceDisabled) {
    result.error = u"System Restore is turned off.";
  } else {
    result.error = support::format_text(u"Failed, code %u: %s", {outcome.status, info.error_text(outcome.status)});
  }
  return result;
}

bool end_restore_point(platform::SystemRestore* restore, std::int64_t sequence) {
  return restore && restore->set_restore_point(rp::kEndSystemChange, rp::kApplicationInstall, sequence, u"").accepted;
}

}  // namespace hs::install
