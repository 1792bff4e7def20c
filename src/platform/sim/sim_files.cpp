/*
 * Carries out the simulated machine's file operations on host files kept under the machine root's
 * drives/<letter> folders. Each call first resolves the Windows path against the current folder,
 * with System32-to-SysWOW64 redirection, then maps it to a host path by matching names without
 * regard to case. It checks the configured lock list, write failures and read-only attribute
 * before it touches the host. Attributes and times the host cannot hold live in the machine's
 * metadata store, keyed by the path's key and saved after each change. Drive space is charged and
 * given back through the machine's take_space as files grow, shrink, move or are deleted.
 */
#include "platform/sim/sim_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "platform/sim/sim_machine.h"
#include "support/text.h"
#include "support/version_resource.h"

namespace hs::platform::sim {

namespace fs = std::filesystem;

namespace {

// Windows error codes that the shared err table does not name: move_file returns the first when a
// folder would change drive, and free_space and volume_flags return the second for an absent
// drive.
constexpr SysError kNotSameDevice = 17;
constexpr SysError kInvalidDrive = 15;
constexpr SysError kDiskFull = 112;  // ERROR_DISK_FULL

template <typename T>
Result<T> fail(SysError e) {
  return Result<T>::fail(e);
}

std::u16string name_of(const fs::path& p) { return support::utf8_to_utf16(p.filename().string()); }

// FILETIME counts 100-nanosecond ticks from 1601, so the Unix-epoch nanoseconds are divided by 100
// and shifted by the 1601-to-1970 gap in ticks; the Unix epoch itself gives 0 / 100 +
// 116444736000000000.
FileTime to_file_time(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const auto since_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
  return static_cast<FileTime>(since_1970 / 100 + 116444736000000000LL);
}

// Undoes to_file_time: it removes the 1601-to-1970 offset and multiplies the ticks by 100 to get
// nanoseconds. A time before 1970 becomes a negative duration.
fs::file_time_type from_file_time(FileTime t) {
  const auto since_1970 = std::chrono::nanoseconds((static_cast<std::int64_t>(t) - 116444736000000000LL) * 100);
  return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_1970)));
}

// Folders that stay in System32 for a 32-bit process.
bool exempt_from_redirection(const std::u16string& name) {
  // Compared without regard to case, so "Drivers" is exempt too; resolve checks only the name
  // directly under System32.
  for (const char16_t* exempt : {u"catroot", u"catroot2", u"drivers", u"logfiles", u"spool"}) {
    if (support::iequals(name, exempt)) return true;
  }
  return false;
}

// An open host file.
// How writing to an open file takes the drive's space: the growth in bytes
// (negative when it shrinks); false when the drive has no room for it.
using TakeSpace = std::function<bool(std::int64_t bytes)>;

// Owns the descriptor and closes it on destruction. Reads go straight to the host. Writes first
// fail with the configured write error if there is one, then ask take_space for the growth, so a
// full simulated drive refuses before the host file changes.
class SimFile : public File {
 public:
  SimFile(int fd, std::function<void()> on_write, TakeSpace take_space, SysError write_error)
      : fd_(fd), on_write_(std::move(on_write)), take_space_(std::move(take_space)), write_error_(write_error) {}
  ~SimFile() override { ::close(fd_); }

