// The browser page's key commands on scratch keys of Wine's registry: what each asks, what it changes, what it
// records in the change log (nothing when cancelled or failed), the key tree's keys, drops onto the tree, and the
// nodes of keys that other programs deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/win/Clipboard.h"
#include "platform/win/DragDrop.h"
#include "platform/win/WinUtil.h"
#include "registry/RegistryLinks.h"
#include "store/Korvalith.ChangeLog.h"
#include "support/ConcurrentChange.h"
#include "support/DialogCanceller.h"
#include "support/MenuProbe.h"
#include "support/MessagePump.h"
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
  // The middle of a key's name in the tree, which shows it.
  POINT Centre(const std::wstring& below) {
    TreeNode* node = NodeOf(below);
    EXPECT_TRUE(node && node->InView()) << testsupport::ScriptedPrompts::Narrow(below);
    RECT rect{};
    if (node) TreeView_GetItemRect(page->vstPath.Handle(), node->Handle(), &rect, TRUE);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  // A drag with the mouse in the key tree: the button goes down at pressed, the mouse moves to rest and stays
  // there for restMs, then moves to release, where the button comes up.
  void Drag(POINT pressed, POINT rest, UINT restMs, POINT release) {
    static HWND tree = nullptr;
    static POINT releaseAt{};
    tree = page->vstPath.Handle();
    releaseAt = release;
    auto at = [](POINT p) { return MAKELPARAM(p.x, p.y); };
    // The pointer itself goes along: the system reports where it really is while the mouse rests.
    auto pointTo = [](POINT client) {
      ::ClientToScreen(tree, &client);
      ::SetCursorPos(client.x, client.y);
    };
    pointTo(rest);
    ::PostMessageW(tree, WM_MOUSEMOVE, MK_LBUTTON, at({pressed.x, pressed.y + 10}));  // the control's drag start
    ::PostMessageW(tree, WM_MOUSEMOVE, MK_LBUTTON, at(rest));
    const UINT_PTR timer = ::SetTimer(nullptr, 0, restMs, [](HWND, UINT, UINT_PTR id, DWORD) {
      ::KillTimer(nullptr, id);
      POINT screen = releaseAt;
      ::ClientToScreen(tree, &screen);
      ::SetCursorPos(screen.x, screen.y);
      ::PostMessageW(tree, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(releaseAt.x, releaseAt.y));
      ::PostMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(releaseAt.x, releaseAt.y));
    });
    BYTE keys[256]{};
    ::GetKeyboardState(keys);
    keys[VK_LBUTTON] = 0x80;
    ::SetKeyboardState(keys);
    ::SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at(pressed));
    keys[VK_LBUTTON] = 0;
    ::SetKeyboardState(keys);
    ::KillTimer(nullptr, timer);
  }
  // The text of a string value below the scratch key; empty when it cannot be read.
  std::wstring Text(const std::wstring& below, const wchar_t* name) const {
    DWORD type = 0;
    std::string data;
    if (!ReadValue(HKEY_CURRENT_USER, User(below), name, type, data)) return {};
    return std::wstring(reinterpret_cast<const wchar_t*>(data.data()));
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

TEST_F(BrowserKeyCommands, AddingAKeyThatExistsIsRefusedNamingIt) {
  MakeKey(HKEY_CURRENT_USER, User(L"There"));
  WriteString(HKEY_CURRENT_USER, User(L"There"), L"kept", L"x");
  Open();
  prompts.inputAnswers = {L"there"};
  page->aKeyCreate.Execute();
  EXPECT_EQ(prompts.Errors(),
            std::vector<std::wstring>{L"Unable to create the registry key: a key named \"there\" exists already."});
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"There"), L"kept"));
  EXPECT_EQ(page->FKeyPath, KeyPath());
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
  // The whole path: the name alone does not tell which key would go.
  EXPECT_EQ(prompts.asked[0].text,
            L"Are you sure you want to delete the key \"HKEY_CURRENT_USER\\" + User(L"Demo") + L"\"?");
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

