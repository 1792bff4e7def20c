// What the file phase leaves for the steps after it: the files to register
// as shared, COM servers, type libraries and drivers, the shortcuts to the
// installed files, the font list of the uninstall key, the Windows
// Installer packages to remove at uninstallation and the files written in
// place. Owned by the installation run; the lists live until it ends.
#pragma once

#include <string>
#include <vector>

#include "package/shortcut_record.h"
#include "support/text.h"

namespace hs::install {

// The character behind a shared file's path: it tells the reference-count
// step and the uninstaller what kind of shared file it is.
enum class SharedMarker : char16_t {
  kNone = 0,             // a shared file of kind 1
  kBlank = u' ',         // a file left in place, or a kind-6 system file
  kComServer = u'^',     // kind 7
  kTypeLibrary = 0xA9,   // kind 8: the character with code 169
};

struct SharedFile {
  std::u16string path;
  SharedMarker marker = SharedMarker::kNone;

  // The path followed by its marker, as the list holds it.
  std::u16string text() const {
    return marker == SharedMarker::kNone ? path : path + static_cast<char16_t>(marker);
  }
  // The same in the bar form of the engine's 8-bit lists.
  std::string bar_text() const { return support::to_bar_form(text()); }

  bool operator==(const SharedFile&) const = default;
};

struct FileLists {
  std::vector<SharedFile> shared;               // kinds 1, 6, 7 and 8, in stream order
  std::vector<std::u16string> com_servers;      // kind 7
  std::vector<std::u16string> type_libraries;   // kind 8
  std::vector<std::u16string> driver_infs;      // kind 10, once written
  // Shortcuts to installed files (kind 5, and kind 0 with entry flags bit 0
  // or 1), appended to the package's shortcut list by the shortcut step.
  std::vector<package::ShortcutRecord> file_shortcuts;
  // For each font without entry flags bit 5: "\"display name\" \"stored name\" ";
  // the `ProductFonts` value of the uninstall key.
  std::u16string fonts;
  // The [MSI] lines of the uninstall data file: "\"path\",level" (bar form,
  // without line break), for packages marked for removal.
  std::vector<std::string> msi;
  // The target of every file written in place (not deferred to a restart).
  std::vector<std::u16string> written_directly;
  // A font was registered: the font change is broadcast after the loop.
  bool font_added = false;
};

}  // namespace hs::install
