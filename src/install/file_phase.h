// The file phase of the installation: the package's conditional deletions,
// then every file entry of the payload in stream order, each put where its
// kind and destination say, under its existence rule and its date and
// version checks, recorded for the uninstaller and logged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "install/file_lists.h"
#include "install/folder_variables.h"
#include "package/blowfish.h"
#include "package/conditional_deletion.h"
#include "package/damage_code.h"
#include "package/package_header.h"
#include "platform/system.h"

namespace hs::uninstall {
class ChangeList;
class InstallLog;
}  // namespace hs::uninstall

namespace hs::install {

// The progress page as the phase drives it.
class FileProgress {
 public:
  virtual ~FileProgress() = default;
  virtual void set_status(int message_number) = 0;
  virtual void set_status_text(const std::u16string& text) = 0;
  virtual void set_position(int percent) = 0;
  // Waits until the current status has stood for the minimum status time.
  virtual void honour_minimum_time() = 0;
  // Lets window messages through (and handles a pressed cancel button).
  virtual void pump() = 0;
};

// Adapts any page with the progress page's member functions.
template <typename Page>
class PageProgress final : public FileProgress {
 public:
  explicit PageProgress(Page& page) : page_(page) {}
  void set_status(int n) override { page_.set_status(n); }
  void set_status_text(const std::u16string& text) override { page_.set_status_text(text); }
  void set_position(int percent) override { page_.set_position(percent); }
  void honour_minimum_time() override { page_.honour_minimum_time(); }
  void pump() override { page_.pump(); }

 private:
  Page& page_;
};

// A kind-12 file: what the Control Panel registration reads of its entry.
struct ControlPanelItem {
  std::u16string path;           // the installed file
  std::u16string display_name;   // first argument text
  std::string arguments;         // shortcut argument text (code page 1252)
  std::string second_argument;   // second argument text (bar form)
};

// The registrations made as a file is written. Each does nothing here;
// the component registration of the run fills them in.
class FileRegistrations {
 public:
  virtual ~FileRegistrations() = default;
  // A font file (kind 4) was written: registers it; true when the font was added.
  virtual bool register_font(const std::u16string& display_name, const std::u16string& path) {
    (void)display_name, (void)path;
    return false;
  }
  // A Control Panel item (kind 12): registers it; a damage code (78, 79)
  // stops the run.
  virtual package::DamageCode register_control_panel(const ControlPanelItem& item) {
    (void)item;
    return 0;
  }
  // After the loop, when a font was added: WM_FONTCHANGE to every window.
  virtual void broadcast_font_change() {}
};

// Everything the phase reads and fills.
struct FilePhaseInput {
  platform::System& sys;

  // The payload: its bytes as stored (read from the file already when the
  // package says so), the checked header, the cipher when enciphered and
  // whether the chunks are XZ streams (`ProductFlags` bit 5).
  std::span<const std::uint8_t> payload;
  const package::PackageHeader& header;
  const package::Blowfish* cipher = nullptr;
  bool compressed = false;

  // Settings: `ProductFlags` (bit 14 is set here when a restart is needed),
  // the portable shared folder text (settings field 16), the conditional
  // deletions and the message table.
  std::uint64_t& product_flags;
  std::u16string portable_shared_folder;
  std::vector<package::ConditionalDeletion>& conditional_deletions;
  std::function<std::u16string(int)> message;

  // Folder variables: their values (installation, shared and uninstall data
  // folder, portable installation, ...) and the values computed once.
  const FolderVariableState& folders;
  FolderCache& folder_cache;

  // Records.
  uninstall::InstallLog& log;
  uninstall::ChangeList& changes;
  std::u16string& failure_summary;

  // The progress page and the per-file registrations.
  FileProgress& progress;
  FileRegistrations& registrations;

  // Silent mode: the Windows Installer packages run at level 2.
  bool silent = false;

  // The version resource's FileVersion text of an existing file, "" when
  // it has none; unset: the files service's file_version.
  std::function<std::u16string(const std::u16string& path)> file_version;

  // Decodes 8-bit texts without the leading "|" (stored names, versions):
  // the system's ANSI code page; unset: code page 1252.
  support::AnsiDecoder ansi;
};

// How the phase ended.
struct FilePhaseResult {
  // 0 when every entry was handled; else the damage code that stopped the
  // phase (the run ends with the damage report).
  package::DamageCode damage = 0;
  // The memory for a chunk could not be had: the run ends with the
  // out-of-memory message; the package is not damaged.
  bool out_of_memory = false;
};

// Runs the phase and fills `lists`.
FilePhaseResult install_files(FilePhaseInput& input, FileLists& lists);

// --- The rules the loop applies, one by one ---------------------------------

// The kinds the uninstaller is told about (recorded before writing): 0, 5
// and 9 to 12, and 1 in a portable installation.
bool is_recorded_kind(std::uint32_t kind, bool portable);

// Where a file of a kind goes without an explicit destination.
enum class DefaultFolder { kInstall, kShared, kFonts, kSystem };
DefaultFolder default_folder(std::uint32_t kind);

// The name the file is installed under: the stored name, replaced by a
// destination that holds no backslash.
std::u16string install_name(std::u16string_view stored_name, std::u16string_view destination);

// The destination of a kind-1 file in a portable installation with a
// portable shared folder text: one that holds a backslash, is not absolute
// and holds no "%" goes below that text; any other is dropped.
std::u16string portable_shared_destination(std::u16string_view destination, std::u16string_view portable_shared);

// A path made absolute against `base`: a drive path ("C:\...") and a UNC
// path stay, a path from the root ("\dir") takes the base's drive, any
// other is joined below `base`; "." and ".." parts are resolved (never
// above the root).
std::u16string absolute_path(std::u16string_view path, std::u16string_view base);

// The shared-list marker of a kind, or nothing for a kind not listed.
std::optional<SharedMarker> shared_marker(std::uint32_t kind, std::uint32_t entry_flags, bool portable);

}  // namespace hs::install
