/*
 * Builds the simulated machine in its root folder and keeps it there between runs. The constructor
 * orders the setup: config, clock, meta store, registry, standard folders, default registry,
 * process identity, shell, then the scripted UI. machine.ini is rewritten whenever the config
 * changes (load_config, take_space), so later runs see the same machine. fill_default_registry
 * only runs when registry.reg did not exist, and saves at its end, so it runs once per root.
 * Registry value helpers encode strings and DWORDs as raw bytes for RegValue.
 */
#include "platform/sim/sim_machine.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/text.h"

namespace hs::platform::sim {

namespace fs = std::filesystem;

namespace {

// Errors are not reported: a file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file; a failed open or write is silently ignored.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

RegValue sz(std::u16string_view text) { return RegValue{regtype::kSz, sz_bytes(text)}; }
RegValue expand_sz(std::u16string_view text) { return RegValue{regtype::kExpandSz, sz_bytes(text)}; }
// Little-endian bytes, so 10 becomes 0A 00 00 00.
RegValue dword(std::uint32_t n) {
  return RegValue{regtype::kDword, {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                    static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)}};
}

// Picks a name from the version alone: on 9x only minor counts (90 and up, 10 and up, below 10).
// On NT, 5.1 has no server variant, any other 5.x after 5.0 and any 6.x after 6.2 share the last
// name of their major, and every major above 6 falls through to the final two.
std::u16string product_name(const OsVersion& v) {
  const bool server = v.product_type != product_type::kWorkstation;
  if (v.platform == OsPlatform::kWindows9x) return v.minor >= 90 ? u"Windows ME" : v.minor >= 10 ? u"Windows 98" : u"Windows 95";
  if (v.major == 5 && v.minor == 0) return server ? u"Windows 2000 Server" : u"Windows 2000 Professional";
  if (v.major == 5 && v.minor == 1) return u"Microsoft Windows XP";
  if (v.major == 5) return u"Microsoft Windows Server 2003";
  if (v.major == 6 && v.minor == 0) return server ? u"Windows Server (R) 2008 Standard" : u"Windows Vista (TM) Business";
  if (v.major == 6 && v.minor == 1) return server ? u"Windows Server 2008 R2 Standard" : u"Windows 7 Professional";
  if (v.major == 6 && v.minor == 2) return server ? u"Windows Server 2012 Standard" : u"Windows 8 Pro";
  if (v.major == 6) return server ? u"Windows Server 2012 R2 Standard" : u"Windows 8.1 Pro";
  if (server) return u"Windows Server Standard";
  // Windows 11 still calls itself "Windows 10" here.
  return u"Windows 10 Pro";
}

}  // namespace

// system_ is declared last in the class, so every service it refers to is built before it; members
// are initialised in declaration order, not in the order written here.
SimMachine::SimMachine(fs::path root, RunOptions options)
    : root_(fs::absolute(root)),
      files_(*this),
      shell_(*this),
      processes_(*this),
      info_(*this),
      shell_links_(*this),
      installer_(*this),
      restore_(*this),
      system_{files_, registry_, shell_, processes_, ui_, info_, clock_, shell_links_, &installer_, &restore_} {
  std::error_code ec;
  fs::create_directories(root_, ec);
  // A root that cannot be created stops construction with MachineError rather than leaving a
  // half-made machine.
  if (ec) throw MachineError("cannot create the machine folder " + root_.string() + ": " + ec.message());
  // The config comes first because the clock offset, registry bitness, drive folders and default
  // registry below all read config_.
  load_config(options);
  clock_.set_utc_offset(config_.utc_offset_minutes);
  meta_.open(root_ / "meta.txt");
  registry_.open(root_ / "registry.reg", config_.is_64bit);
  create_standard_folders();
  // A registry read back from registry.reg is kept as earlier runs left it; defaults are written
  // only for a new machine.
  if (!registry_.loaded_from_file()) fill_default_registry();

  processes_.start_process(options.command_line, options.module_path);
  // A relative module path is read against C:\Windows\system32. The current folder becomes its
  // parent, so "C:\\setup.exe" gives C:\; an unreadable path gives the root of C:.
  auto module = parse_win_path(options.module_path, WinPath{u'C', {u"Windows", u"system32"}});
  files_.current_folder = module ? module->parent() : WinPath{u'C', {}};
  shell_.start();

  std::vector<ScriptedAnswer> answers;
  std::string error;
  // A malformed answers script ends construction with the parser's message.
  if (!read_answers(options.answers, answers, error)) throw MachineError(error);
  ui_.start(std::move(answers), options.transcript_path);
  ui_.set_windows(config_.other_windows);
}

