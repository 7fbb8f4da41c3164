// The bookmark editor and the bookmarks page on temporary databases: the folder list and the editor's OK, the
// tree built from both databases, the enabling per node kind, adding, editing, removing and dropping, copying
// and opening; and in the main window, bookmarking a browser value and opening it in a browser tab.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

#include "platform/win/Application.h"
#include "platform/win/Clipboard.h"
#include "platform/win/DragDrop.h"
#include "platform/win/WinUtil.h"
#include "store/Korvalith.Bookmarks.h"
#include "support/BookmarkDatabases.h"
#include "support/ModalAnswer.h"
#include "support/ProgramSettings.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui/Korvalith.UI.FormEditBookmark.h"
#include "ui/Korvalith.UI.FormMain.h"
#include "ui/Korvalith.UI.FrameBookmarks.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/SharedTestForm.h"

using namespace platform::win;
using testsupport::AskedPrompt;
using testsupport::BookmarkDatabases;

namespace {

// Lets each test give only a lambda that acts on the shown editor. The tests either click a button
// and return 0, or return IDOK or IDCANCEL themselves.
ModalHandler AnswerEditor(std::function<int(TFormEditRegistryBookmark&)> answer) {
  return testsupport::Answer<TFormEditRegistryBookmark>(std::move(answer));
}

// There are two overloads with the same body because ComboBox and ComboBoxEx are separate types
// that both offer Count and ItemText.
std::vector<std::wstring> ComboTexts(const ComboBox& combo) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < combo.Count(); ++i) texts.push_back(combo.ItemText(i));
  return texts;
}

std::vector<std::wstring> ComboTexts(const ComboBoxEx& combo) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < combo.Count(); ++i) texts.push_back(combo.ItemText(i));
  return texts;
}

class BookmarkEditor : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    testsupport::TestApplication();
    files.CreateDefaults();
    // The default database gets a folder whose id 2 equals the id of the user's folder "Inside";
    // the first test relies on this clash.
    BookmarkDatabases::AddFolder(files.defaults, 2, -1, "Default folder");
    files.CreateEmptyUser();
    // Folder 4 has parent id 0, which names no folder, so the folder list must still place it
    // somewhere.
    for (auto [id, parent, name] :
         {std::tuple{1, -1, "Top"}, {2, 1, "Inside"}, {3, 2, "Deep inside"}, {4, 0, "Parent removed"}})
      BookmarkDatabases::AddFolder(files.user, id, parent, name);
    // The store is opened only after both database files hold their folders.
    store = files.Open();
  }
  BookmarkDatabases files{temp};
  std::unique_ptr<TRegistryBookmarks> store;
};

}  // namespace

TEST_F(BookmarkEditor, TheFolderListHoldsTheUsersFoldersTopLevelFirst) {
  // The expected order is the top-level folders first, with "Parent removed" counted among them,
  // then the rest. "Deep inside" gets indent 1 just like "Inside", so the indent marks only
  // whether a folder is top-level, not its depth.
  const std::vector<TBookmarkFolderItem> items = BookmarkFolderItems(*store);
  ASSERT_EQ(items.size(), 4u);
  const std::pair<const wchar_t*, int> expected[] = {
      {L"Top", 0}, {L"Parent removed", 0}, {L"Inside", 1}, {L"Deep inside", 1}};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].Folder->FolderName, expected[i].first);
    EXPECT_EQ(items[i].Indent, expected[i].second);
  }
  // The default folder of id 2 is not offered: its id would name the user's folder "Inside".
  EXPECT_EQ(FindBookmarkFolderItem(items, 2), 2);
  // Neither -1 nor 0 names a listed folder, so both give -1.
  EXPECT_EQ(FindBookmarkFolderItem(items, -1), -1);
  EXPECT_EQ(FindBookmarkFolderItem(items, 0), -1);
}

// The form itself, unshown (showing a dialog costs Wine seconds): the fields it opens with and gives back.
TEST_F(BookmarkEditor, TheFieldsOpenWithTheBookmarksValuesAndGiveBackWhatWasEntered) {
  TFormEditRegistryBookmark f;
  // The folder id 3 is "Deep inside"; the root HKEY_USERS is not among the three standard roots.
  f.Open(*store, {3, L"Name", kHkeyUsers, L"\\.DEFAULT\\Control Panel\\", L"Value", L"first\r\nsecond", rb32Bit});
  EXPECT_EQ(f.Text(), L"Edit bookmark");
  EXPECT_EQ(f.groupValue.Text(), L"Bookmark");
  EXPECT_EQ(f.labelBookmarkFolder.Text(), L"Bookmark folder:");
  EXPECT_EQ(f.labelEntryName.Text(), L"Name of value:");
  EXPECT_EQ(f.labelRootKey.Text(), L"Root key:");
  EXPECT_EQ(f.labelKeyPath.Text(), L"Key path:");
  EXPECT_EQ(f.labelValueName.Text(), L"Value Name:");
  EXPECT_EQ(f.labelComments.Text(), L"Comments:");
  EXPECT_EQ((std::vector<std::wstring>{f.rbBitnessSystem.Text(), f.rbBitness32.Text(), f.rbBitness64.Text()}),
            (std::vector<std::wstring>{L"System", L"32 bit", L"64 bit"}));
  EXPECT_EQ(ComboTexts(f.cbBookmarkFolders),
            (std::vector<std::wstring>{L"Top", L"Parent removed", L"Inside", L"Deep inside"}));
  // Index 3 is "Deep inside", the folder of id 3, even though the list is sorted differently from
  // the ids.
  EXPECT_EQ(f.cbBookmarkFolders.ItemIndex(), 3);
  EXPECT_EQ(f.editEntryName.Text(), L"Name");
  // A root outside the list joins it while the dialog is open, and is kept.
  EXPECT_EQ(ComboTexts(f.cbRootKey), (std::vector<std::wstring>{L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE",
                                                                L"HKEY_CLASSES_ROOT", L"HKEY_USERS"}));
  // HKEY_USERS was appended as a fourth item, so its index is 3.
  EXPECT_EQ(f.cbRootKey.ItemIndex(), 3);
  EXPECT_TRUE(f.rbBitness32.Checked());
  EXPECT_FALSE(f.rbBitnessSystem.Checked() || f.rbBitness64.Checked());
  EXPECT_EQ(f.editKeyPath.Text(), L"\\.DEFAULT\\Control Panel\\");
  EXPECT_EQ(f.editValueName.Text(), L"Value");
  EXPECT_EQ(f.memoComments.Text(), L"first\r\nsecond");
  EXPECT_EQ(f.Fields(), (TBookmarkFields{3, L"Name", kHkeyUsers, L"\\.DEFAULT\\Control Panel\\", L"Value",
                                         L"first\r\nsecond", rb32Bit}));
  // Laid out top to bottom inside the group, at least 400 pixels wide.
  EXPECT_LT(f.cbBookmarkFolders.BoundsInParent().bottom, f.editEntryName.BoundsInParent().top);
  EXPECT_LE(f.panelBitness.BoundsInParent().bottom, f.cbRootKey.BoundsInParent().top);
  EXPECT_LT(f.editValueName.BoundsInParent().bottom, f.memoComments.BoundsInParent().top);
  EXPECT_LE(f.groupValue.BoundsInParent().bottom, f.ButtonPanel1.BoundsInParent().top);
  RECT window{};
  ::GetWindowRect(f.Handle(), &window);
  // The width is compared with ScaleByDpi(400) so that the check holds at any display scaling.
  EXPECT_GE(window.right - window.left, ScaleByDpi(400));

  // Every field is changed through the controls; Fields() must then read each one back, including
  // the empty value name and the trailing line break in the comments.
  f.cbBookmarkFolders.SetItemIndex(0);
  f.editEntryName.SetText(L"Changed");
  f.cbRootKey.SetItemIndex(1);
  f.rbBitness64.SetChecked(true);
  f.editKeyPath.SetText(L"SOFTWARE\\Vendor");
  f.editValueName.SetText(L"");
  f.memoComments.SetText(L"one\r\ntwo\r\n");
  EXPECT_EQ(f.Fields(),
            (TBookmarkFields{1, L"Changed", kHkeyLocalMachine, L"SOFTWARE\\Vendor", L"", L"one\r\ntwo\r\n", rb64Bit}));
  // A folder id that names no folder of the list opens with none selected and gives back 0.
  f.Open(*store, {-1, L"n", kHkeyCurrentUser, L"\\", L"", L"", rbSystem});
  EXPECT_EQ(f.cbBookmarkFolders.ItemIndex(), -1);
  EXPECT_TRUE(f.rbBitnessSystem.Checked());
  EXPECT_EQ(f.cbRootKey.Count(), 3);
  // With no folder selected, Fields() reports folder id 0, not the -1 the dialog was opened with.
  EXPECT_EQ(f.Fields().FolderID, 0);
}

