// A small configurable Windows for the folder-variable and start-up tests:
// every source of a folder query (special and known folders, Shell Folders
// and CurrentVersion values, environment) is a map entry a test can remove.
#pragma once

#include <map>
#include <set>
#include <stdexcept>

#include "platform/system.h"
#include "wizard/backdrop_settings.h"
#include "support/text.h"

namespace hs::testing {

using namespace hs::platform;

// Every fake below runs names, paths, registry keys and folder ids through this before storing or
// looking them up, so lookups ignore case: "c:\x" and "C:\X" find the same entry.
inline std::u16string upper(std::u16string_view s) { return support::to_upper(s); }

// Thrown by exit_process so a test can see the exit code.
struct ExitCalled {
  // The code given to exit_process or terminate_process; throwing it means neither call ever
  // returns to the code under test.
  int code;
};

// Only folders exist in this file system: no file can be opened, listed or given a temp name,
// while writes such as delete, move, copy and set_attributes report success and change nothing.
class FakeFiles : public Files {
 public:
  // Fill this with upper-cased paths, since attributes() and create_directory() compare against
  // upper-cased input.
  std::set<std::u16string> folders;  // upper-cased paths that exist
  // Keys must be upper-case letters: drive_type() upper-cases the root's first character before
  // the lookup, so a lower-case key is never found.
  std::map<char16_t, DriveType> drive_types;
  std::u16string temp = u"C:\\Users\\u\\AppData\\Local\\Temp\\";

  Result<std::unique_ptr<File>> open(const std::u16string&, OpenMode) override {
    return Result<std::unique_ptr<File>>::fail(err::kFileNotFound);
  }
  // Only listed folders answer, with kDirectory alone; every other path, file or folder, fails
  // with kFileNotFound.
  Result<std::uint32_t> attributes(const std::u16string& path) override {
    if (folders.count(upper(path))) return Result<std::uint32_t>::ok(attr::kDirectory);
    return Result<std::uint32_t>::fail(err::kFileNotFound);
  }
  [[nodiscard]] SysError set_attributes(const std::u16string&, std::uint32_t) override { return 0; }
  Result<FileTimes> times(const std::u16string&) override { return Result<FileTimes>::fail(err::kFileNotFound); }
  [[nodiscard]] SysError set_times(const std::u16string&, const FileTimes&) override { return 0; }
  // The parent is not checked, so "C:\A\B" can exist without "C:\A"; creating an existing folder
  // again still returns 0.
  [[nodiscard]] SysError create_directory(const std::u16string& path) override {
    folders.insert(upper(path));
    return 0;
  }
  // Removing a folder that is not listed also returns 0.
  [[nodiscard]] SysError remove_directory(const std::u16string& path) override {
    folders.erase(upper(path));
    return 0;
  }
  [[nodiscard]] SysError delete_file(const std::u16string&) override { return 0; }
  [[nodiscard]] SysError move_file(const std::u16string&, const std::u16string&, std::uint32_t) override { return 0; }
  [[nodiscard]] SysError copy_file(const std::u16string&, const std::u16string&, bool) override { return 0; }
  Result<std::vector<FindEntry>> find(const std::u16string&) override {
    return Result<std::vector<FindEntry>>::fail(err::kFileNotFound);
  }
  std::u16string temp_path() override { return temp; }
  Result<std::u16string> temp_file_name(const std::u16string&, const std::u16string&) override {
    return Result<std::u16string>::fail(err::kAccessDenied);
  }
  // Both short_path and full_path hand the input back unchanged, so relative or 8.3 forms are
  // never resolved here.
  Result<std::u16string> short_path(const std::u16string& p) override { return Result<std::u16string>::ok(p); }
  Result<std::u16string> full_path(const std::u16string& p) override { return Result<std::u16string>::ok(p); }
  [[nodiscard]] SysError grant_users_modify(const std::u16string&) override { return 0; }
  // An empty root gives kNoRootDir; otherwise "d:\" looks up 'D', and an unlisted letter counts as
  // kFixed.
  DriveType drive_type(const std::u16string& root) override {
    if (root.empty()) return DriveType::kNoRootDir;
    auto it = drive_types.find(support::to_upper(root[0]));
    return it == drive_types.end() ? DriveType::kFixed : it->second;
  }
  // Every volume reports a value-initialized FreeSpace and volume flags of 0.
  Result<FreeSpace> free_space(const std::u16string&) override { return Result<FreeSpace>::ok({}); }
  Result<std::uint32_t> volume_flags(const std::u16string&) override { return Result<std::uint32_t>::ok(0); }
  // upper-cased path -> the file's version text ("" for a file without one);
  // a path that is not listed cannot be read.
  std::map<std::u16string, std::u16string> file_versions;
  // A listed path with "" succeeds with an empty version, which differs from an unlisted path,
  // which fails.
  Result<std::u16string> file_version(const std::u16string& path) override {
    auto it = file_versions.find(upper(path));
    if (it == file_versions.end()) return Result<std::u16string>::fail(err::kFileNotFound);
    return Result<std::u16string>::ok(it->second);
  }
};

// Keys live only as exact (root, upper-cased path) entries with no parent/child links, and
// subkeys() and value_names() always return empty lists, whatever is stored.
class FakeRegistry : public Registry {
 public:
  // (root, upper-cased key) -> (upper-cased name -> value)
  std::map<std::pair<RegRoot, std::u16string>, std::map<std::u16string, RegValue>> keys;

