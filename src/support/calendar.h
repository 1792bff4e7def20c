// Civil dates of the proleptic Gregorian calendar as day counts, for the
// conversions between FILETIME and calendar dates.
#pragma once

#include <cstdint>

namespace hs::support {

// Days since 1970-01-01 of year, month (1-12) and day.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// The civil date of a day count since 1970-01-01.
void civil_from_days(std::int64_t days, int& year, int& month, int& day);

}  // namespace hs::support
