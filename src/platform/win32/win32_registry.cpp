// The registry through advapi32, with the 32-bit and 64-bit views.
#include "platform/win32/library_loading.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_services.h"

namespace hs::platform::win32 {

namespace {

// A value outside the enum falls back to HKEY_LOCAL_MACHINE.
HKEY root_handle(RegRoot root) {
  switch (root) {
    case RegRoot::kClassesRoot: return HKEY_CLASSES_ROOT;
    case RegRoot::kCurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::kLocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::kUsers: return HKEY_USERS;
    case RegRoot::kCurrentConfig: return HKEY_CURRENT_CONFIG;
  }
  return HKEY_LOCAL_MACHINE;
}

// kDefault adds no flag, so the view follows the process's own bitness; the other two force the
// 32-bit or the 64-bit view.
REGSAM view_flag(RegView view) {
  switch (view) {
    case RegView::kDefault: return 0;
    case RegView::k32: return KEY_WOW64_32KEY;
    case RegView::k64: return KEY_WOW64_64KEY;
  }
  return 0;
}

// An open key, closed when it goes out of scope.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  LONG open(const RegKeyPath& path, REGSAM access) {
    // The view flag is joined to the requested access, so every open through this class honours
    // path.view.
    return RegOpenKeyExW(root_handle(path.root), wide(path.subkey), 0, access | view_flag(path.view), &key_);
  }
  HKEY get() const { return key_; }
  // RegCreateKeyExW writes the handle straight into the member; call this only while no key is
  // held, because a handle held before would be overwritten without being closed.
  HKEY* out() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

SysError as_error(LONG status) { return static_cast<SysError>(status); }

RegKeyPath child_of(const RegKeyPath& parent, const std::u16string& name) {
  RegKeyPath child = parent;
  // A backslash goes only between parts: parent Software\App and name Data give Software\App\Data,
  // while an empty parent gives just Data.
  if (!child.subkey.empty()) child.subkey += u'\\';
  child.subkey += name;
  return child;
}

}  // namespace

bool Win32Registry::key_exists(const RegKeyPath& key) {
  OpenKey open;
  // Any open failure, a refused access as much as a missing key, reads as not existing.
  return open.open(key, KEY_READ) == ERROR_SUCCESS;
}

SysError Win32Registry::create_key(const RegKeyPath& key, bool* created) {
  OpenKey open;
  DWORD disposition = 0;
  LONG status = RegCreateKeyExW(root_handle(key.root), wide(key.subkey), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_READ | KEY_WRITE | view_flag(key.view), nullptr, open.out(), &disposition);
  // created is true only for a newly made key; opening an existing one succeeds with created
  // false.
  if (created) *created = status == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
  return as_error(status);
}

SysError Win32Registry::create_key_open_to_everyone(const RegKeyPath& key, bool* created) {
  if (created) *created = false;
  // A descriptor whose access list holds one entry: Everyone, every right.
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    return as_error(static_cast<LONG>(GetLastError()));
  }
  // The size is the ACL header plus one ACE whose trailing SidStart DWORD is replaced by the whole
  // SID.
  const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(everyone);
  std::vector<std::uint8_t> acl_bytes(acl_size);
  PACL acl = reinterpret_cast<PACL>(acl_bytes.data());
  SECURITY_DESCRIPTOR descriptor;
  LONG status = ERROR_SUCCESS;
  // The chain stops at the first failing call, and that call's last error becomes the status.
  if (!InitializeAcl(acl, acl_size, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, 0xFFFFFFFF, everyone) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
    status = static_cast<LONG>(GetLastError());
  }
  if (status == ERROR_SUCCESS) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    OpenKey open;
    DWORD disposition = 0;
    // WRITE_DAC is requested so that the access list can be set once more below.
    status = RegCreateKeyExW(root_handle(key.root), wide(key.subkey), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE | WRITE_DAC | view_flag(key.view), &attributes, open.out(),
                             &disposition);
    const bool made = status == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    // Wine creates the key with the default list whatever the attributes
    // say; the new key's list is set once more so that it holds there too.
    // The creator owns the key and may always set it; should it fail all
    // the same, the key stays as created, as one made without the list.
    if (made) RegSetKeySecurity(open.get(), DACL_SECURITY_INFORMATION, &descriptor);
    if (created) *created = made;
  }
  // The SID is freed on every path after its allocation succeeded.
  FreeSid(everyone);
  return as_error(status);
}

SysError Win32Registry::delete_key(const RegKeyPath& key) {
  // RegDeleteKeyExW (with the view) exists from Windows Vista and the 64-bit
  // editions of XP; without it there is only one view to delete from.
  using RegDeleteKeyExWFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  auto delete_ex = bind_system<RegDeleteKeyExWFn>(L"advapi32.dll", "RegDeleteKeyExW");
  // The third argument picks the view; the last one is reserved and stays 0.
  if (delete_ex) return as_error(delete_ex(root_handle(key.root), wide(key.subkey), view_flag(key.view), 0));
  return as_error(RegDeleteKeyW(root_handle(key.root), wide(key.subkey)));
}

