// The installation run on the simulated machine: every branch that ends the
// run or changes its course, the batches as the interpreter is given them,
// the restore point and the closing of running programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "install/installation_run.h"
#include "package/product_flags.h"
#include "support/files.h"
#include "support/installer_run.h"
#include "support/paths.h"
#include "support/text.h"

namespace hs::install {
namespace {

using namespace engine::testing;
namespace pf = package::pf;
namespace pf2 = package::pf2;

// The uninstall registry key where install_previous and several tests store the previous version's
// values. Every write targets the 32-bit view, so the run is expected to read the installed
// folder, version and uninstall commands from that view.
const std::u16string kProductKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample Product";
// Product flags are 64-bit masks indexed by the pf:: constants, and bit(n) builds the mask for one
// of them; for example, bit(3) yields 8. Shifting a 64-bit one keeps indexes above 31 defined,
// which a shift of a plain int would not.
constexpr std::uint64_t bit(int n) { return std::uint64_t{1} << n; }

// Converts to UTF-8 so UTF-16 texts can go into sandbox names and into gtest failure messages,
// which stream narrow strings.
std::string u8(std::u16string_view text) { return support::utf16_to_utf8(text); }

// The product without greeting and summary: the run's own steps are seen.
package::Settings quiet_settings() {
  package::Settings s = english_settings();
  // The two flags are ORed into whatever english_settings already sets, so its other flags are
  // kept.
  s.product_flags |= bit(pf::kNoGreeting) | bit(pf::kNoSummary);
  return s;
}

// An installed older version at C:\Apps\Sample.
void install_previous(InstallerRun& run, const std::u16string& version = u"1.5", bool folder = true) {
  // The version defaults to 1.5, which is below the package's own 2.0 (as the restore point
  // description and the batch's Version line show). The tests pass other versions to get the equal
  // and newer branches.
  run.set_text(RegRoot::kLocalMachine, kProductKey, u"InstallLocation", u"C:\\Apps\\Sample", RegView::k32);
  run.set_text(RegRoot::kLocalMachine, kProductKey, u"DisplayVersion", version, RegView::k32);
  // With folder set to false, the registry points at a folder that does not exist; the
  // temporary-folder batch test depends on this. C:\Apps is created before C:\Apps\Sample because
  // the parent must exist first.
  if (folder) {
    ASSERT_EQ(run.machine->files().create_directory(u"C:\\Apps"), 0u);
    ASSERT_EQ(run.machine->files().create_directory(u"C:\\Apps\\Sample"), 0u);
  }
}

// Package documents are UTF-16LE unless they are RTF.
std::string utf16le(std::u16string_view text) {
  std::string out;
  // Each UTF-16 code unit becomes two bytes, low byte first; for example, u"T" (0x0054) gives 0x54
  // 0x00. No byte order mark is written.
  for (char16_t c : text) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return out;
}

// A missing or unreadable file yields an empty string instead of failing, so callers can compare
// or search the result directly.
std::string machine_file(InstallerRun& run, const std::u16string& path) {
  auto bytes = support::read_whole_file(run.machine->files(), path);
  return bytes ? *bytes : std::string();
}

// The log is looked for only as Install.log directly in the folder the session ended up installing
// to, and its bytes are decoded as UTF-8.
std::u16string install_log(InstallerRun& run) {
  const std::u16string folder = run.session->install.folders.install_folder;
  const std::string bytes = machine_file(run, support::join_path(folder, u"Install.log"));
  return support::utf8_to_utf16(bytes);
}

// The batches the interpreter was given, in order.
std::vector<platform::sim::Launch> batches(InstallerRun& run) {
  // Keeps only launches that carry batch content and drops other started processes, such as the
  // program run on exit. Indexes into the result therefore count batches alone.
  std::vector<platform::sim::Launch> list;
  for (const auto& launch : run.machine->processes().launches()) {
    if (launch.batch) list.push_back(launch);
  }
  return list;
}

bool contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

// Everything the machine holds: its files (with sizes) and its registry.
std::map<std::string, std::uintmax_t> machine_state(InstallerRun& run) {
  std::map<std::string, std::uintmax_t> state;
  for (const auto& entry : fs::recursive_directory_iterator(run.root / "drives")) {
    state[entry.path().lexically_relative(run.root).string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  std::ifstream registry(run.root / "registry.reg", std::ios::binary);
  // The whole registry file becomes one key with value 0, so any registry edit changes the map's
  // keys. If the file is missing, the key holds an empty text.
  state["registry: " + std::string(std::istreambuf_iterator<char>(registry), {})] = 0;
  return state;
}

// --- The installation folder ---------------------------------------------------------

TEST(InstallRun, FolderFromTheRegistry) {
  package::Settings s = quiet_settings();
  // The default folder is a registry reference instead of a path. The three blocks cover a missing
  // value, a value naming a missing folder, and a value naming an existing folder.
  s.default_install_folder = u"HKLM\\Software\\Sample\\InstallPath";
  {
    InstallerRun run("run-registry-missing", s);
    // The value is absent, so the run ends with 7 and shows exactly one box that quotes the
    // reference.
    EXPECT_EQ(run.start(), 7);
    EXPECT_EQ(run.box_texts(),
              std::vector<std::u16string>{u"Failed to obtain installation path from \"HKLM\\Software\\Sample\\InstallPath\""});
  }
  {
    InstallerRun run("run-registry-gone", s);
    // The environment variable in the value is expanded before the check, as the expected
    // C:\Nowhere shows. That folder does not exist, so the run again ends with 7.
    run.set_text(RegRoot::kLocalMachine, u"Software\\Sample", u"InstallPath", u"%SystemDrive%\\Nowhere");
    EXPECT_EQ(run.start(), 7);
    EXPECT_EQ(run.box_texts(), std::vector<std::u16string>{u"Installation path \"C:\\Nowhere\" obtained from "
                                                           u"\"HKLM\\Software\\Sample\\InstallPath\" does not exist."});
  }
  {
    InstallerRun run("run-registry-found", s, with(u"/a"));
    // The stored value ends in a backslash that is dropped, so the install folder becomes C:\Apps.
    // Under /a no box is needed.
    run.set_text(RegRoot::kLocalMachine, u"Software\\Sample", u"InstallPath", u"C:\\Apps\\");
    ASSERT_EQ(run.machine->files().create_directory(u"C:\\Apps"), 0u);
    EXPECT_EQ(run.start(), 0);
    EXPECT_EQ(run.session->install.folders.install_folder, u"C:\\Apps");
  }
}

// With an uninstaller flag, the folder of the installed version becomes the install folder even
// though the product asks for one, and the ChooseDirDlg page must never be shown.
TEST(InstallRun, ExistingInstallationFolderIsReusedWithoutTheFolderPage) {
  package::Settings s = quiet_settings();
  s.product_flags |= bit(pf::kHasUninstaller) | bit(pf::kAskInstallFolder);
  s.dialog_styles.choose_folder = 1;
  InstallerRun run("run-reuse", s);
  install_previous(run);
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.session->install.folders.install_folder, u"C:\\Apps\\Sample");
  const auto shown = run.shown();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "page ChooseDirDlg"), 0);
}

TEST(InstallRun, FolderOverrideAndTheFolderPage) {
  package::Settings s = quiet_settings();
  // The /d option's quotes and trailing backslash are removed, and the folder, absent before, is
  // created by the run.
  InstallerRun plain("run-override", s, with(u"/a /d:\"C:\\My Apps\\Sample\\\""));
  EXPECT_EQ(plain.start(), 0);
  EXPECT_EQ(plain.session->install.folders.install_folder, u"C:\\My Apps\\Sample");
  EXPECT_TRUE(support::is_folder(plain.machine->files(), u"C:\\My Apps\\Sample")) << "created by the run";

  s.product_flags |= bit(pf::kAskInstallFolder);
  s.dialog_styles.choose_folder = 1;
  // The page is answered twice. The outcome shows that the first choice on drive D does not stick,
  // while the second answer, C:\Chosen, becomes the install folder.
  InstallerRun page("run-folder-page", s, with(u"", {}, "[answer]\nkind = ChooseDirDlg\nset 1015 = D:\\Elsewhere\nbutton = next\n"
                                                          "[answer]\nkind = ChooseDirDlg\nset 1015 = C:\\Chosen\nbutton = next\n"));
  EXPECT_EQ(page.start(), 0);
  EXPECT_EQ(page.session->install.folders.install_folder, u"C:\\Chosen");
}

// --- Removing the previous version first ------------------------------------------------

TEST(InstallRun, PreviousVersionMustBeRemovedFirst) {
  package::Settings s = quiet_settings();
  // With both flags set, an installed version has to be removed before this one goes in. The
  // blocks cover no uninstall command, a declined question, a started uninstaller, and a version
  // at or above the threshold.
  s.product_flags |= bit(pf::kHasUninstaller) | bit(pf::kRemovePreviousVersion);
  {
    InstallerRun run("run-remove-no-command", s, with(u"/a"));
    install_previous(run);
    // No UninstallString is set, so nothing can be launched. The run ends with 9 and nothing is
    // started.
    EXPECT_EQ(run.start(), 9);
    ASSERT_EQ(run.box_texts().size(), 1u) << "shown although /a was given";
    EXPECT_TRUE(run.machine->processes().launches().empty());
  }
  {
    // The question is answered with no, so the run ends with 9 and no process is launched.
    InstallerRun run("run-remove-declined", s, with(u"", {}, "[answer]\nkind = question\nbutton = no\n"));
    install_previous(run);
    run.set_text(RegRoot::kLocalMachine, kProductKey, u"UninstallString", u"\"C:\\Apps\\Sample\\uninstall.exe\" /u:\"Sample Product\"",
                 RegView::k32);
    EXPECT_EQ(run.start(), 9);
    EXPECT_TRUE(run.machine->processes().launches().empty());
  }
  {
    // The quiet command wins; the question is asked under /a and its first
    // button (message 104) starts the uninstaller with this command line.
    InstallerRun run("run-remove-started", s, with(u"/a /d:\"C:\\My Apps\""));
    install_previous(run);
    run.set_text(RegRoot::kLocalMachine, kProductKey, u"UninstallString", u"\"C:\\Apps\\Sample\\uninstall.exe\" /u:\"Sample Product\"",
                 RegView::k32);
    run.set_text(RegRoot::kLocalMachine, kProductKey, u"QuietUninstallString",
                 u"\"C:\\Apps\\Sample\\uninstall.exe\" /u:\"Sample Product\" /quiet", RegView::k32);
    // The run ends with 10 after starting exactly one process, the uninstaller.
    EXPECT_EQ(run.start(), 10);
    const auto& launches = run.machine->processes().launches();
    ASSERT_EQ(launches.size(), 1u);
    // The quiet command is used unchanged, and /r: is appended with this installer's own command
    // line. Inner quotes become backquotes so the whole is one quoted argument; for example,
    // "C:\My Apps" turns into `C:\My Apps`. The uninstaller starts in the old install folder.
    EXPECT_EQ(launches[0].command_line,
              u"\"C:\\Apps\\Sample\\uninstall.exe\" /u:\"Sample Product\" /quiet /r:\"`C:\\setup.exe` /a /d:`C:\\My Apps`\"");
    EXPECT_EQ(launches[0].folder, u"C:\\Apps\\Sample");
    const auto& transcript = run.machine->ui().transcript();
    auto box = std::find_if(transcript.begin(), transcript.end(), [](const auto& e) { return e.kind == "message box"; });
    ASSERT_NE(box, transcript.end());
    EXPECT_EQ(box->text, run.session->package.message(9));
  }
  {
    // An installed version not below the upgrade threshold is simply upgraded.
    s.upgrade_version_threshold = u"1.2";
    InstallerRun run("run-remove-threshold", s, with(u"/a"));
    install_previous(run);
    EXPECT_EQ(run.start(), 0);
    EXPECT_TRUE(run.machine->processes().launches().empty() || !run.machine->processes().launches()[0].command_line.starts_with(u"\"C:\\Apps"));
  }
}

TEST(InstallRun, DowngradeLimit) {
  package::Settings s = quiet_settings();
  s.product_flags |= bit(pf::kHasUninstaller);
  // Both an interactive run and an /a run are checked; the -a suffix keeps their sandboxes apart.
  for (const char16_t* args : {u"", u"/a"}) {
    InstallerRun run(std::string("run-downgrade") + (args[0] ? "-a" : ""), s, with(args));
    install_previous(run, u"3.1");
    // The limit is stored with surrounding spaces, so trimming is expected: " 3.0 " still counts
    // as 3.0. The package's 2.0 is below it, so the run ends with 11 before anything on the
    // machine changes.
    run.set_text(RegRoot::kLocalMachine, kProductKey, u"NoDowngradeBelow", u" 3.0 ", RegView::k32);
    const auto before = machine_state(run);
    EXPECT_EQ(run.start(), 11);
    EXPECT_EQ(machine_state(run), before) << "nothing changed";
    // Under /a the refusal is silent. Otherwise a single box mentions the limit 3.0.
    if (args[0]) {
      EXPECT_TRUE(run.box_texts().empty());
    } else {
      ASSERT_EQ(run.box_texts().size(), 1u);
      EXPECT_TRUE(contains(run.box_texts()[0], u"3.0"));
    }
  }
  // With a limit of 2.0, the package's 2.0 is not below it, so the installation goes ahead and
  // ends with 0.
  InstallerRun allowed("run-downgrade-allowed", s, with(u"/a"));
  install_previous(allowed, u"3.1");
  allowed.set_text(RegRoot::kLocalMachine, kProductKey, u"NoDowngradeBelow", u"2.0", RegView::k32);
  EXPECT_EQ(allowed.start(), 0);
}

// --- The existing installation --------------------------------------------------------

TEST(InstallRun, ExistingInstallationCodeAndItsConfirmation) {
  package::Settings s = quiet_settings();
  // The installed version, compared with the package's 2.0, selects existing_code and the message
  // that opens the confirmation box. Equal gives 1 and message 4, older gives 2 and 5, newer gives
  // 3 and 6. Without kCompareVersions, even 1.5 gives 1 and message 3.
  s.product_flags |= bit(pf::kHasUninstaller) | bit(pf::kCompareVersions);
  struct Case {
    const char16_t* installed;
    bool compare;
    int code;
    int message;
  } cases[] = {{u"2.0", true, 1, 4}, {u"1.5", true, 2, 5}, {u"3.0", true, 3, 6}, {u"1.5", false, 1, 3}};
  for (const Case& c : cases) {
    package::Settings t = s;
    // Each case works on its own copy t, so clearing the comparison flag cannot leak into later
    // cases.
    if (!c.compare) t.product_flags &= ~bit(pf::kCompareVersions);
    InstallerRun run("run-code-" + u8(c.installed) + (c.compare ? "" : "-plain"), t);
    install_previous(run, c.installed);
    EXPECT_EQ(run.start(), 0);
    EXPECT_EQ(run.session->install.folders.existing_code, c.code);
    ASSERT_FALSE(run.box_texts().empty());
    EXPECT_EQ(run.box_texts()[0],
              run.session->package.message(c.message) + u"\r\nC:\\Apps\\Sample\r\n\r\n" + run.session->package.message(7)) << u8(c.installed);
    const auto& transcript = run.machine->ui().transcript();
    const auto box = std::find_if(transcript.begin(), transcript.end(), [](const auto& e) { return e.kind == "message box"; });
    ASSERT_NE(box, transcript.end());
    EXPECT_EQ(box->caption, run.session->package.message(2));
  }
}

// --- Cancelling -----------------------------------------------------------------------------

TEST(InstallRun, EveryPageAndQuestionThatCanCancelEndsWithTwelve) {
  // Each case turns on one page or question and answers it with button 1003 or with no; every case
  // must end with 12. The existing flag marks the cases that need an installed version first.
  struct Case {
    const char* name;
    std::function<void(package::Settings&)> set;
    std::string answers;
    bool existing;
  } cases[] = {
      {"greeting", [](package::Settings& s) { s.product_flags &= ~bit(pf::kNoGreeting); s.dialog_styles.language = 1; },
       "[answer]\nkind = GreetingDlg\nbutton = 1003\n", false},
      {"password", [](package::Settings& s) {
         // A password is set together with a licence text, and cancelling on the password page
         // must leave the licence page unshown.
         s.web_texts[static_cast<int>(package::WebText::kPassword)] = u"secret";
         s.licence_texts = {utf16le(u"Terms")};
       }, "[answer]\nkind = EnterPassword\nbutton = 1003\n", false},
      {"licence", [](package::Settings& s) { s.licence_texts = {utf16le(u"Terms")}; s.dialog_styles.licence = 1; },
       "[answer]\nkind = LicenseDlg\nbutton = 1003\n", false},
      {"readme", [](package::Settings& s) { s.readme_texts = {utf16le(u"Read me")}; s.dialog_styles.readme = 1; },
       "[answer]\nkind = ReadmeDlg\nbutton = 1003\n", false},
      {"folder", [](package::Settings& s) { s.product_flags |= bit(pf::kAskInstallFolder); s.dialog_styles.choose_folder = 1; },
       "[answer]\nkind = ChooseDirDlg\nbutton = 1003\n", false},
      {"start-menu", [](package::Settings& s) { s.product_flags |= bit(pf::kAskStartMenuFolder); s.dialog_styles.start_menu = 1; },
       "[answer]\nkind = StartMenuDlg\nbutton = 1003\n", false},
      {"confirmation", [](package::Settings& s) { s.product_flags |= bit(pf::kHasUninstaller); },
       "[answer]\nkind = question\nbutton = no\n", true},
      {"replace-question", [](package::Settings& s) {
         // The existing confirmation is switched off, so the replace question is the one answered.
         // Its text is placed in message slot 72 below, and the answer matches it by the word
         // "replace".
         s.product_flags |= bit(pf::kHasUninstaller) | bit(pf::kNoExistingConfirmation) | bit(pf::kAskReplaceInstalled);
       }, "[answer]\nkind = question\ntext = replace\nbutton = no\n", true},
  };
  for (const Case& c : cases) {
    package::Settings s = quiet_settings();
    c.set(s);
    if (c.name == std::string("replace-question")) s.messages.texts[72] = u"Do you want to replace the installed version?";
    InstallerRun run(std::string("run-cancel-") + c.name, s, with(u"", {}, c.answers));
    if (c.existing) install_previous(run);
    const auto before = machine_state(run);
    EXPECT_EQ(run.start(), 12) << c.name;
    const auto shown = run.shown();
    // This fails only in the password case, and only if the licence page was shown after the
    // password page was cancelled.
    EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const std::string& k) { return k == "page LicenseDlg"; }) &&
                 c.name == std::string("password"))
        << "nothing after the password page";
    // Before the progress page only the folder the run makes may be new.
    auto after = machine_state(run);
    // Entries whose path contains the product name are removed from both snapshots, so a product
    // folder the run creates is ignored. Everything else must be exactly as before.
    std::erase_if(after, [](const auto& entry) { return entry.first.find("Sample Product") != std::string::npos; });
    auto expected = before;
    std::erase_if(expected, [](const auto& entry) { return entry.first.find("Sample Product") != std::string::npos; });
    EXPECT_EQ(after, expected) << c.name;
  }
}

