// Windows Installer: running a product's .msi package (MSI.DLL).
#pragma once

#include <cstdint>
#include <string>

namespace hs::platform {

class WindowsInstaller {
 public:
  virtual ~WindowsInstaller() = default;

  // MsiSetInternalUI(level, the installer's window) and then
  // MsiInstallProductW(package, properties); the result of the latter (0
  // success, else a system error number such as 1603 or 3010). Where
  // MSI.DLL or one of its functions is missing: ERROR_MOD_NOT_FOUND (126) or
  // ERROR_PROC_NOT_FOUND (127).
  virtual std::uint32_t install_product(const std::u16string& package, const std::u16string& properties,
                                        int ui_level) = 0;
};

}  // namespace hs::platform
