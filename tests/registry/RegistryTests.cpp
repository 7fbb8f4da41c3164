// The basic registry object against the real registry: opening keys, typed values, deletion,
// name lists and the 32-bit and 64-bit views.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/Registry.h"
#include "registry/RegistryLinks.h"
#include "registry/RegistryNames.h"
#include "support/ConcurrentChange.h"
#include "tests/registry/RegistryTestKeys.h"

using RegistryObject = ScratchKeyTest;

// A path with a leading backslash is opened from the root and one without it is opened below the
// open key. CurrentPath is kept without the leading backslash and keeps a trailing one as it was
// given, so Path() + "\A\" comes back as Path().substr(1) + "\A\".
TEST_F(RegistryObject, OpensAbsoluteAndRelativePathsAndKeepsThePath) {
  TRegistry registry;
  registry.SetRootKey(kHkeyCurrentUser);
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\A\\", true));
  EXPECT_EQ(registry.CurrentPath(), Path().substr(1) + L"\\A\\");
  // Opening "B" below "...\A\" gives "...\A\B", with a single backslash between the two parts,
  // although the stored path already ended in one.
  ASSERT_TRUE(registry.OpenKey(L"B", true));
  EXPECT_EQ(registry.CurrentPath(), Path().substr(1) + L"\\A\\B");
  ASSERT_TRUE(registry.OpenKey(L"C", true));
  EXPECT_EQ(registry.CurrentPath(), Path().substr(1) + L"\\A\\B\\C");
  EXPECT_FALSE(registry.OpenKey(L"Missing", false));
  EXPECT_EQ(registry.LastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry.CurrentPath(), Path().substr(1) + L"\\A\\B\\C") << "a failed open keeps the key";
  // A lone backslash opens the root itself, whose path is empty; KeyExists below still takes
  // absolute paths from there.
  ASSERT_TRUE(registry.OpenKey(L"\\", false));
  EXPECT_EQ(registry.CurrentPath(), L"");
  EXPECT_TRUE(registry.KeyExists(Path() + L"\\A\\B\\C"));
  EXPECT_FALSE(registry.KeyExists(Path() + L"\\A\\Missing"));
  // Changing the root leaves no key open, so CurrentKey is null until the next OpenKey.
  registry.SetRootKey(kHkeyLocalMachine);
  EXPECT_EQ(registry.CurrentKey(), nullptr) << "changing the root closes the key";
}

// Each typed writer is read back by its own reader, and then the stored type and byte size are
// checked.
TEST_F(RegistryObject, TypedValuesRoundTrip) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  // The ä and the euro sign are there to show that the text is stored as UTF-16 and comes back
  // unchanged.
  registry.WriteString(L"sz", L"text \u00e4\u20ac");
  registry.WriteExpandString(L"expand", L"%SystemRoot%\\x");
  // A negative integer is stored as a DWORD and read back signed, so -2 comes back as -2.
  registry.WriteInteger(L"dword", -2);
  registry.WriteInt64(L"qword", 0x123456789ALL);
  registry.WriteBool(L"bool", true);
  const std::uint8_t bytes[] = {0, 1, 0xFE};
  registry.WriteBinaryData(L"binary", bytes, sizeof(bytes));
  registry.WriteString(L"", L"default");

  EXPECT_EQ(registry.ReadString(L"sz"), L"text \u00e4\u20ac");
  EXPECT_EQ(registry.ReadString(L"expand"), L"%SystemRoot%\\x") << "not expanded";
  EXPECT_EQ(registry.ReadInteger(L"dword"), -2);
  EXPECT_EQ(registry.ReadInt64(L"qword"), 0x123456789ALL);
  EXPECT_TRUE(registry.ReadBool(L"bool"));
  EXPECT_EQ(registry.ReadString(L""), L"default");
  EXPECT_EQ(registry.ReadString(L"missing"), L"");

  // Sizes are in bytes and include the terminating null of UTF-16 text: "text ä€" is 7 characters
  // plus the null, so 8 × 2 = 16; "%SystemRoot%\x" is 14 plus the null, so 30; "default" is 7 plus
  // the null, so 16.
  const struct {
    const wchar_t* name;
    TRegDataType type;
    int size;
  } infos[] = {{L"sz", rdString, 16},     {L"expand", rdExpandString, 30}, {L"dword", rdInteger, 4},
               {L"qword", rdInt64, 8},     {L"binary", rdBinary, 3},        {L"", rdString, 16}};
  for (const auto& expected : infos) {
    TRegDataInfo info;
    EXPECT_TRUE(registry.GetDataInfo(expected.name, info)) << expected.name;
    EXPECT_EQ(info.RegData, expected.type) << expected.name;
    EXPECT_EQ(info.DataSize, expected.size) << expected.name;
  }
  // The info starts out filled, so the checks below show that a failed GetDataInfo resets it to
  // rdUnknown and 0.
  TRegDataInfo missing{rdString, 5};
  EXPECT_FALSE(registry.GetDataInfo(L"missing", missing));
  EXPECT_EQ(missing.RegData, rdUnknown);
  EXPECT_EQ(missing.DataSize, 0);
  // A missing value reports -1, which keeps it apart from an existing empty value of size 0.
  EXPECT_EQ(registry.GetDataSize(L"missing"), -1);
}

