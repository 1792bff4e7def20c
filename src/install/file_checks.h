// The decisions of the file phase that need nothing but values: file dates,
// the existence rules and the date and version checks of a file whose
// target exists, each with the log text it gives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace hs::install {

// A file's date as the package stores it: year, month, day, hour, minute,
// second, in UTC. Valid when the month is not 0 and the hour not negative.
struct FileDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  static FileDate from_fields(const std::array<std::uint32_t, 6>& fields);
  bool valid() const { return month != 0 && hour >= 0; }
  bool operator==(const FileDate&) const = default;
};

// The UTC date of a FILETIME, and back (nothing for a date that has no
// FILETIME: invalid, before 1601 or out of range).
FileDate file_date_of(platform::FileTime time);
std::optional<platform::FileTime> file_time_of(const FileDate& date);

// "%d/%02d/%02d %02d:%02d:%02d": "2024/05/06 07:08:09".
std::u16string format_file_date(const FileDate& date);

// Compares two file dates: year, month and day exactly, then the times in
// seconds, where a difference of less than 2 seconds counts as equal. A
// date without a month is newer than any date with one. Negative, 0 or
// positive.
int compare_file_dates(const FileDate& a, const FileDate& b);

// The existence rule of an entry (entry flags bits 2 to 4).
int existence_rule(std::uint32_t entry_flags);

// What the existence rule says of an entry.
enum class ExistenceVerdict {
  kWrite,          // no objection
  kSkipSilently,   // rules 1 and 5: never written, nothing logged
  kRefuseMissing,  // rule 2: the target does not exist
  kRefuseExists,   // rule 3: the target exists
  kRefuseNewer,    // rule 4: the existing file is newer
};

// `existing_date` is the existing file's date when it could be read.
ExistenceVerdict apply_existence_rule(int rule, bool target_exists, const FileDate& entry_date,
                                      const std::optional<FileDate>& existing_date);

// The log line of a refusal by the existence rule (the target path first).
std::u16string existence_refusal_line(ExistenceVerdict verdict, std::u16string_view target);

// The check of a kind whose target exists.
enum class KindCheck { kNone, kDate, kVersionThenDate };
KindCheck kind_check(std::uint32_t kind);

// The outcome of the check: whether the file is written, and its log line.
struct CheckOutcome {
  bool write = true;
  std::u16string line;  // the whole log line, with CR LF
};

// Kinds 1 and 4: the existing file is up to date when the entry's date is
// valid, the existing date could be read and is not older.
CheckOutcome date_check(std::u16string_view target, const FileDate& entry_date,
                        const std::optional<FileDate>& existing_date);

// Kinds 6 to 9: the packaged version against the existing file's (when
// both are known), then the dates (when the existing date could be read).
// Each passed comparison gives a reason for the replacement.
CheckOutcome version_then_date_check(std::u16string_view target, std::u16string_view packaged_version,
                                     std::u16string_view existing_version, const FileDate& entry_date,
                                     const std::optional<FileDate>& existing_date);

}  // namespace hs::install
