// Bookmark statements, the mapping between stored rows and bookmark objects, the built-in bookmarks and the
// preview of a bookmarked value.
#include "store/Korvalith.Bookmarks.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "platform/AppConfig.h"
#include "registry/Registry.Enhanced.h"
#include "store/Korvalith.Portable.h"
#include "store/Korvalith.RegistryDocumentation.h"

using platform::SQLiteException;
using platform::SQLiteParam;
using platform::SQLiteParams;
using platform::SQLiteRow;

namespace {

// A folder row added without a parent gets -1; AddDefaultBookmarks also passes -1 for its
// top-level folders, while DetachChildren moves orphaned sub-folders to 0.
constexpr char kCreateFolders[] =
    "CREATE TABLE `folders` (`folderid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `parentid` INTEGER DEFAULT -1, "
    "`foldername` TEXT);";
// The table is created without `bitness`; EnsureTables adds that column right afterwards with
// kAddBitness, so a new file and an older one end up with the same columns.
constexpr char kCreateBookmarks[] =
    "CREATE TABLE `bookmarks` (`bookmarkid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `folderid` INTEGER DEFAULT -1, "
    "`entryname` TEXT, `rootkey` INTEGER, `keypath` TEXT, `valuename` TEXT, `comments` TEXT);";
// Runs on every EnsureTables call and fails when the column already exists; rows written before
// the column existed read back 0.
constexpr char kAddBitness[] = "ALTER TABLE `bookmarks` ADD `bitness` INTEGER DEFAULT 0;";
// `bookmarkid` is left to AUTOINCREMENT, and InsertBookmark reads the new id back through
// LastInsertRowID.
constexpr char kInsertBookmark[] =
    "INSERT INTO `bookmarks` (`folderid`, `entryname`, `rootkey`, `keypath`, `valuename`, `comments`, `bitness`) "
    "VALUES (:folderid, :entryname, :rootkey, :keypath, :valuename, :comments, :bitness);";
constexpr char kUpdateBookmark[] =
    "UPDATE `bookmarks` SET `folderid` = :folderid, `entryname` = :entryname, `rootkey` = :rootkey, "
    "`keypath` = :keypath, `valuename` = :valuename, `comments` = :comments, `bitness` = :bitness "
    "WHERE `bookmarkid` = :bookmarkid;";
// Each statement from here on is keyed by a single id. An id that matches no row changes nothing,
// and Update still returns true, because it only turns exceptions into false.
constexpr char kDeleteBookmark[] = "DELETE FROM `bookmarks` WHERE `bookmarkid` = :bookmarkid;";
constexpr char kUpdateEntryName[] = "UPDATE `bookmarks` SET `entryname` = :entryname WHERE `bookmarkid` = :bookmarkid;";
constexpr char kUpdateComments[] = "UPDATE `bookmarks` SET `comments` = :comments WHERE `bookmarkid` = :bookmarkid;";
constexpr char kUpdateFolderID[] = "UPDATE `bookmarks` SET `folderid` = :folderid WHERE `bookmarkid` = :bookmarkid;";
constexpr char kUpdateKeyPath[] = "UPDATE `bookmarks` SET `keypath` = :keypath WHERE `bookmarkid` = :bookmarkid;";
constexpr char kUpdateValueName[] = "UPDATE `bookmarks` SET `valuename` = :valuename WHERE `bookmarkid` = :bookmarkid;";
constexpr char kInsertFolder[] = "INSERT INTO `folders` (`parentid`, `foldername`) VALUES (:parentid, :foldername);";
constexpr char kDeleteFolder[] = "DELETE FROM `folders` WHERE `folderid` = :folderid;";
constexpr char kUpdateFolderName[] = "UPDATE `folders` SET `foldername` = :foldername WHERE `folderid` = :folderid;";
constexpr char kUpdateFolderParentID[] = "UPDATE `folders` SET `parentid` = :parentid WHERE `folderid` = :folderid;";
// `SELECT *` is read by column name through Column, so the column order does not matter, including
// `bitness`, which ALTER puts last.
constexpr char kSelectBookmarks[] = "SELECT * FROM `bookmarks`;";
constexpr char kSelectFolders[] = "SELECT * FROM `folders`;";

// Sends the text only to the debugger, so errors swallowed by Update, Load and GetPreviewText are
// visible nowhere else.
void Trace(const std::wstring& text) {
  ::OutputDebugStringW(text.c_str());
}

// Names and paths go through the registry's own UTF-8 form, which keeps unpaired surrogates.
SQLiteParam Text(const char* name, const std::wstring& text) {
  // Every text column is read back with FromUTF8 in TextField, so these two conversions must stay
  // a matched pair.
  return SQLiteParam::Text(name, TRegistryPathHelper::ToUTF8(text));
}

SQLiteParam Id(const char* name, int32_t id) {
  return SQLiteParam::Integer(name, id);
}

// Throws std::range_error, which derives from std::exception, so Update and the catch in
// TRegistryBookmarks::Load both take it; inside a LoadFromDatabase it ends the whole load. For
// example, a folderid of 3000000000 gives "The bookmark column `folderid` holds 3000000000, which
// is out of range".
[[noreturn]] void ThrowOutOfRange(const char* column, int64_t value) {
  throw std::range_error(std::string("The bookmark column `") + column + "` holds " + std::to_string(value) +
                         ", which is out of range");
}

// A column of a loaded table, found by name once per table; every row's field is then read straight from SQLite.
struct Column {
  // Keeps the column name only for the out-of-range message; index is the position FieldIndex
  // reports for the row the Column was built from.
  const char* name;
  int index;
  Column(const SQLiteRow& row, const char* columnName) : name(columnName), index(row.FieldIndex(columnName)) {}
};

// Accepts the full int32 range, including the -1 that folder parents default to; anything wider
// throws rather than being truncated.
int32_t SignedField(const SQLiteRow& row, const Column& column) {
  const int64_t value = row.FieldAsInteger(column.index);
  if (value < INT32_MIN || value > INT32_MAX) ThrowOutOfRange(column.name, value);
  return static_cast<int32_t>(value);
}

// Root keys are stored as unsigned 32-bit numbers, so a negative stored value throws instead of
// wrapping around.
uint32_t UnsignedField(const SQLiteRow& row, const Column& column) {
  const int64_t value = row.FieldAsInteger(column.index);
  if (value < 0 || value > UINT32_MAX) ThrowOutOfRange(column.name, value);
  return static_cast<uint32_t>(value);
}

std::wstring TextField(const SQLiteRow& row, const Column& column) {
  return TRegistryPathHelper::FromUTF8(row.FieldAsString(column.index));
}

// Built from the first row of a result. The default file gets no EnsureTables call, so it must
// already carry every column named here, `bitness` included.
struct BookmarkColumns {
  Column bookmarkId, folderId, entryName, keyPath, valueName, comments, rootKey, bitness;
  explicit BookmarkColumns(const SQLiteRow& row)
      : bookmarkId(row, "bookmarkid"),
        folderId(row, "folderid"),
        entryName(row, "entryname"),
        keyPath(row, "keypath"),
        valueName(row, "valuename"),
        comments(row, "comments"),
        rootKey(row, "rootkey"),
        bitness(row, "bitness") {}
};

struct FolderColumns {
  Column folderId, parentId, folderName;
  explicit FolderColumns(const SQLiteRow& row)
      : folderId(row, "folderid"), parentId(row, "parentid"), folderName(row, "foldername") {}
};

// LastInsertRowID is 64-bit, but bookmark and folder ids are int32 everywhere else. This check
// runs after the INSERT, and its throw reaches the caller of InsertBookmark or InsertFolder.
int32_t CheckedRowId(int64_t id) {
  if (id < INT32_MIN || id > INT32_MAX) ThrowOutOfRange("rowid", id);
  return static_cast<int32_t>(id);
}

}  // namespace

