/*
 * Applies a package's conditional deletions: files whose size or date meets a condition are
 * deleted at installation, at uninstallation, or both. apply_conditional_deletions walks the entry
 * list in order. For each entry of the current phase it expands the path, limits it with
 * confined_pattern, lists the matching files with find_files and tests each one with
 * test_condition, which reads dates through parse_condition_date. A file that meets its condition
 * has its read-only, hidden and system attributes cleared. It is then deleted at once or scheduled
 * for the next start through schedule_deletion_at_next_start. The caller's entry vector is edited
 * in place: at uninstallation, entries handled without failure are erased.
 */
#include "uninstall/conditional_deletion.h"

#include "support/calendar.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/text.h"
#include "uninstall/deferred_deletion.h"
#include "uninstall/install_log.h"
#include "uninstall/uninstall_data.h"

namespace hs::uninstall {

namespace {

namespace err = platform::err;

// Restart bits OR-ed into *context.product_flags after a scheduled deletion succeeds; the phase
// chooses which one.
constexpr std::uint64_t kRestartAfterInstallation = 1ULL << 14;
constexpr std::uint64_t kRestartAfterUninstallation = 1ULL << 45;

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// month must be 1-12 because it indexes kDays directly; parse_condition_date checks the range
// before it calls this.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// Reads 1 to `max_digits` digits; nothing when there is none or more.
std::optional<int> read_number(std::u16string_view& s, std::size_t max_digits) {
  std::size_t n = 0;
  int value = 0;
  while (n < s.size() && s[n] >= u'0' && s[n] <= u'9') {
    if (n == max_digits) return std::nullopt;
    value = value * 10 + (s[n] - u'0');
    ++n;
  }
  if (n == 0) return std::nullopt;
  s.remove_prefix(n);
  return value;
}

bool read_char(std::u16string_view& s, char16_t c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// Strips only spaces and tabs, not line breaks.
std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}


// Seconds since 1970 of a FILETIME.
long long unix_seconds(platform::FileTime t) {
  // Integer division drops the sub-second part before the epoch shift, so the result is whole
  // seconds.
  constexpr long long kEpochDifference = 11644473600LL;  // 1601 to 1970
  return static_cast<long long>(t / 10000000ULL) - kEpochDifference;
}

// Rounds toward negative infinity, where C++ division truncates toward zero. Example:
// floor_div(-1, 86400) is -1 while -1 / 86400 is 0, so a time one second before 1970 falls on the
// day before.
long long floor_div(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Reads the leading decimal digits after trimming and stops at the first other character: "123 KB"
// gives 123, and "" or "KB" give 0. A number too large for 64 bits saturates at UINT64_MAX instead
// of wrapping.
std::uint64_t leading_size(std::u16string_view s) {
  s = trim(s);
  std::uint64_t value = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') break;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - u'0');
    // value * 10 + digit fits exactly when value <= (UINT64_MAX - digit) / 10, so this test
    // catches overflow before it happens.
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}


// A leading backslash (rooted or UNC) or a drive letter counts as absolute, so "C:name" passes
// here and is refused later in confined_pattern. A leading forward slash does not count.
bool is_absolute(std::u16string_view path) {
  return path.starts_with(u"\\") || (path.size() >= 2 && path[1] == u':');
}

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

std::optional<std::u16string> confined_pattern(std::u16string_view pattern, std::u16string_view install_folder) {
  std::u16string full(pattern);
  if (!is_absolute(full)) {
    if (install_folder.empty()) return std::nullopt;  // relative to nothing: to wherever the process stands
    full = support::join_path(install_folder, full);
  }
  // "C:name" is relative to the drive's current folder, wherever that is.
  if (full.size() >= 2 && full[1] == u':' && (full.size() < 3 || !is_separator(full[2]))) return std::nullopt;
  // No ".." component anywhere: it would climb out of the folder named.
  for (std::size_t start = 0; start <= full.size();) {
    std::size_t end = start;
    while (end < full.size() && !is_separator(full[end])) ++end;
    if (std::u16string_view(full).substr(start, end - start) == u"..") return std::nullopt;
    start = end + 1;
  }
  // The folder part must name a folder below a drive root or a share.
  std::u16string_view folder(full);
  // The folder part is everything before the last separator, because wild cards may only appear in
  // the last component.
  const std::size_t last = folder.find_last_of(u"\\/");
  folder = last == std::u16string_view::npos ? std::u16string_view{} : folder.substr(0, last);
  while (!folder.empty() && is_separator(folder.back())) folder.remove_suffix(1);
  if (folder.empty()) return std::nullopt;                                     // "\*.x", "C:*.x"
  if (folder.size() == 2 && folder[1] == u':') return std::nullopt;              // "C:\*.log"
  if (folder.find_first_not_of(u"\\/") == std::u16string_view::npos) return std::nullopt;
  // UNC folders need a separator after the share name. "\\srv\sh\*" has the folder "\\srv\sh",
  // finds no share_end and is refused. "\\srv\sh\d\*" is kept.
  if (folder.starts_with(u"\\\\")) {
    // "\\server\share" is a root as well: at least one folder below it.
    const std::size_t server_end = folder.find_first_of(u"\\/", 2);
    if (server_end == std::u16string_view::npos) return std::nullopt;
    std::size_t share_end = folder.find_first_of(u"\\/", server_end + 1);
    if (share_end == std::u16string_view::npos) return std::nullopt;
  }
  return full;
}

namespace {

// A matched file: its full path, the facts test_condition needs, and the attributes that may have
// to be cleared before deleting it.
struct FoundFile {
  std::u16string path;
  FileFacts facts;
  std::uint32_t attributes = 0;
};

// The files a pattern names; wild cards in the last component.
std::vector<FoundFile> find_files(platform::Files& files, const std::u16string& pattern) {
  // A failed search and a search with no matches both give an empty list. The listing's names are
  // joined to the pattern's folder, and folders are skipped.
  std::vector<FoundFile> found;
  auto entries = files.find(pattern);
  if (!entries) return found;
  const std::u16string folder = support::folder_of(pattern);
  for (const auto& e : *entries) {
    if (e.attributes & platform::attr::kDirectory) continue;
    found.push_back({support::join_path(folder, e.name), {e.size, e.last_write_time}, e.attributes});
  }
  return found;
}

}  // namespace

std::optional<ConditionDate> parse_condition_date(std::u16string_view text) {
  std::u16string_view s = trim(text);
  ConditionDate d;
  // The number is read on a copy first, because its digit count chooses the layout. Four digits
  // mean year first. One to three digits mean day first: in "05.03.2024" the two digits give day
  // 5, month 3, year 2024.
  std::u16string_view probe = s;
  auto first = read_number(probe, 4);
  if (!first) return std::nullopt;
  const std::size_t first_digits = s.size() - probe.size();
  s = probe;
  if (first_digits == 4) {
    // Year first: Y-M-D, Y/M/D or Y.M.D with one separator used twice.
    if (s.empty() || (s.front() != u'-' && s.front() != u'/' && s.front() != u'.')) return std::nullopt;
    const char16_t separator = s.front();
    s.remove_prefix(1);
    auto month = read_number(s, 2);
    if (!month || !read_char(s, separator)) return std::nullopt;
    auto day = read_number(s, 2);
    if (!day) return std::nullopt;
    d.year = *first, d.month = *month, d.day = *day;
  } else {
    // Day first with dots: D.M.Y.
    if (!read_char(s, u'.')) return std::nullopt;
    auto month = read_number(s, 2);
    if (!month || !read_char(s, u'.')) return std::nullopt;
    auto year = read_number(s, 4);
    if (!year) return std::nullopt;
    d.year = *year, d.month = *month, d.day = *first;
  }
  // Both layouts are checked here. Because of ||, days_in_month is reached only once month is
  // known to be 1-12. "2023-02-29" is refused and "2024-02-29" is kept.
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month)) {
    return std::nullopt;
  }
  if (s.empty()) return d;

