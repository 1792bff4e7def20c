// Registry paths and RegistryKey against the simulated machine's registry:
// the root table spelled every way, bad paths, the open options, the key
// stack, value writes and reads, deletions, views and all users.
#include "support/registry_key.h"

#include <gtest/gtest.h>

#include "support/fake_system.h"
#include "support/machine_fixture.h"
#include "support/registry_value.h"

namespace hs::support {
namespace {

using platform::RegKeyPath;
using platform::RegRoot;
using platform::RegView;
using platform::sim::testing::MachineTest;
using platform::sim::testing::u8;
namespace err = platform::err;
using R = RegistryRootName;

// Each row parses one path. A row without a root must fail with kBadPathname and its subkey is
// never read. Root names match in any case. A run of trailing backslashes is dropped from the
// subkey. The long name must end at a backslash or at the end of the path, while the short name
// may run straight into the subkey, so "\\HKLMSoftware" yields the subkey "Software".
TEST(RegistryPath, EachRootSpelledEveryWayAndBadPaths) {
  struct Case {
    const char16_t* path;
    // An empty optional marks a bad path. The subkey is then null and unused.
    std::optional<R> root;  // nothing: ERROR_BAD_PATHNAME
    const char16_t* subkey;
  } cases[] = {
      {u"\\HKLM\\Software\\Acme", R::kLocalMachine, u"Software\\Acme"},
      {u"\\hklm\\Software\\Acme", R::kLocalMachine, u"Software\\Acme"},
      {u"\\HKEY_LOCAL_MACHINE\\Software\\Acme", R::kLocalMachine, u"Software\\Acme"},
      {u"\\hkey_local_machine\\Software", R::kLocalMachine, u"Software"},
      {u"\\HKLM", R::kLocalMachine, u""},
      {u"\\HKEY_LOCAL_MACHINE", R::kLocalMachine, u""},
      {u"\\HKCU\\Software", R::kCurrentUser, u"Software"},
      {u"\\HKCU", R::kCurrentUser, u""},
      {u"\\HKEY_CURRENT_USER\\Software", R::kCurrentUser, u"Software"},
      {u"\\HKCR\\.txt", R::kClassesRoot, u".txt"},
      {u"\\HKCR", R::kClassesRoot, u""},
      {u"\\HKEY_CLASSES_ROOT\\.txt", R::kClassesRoot, u".txt"},
      {u"\\HKU\\.DEFAULT", R::kUsers, u".DEFAULT"},
      {u"\\HKU", R::kUsers, u""},
      {u"\\HKEY_USERS\\.DEFAULT", R::kUsers, u".DEFAULT"},
      {u"\\HKCC\\System", R::kCurrentConfig, u"System"},
      {u"\\HKCC", R::kCurrentConfig, u""},
      {u"\\HKEY_CURRENT_CONFIG\\System", R::kCurrentConfig, u"System"},
      {u"\\HKDD\\PerfStats", R::kDynData, u"PerfStats"},
      {u"\\HKDD", R::kDynData, u""},
      {u"\\HKEY_DYN_DATA\\PerfStats", R::kDynData, u"PerfStats"},
      // The short prefix without its backslash: the rest is the subkey path.
      {u"\\HKLMSoftware", R::kLocalMachine, u"Software"},
      // Trailing backslashes name the same key.
      {u"\\HKLM\\Software\\Acme\\", R::kLocalMachine, u"Software\\Acme"},
      {u"\\HKEY_LOCAL_MACHINE\\", R::kLocalMachine, u""},
      {u"\\HKEY_USERS\\S-1-5-18\\\\", R::kUsers, u"S-1-5-18"},
      // Bad paths.
      {u"HKLM\\Software", std::nullopt, nullptr},                      // no leading backslash
      {u"HKEY_LOCAL_MACHINE\\Software", std::nullopt, nullptr},
      {u"\\HKEY_LOCAL_MACHINESoftware", std::nullopt, nullptr},       // long name runs into the subkey
      {u"\\HKEY_USERSX", std::nullopt, nullptr},
      {u"\\HKAU\\Software", std::nullopt, nullptr},                   // all users is no root
      {u"\\hkau\\Software", std::nullopt, nullptr},
      {u"\\HKXX\\Software", std::nullopt, nullptr},
      {u"\\", std::nullopt, nullptr},
      {u"", std::nullopt, nullptr},
  };
  // The assertions sit inside the loop, so the first failing row stops the whole test and later
  // rows go unchecked; the path is printed to show which row it was.
  for (const Case& c : cases) {
    const platform::Result<RegistryPath> parsed = parse_registry_path(c.path);
    // Bad rows check only the error and then skip the root and subkey checks.
    if (!c.root) {
      ASSERT_FALSE(parsed) << u8(c.path);
      EXPECT_EQ(parsed.error(), err::kBadPathname) << u8(c.path);
      continue;
    }
    ASSERT_TRUE(parsed) << u8(c.path);
    EXPECT_EQ(parsed->root, *c.root) << u8(c.path);
    EXPECT_EQ(parsed->subkey, c.subkey) << u8(c.path);
  }
  // The all-users prefix has its own test, and it is stricter than the root names. It matches only
  // the upper-case "\\HKAU" followed by a backslash, so the lower-case and run-on spellings are
  // not all-users paths, just as parse_registry_path rejects them as roots.
  EXPECT_TRUE(is_all_users_path(u"\\HKAU\\Software"));
  EXPECT_FALSE(is_all_users_path(u"\\hkau\\Software"));
  EXPECT_FALSE(is_all_users_path(u"\\HKAUSoftware"));
}

// Only bit 32 of the argument decides the word. With that bit set the result is 0x2010F. Clearing
// just that bit, even with every other bit set, gives 0x2020F. view_of_access maps those two words
// back to the 64-bit and 32-bit views, and maps 0x2000F, which has neither extra bit, to the
// default view.
TEST(RegistryPath, ProductViewAccessWord) {
  EXPECT_EQ(product_registry_access(std::uint64_t{1} << 32), 0x2010Fu);
  EXPECT_EQ(product_registry_access(0), 0x2020Fu);
  EXPECT_EQ(product_registry_access(~(std::uint64_t{1} << 32)), 0x2020Fu);
  EXPECT_EQ(view_of_access(0x2010F), RegView::k64);
  EXPECT_EQ(view_of_access(0x2020F), RegView::k32);
  EXPECT_EQ(view_of_access(0x2000F), RegView::kDefault);
}

// Every test starts on a freshly opened simulated machine. Calling open() again inside a test
// restarts it with the stored registry.
class RegistryKeyTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    open();
  }
  platform::Registry& registry() { return machine_->registry(); }
  // Reads the simulated tree directly instead of going through RegistryKey, so tests see what was
  // really stored. Walking with false creates nothing and gives null for a missing key. The
  // default 64-bit view means a 32-bit key must be looked up by its WOW6432Node path.
  platform::sim::RegKey* stored(RegRoot root, std::u16string_view path, RegView view = RegView::k64) {
    auto [hive, below] = machine_->registry().stored_path(RegKeyPath{root, std::u16string(path), view});
    return platform::sim::RegTree::walk(*hive, below, false);
  }
  // The product access word used by most tests; the value lambda and stored() both look in the
  // 64-bit view for what it creates.
  static constexpr std::uint32_t kAccess = reg_access::kProduct64;
};

