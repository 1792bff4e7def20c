// This process and the programs it starts.
#include <windows.h>

#include <ole2.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/win32/wide.h"
#include "platform/win32/win32_services.h"

namespace hs::platform::win32 {

namespace {

// Owns the process and main-thread handles that CreateProcessW returned and closes both on
// destruction, so copying is deleted to keep a single owner per handle pair.
class Win32Process final : public Process {
 public:
  Win32Process(HANDLE process, HANDLE thread) : process_(process), thread_(thread) {}
  ~Win32Process() override {
    CloseHandle(thread_);
    CloseHandle(process_);
  }
  Win32Process(const Win32Process&) = delete;
  Win32Process& operator=(const Win32Process&) = delete;

  bool wait(int milliseconds) override {
    // A negative wait means no limit: -1 becomes INFINITE, while 5000 stays 5000; wait_pumping
    // keeps this thread's window messages moving while the child runs.
    return wait_pumping(process_, milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds));
  }

  std::uint32_t exit_code() override {
    DWORD code = STILL_ACTIVE;
    // A failed query reports STILL_ACTIVE, the same value a running process gives.
    if (!GetExitCodeProcess(process_, &code)) return STILL_ACTIVE;
    return code;
  }

 private:
  HANDLE process_;
  HANDLE thread_;
};

}  // namespace

Win32Processes::~Win32Processes() {
  // Each mutex handle kept by take_named_mutex is closed here and not before.
  for (HANDLE mutex : held_mutexes_) CloseHandle(mutex);
}

std::u16string Win32Processes::command_line() { return from_wide(GetCommandLineW()); }

std::u16string Win32Processes::module_path() {
  // The engine reads its path into 1024 characters and the terminator. A
  // longer path comes back cut (GetModuleFileNameW then returns the buffer
  // size) and counts as not read: the start-up stops with "Error code 1".
  constexpr DWORD kCapacity = kLongestModulePath + 1;
  std::wstring buffer(kCapacity, L'\0');
  const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), kCapacity);
  // A result of 0 is a failure, and a result of kCapacity (1025) means the path was cut; both give
  // an empty string.
  if (got == 0 || got >= kCapacity) return u"";
  return from_wide(buffer.data(), got);
}

std::optional<std::span<const std::uint8_t>> Win32Processes::mapped_section(std::uint32_t virtual_address,
                                                                            std::uint32_t size_of_raw_data) {
  // The headers of the running image are mapped at its base, exactly as
  // the loader accepted them.
  const auto* base = reinterpret_cast<const std::uint8_t*>(GetModuleHandleW(nullptr));
  if (!base) return std::nullopt;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // e_lfanew is the offset from the image base to the NT headers; the section table follows the
  // optional header, whose size the file header records.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
      reinterpret_cast<const std::uint8_t*>(&nt->OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
    const IMAGE_SECTION_HEADER& section = sections[i];
    // Sections are matched by their exact start address, so an address inside a section but not at
    // its start finds nothing.
    if (section.VirtualAddress != virtual_address) continue;
    // The loader maps VirtualSize bytes (SizeOfRawData when that is 0) and
    // fills them from at most SizeOfRawData bytes of the file.
    const DWORD mapped = section.Misc.VirtualSize != 0 ? section.Misc.VirtualSize : section.SizeOfRawData;
    // For example, VirtualSize 0x1200, SizeOfRawData 0x1400 and a request of 0x2000 give 0x1200
    // bytes, so the span covers neither more than the file filled nor more than the caller asked
    // for.
    const DWORD length = std::min<DWORD>({mapped, section.SizeOfRawData, size_of_raw_data});
    return std::span<const std::uint8_t>(base + virtual_address, length);
  }
  return std::nullopt;
}

// Any success code counts, including S_FALSE when OLE is already set up on this thread; each
// success is to be paired with uninitialize_com.
bool Win32Processes::initialize_com() { return SUCCEEDED(OleInitialize(nullptr)); }

void Win32Processes::uninitialize_com() { OleUninitialize(); }

SysError Win32Processes::enable_privilege(const std::u16string& name) {
  HANDLE token = nullptr;
  // The open failure is returned at once; from here on the token is closed on every path.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return GetLastError();
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  SysError error = 0;
  if (!LookupPrivilegeValueW(nullptr, wide(name), &privileges.Privileges[0].Luid)) {
    error = GetLastError();
  } else {
    // AdjustTokenPrivileges succeeds without enabling a privilege the
    // account does not hold; GetLastError then says ERROR_NOT_ALL_ASSIGNED.
    SetLastError(0);
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) || GetLastError() != 0)
      error = GetLastError();
  }
  CloseHandle(token);
  return error;
}

SysError Win32Processes::disable_privilege(const std::u16string& name) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return GetLastError();
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = 0;
  SysError error = 0;
  // Only a failed lookup or a FALSE return counts as an error here; the last error after a
  // successful adjust is not read.
  if (!LookupPrivilegeValueW(nullptr, wide(name), &privileges.Privileges[0].Luid) ||
      !AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) {
    error = GetLastError();
  }
  CloseHandle(token);
  return error;
}