  // At least one blank or T must follow the date, then any run of them, so "2024-03-05T14:07" and
  // "2024-03-05 T 14:07" both parse.
  if (s.front() != u' ' && s.front() != u'T' && s.front() != u't') return std::nullopt;
  while (!s.empty() && (s.front() == u' ' || s.front() == u'T' || s.front() == u't')) s.remove_prefix(1);
  auto hour = read_number(s, 2);
  if (!hour || !read_char(s, u':')) return std::nullopt;
  auto minute = read_number(s, 2);
  if (!minute) return std::nullopt;
  int second = 0;
  if (read_char(s, u':')) {
    auto sec = read_number(s, 2);
    if (!sec) return std::nullopt;
    second = *sec;
  }
  // Text left after the time makes the whole date invalid, not just the time.
  if (!s.empty()) return std::nullopt;
  // An out-of-range time keeps the date without a time. Example: "2024-03-05 25:00" is then
  // compared by day only.
  if (*hour <= 23 && *minute <= 59 && second <= 59) {
    d.has_time = true;
    d.hour = *hour, d.minute = *minute, d.second = second;
  }
  return d;
}

ConditionResult test_condition(int condition_number, std::u16string_view argument, const FileFacts& file) {
  // Size conditions never parse a date, so a malformed size argument reads as 0. kNone and any
  // unknown number count as met.
  switch (condition_number) {
    case condition::kSizeEqual: return file.size == leading_size(argument) ? ConditionResult::kMet : ConditionResult::kNotMet;
    case condition::kSizeAtLeast: return file.size >= leading_size(argument) ? ConditionResult::kMet : ConditionResult::kNotMet;
    case condition::kSizeAtMost: return file.size <= leading_size(argument) ? ConditionResult::kMet : ConditionResult::kNotMet;
    case condition::kDateEqual:
    case condition::kDateOnOrAfter:
    case condition::kDateOnOrBefore: break;
    default: return ConditionResult::kMet;
  }
  const auto date = parse_condition_date(argument);
  if (!date) return ConditionResult::kBadDate;

  const long long file_seconds = unix_seconds(file.last_write);
  const long long date_days = support::days_from_civil(date->year, date->month, date->day);
  long long left = 0;
  long long right = 0;
  // With a time, both sides are seconds since 1970 in UTC, which is how the file time is kept.
  // Without a time, both sides are whole day numbers. Example: a file written at 23:59:59 on
  // 2024-03-05 meets kDateEqual for "2024-03-05".
  if (date->has_time) {
    left = file_seconds;
    right = date_days * 86400 + date->hour * 3600 + date->minute * 60 + date->second;
  } else {
    left = floor_div(file_seconds, 86400);
    right = date_days;
  }
  bool met = false;
  if (condition_number == condition::kDateEqual) met = left == right;
  if (condition_number == condition::kDateOnOrAfter) met = left >= right;
  if (condition_number == condition::kDateOnOrBefore) met = left <= right;
  return met ? ConditionResult::kMet : ConditionResult::kNotMet;
}

package::DamageCode apply_conditional_deletions(engine::Session& session,
                                                std::vector<package::ConditionalDeletion>& entries,
                                                const ConditionalDeletionContext& context) {
  // Forwards the session's system and failure summary to the overload below.
  return apply_conditional_deletions(session.sys, session.failure_summary, entries, context);
}

package::DamageCode apply_conditional_deletions(platform::System& sys, std::u16string& failure_summary,
                                                std::vector<package::ConditionalDeletion>& entries,
                                                const ConditionalDeletionContext& context) {
  const bool installing = context.phase == DeletionPhase::kInstallation;
  const std::uint32_t phase_bit =
      installing ? conditional_flags::kAtInstallation : conditional_flags::kAtUninstallation;
  // Only the installation phase writes to the log; at uninstallation context.log is ignored.
  InstallLog* log = installing ? context.log : nullptr;
  bool attempted = false;

  for (auto it = entries.begin(); it != entries.end();) {
    const package::ConditionalDeletion& entry = *it;
    if ((entry.flags & phase_bit) == 0) {
      ++it;
      continue;
    }
    const std::u16string expanded = context.expand ? context.expand(entry.path) : entry.path;
    const std::optional<std::u16string> pattern = confined_pattern(expanded, context.install_folder);
    if (!pattern) {
      // A pattern that could reach beyond what it names deletes nothing;
      // the entry counts as failed and stays for a later run.
      if (log) log->addf(u"Refused to delete \"%s\": the pattern does not name files inside a folder.\r\n", {expanded});
      // attempted makes a blank line close the log section at the end.
      attempted = true;
      ++it;
      continue;
    }

    bool failed = false;
    // An entry whose pattern matches no file has failed stays false, so at uninstallation it is
    // erased.
    for (const FoundFile& file : find_files(sys.files, *pattern)) {
      const ConditionResult result = test_condition(entry.condition, entry.argument, file.facts);
      // Returns at once: later entries are not processed, files already deleted stay deleted, and
      // entries already erased stay erased.
      if (result == ConditionResult::kBadDate) return kBadConditionDate;
      if (result == ConditionResult::kNotMet) continue;
      attempted = true;

      // Only these three bits are cleared. Example: read-only plus archive leaves archive;
      // read-only alone leaves no bits, so kNormal is set. The result of set_attributes is not
      // checked; delete_file reports any failure.
      constexpr std::uint32_t kClear = platform::attr::kReadOnly | platform::attr::kHidden | platform::attr::kSystem;
      if (file.attributes & kClear) {
        const std::uint32_t rest = file.attributes & ~kClear;
        sys.files.set_attributes(file.path, rest == 0 ? platform::attr::kNormal : rest);
      }
      const bool at_next_start = (entry.flags & conditional_flags::kAtNextStart) != 0;
      platform::SysError error = err::kSuccess;
      if (!at_next_start) {
        error = sys.files.delete_file(file.path);
        if (error == err::kSuccess) {
          if (log) log->addf(u"Deleted file: %s\r\n", {file.path});
          continue;
        }
      }
      // Scheduling happens when the entry demands it or allows it after a failed deletion. In the
      // first case error is still kSuccess, so the log line ends with "." instead of an error
      // text.
      if (at_next_start || (entry.flags & conditional_flags::kScheduleOnFailure)) {
        if (log) {
          if (at_next_start) {
            log->addf(u"File \"%s\" will be deleted after rebooting%s%s\r\n", {file.path, u"", u"."});
          } else {
            log->addf(u"File \"%s\" will be deleted after rebooting%s%s\r\n",
                      {file.path, u": ", sys.info.error_text(error)});
          }
        }
        // A successful schedule sets the phase's restart bit. A failed one marks the entry failed,
        // and only at installation adds a line to the failure summary.
        const platform::SysError scheduled = schedule_deletion_at_next_start(sys, file.path);
        if (scheduled == err::kSuccess) {
          if (context.product_flags) {
            *context.product_flags |= installing ? kRestartAfterInstallation : kRestartAfterUninstallation;
          }
        } else {
          failed = true;
          if (installing) {
            failure_summary += support::format_text(u"Failed to register \"%s\" for deletion: %s\r\n",
                                                   {file.path, sys.info.error_text(scheduled)});
          }
        }
        continue;
      }
      // Neither deleted nor scheduled: the entry stays in the list for a later run.
      failed = true;
      if (log) log->addf(u"Failed to delete file \"%s\": %s\r\n", {file.path, sys.info.error_text(error)});
    }

    if (!installing && !failed) {
      // erase returns the next entry, so `it` is not advanced again. At installation every entry
      // stays.
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  if (log && attempted) log->add(u"\r\n");
  // kBadConditionDate above is the only other result; refused patterns and failed deletions still
  // return kNone.
  return package::damage::kNone;
}

}  // namespace hs::uninstall