// Opening a missing key creates it. path() always uses the long root name and ends with a
// backslash, whatever spelling was passed in.
TEST_F(RegistryKeyTest, OpenCreatesThenOpensAndSpellsTheLongPath) {
  RegistryKey key(registry());
  auto created = key.open(u"\\HKLM\\Software\\Acme\\Tool\\", 0, kAccess);
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, KeyOpened::kCreated);
  EXPECT_EQ(key.path(), u"\\HKEY_LOCAL_MACHINE\\Software\\Acme\\Tool\\");

  // The same key by its long name, and by the text path itself.
  RegistryKey again(registry());
  // The lower-case long name without a trailing backslash finds the key just created.
  auto opened = again.open(u"\\hkey_local_machine\\Software\\Acme\\Tool", 0, kAccess);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, KeyOpened::kExisting);
  // kNoPush replaces the open key instead of stacking a second one, so the depth stays 1.
  auto by_text = again.open(key.path(), reg_option::kNoPush, kAccess);
  ASSERT_TRUE(by_text);
  EXPECT_EQ(*by_text, KeyOpened::kExisting);

  // A bad path fails and leaves the open key as it was.
  EXPECT_EQ(again.open(u"\\HKEY_LOCAL_MACHINESoftware", 0, kAccess).error(), err::kBadPathname);
  // A failed open records its error, and the depth check shows the stack is unchanged.
  EXPECT_EQ(again.last_error(), err::kBadPathname);
  EXPECT_EQ(again.depth(), 1u);
  // HKEY_DYN_DATA is not there on NT.
  EXPECT_EQ(again.open(u"\\HKDD\\PerfStats", 0, kAccess).error(), err::kInvalidHandle);
}

