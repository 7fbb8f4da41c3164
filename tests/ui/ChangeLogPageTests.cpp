// The change-log page on a temporary log: one group per session (newest first, and one for changes whose session
// has no record), the rows' texts, local times and pictures, refreshing, opening a change, and a damaged log.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "platform/sqlite/SQLiteDatabase.h"
#include "store/Korvalith.ChangeLog.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "ui/Korvalith.UI.FrameChangeLog.h"
#include "ui/Korvalith.UI.History.h"
#include "ui/ListViewGroups.h"
#include "ui/SharedTestForm.h"

using platform::SQLiteParam;

namespace {

// "hh:nn:ss" of a UTC time text as this machine's local time, worked out with the system alone.
std::wstring LocalTimeOfDay(int year, int month, int day, int hour, int minute, int second) {
  // Fields go in SYSTEMTIME order: year, month, day of week (left 0), day, hour, minute, second,
  // milliseconds.
  SYSTEMTIME utc{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
                 static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
  SYSTEMTIME local{};
  // A null time zone means the machine's current zone, with that date's daylight rule. For
  // example, 12:34:56 UTC on 30 June gives "14:34:56" at UTC+2.
  EXPECT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  wchar_t text[16];
  std::swprintf(text, 16, L"%02u:%02u:%02u", local.wHour, local.wMinute, local.wSecond);
  return text;
}

// Records one call of OnOpenLocation; the defaulted == lets a test compare a whole call at once.
struct Opened {
  TRootKey root;
  std::wstring keyPath, valueName;
  TRegistryBitness bitness;
  bool operator==(const Opened&) const = default;
};

class ChangeLogPage : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    // The page and the test share one log file in the temporary folder. Insert and AddSession
    // write to it through connections of their own, so their rows appear only once the page reads
    // the file again.
    log = std::make_unique<TRegistryChangeLog>(L"Korvalith", temp.File(L"changelog.sqlite3"));
    page = std::make_unique<TFrameChangeLog>(&testsupport::SharedTestForm());
    // The page only points at the log; the fixture owns it.
    page->FChangeLog = log.get();
    page->OnOpenLocation = [this](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                  TRegistryBitness bitness) { opened.push_back({root, keyPath, valueName, bitness}); };
  }
  // The page goes first, while the log it points at still exists; the fixture's members are
  // destroyed after TearDown.
  void TearDown() override { page.reset(); }
  // A change stored as another program run would have left it.
  void Insert(int session, const char* time, int code, const std::string& keyPath, int bitness = 64,
              const std::string& more = {}, const std::string& moreValues = {}) {
    platform::SQLiteDatabase db(temp.File(L"changelog.sqlite3"));
    // `more` and `moreValues` add column names and literal values in matching order, e.g. ",
    // `valuename`" with ", 'Added'". Every row gets the same fixed root key, which the page shows
    // as HKLM.
    db.ExecSQL("INSERT INTO `changes` (`sessionid`, `time`, `changetype`, `rootkey`, `keypath`, `bitness`" + more +
                   ") VALUES (:session, :time, :code, 2147483650, :path, :bitness" + moreValues + ");",
               {SQLiteParam::Integer(":session", session), SQLiteParam::Text(":time", std::string(time)),
                SQLiteParam::Integer(":code", code), SQLiteParam::Text(":path", keyPath),
                SQLiteParam::Integer(":bitness", bitness)});
  }
  void AddSession(const std::string& name) {
    platform::SQLiteDatabase db(temp.File(L"changelog.sqlite3"));
    db.ExecSQL("INSERT INTO `sessions` (`sessionname`) VALUES (:name);", {SQLiteParam::Text(":name", name)});
  }
  // The index counts change rows only, not group headers. The reference dynamic_cast throws
  // std::bad_cast if the item is not a change row.
  TRegistryChangeLogListItem& Row(int index) {
    return dynamic_cast<TRegistryChangeLogListItem&>(*page->lvChangeLog.Item(index));
  }

  // The damaged-log test reads the error the page reported from here.
  testsupport::ScriptedPrompts prompts;
  std::unique_ptr<TRegistryChangeLog> log;
  std::unique_ptr<TFrameChangeLog> page;
  std::vector<Opened> opened;
};

}  // namespace