// A key of thousands of subkeys takes a while to delete: meanwhile its node says so and how far it has got, shows no
// expand button, takes no key command, and the window answers.
TEST_F(BrowserKeyCommands, ADeletionThatTakesAWhileShowsHowFarItHasGotAndTheWindowAnswers) {
  constexpr int kSubKeys = 3000;
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(L"\\" + User(L"Big"), true));
    for (int i = 0; i < kSubKeys; ++i) ASSERT_TRUE(registry.CreateKey(L"K" + std::to_wstring(i)));
  }
  Open(L"Big");
  ASSERT_TRUE(page->vstPath.Selected()->HasChildren());
  // What a user sees meanwhile, asked from another thread as the system asks a window: the focused node's caption,
  // the state of the Rename button, and how long the window takes to answer.
  const HWND tree = page->vstPath.Handle(), window = ::GetAncestor(page->Handle(), GA_ROOT);
  std::vector<std::wstring> captions;
  bool renameOffWhileDeleting = false, subKeysWhileDeleting = false;
  DWORD slowest = 0;
  std::atomic<bool> stop{false}, stopped{false};
  std::thread observer([&] {
    for (; !stop; ::Sleep(20)) {
      DWORD_PTR answer = 0;
      const DWORD asked = ::GetTickCount();
      ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
      slowest = std::max(slowest, ::GetTickCount() - asked);
      ::SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_NORMAL, 10000, &answer);
      wchar_t text[256]{};
      TVITEMW item{};
      item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_CHILDREN;
      item.hItem = reinterpret_cast<HTREEITEM>(answer);
      item.pszText = text;
      item.cchTextMax = 255;
      if (item.hItem &&
          ::SendMessageTimeoutW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item), SMTO_NORMAL, 10000, &answer) &&
          answer && std::wstring_view(text).find(L"(deleting: ") != std::wstring_view::npos) {
        if (captions.empty() || captions.back() != text) captions.emplace_back(text);
        if (!page->toolbarKeys.ButtonEnabled(page->aKeyRename)) renameOffWhileDeleting = true;
        if (item.cChildren) subKeysWhileDeleting = true;
      }
    }
    stopped = true;
  });
  prompts.messageAnswers = {IDYES};
  page->aKeyDelete.Execute();
  stop = true;
  EXPECT_TRUE(testsupport::PumpUntil([&] { return stopped.load(); }));  // it may be asking the window
  observer.join();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Big")));
  EXPECT_EQ(page->FKeyPath, KeyPath());
  ExpectOneRecord(rceKeyDeleted, Recorded(L"Big"));
  // Seen at least once on the way, counting the keys deleted of the keys found.
  const std::wstring all = L" of " + std::to_wstring(kSubKeys + 1) + L" keys)";
  EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [&](const std::wstring& caption) {
    const size_t at = caption.find(all);
    if (caption.rfind(L"Big (deleting: ", 0) != 0 || at == std::wstring::npos) return false;
    const int deleted = std::stoi(caption.substr(15, at - 15));
    return deleted > 0 && deleted < kSubKeys;
  })) << testsupport::ScriptedPrompts::Narrow(captions.empty() ? L"nothing seen" : captions.back());
  EXPECT_TRUE(renameOffWhileDeleting);
  EXPECT_FALSE(subKeysWhileDeleting);
  EXPECT_LT(slowest, 1000u);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_TRUE(page->aKeyRename.Enabled()) << "the key shown now takes commands";
}

