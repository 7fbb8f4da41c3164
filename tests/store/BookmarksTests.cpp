// The bookmark store on temporary databases: the built-in bookmarks, the default database joined read-only,
// missing and damaged files, writes and their failures, removals, and the preview of a bookmarked value.
#include <gtest/gtest.h>

#include <functional>

#include "platform/sqlite/SQLiteDatabase.h"
#include "store/Korvalith.Bookmarks.h"
#include "support/BookmarkDatabases.h"
#include "support/RegistryFixture.h"
#include "support/TempFolder.h"

using platform::SQLiteDatabase;
using platform::SQLiteTable;
using testsupport::BookmarkDatabases;
using testsupport::TempFolder;

namespace {

// A fixture over a temporary folder. files names the user's and the default bookmark database
// there and opens stores on them, while the helpers read rows back with plain SQL, independently
// of the store.
class BookmarkStore : public testsupport::TempFolderTest {
 protected:
  BookmarkDatabases files{temp};

  int64_t Count(const std::wstring& file, const char* table) const {
    // COUNT(*) is aliased to n so the result can be read by field name.
    return files.Query(file, std::string("SELECT COUNT(*) AS n FROM `") + table + "`;").FieldAsInteger("n");
  }
  std::string BookmarkColumn(int id, const char* column) const {
    // The id is built into the SQL text. A missing row reads as '<no row>' rather than failing, so
    // removals can be checked.
    SQLiteTable row = files.Query(files.user, "SELECT * FROM `bookmarks` WHERE `bookmarkid` = " + std::to_string(id));
    return row.Eof() ? "<no row>" : row.FieldAsString(column);
  }
  std::string FolderColumn(int id, const char* column) const {
    SQLiteTable row = files.Query(files.user, "SELECT * FROM `folders` WHERE `folderid` = " + std::to_string(id));
    return row.Eof() ? "<no row>" : row.FieldAsString(column);
  }
  // Opens the file for one statement only; used to change or damage a database behind the store's
  // back.
  void Exec(const std::wstring& file, const std::string& sql) const { SQLiteDatabase(file).ExecSQL(sql); }
};

// Returns folder names in the order the list holds them.
std::vector<std::wstring> FolderNames(const TRegistryBookmarks& store) {
  std::vector<std::wstring> names;
  for (const auto& folder : store.Folders.List()) names.push_back(folder->FolderName);
  return names;
}

}  // namespace

