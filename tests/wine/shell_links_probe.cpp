// Saves one shortcut through the Windows backend (the shell's link object
// under Wine) with the engine's rules (support::create_shortcut_file), then
// reads the saved file with the engine's pure reader.
//
//   shell_links_probe.exe PATH TARGET
//
// PATH gets no ".lnk" so that the rule adds ".LNK". Prints "saved=<path>"
// or "error=<code>", then the reader's view: "target=", "arguments=",
// "start_in=", "icon=<location>,<index>", "show=<number>" (UTF-8).
#include <objbase.h>

#include <cstdio>
#include <string>

#include "platform/win32/win32_system.h"
#include "support/files.h"
#include "support/shell_link_format.h"
#include "support/shortcut_file.h"
#include "support/text.h"

using hs::support::utf16_to_utf8;

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  if (FAILED(OleInitialize(nullptr))) return 3;
  auto machine = hs::platform::win32::make_system();
  hs::platform::System& sys = machine->system();
  std::u16string path(reinterpret_cast<const char16_t*>(argv[1]));
  const std::u16string target(reinterpret_cast<const char16_t*>(argv[2]));
  const hs::support::ShortcutFile shortcut{target, u"/open \"C:\\a b\\c.txt\" -x", u" \"C:\" ", u"",
                                           hs::support::shortcut_option::kMaximized};
  const auto error = hs::support::create_shortcut_file(sys, path, shortcut);
  if (error != 0) {
    std::printf("error=%u\n", static_cast<unsigned>(error));
    return 0;
  }
  std::printf("saved=%s\n", utf16_to_utf8(path).c_str());
  const auto bytes = hs::support::read_whole_file(sys.files, path);
  if (!bytes) {
    std::printf("unreadable=%u\n", static_cast<unsigned>(bytes.error()));
    return 0;
  }
  const auto link = hs::support::read_shell_link(
      {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  if (!link) {
    std::printf("damaged=%s\n", hs::support::shell_link_error_text(link.error()));
    return 0;
  }
  std::printf("target=%s\narguments=%s\nstart_in=%s\nicon=%s,%d\nshow=%u\n", utf16_to_utf8(link->target).c_str(),
              utf16_to_utf8(link->arguments).c_str(), utf16_to_utf8(link->working_folder).c_str(),
              utf16_to_utf8(link->icon_location).c_str(), static_cast<int>(link->icon_index),
              static_cast<unsigned>(link->show_command));
  OleUninitialize();
  return 0;
}