// --- Restore point ----------------------------------------------------------------------

TEST(InstallRun, RestorePointTexts) {
  package::Settings s = quiet_settings();
  // The log is always written so each restore point outcome can be read from Install.log. The pf2
  // flag is built with a 32-bit shift, unlike bit().
  s.product_flags |= bit(pf::kAlwaysWriteLog);
  s.product_flags2 |= 1u << pf2::kRestorePoint;
  // Each simulated System Restore state maps to the text expected in the log. Only "present"
  // produces restore calls; every other state must make none.
  struct Case {
    const char* state;
    const char16_t* logged;
  } cases[] = {
      {"present", u"Creating restore point...OK\r\n"},
      {"missing", u"Creating restore point...FAILED\r\nSystem Restore is not present.\r\n\r\n"},
      {"no_function", u"Creating restore point...FAILED\r\nSRSetRestorePointW is not present.\r\n\r\n"},
      {"off", u"Creating restore point...FAILED\r\nSystem Restore is turned off.\r\n\r\n"},
      {"com_fails", u"Creating restore point...FAILED\r\nFailed to initialize COM security: "},
  };
  for (const Case& c : cases) {
    InstallerRun run(std::string("run-restore-") + c.state, s,
                     with(u"/a", [&](MachineConfig& m) { m.system_restore = c.state; }));
    EXPECT_EQ(run.start(), 0);
    const std::u16string log = install_log(run);
    EXPECT_TRUE(contains(log, c.logged)) << c.state << "\n" << u8(log);
    // No case may log a commit failure: failed states begin no point, and the present state
    // completes the one it began.
    EXPECT_FALSE(contains(log, u"Failed to commit restore point.")) << c.state;
    const auto& calls = run.machine->restore().calls();
    if (c.state == std::string("present")) {
      ASSERT_EQ(calls.size(), 2u);
      // The first call has event 100, type 0 and the product name with its version as the
      // description. The second call has event 101 and reuses the first call's sequence number.
      EXPECT_EQ(calls[0].event, 100u);
      EXPECT_EQ(calls[0].type, 0u);
      EXPECT_EQ(calls[0].description, u"Sample Product 2.0");
      EXPECT_EQ(calls[1].event, 101u);
      EXPECT_EQ(calls[1].sequence, calls[0].sequence) << "completes the point it began";
    } else {
      EXPECT_TRUE(calls.empty()) << c.state;
    }
  }
}

