// The browser page's key commands on scratch keys of Wine's registry: what each asks, what it changes, what it
// records in the change log (nothing when cancelled or failed), the key tree's keys, and drops onto the tree.
#include <gtest/gtest.h>

#include <optional>

#include "platform/win/Clipboard.h"
#include "platform/win/DragDrop.h"
#include "store/Korvalith.ChangeLog.h"
#include "support/DialogCanceller.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/SharedTestForm.h"

using platform::win::TreeNode;
using testsupport::TempFolder;

using testsupport::ChildNames;

namespace {

class BrowserKeyCommands : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    log = std::make_unique<TRegistryChangeLog>(L"Korvalith tests", temp.File(L"changelog.sqlite3"));
    page = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
    page->FChangeLog = log.get();
  }
  void TearDown() override {
    page.reset();
    log.reset();
    RegistryTest::TearDown();
  }

  // Sub-key path below HKEY_CURRENT_USER of something below the scratch key.
  std::wstring User(const std::wstring& below) const { return UserPath() + L"\\" + below; }
  // The page's form of a key path below the scratch key: leading and trailing backslash.
  std::wstring KeyPath(const std::wstring& below = {}) const {
    return L"\\" + UserPath() + L"\\" + (below.empty() ? L"" : below + L"\\");
  }
  // The same without the trailing backslash, as the key commands record paths.
  std::wstring Recorded(const std::wstring& below) const { return L"\\" + UserPath() + L"\\" + below; }
  void Open(const std::wstring& below = {}) {
    page->OpenLocation(kHkeyCurrentUser, KeyPath(below), L"", rb64Bit, false, false);
    ASSERT_NE(Focused(), nullptr);
  }
  const TRegistryKeyNodeData* Focused() const { return KeyNodeData(page->vstPath.Selected()); }
  TreeNode* RootNode(const wchar_t* name) const {
    for (const auto& node : page->vstPath.Roots())
      if (node->Text() == name) return node.get();
    return nullptr;
  }
  // The node of a key below the scratch key, read on the way without selecting anything.
  TreeNode* NodeOf(const std::wstring& below) {
    TreeNode* node = RootNode(L"HKEY_CURRENT_USER");
    std::wstring path = User(below);
    size_t start = 0;
    while (node && start <= path.size()) {
      size_t end = path.find(L'\\', start);
      if (end == std::wstring::npos) end = path.size();
      FillNodeChildren(page->vstPath, node);
      node = page->FindChildNode(node, kHkeyCurrentUser, path.substr(start, end - start));
      start = end + 1;
    }
    // As showing the node would.
    TestNodeChildren(page->vstPath, node);
    return node;
  }
  // The row of a value of the shown key, selected; made when the list does not show it.
  platform::win::ListItem* SelectValueRow(const std::wstring& name) {
    platform::win::ListItem* found = nullptr;
    for (const auto& item : page->lvValues.Items())
      if (auto* row = dynamic_cast<TRegistryValueListItem*>(item.get()); row && row->FValueName == name)
        found = row;
    if (!found) {
      auto row = std::make_unique<TRegistryValueListItem>();
      row->FRootKey = page->FRootKey;
      row->FKeyPath = page->FKeyPath;
      row->FBitness = page->FBitness;
      row->SetValueName(name);
      found = &page->lvValues.Add(std::move(row));
    }
    page->lvValues.SelectItem(found);
    return found;
  }
  // The records of this test's session, newest first.
  const TRegistryChanges& Records() {
    log->Reload();
    return log->Changes;
  }
  void ExpectOneRecord(TRegistryChangeEvent event, const std::wstring& keyPath, const std::wstring& keyPathOld = {}) {
    const TRegistryChanges& records = Records();
    ASSERT_EQ(records.Count(), 1);
    EXPECT_EQ(records[0].Event, event);
    EXPECT_EQ(records[0].RootKey, kHkeyCurrentUser);
    EXPECT_EQ(records[0].KeyPath, keyPath);
    EXPECT_EQ(records[0].KeyPathOld, keyPathOld);
    EXPECT_EQ(records[0].Bitness, rb64Bit);
  }

  TempFolder temp;
  testsupport::ScriptedPrompts prompts;
  std::unique_ptr<TRegistryChangeLog> log;
  std::unique_ptr<TFrameRegistryBrowser> page;
};

