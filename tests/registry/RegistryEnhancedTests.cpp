// The enhanced registry object: raw values, subtree lists, copies and moves, multi-strings.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "registry/Registry.Enhanced.h"
#include "registry/RegistryLinks.h"
#include "support/ConcurrentChange.h"
#include "tests/registry/RegistryTestKeys.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A tree with every value type: \A (values) with \A\B and \A\C\D.
void WriteFixtureTree(TRootKey root, const std::wstring& path, REGSAM view = 0) {
  TRegistryEnhanced registry(KEY_ALL_ACCESS | view);
  registry.SetRootKey(root);
  ASSERT_TRUE(registry.OpenKey(path, true));
  registry.WriteString(L"sz", L"text");
  registry.WriteExpandString(L"expand", L"%TEMP%");
  registry.WriteInteger(L"dword", 7);
  registry.WriteInt64(L"qword", -7);
  registry.WriteMultiString(L"multi", {L"a", L"", L"b"});
  const std::uint8_t raw[] = {9, 8, 7};
  registry.WriteRawValue(L"raw type", 0x20000, raw, sizeof(raw));
  registry.WriteRawValue(L"none", REG_NONE, raw, 1);
  registry.WriteBinaryData(L"", raw, 0);
  ASSERT_TRUE(registry.OpenKey(path + L"\\B", true));
  registry.WriteString(L"in B", L"b");
  ASSERT_TRUE(registry.OpenKey(path + L"\\C\\D", true));
  registry.WriteInteger(L"in D", 4);
}

}  // namespace

using EnhancedRegistry = ScratchKeyTest;

TEST_F(EnhancedRegistry, StreamsCarryBytesAndDataType) {
  TRegistryEnhanced registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  registry.WriteBinaryData(L"empty", nullptr, 0);
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  registry.WriteRawValue(L"raw", 0x100, bytes, sizeof(bytes));

  Bytes stream{42};
  TRegDataType type = rdString;
  registry.ReadDataToStream(L"empty", stream, type);
  EXPECT_TRUE(stream.empty());
  EXPECT_EQ(type, rdBinary);
  registry.ReadDataToStream(L"raw", stream, type);
  EXPECT_EQ(stream, Bytes(bytes, bytes + 5));
  EXPECT_EQ(type, rdUnknown);
  type = rdInt64;
  registry.ReadDataToStream(L"missing", stream, type);
  EXPECT_EQ(type, rdInt64) << "a value that cannot be read leaves the type";

  registry.WriteDataFromStream(L"copy", Bytes{7, 0, 0, 0}, rdInteger);
  EXPECT_EQ(registry.ReadInteger(L"copy"), 7);
  registry.WriteRawDataFromStream(L"raw copy", Bytes{1}, 0x12345);
  TRegRawValue value;
  ASSERT_TRUE(registry.ReadRawValue(L"raw copy", value));
  EXPECT_EQ(value.RawType, 0x12345u);

  TRegistryEnhanced readOnly(KEY_READ);
  ASSERT_TRUE(readOnly.OpenKey(Path(), false));
  readOnly.WriteDataFromStream(L"silent", Bytes{1}, rdBinary);  // raises nothing
  try {
    readOnly.WriteRawDataFromStream(L"refused \u00e4", Bytes{1}, REG_BINARY);
    ADD_FAILURE() << "a read-only key took a write";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), L"Failed to set data for value \"refused \u00e4\"");
  }
  EXPECT_EQ(TRegistryEnhanced::ViewAccessFlag(true), static_cast<REGSAM>(KEY_WOW64_64KEY));
  EXPECT_EQ(TRegistryEnhanced::ViewAccessFlag(false), static_cast<REGSAM>(KEY_WOW64_32KEY));
}

