/*
 * Runs one whole installation as the fixed sequence of numbered steps in InstallationRun::run,
 * which does not return: the run ends through engine::exit_run, either at its last step or early
 * inside a step that cancels or refuses. The installation folder is settled in one of three ways
 * (a registry value, the existing installation, or the folder page and default), and only the
 * existing-installation branch can remove a previous version, refuse a downgrade or ask for
 * confirmation. Later steps read and change shared session state: the folder variables in
 * session.install.folders, product flag bits that some steps clear, the install log and the
 * failure summary. Integration steps run inside guarded, which turns an exception into a crash
 * line and goes on with the next step. The free functions after the class build the removal
 * command, find a command's program folder and classify installed versions.
 */
#include "install/installation_run.h"

#include <exception>

#include "engine/exit.h"
#include "engine/startup.h"
#include "install/batch_runner.h"
#include "install/close_programs.h"
#include "install/file_phase.h"
#include "engine/fatal.h"
#include "package/package_access.h"
#include "install/folder_variables.h"
#include "install/restore_point.h"
#include "install/version_compare.h"
#include "package/product_flags.h"
#include "support/files.h"
#include "support/format.h"
#include "support/message_box.h"
#include "support/paths.h"
#include "support/registry_value.h"
#include "support/text.h"
#include "uninstall/install_log.h"
#include "uninstall/uninstall_data.h"
#include "uninstall/uninstall_strings.h"
#include "wizard/pages.h"
#include "wizard/progress_page.h"