SimMachine::~SimMachine() = default;

// The configure hook runs after machine.ini is read, so its changes win over the file and are then
// written back. Drive C is always added if missing. The file is written even when it did not
// exist, so a new root gets a full machine.ini.
void SimMachine::load_config(const RunOptions& options) {
  const fs::path file = root_ / "machine.ini";
  if (fs::exists(file)) {
    std::string error;
    if (!read_machine_config(read_file(file), config_, error)) {
      throw MachineError(file.string() + ": " + error);
    }
  }
  if (options.configure) options.configure(config_);
  if (!config_.drives.count('C')) config_.drives['C'] = DriveConfig{};
  write_file(file, write_machine_config(config_));
}

bool SimMachine::take_space(char16_t letter, std::int64_t bytes) {
  // Zero bytes, a letter outside ASCII, or a drive not in the config always succeed and change
  // nothing.
  if (bytes == 0 || letter >= 128) return true;
  auto it = config_.drives.find(static_cast<char>(letter));
  if (it == config_.drives.end()) return true;
  DriveConfig& drive = it->second;
  // With 100 bytes free, asking for 150 returns false and leaves free space at 100.
  if (bytes > 0 && static_cast<std::uint64_t>(bytes) > drive.free_bytes) return false;
  if (bytes > 0) {
    drive.free_bytes -= static_cast<std::uint64_t>(bytes);
  } else {
    const std::uint64_t back = static_cast<std::uint64_t>(-bytes);
    // Returned space is capped at total_bytes, or left uncapped when total_bytes is 0. With total
    // 1000 and free 900, giving back 200 leaves 1000 free.
    drive.free_bytes = std::min(drive.total_bytes > 0 ? drive.total_bytes : UINT64_MAX, drive.free_bytes + back);
  }
  // Every change is persisted at once, so a later run starts with the space this run used.
  write_file(root_ / "machine.ini", write_machine_config(config_));
  return true;
}

std::u16string SimMachine::profile_folder() const {
  return (legacy_profiles() ? u"C:\\Documents and Settings\\" : u"C:\\Users\\") + config_.user_name;
}

// A path that cannot be resolved passes the resolver's error through unchanged.
Result<fs::path> SimMachine::host_path(const std::u16string& windows_path) {
  auto p = files_.resolve(windows_path);
  if (!p) return Result<fs::path>::fail(p.error());
  return Result<fs::path>::ok(files_.host_path(*p));
}

fs::path SimMachine::host_path(const WinPath& path) { return files_.host_path(path); }

// Makes a host folder for each configured drive, then each standard shell folder level by level.
// It also puts an empty cmd.exe in System32 and SysWOW64 where those exist. Creation errors are
// ignored through ec.
void SimMachine::create_standard_folders() {
  std::error_code ec;
  for (const auto& [letter, drive] : config_.drives) {
    (void)drive;
    fs::create_directories(root_ / "drives" / std::string(1, letter), ec);
  }
  const bool redirection = fs_redirection;
  // Without this, a 32-bit machine's System32 could be mapped to SysWOW64 while the folders are
  // being made; the saved value is restored at the end.
  fs_redirection = false;  // the folders as Windows itself lays them out
  for (const auto& folder : shell_.standard_folders()) {
    auto p = parse_win_path(folder, WinPath{});
    if (!p) continue;
    // Each component is matched against what is there, so that an existing
    // folder keeps the case it was written with.
    WinPath partial{p->drive, {}};
    for (const auto& part : p->parts) {
      partial.parts.push_back(part);
      // One level at a time, so each call to create_directory only ever needs its parent to exist.
      fs::create_directory(files_.host_path(partial), ec);
    }
  }
  // The command interpreter that batches run with (its bytes do not matter:
  // started programs are not run).
  for (const char16_t* folder : {u"C:\\Windows\\System32", u"C:\\Windows\\SysWOW64"}) {
    auto p = parse_win_path(folder, WinPath{});
    // Only folders the standard layout actually created get a cmd.exe, so SysWOW64 is skipped when
    // it is absent.
    if (!p || !fs::is_directory(files_.host_path(*p))) continue;
    const fs::path cmd = files_.host_path(*p) / "cmd.exe";
    // An existing cmd.exe is left as it is; a new one is created empty.
    if (!fs::exists(cmd, ec)) std::ofstream(cmd, std::ios::binary).flush();
  }
  fs_redirection = redirection;
}