TEST_F(EnhancedRegistry, KeyPathsAreListedBreadthFirst) {
  TRegistryEnhanced registry;
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A\\C\\D", true));
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A\\B", true));
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A\\C\\E", true));
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A", false));
  std::vector<std::wstring> paths{L"kept"};
  registry.GetKeyPathsRecursive(paths);
  const std::wstring a = Path() + L"\\A";
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"kept", a, a + L"\\B\\", a + L"\\C\\",
                                               a + L"\\C\\D\\", a + L"\\C\\E\\"}));
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A\\B\\", false));
  paths.clear();
  registry.GetKeyPathsRecursive(paths);
  EXPECT_EQ(paths, std::vector<std::wstring>{a + L"\\B\\"});
  EXPECT_EQ(registry.CurrentPath(), a.substr(1) + L"\\B\\") << "the object's key stays open";
}

TEST_F(EnhancedRegistry, CopyKeyCopiesTheTreeWithRawTypes) {
  WriteFixtureTree(kHkeyCurrentUser, Path() + L"\\A");
  const TreeContents original = ReadTree(kHkeyCurrentUser, Path() + L"\\A");
  ASSERT_EQ(original.size(), 4u);
  TRegistryEnhanced registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A", false));
  EXPECT_TRUE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\X", false));
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\X"), original);
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\A"), original) << "a copy keeps the source";
  EXPECT_EQ(registry.CurrentPath(), Path().substr(1) + L"\\A");
}

TEST_F(EnhancedRegistry, MoveKeyDeletesTheSourceAfterTheCopy) {
  WriteFixtureTree(kHkeyCurrentUser, Path() + L"\\A");
  const TreeContents original = ReadTree(kHkeyCurrentUser, Path() + L"\\A");
  TRegistryEnhanced registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A", false));
  TCopyKeyReport report{L"stale", L"stale"};
  EXPECT_TRUE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\Moved\\Deeper", true, registry.ViewFlags(), &report));
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Moved\\Deeper"), original);
  EXPECT_FALSE(registry.KeyExists(Path() + L"\\A"));
  EXPECT_TRUE(report.ChangedKey.empty());
  EXPECT_TRUE(report.Message.empty());
}

TEST_F(EnhancedRegistry, MoveIntoItselfIsRefusedAndLosesNothing) {
  WriteFixtureTree(kHkeyCurrentUser, Path() + L"\\A");
  const TreeContents original = ReadTree(kHkeyCurrentUser, Path() + L"\\A");
  TRegistryEnhanced registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A", false));
  // Inside the source, the source itself, the source under another case, the source seen
  // through the other view (HKEY_CURRENT_USER\Software is shared by both views).
  EXPECT_FALSE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\A\\B\\New", true));
  EXPECT_FALSE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\A", true));
  EXPECT_FALSE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\a\\", true));
  EXPECT_FALSE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\A\\C", true, KEY_WOW64_32KEY));
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\A"), original);
  EXPECT_FALSE(registry.KeyExists(Path() + L"\\A\\B\\New"));
  // A sibling whose name only starts like the source is no target inside it.
  EXPECT_TRUE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\AB", true));
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\AB"), original);
}

TEST_F(EnhancedRegistry, FailedMoveKeepsTheSource) {
  WriteFixtureTree(kHkeyCurrentUser, Path() + L"\\A");
  const TreeContents original = ReadTree(kHkeyCurrentUser, Path() + L"\\A");
  // A volatile target takes no lasting subkeys, so the subtree cannot arrive.
  HKEY volatileKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (Path().substr(1) + L"\\T").c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(volatileKey);

  TRegistryEnhanced registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A", false));
  EXPECT_FALSE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\T", true));
  EXPECT_FALSE(registry.KeyExists(Path() + L"\\T\\C"));
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\A"), original) << "nothing of the source lost";
  // A copy whose top key cannot be made under the volatile key copied nothing and says so.
  EXPECT_FALSE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\T\\Copy", false));
  EXPECT_FALSE(registry.KeyExists(Path() + L"\\T\\Copy"));
}