TEST_F(BrowserKeyCommands, AKeyThatCannotBeDeletedShowsTheErrorWithoutARecord) {
  MakeKey(HKEY_CURRENT_USER, User(L"Locked\\Inner"));
  // Everybody may read the key and change its permissions, nobody may delete it.
  SetKeyDacl(HKEY_CURRENT_USER, User(L"Locked"), L"D:P(D;;SD;;;WD)(A;;KRWD;;;WD)");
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

TEST_F(BrowserKeyCommands, RenamingOrDuplicatingOntoAnotherKeyIsRefusedNamingIt) {
  WriteString(HKEY_CURRENT_USER, User(L"Demo"), L"same", L"from demo");
  WriteString(HKEY_CURRENT_USER, User(L"Other"), L"same", L"from other");
  Open(L"Demo");
  prompts.inputAnswers = {L"Other", L"other"};
  page->aKeyRename.Execute();
  page->aKeyDuplicate.Execute();
  EXPECT_EQ(prompts.Errors(),
            (std::vector<std::wstring>{L"Unable to rename the registry key: a key named \"Other\" exists already.",
                                       L"Unable to duplicate the registry key: a key named \"other\" exists already."}));
  EXPECT_EQ(Text(L"Other", L"same"), L"from other");
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Demo"), L"same"));
  EXPECT_EQ(page->FKeyPath, KeyPath(L"Demo"));
  EXPECT_EQ(Records().Count(), 0);
}

TEST_F(BrowserKeyCommands, ARenameThatIsCancelledOrNamesTheKeyItselfKeepsTheKeyWithoutARecord) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\Sub"));
  WriteString(HKEY_CURRENT_USER, User(L"Demo"), L"v", L"text");
  Open(L"Demo");
  for (const std::optional<std::wstring>& answer :
       {std::optional<std::wstring>(), std::optional<std::wstring>(L"Demo"), std::optional<std::wstring>(L"")}) {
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

// Key names ignore case, so a new case is the key itself: the rename goes through a name of its own and leaves
// the whole key under the new case; a duplicate under the key's own name in any case is refused as a taken name.
TEST_F(BrowserKeyCommands, ARenameByCaseOnlyRenamesTheWholeKeyAndADuplicateUnderItsOwnNameIsRefused) {
  MakeKey(HKEY_CURRENT_USER, User(L"Delta\\Sub"));
  WriteString(HKEY_CURRENT_USER, User(L"Delta"), L"v", L"text");
  WriteString(HKEY_CURRENT_USER, User(L"Delta\\Sub"), L"w", L"deeper");
  Open(L"Delta");
  prompts.inputAnswers = {L"Delta", L"DELTA"};
  page->aKeyDuplicate.Execute();
  page->aKeyDuplicate.Execute();
  EXPECT_EQ(prompts.Errors(), (std::vector<std::wstring>{
                                  L"Unable to duplicate the registry key: a key named \"Delta\" exists already.",
                                  L"Unable to duplicate the registry key: a key named \"DELTA\" exists already."}));
  EXPECT_EQ(Records().Count(), 0);

  prompts.inputAnswers = {L"DELTA"};
  page->aKeyRename.Execute();
  HKEY scratch = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserPath().c_str(), 0, KEY_READ, &scratch), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (DWORD i = 0, length = 256;
       RegEnumKeyExW(scratch, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i, length = 256)
    names.push_back(name);
  RegCloseKey(scratch);
  EXPECT_EQ(names, std::vector<std::wstring>{L"DELTA"}) << "no temporary key is left";
  EXPECT_EQ(Text(L"DELTA", L"v"), L"text");
  EXPECT_EQ(Text(L"DELTA\\Sub", L"w"), L"deeper");
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyName, L"DELTA");
  EXPECT_EQ(page->FKeyPath, KeyPath(L"DELTA"));
  ExpectOneRecord(rceKeyRenamed, Recorded(L"DELTA"), Recorded(L"Delta"));
}

TEST_F(BrowserKeyCommands, ARenameWhoseCopyWasNotWrittenKeepsTheSourceWithoutARecord) {
  WriteString(HKEY_CURRENT_USER, User(L"Demo"), L"v", L"text");
  Open(L"Demo");
  // Longer than the registry takes for a key name: the copy under it cannot be made.
  prompts.inputAnswers = {std::wstring(300, L'n')};
  page->aKeyRename.Execute();
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Demo"), L"v"));
  EXPECT_EQ(page->FKeyPath, KeyPath(L"Demo"));
  EXPECT_EQ(Records().Count(), 0);
  EXPECT_TRUE(prompts.Errors().empty());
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

// The tree's menu opens as the user asks for it: a right click opens it where the click was, on the key clicked,
// and the Menu key or Shift+F10 below the focused key; it offers the key commands with their enabling.
TEST_F(BrowserKeyCommands, TheTreesMenuOpensOnTheKeyClickedOrFocused) {
  MakeKey(HKEY_CURRENT_USER, User(L"A"));
  MakeKey(HKEY_CURRENT_USER, User(L"B"));
  Open(L"A");
  const HWND tree = page->vstPath.Handle();
  auto itemRect = [&](TreeNode* node) {
    RECT rect{};
    EXPECT_TRUE(TreeView_GetItemRect(tree, node->Handle(), &rect, TRUE));
    ::MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  const std::vector<std::wstring> keyCommands{
      L"Add key...",     L"Duplicate key...",       L"Rename key...", L"Delete key...",   L"-",
      L"Find in key...", L"Compare to snapshot...", L"Export key...", L"Permissions...", L"-",
      L"Copy key path to clipboard", L"-", L"Refresh"};

  TreeNode* b = NodeOf(L"B");
  const RECT onB = itemRect(b);
  const POINT click{onB.left + 5, (onB.top + onB.bottom) / 2};
  POINT client = click;
  ::ScreenToClient(tree, &client);
  const testsupport::ShownMenu clicked = testsupport::CaptureShownMenu([&] {
    // The button comes up at once, as for a click that does not drag.
    ::PostMessageW(tree, WM_RBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    ::SendMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(client.x, client.y));
  });
  ASSERT_TRUE(clicked.shown) << "a right click opens the menu";
  EXPECT_EQ(clicked.Captions(), keyCommands);
  for (const auto& item : clicked.items) EXPECT_TRUE(item.separator || item.enabled);
  EXPECT_EQ(clicked.rect.left, click.x);
  EXPECT_EQ(clicked.rect.top, click.y);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyName, L"B") << "the menu acts on the key clicked";
  EXPECT_EQ(itemRect(b).top, onB.top) << "the click did not scroll the key away";

  // From the keyboard: below the focused key, never at the tree's corner.
  const RECT focused = itemRect(page->vstPath.Selected());
  // What the system posts when the Menu key comes up.
  const auto menuKeyUp = [&] {
    ::PostMessageW(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(-1, -1));
  };
  const testsupport::ShownMenu menuKey = testsupport::CaptureShownMenu(menuKeyUp);
  ASSERT_TRUE(menuKey.shown) << "the Menu key opens the menu";
  EXPECT_EQ(menuKey.rect.left, focused.left);
  EXPECT_EQ(menuKey.rect.top, focused.bottom);

  BYTE keys[256]{};
  ::GetKeyboardState(keys);
  const BYTE shift = keys[VK_SHIFT];
  keys[VK_SHIFT] = 0x80;
  ::SetKeyboardState(keys);
  const testsupport::ShownMenu shiftF10 =
      testsupport::CaptureShownMenu([&] { ::SendMessageW(tree, WM_SYSKEYDOWN, VK_F10, 0x00440001); });
  keys[VK_SHIFT] = shift;
  ::SetKeyboardState(keys);
  ASSERT_TRUE(shiftF10.shown) << "Shift+F10 opens the menu";
  EXPECT_EQ(shiftF10.rect.top, focused.bottom);

  // In read-only mode the commands that write are offered disabled.
  page->SetReadOnly(true);
  const testsupport::ShownMenu readOnly = testsupport::CaptureShownMenu(menuKeyUp);
  for (const wchar_t* writes : {L"Add key...", L"Duplicate key...", L"Rename key...", L"Delete key..."})
    EXPECT_FALSE(readOnly.Find(writes)->enabled) << testsupport::ScriptedPrompts::Narrow(writes);
  EXPECT_TRUE(readOnly.Find(L"Export key...")->enabled);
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

  // A key that had no subkeys when it was first asked gets its button once one was made elsewhere.
  MakeKey(HKEY_CURRENT_USER, User(L"Bare"));
  Open(L"Bare");
  TreeNode* bare = page->vstPath.Selected();
  ASSERT_FALSE(bare->HasChildren());
  MakeKey(HKEY_CURRENT_USER, User(L"Bare\\Made elsewhere"));
  page->vstPath.SetFocus();
  ::SendMessageW(page->vstPath.Handle(), WM_KEYDOWN, VK_F5, 0);
  ::SendMessageW(page->vstPath.Handle(), WM_KEYUP, VK_F5, 0xC0000001);
  EXPECT_TRUE(bare->HasChildren());
  bare->Expand();
  EXPECT_EQ(ChildNames(*bare), std::vector<std::wstring>{L"Made elsewhere"});
}

// Another program adds a subkey to the shown key while a value row is selected: the monitor reads the values
// again, with that row still selected, but the keyboard stays in the key tree, so that F5 pressed there refreshes
// the key (and does not reload the values instead).
TEST_F(BrowserKeyCommands, AChangeMadeElsewhereLeavesTheKeysInTheTreeForF5) {
  WriteString(HKEY_CURRENT_USER, User(L"Bare"), L"Shown", L"1");
  Open(L"Bare");
  TreeNode* bare = page->vstPath.Selected();
  ASSERT_FALSE(bare->HasChildren());
  SelectValueRow(L"Shown");
  page->vstPath.SetFocus();
  page->lvValues.AddItem(L"marker");  // a row that the monitor's reload of the list removes
  Sleep(150);                         // the monitor registers on its own thread
  MakeKey(HKEY_CURRENT_USER, User(L"Bare\\Made elsewhere"));
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] {
        return std::none_of(page->lvValues.Items().begin(), page->lvValues.Items().end(),
                            [](const auto& item) { return item->caption == L"marker"; });
      },
      5000));
  ASSERT_NE(page->lvValues.Selected(), nullptr);
  EXPECT_EQ(page->lvValues.Selected()->caption, L"Shown");
  EXPECT_TRUE(page->vstPath.Focused());

  // F5 goes where the user's key goes: to the control with the focus, through the window's shortcuts.
  const HWND focus = ::GetFocus();
  ::PostMessageW(focus, WM_KEYDOWN, VK_F5, 0);
  ::PostMessageW(focus, WM_KEYUP, VK_F5, 0xC0000001);
  platform::win::Application::Instance().ProcessMessages();
  EXPECT_TRUE(bare->HasChildren());
  bare->Expand();
  EXPECT_EQ(ChildNames(*bare), std::vector<std::wstring>{L"Made elsewhere"});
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
      // A key that moved away leaves no node behind to act on; a copied one keeps its node.
      EXPECT_EQ(page->LoadedNodeOf(kHkeyCurrentUser, KeyPath(below(L"A"))) != nullptr, c.ctrl);
    }
  }
  // Drops are never recorded.
  EXPECT_EQ(Records().Count(), 0);
}

