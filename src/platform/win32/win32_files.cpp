// Files and folders through the Windows file API.
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/library_loading.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_services.h"
// After <windows.h> (win32_services.h), which WIN32_LEAN_AND_MEAN keeps
// from bringing the version API's declarations.
#include <winver.h>
#include "support/version_resource.h"

namespace hs::platform::win32 {

namespace {

// Provides the file service on Windows. Each method converts its UTF-16 paths with wide(), calls
// one Win32 function and turns a FALSE or invalid-handle result into last_error(), returned as a
// bare SysError or inside a Result. open() hands out a Win32File that owns its handle and closes
// it when destroyed; its reads and writes loop in chunks because the API takes DWORD counts.
// FILETIME structures are packed into the 64-bit FileTime and split back, high half first. The
// version API is bound from version.dll on first use, and every later file_version call shares
// that one binding.
FileTime to_file_time(const FILETIME& t) {
  return (static_cast<FileTime>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Inverse of to_file_time: the low 32 bits go to dwLowDateTime and the high 32 bits to
// dwHighDateTime, so 0x100000002 becomes high 1 and low 2.
FILETIME to_filetime(FileTime t) {
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFFu);
  out.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return out;
}

// Gives 0 on success, else the thread's last error, so it must be evaluated straight after the
// call whose result it checks, before any other Win32 call can overwrite that error.
SysError result_of(BOOL ok) { return ok ? err::kSuccess : last_error(); }

// Owns one handle from CreateFileW; copying is deleted so that the destructor closes the handle
// exactly once.
class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  // Loops because ReadFile may return fewer bytes than asked. A successful zero-byte read means
  // end of file, so a total below size tells the caller the file ended early rather than that an
  // error occurred.
  Result<std::size_t> read(void* buffer, std::size_t size) override {
    std::size_t total = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (total < size) {
      // Each request is capped at 1 GiB to fit the DWORD count; a request of 3 GiB plus 5 bytes
      // takes four calls: three of 1 GiB and one of 5 bytes.
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - total, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(handle_, out + total, chunk, &got, nullptr)) return Result<std::size_t>::fail(last_error());
      if (got == 0) break;  // end of file
      total += got;
    }
    return Result<std::size_t>::ok(total);
  }

  Result<std::size_t> write(const void* buffer, std::size_t size) override {
    std::size_t total = 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (total < size) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - total, 1u << 30));
      DWORD put = 0;
      if (!WriteFile(handle_, in + total, chunk, &put, nullptr)) return Result<std::size_t>::fail(last_error());
      // A successful write of zero bytes would otherwise repeat forever; it is reported as
      // ERROR_WRITE_FAULT instead.
      if (put == 0) return Result<std::size_t>::fail(ERROR_WRITE_FAULT);
      total += put;
    }
    return Result<std::size_t>::ok(total);
  }

  // Moves to an absolute offset from the start of the file and returns the position the system
  // reports afterwards.
  Result<std::uint64_t> seek(std::uint64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    LARGE_INTEGER now;
    if (!SetFilePointerEx(handle_, to, &now, FILE_BEGIN)) return Result<std::uint64_t>::fail(last_error());
    return Result<std::uint64_t>::ok(static_cast<std::uint64_t>(now.QuadPart));
  }

  // A zero-distance move relative to the current position reads the file pointer without changing
  // it.
  Result<std::uint64_t> position() override {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER now;
    if (!SetFilePointerEx(handle_, zero, &now, FILE_CURRENT)) return Result<std::uint64_t>::fail(last_error());
    return Result<std::uint64_t>::ok(static_cast<std::uint64_t>(now.QuadPart));
  }

  Result<std::uint64_t> size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) return Result<std::uint64_t>::fail(last_error());
    return Result<std::uint64_t>::ok(static_cast<std::uint64_t>(size.QuadPart));
  }

  // The file ends where the file pointer stands, shorter or longer than before; seek first to
  // choose the new length.
  SysError truncate() override { return result_of(SetEndOfFile(handle_)); }

 private:
  HANDLE handle_;
};

}  // namespace

