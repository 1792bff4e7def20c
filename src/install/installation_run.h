// The installation run: from the first wizard page to the end of the
// process, once the start-up has loaded the package and checked the machine.
//
// `run_installation` takes the steps in their order (installation_run.cpp
// lists them in one function); the rules that decide a step without the
// system are pure functions here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/session.h"

namespace hs::install {

// Exit codes of the run.
namespace run_exit {
inline constexpr int kRegistryFolder = 7;       // the installation folder from the registry is unusable
inline constexpr int kRemoveFirst = 9;          // the previous version must be removed but cannot be, or the user declined
inline constexpr int kUninstallerStarted = 10;  // the previous version's uninstaller was started
inline constexpr int kDowngrade = 11;           // downgrade refused
inline constexpr int kCancelled = 12;           // cancelled by the user
}  // namespace run_exit

// Runs the installation with the state the start-up filled in. Never returns:
// the run ends the process through the exit routine.
[[noreturn]] void run_installation(engine::Session& session);

// The previous version's uninstall command followed by " /r:" and this
// installer's command line in double quotes, every double quote of that
// command line made a back quote, so that the uninstaller can start this
// installation again when it is done.
std::u16string removal_command(std::u16string_view uninstall_command, std::u16string_view own_command_line);

// The folder of the program a command line starts: the first quoted part,
// else the text up to the first blank; "" when it names no folder.
std::u16string program_folder(std::u16string_view command_line);

// The existing-installation code and the message that names it: with
// version comparison asked for and both versions known, 1 and message 4
// (same version), 2 and message 5 (an older one installed), 3 and message 6
// (a newer one); otherwise 1 and message 3.
struct ExistingCode {
  int code = 1;
  int message = 3;
};
ExistingCode existing_installation_code(bool compare_versions, std::u16string_view installed_version,
                                        std::u16string_view package_version);

// Whether a version threshold lets a step go ahead: yes when the threshold
// is empty or the installed version is lower than it.
bool below_threshold(std::u16string_view installed_version, std::u16string_view threshold);

// The failure-summary line of an integration step that crashed.
std::u16string crash_line(std::u16string_view step_name);

}  // namespace hs::install