// ---- databases ----

TRegistryBookmarkDatabase::TRegistryBookmarkDatabase()
    : TRegistryBookmarkDatabase(KorvalithPortable().GetUserDataFolder() + L"bookmarks.sqlite3") {}

// Opens with ReadWriteCreate, so a missing user file is created empty and EnsureTables then builds
// its tables.
TRegistryBookmarkDatabase::TRegistryBookmarkDatabase(const std::wstring& fileName)
    : TRegistryBookmarkDatabase(fileName, OpenMode::ReadWriteCreate) {}

// The bookmarks are read and written on the window's thread: another program's lock is waited for only briefly.
TRegistryBookmarkDatabase::TRegistryBookmarkDatabase(const std::wstring& fileName, OpenMode mode)
    : platform::SQLiteDatabase(fileName, mode, kWindowThreadBusyTimeoutMs) {}

// Builds the same path that the default constructor opens, recomputing it on every call.
std::wstring TRegistryBookmarkDatabase::GetDatabaseFileName() const {
  return KorvalithPortable().GetUserDataFolder() + L"bookmarks.sqlite3";
}

// Order matters: the tables are created first, then `bitness` is added, because kCreateBookmarks
// leaves it out. A failing CREATE throws to the caller; only the ALTER failure is ignored.
void TRegistryBookmarkDatabase::EnsureTables() {
  if (!TableExists("folders")) ExecSQL(kCreateFolders);
  if (!TableExists("bookmarks")) ExecSQL(kCreateBookmarks);
  try {
    ExecSQL(kAddBitness);
  } catch (const SQLiteException&) {
    // The column is there already (the usual case), which is all that matters.
  }
}