// Writes the registry a new machine starts with, shaped by config_.version and is_64bit, and saves
// it.
void SimMachine::fill_default_registry() {
  RegTree& tree = registry_.tree();
  const OsVersion& v = config_.version;
  const bool x64 = config_.is_64bit;
  // Walking with create set makes every missing key on the path, so the returned reference is to a
  // key that now exists.
  auto key = [&](RegKey& root, std::u16string_view path) -> RegKey& { return *RegTree::walk(root, path, true); };
  RegKey& hklm = tree.local_machine;
  // The current user's hive is the subkey of HKEY_USERS named by current_user_sid.
  RegKey& user = key(tree.users, tree.current_user_sid);
  key(tree.users, u".DEFAULT\\Software");

  RegKey& cv = key(hklm, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  cv.set_value(u"ProgramFilesDir", sz(u"C:\\Program Files"));
  cv.set_value(u"CommonFilesDir", sz(u"C:\\Program Files\\Common Files"));
  // A 64-bit machine also gets the x86 folders and a WOW6432Node copy of CurrentVersion with its
  // own Uninstall and App Paths keys.
  if (x64) {
    cv.set_value(u"ProgramFilesDir (x86)", sz(u"C:\\Program Files (x86)"));
    cv.set_value(u"CommonFilesDir (x86)", sz(u"C:\\Program Files (x86)\\Common Files"));
    cv.set_value(u"ProgramW6432Dir", sz(u"C:\\Program Files"));
    RegKey& wow = key(hklm, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion");
    wow.set_value(u"ProgramFilesDir", sz(u"C:\\Program Files (x86)"));
    wow.set_value(u"CommonFilesDir", sz(u"C:\\Program Files (x86)\\Common Files"));
    key(wow, u"Uninstall");
    key(wow, u"App Paths");
  }
  key(cv, u"Uninstall");
  key(cv, u"App Paths");
  key(cv, u"SharedDLLs");
  key(cv, u"Run");
  key(hklm, u"SOFTWARE\\Classes");

  if (v.platform == OsPlatform::kNt) {
    RegKey& nt = key(hklm, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    nt.set_value(u"ProductName", sz(product_name(v)));
    nt.set_value(u"CurrentBuild", sz(support::ascii_to_utf16(std::to_string(v.build))));
    nt.set_value(u"CurrentBuildNumber", sz(support::ascii_to_utf16(std::to_string(v.build))));
    // From major 10 on, CurrentVersion stays "6.3" and the true numbers go into the two DWORDs:
    // 10.0 gives "6.3" plus 10 and 0, while 6.1 gives "6.1".
    const std::string version = v.major >= 10 ? "6.3" : std::to_string(v.major) + "." + std::to_string(v.minor);
    nt.set_value(u"CurrentVersion", sz(support::ascii_to_utf16(version)));
    if (v.major >= 10) {
      nt.set_value(u"CurrentMajorVersionNumber", dword(v.major));
      nt.set_value(u"CurrentMinorVersionNumber", dword(v.minor));
    }
    if (!v.service_pack.empty()) nt.set_value(u"CSDVersion", sz(v.service_pack));
    nt.set_value(u"SystemRoot", sz(u"C:\\Windows"));
  }

  // The environment block is written on every platform, not only on NT.
  RegKey& env = key(hklm, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
  env.set_value(u"ComSpec", expand_sz(u"%SystemRoot%\\system32\\cmd.exe"));
  env.set_value(u"OS", sz(u"Windows_NT"));
  env.set_value(u"Path", expand_sz(u"%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem"));
  env.set_value(u"PATHEXT", sz(u".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"));
  env.set_value(u"TEMP", expand_sz(u"%SystemRoot%\\TEMP"));
  env.set_value(u"TMP", expand_sz(u"%SystemRoot%\\TEMP"));
  env.set_value(u"windir", expand_sz(u"%SystemRoot%"));
  key(hklm, u"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current");

  // Shell Folders, as Explorer keeps them for older programs.
  const std::pair<const char16_t*, int> kCommon[] = {
      {u"Common AppData", 0x23}, {u"Common Desktop", 0x19}, {u"Common Documents", 0x2e}, {u"Common Programs", 0x17},
      {u"Common Start Menu", 0x16}, {u"Common Startup", 0x18}, {u"Common Templates", 0x2d}};
  RegKey& common = key(cv, u"Explorer\\Shell Folders");
  // The values come from the shell's own default folders, so the registry agrees with what the
  // shell reports for the same ids.
  for (const auto& [name, csidl] : kCommon) common.set_value(name, sz(shell_.default_special_folder(csidl)));
  const std::pair<const char16_t*, int> kUser[] = {
      {u"AppData", 0x1a},   {u"Cache", 0x20},       {u"Cookies", 0x21},    {u"Desktop", 0x10},
      {u"Favorites", 0x06}, {u"History", 0x22},     {u"Local AppData", 0x1c}, {u"My Music", 0x0d},
      {u"My Pictures", 0x27}, {u"My Video", 0x0e},  {u"Personal", 0x05},   {u"Programs", 0x02},
      {u"Recent", 0x08},    {u"SendTo", 0x09},      {u"Start Menu", 0x0b}, {u"Startup", 0x07},
      {u"Templates", 0x15}};
  RegKey& user_cv = key(user, u"Software\\Microsoft\\Windows\\CurrentVersion");
  RegKey& user_folders = key(user_cv, u"Explorer\\Shell Folders");
  for (const auto& [name, csidl] : kUser) user_folders.set_value(name, sz(shell_.default_special_folder(csidl)));
  key(user_cv, u"Run");
  key(user, u"Software\\Classes");
  RegKey& user_env = key(user, u"Environment");
  // The user TEMP follows the profile layout chosen by legacy_profiles (major below 6).
  const std::u16string temp = legacy_profiles() ? u"%USERPROFILE%\\Local Settings\\Temp" : u"%USERPROFILE%\\AppData\\Local\\Temp";
  user_env.set_value(u"TEMP", expand_sz(temp));
  user_env.set_value(u"TMP", expand_sz(temp));
  // Saving here makes registry.reg exist, so later runs load it and skip these defaults.
  registry_.save();
}

// A relative path is read against the current folder, and a bare drive root is rejected. Missing
// parent folders are created, ignoring errors. Only a failed copy throws, and an existing file is
// overwritten.
void SimMachine::put_file(const fs::path& host_file, const std::u16string& windows_path) {
  auto p = parse_win_path(windows_path, files_.current_folder);
  if (!p || p->is_root()) throw MachineError("not a file path: " + support::utf16_to_utf8(windows_path));
  WinPath partial{p->drive, {}};
  std::error_code ec;
  for (std::size_t i = 0; i + 1 < p->parts.size(); ++i) {
    partial.parts.push_back(p->parts[i]);
    fs::create_directory(files_.host_path(partial), ec);
  }
  fs::copy_file(host_file, files_.host_path(*p), fs::copy_options::overwrite_existing, ec);
  if (ec) throw MachineError("cannot copy " + host_file.string() + " into the machine: " + ec.message());
}

}  // namespace hs::platform::sim
