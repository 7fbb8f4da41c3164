// The browser page against Wine's registry: opening locations (with and without creation), the walk through
// the key tree, node clicks, Refresh, Go to, remote pages, the permissions list and the enabling of the actions.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>
#include <sddl.h>

#include <algorithm>
#include <optional>

#include "platform/win/Application.h"
#include "platform/win/WinUtil.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.RegistrySecurityListItem.h"
#include "ui/ScriptedValueEditors.h"
#include "ui/SharedTestForm.h"

using platform::win::TreeNode;

namespace {

// Gives a key its own access rules, so that the rules shown tell which key (and view) was read.
void ProtectKey(HKEY root, const std::wstring& path, const wchar_t* dacl, REGSAM view) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl, SDDL_REVISION_1, &descriptor, nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC | view, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
  RegCloseKey(key);
  LocalFree(descriptor);
}

// The permission rows as the list shows them: account and rights.
std::vector<std::pair<std::wstring, std::wstring>> ShownRules(platform::win::ListView& list) {
  std::vector<std::pair<std::wstring, std::wstring>> rules;
  for (int row = 0; row < list.Count(); ++row)
    rules.emplace_back(list.Item(row)->ColumnText(0), list.Item(row)->ColumnText(1));
  return rules;
}

struct PathChange {
  TRootKey root;
  std::wstring keyPath, valueName;
  TRegistryBitness bitness;
};

class BrowserPage : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    page = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
    page->OnPathChange = [this](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                TRegistryBitness bitness) {
      changes.push_back({root, keyPath, valueName, bitness});
    };
  }
  void TearDown() override {
    page.reset();
    RegistryTest::TearDown();
  }
  // The scratch key's path as the page holds key paths, with something below it.
  std::wstring UserKeyPath(const std::wstring& below = {}) const {
    return L"\\" + UserPath() + L"\\" + (below.empty() ? L"" : below + L"\\");
  }
  const TRegistryKeyNodeData* Focused() const { return KeyNodeData(page->vstPath.Selected()); }
  TreeNode* RootNode(const wchar_t* name) const {
    for (const auto& node : page->vstPath.Roots())
      if (node->Text() == name) return node.get();
    return nullptr;
  }

  testsupport::ScriptedPrompts prompts;
  testsupport::ScriptedValueEditors editors;
  std::unique_ptr<TFrameRegistryBrowser> page;
  std::vector<PathChange> changes;
};

TEST_F(BrowserPage, StartsEmptyLocalAndWritableWithTheInitialActionStates) {
  EXPECT_TRUE(page->vstPath.Roots().empty());
  EXPECT_EQ(TreeView_GetToolTips(page->vstPath.Handle()), nullptr) << "the key tree made a tip window";
  EXPECT_FALSE(page->lvPermissions.Visible());
  EXPECT_FALSE(page->PageControl1.Visible());
  EXPECT_EQ(page->FBitness, rb32Bit);
  EXPECT_FALSE(page->FReadOnly);
  EXPECT_TRUE(page->FRemoteComputer.empty());
  EXPECT_TRUE(page->aKeyCreate.Enabled());
  EXPECT_TRUE(page->aKeyDuplicate.Enabled());
  EXPECT_FALSE(page->aKeyRename.Enabled());
  EXPECT_FALSE(page->aValueModify.Enabled());
  EXPECT_TRUE(page->aValueAddString.Enabled());
  EXPECT_EQ(page->aRefresh.GetShortCut(), platform::win::ShortCut::Plain(VK_F5));
  EXPECT_EQ(page->aGoTo.GetShortCut(), platform::win::ShortCut::Ctrl('G'));
  EXPECT_EQ(page->aKeyExport.dialog.title, L"Export registry keys as");
  EXPECT_EQ(page->aValueExport.dialog.filter, L"Registry export file (v5)|*.reg");
  EXPECT_EQ(page->toolbarKeys.ButtonCount(), 4);
  EXPECT_EQ(page->toolbarValues.ButtonCount(), 2);
}

TEST_F(BrowserPage, OpeningALocationWalksTheTreeSelectsTheKeyAndReportsIt) {
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\a\\b\\c");
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"a\\b"), L"", rb64Bit, false, false);

  std::vector<std::wstring> roots;
  for (const auto& node : page->vstPath.Roots()) roots.push_back(node->Text());
  EXPECT_EQ(roots, (std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE", L"HKEY_CURRENT_USER", L"HKEY_CLASSES_ROOT",
                                              L"HKEY_CURRENT_CONFIG", L"HKEY_USERS"}));
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, UserKeyPath(L"a\\b"));
  EXPECT_EQ(Focused()->Kind, kKeyNodeTested);
  EXPECT_TRUE(page->vstPath.Selected()->HasChildren());
  EXPECT_TRUE(page->vstPath.Selected()->Parent()->Expanded());
  EXPECT_FALSE(page->FLoading);
  EXPECT_TRUE(page->lvPermissions.Visible());
  ASSERT_EQ(changes.size(), 1u);  // the walk's own focus change opened nothing more
  EXPECT_EQ(changes[0].root, kHkeyCurrentUser);
  EXPECT_EQ(changes[0].keyPath, UserKeyPath(L"a\\b"));
  EXPECT_EQ(changes[0].valueName, L"");
  EXPECT_EQ(changes[0].bitness, rb64Bit);
  EXPECT_EQ(page->GetLocationText(), L"64;HKEY_CURRENT_USER;" + UserKeyPath(L"a\\b"));
  // The key actions follow the focused key node.
  EXPECT_TRUE(page->aKeyRename.Enabled());
  EXPECT_TRUE(page->aKeyExport.Enabled());
  EXPECT_TRUE(page->aKeySearch.Enabled());
}