  Result<std::size_t> read(void* buffer, std::size_t size) override {
    const ssize_t n = ::read(fd_, buffer, size);
    // Any host read error is reported as access denied; a result of 0 bytes is the end of the
    // file.
    if (n < 0) return fail<std::size_t>(err::kAccessDenied);
    return Result<std::size_t>::ok(static_cast<std::size_t>(n));
  }
  Result<std::size_t> write(const void* buffer, std::size_t size) override {
    if (write_error_ != err::kSuccess) return fail<std::size_t>(write_error_);
    // The end after this write is taken from the current offset, and only what goes past the
    // current size counts as growth. Example: size 100, offset 80, writing 50 gives end 130 and
    // growth 30, so overwriting inside the file takes no space.
    const std::int64_t end = static_cast<std::int64_t>(::lseek(fd_, 0, SEEK_CUR)) + static_cast<std::int64_t>(size);
    const std::int64_t growth = end - current_size();
    if (growth > 0 && take_space_ && !take_space_(growth)) return fail<std::size_t>(kDiskFull);
    const ssize_t n = ::write(fd_, buffer, size);
    if (n < 0) {
      // A failed write gives the reserved growth back, so the drive's count only holds what
      // reached the host.
      if (growth > 0 && take_space_) take_space_(-growth);
      return fail<std::size_t>(errno == ENOSPC ? kDiskFull : err::kAccessDenied);
    }
    // Only a write that reached the host marks the file as changed.
    changed();
    return Result<std::size_t>::ok(static_cast<std::size_t>(n));
  }
  Result<std::uint64_t> seek(std::uint64_t offset) override {
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
    if (at < 0) return fail<std::uint64_t>(err::kInvalidParameter);
    return Result<std::uint64_t>::ok(static_cast<std::uint64_t>(at));
  }
  Result<std::uint64_t> position() override {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return fail<std::uint64_t>(err::kInvalidHandle);
    return Result<std::uint64_t>::ok(static_cast<std::uint64_t>(at));
  }
  Result<std::uint64_t> size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail<std::uint64_t>(err::kInvalidHandle);
    return Result<std::uint64_t>::ok(static_cast<std::uint64_t>(st.st_size));
  }
  // Cuts the file at the current offset. The growth is negative when the file shrinks, which gives
  // the cut bytes back to the drive, and positive when the offset lies past the end.
  SysError truncate() override {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return err::kAccessDenied;
    const std::int64_t growth = static_cast<std::int64_t>(at) - current_size();
    if (take_space_ && !take_space_(growth)) return kDiskFull;
    if (::ftruncate(fd_, at) != 0) return err::kAccessDenied;
    changed();
    return err::kSuccess;
  }

 private:
  void changed() {
    // Runs on_write_ once and then clears it, so later writes through the same handle cause no
    // further metadata saves.
    if (on_write_) on_write_(), on_write_ = nullptr;
  }
  std::int64_t current_size() const {
    struct stat st {};
    // If fstat fails the size counts as 0, which makes the whole end offset count as growth in
    // write.
    return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
  }
  int fd_;
  std::function<void()> on_write_;
  TakeSpace take_space_;
  SysError write_error_;
};