// kRead opens an existing file read-only and lets others read and write it meanwhile; kReadWrite
// opens an existing file for reading and writing while others may only read; kCreateAlways creates
// the file or empties an existing one; kOpenAlways opens the file or creates it when missing. The
// first two fail on a missing file.
Result<std::unique_ptr<File>> Win32Files::open(const std::u16string& path, OpenMode mode) {
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::kRead:
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case OpenMode::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    case OpenMode::kCreateAlways:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case OpenMode::kOpenAlways:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
  }
  HANDLE handle = CreateFileW(wide(path), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Result<std::unique_ptr<File>>::fail(last_error());
  return Result<std::unique_ptr<File>>::ok(std::make_unique<Win32File>(handle));
}

// INVALID_FILE_ATTRIBUTES is the all-ones failure marker, so it is turned into the error and never
// returned as a value.
Result<std::uint32_t> Win32Files::attributes(const std::u16string& path) {
  DWORD value = GetFileAttributesW(wide(path));
  if (value == INVALID_FILE_ATTRIBUTES) return Result<std::uint32_t>::fail(last_error());
  return Result<std::uint32_t>::ok(value);
}

SysError Win32Files::set_attributes(const std::u16string& path, std::uint32_t attributes) {
  return result_of(SetFileAttributesW(wide(path), attributes));
}

// Reads the three times by path, without opening the file.
Result<FileTimes> Win32Files::times(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data)) return Result<FileTimes>::fail(last_error());
  FileTimes out;
  out.creation = to_file_time(data.ftCreationTime);
  out.last_access = to_file_time(data.ftLastAccessTime);
  out.last_write = to_file_time(data.ftLastWriteTime);
  return Result<FileTimes>::ok(out);
}

// A FileTime of 0 ("not set") is passed as null, so the file keeps that time unchanged; only the
// non-zero times are written.
SysError Win32Files::set_times(const std::u16string& path, const FileTimes& times) {
  // Backup semantics let the same call open folders.
  HANDLE handle = CreateFileW(wide(path), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  FILETIME creation = to_filetime(times.creation);
  FILETIME access = to_filetime(times.last_access);
  FILETIME write = to_filetime(times.last_write);
  BOOL ok = SetFileTime(handle, times.creation ? &creation : nullptr, times.last_access ? &access : nullptr,
                        times.last_write ? &write : nullptr);
  // The error is taken before CloseHandle, which could otherwise replace the thread's last error.
  SysError error = result_of(ok);
  CloseHandle(handle);
  return error;
}

SysError Win32Files::create_directory(const std::u16string& path) {
  return result_of(CreateDirectoryW(wide(path), nullptr));
}

SysError Win32Files::remove_directory(const std::u16string& path) { return result_of(RemoveDirectoryW(wide(path))); }

SysError Win32Files::delete_file(const std::u16string& path) { return result_of(DeleteFileW(wide(path))); }

// Only the three known flags are translated, bit by bit; any other bits are ignored.
SysError Win32Files::move_file(const std::u16string& from, const std::u16string& to, std::uint32_t flags) {
  DWORD native = 0;
  if (flags & move_flags::kReplaceExisting) native |= MOVEFILE_REPLACE_EXISTING;
  if (flags & move_flags::kCopyAllowed) native |= MOVEFILE_COPY_ALLOWED;
  if (flags & move_flags::kDelayUntilReboot) native |= MOVEFILE_DELAY_UNTIL_REBOOT;
  return result_of(MoveFileExW(wide(from), wide_or_null(to), native));
}

// With fail_if_exists an existing target is an error; without it, the target is overwritten.
SysError Win32Files::copy_file(const std::u16string& from, const std::u16string& to, bool fail_if_exists) {
  return result_of(CopyFileW(wide(from), wide(to), fail_if_exists ? TRUE : FALSE));
}

// A failing FindFirstFileW fails the whole call, so a pattern that matches nothing gives an error,
// not an empty list. Entries come in the order the system enumerates them.
Result<std::vector<FindEntry>> Win32Files::find(const std::u16string& pattern) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(wide(pattern), &data);
  if (search == INVALID_HANDLE_VALUE) return Result<std::vector<FindEntry>>::fail(last_error());
  std::vector<FindEntry> entries;
  do {
    FindEntry entry;
    entry.name = from_wide(data.cFileName);
    entry.attributes = data.dwFileAttributes;
    // The 64-bit size is joined from its high and low DWORD halves.
    entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.creation_time = to_file_time(data.ftCreationTime);
    entry.last_access_time = to_file_time(data.ftLastAccessTime);
    entry.last_write_time = to_file_time(data.ftLastWriteTime);
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &data));
  // The loop ends when FindNextFileW fails. Its error is read before FindClose, and only
  // ERROR_NO_MORE_FILES means the list is complete; any other error discards the entries gathered
  // so far.
  DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return Result<std::vector<FindEntry>>::fail(error);
  return Result<std::vector<FindEntry>>::ok(std::move(entries));
}