TEST_F(BrowserPage, TheRootPathSelectsTheRootNodeAndTheSystemViewIsResolved) {
  page->OpenLocation(kHkeyCurrentUser, L"\\", L"", rbSystem, false, false);
  EXPECT_EQ(page->vstPath.Selected(), RootNode(L"HKEY_CURRENT_USER"));
  EXPECT_EQ(page->FBitness, sizeof(void*) == 8 ? rb64Bit : rb32Bit);
  EXPECT_EQ(KeyNodeData(RootNode(L"HKEY_LOCAL_MACHINE"))->Bitness, page->FBitness);
  // Only a key node may be renamed; a root node is still a node.
  EXPECT_FALSE(page->aKeyRename.Enabled());
  EXPECT_TRUE(page->aKeyCopyToClipboard.Enabled());
}

// A location whose key is not there (a bookmark of a deleted key, a Go to of a mistyped path) shows the nearest key on
// its path that is, selected with its values, and says so: the key commands act on the key the page shows, never on
// the key that was focused before.
TEST_F(BrowserPage, AMissingKeyShowsTheNearestKeyOnItsPathAndTheKeyCommandsActOnThatOne) {
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\Test\\Sub\\Child");
  WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Test\\Sub", L"InSub", L"x");
  WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Test", L"InTest", L"y");
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"Test\\Sub"), L"", rb64Bit, false, false);
  ASSERT_NE(Focused(), nullptr);
  ASSERT_EQ(Focused()->KeyPath, UserKeyPath(L"Test\\Sub"));
  changes.clear();

  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"Test\\Nonexistent\\Deeper"), L"InSub", rb64Bit, false, false);
  const std::wstring display = L"HKEY_CURRENT_USER\\" + UserPath();
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{L"The registry key \"" + display +
                                                        L"\\Test\\Nonexistent\\Deeper\" does not exist. The nearest key "
                                                        L"on its path that does, \"" + display + L"\\Test\", is shown."});
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, UserKeyPath(L"Test"));
  EXPECT_EQ(page->FKeyPath, UserKeyPath(L"Test"));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].keyPath, UserKeyPath(L"Test")) << "the tab names the key it shows";
  ASSERT_EQ(page->lvValues.Count(), 1);
  EXPECT_EQ(page->lvValues.Item(0)->ColumnText(0), L"InTest");
  EXPECT_EQ(page->lvValues.Selected(), nullptr) << "a value of the missing key is not looked for in another";
  EXPECT_TRUE(page->aKeyDelete.Enabled());
  EXPECT_FALSE(RegistryTest::KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Test\\Nonexistent"));

  // Add key makes its key below the key shown.
  prompts.inputAnswers = {std::wstring(L"Made")};
  page->aKeyCreate.Execute();
  EXPECT_TRUE(RegistryTest::KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Test\\Made"));
  EXPECT_FALSE(RegistryTest::KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Test\\Sub\\Made"));

  // A node the tree still holds for a key another program deleted is no proof: the same happens, and the node goes.
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"Test\\Sub\\Child"), L"", rb64Bit, false, false);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, (UserPath() + L"\\Test\\Sub").c_str()), ERROR_SUCCESS);
  prompts.asked.clear();
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"Test\\Sub\\Child"), L"", rb64Bit, false, false);
  ASSERT_EQ(prompts.Errors().size(), 1u);
  EXPECT_NE(prompts.Errors()[0].find(L"\\Test\\Sub\\Child\" does not exist"), std::wstring::npos);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, UserKeyPath(L"Test"));
  EXPECT_EQ(page->LoadedNodeOf(kHkeyCurrentUser, UserKeyPath(L"Test\\Sub")), nullptr);
}

// A location the tree cannot reach (a root the tree does not show) leaves no key focused, so that no key command
// acts on the key focused before.
TEST_F(BrowserPage, ALocationTheTreeCannotReachLeavesNoKeyFocusedAndTheKeyCommandsOff) {
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\Sub");
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"Sub"), L"", rb64Bit, false, false);
  ASSERT_NE(Focused(), nullptr);
  page->OpenLocation(kHkeyDynData, L"\\Somewhere\\", L"", rb64Bit, false, false);
  EXPECT_EQ(page->vstPath.Selected(), nullptr);
  for (platform::win::Action* action : std::initializer_list<platform::win::Action*>{&page->aKeyCreate, &page->aKeyDelete, &page->aKeyRename, &page->aKeyDuplicate,
                                        &page->aKeyExport, &page->aKeySearch})
    EXPECT_FALSE(action->Enabled()) << testsupport::ScriptedPrompts::Narrow(action->Caption());
  page->aKeyDelete.Execute();
  EXPECT_TRUE(RegistryTest::KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Sub"));
}

