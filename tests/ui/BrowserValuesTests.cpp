// The browser page's value half against Wine's registry: listing and grouping, the selection with its
// documentation and binary panes, "Save changes", the add commands and the row commands answered through
// scripted editors and prompts, with the change-log records each writes (and none when cancelled).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/Utf8.h"
#include "platform/win/Application.h"
#include "platform/win/Handles.h"
#include "platform/win/WinUtil.h"
#include "store/Korvalith.ChangeLog.h"
#include "store/Korvalith.FavoriteValues.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "support/MenuProbe.h"
#include "support/MessagePump.h"
#include "support/ModalAnswer.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/WindowCapture.h"
#include "ui/Korvalith.UI.FormEditInteger.h"
#include "ui/Korvalith.UI.FormEditMultiString.h"
#include "ui/Korvalith.UI.FormEditString.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/ScriptedValueEditors.h"
#include "ui/SharedTestForm.h"

using testsupport::ScriptedValueEditors;

namespace {

// Returns a string whose chars are exactly the listed bytes, in order, so expected registry data
// reads as its raw layout. For example Bytes({0xff, 3, 2, 1}) is the little-endian DWORD
// 0x010203FF.
std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Copies the wide string's code units together with its terminating NUL, so the result has (size +
// 1) * sizeof(wchar_t) bytes. With 2-byte wchar_t, L"hello" gives 12 bytes, the layout of a REG_SZ
// written with its terminator. A string holding L"a\0b\0" (size 4) gives 10 bytes: a, NUL, b, NUL
// and the final NUL that ends a REG_MULTI_SZ list.
std::string Utf16(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

// Every test gets the base fixture's scratch key under HKEY_CURRENT_USER, a change log of its own
// in a temporary folder, and a browser page on the shared test form that records into that log.
// Dialogs and editors are answered from the scripted queues in prompts and editors, which also
// keep what each was asked.
class BrowserValues : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // The log exists before the page is made, and the page only borrows it through FChangeLog.
    // Because page is declared after log, it is destroyed first, so the borrowed pointer never
    // outlives the log.
    log = std::make_unique<TRegistryChangeLog>(L"Korvalith tests", temp.File(L"changes.sqlite3"));
    page = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
    page->FChangeLog = log.get();
  }
  void TearDown() override {
    // The page goes before the base tear-down removes the scratch key, so nothing it holds (rows,
    // the key monitor) still refers to the key while it is deleted.
    page.reset();
    // The sticky values are a process-wide list kept in a file. Each path a test made sticky must
    // be removed here, or it would show up as sticky in later tests and runs.
    for (const std::wstring& path : sticky) TFavoriteValueList::Instance().RemoveFavorite(path);
    RegistryTest::TearDown();
  }

  // The page's key paths have a leading and a trailing backslash. For a scratch key "P" this gives
  // "\P\", the form compared against row->FKeyPath and the log's KeyPath.
  std::wstring KeyPath() const { return L"\\" + UserPath() + L"\\"; }
  // With the default empty name nothing is selected. With a name, only a value whose caption
  // matches it exactly is selected, as SelectingByNameNeedsTheExactCaption shows.
  void Open(const std::wstring& valueName = L"") {
    page->OpenLocation(kHkeyCurrentUser, KeyPath(), valueName, rb64Bit, false, false);
  }
  // Captions come in the list's item order, which is name order. Group header rows appear only in
  // DisplayedCaptions, so a sticky value keeps its place here.
  std::vector<std::wstring> Captions() const {
    std::vector<std::wstring> captions;
    for (const auto& item : page->lvValues.Items()) captions.push_back(item->caption);
    return captions;
  }
  // Returns the first row with exactly this caption. It returns nullptr when no row has it or when
  // the item is not a value row.
  TRegistryValueListItem* Row(const std::wstring& name) const {
    for (const auto& item : page->lvValues.Items())
      if (item->caption == name) return dynamic_cast<TRegistryValueListItem*>(item.get());
    return nullptr;
  }
  TRegistryValueListItem* Selected() const { return dynamic_cast<TRegistryValueListItem*>(page->lvValues.Selected()); }
  std::wstring DocumentationText() {
    // Selecting all is how the pane's visible text is read, so calling this also changes the
    // pane's selection.
    page->htmlDocumentation.SelectAll();
    return page->htmlDocumentation.SelectedText();
  }
  void MakeSticky(const std::wstring& name) {
    // The path is stored before AddFavorite runs, so TearDown removes it even if adding fails
    // partway. It has the form "HKEY_CURRENT_USER\P\name".
    sticky.push_back(L"HKEY_CURRENT_USER" + KeyPath() + name);
    TFavoriteValueList::Instance().AddFavorite(sticky.back());
  }
  // The change log's records of this test, oldest first.
  std::vector<TRegistryChange> Changes() const {
    // Records written by the page since the last read are only seen after a reload. The list holds
    // the newest record first, so walking it backwards gives oldest first: with three records the
    // indices run 2, 1, 0.
    log->Reload();
    std::vector<TRegistryChange> changes;
    for (int i = log->Changes.Count() - 1; i >= 0; --i) changes.push_back(log->Changes[i]);
    return changes;
  }
  std::optional<std::pair<DWORD, std::string>> Value(const std::wstring& name) const {
    DWORD type = 0;
    std::string data;
    // Returns nullopt when the value cannot be read, which is how tests check for absence through
    // EXPECT_FALSE(Value(...)). Otherwise it returns the type and the raw bytes.
    if (!ReadValue(HKEY_CURRENT_USER, UserPath(), name, type, data)) return std::nullopt;
    return std::pair{type, data};
  }
  // Types hex digits into the binary pane from its first byte on, as the user does.
  void TypeBytes(const std::wstring& digits) {
    // The caret goes back to the first byte before each call. Each pair of hex digits then
    // overwrites one byte: "ff" over {4, 3, 2, 1} gives {0xff, 3, 2, 1}.
    page->khex.Model().SetCaret(0);
    for (const wchar_t digit : digits) page->khex.Model().TypeChar(digit);
  }
  void DeleteScratchKeyBehindThePagesBack() {
    // The key and everything under it are removed directly through the API. The page is not told,
    // so its tree node, rows and selection still describe a key that no longer exists.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, UserPath().c_str()), ERROR_SUCCESS);
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath()));
  }
  // The error box a command showed for the scratch key after it was deleted: its text and the key it names.
  void ExpectMissingKeyError(const std::wstring& prefix) {
    // Exactly one error box is expected. rfind(prefix, 0) == 0 checks that the text starts with
    // the prefix. The key must be named in quotes as "HKEY_CURRENT_USER\P", without the page's
    // trailing backslash.
    const auto errors = prompts.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << testsupport::ScriptedPrompts::Narrow(errors[0]);
    EXPECT_NE(errors[0].find(L"\"HKEY_CURRENT_USER\\" + UserPath() + L"\""), std::wstring::npos)
        << testsupport::ScriptedPrompts::Narrow(errors[0]);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath()));
  }
  // After a command found the shown key gone: its node is gone from the tree, and the page shows the key above.
  void ExpectTheMissingKeyForgotten() {
    // The tree must no longer hold a node for the scratch key. The page's current path and the
    // tree's selected node must both be the path ParentKeyPath derives from it.
    EXPECT_EQ(page->LoadedNodeOf(kHkeyCurrentUser, KeyPath()), nullptr);
    EXPECT_EQ(page->FKeyPath, ParentKeyPath(KeyPath()));
    const TRegistryKeyNodeData* shown = KeyNodeData(page->vstPath.Selected());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->KeyPath, ParentKeyPath(KeyPath()));
  }

  // temp holds the change log's database and any other files a test writes. prompts and editors
  // queue the answers and record every question. sticky lists the favourite paths TearDown
  // removes.
  testsupport::TempFolder temp;
  testsupport::ScriptedPrompts prompts;
  ScriptedValueEditors editors;
  std::unique_ptr<TRegistryChangeLog> log;
  std::unique_ptr<TFrameRegistryBrowser> page;
  std::vector<std::wstring> sticky;
};

// Listing ------------------------------------------------------------------------------------------------------

TEST_F(BrowserValues, ListsValuesInNameOrderIgnoringCaseWithStickyValuesFirst) {
  // The names mix cases so that the expected order (Alpha, alpha2, beta, Delta, gamma) can only
  // come from a sort that ignores case. A case-sensitive sort would put Alpha and Delta first.
  for (const wchar_t* name : {L"beta", L"Alpha", L"gamma", L"Delta", L"alpha2"})
    WriteString(HKEY_CURRENT_USER, UserPath(), name, name);
  // An empty name writes the key's default value. It sorts before every named value, and its
  // caption is the empty string.
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"", 7);
  MakeSticky(L"gamma");
  Open();

  // gamma keeps its name-order place in the item list: being sticky changes its group, not its
  // position among the items.
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"", L"Alpha", L"alpha2", L"beta", L"Delta", L"gamma"}));
  for (const auto& item : page->lvValues.Items()) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(item->caption));
    auto* row = dynamic_cast<TRegistryValueListItem*>(item.get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->FRootKey, kHkeyCurrentUser);
    EXPECT_EQ(row->FKeyPath, KeyPath());
    EXPECT_EQ(row->FBitness, rb64Bit);
    // Group 1 holds the sticky values and group 2 the others. Every row also carries the root, key
    // path and registry view it was read from.
    EXPECT_EQ(page->lvValues.ItemGroupId(*row), item->caption == L"gamma" ? 1 : 2);
  }
  // subItems[0] holds the type name and subItems[2] the shown data. Other tests read subItems[1]
  // as the size in bytes.
  EXPECT_EQ(Row(L"Delta")->subItems[0], L"REG_SZ");
  EXPECT_EQ(Row(L"Delta")->subItems[2], L"Delta");
  // The shown order, header rows included, can only be read back as captions when the control
  // draws the groups itself. With native groups this check is skipped.
  if (!page->lvValues.NativeGroups()) {
    // The sticky value is shown above the others whatever its name; "Keys" never has rows and is not shown.
    EXPECT_EQ(page->lvValues.DisplayedCaptions(), (std::vector<std::wstring>{L"Sticky Values", L"gamma", L"Values", L"",
                                                                             L"Alpha", L"alpha2", L"beta", L"Delta"}));
  }
  EXPECT_FALSE(page->PageControl1.Visible());  // nothing selected
}

TEST_F(BrowserValues, AnEmptyOrMissingKeyGivesAnEmptyListWithoutGroupsOrMessages) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"one", L"1");
  Open(L"one");
  ASSERT_EQ(page->lvValues.Count(), 1);
  ASSERT_TRUE(page->PageControl1.Visible());

  // The value is deleted behind the page's back. ReloadValues is then asked to select a name that
  // no longer exists, which must leave nothing selected.
  ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, UserPath().c_str(), L"one"), ERROR_SUCCESS);
  page->ReloadValues(L"one");
  EXPECT_EQ(page->lvValues.Count(), 0);
  EXPECT_TRUE(page->lvValues.DisplayedCaptions().empty());
  // The panes follow the list, which lost its selection with its rows.
  EXPECT_FALSE(page->PageControl1.Visible());
  EXPECT_FALSE(page->aValueDelete.Enabled());

  // A subkey that does not exist gives an empty list and shows no message box at all.
  page->OpenLocation(kHkeyCurrentUser, KeyPath() + L"missing\\", L"", rb64Bit, false, false);
  EXPECT_EQ(page->lvValues.Count(), 0);
  EXPECT_TRUE(prompts.asked.empty());
}

