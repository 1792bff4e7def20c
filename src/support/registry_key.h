// Registry keys named by path, and the key object the run works with.
//
// A path is a root prefix followed by the subkey path: "\HKLM\Software\X",
// "\HKEY_CURRENT_USER\Software\X\". The leading backslash belongs to the
// prefix; prefixes ignore case. "\HKAU\" (all users, case-sensitive) is no
// root of the table: it means the same subkey in every user profile's hive
// and has functions of its own below.
//
// `RegistryKey` holds the key now open and a stack of the keys opened
// before it: each open pushes the previous key unless told not to, each
// close pops it back. The platform's registry is reached by path, so a
// "handle" here is the key's root, subkey, view and access word.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/ui.h"
#include "support/message_box.h"

namespace hs::support {

// The roots of the path syntax, in the order they are tried.
enum class RegistryRootName { kLocalMachine, kCurrentUser, kClassesRoot, kUsers, kCurrentConfig, kDynData };

struct RegistryRootRow {
  RegistryRootName root;
  std::u16string_view short_prefix;  // "\HKLM\", closing backslash included
  std::u16string_view long_name;     // "HKEY_LOCAL_MACHINE"
};

inline constexpr RegistryRootRow kRegistryRoots[] = {
    {RegistryRootName::kLocalMachine, u"\\HKLM\\", u"HKEY_LOCAL_MACHINE"},
    {RegistryRootName::kCurrentUser, u"\\HKCU\\", u"HKEY_CURRENT_USER"},
    {RegistryRootName::kClassesRoot, u"\\HKCR\\", u"HKEY_CLASSES_ROOT"},
    {RegistryRootName::kUsers, u"\\HKU\\", u"HKEY_USERS"},
    {RegistryRootName::kCurrentConfig, u"\\HKCC\\", u"HKEY_CURRENT_CONFIG"},
    {RegistryRootName::kDynData, u"\\HKDD\\", u"HKEY_DYN_DATA"},
};

// The long name of a root ("HKEY_LOCAL_MACHINE").
std::u16string_view root_long_name(RegistryRootName root);

// The platform's root of a root of the table; nothing for HKEY_DYN_DATA,
// which the NT systems the engine runs on do not have.
std::optional<platform::RegRoot> platform_root(RegistryRootName root);

// A path split into its root and the subkey path below it.
struct RegistryPath {
  RegistryRootName root = RegistryRootName::kLocalMachine;
  std::u16string subkey;  // "" = the root itself; trailing backslashes removed
};

// Splits `path` by the three passes over the root table: the short prefix
// with its closing backslash; the short prefix without it (the rest is the
// subkey path); a backslash and the long name followed by nothing or a
// backslash. Anything else fails with ERROR_BAD_PATHNAME.
platform::Result<RegistryPath> parse_registry_path(std::u16string_view path);

// The all-users prefix, compared case-sensitively.
inline constexpr std::u16string_view kAllUsersPrefix = u"\\HKAU\\";
bool is_all_users_path(std::u16string_view path);

// Options of the key operations, as bits of one word.
namespace reg_option {
inline constexpr std::uint32_t kNoPush = 0x1;               // open: the previous key is closed, not pushed
inline constexpr std::uint32_t kDeleteWhenEmpty = 0x8;      // text write: "" deletes; DWORD write: 0 deletes
inline constexpr std::uint32_t kShowError = 0x10;           // open: a failure shows the "Registry Error" box
inline constexpr std::uint32_t kOnlyIfEmpty = 0x20;         // delete subkey: only one with no values or subkeys
inline constexpr std::uint32_t kExistingOnly = 0x40;        // open: never create
inline constexpr std::uint32_t kBinaryText = 0x80;          // text write: as REG_BINARY
inline constexpr std::uint32_t kExpandableText = 0x100;     // text write: as REG_EXPAND_SZ
inline constexpr std::uint32_t kNoOpenDescriptor = 0x800;   // open: create without the Everyone access list
inline constexpr std::uint32_t kKeepExistingValue = 0x8000;  // value write: an existing value stays as it is
inline constexpr std::uint32_t kFailIfExists = 0x10000;     // open: ERROR_ALREADY_EXISTS for an existing key
}  // namespace reg_option

// Access words (Windows' REGSAM bits).
namespace reg_access {
inline constexpr std::uint32_t kQueryValue = 0x1;
inline constexpr std::uint32_t kSetValue = 0x2;
inline constexpr std::uint32_t kCreateSubKey = 0x4;
inline constexpr std::uint32_t kEnumerateSubKeys = 0x8;
inline constexpr std::uint32_t kView64 = 0x100;  // KEY_WOW64_64KEY
inline constexpr std::uint32_t kView32 = 0x200;  // KEY_WOW64_32KEY
inline constexpr std::uint32_t kReadControl = 0x20000;
// READ_CONTROL, query, set, create subkey and enumerate, with a view.
inline constexpr std::uint32_t kProduct64 = 0x2010F;
inline constexpr std::uint32_t kProduct32 = 0x2020F;
}  // namespace reg_access

// The access word of the product's keys: the 64-bit view when
// `ProductFlags` bit 32 is set, else the 32-bit view.
std::uint32_t product_registry_access(std::uint64_t product_flags);

// The view the view bits of an access word ask for.
platform::RegView view_of_access(std::uint32_t access);

// Outcomes of the operations, numbered as the callers record them.
enum class KeyOpened { kExisting = 1, kCreated = 2 };
enum class ValueDeletion { kDeleted = 1, kNotFound = 2, kFailed = 3 };
enum class SubkeyDeletion { kDeleted = 1, kNotFound = 2, kFailed = 3, kNotEmpty = 4, kEmptyName = 5 };

// Called with the system error of a failed open that asked for the error
// box (option 0x10).
using RegistryErrorHandler = std::function<void(platform::SysError)>;

// The handler that shows the system's text for the error in an error box
// titled "Registry Error" (as the run modes allow error boxes).
RegistryErrorHandler registry_error_box(platform::UserInterface& ui, platform::SystemInfo& info, BoxModes modes);

class RegistryKey {
 public:
  explicit RegistryKey(platform::Registry& registry, RegistryErrorHandler on_error = {})
      : registry_(registry), on_error_(std::move(on_error)) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens or creates the key of a path; 1 existing, 2 created, or the
  // system error (which `last_error` also keeps).
  platform::Result<KeyOpened> open(std::u16string_view path, std::uint32_t options, std::uint32_t access);
  // The same below a root.
  platform::Result<KeyOpened> open(RegistryRootName root, std::u16string_view subkey, std::uint32_t options,
                                   std::uint32_t access);
  // A subkey of the key now open, which is pushed (unless option 0x1).
  platform::Result<KeyOpened> open_subkey(std::u16string_view name, std::uint32_t options, std::uint32_t access);