namespace hs::install {

namespace {

using package::has_bit;
namespace pf = package::pf;
namespace pf2 = package::pf2;
using platform::BoxButtons;
using platform::BoxIcon;
using platform::BoxResult;
using platform::MessageBoxRequest;

// Message numbers of the run.
namespace msg {
constexpr int kExistingTitle = 2;
// existing_installation_code picks one of the messages 3 to 6 as ExistingCode::message, and
// confirm_existing_installation shows the picked one above the existing folder.
constexpr int kExistingSame = 3;        // and 4, 5, 6 by the existing-installation code
constexpr int kExistingQuestion = 7;
constexpr int kStatusPayload = 8;
constexpr int kRemoveFirst = 9;
constexpr int kQuestionTitle = 20;
constexpr int kErrorTitle = 21;
constexpr int kStatusFinishing = 36;
constexpr int kRestartQuestion = 37;
constexpr int kCancelButton = 49;
constexpr int kReplaceQuestion = 72;
constexpr int kNextButton = 90;
constexpr int kStatusRestorePoint = 97;
constexpr int kRemoveButton = 104;
constexpr int kDowngrade = 106;
constexpr int kStatusPreparing = 113;
}  // namespace msg

// Built-in texts while the package has none.
constexpr std::u16string_view kRemoveFirstText =
    u"The previous version of <product> must be removed before this version can be installed.";
// The %s receives the trimmed NoDowngradeBelow value; downgrade_limit uses this text only when the
// package has no message 106.
constexpr std::u16string_view kDowngradeText = u"This version cannot replace version %s or later.";

// Bits of the product (settings field 13).
constexpr std::uint8_t kBits64 = 1;

// The names the integration steps report a crash under.
constexpr std::u16string_view kSharedFiles = u"shared files";
// Each name is put into crash_line, so a throwing COM step reports "Crashed while installing COM
// servers." followed by CRLF.
constexpr std::u16string_view kComServers = u"COM servers";
constexpr std::u16string_view kTypeLibraries = u"type libraries";
constexpr std::u16string_view kDrivers = u"drivers";
constexpr std::u16string_view kUninstallerIcon = u"the uninstaller icon";
constexpr std::u16string_view kShortcuts = u"shortcuts";
constexpr std::u16string_view kRegistryEntries = u"registry entries";
constexpr std::u16string_view kAssociations = u"associations";
constexpr std::u16string_view kFirewall = u"firewall exceptions";
constexpr std::u16string_view kDocuments = u"documents";
constexpr std::u16string_view kUninstallInformation = u"the uninstall information";

// Strips spaces, tabs, CR and LF from both ends; a registry value of " 2.0\r\n" becomes "2.0", and
// an all-blank value becomes "", which downgrade_limit reads as no limit.
std::u16string trimmed(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

// Yes and OK count as consent; No, Cancel and any other result count as refusal, and every caller
// exits when it refuses.
bool first_button(BoxResult result) { return result == BoxResult::kYes || result == BoxResult::kOk; }

// What the summary page can offer at the end: the documents step sets the
// program, document and second item when the package names them.
struct FinishingItems {
  // An empty item is not offered: write_log_and_summary sets each offer flag only from whether its
  // item is non-empty.
  std::u16string program;      // check box 1025
  std::u16string document;     // check box 1023
  std::u16string second_item;  // check box 1029
};

// Holds references into the session and owns the progress page, the install log and the per-run
// results (existing code, restore sequence, summary choice, file lists) that later steps read from
// earlier ones.
class InstallationRun {
 public:
  // folders_ aliases session.install.folders, so every folder a step sets here is seen by variable
  // expansion, batches and the file phase.
  explicit InstallationRun(engine::Session& session)
      : session_(session),
        sys_(session.sys),
        state_(session.install),
        folders_(session.install.folders),
        progress_(session.wizard_run) {}

  // The order is load-bearing: decide_portable must run before start_menu_folder and
  // shared_folder, which read portable, and the summary choice set in step 27 is what launches in
  // step 31 acts on.
  [[noreturn]] void run() {
    greeting_page();                  // 1
    password_page();                  // 2
    licence_and_readme_pages();       // 3
    close_running_programs_first();   // 4
    // Only the kExisting branch runs steps 6 to 9, so in the other two branches existing_ keeps
    // its initial code 0 and message 3.
    switch (installation_folder_case()) {  // 5
      case FolderCase::kRegistry:
        folder_from_registry();       // 5a
        break;
      case FolderCase::kExisting:
        remove_previous_version();    // 6
        downgrade_limit();            // 7
        existing_installation_code_step();  // 8
        confirm_existing_installation();    // 9
        take_existing_folder();       // 5b
        break;
      case FolderCase::kChosen:
        folder_from_page_or_default();  // 5c
        break;
    }
    decide_portable();                // 10
    start_menu_folder();              // 11
    open_progress_and_log();          // 12
    admin_check();                    // 13
    create_restore_point();           // 14
    preparing_status();               // 15
    uninstall_data_folder();          // 16
    shared_folder();                  // 17
    portable_without_uninstaller();   // 18
    pre_installation_batches();       // 19
    read_payload();                   // 20
    file_phase();                     // 21
    // 22: the integration steps, each in its own guard.
    guarded(kSharedFiles, &InstallationRun::shared_file_counts);
    guarded(kComServers, &InstallationRun::com_servers);
    guarded(kTypeLibraries, &InstallationRun::type_libraries);
    guarded(kDrivers, &InstallationRun::driver_files);
    guarded(kUninstallerIcon, &InstallationRun::uninstaller_icon);
    guarded(kShortcuts, &InstallationRun::shortcuts);
    guarded(kRegistryEntries, &InstallationRun::registry_entries);
    guarded(kAssociations, &InstallationRun::associations);
    // A crash here goes only to the failure summary, not into the log.
    guarded(kFirewall, &InstallationRun::firewall_exceptions, false);
    guarded(kDocuments, &InstallationRun::documents);
    guarded(kUninstallInformation, &InstallationRun::uninstall_information);
    write_uninstall_data();           // 23
    post_installation_batch();        // 24
    complete_restore_point();         // 25
    close_progress();                 // 26
    write_log_and_summary();          // 27
    restart_question();               // 28
    installation_exit_batch();        // 29
    // restart_windows ends the run with exit code 0, so an accepted restart skips the launches.
    if (restart_accepted_) restart_windows();  // 30
    launches();                       // 31
    engine::exit_run(session_, 0);    // 32
  }

 private:
  // Chosen by installation_folder_case in the order listed: a registry default first, then an
  // existing installation, then everything else.
  enum class FolderCase { kRegistry, kExisting, kChosen };

  // --- Helpers ---------------------------------------------------------------

  std::u16string message(int n) const { return session_.package.message ? session_.package.message(n) : u""; }
  // Both read the live settings, so a bit cleared by an earlier step (restore point, uninstaller)
  // reads as off in every later step.
  bool flag(int bit) const { return has_bit(session_.package.settings.product_flags, bit); }
  bool flag2(int bit) const { return has_bit(session_.package.settings.product_flags2, bit); }
  bool automatic() const { return session_.modes.automatic; }

  // A page was cancelled before anything changed: the abort notice, exit 12.
  [[noreturn]] void cancelled() { engine::abort_notice(session_, run_exit::kCancelled, false); }

  // Works on a copy taken by value; expand_variables rewrites it in place using the current folder
  // variables and the shared folder cache.
  std::u16string expanded(std::u16string text) {
    expand_variables(sys_, folders_, state_.folder_cache, text);
    return text;
  }

  // Creates a folder with its parents; 0 when it exists afterwards.
  platform::SysError create_folder(const std::u16string& folder) {
    // Goes through the wizard's folder-check host, the same creation path the folder page uses.
    wizard::SystemFolderCheckHost host(session_.wizard_run);
    return host.create_directories(folder);
  }

  // Always HKLM in the 32-bit view, under engine::kUninstallKey followed by the package's derived
  // key name.
  platform::RegKeyPath uninstall_key() const {
    return platform::RegKeyPath{platform::RegRoot::kLocalMachine,
                                std::u16string(engine::kUninstallKey) + u"\\" + session_.package.derived.uninstall_key_name,
                                platform::RegView::k32};
  }
  // Returns "" both for a missing value and for one that support::registry_text cannot turn into
  // text, so callers cannot tell an empty value from an absent one.
  std::u16string registry_text(const platform::RegKeyPath& key, const std::u16string& name) {
    auto value = sys_.registry.get_value(key, name);
    if (!value) return u"";
    return support::registry_text(*value).value_or(u"");
  }

  // A question the user answers even in automatic mode (nobody else can);
  // silent mode still answers OK at once.
  BoxResult ask_user(const MessageBoxRequest& box) {
    // Silent mode never shows the box and answers OK, which first_button counts as consent.
    if (session_.modes.silent) return BoxResult::kOk;
    return sys_.ui.message_box(box);
  }

  // Catches only exceptions derived from std::exception; anything else still leaves the run.
  void guarded(std::u16string_view name, void (InstallationRun::*step)(), bool log_crash = true) {
    try {
      (this->*step)();
    } catch (const std::exception&) {
      // The step ends here; the run goes on with the next one.
      const std::u16string line = crash_line(name);
      // Any crash line makes the failure summary non-empty, which later stops launches from
      // starting the run-after program.
      session_.failure_summary += line;
      if (log_crash) log_.add(line);
    }
  }

  // Produces e.g. Failed to create shared folder "<folder>": <system error text> and a CRLF; the
  // run goes on.
  void log_folder_failure(std::u16string_view what, const std::u16string& folder, platform::SysError error) {
    log_.add({u"Failed to create ", what, u" \"", folder, u"\": ", sys_.info.error_text(error), u"\r\n"});
  }

  // With ProductFlags bit 50: lets users modify the folder, and logs it.
  void grant_rights(const std::u16string& folder) {
    // A no-op without bit 50 or for an empty folder; a failed grant is only logged with its code
    // and text, never fatal.
    if (!flag(pf::kGrantFolderRights) || folder.empty()) return;
    log_.add({u"Granting rights to directory \"", folder, u"\"..."});
    const platform::SysError e = sys_.files.grant_users_modify(folder);
    if (e == platform::err::kSuccess) {
      log_.add(u"OK\r\n");
    } else {
      log_.addf(u"FAILED code %d: %s\r\n\r\n", {static_cast<long long>(e), sys_.info.error_text(e)});
    }
  }

  // The Start-menu folder the rights are granted on: its name is relative
  // to the Programs folder, and a relative path would name a folder below
  // whatever the current folder is. Only once the folder exists.
  void grant_start_menu_rights() {
    if (!flag(pf::kGrantFolderRights) || folders_.start_menu_folder.empty()) return;
    FolderQueries queries(sys_, state_.folder_cache);
    // shortcut_mode 1 selects the all-users Programs folder; any other value the current user's.
    const bool all_users = session_.package.settings.shortcut_mode == 1;
    const std::u16string folder = support::join_path(
        queries.shell_folder(all_users ? ShellFolder::kCommonPrograms : ShellFolder::kPrograms), folders_.start_menu_folder);
    // The folder is not created here, so a Start-menu folder that does not exist yet gets no
    // rights from this step.
    if (support::is_folder(sys_.files, folder)) grant_rights(folder);
  }

  // Batches write into this run's log_ and expand variables against the same folder state and
  // cache.
  BatchContext batch_context() { return BatchContext{folders_, state_.folder_cache, &log_}; }

  // --- 1 to 4: the pages before the folder -------------------------------------

  void greeting_page() {
    // Skipped in automatic mode or with the no-greeting bit; any answer other than Next cancels
    // the run.
    if (automatic() || flag(pf::kNoGreeting)) return;
    const int style = static_cast<int>(session_.package.settings.dialog_styles.language);
    if (wizard::show_greeting_page(session_.wizard_run, style, u"") != wizard::PageAnswer::kNext) cancelled();
  }

  void password_page() {
    // The password page appears only when the package's password web text is non-empty.
    const std::u16string& password = session_.package.settings.web_texts[static_cast<int>(package::WebText::kPassword)];
    if (password.empty()) return;
    if (wizard::show_password_page(session_.wizard_run, password) != wizard::PageAnswer::kNext) cancelled();
  }

  void licence_and_readme_pages() {
    if (automatic()) return;
    // The first call passes true and the second false; the second page is never shown when the
    // first is cancelled, since cancelled does not return.
    if (wizard::show_document_pages(session_.wizard_run, true) != wizard::PageAnswer::kNext) cancelled();
    if (wizard::show_document_pages(session_.wizard_run, false) != wizard::PageAnswer::kNext) cancelled();
  }

  void close_running_programs_first() {
    // Passes the package's message function so the close-programs step can word its own questions.
    close_running_programs(session_, session_.package.settings.auto_close_rules, ClosePhase::kInstall, false,
                           session_.package.message);
  }

  // --- 5 to 9: the installation folder and the existing installation --------------

  bool existing_found() const { return !state_.existing_folder.empty(); }

  FolderCase installation_folder_case() const {
    const std::u16string& folder = state_.default_folder;
    if (support::istarts_with(folder, u"HKLM\\") || support::istarts_with(folder, u"HKCU\\")) return FolderCase::kRegistry;
    if (flag(pf::kHasUninstaller) && existing_found()) return FolderCase::kExisting;
    return FolderCase::kChosen;
  }

  // A setting that does not parse and a value that is missing or empty both end the run with
  // kRegistryFolder, as does an expanded folder that does not exist.
  void folder_from_registry() {
    const std::u16string& setting = state_.default_folder;
    std::u16string folder;
    if (const auto where = engine::parse_registry_value_path(setting)) folder = registry_text(where->key, where->value);
    if (folder.empty()) {
      support::error_box(sys_.ui, session_.box_modes(), support::format_text(u"Failed to obtain installation path from \"%s\"", {setting}));
      engine::exit_run(session_, run_exit::kRegistryFolder);
    }
    folder = expanded(folder);
    if (!support::is_folder(sys_.files, folder)) {
      support::error_box(sys_.ui, session_.box_modes(), support::format_text(u"Installation path \"%s\" obtained from \"%s\" does not exist.",
                                                        {folder, setting}));
      engine::exit_run(session_, run_exit::kRegistryFolder);
    }
    folders_.install_folder = folder;
  }

  // Acts only with the remove-previous bit and an installed version below the upgrade threshold;
  // an empty threshold counts every version as below it.
  void remove_previous_version() {
    if (!flag(pf::kRemovePreviousVersion)) return;
    if (!below_threshold(state_.existing_version, session_.package.settings.upgrade_version_threshold)) return;
    // The user decides this one, also under /a.
    session_.modes.automatic = false;
    folders_.automatic = false;
    const platform::RegKeyPath key = uninstall_key();
    // The quiet form is preferred; with neither value there is nothing to start, so the user only
    // sees the error text and the run ends.
    std::u16string command = registry_text(key, u"QuietUninstallString");
    if (command.empty()) command = registry_text(key, u"UninstallString");
    const std::u16string text = session_.package.message_or(msg::kRemoveFirst, wizard::replace_macros(session_.wizard_run, kRemoveFirstText));
    if (command.empty()) {
      support::error_box(sys_.ui, session_.box_modes(), text);
      engine::exit_run(session_, run_exit::kRemoveFirst);
    }
    MessageBoxRequest box;
    box.text = text;
    box.caption = session_.box_modes().error_caption;
    box.icon = BoxIcon::kQuestion;
    box.buttons = BoxButtons::kYesNo;
    box.yes_text = message(msg::kRemoveButton);
    box.no_text = message(msg::kCancelButton);
    if (!first_button(support::message_box(sys_.ui, session_.box_modes(), box))) engine::exit_run(session_, run_exit::kRemoveFirst);
    // Appends /r: with this installer's own command line, so the uninstaller can start this
    // installer again when it is done.
    const std::u16string line = removal_command(command, sys_.processes.command_line());
    // Not waited for: the uninstaller starts this installer again when done.
    auto started = sys_.processes.start(line, program_folder(command), platform::show::kNormal);
    engine::exit_run(session_, started ? run_exit::kUninstallerStarted : run_exit::kRemoveFirst);
  }

  // With product version 1.5 and NoDowngradeBelow "2.0", compare_versions is below 0, so the box
  // is shown (unless automatic) and the run exits with kDowngrade; version 2.0 or above passes.
  void downgrade_limit() {
    const std::u16string limit = trimmed(registry_text(uninstall_key(), u"NoDowngradeBelow"));
    if (limit.empty() || compare_versions(session_.package.settings.product_version, limit) >= 0) return;
    if (!automatic()) {
      MessageBoxRequest box;
      box.text = support::format_text(session_.package.message_or(msg::kDowngrade, kDowngradeText), {limit});
      box.caption = session_.box_modes().error_caption;
      box.icon = BoxIcon::kError;
      support::message_box(sys_.ui, session_.box_modes(), box);
    }
    engine::exit_run(session_, run_exit::kDowngrade);
  }

  void existing_installation_code_step() {
    // Code 1 means the same or an unknown version, 2 an older installed version, 3 a newer one;
    // folders_.existing_code exposes it to folder variables.
    existing_ = existing_installation_code(flag(pf::kCompareVersions), state_.existing_version,
                                           session_.package.settings.product_version);
    folders_.existing_code = existing_.code;
  }

  void confirm_existing_installation() {
    // Automatic and silent runs skip both questions; otherwise the first is skipped only with the
    // no-confirmation bit.
    if (automatic() || session_.modes.silent) return;
    if (!flag(pf::kNoExistingConfirmation)) {
      MessageBoxRequest box;
      box.text = message(existing_.message) + u"\r\n" + state_.existing_folder + u"\r\n\r\n" + message(msg::kExistingQuestion);
      box.caption = message(msg::kExistingTitle);
      box.icon = BoxIcon::kQuestion;
      box.buttons = BoxButtons::kYesNo;
      box.yes_text = message(msg::kNextButton);
      box.no_text = message(msg::kCancelButton);
      if (!first_button(support::message_box(sys_.ui, session_.box_modes(), box))) engine::exit_run(session_, run_exit::kCancelled);
    }
    // The replace question needs its bit, a known installed version and that version below the
    // second threshold, where an empty threshold counts as below.
    if (flag(pf::kAskReplaceInstalled) && !state_.existing_version.empty() &&
        below_threshold(state_.existing_version, session_.package.settings.second_version_threshold)) {
      MessageBoxRequest box;
      box.text = message(msg::kReplaceQuestion);
      box.caption = message(msg::kQuestionTitle);
      box.icon = BoxIcon::kQuestion;
      box.buttons = BoxButtons::kYesNo;
      if (!first_button(support::message_box(sys_.ui, session_.box_modes(), box))) engine::exit_run(session_, run_exit::kCancelled);
    }
  }

  void take_existing_folder() { folders_.install_folder = state_.existing_folder; }

  void folder_from_page_or_default() {
    const std::u16string& override = session_.modes.folder_override;
    // A folder given on the command line replaces the package default; a trailing backslash is
    // removed before the page sees it.
    std::u16string folder = support::without_trailing_backslash(override.empty() ? state_.default_folder : override);
    if (flag(pf::kAskInstallFolder) && !automatic()) {
      wizard::FolderPageOptions options;
      options.base_space = session_.uninstall.uninstaller_size;
      options.new_installation = !existing_found();
      wizard::SystemFolderCheckHost host(session_.wizard_run);
      // show_folder_page receives the folder variable itself, and that variable is what is stored
      // below.
      if (wizard::show_folder_page(session_.wizard_run, folder, options, host) != wizard::PageAnswer::kNext) cancelled();
    } else {
      // A folder that cannot be made shows in the file phase's failures.
      (void)create_folder(folder);
    }
    folders_.install_folder = folder;
  }

  // --- 10 to 18: the folders, the progress page, the log, the restore point ------

  void decide_portable() {
    // The folder is normalised here once more because the registry and existing-folder cases
    // bypass the trimming done for the chosen folder.
    folders_.install_folder = support::without_trailing_backslash(folders_.install_folder);
    const std::u16string drive = drive_of(folders_.install_folder);
    // A folder for which drive_of finds no drive is never portable.
    if (drive.empty()) {
      folders_.portable = false;
      return;
    }
    const platform::DriveType type = sys_.files.drive_type(drive + u"\\");
    // Removable, CD-ROM and RAM-disk drives count as portable; fixed and every other drive type do
    // not.
    folders_.portable = type == platform::DriveType::kRemovable || type == platform::DriveType::kCdRom ||
                        type == platform::DriveType::kRamDisk;
  }

  void start_menu_folder() {
    // An existing installation keeps its recorded Start-menu folder; when none was recorded the
    // variable keeps whatever it held before.
    if (existing_found()) {
      if (!state_.existing_start_menu.empty()) folders_.start_menu_folder = state_.existing_start_menu;
    } else {
      std::u16string name = expanded(session_.package.derived.start_menu_folder);
      // A portable run with the no-shortcuts bit never shows the Start-menu page, but still takes
      // the package's expanded name.
      const bool portable_without_shortcuts = folders_.portable && flag2(pf2::kPortableNoShortcuts);
      if (!automatic() && flag(pf::kAskStartMenuFolder) && !portable_without_shortcuts) {
        if (wizard::show_start_menu_page(session_.wizard_run, name) != wizard::PageAnswer::kNext) cancelled();
      }
      folders_.start_menu_folder = name;
    }
    grant_start_menu_rights();
  }

  void open_progress_and_log() {
    progress_.open(false);
  }

  void admin_check() {
    // Missing admin rights only add a warning; the run continues.
    if (!sys_.processes.is_admin()) log_.add(u"Warning: the installer does not have admin rights.\r\n\r\n");
  }

  void create_restore_point() {
    if (!flag2(pf2::kRestorePoint)) return;
    progress_.set_status(msg::kStatusRestorePoint);
    log_.add(u"Creating restore point...");
    const RestorePointBegin begun = begin_restore_point(
        sys_.restore, sys_.info, restore_point_description(session_.package.derived.product_name, session_.package.settings.product_version));
    if (begun.created) {
      restore_sequence_ = begun.sequence;
      log_.add(u"OK\r\n");
    } else {
      // Clearing the bit on failure makes complete_restore_point skip the commit, since no
      // sequence was recorded.
      session_.package.settings.product_flags2 &= ~(1u << pf2::kRestorePoint);
      log_.add({u"FAILED\r\n", begun.error, u"\r\n\r\n"});
    }
  }

  void preparing_status() {
    progress_.set_status(msg::kStatusPreparing);
    // The progress position runs 1 here, 2 when reading the payload, the file phase's range, then
    // 100 when finishing.
    progress_.set_position(1);
  }

  void uninstall_data_folder() {
    const std::u16string& subdir = session_.package.settings.uninstall_subdir;
    // Rights are granted on the installation folder whatever the subdir; with an empty subdir
    // nothing is created here.
    folders_.uninstall_folder = uninstall::uninstall_data_folder(folders_.install_folder, subdir);
    grant_rights(folders_.install_folder);
    if (subdir.empty()) return;
    if (const platform::SysError e = create_folder(folders_.uninstall_folder); e != platform::err::kSuccess) {
      log_folder_failure(u"uninstall data folder", folders_.uninstall_folder, e);
    }
  }

  void shared_folder() {
    // Without an uninstaller there is no shared folder, so the variable is cleared rather than
    // left from an earlier value.
    if (!flag(pf::kHasUninstaller)) {
      folders_.shared_folder.clear();
      return;
    }
    const package::Settings& s = session_.package.settings;
    std::u16string folder;
    // A portable run with its own shared folder name keeps shared files below the installation
    // folder.
    if (folders_.portable && !s.portable_shared_folder.empty()) {
      folder = support::join_path(folders_.install_folder, s.portable_shared_folder);
    } else {
      FolderQueries queries(sys_, state_.folder_cache);
      std::u16string base;
      // For example, base 0 with bits 1 selects the 64-bit common files folder; base 2 and 3 force
      // the 32-bit and 64-bit one.
      switch (s.shared_folder_base) {
        case 1: base = queries.common_app_data(); break;
        case 2: base = queries.common_files(false); break;
        case 3: base = queries.common_files(true); break;
        default: base = queries.common_files(s.bits == kBits64); break;
      }
      folder = support::join_path(base, session_.package.derived.shared_path);
    }
    folders_.shared_folder = folder;
    // A folder that cannot be created is only logged; the path is still kept in the folder
    // variables.
    if (const platform::SysError e = create_folder(folder); e != platform::err::kSuccess) {
      log_folder_failure(u"shared folder", folder, e);
    }
    if (flag(pf::kGrantSharedFolderRights)) grant_rights(folder);
  }

  void portable_without_uninstaller() {
    // This runs after shared_folder, so the shared folder is already set up; clearing the bit
    // makes write_uninstall_data skip its record.
    if (flag(pf::kPortableNoUninstaller) && folders_.portable) {
      session_.package.settings.product_flags &= ~(std::uint64_t{1} << pf::kHasUninstaller);
    }
  }

  // --- 19 to 21: batches, payload, files ---------------------------------------------

  void batch(package::BatchKind kind, int extra, int hidden_bit, int log_bit, std::u16string_view name) {
    const std::string& text = session_.package.settings.batches[static_cast<int>(kind)];
    const std::string script = extra < 0 ? text : with_extra_commands(text, session_.modes.extra_batch[extra]);
    BatchContext context = batch_context();
    const bool logged = log_bit >= 0 && flag2(log_bit);
    (void)run_batch(session_, context, script, flag(hidden_bit), logged ? name : u"");
  }

  void pre_installation_batches() {
    batch(package::BatchKind::kPreInstall, 0, pf::kHidePreInstallBatch, pf2::kLogPreInstallBatch,
          u"Pre-Installation Batch");
    // With the same-version-only bit off, an upgrade runs both the upgrade batch and then the
    // reinstall batch.
    if (existing_.code == 2 && existing_found()) {
      batch(package::BatchKind::kUpgrade, -1, pf::kHideUpgradeBatch, pf2::kLogUpgradeBatch, u"Upgrade Batch");
    }
    if (existing_found() && (existing_.code == 1 || !flag2(pf2::kReinstallBatchSameVersionOnly))) {
      batch(package::BatchKind::kReinstall, -1, pf::kHideReinstallBatch, pf2::kLogReinstallBatch, u"Reinstall Batch");
    }
  }

  void read_payload() {
    progress_.set_status(msg::kStatusPayload);
    progress_.set_position(2);
    // The payload itself is opened by the file phase, which reads it.
    progress_.honour_minimum_time();
  }

  // The product's files (progress 21 to 92); the lists it fills are the
  // later steps'.
  void file_phase() {
    package::LoadedPackage* loaded = session_.package.loaded.get();
    if (!loaded) return;
    package::Settings& s = session_.package.settings;
    const bool compressed = flag(pf::kCompressedPayload);
    package::PayloadProgress payload_progress;
    // The payload reader reports its own status and position through these lambdas to the same
    // progress page.
    payload_progress.status = [this](int n) { progress_.set_status(n); };
    payload_progress.position = [this](int p) { progress_.set_position(p); };
    package::PayloadAccess access(session_.package_run, *loaded, s.payload_from_file != 0, compressed, payload_progress);
    PageProgress<wizard::ProgressPage> page_progress(progress_);
    FileRegistrations registrations;
    platform::SystemInfo& info = sys_.info;
    // This brace initialiser is positional, so its order must follow FilePhaseInput's member order
    // exactly.
    FilePhaseInput input{sys_,
                         access.payload(),
                         loaded->header,
                         flag2(pf2::kEnciphered) ? &loaded->cipher : nullptr,
                         compressed,
                         s.product_flags,
                         s.portable_shared_folder,
                         s.conditional_deletions,
                         session_.package.message,
                         folders_,
                         state_.folder_cache,
                         log_,
                         session_.uninstall.changes,
                         session_.failure_summary,
                         page_progress,
                         registrations,
                         session_.modes.silent,
                         {},
                         [&info](std::string_view text) { return info.ansi_to_utf16(text); }};
    // install_files fills file_lists_, which the integration steps are given to read.
    const FilePhaseResult result = install_files(input, file_lists_);
    // Running out of memory is fatal for the run; a damage code is only reported and the run goes
    // on.
    if (result.out_of_memory) engine::fatal_error(session_, std::string_view(package::kOutOfMemoryMessage));
    if (result.damage) session_.run_end.report_damage(result.damage);
  }

  // --- 22: integration (each step is not part of this build yet) ------------------------

  void shared_file_counts() {}
  void com_servers() {}
  void type_libraries() {}
  void driver_files() {}
  void uninstaller_icon() {}
  void shortcuts() {}
  void registry_entries() {}
  void associations() {}
  void firewall_exceptions() {}
  void documents() {}
  void uninstall_information() {}

  // --- 23 to 27: records, the last batch, the summary -----------------------------

  void write_uninstall_data() {
    // Status and position 100 are set even when there is no uninstaller record to write.
    progress_.set_status(msg::kStatusFinishing);
    progress_.set_position(100);
    if (!flag(pf::kHasUninstaller)) return;
    uninstall::UninstallData data;
    data.changes = session_.uninstall.changes.text();
    uninstall::fill_uninstall_strings(data, session_);
    data.auto_close = session_.package.settings.auto_close_rules;
    data.conditional = session_.package.settings.conditional_deletions;
    (void)uninstall::save_uninstall_data(
        session_, uninstall::uninstall_data_path(folders_.install_folder, session_.package.settings.uninstall_subdir), data);
  }

  void post_installation_batch() {
    batch(package::BatchKind::kPostInstall, 1, pf::kHidePostInstallBatch, pf2::kLogPostInstallBatch,
          u"Post-Installation Batch");
    FolderQueries queries(sys_, state_.folder_cache);
    const bool all_users = session_.package.settings.shortcut_mode == 1;
    // The desktop refreshed follows the same shortcut_mode rule as the Start-menu rights.
    sys_.shell.notify_folder_changed(
        queries.shell_folder(all_users ? ShellFolder::kCommonDesktop : ShellFolder::kDesktop));
  }

  void complete_restore_point() {
    if (!flag2(pf2::kRestorePoint)) return;
    // A commit failure is only logged.
    if (!end_restore_point(sys_.restore, restore_sequence_)) log_.add(u"Failed to commit restore point.\r\n");
  }

  void close_progress() {
    // The minimum display time is honoured before closing so the page does not vanish at once.
    progress_.honour_minimum_time();
    progress_.close();
    if (!session_.modes.run_after.empty()) log_.addf(u"Launch on exit: %s\r\n", {session_.modes.run_after});
  }

  std::u16string log_path() const {
    return uninstall::install_log_path(folders_.install_folder, session_.package.settings.uninstall_subdir);
  }

  void write_log_and_summary() {
    wizard::SummaryOffer offer;
    // Each offer is made only for a non-empty finishing item; the log view and restart notice
    // follow their product bits.
    offer.launch_program = !finishing_.program.empty();
    offer.open_document = !finishing_.document.empty();
    offer.open_second_item = !finishing_.second_item.empty();
    offer.show_log = flag(pf::kOfferLogView);
    offer.restart_pending = flag(pf::kRebootRequired);

    uninstall::LogWriteRequest request;
    request.path = log_path();
    request.header.product_name = session_.package.derived.product_name;
    request.header.install_type = install_type();
    request.header.install_folder = folders_.install_folder;
    request.header.product_version = session_.package.settings.product_version;
    request.header.overwriting_version = state_.existing_version;
    request.product_flags = session_.package.settings.product_flags;
    // True when the summary has no choice to offer, so the log writer knows nothing more will be
    // asked.
    request.nothing_more_to_offer =
        !(offer.launch_program || offer.open_document || offer.open_second_item || offer.show_log);
    // The summary is shown from inside write_install_log; the lambda copies offer and stores the
    // user's choice in choice_, which launches reads.
    request.show_summary_page = [this, offer] { choice_ = wizard::show_summary(session_.wizard_run, offer); };
    (void)uninstall::write_install_log(session_, log_, request);
  }

  uninstall::InstallType install_type() const {
    // No existing installation is always a new install, whatever existing_ holds; code 2 is an
    // upgrade, 3 a downgrade, anything else a reinstall.
    if (!existing_found()) return uninstall::InstallType::kNew;
    switch (existing_.code) {
      case 2: return uninstall::InstallType::kUpgrade;
      case 3: return uninstall::InstallType::kDowngrade;
      default: return uninstall::InstallType::kReinstall;
    }
  }

  // --- 28 to 31: restart or the launches --------------------------------------------

  void restart_question() {
    // Without the reboot-required bit no restart happens at all.
    if (!flag(pf::kRebootRequired)) return;
    // Automatic mode accepts the restart without asking unless the ask-in-automatic bit is set.
    if (automatic() && !flag(pf::kAskRestartInAutomatic)) {
      restart_accepted_ = true;
      return;
    }
    MessageBoxRequest box;
    box.text = message(msg::kRestartQuestion);
    box.caption = message(msg::kQuestionTitle);
    box.icon = BoxIcon::kQuestion;
    box.buttons = BoxButtons::kYesNo;
    // Under /a with bit 41 the user is asked after all.
    restart_accepted_ = first_button(automatic() ? ask_user(box) : support::message_box(sys_.ui, session_.box_modes(), box));
  }

  void installation_exit_batch() {
    // Uses extra commands at index 2 and is never logged, since log_bit is -1.
    batch(package::BatchKind::kInstallExit, 2, pf::kHideExitBatch, -1, u"");
  }

  [[noreturn]] void restart_windows() {
    constexpr char16_t kShutdownPrivilege[] = u"SeShutdownPrivilege";
    (void)sys_.processes.enable_privilege(kShutdownPrivilege);
    (void)sys_.processes.restart_windows();
    (void)sys_.processes.disable_privilege(kShutdownPrivilege);
    // The privilege results and the restart call are not checked; the run ends with code 0
    // whatever they returned.
    engine::exit_run(session_, 0);
  }

  // Appends a line to the written log file (the record is already there).
  void append_to_log_file(const std::u16string& text) {
    // kOpenAlways opens an existing log without truncating it; a failed size read or seek gives up
    // silently, so nothing is written at an unknown position.
    auto file = sys_.files.open(log_path(), platform::OpenMode::kOpenAlways);
    if (!file) return;
    auto size = (*file)->size();
    if (!size || !(*file)->seek(*size)) return;
    // The text is appended as UTF-8 bytes at the current end of the file.
    const std::string bytes = support::utf16_to_utf8(text);
    (void)(*file)->write(bytes.data(), bytes.size());
  }

  // Opens a document of the summary through the shell, relative to the
  // installation folder; a failure shows the shell's error.
  void open_document(const std::u16string& item) {
    const std::u16string path = expanded(item);
    const platform::SysError e =
        sys_.processes.shell_execute(u"open", path, u"", folders_.install_folder, platform::show::kNormal);
    // Only a failure shows a box, with the system's text for the shell's error code.
    if (e != platform::err::kSuccess) support::error_box(sys_.ui, session_.box_modes(), sys_.info.error_text(e));
  }

  void launches() {
    const std::u16string& program = session_.modes.run_after;
    // The run-after program starts only when nothing landed in the failure summary, including
    // crash lines from guarded steps.
    if (session_.failure_summary.empty() && !program.empty()) {
      auto started = sys_.processes.start(program, program_folder(program), platform::show::kNormal);
      if (!started) {
        append_to_log_file(u"Failed to launch command: " + program + u"\r\n" + sys_.info.error_text(started.error()) +
                           u"\r\n");
      }
    }
    // Order of the launches: run-after program, document, program, log view, second item.
    if (choice_.open_document) open_document(finishing_.document);
    if (choice_.launch_program) {
      const std::u16string command = expanded(finishing_.program);
      auto started = sys_.processes.start(command, program_folder(command), platform::show::kNormal);
      // A failed launch is only appended to the written log file.
      if (!started) append_to_log_file(u"Failed to launch app: " + sys_.info.error_text(started.error()) + u"\r\n");
    }
    if (choice_.show_log) uninstall::show_install_log(sys_, log_path());
    if (choice_.open_second_item) open_document(finishing_.second_item);
  }

  engine::Session& session_;
  platform::System& sys_;
  InstallState& state_;
  FolderVariableState& folders_;
  // Owned by the run, so the page opened in step 12 is the one steps 14 to 26 update and close.
  wizard::ProgressPage progress_;
  uninstall::InstallLog log_;
  // Code 0 with message 3 remains whenever steps 6 to 9 did not run.
  ExistingCode existing_{0, msg::kExistingSame};
  // Set only when the restore point was created; step 25 passes it back to end it.
  std::int64_t restore_sequence_ = 0;
  // Set by restart_question and read once at step 30.
  bool restart_accepted_ = false;
  FinishingItems finishing_;
  // Filled only by the summary page callback; launches act on whatever it holds.
  wizard::SummaryChoice choice_;
  FileLists file_lists_;  // what the file phase installed, for the integration steps
};

}  // namespace

std::u16string removal_command(std::u16string_view uninstall_command, std::u16string_view own_command_line) {
  std::u16string own(own_command_line);
  for (char16_t& c : own) {
    if (c == u'"') c = u'`';
  }
  return std::u16string(uninstall_command) + u" /r:\"" + own + u"\"";
}

// Leading spaces are skipped; a quoted program ends at the closing quote, an unquoted one at the
// first space.
std::u16string program_folder(std::u16string_view command_line) {
  std::u16string_view program = command_line;
  while (!program.empty() && program.front() == u' ') program.remove_prefix(1);
  if (program.starts_with(u'"')) {
    program.remove_prefix(1);
    program = program.substr(0, program.find(u'"'));
  } else {
    // An unquoted C:\Program Files\x.exe is cut to C:\Program, so its folder is taken from that
    // shorter path.
    program = program.substr(0, program.find(u' '));
  }
  // A program without any backslash yields "", meaning no working folder.
  if (program.find(u'\\') == std::u16string_view::npos) return u"";
  return support::folder_of(program);
}

ExistingCode existing_installation_code(bool compare, std::u16string_view installed_version,
                                        std::u16string_view package_version) {
  // Without comparison or with either version empty the result is code 1, message 3; equal
  // versions give 1 and 4.
  if (!compare || installed_version.empty() || package_version.empty()) return ExistingCode{1, 3};
  const int order = compare_versions(installed_version, package_version);
  if (order == 0) return ExistingCode{1, 4};
  // Installed 1.2 against package 1.3 gives code 2 with message 5 (upgrade); installed 1.4 gives
  // code 3 with message 6.
  if (order < 0) return ExistingCode{2, 5};
  return ExistingCode{3, 6};
}

bool below_threshold(std::u16string_view installed_version, std::u16string_view threshold) {
  // An empty threshold always counts as below; installed 1.9 against 2.0 is below, 2.0 against 2.0
  // is not.
  return threshold.empty() || compare_versions(installed_version, threshold) < 0;
}

std::u16string crash_line(std::u16string_view step_name) {
  return u"Crashed while installing " + std::u16string(step_name) + u".\r\n";
}

// The run object lives only for this call, and run does not return.
void run_installation(engine::Session& session) { InstallationRun(session).run(); }

}  // namespace hs::install