namespace {

// A source that takes a while to move: \Src with a value, 800 subkeys K000..K799 (K005 with a value), K000 with
// 400 subkeys D000..D399 (D005 with a value and a subkey Deepest, which has one of its own). It is copied
// breadth-first in the registry's order: \Src, K000..K799, K000\D000..D399, then the deepest keys.
void WriteLargeTree(const std::wstring& path) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(path, true));
  registry.WriteString(L"v", L"top");
  const auto number = [](int n) {
    std::wstring digits = std::to_wstring(n);
    return std::wstring(3 - digits.size(), L'0') + digits;
  };
  for (int i = 0; i < 800; ++i) ASSERT_TRUE(registry.CreateKey(L"K" + number(i)));
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(registry.CreateKey(L"K000\\D" + number(i)));
  ASSERT_TRUE(registry.CreateKey(L"K000\\D005\\Deepest\\Deeper"));
  ASSERT_TRUE(registry.OpenKey(path + L"\\K005", false));
  registry.WriteString(L"w", L"one down");
  ASSERT_TRUE(registry.OpenKey(path + L"\\K000\\D005", false));
  registry.WriteString(L"x", L"two down");
}

size_t CountKeys(const std::wstring& path) {
  TRegistryEnhanced registry(KEY_READ);
  if (!registry.OpenKey(path, false)) return 0;
  std::vector<std::wstring> paths;
  registry.GetKeyPathsRecursive(paths);
  return paths.size();
}

}  // namespace

// Another program changes the source of a move after that part of it was copied: deleting the source would lose
// the change, at whatever depth it lies, so the source stays whole beside its copy and the report names the key.
TEST_F(EnhancedRegistry, AMoveKeepsASourceThatChangedMeanwhileAtAnyDepth) {
  const std::wstring source = Path() + L"\\Src", copy = Path() + L"\\Dst";
  const std::wstring user = source.substr(1);
  // Made on another thread, which reports its failures to the test through this.
  LONG failure = ERROR_SUCCESS;
  const auto write = [&](const std::wstring& below, const wchar_t* name) {
    TRegistry registry;
    if (registry.OpenKey(source + below, false))
      registry.WriteString(name, L"changed");
    else
      failure = registry.LastError();
  };
  const auto rename = [&](const wchar_t* name, const wchar_t* newName) {
    if (const LONG error = testsupport::RenameRegistryKey(HKEY_CURRENT_USER, user, name, newName)) failure = error;
  };
  const struct {
    const char* what;
    const wchar_t* copiedUpTo;  // below the copy: the change is made once this key is there
    std::function<void()> change;
    const wchar_t* changedKey;  // below the source
    int keysAdded;
  } cases[] = {
      {"a value of the moved key written", L"\\K400", [&] { write(L"", L"v"); }, L"", 0},
      {"a value added to a subkey", L"\\K400", [&] { write(L"\\K005", L"new"); }, L"\\K005", 0},
      {"a subkey renamed", L"\\K400", [&] { rename(L"K006", L"Renamed"); }, L"", 0},
      {"a subkey deleted and made again with a value", L"\\K400",
       [&] {
         TRegistry registry;
         if (!registry.DeleteKey(source + L"\\K007") || !registry.OpenKey(source + L"\\K007", true))
           failure = registry.LastError();
         else
           registry.WriteString(L"new", L"made again");
       },
       L"\\K007", 0},
      {"a value written two levels down", L"\\K000\\D200", [&] { write(L"\\K000\\D005", L"x"); }, L"\\K000\\D005", 0},
      {"a key added four levels down", L"\\K400",
       [&] { MakeKey(HKEY_CURRENT_USER, user + L"\\K000\\D005\\Deepest\\Deeper\\New"); },
       L"\\K000\\D005\\Deepest\\Deeper", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLargeTree(source);
    const size_t keys = CountKeys(source);
    TRegistryEnhanced registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKey(source, false));
    TCopyKeyReport report;
    bool moved = true;
    {
      const testsupport::ChangeWhen meanwhile(
          [&] { return KeyExists(HKEY_CURRENT_USER, copy.substr(1) + c.copiedUpTo); }, c.change);
      moved = registry.CopyKey(kHkeyCurrentUser, copy, true, registry.ViewFlags(), &report);
      ASSERT_TRUE(meanwhile.Done()) << "the change came too late";
    }
    ASSERT_EQ(failure, ERROR_SUCCESS);
    EXPECT_FALSE(moved);
    EXPECT_EQ(CountKeys(source), keys + c.keysAdded) << "the source is whole";
    EXPECT_GT(CountKeys(copy), 1000u);
    const std::wstring shown = L"HKEY_CURRENT_USER" + source;
    const std::wstring changed = shown + c.changedKey;
    EXPECT_EQ(report.ChangedKey, changed);
    const std::wstring copied = L" was being copied to \"HKEY_CURRENT_USER" + copy + L"\", so ";
    EXPECT_EQ(report.Message, (changed == shown ? L"\"" + shown + L"\" changed while it" + copied + L"it"
                                                : L"\"" + changed + L"\" changed while \"" + shown + L"\"" + copied +
                                                      L"\"" + shown + L"\"") +
                                  L" was kept where it is; the copy may lack that change.");
    registry.CloseKey();
    TRegistry(KEY_ALL_ACCESS).DeleteKey(source);
    TRegistry(KEY_ALL_ACCESS).DeleteKey(copy);
  }
}

