// The user's bookmarks to registry values, in folders, kept in "bookmarks.sqlite3" in the data folder, with
// the read-only bookmarks of "default-bookmarks.sqlite3" beside the program added to them; and the live
// preview of a bookmarked value.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sqlite/SQLiteDatabase.h"
#include "registry/RegistryHelpers.h"

// A bookmark or folder that cannot be removed or changed; the message names it.
class TRegistryBookmarkException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRegistryBookmarkDatabase : public platform::SQLiteDatabase {
 public:
  // Opens (creating when missing) the data folder's "bookmarks.sqlite3".
  TRegistryBookmarkDatabase();
  // Opens (creating when missing) the given file.
  explicit TRegistryBookmarkDatabase(const std::wstring& fileName);

  // The file this kind of database lives in: data folder + "bookmarks.sqlite3".
  virtual std::wstring GetDatabaseFileName() const;
  virtual bool IsReadOnly() const { return false; }

  // Creates the two tables when they are missing and gives an older `bookmarks` table its `bitness` column.
  void EnsureTables();

  // Inserts raise the SQLite layer's exception; updates and deletes report failure as false (and trace it).
  int32_t InsertBookmark(int32_t folderID, const std::wstring& entryName, TRootKey rootKey, const std::wstring& keyPath,
                         const std::wstring& valueName, TRegistryBitness bitness, const std::wstring& comments);
  bool UpdateBookmark(int32_t bookmarkID, int32_t folderID, const std::wstring& entryName, TRootKey rootKey,
                      const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& comments,
                      TRegistryBitness bitness);
  bool DeleteBookmark(int32_t bookmarkID);
  bool UpdateBookmarkEntryName(int32_t bookmarkID, const std::wstring& name);
  bool UpdateBookmarkComments(int32_t bookmarkID, const std::wstring& text);
  bool UpdateBookmarkFolderID(int32_t bookmarkID, int32_t folderID);
  bool UpdateBookmarkKeyPath(int32_t bookmarkID, const std::wstring& path);
  bool UpdateBookmarkValueName(int32_t bookmarkID, const std::wstring& name);
  int32_t InsertFolder(int32_t parentID, const std::wstring& name);
  bool DeleteFolder(int32_t folderID);
  bool UpdateFolderName(int32_t folderID, const std::wstring& name);
  bool UpdateFolderParentID(int32_t folderID, int32_t parentID);

 protected:
  // The derived kind hands in its own file and mode: a base constructor cannot ask a derived override.
  TRegistryBookmarkDatabase(const std::wstring& fileName, OpenMode mode);

 private:
  bool Update(const char* sql, const platform::SQLiteParams& params);
};

// The bookmarks shipped beside the program: opened read-only, never created or altered.
class TRegistryBookmarkDefaultDatabase : public TRegistryBookmarkDatabase {
 public:
  // Opens the program folder's "default-bookmarks.sqlite3"; raises when it is missing.
  TRegistryBookmarkDefaultDatabase();
  explicit TRegistryBookmarkDefaultDatabase(const std::wstring& fileName);

  // Program folder + "default-bookmarks.sqlite3".
  std::wstring GetDatabaseFileName() const override;
  bool IsReadOnly() const override { return true; }
};

class TRegistryBookmarkEntry {
 public:
  TRegistryBitness Bitness = rbSystem;
  int32_t BookmarkID = 0;
  std::wstring Comments;
  // The database the entry is written to (not owned); nullptr for a read-only entry, whose database is gone.
  TRegistryBookmarkDatabase* Database = nullptr;
  std::wstring EntryName;
  int32_t FolderID = 0;
  std::wstring KeyPath;
  bool ReadOnly = false;
  TRootKey RootKey = 0;
  std::wstring ValueName;
  std::wstring PreviewText;
  bool PreviewCached = false;

  // Each stores a changed value and writes its column at once; an equal value writes nothing. False when the
  // entry is read-only or the write failed, and then the entry keeps its old value.
  bool SetEntryName(const std::wstring& name);
  bool SetComments(const std::wstring& text);
  bool SetKeyPath(const std::wstring& path);
  bool SetValueName(const std::wstring& name);
  bool SetFolderID(int32_t folderID);
  // Stored by SaveToDatabase only.
  void SetBitness(TRegistryBitness bitness) { Bitness = bitness; }
  // Writes every field; false when the entry is read-only or the write failed.
  bool SaveToDatabase();

  // The bookmarked value's current data as display text, with its documented meanings; empty when the value
  // is missing. Computed once the key opens, then kept until PreviewCached is cleared (the bookmarks page does so
  // when it is shown and on F5), so that painting a row reads nothing.
  std::wstring GetPreviewText();

