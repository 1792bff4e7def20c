/*
 * Runs the installer's start-up, from an empty change list to the hand-over to the installation
 * run. It opens the package and reads its settings through a field hook, which applies silent
 * mode, automatic mode, redirection, the backdrop and the checksum as each field arrives. It then
 * takes the language, builds the uninstaller image, checks the machine and reads any existing
 * installation. A failed check shows a box under the session's box modes and ends through exit_run
 * with a start-up exit code, while unreadable data ends as a damage report. take_language runs
 * twice, and the folder variables are filled before the default folder is settled, because
 * expansion reads them.
 */
#include "engine/startup.h"

#include "support/files.h"
#include "wizard/pages.h"

#include <algorithm>

#include "engine/exit.h"
#include "engine/fatal.h"
#include "engine/system_bits.h"
#include "install/installation_run.h"
#include "install/os_release.h"
#include "install/version_compare.h"
#include "package/damage.h"
#include "package/package_access.h"
#include "package/product_flags.h"
#include "package/settings_session.h"
#include "support/uninstaller_image.h"
#include "support/message_box.h"
#include "support/registry_value.h"
#include "support/text.h"
#include "wizard/backdrop_settings.h"
#include "wizard/page_style.h"
#include "wizard/pages.h"

namespace hs::engine {
namespace {

using package::has_bit;
namespace pf = package::pf;
namespace pf2 = package::pf2;
using platform::RegKeyPath;
using platform::RegRoot;
using platform::RegView;

// Message numbers of the start-up.
namespace msg {
// These index the package's message table; message_or falls back to the built-in texts below when
// the package has no such message.
constexpr int kHeading = 0;
constexpr int kMasterMissing = 12;
constexpr int kExcludedSystem = 61;
constexpr int kWrongBitness = 81;
constexpr int kAnotherInstaller = 91;
constexpr int kLanguagePage = 94;
constexpr int kCancelled = 98;
constexpr int kCancelledAfterChanges = 101;
constexpr int kCancelCaption = 111;
constexpr int kMasterTooOld = 112;
constexpr int kPageTitle = 114;
}  // namespace msg

// Built-in texts used while the package has none.
constexpr std::u16string_view kWrongBitnessText = u"This product needs the %d-bit version of Windows.";
// The placeholders take the arguments passed with each formatted_error_box call.
constexpr std::u16string_view kExcludedSystemText = u"This product cannot be installed on %s.";
constexpr std::u16string_view kMasterMissingText = u"%s must be installed before this product can be installed.";
constexpr std::u16string_view kMasterTooOldText =
    u"Version %s or later of %s must be installed before this product can be installed.";
constexpr std::u16string_view kAnotherInstallerText =
    u"Another installation is running. Please wait until it has finished and start this installation again.";
constexpr std::u16string_view kCancelledText = u"The installation was cancelled. Nothing has been changed.";
constexpr std::u16string_view kCancelledAfterChangesText =
    u"The installation was cancelled. Some changes have already been made to your system.";
constexpr std::u16string_view kCancelCaptionText = u"Installation cancelled";

// Longest texts read from an uninstall key.
constexpr std::size_t kMaxFolderLength = 4096;
// Longest environment expansion.
constexpr std::size_t kEnvironmentLimit = 31999;

// Bits of the product (settings field 13).
constexpr std::uint8_t kBits64 = 1;
// Any other value of the bits field means no bitness requirement, and check_bitness returns at
// once.
constexpr std::uint8_t kBits32Only = 2;

// A text value of the registry; nothing when missing or not text.
std::optional<std::u16string> read_text(platform::Registry& registry, const RegKeyPath& key,
                                        const std::u16string& name, std::size_t max_length = 0) {
  auto value = registry.get_value(key, name);
  if (!value) return std::nullopt;
  std::optional<std::u16string> text = support::registry_text(*value);
  // A max_length of 0 means no limit; a longer text is cut, so a 5000-character InstallLocation
  // keeps its first 4096.
  if (text && max_length && text->size() > max_length) text->resize(max_length);
  return text;
}

RegKeyPath uninstall_key(const std::u16string& name) {
  // Uninstall keys are always read from the 32-bit view of the local machine, whatever the
  // product's bitness.
  return RegKeyPath{RegRoot::kLocalMachine, std::u16string(kUninstallKey) + u"\\" + name, RegView::k32};
}

install::SystemDescription describe_system(Session& session, install::InstallState& state) {
  install::FolderQueries queries(session.sys, state.folder_cache);
  return queries.system_description();
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings-time rules
// ---------------------------------------------------------------------------

bool runs_under_wine(Session& session) { return session.sys.info.wine_version().has_value(); }

void apply_silent_mode(Session& session, package::Settings& settings) {
  // Only silent mode rewrites the flags, and the next statement reads them back, so the
  // automatic-mode box rule follows what silent mode set.
  if (session.modes.silent) settings.product_flags = package::apply_silent_mode(settings.product_flags);
  // The bit that skips the greeting page also lets error boxes through in
  // automatic mode (silent mode sets it; boxes stay hidden there).
  session.errors_in_automatic_mode = has_bit(settings.product_flags, pf::kNoGreeting);
}

void apply_recent_systems_rule(Session& session, package::Settings& settings) {
  const platform::OsVersion v = session.sys.info.os_version();
  const bool nt = v.platform == platform::OsPlatform::kNt;
  // Server 2003 counts as recent: NT 5.2 with a product type other than workstation.
  const bool server_2003 = nt && v.major == 5 && v.minor == 2 && v.product_type != platform::product_type::kWorkstation;
  const bool recent = server_2003 || (nt && v.major >= 6);
  // On older systems or under Wine the recent-systems-only bit is cleared; for example NT 5.1
  // clears it while NT 6.0 keeps it.
  if (!recent || runs_under_wine(session)) settings.product_flags2 &= ~(1u << pf2::kRecentSystemsOnly);
}

void apply_automatic_mode_byte(RunModes& modes, std::uint8_t value) {
  // A value of 1 forces automatic mode, and 2 turns it off unless silent mode is on; any other
  // value keeps the command line's choice.
  if (value == 1) modes.automatic = true;
  if (value == 2 && !modes.silent) modes.automatic = false;
}

void disable_redirection_for_64bit_product(Session& session, std::uint8_t bits) {
  // This happens at most once per process and only for a 64-bit product on 64-bit Windows.
  if (bits != kBits64 || session.redirection_disabled || !session.sys.info.is_64bit_windows()) return;
  // A nonzero result is a failure and ends the run as a fatal error.
  if (session.sys.info.disable_fs_redirection() != 0) fatal_error(session, std::string_view(kRedirectionFailedMessage));
  session.redirection_disabled = true;
}

void create_backdrop(Session& session, wizard::WizardState& state, const package::Settings& settings) {
  // Skipped when the flags forbid a backdrop or one already exists, so a repeated call does
  // nothing.
  if (has_bit(settings.product_flags, pf::kNoBackdrop) || state.backdrop) return;
  const package::DerivedSettings derived = package::derive_settings(settings, session.modes.product_name_override);
  auto look = std::make_shared<wizard::BackdropSettings>(
      wizard::backdrop_from_settings(settings, derived, u"", session.modes.minimized));
  // If the window cannot be created, the look is dropped and no close hook is set, so the run goes
  // on without a backdrop.
  if (!session.sys.ui.create_backdrop(wizard::backdrop_look(*look))) return;
  state.backdrop = std::move(look);
  // The exit routine destroys the backdrop through this hook.
  session.exit_hooks.close_backdrop = [&session] { session.sys.ui.destroy_backdrop(); };
}

package::FieldHook startup_field_hook(Session& session, std::function<void()> crc_check) {
  // The hook is called with the number of each settings field as it is read, and it returns 0 on
  // every path.
  return [&session, crc_check = std::move(crc_check)](int field, package::Settings& settings) -> int {
    switch (field) {
      // After field 1 the flags are adjusted for silent mode and for the running system.
      case 1:
        apply_silent_mode(session, settings);
        apply_recent_systems_rule(session, settings);
        break;
      case 2:
        apply_automatic_mode_byte(session.modes, settings.automatic_mode);
        break;
      // Field 13 holds the bits, so redirection is switched off as soon as they are known.
      case 13:
        disable_redirection_for_64bit_product(session, settings.bits);
        break;
      case 46:
        // Everything the backdrop shows has been read: it goes up now, and
        // then the settings must match their checksum.
        create_backdrop(session, session.wizard, settings);
        // An empty crc_check is skipped, so a hook made without one does no checksum test.
        if (crc_check) crc_check();
        break;
      default:
        break;
    }
    return 0;
  };
}

// ---------------------------------------------------------------------------
// Language
// ---------------------------------------------------------------------------

std::string language_template(std::uint32_t style) {
  // Styles above 4 use template 4; style 7, for example, gives the same template as style 4.
  return wizard::template_name(wizard::Page::kLanguage, static_cast<int>(std::min<std::uint32_t>(style, 4)));
}

void choose_language(Session& session) {
  const package::MessageTable& table = session.package.settings.messages;
  // With one language or none, or in automatic mode, no page is shown and the table's current
  // choice stands.
  if (table.languages.size() <= 1 || session.modes.automatic) return;
  const std::u16string system_language = session.sys.info.user_language_native_name();
  // Any answer other than Next ends the run as a cancel with nothing changed.
  if (wizard::show_language_page(session.wizard_run, system_language) != wizard::PageAnswer::kNext) {
    abort_notice(session, startup_exit::kCancelled, false);
  }
}

void take_language(Session& session) {
  const package::MessageTable& table = session.package.settings.messages;
  session.wizard.language = static_cast<int>(table.chosen_language);
  session.wizard.language_name =
      table.chosen_language < table.languages.size() ? table.languages[table.chosen_language] : u"";
  session.install.folders.language_name = session.wizard.language_name;
  session.wizard.heading = session.package.message_or(msg::kHeading, u"");
  if (session.wizard.backdrop) session.wizard.backdrop->heading_text = session.wizard.heading;
  std::u16string windows_folder;
  // The Windows folder is looked up only when the page title uses the <os> macro.
  if (session.package.settings.page_title.find(u"<os>") != std::u16string::npos)
    windows_folder = session.sys.shell.windows_folder();
  session.wizard.page_title =
      package::replace_message_macros(session.package.settings.page_title, session.package.derived.product_name,
                                      session.package.derived.description, windows_folder);
  // A nonempty message 114 replaces the macro-expanded title completely.
  if (std::u16string title = session.package.message_or(msg::kPageTitle, u""); !title.empty())
    session.wizard.page_title = title;
}

// ---------------------------------------------------------------------------
// Checks of the machine
// ---------------------------------------------------------------------------

void check_bitness(Session& session) {
  const std::uint8_t bits = session.package.settings.bits;
  if (bits != kBits64 && bits != kBits32Only) return;
  const bool windows64 = session.sys.info.is_64bit_windows();
  // A 64-bit product on 64-bit Windows passes, and so does a 32-bit-only product on 32-bit
  // Windows; the two other pairings fail.
  if ((bits == kBits64) == windows64) return;
  // Unlike the other checks, the box is left out in automatic mode, but the exit code is the same.
  if (!session.modes.automatic) {
    support::formatted_error_box(session.sys.ui, session.box_modes(),
                                 session.package.message_or(msg::kWrongBitness, kWrongBitnessText),
                                 {bits == kBits64 ? u"64" : u"32"});
  }
  exit_run(session, startup_exit::kWrongSystem);
}

void check_excluded_systems(Session& session, install::InstallState& state) {
  const install::SystemDescription system = describe_system(session, state);
  const std::uint32_t bit = system_bits(system.version, system.wine_version.has_value());
  // Any overlap between the system's bit and the package's excluded_systems mask blocks the run.
  if ((bit & session.package.settings.excluded_systems) == 0) return;
  support::formatted_error_box(session.sys.ui, session.box_modes(),
                               session.package.message_or(msg::kExcludedSystem, kExcludedSystemText),
                               {install::os_description(system)});
  exit_run(session, startup_exit::kWrongSystem);
}

void check_master_product(Session& session, install::InstallState& state) {
  if (!has_bit(session.package.settings.product_flags, pf::kMasterProduct)) return;
  const std::u16string& display_name = session.package.derived.master_display_name;
  const RegKeyPath key = uninstall_key(session.package.derived.master_key_name);
  platform::Registry& registry = session.sys.registry;
  const std::u16string command = read_text(registry, key, u"UninstallString").value_or(u"");
  const std::u16string quiet = read_text(registry, key, u"QuietUninstallString").value_or(u"");
  state.master_version = read_text(registry, key, u"DisplayVersion").value_or(u"");
  state.master_folder = read_text(registry, key, u"InstallLocation", kMaxFolderLength).value_or(u"");
  // The master counts as installed when either uninstall command exists; its version and folder
  // are read even when it is missing.
  const bool installed = !command.empty() || !quiet.empty();
  const bool needs_folder = session.package.settings.default_install_folder == u"<master>";
  // A default folder of <master> also requires the master's InstallLocation, so a master without
  // one fails like a missing master.
  if (!installed || (needs_folder && state.master_folder.empty())) {
    support::formatted_error_box(session.sys.ui, session.box_modes(),
                                 session.package.message_or(msg::kMasterMissing, kMasterMissingText), {display_name});
    exit_run(session, startup_exit::kMasterProduct);
  }
  // The product installs into the master product's folder.
  if (needs_folder) state.default_folder = state.master_folder;
  const std::u16string& minimum = session.package.settings.master_min_version;
  // An empty minimum skips the version test; a result below 0 means the installed version is
  // older.
  if (!minimum.empty() && install::compare_versions(state.master_version, minimum) < 0) {
    // The required version is shown as the 8-bit text the engine keeps.
    const std::u16string required = support::from_bar_form(support::to_bar_form(minimum));
    support::formatted_error_box(session.sys.ui, session.box_modes(),
                                 session.package.message_or(msg::kMasterTooOld, kMasterTooOldText),
                                 {required, display_name});
    exit_run(session, startup_exit::kMasterProduct);
  }
}

void settle_default_folder(Session& session, install::InstallState& state) {
  // The folder is already set only when a master folder was taken, so the master product's folder
  // wins.
  if (!state.default_folder.empty()) return;  // the master product's folder
  install::FolderQueries queries(session.sys, state.folder_cache);
  // The 64-bit Program Files folder is asked for only for a 64-bit product.
  const std::u16string program_files = queries.program_files(session.package.settings.bits == kBits64);
  state.default_folder = package::default_install_folder(
      session.package.settings, session.package.derived, queries.windows_folder(), program_files,
      [&](std::u16string_view text) {
        std::u16string expanded(text);
        // Expansion works on a copy and fills folder variables from state.folders, which
        // run_startup sets just before this call.
        install::expand_variables(session.sys, state.folders, state.folder_cache, expanded);
        return expanded;
      });
}

void take_single_installer_mutex(Session& session) {
  if (!has_bit(session.package.settings.product_flags, pf::kSingleInstaller)) return;
  const platform::MutexTake taken = session.sys.processes.take_named_mutex(kSingleInstallerMutex);
  // An abandoned mutex counts as taken, because its last owner ended without releasing it.
  if (taken == platform::MutexTake::kTaken || taken == platform::MutexTake::kAbandoned) return;
  support::error_box(session.sys.ui, session.box_modes(),
                     session.package.message_or(msg::kAnotherInstaller, kAnotherInstallerText));
  exit_run(session, startup_exit::kAnotherInstaller);
}

std::optional<RegistryValuePath> parse_registry_value_path(std::u16string_view path) {
  while (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  const auto slash = path.find(u'\\');
  if (slash == std::u16string_view::npos) return std::nullopt;
  // Root names compare without regard to case, and both the short and the long forms are accepted.
  const std::u16string root = support::to_upper(path.substr(0, slash));
  RegistryValuePath result;
  if (root == u"HKLM" || root == u"HKEY_LOCAL_MACHINE") {
    result.key.root = RegRoot::kLocalMachine;
  } else if (root == u"HKCU" || root == u"HKEY_CURRENT_USER") {
    result.key.root = RegRoot::kCurrentUser;
  } else if (root == u"HKCR" || root == u"HKEY_CLASSES_ROOT") {
    result.key.root = RegRoot::kClassesRoot;
  } else if (root == u"HKU" || root == u"HKEY_USERS") {
    result.key.root = RegRoot::kUsers;
  } else {
    return std::nullopt;
  }
  const std::u16string_view rest = path.substr(slash + 1);
  const auto last = rest.rfind(u'\\');
  // The rest needs both a key and a value name: HKLM\Software\X\Path gives key Software\X and
  // value Path, while HKLM\Path gives nothing.
  if (last == std::u16string_view::npos || last == 0) return std::nullopt;
  result.key.subkey = std::u16string(rest.substr(0, last));
  result.value = std::u16string(rest.substr(last + 1));
  return result;
}

void read_existing_installation(Session& session, install::InstallState& state, uninstall::UninstallState& records) {
  // Products without an uninstaller skip this step entirely, including the folder registry path.
  if (!has_bit(session.package.settings.product_flags, pf::kHasUninstaller)) return;
  platform::Registry& registry = session.sys.registry;
  const RegKeyPath key = uninstall_key(session.package.derived.uninstall_key_name);
  if (registry.key_exists(key)) {
    state.existing_folder = read_text(registry, key, u"InstallLocation", kMaxFolderLength).value_or(u"");
    state.existing_version = read_text(registry, key, u"DisplayVersion").value_or(u"");
    state.existing_shared_files = read_text(registry, key, u"SharedFiles").value_or(u"");
    state.existing_start_menu = read_text(registry, key, u"ProductStartMenu", kMaxFolderLength).value_or(u"");
  }
  const std::u16string& folder_path = session.package.settings.folder_registry_path;
  // The folder registry path is only a fallback for when the uninstall key gave no
  // InstallLocation.
  if (state.existing_folder.empty() && !folder_path.empty()) {
    if (auto where = parse_registry_value_path(folder_path)) {
      std::u16string folder = read_text(registry, where->key, where->value).value_or(u"");
      if (!folder.empty()) {
        std::u16string expanded = session.sys.shell.expand_environment(folder);
        // The expansion is kept only when it is nonempty and within 31999 characters; otherwise
        // the raw text stays.
        if (!expanded.empty() && expanded.size() <= kEnvironmentLimit) folder = std::move(expanded);
      }
      state.existing_folder = std::move(folder);
    }
  }
  // With this flag the folder registry value is recorded in the change list, whether or not a
  // folder was found there.
  if (!folder_path.empty() && (session.package.settings.product_flags2 & (1u << pf2::kRemoveFolderRegistryValue))) {
    records.changes.append(std::u16string_view(folder_path), uninstall::ChangeKind::kRegistryValue);
  }
  // The narrow and folder-variable copies are set even when no version was found, and they are
  // empty then.
  state.existing_version_narrow = support::to_bar_form(state.existing_version);
  state.folders.existing_version = state.existing_version;
  if (!state.existing_folder.empty()) {
    // With no known folder, existing_folder_exists keeps its earlier value.
    state.existing_folder_exists = support::is_folder(session.sys.files, state.existing_folder);
  }
}

void play_start_sound(Session& session) {
  // No sound plays in automatic mode or when the package has none; the settings text is passed on
  // as raw bytes.
  if (session.modes.automatic || session.package.settings.start_sound.empty()) return;
  const std::string& wav = session.package.settings.start_sound;
  session.sys.ui.play_sound(platform::Bytes(wav.begin(), wav.end()));
}

void abort_notice(Session& session, int exit_code, bool system_changed) {
  const std::u16string& address = session.package.settings.web_texts[static_cast<int>(package::WebText::kCancelNotify)];
  // The cancel notification is queued only when an address is set and a sender exists.
  if (!address.empty() && session.queue_request) session.queue_request(address);
  // The box is skipped in automatic mode; the exit code is passed through unchanged.
  if (!session.modes.automatic) {
    platform::MessageBoxRequest box;
    box.caption = session.package.message_or(msg::kCancelCaption, kCancelCaptionText);
    box.text = system_changed ? session.package.message_or(msg::kCancelledAfterChanges, kCancelledAfterChangesText)
                              : session.package.message_or(msg::kCancelled, kCancelledText);
    box.icon = platform::BoxIcon::kWarning;
    box.buttons = platform::BoxButtons::kOk;
    support::message_box(session.sys.ui, session.box_modes(), box);
  }
  exit_run(session, exit_code);
}

// ---------------------------------------------------------------------------
// The start-up in order
// ---------------------------------------------------------------------------

void run_startup(Session& session) {
  // 5. An empty change list, in the system's ANSI code page; messages use
  // their built-in texts until the package is loaded.
  session.uninstall.changes.clear();
  platform::SystemInfo& info = session.sys.info;
  // The change list converts its text through the system ANSI code page; the lambdas hold info by
  // reference.
  session.uninstall.changes.use_code_page([&info](std::string_view text) { return info.ansi_to_utf16(text); },
                                          [&info](std::u16string_view text) { return info.utf16_to_ansi(text); });

  // 6, 7. The own file and the package.
  session.package.loaded = package::open_package(session.package_run);
  package::LoadedPackage* const loaded = session.package.loaded.get();

  // 8. The settings, with silent mode, the recent-systems bit, the
  // automatic-mode byte, redirection and the checksum applied as they are read.
  session.package.settings.product_flags2 = loaded->header.product_flags2;
  // The checksum test runs from the hook at field 46, after the backdrop is up.
  const package::FieldHook hook = startup_field_hook(session, [&] { package::check_settings_crc(session.package_run, *loaded); });
  if (const package::LoadResult result = package::load_session_settings(
          session.package, session.sys, session.modes.product_name_override, loaded->settings, hook);
      !result) {
    // A failed load ends the run as a damage report.
    session.run_end.report_damage(result.error());
  }

  // 9. The page title's macros; the start notification.
  take_language(session);
  const std::u16string& start_address =
      session.package.settings.web_texts[static_cast<int>(package::WebText::kStartNotify)];
  // The start notification goes out only after the settings have been read, so its address comes
  // from the package.
  if (!start_address.empty() && session.queue_request) session.queue_request(start_address);

  // 10. Engine protection.
  package::protect_engine(session.package_run, *loaded, static_cast<int>(session.package.settings.dialog_styles.engine_protection));

  // 11. The uninstaller image.
  session.uninstall.uninstaller_size = loaded->own_file.size();
  // With this flag the uninstaller image is built from the own file without its package section,
  // from the bytes before and after it.
  if (session.package.settings.product_flags2 & (1u << pf2::kUninstallerWithoutPackage)) {
    const package::PackageSection& section = loaded->section;
    package::OwnFile::Read head = loaded->own_file.read_prefix(section.pointer_to_raw_data, &session.sys.info);
    if (!head) session.run_end.report_damage(package::damage::kEngineReadFailed, head.error().system_error);
    // The section end is computed in 64 bits: a section at 0x400 of 0x1000 bytes ends at 0x1400,
    // so a 0x5000-byte file has a 0x3C00-byte tail.
    const std::uint64_t tail_start = std::uint64_t{section.pointer_to_raw_data} + section.size_of_raw_data;
    const std::uint64_t file_size = loaded->own_file.size();
    // A file no longer than the section end has an empty tail, and no read is made.
    const std::int64_t tail_size = file_size > tail_start ? static_cast<std::int64_t>(file_size - tail_start) : 0;
    package::OwnFile::Read tail = std::vector<std::uint8_t>{};
    if (tail_size > 0) tail = loaded->own_file.read_at(tail_start, tail_size, &session.sys.info);
    if (!tail) session.run_end.report_damage(package::damage::kUninstallerCopy, tail.error().system_error);
    auto image = support::build_uninstaller_image(*head, *tail, section.pointer_to_raw_data, section.size_of_raw_data);
    if (!image) session.run_end.report_damage(package::damage::kUninstallerCopy);
    session.uninstall.uninstaller_image = std::move(*image);
    // The size is taken again from the built image, replacing the own file's size.
    session.uninstall.uninstaller_size = session.uninstall.uninstaller_image.size();
  }

  // 12 to 14. The language, its texts, the backdrop's repaint.
  choose_language(session);
  // take_language runs again because the language page may have changed the chosen language.
  take_language(session);
  // The repaint shows the heading that take_language has just set.
  if (session.wizard.backdrop) session.sys.ui.repaint_backdrop(wizard::backdrop_look(*session.wizard.backdrop));

  // 15 to 18. May this machine run the installation?
  check_bitness(session);
  // Each check ends the run on failure, so the mutex is taken only once the machine has passed
  // them all.
  check_excluded_systems(session, session.install);
  check_master_product(session, session.install);
  take_single_installer_mutex(session);

  // 19, 20. The existing installation.
  read_existing_installation(session, session.install, session.uninstall);

  // 21. The start sound.
  play_start_sound(session);

  // The values the folder variables read from the package.
  install::FolderVariableState& folders = session.install.folders;
  folders.product_name = session.package.derived.product_name;
  folders.company_name = session.package.settings.company_name;
  folders.product_version = session.package.settings.product_version;
  folders.start_menu_folder = session.package.derived.start_menu_folder;
  folders.desktop_folder = session.package.derived.desktop_folder;
  folders.automatic = session.modes.automatic;
  // Shortcut mode 1 selects shortcuts for all users.
  folders.all_users_shortcuts = session.package.settings.shortcut_mode == 1;
  folders.product_64bit = session.package.settings.bits == kBits64;
  // This comes after the folder values above, because the default folder's expansion reads them.
  settle_default_folder(session, session.install);

  // 22. Hand over.
  install::run_installation(session);
}

}  // namespace hs::engine