// Another program renames subkeys of the source while the move lists it (parts of a large key listed at once)
// and once more as the copy begins: no key of the source is lost, each is there under its old name or its new.
TEST_F(EnhancedRegistry, AMoveWhileAnotherProgramRenamesSubkeysLosesNoKey) {
  const std::wstring source = Path() + L"\\Src", copy = Path() + L"\\Dst";
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(source, true));
    for (int i = 0; i < 2600; ++i) {
      ASSERT_TRUE(registry.OpenKey(source + L"\\K" + std::to_wstring(i), true));
      registry.WriteInteger(L"n", i);
    }
  }
  int next = 2599;
  testsupport::RepeatedChange renames([&](int) {
    const std::wstring number = std::to_wstring(next--);
    testsupport::RenameRegistryKey(HKEY_CURRENT_USER, source.substr(1), L"K" + number, L"A" + number);
  });
  renames.WaitForFirst();
  TRegistryEnhanced registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(source, false));
  TCopyKeyReport report;
  bool moved = true;
  {
    const testsupport::ChangeWhen copying([&] { return KeyExists(HKEY_CURRENT_USER, copy.substr(1)); },
                                          [&] { renames.Stop(); });
    moved = registry.CopyKey(kHkeyCurrentUser, copy, true, registry.ViewFlags(), &report);
    ASSERT_TRUE(copying.Done());
  }
  EXPECT_FALSE(moved);
  EXPECT_EQ(report.ChangedKey, L"HKEY_CURRENT_USER" + source);
  TRegistry reader(KEY_READ);
  for (int i = 0; i < 2600; ++i) {
    const std::wstring number = std::to_wstring(i);
    const bool renamed = i > next;
    ASSERT_TRUE(reader.OpenKey(source + (renamed ? L"\\A" : L"\\K") + number, false)) << i;
    EXPECT_EQ(reader.ReadInteger(L"n"), i);
  }
  EXPECT_EQ(CountKeys(source), 2601u);
}

namespace {

// The links below a key as the key holds them: link path (relative, without trailing backslash) -> target.
std::map<std::wstring, std::wstring> LinksBelow(const std::wstring& path) {
  std::map<std::wstring, std::wstring> links;
  TRegistry walker(KEY_READ);
  std::vector<std::wstring> queue{L""};
  while (!queue.empty()) {
    const std::wstring below = queue.back();
    queue.pop_back();
    if (!walker.OpenKeyItself(path + below)) continue;
    const std::wstring target = RegistryLinkTarget(HKEY_CURRENT_USER, (path + below).substr(1), 0);
    if (!target.empty()) links[below] = target;
    for (const std::wstring& name : walker.GetKeyNames()) queue.push_back(below + L"\\" + name);
  }
  return links;
}

}  // namespace