// Keys that hold registry links, one to a key elsewhere and two to the key itself, as programs that hide keys make
// them: each key command acts on the links as links. Nothing behind a link is deleted, changed or copied; a moved
// or copied key holds links again, the loop's leading to the same key in its new place after a move and to the
// source after a copy.
TEST_F(BrowserKeyCommands, KeyCommandsActOnLinksAsLinksAndNeverThroughThem) {
  const std::wstring base = [&] {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserPath().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    std::wstring name = RegistryKeyObjectName(key);
    RegCloseKey(key);
    return name;
  }();
  WriteString(HKEY_CURRENT_USER, User(L"Victim\\Deep\\Deeper"), L"v", L"deep");
  const auto linkTarget = [&](const std::wstring& below) {
    return RegistryLinkTarget(HKEY_CURRENT_USER, User(below), 0);
  };
  enum class Command { Delete, Rename, Duplicate, Drop, CtrlDrop };
  const struct {
    const char* what;
    Command command;
    const wchar_t* result;  // where the key is afterwards; nullptr: nowhere
    bool sourceStays;
    const wchar_t* loopTarget;  // where the result's loop links lead
  } cases[] = {
      {"deleted", Command::Delete, nullptr, false, nullptr},
      {"renamed", Command::Rename, L"Renamed", false, L"Renamed"},
      {"duplicated", Command::Duplicate, L"Renamed", true, L"Src"},
      {"dropped", Command::Drop, L"B\\Src", false, L"B\\Src"},
      {"dropped with Ctrl", Command::CtrlDrop, L"B\\Src", true, L"Src"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteString(HKEY_CURRENT_USER, User(L"Src"), L"s", L"source");
    MakeKey(HKEY_CURRENT_USER, User(L"B"));
    const testsupport::RegistryLink link(HKEY_CURRENT_USER, User(L"Src\\Link"), base + L"\\Victim\\Deep");
    const testsupport::RegistryLink loop0(HKEY_CURRENT_USER, User(L"Src\\L0"), base + L"\\Src");
    const testsupport::RegistryLink loop1(HKEY_CURRENT_USER, User(L"Src\\L1"), base + L"\\Src");
    Open(L"Src");
    prompts.asked.clear();
    switch (c.command) {
      case Command::Delete:
        prompts.messageAnswers = {IDYES};
        page->aKeyDelete.Execute();
        break;
      case Command::Rename:
      case Command::Duplicate:
        prompts.inputAnswers = {L"Renamed"};
        (c.command == Command::Rename ? page->aKeyRename : page->aKeyDuplicate).Execute();
        break;
      case Command::Drop:
      case Command::CtrlDrop:
        EXPECT_TRUE(page->DropOnNode(page->vstPath, NodeOf(L"B"), c.command == Command::CtrlDrop));
        break;
    }
    EXPECT_TRUE(prompts.Errors().empty());
    EXPECT_EQ(Text(L"Victim\\Deep\\Deeper", L"v"), L"deep");
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, User(L"Src")), c.sourceStays);
    if (c.result) {
      const std::wstring result = c.result;
      EXPECT_EQ(Text(result, L"s"), L"source");
      EXPECT_EQ(linkTarget(result + L"\\Link"), base + L"\\Victim\\Deep");
      EXPECT_EQ(linkTarget(result + L"\\L0"), base + L"\\" + c.loopTarget);
      EXPECT_EQ(linkTarget(result + L"\\L1"), base + L"\\" + c.loopTarget);
      EXPECT_TRUE(TRegistry().DeleteKey(L"\\" + User(result)));
    }
    TRegistry().DeleteKey(L"\\" + User(L"Src"));
    TRegistry().DeleteKey(L"\\" + User(L"B"));
  }
  EXPECT_EQ(Text(L"Victim\\Deep\\Deeper", L"v"), L"deep");
}