// The list's menu as a right click opens it: the value commands, enabled for the value clicked.
TEST_F(BrowserValues, TheListsMenuOffersTheValueCommandsForTheValueClicked) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"a", L"1");
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"b", 2);
  Open();
  // The row index is looked up in DisplayedCaptions rather than Captions, because a group header
  // row can take the first display index.
  const HWND list = page->lvValues.Handle();
  // The control's row of b (a group's header row may come first).
  const auto shown = page->lvValues.DisplayedCaptions();
  const int index = static_cast<int>(std::find(shown.begin(), shown.end(), L"b") - shown.begin());
  RECT row{};
  ASSERT_TRUE(ListView_GetItemRect(list, index, &row, LVIR_LABEL));
  // The click lands 5 pixels inside the label's left edge, vertically centred, so it hits b's row
  // and not a header or the gap between rows.
  const POINT click{row.left + 5, (row.top + row.bottom) / 2};
  // The button-up is queued before the button-down is sent. While the control handles the down it
  // can then find the up in its queue, end its tracking, and show the menu while the capture runs.
  const testsupport::ShownMenu menu = testsupport::CaptureShownMenu([&] {
    ::PostMessageW(list, WM_RBUTTONUP, 0, MAKELPARAM(click.x, click.y));
    ::SendMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(click.x, click.y));
  });
  ASSERT_TRUE(menu.shown);
  EXPECT_EQ(menu.Captions(),
            (std::vector<std::wstring>{L"Add as sticky value", L"Add bookmark...", L"-", L"Add string...",
                                       L"Add expanded string...", L"Add multi-line string...",
                                       L"Add integer (32 bit)...", L"Add integer (64 bit)...", L"-", L"Modify value...",
                                       L"Rename value...", L"Duplicate value...", L"Delete value...", L"-",
                                       L"Export value...", L"-", L"Refresh"}));
  // The right click also selected b, so the enabled commands shown below apply to b.
  ASSERT_NE(Selected(), nullptr);
  EXPECT_EQ(Selected()->caption, L"b");
  for (const wchar_t* enabled : {L"Add as sticky value", L"Modify value...", L"Rename value...", L"Delete value...",
                                 L"Export value...", L"Refresh"})
    EXPECT_TRUE(menu.Find(enabled)->enabled) << testsupport::ScriptedPrompts::Narrow(enabled);
  // aValueSaveBookmark stays disabled until a handler is set in OnBookmark, as
  // AddBookmarkReportsTheSelectedValuesLocationOnlyWhenSomethingTakesBookmarks shows.
  EXPECT_FALSE(menu.Find(L"Add bookmark...")->enabled) << "nothing takes bookmarks here";
}

TEST_F(BrowserValues, SelectingByNameNeedsTheExactCaption) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Name", L"x");
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Name2", L"x");
  // The registry treats "name" and "Name" as the same value, but selecting is an exact string
  // match on the caption.
  Open(L"name");  // names differ in case only: no match
  EXPECT_EQ(Selected(), nullptr);
  // A prefix of a caption selects nothing either.
  page->SelectValue(L"Nam");
  EXPECT_EQ(Selected(), nullptr);
  page->SelectValue(L"Name2");
  ASSERT_NE(Selected(), nullptr);
  EXPECT_EQ(Selected()->caption, L"Name2");
  // Selecting by name also moves the focus to the list.
  EXPECT_TRUE(page->lvValues.Focused());
}

// Selection and panes ------------------------------------------------------------------------------------------

TEST_F(BrowserValues, ASelectedValueShowsItsBytesItsDocumentationAndItsActions) {
  // 0x01020304 is stored little-endian, so the binary pane must show 4, 3, 2, 1.
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"Blob", REG_BINARY, "\x00\xff", 2);
  Open(L"Number");

  EXPECT_TRUE(page->PageControl1.Visible());
  EXPECT_TRUE(page->splitterDocumentation.Visible());
  EXPECT_TRUE(page->bnSaveChanges.Visible());
  // "Save changes" is shown with the selection but stays disabled while the pane's bytes equal
  // those read from the registry.
  EXPECT_FALSE(page->bnSaveChanges.Enabled());
  EXPECT_EQ(page->khex.Bytes(), (std::vector<std::uint8_t>{4, 3, 2, 1}));
  // FDataStream holds the bytes as read. The pane's bytes are compared against it to tell whether
  // anything was changed.
  EXPECT_EQ(page->FDataStream, page->khex.Bytes());
  // The expected text is built from the size of the documentation singleton, so the check holds
  // whatever number of entries is loaded.
  EXPECT_NE(DocumentationText().find(L"No match found in " +
                                     std::to_wstring(TRegistryDocumentation::Instance().FEntries.size()) +
                                     L" documentation database entries."),
            std::wstring::npos)
      << testsupport::ScriptedPrompts::Narrow(DocumentationText());
  EXPECT_TRUE(page->aValueModify.Enabled());
  EXPECT_TRUE(page->aValueFavoriteAdd.Visible());
  EXPECT_FALSE(page->aValueFavoriteRemove.Visible());

  // A value that documentation describes shows the entries' pages instead.
  auto entry = std::make_unique<TRegistryInformation>();
  entry->FDescription = "<p>What Blob controls</p>";
  entry->FInterpretations = {"1=On"};
  entry->FEntryType = 3;
  // The entry is attached to the row directly, so the pane shows documentation without any
  // database holding it.
  Row(L"Blob")->FDocumentationEntries.push_back(std::move(entry));
  page->SelectValue(L"Blob");
  EXPECT_EQ(page->khex.Bytes(), (std::vector<std::uint8_t>{0, 0xff}));
  // A two-byte value gets an offset column four digits wide.
  EXPECT_EQ(page->khex.Model().OffsetText(0), L"0000");  // a four-digit offset column
  const std::wstring text = DocumentationText();
  EXPECT_NE(text.find(L"What Blob controls"), std::wstring::npos) << testsupport::ScriptedPrompts::Narrow(text);
  EXPECT_EQ(text.find(L"No match found"), std::wstring::npos);
  EXPECT_FALSE(page->aValueModify.Enabled());  // binary data has no editor

  // Clearing the selection hides the panes and "Save changes" and disables the row commands.
  page->lvValues.ClearSelection();
  EXPECT_FALSE(page->PageControl1.Visible());
  EXPECT_FALSE(page->bnSaveChanges.Visible());
  EXPECT_FALSE(page->aValueRename.Enabled());
}

// A value without documentation says that nothing matched; with documentation that could not be read, it says
// why instead of counting the entries of an empty store.
TEST_F(BrowserValues, TheDocumentationPaneSaysWhyTheDocumentationCouldNotBeRead) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 1);
  Open(L"Number");
  ASSERT_NE(Selected(), nullptr);
  TRegistryDocumentation read, unread;
  // Both tables get their columns but no rows, so the load succeeds and counts zero entries.
  platform::SQLiteDatabase(temp.File(L"read.sqlite3")).ExecSQL("CREATE TABLE folders (folderid TEXT);");
  platform::SQLiteDatabase(temp.File(L"read.sqlite3"))
      .ExecSQL(
          "CREATE TABLE valuedoc (entryname TEXT, description TEXT, links TEXT, value_interpretations TEXT, rootkey "
          "TEXT, path TEXT, path_jump TEXT, value TEXT, value_jump TEXT, folderid TEXT, entry_type TEXT);");
  read.LoadFromDatabase(temp.File(L"read.sqlite3"), {});
  // 4096 bytes of 'x' are not an SQLite file. The '&' in the file name checks that the path is
  // escaped in the HTML: it must come out as "R&amp;D docs", with &quot; around the path.
  testsupport::TempFolder::WriteFile(temp.File(L"R&D docs.sqlite3"), std::string(4096, 'x'));
  unread.LoadFromDatabase(temp.File(L"R&D docs.sqlite3"), {});
  EXPECT_EQ(DocumentationPaneHtml(*Selected(), read),
            "<html><html><p>No match found in 0 documentation database entries.</p></html></html>");
  EXPECT_EQ(DocumentationPaneHtml(*Selected(), unread),
            "<html><html><p>The documentation database &quot;" +
                platform::WideToUtf8(temp.File(L"R&amp;D docs.sqlite3")) +
                "&quot; could not be read: the file is not a database.</p></html></html>");
}

// The binary pane shows a value's bytes with their text column in view, without scrolling sideways.
TEST_F(BrowserValues, TheBinaryPaneShowsTheTextColumnWithoutScrolling) {
  // The 40 bytes cycle through the letters A to Z, so the text column holds printable characters
  // on every line.
  std::string bytes(40, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 26);
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"Bin", REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
  Open(L"Bin");
  // The pane is only laid out once its tab is shown, and pumping messages lets that layout happen
  // before it is measured.
  page->PageControl1.SetActivePage(page->tabBinary);  // the user opens the "Binary" tab
  platform::win::Application::Instance().ProcessMessages();
  ASSERT_TRUE(::IsWindowVisible(page->khex.Handle()));
  EXPECT_EQ(page->khex.Model().BytesPerLine(), 8u) << "at about the main window's first size";
  SCROLLINFO sideways{sizeof sideways, SIF_ALL};
  ::GetScrollInfo(page->khex.Handle(), SB_HORZ, &sideways);
  // The horizontal scroll range (nMax + 1) fits within one page (nPage), so the whole width, text
  // column included, is visible without scrolling.
  EXPECT_LE(sideways.nMax + 1, static_cast<int>(sideways.nPage));
}

TEST_F(BrowserValues, SaveChangesWritesTheEditedBytesWithTheValuesType) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Other", 5);
  Open(L"Number");
  // The pane now holds {0xff, 3, 2, 1}. The list shows it as 0x010203FF, which is 16909056 + 255 =
  // 16909311.
  TypeBytes(L"ff");
  EXPECT_TRUE(page->bnSaveChanges.Enabled());
  page->bnSaveChanges.Click();
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({0xff, 3, 2, 1})));
  EXPECT_EQ(Selected()->subItems[2], L"0x010203FF (16909311)");

  // Removing a byte keeps the type.
  page->khex.Model().SetCaret(3);
  page->khex.Model().DeleteForward();
  page->bnSaveChanges.Click();
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({0xff, 3, 2})));
  EXPECT_EQ(Selected()->subItems[1], L"3");
  // Bytes saved from the binary pane write no change-log records, unlike the editor commands.
  EXPECT_TRUE(Changes().empty());  // nothing is recorded

  // Another selection loads new bytes and offers nothing to save.
  page->SelectValue(L"Other");
  EXPECT_FALSE(page->bnSaveChanges.Enabled());
  EXPECT_TRUE(prompts.Errors().empty());
}