std::u16string Win32Files::temp_path() {
  std::u16string out;
  // A failure gives no folder at all, so that the callers' fallbacks apply
  // (never a drive root that would pass for the temporary folder).
  if (!read_growing([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); }, out)) return u"";
  return out;
}

// With a unique number of 0 the system picks the number itself and creates the empty file; the
// buffer has MAX_PATH + 1 characters because the API writes up to MAX_PATH.
Result<std::u16string> Win32Files::temp_file_name(const std::u16string& folder, const std::u16string& prefix) {
  wchar_t buffer[MAX_PATH + 1] = {};
  if (GetTempFileNameW(wide(folder), wide(prefix), 0, buffer) == 0) return Result<std::u16string>::fail(last_error());
  return Result<std::u16string>::ok(from_wide(buffer));
}

Result<std::u16string> Win32Files::short_path(const std::u16string& path) {
  std::u16string out;
  if (!read_growing([&](wchar_t* b, DWORD n) { return GetShortPathNameW(wide(path), b, n); }, out))
    return Result<std::u16string>::fail(last_error());
  return Result<std::u16string>::ok(out);
}

Result<std::u16string> Win32Files::full_path(const std::u16string& path) {
  std::u16string out;
  if (!read_growing([&](wchar_t* b, DWORD n) { return GetFullPathNameW(wide(path), n, b, nullptr); }, out))
    return Result<std::u16string>::fail(last_error());
  return Result<std::u16string>::ok(out);
}

Result<std::uint32_t> Win32Files::volume_flags(const std::u16string& root) {
  DWORD flags = 0;
  if (!GetVolumeInformationW(wide(root), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    return Result<std::uint32_t>::fail(last_error());
  return Result<std::uint32_t>::ok(flags);
}

// The system's value is cast unchanged, so DriveType must keep Windows' numbering of drive types.
DriveType Win32Files::drive_type(const std::u16string& root) {
  return static_cast<DriveType>(GetDriveTypeW(wide(root)));
}

// free_to_caller honours the caller's disk quota, so it can be smaller than the volume's free
// total. The cluster size comes from a second, older call; if that call fails, cluster_size keeps
// its default and the result still succeeds. For example, 8 sectors of 512 bytes give 4096.
Result<Files::FreeSpace> Win32Files::free_space(const std::u16string& root) {
  ULARGE_INTEGER to_caller, total, free_total;
  if (!GetDiskFreeSpaceExW(wide(root), &to_caller, &total, &free_total)) return Result<FreeSpace>::fail(last_error());
  FreeSpace out;
  out.free_to_caller = to_caller.QuadPart;
  out.total = total.QuadPart;
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  if (GetDiskFreeSpaceW(wide(root), &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters))
    out.cluster_size = sectors_per_cluster * bytes_per_sector;
  return Result<FreeSpace>::ok(out);
}

// Reads the folder's access list, adds one entry granting the built-in Users group read, write,
// execute and delete, inherited by subfolders and files, and writes the merged list back. Every
// allocation is freed on each path, and the error of the first failing step is returned.
SysError Win32Files::grant_users_modify(const std::u16string& folder) {
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The path is a copy: the functions take a non-constant text.
  std::u16string path = folder;
  DWORD error = GetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &old_dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return error;
  // Builds the SID of the built-in Users group: NT authority with two sub-authorities, the
  // built-in domain and the Users alias.
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID users = nullptr;
  if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                &users)) {
    error = last_error();
    LocalFree(descriptor);
    return error;
  }
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
  access.Trustee.ptstrName = static_cast<LPWSTR>(users);
  PACL new_dacl = nullptr;
  // Merges the new entry with the existing ones; old_dacl points into descriptor, which is why
  // descriptor is freed only at the end.
  error = SetEntriesInAclW(1, &access, old_dacl, &new_dacl);
  if (error == ERROR_SUCCESS) {
    error = SetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, new_dacl, nullptr);
  }
  if (new_dacl) LocalFree(new_dacl);
  FreeSid(users);
  LocalFree(descriptor);
  return error;
}

