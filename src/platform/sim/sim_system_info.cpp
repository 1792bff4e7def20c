/*
 * Answers the engine's questions about the simulated machine from its configuration: Windows
 * version, bitness, Wine, the ANSI code page and conversions through it, the user language, the
 * computer and user names, and English texts for Windows error numbers. SimClock takes wall time
 * and tick counts from the host's clocks and adds every simulated sleep to both, so a sleep moves
 * time forward at once without waiting. calendar_from_file_time splits a FILETIME into date and
 * time fields with floor division, so times before the Unix epoch also come out right. local_time
 * feeds it the UTC time shifted by the configured offset.
 */
#include "platform/sim/sim_system_info.h"

#include "platform/sim/sim_machine.h"
#include "platform/sim/code_page.h"
#include "support/calendar.h"
#include "support/text.h"

namespace hs::platform::sim {

namespace {

// One row of kErrorTexts: a Windows error number and the text reported for it.
struct ErrorText {
  SysError number;
  const char16_t* text;
};

// The texts Windows gives in English for the errors an installer meets.
constexpr ErrorText kErrorTexts[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {4, u"The system cannot open the file."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {15, u"The system cannot find the drive specified."},
    {16, u"The directory cannot be removed."},
    {17, u"The system cannot move the file to a different disk drive."},
    {18, u"There are no more files."},
    {19, u"The media is write protected."},
    {21, u"The device is not ready."},
    {23, u"Data error (cyclic redundancy check)."},
    {29, u"The system cannot write to the specified device."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {33, u"The process cannot access the file because another process has locked a portion of the file."},
    {38, u"Reached the end of the file."},
    {39, u"The disk is full."},
    {50, u"The request is not supported."},
    {53, u"The network path was not found."},
    {80, u"The file exists."},
    {82, u"The directory or file cannot be created."},
    {87, u"The parameter is incorrect."},
    {112, u"There is not enough space on the disk."},
    {120, u"This function is not supported on this system."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {126, u"The specified module could not be found."},
    {127, u"The specified procedure could not be found."},
    {145, u"The directory is not empty."},
    {161, u"The specified path is invalid."},
    {183, u"Cannot create a file when that file already exists."},
    {193, u"%1 is not a valid Win32 application."},
    {203, u"The system could not find the environment option that was entered."},
    {206, u"The filename or extension is too long."},
    {234, u"More data is available."},
    {259, u"No more data is available."},
    {267, u"The directory name is invalid."},
    {740, u"The requested operation requires elevation."},
    {1010, u"The configuration registry key is invalid."},
    {1011, u"The configuration registry key could not be opened."},
    {1012, u"The configuration registry key could not be read."},
    {1117, u"The request could not be performed because of an I/O device error."},
    {1013, u"The configuration registry key could not be written."},
    {1018, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1223, u"The operation was canceled by the user."},
    {1314, u"A required privilege is not held by the client."},
    {1392, u"The file or directory is corrupted and unreadable."},
    {1602, u"User cancelled installation."},
    {1603, u"Fatal error during installation."},
    {1618, u"Another installation is already in progress. Complete that installation before proceeding with this install."},
    {1619, u"This installation package could not be opened. Verify that the package exists and that you can access it, or "
           u"contact the application vendor to verify that this is a valid Windows Installer package."},
    {3010, u"The requested operation is successful. Changes will not be effective until the system is rebooted."},
};

// A FILETIME tick is 100 ns, so a second holds ten million of them.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// The Unix epoch counted in FILETIME ticks; adding it turns ticks since the Unix epoch into a
// FILETIME, and subtracting it does the reverse.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;


}  // namespace

// Linear search in table order, first match wins; a number not in the table gives an empty string.
std::u16string system_error_text(SysError error) {
  for (const auto& entry : kErrorTexts) {
    if (entry.number == error) return entry.text;
  }
  return {};
}

OsVersion SimSystemInfo::os_version() { return machine_.config().version; }
bool SimSystemInfo::is_64bit_windows() { return machine_.config().is_64bit; }

// An empty wine_version in the configuration stands for a machine that is not Wine.
std::optional<std::string> SimSystemInfo::wine_version() {
  if (machine_.config().wine_version.empty()) return std::nullopt;
  return machine_.config().wine_version;
}

std::uint32_t SimSystemInfo::ansi_code_page() { return machine_.config().code_page; }

// Decoding follows whatever code page the configuration holds at the time of the call, the same
// page that ansi_code_page reports.
std::u16string SimSystemInfo::ansi_to_utf16(std::string_view text) {
  return code_page_to_utf16(machine_.config().code_page, text);
}

std::string SimSystemInfo::utf16_to_ansi(std::u16string_view text) {
  return utf16_to_code_page(machine_.config().code_page, text);
}
std::uint16_t SimSystemInfo::user_language() { return machine_.config().user_language; }
std::u16string SimSystemInfo::computer_name() { return machine_.config().computer_name; }
std::u16string SimSystemInfo::user_name() { return machine_.config().user_name; }
std::u16string SimSystemInfo::error_text(SysError error) { return system_error_text(error); }

// Only a machine configured as 64-bit has redirection to turn off; a 32-bit one gets error 1 and
// its fs_redirection flag is left unchanged.
SysError SimSystemInfo::disable_fs_redirection() {
  if (!machine_.config().is_64bit) return 1;  // ERROR_INVALID_FUNCTION
  machine_.fs_redirection = false;
  return err::kSuccess;
}

// started_ comes from the steady clock, so tick_count does not jump when the host's wall clock is
// changed.
SimClock::SimClock(int utc_offset_minutes)
    : started_(std::chrono::steady_clock::now()), utc_offset_minutes_(utc_offset_minutes) {}

FileTime SimClock::now_utc() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Host nanoseconds divided by 100 give 100-ns ticks; each simulated millisecond of sleep adds
  // 10,000 ticks, so after sleep(1500) the clock reads 15,000,000 ticks later than the host time.
  const std::int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
  return static_cast<FileTime>(ticks + kUnixEpochAsFileTime + static_cast<std::int64_t>(slept_ms_) * 10'000);
}

CalendarTime calendar_from_file_time(FileTime t) {
  // Floor division keeps the remainders non-negative for times before the Unix epoch: one tick
  // before it gives seconds 0 and rest -1, corrected to seconds -1 and rest 9,999,999, and then
  // in_day -1 becomes 86,399 on day -1, the last second of the previous day.
  const std::int64_t since_1970 = static_cast<std::int64_t>(t) - kUnixEpochAsFileTime;
  std::int64_t seconds = since_1970 / kTicksPerSecond;
  std::int64_t rest = since_1970 % kTicksPerSecond;
  if (rest < 0) rest += kTicksPerSecond, --seconds;
  std::int64_t days = seconds / 86400;
  std::int64_t in_day = seconds % 86400;
  if (in_day < 0) in_day += 86400, --days;
  CalendarTime c;
  support::civil_from_days(days, c.year, c.month, c.day);
  // days % 7 lies between -6 and 6, so adding 11 keeps the sum positive before the final % 7; day
  // 0 gives 4 (Thursday, counting Sunday as 0) and day -1 gives 3.
  c.day_of_week = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  c.hour = static_cast<int>(in_day / 3600);
  c.minute = static_cast<int>(in_day / 60 % 60);
  c.second = static_cast<int>(in_day % 60);
  // rest is under ten million ticks, so this gives 0 to 999; 9,999,999 ticks give 999 ms.
  c.milliseconds = static_cast<int>(rest / 10'000);
  return c;
}

CalendarTime SimClock::local_time() {
  // The offset in minutes becomes ticks: +120 minutes adds 120 * 60 * 10,000,000 = 72,000,000,000
  // ticks. Simulated sleeps count here too, because now_utc includes them.
  return calendar_from_file_time(now_utc() + static_cast<std::int64_t>(utc_offset_minutes_) * 60 * kTicksPerSecond);
}

std::uint32_t SimClock::tick_count() {
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // Host milliseconds since construction plus simulated sleeps, cut to 32 bits, so the count wraps
  // round after 2^32 ms.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms) + slept_ms_);
}

void SimClock::sleep(int milliseconds) {
  // Nothing waits: the amount is only added to slept_ms_, which both now_utc and tick_count
  // include; zero and negative amounts are ignored.
  if (milliseconds > 0) slept_ms_ += static_cast<std::uint64_t>(milliseconds);
}

}  // namespace hs::platform::sim
