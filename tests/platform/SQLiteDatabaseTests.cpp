// The SQLite layer against real database files in a temporary folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/sqlite/SQLiteDatabase.h"
#include "support/TempFolder.h"

using platform::SQLiteDatabase;
using platform::SQLiteException;
using platform::SQLiteParam;
using platform::SQLiteRow;
using platform::SQLiteTable;
using platform::SQLiteTransaction;

namespace {

// The database file's name holds a non-ASCII letter, so opening goes through a wide path; the
// items table has an autoincrement id, a unique name, an integer size and a real ratio.
class SQLiteDatabaseTest : public testsupport::TempFolderTest {
 protected:
  std::wstring DatabaseFile() const { return temp.File(L"t\u00e9st.sqlite3"); }

  static void CreateItems(SQLiteDatabase& db) {
    db.ExecSQL(
        "CREATE TABLE `items` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT UNIQUE, `size` INTEGER, "
        "`ratio` REAL);");
  }
  // Values are bound by name, not spliced into the SQL, so any text stays data; ratio is always
  // NULL here, and the rowid returned is 1 for the first insert into a new table.
  static int64_t Insert(SQLiteDatabase& db, const std::wstring& name, int64_t size) {
    db.ExecSQL("INSERT INTO `items` (`name`, `size`, `ratio`) VALUES (:name, :size, :ratio);",
               {SQLiteParam::Text(":name", name), SQLiteParam::Integer(":size", size), SQLiteParam::Null(":ratio")});
    return db.LastInsertRowID();
  }
  static int64_t CountItems(SQLiteDatabase& db) {
    SQLiteTable table = db.GetTable("SELECT COUNT(*) AS `n` FROM `items`;");
    return table.FieldAsInteger("n");
  }
};

TEST_F(SQLiteDatabaseTest, OpeningCreatesAMissingFileUnlessReadOnly) {
  // A read-only open of a missing file raises and creates nothing, while the default mode creates
  // the file.
  EXPECT_THROW(SQLiteDatabase(DatabaseFile(), SQLiteDatabase::OpenMode::ReadOnly), SQLiteException);
  EXPECT_FALSE(testsupport::TempFolder::Exists(DatabaseFile()));
  {
    SQLiteDatabase db(DatabaseFile());
    CreateItems(db);
  }
  EXPECT_TRUE(testsupport::TempFolder::Exists(DatabaseFile()));

  SQLiteDatabase readOnly(DatabaseFile(), SQLiteDatabase::OpenMode::ReadOnly);
  EXPECT_TRUE(readOnly.TableExists("items"));
  try {
    Insert(readOnly, L"x", 1);
    FAIL() << "a read-only database accepted a write";
  } catch (const SQLiteException& e) {
    // SQLite's own message, which contains "readonly", is carried in the exception.
    EXPECT_NE(std::string(e.what()).find("readonly"), std::string::npos) << e.what();
  }
}

TEST_F(SQLiteDatabaseTest, OpenFailureNamesTheFile) {
  // SQLite cannot create a file in a folder that does not exist; the message names the path and
  // the code is non-zero.
  const std::wstring missingFolderFile = temp.File(L"no-such-folder\\db.sqlite3");
  try {
    SQLiteDatabase db(missingFolderFile);
    FAIL() << "opened a database in a missing folder";
  } catch (const SQLiteException& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-folder"), std::string::npos) << e.what();
    EXPECT_NE(e.Code(), 0);
  }
}

TEST_F(SQLiteDatabaseTest, ValuesRoundTripAndColumnsAreFetchedByName) {
  SQLiteDatabase db(DatabaseFile());
  CreateItems(db);
  // The name holds quotes, a statement end and non-ASCII letters; bound as a parameter it is
  // stored verbatim, as the last check confirms.
  const std::wstring name = L"K\u00fcche \u65e5\u672c '\"; DROP TABLE `items`; --";
  // 4294967296 is 2^32, one past the unsigned 32-bit range, so it survives only if integers stay
  // 64-bit from binding to reading.
  EXPECT_EQ(Insert(db, name, 4294967296LL), 1);
  EXPECT_EQ(Insert(db, L"", -5), 2);
  // Text "12abc" does not look like a number, so the INTEGER column keeps it as text, while
  // FieldAsInteger still converts its leading digits.
  db.ExecSQL("INSERT INTO `items` (`name`, `size`, `ratio`) VALUES (:name, :size, :ratio);",
             {SQLiteParam::Null(":name"), SQLiteParam::Text(":size", std::string("12abc")),
              SQLiteParam::Float(":ratio", 0.5)});

  SQLiteTable table = db.GetTable("SELECT * FROM `items` ORDER BY `id`;");
  ASSERT_EQ(table.RowCount(), 3u);
  EXPECT_EQ(table.FieldAsWideString("NAME"), name);  // column names are case-insensitive
  EXPECT_EQ(table.FieldAsInteger("size"), 4294967296LL);
  EXPECT_EQ(table.FieldAsString("size"), "4294967296");
  // A NULL reads as an empty string, and a few checks on as 0; the empty name stored in the next
  // row is not NULL.
  EXPECT_TRUE(table.FieldIsNull("ratio"));
  EXPECT_EQ(table.FieldAsString("ratio"), "");
  table.Next();
  EXPECT_FALSE(table.FieldIsNull("name"));
  EXPECT_EQ(table.FieldAsWideString("name"), L"");
  EXPECT_EQ(table.FieldAsInteger("size"), -5);
  table.Next();
  EXPECT_TRUE(table.FieldIsNull("name"));
  EXPECT_EQ(table.FieldAsInteger("name"), 0);
  EXPECT_EQ(table.FieldTypeOf(table.FieldIndex("size")), SQLiteTable::FieldType::Text);
  EXPECT_EQ(table.FieldAsInteger("size"), 12);  // SQLite's own text-to-number conversion
  EXPECT_DOUBLE_EQ(table.FieldAsFloat("ratio"), 0.5);
  table.Next();
  EXPECT_TRUE(table.Eof());
  // Past the last row, reading a field raises rather than giving the old row.
  EXPECT_THROW(table.FieldAsInteger("size"), SQLiteException);

  // MoveFirst rewinds the cursor; an unknown column raises rather than reading as empty.
  table.MoveFirst();
  EXPECT_FALSE(table.HasField("missing"));
  EXPECT_THROW(table.FieldAsString("missing"), SQLiteException);
  EXPECT_TRUE(db.TableExists("items"));  // the injected text stayed data
}

TEST_F(SQLiteDatabaseTest, RowsReadOneByOneGiveWhatTheTableGives) {
  SQLiteDatabase db(DatabaseFile());
  CreateItems(db);
  Insert(db, L"K\u00fcche", 7);
  db.ExecSQL("INSERT INTO `items` (`name`, `size`, `ratio`) VALUES (NULL, '12abc', 0.5);");
  std::vector<std::tuple<std::string, int64_t, bool, SQLiteTable::FieldType>> seen;
  // ForEachRow binds :id, steps the statement and hands each row to the callback in turn, where
  // columns are looked up by name and then read by index.
  db.ForEachRow("SELECT * FROM `items` WHERE `id` > :id ORDER BY `id`;", {SQLiteParam::Integer(":id", 0)},
                [&](const SQLiteRow& row) {
                  EXPECT_EQ(row.ColumnCount(), 4);
                  const int name = row.FieldIndex("NAME"), size = row.FieldIndex("size");
                  seen.emplace_back(std::string(row.FieldAsString(name)), row.FieldAsInteger(size),
                                    row.FieldIsNull(name), row.FieldTypeOf(size));
                  EXPECT_THROW(row.FieldIndex("missing"), SQLiteException);
                  // Index 4 is one past the four columns, indexes counting from 0.
                  EXPECT_THROW(row.FieldAsInteger(4), SQLiteException);
                });
  // Text comes back as UTF-8 bytes, NULL as "" and the stored text '12abc' as 12.
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, int64_t, bool, SQLiteTable::FieldType>>{
                      {"K\xC3\xBC"
                       "che",
                       7, false, SQLiteTable::FieldType::Integer},
                      {"", 12, true, SQLiteTable::FieldType::Text}}));
  // A visit that raises ends the statement; the connection goes on.
  int visits = 0;
  EXPECT_THROW(db.ForEachRow("SELECT * FROM `items`;", {},
                             [&](const SQLiteRow&) {
                               ++visits;
                               throw std::runtime_error("stop");
                             }),
               std::runtime_error);
  // The callback's exception leaves ForEachRow after one row, and the count that follows shows the
  // same connection still answers.
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(CountItems(db), 2);
  SQLiteTable empty = db.GetTable("SELECT * FROM `items` WHERE `id` < 0;");
  EXPECT_TRUE(empty.HasField("ratio"));  // an empty result still knows its columns
}