// Gives 0 for anything that is not a regular file or cannot be measured, so folders and absent
// targets add nothing to the callers' space arithmetic.
std::int64_t host_file_size(const fs::path& host) {
  std::error_code ec;
  if (!fs::is_regular_file(host, ec)) return 0;
  const auto size = fs::file_size(host, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

bool SimFiles::drive_exists(char16_t drive) const {
  // The config map is keyed by char, so any code unit outside ASCII is no drive. A configured
  // drive marked missing counts as absent.
  if (drive >= 128) return false;
  const auto it = machine_.config().drives.find(static_cast<char>(drive));
  return it != machine_.config().drives.end() && !it->second.missing;
}

SysError SimFiles::write_error(const WinPath& path) const {
  const std::u16string key = path.key();
  // Each configured path is parsed against the current folder at the time of the call, so a
  // relative entry follows the current folder. The first entry with the same key wins.
  for (const auto& [failing, error] : machine_.config().write_failures) {
    auto parsed = parse_win_path(failing, current_folder);
    if (parsed && parsed->key() == key) return error;
  }
  return err::kSuccess;
}

Result<WinPath> SimFiles::resolve(const std::u16string& path) {
  auto parsed = parse_win_path(path, current_folder);
  if (!parsed) return parsed;
  WinPath& p = *parsed;
  // A well-formed path on an absent drive fails as path not found.
  if (!drive_exists(p.drive)) return fail<WinPath>(err::kPathNotFound);
  // Redirection needs a 64-bit machine with fs_redirection on, and applies only on drive C to
  // Windows\System32 itself or anything below it except the exempt folders. So
  // "C:\Windows\System32\x.dll" becomes "C:\Windows\SysWOW64\x.dll", while
  // "...\System32\drivers\x.sys" stays.
  if (machine_.config().is_64bit && machine_.fs_redirection && p.drive == u'C' && p.parts.size() >= 2 &&
      support::iequals(p.parts[0], u"Windows") && support::iequals(p.parts[1], u"System32") &&
      (p.parts.size() == 2 || !exempt_from_redirection(p.parts[2]))) {
    p.parts[1] = u"SysWOW64";
  }
  return parsed;
}

// Walks the parts one level at a time and takes the first host entry whose name matches the part
// without regard to case, so "C:\WINDOWS" finds a host folder "Windows". Once a part has no match,
// scanning stops and the remaining parts are appended as written, because nothing can exist below
// an absent entry. The result need not exist; callers test it.
fs::path SimFiles::host_path(const WinPath& path) {
  fs::path host = machine_.root() / "drives" / std::string(1, static_cast<char>(path.drive));
  bool scanning = true;
  for (const auto& part : path.parts) {
    fs::path next;
    if (scanning) {
      std::error_code ec;
      for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        if (support::iequals(name_of(it->path()), part)) {
          next = it->path();
          break;
        }
      }
    }
    if (next.empty()) {
      scanning = false;
      next = host / support::utf16_to_utf8(part);
    }
    host = next;
  }
  return host;
}

bool SimFiles::is_locked(const WinPath& path) const {
  const std::u16string key = path.key();
  // Matches like write_error: each locked path is parsed against the current folder on every call
  // and compared by key.
  for (const auto& locked : machine_.config().locked_files) {
    auto parsed = parse_win_path(locked, current_folder);
    if (parsed && parsed->key() == key) return true;
  }
  return false;
}

std::uint32_t SimFiles::attributes_of(const WinPath& path, const fs::path& host) {
  const bool dir = fs::is_directory(host);
  const FileMeta* meta = machine_.meta().find(path.key());
  // Stored attributes are used when they are non-zero; otherwise a file gets archive and a folder
  // nothing. The directory bit always follows the host, and an empty set becomes normal. Example:
  // a folder without metadata gives directory alone, and a file stored as readonly gives readonly
  // without archive.
  std::uint32_t a = meta && meta->attributes ? meta->attributes : (dir ? 0 : attr::kArchive);
  a &= ~attr::kDirectory;
  if (dir) a |= attr::kDirectory;
  if (a == 0) a = attr::kNormal;
  return a;
}

FileTimes SimFiles::times_of(const WinPath& path, const fs::path& host) {
  std::error_code ec;
  const FileTime modified = to_file_time(fs::last_write_time(host, ec));
  FileTimes t;
  // Stored times win. Each zero field falls back: last write to the host's modification time, then
  // creation and last access to that last write. The on_write handler in open zeroes last write
  // and last access, so after a write the host's time shows through.
  if (const FileMeta* meta = machine_.meta().find(path.key())) t = meta->times;
  if (!t.last_write) t.last_write = modified;
  if (!t.creation) t.creation = t.last_write;
  if (!t.last_access) t.last_access = t.last_write;
  return t;
}

void SimFiles::touch_new(const WinPath& path, bool directory) {
  FileMeta& meta = machine_.meta().edit(path.key());
  // Replaces any earlier metadata at this key. Only creation is stamped from the machine clock;
  // the other times stay zero so they follow the host.
  meta = FileMeta{};
  meta.attributes = directory ? 0 : attr::kArchive;
  meta.times.creation = machine_.clock().now_utc();
  machine_.meta().save();
}

Result<std::unique_ptr<File>> SimFiles::open(const std::u16string& path, OpenMode mode) {
  using R = Result<std::unique_ptr<File>>;
  // The checks run in a fixed order and the first that applies decides the error: bad path, a
  // root, an absent parent folder, a folder, a locked file, an absent file for the read modes,
  // then the read-only attribute for writing modes.
  auto p = resolve(path);
  if (!p) return R::fail(p.error());
  if (p->is_root()) return R::fail(err::kAccessDenied);
  const fs::path host = host_path(*p);
  if (!fs::is_directory(host.parent_path())) return R::fail(err::kPathNotFound);
  const bool exists = fs::exists(host);
  if (exists && fs::is_directory(host)) return R::fail(err::kAccessDenied);
  if (is_locked(*p)) return R::fail(err::kSharingViolation);
  if (!exists && (mode == OpenMode::kRead || mode == OpenMode::kReadWrite)) return R::fail(err::kFileNotFound);
  if (exists && mode != OpenMode::kRead && (attributes_of(*p, host) & attr::kReadOnly)) {
    return R::fail(err::kAccessDenied);
  }

  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreateAlways: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kOpenAlways: flags |= O_RDWR | O_CREAT; break;
  }
  // Truncating gives the file's space back to the drive.
  const std::int64_t old_size = exists && mode == OpenMode::kCreateAlways ? host_file_size(host) : 0;
  // New host files get mode 0644. O_CLOEXEC keeps the descriptor out of host child processes.
  const int fd = ::open(host.c_str(), flags, 0644);
  if (fd < 0) return R::fail(err::kAccessDenied);
  // Only a newly created file gets fresh metadata; an existing file keeps its own, even under
  // create-always.
  if (!exists) touch_new(*p, false);
  const char16_t drive = p->drive;
  // The old size is given back only after the open has succeeded, since O_TRUNC has then emptied
  // the file. The new bytes are charged as they are written.
  if (old_size > 0) machine_.take_space(drive, -old_size);

  std::function<void()> on_write;
  if (mode != OpenMode::kRead) {
    // Writing sets the archive bit and makes the host's time the file's.
    const std::u16string key = p->key();
    MetaStore& meta = machine_.meta();
    // Captures the metadata store by reference and the key by value.
    on_write = [&meta, key] {
      FileMeta& m = meta.edit(key);
      m.attributes |= attr::kArchive;
      m.times.last_write = 0;
      m.times.last_access = 0;
      meta.save();
    };
    // Create-always over an existing file has already changed it by truncating, so the archive bit
    // and times are updated at once. The handler is still called again on the first write.
    if (mode == OpenMode::kCreateAlways && exists) on_write();
  }
  TakeSpace take_space;
  // A read-only open gets no space callback; a write through it fails at the host on its O_RDONLY
  // descriptor.
  if (mode != OpenMode::kRead) {
    SimMachine& machine = machine_;
    take_space = [&machine, drive](std::int64_t bytes) { return machine.take_space(drive, bytes); };
  }
  // A read-only open ignores configured write failures; the other modes take the path's configured
  // error, which then fails every write().
  return R::ok(std::make_unique<SimFile>(fd, std::move(on_write), std::move(take_space),
                                         mode == OpenMode::kRead ? err::kSuccess : write_error(*p)));
}

