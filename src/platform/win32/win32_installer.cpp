/*
 * Installs a Windows Installer package by binding msi.dll's two entry points at call time, giving
 * the package's interface the engine's current owner window, and returning the installer's status,
 * or a module or procedure-missing error when binding fails.
 */
#include "platform/win32/library_loading.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/wide.h"

namespace hs::platform::win32 {
namespace {

// The signatures of msi.h, with the user-interface level as a plain int.
using MsiSetInternalUiFn = int(WINAPI*)(int level, HWND* window);
using MsiInstallProductFn = UINT(WINAPI*)(LPCWSTR package, LPCWSTR command_line);

}  // namespace

std::uint32_t Win32WindowsInstaller::install_product(const std::u16string& package, const std::u16string& properties,
                                                     int ui_level) {
  if (!load_system_library(L"msi.dll")) return ERROR_MOD_NOT_FOUND;
  const auto set_internal_ui = bind_system<MsiSetInternalUiFn>(L"msi.dll", "MsiSetInternalUI");
  const auto install = bind_system<MsiInstallProductFn>(L"msi.dll", "MsiInstallProductW");
  if (!set_internal_ui || !install) return ERROR_PROC_NOT_FOUND;
  HWND owner = ui_.owner_window();
  // The owner window is passed by address together with the level; the previous level that the
  // call returns is not kept.
  set_internal_ui(ui_level, &owner);
  return install(wide(package), wide(properties));
}

}  // namespace hs::platform::win32