// F5 in the tree on the node of a key that another program deleted says what selecting the node says, and the node
// goes.
TEST_F(BrowserPage, RefreshOnTheNodeOfADeletedKeySaysSo) {
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\Gone\\Below");
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"Gone"), L"", rb64Bit, false, false);
  ASSERT_NE(Focused(), nullptr);
  ASSERT_FALSE(page->vstPath.Selected()->Expanded());
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, (UserPath() + L"\\Gone").c_str()), ERROR_SUCCESS);
  page->vstPath.SetFocus();
  ASSERT_TRUE(page->vstPath.Focused());
  page->aRefresh.Execute();
  EXPECT_EQ(prompts.Errors(),
            std::vector<std::wstring>{L"The registry key \"HKEY_CURRENT_USER\\" + UserPath() + L"\\Gone\" does not exist."});
  EXPECT_EQ(page->LoadedNodeOf(kHkeyCurrentUser, UserKeyPath(L"Gone")), nullptr);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, UserKeyPath());
  EXPECT_EQ(page->FKeyPath, UserKeyPath());
}

TEST_F(BrowserPage, DeepPathsCaseInsensitiveNamesAndKeysCreatedBehindTheTreesBack) {
  std::wstring deep;
  for (int level = 0; level < 30; ++level) deep += (level ? L"\\L" : L"L") + std::to_wstring(level);
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\" + deep);
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(deep), L"", rb64Bit, false, false);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, UserKeyPath(deep));

  // Component case does not matter (software finds SOFTWARE, l0 finds L0), and a key created after its
  // parent's children were read is found by reading them once more.
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\L0\\Late");
  std::wstring lowered = UserKeyPath(L"l0\\late");
  lowered.replace(1, 8, L"software");
  page->OpenLocation(kHkeyCurrentUser, lowered, L"", rb64Bit, false, false);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyName, L"Late");

  // Beyond ASCII too, as the registry takes names: K\u00dcCHE finds K\u00fcche.
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\K\u00fcche\\Herd");
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"K\u00dcCHE\\herd"), L"", rb64Bit, false, false);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, UserKeyPath(L"K\u00fcche\\Herd"));
}

TEST_F(BrowserPage, CreatingOnOpenMakesTheMissingKeyOnlyWhenAsked) {
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"new\\deeper"), L"", rb64Bit, false, false);
  EXPECT_FALSE(RegistryTest::KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\new"));
  // Not asked to make it: the page only says that it is missing.
  ASSERT_EQ(prompts.Errors().size(), 1u);
  EXPECT_NE(prompts.Errors()[0].find(L"\\new\\deeper\" does not exist"), std::wstring::npos);
  prompts.asked.clear();
  prompts.messageAnswers = {IDYES};  // the missing key is made only when the user agrees
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"new\\deeper"), L"", rb64Bit, true, false);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_NE(prompts.asked[0].text.find(L"\\new\\deeper\" does not exist"), std::wstring::npos);
  EXPECT_TRUE(RegistryTest::KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\new\\deeper"));
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyName, L"deeper");
}