TEST_F(BrowserValues, ChangedBytesSurviveAReloadAndAreNeverDroppedWithoutAsking) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Other", 5);
  Open(L"Number");
  TypeBytes(L"ff");
  // Another program changes another value of the key: the report reloads the list, the edit stays.
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Other", 6);
  ASSERT_NE(page->FMonitor, nullptr);
  page->MonitorNotified(*page->FMonitor);
  EXPECT_EQ(Selected()->caption, L"Number");
  EXPECT_EQ(page->khex.Bytes(), (std::vector<std::uint8_t>{0xff, 3, 2, 1}));
  EXPECT_TRUE(page->bnSaveChanges.Enabled());
  // The reload shows the other program's 6 while keeping the unsaved bytes of the selected value
  // and the enabled button.
  EXPECT_EQ(Row(L"Other")->subItems[2], L"0x00000006 (6)");
  EXPECT_TRUE(prompts.asked.empty());

  // Choosing another value asks first: No drops the change, Yes saves it.
  prompts.messageAnswers = {IDNO};
  page->SelectValue(L"Other");
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text, L"The bytes of the value \"Number\" were changed but not saved. Save them now?");
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({4, 3, 2, 1})));
  page->SelectValue(L"Number");
  TypeBytes(L"ee");
  prompts.messageAnswers = {IDYES};
  page->SelectValue(L"Other");
  // Yes wrote the edited bytes before the selection moved. The row shows 0x010203EE, which is
  // 16909056 + 238 = 16909294.
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({0xee, 3, 2, 1})));
  EXPECT_EQ(Row(L"Number")->subItems[2], L"0x010203EE (16909294)");
  // A reload that shows the value no more asks as well.
  page->SelectValue(L"Number");
  TypeBytes(L"a");
  prompts.messageAnswers = {IDNO};
  // The reload with an empty name shows no value as selected, so the unsaved byte counts as
  // leaving the value and the page asks a third time.
  page->ReloadValues(L"");
  EXPECT_EQ(prompts.asked.size(), 3u);
  EXPECT_TRUE(prompts.Errors().empty());
}

// Another program writes the very value whose bytes the user changed and did not save: its report asks whether to
// keep them (saving replaces the other program's data) or show the new data; neither goes without a word.
TEST_F(BrowserValues, AValueChangedElsewhereUnderChangedBytesIsAskedAbout) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  Open(L"Number");
  const std::wstring question =
      L"Another program changed the value \"Number\" while you were changing its bytes here.\r\n\r\nDo you want to "
      L"keep your changes? Saving them replaces what the other program wrote; No shows its data and drops your "
      L"changes.";
  TypeBytes(L"ff");
  prompts.messageAnswers = {IDNO};
  ::Sleep(150);  // the monitor registers on its own thread
  // 0x0A0B0C0D is stored as 0d 0c 0b 0a. Answering No makes the pane show exactly these bytes,
  // with nothing left to save.
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x0A0B0C0D);
  // PumpUntil runs the message loop until the page's report has shown its question, because the
  // report comes from the monitor's own thread.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !prompts.asked.empty(); }));
  EXPECT_EQ(prompts.asked[0].text, question);
  EXPECT_EQ(page->khex.Bytes(), (std::vector<std::uint8_t>{0x0d, 0x0c, 0x0b, 0x0a})) << "No shows the new data";
  EXPECT_FALSE(page->bnSaveChanges.Enabled());
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({0x0d, 0x0c, 0x0b, 0x0a})));

  // Typing "ee" over the pane's new bytes gives {0xee, 0x0c, 0x0b, 0x0a}. Yes keeps these bytes
  // while the other program's 5 is shown in the list.
  TypeBytes(L"ee");
  prompts.messageAnswers = {IDYES};
  ::Sleep(150);
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 5);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return prompts.asked.size() == 2; }));
  EXPECT_EQ(prompts.asked[1].text, question);
  EXPECT_EQ(Row(L"Number")->subItems[2], L"0x00000005 (5)") << "the list shows what the registry holds";
  EXPECT_EQ(page->khex.Bytes(), (std::vector<std::uint8_t>{0xee, 0x0c, 0x0b, 0x0a})) << "Yes keeps the changed bytes";
  // Chosen over the other program's data: saving asks nothing more.
  page->bnSaveChanges.Click();
  EXPECT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({0xee, 0x0c, 0x0b, 0x0a})));
}

// "Save changes" right after another program wrote the value (before its report was shown) asks before the other
// program's data is replaced.
TEST_F(BrowserValues, SaveChangesOverAValueChangedElsewhereAsksFirst) {
  // Here the value is rewritten with no report in between. "Save changes" must find on its own
  // that the registry no longer holds the bytes the pane was read from.
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  Open(L"Number");
  TypeBytes(L"ff");
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 9);
  prompts.messageAnswers = {IDNO};
  page->bnSaveChanges.Click();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(
      prompts.asked[0].text,
      L"Another program changed the value \"Number\" since its bytes were read here.\r\n\r\nAre you sure you want "
      L"to replace what it wrote with your bytes?");
  // 9 is stored as {9, 0, 0, 0}. No leaves it there and keeps the unsaved {0xff, 3, 2, 1} in the
  // pane, so the button still works.
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({9, 0, 0, 0})));
  EXPECT_EQ(page->khex.Bytes(), (std::vector<std::uint8_t>{0xff, 3, 2, 1})) << "the changes stay to be decided on";

  prompts.messageAnswers = {IDYES};
  page->bnSaveChanges.Click();
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({0xff, 3, 2, 1})));
}

// Switching to read-only mode asks about changed bytes first: once read-only, they could not be saved.
TEST_F(BrowserValues, ChangedBytesAreAskedAboutBeforeReadOnlyModeTakesOver) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  Open(L"Number");
  TypeBytes(L"ee");
  prompts.messageAnswers = {IDYES};
  // Yes on the question saves {0xee, 3, 2, 1} before read-only mode begins.
  page->SetReadOnly(true);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text, L"The bytes of the value \"Number\" were changed but not saved. Save them now?");
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({0xee, 3, 2, 1})));

  // No drops them: the pane shows what the registry holds, and nothing asks again.
  page->SetReadOnly(false);
  TypeBytes(L"ff");
  prompts.messageAnswers = {IDNO};
  // Answering No throws the typed "ff" away, so the pane goes back to the saved {0xee, 3, 2, 1}
  // and there is nothing left to ask about on the reload.
  page->SetReadOnly(true);
  EXPECT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({0xee, 3, 2, 1})));
  EXPECT_EQ(page->khex.Bytes(), (std::vector<std::uint8_t>{0xee, 3, 2, 1}));
  page->ReloadValues(L"");
  EXPECT_EQ(prompts.asked.size(), 2u);
  EXPECT_TRUE(prompts.Errors().empty());
}

TEST_F(BrowserValues, SaveChangesNeverRecreatesAKeyDeletedMeanwhile) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 1);
  Open(L"Number");
  // The key is gone before the edit. A save that created the key anew would leave KeyExists true,
  // which ExpectMissingKeyError rules out.
  DeleteScratchKeyBehindThePagesBack();
  page->khex.Model().SetCaret(0);
  page->khex.Model().TypeChar(L'7');
  // SaveBinaryData is called directly, so it is the write path itself that runs into the missing
  // key and not the button's enabled state.
  page->SaveBinaryData();
  ExpectMissingKeyError(L"Unable to write the registry value: ");
  ExpectTheMissingKeyForgotten();
}

// Adding values ------------------------------------------------------------------------------------------------

TEST_F(BrowserValues, EachAddCommandWritesItsTypeRecordsTheValueAndSelectsIt) {
  // Each case names the page's command as a pointer to member. It also gives the editor dialog
  // that must open, the scripted answer, and the type, raw bytes and change-log text that must
  // result.
  struct Case {
    platform::win::Action TFrameRegistryBrowser::*action;
    const wchar_t* dialog;
    std::wstring name, data;
    DWORD type;
    std::string bytes;
    std::wstring recorded;
  };
  // The data "a|b|" produces the bytes a, NUL, b, NUL, NUL and the logged text "a\r\nb\r\n". -1 is
  // stored in two's complement as four 0xff bytes. 4294967296 is 2^32, so its eight little-endian
  // bytes carry a single 1 in the fifth byte.
  const Case cases[] = {
      {&TFrameRegistryBrowser::aValueAddString, L"NewString", L"Text", L"hello", REG_SZ, Utf16(L"hello"), L"hello"},
      {&TFrameRegistryBrowser::aValueAddExpandedString, L"NewString", L"Path", L"%TEMP%\\x", REG_EXPAND_SZ,
       Utf16(L"%TEMP%\\x"), L"%TEMP%\\x"},
      // Exactly the lines and one terminating empty string, as other programs read them.
      {&TFrameRegistryBrowser::aValueAddMultiString, L"NewMultiString", L"Lines", L"a|b|", REG_MULTI_SZ,
       Utf16(std::wstring(L"a\0b\0", 4)), L"a\r\nb\r\n"},
      {&TFrameRegistryBrowser::aValueAddInteger, L"NewDWord", L"Small", L"-1", REG_DWORD,
       Bytes({0xff, 0xff, 0xff, 0xff}), L"-1"},
      {&TFrameRegistryBrowser::aValueAddInt64, L"NewQWord", L"Big", L"4294967296", REG_QWORD,
       Bytes({0, 0, 0, 0, 1, 0, 0, 0}), L"4294967296"},
  };
  Open();
  size_t n = 0;
  // The value and record counts both grow by one each round, so n is the expected number of editor
  // questions and of change-log records.
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(c.name));
    editors.answers = {ScriptedValueEditors::Answer{c.name, c.data}};
    (page.get()->*c.action).Execute();
    ASSERT_EQ(editors.asked.size(), ++n);
    EXPECT_EQ(editors.asked.back().dialog, c.dialog);
    // The dialog starts empty.
    EXPECT_EQ(editors.asked.back().name, L"");
    // String dialogs open with empty data and the number dialogs with 0.
    EXPECT_TRUE(editors.asked.back().data == L"" || editors.asked.back().data == L"0");
    EXPECT_EQ(Value(c.name), std::pair(c.type, c.bytes));
    ASSERT_NE(Selected(), nullptr);
    EXPECT_EQ(Selected()->caption, c.name);
    const auto changes = Changes();
    ASSERT_EQ(changes.size(), n);
    EXPECT_EQ(changes.back().Event, rceValueAdded);
    EXPECT_EQ(changes.back().RootKey, kHkeyCurrentUser);
    EXPECT_EQ(changes.back().KeyPath, KeyPath());
    EXPECT_EQ(changes.back().ValueName, c.name);
    EXPECT_EQ(changes.back().DataHuman, c.recorded);
    EXPECT_EQ(changes.back().Bitness, rb64Bit);
  }
  // All five added values are listed.
  EXPECT_EQ(page->lvValues.Count(), 5);
}