// A type number above REG_QWORD has no TRegDataType of its own and reports rdUnknown, yet its raw
// type and bytes survive a raw read.
TEST_F(RegistryObject, RawTypesAboveQwordKeepTheirBytes) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  const std::uint8_t bytes[] = {1, 2, 3};
  registry.WriteRawValue(L"raw", 0x20000, bytes, sizeof(bytes));
  EXPECT_EQ(registry.GetDataType(L"raw"), rdUnknown);
  TRegRawValue value;
  ASSERT_TRUE(registry.ReadRawValue(L"raw", value));
  EXPECT_EQ(value.RawType, 0x20000u);
  EXPECT_EQ(value.Data, std::vector<std::uint8_t>(bytes, bytes + 3));
  // A large value arrives whole although the first read buffer is smaller.
  std::vector<std::uint8_t> large(100000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
  // 100000 bytes are written so that the raw read has to grow its buffer and read again to return
  // them whole.
  registry.WriteBinaryData(L"large", large.data(), static_cast<int>(large.size()));
  ASSERT_TRUE(registry.ReadRawValue(L"large", value));
  EXPECT_EQ(value.Data, large);
}

// Typed reads and writes that fail throw ERegistryException with the value name quoted in the
// message.
TEST_F(RegistryObject, TypedReadsOfAnotherTypeRaiseWithTheName) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  registry.WriteString(L"text", L"abc");
  registry.WriteInteger(L"number", 5);
  // Eight bytes tagged REG_DWORD have the right type but the wrong size; the check at 429 shows
  // this is reported as a failure to get the data, not as a type mismatch.
  const std::uint8_t eight[8] = {1};
  registry.WriteRawValue(L"wide dword", REG_DWORD, eight, sizeof(eight));

  // The message of the exception is returned, or a marker when nothing was thrown, so a missing
  // throw shows up in the comparison itself.
  const auto messageOf = [](auto&& read) -> std::wstring {
    try {
      read();
    } catch (const ERegistryException& e) {
      return e.Message();
    }
    return L"(no exception)";
  };
  EXPECT_EQ(messageOf([&] { registry.ReadInteger(L"text"); }),
            L"Invalid registry data type: \"text\"");
  EXPECT_EQ(messageOf([&] { registry.ReadString(L"number"); }),
            L"Invalid registry data type: \"number\"");
  EXPECT_EQ(messageOf([&] { registry.ReadInt64(L"number"); }),
            L"Invalid registry data type: \"number\"");
  EXPECT_EQ(messageOf([&] { registry.ReadInteger(L"missing"); }),
            L"Failed to get data for value \"missing\"");
  EXPECT_EQ(messageOf([&] { registry.ReadInteger(L"wide dword"); }),
            L"Failed to get data for value \"wide dword\"");

  // A key opened with KEY_READ alone refuses writes; the write throws, and the system error is
  // kept in LastError.
  TRegistry readOnly(KEY_READ);
  ASSERT_TRUE(readOnly.OpenKey(Path(), false));
  EXPECT_EQ(messageOf([&] { readOnly.WriteString(L"x", L"y"); }),
            L"Failed to set data for value \"x\"");
  EXPECT_EQ(readOnly.LastError(), ERROR_ACCESS_DENIED);
}