TEST_F(BrowserPage, ADocumentedValueThatIsMissingIsCreatedWithItsFirstDocumentedData) {
  struct Case {
    std::uint8_t entryType;
    std::vector<std::string> meanings;
    std::optional<DWORD> type;  // nullopt: nothing is written
    std::string data;           // the bytes written, as RegQueryValueEx gives them
    std::wstring shown;         // the data as the editor shows it (and the user keeps it)
  };
  auto dword = [](DWORD v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
  auto sz = [](const std::wstring& t) {
    return std::string(reinterpret_cast<const char*>(t.c_str()), (t.size() + 1) * sizeof(wchar_t));
  };
  const Case cases[] = {
      {2, {"hello=Greeting", "bye=Farewell"}, REG_SZ, sz(L"hello"), L"hello"},
      {2, {"caf\xc3\xa9=Coffee"}, REG_SZ, sz(L"caf\u00e9"), L"caf\u00e9"},
      {2, {}, REG_SZ, sz(L""), L""},
      {3, {"12=twelve"}, REG_DWORD, dword(12), L"12"},
      {3, {"-1=all"}, REG_DWORD, dword(0xFFFFFFFF), L"-1"},
      {3, {"4294967295=all"}, REG_DWORD, dword(0xFFFFFFFF), L"-1"},
      {3, {"4294967296=too big"}, REG_DWORD, dword(0), L"0"},
      {3, {"0x10=hex"}, REG_DWORD, dword(0), L"0"},
      {3, {}, REG_DWORD, dword(0), L"0"},
      {1, {"1=key"}, std::nullopt, "", L""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const std::wstring key = L"doc" + std::to_wstring(n++);
    TRegistryInformation entry;
    entry.FEntryType = c.entryType;
    entry.FInterpretations = c.meanings;
    page->FDocumentationEntry = &entry;
    editors.asked.clear();
    prompts.messageAnswers = {IDYES};
    if (c.type) editors.answers = {testsupport::ScriptedValueEditors::Answer{L"", c.shown}};
    page->OpenLocation(kHkeyCurrentUser, UserKeyPath(key), L"Setting", rb64Bit, true, true);
    EXPECT_TRUE(prompts.messageAnswers.empty()) << "the user was asked first";
    EXPECT_EQ(page->FDocumentationEntry, nullptr);  // used up by a location with a value name
    // The created value is opened in its editor.
    ASSERT_EQ(editors.asked.size(), c.type ? 1u : 0u);
    if (c.type) {
      EXPECT_EQ(editors.asked[0].name, L"Setting");
      EXPECT_EQ(editors.asked[0].data, c.shown);
    }
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(ReadValue(HKEY_CURRENT_USER, UserPath() + L"\\" + key, L"Setting", type, data), c.type.has_value());
    if (c.type) {
      EXPECT_EQ(type, *c.type);
      EXPECT_EQ(data, c.data);
    }
  }

  // An existing value is never touched; without the value flag or an entry nothing is written.
  TRegistryInformation entry;
  entry.FEntryType = 3;
  entry.FInterpretations = {"7=seven"};
  WriteString(HKEY_CURRENT_USER, UserPath() + L"\\kept", L"Setting", L"mine");
  page->FDocumentationEntry = &entry;
  editors.answers = {std::nullopt};
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"kept"), L"Setting", rb64Bit, true, true);
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath() + L"\\kept", L"Setting", type, data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  page->FDocumentationEntry = &entry;
  prompts.messageAnswers = {IDYES};
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"noflag"), L"Setting", rb64Bit, true, false);
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\noflag", L"Setting"));
  // Without a value name the entry waits for the next location.
  page->FDocumentationEntry = &entry;
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"noflag"), L"", rb64Bit, false, true);
  EXPECT_EQ(page->FDocumentationEntry, &entry);
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\noflag", L"")) << "no default value is made up";
  page->FDocumentationEntry = nullptr;

  // In read-only mode nothing is created and no editor opens.
  page->SetReadOnly(true);
  page->FDocumentationEntry = &entry;
  editors.asked.clear();
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"readonly"), L"Setting", rb64Bit, true, true);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\readonly"));
  WriteDword(HKEY_CURRENT_USER, UserPath() + L"\\readonlyvalue", L"Setting", 1);
  page->FDocumentationEntry = &entry;
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"readonlyvalue"), L"Setting", rb64Bit, true, true);
  EXPECT_TRUE(editors.asked.empty());
}

TEST_F(BrowserPage, ClickingANodeOpensItsKeyInTheViewOfTheTree) {
  // The tree is made in the 32-bit view; the machine scratch key has different children in the two views.
  MakeKey(HKEY_LOCAL_MACHINE, MachinePath() + L"\\Only64", KEY_WOW64_64KEY);
  MakeKey(HKEY_LOCAL_MACHINE, MachinePath() + L"\\Only32", KEY_WOW64_32KEY);
  const std::wstring machine = L"\\" + MachinePath() + L"\\";
  page->OpenLocation(kHkeyLocalMachine, machine, L"", rb32Bit, false, false);
  TreeNode* scratch = page->vstPath.Selected();
  ASSERT_NE(scratch, nullptr);
  page->vstPath.Select(nullptr);
  EXPECT_EQ(page->lvValues.Count(), 0);

  scratch->Expand();
  ASSERT_EQ(scratch->Children().size(), 1u);
  EXPECT_EQ(scratch->Children()[0]->Text(), L"Only32");
  // The page's view changes behind the tree (as a 64-bit Go to would); a click still opens in the tree's view.
  page->FBitness = rb64Bit;
  changes.clear();
  page->vstPath.Select(scratch->Children()[0].get());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].keyPath, machine + L"Only32\\");
  EXPECT_EQ(changes[0].bitness, rb32Bit);
  EXPECT_EQ(page->FBitness, rb32Bit);
}

TEST_F(BrowserPage, RefreshRereadsTheFocusedNodeAndKeepsItUnfolded) {
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\k\\first");
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"k"), L"", rb64Bit, false, false);
  TreeNode* k = page->vstPath.Selected();
  ASSERT_NE(k, nullptr);
  k->Expand();
  ASSERT_EQ(k->Children().size(), 1u);
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\k\\second");

  // With the focus elsewhere Refresh does nothing.
  ::SetFocus(nullptr);
  page->aRefresh.Execute();
  EXPECT_EQ(k->Children().size(), 1u);

  page->vstPath.SetFocus();
  ASSERT_TRUE(page->vstPath.Focused());
  page->aRefresh.Execute();
  EXPECT_TRUE(k->Expanded());
  ASSERT_EQ(k->Children().size(), 2u);
  EXPECT_EQ(k->Children()[1]->Text(), L"second");
}

