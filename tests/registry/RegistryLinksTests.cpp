// Registry links reached as themselves: opened, told apart from ordinary keys, deleted and made, with the key they
// lead to untouched.
#include <gtest/gtest.h>

#include <memory>

#include "registry/RegistryLinks.h"
#include "tests/registry/RegistryTestKeys.h"

namespace {

class RegistryLinks : public ScratchKeyTest {
 protected:
  void SetUp() override {
    ScratchKeyTest::SetUp();
    base = RegistryKeyObjectName(UserKey());
    ASSERT_FALSE(base.empty());
    // Target with a value and a subtree; Link leads to it, Dangling to a key that is not there, Loop to the key
    // that holds it, Self to itself; Ordinary holds a link value without being a link.
    WriteString(HKEY_CURRENT_USER, User(L"Target\\Sub\\Leaf"), L"deep", L"d");
    WriteString(HKEY_CURRENT_USER, User(L"Target"), L"v", L"target");
    MakeKey(HKEY_CURRENT_USER, User(L"Holder"));
    links.push_back(
        std::make_unique<testsupport::RegistryLink>(HKEY_CURRENT_USER, User(L"Holder\\Link"), base + L"\\Target"));
    links.push_back(
        std::make_unique<testsupport::RegistryLink>(HKEY_CURRENT_USER, User(L"Holder\\Dangling"), base + L"\\Nowhere"));
    links.push_back(
        std::make_unique<testsupport::RegistryLink>(HKEY_CURRENT_USER, User(L"Holder\\Loop"), base + L"\\Holder"));
    links.push_back(std::make_unique<testsupport::RegistryLink>(HKEY_CURRENT_USER, User(L"Holder\\Self"),
                                                                base + L"\\Holder\\Self"));
    const std::wstring target = base + L"\\Target";
    WriteValue(HKEY_CURRENT_USER, User(L"Holder\\Ordinary"), kRegistryLinkValueName, REG_LINK, target.data(),
               static_cast<DWORD>(target.size() * sizeof(wchar_t)));
  }
  void TearDown() override {
    links.clear();
    for (const std::wstring& name : made) {
      HKEY link = nullptr;
      if (OpenKeyItself(UserKey(), name, KEY_READ | DELETE, link) != ERROR_SUCCESS) continue;
      DeleteKeyItself(link);
      RegCloseKey(link);
    }
    ScratchKeyTest::TearDown();
  }
  std::wstring User(const std::wstring& below) const { return UserPath() + L"\\" + below; }
  // The subkey of the holder, opened as itself.
  HKEY Itself(const wchar_t* name, REGSAM access = KEY_READ) {
    HKEY key = nullptr;
    EXPECT_EQ(OpenKeyItself(UserKey(), std::wstring(L"Holder\\") + name, access, key), ERROR_SUCCESS) << name;
    return key;
  }
  TreeContents Target() const { return ReadTree(kHkeyCurrentUser, Path() + L"\\Target"); }

  std::wstring base;  // the scratch key's object name
  std::vector<std::unique_ptr<testsupport::RegistryLink>> links;
  std::vector<std::wstring> made;  // links the test makes, below the scratch key
};

}  // namespace

