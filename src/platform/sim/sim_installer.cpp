/*
 * Answers a Windows Installer request without installing anything. The result is looked up by the
 * package's file name in the machine configuration's msi_results. A package file that does not
 * exist fails with 1619. Each call is kept in calls_ and appended to root/msi.log.
 */
#include "platform/sim/sim_installer.h"

#include <fstream>

#include "platform/sim/sim_machine.h"
#include "support/text.h"

namespace hs::platform::sim {

std::uint32_t SimInstaller::install_product(const std::u16string& package, const std::u16string& properties,
                                            int ui_level) {
  // Either separator ends the folder part, so "C:\\pkgs/app.msi" gives "app.msi"; a bare name is
  // used whole.
  const std::size_t slash = package.find_last_of(u"\\/");
  const std::u16string name = slash == std::u16string::npos ? package : package.substr(slash + 1);
  std::uint32_t result = 0;
  // The loop does not stop at a match, so a later matching entry overrides an earlier one. A
  // configured result of 0 looks the same as no entry, so the missing-file check below still
  // applies to it.
  for (const auto& [pattern, code] : machine_.config().msi_results) {
    if (support::iequals(pattern, name)) result = code;
  }
  // A package that is not there fails as Windows Installer says of it.
  if (result == 0 && !machine_.files().attributes(package)) result = 1619;  // ERROR_INSTALL_PACKAGE_OPEN_FAILED
  calls_.push_back(Call{package, properties, ui_level, result});
  std::ofstream out(machine_.root() / "msi.log", std::ios::app | std::ios::binary);
  out << "install\n  package: " << support::utf16_to_utf8(package) << "\n  properties: " << support::utf16_to_utf8(properties)
      << "\n  level: " << ui_level << "\n  result: " << result << "\n";
  return result;
}

}  // namespace hs::platform::sim