// A copy or a move makes each link inside the key a link again, never a copy of what it leads to, and a move
// deletes the links of the source as links: nothing behind a link is copied, changed or deleted. A link that leads
// into the moved key leads to the same key in its new place; a copy's links lead where the source's do.
TEST_F(EnhancedRegistry, CopiesAndMovesMakeLinksLinksAgainAndGoThroughNone) {
  const std::wstring user = Path().substr(1), base = RegistryKeyObjectName(UserKey());
  ASSERT_FALSE(base.empty());
  WriteString(HKEY_CURRENT_USER, user + L"\\Victim\\Deep\\Deeper", L"v", L"deep");
  const TreeContents victim = ReadTree(kHkeyCurrentUser, Path() + L"\\Victim");
  const struct {
    const char* what;
    std::vector<std::pair<std::wstring, std::wstring>> links;  // below Src: link, target below the scratch key
    bool move;
    std::map<std::wstring, std::wstring> copied;  // links below Dst and their targets below the scratch key
  } cases[] = {
      {"a copy",
       {{L"Sub\\Link", L"Victim\\Deep"}, {L"Loop", L"Src"}, {L"Dangling", L"Nowhere"}},
       false,
       {{L"\\Sub\\Link", L"Victim\\Deep"}, {L"\\Loop", L"Src"}, {L"\\Dangling", L"Nowhere"}}},
      {"a move",
       {{L"Sub\\Link", L"Victim\\Deep"}, {L"Loop", L"Src\\Sub"}, {L"Dangling", L"Nowhere"}},
       true,
       {{L"\\Sub\\Link", L"Victim\\Deep"}, {L"\\Loop", L"Dst\\Sub"}, {L"\\Dangling", L"Nowhere"}}},
      {"a move of two links to the key that holds them",
       {{L"L0", L"Src"}, {L"L1", L"Src"}},
       true,
       {{L"\\L0", L"Dst"}, {L"\\L1", L"Dst"}}},
      {"a copy of two links to the key that holds them",
       {{L"L0", L"Src"}, {L"L1", L"Src"}},
       false,
       {{L"\\L0", L"Src"}, {L"\\L1", L"Src"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteString(HKEY_CURRENT_USER, user + L"\\Src\\Sub", L"s", L"sub");
    std::vector<std::unique_ptr<testsupport::RegistryLink>> links;
    for (const auto& [link, target] : c.links)
      links.push_back(std::make_unique<testsupport::RegistryLink>(HKEY_CURRENT_USER, user + L"\\Src\\" + link,
                                                                  base + L"\\" + target));
    std::map<std::wstring, std::wstring> expected;
    for (const auto& [link, target] : c.copied) expected[link] = base + L"\\" + target;
    TRegistryEnhanced registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKey(Path() + L"\\Src", false));
    TCopyKeyReport report;
    EXPECT_TRUE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\Dst", c.move, registry.ViewFlags(), &report));
    EXPECT_EQ(report.Message, L"");
    EXPECT_EQ(LinksBelow(Path() + L"\\Dst"), expected);
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, user + L"\\Src"), !c.move);
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, user + L"\\Dst\\Sub", L"s"));
    EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Victim"), victim);
    links.clear();
    for (const auto& [link, target] : LinksBelow(Path() + L"\\Dst")) {
      HKEY key = nullptr;
      ASSERT_EQ(OpenKeyItself(UserKey(), L"Dst" + link, KEY_READ | DELETE, key), ERROR_SUCCESS);
      EXPECT_EQ(DeleteKeyItself(key), ERROR_SUCCESS);
      RegCloseKey(key);
    }
    TRegistry(KEY_ALL_ACCESS).DeleteKey(Path() + L"\\Src");
    TRegistry(KEY_ALL_ACCESS).DeleteKey(Path() + L"\\Dst");
  }
  // A key that is itself a link is moved as the link.
  const testsupport::RegistryLink link(HKEY_CURRENT_USER, user + L"\\Link", base + L"\\Victim");
  TRegistryEnhanced registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Link", false));
  EXPECT_TRUE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\Moved", true));
  EXPECT_EQ(RegistryLinkTarget(UserKey(), L"Moved", 0), base + L"\\Victim");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + L"\\Link"));
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Victim"), victim);
  EXPECT_TRUE(TRegistry(KEY_ALL_ACCESS).DeleteKey(Path() + L"\\Moved"));
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Victim"), victim);
  // A key in the way of a link's copy is left as it is: the move keeps its source, and the report names the link.
  WriteString(HKEY_CURRENT_USER, user + L"\\Dst\\Link", L"in the way", L"x");
  WriteString(HKEY_CURRENT_USER, user + L"\\Src", L"s", L"source");
  const testsupport::RegistryLink inside(HKEY_CURRENT_USER, user + L"\\Src\\Link", base + L"\\Victim");
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Src", false));
  TCopyKeyReport report;
  EXPECT_FALSE(registry.CopyKey(kHkeyCurrentUser, Path() + L"\\Dst", true, registry.ViewFlags(), &report));
  const std::wstring shown = L"HKEY_CURRENT_USER" + Path();
  EXPECT_EQ(report.Message.rfind(L"the registry link \"" + shown + L"\\Src\\Link\" could not be made again at \"" +
                                     shown + L"\\Dst\\Link\": ",
                                 0),
            0u)
      << testing::PrintToString(report.Message);
  EXPECT_EQ(RegistryLinkTarget(UserKey(), L"Src\\Link", 0), base + L"\\Victim");
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, user + L"\\Dst\\Link", L"in the way"));
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Victim"), victim);
}

