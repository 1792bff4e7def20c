/*
 * Turns Unix seconds into six-field civil dates (year, month, day, hour, minute, second) and
 * decides which dates a project uses. environment_from_process parses SOURCE_DATE_EPOCH once into
 * a ProjectEnvironment. default_project_date prefers that value over a fallback time, while
 * file_date uses it as an upper bound on file modification times. modification_time reports a
 * file's time without throwing.
 */
#include "project/project_dates.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "project/project_error.h"
#include "support/calendar.h"

namespace hs::tools {

namespace fs = std::filesystem;

std::array<std::int32_t, 6> date_from_epoch(std::int64_t seconds) {
  // Days to civil date (proleptic Gregorian), independent of the host's zone.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Floor division: for seconds = -1 the truncated quotient 0 and remainder -1 become day -1 and
  // 86399, which is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int year = 0, month = 0, day = 0;
  support::civil_from_days(days, year, month, day);
  return {static_cast<std::int32_t>(year), static_cast<std::int32_t>(month), static_cast<std::int32_t>(day),
          static_cast<std::int32_t>(rest / 3600), static_cast<std::int32_t>(rest / 60 % 60),
          static_cast<std::int32_t>(rest % 60)};
}

ProjectEnvironment environment_from_process() {
  ProjectEnvironment env;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    std::int64_t value = 0;
    const std::string_view text(epoch);
    // from_chars fails on an empty value or a leading '+' or space; the end check rejects trailing
    // text such as "12s"; "-5" parses but the sign test rejects it.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
      throw ProjectError("SOURCE_DATE_EPOCH: expected a non-negative number of seconds, got \"" + std::string(text) + "\"");
    }
    env.source_date_epoch = value;
  }
  return env;
}

// Precedence is SOURCE_DATE_EPOCH, then fallback_time, then an all-zero array.
std::array<std::int32_t, 6> default_project_date(const ProjectEnvironment& env,
                                                 std::optional<std::int64_t> fallback_time) {
  if (env.source_date_epoch) return date_from_epoch(*env.source_date_epoch);
  if (fallback_time) return date_from_epoch(*fallback_time);
  return {};
}

std::array<std::uint32_t, 6> file_date(const fs::path& path, const ProjectEnvironment& env) {
  // This overload throws std::filesystem::filesystem_error if the time cannot be read, unlike
  // modification_time below.
  const auto written = fs::last_write_time(path);
  const auto system = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
  std::int64_t seconds = system.time_since_epoch().count();
  // Times later than SOURCE_DATE_EPOCH are clamped down to it; earlier ones are kept.
  if (env.source_date_epoch && seconds > *env.source_date_epoch) seconds = *env.source_date_epoch;
  auto date = date_from_epoch(seconds);
  std::array<std::uint32_t, 6> out{};
  for (int i = 0; i < 6; ++i) out[i] = static_cast<std::uint32_t>(date[i]);
  return out;
}

std::optional<std::int64_t> modification_time(const fs::path& path) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written))
      .time_since_epoch()
      .count();
}

}  // namespace hs::tools