TEST_F(BookmarkStore, AFirstStartWritesTheBuiltInBookmarks) {
  // On a fresh temporary folder, opening writes five built-in folders and eight bookmarks into the
  // user's database.
  auto store = files.Open();
  ASSERT_EQ(store->Folders.Count(), 5u);
  ASSERT_EQ(store->Entries.Count(), 8u);
  EXPECT_EQ(FolderNames(*store), (std::vector<std::wstring>{L"Telemetry", L"Google Chrome", L"Mozilla Firefox",
                                                            L"Microsoft Windows", L"Windows 11"}));
  // A parent of -1 marks a top-level folder. Telemetry and Windows 11 are top level, the three
  // folders between them sit in Telemetry (id 1), and ids run 1 to 5 in list order.
  const int32_t parents[] = {-1, 1, 1, 1, -1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(store->Folders[i]->FolderID, i + 1);
    EXPECT_EQ(store->Folders[i]->ParentID, parents[i]);
    EXPECT_FALSE(store->Folders[i]->ReadOnly);
  }
  const struct {
    int32_t folder;
    const wchar_t *name, *keyPath, *valueName;
  } entries[] = {
      {2, L"Google Chrome Telemetry", L"\\SOFTWARE\\Policies\\Google\\Chrome\\", L"DeviceMetricsReportingEnabled"},
      {2, L"Google Chrome Telemetry", L"\\SOFTWARE\\Policies\\Google\\Chrome\\", L"MetricsReportingEnabled"},
      {2, L"Google Chrome Telemetry", L"\\SOFTWARE\\Policies\\Google\\Chrome\\Recommended\\",
       L"DeviceMetricsReportingEnabled"},
      {2, L"Google Chrome Telemetry", L"\\SOFTWARE\\Policies\\Google\\Chrome\\Recommended\\",
       L"MetricsReportingEnabled"},
      {3, L"Mozilla Firefox Telemetry", L"\\SOFTWARE\\Policies\\Firefox\\LockPref\\", L"toolkit.telemetry.enabled"},
      {3, L"Mozilla Firefox Telemetry", L"\\SOFTWARE\\Policies\\Mozilla\\Firefox\\", L"DisableTelemetry"},
      {4, L"Data Collection", L"\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection\\", L"AllowTelemetry"},
      {5, L"Windows 10 Context Menu",
       L"\\Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32\\", L""},
  };
  for (int i = 0; i < 8; ++i) {
    const TRegistryBookmarkEntry& entry = *store->Entries[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(entry.BookmarkID, i + 1);
    EXPECT_EQ(entry.FolderID, entries[i].folder);
    EXPECT_EQ(entry.EntryName, entries[i].name);
    EXPECT_EQ(entry.KeyPath, entries[i].keyPath);
    EXPECT_EQ(entry.ValueName, entries[i].valueName);
    EXPECT_EQ(entry.RootKey, kHkeyLocalMachine);
    EXPECT_EQ(entry.Bitness, rbSystem);
    EXPECT_EQ(entry.Comments, L"");
    EXPECT_FALSE(entry.ReadOnly);
  }
  // The root is stored as the predefined handle's value, 2147483650 (0x80000002,
  // HKEY_LOCAL_MACHINE), and the system view as 0.
  EXPECT_EQ(BookmarkColumn(1, "rootkey"), "2147483650");
  EXPECT_EQ(BookmarkColumn(1, "bitness"), "0");
  // The default database is only ever read: a missing one stays missing.
  EXPECT_FALSE(TempFolder::Exists(files.defaults));

  // Closing and reopening the same file finds the built-ins present and writes none again.
  store.reset();
  EXPECT_EQ(files.Open()->Entries.Count(), 8u);  // the second start adds nothing
}

TEST_F(BookmarkStore, RemovingEverythingBringsTheBuiltInsBackWithNewIds) {
  {
    auto store = files.Open();
    while (!store->Entries.Empty()) store->Entries.Remove(store->Entries[0]);
    while (!store->Folders.Empty()) store->Folders.Remove(store->Folders[0]);
  }
  EXPECT_EQ(Count(files.user, "bookmarks"), 0);
  EXPECT_EQ(Count(files.user, "folders"), 0);
  // With both tables empty, the next open writes the built-ins again, but ids continue after the
  // last ones used. Folders start at 6 and bookmarks at 9, and the children point to the new
  // parent id 6.
  auto store = files.Open();
  ASSERT_EQ(store->Folders.Count(), 5u);
  EXPECT_EQ(store->Folders[0]->FolderID, 6);
  EXPECT_EQ(store->Folders[1]->ParentID, 6);
  EXPECT_EQ(store->Entries[0]->BookmarkID, 9);
}

TEST_F(BookmarkStore, DefaultRowsJoinReadOnlyAfterTheUsersOwnAndMayShareTheirIds) {
  files.CreateDefaults();
  // The default database gets ids 1 and 2, which also exist in the user's database.
  BookmarkDatabases::AddFolder(files.defaults, 1, -1, "Shipped");
  BookmarkDatabases::AddFolder(files.defaults, 2, 1, "Shipped inside");
  BookmarkDatabases::AddBookmark(files.defaults, 1, 2, "Shipped bookmark", "\\Software\\Shipped\\", "On", 64);
  auto store = files.Open();
  // Default rows are appended after the user's: 5+2 folders and 8+1 bookmarks. So the first
  // default folder sits at index 5 and its bookmark at index 8.
  ASSERT_EQ(store->Folders.Count(), 7u);
  ASSERT_EQ(store->Entries.Count(), 9u);
  const TRegistryBookmarkFolder& shipped = *store->Folders[5];
  EXPECT_EQ(shipped.FolderName, L"Shipped");
  EXPECT_EQ(shipped.FolderID, 1);
  EXPECT_TRUE(shipped.ReadOnly);
  EXPECT_EQ(shipped.Database, nullptr);  // the default database is closed once read
  TRegistryBookmarkEntry& entry = *store->Entries[8];
  EXPECT_EQ(entry.BookmarkID, 1);
  EXPECT_EQ(entry.FolderID, 2);
  EXPECT_EQ(entry.Bitness, rb64Bit);
  EXPECT_TRUE(entry.ReadOnly);
  // Find's second argument chooses between the user's and the default rows sharing an id. The
  // writable folders have ids 1 to 5, so id 6 is not found.
  EXPECT_EQ(store->Folders.Find(1, false)->FolderName, L"Telemetry");
  EXPECT_EQ(store->Folders.Find(1, true), &shipped);
  EXPECT_EQ(store->Folders.Find(2, true)->FolderName, L"Shipped inside");
  EXPECT_EQ(store->Folders.Find(6, false), nullptr);

  // Nothing done to a default item reaches the user's row of the same id.
  EXPECT_FALSE(entry.SetEntryName(L"Renamed"));
  EXPECT_FALSE(entry.SetFolderID(1));
  EXPECT_FALSE(entry.SaveToDatabase());
  EXPECT_EQ(entry.EntryName, L"Shipped bookmark");
  // For a default item, setters and SaveToDatabase return false and removal throws, leaving the
  // entry and both counts as they were.
  EXPECT_THROW(store->Entries.Remove(&entry), TRegistryBookmarkException);
  EXPECT_EQ(store->Entries.Count(), 9u);
  EXPECT_FALSE(store->Folders[5]->SetFolderName(L"Renamed"));
  EXPECT_FALSE(store->Folders[5]->SetParentID(0));
  EXPECT_THROW(store->Folders.Remove(store->Folders[5]), TRegistryBookmarkException);
  // The user's rows with id 1 keep their names, and each file keeps its own row count.
  EXPECT_EQ(BookmarkColumn(1, "entryname"), "Google Chrome Telemetry");
  EXPECT_EQ(FolderColumn(1, "foldername"), "Telemetry");
  EXPECT_EQ(Count(files.user, "bookmarks"), 8);
  EXPECT_EQ(Count(files.defaults, "bookmarks"), 1);
}

TEST_F(BookmarkStore, AMissingOrDamagedDefaultDatabaseAddsNothing) {
  const struct {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"missing", [] {}},
      {"not a database", [this] { TempFolder::WriteFile(files.defaults, "garbage bytes"); }},
      {"empty file", [this] { TempFolder::WriteFile(files.defaults, ""); }},
      {"no bookmarks table",
       [this] {
         Exec(files.defaults, "CREATE TABLE `folders` (`folderid` INTEGER, `parentid` INTEGER, `foldername` TEXT);");
       }},
      {"no bitness column",
       [this] {
         Exec(files.defaults, "CREATE TABLE `folders` (`folderid` INTEGER, `parentid` INTEGER, `foldername` TEXT);");
         // A default database in the older layout, without the bitness column, is ignored as a
         // whole. The unchanged bytes show that it is not extended either.
         Exec(files.defaults,
              "CREATE TABLE `bookmarks` (`bookmarkid` INTEGER, `folderid` INTEGER, `entryname` TEXT, `rootkey` "
              "INTEGER, `keypath` TEXT, `valuename` TEXT, `comments` TEXT);");
         Exec(files.defaults, "INSERT INTO `bookmarks` VALUES (1, 1, 'old', 2147483649, '\\', '', '');");
       }},
      {"a folder id too large",
       [this] {
         // Raising one folder id to 1099511627776 (2^40), beyond a 32-bit id, makes the whole file
         // be skipped, its valid rows included.
         files.CreateDefaults();
         BookmarkDatabases::AddBookmark(files.defaults, 1, -1, "fine");
         BookmarkDatabases::AddFolder(files.defaults, 1, -1, "fine");
         BookmarkDatabases::AddFolder(files.defaults, 2, 1, "too large");
         Exec(files.defaults, "UPDATE `folders` SET `folderid` = 1099511627776 WHERE `folderid` = 2;");
       }},
  };
  // Each case starts with neither file present and then prepares the default database. The store
  // must hold only the built-ins, and the default file must be left byte for byte as it was, and
  // not created when it was missing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::DeleteFileW(files.defaults.c_str());
    ::DeleteFileW(files.user.c_str());
    c.arrange();
    const std::string before = TempFolder::ReadFile(files.defaults);
    const bool existed = TempFolder::Exists(files.defaults);
    std::unique_ptr<TRegistryBookmarks> store;
    // None of these default files may make the open throw.
    ASSERT_NO_THROW(store = files.Open());
    EXPECT_EQ(store->Folders.Count(), 5u);
    EXPECT_EQ(store->Entries.Count(), 8u);
    EXPECT_EQ(TempFolder::Exists(files.defaults), existed);
    EXPECT_EQ(TempFolder::ReadFile(files.defaults), before);
  }
}