// --- Folders and rights ----------------------------------------------------------------

TEST(InstallRun, UninstallDataAndSharedFoldersWithRights) {
  package::Settings s = quiet_settings();
  // The machine is set up without admin rights. The log must still carry the warning, and granting
  // rights to both the install folder and the shared folder must be logged as OK.
  s.product_flags |= bit(pf::kAlwaysWriteLog) | bit(pf::kHasUninstaller) | bit(pf::kGrantFolderRights) |
                     bit(pf::kGrantSharedFolderRights);
  // The uninstall subfolder is joined under the install folder. shared_folder_base 1 puts the
  // shared path under C:\ProgramData, as the expected folders show.
  s.uninstall_subdir = u"uninstall\\data";
  s.shared_folder_base = 1;
  s.shared_path = u"Sample Shared";
  InstallerRun run("run-rights", s, with(u"/a /d:\"C:\\Apps\\Sample\"", [](MachineConfig& m) { m.admin = false; }));
  ASSERT_EQ(run.start(), 0);
  const auto& folders = run.session->install.folders;
  EXPECT_EQ(folders.uninstall_folder, u"C:\\Apps\\Sample\\uninstall\\data");
  EXPECT_EQ(folders.shared_folder, u"C:\\ProgramData\\Sample Shared");
  EXPECT_TRUE(support::is_folder(run.machine->files(), folders.uninstall_folder));
  EXPECT_TRUE(support::is_folder(run.machine->files(), folders.shared_folder));
  const std::u16string log =
      support::utf8_to_utf16(machine_file(run, u"C:\\Apps\\Sample\\uninstall\\data\\Install.log"));
  EXPECT_TRUE(contains(log, u"Warning: the installer does not have admin rights.\r\n\r\n"));
  EXPECT_TRUE(contains(log, u"Granting rights to directory \"C:\\Apps\\Sample\"...OK\r\n"));
  EXPECT_TRUE(contains(log, u"Granting rights to directory \"C:\\ProgramData\\Sample Shared\"...OK\r\n"));
  // A non-empty result from attributes is taken as proof that the file exists.
  EXPECT_TRUE(run.machine->files().attributes(u"C:\\Apps\\Sample\\uninstall\\data\\Uninstall.DAT")) << "written";
}