TEST_F(BookmarkEditor, TheNewBookmarkEntryGivesBackWhatWasEnteredOnOkOnly) {
  // These locals are in-out arguments: EditNewBookmark fills the dialog from them and, on OK only,
  // writes the edited fields back into them.
  int32_t folderID = 3;
  std::wstring name = L"Name", keyPath = L"\\", valueName, comments;
  TRootKey root = kHkeyCurrentUser;
  TRegistryBitness view = rbSystem;
  {
    // The block scope removes the Cancel handler before the OK handler is installed, so each call
    // meets exactly one handler.
    ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
      EXPECT_TRUE(f.Visible());
      f.editEntryName.SetText(L"not kept");
      f.buttonCancel.Click();
      return 0;
    }));
    EXPECT_FALSE(EditNewBookmark(*store, folderID, name, root, keyPath, valueName, comments, view));
    // The name typed before Cancel never reaches the caller.
    EXPECT_EQ(name, L"Name");
  }
  ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
    f.editEntryName.SetText(L"kept");
    f.rbBitness32.SetChecked(true);
    f.buttonOK.Click();
    return 0;
  }));
  ASSERT_TRUE(EditNewBookmark(*store, folderID, name, root, keyPath, valueName, comments, view));
  // The folder, root and path were not touched in the dialog, so they keep their input values,
  // while the name and the view come back changed.
  EXPECT_EQ(std::tie(folderID, name, root, keyPath, view),
            std::tuple(3, std::wstring(L"kept"), kHkeyCurrentUser, std::wstring(L"\\"), rb32Bit));
}

// Escape typed into the comments cancels the editor, as anywhere else in it: the fields stay in the dialog until it
// closes, and nothing typed is kept.
TEST_F(BookmarkEditor, EscapeInTheCommentsCancelsTheEditor) {
  int32_t folderID = 3;
  std::wstring name = L"Name", keyPath = L"\\", valueName, comments = L"before";
  TRootKey root = kHkeyCurrentUser;
  TRegistryBitness view = rbSystem;
  ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
    f.editEntryName.SetText(L"not kept");
    f.memoComments.SetFocus();
    // The characters are sent so that they reach the memo at once. The Escape key is posted
    // instead, so it travels through the queue and ProcessMessages as a real key press would.
    for (const wchar_t c : std::wstring(L"zz")) ::SendMessageW(f.memoComments.Handle(), WM_CHAR, c, 0);
    ::PostMessageW(f.memoComments.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    Application::Instance().ProcessMessages();
    EXPECT_EQ(f.ModalResult(), IDCANCEL) << "Escape closes the dialog";
    // The controls must still exist after Escape has set the modal result, since the fields are
    // read from the dialog only as it closes.
    EXPECT_TRUE(::IsWindow(f.groupValue.Handle())) << "the fields stay in the dialog";
    return 0;
  }));
  EXPECT_FALSE(EditNewBookmark(*store, folderID, name, root, keyPath, valueName, comments, view));
  EXPECT_EQ(name, L"Name");
  // The "zz" typed into the comments is lost along with the name, because the dialog was
  // cancelled.
  EXPECT_EQ(comments, L"before");
}

TEST_F(BookmarkEditor, AnExistingBookmarkTakesTheFieldsThroughItsSetters) {
  TRegistryBookmarkEntry& entry =
      store->Entries.AddEntry(1, L"Entry", kHkeyCurrentUser, L"\\Software\\", L"v", L"", rbSystem);
  // This reads one column of the only bookmark row in the user database, so the query needs no
  // WHERE clause.
  auto stored = [this](const char* column) {
    return files.Query(files.user, std::string("SELECT `") + column + "` AS c FROM `bookmarks`;").FieldAsString("c");
  };
  ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
    EXPECT_EQ(f.editEntryName.Text(), L"Entry");
    // The entry is in folder 1, "Top", which is list index 0.
    EXPECT_EQ(f.cbBookmarkFolders.ItemIndex(), 0);
    // Index 3 is "Deep inside" (id 3), and root index 2 below is HKEY_CLASSES_ROOT.
    f.cbBookmarkFolders.SetItemIndex(3);
    f.editEntryName.SetText(L"Renamed");
    f.cbRootKey.SetItemIndex(2);
    f.editKeyPath.SetText(L"\\CLSID\\");
    f.rbBitness32.SetChecked(true);
    return IDOK;
  }));
  bool allStored = false;
  ASSERT_TRUE(EditBookmark(*store, entry, &allStored));
  EXPECT_TRUE(allStored);
  EXPECT_EQ(entry.FolderID, 3);
  EXPECT_EQ(entry.EntryName, L"Renamed");
  EXPECT_EQ(entry.RootKey, kHkeyClassesRoot);
  EXPECT_EQ(entry.Bitness, rb32Bit);
  // Written at once: the folder, the name and the path; the root and the view wait for the whole entry.
  EXPECT_EQ(stored("folderid"), "3");
  EXPECT_EQ(stored("entryname"), "Renamed");
  EXPECT_EQ(stored("keypath"), "\\CLSID\\");
  // The root column still holds the old root's number at this point, so the root setter did not
  // write to the database.
  EXPECT_EQ(stored("rootkey"), "2147483649");
  EXPECT_TRUE(entry.SaveToDatabase());
  // Only SaveToDatabase writes the new root and the bitness.
  EXPECT_EQ(stored("rootkey"), "2147483648");
  EXPECT_EQ(stored("bitness"), "32");
}