// DeleteKey removes a key with all its subkeys and values; a trailing backslash on the path is
// accepted.
TEST_F(RegistryObject, DeleteKeyRemovesTheWholeSubtree) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Tree\\A\\B", true));
  registry.WriteString(L"v", L"x");
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Tree\\C", true));
  // The handle into Tree\C is closed before the tree it lies in is deleted.
  registry.CloseKey();
  EXPECT_TRUE(registry.DeleteKey(Path() + L"\\Tree\\"));
  EXPECT_FALSE(registry.KeyExists(Path() + L"\\Tree"));
  EXPECT_TRUE(registry.KeyExists(Path()));
  // Deleting again fails because the key is gone; the root, given as a lone backslash, is refused
  // outright.
  EXPECT_FALSE(registry.DeleteKey(Path() + L"\\Tree"));
  EXPECT_FALSE(registry.DeleteKey(L"\\")) << "the root is never deleted";
  // Relative to the open key.
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Parent\\Child", true));
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Parent", false));
  // A name without a leading backslash is deleted below the open key, here Parent.
  EXPECT_TRUE(registry.DeleteKey(L"Child"));
  EXPECT_FALSE(registry.HasSubKeys());
}

// A key that holds registry links is deleted with its links, as links: what they lead to stays as it was, also a
// key they lead to above them, and a deletion of a link itself leaves its target.
TEST_F(RegistryObject, DeleteKeyDeletesLinksAsLinksAndNothingBehindThem) {
  // Link targets are registry object names, not paths below HKEY_CURRENT_USER, so every target is
  // built on the scratch key's object name.
  const std::wstring user = Path().substr(1), base = RegistryKeyObjectName(UserKey());
  ASSERT_FALSE(base.empty());
  WriteString(HKEY_CURRENT_USER, user + L"\\Victim\\Deep\\Deeper", L"v", L"deep");
  WriteString(HKEY_CURRENT_USER, user + L"\\Victim\\Deep", L"w", L"kept");
  // The tree under Victim is read once here; after every case it must read the same.
  const TreeContents victim = ReadTree(kHkeyCurrentUser, Path() + L"\\Victim");
  const struct {
    const char* what;
    std::vector<std::pair<std::wstring, std::wstring>> links;  // below the scratch key: link, target
    std::wstring deleted;
  } cases[] = {
      {"a link inside", {{L"Src\\Sub\\Link", L"Victim\\Deep"}}, L"Src"},
      {"a link to a key above it", {{L"Src\\Sub\\Up", L"Src"}, {L"Src\\Dangling", L"Nowhere"}}, L"Src"},
      {"two links to the key that holds them", {{L"Src\\L0", L"Src"}, {L"Src\\L1", L"Src"}}, L"Src"},
      {"the link itself", {{L"Src\\Link", L"Victim"}}, L"Src\\Link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteString(HKEY_CURRENT_USER, user + L"\\Src\\Sub", L"s", L"sub");
    // Each RegistryLink is held by its own object, so even when a check fails the links of this
    // case are removed when the vector goes.
    std::vector<std::unique_ptr<testsupport::RegistryLink>> links;  // for a failure: none is left behind
    for (const auto& [link, target] : c.links)
      links.push_back(
          std::make_unique<testsupport::RegistryLink>(HKEY_CURRENT_USER, user + L"\\" + link, base + L"\\" + target));
    TRegistry registry;
    EXPECT_TRUE(registry.DeleteKey(Path() + L"\\" + c.deleted)) << registry.LastError();
    HKEY gone = nullptr;
    // OpenKeyItself opens the link rather than its target, so this checks that the deleted link or
    // key is gone itself, not that its target is.
    EXPECT_EQ(OpenKeyItself(UserKey(), c.deleted, KEY_READ, gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Victim"), victim);
    // The links go first, then whatever is left of Src, so the next case starts from the same
    // keys; in the last case only the link was deleted and Src\Sub is still there.
    links.clear();
    registry.DeleteKey(Path() + L"\\Src");
  }
}

// Another program adds keys to a key while it is being deleted: they go as well, and the deletion says how far it got.
TEST_F(RegistryObject, DeleteKeyDeletesKeysAddedMeanwhileAndTellsHowFarItGot) {
  const std::wstring user = Path().substr(1);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Src", true));
  // The tree holds 600 keys K<i>, each with a Leaf below it, which is 1200 keys below Src.
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(registry.CreateKey(L"K" + std::to_wstring(i) + L"\\Leaf"));
  registry.CloseKey();
  TKeyTreeProgress progress;
  {
    // The condition waits until ten keys have been deleted, and the change then adds Late\Deeper
    // below Src while the deletion is still running.
    const testsupport::ChangeWhen meanwhile([&] { return progress.Deleted.load() >= 10; },
                                            [&] { MakeKey(HKEY_CURRENT_USER, user + L"\\Src\\Late\\Deeper"); });
    EXPECT_TRUE(registry.DeleteKey(Path() + L"\\Src", &progress)) << registry.LastError();
    // The change is required to have run before the scope ends, so the counts below always include
    // the late keys.
    ASSERT_TRUE(meanwhile.Done());
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + L"\\Src"));
  // 600 K keys + 600 Leaf keys + Late + Deeper + Src itself = 1203, and every one of them was both
  // listed and deleted.
  EXPECT_EQ(progress.Deleted.load(), 1203u);
  EXPECT_EQ(progress.Listed.load(), 1203u);
}

// The name with a lone surrogate cannot be carried by UTF-8, and a 300-character name is longer
// than a key name may be.
TEST_F(RegistryObject, NameListsKeepNamesThatUtf8WouldDestroy) {
  const std::wstring odd = std::wstring(L"odd \xD800 name");
  const std::wstring names[] = {L"plain", L"Gr\u00fc\u00dfe", odd, std::wstring(300, L'v')};
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  for (const std::wstring& name : names) {
    registry.WriteString(name, name);
    // Key names are limited to 255 characters, so each key takes only the first 200 characters of
    // its name; the 300-character name is cut to 200 as well.
    ASSERT_TRUE(registry.CreateKey(name.substr(0, 200)));
  }
  std::vector<std::wstring> values = registry.GetValueNames();
  std::vector<std::wstring> keys = registry.GetKeyNames();
  // Both lists are sorted because only which names came back is checked here, not their order.
  std::sort(values.begin(), values.end());
  std::sort(keys.begin(), keys.end());
  std::vector<std::wstring> expected(std::begin(names), std::end(names));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(values, expected);
  for (std::wstring& name : expected) name = name.substr(0, 200);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(registry.ReadString(odd), odd);
  EXPECT_TRUE(registry.ValueExists(odd));
  EXPECT_TRUE(registry.DeleteValue(odd));
  EXPECT_FALSE(registry.ValueExists(odd));
  // A second delete of the same value fails, because it is already gone.
  EXPECT_FALSE(registry.DeleteValue(odd));
}

// A key of thousands of subkeys is listed in parts at once: the parts join to the list a single enumeration
// gives, in the same order, also when subkeys come, go or are renamed or the key goes while it is being listed. A
// rename changes neither the number of subkeys nor the key's time.
TEST_F(RegistryObject, TheSubkeysOfALargeKeyAreListedWholeAndInOrder) {
  const std::wstring user = Path().substr(1);
  // The helper removes the subkeys and values first and then the key itself; if the key cannot be
  // opened it does nothing, so it may run after the key is already gone.
  const auto deleteTree = [&](const std::wstring& below) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (user + L"\\" + below).c_str(), 0, KEY_ALL_ACCESS, &key) != 0) return;
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, (user + L"\\" + below).c_str());
  };
  const struct {
    const char* what;
    int subKeys;
    std::function<void(TRegistry& key)> meanwhile;
  } cases[] = {
      {"unchanged", 2600, nullptr},
      {"a subkey added before the others", 2600, [](TRegistry& key) { key.CreateKey(L"A"); }},
      {"the first subkey deleted", 2600, [](TRegistry& key) { key.DeleteKey(L"Sub0"); }},
      {"the key deleted", 2600, [&](TRegistry&) { deleteTree(L"Gone"); }},
      {"the last subkey renamed to come first", 2600,
       [&](TRegistry&) {
         ASSERT_EQ(testsupport::RenameRegistryKey(HKEY_CURRENT_USER, user + L"\\Listed", L"Sub999", L"A"), 0);
       }},
      {"the first subkey renamed to come last", 2600,
       [&](TRegistry&) {
         ASSERT_EQ(testsupport::RenameRegistryKey(HKEY_CURRENT_USER, user + L"\\Listed", L"Sub0", L"Z"), 0);
       }},
      {"fewer subkeys than the parts", 5, nullptr},
  };
  for (const auto& [what, subKeys, meanwhile] : cases) {
    SCOPED_TRACE(what);
    // The "key deleted" case lists a key of its own, Gone, so that its change removes the very key
    // that is being listed.
    const std::wstring name = std::string_view(what) == "the key deleted" ? L"Gone" : L"Listed";
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(Path() + L"\\" + name, true));
    // 7919 has no factor in common with 2600 or with 5, so i × 7919 mod n goes through every
    // number below n exactly once, in a scrambled order; for 2600 keys, i = 1 makes Sub119.
    for (int i = 0; i < subKeys; ++i) ASSERT_TRUE(registry.CreateKey(L"Sub" + std::to_wstring(i * 7919 % subKeys)));
    LONG error = ERROR_SUCCESS;
    // A single enumeration before the change is what the parts must match when nothing changes.
    const std::vector<std::wstring> before = EnumerateRegistryNames(registry.CurrentKey(), false, error);
    ASSERT_EQ(before.size(), static_cast<size_t>(subKeys));
    TRegistry changer;
    ASSERT_TRUE(changer.OpenKey(Path() + L"\\" + name, false));
    bool changed = false;
    // The callback runs between parts; with 5 subkeys there is only one part and it is never
    // called, which the check below expects for keys of fewer than 2000 subkeys.
    const std::vector<std::wstring> listed = EnumerateSubKeyNames(registry.CurrentKey(), error, [&] {
      if (meanwhile) meanwhile(changer);
      changed = true;
    });
    EXPECT_EQ(changed, subKeys >= 2000) << "listed in parts";
    LONG errorAfter = ERROR_SUCCESS;
    // A fresh enumeration after the change is what the joined parts must equal, both in names and
    // order and in the error reported, so the list matches the key as it stands afterwards.
    const std::vector<std::wstring> after = EnumerateRegistryNames(registry.CurrentKey(), false, errorAfter);
    EXPECT_EQ(error, errorAfter);
    EXPECT_EQ(listed, after);
    if (!meanwhile) {
      EXPECT_EQ(listed, before);
      EXPECT_EQ(registry.GetKeyNames(), before);
      EXPECT_EQ(registry.LastError(), ERROR_SUCCESS);
    }
    // Both handles are closed before the key's tree is deleted, so the next case starts with the
    // key made anew.
    changer.CloseKey();
    registry.CloseKey();
    deleteTree(name);
  }
}