// Adding -------------------------------------------------------------------------------------------------

TEST_F(BrowserKeyCommands, AddingAKeyAsksCreatesOpensAndRecordsIt) {
  Open();
  prompts.inputAnswers = {std::nullopt};
  page->aKeyCreate.Execute();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].caption, L"Enter new key name");
  EXPECT_EQ(prompts.asked[0].title, L"Please specify a name for the new subkey:");
  EXPECT_EQ(prompts.asked[0].text, L"New key");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"New key")));
  EXPECT_EQ(Records().Count(), 0);

  prompts.inputAnswers = {L"New key"};
  page->aKeyCreate.Execute();
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"New key")));
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyName, L"New key");
  EXPECT_EQ(page->FKeyPath, Recorded(L"New key"));
  ExpectOneRecord(rceKeyAdded, Recorded(L"New key"));
  EXPECT_TRUE(prompts.Errors().empty());
}

TEST_F(BrowserKeyCommands, AddingANameWithBackslashesCreatesTheChainAndOpensTheDeepestKey) {
  Open();
  prompts.inputAnswers = {L"a\\b\\c"};
  page->aKeyCreate.Execute();
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"a\\b\\c")));
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, KeyPath(L"a\\b\\c"));
  ExpectOneRecord(rceKeyAdded, Recorded(L"a\\b\\c"));
}

TEST_F(BrowserKeyCommands, AddingAKeyThatExistsOpensItWithoutARecord) {
  MakeKey(HKEY_CURRENT_USER, User(L"There"));
  WriteString(HKEY_CURRENT_USER, User(L"There"), L"kept", L"x");
  Open();
  prompts.inputAnswers = {L"there"};
  page->aKeyCreate.Execute();
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyName, L"There");
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"There"), L"kept"));
  EXPECT_EQ(Records().Count(), 0);
}

TEST_F(BrowserKeyCommands, AKeyThatCannotBeCreatedShowsTheErrorAndChangesNothing) {
  Open();
  // Longer than the registry takes for a key name.
  prompts.inputAnswers = {std::wstring(300, L'x')};
  page->aKeyCreate.Execute();
  const auto errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"Unable to create the registry key: ", 0), 0u);
  EXPECT_GT(errors[0].size(), std::wstring(L"Unable to create the registry key: ").size());
  EXPECT_EQ(page->FKeyPath, KeyPath());
  EXPECT_EQ(Records().Count(), 0);
}

// Deleting -----------------------------------------------------------------------------------------------

TEST_F(BrowserKeyCommands, DeletingAsksThenDeletesTheTreeShowsTheParentAndRecordsIt) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\Sub"));
  MakeKey(HKEY_CURRENT_USER, User(L"Keep"));
  Open(L"Demo");
  prompts.messageAnswers = {IDNO};
  page->aKeyDelete.Execute();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].caption, L"Delete KEY");
  EXPECT_EQ(prompts.asked[0].text, L"Are you sure you want to delete the key \"Demo\"?");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Demo\\Sub")));
  EXPECT_EQ(page->FKeyPath, KeyPath(L"Demo"));
  EXPECT_EQ(Records().Count(), 0);

  prompts.messageAnswers = {IDYES};
  page->aKeyDelete.Execute();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Demo")));
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, KeyPath());
  EXPECT_EQ(page->FKeyPath, KeyPath());
  EXPECT_EQ(ChildNames(*page->vstPath.Selected()), std::vector<std::wstring>{L"Keep"});
  ExpectOneRecord(rceKeyDeleted, Recorded(L"Demo"));
}