TEST_F(ChangeLogPage, GroupsTheChangesBySessionNewestFirstAndShowsThoseWithoutASessionToo) {
  AddSession("Session from 2024-02-01 using Korvalith");  // id 2
  Insert(1, "2024-01-15 10:00:00", 1, "\\Software\\A\\");
  Insert(1, "2024-01-15 10:05:00", 2, "\\Software\\B\\");
  Insert(2, "2024-02-01 08:00:00", 7, "\\Software\\C\\", 64, ", `valuename`", ", 'Added'");
  Insert(7, "2024-03-01 09:00:00", 8, "\\Software\\D\\", 64, ", `valuename`", ", 'Orphan'");
  Insert(-1, "2024-03-02 09:00:00", 1, "\\Software\\E\\");  // the column's default session
  page->RefreshChangeLog();
  // Each group header is followed by its rows. Groups run from the highest session id down (7, 2,
  // 1, -1), so group -1 comes last even though its change is the newest. Session 1 is headed by
  // log->SessionName; a session without a record is named by its number.
  EXPECT_EQ(page->lvChangeLog.DisplayedCaptions(),
            (std::vector<std::wstring>{L"Session 7 (no session record)", L"value deleted",
                                       L"Session from 2024-02-01 using Korvalith", L"value added", log->SessionName,
                                       L"key deleted", L"key added", L"Session -1 (no session record)", L"key added"}));
  // The rows come newest first, each in its session's group.
  EXPECT_EQ(GetListItemGroupId(&Row(0)), -1);
  // Row indexes follow time: Row(0) is the 2024-03-02 change in group -1, Row(1) the 2024-03-01
  // one in group 7, and Row(4) the oldest, in session 1.
  EXPECT_EQ(GetListItemGroupId(&Row(1)), 7);
  EXPECT_EQ(GetListItemGroupId(&Row(4)), 1);
}

TEST_F(ChangeLogPage, RowsShowEveryColumnWithTheLocalTimeOfDayAndTheKindsPicture) {
  struct Case {
    int code;
    std::wstring caption;
    int image;
  };
  // Code 11 shows as "key added" with picture 0, like code 1; pictures 0, 1, 2 and 4 are each
  // shared by two kinds.
  const Case kinds[] = {{1, L"key added", 0},        {2, L"key deleted", 1},   {3, L"key renamed", 2},
                        {4, L"key duplicated", 4},   {5, L"key moved", 5},     {6, L"key copied", 4},
                        {7, L"value added", 0},      {8, L"value deleted", 1}, {9, L"value renamed", 2},
                        {10, L"value modified", 3},  {11, L"key added", 0}};
  char time[32];
  for (const Case& kind : kinds) {
    // Day and minute both equal the code, so code 1 is 2024-05-01 23:01:07 and code 11 is
    // 2024-05-11 23:11:07. Each change is thus newer than the one before.
    std::snprintf(time, sizeof time, "2024-05-%02d 23:%02d:07", kind.code, kind.code);
    Insert(1, time, kind.code, "\\Software\\K" + std::to_string(kind.code) + "\\");
  }
  // This change is the newest, so it is Row(0). Its columns: kind, time, bitness, root, path, old
  // path, value name, old value name, data, old data.
  Insert(1, "2024-06-30 12:34:56", 9, "\\Software\\Vendor\\", 64,
         ", `keypathOld`, `valuename`, `valuenameOld`, `dataHuman`, `dataHumanOld`",
         ", '\\Old\\', 'New', 'Old', 'now', 'before'");
  page->RefreshChangeLog();
  // 11 table kinds plus the renamed value make 12.
  ASSERT_EQ(page->lvChangeLog.Count(), 12);

  // The newest change has every column.
  const std::vector<std::wstring> all{L"value renamed",
                                      LocalTimeOfDay(2024, 6, 30, 12, 34, 56),
                                      L"64 bit",
                                      L"HKLM",
                                      L"\\Software\\Vendor\\",
                                      L"\\Old\\",
                                      L"New",
                                      L"Old",
                                      L"now",
                                      L"before"};
  for (int column = 0; column < 10; ++column) EXPECT_EQ(Row(0).ColumnText(column), all[column]) << column;
  // The others: the kind's caption and picture; columns a change has no text for stay empty.
  for (size_t i = 0; i < std::size(kinds); ++i) {
    // Rows run newest first, so row 1 is code 11 and row 11 is code 1.
    const Case& kind = kinds[std::size(kinds) - 1 - i];
    TRegistryChangeLogListItem& row = Row(static_cast<int>(i) + 1);
    EXPECT_EQ(row.ColumnText(0), kind.caption) << kind.code;
    EXPECT_EQ(row.ImageIndex(), kind.image) << kind.code;
    EXPECT_EQ(row.ColumnText(1), LocalTimeOfDay(2024, 5, kind.code, 23, kind.code, 7)) << kind.code;
    EXPECT_EQ(row.ColumnText(3), L"HKLM");
    // These inserts set only the basic columns, so the old-path, name and data columns stay empty.
    for (int column : {5, 6, 7, 8, 9}) EXPECT_EQ(row.ColumnText(column), L"") << kind.code << "/" << column;
  }
}