TEST_F(BrowserValues, AddingUnderTheNameOfAValueIsRefusedNamingItAndAnEmptyNameWritesTheDefaultValue) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Same", L"text");
  Open();
  // "same" differs from the existing "Same" only in case. Because the registry ignores case it
  // counts as taken, and the error names the name as typed.
  editors.answers = {ScriptedValueEditors::Answer{L"same", L"9"}};
  page->aValueAddInteger.Execute();
  EXPECT_EQ(prompts.Errors(),
            std::vector<std::wstring>{L"Unable to add the registry value: a value named \"same\" exists already."});
  EXPECT_EQ(Value(L"Same"), std::pair(DWORD{REG_SZ}, Utf16(L"text")));
  EXPECT_TRUE(Changes().empty());

  // Two answers are queued: the first writes the default value, the second is for the next add
  // under the empty name.
  editors.answers = {ScriptedValueEditors::Answer{L"", L"default"}, ScriptedValueEditors::Answer{L"", L"again"}};
  page->aValueAddString.Execute();
  EXPECT_EQ(Value(L""), std::pair(DWORD{REG_SZ}, Utf16(L"default")));
  // Adding the default value leaves no row selected, though the list now holds two rows.
  EXPECT_EQ(Selected(), nullptr);
  EXPECT_EQ(page->lvValues.Count(), 2);
  page->aValueAddString.Execute();
  // A second empty-name add is refused with its own wording, and the default value keeps its first
  // data.
  EXPECT_EQ(prompts.Errors().back(), L"Unable to add the registry value: the key has a default value already.");
  EXPECT_EQ(Value(L""), std::pair(DWORD{REG_SZ}, Utf16(L"default")));
  const auto changes = Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].ValueName, L"");
}

// Adding a value never brings back a key that is gone (deleted by another program, moved away by a drop), also
// when it goes while the dialog is open: the user is told which key is gone, and the tree lets go of its node.
TEST_F(BrowserValues, AddingToAKeyThatIsGoneCreatesNothingAndForgetsItsNode) {
  // Each case gives a command, the data to answer with, and whether the key goes while that
  // command's dialog is open or before the command runs.
  struct Case {
    platform::win::Action TFrameRegistryBrowser::*action;
    const wchar_t* data;
    bool goneWhileOpen;
  };
  const Case cases[] = {
      {&TFrameRegistryBrowser::aValueAddString, L"text", false},
      {&TFrameRegistryBrowser::aValueAddExpandedString, L"%TEMP%", true},
      {&TFrameRegistryBrowser::aValueAddMultiString, L"a|b|", false},
      {&TFrameRegistryBrowser::aValueAddInteger, L"5", true},
      {&TFrameRegistryBrowser::aValueAddInt64, L"6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(c.data));
    // Each round writes the scratch key anew, because the round before deleted it. Open shows it
    // again, and clearing the question lists lets each round count from zero.
    WriteString(HKEY_CURRENT_USER, UserPath(), L"kept", L"x");
    Open();
    prompts.asked.clear();
    editors.asked.clear();
    // onAsked runs when the editor is asked, so the key goes between opening the dialog and
    // writing its answer.
    if (c.goneWhileOpen)
      editors.onAsked = [&] { DeleteScratchKeyBehindThePagesBack(); };
    else
      DeleteScratchKeyBehindThePagesBack();
    editors.answers = {ScriptedValueEditors::Answer{L"new", c.data}};
    (page.get()->*c.action).Execute();
    // The hook and any unused answer are cleared so neither can reach the next round.
    editors.onAsked = nullptr;
    editors.answers.clear();
    // A key that is gone already asks for nothing.
    EXPECT_EQ(editors.asked.size(), c.goneWhileOpen ? 1u : 0u);
    ExpectMissingKeyError(L"Unable to add the registry value: ");
    ExpectTheMissingKeyForgotten();
    EXPECT_TRUE(Changes().empty());
  }
}

// The value just added is selected by the page; once the user clicks another, nothing of the selection's colour
// stays on its row (a strip of it stayed at the row's left edge).
TEST_F(BrowserValues, ARowLeftForAnotherByAClickKeepsNoneOfTheSelectionsColour) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"a", L"1");
  Open();
  editors.answers = {ScriptedValueEditors::Answer{L"b", L"2"}};
  page->aValueAddString.Execute();
  ASSERT_EQ(Selected()->caption, L"b");
  const HWND list = page->lvValues.Handle();
  // The row's rectangle is widened to the list's full client width, so the check also covers the
  // strip at the row's left edge outside the item bounds.
  auto rowRect = [&](const std::wstring& caption) {
    const auto shown = page->lvValues.DisplayedCaptions();
    const int index = static_cast<int>(std::find(shown.begin(), shown.end(), caption) - shown.begin());
    RECT row{};
    ListView_GetItemRect(list, index, &row, LVIR_BOUNDS);
    RECT client{};
    ::GetClientRect(list, &client);
    row.left = client.left;
    row.right = client.right;
    return row;
  };
  // Pending paints are run first so the capture shows what the control has drawn so far.
  auto painted = [&] {
    platform::win::Application::Instance().ProcessMessages();
    ::UpdateWindow(list);
    return testsupport::WindowCapture(list);
  };
  // Before the click, b's row must show the focused selection colour, or the checks that follow
  // would prove nothing.
  ASSERT_GT(painted().Count(rowRect(L"b"), ::GetSysColor(COLOR_HIGHLIGHT)), 0);
  const RECT a = rowRect(L"a");
  // The row is clicked in its centre with a button-down and a button-up, as a mouse click arrives.
  const LPARAM onA = MAKELPARAM((a.left + a.right) / 2, (a.top + a.bottom) / 2);
  ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, onA);
  ::SendMessageW(list, WM_LBUTTONUP, 0, onA);
  ASSERT_EQ(Selected()->caption, L"a");
  // The control draws again in its own time: what it shows once it is done counts.
  auto clears = [&](const std::wstring& caption, COLORREF color) {
    // The check waits up to 2000 milliseconds for the row to hold no pixel of the colour.
    return testsupport::PumpUntil([&] { return painted().Count(rowRect(caption), color) == 0; }, 2000);
  };
  EXPECT_TRUE(clears(L"b", ::GetSysColor(COLOR_HIGHLIGHT)));
  // Both the focused selection colour and the inactive one are checked.
  EXPECT_TRUE(clears(L"b", platform::win::InactiveSelectionColor()));
  // Nor does the focused selection's colour stay once the focus goes elsewhere (the key tree, a dialog).
  page->vstPath.SetFocus();
  EXPECT_TRUE(clears(L"a", ::GetSysColor(COLOR_HIGHLIGHT)));
}

TEST_F(BrowserValues, ACancelledOrDisabledAddChangesAndRecordsNothing) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"kept", L"x");
  Open(L"kept");
  // std::nullopt is a cancelled dialog.
  editors.answers = {std::nullopt};
  page->aValueAddMultiString.Execute();
  EXPECT_EQ(editors.asked.size(), 1u);
  // A cancel leaves the list unreloaded, so the selected row is still the same one.
  EXPECT_EQ(Selected()->caption, L"kept");  // no reload

  // Read-only mode disables the add commands, so Execute does nothing and no editor is asked.
  page->SetReadOnly(true);
  page->aValueAddString.Execute();
  EXPECT_EQ(editors.asked.size(), 1u);  // the dialog never opened
  EXPECT_TRUE(Changes().empty());
  EXPECT_EQ(page->lvValues.Count(), 1);
}

// Row commands -------------------------------------------------------------------------------------------------

TEST_F(BrowserValues, ModifyEditsThroughTheEditorAndRecordsOldAndNewData) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Text", L"before");
  // 0xFFFFFFFF is shown by the number editor as the signed -1, and the change log records -1 as
  // the old data.
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0xFFFFFFFF);
  Open(L"Text");

  // A double click with a cancelled editor writes nothing and records nothing.
  editors.answers = {std::nullopt};
  page->lvValuesDblClick();  // a double click modifies
  EXPECT_TRUE(Changes().empty());

  editors.answers = {ScriptedValueEditors::Answer{L"", L"after"}};
  page->aValueModify.Execute();
  EXPECT_EQ(Value(L"Text"), std::pair(DWORD{REG_SZ}, Utf16(L"after")));
  EXPECT_EQ(Selected()->subItems[2], L"after");

  page->SelectValue(L"Number");
  editors.answers = {ScriptedValueEditors::Answer{L"", L"16"}};
  page->aValueModify.Execute();
  EXPECT_EQ(editors.asked.back().dialog, L"EditDWord");
  EXPECT_EQ(editors.asked.back().data, L"-1");

  // Two records result, one per edit that was OK'd: the string from "before" to "after" and the
  // number from -1 to 16.
  const auto changes = Changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].Event, rceValueModified);
  EXPECT_EQ(changes[0].ValueName, L"Text");
  EXPECT_EQ(changes[0].DataHumanOld, L"before");
  EXPECT_EQ(changes[0].DataHuman, L"after");
  EXPECT_EQ(changes[1].DataHumanOld, L"-1");
  EXPECT_EQ(changes[1].DataHuman, L"16");

  // A value without an editor: the command is disabled, so a double click asks nothing.
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"Blob", REG_BINARY, "\x01", 1);
  page->ReloadValues(L"Blob");
  page->lvValuesDblClick();
  EXPECT_EQ(editors.asked.size(), 3u);
}

// Values that the editors cannot show whole, modified through the page's command: a string with data after a NUL
// keeps that data, and a DWORD of 3 bytes is rewritten only when its number changed and the user agreed to the size
// change. OK without an edit writes and records nothing.
TEST_F(BrowserValues, ModifyKeepsWhatTheEditorCannotShowAndAsksBeforeASizeChange) {
  // In UTF-16 these 12 bytes are "ab", NUL, "cd", NUL, so the size column shows 12.
  const std::string abNulCd = Bytes({0x61, 0, 0x62, 0, 0, 0, 0x63, 0, 0x64, 0, 0, 0});
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"Text", REG_SZ, abNulCd.data(), static_cast<DWORD>(abNulCd.size()));
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"Short", REG_DWORD, "\1\2\3", 3);
  Open(L"Text");
  EXPECT_EQ(Selected()->subItems[1], L"12");

  // The editor shows only "ab". Its notice counts the 8 bytes from the first NUL, which starts at
  // byte 4, to the end at byte 12. Answering with the same "ab" writes nothing.
  editors.answers = {ScriptedValueEditors::Answer{L"", L"ab"}};
  page->aValueModify.Execute();
  ASSERT_EQ(editors.asked.size(), 1u);
  EXPECT_EQ(editors.asked[0].data, L"ab");
  EXPECT_NE(editors.asked[0].notice.find(L"8 bytes from there on"), std::wstring::npos);
  EXPECT_EQ(Value(L"Text"), std::pair(DWORD{REG_SZ}, abNulCd));

  // "abX" replaces the text before the first NUL. The bytes from that NUL on are kept, so the
  // value grows from 12 to 14 bytes.
  editors.answers = {ScriptedValueEditors::Answer{L"", L"abX"}};
  page->aValueModify.Execute();
  EXPECT_EQ(Value(L"Text"), std::pair(DWORD{REG_SZ}, Bytes({0x61, 0, 0x62, 0, 0x58, 0, 0, 0, 0x63, 0, 0x64, 0, 0, 0})));

  page->SelectValue(L"Short");
  // The three bytes {1, 2, 3} read as the number 0x030201, which is 3 * 65536 + 2 * 256 + 1 =
  // 197121. Answering with that same number writes nothing and asks nothing.
  editors.answers = {ScriptedValueEditors::Answer{L"", L"197121"}};  // the number it opened with
  page->aValueModify.Execute();
  EXPECT_EQ(editors.asked.back().data, L"197121");
  EXPECT_NE(editors.asked.back().notice.find(L"holds 3 bytes, not 4"), std::wstring::npos);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_EQ(Value(L"Short"), std::pair(DWORD{REG_DWORD}, Bytes({1, 2, 3})));

  editors.answers = {ScriptedValueEditors::Answer{L"", L"16"}};
  // A changed number needs 4 bytes instead of 3, so the page asks first. No leaves the three bytes
  // as they were.
  prompts.messageAnswers = {IDNO};
  page->aValueModify.Execute();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_NE(prompts.asked[0].text.find(L"size changes from 3 to 4 bytes"), std::wstring::npos);
  EXPECT_EQ(Value(L"Short"), std::pair(DWORD{REG_DWORD}, Bytes({1, 2, 3})));

  editors.answers = {ScriptedValueEditors::Answer{L"", L"16"}};
  prompts.messageAnswers = {IDYES};
  page->aValueModify.Execute();
  // Yes writes 16 as the four bytes {16, 0, 0, 0}.
  EXPECT_EQ(Value(L"Short"), std::pair(DWORD{REG_DWORD}, Bytes({16, 0, 0, 0})));
  EXPECT_TRUE(prompts.Errors().empty());

  // Only the two writes are recorded. The unchanged answers and the refused size change leave no
  // record.
  const auto changes = Changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].ValueName, L"Text");
  EXPECT_EQ(changes[1].ValueName, L"Short");
  EXPECT_EQ(changes[1].DataHumanOld, L"197121");
  EXPECT_EQ(changes[1].DataHuman, L"16");
}