TEST_F(BrowserKeyCommands, AKeyThatCannotBeDeletedShowsTheErrorWithoutARecord) {
  MakeKey(HKEY_CURRENT_USER, User(L"Locked\\Inner"));
  // Everybody may read the key and change its permissions, nobody may delete it.
  SetKeyDacl(HKEY_CURRENT_USER, User(L"Locked"), L"D:P(A;;KRWD;;;WD)");
  Open(L"Locked");
  prompts.messageAnswers = {IDYES};
  page->aKeyDelete.Execute();
  const auto errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"Unable to delete the registry key: ", 0), 0u);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Locked\\Inner")));
  EXPECT_EQ(page->FKeyPath, KeyPath(L"Locked"));
  EXPECT_EQ(Records().Count(), 0);
}

// Renaming and duplicating -------------------------------------------------------------------------------

TEST_F(BrowserKeyCommands, RenamingMovesTheTreeRefreshesTheParentOpensAndRecordsIt) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\Sub"));
  WriteString(HKEY_CURRENT_USER, User(L"Demo\\Sub"), L"v", L"text");
  MakeKey(HKEY_CURRENT_USER, User(L"B"));
  Open(L"Demo");
  prompts.inputAnswers = {L"A"};
  page->aKeyRename.Execute();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Demo")));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"A\\Sub"), L"v"));
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, KeyPath(L"A"));
  EXPECT_EQ(page->FKeyPath, KeyPath(L"A"));
  // The renamed key takes its sorted place among its siblings.
  EXPECT_EQ(ChildNames(*page->vstPath.Selected()->Parent()), (std::vector<std::wstring>{L"A", L"B"}));
  ExpectOneRecord(rceKeyRenamed, Recorded(L"A"), Recorded(L"Demo"));
}

TEST_F(BrowserKeyCommands, RenamingOntoASiblingMergesIntoIt) {
  WriteString(HKEY_CURRENT_USER, User(L"Demo"), L"same", L"from demo");
  WriteString(HKEY_CURRENT_USER, User(L"Demo"), L"own", L"demo only");
  WriteString(HKEY_CURRENT_USER, User(L"Other"), L"same", L"from other");
  WriteString(HKEY_CURRENT_USER, User(L"Other"), L"mine", L"other only");
  Open(L"Demo");
  prompts.inputAnswers = {L"Other"};
  page->aKeyRename.Execute();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Demo")));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, User(L"Other"), L"same", type, data));
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data())), L"from demo");
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Other"), L"own"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Other"), L"mine"));
}

TEST_F(BrowserKeyCommands, ARenameThatIsCancelledOrNamesTheKeyItselfKeepsTheKeyWithoutARecord) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\Sub"));
  WriteString(HKEY_CURRENT_USER, User(L"Demo"), L"v", L"text");
  Open(L"Demo");
  for (const std::optional<std::wstring>& answer :
       {std::optional<std::wstring>(), std::optional<std::wstring>(L"Demo"), std::optional<std::wstring>(L"DEMO"),
        std::optional<std::wstring>(L"")}) {
    SCOPED_TRACE(answer ? testsupport::ScriptedPrompts::Narrow(*answer) : "cancel");
    prompts.inputAnswers = {answer};
    page->aKeyRename.Execute();
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Demo\\Sub")));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Demo"), L"v"));
    EXPECT_EQ(page->FKeyPath, KeyPath(L"Demo"));
  }
  EXPECT_EQ(Records().Count(), 0);
  EXPECT_TRUE(prompts.Errors().empty());
}

TEST_F(BrowserKeyCommands, ARenameWhoseCopyWasNotWrittenKeepsTheSourceWithoutARecord) {
  WriteString(HKEY_CURRENT_USER, User(L"Demo"), L"v", L"text");
  MakeKey(HKEY_CURRENT_USER, User(L"ReadOnly"));
  // The target exists and takes no values.
  SetKeyDacl(HKEY_CURRENT_USER, User(L"ReadOnly"), L"D:P(A;;KR;;;WD)");
  Open(L"Demo");
  prompts.inputAnswers = {L"ReadOnly"};
  page->aKeyRename.Execute();
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Demo"), L"v"));
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, User(L"ReadOnly"), L"v"));
  EXPECT_EQ(page->FKeyPath, KeyPath(L"Demo"));
  EXPECT_EQ(Records().Count(), 0);
  EXPECT_TRUE(prompts.Errors().empty());
  SetKeyDacl(HKEY_CURRENT_USER, User(L"ReadOnly"), L"D:P(A;;KA;;;WD)");
}

