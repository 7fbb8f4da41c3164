// Bookmark databases for tests: a user database and a default one in a temporary folder, with rows written
// past the store so that a test sets up exactly what a file on disk would hold.
#pragma once
#include <memory>
#include <string>

#include "platform/sqlite/SQLiteDatabase.h"
#include "store/Korvalith.Bookmarks.h"
#include "support/TempFolder.h"

namespace testsupport {

class BookmarkDatabases {
 public:
  explicit BookmarkDatabases(const TempFolder& folder)
      : user(folder.File(L"bookmarks.sqlite3")), defaults(folder.File(L"default-bookmarks.sqlite3")) {}

  // A default database as the program ships it: both tables with every column.
  void CreateDefaults() const {
    platform::SQLiteDatabase db(defaults);
    db.ExecSQL(
        "CREATE TABLE `folders` (`folderid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `parentid` INTEGER DEFAULT -1, "
        "`foldername` TEXT);");
    db.ExecSQL(
        "CREATE TABLE `bookmarks` (`bookmarkid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `folderid` INTEGER "
        "DEFAULT -1, `entryname` TEXT, `rootkey` INTEGER, `keypath` TEXT, `valuename` TEXT, `comments` TEXT, "
        "`bitness` INTEGER DEFAULT 0);");
  }
  static void AddFolder(const std::wstring& file, int id, int parent, const std::string& name) {
    platform::SQLiteDatabase db(file);
    db.ExecSQL("INSERT INTO `folders` (`folderid`, `parentid`, `foldername`) VALUES (:id, :parent, :name);",
               {platform::SQLiteParam::Integer(":id", id), platform::SQLiteParam::Integer(":parent", parent),
                platform::SQLiteParam::Text(":name", name)});
  }
  static void AddBookmark(const std::wstring& file, int id, int folder, const std::string& name,
                          const std::string& keyPath = "\\Software\\", const std::string& valueName = "v",
                          int bitness = 0) {
    platform::SQLiteDatabase db(file);
    db.ExecSQL(
        "INSERT INTO `bookmarks` (`bookmarkid`, `folderid`, `entryname`, `rootkey`, `keypath`, `valuename`, "
        "`comments`, `bitness`) VALUES (:id, :folder, :name, 2147483649, :path, :value, '', :bitness);",
        {platform::SQLiteParam::Integer(":id", id), platform::SQLiteParam::Integer(":folder", folder),
         platform::SQLiteParam::Text(":name", name), platform::SQLiteParam::Text(":path", keyPath),
         platform::SQLiteParam::Text(":value", valueName), platform::SQLiteParam::Integer(":bitness", bitness)});
  }
  // The user database's tables, empty: the test adds its rows before the store opens it (a store that finds
  // both tables empty writes the built-in bookmarks).
  void CreateEmptyUser() const {
    TRegistryBookmarks(user, defaults);
    platform::SQLiteDatabase db(user);
    db.ExecSQL("DELETE FROM `bookmarks`;");
    db.ExecSQL("DELETE FROM `folders`;");
  }

  std::unique_ptr<TRegistryBookmarks> Open() const { return std::make_unique<TRegistryBookmarks>(user, defaults); }
  platform::SQLiteTable Query(const std::wstring& file, const std::string& sql) const {
    platform::SQLiteDatabase db(file);
    return db.GetTable(sql);
  }

  const std::wstring user;
  const std::wstring defaults;
};

}  // namespace testsupport