// A multi-string the editor cannot hold whole is not opened: the page says why, naming the value, and writes nothing.
TEST_F(BrowserValues, ModifyOfAMultiStringItsLinesCannotHoldSaysWhyAndWritesNothing) {
  // Read as UTF-16 the bytes are "a", NUL and then two more NULs. The list ends at the second NUL,
  // so the third is data after the end that the editor's lines cannot hold.
  const std::string lines = Bytes({0x61, 0, 0, 0, 0, 0, 0, 0});  // a, NUL, NUL, NUL: a NUL after the list's end
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"Lines", REG_MULTI_SZ, lines.data(), static_cast<DWORD>(lines.size()));
  Open(L"Lines");
  page->aValueModify.Execute();
  EXPECT_TRUE(editors.asked.empty());
  ASSERT_EQ(prompts.asked.size(), 1u);
  // The page shows a warning naming the value and opens no editor at all.
  EXPECT_NE(prompts.asked[0].text.find(L"cannot show the value \"Lines\" whole"), std::wstring::npos);
  EXPECT_TRUE(prompts.Errors().empty()) << "a warning, not a failure";
  EXPECT_EQ(Value(L"Lines"), std::pair(DWORD{REG_MULTI_SZ}, lines));
  EXPECT_TRUE(Changes().empty());
}

TEST_F(BrowserValues, ModifyNeverRecreatesAKeyDeletedMeanwhile) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Text", L"before");
  Open(L"Text");
  // The key is deleted after selection, so the command runs against a row whose key is gone.
  DeleteScratchKeyBehindThePagesBack();
  page->aValueModify.Execute();
  // No editor is opened for a value whose key is gone.
  EXPECT_TRUE(editors.asked.empty());
  ExpectMissingKeyError(L"Unable to modify the registry value: ");
  ExpectTheMissingKeyForgotten();
  EXPECT_TRUE(Changes().empty());
}

TEST_F(BrowserValues, RenameKeepsTheRowRecordsTheRenameAndSurvivesACaseOnlyChange) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"first", L"data");
  WriteString(HKEY_CURRENT_USER, UserPath(), L"second", L"other");
  Open(L"first");

  // The first F2 is cancelled and the second answers with the current name. Neither renames
  // anything, so neither writes a record.
  prompts.inputAnswers = {std::nullopt, L"first"};
  page->lvValuesKeyUp(VK_F2);  // cancelled
  page->lvValuesKeyUp(VK_F2);  // the same name
  EXPECT_TRUE(Changes().empty());

  prompts.inputAnswers = {L"renamed"};
  // F2 released over the list runs the rename command.
  page->lvValuesKeyUp(VK_F2);
  EXPECT_EQ(prompts.asked.back().caption, L"Rename registry value");
  EXPECT_FALSE(Value(L"first"));
  EXPECT_EQ(Value(L"renamed"), std::pair(DWORD{REG_SZ}, Utf16(L"data")));
  // The renamed row stays where it was until a reload sorts the list again.
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"renamed", L"second"}));  // in its old place until a reload

  // Names ignore case: a rename that changes only the case must keep the value.
  prompts.inputAnswers = {L"RENAMED"};
  page->aValueRename.Execute();
  EXPECT_EQ(Value(L"RENAMED"), std::pair(DWORD{REG_SZ}, Utf16(L"data")));
  page->ReloadValues(L"");
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"RENAMED", L"second"}));

  // Each rename records the old and new name. The data "data" is recorded with the first.
  const auto changes = Changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].Event, rceValueRenamed);
  EXPECT_EQ(changes[0].ValueNameOld, L"first");
  EXPECT_EQ(changes[0].ValueName, L"renamed");
  EXPECT_EQ(changes[0].DataHuman, L"data");
  EXPECT_EQ(changes[1].ValueNameOld, L"renamed");
  EXPECT_EQ(changes[1].ValueName, L"RENAMED");
}

TEST_F(BrowserValues, AChangeReportedWhileACommandWaitsForTheUserIsShownOnceItIsDone) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Text", L"old");
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Other", 0);
  Open(L"Text");
  // Another program changes the key while a dialog is open, and the monitor's report reaches the page then:
  // the rows the command holds stay as they are until it is done.
  DWORD other = 0;
  TRegistryValueListItem* held = nullptr;
  // The hook writes a change, delivers the report at once while the command is still waiting, and
  // checks that the row the command holds was not replaced by the reload.
  const auto changeMeanwhile = [&] {
    held = Selected();
    WriteDword(HKEY_CURRENT_USER, UserPath(), L"Other", ++other);
    ASSERT_NE(page->FMonitor, nullptr);
    page->MonitorNotified(*page->FMonitor);
    EXPECT_EQ(Selected(), held) << "the row in use was not rebuilt";
  };
  // The hook is set on both queues because modify waits on an editor, while rename and delete wait
  // on prompts.
  editors.onAsked = changeMeanwhile;
  prompts.onAsked = changeMeanwhile;

  editors.answers = {ScriptedValueEditors::Answer{L"", L"new"}};
  page->aValueModify.Execute();
  EXPECT_EQ(Value(L"Text"), std::pair(DWORD{REG_SZ}, Utf16(L"new")));
  // Once the command is done, the report delayed by the open editor is applied.
  EXPECT_EQ(Row(L"Other")->subItems[2], L"0x00000001 (1)") << "the change is shown once the editor closed";
  EXPECT_EQ(Selected()->caption, L"Text");

  prompts.inputAnswers = {L"Renamed"};
  page->aValueRename.Execute();
  EXPECT_EQ(Value(L"Renamed"), std::pair(DWORD{REG_SZ}, Utf16(L"new")));
  EXPECT_EQ(Row(L"Other")->subItems[2], L"0x00000002 (2)");
  ASSERT_NE(Selected(), nullptr);
  EXPECT_EQ(Selected()->caption, L"Renamed");

  prompts.messageAnswers = {IDYES};
  // The delete's confirmation is answered Yes. The report that arrived during the question shows
  // Other as 3 once the row is gone.
  page->aValueDelete.Execute();
  EXPECT_FALSE(Value(L"Renamed"));
  EXPECT_EQ(Captions(), std::vector<std::wstring>{L"Other"});
  EXPECT_EQ(Row(L"Other")->subItems[2], L"0x00000003 (3)");

  // The delete record carries the name at deletion time, "Renamed", like the rename before it.
  const auto changes = Changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].ValueName, L"Text");
  EXPECT_EQ(changes[1].ValueName, L"Renamed");
  EXPECT_EQ(changes[2].ValueName, L"Renamed");
}

TEST_F(BrowserValues, RenamingOrDuplicatingOntoAnotherValueIsRefusedNamingIt) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Text", L"text");
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Dw", 1234);
  Open(L"Text");
  // "Dw" matches the other value exactly and "dw" only case-insensitively. Both are refused, with
  // the error naming the name as typed.
  prompts.inputAnswers = {L"Dw", L"dw"};
  page->aValueRename.Execute();
  page->aValueDuplicate.Execute();
  EXPECT_EQ(prompts.Errors(),
            (std::vector<std::wstring>{L"Unable to rename the registry value: a value named \"Dw\" exists already.",
                                       L"Unable to duplicate the registry value: a value named \"dw\" exists already."}));
  // 1234 is 0x04D2, stored as D2 04 00 00, so Dw is unchanged.
  EXPECT_EQ(Value(L"Dw"), std::pair(DWORD{REG_DWORD}, Bytes({0xD2, 0x04, 0, 0})));
  EXPECT_EQ(Value(L"Text"), std::pair(DWORD{REG_SZ}, Utf16(L"text")));
  EXPECT_EQ(Selected()->caption, L"Text");
  EXPECT_TRUE(Changes().empty());
}

// A name longer than the registry takes is refused with the reason, and the prompt comes back with what was typed.
TEST_F(BrowserValues, RenamingOrDuplicatingToANameTooLongForTheRegistrySaysWhyAndAsksAgainWithIt) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Text", L"text");
  // The limit on a value name is 16383 characters. 20000 is over it and the string of exactly
  // 16383 is the longest accepted.
  const std::wstring tooLong(20000, L'N');
  const std::wstring longest(16383, L'L');
  Open(L"Text");
  // Answers in order: rename to tooLong (refused), then "Renamed"; duplicate to tooLong (refused),
  // then longest.
  prompts.inputAnswers = {tooLong, std::wstring(L"Renamed"), tooLong, longest};
  page->aValueRename.Execute();
  page->aValueDuplicate.Execute();
  EXPECT_EQ(prompts.Errors(),
            (std::vector<std::wstring>{L"Unable to rename the registry value: a value name holds at most 16,383 "
                                       L"characters, and this one has 20,000.",
                                       L"Unable to duplicate the registry value: a value name holds at most 16,383 "
                                       L"characters, and this one has 20,000."}));
  // Each input prompt proposes a name. The first rename and duplicate prompts offer the value's
  // current name, and each repeat after a refusal offers the name just typed.
  std::vector<std::wstring> proposed;
  for (const auto& asked : prompts.asked)
    if (asked.kind == testsupport::AskedPrompt::Kind::InputQuery) proposed.push_back(asked.text);
  EXPECT_EQ(proposed, (std::vector<std::wstring>{L"Text", tooLong, L"Renamed", tooLong}));
  EXPECT_EQ(Value(L"Renamed"), std::pair(DWORD{REG_SZ}, Utf16(L"text")));
  EXPECT_EQ(Value(longest), std::pair(DWORD{REG_SZ}, Utf16(L"text")));
  // The rename moved "Text" away. The duplicate copied from "Renamed" to the longest name.
  EXPECT_FALSE(Value(L"Text"));
}