// --- Restart ----------------------------------------------------------------------------

TEST(InstallRun, RestartInAutomaticMode) {
  package::Settings s = quiet_settings();
  // With a required reboot under /a and no asking, the restart is requested directly and no box
  // appears. The shutdown privilege is held for the request and is listed afterwards as disabled.
  s.product_flags |= bit(pf::kRebootRequired);
  {
    InstallerRun run("run-restart-auto", s, with(u"/a"));
    EXPECT_EQ(run.start(), 0);
    const auto& processes = run.machine->processes();
    EXPECT_TRUE(processes.restart_requested());
    EXPECT_TRUE(processes.restart_had_privilege());
    EXPECT_EQ(processes.disabled_privileges(), std::vector<std::u16string>{u"SeShutdownPrivilege"});
    EXPECT_TRUE(run.box_texts().empty()) << "no question";
  }
  // With asking enabled, /a still shows one question, message 37. Only the yes answer requests the
  // restart; both answers end with 0.
  s.product_flags |= bit(pf::kAskRestartInAutomatic);
  for (const char* answer : {"no", "yes"}) {
    InstallerRun run(std::string("run-restart-ask-") + answer, s,
                     with(u"/a", {}, std::string("[answer]\nkind = question\nbutton = ") + answer + "\n"));
    EXPECT_EQ(run.start(), 0);
    EXPECT_EQ(run.box_texts(), std::vector<std::u16string>{run.session->package.message(37)});
    EXPECT_EQ(run.machine->processes().restart_requested(), answer == std::string("yes"));
  }
}