TEST_F(BrowserPage, RefreshingAKeyOfManyChildrenScrolledIntoThemReadsThemAgain) {
  // The rows shown at the top and the selection lie among the children that Refresh removes.
  for (int i = 0; i < 300; ++i) MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\many\\k" + std::to_wstring(i));
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"many"), L"", rb64Bit, false, false);
  TreeNode* many = page->vstPath.Selected();
  ASSERT_NE(many, nullptr);
  many->Expand();
  ASSERT_EQ(many->Children().size(), 300u);
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"many\\k150"), L"", rb64Bit, false, false);
  TreeView_EnsureVisible(page->vstPath.Handle(), many->Children().back()->Handle());
  testsupport::TestApplication().ProcessMessages();
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\many\\later");

  page->vstPath.Select(many);
  page->vstPath.SetFocus();
  page->aRefresh.Execute();
  testsupport::TestApplication().ProcessMessages();
  EXPECT_TRUE(many->Expanded());
  ASSERT_EQ(many->Children().size(), 301u);
  EXPECT_EQ(page->vstPath.Selected(), many);
  // The control holds exactly the new children, in order.
  std::vector<std::wstring> shown;
  for (HTREEITEM item = TreeView_GetChild(page->vstPath.Handle(), many->Handle()); item;
       item = TreeView_GetNextSibling(page->vstPath.Handle(), item))
    shown.push_back(page->vstPath.NodeFromHandle(item)->Text());
  ASSERT_EQ(shown.size(), 301u);
  EXPECT_EQ(shown[0], L"k0");
  EXPECT_EQ(shown.back(), L"later");
}

TEST_F(BrowserPage, ValuesAreListedInTheUsersOrderWithCaseIgnored) {
  // Names where the user's order differs from the registry's and from plain code points: punctuation that the
  // order weighs lightly, accents, ligatures, sharp s, full-width and Japanese letters, digits, a surrogate pair,
  // a control character, names equal but for case, and the default value.
  const std::vector<std::wstring> names = {
      L"",          L"b",          L"B2",       L"a",        L"A1",        L"a-b",       L"ab",       L"a_b",
      L"co-op",     L"coop2",      L"Coop-2",   L"\u00e9clair", L"eclair", L"Eclairs",  L"Zebra",    L"zebra2",
      L"10",        L"9",          L"\u00df",   L"ss",       L"Stra\u00dfe", L"Strasse", L"\u65e5\u672c", L"\u306b\u307b",
      L"\uff26ull", L"full",       L"x\U0001F600", L"x\x01y", L"xy",        L"value.1",   L"value 1",  L"Value10",
      L"Value9",    L"'quoted",    L"~tilde",   L"[br]",     L"\u00c6sir", L"Aesir",     L"\u00e5ngstr\u00f6m", L"angstrom",
      L"\u0130stanbul", L"istanbul", L"ABC",    L"abd",      L"abc d",     L"abc-d",     L"abcd"};
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (UserPath() + L"\\order").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const std::wstring& name : names)
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t)),
              ERROR_SUCCESS);
  // What a comparison of each pair in the user's locale orders, from the order the registry lists them in.
  LONG error = ERROR_SUCCESS;
  std::vector<std::wstring> expected = EnumerateRegistryNames(key, true, error);
  RegCloseKey(key);
  ASSERT_EQ(error, ERROR_SUCCESS);
  ASSERT_EQ(expected.size(), names.size());
  std::stable_sort(expected.begin(), expected.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_LESS_THAN;
  });

  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(L"order"), L"", rb64Bit, false, false);
  std::vector<std::wstring> listed;
  for (const auto& row : page->lvValues.Items()) listed.push_back(row->ColumnText(0));
  EXPECT_EQ(listed, expected);
}

TEST_F(BrowserPage, ThePermissionsListShowsTheRulesOfTheOpenedKeyInItsView) {
  // Each view's copy of the machine scratch key gets rules of its own.
  const std::wstring path = MachinePath();
  MakeKey(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY);
  MakeKey(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY);
  ProtectKey(HKEY_LOCAL_MACHINE, path, L"D:P(A;;KA;;;SY)(A;;KR;;;BU)(A;;KA;;;WD)", KEY_WOW64_64KEY);
  ProtectKey(HKEY_LOCAL_MACHINE, path, L"D:P(A;;KA;;;SY)(A;;KA;;;WD)", KEY_WOW64_32KEY);
  std::vector<std::pair<std::wstring, std::wstring>> expected[2];
  for (TRegistryBitness view : {rb32Bit, rb64Bit}) {
    const std::optional<std::string> sddl = ReadKeySecurityText(kHkeyLocalMachine, L"\\" + path + L"\\", view);
    ASSERT_TRUE(sddl.has_value());
    for (const TSecurityListRow& row : SecurityListRows(*sddl)) expected[view].emplace_back(row.Account, row.Rights);
  }
  ASSERT_EQ(expected[rb64Bit].size(), 3u);
  ASSERT_EQ(expected[rb32Bit].size(), 2u);

  for (TRegistryBitness view : {rb64Bit, rb32Bit}) {
    auto viewPage = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
    viewPage->OpenLocation(kHkeyLocalMachine, L"\\" + path + L"\\", L"", view, false, false);
    EXPECT_TRUE(viewPage->lvPermissions.Visible());
    EXPECT_EQ(ShownRules(viewPage->lvPermissions), expected[view]) << "view " << view;
  }
  // A key that cannot be read shows no rules rather than those of the key before.
  page->OpenLocation(kHkeyLocalMachine, L"\\" + path + L"\\", L"", rb64Bit, false, false);
  ASSERT_EQ(page->lvPermissions.Count(), 3);
  page->OpenLocation(kHkeyDynData, L"\\" + path + L"\\", L"", rb64Bit, false, false);
  EXPECT_EQ(page->lvPermissions.Count(), 0);
}

