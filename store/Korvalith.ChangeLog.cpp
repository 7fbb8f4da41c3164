// Change log statements and the mapping between stored rows and change records.
#include "store/Korvalith.ChangeLog.h"

#include <stdexcept>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/TextConversions.h"
#include "store/Korvalith.Portable.h"

using platform::SQLiteParam;
using platform::SQLiteParams;
using platform::SQLiteTable;

namespace {

constexpr char kCreateChanges[] =
    "CREATE TABLE `changes` (`changeid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `sessionid` INTEGER DEFAULT -1, "
    "`time` TIMESTAMP DEFAULT CURRENT_TIMESTAMP, `changetype` INTEGER, `rootkey` INTEGER, `keypath` TEXT, "
    "`keypathOld` TEXT DEFAULT '', `valuename` TEXT DEFAULT '', `valuenameOld` TEXT DEFAULT '', "
    "`dataHuman` TEXT DEFAULT '', `dataHumanOld` TEXT DEFAULT '', `dataTech` TEXT DEFAULT '', "
    "`dataTechOld` TEXT DEFAULT '', `bitness` INTEGER DEFAULT 32);";
constexpr char kCreateSessions[] =
    "CREATE TABLE `sessions` (`sessionid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `sessionname` TEXT);";
constexpr char kInsertSession[] = "INSERT INTO `sessions` (`sessionname`) VALUES (:sessionname);";
constexpr char kInsertKey[] =
    "INSERT INTO `changes` (`sessionid`, `changetype`, `rootkey`, `keypath`, `bitness`) "
    "VALUES (:sessionid, :changetype, :rootkey, :keypath, :bitness);";
constexpr char kInsertKeyWithOldPath[] =
    "INSERT INTO `changes` (`sessionid`, `changetype`, `rootkey`, `keypath`, `keypathOld`, `bitness`) "
    "VALUES (:sessionid, :changetype, :rootkey, :keypath, :keypathOld, :bitness);";
constexpr char kInsertValue[] =
    "INSERT INTO `changes` (`sessionid`, `changetype`, `rootkey`, `keypath`, `valuename`, `dataHuman`, `bitness`) "
    "VALUES (:sessionid, :changetype, :rootkey, :keypath, :valuename, :dataHuman, :bitness);";
constexpr char kInsertValueRenamed[] =
    "INSERT INTO `changes` (`sessionid`, `changetype`, `rootkey`, `keypath`, `valuename`, `valuenameOld`, "
    "`dataHuman`, `bitness`) "
    "VALUES (:sessionid, :changetype, :rootkey, :keypath, :valuename, :valuenameOld, :dataHuman, :bitness);";
constexpr char kInsertValueModified[] =
    "INSERT INTO `changes` (`sessionid`, `changetype`, `rootkey`, `keypath`, `valuename`, `dataHuman`, "
    "`dataHumanOld`, `bitness`) "
    "VALUES (:sessionid, :changetype, :rootkey, :keypath, :valuename, :dataHuman, :dataHumanOld, :bitness);";
constexpr char kSelectSessions[] = "SELECT * FROM `sessions`;";
// Changes stored within one second share their time text: the id keeps them in the order they were made.
constexpr char kSelectChanges[] = "SELECT * FROM `changes` ORDER BY `time` DESC, `changeid` DESC;";

// The stored kind codes; they are not the ordinals of TRegistryChangeEvent.
enum ChangeCode : int64_t {
  kKeyAdded = 1,
  kKeyDeleted = 2,
  kKeyRenamed = 3,
  kKeyDuplicated = 4,
  kKeyMoved = 5,
  kKeyCopied = 6,
  kValueAdded = 7,
  kValueDeleted = 8,
  kValueRenamed = 9,
  kValueModified = 10,
};

TRegistryChangeEvent EventFromCode(int64_t code) {
  switch (code) {
    case kKeyDeleted:
      return rceKeyDeleted;
    case kKeyRenamed:
      return rceKeyRenamed;
    case kKeyDuplicated:
      return rceKeyDuplicated;
    case kKeyMoved:
      return rceKeyMoved;
    case kKeyCopied:
      return rceKeyCopied;
    case kValueAdded:
      return rceValueAdded;
    case kValueDeleted:
      return rceValueDeleted;
    case kValueRenamed:
      return rceValueRenamed;
    case kValueModified:
      return rceValueModified;
    default:
      return rceKeyAdded;  // also what an unknown code loads as
  }
}

// Paths, names and data texts go through the registry's own UTF-8 form, which keeps unpaired surrogates.
SQLiteParam Text(const char* name, const std::wstring& text) {
  return SQLiteParam::Text(name, TRegistryPathHelper::ToUTF8(text));
}

std::wstring TextField(const SQLiteTable& table, const char* column) {
  return TRegistryPathHelper::FromUTF8(table.FieldAsString(column));
}

// SQLite's CURRENT_TIMESTAMP is UTC; the change log shows local time.
TDateTime UtcTextToLocalDateTime(const std::string& text) {
  const SYSTEMTIME utc = DateTimeToSystemTime(ISOTextToDateTime(text));
  SYSTEMTIME local;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return SystemTimeToDateTime(utc);
  return SystemTimeToDateTime(local);
}

[[noreturn]] void ThrowOutOfRange(const char* column, const std::string& text) {
  throw std::range_error(std::string("The change log column `") + column + "` holds " + text +
                         ", which is out of range");
}

int32_t SignedField(const SQLiteTable& table, const char* column) {
  const int64_t value = table.FieldAsInteger(column);
  if (value < INT32_MIN || value > INT32_MAX) ThrowOutOfRange(column, std::to_string(value));
  return static_cast<int32_t>(value);
}

uint32_t UnsignedField(const SQLiteTable& table, const char* column) {
  const int64_t value = table.FieldAsInteger(column);
  if (value < 0 || value > UINT32_MAX) ThrowOutOfRange(column, std::to_string(value));
  return static_cast<uint32_t>(value);
}

int32_t CheckedId(int64_t id) {
  if (id < INT32_MIN || id > INT32_MAX) ThrowOutOfRange("rowid", std::to_string(id));
  return static_cast<int32_t>(id);
}

}  // namespace