// --- Batches --------------------------------------------------------------------------------

TEST(InstallRun, PostInstallationBatchIsWrittenRunAndCaptured) {
  package::Settings s = quiet_settings();
  s.product_flags |= bit(pf::kAlwaysWriteLog);
  // This pf2 flag makes the post-install batch's output captured into cs_batch.log and copied into
  // Install.log after a "Running Post-Installation Batch..." line. The unnamed-batch test below
  // shows the opposite.
  s.product_flags2 |= 1u << pf2::kLogPostInstallBatch;
  // The batch ends with an indented @ pause that automatic mode removes, and /b2 appends one more
  // command.
  s.batches[static_cast<int>(package::BatchKind::kPostInstall)] = "echo post\r\n  @ pause";
  InstallerRun run("run-batch-post", s, with(u"/a /b2:\"echo extra\"", [](MachineConfig& m) {
                     // Simulated output returned for a batch that contains "echo post". The log
                     // check below is a substring search, so it does not pin down trailing
                     // whitespace.
                     m.batch_output.emplace_back(u"echo post", "Hello from the batch\r\n\r\n  \r\n");
                   }));
  ASSERT_EQ(run.start(), 0);
  const std::u16string folder = run.session->install.folders.install_folder;
  const auto list = batches(run);
  ASSERT_EQ(list.size(), 1u);
  // The redirect to cs_batch.log sits inside the /c quotes. The interpreter is the system32 cmd,
  // and the batch runs in the install folder with a normal window.
  EXPECT_EQ(list[0].command_line, u"\"C:\\Windows\\system32\\cmd.exe\" /c \"" + folder + u"\\SETUPBAT.BAT > " + folder +
                                      u"\\cs_batch.log\"");
  EXPECT_EQ(list[0].folder, folder);
  EXPECT_EQ(list[0].show_mode, platform::show::kNormal);
  const std::string& bytes = *list[0].batch;
  // The header is a chcp line, echo off, then SET lines in a fixed order. Under the default
  // simulated Windows the code page is 1252, and Bits is 64.
  EXPECT_TRUE(bytes.starts_with("@chcp 1252 >nul\r\n@echo off\r\nSET Automatic=1\r\nSET \"InstallDir=" + u8(folder) +
                                "\"\r\nSET \"Bits=64\"\r\n"))
      << bytes;
  EXPECT_NE(bytes.find("\r\nSET \"ProductName=Sample Product\"\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\nSET Version=2.0\r\nSET OldVersion=\r\nSET Portable=0\r\nSET Existing=0\r\n"), std::string::npos);
  // In automatic mode the pause is gone; the command line's command follows.
  EXPECT_TRUE(bytes.ends_with("SET OSServer=0\r\necho post\r\necho extra\r\n")) << bytes;
  EXPECT_TRUE(contains(install_log(run), u"\r\nRunning Post-Installation Batch...\r\nHello from the batch\r\n\r\n"));
  // After the run, both the batch file and the capture file have been removed from the install
  // folder.
  EXPECT_FALSE(support::is_folder(run.machine->files(), folder + u"\\SETUPBAT.BAT"));
  EXPECT_FALSE(run.machine->files().attributes(folder + u"\\SETUPBAT.BAT")) << "deleted";
  EXPECT_FALSE(run.machine->files().attributes(folder + u"\\cs_batch.log")) << "deleted";
}

