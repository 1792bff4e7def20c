// What the installation starts from: the master product, the default
// folder, the existing installation and the folder variables.
#pragma once

#include <string>

#include "install/folder_variables.h"

namespace hs::install {

struct InstallState {
  // Folder of the master product ("" = none found or none required).
  std::u16string master_folder;
  // Version of the master product as installed ("" = none).
  std::u16string master_version;

  // The default installation folder the installation run starts from: the
  // package's rule (settings field 19) applied, and for "<master>" the
  // master product's folder. "" until the start-up has settled it.
  std::u16string default_folder;

  // The existing installation, read from the product's uninstall key.
  std::u16string existing_folder;        // "InstallLocation", else the folder registry path; "" = none
  std::u16string existing_version;       // "DisplayVersion", "" = none
  std::string existing_version_narrow;   // 8-bit (bar form) copy of existing_version
  std::u16string existing_shared_files;  // "SharedFiles", "" = none
  std::u16string existing_start_menu;    // "ProductStartMenu", "" = none
  bool existing_folder_exists = false;   // existing_folder names a folder that exists

  // Values the folder variables read, and the values they compute once.
  FolderVariableState folders;
  FolderCache folder_cache;
};

}  // namespace hs::install