  // Stores text as REG_SZ bytes in UTF-16 little-endian order, low byte first, plus a two-byte
  // terminator: u"C:" becomes 0x43 0x00 0x3A 0x00 0x00 0x00. The key is created if absent.
  void set_text(RegRoot root, const std::u16string& key, const std::u16string& name, const std::u16string& text) {
    RegValue v;
    v.type = regtype::kSz;
    for (char16_t c : text) {
      v.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
      v.data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    keys[{root, upper(key)}][upper(name)] = v;
  }
  // A missing key or name is ignored.
  void remove_value(RegRoot root, const std::u16string& key, const std::u16string& name) {
    auto it = keys.find({root, upper(key)});
    if (it != keys.end()) it->second.erase(upper(name));
  }

  // A key created with no values still exists.
  bool key_exists(const RegKeyPath& key) override { return keys.count({key.root, upper(key.subkey)}) != 0; }
  // try_emplace leaves an existing key's values untouched; `created` may be null, and otherwise
  // tells whether the key was new.
  [[nodiscard]] SysError create_key(const RegKeyPath& key, bool* created) override {
    auto [it, inserted] = keys.try_emplace({key.root, upper(key.subkey)});
    if (created) *created = inserted;
    return 0;
  }
  // Keys created open to everyone, as (root, upper-cased key).
  std::set<std::pair<RegRoot, std::u16string>> open_to_everyone;
  // Only keys this call actually made are recorded, so asking again for an existing key records
  // nothing and reports created as false.
  [[nodiscard]] SysError create_key_open_to_everyone(const RegKeyPath& key, bool* created) override {
    bool made = false;
    if (const SysError error = create_key(key, &made)) return error;
    if (made) open_to_everyone.insert({key.root, upper(key.subkey)});
    if (created) *created = made;
    return 0;
  }
  // Only the exact entry goes; entries whose paths lie under it stay, so delete_tree behaves the
  // same as delete_key.
  [[nodiscard]] SysError delete_key(const RegKeyPath& key) override {
    keys.erase({key.root, upper(key.subkey)});
    return 0;
  }
  [[nodiscard]] SysError delete_tree(const RegKeyPath& key) override { return delete_key(key); }
  // A missing key and a missing value name both fail with the same kFileNotFound.
  Result<RegValue> get_value(const RegKeyPath& key, const std::u16string& name) override {
    auto it = keys.find({key.root, upper(key.subkey)});
    if (it == keys.end()) return Result<RegValue>::fail(err::kFileNotFound);
    auto v = it->second.find(upper(name));
    if (v == it->second.end()) return Result<RegValue>::fail(err::kFileNotFound);
    return Result<RegValue>::ok(v->second);
  }
  // Writing to an absent key creates it, unlike a real registry that needs the key first.
  [[nodiscard]] SysError set_value(const RegKeyPath& key, const std::u16string& name, const RegValue& value) override {
    keys[{key.root, upper(key.subkey)}][upper(name)] = value;
    return 0;
  }
  [[nodiscard]] SysError delete_value(const RegKeyPath& key, const std::u16string& name) override {
    remove_value(key.root, key.subkey, name);
    return 0;
  }
  Result<std::vector<std::u16string>> subkeys(const RegKeyPath&) override {
    return Result<std::vector<std::u16string>>::ok({});
  }
  Result<std::vector<std::u16string>> value_names(const RegKeyPath&) override {
    return Result<std::vector<std::u16string>>::ok({});
  }
};

class FakeShell : public Shell {
 public:
  std::map<int, std::u16string> special;       // CSIDL -> path
  // known_folder() upper-cases the id it is asked for, so store ids upper-cased or they are never
  // found.
  std::map<std::u16string, std::u16string> known;  // folder id -> path
  // set_environment_variable upper-cases names; direct inserts must be upper-case too.
  std::map<std::u16string, std::u16string> environment;  // upper-cased name -> value
  std::u16string windows = u"C:\\Windows";
  std::u16string system = u"C:\\Windows\\system32";