TEST_F(BrowserKeyCommands, DuplicatingCopiesTheTreeOpensTheCopyAndRecordsIt) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\Sub"));
  WriteString(HKEY_CURRENT_USER, User(L"Demo\\Sub"), L"v", L"text");
  Open(L"Demo");
  prompts.inputAnswers = {std::nullopt};
  page->aKeyDuplicate.Execute();
  EXPECT_EQ(Records().Count(), 0);

  prompts.inputAnswers = {L"Demo2"};
  page->aKeyDuplicate.Execute();
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Demo\\Sub"), L"v"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Demo2\\Sub"), L"v"));
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, KeyPath(L"Demo2"));
  ExpectOneRecord(rceKeyDuplicated, Recorded(L"Demo2"), Recorded(L"Demo"));
}

TEST_F(BrowserKeyCommands, ADuplicateThatCouldNotBeMadeIsNotRecorded) {
  WriteString(HKEY_CURRENT_USER, User(L"Demo"), L"v", L"text");
  // A volatile key takes no lasting subkeys.
  HKEY locked = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, User(L"Locked").c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &locked, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(locked);
  Open(L"Demo");
  prompts.inputAnswers = {L"Locked\\Copy"};
  page->aKeyDuplicate.Execute();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Locked\\Copy")));
  EXPECT_EQ(page->FKeyPath, KeyPath(L"Demo"));
  EXPECT_EQ(Records().Count(), 0);
}

// Path, export, permissions, search and comparison -------------------------------------------------------

TEST_F(BrowserKeyCommands, CopyingTheKeyPathGivesTheLongRootNameAndThePathWithBackslashes) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo"));
  Open(L"Demo");
  page->aKeyCopyToClipboard.Execute();
  EXPECT_EQ(platform::win::GetClipboardText(), L"HKEY_CURRENT_USER" + KeyPath(L"Demo"));
  page->OpenLocation(kHkeyCurrentUser, L"\\", L"", rb64Bit, false, false);
  page->aKeyCopyToClipboard.Execute();
  EXPECT_EQ(platform::win::GetClipboardText(), L"HKEY_CURRENT_USER\\");
}

TEST_F(BrowserKeyCommands, ExportingWritesTheKeyWithItsSubtreeToTheChosenFile) {
  WriteString(HKEY_CURRENT_USER, User(L"Demo"), L"Name", L"Hello");
  WriteDword(HKEY_CURRENT_USER, User(L"Demo\\Sub"), L"n", 255);
  Open(L"Demo");
  const std::wstring file = temp.File(L"demo.reg");
  prompts.fileAnswers = {std::nullopt};
  page->aKeyExport.Execute();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].kind, testsupport::AskedPrompt::Kind::SaveFile);
  EXPECT_EQ(prompts.asked[0].caption, L"Export registry keys as");
  EXPECT_FALSE(TempFolder::Exists(file));

  TempFolder::WriteFile(file, "old contents");  // replaced
  prompts.fileAnswers = {file};
  page->aKeyExport.Execute();
  const std::string bytes = TempFolder::ReadFile(file);
  ASSERT_GE(bytes.size(), 2u);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
  const std::wstring key = L"[HKEY_CURRENT_USER\\" + User(L"Demo") + L"]\r\n";
  EXPECT_EQ(text, L"Windows Registry Editor Version 5.00\r\n\r\n" + key + L"\"Name\"=\"Hello\"\r\n\r\n" +
                      L"[HKEY_CURRENT_USER\\" + User(L"Demo\\Sub") + L"]\r\n\"n\"=dword:000000ff\r\n\r\n");
  EXPECT_TRUE(prompts.Errors().empty());
  EXPECT_EQ(Records().Count(), 0);

  // A file that cannot be created raises, for the application's error box.
  prompts.fileAnswers = {temp.File(L"no such folder\\demo.reg")};
  EXPECT_ANY_THROW(page->aKeyExport.Execute());
}

