// The machine's Windows Installer: records every package it is asked to
// install and answers with the result the machine's configuration gives
// for the package's file name ([msi] NAME = RESULT in machine.ini; 0 when
// none is given). Each call is appended to root/msi.log.
#pragma once

#include <string>
#include <vector>

#include "platform/windows_installer.h"

namespace hs::platform::sim {

class SimMachine;

class SimInstaller : public WindowsInstaller {
 public:
  explicit SimInstaller(SimMachine& machine) : machine_(machine) {}

  std::uint32_t install_product(const std::u16string& package, const std::u16string& properties, int ui_level) override;

  // One call, as recorded.
  struct Call {
    std::u16string package;
    std::u16string properties;
    int ui_level = 0;
    std::uint32_t result = 0;
  };
  const std::vector<Call>& calls() const { return calls_; }

 private:
  SimMachine& machine_;
  std::vector<Call> calls_;
};

}  // namespace hs::platform::sim
