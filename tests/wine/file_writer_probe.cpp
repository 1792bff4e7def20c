// The file writer and the Windows Installer binding on a real Windows (or
// Wine), for tests/wine/file_writer.sh. In the folder named by the first
// argument it writes a new file with its date, writes over a file that the
// probe holds open without sharing (which must be deferred to the next
// start through a temporary file beside it), and asks MSI.DLL to install a
// missing package and a file that is no package. Prints one line per
// check, UTF-8.
#include <windows.h>

#include <cstdio>
#include <string>

#include "install/file_writer.h"
#include "platform/win32/win32_system.h"
#include "support/text.h"
#include "uninstall/install_log.h"
#include "uninstall/uninstall_data.h"

namespace {

std::string u8(const std::u16string& text) { return hs::support::utf16_to_utf8(text); }

std::string one_line(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "|");
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 87;
  auto machine = hs::platform::win32::make_system();
  hs::platform::System& sys = machine->system();
  const std::u16string folder(reinterpret_cast<const char16_t*>(argv[1]));
  const std::u16string fresh = folder + u"\\fresh.txt";
  const std::u16string locked = folder + u"\\locked.txt";
  const std::u16string not_msi = folder + u"\\notes.msi";

  hs::uninstall::InstallLog log;
  std::u16string summary;
  std::uint64_t flags = 0;
  hs::install::WriterContext context{sys, flags, summary, log, {}};
  static const std::uint8_t kData[] = {'n', 'e', 'w'};

  hs::install::FileWrite request;
  request.target = fresh;
  request.data = kData;
  request.date = hs::install::FileDate{2024, 5, 6, 7, 8, 9};
  auto written = hs::install::write_file(context, request);
  const auto times = sys.files.times(fresh);
  std::printf("fresh: written=%d date=%s\n", written && written->written ? 1 : 0,
              times ? u8(hs::install::format_file_date(hs::install::file_date_of(times->last_write))).c_str() : "none");

  if (hs::uninstall::write_whole_file(sys.files, locked, "old") != 0) return 2;
  HANDLE hold = CreateFileW(reinterpret_cast<const wchar_t*>(locked.c_str()), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  request.target = locked;
  request.existed = true;
  written = hs::install::write_file(context, request);
  std::printf("locked: held=%d written=%d deferred=%d restart=%d\n", hold != INVALID_HANDLE_VALUE ? 1 : 0,
              written && written->written ? 1 : 0, written && written->deferred ? 1 : 0,
              static_cast<int>((flags >> 14) & 1));
  std::printf("log: %s\n", one_line(log.utf8()).c_str());
  std::printf("summary: %s\n", one_line(u8(summary)).c_str());
  if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);

  std::printf("msi missing: %u\n", sys.installer->install_product(folder + u"\\missing.msi", u"REBOOT=R", 2));
  (void)hs::uninstall::write_whole_file(sys.files, not_msi, "no package");
  std::printf("msi invalid: %u\n", sys.installer->install_product(not_msi, u"REBOOT=R", 2));
  return 0;
}
