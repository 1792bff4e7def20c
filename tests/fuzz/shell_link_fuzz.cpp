// Fuzz target: a shortcut file (.lnk) as hsetup-sim and the tests read it.
//
// The reader must never read outside the bytes; what it reads must write
// back (texts that fit) and read again as the same shortcut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "support/shell_link_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto link = hs::support::read_shell_link(std::span<const std::uint8_t>(data, size));
  if (!link) return 0;
  auto bytes = hs::support::write_shell_link(*link);
  if (!bytes) {
    // Strings read fit their 16-bit counts; only a LinkInfo path may be
    // longer than the writer takes.
    if (link->target.size() > 0xFFFF) return 0;
    std::abort();
  }
  auto again = hs::support::read_shell_link(*bytes);
  if (!again) std::abort();
  hs::support::ShellLink expected = *link;
  if (expected.target.empty()) {
    // No target, no LinkInfo: the volume is not written.
    expected.drive_type = 0;
    expected.drive_serial = 0;
  }
  if (!(*again == expected)) std::abort();
  return 0;
}