// Another program writes into a key while it is being moved by a drop or renamed: the key stays where it was
// with what was written, and the user is told which key changed and what was kept. The copy made of it stays and
// is shown beside it; only a rename by letter case, which goes through a name of its own, takes that copy away
// again, unless the change came while the key was being deleted after its copy: then the key that changed stays
// with the keys above it, and the rest of the key is only in the copy, which stays. A rename that did not happen
// is not recorded.
TEST_F(BrowserKeyCommands, AKeyThatChangesWhileItIsMovedOrRenamedIsKeptAndTheUserIsTold) {
  const std::wstring changed = L"\"HKEY_CURRENT_USER\\" + User(L"A\\K1005") + L"\"";
  const std::wstring source = L"\"HKEY_CURRENT_USER\\" + User(L"A") + L"\"";
  const auto kept = [&](const wchar_t* copy) {
    return changed + L" changed while " + source + L" was being copied to \"HKEY_CURRENT_USER\\" + User(copy) +
           L"\", so " + source + L" was kept where it is; the copy may lack that change.";
  };
  const auto keptWhileDeleted = [&](const wchar_t* copy) {
    return changed + L" changed while " + source + L" was being moved to \"HKEY_CURRENT_USER\\" + User(copy) +
           L"\", so it was kept where it is with the keys above it; the copy may lack that change.";
  };
  const std::wstring byCase = L"A.rename-" + std::to_wstring(::GetCurrentProcessId()) + L"-0";
  const struct {
    const char* what;
    const wchar_t* rename;  // the name answered; nullptr: the key is dropped onto B
    bool whileDeleted;      // the change comes while the source is being deleted, not while it is being copied
    std::wstring copy;      // where the copy is made, below the scratch key
    bool copyStays;
    std::wstring error;
  } cases[] = {
      {"moved by a drop", nullptr, false, L"B\\A", true, L"Unable to move the registry key: " + kept(L"B\\A")},
      {"renamed", L"Renamed", false, L"Renamed", true, L"Unable to rename the registry key: " + kept(L"Renamed")},
      {"renamed by letter case", L"a", false, byCase, false,
       L"Unable to rename the registry key: " + changed + L" changed while the key was being renamed, so the key " +
           L"was kept as it is."},
      {"moved by a drop, changed while deleted", nullptr, true, L"B\\A", true,
       L"Unable to move the registry key: " + keptWhileDeleted(L"B\\A")},
      {"renamed, changed while deleted", L"Renamed", true, L"Renamed", true,
       L"Unable to rename the registry key: " + keptWhileDeleted(L"Renamed")},
      {"renamed by letter case, changed while deleted", L"a", true, byCase, true,
       L"Unable to rename the registry key: " + changed + L" changed while the key was being renamed, so it was " +
           L"kept with the keys above it; the rest of the key is \"HKEY_CURRENT_USER\\" + User(byCase) + L"\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Large enough that the change comes while the rest is still being copied or deleted.
    for (int i = 0; i < 800; ++i) MakeKey(HKEY_CURRENT_USER, User(L"A\\K" + std::to_wstring(1000 + i)));
    MakeKey(HKEY_CURRENT_USER, User(L"B"));
    Open(L"A");
    prompts.asked.clear();
    {
      // The source is deleted from its last key on.
      const testsupport::ChangeWhen meanwhile(
          [&] {
            return c.whileDeleted ? !KeyExists(HKEY_CURRENT_USER, User(L"A\\K1799"))
                                  : KeyExists(HKEY_CURRENT_USER, User(c.copy + L"\\K1400"));
          },
          [&] { WriteString(HKEY_CURRENT_USER, User(L"A\\K1005"), L"v", L"written meanwhile"); });
      if (c.rename) {
        prompts.inputAnswers = {std::wstring(c.rename)};
        page->aKeyRename.Execute();
      } else {
        EXPECT_TRUE(page->DropOnNode(page->vstPath, NodeOf(L"B"), false));
      }
      ASSERT_TRUE(meanwhile.Done());
    }
    EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{c.error});
    EXPECT_EQ(Text(L"A\\K1005", L"v"), L"written meanwhile");
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, User(c.copy + L"\\K1799")), c.copyStays);
    // The drop shows the copy, a rename the key that stayed; the tree holds what the registry holds.
    EXPECT_EQ(page->FKeyPath, c.rename ? KeyPath(L"A") : Recorded(c.copy));
    EXPECT_NE(page->LoadedNodeOf(kHkeyCurrentUser, KeyPath(L"A")), nullptr);
    EXPECT_EQ(page->LoadedNodeOf(kHkeyCurrentUser, KeyPath(c.copy)) != nullptr, c.copyStays);
    for (const std::wstring& key : {std::wstring(L"A"), c.copy, std::wstring(L"B")})
      RegDeleteTreeW(HKEY_CURRENT_USER, User(key).c_str());
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"A")));
  }
  EXPECT_EQ(Records().Count(), 0);
}