TEST_F(BrowserKeyCommands, AnExportThatLeftSomethingOutSaysWhat) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\Hidden"));
  SetKeyDacl(HKEY_CURRENT_USER, User(L"Demo\\Hidden"), L"D:P(A;;WD;;;WD)");
  Open(L"Demo");
  prompts.fileAnswers = {temp.File(L"demo.reg")};
  page->aKeyExport.Execute();
  EXPECT_TRUE(TempFolder::Exists(temp.File(L"demo.reg")));
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[1].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_NE(prompts.asked[1].text.find(L"Hidden"), std::wstring::npos);
  SetKeyDacl(HKEY_CURRENT_USER, User(L"Demo\\Hidden"), L"D:P(A;;KA;;;WD)");
}

TEST_F(BrowserKeyCommands, PermissionsShowTheEditorForTheLocationEvenInReadOnlyMode) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo"));
  Open(L"Demo");
  page->SetReadOnly(true);
  ASSERT_TRUE(page->aKeySecurity.Enabled());
  testsupport::ScopedDialogCanceller canceller;
  ASSERT_TRUE(canceller.Started());
  EXPECT_TRUE(page->aKeySecurity.Execute());
  EXPECT_TRUE(canceller.Seen());
  EXPECT_EQ(Records().Count(), 0);
}

TEST_F(BrowserKeyCommands, SearchAndComparisonHandTheFocusedKeyOnAlsoForARoot) {
  struct Request {
    TFrameRegistryBrowser* sender;
    TRootKey root;
    std::wstring keyPath;
    TRegistryBitness bitness;
  };
  std::vector<Request> searches, comparisons;
  page->OnSearch = [&](TFrameRegistryBrowser& sender, TRootKey root, const std::wstring& keyPath,
                       TRegistryBitness bitness) { searches.push_back({&sender, root, keyPath, bitness}); };
  page->OnCompareSnapshot = [&](TFrameRegistryBrowser& sender, TRootKey root, const std::wstring& keyPath,
                                TRegistryBitness bitness) { comparisons.push_back({&sender, root, keyPath, bitness}); };
  MakeKey(HKEY_CURRENT_USER, User(L"Demo"));
  Open(L"Demo");
  page->aKeySearch.Execute();
  page->aKeyCompareSnapshot.Execute();
  page->OpenLocation(kHkeyCurrentUser, L"\\", L"", rb64Bit, false, false);
  page->aKeySearch.Execute();
  page->aKeyCompareSnapshot.Execute();
  ASSERT_EQ(searches.size(), 2u);
  ASSERT_EQ(comparisons.size(), 2u);
  EXPECT_EQ(searches[0].sender, page.get());
  EXPECT_EQ(searches[0].root, kHkeyCurrentUser);
  EXPECT_EQ(searches[0].keyPath, KeyPath(L"Demo"));
  EXPECT_EQ(searches[0].bitness, rb64Bit);
  EXPECT_EQ(comparisons[0].keyPath, User(L"Demo"));
  EXPECT_EQ(searches[1].keyPath, L"\\");
  EXPECT_EQ(comparisons[1].keyPath, L"");
  EXPECT_EQ(comparisons[1].root, kHkeyCurrentUser);
}

// Keys in the tree ---------------------------------------------------------------------------------------

