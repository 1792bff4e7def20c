#include "install/file_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "package/product_flags.h"
#include "support/format.h"
#include "support/files.h"
#include "support/paths.h"
#include "uninstall/deferred_deletion.h"
#include "uninstall/install_log.h"

namespace hs::install {
namespace {

namespace err = platform::err;
using package::has_bit;

constexpr int kAttempts = 3;
constexpr int kAttemptPause = 50;  // milliseconds between attempts
constexpr std::uint32_t kHiddenSystemReadOnly = platform::attr::kReadOnly | platform::attr::kHidden | platform::attr::kSystem;
// Bytes written (and read back) per call: a 1 GiB file need not pass in one piece.
constexpr std::size_t kPiece = 4u << 20;
// ERROR_CRC: what a file that reads back different from its data reports.
constexpr platform::SysError kDataError = 23;

// Creates or overwrites `path` with `data`.
platform::SysError write_bytes(platform::Files& files, const std::u16string& path, std::span<const std::uint8_t> data) {
  auto file = files.open(path, platform::OpenMode::kCreateAlways);
  if (!file) return file.error();
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t piece = std::min(kPiece, data.size() - done);
    auto wrote = (*file)->write(data.data() + done, piece);
    if (!wrote) return wrote.error();
    if (*wrote == 0) return err::kHandleEof;
    done += *wrote;
  }
  return err::kSuccess;
}

// Reads `path` back and compares it with `data`.
platform::SysError verify_bytes(platform::Files& files, const std::u16string& path, std::span<const std::uint8_t> data) {
  auto file = files.open(path, platform::OpenMode::kRead);
  if (!file) return file.error();
  std::vector<std::uint8_t> buffer(std::min(kPiece, std::max<std::size_t>(data.size(), 1)));
  std::size_t done = 0;
  while (true) {
    auto got = (*file)->read(buffer.data(), buffer.size());
    if (!got) return got.error();
    if (*got == 0) break;
    if (done + *got > data.size() || std::memcmp(buffer.data(), data.data() + done, *got) != 0) return kDataError;
    done += *got;
  }
  return done == data.size() ? err::kSuccess : kDataError;
}

// Gives a written file its date and attributes.
void finish_file(platform::Files& files, const std::u16string& path, const FileDate& date, std::uint32_t attributes) {
  if (date.valid()) {
    if (const auto time = file_time_of(date)) {
      // A file without its date is still installed; the date only steers
      // later comparisons.
      (void)files.set_times(path, platform::FileTimes{*time, 0, *time});
    }
  }
  if (attributes != kKeepAttributes) {
    const std::uint32_t wanted = attributes & kSettableAttributes;
    (void)files.set_attributes(path, wanted ? wanted : platform::attr::kNormal);  // as above: the file is there
  }
}

// The letter of a path's drive, or 0 for a path without one.
char16_t drive_letter(std::u16string_view path) {
  if (path.size() >= 2 && path[1] == u':' &&
      ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
    return path[0] >= u'a' ? static_cast<char16_t>(path[0] - 32) : path[0];
  }
  return 0;
}

bool drive_missing(platform::Files& files, std::u16string_view path) {
  const char16_t letter = drive_letter(path);
  if (!letter) return false;
  return files.drive_type(std::u16string{letter, u':', u'\\'}) == platform::DriveType::kNoRootDir;
}

}  // namespace

platform::SysError create_folders(platform::Files& files, const std::u16string& folder) {
  if (folder.empty()) return err::kPathNotFound;
  if (auto a = files.attributes(folder)) {
    return (*a & platform::attr::kDirectory) ? err::kSuccess : err::kAlreadyExists;
  }
  const std::u16string parent = support::without_trailing_backslash(support::folder_of(folder));
  if (!parent.empty() && parent != folder && parent.size() < folder.size()) {
    if (const auto e = create_folders(files, parent); e != err::kSuccess) return e;
  }
  const auto e = files.create_directory(folder);
  return e == err::kAlreadyExists && support::is_folder(files, folder) ? err::kSuccess : e;
}

package::Checked<WriteOutcome> write_file(WriterContext& context, const FileWrite& request) {
  using Result = package::Checked<WriteOutcome>;
  if (request.data.size() > 0x7FFFFFFFu) return Result::fail(kNegativeFileSize);
  platform::System& sys = context.sys;
  const std::uint64_t flags = context.product_flags;

  platform::SysError error = err::kSuccess;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) sys.clock.sleep(kAttemptPause);
    error = write_bytes(sys.files, request.target, request.data);
    if (error == err::kSuccess && has_bit(flags, package::pf::kVerifyWrittenFiles)) {
      error = verify_bytes(sys.files, request.target, request.data);
    }
    if (error == err::kSuccess) {
      finish_file(sys.files, request.target, request.date, request.attributes);
      return WriteOutcome{true, false};
    }
    if (attempt == 0) {
      if (error == err::kPathNotFound) (void)create_folders(sys.files, support::folder_of(request.target));  // the next attempt tells
      if (has_bit(flags, package::pf::kClearFileAttributes)) {
        if (auto a = sys.files.attributes(request.target); a && (*a & kHiddenSystemReadOnly)) {
          (void)sys.files.set_attributes(request.target, *a & ~kHiddenSystemReadOnly);  // as above
        }
      }
    }
  }

  // What the failed attempts left of a file that was not there before (an
  // empty or partial file) is nobody's: it is not recorded, so nothing would
  // ever remove it.
  if (!request.existed) {
    if (auto a = sys.files.attributes(request.target); a && !(*a & platform::attr::kDirectory)) {
      (void)sys.files.delete_file(request.target);  // a file that stays is only clutter
    }
  }

  const std::u16string message31 = context.message ? context.message(31) : std::u16string();
  std::u16string text = u"\r\n" + message31 + u" " + request.target + u"\r\n";
  if (drive_missing(sys.files, request.target)) {
    context.failure_summary +=
        text + support::format_text(u"Drive %c: is not present.\r\n", {static_cast<unsigned>(drive_letter(request.target))});
    return WriteOutcome{};
  }
  text += sys.info.error_text(error) + u"\r\n\r\n";
  const bool may_defer = request.existed || has_bit(flags, package::pf::kDeferAnyFailedFile);
  if (may_defer && error != kInvalidName) {
    WriteOutcome outcome;
    outcome.deferred = uninstall::replace_through_temporary_file(
        sys, request.target,
        [&](const std::u16string& temporary) {
          const auto e = write_bytes(sys.files, temporary, request.data);
          if (e == err::kSuccess) finish_file(sys.files, temporary, request.date, kKeepAttributes);
          return e;
        },
        context.failure_summary, context.log, context.product_flags);
    return outcome;
  }
  context.failure_summary += text;
  return WriteOutcome{};
}

}  // namespace hs::install
