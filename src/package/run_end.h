// How code below the engine ends the run: the engine hands this down, so
// that package code never reaches up into the exit routine.
#pragma once

#include <cstdlib>
#include <string_view>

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
  [[noreturn]] void report_damage(DamageCode code, platform::SysError system_error = 0) {
    do_report_damage(code, system_error);
    std::abort();  // the engine's end of the run never comes back
  }

  // Ends the run with a fatal error: `text` is shown as the run modes allow
  // and the process ends through the fatal-error path.
  [[noreturn]] void fatal_error(std::u16string_view text) {
    do_fatal_error(text);
    std::abort();  // the engine's end of the run never comes back
  }

  // Ends the run through the exit routine with exit code `code`.
  [[noreturn]] void end_run(int code) {
    do_end_run(code);
    std::abort();  // the engine's end of the run never comes back
  }

 protected:
  // The engine's side of the three above; none returns.
  virtual void do_report_damage(DamageCode code, platform::SysError system_error) = 0;
  virtual void do_fatal_error(std::u16string_view text) = 0;
  virtual void do_end_run(int code) = 0;
};

}  // namespace hs::package
