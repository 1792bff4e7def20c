// A small Windows program that runs parts of the engine on a real Windows
// (or Wine), for tests/wine/engine_checks.sh. Built for i686 and x86_64.
//
//   engine_driver.exe payload INSTALLER
//       reads every entry of the installer's package through the engine's
//       payload reader, as the file phase does, and prints what it read;
//       exit code 0 when every entry was read and checked, the damage code
//       when the package is damaged, 3 when memory ran out
//   engine_driver.exe wine
//       checks the Wine detection against a function that gives no version
//       and against Wine's own wine_get_version; exit code 0 when both are
//       right
//   engine_driver.exe registry
//       RegistryKey over the real registry: a key created by path is open
//       to Everyone with every right, opened again by its long name, holds
//       its values; a key with a value is not deleted as empty, and its
//       subtree goes; exit code 0 when all of it holds
#include <windows.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "package/blowfish.h"
#include "package/package_header.h"
#include "package/package_section.h"
#include "package/payload_reader.h"
#include "package/settings_block.h"
#include "platform/win32/win32_services.h"
#include "support/registry_key.h"

namespace {

namespace package = hs::package;

// Reads the whole file into bytes. It returns false if the file cannot be opened, if it is
// 0x7FFFFFFF bytes or more (so that the size fits the DWORD count ReadFile takes), or if the read
// comes up short. The handle is closed on every path after a successful open.
bool read_file(const wchar_t* path, std::vector<std::uint8_t>& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < 0x7FFFFFFF;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size();
  }
  CloseHandle(file);
  return ok;
}

// Follows the file phase's order: find the package section, parse its header, key the cipher, load
// the settings, cut out the payload, check it, then read every entry and finish. Each failure
// returns its damage code.
int read_payload(const wchar_t* path) {
  std::printf("driver: %d-bit process\n", static_cast<int>(sizeof(void*) * 8));
  std::vector<std::uint8_t> file;
  if (!read_file(path, file)) {
    std::printf("driver: cannot read the installer\n");
    return 1;
  }
  const package::SectionSearch found = package::find_package_section(file);
  // The search yields either a damage code or an empty result when there is no section. Both cases
  // exit non-zero, using 1 when there is no code.
  if (!found || !*found) {
    std::printf("driver: no package section (damage %d)\n", found.error());
    return found.error() ? found.error() : 1;
  }
  const package::PackageSection& where = **found;
  // The sum is taken in 64 bits so that offset plus size cannot wrap before it is compared with
  // the file size.
  if (std::uint64_t{where.pointer_to_raw_data} + where.size_of_raw_data > file.size()) return 1;
  const std::span<const std::uint8_t> section(file.data() + where.pointer_to_raw_data, where.size_of_raw_data);
  const package::HeaderRead read = package::read_package_header(section);
  // A header error without a damage code maps to 1, so a failure never exits 0.
  if (!read) return read.error().damage ? read.error().damage : 1;
  const package::PackageHeader& header = *read;
  package::Blowfish cipher;
  (void)package::key_cipher(header, cipher);  // a key that fails leaves the settings unreadable: damage 25
  auto settings = package::load_settings_block(section, header, cipher);
  if (!settings) return settings.error();
  const bool compressed = !settings->empty() && ((*settings)[0] & 0x20) != 0;  // ProductFlags bit 5
  // Both ends are clamped to the section. For example, a 1000-byte section with package_size 1200
  // and payload_offset 1100 gives end 1000 and begin 1000, an empty payload that check_payload
  // then judges.
  const std::size_t end = std::min<std::size_t>(header.package_size, section.size());
  const std::size_t begin = std::min(header.payload_offset, end);
  const auto payload = section.subspan(begin, end - begin);
  if (const package::DamageCode code = package::check_payload(payload, header)) return code;

  package::PayloadOptions options;
  // The cipher is passed only when the header says the payload is enciphered; a null pointer means
  // the data is plain.
  options.cipher = header.enciphered() ? &cipher : nullptr;
  options.compressed = compressed;
  package::PayloadReader reader(payload, header.entry_sizes, options);
  std::size_t largest = 0;
  try {
    // Exactly entry_count entries are read in order, and the first entry that fails returns its
    // code.
    for (std::uint32_t i = 0; i < header.entry_count; ++i) {
      auto entry = reader.next_entry();
      if (!entry) {
        std::printf("driver: entry %u: damage code %d\n", i, entry.error());
        return entry.error();
      }
      largest = std::max(largest, entry->data.size());
    }
  } catch (const std::bad_alloc&) {
    std::printf("driver: out of memory\n");
    return 3;
  }
  // finish reports any damage left once every entry has been read.
  if (const package::DamageCode code = reader.finish()) return code;
  std::printf("driver: read %u entries, the largest %zu bytes, every CRC matched\n", header.entry_count, largest);
  return 0;
}

// Has the shape of wine_get_version but returns null, so detection must not count a present
// function with no result as Wine.
const char* CDECL no_version() { return nullptr; }

// Returns the number of failed checks, so 0 means every check held. On Windows without Wine the
// third check fails, since it expects Wine's own version.
int check_wine_detection() {
  int failures = 0;
  if (hs::platform::win32::wine_version_from(no_version)) {
    std::printf("driver: a wine_get_version that gives NULL counted as Wine\n");
    ++failures;
  }
  if (hs::platform::win32::wine_version_from(nullptr)) {
    std::printf("driver: a missing wine_get_version counted as Wine\n");
    ++failures;
  }
  const auto real = hs::platform::win32::Win32SystemInfo().wine_version();
  if (!real || real->empty()) {
    std::printf("driver: Wine's own wine_get_version was not recognised\n");
    ++failures;
  } else {
    std::printf("driver: Wine %s recognised\n", real->c_str());
  }
  return failures;
}

}  // namespace