  // Closes the key now open and makes the previous one current again.
  void close();
  // Closes every key held.
  void close_all();

  bool is_open() const { return current_.has_value(); }
  // Keys held: the open one and those on the stack.
  std::size_t depth() const { return stack_.size() + (current_ ? 1 : 0); }
  // The open key's path with the long root name and a trailing backslash
  // ("\HKEY_LOCAL_MACHINE\Software\X\"); "" when none is open. It is itself
  // a path of the syntax above.
  std::u16string path() const;
  // The system error of the last failed operation (0 after a success).
  platform::SysError last_error() const { return last_error_; }

  // Writes a value; with option 0x8000 an existing value is left alone and
  // the write reports success.
  platform::Result<void> write_value(std::u16string_view name, std::uint32_t type,
                                     std::span<const std::uint8_t> bytes, std::uint32_t options = 0);
  // Writes a text: REG_SZ, REG_EXPAND_SZ with 0x100, its UTF-16 bytes as
  // REG_BINARY with 0x80; with 0x8 an empty text deletes the value.
  platform::Result<void> write_text(std::u16string_view name, std::u16string_view text, std::uint32_t options = 0);
  // Writes a REG_DWORD; with 0x8 the number 0 deletes the value.
  platform::Result<void> write_dword(std::u16string_view name, std::uint32_t number, std::uint32_t options = 0);

  // A text value (REG_SZ or REG_EXPAND_SZ, up to its first zero), else
  // `fallback`.
  std::u16string read_text(std::u16string_view name, std::u16string_view fallback = {});
  // A REG_DWORD, or a text value that is a decimal number (blanks around
  // it, an optional sign; negative numbers as their two's complement),
  // else `fallback`.
  std::uint32_t read_dword(std::u16string_view name, std::uint32_t fallback = 0);

  ValueDeletion delete_value(std::u16string_view name);
  // With option 0x20 only a subkey without values and subkeys is deleted
  // (else 4, ERROR_DIR_NOT_EMPTY); otherwise the whole subtree goes.
  SubkeyDeletion delete_subkey(std::u16string_view name, std::uint32_t options = 0);

  // The names of the open key's subkeys.
  platform::Result<std::vector<std::u16string>> subkey_names();

 private:
  struct Handle {
    RegistryRootName root;
    platform::RegKeyPath key;
    std::uint32_t access = 0;
  };

  platform::Result<KeyOpened> open_path(RegistryRootName root, std::u16string subkey, std::uint32_t options,
                                        std::uint32_t access);
  // The open key when it has every right of `rights`; else the error.
  platform::Result<const Handle*> usable(std::uint32_t rights);
  platform::Result<void> done(platform::SysError error);
  platform::Result<void> delete_for_write(std::u16string_view name);

  platform::Registry& registry_;
  RegistryErrorHandler on_error_;
  std::optional<Handle> current_;
  std::vector<Handle> stack_;
  platform::SysError last_error_ = 0;
};

// --- All users -----------------------------------------------------------

// The profiles whose hives "\HKAU\" reaches: the subkeys of HKLM
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList"; when that key
// cannot be opened, the subkeys of HKEY_USERS without ".DEFAULT" and the
// names that end in "_Classes". Fails when there are none.
platform::Result<std::vector<std::u16string>> user_profiles(platform::Registry& registry);

// Creates `subkey` (the path after "\HKAU\") in every profile whose hive is
// loaded; the first failure's error is the one reported.
platform::Result<void> create_key_all_users(platform::Registry& registry, std::u16string_view subkey,
                                            std::uint32_t access);
// Writes the value in every loaded profile (the key created as needed).
platform::Result<void> write_value_all_users(platform::Registry& registry, std::u16string_view subkey,
                                             std::u16string_view name, std::uint32_t type,
                                             std::span<const std::uint8_t> bytes, std::uint32_t access,
                                             std::uint32_t value_options);
// Deletes the value in every loaded profile that has the key; a missing
// value counts as deleted.
platform::Result<void> delete_value_all_users(platform::Registry& registry, std::u16string_view subkey,
                                              std::u16string_view name, std::uint32_t access);

}  // namespace hs::support