Result<std::uint32_t> SimFiles::attributes(const std::u16string& path) {
  auto p = resolve(path);
  if (!p) return fail<std::uint32_t>(p.error());
  const fs::path host = host_path(*p);
  if (!fs::exists(host)) {
    // An absent entry is file not found when its parent folder exists and path not found
    // otherwise, the same split the other calls make.
    return fail<std::uint32_t>(fs::is_directory(host.parent_path()) ? err::kFileNotFound : err::kPathNotFound);
  }
  return Result<std::uint32_t>::ok(attributes_of(*p, host));
}

SysError SimFiles::set_attributes(const std::u16string& path, std::uint32_t attributes) {
  auto p = resolve(path);
  if (!p) return p.error();
  const fs::path host = host_path(*p);
  if (!fs::exists(host)) return fs::is_directory(host.parent_path()) ? err::kFileNotFound : err::kPathNotFound;
  // The directory and normal bits are never stored, because directory follows the host in
  // attributes_of. A value with nothing left is stored as normal. Example: normal | readonly
  // stores readonly, and normal alone stores normal, which, being non-zero, also stops the archive
  // default.
  std::uint32_t a = attributes & ~(attr::kDirectory | attr::kNormal);
  machine_.meta().edit(p->key()).attributes = a ? a : attr::kNormal;
  machine_.meta().save();
  return err::kSuccess;
}

Result<FileTimes> SimFiles::times(const std::u16string& path) {
  auto p = resolve(path);
  if (!p) return fail<FileTimes>(p.error());
  const fs::path host = host_path(*p);
  if (!fs::exists(host)) return fail<FileTimes>(err::kFileNotFound);
  return Result<FileTimes>::ok(times_of(*p, host));
}

SysError SimFiles::set_times(const std::u16string& path, const FileTimes& times) {
  auto p = resolve(path);
  if (!p) return p.error();
  const fs::path host = host_path(*p);
  if (!fs::exists(host)) return err::kFileNotFound;
  if (is_locked(*p)) return err::kSharingViolation;
  // A zero field keeps the current effective time instead of clearing it, so the stored entry ends
  // with all three times set.
  FileTimes now = times_of(*p, host);
  FileMeta& meta = machine_.meta().edit(p->key());
  meta.times.creation = times.creation ? times.creation : now.creation;
  meta.times.last_access = times.last_access ? times.last_access : now.last_access;
  meta.times.last_write = times.last_write ? times.last_write : now.last_write;
  // A new last write is also put on the host file, so host-based reads agree; an error there is
  // ignored.
  if (times.last_write) {
    std::error_code ec;
    fs::last_write_time(host, from_file_time(times.last_write), ec);
  }
  machine_.meta().save();
  return err::kSuccess;
}

