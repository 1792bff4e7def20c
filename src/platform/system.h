// The whole platform boundary: one object per service.
//
// The engine receives a `System&` at its entry and reaches Windows only
// through it. `win32::make_system()` gives the real one; `sim::SimMachine`
// gives a simulated Windows on a host folder.
#pragma once

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/shell_links.h"
#include "platform/system_info.h"
#include "platform/system_restore.h"
#include "platform/ui.h"
#include "platform/windows_installer.h"

namespace hs::platform {

struct System {
  Files& files;
  Registry& registry;
  Shell& shell;
  Processes& processes;
  UserInterface& ui;
  SystemInfo& info;
  Clock& clock;
  ShellLinks& shell_links;
  // Windows Installer; null where the backend has none (packages then fail
  // as with a missing MSI.DLL).
  WindowsInstaller* installer = nullptr;
  // System Restore; null where the backend has none (restore points then
  // fail as without srclient.dll).
  SystemRestore* restore = nullptr;
};

}  // namespace hs::platform