TEST_F(SQLiteDatabaseTest, EveryParameterMustBeBoundAndNoneMayBeExtra) {
  SQLiteDatabase db(DatabaseFile());
  CreateItems(db);
  const char* insert = "INSERT INTO `items` (`name`, `size`) VALUES (:name, :size);";
  // One binding missing, or one name the statement lacks, raises before anything is inserted, as
  // the count of 0 shows.
  EXPECT_THROW(db.ExecSQL(insert, {SQLiteParam::Text(":name", std::string("a"))}), SQLiteException);
  EXPECT_THROW(db.ExecSQL(insert, {SQLiteParam::Text(":name", std::string("a")), SQLiteParam::Integer(":size", 1),
                                   SQLiteParam::Integer(":other", 2)}),
               SQLiteException);
  EXPECT_EQ(CountItems(db), 0);
  // Nothing of the failed calls is carried over to the next statement.
  db.ExecSQL(insert, {SQLiteParam::Text(":name", std::string("b")), SQLiteParam::Integer(":size", 2)});
  EXPECT_EQ(CountItems(db), 1);
}

TEST_F(SQLiteDatabaseTest, FailuresCarrySQLitesMessageAndLeaveTheConnectionUsable) {
  SQLiteDatabase db(DatabaseFile());
  CreateItems(db);
  Insert(db, L"same", 1);
  try {
    Insert(db, L"same", 2);
    FAIL() << "a duplicate passed the unique constraint";
  } catch (const SQLiteException& e) {
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed"), std::string::npos) << e.what();
    // Extended result codes carry the primary code in their low byte, so the mask compares only
    // that.
    EXPECT_EQ(e.Code() & 0xFF, 19);  // SQLITE_CONSTRAINT
  }
  try {
    db.ExecSQL("SELECT * FROM `nothing`;");
    FAIL() << "a missing table went unnoticed";
  } catch (const SQLiteException& e) {
    EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
  }
  // Two statements in one call raise, and neither takes effect: the table and its row remain.
  EXPECT_THROW(db.ExecSQL("DELETE FROM `items`; DROP TABLE `items`;"), SQLiteException);
  EXPECT_TRUE(db.TableExists("items"));
  EXPECT_EQ(CountItems(db), 1);
  Insert(db, L"other", 3);
  EXPECT_EQ(CountItems(db), 2);
}