namespace {

// The page over the built-in bookmarks and a default database with a folder of id 1 (as the user's "Telemetry"),
// a folder inside it and two bookmarks.
class BookmarksPage : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    testsupport::TestApplication();
    files.CreateDefaults();
    BookmarkDatabases::AddFolder(files.defaults, 1, -1, "Shipped");
    BookmarkDatabases::AddFolder(files.defaults, 2, 1, "Shipped inside");
    // This default bookmark has id 1, sits in "Shipped inside" (id 2) and carries bitness 32; the
    // next line puts bookmark 2 straight into "Shipped".
    BookmarkDatabases::AddBookmark(files.defaults, 1, 2, "Shipped bookmark", "\\Software\\Shipped\\", "On", 32);
    BookmarkDatabases::AddBookmark(files.defaults, 2, 1, "Shipped direct");
  }
  void TearDown() override {
    // The page is destroyed first and pending messages are pumped afterwards, so nothing posted to
    // its windows is left for the next test.
    page.reset();
    Application::Instance().ProcessMessages();
  }
  void Build() {
    page.reset();  // its databases close first
    // Every OnOpenLocation call is recorded in opened, so the tests can check what a bookmark
    // opened without a main window.
    page = std::make_unique<TFrameBookmarks>(&testsupport::SharedTestForm(), files.Open());
    page->OnOpenLocation = [this](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                  TRegistryBitness view) { opened.emplace_back(root, keyPath, valueName, view); };
  }
  // The first node in tree order with that name.
  TBookmarkNode* Node(const std::wstring& name) const {
    TBookmarkNode* found = nullptr;
    page->vstBookmarks.ForEachNode([&](TreeListNode& node) {
      // ForEachNode goes on while the callback returns true, so returning !found stops the walk at
      // the first match.
      if (node.CellText(0) == name) found = static_cast<TBookmarkNode*>(&node);
      return !found;
    });
    // A missing name fails the test with the name in the message, but nullptr is still returned to
    // the caller.
    EXPECT_NE(found, nullptr) << testsupport::ScriptedPrompts::Narrow(name);
    return found;
  }
  // The tree as indented names.
  std::vector<std::wstring> Shown() const {
    std::vector<std::wstring> lines;
    page->vstBookmarks.ForEachNode([&lines](TreeListNode& node) {
      // Each tree level adds two spaces; for example, a node at level 2 is shown as four spaces
      // and then its name.
      lines.push_back(std::wstring(2 * node.Level(), L' ') + node.CellText(0));
      return true;
    });
    return lines;
  }
  std::wstring ParentName(const TreeListNode* node) const {
    // Top-level nodes have no parent and are reported as "(top)".
    return node->Parent() ? node->Parent()->CellText(0) : L"(top)";
  }
  void Focus(const std::wstring& name) { page->vstBookmarks.SetFocusedNode(Node(name)); }
  std::string UserColumn(const char* table, const char* idColumn, int id, const char* column) const {
    platform::SQLiteTable row = files.Query(
        files.user, std::string("SELECT * FROM `") + table + "` WHERE `" + idColumn + "` = " + std::to_string(id));
    // A missing row gives "<no row>", so a removal can be checked by value.
    return row.Eof() ? "<no row>" : row.FieldAsString(column);
  }
  // The middle of a node's row, or its upper edge.
  POINT OnRow(const std::wstring& name, bool upperEdge = false) const {
    const RECT r = page->vstBookmarks.RowRect(Node(name));
    // The point is 60 pixels in from the row's left edge; upperEdge puts it one pixel below the
    // row's top, where a drop counts as above the row rather than onto it.
    return {r.left + 60, upperEdge ? r.top + 1 : (r.top + r.bottom) / 2};
  }

  testsupport::ScriptedPrompts prompts;
  BookmarkDatabases files{temp};
  std::unique_ptr<TFrameBookmarks> page;
  // There is one tuple per OnOpenLocation call, in the order the calls came.
  std::vector<std::tuple<TRootKey, std::wstring, std::wstring, TRegistryBitness>> opened;
};

}  // namespace

TEST_F(BookmarksPage, OneTreeShowsTheUsersAndTheDefaultBookmarksEachInItsOwnFolders) {
  {
    auto store = files.Open();
    // The block scope closes this store before Build opens the databases again. Folder 99 does not
    // exist.
    store->Entries.AddEntry(99, L"Orphan", kHkeyCurrentUser, L"\\", L"", L"", rbSystem);  // a folder that is gone
  }
  Build();
  // The bookmark whose folder is gone shows at the top level first, then the default folders, then
  // the user's folders.
  EXPECT_EQ(Shown(),
            (std::vector<std::wstring>{
                L"Orphan", L"Shipped", L"  Shipped direct", L"  Shipped inside", L"    Shipped bookmark", L"Windows 11",
                L"  Windows 10 Context Menu", L"Telemetry", L"  Microsoft Windows", L"    Data Collection",
                L"  Mozilla Firefox", L"    Mozilla Firefox Telemetry", L"    Mozilla Firefox Telemetry",
                L"  Google Chrome", L"    Google Chrome Telemetry", L"    Google Chrome Telemetry",
                L"    Google Chrome Telemetry", L"    Google Chrome Telemetry"}));
  EXPECT_TRUE(Node(L"Telemetry")->Expanded());
  const TBookmarkNode& bookmark = *Node(L"Data Collection");
  EXPECT_EQ(bookmark.CellText(1), L"HKEY_LOCAL_MACHINE");
  EXPECT_EQ(bookmark.CellText(2), L"\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection\\");
  EXPECT_EQ(bookmark.CellText(3), L"AllowTelemetry");
  EXPECT_EQ(bookmark.CellText(4), L"");  // no such value in the test prefix
  // Image 0 marks a folder and image 1 a bookmark; only column 0 carries an image.
  EXPECT_EQ(bookmark.CellImage(0), 1);
  EXPECT_EQ(bookmark.CellImage(1), -1);
  const TBookmarkNode& folder = *Node(L"Telemetry");
  EXPECT_EQ(folder.CellImage(0), 0);
  for (int column = 1; column < 5; ++column) EXPECT_EQ(folder.CellText(column), L"");
  EXPECT_EQ(page->vstBookmarks.ColumnCount(), 5);
  const wchar_t* headers[] = {L"Name", L"Root Key", L"Path", L"Value", L"Data"};
  for (int column = 0; column < 5; ++column) EXPECT_EQ(page->vstBookmarks.ColumnCaption(column), headers[column]);
}