// A key that open creates is stored open_to_everyone unless kNoOpenDescriptor is passed. Parents
// that already existed keep their own setting.
TEST_F(RegistryKeyTest, CreatedKeysAreOpenToEveryoneUnlessTold) {
  RegistryKey key(registry());
  ASSERT_TRUE(key.open(u"\\HKLM\\Software\\Acme\\Open", 0, kAccess));
  ASSERT_TRUE(key.open(u"\\HKLM\\Software\\Acme\\Closed", reg_option::kNoOpenDescriptor, kAccess));
  ASSERT_NE(stored(RegRoot::kLocalMachine, u"Software\\Acme\\Open"), nullptr);
  EXPECT_TRUE(stored(RegRoot::kLocalMachine, u"Software\\Acme\\Open")->open_to_everyone);
  EXPECT_FALSE(stored(RegRoot::kLocalMachine, u"Software\\Acme\\Closed")->open_to_everyone);
  EXPECT_FALSE(stored(RegRoot::kLocalMachine, u"Software")->open_to_everyone) << "an existing key keeps its list";
  // The machine keeps it across a restart.
  open();
  EXPECT_TRUE(stored(RegRoot::kLocalMachine, u"Software\\Acme\\Open")->open_to_everyone);
  EXPECT_FALSE(stored(RegRoot::kLocalMachine, u"Software\\Acme\\Closed")->open_to_everyone);
}

// Refusing makes creation with the open access list fail with access denied. The open still
// reports kCreated and the key exists, so RegistryKey then creates the key without the list. The
// plain fake records one open_to_everyone creation for its single new key.
TEST_F(RegistryKeyTest, OpenWithoutTheAccessListWhenCreatingWithItFails) {
  hs::testing::FakeRegistry fake;
  struct Refusing : hs::testing::FakeRegistry {
    platform::SysError create_key_open_to_everyone(const RegKeyPath&, bool*) override { return err::kAccessDenied; }
  } refusing;
  RegistryKey key(refusing);
  auto created = key.open(u"\\HKLM\\Software\\Acme", 0, kAccess);
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, KeyOpened::kCreated);
  EXPECT_TRUE(refusing.key_exists(RegKeyPath{RegRoot::kLocalMachine, u"Software\\Acme"}));
  RegistryKey open_key(fake);
  ASSERT_TRUE(open_key.open(u"\\HKLM\\Software\\Acme", 0, kAccess));
  EXPECT_EQ(fake.open_to_everyone.size(), 1u);
}