 private:
  template <typename T, typename Write>
  bool SetField(T& field, const T& value, Write write);
};

class TRegistryBookmarkFolder {
 public:
  int32_t FolderID = 0;
  TRegistryBookmarkDatabase* Database = nullptr;  // not owned; nullptr for a read-only folder
  std::wstring FolderName;
  int32_t ParentID = -1;  // -1 created at the top, 0 its parent was removed: both show at the top
  bool ReadOnly = false;

  // Nothing for a read-only folder or an equal value; otherwise the column is written and, when that
  // worked, the value stored. False when nothing could be stored.
  bool SetFolderName(const std::wstring& name);
  bool SetParentID(int32_t parentID);
};

// The store's entries, owned. Removing one deletes its row first.
class TRegistryBookmarkEntryList {
 public:
  using Items = std::vector<std::unique_ptr<TRegistryBookmarkEntry>>;

  TRegistryBookmarkDatabase* Database = nullptr;  // where additions and removals go; not owned

  // Inserts a row (the SQLite layer's exception reaches the caller, and nothing is added) and appends it.
  TRegistryBookmarkEntry& AddEntry(int32_t folderID, const std::wstring& entryName, TRootKey rootKey,
                                   const std::wstring& keyPath, const std::wstring& valueName,
                                   const std::wstring& comments, TRegistryBitness bitness);
  // Deletes the entry's row and frees it. Raises TRegistryBookmarkException, keeping the entry, when it is
  // read-only, not in the list, or its row could not be deleted.
  void Remove(TRegistryBookmarkEntry* entry);
  // Appends the rows of Database (read-only when the database is); raises on a missing table or column or a
  // number that does not fit, and then appends nothing.
  void LoadFromDatabase();
  // Moves the other list's entries to the end of this one.
  void Append(TRegistryBookmarkEntryList& other);

  const Items& List() const { return FItems; }
  size_t Count() const { return FItems.size(); }
  TRegistryBookmarkEntry* operator[](size_t index) const { return FItems[index].get(); }
  bool Empty() const { return FItems.empty(); }

 private:
  Items FItems;
};

class TRegistryBookmarkFolderList {
 public:
  using Items = std::vector<std::unique_ptr<TRegistryBookmarkFolder>>;

  TRegistryBookmarkDatabase* Database = nullptr;

  TRegistryBookmarkFolder& AddFolder(int32_t parentID, const std::wstring& name);
  // Moves the writable sub-folders of the folder to the top (parent 0) and deletes the folder's row, both or
  // neither; then frees it. Its bookmarks keep its id. Raises TRegistryBookmarkException as above.
  void Remove(TRegistryBookmarkFolder* folder);
  // Gives every writable folder whose parent is the id the parent 0, from the last folder to the first; the
  // folders changed are added to detached. False when a write failed (that folder keeps its parent).
  bool DetachChildren(int32_t folderID, std::vector<TRegistryBookmarkFolder*>* detached = nullptr);
  void LoadFromDatabase();
  void Append(TRegistryBookmarkFolderList& other);

  // The folder of the same database (writable or read-only) with that id, or nullptr.
  TRegistryBookmarkFolder* Find(int32_t folderID, bool readOnly) const;
  // Whether a writable folder lies below another by the stored parents (a folder lies below itself); a parent
  // chain that loops ends the walk.
  bool IsWithin(const TRegistryBookmarkFolder& folder, const TRegistryBookmarkFolder& ancestor) const;

  const Items& List() const { return FItems; }
  size_t Count() const { return FItems.size(); }
  TRegistryBookmarkFolder* operator[](size_t index) const { return FItems[index].get(); }
  bool Empty() const { return FItems.empty(); }

 private:
  Items FItems;
};

class TRegistryBookmarks {
 public:
  // Opens the data folder's database and the program folder's default bookmarks.
  TRegistryBookmarks();
  // The same with given files. A default database that is missing or cannot be read adds nothing.
  TRegistryBookmarks(const std::wstring& userFileName, const std::wstring& defaultFileName);
  virtual ~TRegistryBookmarks();
  TRegistryBookmarks(const TRegistryBookmarks&) = delete;
  TRegistryBookmarks& operator=(const TRegistryBookmarks&) = delete;

  // Writes the built-in folders and bookmarks into the user database.
  void AddDefaultBookmarks();

  // Declared in this order so that they are freed entries first, then folders, then the database.
  std::unique_ptr<TRegistryBookmarkDatabase> Database;
  TRegistryBookmarkFolderList Folders;
  TRegistryBookmarkEntryList Entries;

 private:
  void Load(const std::wstring& defaultFileName);
};