// Backs every bool-returning writer: any std::exception becomes a trace line and false.
// InsertBookmark and InsertFolder call ExecSQL directly, so their errors propagate, because they
// have no id to return on failure.
bool TRegistryBookmarkDatabase::Update(const char* sql, const SQLiteParams& params) {
  try {
    ExecSQL(sql, params);
    return true;
  } catch (const std::exception& error) {
    Trace(L"[-] " + TRegistryPathHelper::FromUTF8(error.what()));
    return false;
  }
}

// This takes bitness before comments, while UpdateBookmark takes comments before bitness; both are
// wstring-compatible neighbours, so mind the order when calling.
int32_t TRegistryBookmarkDatabase::InsertBookmark(int32_t folderID, const std::wstring& entryName, TRootKey rootKey,
                                                  const std::wstring& keyPath, const std::wstring& valueName,
                                                  TRegistryBitness bitness, const std::wstring& comments) {
  // Both builds store a root key as its 32-bit number, so one file serves both.
  ExecSQL(kInsertBookmark,
          {Id(":folderid", folderID), Text(":entryname", entryName), SQLiteParam::Integer(":rootkey", rootKey),
           Text(":keypath", keyPath), Text(":valuename", valueName), Text(":comments", comments),
           SQLiteParam::Integer(":bitness", TRegistryBitnessHelper::ToStoredNumber(bitness))});
  return CheckedRowId(LastInsertRowID());
}

// Rewrites every column of the row at once; SaveToDatabase relies on it to store an entry whose
// fields were set directly.
bool TRegistryBookmarkDatabase::UpdateBookmark(int32_t bookmarkID, int32_t folderID, const std::wstring& entryName,
                                               TRootKey rootKey, const std::wstring& keyPath,
                                               const std::wstring& valueName, const std::wstring& comments,
                                               TRegistryBitness bitness) {
  return Update(kUpdateBookmark, {Id(":bookmarkid", bookmarkID), Id(":folderid", folderID),
                                  Text(":entryname", entryName), SQLiteParam::Integer(":rootkey", rootKey),
                                  Text(":keypath", keyPath), Text(":valuename", valueName), Text(":comments", comments),
                                  SQLiteParam::Integer(":bitness", TRegistryBitnessHelper::ToStoredNumber(bitness))});
}

// Removes only the bookmark row; the folder it sat in is untouched.
bool TRegistryBookmarkDatabase::DeleteBookmark(int32_t bookmarkID) {
  return Update(kDeleteBookmark, {Id(":bookmarkid", bookmarkID)});
}

bool TRegistryBookmarkDatabase::UpdateBookmarkEntryName(int32_t bookmarkID, const std::wstring& name) {
  return Update(kUpdateEntryName, {Id(":bookmarkid", bookmarkID), Text(":entryname", name)});
}

bool TRegistryBookmarkDatabase::UpdateBookmarkComments(int32_t bookmarkID, const std::wstring& text) {
  return Update(kUpdateComments, {Id(":bookmarkid", bookmarkID), Text(":comments", text)});
}

bool TRegistryBookmarkDatabase::UpdateBookmarkFolderID(int32_t bookmarkID, int32_t folderID) {
  return Update(kUpdateFolderID, {Id(":bookmarkid", bookmarkID), Id(":folderid", folderID)});
}