TRegistryChangeLogDatabase::TRegistryChangeLogDatabase() : TRegistryChangeLogDatabase(GetDatabaseFileName()) {}

TRegistryChangeLogDatabase::TRegistryChangeLogDatabase(const std::wstring& fileName)
    : platform::SQLiteDatabase(fileName) {}

std::wstring TRegistryChangeLogDatabase::GetDatabaseFileName() {
  return KorvalithPortable().GetUserDataFolder() + L"changelog.sqlite3";
}

void TRegistryChangeLogDatabase::EnsureTables() {
  if (!TableExists("changes")) ExecSQL(kCreateChanges);
  if (!TableExists("sessions")) ExecSQL(kCreateSessions);
}

int32_t TRegistryChangeLogDatabase::StartSession(const std::wstring& sessionName) {
  ExecSQL(kInsertSession, {Text(":sessionname", sessionName)});
  SessionID = CheckedId(LastInsertRowID());
  return SessionID;
}

int32_t TRegistryChangeLogDatabase::InsertChange(const char* sql, int64_t changeType, TRootKey rootKey,
                                                 const std::wstring& keyPath, TRegistryBitness bitness,
                                                 std::initializer_list<SQLiteParam> more) {
  // Both builds store a root key as its 32-bit number, so one file serves both.
  SQLiteParams params{SQLiteParam::Integer(":sessionid", SessionID), SQLiteParam::Integer(":changetype", changeType),
                      SQLiteParam::Integer(":rootkey", rootKey), Text(":keypath", keyPath),
                      SQLiteParam::Integer(":bitness", TRegistryBitnessHelper::ToStoredNumber(bitness))};
  params.insert(params.end(), more);
  ExecSQL(sql, params);
  return CheckedId(LastInsertRowID());
}