// A copy under the value's own name, in any case, would be the value itself: refused with the message of any
// other name that is taken, instead of doing nothing without a word.
TEST_F(BrowserValues, ADuplicateUnderTheValuesOwnNameIsRefusedAsATakenName) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Text", L"text");
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"", 7);
  const struct {
    const wchar_t* value;
    const wchar_t* copy;
    const wchar_t* error;
  } cases[] = {
      {L"Text", L"Text", L"Unable to duplicate the registry value: a value named \"Text\" exists already."},
      {L"Text", L"TEXT", L"Unable to duplicate the registry value: a value named \"TEXT\" exists already."},
      {L"", L"", L"Unable to duplicate the registry value: the key has a default value already."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(c.copy));
    Open(c.value);
    // Open("") selects nothing, so the default value's row is selected by hand.
    if (!*c.value) page->lvValues.SelectItem(Row(L""), true);
    prompts.asked.clear();
    prompts.inputAnswers = {std::wstring(c.copy)};
    page->aValueDuplicate.Execute();
    EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{c.error});
    // Neither a refused duplicate nor a reload leaves an extra row.
    EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"", L"Text"}));
  }
  EXPECT_EQ(Value(L"Text"), std::pair(DWORD{REG_SZ}, Utf16(L"text")));
  EXPECT_TRUE(Changes().empty());
}

TEST_F(BrowserValues, ReadOnlyModeWritesNoBytes) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  Open(L"Number");
  page->SetReadOnly(true);
  // Read-only mode also makes the hex pane read-only, so typing changes no byte.
  EXPECT_TRUE(page->khex.ReadOnly());
  TypeBytes(L"f");
  EXPECT_FALSE(page->bnSaveChanges.Enabled());
  page->bnSaveChanges.Click();
  // SaveBinaryData is called directly, and even so read-only mode writes no bytes.
  page->SaveBinaryData();
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({4, 3, 2, 1})));
  // Leaving read-only mode makes the pane editable again.
  page->SetReadOnly(false);
  EXPECT_FALSE(page->khex.ReadOnly());
}

// The hex pane is made when a value is first selected: read-only mode chosen before then holds for it too.
TEST_F(BrowserValues, ReadOnlyModeChosenBeforeTheFirstValueIsShownHoldsForTheHexPane) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  // Read-only mode is chosen before any value is selected, that is before the hex pane exists.
  page->SetReadOnly(true);
  Open(L"Number");
  ASSERT_TRUE(page->PageControl1.Visible());
  EXPECT_TRUE(page->khex.ReadOnly());
  TypeBytes(L"f");
  EXPECT_FALSE(page->bnSaveChanges.Enabled());
  page->bnSaveChanges.Click();
  EXPECT_EQ(Value(L"Number"), std::pair(DWORD{REG_DWORD}, Bytes({4, 3, 2, 1})));
}

TEST_F(BrowserValues, ARenameToANameTheRegistryRefusesKeepsTheValue) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"value", L"data");
  Open(L"value");
  // Longer than any value name may be; asked again, the user gives up.
  prompts.inputAnswers = {std::wstring(20000, L'n'), std::nullopt};
  page->aValueRename.Execute();
  const auto errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 1u);
  // rfind(prefix, 0) == 0 checks only the start of the error text, so the reason given after the
  // prefix is not compared.
  EXPECT_EQ(errors[0].rfind(L"Unable to rename the registry value: ", 0), 0u);
  EXPECT_EQ(Value(L"value"), std::pair(DWORD{REG_SZ}, Utf16(L"data")));
  EXPECT_EQ(Selected()->caption, L"value");
  EXPECT_TRUE(Changes().empty());
}

TEST_F(BrowserValues, RenamingOrDuplicatingANumberWithTooManyBytesSucceedsAndIsRecorded) {
  // Any program may store one; the list shows it, and its commands must not fail after they changed the key.
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"long", REG_DWORD, "\1\2\3\4\5", 5);
  Open(L"long");
  prompts.inputAnswers = {L"copy", L"renamed"};
  page->aValueDuplicate.Execute();
  page->SelectValue(L"long");
  page->aValueRename.Execute();
  EXPECT_TRUE(prompts.Errors().empty());
  EXPECT_EQ(Value(L"copy"), std::pair(DWORD{REG_DWORD}, Bytes({1, 2, 3, 4, 5})));
  EXPECT_EQ(Value(L"renamed"), Value(L"copy"));
  EXPECT_FALSE(Value(L"long"));
  // Only the rename is recorded, because duplicates are not. Its data is recorded as "failure to
  // read data" since the five bytes are not a DWORD.
  const auto changes = Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Event, rceValueRenamed);
  EXPECT_EQ(changes[0].ValueName, L"renamed");
  EXPECT_EQ(changes[0].DataHuman, L"failure to read data");
}

TEST_F(BrowserValues, DuplicateReloadsWithoutSelectionAndIsNotRecorded) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"source", 42);
  Open(L"source");
  // A cancelled duplicate adds no row.
  prompts.inputAnswers = {std::nullopt};
  page->aValueDuplicate.Execute();
  EXPECT_EQ(page->lvValues.Count(), 1);

  prompts.inputAnswers = {L"copy"};
  page->aValueDuplicate.Execute();
  EXPECT_EQ(prompts.asked.back().caption, L"Duplicate registry value");
  // 42 is stored as {42, 0, 0, 0}, and the copy's type and bytes equal the source's.
  EXPECT_EQ(Value(L"copy"), std::pair(DWORD{REG_DWORD}, Bytes({42, 0, 0, 0})));
  EXPECT_EQ(Value(L"source"), Value(L"copy"));
  // After a duplicate the list is reloaded in name order with no row selected, so the panes are
  // hidden.
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"copy", L"source"}));
  EXPECT_EQ(Selected(), nullptr);
  EXPECT_FALSE(page->PageControl1.Visible());
  EXPECT_TRUE(Changes().empty());
}

TEST_F(BrowserValues, DeleteAsksRemovesTheRowAndRecordsTheData) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"only", 3);
  Open(L"only");
  prompts.messageAnswers = {IDNO};
  // Releasing Delete over the list runs the delete command and asks first. No keeps both the value
  // and the row.
  page->lvValuesKeyUp(VK_DELETE);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].caption, L"Delete value");
  EXPECT_EQ(prompts.asked[0].text, L"Are you sure you want to delete the value \"only\"?");
  EXPECT_TRUE(Value(L"only"));
  EXPECT_EQ(page->lvValues.Count(), 1);

  prompts.messageAnswers = {IDYES};
  // Yes deletes the value and its row. With the list empty there is no selection, so the panes
  // hide and delete is disabled.
  page->aValueDelete.Execute();
  EXPECT_FALSE(Value(L"only"));
  EXPECT_EQ(page->lvValues.Count(), 0);
  EXPECT_FALSE(page->PageControl1.Visible());
  EXPECT_FALSE(page->aValueDelete.Enabled());
  const auto changes = Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Event, rceValueDeleted);
  EXPECT_EQ(changes[0].ValueName, L"only");
  // The record stores the deleted data as the list showed it.
  EXPECT_EQ(changes[0].DataHuman, L"0x00000003 (3)");
}

// Another program holding the log's database: the change is made all the same, and the user learns in plain
// words that it was made and why it is not in the log.
TEST_F(BrowserValues, AChangeTheLogCannotRecordIsMadeAndSaysSoInPlainWords) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"old", L"data");
  Open();
  // A busy timeout of 0 makes the page's write to the log fail at once, instead of waiting for the
  // other connection's lock to be released.
  log->Database->SetBusyTimeout(0);
  platform::SQLiteDatabase other(temp.File(L"changes.sqlite3"));
  // BEGIN EXCLUSIVE on a second connection to the same file holds the database's lock until
  // COMMIT.
  other.ExecSQL("BEGIN EXCLUSIVE;");

  editors.answers = {ScriptedValueEditors::Answer{L"new", L"text"}};
  page->aValueAddString.Execute();
  EXPECT_EQ(Value(L"new"), std::pair(DWORD{REG_SZ}, Utf16(L"text")));
  page->lvValues.SelectItem(Row(L"old"), true);
  prompts.messageAnswers = {IDYES};
  page->aValueDelete.Execute();
  EXPECT_FALSE(Value(L"old"));
  const std::wstring expected =
      L"The change was made, but it could not be recorded in the change log: the database is in use by another "
      L"program.";
  // Both the add and the delete reach the registry, and each shows the same message about the log.
  EXPECT_EQ(prompts.Errors(), (std::vector<std::wstring>{expected, expected}));

  other.ExecSQL("COMMIT;");
  // After the lock is released the log is still empty, so neither change was written later.
  EXPECT_TRUE(Changes().empty());
}

TEST_F(BrowserValues, FailingRowCommandsShowTheirErrorBoxAndChangeNothing) {
  // message 0 means no message answer is queued, and an empty input means no input answer is
  // queued.
  struct Case {
    platform::win::Action TFrameRegistryBrowser::*action;
    std::optional<std::wstring> input;
    int message;
    const wchar_t* error;
  };
  const Case cases[] = {
      {&TFrameRegistryBrowser::aValueRename, L"new", 0, L"Unable to rename the registry value: "},
      {&TFrameRegistryBrowser::aValueDuplicate, L"new", 0, L"Unable to duplicate the registry value: "},
      {&TFrameRegistryBrowser::aValueDelete, std::nullopt, IDYES, L"Unable to delete the registry value: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(c.error));
    // Each round recreates the key and value, selects it, and then deletes the whole key behind
    // the page.
    WriteString(HKEY_CURRENT_USER, UserPath(), L"value", L"data");
    Open(L"value");
    DeleteScratchKeyBehindThePagesBack();
    prompts.asked.clear();
    if (c.input) prompts.inputAnswers = {*c.input};
    if (c.message) prompts.messageAnswers = {c.message};
    (page.get()->*c.action).Execute();
    ExpectMissingKeyError(c.error);
    ExpectTheMissingKeyForgotten();
    EXPECT_TRUE(Changes().empty());
  }
}

// Export, sticky values, bookmarks -----------------------------------------------------------------------------

TEST_F(BrowserValues, ExportWritesTheValueAsAVersion5RegFile) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Name", L"Hello");
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Other", L"not exported");
  Open(L"Name");
  const std::wstring file = temp.File(L"value.reg");
  // The file is filled in advance so the check proves the export replaced its contents.
  testsupport::TempFolder::WriteFile(file, "old contents");
  prompts.fileAnswers = {file};
  page->aValueExport.Execute();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].kind, testsupport::AskedPrompt::Kind::SaveFile);
  // The expected file is UTF-16 with a byte-order mark: the version 5 header, a blank line, the
  // key and then only the selected value. "Other" is not exported.
  const std::wstring expected = L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + UserPath() +
                                L"]\r\n\"Name\"=\"Hello\"\r\n\r\n";
  const std::string bytes = testsupport::TempFolder::ReadFile(file);
  // The wide text is compared as its raw bytes, which is the export file's encoding.
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * sizeof(wchar_t)));

  // A cancelled save dialog leaves the file as it was.
  prompts.fileAnswers = {std::nullopt};  // cancelled: nothing written
  testsupport::TempFolder::WriteFile(file, "kept");
  page->aValueExport.Execute();
  EXPECT_EQ(testsupport::TempFolder::ReadFile(file), "kept");
}