TEST_F(BookmarksPage, AFolderStoredBeforeItsParentHangsUnderItAndParentsThatLoopStillShow) {
  ::DeleteFileW(files.defaults.c_str());
  files.CreateEmptyUser();
  for (auto [id, parent, name] : {std::tuple{1, 2, "child"}, {2, -1, "parent"}, {3, 4, "loop a"}, {4, 3, "loop b"}})
    BookmarkDatabases::AddFolder(files.user, id, parent, name);
  Build();
  // One folder of the loop is placed at the top level and the other under it, so neither is lost.
  EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"loop a", L"  loop b", L"parent", L"  child"}));
}

TEST_F(BookmarksPage, TheActionsFollowTheKindOfTheFocusedNode) {
  using K = TBookmarkNodeKind;
  const struct {
    K kind;
    // The order of the fields listed in the trailing comment is the order of the brace
    // initialisers below.
    TBookmarkActionState state;  // open, copy, edit, delete, add folder, add bookmark
  } rules[] = {
      {K::None, {false, false, false, false, true, false}},
      {K::WritableFolder, {true, false, true, true, true, true}},
      {K::ReadOnlyFolder, {true, false, false, false, false, false}},
      {K::WritableBookmark, {true, true, true, true, false, true}},
      {K::ReadOnlyBookmark, {true, true, false, false, false, true}},
  };
  // The kind is streamed as a number so that a failure shows which row of the table broke.
  for (const auto& rule : rules) EXPECT_EQ(BookmarkActionState(rule.kind), rule.state) << static_cast<int>(rule.kind);

  Build();
  // Before the first update the actions keep their states at creation.
  EXPECT_EQ((std::vector<bool>{page->aBookmarkOpen.Enabled(), page->aBookmarkCopyToClipboard.Enabled(),
                               page->aBookmarkFolderAdd.Enabled(), page->aBookmarkEntryAdd.Enabled(),
                               page->aBookmarkEdit.Enabled(), page->aBookmarkDelete.Enabled()}),
            (std::vector<bool>{false, true, true, true, false, false}));
  // The shortcuts F2 and Delete are bound to the edit and delete actions themselves.
  EXPECT_EQ(page->aBookmarkEdit.GetShortCut(), ShortCut::Plain(VK_F2));
  EXPECT_EQ(page->aBookmarkDelete.GetShortCut(), ShortCut::Plain(VK_DELETE));
  const std::pair<const wchar_t*, K> nodes[] = {{L"Telemetry", K::WritableFolder},
                                                {L"Shipped", K::ReadOnlyFolder},
                                                {L"Data Collection", K::WritableBookmark},
                                                {L"Shipped bookmark", K::ReadOnlyBookmark}};
  for (const auto& [name, kind] : nodes) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(name));
    Focus(name);
    // Focusing a node is enough to update the actions; no explicit update call is made here.
    EXPECT_EQ(BookmarkNodeKind(page->FocusedNode()), kind);
    const TBookmarkActionState s = BookmarkActionState(kind);
    // The tool bar shows what the actions say.
    EXPECT_EQ(page->toolbarBookmarks.ButtonEnabled(page->aBookmarkOpen), s.Open);
    EXPECT_EQ(page->toolbarBookmarks.ButtonEnabled(page->aBookmarkCopyToClipboard), s.CopyToClipboard);
    EXPECT_EQ(page->toolbarBookmarks.ButtonEnabled(page->aBookmarkEdit), s.Edit);
    EXPECT_EQ(page->toolbarBookmarks.ButtonEnabled(page->aBookmarkDelete), s.Delete);
    EXPECT_EQ(page->toolbarBookmarks.ButtonEnabled(page->aBookmarkFolderAdd), s.FolderAdd);
    EXPECT_EQ(page->toolbarBookmarks.ButtonEnabled(page->aBookmarkEntryAdd), s.EntryAdd);
  }
  // With no node focused, the None row applies: opening is off and only adding a folder stays on.
  page->vstBookmarks.SetFocusedNode(nullptr);
  EXPECT_FALSE(page->aBookmarkOpen.Enabled());
  EXPECT_TRUE(page->aBookmarkFolderAdd.Enabled());
}

TEST_F(BookmarksPage, NewFoldersGoToTheTopOrIntoTheFolderOfTheFocusedNode) {
  Build();
  // The third answer, nullopt, stands for a cancelled input box.
  prompts.inputAnswers = {std::wstring(L"At the top"), std::wstring(L"Beside Data Collection"), std::nullopt};
  page->toolbarBookmarks.ClickButton(page->aBookmarkFolderAdd);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].caption, L"New folder");
  EXPECT_EQ(prompts.asked[0].title, L"Please enter a new for the new folder:");
  EXPECT_EQ(prompts.asked[0].text, L"New folder");
  EXPECT_EQ(ParentName(Node(L"At the top")), L"(top)");
  // The new top-level folder is stored with id 6 and parent id -1.
  EXPECT_EQ(UserColumn("folders", "folderid", 6, "parentid"), "-1");

  // Through the context menu, on a bookmark: into its folder.
  Focus(L"Data Collection");
  // onPopup runs the enabling that the menu does as it opens, so the item's state follows the
  // newly focused node.
  page->pmBookmarks.onPopup();
  // Item 3 of the context menu is bound to the add-folder action, as the next check confirms.
  MenuItem& addFolder = *page->pmBookmarks.Items().Items()[3];
  EXPECT_EQ(addFolder.GetAction(), &page->aBookmarkFolderAdd);
  EXPECT_FALSE(addFolder.Enabled());  // not on a bookmark
  // The popup is refreshed after focusing a folder, so the item becomes enabled before it is
  // clicked.
  page->vstBookmarks.SetFocusedNode(Node(L"Microsoft Windows"));
  page->pmBookmarks.onPopup();
  addFolder.Click();
  EXPECT_EQ(ParentName(Node(L"Beside Data Collection")), L"Microsoft Windows");
  // The parent id 4 is the user folder "Microsoft Windows".
  EXPECT_EQ(UserColumn("folders", "folderid", 7, "parentid"), "4");
  addFolder.Click();  // cancelled
  // The third click met the nullopt answer, so the folder count grew by only the two folders
  // accepted.
  EXPECT_EQ(page->FBookmarks->Folders.Count(), 9u);
}