// The callback collects every error the key shows, in order.
TEST_F(RegistryKeyTest, OpenOptions) {
  std::vector<platform::SysError> shown;
  RegistryKey key(registry(), [&](platform::SysError e) { shown.push_back(e); });
  // 0x40: an existing key only.
  EXPECT_EQ(key.open(u"\\HKLM\\Software\\Missing", reg_option::kExistingOnly, kAccess).error(), err::kFileNotFound);
  EXPECT_EQ(stored(RegRoot::kLocalMachine, u"Software\\Missing"), nullptr);
  // A failure without kShowError reaches the caller but never the callback.
  EXPECT_TRUE(shown.empty()) << "no box without 0x10";
  // 0x10: the failure is shown.
  EXPECT_FALSE(key.open(u"\\HKLM\\Software\\Missing", reg_option::kExistingOnly | reg_option::kShowError, kAccess));
  EXPECT_EQ(shown, std::vector<platform::SysError>{err::kFileNotFound});
  // kShowError also reports parse failures; here the path lacks its leading backslash.
  EXPECT_FALSE(key.open(u"HKLM\\Software", reg_option::kShowError, kAccess));
  EXPECT_EQ(shown.back(), err::kBadPathname);
  // 0x10000: fails for an existing key, creates a missing one.
  auto first = key.open(u"\\HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool.exe",
                        reg_option::kFailIfExists, 0x2000F);
  // The first kFailIfExists open creates the key; the second fails because it now exists.
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, KeyOpened::kCreated);
  EXPECT_EQ(key.open(u"\\HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool.exe",
                     reg_option::kFailIfExists, 0x2000F)
                .error(),
            err::kAlreadyExists);
  // The error returned is also kept as last_error.
  EXPECT_EQ(key.last_error(), err::kAlreadyExists);
}

// Before any open, writes and subkey opens fail with kInvalidHandle because there is no key to act
// on.
TEST_F(RegistryKeyTest, TheStackOfKeys) {
  RegistryKey key(registry());
  EXPECT_FALSE(key.is_open());
  EXPECT_EQ(key.write_text(u"x", u"y").error(), err::kInvalidHandle);
  EXPECT_EQ(key.open_subkey(u"Child", 0, kAccess).error(), err::kInvalidHandle);
  ASSERT_TRUE(key.open(u"\\HKCU\\Software\\Acme", 0, kAccess));
  // open_subkey pushes a child of the top key, giving depth 2.
  ASSERT_TRUE(key.open_subkey(u"Tool", 0, kAccess));
  EXPECT_EQ(key.path(), u"\\HKEY_CURRENT_USER\\Software\\Acme\\Tool\\");
  ASSERT_TRUE(key.open(u"\\HKLM\\Software\\Acme", 0, kAccess));
  // A plain open pushes even when the root differs from the key below it.
  EXPECT_EQ(key.depth(), 3u);
  // 0x1 replaces the open key instead of pushing it.
  ASSERT_TRUE(key.open(u"\\HKLM\\Software\\Other", reg_option::kNoPush, kAccess));
  // Still 3, because kNoPush replaced HKLM\Software\Acme on top with HKLM\Software\Other.
  EXPECT_EQ(key.depth(), 3u);
  // Each close pops one key and reveals the one below it: first Tool, then Acme.
  key.close();
  EXPECT_EQ(key.path(), u"\\HKEY_CURRENT_USER\\Software\\Acme\\Tool\\");
  key.close();
  EXPECT_EQ(key.path(), u"\\HKEY_CURRENT_USER\\Software\\Acme\\");
  ASSERT_TRUE(key.open_subkey(u"Tool", 0, kAccess));
  // close_all empties the stack, and path() is then empty.
  key.close_all();
  EXPECT_EQ(key.depth(), 0u);
  EXPECT_EQ(key.path(), u"");
}