namespace {

// The version API (version.dll), bound at need from the system folder.
struct VersionApi {
  // Null when version.dll or the export is missing; file_version then fails with
  // ERROR_PROC_NOT_FOUND.
  decltype(&::GetFileVersionInfoSizeW) info_size = nullptr;
  decltype(&::GetFileVersionInfoW) info = nullptr;
  decltype(&::VerQueryValueW) query = nullptr;
};

const VersionApi& version_api() {
  // The static is initialised once per process, so a failed binding is remembered and never
  // retried.
  static const VersionApi api = [] {
    VersionApi a;
    a.info_size = bind_system<decltype(&::GetFileVersionInfoSizeW)>(L"version.dll", "GetFileVersionInfoSizeW");
    a.info = bind_system<decltype(&::GetFileVersionInfoW)>(L"version.dll", "GetFileVersionInfoW");
    a.query = bind_system<decltype(&::VerQueryValueW)>(L"version.dll", "VerQueryValueW");
    return a;
  }();
  return api;
}

// Errors of GetFileVersionInfoSizeW that say the file has no version
// resource (or no resources at all, or is no executable image), as opposed
// to a file that cannot be read.
bool means_no_version(DWORD error) {
  // An error of 0 is included because the size call can return 0 without setting any error.
  switch (error) {
    case 0:
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_RESOURCE_DATA_NOT_FOUND:
    case ERROR_RESOURCE_TYPE_NOT_FOUND:
    case ERROR_RESOURCE_NAME_NOT_FOUND:
    case ERROR_RESOURCE_LANG_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

}  // namespace

// An empty text means the file has no version; the call fails only when the version API is unbound
// or the file cannot be read.
Result<std::u16string> Win32Files::file_version(const std::u16string& path) {
  const VersionApi& api = version_api();
  if (!api.info_size || !api.info || !api.query) return Result<std::u16string>::fail(ERROR_PROC_NOT_FOUND);
  DWORD ignored = 0;
  const DWORD size = api.info_size(wide(path), &ignored);
  if (size == 0) {
    const DWORD error = GetLastError();
    if (means_no_version(error)) return Result<std::u16string>::ok(u"");
    return Result<std::u16string>::fail(error);
  }
  std::vector<std::uint8_t> block(size);
  if (!api.info(wide(path), 0, size, block.data())) {
    const DWORD error = GetLastError();
    if (means_no_version(error)) return Result<std::u16string>::ok(u"");
    return Result<std::u16string>::fail(error);
  }
  // The language and code page of the first Translation entry name the
  // string table; the block may also hold data of the API's own behind the
  // resource, so only the API reads it here.
  void* value = nullptr;
  UINT length = 0;
  // A Translation entry is a 16-bit language followed by a 16-bit code page; read as one
  // little-endian number, 0x00020001 gives language 1 and code page 2.
  if (api.query(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && value && length >= 4) {
    std::uint32_t translation = 0;
    std::memcpy(&translation, value, 4);
    const std::u16string key = u"\\StringFileInfo\\" +
                               support::string_table_name(static_cast<std::uint16_t>(translation),
                                                          static_cast<std::uint16_t>(translation >> 16)) +
                               u"\\FileVersion";
    value = nullptr;
    length = 0;
    if (api.query(block.data(), wide(key), &value, &length) && value && length > 0) {
      const auto* text = static_cast<const wchar_t*>(value);
      // The scan stops at the first NUL or at the reported length, whichever comes first, so a
      // value without a terminator is not read past its end.
      std::size_t n = 0;
      while (n < length && text[n] != 0) ++n;
      const std::u16string found = support::normalize_version_text(from_wide(text, n));
      // A value that normalises to empty text falls through to the scan of the string tables
      // below.
      if (!found.empty()) return Result<std::u16string>::ok(found);
    }
  }
  // No Translation, or no FileVersion in the table it names: the first
  // string table that has one, read from the block as the resource holds it.
  return Result<std::u16string>::ok(support::normalize_version_text(support::string_table_file_version(block, u"")));
}

}  // namespace hs::platform::win32