// Another program holding the database: nothing is added, and the box says why in plain words, under the
// command's caption.
TEST_F(BookmarksPage, AnAdditionTheDatabaseRefusesSaysWhyAndAddsNothing) {
  Build();
  // A busy timeout of 0 makes the locked database refuse at once instead of waiting.
  page->FBookmarks->Database->SetBusyTimeout(0);
  platform::SQLiteDatabase other(files.user);
  // A second connection takes the exclusive lock and holds it until the COMMIT below.
  other.ExecSQL("BEGIN EXCLUSIVE;");
  const size_t nodes = page->vstBookmarks.NodeCount();

  prompts.inputAnswers = {std::wstring(L"Locked out")};
  // Execute runs the action directly; the input prompt gets its scripted answer, and then the
  // refused write shows a message box.
  page->aBookmarkFolderAdd.Execute();
  {
    ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
      f.editEntryName.SetText(L"Locked out too");
      return IDOK;
    }));
    page->aBookmarkEntryAdd.Execute();
  }
  std::vector<std::pair<std::wstring, std::wstring>> boxes;
  for (const AskedPrompt& asked : prompts.asked)
    if (asked.kind == AskedPrompt::Kind::MessageBox) boxes.emplace_back(asked.caption, asked.text);
  EXPECT_EQ(boxes, (std::vector<std::pair<std::wstring, std::wstring>>{
                       {L"Add folder", L"Unable to add the folder: the database is in use by another program."},
                       {L"Add bookmark", L"Unable to add the bookmark: the database is in use by another program."}}));
  EXPECT_EQ(page->vstBookmarks.NodeCount(), nodes);
  // The lock is released before the fixture tears down the databases.
  other.ExecSQL("COMMIT;");
}

TEST_F(BookmarksPage, NewBookmarksGoIntoTheFocusedFolderButNeverIntoADefaultOne) {
  Build();
  // With a bookmark focused, the editor opens on that bookmark's folder.
  Focus(L"Data Collection");
  {
    ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
      EXPECT_EQ(f.cbBookmarkFolders.ItemText(f.cbBookmarkFolders.ItemIndex()), L"Microsoft Windows");
      EXPECT_EQ(f.editEntryName.Text(), L"");
      EXPECT_EQ(f.cbRootKey.ItemText(f.cbRootKey.ItemIndex()), L"HKEY_CURRENT_USER");
      EXPECT_EQ(f.editKeyPath.Text(), L"\\");
      EXPECT_TRUE(f.rbBitnessSystem.Checked());
      f.editEntryName.SetText(L"Added");
      f.editValueName.SetText(L"Mode");
      return IDOK;
    }));
    page->toolbarBookmarks.ClickButton(page->aBookmarkEntryAdd);
  }
  EXPECT_EQ(ParentName(Node(L"Added")), L"Microsoft Windows");
  // The new bookmark is stored in folder 4, "Microsoft Windows".
  EXPECT_EQ(page->FBookmarks->Entries.List().back()->FolderID, 4);
  // It gets bookmark id 9, the next id after the bookmarks already in the user database.
  EXPECT_EQ(UserColumn("bookmarks", "bookmarkid", 9, "valuename"), "Mode");

  // On a default bookmark the command stays, but the bookmark cannot go into the default folder.
  Focus(L"Shipped bookmark");
  EXPECT_TRUE(page->aBookmarkEntryAdd.Enabled());
  {
    ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
      // The default folder is not in the editor's folder list, so no folder is preselected.
      EXPECT_EQ(f.cbBookmarkFolders.ItemIndex(), -1);
      f.editEntryName.SetText(L"Beside a default one");
      return IDOK;
    }));
    page->aBookmarkEntryAdd.Execute();
  }
  EXPECT_EQ(ParentName(Node(L"Beside a default one")), L"(top)");
  // Folder id 0 puts the bookmark at the top level of the tree.
  EXPECT_EQ(UserColumn("bookmarks", "bookmarkid", 10, "folderid"), "0");

  // A browser value: the editor proposes the first folder and "New bookmark"; Cancel adds nothing.
  {
    ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
      EXPECT_EQ(f.cbBookmarkFolders.ItemText(f.cbBookmarkFolders.ItemIndex()), L"Telemetry");
      EXPECT_EQ(f.editEntryName.Text(), L"New bookmark");
      EXPECT_EQ(f.cbRootKey.ItemText(f.cbRootKey.ItemIndex()), L"HKEY_LOCAL_MACHINE");
      EXPECT_EQ(f.editKeyPath.Text(), L"\\SOFTWARE\\Wine\\");
      EXPECT_EQ(f.editValueName.Text(), L"Version");
      EXPECT_TRUE(f.rbBitness64.Checked());
      return IDCANCEL;
    }));
    // AddBookmark prefills the editor from the browser value, including the 64-bit view; the
    // dialog is cancelled.
    page->AddBookmark(kHkeyLocalMachine, L"\\SOFTWARE\\Wine\\", L"Version", rb64Bit);
  }
  // The two bookmarks added earlier are counted; the cancelled one is not.
  EXPECT_EQ(page->FBookmarks->Entries.Count(), 12u);
}

TEST_F(BookmarksPage, EditingStoresTheBookmarkAndMovesItsNodeToItsNewFolder) {
  Build();
  Focus(L"Data Collection");
  {
    ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
      f.cbBookmarkFolders.SetItemIndex(1);  // "Windows 11"
      f.editEntryName.SetText(L"Collection");
      f.rbBitness32.SetChecked(true);
      return IDOK;
    }));
    // F2 reaches the page as the shortcut of its action.
    EXPECT_TRUE(static_cast<Form&>(testsupport::SharedTestForm()).IsShortCut(ShortCut::Plain(VK_F2)));
  }
  EXPECT_EQ(ParentName(Node(L"Collection")), L"Windows 11");
  // Folder 5 is "Windows 11"; the move and the new bitness are both stored.
  EXPECT_EQ(UserColumn("bookmarks", "bookmarkid", 7, "folderid"), "5");
  EXPECT_EQ(UserColumn("bookmarks", "bookmarkid", 7, "bitness"), "32");

  // A folder is renamed in place.
  Focus(L"Windows 11");
  prompts.inputAnswers = {std::wstring(L"Windows Eleven")};
  page->aBookmarkEdit.Execute();
  EXPECT_EQ(prompts.asked.back().caption, L"Edit folder");
  EXPECT_EQ(prompts.asked.back().title, L"Please update the folder name:");
  EXPECT_EQ(prompts.asked.back().text, L"Windows 11");
  EXPECT_EQ(UserColumn("folders", "folderid", 5, "foldername"), "Windows Eleven");

  // A write that fails is told, and a default item is never edited.
  platform::SQLiteDatabase(files.user).ExecSQL("ALTER TABLE `bookmarks` RENAME TO `gone`;");
  Focus(L"Collection");
  {
    ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
      f.editEntryName.SetText(L"Lost");
      return IDOK;
    }));
    page->aBookmarkEdit.Execute();
  }
  // There is exactly one error, from the failed save. The editor returned OK before the write
  // failed.
  EXPECT_EQ(prompts.Errors(), (std::vector<std::wstring>{L"An error occured while saving this bookmark!"}));
  EXPECT_EQ(prompts.asked.back().caption, L"Edit bookmark");
  Focus(L"Shipped bookmark");
  // The handler is called directly, bypassing the action's enabling. The number of prompts stays
  // at 2 (the folder input and the error box), so no editor and no box appeared.
  page->aBookmarkEditExecute();  // the handler itself refuses, whatever the action says
  EXPECT_EQ(prompts.asked.size(), 2u);
}