int32_t TRegistryChangeLogDatabase::LogKeyAdded(TRootKey rootKey, const std::wstring& keyPath,
                                                TRegistryBitness bitness) {
  return InsertChange(kInsertKey, kKeyAdded, rootKey, keyPath, bitness);
}

int32_t TRegistryChangeLogDatabase::LogKeyDeleted(TRootKey rootKey, const std::wstring& keyPath,
                                                  TRegistryBitness bitness) {
  return InsertChange(kInsertKey, kKeyDeleted, rootKey, keyPath, bitness);
}

int32_t TRegistryChangeLogDatabase::LogKeyRenamed(TRootKey rootKey, const std::wstring& oldPath,
                                                  const std::wstring& newPath, TRegistryBitness bitness) {
  return InsertChange(kInsertKeyWithOldPath, kKeyRenamed, rootKey, newPath, bitness, {Text(":keypathOld", oldPath)});
}

int32_t TRegistryChangeLogDatabase::LogKeyDuplicated(TRootKey rootKey, const std::wstring& sourcePath,
                                                     const std::wstring& copyPath, TRegistryBitness bitness) {
  return InsertChange(kInsertKeyWithOldPath, kKeyDuplicated, rootKey, copyPath, bitness,
                      {Text(":keypathOld", sourcePath)});
}

int32_t TRegistryChangeLogDatabase::LogValueAdded(TRootKey rootKey, const std::wstring& keyPath,
                                                  const std::wstring& valueName, const std::wstring& dataText,
                                                  TRegistryBitness bitness) {
  return InsertChange(kInsertValue, kValueAdded, rootKey, keyPath, bitness,
                      {Text(":valuename", valueName), Text(":dataHuman", dataText)});
}

int32_t TRegistryChangeLogDatabase::LogValueDeleted(TRootKey rootKey, const std::wstring& keyPath,
                                                    const std::wstring& valueName, const std::wstring& dataText,
                                                    TRegistryBitness bitness) {
  return InsertChange(kInsertValue, kValueDeleted, rootKey, keyPath, bitness,
                      {Text(":valuename", valueName), Text(":dataHuman", dataText)});
}

int32_t TRegistryChangeLogDatabase::LogValueRenamed(TRootKey rootKey, const std::wstring& keyPath,
                                                    const std::wstring& oldName, const std::wstring& newName,
                                                    const std::wstring& dataText, TRegistryBitness bitness) {
  return InsertChange(kInsertValueRenamed, kValueRenamed, rootKey, keyPath, bitness,
                      {Text(":valuename", newName), Text(":valuenameOld", oldName), Text(":dataHuman", dataText)});
}

// Edits are stored too: a change log that leaves out modified values would hide the most common change.
int32_t TRegistryChangeLogDatabase::LogValueModified(TRootKey rootKey, const std::wstring& keyPath,
                                                     const std::wstring& valueName, const std::wstring& oldDataText,
                                                     const std::wstring& newDataText, TRegistryBitness bitness) {
  return InsertChange(
      kInsertValueModified, kValueModified, rootKey, keyPath, bitness,
      {Text(":valuename", valueName), Text(":dataHuman", newDataText), Text(":dataHumanOld", oldDataText)});
}

void TRegistryChangeLogDatabase::LoadSessionsAndChanges(std::map<int32_t, std::wstring>& sessions,
                                                        TRegistryChanges& changes) {
  LoadSessions(sessions);
  LoadChanges(changes);
}

void TRegistryChangeLogDatabase::LoadSessions(std::map<int32_t, std::wstring>& sessions) {
  SQLiteTable table = GetTable(kSelectSessions);
  std::map<int32_t, std::wstring> loaded;
  for (; !table.Eof(); table.Next()) loaded[SignedField(table, "sessionid")] = TextField(table, "sessionname");
  sessions = std::move(loaded);
}

