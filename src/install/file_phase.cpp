/*
 * Installs the payload's file entries one at a time. install_files checks the payload, applies the
 * package's conditional deletions, then reads each entry through a PayloadReader and hands it to
 * FileLoop::install. install works out the target path from the kind, destination and entry flags,
 * then applies the existence rule and the kind's date or version check. It then creates the target
 * folder, writes through write_file, records changes and does the kind's own work. FileLists fills
 * up along the way. After the loop, the font change is broadcast once and the set of files written
 * in place goes to clean_pending_renames.
 */
#include "install/file_phase.h"

#include <new>

#include "install/file_checks.h"
#include "install/file_writer.h"
#include "package/payload_reader.h"
#include "package/product_flags.h"
#include "platform/windows_installer.h"
#include "support/files.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/version_resource.h"
#include "uninstall/change_list.h"
#include "uninstall/conditional_deletion.h"
#include "uninstall/deferred_deletion.h"
#include "uninstall/install_log.h"

namespace hs::install {
namespace {

namespace err = platform::err;
using package::has_bit;
using uninstall::ChangeKind;

// Entry flags.
constexpr std::uint32_t kDesktopShortcut = 1u << 0;
// Bits 0 and 1 also make a kind-0 entry get a shortcut to its installed file.
constexpr std::uint32_t kStartMenuShortcut = 1u << 1;
constexpr std::uint32_t kLeftInPlace = 1u << 5;        // neither recorded nor counted at uninstallation
constexpr std::uint32_t kToUninstallFolder = 1u << 6;  // no destination: the uninstall data folder
constexpr std::uint32_t kRemoveMsiAtUninstall = 1u << 7;

// The stored name whose status line never shows its path.
constexpr std::string_view kQuietName = "b/0@+";

// The Windows Installer's own error when its library cannot be had.
constexpr std::uint32_t kModuleNotFound = 126;

// Only ASCII letters count, so a path starting with any other character and a colon is not treated
// as a drive path.
bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// True for a drive prefix with or without a following backslash ("C:dir" counts), for a root path
// and for a UNC path.
bool is_absolute(std::u16string_view path) {
  return (path.size() >= 2 && path[1] == u':' && is_drive_letter(path[0])) || path.starts_with(u"\\");
}

// The shortcut name: 8-bit text read as UTF-8 (a leading "|" of the bar
// form is dropped).
std::u16string utf8_text(std::string_view text) {
  // A bare "|" decodes to an empty name.
  if (text.starts_with('|')) text.remove_prefix(1);
  return support::utf8_to_utf16(text);
}

// Runs the loop's steps for one entry at a time.
class FileLoop {
 public:
  // The writer shares the run's product flags, failure summary, log and message table, so its
  // reports and any restart flag land in the same records as the loop's.
  FileLoop(FilePhaseInput& input, FileLists& lists)
      : in_(input), lists_(lists), queries_(input.sys, input.folder_cache),
        writer_{input.sys, input.product_flags, input.failure_summary, input.log, input.message} {}

  package::DamageCode install(const package::PayloadEntry& entry);

 private:
  // Without a message table every message is empty; run_msi_package then falls back to the target
  // path.
  std::u16string message(int n) const { return in_.message ? in_.message(n) : std::u16string(); }
  // Takes the text by value and expands the folder variables in the copy, leaving the caller's
  // text untouched.
  std::u16string expanded(std::u16string text) {
    expand_variables(in_.sys, in_.folders, in_.folder_cache, text);
    return text;
  }
  // The shared folder, or the installation folder for a product without
  // one (a file must not land in whatever folder the process started in).
  std::u16string shared_folder() const {
    return in_.folders.shared_folder.empty() ? in_.folders.install_folder : in_.folders.shared_folder;
  }
  // kInstall, and any value not listed, ends at the installation folder.
  std::u16string folder_path(DefaultFolder folder) {
    switch (folder) {
      case DefaultFolder::kShared: return shared_folder();
      case DefaultFolder::kFonts: return queries_.shell_folder(ShellFolder::kFonts);
      case DefaultFolder::kSystem: return queries_.system_folder();
      case DefaultFolder::kInstall: break;
    }
    return in_.folders.install_folder;
  }
  // The existing file's FileVersion text, "" when it has none.
  std::u16string installed_version(const std::u16string& target) {
    // An injected FileVersion reader takes precedence; a missing resource from the files service
    // becomes "".
    if (in_.file_version) return in_.file_version(target);
    auto version = in_.sys.files.file_version(target);
    return version ? *version : std::u16string();
  }
  void show_status(const package::PayloadEntry& entry, const std::u16string& target);
  void queue_shared(const package::PayloadEntry& entry, const std::u16string& target);
  std::optional<FileDate> existing_date(const std::u16string& target);
  void add_shortcut(const package::PayloadEntry& entry, const std::u16string& target);
  bool create_target_folder(const std::u16string& folder, const std::u16string& target);
  void run_msi_package(const package::PayloadEntry& entry, const std::u16string& target);
  package::DamageCode register_control_panel(const package::PayloadEntry& entry, const std::u16string& target);