// Another program changes keys of a move's source while the source is being deleted: each key is read again just
// before it goes, so a key that changed stays with the keys above it, the rest goes, and the report names it.
TEST_F(EnhancedRegistry, AMoveKeepsWhatChangesWhileItsSourceIsDeleted) {
  const std::wstring source = Path() + L"\\Src", copy = Path() + L"\\Dst", user = source.substr(1);
  {
    TRegistry registry;
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(registry.OpenKey(source + L"\\K" + std::to_wstring(1000 + i) + L"\\L2\\L3", true));
      registry.WriteInteger(L"n", i);
    }
  }
  const auto deepest = [&](int i) { return user + L"\\K" + std::to_wstring(1000 + i) + L"\\L2\\L3"; };
  // Opened before the move, as another program holds a key it writes to.
  HKEY held = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, deepest(150).c_str(), 0, KEY_SET_VALUE, &held), ERROR_SUCCESS);
  LONG failure = ERROR_SUCCESS;
  const auto check = [&](LONG error) {
    if (error != ERROR_SUCCESS) failure = error;
  };
  TRegistryEnhanced registry(KEY_READ);
  ASSERT_TRUE(registry.OpenKey(source, false));
  TCopyKeyReport report;
  bool moved = true;
  {
    // The deletion has begun once the deepest key at either end is gone; the keys changed lie in the middle.
    const testsupport::ChangeWhen meanwhile(
        [&] { return !KeyExists(HKEY_CURRENT_USER, deepest(0)) || !KeyExists(HKEY_CURRENT_USER, deepest(299)); },
        [&] {
          const DWORD written = 7;
          check(
              RegSetValueExW(held, L"written", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&written), sizeof written));
          check(testsupport::RenameRegistryKey(HKEY_CURRENT_USER, deepest(151).substr(0, deepest(151).size() - 3),
                                               L"L3", L"Renamed"));
          MakeKey(HKEY_CURRENT_USER, deepest(152) + L"\\Added");
          WriteDword(HKEY_CURRENT_USER, deepest(153), L"n", 4096);
        });
    moved = registry.CopyKey(kHkeyCurrentUser, copy, true, registry.ViewFlags(), &report);
    ASSERT_TRUE(meanwhile.Done());
  }
  RegCloseKey(held);
  ASSERT_EQ(failure, ERROR_SUCCESS);
  EXPECT_FALSE(moved);
  // Every change is where it was made; the keys that did not change went.
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, deepest(150), L"written"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, deepest(151).substr(0, deepest(151).size() - 2) + L"Renamed", L"n"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, deepest(152) + L"\\Added"));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, deepest(153), L"n", type, data));
  EXPECT_EQ(data, std::string("\0\x10\0\0", 4));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + L"\\K1149"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + L"\\K1154"));
  EXPECT_EQ(CountKeys(source), 1u + 4 * 3 + 1);
  EXPECT_EQ(CountKeys(copy), 901u);
  const std::wstring shown = L"HKEY_CURRENT_USER" + source;
  EXPECT_EQ(report.ChangedKey, shown + L"\\K1153\\L2\\L3");
  EXPECT_EQ(report.Message, L"\"" + shown + L"\\K1153\\L2\\L3\" and 3 other keys changed while \"" + shown +
                                L"\" was being moved to \"HKEY_CURRENT_USER" + copy +
                                L"\", so they were kept where they are with the keys above them; the copy may lack "
                                L"that change.");
}