TEST_F(BrowserKeyCommands, TreeKeysRunTheirActionsOnlyWhileTheyAreEnabled) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo"));
  Open(L"Demo");
  const HWND tree = page->vstPath.Handle();
  auto press = [&](WORD key) {
    ::SendMessageW(tree, WM_KEYDOWN, key, 0);
    ::SendMessageW(tree, WM_KEYUP, key, 0xC0000001);
  };
  struct Case {
    WORD key;
    testsupport::AskedPrompt::Kind kind;
    const wchar_t* caption;
  };
  for (const Case& c : {Case{VK_INSERT, testsupport::AskedPrompt::Kind::InputQuery, L"Enter new key name"},
                        Case{VK_DELETE, testsupport::AskedPrompt::Kind::MessageBox, L"Delete KEY"},
                        Case{VK_F2, testsupport::AskedPrompt::Kind::InputQuery, L"Key name"}}) {
    prompts.asked.clear();
    prompts.inputAnswers = {std::nullopt};
    prompts.messageAnswers = {IDNO};
    press(c.key);
    ASSERT_EQ(prompts.asked.size(), 1u) << c.key;
    EXPECT_EQ(prompts.asked[0].kind, c.kind);
    EXPECT_EQ(prompts.asked[0].caption, c.caption);
  }
  // A release whose press went elsewhere does nothing; read-only mode disables the keys with their actions.
  prompts.asked.clear();
  prompts.inputAnswers.clear();
  prompts.messageAnswers.clear();
  ::SendMessageW(tree, WM_KEYUP, VK_INSERT, 0xC0000001);
  page->SetReadOnly(true);
  for (WORD key : {VK_INSERT, VK_DELETE, VK_F2}) press(key);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Demo")));
}

TEST_F(BrowserKeyCommands, F5InTheTreeRefreshesTheFocusedNode) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\first"));
  Open(L"Demo");
  TreeNode* demo = page->vstPath.Selected();
  demo->Expand();
  ASSERT_EQ(demo->Children().size(), 1u);
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\second"));
  page->vstPath.SetFocus();
  ::SendMessageW(page->vstPath.Handle(), WM_KEYDOWN, VK_F5, 0);
  ::SendMessageW(page->vstPath.Handle(), WM_KEYUP, VK_F5, 0xC0000001);
  EXPECT_EQ(ChildNames(*demo), (std::vector<std::wstring>{L"first", L"second"}));
}

// Drag and drop ------------------------------------------------------------------------------------------

TEST_F(BrowserKeyCommands, DropsCopyWithCtrlMoveWithoutAndRefuseTheirOwnSource) {
  enum class From { Value, Key };
  struct Case {
    const char* what;
    From from;
    const wchar_t* target;  // below the case's key; nullptr: the HKEY_CURRENT_USER root node
    bool ctrl;
    bool dropped;
    // What holds the value v afterwards, below the case's key.
    std::vector<const wchar_t*> valueAt;
    std::vector<const wchar_t*> valueNotAt;
  };
  const Case cases[] = {
      {"value copied to another key", From::Value, L"B", true, true, {L"A", L"B"}, {}},
      {"value moved to another key", From::Value, L"B", false, true, {L"B"}, {L"A"}},
      {"value moved into a subkey", From::Value, L"A\\Sub", false, true, {L"A\\Sub"}, {L"A"}},
      {"value moved onto its own key", From::Value, L"A", false, false, {L"A"}, {}},
      {"value copied onto its own key", From::Value, L"A", true, false, {L"A"}, {}},
      {"value onto a root", From::Value, nullptr, false, false, {L"A"}, {}},
      {"key copied to another key", From::Key, L"B", true, true, {L"A", L"B\\A"}, {}},
      {"key moved to another key", From::Key, L"B", false, true, {L"B\\A"}, {L"A"}},
      {"key moved onto itself", From::Key, L"A", false, false, {L"A"}, {L"A\\A"}},
      {"key moved into its own subtree", From::Key, L"A\\Sub", false, false, {L"A"}, {L"A\\Sub\\A"}},
      {"key copied into its own subtree", From::Key, L"A\\Sub", true, false, {L"A"}, {L"A\\Sub\\A"}},
      {"key moved onto its own parent", From::Key, L"", false, false, {L"A"}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring base = L"case" + std::to_wstring(n++);
    auto below = [&](const std::wstring& path) { return path.empty() ? base : base + L"\\" + path; };
    WriteString(HKEY_CURRENT_USER, User(below(L"A")), L"v", L"text");
    MakeKey(HKEY_CURRENT_USER, User(below(L"A\\Sub")));
    MakeKey(HKEY_CURRENT_USER, User(below(L"B")));
    Open(below(L"A"));
    platform::win::Window* source = &page->vstPath;
    if (c.from == From::Value) {
      SelectValueRow(L"v");
      source = &page->lvValues;
    }
    TreeNode* target = c.target ? NodeOf(below(c.target)) : RootNode(L"HKEY_CURRENT_USER");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(page->DropOnNode(*source, target, c.ctrl), c.dropped);
    for (const wchar_t* at : c.valueAt) EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(below(at)), L"v")) << at;
    for (const wchar_t* at : c.valueNotAt) EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, User(below(at)), L"v")) << at;
    if (c.from == From::Value && c.dropped) {
      // A copied value stays in the shown list; a moved one leaves it with the reload.
      bool listed = false;
      for (const auto& item : page->lvValues.Items())
        if (auto* row = dynamic_cast<TRegistryValueListItem*>(item.get()); row && row->FValueName == L"v")
          listed = true;
      EXPECT_EQ(listed, c.ctrl);
    }
    if (c.from == From::Key && c.dropped) {
      // The dropped key is shown below its target.
      EXPECT_EQ(page->FKeyPath, Recorded(below(L"B\\A")));
      ASSERT_NE(Focused(), nullptr);
      EXPECT_EQ(Focused()->KeyPath, KeyPath(below(L"B\\A")));
    }
  }
  // Drops are never recorded.
  EXPECT_EQ(Records().Count(), 0);
}