// The access list of HKCU\<subkey>: exactly one entry, allowing Everyone
// every right.
bool open_to_everyone(const wchar_t* subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, READ_CONTROL, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // The first call only learns the size. A size of 0 still gets a one-byte buffer so that data()
  // is usable.
  RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<std::uint8_t> bytes(size ? size : 1);
  bool ok = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, bytes.data(), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  // The DACL must be present and non-null and must hold exactly one entry.
  ok = ok && GetSecurityDescriptorDacl(bytes.data(), &present, &acl, &defaulted) && present && acl &&
       acl->AceCount == 1;
  void* ace = nullptr;
  ok = ok && GetAce(acl, 0, &ace);
  if (!ok) return false;
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return false;
  // The single entry must allow access to the world SID with at least every KEY_ALL_ACCESS bit;
  // extra bits are accepted.
  ok = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
       EqualSid(const_cast<DWORD*>(&allowed->SidStart), everyone) &&
       (allowed->Mask & KEY_ALL_ACCESS) == KEY_ALL_ACCESS;
  // The SID is freed on every path after it has been allocated.
  FreeSid(everyone);
  return ok;
}

// Two scopes give two RegistryKey objects: the first creates keys and writes values, and the
// second reopens them, checks them and deletes them. Returns 0 only when every expectation held.
int check_registry_key() {
  namespace support = hs::support;
  hs::platform::win32::Win32Registry registry;
  const std::uint32_t access = 0x2000F;
  int failures = 0;
  // Prints each expectation's result and counts the failures.
  auto expect = [&](bool ok, const char* what) {
    std::printf("driver: %s %s\n", ok ? "ok:" : "FAILED:", what);
    if (!ok) ++failures;
  };
  {
    support::RegistryKey key(registry);
    (void)key.open(u"\\HKCU\\Software", support::reg_option::kExistingOnly, access);
    (void)key.delete_subkey(u"Halvorend Check");
    // A short root name and a trailing backslash are accepted, and default options give the key
    // the open access list checked next.
    auto created = key.open(u"\\HKCU\\Software\\Halvorend Check\\Open\\", 0, access);
    expect(created && *created == support::KeyOpened::kCreated, "the key is created by its short path");
    expect(open_to_everyone(L"Software\\Halvorend Check\\Open"), "the new key is open to Everyone");
    expect(static_cast<bool>(key.write_text(u"Name", u"Tool")), "a text value is written");
    expect(static_cast<bool>(key.write_dword(u"Count", 0xFFFFFFFF)), "a DWORD value is written");
    auto closed = key.open(u"\\HKCU\\Software\\Halvorend Check\\Closed", support::reg_option::kNoOpenDescriptor, access);
    expect(closed && *closed == support::KeyOpened::kCreated, "a key is created without the access list");
  }
  {
    support::RegistryKey key(registry);
    // The long root name is matched regardless of case.
    auto opened = key.open(u"\\hkey_current_user\\Software\\Halvorend Check\\Open", support::reg_option::kExistingOnly, access);
    expect(opened && *opened == support::KeyOpened::kExisting, "the key opens by its long name");
    expect(key.read_text(u"Name") == u"Tool" && key.read_dword(u"Count") == 0xFFFFFFFF, "the values read back");
    // A root name running straight into the subkey, without a backslash, must fail with
    // ERROR_BAD_PATHNAME.
    expect(key.open(u"\\HKEY_CURRENT_USERSoftware", 0, access).error() == ERROR_BAD_PATHNAME,
           "a long root name running into the subkey is a bad path name");
    expect(static_cast<bool>(key.open(u"\\HKCU\\Software\\Halvorend Check", support::reg_option::kExistingOnly, access)),
           "the parent opens");
    // kOnlyIfEmpty refuses Open because it holds values, and the reason is kept as last_error.
    expect(key.delete_subkey(u"Open", support::reg_option::kOnlyIfEmpty) == support::SubkeyDeletion::kNotEmpty &&
               key.last_error() == ERROR_DIR_NOT_EMPTY,
           "a key with values is not deleted as empty");
    expect(key.delete_subkey(u"Closed", support::reg_option::kOnlyIfEmpty) == support::SubkeyDeletion::kDeleted,
           "an empty key is deleted");
    // Closes everything this object has open before the whole subtree is deleted from Software.
    key.close_all();
    expect(static_cast<bool>(key.open(u"\\HKCU\\Software", support::reg_option::kExistingOnly, access)) &&
               key.delete_subkey(u"Halvorend Check") == support::SubkeyDeletion::kDeleted, "the subtree is deleted");
    // The final check goes to the registry directly, not through RegistryKey.
    expect(!registry.key_exists({hs::platform::RegRoot::kCurrentUser, u"Software\\Halvorend Check"}),
           "nothing is left");
  }
  return failures == 0 ? 0 : 1;
}

// payload takes exactly one argument and wine takes none, while registry ignores any extra
// arguments. Anything else prints the usage text to stderr and exits with 87.
int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"payload" && argc == 3) return read_payload(argv[2]);
  if (command == L"registry") return check_registry_key();
  if (command == L"wine" && argc == 2) return check_wine_detection();
  std::fputs("usage: engine_driver payload INSTALLER | wine\n", stderr);
  return 87;
}