// value() bypasses RegistryKey and reads the 64-bit view, where kAccess put the key.
TEST_F(RegistryKeyTest, ValueWritesAndReads) {
  RegistryKey key(registry());
  ASSERT_TRUE(key.open(u"\\HKLM\\Software\\Acme", 0, kAccess));
  const RegKeyPath where{RegRoot::kLocalMachine, u"Software\\Acme", RegView::k64};
  auto value = [&](const char16_t* name) { return registry().get_value(where, name); };

  ASSERT_TRUE(key.write_text(u"Name", u"Tool"));
  EXPECT_EQ(value(u"Name")->type, platform::regtype::kSz);
  EXPECT_EQ(value(u"Name")->data, sz_bytes(u"Tool"));
  ASSERT_TRUE(key.write_text(u"Expand", u"%TEMP%", reg_option::kExpandableText));
  EXPECT_EQ(value(u"Expand")->type, platform::regtype::kExpandSz);
  // kBinaryText stores the UTF-16 code units as raw bytes with no terminator: "AB" becomes
  // 'A',0,'B',0.
  ASSERT_TRUE(key.write_text(u"Bytes", u"AB", reg_option::kBinaryText));
  EXPECT_EQ(value(u"Bytes")->type, platform::regtype::kBinary);
  EXPECT_EQ(value(u"Bytes")->data, (platform::Bytes{'A', 0, 'B', 0}));
  // 0x8: an empty text or a zero deletes; a missing value is no failure.
  ASSERT_TRUE(key.write_text(u"Name", u"", reg_option::kDeleteWhenEmpty));
  EXPECT_FALSE(value(u"Name"));
  // Deleting a value that never existed still counts as success.
  ASSERT_TRUE(key.write_text(u"Never", u"", reg_option::kDeleteWhenEmpty));
  // Without kDeleteWhenEmpty an empty text is kept as an empty string value.
  ASSERT_TRUE(key.write_text(u"Empty", u""));
  EXPECT_EQ(value(u"Empty")->data, sz_bytes(u""));
  ASSERT_TRUE(key.write_dword(u"Count", 0x01020304));
  // DWORDs are stored little-endian: 0x01020304 becomes 4,3,2,1.
  EXPECT_EQ(value(u"Count")->data, (platform::Bytes{4, 3, 2, 1}));
  ASSERT_TRUE(key.write_dword(u"Count", 0, reg_option::kDeleteWhenEmpty));
  EXPECT_FALSE(value(u"Count"));
  ASSERT_TRUE(key.write_dword(u"Zero", 0));
  // A stored zero reads back as 0, not the default 7. The default applies only when nothing usable
  // is stored.
  EXPECT_EQ(key.read_dword(u"Zero", 7), 0u);
  // 0x8000 leaves an existing value alone.
  ASSERT_TRUE(key.write_text(u"Kept", u"first"));
  const platform::Bytes other = sz_bytes(u"second");
  // With kKeepExistingValue the write succeeds but leaves "first" in place. For a missing value it
  // writes as usual.
  ASSERT_TRUE(key.write_value(u"Kept", platform::regtype::kSz, other, reg_option::kKeepExistingValue));
  EXPECT_EQ(key.read_text(u"Kept"), u"first");
  ASSERT_TRUE(key.write_value(u"New", platform::regtype::kSz, other, reg_option::kKeepExistingValue));
  EXPECT_EQ(key.read_text(u"New"), u"second");

  // Reads.
  EXPECT_EQ(key.read_text(u"Missing", u"default"), u"default");
  // A binary value is not text, so the default comes back instead of its bytes.
  EXPECT_EQ(key.read_text(u"Bytes", u"not text"), u"not text");
  struct Number {
    const char16_t* text;
    std::uint32_t expected;
  } numbers[] = {{u"42", 42}, {u" -1 ", 0xFFFFFFFF}, {u"+7", 7}, {u"12x", 99}, {u"", 99}, {u"4294967296", 99}};
  for (const Number& n : numbers) {
    ASSERT_TRUE(key.write_text(u"Number", n.text));
    EXPECT_EQ(key.read_dword(u"Number", 99), n.expected) << u8(n.text);
  }
  EXPECT_EQ(key.read_dword(u"Missing", 5), 5u);
}

// The second key opens the same existing key with a narrower access word. It can read, but its
// write and delete fail with access denied, and the first key still sees "Tool".
TEST_F(RegistryKeyTest, TheAccessWordDecidesWhatTheKeyMayDo) {
  RegistryKey key(registry());
  ASSERT_TRUE(key.open(u"\\HKLM\\Software\\Acme", 0, kAccess));
  ASSERT_TRUE(key.write_text(u"Name", u"Tool"));
  RegistryKey reading(registry());
  ASSERT_TRUE(reading.open(u"\\HKLM\\Software\\Acme", reg_option::kExistingOnly, 0x20019 | reg_access::kView64));
  EXPECT_EQ(reading.read_text(u"Name"), u"Tool");
  EXPECT_EQ(reading.write_text(u"Name", u"Other").error(), err::kAccessDenied);
  EXPECT_EQ(reading.delete_value(u"Name"), ValueDeletion::kFailed);
  EXPECT_EQ(reading.last_error(), err::kAccessDenied);
  EXPECT_EQ(key.read_text(u"Name"), u"Tool");
}