  Result<std::u16string> special_folder(int csidl) override {
    auto it = special.find(csidl);
    if (it == special.end()) return Result<std::u16string>::fail(err::kFileNotFound);
    return Result<std::u16string>::ok(it->second);
  }
  Result<std::u16string> known_folder(const std::u16string& id) override {
    auto it = known.find(upper(id));
    if (it == known.end()) return Result<std::u16string>::fail(err::kFileNotFound);
    return Result<std::u16string>::ok(it->second);
  }
  std::u16string windows_folder() override { return windows; }
  std::u16string system_folder() override { return system; }
  // This fake has no WOW64 folder: the call always fails with error 1.
  Result<std::u16string> system_wow64_folder() override { return Result<std::u16string>::fail(1); }
  // An unset name fails with error 203.
  Result<std::u16string> environment_variable(const std::u16string& name) override {
    auto it = environment.find(upper(name));
    if (it == environment.end()) return Result<std::u16string>::fail(203);
    return Result<std::u16string>::ok(it->second);
  }
  [[nodiscard]] SysError set_environment_variable(const std::u16string& name, const std::u16string& value) override {
    environment[upper(name)] = value;
    return 0;
  }
  // ExpandEnvironmentStrings: %NAME% replaced where NAME is set, else kept.
  std::u16string expand_environment(const std::u16string& text) override {
    // Worked case with X unset and Y = "v": "%X%Y%" gives "%Xv", since an unknown name keeps its
    // opening '%' and name, and its closing '%' is read again as the next opener.
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] == u'%') {
        const auto end = text.find(u'%', i + 1);
        // A '%' with no closing partner copies the rest of the text unchanged.
        if (end == std::u16string::npos) {
          out.append(text, i, std::u16string::npos);
          break;
        }
        auto it = environment.find(upper(text.substr(i + 1, end - i - 1)));
        if (it != environment.end()) {
          out += it->second;
          i = end + 1;
        } else {
          out.append(text, i, end - i);
          i = end;
        }
      } else {
        out += text[i++];
      }
    }
    return out;
  }
  [[nodiscard]] SysError recycle(const std::u16string&) override { return 0; }
  void notify_associations_changed() override {}
  void notify_folder_changed(const std::u16string&) override {}
};

// Process control without a process: exits throw, launches fail, shell_execute succeeds without
// effect, and the user always counts as an administrator.
class FakeProcesses : public Processes {
 public:
  std::u16string module = u"D:\\Downloads\\setup.exe";
  MutexTake mutex_answer = MutexTake::kTaken;
  std::vector<std::u16string> mutexes_taken;
  // A test can check this is back to 0 to see COM calls paired.
  int com_initialized = 0;  // initialize_com calls less uninitialize_com calls
  std::vector<std::u16string> privileges;
  std::function<void(const CrashInfo&)> crash_handler;

  bool initialize_com() override { return ++com_initialized, true; }
  void uninitialize_com() override { --com_initialized; }
  // Every privilege name asked for is kept in order, and each call succeeds.
  [[nodiscard]] SysError enable_privilege(const std::u16string& name) override { return privileges.push_back(name), 0; }
  [[nodiscard]] SysError disable_privilege(const std::u16string&) override { return 0; }
  bool is_admin() override { return true; }
  [[nodiscard]] SysError restart_windows() override { return 0; }
  std::uint32_t current_process_id() override { return 1; }
  [[nodiscard]] SysError terminate_other_process(std::uint32_t) override { return 0; }
  void set_crash_handler(std::function<void(const CrashInfo&)> handler) override { crash_handler = std::move(handler); }
  // The command line is only the module path in double quotes, with no arguments.
  std::u16string command_line() override { return u"\"" + module + u"\""; }
  std::u16string module_path() override { return module; }
  // Throwing ExitCalled keeps the [[noreturn]] promise in a test, and the thrown code can be
  // checked by catching it.
  [[noreturn]] void exit_process(int code) override { throw ExitCalled{code}; }
  [[noreturn]] void terminate_process(int code) override { throw ExitCalled{code}; }
  // Every name is recorded, repeats included, and every call gets the same mutex_answer.
  MutexTake take_named_mutex(const std::u16string& name) override {
    mutexes_taken.push_back(name);
    return mutex_answer;
  }
  Result<std::unique_ptr<Process>> start(const std::u16string&, const std::u16string&, int) override {
    return Result<std::unique_ptr<Process>>::fail(err::kFileNotFound);
  }
  [[nodiscard]] SysError shell_execute(const std::u16string&, const std::u16string&, const std::u16string&,
                         const std::u16string&, int) override {
    return 0;
  }
};

// Records every message box and page request; each box is answered kOk and each page gets
// page_answer, so one answer serves all pages of a run.
class FakeUi : public UserInterface {
 public:
  std::vector<MessageBoxRequest> boxes;
  std::vector<PageRequest> pages;
  PageResult page_answer{1, {}};
  std::vector<Bytes> sounds;