// In a small window the key tree and the value list keep room for a dozen rows: the permissions and the value's
// panes below them give way first, and take their height back when the window grows again.
TEST_F(BrowserPage, ASmallWindowGivesTheKeysAndValuesTheirRoomFirst) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"v", L"text");
  page->OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\", L"v", rb64Bit, false, false);
  ASSERT_TRUE(page->lvPermissions.Visible());
  ASSERT_TRUE(page->PageControl1.Visible());
  const int rows = 12 * TreeView_GetItemHeight(page->vstPath.Handle());
  auto height = [](const platform::win::Window& window) {
    const RECT r = window.BoundsInParent();
    return static_cast<int>(r.bottom - r.top);
  };
  auto resize = [&](int width, int height) {
    ::SetWindowPos(page->Handle(), nullptr, 0, 0, platform::win::ScaleByDpi(width), platform::win::ScaleByDpi(height),
                   SWP_NOMOVE | SWP_NOZORDER);
    platform::win::Application::Instance().ProcessMessages();
  };
  resize(760, 360);
  EXPECT_GE(height(page->vstPath), rows);
  EXPECT_GE(height(page->lvValues), rows);
  EXPECT_LT(height(page->lvPermissions), page->lvPermissions.Height()) << "the permissions gave way";
  EXPECT_LT(height(page->PageControl1), page->PageControl1.Height()) << "the value's panes gave way";
  // The splitter moves the permissions as they are shown: a step down makes them a step smaller.
  const int shown = height(page->lvPermissions);
  page->splitterPermissions.MoveBy(10);
  platform::win::Application::Instance().ProcessMessages();
  EXPECT_EQ(height(page->lvPermissions), shown - 10);
  page->lvPermissions.SetHeight(platform::win::ScaleByDpi(150));
  resize(900, 700);
  EXPECT_EQ(height(page->lvPermissions), page->lvPermissions.Height());
  EXPECT_EQ(height(page->PageControl1), page->PageControl1.Height());
  EXPECT_GT(height(page->vstPath), rows);
}

// Go to opens full value paths; a text that names no location is refused in words that name what it does not know,
// and offered again for the user to mend.
TEST_F(BrowserPage, GoToOpensFullValuePathsAndNamesWhatItCannotRead) {
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\Demo");
  const std::wstring base = L"HKCU\\" + UserPath();
  struct Case {
    std::wstring text;
    std::optional<std::wstring> keyPath;  // nullopt: nothing opens
    std::wstring valueName;
    std::wstring refusal;  // what the error box says after "Unable to go to "text": "
  };
  const Case cases[] = {
      {base + L"\\Demo", UserKeyPath(), L"Demo", L""},
      {base + L"\\Demo\\", UserKeyPath(L"Demo"), L"", L""},
      {L"HKEY_CURRENT_USER\\" + UserPath() + L"\\Demo\\Value", UserKeyPath(L"Demo"), L"Value", L""},
      {L"HKEY_FOO\\bar", std::nullopt, L"", L"there is no registry root key named \"HKEY_FOO\". The root keys are "},
      {L"hkcu\\Software\\", std::nullopt, L"", L"there is no registry root key named \"hkcu\"."},
      {L"no backslash at all", std::nullopt, L"", L"there is no registry root key named \"no backslash at all\"."},
      {L"HKLM", std::nullopt, L"", L"a backslash and a path follow the root key, as in HKLM\\SOFTWARE\\ for a key"},
      {L"HKEY_DYN_DATA\\Key\\", std::nullopt, L"", L"this tab does not show HKEY_DYN_DATA."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(c.text));
    changes.clear();
    prompts.asked.clear();
    prompts.inputAnswers = {c.text, std::nullopt};  // the second time the text is offered again: Cancel
    page->aGoTo.Execute();
    ASSERT_GE(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, L"Go to registry location...");
    EXPECT_EQ(prompts.asked[0].title, L"Please enter target location:");
    EXPECT_EQ(prompts.asked[0].text, L"");
    if (!c.keyPath) {
      EXPECT_TRUE(changes.empty());
      const auto errors = prompts.Errors();
      ASSERT_EQ(errors.size(), 1u);
      const std::wstring lead = L"Unable to go to \"" + c.text + L"\": ";
      EXPECT_EQ(errors[0].rfind(lead, 0), 0u) << testsupport::ScriptedPrompts::Narrow(errors[0]);
      EXPECT_NE(errors[0].find(c.refusal, lead.size()), std::wstring::npos)
          << testsupport::ScriptedPrompts::Narrow(errors[0]);
      ASSERT_EQ(prompts.asked.size(), 3u);
      EXPECT_EQ(prompts.asked[2].kind, testsupport::AskedPrompt::Kind::InputQuery);
      EXPECT_EQ(prompts.asked[2].text, c.text) << "the text is offered again";
      continue;
    }
    prompts.inputAnswers.clear();
    EXPECT_EQ(prompts.asked.size(), 1u);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].root, kHkeyCurrentUser);
    EXPECT_EQ(changes[0].keyPath, *c.keyPath);
  }
  // The root keys are listed in the message that names an unknown one.
  prompts.asked.clear();
  prompts.inputAnswers = {std::wstring(L"HKEY_FOO\\bar"), std::nullopt};
  page->aGoTo.Execute();
  ASSERT_EQ(prompts.Errors().size(), 1u);
  EXPECT_NE(prompts.Errors()[0].find(L"HKEY_LOCAL_MACHINE (HKLM)"), std::wstring::npos);
  EXPECT_NE(prompts.Errors()[0].find(L"and HKEY_DYN_DATA (HKDD), written in capitals."), std::wstring::npos);
  // A mended text opens its location.
  changes.clear();
  prompts.inputAnswers = {std::wstring(L"HKEY_FOO\\bar"), base + L"\\Demo\\"};
  page->aGoTo.Execute();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].keyPath, UserKeyPath(L"Demo"));
  // Cancel and an empty text open nothing and say nothing.
  changes.clear();
  prompts.asked.clear();
  prompts.inputAnswers = {std::nullopt};
  page->aGoTo.Execute();
  prompts.inputAnswers = {std::wstring()};
  page->aGoTo.Execute();
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(prompts.Errors().empty());
}