bool TRegistryBookmarkDatabase::UpdateBookmarkKeyPath(int32_t bookmarkID, const std::wstring& path) {
  return Update(kUpdateKeyPath, {Id(":bookmarkid", bookmarkID), Text(":keypath", path)});
}

bool TRegistryBookmarkDatabase::UpdateBookmarkValueName(int32_t bookmarkID, const std::wstring& name) {
  return Update(kUpdateValueName, {Id(":bookmarkid", bookmarkID), Text(":valuename", name)});
}

// Unlike the bool-returning folder writers, this throws on failure, and it returns the new
// folder's id through CheckedRowId.
int32_t TRegistryBookmarkDatabase::InsertFolder(int32_t parentID, const std::wstring& name) {
  ExecSQL(kInsertFolder, {Id(":parentid", parentID), Text(":foldername", name)});
  return CheckedRowId(LastInsertRowID());
}

// Deletes only the folder row: its bookmarks and sub-folders are not touched here.
// TRegistryBookmarkFolderList::Remove re-parents the sub-folders first.
bool TRegistryBookmarkDatabase::DeleteFolder(int32_t folderID) {
  return Update(kDeleteFolder, {Id(":folderid", folderID)});
}

bool TRegistryBookmarkDatabase::UpdateFolderName(int32_t folderID, const std::wstring& name) {
  return Update(kUpdateFolderName, {Id(":folderid", folderID), Text(":foldername", name)});
}

bool TRegistryBookmarkDatabase::UpdateFolderParentID(int32_t folderID, int32_t parentID) {
  return Update(kUpdateFolderParentID, {Id(":folderid", folderID), Id(":parentid", parentID)});
}

// The shipped bookmarks sit next to the program, apart from the user's file, and are opened
// read-only.
TRegistryBookmarkDefaultDatabase::TRegistryBookmarkDefaultDatabase()
    : TRegistryBookmarkDefaultDatabase(platform::ProgramFolder() + L"default-bookmarks.sqlite3") {}

// Read-only: a missing file fails to open instead of being created empty.
TRegistryBookmarkDefaultDatabase::TRegistryBookmarkDefaultDatabase(const std::wstring& fileName)
    : TRegistryBookmarkDatabase(fileName, OpenMode::ReadOnly) {}

std::wstring TRegistryBookmarkDefaultDatabase::GetDatabaseFileName() const {
  return platform::ProgramFolder() + L"default-bookmarks.sqlite3";
}

// ---- entries and folders ----

template <typename T, typename Write>
bool TRegistryBookmarkEntry::SetField(T& field, const T& value, Write write) {
  // An unchanged value reports success without writing, even for a read-only entry; for example,
  // setting EntryName to its current text returns true.
  if (field == value) return true;
  // A default bookmark has no database of its own: its id would name some user row.
  if (ReadOnly || !Database || !write(*Database)) return false;
  // The member changes only after the row was written, so memory and file never disagree after a
  // failed write.
  field = value;
  return true;
}

bool TRegistryBookmarkEntry::SetEntryName(const std::wstring& name) {
  return SetField(EntryName, name,
                  [&](TRegistryBookmarkDatabase& db) { return db.UpdateBookmarkEntryName(BookmarkID, name); });
}

bool TRegistryBookmarkEntry::SetComments(const std::wstring& text) {
  return SetField(Comments, text,
                  [&](TRegistryBookmarkDatabase& db) { return db.UpdateBookmarkComments(BookmarkID, text); });
}

bool TRegistryBookmarkEntry::SetKeyPath(const std::wstring& path) {
  return SetField(KeyPath, path,
                  [&](TRegistryBookmarkDatabase& db) { return db.UpdateBookmarkKeyPath(BookmarkID, path); });
}

bool TRegistryBookmarkEntry::SetValueName(const std::wstring& name) {
  return SetField(ValueName, name,
                  [&](TRegistryBookmarkDatabase& db) { return db.UpdateBookmarkValueName(BookmarkID, name); });
}

// The folder id is not checked against the folder list; any int32 is stored as given.
bool TRegistryBookmarkEntry::SetFolderID(int32_t folderID) {
  return SetField(FolderID, folderID,
                  [&](TRegistryBookmarkDatabase& db) { return db.UpdateBookmarkFolderID(BookmarkID, folderID); });
}