SysError SimFiles::create_directory(const std::u16string& path) {
  auto p = resolve(path);
  if (!p) return p.error();
  if (p->is_root()) return err::kAlreadyExists;
  const fs::path host = host_path(*p);
  // Existence is tested before the parent folder, so an existing folder reports already exists.
  // Only one level is created.
  if (fs::exists(host)) return err::kAlreadyExists;
  if (!fs::is_directory(host.parent_path())) return err::kPathNotFound;
  std::error_code ec;
  if (!fs::create_directory(host, ec)) return err::kAccessDenied;
  touch_new(*p, true);
  return err::kSuccess;
}

SysError SimFiles::remove_directory(const std::u16string& path) {
  auto p = resolve(path);
  if (!p) return p.error();
  const fs::path host = host_path(*p);
  if (!fs::exists(host)) return fs::is_directory(host.parent_path()) ? err::kFileNotFound : err::kPathNotFound;
  if (!fs::is_directory(host)) return 267;  // ERROR_DIRECTORY
  if (p->is_root()) return err::kAccessDenied;
  if (attributes_of(*p, host) & attr::kReadOnly) return err::kAccessDenied;
  if (!fs::is_empty(host)) return err::kDirNotEmpty;
  std::error_code ec;
  fs::remove(host, ec);
  if (ec) return err::kAccessDenied;
  // The metadata of the folder's key and everything below it is dropped only after the host
  // removal has succeeded.
  machine_.meta().remove_tree(p->key());
  machine_.meta().save();
  return err::kSuccess;
}

SysError SimFiles::delete_file(const std::u16string& path) {
  auto p = resolve(path);
  if (!p) return p.error();
  const fs::path host = host_path(*p);
  if (!fs::exists(host)) return fs::is_directory(host.parent_path()) ? err::kFileNotFound : err::kPathNotFound;
  if (fs::is_directory(host)) return err::kAccessDenied;
  if (attributes_of(*p, host) & attr::kReadOnly) return err::kAccessDenied;
  if (is_locked(*p)) return err::kSharingViolation;
  // Measured before removal so the drive can be given the space back.
  const std::int64_t size = host_file_size(host);
  std::error_code ec;
  fs::remove(host, ec);
  if (ec) return err::kAccessDenied;
  machine_.take_space(p->drive, -size);
  machine_.meta().remove_tree(p->key());
  machine_.meta().save();
  return err::kSuccess;
}

