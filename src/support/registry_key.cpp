/*
 * Turns registry path texts into a root and a subkey, maps roots to platform roots and access bits
 * to registry views, and implements RegistryKey, a stack of open key handles over
 * platform::Registry. An open pushes the current handle unless kNoPush is given, and close pops
 * back to the pushed one. Value and subkey operations act on the current handle once its access
 * bits hold the rights they need, and most of them record their outcome in last_error_. The
 * all-users functions list the profiles, skip those whose hive is not loaded below HKEY_USERS, and
 * run one step in each remaining profile, keeping the first error.
 */
#include "support/registry_key.h"

#include <limits>

#include "support/registry_value.h"
#include "support/text.h"

namespace hs::support {

using platform::Result;
using platform::SysError;
namespace err = platform::err;

namespace {

// True when `text` begins with `prefix`, ignoring case.
bool starts_with_ignoring_case(std::u16string_view text, std::u16string_view prefix) {
  // The size check comes first, so a text shorter than the prefix never matches.
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// Strips every trailing backslash, so "A\\B\\\\" becomes "A\\B" and a text of only backslashes
// becomes empty, which stands for the root itself.
std::u16string without_trailing_backslashes(std::u16string_view text) {
  while (!text.empty() && text.back() == u'\\') text.remove_suffix(1);
  return std::u16string(text);
}

// No separator is added to an empty parent (the root), so "" and "A" give "A", while "P" and "A\\"
// give "P\\A".
std::u16string child_path(const std::u16string& parent, std::u16string_view name) {
  std::u16string path = parent;
  if (!path.empty()) path += u'\\';
  path += name;
  return without_trailing_backslashes(path);
}

// UTF-16LE bytes of a text, without a terminating zero.
platform::Bytes text_bytes(std::u16string_view text) {
  platform::Bytes bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    // Low byte first: u'A' (0x0041) gives 0x41 then 0x00.
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

// A decimal number with blanks around it and an optional sign.
std::optional<std::uint32_t> parse_number(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  // A text that is only blanks, or only a sign, gives nothing.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    // Checked after each digit in 64 bits, so the product never overflows: "4294967295" passes and
    // "4294967296" gives nothing.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  const auto number = static_cast<std::uint32_t>(value);
  // A negative number wraps modulo 2^32: "-1" gives 0xFFFFFFFF and "-0" gives 0.
  return negative ? static_cast<std::uint32_t>(0u - number) : number;
}

}  // namespace

// A linear search of kRegistryRoots; a root without a row gives an empty name.
std::u16string_view root_long_name(RegistryRootName root) {
  for (const RegistryRootRow& row : kRegistryRoots) {
    if (row.root == root) return row.long_name;
  }
  return {};
}

std::optional<platform::RegRoot> platform_root(RegistryRootName root) {
  switch (root) {
    case RegistryRootName::kLocalMachine: return platform::RegRoot::kLocalMachine;
    case RegistryRootName::kCurrentUser: return platform::RegRoot::kCurrentUser;
    case RegistryRootName::kClassesRoot: return platform::RegRoot::kClassesRoot;
    case RegistryRootName::kUsers: return platform::RegRoot::kUsers;
    case RegistryRootName::kCurrentConfig: return platform::RegRoot::kCurrentConfig;
    // kDynData has no platform root, so opening a key under it fails later with kInvalidHandle.
    case RegistryRootName::kDynData: return std::nullopt;
  }
  // Reached only for a value outside the enumerators.
  return std::nullopt;
}

Result<RegistryPath> parse_registry_path(std::u16string_view path) {
  // 1. The short prefix with its closing backslash.
  for (const RegistryRootRow& row : kRegistryRoots) {
    // The first row whose full short prefix matches decides; the order of the three tries matters,
    // because the bare prefix of step 2 also matches any text that step 1 accepts.
    if (starts_with_ignoring_case(path, row.short_prefix)) {
      return RegistryPath{row.root, without_trailing_backslashes(path.substr(row.short_prefix.size()))};
    }
  }
  // 2. The short prefix without it: the rest is the subkey path.
  for (const RegistryRootRow& row : kRegistryRoots) {
    // The short prefix minus its last character, the closing backslash. Nothing has to follow it,
    // so for a prefix "P\\" the text "PX" gives subkey "X".
    const std::u16string_view bare = row.short_prefix.substr(0, row.short_prefix.size() - 1);
    if (starts_with_ignoring_case(path, bare)) {
      return RegistryPath{row.root, without_trailing_backslashes(path.substr(bare.size()))};
    }
  }
  // 3. A backslash and the long name, followed by nothing or a backslash.
  if (!path.empty() && path.front() == u'\\') {
    const std::u16string_view rest = path.substr(1);
    for (const RegistryRootRow& row : kRegistryRoots) {
      // The first row whose long name starts the rest decides: a name followed by anything but a
      // backslash fails at once, without trying the other rows.
      if (!starts_with_ignoring_case(rest, row.long_name)) continue;
      std::u16string_view subkey = rest.substr(row.long_name.size());
      // "\\" plus a long name alone opens the root itself, with an empty subkey.
      if (subkey.empty()) return RegistryPath{row.root, u""};
      if (subkey.front() != u'\\') return Result<RegistryPath>::fail(err::kBadPathname);
      subkey.remove_prefix(1);
      return RegistryPath{row.root, without_trailing_backslashes(subkey)};
    }
  }
  return Result<RegistryPath>::fail(err::kBadPathname);
}

// Unlike parse_registry_path, this test is case-sensitive.
bool is_all_users_path(std::u16string_view path) { return path.starts_with(kAllUsersPrefix); }

std::uint32_t product_registry_access(std::uint64_t product_flags) {
  // Bit 32 of the product flags chooses the 64-bit product access; when it is clear, the 32-bit
  // access is used.
  return ((product_flags >> 32) & 1) ? reg_access::kProduct64 : reg_access::kProduct32;
}

platform::RegView view_of_access(std::uint32_t access) {
  // When both view bits are set, the 64-bit view wins.
  if (access & reg_access::kView64) return platform::RegView::k64;
  if (access & reg_access::kView32) return platform::RegView::k32;
  return platform::RegView::kDefault;
}

RegistryErrorHandler registry_error_box(platform::UserInterface& ui, platform::SystemInfo& info, BoxModes modes) {
  modes.error_caption = u"Registry Error";
  // The caption is set on the handler's own copy of `modes`; `ui` and `info` are captured by
  // reference, so both must outlive the handler.
  return [&ui, &info, modes](SysError error) { error_box(ui, modes, info.error_text(error)); };
}

// ---------------------------------------------------------------------------
// RegistryKey
// ---------------------------------------------------------------------------

Result<KeyOpened> RegistryKey::open(std::u16string_view path, std::uint32_t options, std::uint32_t access) {
  Result<RegistryPath> parsed = parse_registry_path(path);
  // A path that does not parse leaves the current handle and the stack untouched.
  if (!parsed) {
    last_error_ = parsed.error();
    if ((options & reg_option::kShowError) && on_error_) on_error_(last_error_);
    return Result<KeyOpened>::fail(last_error_);
  }
  return open_path(parsed->root, std::move(parsed->subkey), options, access);
}

Result<KeyOpened> RegistryKey::open(RegistryRootName root, std::u16string_view subkey, std::uint32_t options,
                                    std::uint32_t access) {
  return open_path(root, without_trailing_backslashes(subkey), options, access);
}

Result<KeyOpened> RegistryKey::open_subkey(std::u16string_view name, std::uint32_t options, std::uint32_t access) {
  // Relative opens need a current handle; this failure is not passed to on_error_, even with
  // kShowError.
  if (!current_) {
    last_error_ = err::kInvalidHandle;
    return Result<KeyOpened>::fail(last_error_);
  }
  // The child keeps the current root, but its view comes from `access`, not from the current
  // handle.
  return open_path(current_->root, child_path(current_->key.subkey, name), options, access);
}

Result<KeyOpened> RegistryKey::open_path(RegistryRootName root, std::u16string subkey, std::uint32_t options,
                                         std::uint32_t access) {
  const auto fail = [&](SysError error) {
    last_error_ = error;
    if ((options & reg_option::kShowError) && on_error_) on_error_(error);
    return Result<KeyOpened>::fail(error);
  };
  const std::optional<platform::RegRoot> platform = platform_root(root);
  if (!platform) return fail(err::kInvalidHandle);
  // The view is taken from the access bits, so the same subkey under two views names two different
  // keys.
  Handle handle{root, platform::RegKeyPath{*platform, std::move(subkey), view_of_access(access)}, access};

  KeyOpened opened = KeyOpened::kExisting;
  const bool exists = registry_.key_exists(handle.key);
  // kFailIfExists is tested before kExistingOnly, so a call with both of them fails whether or not
  // the key exists.
  if ((options & reg_option::kFailIfExists) && exists) return fail(err::kAlreadyExists);
  if (options & reg_option::kExistingOnly) {
    if (!exists) return fail(err::kFileNotFound);
  } else if (!exists) {
    if (handle.key.subkey.empty()) return fail(err::kFileNotFound);  // a root is never created
    bool created = false;
    SysError error = err::kSuccess;
    if (!(options & reg_option::kNoOpenDescriptor)) {
      // First tries to create the key with the open-to-everyone descriptor; `created` tells a key
      // made by this call from one that was already there.
      error = registry_.create_key_open_to_everyone(handle.key, &created);
    }
    // Without the access list, also when creating with it failed.
    if ((options & reg_option::kNoOpenDescriptor) || error != err::kSuccess) {
      error = registry_.create_key(handle.key, &created);
    }
    if (error != err::kSuccess) return fail(error);
    // Reports kCreated only when the registry said it made the key.
    opened = created ? KeyOpened::kCreated : KeyOpened::kExisting;
  }

  // With kNoPush the previous handle is replaced and lost rather than stacked; any failure above
  // returns before this, leaving the current handle and the stack as they were.
  if (current_ && !(options & reg_option::kNoPush)) stack_.push_back(std::move(*current_));
  current_ = std::move(handle);
  last_error_ = err::kSuccess;
  return opened;
}

void RegistryKey::close() {
  // Closing with nothing stacked leaves no current key, so later operations fail with
  // kInvalidHandle.
  if (stack_.empty()) {
    current_.reset();
    return;
  }
  current_ = std::move(stack_.back());
  stack_.pop_back();
}

void RegistryKey::close_all() {
  stack_.clear();
  current_.reset();
}

std::u16string RegistryKey::path() const {
  if (!current_) return {};
  // For root long name L and subkey "A\\B" this gives "\\L\\A\\B\\"; a root alone gives "\\L\\".
  std::u16string text = u"\\" + std::u16string(root_long_name(current_->root)) + u"\\";
  if (!current_->key.subkey.empty()) text += current_->key.subkey + u"\\";
  return text;
}

Result<const RegistryKey::Handle*> RegistryKey::usable(std::uint32_t rights) {
  if (!current_) return Result<const Handle*>::fail(last_error_ = err::kInvalidHandle);
  // Every requested right must be among the handle's access bits; rights 0 only asks for an open
  // handle. Either failure is also stored in last_error_.
  if ((current_->access & rights) != rights) return Result<const Handle*>::fail(last_error_ = err::kAccessDenied);
  return &*current_;
}

Result<void> RegistryKey::done(SysError error) {
  last_error_ = error;
  if (error != err::kSuccess) return Result<void>::fail(error);
  return {};
}

Result<void> RegistryKey::write_value(std::u16string_view name, std::uint32_t type,
                                      std::span<const std::uint8_t> bytes, std::uint32_t options) {
  Result<const Handle*> key = usable(reg_access::kSetValue);
  if (!key) return Result<void>::fail(key.error());
  const std::u16string value_name(name);
  // With kKeepExistingValue an existing value is left alone and the call still counts as a
  // success.
  if ((options & reg_option::kKeepExistingValue) && registry_.get_value((*key)->key, value_name)) return done(0);
  platform::RegValue value{type, platform::Bytes(bytes.begin(), bytes.end())};
  return done(registry_.set_value((*key)->key, value_name, value));
}

Result<void> RegistryKey::delete_for_write(std::u16string_view name) {
  const ValueDeletion deletion = delete_value(name);
  // A value that was not there counts as deleted, so only a real failure fails the write.
  if (deletion == ValueDeletion::kFailed) return Result<void>::fail(last_error_);
  return done(0);
}

Result<void> RegistryKey::write_text(std::u16string_view name, std::u16string_view text, std::uint32_t options) {
  // The empty test comes first, so an empty text is deleted even when kBinaryText is set.
  if ((options & reg_option::kDeleteWhenEmpty) && text.empty()) return delete_for_write(name);
  // Binary text is the raw UTF-16LE code units, with no terminating zero.
  if (options & reg_option::kBinaryText) return write_value(name, platform::regtype::kBinary, text_bytes(text));
  const std::uint32_t type =
      (options & reg_option::kExpandableText) ? platform::regtype::kExpandSz : platform::regtype::kSz;
  return write_value(name, type, sz_bytes(text));
}

Result<void> RegistryKey::write_dword(std::u16string_view name, std::uint32_t number, std::uint32_t options) {
  if ((options & reg_option::kDeleteWhenEmpty) && number == 0) return delete_for_write(name);
  // Little-endian: 0x12345678 is stored as 78 56 34 12.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                 static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
  return write_value(name, platform::regtype::kDword, bytes);
}

std::u16string RegistryKey::read_text(std::u16string_view name, std::u16string_view fallback) {
  Result<const Handle*> key = usable(reg_access::kQueryValue);
  if (!key) return std::u16string(fallback);
  Result<platform::RegValue> value = registry_.get_value((*key)->key, std::u16string(name));
  // last_error_ takes the lookup's outcome, success included.
  last_error_ = value.error();
  if (!value) return std::u16string(fallback);
  // A value that registry_text cannot turn into text gives the fallback.
  return registry_text(*value).value_or(std::u16string(fallback));
}

std::uint32_t RegistryKey::read_dword(std::u16string_view name, std::uint32_t fallback) {
  Result<const Handle*> key = usable(reg_access::kQueryValue);
  if (!key) return fallback;
  Result<platform::RegValue> value = registry_.get_value((*key)->key, std::u16string(name));
  last_error_ = value.error();
  if (!value) return fallback;
  // A DWORD value with at least four bytes is read little-endian; any other value is parsed as
  // text, so " 42 " gives 42, "-1" gives 0xFFFFFFFF and "abc" gives the fallback.
  if (value->type == platform::regtype::kDword && value->data.size() >= 4) {
    const platform::Bytes& d = value->data;
    return static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8) |
           (static_cast<std::uint32_t>(d[2]) << 16) | (static_cast<std::uint32_t>(d[3]) << 24);
  }
  if (std::optional<std::u16string> text = registry_text(*value)) return parse_number(*text).value_or(fallback);
  return fallback;
}

ValueDeletion RegistryKey::delete_value(std::u16string_view name) {
  Result<const Handle*> key = usable(reg_access::kSetValue);
  if (!key) return ValueDeletion::kFailed;
  const std::u16string value_name(name);
  // The value is looked up first so that a missing value is reported as kNotFound with
  // kFileNotFound, not as a failure.
  if (!registry_.get_value((*key)->key, value_name)) {
    last_error_ = err::kFileNotFound;
    return ValueDeletion::kNotFound;
  }
  last_error_ = registry_.delete_value((*key)->key, value_name);
  // The value can still be gone by the time of the delete; that also counts as not found.
  if (last_error_ == err::kFileNotFound) return ValueDeletion::kNotFound;
  return last_error_ == err::kSuccess ? ValueDeletion::kDeleted : ValueDeletion::kFailed;
}

SubkeyDeletion RegistryKey::delete_subkey(std::u16string_view name, std::uint32_t options) {
  // Rejected before anything else, because child_path with an empty name gives the current key
  // itself, and deleting that would delete the whole key.
  if (name.empty()) return SubkeyDeletion::kEmptyName;
  // Rights 0: the current handle's access bits are not checked for a delete.
  Result<const Handle*> key = usable(0);
  if (!key) return SubkeyDeletion::kFailed;
  platform::RegKeyPath child = (*key)->key;
  child.subkey = child_path(child.subkey, name);
  if (!registry_.key_exists(child)) {
    last_error_ = err::kFileNotFound;
    return SubkeyDeletion::kNotFound;
  }
  // Both listings must succeed and both must be empty; only then is the single key deleted.
  // Without kOnlyIfEmpty the whole tree below the key is removed.
  if (options & reg_option::kOnlyIfEmpty) {
    const Result<std::vector<std::u16string>> values = registry_.value_names(child);
    const Result<std::vector<std::u16string>> subkeys = registry_.subkeys(child);
    if (!values || !subkeys) {
      last_error_ = !values ? values.error() : subkeys.error();
      return SubkeyDeletion::kFailed;
    }
    if (!values->empty() || !subkeys->empty()) {
      last_error_ = err::kDirNotEmpty;
      return SubkeyDeletion::kNotEmpty;
    }
    last_error_ = registry_.delete_key(child);
  } else {
    last_error_ = registry_.delete_tree(child);
  }
  return last_error_ == err::kSuccess ? SubkeyDeletion::kDeleted : SubkeyDeletion::kFailed;
}

Result<std::vector<std::u16string>> RegistryKey::subkey_names() {
  Result<const Handle*> key = usable(reg_access::kEnumerateSubKeys);
  if (!key) return Result<std::vector<std::u16string>>::fail(key.error());
  Result<std::vector<std::u16string>> names = registry_.subkeys((*key)->key);
  last_error_ = names.error();
  return names;
}

// ---------------------------------------------------------------------------
// All users
// ---------------------------------------------------------------------------

namespace {

constexpr char16_t kProfileList[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr std::uint32_t kProfileOpenAccess = 0x20009;   // KEY_READ without notify: query and enumerate
constexpr std::uint32_t kProfileWriteAccess = 0x2000F;  // with set value and create subkey
// Only the view bits of the caller's access are passed on, so each profile's key is opened in the
// same view.
constexpr std::uint32_t kViewBits = reg_access::kView64 | reg_access::kView32;

// Runs `step` with the key of each loaded profile's hive; `step` returns
// the error of its work there (0 for success). The first error is kept.
template <typename Step>
Result<void> for_each_profile(platform::Registry& registry, std::uint32_t access, Step step) {
  Result<std::vector<std::u16string>> profiles = user_profiles(registry);
  // A failed profile listing ends the run before any profile is visited.
  if (!profiles) return Result<void>::fail(profiles.error());
  SysError first_error = err::kSuccess;
  for (const std::u16string& name : *profiles) {
    // This key only tests that the hive is loaded; it is not handed to `step`, which opens its own
    // key.
    RegistryKey hive(registry);
    // A profile whose hive is not loaded has no key below HKEY_USERS.
    if (!hive.open(RegistryRootName::kUsers, name, reg_option::kExistingOnly,
                   kProfileOpenAccess | (access & kViewBits))) {
      continue;
    }
    const SysError error = step(name);
    // Later errors are dropped, but every remaining profile is still visited.
    if (error != err::kSuccess && first_error == err::kSuccess) first_error = error;
  }
  if (first_error != err::kSuccess) return Result<void>::fail(first_error);
  return {};
}

}  // namespace

Result<std::vector<std::u16string>> user_profiles(platform::Registry& registry) {
  using Names = std::vector<std::u16string>;
  RegistryKey list(registry);
  // ProfileList is preferred; an empty list fails with kFileNotFound, and a failed listing is
  // returned as it is, without falling back.
  if (list.open(RegistryRootName::kLocalMachine, kProfileList, reg_option::kExistingOnly, kProfileOpenAccess)) {
    Result<Names> names = list.subkey_names();
    if (!names) return names;
    if (names->empty()) return Result<Names>::fail(err::kFileNotFound);
    return names;
  }
  RegistryKey users(registry);
  // Used only when ProfileList cannot be opened: the subkeys of HKEY_USERS stand for the profiles.
  if (!users.open(RegistryRootName::kUsers, u"", reg_option::kExistingOnly, kProfileOpenAccess)) {
    return Result<Names>::fail(users.last_error());
  }
  Result<Names> all = users.subkey_names();
  if (!all) return all;
  Names names;
  for (std::u16string& name : *all) {
    if (iequals(name, u".DEFAULT")) continue;
    // Skips per-user class hives, whose names end in "_Classes" (any case); for example
    // "X_Classes" is skipped and "X" is kept.
    if (name.size() >= 8 && iequals(std::u16string_view(name).substr(name.size() - 8), u"_Classes")) continue;
    names.push_back(std::move(name));
  }
  if (names.empty()) return Result<Names>::fail(err::kFileNotFound);
  return names;
}

Result<void> create_key_all_users(platform::Registry& registry, std::u16string_view subkey, std::uint32_t access) {
  return for_each_profile(registry, access, [&](const std::u16string& profile) {
    RegistryKey key(registry);
    // Options 0: a missing key is created, trying the open descriptor first, and the key is opened
    // with read access only.
    const auto opened = key.open(RegistryRootName::kUsers, child_path(profile, subkey), 0,
                                 kProfileOpenAccess | (access & kViewBits));
    return opened.error();
  });
}

Result<void> write_value_all_users(platform::Registry& registry, std::u16string_view subkey,
                                   std::u16string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes,
                                   std::uint32_t access, std::uint32_t value_options) {
  return for_each_profile(registry, access, [&](const std::u16string& profile) {
    RegistryKey key(registry);
    // Also creates the key when it is missing, this time with the access needed to write values.
    const auto opened = key.open(RegistryRootName::kUsers, child_path(profile, subkey), 0,
                                 kProfileWriteAccess | (access & kViewBits));
    if (!opened) return opened.error();
    // Passes on the write's error, which is 0 when it succeeds.
    return key.write_value(name, type, bytes, value_options).error();
  });
}

Result<void> delete_value_all_users(platform::Registry& registry, std::u16string_view subkey,
                                    std::u16string_view name, std::uint32_t access) {
  return for_each_profile(registry, access, [&](const std::u16string& profile) -> SysError {
    RegistryKey key(registry);
    // A profile without the key has nothing to delete.
    if (!key.open(RegistryRootName::kUsers, child_path(profile, subkey), reg_option::kExistingOnly,
                  kProfileWriteAccess | (access & kViewBits))) {
      return err::kSuccess;
    }
    // A value that is not found also counts as a success; only kFailed gives an error.
    if (key.delete_value(name) == ValueDeletion::kFailed) return key.last_error();
    return err::kSuccess;
  });
}

}  // namespace hs::support