bool Win32Processes::is_admin() {
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  // Builds the SID of the built-in Administrators group from two sub-authorities, the builtin
  // domain and the admins alias.
  if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  // A null token makes the check use the calling thread's token; a failed check counts as not a
  // member.
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

SysError Win32Processes::restart_windows() {
  constexpr DWORD kReason = SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION;
  // EWX_FORCEIFHUNG ends programs that do not answer, and the reason marks the restart as planned
  // for an application installation; success means only that the restart was started.
  return ExitWindowsEx(EWX_REBOOT | EWX_FORCEIFHUNG, kReason) ? 0 : last_error();
}

std::uint32_t Win32Processes::current_process_id() { return GetCurrentProcessId(); }

SysError Win32Processes::terminate_other_process(std::uint32_t process_id) {
  // Opening fails when access is refused or no process has that id; the process that is opened is
  // ended with exit code 0, and the handle is closed either way.
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, process_id);
  if (!process) return last_error();
  const SysError error = TerminateProcess(process, 0) ? 0 : last_error();
  CloseHandle(process);
  return error;
}

namespace {

// The crash handler that the unhandled-exception filter calls. The filter
// has no context argument, so the handler is kept here for the process.
std::function<void(const CrashInfo&)>& crash_handler() {
  // A function-local static is built on first use, so it exists before the filter can run.
  static std::function<void(const CrashInfo&)> handler;
  return handler;
}

std::u16string module_name_at(const void* address) {
  HMODULE module = nullptr;
  // UNCHANGED_REFCOUNT finds the module that contains the address without holding it loaded; an
  // address outside every module gives an empty name.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return u"";
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut, so it is dropped; otherwise only the part after
  // the last slash or backslash is kept, so C:\app\core.dll gives core.dll.
  std::u16string name = from_wide(path, length < MAX_PATH ? length : 0);
  const std::size_t slash = name.find_last_of(u"\\/");
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

LONG WINAPI unhandled_exception(EXCEPTION_POINTERS* pointers) {
  // Set by the first crash and never reset, so the handler runs at most once per process.
  static LONG entered = 0;
  // A crash inside the crash handler ends the process at once.
  if (InterlockedExchange(&entered, 1) != 0 || !crash_handler()) return EXCEPTION_EXECUTE_HANDLER;
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  CrashInfo crash;
  crash.code = record.ExceptionCode;
  crash.address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
  crash.module = module_name_at(record.ExceptionAddress);
  // For an access violation, the first parameter is 1 for a write, and the second is the address
  // that could not be reached.
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
    crash.write = record.ExceptionInformation[0] == 1;
    crash.memory_address = record.ExceptionInformation[1];
  }
  crash_handler()(crash);
  // Returning EXCEPTION_EXECUTE_HANDLER from the unhandled-exception filter ends the process once
  // the handler returns.
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void Win32Processes::set_crash_handler(std::function<void(const CrashInfo&)> handler) {
  crash_handler() = std::move(handler);
  // The handler is stored before the filter is installed, so a crash in between still finds it; a
  // later call replaces the handler.
  SetUnhandledExceptionFilter(unhandled_exception);
}

void Win32Processes::exit_process(int code) { ExitProcess(static_cast<UINT>(code)); }

void Win32Processes::terminate_process(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));  // not reached: TerminateProcess on the own process does not return
}

MutexTake Win32Processes::take_named_mutex(const std::u16string& name) {
  // CreateMutexW opens the mutex when the name exists already; initial ownership is not asked for,
  // so ownership comes only from the zero-timeout wait that follows.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(name));
  if (!mutex) return MutexTake::kFailed;
  switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
      held_mutexes_.push_back(mutex);
      return MutexTake::kTaken;
    // An abandoned mutex is still owned after the wait, because its previous owner ended without
    // releasing it, so the handle is kept as for a normal take but reported apart.
    case WAIT_ABANDONED:
      held_mutexes_.push_back(mutex);
      return MutexTake::kAbandoned;
    // Another holder has the mutex; the handle is closed so that a failed take keeps nothing open.
    case WAIT_TIMEOUT:
      CloseHandle(mutex);
      return MutexTake::kBusy;
    default:
      CloseHandle(mutex);
      return MutexTake::kFailed;
  }
}

Result<std::unique_ptr<Process>> Win32Processes::start(const std::u16string& command_line,
                                                        const std::u16string& working_folder, int show_mode) {
  // CreateProcessW may write into the command line it is given.
  std::wstring mutable_line(reinterpret_cast<const wchar_t*>(command_line.c_str()), command_line.size());
  // The explicit terminator ends the writable copy that CreateProcessW receives.
  mutable_line.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  // STARTF_USESHOWWINDOW makes the child's first ShowWindow use show_mode.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show_mode);
  PROCESS_INFORMATION info = {};
  // No handles are inherited, and with a null application name the program is taken from the start
  // of the command line.
  if (!CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, FALSE, 0, nullptr, wide_or_null(working_folder),
                      &startup, &info))
    return Result<std::unique_ptr<Process>>::fail(last_error());
  // Both handles pass to the Win32Process, which closes them.
  return Result<std::unique_ptr<Process>>::ok(std::make_unique<Win32Process>(info.hProcess, info.hThread));
}

SysError Win32Processes::shell_execute(const std::u16string& verb, const std::u16string& file,
                                       const std::u16string& parameters, const std::u16string& folder,
                                       int show_mode) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // NO_UI keeps error dialogs from showing, and NOASYNC makes the call finish its work before
  // returning.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = wide_or_null(verb);
  info.lpFile = wide(file);
  info.lpParameters = wide_or_null(parameters);
  info.lpDirectory = wide_or_null(folder);
  info.nShow = show_mode;
  return ShellExecuteExW(&info) ? err::kSuccess : last_error();
}

}  // namespace hs::platform::win32