// Unlike the single-field setters, this always writes, even when nothing changed.
bool TRegistryBookmarkEntry::SaveToDatabase() {
  if (ReadOnly || !Database) return false;
  return Database->UpdateBookmark(BookmarkID, FolderID, EntryName, RootKey, KeyPath, ValueName, Comments, Bitness);
}

// The first successful call caches its text, and later calls return it without touching the
// registry again.
std::wstring TRegistryBookmarkEntry::GetPreviewText() {
  if (PreviewCached) return PreviewText;
  TRegistryInformationList entries;
  // Looks up documentation for the bookmarked key and value; when any is found, its
  // interpretations are passed to FormatValueData as meanings.
  TRegistryDocumentation::Instance().FindEntries(RootKey, KeyPath, ValueName, entries);
  // Resolve works on a copy, so the entry's stored Bitness keeps its original setting while the
  // access flag uses the concrete view.
  TRegistryBitness view = Bitness;
  TRegistryBitnessHelper::Resolve(view);
  TRegistryEnhanced registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(view));
  registry.SetRootKey(RootKey);
  // A key that does not open yet may appear later: only an opened key fixes the preview.
  if (!registry.OpenKey(KeyPath, false)) return {};
  std::wstring result;
  TRegDataInfo info;
  // A value that is missing still falls through with an empty result, and that empty text is
  // cached, unlike a key that fails to open.
  if (registry.GetDataInfo(ValueName, info)) {
    try {
      if (entries.empty()) {
        result = registry.FormatValueData(ValueName, info);
      } else {
        std::vector<std::string> lines;
        // Interpretations come as UTF-8 lines and are converted one by one into TMeanings, in the
        // order CollectInterpretations returns them.
        entries.CollectInterpretations(lines);
        TMeanings meanings;
        meanings.reserve(lines.size());
        for (const std::string& line : lines) meanings.push_back(TRegistryPathHelper::FromUTF8(line));
        result = registry.FormatValueData(ValueName, info, &meanings);
      }
    } catch (const std::exception& error) {
      // A value that cannot be shown (a number of the wrong size) previews as nothing, as a missing one does.
      Trace(L"[-] Bookmark preview: " + TRegistryPathHelper::FromUTF8(error.what()));
      result.clear();
    }
  }
  // Cached even when empty, so a missing value is not looked up again on later calls.
  PreviewText = result;
  PreviewCached = true;
  return result;
}

// Unlike TRegistryBookmarkEntry::SetField, the read-only check comes first, so a default folder
// given its current name returns false, not true.
bool TRegistryBookmarkFolder::SetFolderName(const std::wstring& name) {
  if (ReadOnly || !Database) return false;
  if (FolderName == name) return true;
  if (!Database->UpdateFolderName(FolderID, name)) return false;
  FolderName = name;
  return true;
}

// The same order as SetFolderName: refused when read-only, true when unchanged, and the member is
// updated only after the row is.
bool TRegistryBookmarkFolder::SetParentID(int32_t parentID) {
  if (ReadOnly || !Database) return false;
  if (ParentID == parentID) return true;
  if (!Database->UpdateFolderParentID(FolderID, parentID)) return false;
  ParentID = parentID;
  return true;
}

// ---- lists ----

TRegistryBookmarkEntry& TRegistryBookmarkEntryList::AddEntry(int32_t folderID, const std::wstring& entryName,
                                                             TRootKey rootKey, const std::wstring& keyPath,
                                                             const std::wstring& valueName,
                                                             const std::wstring& comments, TRegistryBitness bitness) {
  // Database must already be set, as Load does. If InsertBookmark throws, the new entry is dropped
  // and the list stays unchanged.
  auto entry = std::make_unique<TRegistryBookmarkEntry>();
  entry->FolderID = folderID;
  entry->EntryName = entryName;
  entry->RootKey = rootKey;
  entry->KeyPath = keyPath;
  entry->ValueName = valueName;
  entry->Comments = comments;
  entry->Bitness = bitness;
  entry->Database = Database;
  entry->BookmarkID = Database->InsertBookmark(folderID, entryName, rootKey, keyPath, valueName, bitness, comments);
  // Items are held by unique_ptr, so the returned reference stays valid while other entries are
  // added or removed.
  return *FItems.emplace_back(std::move(entry));
}