TEST_F(BrowserKeyCommands, TheKeyADragStartsOnIsTheOneDropped) {
  MakeKey(HKEY_CURRENT_USER, User(L"Selected"));
  MakeKey(HKEY_CURRENT_USER, User(L"Pressed"));
  MakeKey(HKEY_CURRENT_USER, User(L"Target"));
  Open(L"Selected");
  TreeNode* pressed = NodeOf(L"Pressed");
  ASSERT_NE(pressed, nullptr);
  // The tree's own drag detection reports the node the button went down on.
  const HWND tree = page->vstPath.Handle();
  NMTREEVIEWW begin{};
  begin.hdr = {tree, static_cast<UINT_PTR>(::GetDlgCtrlID(tree)), static_cast<UINT>(TVN_BEGINDRAGW)};
  begin.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
  begin.itemNew.hItem = pressed->Handle();
  begin.itemNew.lParam = reinterpret_cast<LPARAM>(pressed);
  ::SendMessageW(::GetParent(tree), WM_NOTIFY, begin.hdr.idFrom, reinterpret_cast<LPARAM>(&begin));
  EXPECT_TRUE(page->DropOnNode(page->vstPath, NodeOf(L"Target"), false));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Target\\Pressed")));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Pressed")));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Selected")));
}

TEST_F(BrowserKeyCommands, TheTreeTakesADropOnTheNodeUnderThePointAndNoneBesideTheNodes) {
  WriteString(HKEY_CURRENT_USER, User(L"A"), L"v", L"text");
  MakeKey(HKEY_CURRENT_USER, User(L"B"));
  Open(L"A");
  SelectValueRow(L"v");
  TreeNode* b = NodeOf(L"B");
  ASSERT_NE(b, nullptr);
  b->MakeVisible();
  RECT rect{};
  ASSERT_TRUE(TreeView_GetItemRect(page->vstPath.Handle(), b->Handle(), &rect, TRUE));
  const POINT onB{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  // Nothing under the mouse: refused.
  EXPECT_FALSE(platform::win::DragDrop::Drop(page->lvValues, page->vstPath, POINT{-10, -10}));
  // Without Ctrl the value moves, and the list is reloaded without it.
  EXPECT_TRUE(platform::win::DragDrop::Drop(page->lvValues, page->vstPath, onB));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"B"), L"v"));
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, User(L"A"), L"v"));
  for (const auto& item : page->lvValues.Items())
    if (auto* row = dynamic_cast<TRegistryValueListItem*>(item.get())) {
      EXPECT_NE(row->FValueName, L"v");
    }
}

}  // namespace