TEST_F(SQLiteDatabaseTest, TableExistsIsACaseInsensitiveLookupOfTablesOnly) {
  SQLiteDatabase db(DatabaseFile());
  CreateItems(db);
  // The view reads from items, yet TableExists finds tables only, by name in any case, and takes
  // the quoted text below as a plain name that matches nothing.
  db.ExecSQL("CREATE VIEW `itemview` AS SELECT * FROM `items`;");
  EXPECT_TRUE(db.TableExists("items"));
  EXPECT_TRUE(db.TableExists("ITEMS"));
  EXPECT_FALSE(db.TableExists("item"));
  EXPECT_FALSE(db.TableExists("itemview"));
  EXPECT_FALSE(db.TableExists("items' OR '1'='1"));
}

TEST_F(SQLiteDatabaseTest, TransactionsCommitOrRollBack) {
  SQLiteDatabase db(DatabaseFile());
  CreateItems(db);
  {
    SQLiteTransaction transaction(db);
    Insert(db, L"kept", 1);
    // Commit keeps the insert; the second transaction leaves scope without one, and its insert is
    // rolled back.
    transaction.Commit();
  }
  {
    SQLiteTransaction transaction(db);
    Insert(db, L"dropped", 2);
  }
  EXPECT_EQ(CountItems(db), 1);
}

TEST_F(SQLiteDatabaseTest, TwoConnectionsWaitForEachOthersLocks) {
  {
    SQLiteDatabase db(DatabaseFile());
    CreateItems(db);
  }
  SQLiteDatabase holder(DatabaseFile());
  // The transaction is held in a unique_ptr so it can be committed and destroyed before the writer
  // is joined.
  auto transaction = std::make_unique<SQLiteTransaction>(holder);
  // The uncommitted insert keeps the file locked for writing until the commit.
  Insert(holder, L"first", 1);

  std::atomic<bool> done{false};
  std::string failure;
  std::thread writer([&] {
    try {
      SQLiteDatabase other(DatabaseFile());
      Insert(other, L"second", 2);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    done = true;
  });
  // After 300 ms the writer should still be waiting on the lock, neither failed nor finished.
  Sleep(300);
  EXPECT_FALSE(done) << "the second connection did not wait for the lock";
  transaction->Commit();
  transaction.reset();
  writer.join();
  // An empty failure shows the writer waited out the lock instead of giving up with a busy error.
  EXPECT_EQ(failure, "");
  EXPECT_EQ(CountItems(holder), 2);
}

TEST_F(SQLiteDatabaseTest, ConcurrentWritersAllSucceed) {
  {
    SQLiteDatabase db(DatabaseFile());
    CreateItems(db);
  }
  constexpr int kThreads = 4, kRows = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread opens its own connection, and names of the form t-i never collide, so only lock
    // contention could fail an insert.
    threads.emplace_back([&, t] {
      try {
        SQLiteDatabase db(DatabaseFile());
        for (int i = 0; i < kRows; ++i) Insert(db, std::to_wstring(t) + L"-" + std::to_wstring(i), i);
      } catch (const std::exception&) {
        ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  SQLiteDatabase db(DatabaseFile());
  EXPECT_EQ(CountItems(db), kThreads * kRows);
}

}  // namespace

namespace {

TEST_F(SQLiteDatabaseTest, AnUntrustedFileCannotBeCorruptedThroughTheConnection) {
  SQLiteDatabase db(DatabaseFile());
  CreateItems(db);
  db.ConfigureForUntrustedFile();
  db.ExecSQL("PRAGMA writable_schema = ON;");
  EXPECT_THROW(db.ExecSQL("UPDATE `sqlite_master` SET `sql` = 'garbage' WHERE `name` = 'items';"), SQLiteException);
  EXPECT_TRUE(db.TableExists("items"));
}

}  // namespace