// Checks run in this order: membership, default status, then the database delete. Any throw leaves
// the entry in the list; after success, the pointer is dangling.
void TRegistryBookmarkEntryList::Remove(TRegistryBookmarkEntry* entry) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [entry](const auto& item) { return item.get() == entry; });
  if (it == FItems.end()) throw TRegistryBookmarkException("The bookmark is not in the list.");
  // Entries loaded from a read-only database have a null Database, so either test identifies a
  // default bookmark.
  if (entry->ReadOnly || !Database)
    throw TRegistryBookmarkException("The bookmark \"" + TRegistryPathHelper::ToUTF8(entry->EntryName) +
                                     "\" is a default bookmark and cannot be removed.");
  if (!Database->DeleteBookmark(entry->BookmarkID))
    throw TRegistryBookmarkException("The bookmark \"" + TRegistryPathHelper::ToUTF8(entry->EntryName) +
                                     "\" could not be removed from the database.");
  FItems.erase(it);
}

// Appends to what the list already holds rather than replacing it, so calling it twice on the same
// database duplicates every item.
void TRegistryBookmarkEntryList::LoadFromDatabase() {
  const bool readOnly = Database->IsReadOnly();
  // Read into a list of its own first, so a row that fails to load adds nothing.
  Items loaded;
  // Columns are looked up from the first row only; an empty table never builds them and loads
  // nothing.
  std::optional<BookmarkColumns> c;
  Database->ForEachRow(kSelectBookmarks, {}, [&](const SQLiteRow& row) {
    if (!c) c.emplace(row);
    auto entry = std::make_unique<TRegistryBookmarkEntry>();
    // A read-only source gives a null Database, so every setter and SaveToDatabase refuse;
    // ReadOnly is also set for the checks that use it.
    entry->Database = readOnly ? nullptr : Database;
    entry->BookmarkID = SignedField(row, c->bookmarkId);
    entry->FolderID = SignedField(row, c->folderId);
    entry->EntryName = TextField(row, c->entryName);
    entry->KeyPath = TextField(row, c->keyPath);
    entry->ValueName = TextField(row, c->valueName);
    entry->Comments = TextField(row, c->comments);
    entry->RootKey = UnsignedField(row, c->rootKey);
    // Bitness is read without range checks and handed to FromStoredNumber, which alone decides
    // what a stored number means.
    entry->Bitness = TRegistryBitnessHelper::FromStoredNumber(row.FieldAsInteger(c->bitness.index));
    entry->ReadOnly = readOnly;
    loaded.push_back(std::move(entry));
  });
  // The rows are moved in only after every row has been read, so a throw from any field leaves
  // FItems as it was.
  FItems.insert(FItems.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
}

// Ownership moves to this list, and the other list is left empty. Since the unique_ptrs move,
// pointers to the moved items stay valid.
void TRegistryBookmarkEntryList::Append(TRegistryBookmarkEntryList& other) {
  FItems.insert(FItems.end(), std::make_move_iterator(other.FItems.begin()),
                std::make_move_iterator(other.FItems.end()));
  other.FItems.clear();
}

TRegistryBookmarkFolder& TRegistryBookmarkFolderList::AddFolder(int32_t parentID, const std::wstring& name) {
  auto folder = std::make_unique<TRegistryBookmarkFolder>();
  folder->ParentID = parentID;
  folder->FolderName = name;
  folder->Database = Database;
  folder->FolderID = Database->InsertFolder(parentID, name);
  return *FItems.emplace_back(std::move(folder));
}

// Moves every writable child of folderID to parent 0, skipping read-only folders. A failed move is
// recorded but the loop goes on, and only the moved children are reported in detached.
bool TRegistryBookmarkFolderList::DetachChildren(int32_t folderID, std::vector<TRegistryBookmarkFolder*>* detached) {
  bool allDone = true;
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    TRegistryBookmarkFolder& child = **it;
    if (child.ReadOnly || child.ParentID != folderID) continue;
    // SetParentID writes the row, then the member, so detached holds only children whose row and
    // member both changed.
    if (!child.SetParentID(0)) {
      allDone = false;
      continue;
    }
    if (detached) detached->push_back(&child);
  }
  return allDone;
}