// Without the logging flag the batch is not redirected, and neither a "Running" line nor its
// output reaches the log.
TEST(InstallRun, BatchWithoutARunNameIsNeitherLoggedNorCaptured) {
  package::Settings s = quiet_settings();
  s.product_flags |= bit(pf::kAlwaysWriteLog);
  s.batches[static_cast<int>(package::BatchKind::kPostInstall)] = "echo post\r\n";
  InstallerRun run("run-batch-unnamed", s, with(u"/a", [](MachineConfig& m) { m.batch_output.emplace_back(u"echo post", "printed"); }));
  ASSERT_EQ(run.start(), 0);
  ASSERT_EQ(batches(run).size(), 1u);
  EXPECT_EQ(batches(run)[0].command_line.find(u"cs_batch.log"), std::u16string::npos);
  EXPECT_FALSE(contains(install_log(run), u"Running"));
  EXPECT_FALSE(contains(install_log(run), u"printed"));
}

// The pause is kept only when the run is neither automatic, hidden nor silent. The hidden and
// silent cases also start the interpreter with its window hidden, while /a alone keeps it normal.
TEST(InstallRun, PauseStaysUnlessAutomaticOrHidden) {
  struct Case {
    const char* name;
    const char16_t* args;
    bool hidden;
    bool kept;
  } cases[] = {{"plain", u"", false, true}, {"automatic", u"/a", false, false}, {"hidden", u"", true, false},
               {"silent", u"/silent", false, false}};
  for (const Case& c : cases) {
    package::Settings s = quiet_settings();
    s.batches[static_cast<int>(package::BatchKind::kPreInstall)] = "  @ pause\r\n";
    if (c.hidden) s.product_flags |= bit(pf::kHidePreInstallBatch);
    InstallerRun run(std::string("run-pause-") + c.name, s, with(c.args));
    ASSERT_EQ(run.start(), 0) << c.name;
    ASSERT_EQ(batches(run).size(), 1u) << c.name;
    EXPECT_EQ(batches(run)[0].batch->ends_with("SET OSServer=0\r\n  @ pause\r\n"), c.kept) << c.name;
    EXPECT_EQ(batches(run)[0].show_mode, c.hidden || c.args == std::u16string_view(u"/silent") ? platform::show::kHide
                                                                                               : platform::show::kNormal)
        << c.name;
  }
}