TEST_F(EnhancedRegistry, CopyValuesMovesEachValueOnceItArrived) {
  WriteFixtureTree(kHkeyCurrentUser, Path() + L"\\A");
  const TreeContents original = ReadTree(kHkeyCurrentUser, Path() + L"\\A");
  TRegistryEnhanced source;
  ASSERT_TRUE(source.OpenKey(Path() + L"\\A", false));
  TRegistryEnhanced target;
  ASSERT_TRUE(target.OpenKey(Path() + L"\\Target", true));
  EXPECT_TRUE(source.CopyValues(target, true));
  EXPECT_TRUE(source.GetValueNames().empty());
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Target").at(L"\\"), original.at(L"\\"));

  // Moving a value onto itself keeps it; a value that is missing fails and deletes nothing.
  EXPECT_TRUE(target.CopyValue(target, L"sz", true));
  EXPECT_EQ(target.ReadString(L"sz"), L"text");
  TRegistryEnhanced sameKey;
  ASSERT_TRUE(sameKey.OpenKey(Path() + L"\\target", false));
  EXPECT_TRUE(target.CopyValue(sameKey, L"sz", true));
  EXPECT_EQ(target.ReadString(L"sz"), L"text");
  EXPECT_FALSE(target.CopyValue(source, L"missing", true));

  // A target that refuses the write keeps the source value.
  TRegistryEnhanced readOnly(KEY_READ);
  ASSERT_TRUE(readOnly.OpenKey(Path() + L"\\A", false));
  EXPECT_FALSE(target.CopyValue(readOnly, L"sz", true));
  EXPECT_EQ(target.ReadString(L"sz"), L"text");
}

class EnhancedRegistryViews : public MachineScratchKeyTest {};

TEST_F(EnhancedRegistryViews, CopyKeyAcrossRootsAndViews) {
  // HKEY_CURRENT_USER to HKEY_LOCAL_MACHINE, 64-bit view.
  const std::wstring userPath = Path() + L"\\User";
  WriteFixtureTree(kHkeyCurrentUser, userPath);
  const TreeContents original = ReadTree(kHkeyCurrentUser, userPath);
  TRegistryEnhanced user(KEY_READ | KEY_WOW64_64KEY);
  ASSERT_TRUE(user.OpenKey(userPath, false));
  EXPECT_TRUE(user.CopyKey(kHkeyLocalMachine, MachineKeyPath(), false));
  EXPECT_EQ(ReadTree(kHkeyLocalMachine, MachineKeyPath(), KEY_WOW64_64KEY), original);
  EXPECT_TRUE(ReadTree(kHkeyLocalMachine, MachineKeyPath(), KEY_WOW64_32KEY).empty());
  TRegistry(KEY_ALL_ACCESS).DeleteKey(userPath);

  // 64-bit view to the 32-bit view of the same path, moving: both trees are apart.
  TRegistryEnhanced machine(KEY_READ | KEY_WOW64_64KEY);
  machine.SetRootKey(kHkeyLocalMachine);
  ASSERT_TRUE(machine.OpenKey(MachineKeyPath(), false));
  EXPECT_TRUE(machine.CopyKey(kHkeyLocalMachine, MachineKeyPath(), true, KEY_WOW64_32KEY));
  EXPECT_EQ(ReadTree(kHkeyLocalMachine, MachineKeyPath(), KEY_WOW64_32KEY), original);
  EXPECT_TRUE(ReadTree(kHkeyLocalMachine, MachineKeyPath(), KEY_WOW64_64KEY).empty());
}

