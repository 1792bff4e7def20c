// How code below the engine ends the run: the engine hands this down, so
// that package code never reaches up into the exit routine.
#pragma once

#include "package/damage_code.h"
#include "platform/types.h"

namespace hs::package {

class RunEnd {
 public:
  virtual ~RunEnd() = default;

  // Ends the run for a damaged package: the report text (message 13 or the
  // built-in text with `code`, and `system_error` with its system text when
  // not 0) goes to the failure summary and the problem report, is shown as
  // the run modes allow, and the process ends with exit code 2.
  [[noreturn]] virtual void report_damage(DamageCode code, platform::SysError system_error = 0) = 0;

  // Ends the run through the exit routine with exit code `code`.
  [[noreturn]] virtual void end_run(int code) = 0;
};

}  // namespace hs::package