// Reads any existing list with multi_sz_strings, or starts an empty one when there is no value,
// and appends one pair. The value is always written to the 64-bit view.
SysError SimFiles::schedule_at_restart(const WinPath& from, const WinPath* to, bool replace) {
  // As Windows records it: pairs of "\??\source" and "\??\target" (or ""
  // to delete; "!" in front when the target may be replaced).
  const RegKeyPath key{RegRoot::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager", RegView::k64};
  std::vector<std::u16string> list;
  if (auto value = machine_.registry().get_value(key, u"PendingFileRenameOperations")) {
    list = multi_sz_strings(value->data);
  }
  list.push_back(u"\\??\\" + from.text());
  list.push_back(to ? (replace ? u"!" : u"") + (u"\\??\\" + to->text()) : u"");
  return machine_.registry().set_value(key, u"PendingFileRenameOperations",
                                       RegValue{regtype::kMultiSz, multi_sz_bytes(list)});
}

SysError SimFiles::move_file(const std::u16string& from, const std::u16string& to, std::uint32_t flags) {
  auto src = resolve(from);
  if (!src) return src.error();
  const bool replace = flags & move_flags::kReplaceExisting;
  if (flags & move_flags::kDelayUntilReboot) {
    // A delayed move only records the pair; no existence, lock or space checks are made then.
    if (to.empty()) return schedule_at_restart(*src, nullptr, false);
    auto dst = resolve(to);
    if (!dst) return dst.error();
    return schedule_at_restart(*src, &*dst, replace);
  }
  if (to.empty()) return err::kInvalidParameter;
  auto dst = resolve(to);
  if (!dst) return dst.error();
  const fs::path host_from = host_path(*src);
  if (!fs::exists(host_from)) return fs::is_directory(host_from.parent_path()) ? err::kFileNotFound : err::kPathNotFound;
  if (is_locked(*src)) return err::kSharingViolation;
  const bool is_dir = fs::is_directory(host_from);
  // Only files may change drive.
  if (is_dir && src->drive != dst->drive) return kNotSameDevice;
  fs::path host_to = host_path(*dst);
  if (!fs::is_directory(host_to.parent_path())) return err::kPathNotFound;
  // The same key means the same entry, perhaps in other case. It is renamed in place and not
  // treated as an existing target.
  const bool same = src->key() == dst->key();
  if (fs::exists(host_to) && !same) {
    // An existing target fails with already exists unless replacing is asked for. Replacing fails
    // with access denied when either side is a folder.
    if (!replace || is_dir || fs::is_directory(host_to)) return replace ? err::kAccessDenied : err::kAlreadyExists;
    if (attributes_of(*dst, host_to) & attr::kReadOnly) return err::kAccessDenied;
    if (is_locked(*dst)) return err::kSharingViolation;
  }
  // For a change of case host_path would find the existing entry again, so the last part is
  // rebuilt as written and rename applies the new case.
  if (same) host_to = host_to.parent_path() / support::utf16_to_utf8(dst->parts.back());  // a change of case
  // A replaced file gives its space back; a file that changes drives takes
  // the new drive's space and gives the old one's back.
  const std::int64_t moved = same ? 0 : host_file_size(host_from);
  const std::int64_t replaced = same ? 0 : host_file_size(host_to);
  // Across drives the target drive is charged the moved size less what the replaced file frees,
  // before the rename, so a full drive fails with nothing moved. Example: moving 300 bytes onto
  // another drive over a 100-byte file takes 200 there, and then the source drive gets 300 back.
  // On one drive only the replaced file's size comes back.
  if (src->drive != dst->drive && !machine_.take_space(dst->drive, moved - replaced)) return kDiskFull;
  std::error_code ec;
  fs::rename(host_from, host_to, ec);
  if (ec) return err::kAccessDenied;
  if (src->drive != dst->drive) {
    machine_.take_space(src->drive, -moved);
  } else {
    machine_.take_space(dst->drive, -replaced);
  }
  machine_.meta().remove_tree(dst->key());
  machine_.meta().move_tree(src->key(), dst->key());
  machine_.meta().save();
  return err::kSuccess;
}

SysError SimFiles::copy_file(const std::u16string& from, const std::u16string& to, bool fail_if_exists) {
  auto src = resolve(from);
  if (!src) return src.error();
  auto dst = resolve(to);
  if (!dst) return dst.error();
  const fs::path host_from = host_path(*src);
  if (!fs::exists(host_from)) return err::kFileNotFound;
  if (fs::is_directory(host_from)) return err::kAccessDenied;
  // Locks are checked on both sides. An absent source is always file not found, without the
  // path-not-found split.
  if (is_locked(*src) || is_locked(*dst)) return err::kSharingViolation;
  const fs::path host_to = host_path(*dst);
  if (!fs::is_directory(host_to.parent_path())) return err::kPathNotFound;
  if (fs::exists(host_to)) {
    if (fail_if_exists) return err::kFileExists;
    if (fs::is_directory(host_to) || (attributes_of(*dst, host_to) & attr::kReadOnly)) return err::kAccessDenied;
  }
  // The target drive is charged only the difference, so copying over a larger file gives space
  // back. Example: 500 bytes over a 200-byte file takes 300; to a new path it takes 500.
  const std::int64_t growth = host_file_size(host_from) - host_file_size(host_to);
  if (!machine_.take_space(dst->drive, growth)) return kDiskFull;
  std::error_code ec;
  fs::copy_file(host_from, host_to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    // Gives back the charge when the host copy fails.
    machine_.take_space(dst->drive, -growth);
    return err::kAccessDenied;
  }
  // The copy keeps the attributes and the modification time of the source.
  const FileTimes t = times_of(*src, host_from);
  FileMeta& meta = machine_.meta().edit(dst->key());
  meta.attributes = attributes_of(*src, host_from) | attr::kArchive;
  // The copy's creation and last access are now, its last write is the source's, and its
  // attributes are the source's plus archive.
  meta.times = FileTimes{machine_.clock().now_utc(), machine_.clock().now_utc(), t.last_write};
  fs::last_write_time(host_to, from_file_time(t.last_write), ec);
  machine_.meta().save();
  return err::kSuccess;
}

Result<std::vector<FindEntry>> SimFiles::find(const std::u16string& pattern) {
  using R = Result<std::vector<FindEntry>>;
  // The last component may hold wildcards, which no path may: it is taken
  // off before the folder is read.
  const std::size_t slash = pattern.find_last_of(u"\\/");
  // Splits at the last slash, either kind. With no slash, the folder is "." and the whole pattern
  // is the mask.
  const std::u16string mask = slash == std::u16string::npos ? pattern : pattern.substr(slash + 1);
  std::u16string folder_text = slash == std::u16string::npos ? u"." : pattern.substr(0, slash + 1);
  // A pattern ending in a slash, or naming only "." or "..", has nothing to match.
  if (mask.empty() || mask == u"." || mask == u"..") return R::fail(err::kFileNotFound);
  auto p = resolve(folder_text);
  if (!p) return R::fail(p.error());
  const WinPath folder = *p;
  const fs::path host = host_path(folder);
  if (!fs::is_directory(host)) return R::fail(err::kPathNotFound);

  std::vector<FindEntry> entries;
  auto add = [&](const std::u16string& name, const WinPath& path, const fs::path& host_entry) {
    if (!wildcard_match(mask, name)) return;
    FindEntry entry;
    entry.name = name;
    entry.attributes = attributes_of(path, host_entry);
    std::error_code ec;
    entry.size = fs::is_directory(host_entry) ? 0 : fs::file_size(host_entry, ec);
    const FileTimes t = times_of(path, host_entry);
    entry.creation_time = t.creation;
    entry.last_access_time = t.last_access;
    entry.last_write_time = t.last_write;
    entries.push_back(std::move(entry));
  };
  // Below a root, "." and ".." come first, and ".." is described by the parent folder; both are
  // still filtered by the mask.
  if (!folder.is_root()) {
    add(u".", folder, host);
    add(u"..", folder.parent(), host.parent_path());
  }
  std::vector<fs::path> children;
  std::error_code ec;
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
  // Sorted by host path, so names come in the host's byte order, not a case-insensitive order. A
  // listing error stops the loop quietly.
  std::sort(children.begin(), children.end());
  for (const auto& child : children) {
    WinPath path = folder;
    path.parts.push_back(name_of(child));
    add(path.parts.back(), path, child);
  }
  // No match at all, counting "." and "..", fails as file not found.
  if (entries.empty()) return R::fail(err::kFileNotFound);
  return R::ok(std::move(entries));
}

std::u16string SimFiles::temp_path() {
  auto temp = machine_.shell().environment_variable(u"TEMP");
  // TEMP from the simulated shell wins, even when empty; otherwise the Windows folder's Temp is
  // used. A backslash is always added at the end, so an empty TEMP gives "\".
  std::u16string path = temp ? *temp : machine_.windows_folder() + u"\\Temp";
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return path;
}

Result<std::u16string> SimFiles::temp_file_name(const std::u16string& folder, const std::u16string& prefix) {
  auto p = resolve(folder);
  if (!p) return Result<std::u16string>::fail(p.error());
  if (!fs::is_directory(host_path(*p))) return Result<std::u16string>::fail(267);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  // The counter is kept across calls, wraps at 16 bits and skips 0, and names that exist already
  // are skipped. Each name is at most three characters of the prefix, the counter in upper-case
  // hex without leading zeros, and ".tmp": prefix "abcd" with counter 0x1F gives "abc1F.tmp".
  // After 0xFFFF attempts the call fails with 80.
  for (int attempt = 0; attempt < 0xFFFF; ++attempt) {
    std::uint32_t n = ++temp_counter_ & 0xFFFF;
    if (n == 0) continue;
    std::u16string name = prefix.substr(0, 3);
    std::u16string hex;
    while (n) hex.insert(hex.begin(), kHex[n & 0xF]), n >>= 4;
    WinPath file = *p;
    file.parts.push_back(name + hex + u".tmp");
    if (fs::exists(host_path(file))) continue;
    // The file is created empty to claim the name; the returned handle is dropped at once, which
    // closes it.
    auto created = open(file.text(), OpenMode::kCreateAlways);
    if (!created) return Result<std::u16string>::fail(created.error());
    return Result<std::u16string>::ok(file.text());
  }
  return Result<std::u16string>::fail(80);
}

Result<std::u16string> SimFiles::short_path(const std::u16string& path) {
  // The machine has no 8.3 names; the long path stands for the short one.
  auto p = parse_win_path(path, current_folder);
  if (!p) return Result<std::u16string>::fail(p.error());
  // The path must exist. attributes resolves it with redirection, but the text returned is the
  // plain parse.
  auto a = attributes(path);
  if (!a) return Result<std::u16string>::fail(a.error());
  return Result<std::u16string>::ok(p->text());
}

Result<std::u16string> SimFiles::full_path(const std::u16string& path) {
  auto p = parse_win_path(path, current_folder);
  if (!p) return Result<std::u16string>::fail(p.error());
  std::u16string text = p->text();
  // Neither checks existence nor redirects. A trailing slash in the input is kept as one
  // backslash, except on a root.
  if (!path.empty() && (path.back() == u'\\' || path.back() == u'/') && !p->is_root()) text += u'\\';
  return Result<std::u16string>::ok(text);
}

DriveType SimFiles::drive_type(const std::u16string& root) {
  auto p = parse_win_path(root, current_folder);
  // An unreadable path or an absent drive gives no-root-dir; otherwise drive_exists has made the
  // at() lookup succeed.
  if (!p || !drive_exists(p->drive)) return DriveType::kNoRootDir;
  return machine_.config().drives.at(static_cast<char>(p->drive)).type;
}

Result<Files::FreeSpace> SimFiles::free_space(const std::u16string& root) {
  auto p = parse_win_path(root, current_folder);
  if (!p || !drive_exists(p->drive)) return Result<FreeSpace>::fail(kInvalidDrive);
  const DriveConfig& drive = machine_.config().drives.at(static_cast<char>(p->drive));
  // A CD-ROM with a total of 0 fails with 21, as volume_flags does. Otherwise the configured byte
  // counts are reported with 4096-byte clusters.
  if (drive.type == DriveType::kCdRom && drive.total_bytes == 0) return Result<FreeSpace>::fail(21);
  return Result<FreeSpace>::ok(FreeSpace{drive.free_bytes, drive.total_bytes, 4096});
}

Result<std::uint32_t> SimFiles::volume_flags(const std::u16string& root) {
  auto p = parse_win_path(root, current_folder);
  if (!p || !drive_exists(p->drive)) return Result<std::uint32_t>::fail(kInvalidDrive);
  const DriveConfig& drive = machine_.config().drives.at(static_cast<char>(p->drive));
  // A CD-ROM drive without a disc has no volume to describe.
  if (drive.type == DriveType::kCdRom && drive.total_bytes == 0) return Result<std::uint32_t>::fail(21);
  // Only the read-only flag is reported.
  return Result<std::uint32_t>::ok(drive.read_only ? volume::kReadOnlyVolume : 0);
}

SysError SimFiles::grant_users_modify(const std::u16string& folder) {
  auto a = attributes(folder);
  if (!a) return a.error();
  // A file is refused. No rights change anywhere; the call only logs the event.
  if ((*a & attr::kDirectory) == 0) return err::kInvalidParameter;
  machine_.processes().log_event(u"rights granted to users: " + folder);
  return err::kSuccess;
}

Result<std::u16string> SimFiles::file_version(const std::u16string& path) {
  using R = Result<std::u16string>;
  auto p = resolve(path);
  if (!p) return R::fail(p.error());
  const fs::path host = host_path(*p);
  if (!fs::exists(host)) return R::fail(fs::is_directory(host.parent_path()) ? err::kFileNotFound : err::kPathNotFound);
  if (fs::is_directory(host)) return R::fail(err::kAccessDenied);
  // The lock list is not asked: a program or library in use is mapped for
  // reading, and Windows' version API still reads its resources.
  std::ifstream in(host, std::ios::binary);
  if (!in) return R::fail(err::kAccessDenied);
  // Reads the whole file into memory for pe_file_version. A read error after opening fails as
  // access denied.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return R::fail(err::kAccessDenied);
  return R::ok(support::pe_file_version(bytes));
}

}  // namespace hs::platform::sim