TEST_F(BrowserValues, StickyValuesChangeGroupAtOnceAndSwapTheirActions) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"a", L"1");
  WriteString(HKEY_CURRENT_USER, UserPath(), L"b", L"2");
  Open(L"b");
  // The path is recorded before the command runs, so TearDown removes it even if a check stops the
  // test.
  sticky.push_back(L"HKEY_CURRENT_USER" + KeyPath() + L"b");  // removed after the test whatever happens
  page->aValueFavoriteAdd.Execute();
  EXPECT_TRUE(TFavoriteValueList::Instance().IsFavorite(sticky.back()));
  // The row moves to group 1 at once without being rebuilt, so it stays selected.
  EXPECT_EQ(page->lvValues.ItemGroupId(*Row(L"b")), 1);
  EXPECT_EQ(Selected(), Row(L"b"));
  EXPECT_FALSE(page->aValueFavoriteAdd.Visible());
  EXPECT_TRUE(page->aValueFavoriteRemove.Visible());
  if (!page->lvValues.NativeGroups()) {
    EXPECT_EQ(page->lvValues.DisplayedCaptions(), (std::vector<std::wstring>{L"Sticky Values", L"b", L"Values", L"a"}));
  }

  // Removing it puts the row back into group 2 and swaps which of the two commands is visible.
  page->aValueFavoriteRemove.Execute();
  EXPECT_FALSE(TFavoriteValueList::Instance().IsFavorite(sticky.back()));
  EXPECT_EQ(page->lvValues.ItemGroupId(*Row(L"b")), 2);
  EXPECT_TRUE(page->aValueFavoriteAdd.Visible());
  EXPECT_FALSE(page->aValueFavoriteRemove.Visible());
}

TEST_F(BrowserValues, AValueWhoseNameHoldsALineBreakCannotBeMadeSticky) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"two\nlines", L"1");
  Open(L"two\nlines");
  ASSERT_NE(Selected(), nullptr);
  // The path is recorded so TearDown can remove it if the command ever succeeds.
  sticky.push_back(L"HKEY_CURRENT_USER" + KeyPath() + L"two\nlines");  // removed after the test whatever happens
  page->aValueFavoriteAdd.Execute();
  const std::vector<std::wstring> errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 1u);
  // The refusal names the line break in the path as the reason, and the value is not added to the
  // list.
  EXPECT_NE(errors[0].find(L"cannot be made a sticky value: its path holds a line break"), std::wstring::npos);
  EXPECT_FALSE(TFavoriteValueList::Instance().IsFavorite(sticky.back()));
  EXPECT_EQ(page->lvValues.ItemGroupId(*Row(L"two\nlines")), 2) << "it stays among the other values";
  EXPECT_TRUE(page->aValueFavoriteAdd.Visible());
}

// Another program holding the sticky values' file without letting it be replaced: the command says why it
// failed, and the value stays in the group it was in, with the same command offered.
TEST_F(BrowserValues, AStickyValueThatCannotBeSavedStaysInItsGroup) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"a", L"1");
  WriteString(HKEY_CURRENT_USER, UserPath(), L"b", L"2");
  // a starts sticky and b does not. The first case tries to add b and the second to remove a.
  MakeSticky(L"a");
  sticky.push_back(L"HKEY_CURRENT_USER" + KeyPath() + L"b");  // removed after the test whatever happens
  const std::wstring file = TFavoriteValueList::Instance().GetFileName();
  const struct {
    const wchar_t* name;
    platform::win::Action TFrameRegistryBrowser::*action;
    const wchar_t* failed;
    int group;
  } cases[] = {
      {L"b", &TFrameRegistryBrowser::aValueFavoriteAdd, L"could not be made a sticky value", 2},
      {L"a", &TFrameRegistryBrowser::aValueFavoriteRemove, L"could not be removed from the sticky values", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(c.failed));
    Open(c.name);
    prompts.asked.clear();
    const std::string before = testsupport::TempFolder::ReadFile(file);
    // The file is opened without FILE_SHARE_DELETE, so while this handle is open the file cannot
    // be deleted or renamed over. Read and write sharing still lets the page open it.
    HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    (page.get()->*c.action).Execute();
    // The handle is closed before the checks, so a failed assertion cannot leave the file held for
    // later rounds.
    CloseHandle(holder);
    const std::vector<std::wstring> errors = prompts.Errors();
    ASSERT_EQ(errors.size(), 1u);
    // The message names the value's full path and the file, and ends with the system's reason,
    // which is not compared.
    const std::wstring said = L"The value \"HKEY_CURRENT_USER" + KeyPath() + c.name + L"\" " + c.failed +
                              L". Unable to write file \"" + file + L"\": ";
    EXPECT_EQ(errors[0].rfind(said, 0), 0u) << testsupport::ScriptedPrompts::Narrow(errors[0]);
    // The file is byte for byte as before, and the value is still in the group it started in, with
    // the same command offered.
    EXPECT_EQ(testsupport::TempFolder::ReadFile(file), before);
    EXPECT_EQ(TFavoriteValueList::Instance().IsFavorite(L"HKEY_CURRENT_USER" + KeyPath() + c.name), c.group == 1);
    EXPECT_EQ(page->lvValues.ItemGroupId(*Row(c.name)), c.group);
    EXPECT_EQ(page->aValueFavoriteAdd.Visible(), c.group == 2);
    EXPECT_EQ(page->aValueFavoriteRemove.Visible(), c.group == 1);
  }
}

// A sticky values' file that cannot be read: the first listing where sticky values would show says why, once in
// a run, the values are listed all the same, and nothing writes over the file.
TEST_F(BrowserValues, AStickyValuesFileThatCannotBeReadIsSaidOnceAndLeftAsItIs) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"a", L"1");
  WriteString(HKEY_CURRENT_USER, UserPath(), L"b", L"2");
  TFavoriteValueList& favorites = TFavoriteValueList::Instance();
  const std::wstring file = favorites.GetFileName();
  const bool existed = testsupport::TempFolder::Exists(file);
  const std::string kept = testsupport::TempFolder::ReadFile(file);
  // Whatever happens, the user's sticky-values file is put back (or removed if it did not exist)
  // and loaded again. A failed reload fails the test instead of passing silently.
  platform::win::ScopeExit restore([&] {
    if (existed)
      testsupport::TempFolder::WriteFile(file, kept);
    else
      DeleteFileW(file.c_str());
    try {
      favorites.Load();
    } catch (const EFavoriteValueException& error) {
      ADD_FAILURE() << error.what();
    }
  });
  // 512 NUL bytes are not text, so loading the file throws.
  const std::string zeros(512, '\0');
  testsupport::TempFolder::WriteFile(file, zeros);
  EXPECT_THROW(favorites.Load(), EFavoriteValueException);  // as at the first use in a run

  Open(L"a");
  // The values are listed even though the sticky values could not be read.
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"a", L"b"}));
  const std::wstring failure = L"The sticky values in \"" + file +
                               L"\" could not be read: it is not a text file: its line 1 holds bytes that "
                               L"are not text.";
  // The reason is shown once, with a sentence saying the file is left as it is.
  EXPECT_EQ(prompts.Errors(),
            std::vector<std::wstring>{failure + L" No value is shown as sticky, and the file is left as it is."});
  page->ReloadValues(L"a");
  // Neither a reload nor a second page opening the key shows the message again in this run.
  auto other = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
  other->OpenLocation(kHkeyCurrentUser, KeyPath(), L"b", rb64Bit, false, false);
  other.reset();
  EXPECT_EQ(prompts.Errors().size(), 1u) << "said once";

  // Making a value sticky while the file cannot be read fails, naming the value and repeating the
  // reason. The value stays in group 2.
  page->aValueFavoriteAdd.Execute();
  const std::vector<std::wstring> errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1],
            L"The value \"HKEY_CURRENT_USER" + KeyPath() + L"a\" could not be made a sticky value. " + failure);
  EXPECT_EQ(page->lvValues.ItemGroupId(*Row(L"a")), 2);
  EXPECT_TRUE(page->aValueFavoriteAdd.Visible());
  page->ReloadValues(L"a");
  EXPECT_EQ(prompts.Errors().size(), 2u) << "the command's error said it";
  // The file still holds the 512 NUL bytes, so no command wrote over it.
  EXPECT_TRUE(testsupport::TempFolder::ReadFile(file) == zeros) << "the file was written over";
}

TEST_F(BrowserValues, AddBookmarkReportsTheSelectedValuesLocationOnlyWhenSomethingTakesBookmarks) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Marked", L"x");
  Open(L"Marked");
  EXPECT_FALSE(page->aValueSaveBookmark.Enabled()) << "nothing takes bookmarks";
  std::vector<std::tuple<TRootKey, std::wstring, std::wstring, TRegistryBitness>> reported;
  page->OnBookmark = [&](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                         TRegistryBitness bitness) { reported.emplace_back(root, keyPath, valueName, bitness); };
  // Setting OnBookmark alone does not enable the command. The value actions are only re-evaluated
  // by UpdateValueActions.
  page->UpdateValueActions();
  page->aValueSaveBookmark.Execute();
  ASSERT_EQ(reported.size(), 1u);
  // The handler gets the page's root key, key path, the selected value's name and the registry
  // view.
  EXPECT_EQ(reported[0], std::tuple(kHkeyCurrentUser, KeyPath(), std::wstring(L"Marked"), rb64Bit));
}

// Without editors of a test's own the commands open the value dialogs.
class BrowserValueDialogs : public testsupport::RegistryTest {};

// This page gets no scripted editors, so its commands open the real value dialogs.
// ScopedModalHandler gets each dialog while it is modal and decides how it closes.
TEST_F(BrowserValueDialogs, ModifyAndAddOpenTheValueDialogs) {
  testsupport::ScriptedPrompts prompts;
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Text", L"before");
  TFrameRegistryBrowser page(&testsupport::SharedTestForm());
  page.OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\", L"Text", rb64Bit, false, false);

  std::vector<std::wstring> shown;
  platform::win::ScopedModalHandler handler([&](platform::win::Form& form) {
    platform::win::Application::Instance().ProcessMessages();
    shown.push_back(form.Text());
    // The string dialog opens with the value's name in its name field, and "after" is typed into
    // its data.
    if (auto* text = dynamic_cast<TFormRegistryEditString*>(&form)) {
      EXPECT_EQ(text->editValue.Text(), L"Text");
      text->editData.SetText(L"after");
    } else if (auto* number = dynamic_cast<TFormRegistryEditInteger*>(&form)) {
      number->editValue.SetText(L"Number");
      number->editDataHex.SetText(L"1F");
    }
    return IDOK;
  });
  page.aValueModify.Execute();
  page.aValueAddInteger.Execute();
  // The titles show one string dialog and one number dialog, in the order the commands ran.
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"Change string data", L"Change numeric data"}));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"Text", type, data));
  EXPECT_EQ(data, Utf16(L"after"));
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"Number", type, data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data, Bytes({0x1f, 0, 0, 0}));
}