TEST_F(RegistryLinks, ALinkIsToldApartByItsValueAndWhereItLeads) {
  const struct {
    const wchar_t* name;
    std::wstring value;  // what its link value holds
    bool link;
  } keys[] = {
      {L"Link", base + L"\\Target", true},      {L"Dangling", base + L"\\Nowhere", true},
      {L"Loop", base + L"\\Holder", true},      {L"Self", base + L"\\Holder\\Self", true},
      {L"Ordinary", base + L"\\Target", false},
  };
  const HKEY holder = [&] {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(UserKey(), L"Holder", 0, KEY_READ, &key), ERROR_SUCCESS);
    return key;
  }();
  for (const auto& k : keys) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(k.name)));
    const HKEY key = Itself(k.name);
    ASSERT_NE(key, nullptr);
    // Opened as itself, a link has no subkeys and one value, which names its target; the walk reads it anyway.
    LONG error = ERROR_SUCCESS;
    const std::vector<TRegNamedValue> values = EnumerateRegistryValues(key, error);
    ASSERT_EQ(error, ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(IsLinkTargetValue(values[0]));
    EXPECT_EQ(LinkTargetOf(values[0].Value), k.value);
    EXPECT_TRUE(EnumerateRegistryNames(key, false, error).empty());
    EXPECT_EQ(IsRegistryLink(key, holder, k.name, 0), k.link);
    EXPECT_EQ(RegistryLinkTarget(holder, k.name, 0), k.link ? k.value : std::wstring());
    RegCloseKey(key);
  }
  // A link met at a key leads back up when it leads to that key or to one above it, by whole names in any case.
  const std::wstring loop = base + L"\\Holder\\Loop";
  EXPECT_TRUE(IsSameOrAncestorKeyObject(RegistryLinkTarget(holder, L"Loop", 0), loop));
  EXPECT_TRUE(IsSameOrAncestorKeyObject(RegistryLinkTarget(holder, L"Self", 0), base + L"\\Holder\\Self"));
  EXPECT_TRUE(IsSameOrAncestorKeyObject(base + L"\\HOLDER\\", loop + L"\\Below"));
  EXPECT_FALSE(IsSameOrAncestorKeyObject(RegistryLinkTarget(holder, L"Link", 0), base + L"\\Holder\\Link"));
  EXPECT_FALSE(IsSameOrAncestorKeyObject(base + L"\\Hold", loop)) << "a name that only starts alike";
  EXPECT_FALSE(IsSameOrAncestorKeyObject(loop + L"\\Below", loop));
  EXPECT_FALSE(IsSameOrAncestorKeyObject(L"", loop));
  RegCloseKey(holder);
  // An ordinary key opened as itself is the key; a value of that name but another type names no target.
  const HKEY target = [&] {
    HKEY key = nullptr;
    EXPECT_EQ(OpenKeyItself(UserKey(), L"Target", KEY_READ, key), ERROR_SUCCESS);
    return key;
  }();
  EXPECT_EQ(RegistryKeyObjectName(target), base + L"\\Target");
  RegCloseKey(target);
  EXPECT_TRUE(RegistryLinkTarget(UserKey(), L"Target", 0).empty());
  EXPECT_FALSE(IsLinkTargetValue({L"symboliclinkvalue", {REG_SZ, {}}}));
  EXPECT_TRUE(IsLinkTargetValue({L"symboliclinkvalue", {REG_LINK, {}}}));
  TRegistry registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKeyItself(Path() + L"\\Holder\\Link"));
  EXPECT_TRUE(registry.GetKeyNames().empty());
  EXPECT_TRUE(registry.ValueExists(kRegistryLinkValueName));
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Holder\\Link", false));
  EXPECT_EQ(registry.GetKeyNames(), std::vector<std::wstring>{L"Sub"}) << "opened the usual way, it leads on";
}

TEST_F(RegistryLinks, ALinkIsDeletedAsItselfAndItsTargetStays) {
  const TreeContents target = Target();
  for (const wchar_t* name : {L"Link", L"Loop", L"Dangling", L"Self"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    const HKEY key = Itself(name, KEY_READ | DELETE);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(DeleteKeyItself(key), ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY gone = nullptr;
    EXPECT_EQ(OpenKeyItself(UserKey(), std::wstring(L"Holder\\") + name, KEY_READ, gone), ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(Target(), target);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Holder\\Ordinary")));
  // An ordinary key goes only once it has no subkeys.
  HKEY key = nullptr;
  ASSERT_EQ(OpenKeyItself(UserKey(), L"Target\\Sub", KEY_READ | DELETE, key), ERROR_SUCCESS);
  EXPECT_NE(DeleteKeyItself(key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(Target(), target);
  ASSERT_EQ(OpenKeyItself(UserKey(), L"Target\\Sub\\Leaf", KEY_READ | DELETE, key), ERROR_SUCCESS);
  EXPECT_EQ(DeleteKeyItself(key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Target\\Sub\\Leaf")));
  links.clear();  // gone already
}

TEST_F(RegistryLinks, ALinkIsMadeOnlyWhereNoKeyIs) {
  made = {L"Holder\\Made", L"Holder\\Early"};
  ASSERT_EQ(CreateRegistryLink(UserKey(), L"Holder\\Made", 0, base + L"\\Target"), ERROR_SUCCESS);
  EXPECT_EQ(RegistryLinkTarget(UserKey(), L"Holder\\Made", 0), base + L"\\Target");
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Holder\\Made\\Sub\\Leaf"), L"deep")) << "it leads to Target";
  // A link to a key that is not there yet leads to it once it is made.
  ASSERT_EQ(CreateRegistryLink(UserKey(), L"Holder\\Early", 0, base + L"\\Later"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Holder\\Early")));
  MakeKey(HKEY_CURRENT_USER, User(L"Later"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Holder\\Early")));
  // Where a key or a link is already, nothing is opened or changed.
  const TreeContents holder = ReadTree(kHkeyCurrentUser, Path() + L"\\Holder\\Ordinary");
  EXPECT_EQ(CreateRegistryLink(UserKey(), L"Holder\\Ordinary", 0, base + L"\\Later"), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(CreateRegistryLink(UserKey(), L"Target", 0, base + L"\\Later"), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(CreateRegistryLink(UserKey(), L"Holder\\Link", 0, base + L"\\Later"), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Holder\\Ordinary"), holder);
  EXPECT_EQ(RegistryLinkTarget(UserKey(), L"Holder\\Link", 0), base + L"\\Target");
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Target").size(), 3u);
}