TEST(InstallRun, BatchCodePageFollowsWindows) {
  // On Windows 10 the header uses chcp 65001 and the batch text is written as UTF-8, so the single
  // byte \xE9 becomes \xC3\xA9. On Vista the header uses chcp 1252 and the byte is written
  // unchanged.
  for (const char* windows : {"10", "vista"}) {
    package::Settings s = quiet_settings();
    s.batches[static_cast<int>(package::BatchKind::kPreInstall)] = "echo caf\xE9\r\n";
    InstallerRun run(std::string("run-chcp-") + windows, s, with(u"/a", [&](MachineConfig& m) {
                       m.windows = windows;
                       // The version is parsed from the same name as m.windows, so the two stay
                       // consistent; the dereference requires the parse to succeed for both names.
                       m.version = *platform::sim::parse_windows_version(windows);
                     }));
    ASSERT_EQ(run.start(), 0);
    const auto list = batches(run);
    ASSERT_EQ(list.size(), 1u);
    const std::string& bytes = *list[0].batch;
    if (windows == std::string("10")) {
      EXPECT_TRUE(bytes.starts_with("@chcp 65001 >nul\r\n@echo off\r\n")) << bytes;
      EXPECT_TRUE(bytes.ends_with("\r\necho caf\xC3\xA9\r\n"));
    } else {
      EXPECT_TRUE(bytes.starts_with("@chcp 1252 >nul\r\n@echo off\r\n"));
      EXPECT_TRUE(bytes.ends_with("\r\necho caf\xE9\r\n"));
    }
  }
}

TEST(InstallRun, BatchGoesToTheTemporaryFolderWhileTheInstallationFolderIsMissing) {
  package::Settings s = quiet_settings();
  // The old folder is registered but not created. The pre-install batch therefore runs in the
  // temporary folder, without its trailing backslash, while InstallDir already names the
  // registered folder and Existing is 1. The reinstall batch then runs second.
  s.product_flags |= bit(pf::kHasUninstaller);
  s.batches[static_cast<int>(package::BatchKind::kPreInstall)] = "echo pre\r\n";
  s.batches[static_cast<int>(package::BatchKind::kReinstall)] = "echo again\r\n";
  InstallerRun run("run-batch-temp", s, with(u"/a"));
  install_previous(run, u"1.5", false);
  ASSERT_EQ(run.start(), 0);
  const std::u16string temp = support::without_trailing_backslash(run.machine->files().temp_path());
  const auto list = batches(run);
  ASSERT_EQ(list.size(), 2u) << "the reinstall batch follows for an existing installation";
  EXPECT_EQ(list[0].folder, temp);
  EXPECT_TRUE(contains(list[0].command_line, temp + u"\\SETUPBAT.BAT"));
  EXPECT_NE(list[0].batch->find("\r\nSET \"InstallDir=C:\\Apps\\Sample\"\r\n"), std::string::npos);
  EXPECT_NE(list[0].batch->find("\r\nSET Existing=1\r\n"), std::string::npos);
  EXPECT_TRUE(list[1].batch->ends_with("echo again\r\n"));
}

TEST(InstallRun, InterpreterWithoutComspecIsThe32BitCmd) {
  package::Settings s = quiet_settings();
  s.batches[static_cast<int>(package::BatchKind::kPreInstall)] = "echo pre\r\n";
  // With COMSPEC removed from the environment, the run falls back to the SysWOW64 cmd.
  InstallerRun run("run-batch-no-comspec", s, with(u"/a", [](MachineConfig& m) { m.removed.insert("env.COMSPEC"); }));
  ASSERT_EQ(run.start(), 0);
  const auto list = batches(run);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].command_line.starts_with(u"\"C:\\Windows\\SysWOW64\\cmd.exe\" /c ")) << u8(list[0].command_line);
}

// --- The end of the run ----------------------------------------------------------------

TEST(InstallRun, ProgramToRunOnlyAfterASuccess) {
  package::Settings s = quiet_settings();
  // /r names a program to run on exit. In the failing case, Uninstall.DAT in the default folder is
  // locked, so the run still returns 0 but leaves a failure summary. The program must start only
  // after a clean run, yet the log records the request in both cases.
  s.product_flags |= bit(pf::kHasUninstaller) | bit(pf::kAlwaysWriteLog);
  for (bool fails : {false, true}) {
    InstallerRun run(std::string("run-launch-") + (fails ? "after-failure" : "after-success"), s,
                     with(u"/a /r:\"C:\\Tools\\after.exe\"", [&](MachineConfig& m) {
                       if (fails) m.locked_files.push_back(u"C:\\Program Files (x86)\\Sample Product\\Uninstall.DAT");
                     }));
    // The program's folder must exist; the launch is expected with C:\Tools as its working folder.
    ASSERT_EQ(run.machine->files().create_directory(u"C:\\Tools"), 0u);
    ASSERT_EQ(run.start(), 0);
    const auto& launches = run.machine->processes().launches();
    const bool started = std::any_of(launches.begin(), launches.end(), [](const auto& l) {
      return l.command_line == u"C:\\Tools\\after.exe" && l.folder == u"C:\\Tools";
    });
    EXPECT_EQ(started, !fails);
    EXPECT_EQ(run.session->failure_summary.empty(), !fails);
    EXPECT_TRUE(contains(install_log(run), u"Launch on exit: C:\\Tools\\after.exe\r\n"));
  }
}