SysError Win32Registry::delete_tree(const RegKeyPath& key) {
  // Children are deleted depth first, since delete_key cannot remove a key that still has subkeys;
  // the first failure stops the walk and leaves whatever was not reached yet.
  auto children = subkeys(key);
  if (!children) return children.error();
  for (const std::u16string& name : *children) {
    SysError error = delete_tree(child_of(key, name));
    if (error != err::kSuccess) return error;
  }
  return delete_key(key);
}

Result<RegValue> Win32Registry::get_value(const RegKeyPath& key, const std::u16string& name) {
  OpenKey open;
  LONG status = open.open(key, KEY_QUERY_VALUE);
  if (status != ERROR_SUCCESS) return Result<RegValue>::fail(as_error(status));
  RegValue value;
  DWORD size = 0;
  // Up to eight rounds: the first passes no buffer and learns only the size, and each later round
  // resizes to the reported size plus two bytes; a value that keeps outgrowing that ends in
  // ERROR_MORE_DATA.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0;
    value.data.resize(size);
    DWORD got = size;
    status = RegQueryValueExW(open.get(), wide(name), nullptr, &type, size ? value.data.data() : nullptr, &got);
    // For a 10-byte value, round one reports got 10 with size 0 and sets size to 12; round two
    // reads 10 bytes, and the data is cut to them. An empty value succeeds in round one.
    if (status == ERROR_SUCCESS && got <= size) {
      value.type = type;
      value.data.resize(got);
      return Result<RegValue>::ok(std::move(value));
    }
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return Result<RegValue>::fail(as_error(status));
    size = got + 2;  // the value may grow between the calls
  }
  return Result<RegValue>::fail(ERROR_MORE_DATA);
}

SysError Win32Registry::set_value(const RegKeyPath& key, const std::u16string& name, const RegValue& value) {
  OpenKey open;
  LONG status = open.open(key, KEY_SET_VALUE);
  if (status != ERROR_SUCCESS) return as_error(status);
  return as_error(RegSetValueExW(open.get(), wide(name), 0, value.type, value.data.data(),
                                 static_cast<DWORD>(value.data.size())));
}

SysError Win32Registry::delete_value(const RegKeyPath& key, const std::u16string& name) {
  OpenKey open;
  LONG status = open.open(key, KEY_SET_VALUE);
  if (status != ERROR_SUCCESS) return as_error(status);
  return as_error(RegDeleteValueW(open.get(), wide(name)));
}

Result<std::vector<std::u16string>> Win32Registry::subkeys(const RegKeyPath& key) {
  using Names = std::vector<std::u16string>;
  OpenKey open;
  LONG status = open.open(key, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE);
  if (status != ERROR_SUCCESS) return Result<Names>::fail(as_error(status));
  Names names;
  wchar_t buffer[256];  // key names are at most 255 characters
  for (DWORD index = 0;; ++index) {
    // The length goes in as the buffer's capacity in characters, terminator included, and comes
    // back as the name's length without it.
    DWORD length = 256;
    status = RegEnumKeyExW(open.get(), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return Result<Names>::fail(as_error(status));
    names.push_back(from_wide(buffer, length));
  }
  return Result<Names>::ok(std::move(names));
}

Result<std::vector<std::u16string>> Win32Registry::value_names(const RegKeyPath& key) {
  using Names = std::vector<std::u16string>;
  OpenKey open;
  LONG status = open.open(key, KEY_QUERY_VALUE);
  if (status != ERROR_SUCCESS) return Result<Names>::fail(as_error(status));
  DWORD longest = 0;
  // The ninth argument receives the longest value name in characters without its terminator; the
  // buffer adds two characters beyond it.
  status = RegQueryInfoKeyW(open.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest,
                            nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return Result<Names>::fail(as_error(status));
  std::wstring buffer(static_cast<std::size_t>(longest) + 2, L'\0');
  Names names;
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(buffer.size());
    status = RegEnumValueW(open.get(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {  // a longer name was added meanwhile
      // The buffer is doubled, for instance from 12 to 24 characters, and the loop's increment is
      // undone so that the same index is read again.
      buffer.assign(buffer.size() * 2, L'\0');
      --index;
      continue;
    }
    if (status != ERROR_SUCCESS) return Result<Names>::fail(as_error(status));
    names.push_back(from_wide(buffer.data(), length));
  }
  return Result<Names>::ok(std::move(names));
}

}  // namespace hs::platform::win32