TEST_F(EnhancedRegistry, MultiStringsKeepTheirLines) {
  TRegistryEnhanced registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  const std::vector<std::vector<std::wstring>> lists = {
      {}, {L"a", L"b"}, {L"a", L"", L"b"}, {L"x\u00e4\U0001F600"}};
  for (const auto& lines : lists) {
    registry.WriteMultiString(L"m", lines);
    std::vector<std::wstring> read{L"stale"};
    registry.ReadMultiString(L"m", read);
    EXPECT_EQ(read, lines) << lines.size();
  }
  // The stored form: every line ends with a NUL and one empty string ends the list, so that other programs
  // read exactly the lines written; no lines are stored as two NULs.
  const struct {
    std::vector<std::wstring> lines;
    std::wstring stored;
  } forms[] = {
      {{L"alpha", L"beta"}, std::wstring(L"alpha\0beta\0\0", 12)},
      {{L"a", L"", L"b"}, std::wstring(L"a\0\0b\0\0", 6)},
      {{}, std::wstring(L"\0\0", 2)},
      {{L"two\r\nlines"}, std::wstring(L"two\0lines\0\0", 11)},
  };
  for (const auto& form : forms) {
    registry.WriteMultiString(L"m", form.lines);
    TRegRawValue value;
    ASSERT_TRUE(registry.ReadRawValue(L"m", value));
    EXPECT_EQ(value.RawType, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(value.Data.data()), value.Data.size() / 2), form.stored)
        << form.lines.size();
  }
  // A trailing empty line cannot be told from the end of the list, in this program as in any other.
  registry.WriteMultiString(L"m", {L"a", L""});
  std::vector<std::wstring> read;
  registry.ReadMultiString(L"m", read);
  EXPECT_EQ(read, (std::vector<std::wstring>{L"a"}));

  // Data written by other programs.
  const struct {
    std::wstring data;
    std::vector<std::wstring> lines;
  } stored[] = {
      {std::wstring(L"a\0\0b\0\0", 6), {L"a", L"", L"b"}},
      {std::wstring(L"a\0b\0\0", 5), {L"a", L"b"}},
      {std::wstring(L"a\0b", 3), {L"a", L"b"}},
      {std::wstring(L"\0\0\0", 3), {L""}},
      {std::wstring(L"\0\0", 2), {}},
  };
  for (const auto& c : stored) {
    registry.WriteRawValue(L"raw", REG_MULTI_SZ, c.data.data(),
                           static_cast<DWORD>(c.data.size() * sizeof(wchar_t)));
    std::vector<std::wstring> read;
    registry.ReadMultiString(L"raw", read);
    EXPECT_EQ(read, c.lines) << c.data.size();
  }
  registry.WriteRawValue(L"empty", REG_MULTI_SZ, nullptr, 0);
  read = {L"stale"};
  registry.ReadMultiString(L"empty", read);
  EXPECT_TRUE(read.empty());
  registry.ReadMultiString(L"missing", read);
  EXPECT_TRUE(read.empty());
  registry.WriteString(L"text", L"abc");
  try {
    registry.ReadMultiString(L"text", read);
    ADD_FAILURE() << "a string was read as lines";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), L"Invalid registry data type: \"text\"");
  }
}

TEST_F(EnhancedRegistry, AMultiStringThatCannotBeReadIsNoEmptyList) {
  {
    TRegistryEnhanced writer;
    ASSERT_TRUE(writer.OpenKey(Path(), false));
    writer.WriteMultiString(L"m", {L"a"});
  }
  // Opened for writing only: the value is there, but reading it is refused.
  TRegistryEnhanced registry(KEY_SET_VALUE);
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  std::vector<std::wstring> read{L"stale"};
  try {
    registry.ReadMultiString(L"m", read);
    ADD_FAILURE() << "a refused read gave " << read.size() << " lines";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), L"Failed to get data for value \"m\"");
    EXPECT_EQ(e.Code(), ERROR_ACCESS_DENIED);
  }
  EXPECT_TRUE(read.empty());
}