// Only the folder and its direct children are handled; bookmarks whose FolderID names this folder
// keep that id.
void TRegistryBookmarkFolderList::Remove(TRegistryBookmarkFolder* folder) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [folder](const auto& item) { return item.get() == folder; });
  if (it == FItems.end()) throw TRegistryBookmarkException("The folder is not in the list.");
  const std::string name = TRegistryPathHelper::ToUTF8(folder->FolderName);
  if (folder->ReadOnly || !Database)
    throw TRegistryBookmarkException("The folder \"" + name + "\" is a default folder and cannot be removed.");
  // The sub-folders move up and the row goes together, or nothing changes.
  std::vector<TRegistryBookmarkFolder*> detached;
  bool done = false;
  try {
    platform::SQLiteTransaction transaction(*Database);
    // The && short-circuits, so the folder row is deleted only when every child was detached, and
    // only then is the transaction committed.
    done = DetachChildren(folder->FolderID, &detached) && Database->DeleteFolder(folder->FolderID);
    if (done) transaction.Commit();
  } catch (const std::exception& error) {
    Trace(L"[-] " + TRegistryPathHelper::FromUTF8(error.what()));
    done = false;
  }
  if (!done) {
    // The uncommitted transaction covers the rows, but the members were changed by SetParentID, so
    // they are set back here to match.
    for (TRegistryBookmarkFolder* child : detached) child->ParentID = folder->FolderID;
    throw TRegistryBookmarkException("The folder \"" + name + "\" could not be removed from the database.");
  }
  // The item is erased only after the commit; from here on the folder pointer is dangling.
  FItems.erase(it);
}

