// The change log on a temporary database: sessions, every kind of change, the load mapping, order and times.
#include <gtest/gtest.h>

#include <thread>

#include "platform/Utf8.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "store/Korvalith.ChangeLog.h"
#include "support/TempFolder.h"

using platform::SQLiteDatabase;
using platform::SQLiteParam;
using platform::SQLiteTable;

namespace {

class ChangeLogTest : public testsupport::TempFolderTest {
 protected:
  std::wstring File() const { return temp.File(L"changelog.sqlite3"); }
  // Constructs the log directly, which opens or creates the database and records a new session at
  // once; the caption ends up at the end of the session name, as the first test checks.
  std::unique_ptr<TRegistryChangeLog> Start(const std::wstring& caption = L"Korvalith") const {
    return std::make_unique<TRegistryChangeLog>(caption, File());
  }
  // The stored row of a change, read past the change log's own loader.
  SQLiteTable Row(int32_t changeId) const {
    // A separate connection to the same file, so the row is read as it was stored on disk and not
    // through the log's own loader or its open connection.
    SQLiteDatabase db(File());
    SQLiteTable table =
        db.GetTable("SELECT * FROM `changes` WHERE `changeid` = :id;", {SQLiteParam::Integer(":id", changeId)});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value; a missing row is still reported and the empty table is returned.
    EXPECT_EQ(table.RowCount(), 1u);
    return table;
  }
  // The column and value texts are spliced into the SQL as they stand, so callers pass SQL
  // literals such as NULL or quoted strings; columns left out take the table's defaults, which the
  // no-bitness row below relies on.
  void InsertRaw(const std::string& columns, const std::string& values) const {
    SQLiteDatabase db(File());
    db.ExecSQL("INSERT INTO `changes` (" + columns + ") VALUES (" + values + ");");
  }
};

TEST_F(ChangeLogTest, AFirstStartCreatesTheDatabaseAndSessionOne) {
  auto log = Start(L"Korvalith 3 (64 bit)");
  EXPECT_TRUE(testsupport::TempFolder::Exists(File()));
  // An empty database has no earlier session, so the first one gets number 1.
  EXPECT_EQ(log->Database->SessionID, 1);
  EXPECT_TRUE(log->Database->TableExists("changes"));
  EXPECT_TRUE(log->Database->TableExists("sessions"));
  SYSTEMTIME now;
  GetLocalTime(&now);
  // rfind with start 0 is a starts-with test; only the year of the date in the name is checked,
  // since the rest of its format is not pinned here.
  EXPECT_EQ(log->SessionName.rfind(L"Session from ", 0), 0u) << log->SessionName;
  EXPECT_NE(log->SessionName.find(std::to_wstring(now.wYear)), std::wstring::npos) << log->SessionName;
  EXPECT_TRUE(log->SessionName.ends_with(L" using Korvalith 3 (64 bit)")) << log->SessionName;
  // Sessions and Changes are only checked after Reload fills them.
  log->Reload();
  ASSERT_EQ(log->Sessions.size(), 1u);
  EXPECT_EQ(log->Sessions.at(1), log->SessionName);
  EXPECT_EQ(log->Changes.Count(), 0);
}

TEST_F(ChangeLogTest, EveryKindOfChangeIsStoredAndLoadsBack) {
  auto log = Start();
  TRegistryChangeLogDatabase& db = *log->Database;
  struct Case {
    int32_t id;
    int64_t code;
    TRegistryChangeEvent event;
    const char *keypath, *keypathOld, *valuename, *valuenameOld, *dataHuman, *dataHumanOld;
  };
  // Elements of a braced list are initialised in order, so the Log calls run top to bottom and
  // their returned ids ascend; codes 5 and 6 (moved and copied) are covered by the raw-row test
  // further down.
  const Case cases[] = {
      {db.LogKeyAdded(kHkeyCurrentUser, L"\\Software\\New\\", rb64Bit), 1, rceKeyAdded, "\\Software\\New\\", "", "", "",
       "", ""},
      {db.LogKeyDeleted(kHkeyLocalMachine, L"\\Software\\Gone\\", rb32Bit), 2, rceKeyDeleted, "\\Software\\Gone\\", "",
       "", "", "", ""},
      {db.LogKeyRenamed(kHkeyCurrentUser, L"\\Software\\Old\\", L"\\Software\\Renamed\\", rb64Bit), 3, rceKeyRenamed,
       "\\Software\\Renamed\\", "\\Software\\Old\\", "", "", "", ""},
      {db.LogKeyDuplicated(kHkeyCurrentUser, L"\\Software\\Src\\", L"\\Software\\Src (copy)\\", rbSystem), 4,
       rceKeyDuplicated, "\\Software\\Src (copy)\\", "\\Software\\Src\\", "", "", "", ""},
      {db.LogValueAdded(kHkeyCurrentUser, L"\\Software\\K\u00fcche\\", L"Gr\u00f6\u00dfe", L"0x00000001 (1)", rb64Bit),
       7, rceValueAdded,
       "\\Software\\K\xC3\xBC"
       "che\\",
       "",
       "Gr\xC3\xB6\xC3\x9F"
       "e",
       "", "0x00000001 (1)", ""},
      {db.LogValueDeleted(kHkeyUsers, L"\\.DEFAULT\\", L"", L"text", rb64Bit), 8, rceValueDeleted, "\\.DEFAULT\\", "",
       "", "", "text", ""},
      {db.LogValueRenamed(kHkeyCurrentUser, L"\\Software\\K\\", L"before", L"after", L"data", rb64Bit), 9,
       rceValueRenamed, "\\Software\\K\\", "", "after", "before", "data", ""},
      {db.LogValueModified(kHkeyCurrentUser, L"\\Software\\K\\", L"v", L"old text", L"new text", rb64Bit), 10,
       rceValueModified, "\\Software\\K\\", "", "v", "", "new text", "old text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SQLiteTable row = Row(c.id);
    EXPECT_EQ(row.FieldAsInteger("sessionid"), 1);
    EXPECT_EQ(row.FieldAsInteger("changetype"), c.code);
    EXPECT_EQ(row.FieldAsString("keypath"), c.keypath);
    EXPECT_EQ(row.FieldAsString("keypathOld"), c.keypathOld);
    EXPECT_EQ(row.FieldAsString("valuename"), c.valuename);
    EXPECT_EQ(row.FieldAsString("valuenameOld"), c.valuenameOld);
    EXPECT_EQ(row.FieldAsString("dataHuman"), c.dataHuman);
    EXPECT_EQ(row.FieldAsString("dataHumanOld"), c.dataHumanOld);
    // None of these Log calls fills the technical data column.
    EXPECT_EQ(row.FieldAsString("dataTech"), "");
  }
  // Root keys and views as the numbers that both builds store.
  EXPECT_EQ(Row(cases[0].id).FieldAsInteger("rootkey"), 2147483649LL);
  // The stored root key is the number of the root as its own table entry shows, so
  // kHkeyCurrentUser stores 2147483649 and kHkeyLocalMachine 2147483650; the views store 64, 32
  // and 0.
  EXPECT_EQ(Row(cases[1].id).FieldAsInteger("rootkey"), 2147483650LL);
  EXPECT_EQ(Row(cases[0].id).FieldAsInteger("bitness"), 64);
  EXPECT_EQ(Row(cases[1].id).FieldAsInteger("bitness"), 32);
  EXPECT_EQ(Row(cases[3].id).FieldAsInteger("bitness"), 0);

  log->Reload();
  ASSERT_EQ(log->Changes.Count(), 8);
  for (int i = 0; i < 8; ++i) {
    // Changes load newest first, so Changes[i] pairs with cases[7 - i]: Changes[0] is the modified
    // value, Changes[7] the added key.
    const Case& c = cases[7 - i];  // newest first
    const TRegistryChange& change = log->Changes[i];
    SCOPED_TRACE(c.code);
    EXPECT_EQ(change.ChangeID, c.id);
    EXPECT_EQ(change.SessionID, 1);
    EXPECT_EQ(change.Event, c.event);
    EXPECT_EQ(change.KeyPath, platform::Utf8ToWide(c.keypath));
    EXPECT_EQ(change.KeyPathOld, platform::Utf8ToWide(c.keypathOld));
    EXPECT_EQ(change.ValueName, platform::Utf8ToWide(c.valuename));
    EXPECT_EQ(change.ValueNameOld, platform::Utf8ToWide(c.valuenameOld));
    EXPECT_EQ(change.DataHuman, platform::Utf8ToWide(c.dataHuman));
    EXPECT_EQ(change.DataHumanOld, platform::Utf8ToWide(c.dataHumanOld));
  }
  // Changes[7], [6], [4] and [2] are cases[0], [1], [3] and [5], the rows whose root or view
  // differ from the others.
  EXPECT_EQ(log->Changes[7].RootKey, kHkeyCurrentUser);
  EXPECT_EQ(log->Changes[7].Bitness, rb64Bit);
  EXPECT_EQ(log->Changes[6].RootKey, kHkeyLocalMachine);
  EXPECT_EQ(log->Changes[6].Bitness, rb32Bit);
  EXPECT_EQ(log->Changes[4].Bitness, rbSystem);
  EXPECT_EQ(log->Changes[2].RootKey, kHkeyUsers);
}

TEST_F(ChangeLogTest, StoredCodesViewsAndRootsMapOnLoading) {
  // Opening and closing the log once creates the tables that the raw inserts need.
  Start().reset();
  struct Case {
    std::string changetype, bitness, rootkey;
    TRegistryChangeEvent event;
    TRegistryBitness view;
    TRootKey root;
  } cases[] = {
      {"5", "32", "2147483649", rceKeyMoved, rb32Bit, kHkeyCurrentUser},
      {"6", "64", "2147483650", rceKeyCopied, rb64Bit, kHkeyLocalMachine},
      {"10", "0", "2147483648", rceValueModified, rbSystem, kHkeyClassesRoot},
      {"0", "NULL", "2147483653", rceKeyAdded, rbSystem, kHkeyCurrentConfig},
      {"11", "16", "2147483651", rceKeyAdded, rbSystem, kHkeyUsers},
      {"NULL", "1099511627776", "0", rceKeyAdded, rbSystem, 0},
      {"9", "-64", "4294967295", rceValueRenamed, rbSystem, 4294967295u},
  };
  // The codes 11 and NULL load as rceKeyAdded, every bitness but 32 and 64 (0, NULL, 16, 2^40,
  // -64) as rbSystem, and root keys 0 and 4294967295 come back unchanged.
  for (const Case& c : cases)
    InsertRaw("`sessionid`, `changetype`, `rootkey`, `keypath`, `bitness`",
              "1, " + c.changetype + ", " + c.rootkey + ", 'x', " + c.bitness);
  // With no sessionid given, the change loads with SessionID -1 (checked below).
  InsertRaw("`changetype`, `rootkey`, `keypath`", "7, 2147483649, 'no bitness'");  // gets the column's default 32

  auto log = Start();
  log->Reload();
  // Seven case rows plus the row without bitness.
  ASSERT_EQ(log->Changes.Count(), 8);
  EXPECT_EQ(log->Changes[0].KeyPath, L"no bitness");
  EXPECT_EQ(log->Changes[0].Bitness, rb32Bit);
  EXPECT_EQ(log->Changes[0].SessionID, -1);
  EXPECT_EQ(log->Changes[0].DataHuman, L"");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The row inserted last is newest and sits at Changes[0], so case i is at Changes[7 - i]: case
    // 0 at 7, case 6 at 1.
    const TRegistryChange& change = log->Changes[static_cast<int>(std::size(cases) - i)];
    SCOPED_TRACE(c.changetype + "/" + c.bitness);
    EXPECT_EQ(change.Event, c.event);
    EXPECT_EQ(change.Bitness, c.view);
    EXPECT_EQ(change.RootKey, c.root);
  }
}

TEST_F(ChangeLogTest, NumbersOutsideTheirRangeFailTheReloadAndKeepTheList) {
  auto log = Start();
  log->LogKeyAdded(kHkeyCurrentUser, L"\\ok\\", rb64Bit);
  log->Reload();
  ASSERT_EQ(log->Changes.Count(), 1);
  // One below and one above the range of an unsigned 32-bit root key.
  for (const char* rootkey : {"-1", "4294967296"}) {
    SCOPED_TRACE(rootkey);
    SQLiteDatabase db(File());
    // Removes the previous round's bad row, so each Reload meets exactly one out-of-range value.
    db.ExecSQL("DELETE FROM `changes` WHERE `keypath` = 'bad';");
    db.ExecSQL(std::string("INSERT INTO `changes` (`changetype`, `rootkey`, `keypath`) VALUES (1, ") + rootkey +
               ", 'bad');");
    EXPECT_THROW(log->Reload(), std::range_error);
    // The failed Reload leaves the list from the successful one in place.
    ASSERT_EQ(log->Changes.Count(), 1);
    EXPECT_EQ(log->Changes[0].KeyPath, L"\\ok\\");
  }
}

TEST_F(ChangeLogTest, TwoRunsGiveTwoSessionsAndChangesComeNewestFirst) {
  auto first = Start(L"first");
  first->LogKeyAdded(kHkeyCurrentUser, L"\\a\\", rb64Bit);
  first->LogKeyAdded(kHkeyCurrentUser, L"\\b\\", rb64Bit);
  // The first log is destroyed before the second starts, so the second run gets session 2.
  first.reset();
  auto second = Start(L"second");
  EXPECT_EQ(second->Database->SessionID, 2);
  second->LogKeyDeleted(kHkeyCurrentUser, L"\\c\\", rb64Bit);
  second->Reload();
  ASSERT_EQ(second->Sessions.size(), 2u);
  EXPECT_TRUE(second->Sessions.at(1).ends_with(L"using first"));
  EXPECT_TRUE(second->Sessions.at(2).ends_with(L"using second"));
  ASSERT_EQ(second->Changes.Count(), 3);
  // All three were stored within about a second: the order must not depend on the time text alone.
  EXPECT_EQ(second->Changes[0].KeyPath, L"\\c\\");
  EXPECT_EQ(second->Changes[0].SessionID, 2);
  EXPECT_EQ(second->Changes[1].KeyPath, L"\\b\\");
  EXPECT_EQ(second->Changes[2].KeyPath, L"\\a\\");
  EXPECT_EQ(second->Changes[2].SessionID, 1);
}

TEST_F(ChangeLogTest, OlderChangesWithLaterIdsStillSortByTime) {
  auto log = Start();
  // 'late' is inserted first and so has the lower id, yet it must load first because its time is
  // later.
  InsertRaw("`sessionid`, `time`, `changetype`, `rootkey`, `keypath`", "1, '2024-01-31 23:59:59', 1, 0, 'late'");
  InsertRaw("`sessionid`, `time`, `changetype`, `rootkey`, `keypath`", "1, '2023-05-06 07:08:09', 1, 0, 'early'");
  log->Reload();
  ASSERT_EQ(log->Changes.Count(), 2);
  EXPECT_EQ(log->Changes[0].KeyPath, L"late");
  EXPECT_EQ(log->Changes[1].KeyPath, L"early");
}

TEST_F(ChangeLogTest, TimesAreStoredInUtcAndLoadAsLocalTime) {
  auto log = Start();
  log->LogKeyAdded(kHkeyCurrentUser, L"\\now\\", rb64Bit);
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  log->Reload();
  ASSERT_EQ(log->Changes.Count(), 1);
  const SQLiteTable row = Row(log->Changes[0].ChangeID);
  char expectedUtc[32];
  // The stored text is SQLite's UTC time; allow the second to have turned since.
  snprintf(expectedUtc, sizeof(expectedUtc), "%04d-%02d-%02d %02d:%02d", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
           utc.wMinute);
  // Thirteen characters cover "YYYY-MM-DD HH", so the minute is left out of the comparison.
  EXPECT_EQ(row.FieldAsString("time").substr(0, 13), std::string(expectedUtc).substr(0, 13));
  const TDateTime localNow = SystemTimeToDateTime(local);
  // TDateTime counts in days, so 5.0 / 86400 allows five seconds.
  EXPECT_NEAR(log->Changes[0].Time, localNow, 5.0 / 86400);
}

TEST_F(ChangeLogTest, TwoRunningCopiesLogAtTheSameTime) {
  // Creates the database beforehand, so the two logs below only open it; with this run they make
  // three sessions.
  Start().reset();
  constexpr int kChanges = 40;
  auto first = Start(L"one");
  auto second = Start(L"two");
  std::string failure;
  auto writer = [&](TRegistryChangeLog& log, const wchar_t* prefix) {
    try {
      for (int i = 0; i < kChanges; ++i)
        log.LogValueAdded(kHkeyCurrentUser, prefix + std::to_wstring(i), L"v", L"d", rb64Bit);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  };
  // std::thread copies its arguments, so std::ref passes the log itself rather than a copy.
  std::thread a(writer, std::ref(*first), L"\\one\\");
  std::thread b(writer, std::ref(*second), L"\\two\\");
  a.join();
  b.join();
  EXPECT_EQ(failure, "");
  first->Reload();
  EXPECT_EQ(first->Sessions.size(), 3u);
  ASSERT_EQ(first->Changes.Count(), 2 * kChanges);
  int fromSecond = 0;
  // The comparison adds 1 for each change of the second log's session.
  for (const auto& change : first->Changes) fromSecond += change->SessionID == second->Database->SessionID;
  EXPECT_EQ(fromSecond, kChanges);
}

TEST_F(ChangeLogTest, ADatabaseThatCannotBeOpenedRaisesFromTheConstructor) {
  // The folder does not exist; this constructor opens at once, so the failure surfaces here,
  // unlike StartWhenFirstUsed below.
  EXPECT_THROW(TRegistryChangeLog(L"Korvalith", temp.File(L"missing\\changelog.sqlite3")), platform::SQLiteException);
}

// The program starts its session without opening the log: the database is made and the session's record
// written when the log is first used, and a log nobody used records its session as it goes. What keeps the log
// from opening or its session from being written fails every use of the log, not the start.
TEST_F(ChangeLogTest, ASessionStartedWhenFirstUsedIsTheOneChangesGoTo) {
  {
    auto unused = TRegistryChangeLog::StartWhenFirstUsed(L"Korvalith", File());
    EXPECT_FALSE(testsupport::TempFolder::Exists(File())) << "nothing is opened before the first use";
    EXPECT_EQ(unused->Database, nullptr);
  }
  // Destroying the unused log created the file and wrote its session, number 1.
  ASSERT_TRUE(testsupport::TempFolder::Exists(File())) << "session 1, of a run that did not use its log";
  auto log = TRegistryChangeLog::StartWhenFirstUsed(L"Korvalith", File());
  log->LogKeyAdded(kHkeyCurrentUser, L"\\Software\\Background\\", rb64Bit);
  // The first use opened the database and began session 2, after the unused run's session.
  EXPECT_EQ(log->Database->SessionID, 2);
  log->Reload();
  ASSERT_EQ(log->Sessions.size(), 2u);
  EXPECT_EQ(log->Sessions.at(2), log->SessionName);
  ASSERT_EQ(log->Changes.Count(), 1);
  EXPECT_EQ(log->Changes[0].SessionID, 2);

  // Starting on a path in a missing folder raises nothing; each later use raises instead.
  auto missing = TRegistryChangeLog::StartWhenFirstUsed(L"Korvalith", temp.File(L"missing\\changelog.sqlite3"));
  EXPECT_THROW(missing->LogKeyAdded(kHkeyCurrentUser, L"\\Software\\", rb64Bit), platform::SQLiteException);
  EXPECT_THROW(missing->Reload(), platform::SQLiteException);
  missing.reset();  // and its end raises nothing
  {
    SQLiteDatabase db(temp.File(L"readonly.sqlite3"));
    db.ExecSQL("CREATE TABLE `changes` (`changeid` INTEGER PRIMARY KEY);");
    // The database opens, but sessions is a view, so writing the session's record fails on first
    // use.
    db.ExecSQL("CREATE VIEW `sessions` AS SELECT 1 AS `sessionid`, '' AS `sessionname`;");
  }
  auto broken = TRegistryChangeLog::StartWhenFirstUsed(L"Korvalith", temp.File(L"readonly.sqlite3"));
  EXPECT_THROW(broken->LogKeyAdded(kHkeyCurrentUser, L"\\Software\\", rb64Bit), platform::SQLiteException);
  EXPECT_THROW(broken->Reload(), platform::SQLiteException);
}

}  // namespace