TEST_F(BookmarksPage, AnEditedBookmarkPreviewsTheValueItNowNames) {
  const wchar_t* const key = L"Software\\KorvalithTests\\BookmarkPreview";
  HKEY scratch = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch, nullptr),
            ERROR_SUCCESS);
  // The 8 bytes are the three characters plus the terminating null, at two bytes each.
  RegSetValueExW(scratch, L"First", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"one"), 8);
  RegSetValueExW(scratch, L"Second", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"two"), 8);
  RegCloseKey(scratch);
  // ScopeExit removes the scratch key when the test ends, even after a failed expectation.
  ScopeExit removeKey([key] { RegDeleteTreeW(HKEY_CURRENT_USER, key); });
  files.CreateEmptyUser();
  BookmarkDatabases::AddBookmark(files.user, 100, -1, "Preview", "\\Software\\KorvalithTests\\BookmarkPreview\\",
                                 "First");
  Build();
  // Column 4 shows the data of the value the bookmark names.
  EXPECT_EQ(Node(L"Preview")->CellText(4), L"one");
  Focus(L"Preview");
  {
    ScopedModalHandler handler(AnswerEditor([](TFormEditRegistryBookmark& f) {
      f.editValueName.SetText(L"Second");
      return IDOK;
    }));
    page->aBookmarkEdit.Execute();
  }
  EXPECT_EQ(Node(L"Preview")->CellText(4), L"two") << "the preview follows the bookmark, not the value it named";
}

TEST_F(BookmarksPage, F5ReadsThePreviewsAgain) {
  const wchar_t* const key = L"Software\\KorvalithTests\\BookmarkRefresh";
  const auto write = [key](const wchar_t* text) {
    // The size passed is in bytes and counts the terminating null.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Lines", REG_SZ, text,
                              static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  };
  write(L"3");
  ScopeExit removeKey([key] { RegDeleteTreeW(HKEY_CURRENT_USER, key); });
  files.CreateEmptyUser();
  BookmarkDatabases::AddBookmark(files.user, 100, -1, "Lines", "\\Software\\KorvalithTests\\BookmarkRefresh\\",
                                 "Lines");
  Build();
  EXPECT_EQ(Node(L"Lines")->CellText(4), L"3");
  write(L"7");  // changed by someone else
  EXPECT_EQ(Node(L"Lines")->CellText(4), L"3") << "painting reads nothing";
  // The focus and the key down and up are sent to the tree as F5 from the keyboard would arrive.
  // In the key-up lParam, the repeat count is 1 and the previous-state and transition bits are
  // set.
  page->vstBookmarks.SetFocus();
  ::SendMessageW(page->vstBookmarks.Handle(), WM_KEYDOWN, VK_F5, 0);
  ::SendMessageW(page->vstBookmarks.Handle(), WM_KEYUP, VK_F5, 0xC0000001);
  // Only F5 made the page read the registry again.
  EXPECT_EQ(Node(L"Lines")->CellText(4), L"7");
}

TEST_F(BookmarksPage, RemovingAsksFirstAndAFolderGoneRebuildsTheTree) {
  Build();
  Focus(L"Data Collection");
  // The first answer, No, keeps the bookmark; the two Yes answers confirm the bookmark removal and
  // then the folder removal.
  prompts.messageAnswers = {IDNO, IDYES, IDYES};
  page->aBookmarkDelete.Execute();
  EXPECT_NE(Node(L"Data Collection"), nullptr);
  page->aBookmarkDelete.Execute();
  ASSERT_GE(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[1].caption, L"Remove bookmark");
  EXPECT_EQ(prompts.asked[1].text, L"Are you sure you want to remove the bookmark \"Data Collection\"?");
  EXPECT_EQ(prompts.asked[1].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  // The row is gone from the user database, not just the node from the tree.
  EXPECT_EQ(UserColumn("bookmarks", "bookmarkid", 7, "entryname"), "<no row>");
  // The removed node took the focus with it, so the delete action turns off.
  EXPECT_EQ(page->FocusedNode(), nullptr);
  EXPECT_FALSE(page->aBookmarkDelete.Enabled());

  Focus(L"Telemetry");
  page->aBookmarkDelete.Execute();
  EXPECT_EQ(prompts.asked[2].text, L"Are you sure you want to remove the folder \"Telemetry\"?");
  // The sub-folders of the removed folder move to the top level once the tree is rebuilt.
  EXPECT_EQ(ParentName(Node(L"Google Chrome")), L"(top)");
  EXPECT_EQ(ParentName(Node(L"Microsoft Windows")), L"(top)");
  EXPECT_EQ(ParentName(Node(L"Shipped direct")), L"Shipped");  // the default folder of the same id stays

  // A row that cannot be removed leaves everything as it was and says so.
  platform::SQLiteDatabase(files.user)
      .ExecSQL("CREATE TRIGGER `keep` BEFORE DELETE ON `folders` BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  const std::vector<std::wstring> before = Shown();
  Focus(L"Windows 11");
  prompts.messageAnswers = {IDYES};
  page->aBookmarkDelete.Execute();
  EXPECT_EQ(prompts.Errors(), (std::vector<std::wstring>{L"An error occured while removing this folder!"}));
  EXPECT_EQ(prompts.asked.back().caption, L"Remove folder");
  // Checking the tree against the earlier snapshot shows that nothing moved after the failed
  // removal.
  EXPECT_EQ(Shown(), before);
  // Default items are never removed.
  Focus(L"Shipped bookmark");
  // Calling the handler directly on a default bookmark removes nothing, whatever the action's
  // state; the entry count is unchanged.
  page->aBookmarkDeleteExecute();
  EXPECT_EQ(page->FBookmarks->Entries.Count(), 9u);
}

TEST_F(BookmarksPage, DropsMoveWritableItemsIntoWritableFoldersOnly) {
  const struct {
    const wchar_t *source, *target;
    bool upperEdge, accepted;
    const wchar_t* parentAfter;
  } cases[] = {
      {L"Data Collection", L"Windows 11", false, true, L"Windows 11"},
      {L"Data Collection", L"Windows 11", true, false, L"Microsoft Windows"},  // above the row
      {L"Data Collection", L"Windows 10 Context Menu", false, false, L"Microsoft Windows"},
      {L"Telemetry", L"Google Chrome", false, false, L"(top)"},  // into its own sub-folder
      {L"Telemetry", L"Telemetry", false, false, L"(top)"},
      {L"Google Chrome", L"Windows 11", false, true, L"Windows 11"},
      {L"Data Collection", L"Shipped", false, false, L"Microsoft Windows"},  // a default folder
      {L"Google Chrome", L"Shipped inside", false, false, L"Telemetry"},
      {L"Shipped bookmark", L"Windows 11", false, true, L"Windows 11"},  // moves on screen only
      {L"Shipped", L"Telemetry", false, true, L"Telemetry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(std::wstring(c.source) + L" onto " + c.target));
    // The page is dropped before the user file is deleted so that its database is closed. Each
    // case then starts from the same freshly built tree.
    page.reset();
    ::DeleteFileW(files.user.c_str());
    Build();
    Focus(c.source);
    // Drop reports whether the target accepted the drop; the parent is checked right away and
    // again after a rebuild.
    const bool dropped = DragDrop::Drop(page->vstBookmarks, page->vstBookmarks, OnRow(c.target, c.upperEdge));
    EXPECT_EQ(dropped, c.accepted);
    EXPECT_EQ(ParentName(Node(c.source)), c.parentAfter);
    // What is stored shows after the next rebuild.
    page->LoadTree();
    // A move is stored only when it was accepted and its source is not a default item, which these
    // names mark with "Shipped".
    const bool stored = c.accepted && std::wstring(c.source).find(L"Shipped") == std::wstring::npos;
    if (!stored) continue;
    EXPECT_EQ(ParentName(Node(c.source)), c.parentAfter);
  }
  // A default item dropped elsewhere is back in its place after a rebuild, and nothing was written.
  EXPECT_EQ(ParentName(Node(L"Shipped")), L"(top)");
  // The default database still holds parent id -1 for folder 1.
  EXPECT_EQ(files.Query(files.defaults, "SELECT `parentid` FROM `folders` WHERE `folderid` = 1;").FieldAsInteger(0),
            -1);
}

// A drag as the mouse makes it: the button goes down on a bookmark, the mouse rests on a closed folder, which
// opens, and the button comes up there.
TEST_F(BookmarksPage, AFolderThatTheMouseRestsOnDuringADragOpensAndTakesTheDrop) {
  Build();
  page->vstBookmarks.Collapse(Node(L"Windows 11"));
  const HWND tree = page->vstBookmarks.Handle();
  // These are statics because the timer callback is a captureless lambda converted to TIMERPROC
  // and can reach no locals.
  static HWND restingTree = nullptr;
  static POINT restAt{};
  restingTree = tree;
  // The two moves are posted before the button goes down, so they wait in the queue. The first
  // lands 12 pixels below the press point to start the drag; the second rests on the closed
  // folder.
  const POINT pressed = OnRow(L"Data Collection");
  restAt = OnRow(L"Windows 11");
  ::PostMessageW(tree, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pressed.x, pressed.y + 12));
  ::PostMessageW(tree, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(restAt.x, restAt.y));
  // After 1200 ms, the timer posts the button-up at the resting point, which ends the drag. This
  // leaves the closed folder time to open first.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 1200, [](HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::PostMessageW(restingTree, WM_LBUTTONUP, 0, MAKELPARAM(restAt.x, restAt.y));
  });
  BYTE keys[256]{};
  ::GetKeyboardState(keys);
  // The keyboard state marks the left button as held for as long as the drag runs, and it is
  // cleared again afterwards.
  keys[VK_LBUTTON] = 0x80;
  ::SetKeyboardState(keys);
  ::SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pressed.x, pressed.y));
  // SendMessageW returned only once the drag was over, so the button state and the timer can be
  // cleared here.
  keys[VK_LBUTTON] = 0;
  ::SetKeyboardState(keys);
  ::KillTimer(nullptr, timer);

  EXPECT_TRUE(Node(L"Windows 11")->Expanded());
  EXPECT_EQ(ParentName(Node(L"Data Collection")), L"Windows 11");
  // The drop is stored in folder 5, "Windows 11".
  EXPECT_EQ(UserColumn("bookmarks", "bookmarkid", 7, "folderid"), "5");
}