void TRegistryBookmarkFolderList::LoadFromDatabase() {
  const bool readOnly = Database->IsReadOnly();
  Items loaded;
  std::optional<FolderColumns> c;
  Database->ForEachRow(kSelectFolders, {}, [&](const SQLiteRow& row) {
    if (!c) c.emplace(row);
    auto folder = std::make_unique<TRegistryBookmarkFolder>();
    folder->Database = readOnly ? nullptr : Database;
    folder->FolderID = SignedField(row, c->folderId);
    folder->ParentID = SignedField(row, c->parentId);
    folder->FolderName = TextField(row, c->folderName);
    folder->ReadOnly = readOnly;
    loaded.push_back(std::move(folder));
  });
  FItems.insert(FItems.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
}

void TRegistryBookmarkFolderList::Append(TRegistryBookmarkFolderList& other) {
  FItems.insert(FItems.end(), std::make_move_iterator(other.FItems.begin()),
                std::make_move_iterator(other.FItems.end()));
  other.FItems.clear();
}

// The user file and the shipped file number their folders independently, so folder 3 can exist in
// both; ReadOnly picks which one is meant.
TRegistryBookmarkFolder* TRegistryBookmarkFolderList::Find(int32_t folderID, bool readOnly) const {
  for (const auto& folder : FItems)
    if (folder->FolderID == folderID && folder->ReadOnly == readOnly) return folder.get();
  return nullptr;
}

// Walks up the parent chain starting at folder itself, so a folder counts as within itself. The
// seen set ends cycles such as A under B and B under A, and the walk stops at a parent id with no
// folder, such as -1 or 0.
bool TRegistryBookmarkFolderList::IsWithin(const TRegistryBookmarkFolder& folder,
                                           const TRegistryBookmarkFolder& ancestor) const {
  std::unordered_set<const TRegistryBookmarkFolder*> seen;
  for (const TRegistryBookmarkFolder* f = &folder; f && seen.insert(f).second; f = Find(f->ParentID, f->ReadOnly))
    if (f == &ancestor) return true;
  return false;
}

// ---- the store ----

TRegistryBookmarks::TRegistryBookmarks() : Database(std::make_unique<TRegistryBookmarkDatabase>()) {
  // Uses the same path that TRegistryBookmarkDefaultDatabase opens by default.
  Load(platform::ProgramFolder() + L"default-bookmarks.sqlite3");
}

TRegistryBookmarks::TRegistryBookmarks(const std::wstring& userFileName, const std::wstring& defaultFileName)
    : Database(std::make_unique<TRegistryBookmarkDatabase>(userFileName)) {
  Load(defaultFileName);
}

TRegistryBookmarks::~TRegistryBookmarks() = default;

// EnsureTables runs before loading so that `bitness` exists for BookmarkColumns, and both lists
// get their Database before LoadFromDatabase dereferences it.
void TRegistryBookmarks::Load(const std::wstring& defaultFileName) {
  Database->EnsureTables();
  Entries.Database = Database.get();
  Folders.Database = Database.get();
  Entries.LoadFromDatabase();
  Folders.LoadFromDatabase();
  // Checked before the shipped rows are appended, so only an empty user file, as on a first start,
  // gets the built-in bookmarks.
  if (Entries.Empty() && Folders.Empty()) AddDefaultBookmarks();

  // The shipped bookmarks are an addition: without them, or with a damaged file, the user's own still show.
  try {
    // A local that dies at the end of the try; the rows loaded from it take a null Database
    // because the file is read-only, so none of them keeps a pointer to it.
    TRegistryBookmarkDefaultDatabase defaults(defaultFileName);
    TRegistryBookmarkEntryList entries;
    TRegistryBookmarkFolderList folders;
    entries.Database = &defaults;
    folders.Database = &defaults;
    entries.LoadFromDatabase();
    folders.LoadFromDatabase();
    // Both tables were read: only now do their rows join the user's.
    Entries.Append(entries);
    Folders.Append(folders);
  } catch (const std::exception& error) {
    Trace(L"[!] Default bookmarks not loaded: " + TRegistryPathHelper::FromUTF8(error.what()));
  }
}

// A throw from AddFolder or AddEntry leaves the function before Commit.
void TRegistryBookmarks::AddDefaultBookmarks() {
  // One transaction: the first start writes all of it or, failing, nothing.
  platform::SQLiteTransaction transaction(*Database);
  // Every built-in bookmark lives under the local machine root, uses the rbSystem view and has no
  // comment.
  auto bookmark = [this](const TRegistryBookmarkFolder& folder, const wchar_t* name, const wchar_t* keyPath,
                         const wchar_t* valueName) {
    Entries.AddEntry(folder.FolderID, name, kHkeyLocalMachine, keyPath, valueName, L"", rbSystem);
  };
  // Each folder is added before its bookmarks, because they take its FolderID, which exists only
  // after the insert.
  const TRegistryBookmarkFolder& telemetry = Folders.AddFolder(-1, L"Telemetry");
  const TRegistryBookmarkFolder& chrome = Folders.AddFolder(telemetry.FolderID, L"Google Chrome");
  bookmark(chrome, L"Google Chrome Telemetry", L"\\SOFTWARE\\Policies\\Google\\Chrome\\",
           L"DeviceMetricsReportingEnabled");
  bookmark(chrome, L"Google Chrome Telemetry", L"\\SOFTWARE\\Policies\\Google\\Chrome\\", L"MetricsReportingEnabled");
  bookmark(chrome, L"Google Chrome Telemetry", L"\\SOFTWARE\\Policies\\Google\\Chrome\\Recommended\\",
           L"DeviceMetricsReportingEnabled");
  bookmark(chrome, L"Google Chrome Telemetry", L"\\SOFTWARE\\Policies\\Google\\Chrome\\Recommended\\",
           L"MetricsReportingEnabled");
  const TRegistryBookmarkFolder& firefox = Folders.AddFolder(telemetry.FolderID, L"Mozilla Firefox");
  bookmark(firefox, L"Mozilla Firefox Telemetry", L"\\SOFTWARE\\Policies\\Firefox\\LockPref\\",
           L"toolkit.telemetry.enabled");
  bookmark(firefox, L"Mozilla Firefox Telemetry", L"\\SOFTWARE\\Policies\\Mozilla\\Firefox\\", L"DisableTelemetry");
  const TRegistryBookmarkFolder& windows = Folders.AddFolder(telemetry.FolderID, L"Microsoft Windows");
  bookmark(windows, L"Data Collection", L"\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection\\",
           L"AllowTelemetry");
  // A second top-level folder, with -1 as its parent, like the telemetry folder.
  const TRegistryBookmarkFolder& windows11 = Folders.AddFolder(-1, L"Windows 11");
  // An empty value name points the bookmark at the key's default value.
  bookmark(windows11, L"Windows 10 Context Menu",
           L"\\Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32\\", L"");
  transaction.Commit();
}