  FilePhaseInput& in_;
  FileLists& lists_;
  FolderQueries queries_;
  WriterContext writer_;
};

// The status stays fixed at message 54 when the product asks for a quiet status or the entry's
// stored name, as held in the entry before decoding, equals kQuietName; otherwise the target path
// is shown.
void FileLoop::show_status(const package::PayloadEntry& entry, const std::u16string& target) {
  in_.progress.honour_minimum_time();
  if (has_bit(in_.product_flags, package::pf::kQuietStatus) || entry.name == kQuietName) {
    in_.progress.set_status(54);
  } else {
    in_.progress.set_status_text(target);
  }
}

// Kinds 7 and 8 go to their own lists even in a portable installation, where shared_marker leaves
// kind 7 out of the shared list.
void FileLoop::queue_shared(const package::PayloadEntry& entry, const std::u16string& target) {
  if (const auto marker = shared_marker(entry.kind, entry.flags, in_.folders.portable)) {
    lists_.shared.push_back(SharedFile{target, *marker});
  }
  if (entry.kind == 7) lists_.com_servers.push_back(target);
  if (entry.kind == 8) lists_.type_libraries.push_back(target);
}

// A last-write time of 0 is treated like a failed read, so the checks see the existing date as
// unknown.
std::optional<FileDate> FileLoop::existing_date(const std::u16string& target) {
  auto times = in_.sys.files.times(target);
  if (!times || times->last_write == 0) return std::nullopt;
  return file_date_of(times->last_write);
}

// Each text is decoded its own way: the name as UTF-8, the arguments as code page 1252, the
// start-in folder from the bar form with the run's ANSI decoder; the icon file is taken as it is.
void FileLoop::add_shortcut(const package::PayloadEntry& entry, const std::u16string& target) {
  package::ShortcutRecord record;
  record.target = target;
  record.name = utf8_text(entry.first_argument);
  record.icon_file = entry.optional_text;
  record.arguments = support::cp1252_to_utf16(entry.shortcut_arguments);
  record.start_in = support::from_bar_form(entry.second_argument, in_.ansi);
  record.on_desktop = (entry.flags & kDesktopShortcut) ? 1 : 0;
  record.in_start_menu = (entry.flags & kStartMenuShortcut) ? 1 : 0;
  record.in_startup = entry.kind == 5 ? 1 : 0;
  record.keep_at_uninstall = (entry.flags & kLeftInPlace) ? 1 : 0;
  lists_.file_shortcuts.push_back(std::move(record));
}

// On failure the entry is skipped without a damage code. The failure summary gets message 25, the
// folder, the reason and the file not installed. An already-exists error means a file stands where
// a folder of the path must go.
bool FileLoop::create_target_folder(const std::u16string& folder, const std::u16string& target) {
  const auto e = create_folders(in_.sys.files, folder);
  if (e == err::kSuccess) return true;
  const std::u16string text = (e == err::kAlreadyExists || e == err::kFileExists)
                                  ? std::u16string(u"Cannot create folder because there is a file with the same name.")
                                  : in_.sys.info.error_text(e);
  in_.failure_summary += support::format_text(u"%s %s\r\n%s\r\n\r\nNot installed: %s\r\n\r\n",
                                              {message(25), folder, text, target});
  return false;
}

void FileLoop::run_msi_package(const package::PayloadEntry& entry, const std::u16string& target) {
  std::u16string status = message(77);
  if (status.empty()) status = target;
  replace_all_ignoring_case(status, u"<file>", target);
  in_.progress.honour_minimum_time();
  in_.progress.set_status_text(status);

  const std::u16string start = u"Installing MSI package \"" + target + u"\"...";
  in_.log.add(start);
  // Silent mode forces level 2; otherwise the stored value is read as signed, so 0xFFFFFFFF gives
  // level -1.
  const int level = in_.silent ? 2 : static_cast<int>(static_cast<std::int32_t>(entry.kind11_value));
  const std::uint32_t result =
      in_.sys.installer ? in_.sys.installer->install_product(target, u"REBOOT=R", level) : kModuleNotFound;
  in_.progress.pump();
  // A failed package does not stop the phase: it is logged and added to the failure summary. Only
  // a success with entry flag 7 adds an [MSI] line, for example "\"C:\a.msi\",2".
  if (result == 0) {
    in_.log.add(u"OK\r\n");
    if (entry.flags & kRemoveMsiAtUninstall) {
      lists_.msi.push_back("\"" + support::to_bar_form(target) + "\"," + std::to_string(level));
    }
    return;
  }
  const std::u16string failed =
      support::format_text(u"FAILED code %d: %s\r\n", {result, in_.sys.info.error_text(result)});
  in_.log.add(failed);
  in_.failure_summary += start + failed;
}

package::DamageCode FileLoop::register_control_panel(const package::PayloadEntry& entry, const std::u16string& target) {
  // Only the display name is decoded here; the argument texts are passed on as 8-bit text.
  ControlPanelItem item;
  item.path = target;
  item.display_name = support::from_bar_form(entry.first_argument, in_.ansi);
  item.arguments = entry.shortcut_arguments;
  item.second_argument = entry.second_argument;
  return in_.registrations.register_control_panel(item);
}

package::DamageCode FileLoop::install(const package::PayloadEntry& entry) {
  // Kinds 2 and 3 and anything above the highest kind are damage; a nonzero code stops the whole
  // phase.
  if (entry.kind == 2 || entry.kind == 3 || entry.kind > package::kMaxEntryKind) return package::damage::kEntryKind;
  platform::Files& files = in_.sys.files;
  const bool portable = in_.folders.portable;
  const bool left_in_place = (entry.flags & kLeftInPlace) != 0;
  // An entry left in place is never recorded, whatever its kind.
  const bool recorded = is_recorded_kind(entry.kind, portable) && !left_in_place;
  const FileDate date = FileDate::from_fields(entry.date);

  // Name and destination.
  const std::u16string stored_name = support::from_bar_form(entry.name, in_.ansi);
  std::u16string destination = entry.destination;
  // The name is taken from the destination as stored, before any portable rewrite below.
  const std::u16string name = install_name(stored_name, destination);
  bool portable_shared = false;
  // When portable_shared_destination drops the destination it comes back empty. The entry then
  // falls through to the uninstall data folder or the kind's default folder.
  if (entry.kind == 1 && portable && !in_.portable_shared_folder.empty()) {
    destination = portable_shared_destination(destination, in_.portable_shared_folder);
    portable_shared = !destination.empty();
  }

  // The target path.
  const bool folder_destination = destination.find(u'\\') != std::u16string::npos;
  std::u16string target;
  if (folder_destination) {
    const std::u16string path = expanded(destination);
    // A kind-1 destination below the portable shared folder text names a
    // folder below the installation folder, as that text does.
    const std::u16string base = entry.kind == 1 && !portable_shared ? shared_folder() : in_.folders.install_folder;
    // A destination ending in a backslash names a folder, so the name is appended. For example,
    // "sub\" against "C:\App" with name "a.dll" gives "C:\App\sub\a.dll".
    target = absolute_path(path, base);
    if (path.ends_with(u'\\')) target = support::join_path(target, name);
  } else if (entry.flags & kToUninstallFolder) {
    target = support::join_path(in_.folders.uninstall_folder, name);
  } else {
    target = support::join_path(folder_path(default_folder(entry.kind)), name);
  }
  // Used only for the detailed log line after a successful write.
  const std::u16string line_prefix = name + u" >>> " + target;
  show_status(entry, target);

  // Queued before any rule or check, so the shared lists hold the target even when the file is
  // then skipped, refused or fails to be written.
  queue_shared(entry, target);

  // Existence rule.
  const bool exists = files.attributes(target).has_value();
  const std::optional<FileDate> existing = exists ? existing_date(target) : std::nullopt;
  const ExistenceVerdict verdict = apply_existence_rule(existence_rule(entry.flags), exists, date, existing);
  // A silent skip neither logs nor records anything.
  if (verdict == ExistenceVerdict::kSkipSilently) return 0;
  if (verdict != ExistenceVerdict::kWrite) {
    in_.log.add(existence_refusal_line(verdict, target));
    // A refused target is still appended to the change list when its kind is recorded, except when
    // the refusal is that the target is missing.
    if (recorded && verdict != ExistenceVerdict::kRefuseMissing) in_.changes.append(target, ChangeKind::kFile);
    return 0;
  }

  // The kind's check of an existing file.
  if (exists && kind_check(entry.kind) != KindCheck::kNone) {
    CheckOutcome outcome;
    if (kind_check(entry.kind) == KindCheck::kDate) {
      outcome = date_check(target, date, existing);
    } else {
      // The packaged version is the entry's first argument; the existing file's version is
      // normalized before comparison.
      const std::u16string packaged = support::from_bar_form(entry.first_argument, in_.ansi);
      const std::u16string installed = support::normalize_version_text(installed_version(target));
      outcome = version_then_date_check(target, packaged, installed, date, existing);
    }
    in_.log.add(outcome.line);
    // A declined replacement still records an existing target of a recorded kind.
    if (!outcome.write) {
      if (recorded) in_.changes.append(target, ChangeKind::kFile);
      return 0;
    }
  }

  // The shortcut is queued once the checks pass, before the folder is created and the file
  // written.
  if (entry.kind == 5 || (entry.kind == 0 && (entry.flags & (kDesktopShortcut | kStartMenuShortcut)))) {
    add_shortcut(entry, target);
  }

  // The target's folder.
  const bool own_folder =
      folder_destination || (!(entry.flags & kToUninstallFolder) && default_folder(entry.kind) == DefaultFolder::kInstall);
  const std::u16string folder = support::without_trailing_backslash(support::folder_of(target));
  if (own_folder && !folder.empty() &&
      !support::iequals(folder, support::without_trailing_backslash(in_.folders.install_folder))) {
    if (!create_target_folder(folder, target)) return 0;
    // Kind-1 files record their folder even outside a portable installation, as long as they are
    // not left in place.
    if (!left_in_place && (recorded || entry.kind == 1)) in_.changes.append(folder, ChangeKind::kFolder);
  }

  // Writing. The file is recorded for the uninstaller once it is written or
  // will be at the next start: a file that could not be written is none of
  // the installation's, and the uninstaller must not delete what stands
  // under its name.
  FileWrite request;
  request.target = target;
  request.data = entry.data;
  request.date = date;
  request.attributes = entry.value;
  request.existed = exists;
  auto written = write_file(writer_, request);
  // A write error is a damage code and stops the phase; a file that is simply not written is not
  // an error.
  if (!written) return written.error();
  // A deferred write is recorded as well, since the file will stand under that name after the
  // restart.
  if (recorded && (written->written || written->deferred)) in_.changes.append(target, ChangeKind::kFile);
  if (!written->written) {
    // A Control Panel item replaced at the next start is registered now,
    // so that it works once the file is in place.
    if (entry.kind == 12 && written->deferred) return register_control_panel(entry, target);
    return 0;
  }
  // Only files actually written get the detailed "name >>> target" line.
  if (has_bit(in_.product_flags, package::pf::kDetailedLog)) in_.log.add({line_prefix, u"\r\n"});

  // What belongs to the moment of writing.
  switch (entry.kind) {
    case 4: {
      const std::u16string display_name = support::from_bar_form(entry.first_argument, in_.ansi);
      // For example, display name "Sans" and stored name "sans.ttf" add "\"Sans\" \"sans.ttf\" "
      // to the font list.
      if (in_.registrations.register_font(display_name, target)) lists_.font_added = true;
      if (!left_in_place) lists_.fonts += u"\"" + display_name + u"\" \"" + stored_name + u"\" ";
      break;
    }
    case 10: lists_.driver_infs.push_back(target); break;
    // The package runs only once its file is written in place; a deferred package file is not run.
    case 11: run_msi_package(entry, target); break;
    case 12:
      // A nonzero code from the registration stops the phase, and the file is then not added to
      // written_directly.
      if (const auto code = register_control_panel(entry, target)) return code;
      break;
    default: break;
  }
  // Reached only for files written in place whose kind's work did not stop the phase.
  lists_.written_directly.push_back(target);
  return 0;
}

}  // namespace

// Kind 1 is recorded only in a portable installation, where it is not put on the shared list.
bool is_recorded_kind(std::uint32_t kind, bool portable) {
  return kind == 0 || kind == 5 || (kind >= 9 && kind <= 12) || (kind == 1 && portable);
}

DefaultFolder default_folder(std::uint32_t kind) {
  switch (kind) {
    case 1: return DefaultFolder::kShared;
    case 4: return DefaultFolder::kFonts;
    case 6:
    case 7:
    case 8: return DefaultFolder::kSystem;
    default: return DefaultFolder::kInstall;
  }
}

// For example, destination "b.dll" gives "b.dll", while destination "sub\" or an empty one keeps
// the stored name.
std::u16string install_name(std::u16string_view stored_name, std::u16string_view destination) {
  if (!destination.empty() && destination.find(u'\\') == std::u16string_view::npos) return std::u16string(destination);
  return std::u16string(stored_name);
}

// An empty result means the destination is dropped; the caller relies on that to keep
// portable_shared false.
std::u16string portable_shared_destination(std::u16string_view destination, std::u16string_view portable_shared) {
  if (destination.find(u'\\') != std::u16string_view::npos && !is_absolute(destination) &&
      destination.find(u'%') == std::u16string_view::npos) {
    std::u16string joined = support::join_path(portable_shared, destination);
    return joined;
  }
  return {};
}

// "C:dir" is read as "C:\dir", a drive-relative path taken from the root. A root path takes
// drive_of(base), and anything relative is joined below base before the parts are resolved.
std::u16string absolute_path(std::u16string_view path, std::u16string_view base) {
  std::u16string full;
  if (path.size() >= 2 && path[1] == u':' && is_drive_letter(path[0])) {
    full = std::u16string(path.substr(0, 2)) + u"\\" + std::u16string(path.substr(path.size() > 2 && path[2] == u'\\' ? 3 : 2));
  } else if (path.starts_with(u"\\\\")) {
    full = path;
  } else if (path.starts_with(u"\\")) {
    full = drive_of(base) + std::u16string(path);
  } else {
    full = support::join_path(base, path);
  }
  // The fixed front: "C:" or "\\server\share"; the parts after it are resolved.
  std::size_t front = 0;
  // For "\\srv\sh\a\..\b" the front is "\\srv\sh" and the result "\\srv\sh\b"; without a share
  // separator the whole text is the front.
  if (full.starts_with(u"\\\\")) {
    const std::size_t server_end = full.find(u'\\', 2);
    const std::size_t share_end = server_end == std::u16string::npos ? server_end : full.find(u'\\', server_end + 1);
    front = share_end == std::u16string::npos ? full.size() : share_end;
  } else if (full.size() >= 2 && full[1] == u':') {
    front = 2;
  }
  std::vector<std::u16string_view> parts;
  const std::u16string_view rest = std::u16string_view(full).substr(front);
  std::size_t at = 0;
  // Running to at == size handles the last part. Empty parts from doubled or trailing backslashes
  // are dropped, and ".." at the root is ignored.
  while (at <= rest.size()) {
    std::size_t end = rest.find(u'\\', at);
    if (end == std::u16string_view::npos) end = rest.size();
    const std::u16string_view part = rest.substr(at, end - at);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::u16string out = full.substr(0, front);
  for (const auto& part : parts) out += u"\\" + std::u16string(part);
  // A drive path that resolves to nothing keeps its root: "C:\.." gives "C:\".
  if (front == 2 && parts.empty()) out += u"\\";
  return out;
}

// In a portable installation kinds 1 and 7 get no marker, so they stay off the shared list; kind 6
// is always blank, and a file left in place is blank.
std::optional<SharedMarker> shared_marker(std::uint32_t kind, std::uint32_t entry_flags, bool portable) {
  const bool left_in_place = (entry_flags & kLeftInPlace) != 0;
  switch (kind) {
    case 1:
      if (portable) return std::nullopt;
      return left_in_place ? SharedMarker::kBlank : SharedMarker::kNone;
    case 6: return SharedMarker::kBlank;
    case 7:
      if (portable) return std::nullopt;
      return left_in_place ? SharedMarker::kBlank : SharedMarker::kComServer;
    case 8: return left_in_place ? SharedMarker::kBlank : SharedMarker::kTypeLibrary;
    default: return std::nullopt;
  }
}

FilePhaseResult install_files(FilePhaseInput& in, FileLists& lists) {
  FileProgress& progress = in.progress;

  // The progress bar goes from 21 through 26 and 27 to the entry positions, then 91 and 92.
  progress.honour_minimum_time();
  progress.set_status(62);
  progress.set_position(21);
  // The payload is checked as a whole before anything on disk changes.
  if (const auto code = package::check_payload(in.payload, in.header)) return FilePhaseResult{code, false};
  progress.honour_minimum_time();
  progress.set_status(54);
  progress.set_position(26);

  uninstall::ConditionalDeletionContext deletions;
  deletions.phase = uninstall::DeletionPhase::kInstallation;
  deletions.install_folder = in.folders.install_folder;
  // Captures the input by reference, so the deletions must be applied while the phase runs.
  deletions.expand = [&in](const std::u16string& text) {
    std::u16string out = text;
    expand_variables(in.sys, in.folders, in.folder_cache, out);
    return out;
  };
  deletions.log = &in.log;
  deletions.product_flags = &in.product_flags;
  if (const auto code =
          uninstall::apply_conditional_deletions(in.sys, in.failure_summary, in.conditional_deletions, deletions)) {
    return FilePhaseResult{code, false};
  }
  progress.set_position(27);

  package::PayloadOptions options;
  options.cipher = in.cipher;
  options.compressed = in.compressed;
  options.silent = in.silent;
  package::PayloadReader reader(in.payload, in.header.entry_sizes, options);
  FileLoop loop(in, lists);
  const std::uint32_t count = in.header.entry_count;
  for (std::uint32_t i = 0; i < count; ++i) {
    progress.set_position(package::entry_progress_position(i, count));
    std::optional<package::Checked<package::PayloadEntry>> entry;
    // Only the reading of an entry maps a failed allocation to the out-of-memory result; the
    // damage code stays 0.
    try {
      entry.emplace(reader.next_entry());
    } catch (const std::bad_alloc&) {
      return FilePhaseResult{0, true};
    }
    if (!*entry) return FilePhaseResult{entry->error(), false};
    progress.pump();
    // The first entry that returns a damage code ends the phase; entries before it stay installed.
    if (const auto code = loop.install(**entry)) return FilePhaseResult{code, false};
  }
  // Checked after the last entry, so damage found at the end is reported even though every entry
  // was handled.
  if (const auto code = reader.finish()) return FilePhaseResult{code, false};

  progress.set_position(91);
  progress.honour_minimum_time();
  progress.set_status(54);
  // The font change is broadcast once, however many fonts were added.
  if (lists.font_added) in.registrations.broadcast_font_change();
  uninstall::PendingPathSet written;
  for (const auto& path : lists.written_directly) written.add(path);
  // The set handed on holds every file written in place, and nothing is passed when no file was.
  if (!written.empty()) uninstall::clean_pending_renames(in.sys, written, &in.log);
  progress.set_position(92);
  return FilePhaseResult{};
}

}  // namespace hs::install