TEST_F(BookmarksPage, CopiesTheFullPathAndOpensBookmarksButNotFolders) {
  {
    auto store = files.Open();
    // The key path has no leading or trailing backslash; the copy must still join its parts with
    // single backslashes.
    store->Entries.AddEntry(1, L"Bare path", kHkeyCurrentUser, L"Software\\Bare", L"Name", L"", rb32Bit);
  }
  Build();
  Focus(L"Data Collection");
  page->aBookmarkCopyToClipboard.Execute();
  EXPECT_EQ(GetClipboardText(),
            L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection\\AllowTelemetry");
  Focus(L"Bare path");
  page->aBookmarkCopyToClipboard.Execute();
  EXPECT_EQ(GetClipboardText(), L"HKEY_CURRENT_USER\\Software\\Bare\\Name");

  // Enter opens, as a double click does; the key counts only when its press reached the tree.
  ::SendMessageW(page->vstBookmarks.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  ::SendMessageW(page->vstBookmarks.Handle(), WM_KEYUP, VK_RETURN, 0);
  ::SendMessageW(page->vstBookmarks.Handle(), WM_KEYUP, VK_RETURN, 0);
  // Of the three Enter messages above, only the first key-up follows a key-down, so only one
  // opening comes from Enter. The double click at two pixels below this row's top opens the
  // default bookmark.
  const RECT row = page->vstBookmarks.RowRect(Node(L"Shipped bookmark"));
  ::SendMessageW(page->vstBookmarks.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(200, row.top + 2));
  Focus(L"Telemetry");
  // Opening a folder expands it and reports no location, so opened holds only the two bookmarks.
  page->aBookmarkOpen.Execute();
  EXPECT_TRUE(Node(L"Telemetry")->Expanded());
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], std::tuple(kHkeyCurrentUser, std::wstring(L"Software\\Bare"), std::wstring(L"Name"), rb32Bit));
  EXPECT_EQ(opened[1],
            std::tuple(kHkeyCurrentUser, std::wstring(L"\\Software\\Shipped\\"), std::wstring(L"On"), rb32Bit));
}

TEST_F(BookmarksPage, AStoreThatCannotBeOpenedLeavesAnEmptyPageWithoutCommands) {
  // A page built without a store shows nothing and starts with every action off.
  page = std::make_unique<TFrameBookmarks>(&testsupport::SharedTestForm(), nullptr);
  EXPECT_EQ(page->vstBookmarks.NodeCount(), 0u);
  for (Action* action : page->alBookmarks.Actions()) EXPECT_FALSE(action->Enabled());
  // Even an update with no focused node keeps adding a folder off when there is no store.
  page->UpdateActions();
  EXPECT_FALSE(page->aBookmarkFolderAdd.Enabled());
}

// In the main window: a value of a browser tab is bookmarked, then opened again from the Bookmarks menu.
class BookmarksInTheMainWindow : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    testsupport::TestApplication();
  }
  void TearDown() override {
    // The form is destroyed only if its window was created, since a failed SetUp may leave it
    // without one.
    if (form.Handle()) form.Destroy();
    RegistryTest::TearDown();
  }
  testsupport::ProgramSettings settings;
  testsupport::ScriptedPrompts prompts;
  TFormKorvalith2 form;
};