// A name that another value has, or one longer than the registry takes, is refused when OK is pressed: the dialog
// stays open with everything typed, the reason is shown, and another name is taken. Every add command's dialog
// checks.
TEST_F(BrowserValueDialogs, AnAddDialogRefusesATakenNameAtOKAndKeepsWhatWasTyped) {
  struct Case {
    platform::win::Action TFrameRegistryBrowser::*action;
    DWORD type;
  };
  // Each add command is paired with the type its new value must have.
  const Case cases[] = {
      {&TFrameRegistryBrowser::aValueAddString, REG_SZ},
      {&TFrameRegistryBrowser::aValueAddExpandedString, REG_EXPAND_SZ},
      {&TFrameRegistryBrowser::aValueAddMultiString, REG_MULTI_SZ},
      {&TFrameRegistryBrowser::aValueAddInteger, REG_DWORD},
      {&TFrameRegistryBrowser::aValueAddInt64, REG_QWORD},
  };
  testsupport::ScriptedPrompts prompts;
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Taken", L"before");
  TFrameRegistryBrowser page(&testsupport::SharedTestForm());
  page.OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\", L"", rb64Bit, false, false);
  int n = 0;
  for (const Case& c : cases) {
    // Each round uses a new name (Fresh0, Fresh1, ...) so a round cannot pass on a value written
    // by the round before.
    const std::wstring fresh = L"Fresh" + std::to_wstring(n++);
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(fresh));
    prompts.asked.clear();
    platform::win::ScopedModalHandler handler([&](platform::win::Form& form) {
      platform::win::Application::Instance().ProcessMessages();
      auto* dialog = dynamic_cast<TValueEditorForm*>(&form);
      EXPECT_NE(dialog, nullptr);
      // A dialog that is not a value editor is cancelled, and nothing is added.
      if (!dialog) return IDCANCEL;
      const std::wstring tooLong(20000, L'A');
      // The too-long name and the taken name are each typed and confirmed with OK. A ModalResult
      // of 0 after each click shows the dialog stayed open.
      dialog->editValue.SetText(tooLong);
      if (auto* text = dynamic_cast<TFormRegistryEditString*>(&form)) text->editData.SetText(L"typed");
      dialog->buttonOK.Click();
      // The handler clicks the dialog's own buttons, so ModalResult shows what those buttons set.
      EXPECT_EQ(dialog->ModalResult(), 0) << "the dialog stays open";
      EXPECT_EQ(dialog->editValue.Text(), tooLong);
      dialog->editValue.SetText(L"taken");
      dialog->buttonOK.Click();
      EXPECT_EQ(dialog->ModalResult(), 0) << "the dialog stays open";
      // Two refusals: one for length and one for the case-insensitive match of "taken" with
      // "Taken". Each error names the reason.
      EXPECT_EQ(prompts.Errors(), (std::vector<std::wstring>{
                                      L"Unable to add the registry value: a value name holds at most 16,383 "
                                      L"characters, and this one has 20,000.",
                                      L"Unable to add the registry value: a value named \"taken\" exists already."}));
      EXPECT_EQ(dialog->editValue.Text(), L"taken");
      // After a refusal the focus goes back to the name field, and the text in both fields is
      // kept.
      EXPECT_EQ(::GetFocus(), dialog->editValue.Handle()) << "the name is to be typed again";
      if (auto* text = dynamic_cast<TFormRegistryEditString*>(&form)) {
        EXPECT_EQ(text->editData.Text(), L"typed");
      }
      dialog->editValue.SetText(fresh);
      dialog->buttonOK.Click();
      // With a free name, OK closes the dialog with IDOK. The handler returns 0 and does not set a
      // result of its own.
      EXPECT_EQ(dialog->ModalResult(), IDOK);
      return 0;
    });
    (page.*c.action).Execute();
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), fresh, type, data));
    EXPECT_EQ(type, c.type);
    // The existing value "Taken" still holds its bytes.
    ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"Taken", type, data));
    EXPECT_EQ(data, Utf16(L"before"));
  }
}

// A string holding "ab", NUL, "cd" opened from the page in the real string editor, X typed after ab and Return
// pressed. The editor says what it does not show, and "cd" survives.
TEST_F(BrowserValueDialogs, TypingIntoAStringWithDataAfterANulKeepsThatData) {
  testsupport::ScriptedPrompts prompts;
  // In UTF-16 these 12 bytes are "ab", NUL, "cd", NUL.
  const std::string abNulCd = Bytes({0x61, 0, 0x62, 0, 0, 0, 0x63, 0, 0x64, 0, 0, 0});
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"Text", REG_SZ, abNulCd.data(), static_cast<DWORD>(abNulCd.size()));
  TFrameRegistryBrowser page(&testsupport::SharedTestForm());
  page.OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\", L"Text", rb64Bit, false, false);
  // Return is posted to the data field, and pumping messages delivers it to the dialog as a
  // keypress.
  const auto pressReturn = [](TFormRegistryEditString& f) {
    ::PostMessageW(f.editData.Handle(), WM_KEYDOWN, VK_RETURN, 0);
    platform::win::Application::Instance().ProcessMessages();
  };

  // Return without an edit: OK is greyed out, and nothing is written.
  int shown = 0;
  {
    platform::win::ScopedModalHandler handler(
        testsupport::Answer<TFormRegistryEditString>([&](TFormRegistryEditString& f) {
          ++shown;
          EXPECT_EQ(f.editData.Text(), L"ab");
          EXPECT_TRUE(f.labelNotice.Visible());
          EXPECT_NE(f.labelNotice.Text().find(L"Only the text before the first NUL character is shown"),
                    std::wstring::npos);
          // Before any edit, OK is disabled and Return does not close the dialog. The handler then
          // cancels.
          EXPECT_FALSE(f.buttonOK.Enabled());
          f.editData.SetFocus();
          pressReturn(f);
          EXPECT_EQ(f.ModalResult(), 0) << "Return does not confirm an unchanged text";
          return IDCANCEL;
        }));
    page.aValueModify.Execute();
  }
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"Text", type, data));
  // The cancelled dialog left all 12 bytes untouched.
  EXPECT_EQ(data, abNulCd);

  {
    platform::win::ScopedModalHandler handler(
        testsupport::Answer<TFormRegistryEditString>([&](TFormRegistryEditString& f) {
          ++shown;
          f.editData.SetFocus();
          ::SendMessageW(f.editData.Handle(), EM_SETSEL, 2, 2);
          ::SendMessageW(f.editData.Handle(), WM_CHAR, L'X', 0);
          EXPECT_EQ(f.editData.Text(), L"abX");
          pressReturn(f);
          EXPECT_EQ(f.ModalResult(), IDOK) << "Return confirms";
          return 0;
        }));
    page.aValueModify.Execute();
  }
  EXPECT_EQ(shown, 2);
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"Text", type, data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The X goes in before the first NUL, and "cd" is still there after it: 14 bytes in all.
  EXPECT_EQ(data, Bytes({0x61, 0, 0x62, 0, 0x58, 0, 0, 0, 0x63, 0, 0x64, 0, 0, 0}));
  // Neither dialog raised a message box.
  EXPECT_TRUE(prompts.asked.empty());
}

// A DWORD of 3 bytes in the real number editor: OK without an edit writes nothing; a changed number is written in 4
// bytes once the size-change question was answered Yes.
TEST_F(BrowserValueDialogs, ADWordOfThreeBytesIsRewrittenOnlyAfterAnEditAndTheSizeQuestion) {
  testsupport::ScriptedPrompts prompts;
  // The three bytes {1, 2, 3} read as the number 0x030201, shown as the eight hex digits 00030201.
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"Short", REG_DWORD, "\1\2\3", 3);
  TFrameRegistryBrowser page(&testsupport::SharedTestForm());
  page.OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\", L"Short", rb64Bit, false, false);
  {
    platform::win::ScopedModalHandler handler(
        testsupport::Answer<TFormRegistryEditInteger>([](TFormRegistryEditInteger& f) {
          EXPECT_EQ(f.editDataHex.Text(), L"00030201");
          EXPECT_TRUE(f.labelNotice.Visible());
          EXPECT_NE(f.labelNotice.Text().find(L"holds 3 bytes, not 4"), std::wstring::npos);
          // OK with the number unchanged closes the dialog but writes nothing and asks nothing.
          f.buttonOK.Click();
          EXPECT_EQ(f.ModalResult(), IDOK);
          return 0;
        }));
    page.aValueModify.Execute();
  }
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"Short", type, data));
  EXPECT_EQ(data, Bytes({1, 2, 3}));
  EXPECT_TRUE(prompts.asked.empty());

  prompts.messageAnswers = {IDYES};
  {
    platform::win::ScopedModalHandler handler(
        testsupport::Answer<TFormRegistryEditInteger>([](TFormRegistryEditInteger& f) {
          // Hex 10 is 16. The changed number needs four bytes, so the size question is asked and
          // answered Yes.
          f.editDataHex.SetText(L"10");
          f.buttonOK.Click();
          return 0;
        }));
    page.aValueModify.Execute();
  }
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_NE(prompts.asked[0].text.find(L"size changes from 3 to 4 bytes"), std::wstring::npos);
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"Short", type, data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data, Bytes({16, 0, 0, 0}));
}

// Escape in the lines of a multi-string value cancels the editor as it does in any other field: nothing is written.
TEST_F(BrowserValueDialogs, EscapeInTheLinesOfAMultiStringCancelsAndWritesNothing) {
  testsupport::ScriptedPrompts prompts;
  // The literal holds x, NUL, NUL, y, NUL plus its implicit terminating NUL. sizeof therefore
  // counts 6 wide characters, which is 12 bytes.
  const wchar_t lines[] = L"x\0\0y\0";
  WriteValue(HKEY_CURRENT_USER, UserPath(), L"Lines", REG_MULTI_SZ, lines, sizeof(lines));
  TFrameRegistryBrowser page(&testsupport::SharedTestForm());
  page.OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\", L"Lines", rb64Bit, false, false);
  // The same handler runs for the modify dialog and the add dialog for multi-strings. Each must
  // show once and close on Escape.
  for (platform::win::Action* action : {&page.aValueModify, &page.aValueAddMultiString}) {
    int shown = 0;
    platform::win::ScopedModalHandler handler(
        testsupport::Answer<TFormRegistryEditMultiString>([&](TFormRegistryEditMultiString& f) {
          ++shown;
          f.memoData.SetFocus();
          // Typing into the lines first means Escape has to cancel a real edit, not an untouched
          // dialog.
          for (const wchar_t c : std::wstring(L"zz")) ::SendMessageW(f.memoData.Handle(), WM_CHAR, c, 0);
          ::PostMessageW(f.memoData.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
          platform::win::Application::Instance().ProcessMessages();
          EXPECT_EQ(f.ModalResult(), IDCANCEL) << "Escape closes the dialog";
          // The dialog's fields still exist and are shown after Escape, so Escape only closes the
          // dialog and does not take its fields apart.
          EXPECT_TRUE(::IsWindow(f.groupValue.Handle())) << "the fields stay in the dialog";
          EXPECT_TRUE(::IsWindowVisible(f.memoData.Handle()));
          return 0;
        }));
    action->Execute();
    EXPECT_EQ(shown, 1);
  }
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"Lines", type, data));
  EXPECT_EQ(data, std::string(reinterpret_cast<const char*>(lines), sizeof(lines)));
  // No default value exists, so the cancelled add dialog wrote no value under the empty name.
  ASSERT_FALSE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"", type, data)) << "the add wrote nothing";
}

}  // namespace