TEST(InstallRun, FilePhaseInstallsThePackagesFiles) {
  package::Settings s = quiet_settings();
  s.product_flags |= bit(pf::kHasUninstaller);
  InstallerRun run("run-files", s, with(u"/a /d:\"C:\\Apps\\Sample\""));
  // A single package entry with two bytes of content. The installer is rebuilt from it so that the
  // file phase has something to extract.
  tools::WriterEntry readme;
  readme.name = "readme.txt";
  readme.kind = 0;
  readme.date = {2024, 5, 6, 7, 8, 9};
  readme.data = {'h', 'i'};
  run.replace_installer(build_installer(s, {readme}));
  ASSERT_EQ(run.start(), 0);
  // The file lands in the /d folder, and its name is also written into Uninstall.DAT.
  EXPECT_EQ(machine_file(run, u"C:\\Apps\\Sample\\readme.txt"), "hi");
  EXPECT_NE(machine_file(run, u"C:\\Apps\\Sample\\Uninstall.DAT").find("readme.txt"), std::string::npos)
      << "recorded for the uninstaller";
}

// --- Closing running programs -----------------------------------------------------------

void other_programs(MachineConfig& m) {
  // Four windows in processes 2000 to 2003, each with a class and a title, for the close rules to
  // match against.
  m.other_windows = {{2000, u"Notepad", true, u"readme.txt - Notepad"},
                     {2001, u"SampleMain", true, u"Sample Product"},
                     {2002, u"SampleHelper", true, u"Helper"},
                     {2003, u"Unrelated", true, u"Other"}};
}

TEST(InstallRun, RunningProgramsAreClosedByTheirRules) {
  package::Settings s = quiet_settings();
  // Traced from the expected transcript: Notepad (action 0) is brought up and sent WM_CLOSE,
  // SampleMain (action 1) is brought up and sent WM_QUIT, and the *Helper pattern (action 3)
  // terminates process 2002. The first rule matches none of the listed windows, and the last rule,
  // with 6 in its final field, is not applied.
  s.auto_close_rules = {
      {u"HalvorendBackdrop", u"", "own", 3, 1},      // would match the engine's backdrop
      {u"Notepad", u"*readme", "Notepad", 0, 1},
      {u"SampleMain", u"", "Sample", 1, 1},
      {u"*Helper", u"", "Helper", 3, 1},
      {u"Unrelated", u"", "only when uninstalling", 3, 6},
  };
  InstallerRun run("run-close", s, with(u"/a", other_programs));
  ASSERT_EQ(run.start(), 0);
  std::vector<std::string> actions;
  for (const auto& entry : run.machine->ui().transcript()) {
    // Only window and process entries are kept, in transcript order, so the order of the actions
    // is checked as well.
    if (entry.kind.starts_with("window") || entry.kind.starts_with("process")) actions.push_back(entry.kind + ": " + u8(entry.text));
  }
  EXPECT_EQ(actions, (std::vector<std::string>{
                         "window brought up: process 2000, class Notepad, title \"readme.txt - Notepad\"",
                         "window posted WM_CLOSE: process 2000, class Notepad, title \"readme.txt - Notepad\"",
                         "window brought up: process 2001, class SampleMain, title \"Sample Product\"",
                         "window posted WM_QUIT: process 2001, class SampleMain, title \"Sample Product\"",
                         "process terminated: 2002",
                     }));
}

TEST(InstallRun, AskingToCloseAProgram) {
  package::Settings s = quiet_settings();
  // Action 2 asks the user. Message 99 has %s replaced by the rule's name and <product> by the
  // product name.
  s.auto_close_rules = {{u"Notepad", u"", "Notepad", 2, 1}};
  s.messages.texts[99] = u"Please close %s before <product> is installed.";
  InstallerRun cancelled("run-close-ask", s, with(u"", other_programs, "[answer]\nkind = warning\nbutton = cancel\n"));
  EXPECT_EQ(cancelled.start(), 12);
  ASSERT_FALSE(cancelled.box_texts().empty());
  EXPECT_EQ(cancelled.box_texts()[0], u"Please close Notepad before Sample Product is installed.");
  // Even after cancelling at this question, the transcript's last entry must be the destruction of
  // the backdrop.
  EXPECT_EQ(cancelled.machine->ui().transcript().back().kind, "backdrop destroyed");

  // Under /silent no warning is shown, and the run continues to success.
  InstallerRun silent("run-close-ask-silent", s, with(u"/silent", other_programs));
  EXPECT_EQ(silent.start(), 0) << "nothing is asked in silent mode";
  EXPECT_TRUE(silent.box_texts().empty());
}

}  // namespace
}  // namespace hs::install