// A key deleted behind the tree's back keeps its node until its parent is read again. Nothing done with that node
// makes the key again: each command and drop says that the key is gone, creates nothing, and the node goes.
TEST_F(BrowserKeyCommands, TheNodeOfAKeyThatIsGoneMakesNothingAndGoesWhenUsed) {
  enum class Use { Command, DropValue, DropKey };
  struct Case {
    const char* what;
    Use use;
    platform::win::Action TFrameRegistryBrowser::*action;
    std::optional<std::wstring> input;
    const wchar_t* error;
  };
  const Case cases[] = {
      {"add a key", Use::Command, &TFrameRegistryBrowser::aKeyCreate, L"New key",
       L"Unable to create the registry key: "},
      {"rename", Use::Command, &TFrameRegistryBrowser::aKeyRename, L"Renamed", L"Unable to rename the registry key: "},
      {"duplicate", Use::Command, &TFrameRegistryBrowser::aKeyDuplicate, L"Copy",
       L"Unable to duplicate the registry key: "},
      {"delete", Use::Command, &TFrameRegistryBrowser::aKeyDelete, std::nullopt,
       L"Unable to delete the registry key: "},
      {"a value dropped onto it", Use::DropValue, nullptr, std::nullopt, L"Unable to move the registry value: "},
      {"a key dropped onto it", Use::DropKey, nullptr, std::nullopt, L"Unable to move the registry key: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A page of its own each time, whose tree has not seen the key go before.
    page = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
    page->FChangeLog = log.get();
    MakeKey(HKEY_CURRENT_USER, User(L"Gone\\Sub"));
    WriteString(HKEY_CURRENT_USER, User(L"Other"), L"v", L"text");
    Open(c.use == Use::Command ? L"Gone" : L"Other");
    TreeNode* gone = NodeOf(L"Gone");
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, User(L"Gone").c_str()), ERROR_SUCCESS);
    prompts.asked.clear();
    switch (c.use) {
      case Use::Command:
        if (c.input) prompts.inputAnswers = {*c.input};
        (page.get()->*c.action).Execute();
        prompts.inputAnswers.clear();
        break;
      case Use::DropValue:
        SelectValueRow(L"v");
        EXPECT_TRUE(page->DropOnNode(page->lvValues, gone, false));
        break;
      case Use::DropKey:
        EXPECT_TRUE(page->DropOnNode(page->vstPath, gone, false));
        break;
    }
    EXPECT_EQ(prompts.Errors(),
              std::vector<std::wstring>{std::wstring(c.error) + L"The registry key \"HKEY_CURRENT_USER\\" +
                                        User(L"Gone") + L"\" does not exist."});
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Gone")));
    EXPECT_EQ(page->LoadedNodeOf(kHkeyCurrentUser, KeyPath(L"Gone")), nullptr);
    ASSERT_NE(page->vstPath.Selected(), nullptr);
    EXPECT_EQ(page->LoadedNodeOf(kHkeyCurrentUser, page->FKeyPath), page->vstPath.Selected())
        << "the tree selects the key the page shows";
    EXPECT_EQ(Text(L"Other", L"v"), L"text") << "what was dropped stays where it was";
  }
  EXPECT_EQ(Records().Count(), 0);
}