// Another program renames subkeys of a large key, one after the other, while it is listed in parts: the list
// holds no name twice, misses none and holds none that is gone, the key as it stands once the renames stopped.
TEST_F(RegistryObject, TheSubkeysOfALargeKeyAreListedWholeWhileAnotherProgramRenamesThem) {
  const std::wstring path = Path().substr(1) + L"\\Listed";
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(L"\\" + path, true));
  for (int i = 0; i < 2600; ++i) ASSERT_TRUE(registry.CreateKey(L"Sub" + std::to_wstring(i)));
  // Each rename takes the next lower number, so one round renames Sub2599 to A2599, the next
  // Sub2598 to A2598, and so on; the count persists across the three runs so no name is renamed
  // twice.
  int next = 2599;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    // Each rename takes a key from the middle of the list to its start, so that the names of every part move.
    testsupport::RepeatedChange renames([&](int) {
      const std::wstring number = std::to_wstring(next--);
      testsupport::RenameRegistryKey(HKEY_CURRENT_USER, path, L"Sub" + number, L"A" + number);
    });
    // The listing starts only after the first rename, so the renames are already running while the
    // first part is read.
    renames.WaitForFirst();
    LONG error = ERROR_SUCCESS;
    const std::vector<std::wstring> listed =
        EnumerateSubKeyNames(registry.CurrentKey(), error, [&] { renames.Stop(); });
    // More than one round means the renames overlapped the listing and did not all happen before
    // it.
    ASSERT_GT(renames.Rounds(), 1);
    EXPECT_EQ(error, ERROR_SUCCESS);
    LONG errorAfter = ERROR_SUCCESS;
    EXPECT_EQ(listed, EnumerateRegistryNames(registry.CurrentKey(), false, errorAfter));
    // Names are compared after folding, so two names the registry takes as one also count as a
    // duplicate.
    std::vector<std::wstring> folded;
    for (const std::wstring& name : listed) folded.push_back(FoldedRegistryName(name));
    std::sort(folded.begin(), folded.end());
    EXPECT_EQ(std::unique(folded.begin(), folded.end()), folded.end()) << "a name listed twice";
    // Renames neither add nor remove keys, so the list still holds all 2600.
    EXPECT_EQ(listed.size(), 2600u);
  }
}