TEST_F(RegistryKeyTest, ViewsOfTheProductKeys) {
  // The machine is 64-bit Windows: the 32-bit view of HKLM\Software lies
  // below WOW6432Node.
  RegistryKey key(registry());
  // product_registry_access(0) selects the 32-bit view, so Acme32 is stored under WOW6432Node.
  // Acme64, opened with bit 32 set, is stored directly under Software.
  ASSERT_TRUE(key.open(u"\\HKLM\\Software\\Acme32", 0, product_registry_access(0)));
  ASSERT_TRUE(key.open(u"\\HKLM\\Software\\Acme64", 0, product_registry_access(std::uint64_t{1} << 32)));
  EXPECT_NE(stored(RegRoot::kLocalMachine, u"Software\\WOW6432Node\\Acme32"), nullptr);
  EXPECT_EQ(stored(RegRoot::kLocalMachine, u"Software\\Acme32"), nullptr);
  EXPECT_NE(stored(RegRoot::kLocalMachine, u"Software\\Acme64"), nullptr);
  EXPECT_EQ(stored(RegRoot::kLocalMachine, u"Software\\WOW6432Node\\Acme64"), nullptr);
}

TEST_F(RegistryKeyTest, DeletionsAndListing) {
  RegistryKey key(registry());
  ASSERT_TRUE(key.open(u"\\HKLM\\Software\\Acme", 0, kAccess));
  ASSERT_TRUE(key.write_text(u"Name", u"Tool"));
  EXPECT_EQ(key.delete_value(u"Name"), ValueDeletion::kDeleted);
  // A second delete of the same value reports kNotFound, not kFailed.
  EXPECT_EQ(key.delete_value(u"Name"), ValueDeletion::kNotFound);

  ASSERT_TRUE(key.open_subkey(u"Empty", 0, kAccess));
  key.close();
  // One call creates both Full and Deep. Full then holds a subkey but no values.
  ASSERT_TRUE(key.open_subkey(u"Full\\Deep", 0, kAccess));
  ASSERT_TRUE(key.write_text(u"Value", u"x"));
  key.close();
  ASSERT_TRUE(key.open_subkey(u"Valued", 0, kAccess));
  ASSERT_TRUE(key.write_text(u"Value", u"x"));
  key.close();
  // Only direct children are listed: Empty, Full and Valued, but not Deep.
  auto names = key.subkey_names();
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 3u);

  // An empty name is refused before any lookup, so the open key itself can never be deleted this
  // way.
  EXPECT_EQ(key.delete_subkey(u""), SubkeyDeletion::kEmptyName);
  EXPECT_EQ(key.delete_subkey(u"Missing"), SubkeyDeletion::kNotFound);
  // 0x20: only an empty key goes.
  EXPECT_EQ(key.delete_subkey(u"Full", reg_option::kOnlyIfEmpty), SubkeyDeletion::kNotEmpty);
  EXPECT_EQ(key.last_error(), err::kDirNotEmpty);
  EXPECT_EQ(key.delete_subkey(u"Valued", reg_option::kOnlyIfEmpty), SubkeyDeletion::kNotEmpty);
  EXPECT_EQ(key.delete_subkey(u"Empty", reg_option::kOnlyIfEmpty), SubkeyDeletion::kDeleted);
  // Without it the whole subtree goes.
  EXPECT_EQ(key.delete_subkey(u"Full"), SubkeyDeletion::kDeleted);
  EXPECT_EQ(stored(RegRoot::kLocalMachine, u"Software\\Acme\\Full"), nullptr);
  names = key.subkey_names();
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, std::vector<std::u16string>{u"Valued"});
}