TEST_F(ChangeLogPage, ShowsALaterChangeOnlyAfterTheNextRefresh) {
  page->RefreshChangeLog();
  EXPECT_EQ(page->lvChangeLog.Count(), 0);
  // Writing through the same log object the page reads does not touch the list.
  log->LogKeyAdded(kHkeyCurrentUser, L"\\Software\\Later\\", rb32Bit);
  EXPECT_EQ(page->lvChangeLog.Count(), 0);
  page->RefreshChangeLog();
  ASSERT_EQ(page->lvChangeLog.Count(), 1);
  EXPECT_EQ(Row(0).ColumnText(4), L"\\Software\\Later\\");
  EXPECT_EQ(Row(0).ColumnText(2), L"32 bit");
  EXPECT_EQ(page->lvChangeLog.DisplayedCaptions()[0], log->SessionName);
}

TEST_F(ChangeLogPage, OpensTheSelectedChangeByDoubleClickEnterAndItsMenu) {
  Insert(1, "2024-01-01 10:00:00", 2, "\\Software\\Gone\\Key\\");
  // Bitness 0 here opens as rbSystem, while the 64 below opens as rb64Bit.
  Insert(1, "2024-01-01 11:00:00", 9, "\\Software\\Vendor\\", 0, ", `valuename`", ", 'Renamed'");
  page->RefreshChangeLog();
  platform::win::MenuItem& open = *page->pmChangeLog.Items().Items().at(0);
  // onPopup sets the item's enabled state from the current selection.
  page->pmChangeLog.onPopup();
  EXPECT_EQ(open.Caption(), L"Open in browser");
  EXPECT_FALSE(open.Enabled()) << "nothing is selected";

  // Display row 1 is the newest change (row 0 is its session's header).
  page->lvChangeLog.SelectItem(&Row(0));
  RECT rect{};
  ASSERT_TRUE(ListView_GetItemRect(page->lvChangeLog.Handle(), 1, &rect, LVIR_LABEL));
  // Double-clicking the middle of the label rect hits the item itself.
  const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  SendMessageW(page->lvChangeLog.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(page->lvChangeLog.Handle(), WM_LBUTTONUP, 0, at);
  ASSERT_EQ(opened.size(), 1u);
  // A changed value opens its key with that value named.
  EXPECT_EQ(opened[0], (Opened{kHkeyLocalMachine, L"\\Software\\Vendor\\", L"Renamed", rbSystem}));

  // A deleted key opens the key that held it.
  page->lvChangeLog.SelectItem(&Row(1));
  SendMessageW(page->lvChangeLog.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_EQ(opened.size(), 2u);
  // The deleted key "\Software\Gone\Key\" opens its parent "\Software\Gone\" with no value name.
  EXPECT_EQ(opened[1], (Opened{kHkeyLocalMachine, L"\\Software\\Gone\\", L"", rb64Bit}));
  page->pmChangeLog.onPopup();
  EXPECT_TRUE(open.Enabled());
  open.Click();
  EXPECT_EQ(opened.size(), 3u);
  // The menu item opens the same change as Enter does.
  EXPECT_EQ(opened[2], opened[1]);
}

TEST_F(ChangeLogPage, ADamagedLogShowsItsErrorAndAnEmptyList) {
  Insert(1, "2024-01-01 10:00:00", 1, "\\Software\\A\\");
  page->RefreshChangeLog();
  ASSERT_EQ(page->lvChangeLog.Count(), 1);
  // 4294967296 is 2^32, one past the largest 32-bit unsigned value.
  Insert(1, "2024-01-01 10:00:00", 1, "\\Software\\B\\", 64, ", `changeid`", ", 4294967296");  // beyond 32 bits
  page->RefreshChangeLog();
  // One bad row empties the whole list, including the row that read fine before.
  EXPECT_EQ(page->lvChangeLog.Count(), 0);
  ASSERT_EQ(prompts.Errors().size(), 1u);
  EXPECT_EQ(prompts.Errors()[0], L"Unable to read the change log \"" + temp.File(L"changelog.sqlite3") +
                                     L"\": The change log column `changeid` holds 4294967296, which is out of range.");
  // With the list empty, the open action stays disabled.
  EXPECT_FALSE(page->aOpenChange.Enabled());
}
