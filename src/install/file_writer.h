// The file writer of the file phase: writes one file with retries and
// optional verification, sets its date and attributes, and hands a file it
// cannot write (a locked one, usually) to the next Windows start through a
// temporary file beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "install/file_checks.h"
#include "package/damage_code.h"
#include "platform/system.h"

namespace hs::uninstall {
class InstallLog;
}

namespace hs::install {

// The damage code of a negative data size.
inline constexpr package::DamageCode kNegativeFileSize = 5;
// Attribute bits a file entry may set: read-only, hidden, system, archive,
// temporary and offline.
inline constexpr std::uint32_t kSettableAttributes = 0x1127;
// The entry value that leaves a file's attributes alone.
inline constexpr std::uint32_t kKeepAttributes = 0xFFFFFFFF;

// System errors the writer tells apart.
inline constexpr platform::SysError kInvalidName = 123;  // ERROR_INVALID_NAME: never deferred

struct FileWrite {
  std::u16string target;
  std::span<const std::uint8_t> data;
  FileDate date;                          // set as creation and last-write time when valid
  std::uint32_t attributes = kKeepAttributes;
  bool existed = false;                   // the target was there before
};

// What the writer needs of the run.
struct WriterContext {
  platform::System& sys;
  std::uint64_t& product_flags;         // bits 11, 18, 19 read; bit 14 set by a deferral
  std::u16string& failure_summary;
  uninstall::InstallLog& log;
  std::function<std::u16string(int)> message;  // the package's message n; unset: ""
};

struct WriteOutcome {
  bool written = false;   // written in place
  bool deferred = false;  // registered to replace the target at the next start
};

// Writes the file: up to three attempts 50 ms apart (after the first
// failure a missing folder is created and, with `ProductFlags` bit 19, the
// target's read-only, hidden and system attributes are cleared; with bit
// 18 each write is read back and compared). A file that still cannot be
// written is deferred when it existed before (or with bit 11), unless its
// name is invalid; otherwise its failure goes to the failure summary.
// Damage code 5 for a size that does not fit a 32-bit signed count.
package::Checked<WriteOutcome> write_file(WriterContext& context, const FileWrite& request);

// Creates `folder` with all missing parents. 0 when it exists afterwards.
[[nodiscard]] platform::SysError create_folders(platform::Files& files, const std::u16string& folder);

}  // namespace hs::install