TEST_F(BrowserPage, GoToFromAnEmptyPageTakesTheNativeViewAndLaterStaysInTheTreesView) {
  prompts.inputAnswers = {L"HKCU\\" + UserPath() + L"\\"};
  page->aGoTo.Execute();
  const TRegistryBitness native = sizeof(void*) == 8 ? rb64Bit : rb32Bit;
  EXPECT_EQ(page->FBitness, native);

  auto other = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
  other->OpenLocation(kHkeyCurrentUser, L"\\", L"", rb32Bit, false, false);
  prompts.inputAnswers = {L"HKCU\\" + UserPath() + L"\\"};
  other->aGoTo.Execute();
  EXPECT_EQ(other->FBitness, rb32Bit);
  EXPECT_EQ(other->FKeyPath, UserKeyPath());
}

TEST_F(BrowserPage, ARemotePageWithThisComputersNameShowsTwoRootsAndBrowsesThem) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(name, &size));
  page->SetRemoteComputer(name);
  EXPECT_EQ(page->FRemoteComputer, name);
  ASSERT_EQ(page->vstPath.Roots().size(), 2u);
  EXPECT_EQ(page->vstPath.Roots()[0]->Text(), L"HKEY_LOCAL_MACHINE");
  EXPECT_EQ(page->vstPath.Roots()[1]->Text(), L"HKEY_USERS");
  EXPECT_TRUE(changes.empty());  // nothing opens until the user picks a node
  // (Wine answers this computer's own name with the predefined root itself.)
  const TRootKey remoteMachine = KeyNodeData(page->vstPath.Roots()[0].get())->RootKey;

  // Go to stays on the connection, and the walk finds the remote root (the tree is in the 32-bit view).
  const std::wstring path = MachinePath();
  MakeKey(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY);
  prompts.inputAnswers = {L"HKLM\\" + path + L"\\"};
  page->aGoTo.Execute();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].root, remoteMachine);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, L"\\" + path + L"\\");
  // A root the remote page does not show opens nothing, and the user learns why.
  changes.clear();
  prompts.inputAnswers = {L"HKCU\\Software\\", std::nullopt};
  page->aGoTo.Execute();
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{
                                  L"Unable to go to \"HKCU\\Software\\\": this tab does not show HKEY_CURRENT_USER."});
}