TEST_F(RegistryObject, ValuesAreReadWithTheirTypesAndBytesInOnePass) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  std::vector<std::uint8_t> large(100000);  // beyond the first buffer
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
  registry.WriteRawValue(L"large", REG_BINARY, large.data(), static_cast<DWORD>(large.size()));
  registry.WriteString(L"", L"default");
  registry.WriteBinaryData(L"empty", nullptr, 0);
  registry.WriteInteger(L"odd \xD800 name", 7);
  registry.WriteRawValue(L"raw", 0x20000, large.data(), 3);
  registry.WriteString(std::wstring(300, L'v'), L"long name");
  // GetValues reads every name, type and byte in one pass; each entry must equal a separate raw
  // read of that value.
  const std::vector<TRegNamedValue> values = registry.GetValues();
  EXPECT_EQ(registry.LastError(), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  for (const TRegNamedValue& value : values) {
    names.push_back(value.Name);
    TRegRawValue read;
    ASSERT_TRUE(registry.ReadRawValue(value.Name, read));
    EXPECT_EQ(value.Value, read) << value.Name.size();
  }
  EXPECT_EQ(names, registry.GetValueNames());  // all of them, in enumeration order
  // Six values were written: large, the default value, empty, the one with the odd name, raw and
  // the one with the long name.
  EXPECT_EQ(values.size(), 6u);
  // A key without values, and no key at all.
  ASSERT_TRUE(registry.OpenKey(L"empty key", true));
  EXPECT_TRUE(registry.GetValues().empty());
  registry.CloseKey();
  // Without an open key the list is empty and LastError reports a failure, which keeps it apart
  // from a key that has no values.
  EXPECT_TRUE(registry.GetValues().empty());
  EXPECT_NE(registry.LastError(), ERROR_SUCCESS);
}