// A key deleted behind the tree's back whose node the user selects or expands is not shown as an empty key without
// subkeys: the user is told once, as the commands tell it, the node goes (with those of parents that went too),
// and the tree selects the key whose values the page shows, which is then watched for changes.
TEST_F(BrowserKeyCommands, SelectingOrExpandingTheNodeOfAKeyThatIsGoneSaysSoOnceAndTheNodeGoes) {
  enum class Act { Select, Expand, SelectAndExpand, KeyUp };
  struct Case {
    const char* what;
    const wchar_t* shown;    // the key the page shows first, below the scratch key; nullptr: none yet
    const wchar_t* gone;     // the key that is deleted: its node is the one acted on
    const wchar_t* deleted;  // what another program deletes
    Act act;
    const wchar_t* after;  // the key the page shows afterwards; empty: the scratch key
  };
  const Case cases[] = {
      {"a click on it", L"Kept", L"Gone", L"Gone", Act::Select, L"Kept"},
      {"its expand button", L"Kept", L"Gone", L"Gone", Act::Expand, L"Kept"},
      {"a double click: selected and expanded", L"Kept", L"Gone", L"Gone", Act::SelectAndExpand, L"Kept"},
      {"the arrow key moving onto it", L"Kept", L"Gone", L"Gone", Act::KeyUp, L"Kept"},
      {"a key whose parent is gone too", L"Kept", L"Gone\\Sub", L"Gone", Act::Select, L"Kept"},
      {"the shown key itself, expanded", L"Gone", L"Gone", L"Gone", Act::Expand, L""},
      {"a page that shows no key yet", nullptr, L"Gone\\Sub", L"Gone", Act::Select, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
    WriteString(HKEY_CURRENT_USER, UserPath(), L"InScratch", L"1");
    WriteString(HKEY_CURRENT_USER, User(L"Kept"), L"InKept", L"1");
    MakeKey(HKEY_CURRENT_USER, User(L"Gone\\Sub\\Deeper"));
    if (c.shown)
      Open(c.shown);
    else
      page->FillRootNodes();
    TreeNode* gone = NodeOf(c.gone);
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(gone->HasChildren());
    gone->MakeVisible();
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, User(c.deleted).c_str()), ERROR_SUCCESS);
    prompts.asked.clear();
    switch (c.act) {
      case Act::Select:
        page->vstPath.Select(gone);
        break;
      case Act::Expand:
        gone->Expand();
        break;
      case Act::SelectAndExpand:
        page->vstPath.Select(gone);
        gone->Expand();
        break;
      case Act::KeyUp:
        page->vstPath.SetFocus();
        ::SendMessageW(page->vstPath.Handle(), WM_KEYDOWN, VK_UP, 0);
        break;
    }
    platform::win::Application::Instance().ProcessMessages();
    EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{L"The registry key \"HKEY_CURRENT_USER\\" + User(c.gone) +
                                                          L"\" does not exist."});
    for (const wchar_t* went : {c.gone, c.deleted})
      EXPECT_EQ(page->LoadedNodeOf(kHkeyCurrentUser, KeyPath(went)), nullptr)
          << testsupport::ScriptedPrompts::Narrow(went);
    const std::wstring after = KeyPath(c.after);
    EXPECT_EQ(page->FKeyPath, after);
    ASSERT_NE(Focused(), nullptr);
    EXPECT_EQ(Focused()->KeyPath, after) << "the tree selects the key the page shows";
    ASSERT_EQ(page->lvValues.Count(), 1);
    EXPECT_EQ(page->lvValues.Item(0)->caption, *c.after ? L"InKept" : L"InScratch");
    // What another program writes there now shows.
    const std::wstring afterKey = *c.after ? User(c.after) : UserPath();
    Sleep(150);  // the monitor registers on its own thread
    WriteString(HKEY_CURRENT_USER, afterKey, L"Later", L"1");
    EXPECT_TRUE(testsupport::PumpUntil([&] { return page->lvValues.Count() == 2; }, 5000));
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, afterKey.c_str(), L"Later");
  }
}