void TRegistryChangeLogDatabase::LoadChanges(TRegistryChanges& changes) {
  SQLiteTable table = GetTable(kSelectChanges);
  // Read into a list of its own first, so a row that fails to load leaves the shown list as it was.
  TRegistryChanges loaded;
  for (; !table.Eof(); table.Next()) {
    auto change = std::make_unique<TRegistryChange>();
    change->SessionID = SignedField(table, "sessionid");
    change->ChangeID = SignedField(table, "changeid");
    change->Event = EventFromCode(SignedField(table, "changetype"));
    change->Bitness = TRegistryBitnessHelper::FromStoredNumber(table.FieldAsInteger("bitness"));
    change->RootKey = UnsignedField(table, "rootkey");
    change->KeyPath = TextField(table, "keypath");
    change->KeyPathOld = TextField(table, "keypathOld");
    change->ValueName = TextField(table, "valuename");
    change->ValueNameOld = TextField(table, "valuenameOld");
    change->DataHuman = TextField(table, "dataHuman");
    change->DataHumanOld = TextField(table, "dataHumanOld");
    change->DataTech = TextField(table, "dataTech");
    change->DataTechOld = TextField(table, "dataTechOld");
    change->Time = UtcTextToLocalDateTime(table.FieldAsString("time"));
    loaded.Add(std::move(change));
  }
  changes.Swap(loaded);
}

TRegistryChangeLog::TRegistryChangeLog(const std::wstring& windowCaption)
    : TRegistryChangeLog(MakeSessionName(Now(), windowCaption), std::make_unique<TRegistryChangeLogDatabase>()) {}

TRegistryChangeLog::TRegistryChangeLog(const std::wstring& windowCaption, const std::wstring& databaseFileName)
    : TRegistryChangeLog(MakeSessionName(Now(), windowCaption),
                         std::make_unique<TRegistryChangeLogDatabase>(databaseFileName)) {}

TRegistryChangeLog::TRegistryChangeLog(std::wstring sessionName, std::unique_ptr<TRegistryChangeLogDatabase> database)
    : SessionName(std::move(sessionName)), Database(std::move(database)) {
  Database->EnsureTables();
  Database->StartSession(SessionName);
}

std::wstring TRegistryChangeLog::MakeSessionName(TDateTime localTime, const std::wstring& windowCaption) {
  return L"Session from " + FormatDateTime(L"c", localTime) + L" using " + windowCaption;
}

void TRegistryChangeLog::Reload() {
  Database->LoadSessionsAndChanges(Sessions, Changes);
}

void TRegistryChangeLog::LogKeyAdded(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness) {
  Database->LogKeyAdded(rootKey, keyPath, bitness);
}

void TRegistryChangeLog::LogKeyDeleted(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness) {
  Database->LogKeyDeleted(rootKey, keyPath, bitness);
}

void TRegistryChangeLog::LogKeyRenamed(TRootKey rootKey, const std::wstring& oldPath, const std::wstring& newPath,
                                       TRegistryBitness bitness) {
  Database->LogKeyRenamed(rootKey, oldPath, newPath, bitness);
}

void TRegistryChangeLog::LogKeyDuplicated(TRootKey rootKey, const std::wstring& sourcePath,
                                          const std::wstring& copyPath, TRegistryBitness bitness) {
  Database->LogKeyDuplicated(rootKey, sourcePath, copyPath, bitness);
}

void TRegistryChangeLog::LogValueAdded(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                                       const std::wstring& dataText, TRegistryBitness bitness) {
  Database->LogValueAdded(rootKey, keyPath, valueName, dataText, bitness);
}

void TRegistryChangeLog::LogValueDeleted(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                                         const std::wstring& dataText, TRegistryBitness bitness) {
  Database->LogValueDeleted(rootKey, keyPath, valueName, dataText, bitness);
}

void TRegistryChangeLog::LogValueRenamed(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& oldName,
                                         const std::wstring& newName, const std::wstring& dataText,
                                         TRegistryBitness bitness) {
  Database->LogValueRenamed(rootKey, keyPath, oldName, newName, dataText, bitness);
}

void TRegistryChangeLog::LogValueModified(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                                          const std::wstring& oldDataText, const std::wstring& newDataText,
                                          TRegistryBitness bitness) {
  Database->LogValueModified(rootKey, keyPath, valueName, oldDataText, newDataText, bitness);
}