// Adds a second user hive and the current user's "_Classes" hive, then checks which hives count as
// profiles.
TEST_F(RegistryKeyTest, AllUsersFromTheLoadedHives) {
  platform::sim::RegTree& tree = machine_->registry().tree();
  const std::u16string me = tree.current_user_sid;
  platform::sim::RegTree::walk(tree.users, u"S-1-5-21-9-Other", true);
  platform::sim::RegTree::walk(tree.users, me + u"_Classes", true);
  // Without ProfileList the hives below HKEY_USERS count, without
  // ".DEFAULT" and the "_Classes" hives.
  auto profiles = user_profiles(registry());
  ASSERT_TRUE(profiles);
  // The two profiles are the current user and S-1-5-21-9-Other.
  EXPECT_EQ(profiles->size(), 2u);
  for (const std::u16string& name : *profiles) {
    EXPECT_NE(name, u".DEFAULT");
    EXPECT_FALSE(name.ends_with(u"_Classes"));
  }

  // The key is created below each profile's hive, but not under ".DEFAULT".
  ASSERT_TRUE(create_key_all_users(registry(), u"Software\\Acme", kAccess));
  EXPECT_NE(stored(RegRoot::kUsers, me + u"\\Software\\Acme"), nullptr);
  EXPECT_NE(stored(RegRoot::kUsers, u"S-1-5-21-9-Other\\Software\\Acme"), nullptr);
  EXPECT_EQ(stored(RegRoot::kUsers, u".DEFAULT\\Software\\Acme"), nullptr);

  const platform::Bytes data = sz_bytes(u"on");
  ASSERT_TRUE(write_value_all_users(registry(), u"Software\\Acme\\Options", u"Mode", platform::regtype::kSz, data,
                                    kAccess, 0));
  const RegKeyPath mine{RegRoot::kCurrentUser, u"Software\\Acme\\Options"};
  // Reading through HKCU shows that the current user's hive received the write.
  EXPECT_EQ(registry().get_value(mine, u"Mode")->data, data);
  ASSERT_TRUE(delete_value_all_users(registry(), u"Software\\Acme\\Options", u"Mode", kAccess));
  EXPECT_FALSE(registry().get_value(mine, u"Mode"));
  // A missing value or key counts as deleted.
  ASSERT_TRUE(delete_value_all_users(registry(), u"Software\\Acme\\Options", u"Mode", kAccess));
  ASSERT_TRUE(delete_value_all_users(registry(), u"Software\\Nobody", u"Mode", kAccess));

  // ProfileList names the profiles; one whose hive is not loaded is skipped.
  RegistryKey list(registry());
  // Lists the current user and a profile whose hive is not loaded. Other is left out of
  // ProfileList.
  ASSERT_TRUE(list.open(u"\\HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + me, 0, 0x2000F));
  ASSERT_TRUE(list.open(u"\\HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-9-Gone", 0,
                        0x2000F));
  // With ProfileList present, create_key_all_users writes only to the current user's hive. Other
  // is not listed, and no hive is created for Gone.
  profiles = user_profiles(registry());
  ASSERT_TRUE(profiles);
  EXPECT_EQ(profiles->size(), 2u);
  ASSERT_TRUE(create_key_all_users(registry(), u"Software\\Listed", kAccess));
  EXPECT_NE(stored(RegRoot::kUsers, me + u"\\Software\\Listed"), nullptr);
  EXPECT_EQ(stored(RegRoot::kUsers, u"S-1-5-21-9-Other\\Software\\Listed"), nullptr) << "not in ProfileList";
  EXPECT_EQ(stored(RegRoot::kUsers, u"S-1-5-21-9-Gone"), nullptr) << "an unloaded hive is not created";
}

// An empty registry gives no profiles, and creating for all users fails instead of succeeding over
// nobody.
TEST(RegistryAllUsers, NoProfilesAtAllFails) {
  hs::testing::FakeRegistry empty;
  EXPECT_FALSE(user_profiles(empty));
  EXPECT_FALSE(create_key_all_users(empty, u"Software\\Acme", 0x2010F));
}

}  // namespace
}  // namespace hs::support
