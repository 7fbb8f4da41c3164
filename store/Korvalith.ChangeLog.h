// The persistent log of the key and value changes made through the browser pages, one session per run,
// in "changelog.sqlite3" in the data folder.
#pragma once
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "registry/RegistryHelpers.h"
#include "store/Korvalith.History.h"

class TRegistryChangeLogDatabase : public platform::SQLiteDatabase {
 public:
  // Opens (creating when missing) the data folder's "changelog.sqlite3".
  TRegistryChangeLogDatabase();
  // Opens (creating when missing) the given database file.
  explicit TRegistryChangeLogDatabase(const std::wstring& fileName);

  // Data folder + "changelog.sqlite3", creating the data folder.
  static std::wstring GetDatabaseFileName();
  // The same without making the folder: the name to put in a message about it.
  static std::wstring DatabaseFileNameForMessages();

  void EnsureTables();
  int32_t StartSession(const std::wstring& sessionName);

  int32_t LogKeyAdded(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  int32_t LogKeyDeleted(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  int32_t LogKeyRenamed(TRootKey rootKey, const std::wstring& oldPath, const std::wstring& newPath,
                        TRegistryBitness bitness);
  int32_t LogKeyDuplicated(TRootKey rootKey, const std::wstring& sourcePath, const std::wstring& copyPath,
                           TRegistryBitness bitness);
  int32_t LogValueAdded(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                        const std::wstring& dataText, TRegistryBitness bitness);
  int32_t LogValueDeleted(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                          const std::wstring& dataText, TRegistryBitness bitness);
  int32_t LogValueRenamed(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& oldName,
                          const std::wstring& newName, const std::wstring& dataText, TRegistryBitness bitness);
  int32_t LogValueModified(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                           const std::wstring& oldDataText, const std::wstring& newDataText, TRegistryBitness bitness);

  void LoadSessionsAndChanges(std::map<int32_t, std::wstring>& sessions, TRegistryChanges& changes);
  void LoadSessions(std::map<int32_t, std::wstring>& sessions);
  void LoadChanges(TRegistryChanges& changes);

  // 0 until a session is started, then the current session's id.
  int32_t SessionID = 0;

 private:
  int32_t InsertChange(const char* sql, int64_t changeType, TRootKey rootKey, const std::wstring& keyPath,
                       TRegistryBitness bitness, std::initializer_list<platform::SQLiteParam> more = {});
};

// Session id to session name, in id order.
using TRegistryChangeSessions = std::map<int32_t, std::wstring>;

class TRegistryChangeLog {
 public:
  // Opens the data folder's log and starts this run's session, named after the current local time and the
  // main window's caption.
  explicit TRegistryChangeLog(const std::wstring& windowCaption);
  // The same with the given database file.
  TRegistryChangeLog(const std::wstring& windowCaption, const std::wstring& databaseFileName);
  // Starts this run's session, named after the time of this call, but opens the database and writes the
  // tables and the session's record only when the log is first used, or at the latest when it goes: the
  // program's start neither loads the database engine nor looks for the data folder nor waits for the disk.
  static std::unique_ptr<TRegistryChangeLog> StartWhenFirstUsed(const std::wstring& windowCaption);
  static std::unique_ptr<TRegistryChangeLog> StartWhenFirstUsed(const std::wstring& windowCaption,
                                                                const std::wstring& databaseFileName);
  virtual ~TRegistryChangeLog();

  // Opens the database and writes the session's record when that was not done yet, and raises what kept it
  // from being done, at this and every later use. The log's own operations do this; a caller that uses
  // Database directly does it first.
  void WaitForSession();
  // The database's file, for messages: found without making the data folder when it is not open.
  std::wstring DatabaseFileName() const;

  // "Session from %s using %s" with the local date and time (the locale's short date and long time).
  static std::wstring MakeSessionName(TDateTime localTime, const std::wstring& windowCaption);

  // Rereads all sessions and changes (newest change first) into Sessions and Changes.
  void Reload();

  void LogKeyAdded(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  void LogKeyDeleted(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  void LogKeyRenamed(TRootKey rootKey, const std::wstring& oldPath, const std::wstring& newPath,
                     TRegistryBitness bitness);
  void LogKeyDuplicated(TRootKey rootKey, const std::wstring& sourcePath, const std::wstring& copyPath,
                        TRegistryBitness bitness);
  void LogValueAdded(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                     const std::wstring& dataText, TRegistryBitness bitness);
  void LogValueDeleted(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                       const std::wstring& dataText, TRegistryBitness bitness);
  void LogValueRenamed(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& oldName,
                       const std::wstring& newName, const std::wstring& dataText, TRegistryBitness bitness);
  void LogValueModified(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                        const std::wstring& oldDataText, const std::wstring& newDataText, TRegistryBitness bitness);

  const std::wstring SessionName;
  // Open once the session was started (nothing until then for a log that starts when first used).
  std::unique_ptr<TRegistryChangeLogDatabase> Database;
  TRegistryChanges Changes;
  TRegistryChangeSessions Sessions;

 private:
  // fileName: empty for the data folder's log.
  TRegistryChangeLog(std::wstring sessionName, std::wstring fileName, bool whenFirstUsed);

  const std::wstring fileName_;
  bool sessionPending_ = false;  // the database is opened and the session written at the first use
  std::exception_ptr sessionFailure_;
};
