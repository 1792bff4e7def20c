/*
 * Decides whether a packaged file may replace the file already at its target. Dates are kept as
 * broken-down FileDate values, converted to and from FILETIME ticks, and `compare_file_dates`
 * orders them with a two-second tolerance. The entry's flags hold an existence rule that
 * `apply_existence_rule` turns into write, silent skip or one of three refusals, each refusal with
 * its log line. The entry's kind chooses a date check or a version-then-date check, and each check
 * returns whether to replace the file and the line to log.
 */
#include "install/file_checks.h"

#include <cstdlib>

#include "install/version_compare.h"
#include "support/calendar.h"
#include "support/format.h"

namespace hs::install {
namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01, so ten million ticks make one second.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600LL;

std::int64_t seconds_of_day(const FileDate& d) {
  return std::int64_t{d.hour} * 3600 + std::int64_t{d.minute} * 60 + d.second;
}

int sign(std::int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

FileDate FileDate::from_fields(const std::array<std::uint32_t, 6>& f) {
  // The package stores 32-bit integers; a negative hour marks "no date".
  auto as_int = [](std::uint32_t v) { return static_cast<int>(static_cast<std::int32_t>(v)); };
  return FileDate{as_int(f[0]), as_int(f[1]), as_int(f[2]), as_int(f[3]), as_int(f[4]), as_int(f[5])};
}

FileDate file_date_of(platform::FileTime time) {
  // After the offset the seconds count from 1970-01-01; for example, 116444736000000000 ticks give
  // 0 seconds.
  const std::int64_t seconds = static_cast<std::int64_t>(time / kTicksPerSecond) - kSecondsFrom1601To1970;
  std::int64_t days = seconds / 86400;
  std::int64_t in_day = seconds % 86400;
  // Division truncates toward zero, so before 1970 the remainder is negative and moves into the
  // previous day: -1 second gives day -1 at 23:59:59.
  if (in_day < 0) in_day += 86400, --days;
  FileDate date;
  support::civil_from_days(days, date.year, date.month, date.day);
  date.hour = static_cast<int>(in_day / 3600);
  date.minute = static_cast<int>(in_day / 60 % 60);
  date.second = static_cast<int>(in_day % 60);
  return date;
}

std::optional<platform::FileTime> file_time_of(const FileDate& date) {
  // Fields out of range, or a year outside 1601 to 30827, give no time at all.
  if (!date.valid() || date.year < 1601 || date.year > 30827 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > 31 || date.hour > 23 || date.minute < 0 || date.minute > 59 || date.second < 0 || date.second > 59) {
    return std::nullopt;
  }
  const std::int64_t seconds = support::days_from_civil(date.year, date.month, date.day) * 86400 + seconds_of_day(date);
  return static_cast<platform::FileTime>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
}

std::u16string format_file_date(const FileDate& d) {
  // Example: year 2004, month 3, day 7, 9:05:00 gives "2004/03/07 09:05:00".
  return support::format_text(u"%d/%02d/%02d %02d:%02d:%02d", {d.year, d.month, d.day, d.hour, d.minute, d.second});
}

int compare_file_dates(const FileDate& a, const FileDate& b) {
  const bool a_dated = a.month != 0;
  const bool b_dated = b.month != 0;
  if (a_dated != b_dated) return a_dated ? -1 : 1;  // no month: newer than any date with one
  if (!a_dated) return 0;                            // two dates without a month say nothing
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  // Within one day, times less than two seconds apart count as equal: 12:00:00 against 12:00:01
  // gives 0, and against 12:00:02 gives -1.
  const std::int64_t difference = seconds_of_day(a) - seconds_of_day(b);
  return std::llabs(difference) < 2 ? 0 : sign(difference);
}

// The existence rule sits in bits 2 to 4 of the flags: flags 0x14 give (0x14 >> 2) & 7 = 5.
int existence_rule(std::uint32_t entry_flags) { return static_cast<int>((entry_flags >> 2) & 7); }

ExistenceVerdict apply_existence_rule(int rule, bool target_exists, const FileDate& entry_date,
                                      const std::optional<FileDate>& existing_date) {
  // Rules 1 and 5 skip silently, 2 writes only over an existing target, and 3 writes only where no
  // target exists. Rule 4 refuses only when the existing file's date is known and later. Rules 0,
  // 6 and 7 always write.
  switch (rule) {
    case 1:
    case 5: return ExistenceVerdict::kSkipSilently;
    case 2: return target_exists ? ExistenceVerdict::kWrite : ExistenceVerdict::kRefuseMissing;
    case 3: return target_exists ? ExistenceVerdict::kRefuseExists : ExistenceVerdict::kWrite;
    case 4:
      if (target_exists && existing_date && compare_file_dates(*existing_date, entry_date) > 0) {
        return ExistenceVerdict::kRefuseNewer;
      }
      return ExistenceVerdict::kWrite;
    default: return ExistenceVerdict::kWrite;
  }
}

std::u16string existence_refusal_line(ExistenceVerdict verdict, std::u16string_view target) {
  std::u16string line(target);
  switch (verdict) {
    case ExistenceVerdict::kRefuseMissing: return line + u" was not installed because it does not already exist.\r\n";
    case ExistenceVerdict::kRefuseExists: return line + u" was not installed because it already exists.\r\n";
    case ExistenceVerdict::kRefuseNewer: return line + u" was not installed because the existing file is newer.\r\n";
    // Write and silent skip give an empty line, so there is nothing to log.
    default: return {};
  }
}

KindCheck kind_check(std::uint32_t kind) {
  if (kind == 1 || kind == 4) return KindCheck::kDate;
  if (kind >= 6 && kind <= 9) return KindCheck::kVersionThenDate;
  return KindCheck::kNone;
}

namespace {

CheckOutcome replaced(std::u16string_view target, const std::u16string& reasons) {
  CheckOutcome out;
  out.line = std::u16string(target) +
             (reasons.empty() ? u" is out of date and will be replaced.\r\n" : u" needs replacement because " + reasons + u"\r\n");
  return out;
}

}  // namespace

CheckOutcome date_check(std::u16string_view target, const FileDate& entry_date,
                        const std::optional<FileDate>& existing_date) {
  // The file counts as up to date only when both dates are known and the existing file is the same
  // or newer within two seconds; a missing date on either side means replacement.
  if (entry_date.valid() && existing_date && compare_file_dates(*existing_date, entry_date) >= 0) {
    return CheckOutcome{false, std::u16string(target) + u" is up to date.\r\n"};
  }
  return replaced(target, {});
}

CheckOutcome version_then_date_check(std::u16string_view target, std::u16string_view packaged_version,
                                     std::u16string_view existing_version, const FileDate& entry_date,
                                     const std::optional<FileDate>& existing_date) {
  std::u16string reasons;
  // Versions are compared only when both are known, and an equal version counts as not newer and
  // refuses the file.
  if (!packaged_version.empty() && !existing_version.empty()) {
    if (compare_versions(packaged_version, existing_version) <= 0) {
      return CheckOutcome{false, std::u16string(target) +
                                     support::format_text(u" was not installed because its version (%s) is not newer than %s\r\n",
                                                          {packaged_version, existing_version})};
    }
    reasons = support::format_text(u"its version (%s) is newer than %s", {packaged_version, existing_version});
  }
  if (existing_date) {
    const std::u16string entry_text = format_file_date(entry_date);
    const std::u16string existing_text = format_file_date(*existing_date);
    // The entry must also be strictly newer by date, so a date within two seconds of the existing
    // one refuses it; an entry date without a month counts as newer and passes. Without an
    // existing date, only the version reason, if any, remains.
    if (compare_file_dates(entry_date, *existing_date) <= 0) {
      return CheckOutcome{false, std::u16string(target) +
                                     support::format_text(u" was not installed because its date (%s) is not newer than %s.\r\n",
                                                          {entry_text, existing_text})};
    }
    if (!reasons.empty()) reasons += u" and ";
    reasons += support::format_text(u"its date (%s) is newer than %s", {entry_text, existing_text});
  }
  return replaced(target, reasons);
}

}  // namespace hs::install