TEST_F(BookmarkStore, SettersWriteAChangedColumnAtOnceAndNothingForAnEqualValue) {
  auto store = files.Open();
  TRegistryBookmarkEntry& entry = *store->Entries[0];
  const struct {
    const char* column;
    std::function<bool(TRegistryBookmarkEntry&)> change, same;
    const char* stored;
  } cases[] = {
      {"entryname", [](auto& e) { return e.SetEntryName(L"Renamed \u00e4"); },
       [](auto& e) { return e.SetEntryName(e.EntryName); }, "Renamed \xC3\xA4"},
      {"comments", [](auto& e) { return e.SetComments(L"two\r\nlines"); },
       [](auto& e) { return e.SetComments(e.Comments); }, "two\r\nlines"},
      {"keypath", [](auto& e) { return e.SetKeyPath(L"\\Software\\Other\\"); },
       [](auto& e) { return e.SetKeyPath(e.KeyPath); }, "\\Software\\Other\\"},
      {"valuename", [](auto& e) { return e.SetValueName(L"Other"); },
       [](auto& e) { return e.SetValueName(e.ValueName); }, "Other"},
      {"folderid", [](auto& e) { return e.SetFolderID(5); }, [](auto& e) { return e.SetFolderID(e.FolderID); }, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    // The change returns true, and the row shows the new value immediately.
    EXPECT_TRUE(c.change(entry));
    EXPECT_EQ(BookmarkColumn(1, c.column), c.stored);
    // Changed behind the store's back: setting the value the entry already has must not write it back.
    Exec(files.user, std::string("UPDATE `bookmarks` SET `") + c.column + "` = 'elsewhere' WHERE `bookmarkid` = 1;");
    EXPECT_TRUE(c.same(entry));
    EXPECT_EQ(BookmarkColumn(1, c.column), "elsewhere");
  }
  // The root key and the view reach the row with the whole entry.
  entry.RootKey = kHkeyUsers;
  // SetBitness changes only the entry, so the row still holds 0 until SaveToDatabase writes every
  // field.
  entry.SetBitness(rb32Bit);
  EXPECT_EQ(BookmarkColumn(1, "bitness"), "0");
  EXPECT_TRUE(entry.SaveToDatabase());
  // 2147483651 is HKEY_USERS's handle value, 0x80000003, and rb32Bit is stored as 32. The name
  // written earlier by its setter is kept.
  EXPECT_EQ(BookmarkColumn(1, "rootkey"), "2147483651");
  EXPECT_EQ(BookmarkColumn(1, "bitness"), "32");
  EXPECT_EQ(BookmarkColumn(1, "entryname"), "Renamed \xC3\xA4");

  // Folder setters also write at once. Folders[4] is Windows 11, id 5.
  TRegistryBookmarkFolder& folder = *store->Folders[4];
  EXPECT_TRUE(folder.SetFolderName(L"Win 11"));
  EXPECT_TRUE(folder.SetParentID(1));
  EXPECT_EQ(FolderColumn(5, "foldername"), "Win 11");
  EXPECT_EQ(FolderColumn(5, "parentid"), "1");

  // AddEntry writes its row at once and takes the next id, 9 after the eight built-ins. AddFolder
  // likewise gets 6.
  TRegistryBookmarkEntry& added =
      store->Entries.AddEntry(3, L"Added", kHkeyCurrentUser, L"\\Software\\", L"Name", L"note", rb64Bit);
  EXPECT_EQ(added.BookmarkID, 9);
  EXPECT_EQ(BookmarkColumn(9, "bitness"), "64");
  EXPECT_EQ(BookmarkColumn(9, "comments"), "note");
  EXPECT_EQ(store->Folders.AddFolder(2, L"Added folder").FolderID, 6);
  EXPECT_EQ(FolderColumn(6, "parentid"), "2");
}

TEST_F(BookmarkStore, WritesThatFailAreReportedAndChangeNothing) {
  auto store = files.Open();
  TRegistryBookmarkEntry& entry = *store->Entries[0];
  // Renaming the table makes every write to bookmarks fail while the store stays open.
  Exec(files.user, "ALTER TABLE `bookmarks` RENAME TO `elsewhere`;");
  // A failed setter returns false and leaves the field at its old value.
  EXPECT_FALSE(entry.SetEntryName(L"Renamed"));
  EXPECT_EQ(entry.EntryName, L"Google Chrome Telemetry");
  EXPECT_FALSE(entry.SetFolderID(4));
  EXPECT_EQ(entry.FolderID, 2);
  EXPECT_FALSE(entry.SaveToDatabase());
  // Remove and AddEntry throw instead, and the list count stays at 8.
  EXPECT_THROW(store->Entries.Remove(&entry), TRegistryBookmarkException);
  EXPECT_EQ(store->Entries.Count(), 8u);
  EXPECT_ANY_THROW(store->Entries.AddEntry(1, L"x", kHkeyCurrentUser, L"\\", L"", L"", rbSystem));
  EXPECT_EQ(store->Entries.Count(), 8u);

  // A folder whose row cannot go keeps its sub-folders, in the file and in the store.
  Exec(files.user, "CREATE TRIGGER `keep` BEFORE DELETE ON `folders` BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  // Telemetry has id 1 and is the parent of folders 2 to 4.
  TRegistryBookmarkFolder* telemetry = store->Folders[0];
  EXPECT_THROW(store->Folders.Remove(telemetry), TRegistryBookmarkException);
  ASSERT_EQ(store->Folders.Count(), 5u);
  // After the failed removal, the three sub-folders still name id 1 as their parent, both in the
  // store and in their rows.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(store->Folders[i]->ParentID, 1);
    EXPECT_EQ(FolderColumn(i + 1, "parentid"), "1");
  }
  // With the folders table gone, SetFolderName fails as well and keeps the old name.
  Exec(files.user, "ALTER TABLE `folders` RENAME TO `gone`;");
  EXPECT_FALSE(telemetry->SetFolderName(L"Renamed"));
  EXPECT_EQ(telemetry->FolderName, L"Telemetry");
}

TEST_F(BookmarkStore, RemovingAFolderMovesItsWritableSubFoldersUpAndLeavesItsBookmarks) {
  files.CreateDefaults();
  // A read-only default folder under id 1, whose parent must stay as it is when the user's folder
  // 1 is removed.
  BookmarkDatabases::AddFolder(files.defaults, 7, 1, "Default under id 1");
  auto store = files.Open();
  // This bookmark in folder 1 gets id 9.
  store->Entries.AddEntry(1, L"In Telemetry", kHkeyCurrentUser, L"\\", L"", L"", rbSystem);
  // Removing Telemetry sets its writable sub-folders' parent to 0, in memory and in their rows.
  // Its bookmarks keep folder id 1.
  store->Folders.Remove(store->Folders[0]);
  ASSERT_EQ(store->Folders.Count(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store->Folders[i]->ParentID, 0) << i;
  EXPECT_EQ(store->Folders[4]->ParentID, 1);  // read-only: keeps its parent
  EXPECT_EQ(FolderColumn(1, "foldername"), "<no row>");
  for (int id = 2; id <= 4; ++id) EXPECT_EQ(FolderColumn(id, "parentid"), "0");
  EXPECT_EQ(store->Entries[8]->FolderID, 1);
  EXPECT_EQ(BookmarkColumn(9, "folderid"), "1");
}

TEST_F(BookmarkStore, AnOlderDatabaseGainsTheViewColumn) {
  Exec(files.user,
       "CREATE TABLE `folders` (`folderid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `parentid` "
       "INTEGER DEFAULT -1, `foldername` TEXT);");
  Exec(files.user,
       "CREATE TABLE `bookmarks` (`bookmarkid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `folderid` "
       "INTEGER DEFAULT -1, `entryname` TEXT, `rootkey` INTEGER, `keypath` TEXT, `valuename` TEXT, "
       "`comments` TEXT);");
  // The tables lack the bitness column, and the single row leaves folderid and valuename at their
  // defaults, -1 and NULL.
  Exec(files.user, "INSERT INTO `bookmarks` (`entryname`, `rootkey`, `keypath`) VALUES ('old', 2147483649, '\\');");
  // The file is opened twice. After the first open the row has bitness 0, and the second open must
  // accept the table in that state.
  for (int run = 0; run < 2; ++run) {
    auto store = files.Open();
    ASSERT_EQ(store->Entries.Count(), 1u);
    EXPECT_EQ(store->Entries[0]->Bitness, rbSystem);
    EXPECT_EQ(store->Entries[0]->FolderID, -1);
    EXPECT_EQ(store->Entries[0]->ValueName, L"");  // NULL reads as empty text
  }
  EXPECT_EQ(BookmarkColumn(1, "bitness"), "0");
}

TEST_F(BookmarkStore, AUserRowOutOfRangeFailsTheStart) {
  for (const char* update :
       {"`rootkey` = -1", "`rootkey` = 4294967296", "`folderid` = 2147483648", "`bookmarkid` = -2147483649"}) {
    SCOPED_TRACE(update);
    ::DeleteFileW(files.user.c_str());
    // A fresh open writes the built-ins, so row 3 exists to be damaged. The next open must throw
    // std::range_error instead of accepting the value.
    files.Open().reset();
    Exec(files.user, std::string("UPDATE `bookmarks` SET ") + update + " WHERE `bookmarkid` = 3;");
    EXPECT_THROW(files.Open(), std::range_error);
  }
}

TEST_F(BookmarkStore, StoredParentsThatLoopEndTheAncestorWalk) {
  files.CreateEmptyUser();
  // Folders 1, 2 and 3 form a chain, while 4 and 5 name each other as parent, a loop that never
  // reaches -1.
  for (auto [id, parent] : {std::pair{1, -1}, {2, 1}, {3, 2}, {4, 5}, {5, 4}})
    BookmarkDatabases::AddFolder(files.user, id, parent, "f" + std::to_string(id));
  auto store = files.Open();
  const TRegistryBookmarkFolderList& folders = store->Folders;
  // IsWithin(folder, ancestor) holds for the folder itself and for each ancestor up its parent
  // chain. folders[2] is id 3, so 3 is within 1 but 1 is not within 3.
  EXPECT_TRUE(folders.IsWithin(*folders[2], *folders[0]));
  EXPECT_TRUE(folders.IsWithin(*folders[0], *folders[0]));
  EXPECT_FALSE(folders.IsWithin(*folders[0], *folders[2]));
  // folders[3] is id 4. Walking up from it reaches 5 and then 4 again without meeting 1, so the
  // walk must stop and answer false, while 5, its direct parent, is found.
  EXPECT_FALSE(folders.IsWithin(*folders[3], *folders[0]));
  EXPECT_TRUE(folders.IsWithin(*folders[3], *folders[4]));
}

namespace {

class BookmarkPreview : public testsupport::RegistryTest {
 protected:
  // Builds an entry in memory only, never stored, with just the fields these previews set.
  TRegistryBookmarkEntry Entry(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                               TRegistryBitness view = rbSystem) {
    TRegistryBookmarkEntry entry;
    entry.RootKey = root;
    entry.KeyPath = keyPath;
    entry.ValueName = valueName;
    entry.Bitness = view;
    return entry;
  }
};

}  // namespace

TEST_F(BookmarkPreview, AnAbsentKeyIsAskedAgainAndAnOpenedOneIsKept) {
  const std::wstring keyPath = L"\\" + UserPath() + L"\\Later\\";
  TRegistryBookmarkEntry entry = Entry(kHkeyCurrentUser, keyPath, L"Number");
  // The key does not exist yet, so the preview is empty and nothing is cached, and the next call
  // tries again.
  EXPECT_EQ(entry.GetPreviewText(), L"");
  EXPECT_FALSE(entry.PreviewCached);
  WriteDword(HKEY_CURRENT_USER, UserPath() + L"\\Later", L"Number", 5);
  // Once the key opens, the value's text is cached, so later changes to the value are not seen.
  EXPECT_EQ(entry.GetPreviewText(), L"0x00000005 (5)");
  EXPECT_TRUE(entry.PreviewCached);
  WriteDword(HKEY_CURRENT_USER, UserPath() + L"\\Later", L"Number", 6);
  EXPECT_EQ(entry.GetPreviewText(), L"0x00000005 (5)");

  // A key that opens fixes the preview even when the value is missing.
  TRegistryBookmarkEntry missing = Entry(kHkeyCurrentUser, keyPath, L"Missing");
  EXPECT_EQ(missing.GetPreviewText(), L"");
  EXPECT_TRUE(missing.PreviewCached);
  WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Later", L"Missing", L"now here");
  EXPECT_EQ(missing.GetPreviewText(), L"");

  // The default value, and a key path without its leading backslash.
  WriteString(HKEY_CURRENT_USER, UserPath(), L"", L"default text");
  EXPECT_EQ(Entry(kHkeyCurrentUser, UserPath(), L"").GetPreviewText(), L"default text");
}

TEST_F(BookmarkPreview, TheStoredViewIsTheOneRead) {
  WriteString(HKEY_LOCAL_MACHINE, MachinePath(), L"Where", L"32-bit view", KEY_WOW64_32KEY);
  WriteString(HKEY_LOCAL_MACHINE, MachinePath(), L"Where", L"64-bit view", KEY_WOW64_64KEY);
  const std::wstring keyPath = L"\\" + MachinePath() + L"\\";
  // The same path holds a different string in each view, and rbSystem is expected to read the
  // 64-bit one.
  EXPECT_EQ(Entry(kHkeyLocalMachine, keyPath, L"Where", rb32Bit).GetPreviewText(), L"32-bit view");
  EXPECT_EQ(Entry(kHkeyLocalMachine, keyPath, L"Where", rb64Bit).GetPreviewText(), L"64-bit view");
  EXPECT_EQ(Entry(kHkeyLocalMachine, keyPath, L"Where", rbSystem).GetPreviewText(), L"64-bit view");
}