TEST_F(BookmarksInTheMainWindow, ThePreviewsAreReadAgainWhenTheTabIsShown) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"WheelScrollLines", L"3");
  form.CreateWindowAndControls();
  form.Show();
  Application::Instance().ProcessMessages();
  TFrameBookmarks& bookmarks = form.FBookmarksTab->Frame();
  // The entry has folder id -1 and is added to the tree directly through AddEntryNode.
  TRegistryBookmarkEntry& entry = bookmarks.FBookmarks->Entries.AddEntry(
      -1, L"Lines", kHkeyCurrentUser, L"\\" + UserPath() + L"\\", L"WheelScrollLines", L"", rbSystem);
  TreeListNode& node = bookmarks.AddEntryNode(entry);
  ScopeExit removeEntry([&] {  // the prefix's own bookmarks stay as they were
    bookmarks.vstBookmarks.Delete(&node);
    bookmarks.FBookmarks->Entries.Remove(&entry);
  });
  // The start-up browser tab is remembered so the test can switch away from the bookmarks and
  // back.
  TabSheet* browser = form.pcMain.ActivePage();
  form.ShowTab(form.FBookmarksTab);
  // Each switch calls pcMainChange after ShowTab; the previews are read again on that call.
  form.pcMainChange();
  EXPECT_EQ(node.CellText(4), L"3");

  WriteString(HKEY_CURRENT_USER, UserPath(), L"WheelScrollLines", L"7");  // changed from outside
  // The test switches away and back, so a second showing of the tab must pick up the new data.
  form.ShowTab(browser);
  form.pcMainChange();
  form.ShowTab(form.FBookmarksTab);
  form.pcMainChange();
  EXPECT_EQ(node.CellText(4), L"7");
}

TEST_F(BookmarksInTheMainWindow, ABrowserValueIsBookmarkedAndOpensAgainInABrowserTabOfItsView) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Marked", L"marked text");
  form.CreateWindowAndControls();
  form.Show();
  Application::Instance().ProcessMessages();
  ASSERT_NE(form.FBookmarksTab, nullptr);
  TFrameBookmarks& bookmarks = form.FBookmarksTab->Frame();
  const size_t before = bookmarks.FBookmarks->Entries.Count();

  const std::wstring keyPath = L"\\" + UserPath() + L"\\";
  TRegistryBrowserTabSheet* browser =
      form.OpenBrowserTab(kHkeyCurrentUser, keyPath, L"Marked", rb64Bit, false, false, nullptr);
  ASSERT_NE(browser->Frame().lvValues.Selected(), nullptr);
  form.UpdateBrowserMenus();  // the Value menu opens
  EXPECT_TRUE(browser->Frame().aValueSaveBookmark.Enabled());
  {
    ScopedModalHandler handler(AnswerEditor([&](TFormEditRegistryBookmark& f) {
      EXPECT_EQ(f.editEntryName.Text(), L"New bookmark");
      EXPECT_EQ(f.editKeyPath.Text(), keyPath);
      EXPECT_EQ(f.editValueName.Text(), L"Marked");
      EXPECT_TRUE(f.rbBitness64.Checked());
      // With no folder selected, the bookmark is stored without a folder.
      f.cbBookmarkFolders.SetItemIndex(-1);
      f.rbBitness32.SetChecked(true);  // HKCU\Software is shared: the 32-bit view sees the value too
      f.editEntryName.SetText(L"Marked value");
      return IDOK;
    }));
    browser->Frame().aValueSaveBookmark.Execute();
  }
  EXPECT_EQ(form.pcMain.ActivePage(), browser) << "the bookmarks tab is not brought up";
  ASSERT_EQ(bookmarks.FBookmarks->Entries.Count(), before + 1);
  // The new entry is the last one in the list.
  TRegistryBookmarkEntry* entry = bookmarks.FBookmarks->Entries.List().back().get();
  EXPECT_EQ(entry->EntryName, L"Marked value");

  form.ShowTab(form.FBookmarksTab);
  form.pcMainChange();
  // The Bookmarks menu is shown while the bookmarks tab is up.
  EXPECT_TRUE(form.miBookmarkEdit->Visible());
  TreeListNode* node = nullptr;
  bookmarks.vstBookmarks.ForEachNode([&](TreeListNode& n) {
    // The node is matched by its entry, not its name, so a bookmark of the same name elsewhere
    // cannot be picked.
    if (static_cast<TBookmarkNode&>(n).AsEntry() == entry) node = &n;
    return !node;
  });
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->CellText(4), L"marked text");
  bookmarks.vstBookmarks.SetFocusedNode(node);

  // The Bookmarks menu, as it opens, holds the page's actions in its order.
  ::SendMessageW(form.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(form.miBookmarkEdit->NativeMenu()), 0);
  std::vector<Action*> bound;
  // Each menu item reports the action it is bound to.
  for (const auto& item : form.miBookmarkEdit->Items()) bound.push_back(item->GetAction());
  // The nullptr in the list is the separator, which has no action.
  EXPECT_EQ(bound, (std::vector<Action*>{&bookmarks.aBookmarkOpen, &bookmarks.aBookmarkCopyToClipboard, nullptr,
                                         &bookmarks.aBookmarkEntryAdd, &bookmarks.aBookmarkFolderAdd,
                                         &bookmarks.aBookmarkEdit, &bookmarks.aBookmarkDelete}));
  EXPECT_TRUE(form.miBookmarkEditOpen->Enabled());
  // A bookmark is focused, so adding a folder is off, as the rules table says.
  EXPECT_FALSE(form.miBookmarkEditFolderAdd->Enabled());
  // The number of tabs is noted so the check below shows that opening reused a tab instead of
  // adding one.
  const int tabs = form.pcMain.PageCount();
  form.miBookmarkEditOpen->Click();

  // The first 32-bit browser tab (the start-up one) shows the value.
  auto* shown = dynamic_cast<TRegistryBrowserTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(shown, nullptr);
  // The value opens in the start-up 32-bit tab, not in the 64-bit tab it was bookmarked from.
  EXPECT_NE(shown, browser);
  EXPECT_EQ(form.pcMain.PageCount(), tabs);
  EXPECT_EQ(shown->Frame().FBitness, rb32Bit);
  EXPECT_EQ(shown->Frame().FKeyPath, keyPath);
  ASSERT_NE(shown->Frame().lvValues.Selected(), nullptr);
  EXPECT_EQ(static_cast<TRegistryValueListItem*>(shown->Frame().lvValues.Selected())->FValueName, L"Marked");

  // View > Tab toolbars reaches the bookmarks page's tool bar.
  form.SetTabToolbarsVisible(false);
  // Hiding the tab tool bars reaches the bookmarks tab too.
  EXPECT_FALSE(form.FBookmarksTab->GetToolbarVisible());
  form.SetTabToolbarsVisible(true);
  EXPECT_TRUE(form.FBookmarksTab->GetToolbarVisible());
  bookmarks.FBookmarks->Entries.Remove(entry);  // the prefix's own bookmarks stay as they were
}