TEST_F(BrowserPage, ARemotePageThatCannotConnectReportsBothRootsAndStaysEmpty) {
  page->SetRemoteComputer(L"korvalith-no-such-host");
  const auto errors = prompts.asked;
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].caption, L"Connecting remote HKEY_LOCAL_MACHINE");
  EXPECT_EQ(errors[1].caption, L"Connecting remote HKEY_USERS0");
  EXPECT_EQ(errors[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_FALSE(errors[0].text.empty());
  EXPECT_TRUE(page->vstPath.Roots().empty());
}

TEST_F(BrowserPage, AFailureWhileOpeningReachesTheCallerAndEndsTheLoadingState) {
  page->OnPathChange = [](TRootKey, const std::wstring&, const std::wstring&, TRegistryBitness) {
    throw std::runtime_error("caption failed");
  };
  ASSERT_EQ(page->FMonitor, nullptr);
  EXPECT_THROW(page->OpenLocation(kHkeyCurrentUser, UserKeyPath(), L"", rb64Bit, false, false), std::runtime_error);
  EXPECT_FALSE(page->FLoading);
  EXPECT_EQ(page->FKeyPath, UserKeyPath());
  // The key opened, so it is watched all the same.
  EXPECT_NE(page->FMonitor, nullptr);
}

TEST_F(BrowserPage, ReadOnlyModeDisablesTheChangingCommandsOnly) {
  page->OpenLocation(kHkeyCurrentUser, UserKeyPath(), L"", rb64Bit, false, false);
  page->SetReadOnly(true);
  EXPECT_FALSE(page->toolbarKeys.ButtonEnabled(page->aKeyCreate));
  EXPECT_FALSE(page->toolbarKeys.ButtonEnabled(page->aKeyRename));
  EXPECT_FALSE(page->toolbarValues.ButtonEnabled(page->aValueModify));
  EXPECT_TRUE(page->toolbarKeys.ButtonEnabled(page->aKeySearch));
  EXPECT_TRUE(page->toolbarKeys.ButtonEnabled(page->aKeyCompareSnapshot));
  EXPECT_FALSE(page->aValueAddString.Enabled());
  EXPECT_TRUE(page->aKeyExport.Enabled());
  EXPECT_TRUE(page->aKeySecurity.Enabled());
  EXPECT_TRUE(page->aRefresh.Enabled());
  EXPECT_TRUE(page->aGoTo.Enabled());
  page->SetReadOnly(false);
  EXPECT_TRUE(page->aKeyRename.Enabled());
  EXPECT_TRUE(page->aValueAddInt64.Enabled());
}

TEST(BrowserActionRules, KeyActionsFollowTheFocusedNodeAndReadOnlyMode) {
  struct Case {
    std::int32_t kind;
    bool readOnly;
    TKeyActionState expected;
  };
  const Case cases[] = {
      // kind, read-only: create, rename, delete, duplicate, export, security, search, compare, copy
      // (Without a node there is nowhere to add a key.)
      {0, false, {false, false, false, false, false, false, false, false, false}},
      {0, true, {false, false, false, false, false, false, false, false, false}},
      {kKeyNodeRoot, false, {true, false, false, false, false, false, true, true, true}},
      {kKeyNodeTested, false, {true, true, true, true, true, true, true, true, true}},
      {kKeyNodeTested, true, {false, false, false, false, true, true, true, true, true}},
      {kKeyNodeUntested, false, {true, false, false, false, false, false, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " read-only " << c.readOnly);
    const TKeyActionState s = KeyActionState(c.kind, c.readOnly);
    const TKeyActionState& e = c.expected;
    EXPECT_EQ(std::tie(s.Create, s.Rename, s.Delete, s.Duplicate, s.Export, s.Security, s.Search, s.CompareSnapshot,
                       s.CopyToClipboard),
              std::tie(e.Create, e.Rename, e.Delete, e.Duplicate, e.Export, e.Security, e.Search, e.CompareSnapshot,
                       e.CopyToClipboard));
  }
}

TEST(BrowserActionRules, ValueActionsFollowTheSelectedRowItsGroupAndReadOnlyMode) {
  struct Case {
    int group;
    bool canEdit, readOnly, canBookmark;
    bool add, favorite, change, exported, bookmark, modify;
    bool decides, addVisible, removeVisible;
  };
  const Case cases[] = {
      {0, false, false, true, true, false, false, false, false, false, false, false, false},
      {0, false, true, true, false, false, false, false, false, false, false, false, false},
      {2, true, false, true, true, true, true, true, true, true, true, true, false},
      {1, true, false, true, true, true, true, true, true, true, true, false, true},
      {2, false, false, true, true, true, true, true, true, false, true, true, false},
      {2, true, true, true, false, true, false, true, true, false, true, true, false},
      {-1, true, false, true, true, false, false, false, false, false, false, false, false},
      // Nothing takes bookmarks yet: the command is offered nowhere.
      {2, true, false, false, true, true, true, true, false, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "group " << c.group << " editable " << c.canEdit << " read-only "
                                    << c.readOnly << " bookmarks " << c.canBookmark);
    const TValueActionState s = ValueActionState(c.group, c.canEdit, c.readOnly, c.canBookmark);
    EXPECT_EQ(s.AddValue, c.add);
    EXPECT_EQ(s.FavoriteAdd, c.favorite);
    EXPECT_EQ(s.FavoriteRemove, c.favorite);
    EXPECT_EQ(s.Rename, c.change);
    EXPECT_EQ(s.Duplicate, c.change);
    EXPECT_EQ(s.Delete, c.change);
    EXPECT_EQ(s.Export, c.exported);
    EXPECT_EQ(s.SaveBookmark, c.bookmark);
    EXPECT_EQ(s.Modify, c.modify);
    EXPECT_EQ(s.DecidesFavoriteVisibility, c.decides);
    if (c.decides) {
      EXPECT_EQ(s.FavoriteAddVisible, c.addVisible);
      EXPECT_EQ(s.FavoriteRemoveVisible, c.removeVisible);
    }
  }
}

}  // namespace