// Another program deletes the key the page shows: the change monitor sees it go, its node goes, and the page shows
// the key above it, without a message (the user did nothing).
TEST_F(BrowserKeyCommands, TheShownKeyDeletedElsewhereGivesWayToTheKeyAboveIt) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"InScratch", L"1");
  WriteString(HKEY_CURRENT_USER, User(L"Gone"), L"InGone", L"1");
  Open(L"Gone");
  Sleep(150);  // the monitor registers on its own thread
  // As "reg delete" does it: the values first, then the key (Wine tells a watch of the first, not of the second).
  ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, User(L"Gone").c_str(), L"InGone"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, User(L"Gone").c_str()), ERROR_SUCCESS);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return page->FKeyPath == KeyPath(); }, 5000));
  EXPECT_EQ(page->LoadedNodeOf(kHkeyCurrentUser, KeyPath(L"Gone")), nullptr);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyPath, KeyPath());
  ASSERT_EQ(page->lvValues.Count(), 1);
  EXPECT_EQ(page->lvValues.Item(0)->caption, L"InScratch");
  EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(BrowserKeyCommands, DropsNeverReplaceWhatTheTargetHoldsAndReadOnlyModeTakesNone) {
  WriteString(HKEY_CURRENT_USER, User(L"A"), L"v", L"from A");
  WriteString(HKEY_CURRENT_USER, User(L"B"), L"v", L"from B");
  WriteString(HKEY_CURRENT_USER, User(L"B\\A"), L"w", L"B's own A");
  MakeKey(HKEY_CURRENT_USER, User(L"C"));
  Open(L"A");
  SelectValueRow(L"v");
  EXPECT_TRUE(page->DropOnNode(page->lvValues, NodeOf(L"B"), false));
  page->vstPath.Select(NodeOf(L"A"));
  EXPECT_TRUE(page->DropOnNode(page->vstPath, NodeOf(L"B"), true));
  EXPECT_EQ(prompts.Errors(),
            (std::vector<std::wstring>{L"Unable to move the registry value: a value named \"v\" exists already in \"B\".",
                                       L"Unable to copy the registry key: a key named \"A\" exists already in \"B\"."}));
  EXPECT_EQ(Text(L"B", L"v"), L"from B");
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"A"), L"v"));
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, User(L"B\\A"), L"v"));

  // Read-only mode: the tree takes no drop at all, not even where nothing is in the way.
  page->SetReadOnly(true);
  Open(L"A");
  SelectValueRow(L"v");
  bool accepted = true;
  const RECT target = [&] {
    RECT rect{};
    TreeNode* c = NodeOf(L"C");
    c->MakeVisible();
    TreeView_GetItemRect(page->vstPath.Handle(), c->Handle(), &rect, TRUE);
    return rect;
  }();
  page->vstPathDragOver(page->lvValues, POINT{(target.left + target.right) / 2, (target.top + target.bottom) / 2},
                        accepted);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(page->DropOnNode(page->lvValues, NodeOf(L"C"), false));
  page->vstPath.Select(NodeOf(L"A"));
  EXPECT_FALSE(page->DropOnNode(page->vstPath, NodeOf(L"C"), false));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"A"), L"v"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"C\\A")));
  EXPECT_EQ(Records().Count(), 0);
}

// A drag as the mouse makes it: the button goes down on a key that is not the selected one, the mouse moves on,
// passes over a closed key with subkeys, resting there less than the moment that opens a key, and comes up just
// below it. Nothing moves under the pointer on the way: the key pressed on stays where it was, the closed key stays
// closed, and the key lands where the button came up.
TEST_F(BrowserKeyCommands, ADragMovesTheKeyPressedOnToTheKeyUnderThePointerAtRelease) {
  for (int i = 10; i < 50; ++i) MakeKey(HKEY_CURRENT_USER, User(L"K" + std::to_wstring(i)));
  MakeKey(HKEY_CURRENT_USER, User(L"K20\\Inner"));
  Open(L"K11");
  const POINT pressed = Centre(L"K13");
  const POINT rest = Centre(L"K20");
  const POINT release = Centre(L"K21");
  ASSERT_FALSE(HasFailure());
  ASSERT_GE(rest.y - pressed.y, platform::win::ScaleByDpi(100)) << "the rest lies beyond the drag threshold";
  ASSERT_FALSE(NodeOf(L"K20")->Expanded());
  ASSERT_TRUE(NodeOf(L"K20")->HasChildren());

  Drag(pressed, rest, 400, release);

  EXPECT_FALSE(NodeOf(L"K20")->Expanded());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"K21\\K13")));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"K13")));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"K11"))) << "the key selected before stays";
}

// A closed key that the mouse rests on during a drag opens after a moment, so that a key can be dropped into its
// subtree without opening the way first: here onto the subkey that showed up under the pointer.
TEST_F(BrowserKeyCommands, AClosedKeyTheDragRestsOnOpensAndTakesTheDropInside) {
  for (int i = 10; i < 30; ++i) MakeKey(HKEY_CURRENT_USER, User(L"K" + std::to_wstring(i)));
  MakeKey(HKEY_CURRENT_USER, User(L"K20\\Inner"));
  Open(L"K11");
  const POINT pressed = Centre(L"K13");
  const POINT rest = Centre(L"K20");
  const POINT below = Centre(L"K21");  // where the first subkey shows once K20 is open
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(NodeOf(L"K20")->Expanded());

  Drag(pressed, rest, 1500, below);

  EXPECT_TRUE(NodeOf(L"K20")->Expanded());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"K20\\Inner\\K13")));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"K13")));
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