  BoxResult message_box(const MessageBoxRequest& request) override {
    boxes.push_back(request);
    return BoxResult::kOk;
  }
  PageResult show_page(const PageRequest& request) override {
    pages.push_back(request);
    return page_answer;
  }
  void pump_messages() override {}
  bool load_application_icons() override { return true; }
  bool bind_window_subclassing() override { return true; }
  void play_sound(const Bytes& wav) override { sounds.push_back(wav); }

  // The progress page is never there.
  bool open_progress(const ProgressRequest&) override { return false; }
  void set_progress_text(const std::u16string&) override {}
  void set_progress_position(int) override {}
  bool take_progress_cancel() override { return false; }
  void close_progress() override {}

  // The backdrop the run created (its look as the window draws it, after
  // the last repaint), how often it was repainted, and whether it was
  // destroyed.
  std::optional<Backdrop> backdrop;
  int backdrop_repaints = 0;
  bool backdrop_destroyed = false;
  // The backdrop stays set after destroy_backdrop, so a test can still read its last look together
  // with the destroyed flag.
  bool create_backdrop(const Backdrop& look) override {
    backdrop = look;
    return true;
  }
  void repaint_backdrop(const Backdrop& look) override {
    backdrop = look;
    ++backdrop_repaints;
  }
  void destroy_backdrop() override { backdrop_destroyed = true; }

  // No other program runs.
  std::vector<TopWindow> top_level_windows() override { return {}; }
  bool window_exists(std::uint64_t) override { return false; }
  void bring_window_up(std::uint64_t) override {}
  void post_window_message(std::uint64_t, WindowMessage) override {}
};

// Fixed answers for the machine's description; only disable_fs_redirection counts its calls and
// returns a settable error.
class FakeInfo : public SystemInfo {
 public:
  OsVersion version;
  bool windows64 = true;
  std::optional<std::string> wine;
  SysError redirection_error = 0;
  int redirection_calls = 0;

  OsVersion os_version() override { return version; }
  bool is_64bit_windows() override { return windows64; }
  std::optional<std::string> wine_version() override { return wine; }
  std::uint32_t ansi_code_page() override { return 1252; }
  // Both conversions use cp1252, matching the code page reported above.
  std::u16string ansi_to_utf16(std::string_view text) override { return support::cp1252_to_utf16(text); }
  std::string utf16_to_ansi(std::u16string_view text) override { return support::utf16_to_cp1252(text); }
  std::uint16_t user_language() override { return 0x409; }
  std::u16string computer_name() override { return u"PC"; }
  std::u16string user_name() override { return u"u"; }
  // For example, error 5 becomes u"error 5".
  std::u16string error_text(SysError e) override { return u"error " + support::ascii_to_utf16(std::to_string(e)); }
  [[nodiscard]] SysError disable_fs_redirection() override {
    ++redirection_calls;
    return redirection_error;
  }
};

// No System Restore on this machine.
class FakeRestore : public SystemRestore {
 public:
  [[nodiscard]] std::uint32_t initialize_com_security() override { return 0; }
  // Because binding reports the library missing, code that checks the binding first never reaches
  // set_restore_point, which otherwise returns a default Outcome.
  RestoreBinding bind() override { return RestoreBinding::kLibraryMissing; }
  Outcome set_restore_point(std::uint32_t, std::uint32_t, std::int64_t, const std::u16string&) override { return {}; }
};

// Time stands still at zero and sleep returns at once without counting, so nothing here measures
// waits.
class FakeClock : public Clock {
 public:
  FileTime now_utc() override { return 0; }
  CalendarTime local_time() override { return {}; }
  std::uint32_t tick_count() override { return 0; }
  void sleep(int) override {}
};

// Shortcuts asked for: each call kept with its path; `result` is what
// every call returns.
class FakeShellLinks : public ShellLinks {
 public:
  std::vector<std::pair<std::u16string, ShellLinkRequest>> calls;
  SysError result = 0;
  // Each call is kept before returning `result`, so a failure set in `result` still leaves the
  // request visible.
  [[nodiscard]] SysError create_shell_link(const std::u16string& path, const ShellLinkRequest& link) override {
    calls.emplace_back(path, link);
    return result;
  }
};

// A whole machine, filled with the folders of a 64-bit Windows 10.
struct FakeMachine {
  FakeFiles files;
  FakeRegistry registry;
  FakeShell shell;
  FakeProcesses processes;
  FakeUi ui;
  FakeInfo info;
  FakeClock clock;
  FakeShellLinks shell_links;
  FakeRestore restore;
  // Declared after every fake so all of them are constructed before System receives them; the
  // installer slot is passed as nullptr and restore by address.
  System system{files, registry, shell, processes, ui, info, clock, shell_links, nullptr, &restore};
};

}  // namespace hs::testing