TEST_F(RegistryObject, AValueThatCannotBeReadLeavesOutThatValueOnly) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  const std::vector<std::uint8_t> large(200000, 0x5A);  // beyond the first buffer and the limit below
  registry.WriteString(L"a", L"before");
  registry.WriteRawValue(L"b", REG_BINARY, large.data(), static_cast<DWORD>(large.size()));
  registry.WriteString(L"c", L"after");
  // Read with a limit below the middle value's size, as a value too large for any buffer would be.
  LONG error = ERROR_SUCCESS;
  std::vector<std::wstring> names;
  // The third argument caps the size of a value read; the 200000-byte value b is above it, while a
  // and c are not.
  for (const TRegNamedValue& value : EnumerateRegistryValues(registry.CurrentKey(), error, 100000))
    names.push_back(value.Name);
  // The check below depends on b being listed between a and c.
  ASSERT_EQ(registry.GetValueNames(), (std::vector<std::wstring>{L"a", L"b", L"c"})) << "the order the test means";
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"c"})) << "the values after it are read still";
  EXPECT_EQ(error, ERROR_MORE_DATA) << "the list says it is incomplete";
}

class RegistryViews : public MachineScratchKeyTest {};

// The same path is written through the 32-bit and 64-bit views of HKEY_LOCAL_MACHINE, and each
// view keeps its own value.
TEST_F(RegistryViews, TheTwoViewsOfMachineSoftwareAreApart) {
  TRegistry view32(KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  view32.SetRootKey(kHkeyLocalMachine);
  ASSERT_TRUE(view32.OpenKey(MachineKeyPath(), true));
  view32.WriteString(L"seen", L"32");
  TRegistry view64(KEY_ALL_ACCESS | KEY_WOW64_64KEY);
  view64.SetRootKey(kHkeyLocalMachine);
  ASSERT_TRUE(view64.OpenKey(MachineKeyPath(), true));
  view64.WriteString(L"seen", L"64");

  // Read again through the 32-bit view after the 64-bit write, the value is still "32", so the
  // second write did not reach this key.
  ASSERT_TRUE(view32.OpenKey(MachineKeyPath(), false));
  EXPECT_EQ(view32.ReadString(L"seen"), L"32");
  // The 32-bit view of HKLM\Software is the Wow6432Node key of the 64-bit view.
  TRegistry redirected(KEY_READ | KEY_WOW64_64KEY);
  redirected.SetRootKey(kHkeyLocalMachine);
  // MachineKeyPath().substr(9) drops "\Software" (a backslash and eight letters), so the rest is
  // looked up below Wow6432Node in the 64-bit view.
  ASSERT_TRUE(redirected.OpenKey(L"\\Software\\Wow6432Node" + MachineKeyPath().substr(9), false));
  EXPECT_EQ(redirected.ReadString(L"seen"), L"32");
  // Deleting through the 32-bit view removes only the 32-bit key.
  EXPECT_TRUE(view32.DeleteKey(MachineKeyPath()));
  EXPECT_TRUE(view64.KeyExists(MachineKeyPath())) << "deleting in one view leaves the other";
  EXPECT_FALSE(view32.KeyExists(MachineKeyPath()));
}
