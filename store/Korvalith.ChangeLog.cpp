// Change log statements and the mapping between stored rows and change records.
#include "store/Korvalith.ChangeLog.h"

#include <windows.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/TextConversions.h"
#include "store/Korvalith.Portable.h"

using platform::SQLiteParam;
using platform::SQLiteParams;

namespace {

// Each insert below names only its own columns and leaves the rest to these defaults: a key row
// reads back '' for value names and data, and no insert in this file writes `dataTech` or
// `dataTechOld`, so those load as ''. `time` is filled by SQLite as UTC text, which LoadChanges
// turns into local time.
constexpr char kCreateChanges[] =
    "CREATE TABLE `changes` (`changeid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `sessionid` INTEGER DEFAULT -1, "
    "`time` TIMESTAMP DEFAULT CURRENT_TIMESTAMP, `changetype` INTEGER, `rootkey` INTEGER, `keypath` TEXT, "
    "`keypathOld` TEXT DEFAULT '', `valuename` TEXT DEFAULT '', `valuenameOld` TEXT DEFAULT '', "
    "`dataHuman` TEXT DEFAULT '', `dataHumanOld` TEXT DEFAULT '', `dataTech` TEXT DEFAULT '', "
    "`dataTechOld` TEXT DEFAULT '', `bitness` INTEGER DEFAULT 32);";
// The autoincrement id becomes StartSession's session id through LastInsertRowID.
constexpr char kCreateSessions[] =
    "CREATE TABLE `sessions` (`sessionid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `sessionname` TEXT);";
constexpr char kInsertSession[] = "INSERT INTO `sessions` (`sessionname`) VALUES (:sessionname);";
// Shared by key added and key deleted; only :changetype tells them apart.
constexpr char kInsertKey[] =
    "INSERT INTO `changes` (`sessionid`, `changetype`, `rootkey`, `keypath`, `bitness`) "
    "VALUES (:sessionid, :changetype, :rootkey, :keypath, :bitness);";
constexpr char kInsertKeyWithOldPath[] =
    "INSERT INTO `changes` (`sessionid`, `changetype`, `rootkey`, `keypath`, `keypathOld`, `bitness`) "
    "VALUES (:sessionid, :changetype, :rootkey, :keypath, :keypathOld, :bitness);";
// Shared by value added and value deleted; the value's data text goes into `dataHuman` in both
// cases.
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
// No order is needed, since LoadSessions keys the sessions by id.
constexpr char kSelectSessions[] = "SELECT * FROM `sessions`;";
// Changes stored within one second share their time text: the id keeps them in the order they were made.
constexpr char kSelectChanges[] = "SELECT * FROM `changes` ORDER BY `time` DESC, `changeid` DESC;";

// The stored kind codes; they are not the ordinals of TRegistryChangeEvent.
enum ChangeCode : int64_t {
  // These numbers are what the files hold, so renumbering one would change what existing rows load
  // as.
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

// kKeyAdded has no case of its own and reaches rceKeyAdded through the default branch.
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

// SQLite's CURRENT_TIMESTAMP is UTC; the change log shows local time. The zone's offset changes only at its
// transitions, which lie months apart, so an offset seen at both ends of a span of a few days holds inside it:
// a log of many thousand changes asks the system for a few offsets instead of one per change.
class LocalTimeConverter {
 public:
  // The first call always learns, because with the empty span 1..0 every moment is either below 1
  // or above 0. Later moments inside the learned span reuse offset_ without asking the system.
  TDateTime FromUtcText(std::string_view text) {
    const TDateTime utc = ISOTextToDateTime(text);
    if (utc < from_ || utc > to_) Learn(utc);
    return utc + offset_;
  }

 private:
  // The probe distance, in days, on each side of a learned moment.
  static constexpr double kProbeDays = 7;

  // Local minus UTC, in days, at a moment; 0 where the system cannot say.
  static double OffsetAt(TDateTime utc) {
    const SYSTEMTIME universal = DateTimeToSystemTime(utc);
    SYSTEMTIME local;
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) return 0;
    return SystemTimeToDateTime(local) - utc;
  }
  // Offsets are whole minutes; comparing them in minutes keeps rounding out of the comparison.
  static bool SameOffset(double a, double b) { return std::lround(a * kMinutesPerDay) == std::lround(b * kMinutesPerDay); }
  // Probes are made only for moments more than kProbeDays inside both bounds, so neither probe
  // leaves them. A moment outside keeps a span of itself alone, so the next different moment
  // learns again.
  static bool Probeable(TDateTime moment) { return moment > -693593 + kProbeDays && moment < 2958465 - kProbeDays; }

  // Example: utc 45000.25 with a local offset of +60 minutes (1/24 day). If both probes at
  // 44993.25 and 45007.25 also give 60 minutes, the span becomes 44993.25..45007.25. A probe that
  // differs leaves that side of the span at utc itself.
  void Learn(TDateTime utc) {
    offset_ = OffsetAt(utc);
    from_ = to_ = utc;
    if (!Probeable(utc)) return;
    if (SameOffset(OffsetAt(utc - kProbeDays), offset_)) from_ = utc - kProbeDays;
    if (SameOffset(OffsetAt(utc + kProbeDays), offset_)) to_ = utc + kProbeDays;
  }

  // from_ greater than to_ marks the span as empty.
  TDateTime from_ = 1, to_ = 0;  // the span whose offset is known; empty at first
  double offset_ = 0;
};

// Example: a `rootkey` of -5 gives "The change log column `rootkey` holds -5, which is out of
// range".
[[noreturn]] void ThrowOutOfRange(const char* column, const std::string& text) {
  throw std::range_error(std::string("The change log column `") + column + "` holds " + text +
                         ", which is out of range");
}

// A stored column, looked up by name once per query.
struct Column {
  const char* name;
  int index;
  // The index is looked up once from the row, and the name is kept only for range messages.
  Column(const platform::SQLiteRow& rows, const char* column) : name(column), index(rows.FieldIndex(column)) {}
};

// Narrows a stored integer to 32 bits without wrapping: 3000000000 raises a range_error naming the
// column instead of turning negative.
int32_t SignedField(const platform::SQLiteRow& rows, const Column& column) {
  const int64_t value = rows.FieldAsInteger(column.index);
  if (value < INT32_MIN || value > INT32_MAX) ThrowOutOfRange(column.name, std::to_string(value));
  return static_cast<int32_t>(value);
}

// Root keys are read back as unsigned 32-bit numbers, so a negative or larger stored number
// raises.
uint32_t UnsignedField(const platform::SQLiteRow& rows, const Column& column) {
  const int64_t value = rows.FieldAsInteger(column.index);
  if (value < 0 || value > UINT32_MAX) ThrowOutOfRange(column.name, std::to_string(value));
  return static_cast<uint32_t>(value);
}

std::wstring TextField(const platform::SQLiteRow& rows, const Column& column) {
  return TRegistryPathHelper::FromUTF8(rows.FieldAsString(column.index));
}

// Row ids above INT32_MAX raise instead of being truncated. The row is already inserted by then,
// so the file keeps it even though the caller gets no id.
int32_t CheckedId(int64_t id) {
  if (id < INT32_MIN || id > INT32_MAX) ThrowOutOfRange("rowid", std::to_string(id));
  return static_cast<int32_t>(id);
}

}  // namespace

// Delegates to the file constructor with the data folder's file.
TRegistryChangeLogDatabase::TRegistryChangeLogDatabase() : TRegistryChangeLogDatabase(GetDatabaseFileName()) {}

// The log is written and read on the window's thread: another program's lock is waited for only briefly.
TRegistryChangeLogDatabase::TRegistryChangeLogDatabase(const std::wstring& fileName)
    : platform::SQLiteDatabase(fileName, OpenMode::ReadWriteCreate, kWindowThreadBusyTimeoutMs) {}

namespace {
constexpr wchar_t kDatabaseFile[] = L"changelog.sqlite3";
}  // namespace

// The data folder text joined directly with "changelog.sqlite3".
std::wstring TRegistryChangeLogDatabase::GetDatabaseFileName() {
  return KorvalithPortable().GetUserDataFolder() + kDatabaseFile;
}

std::wstring TRegistryChangeLogDatabase::DatabaseFileNameForMessages() {
  return DataFileNameForMessages(kDatabaseFile);
}

// Only missing tables are created; an existing table is left exactly as it is, columns included.
void TRegistryChangeLogDatabase::EnsureTables() {
  if (!TableExists("changes")) ExecSQL(kCreateChanges);
  if (!TableExists("sessions")) ExecSQL(kCreateSessions);
}

// SessionID is set before it is returned, so every later InsertChange stamps its row with this
// session. If CheckedId raises, the session row stays in the file and SessionID keeps its previous
// value.
int32_t TRegistryChangeLogDatabase::StartSession(const std::wstring& sessionName) {
  ExecSQL(kInsertSession, {Text(":sessionname", sessionName)});
  SessionID = CheckedId(LastInsertRowID());
  return SessionID;
}

// Binds the five parameters every change has, then the caller's extras. Returns the new row's
// checked id.
int32_t TRegistryChangeLogDatabase::InsertChange(const char* sql, int64_t changeType, TRootKey rootKey,
                                                 const std::wstring& keyPath, TRegistryBitness bitness,
                                                 std::initializer_list<SQLiteParam> more) {
  // Both builds store a root key as its 32-bit number, so one file serves both.
  SQLiteParams params{SQLiteParam::Integer(":sessionid", SessionID), SQLiteParam::Integer(":changetype", changeType),
                      SQLiteParam::Integer(":rootkey", rootKey), Text(":keypath", keyPath),
                      SQLiteParam::Integer(":bitness", TRegistryBitnessHelper::ToStoredNumber(bitness))};
  // The extras go after the base parameters. Each placeholder in sql needs a parameter of the same
  // name, e.g. kInsertKeyWithOldPath needs :keypathOld from `more`.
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
  // The new path goes into `keypath` and the old one into `keypathOld`.
  return InsertChange(kInsertKeyWithOldPath, kKeyRenamed, rootKey, newPath, bitness, {Text(":keypathOld", oldPath)});
}

int32_t TRegistryChangeLogDatabase::LogKeyDuplicated(TRootKey rootKey, const std::wstring& sourcePath,
                                                     const std::wstring& copyPath, TRegistryBitness bitness) {
  // The copy's path goes into `keypath` and the source's path into `keypathOld`.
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
  // The new name goes into `valuename` and the old one into `valuenameOld`.
  return InsertChange(kInsertValueRenamed, kValueRenamed, rootKey, keyPath, bitness,
                      {Text(":valuename", newName), Text(":valuenameOld", oldName), Text(":dataHuman", dataText)});
}

// Edits are stored too: a change log that leaves out modified values would hide the most common change.
int32_t TRegistryChangeLogDatabase::LogValueModified(TRootKey rootKey, const std::wstring& keyPath,
                                                     const std::wstring& valueName, const std::wstring& oldDataText,
                                                     const std::wstring& newDataText, TRegistryBitness bitness) {
  // The new data goes into `dataHuman` and the old data into `dataHumanOld`.
  return InsertChange(
      kInsertValueModified, kValueModified, rootKey, keyPath, bitness,
      {Text(":valuename", valueName), Text(":dataHuman", newDataText), Text(":dataHumanOld", oldDataText)});
}

// Sessions load first. If LoadChanges then raises, the sessions are already replaced while the
// changes keep their old list.
void TRegistryChangeLogDatabase::LoadSessionsAndChanges(std::map<int32_t, std::wstring>& sessions,
                                                        TRegistryChanges& changes) {
  LoadSessions(sessions);
  LoadChanges(changes);
}

void TRegistryChangeLogDatabase::LoadSessions(std::map<int32_t, std::wstring>& sessions) {
  std::map<int32_t, std::wstring> loaded;
  std::optional<Column> id, name;
  ForEachRow(kSelectSessions, {}, [&](const platform::SQLiteRow& row) {
    // Column lookups need a row, so they happen on the first row only; an empty table looks
    // nothing up. The comma emplaces both columns.
    if (!id) id.emplace(row, "sessionid"), name.emplace(row, "sessionname");
    // A repeated id keeps the name of the last row read.
    loaded[SignedField(row, *id)] = TextField(row, *name);
  });
  // The caller's map is replaced only after every row loaded, so a failing row leaves it as it
  // was.
  sessions = std::move(loaded);
}

// The columns of the changes table, looked up by name once per load.
struct ChangeColumns {
  // All fourteen columns are looked up from the first row and reused for every later row.
  explicit ChangeColumns(const platform::SQLiteRow& row)
      : sessionid(row, "sessionid"), changeid(row, "changeid"), changetype(row, "changetype"),
        bitness(row, "bitness"), rootkey(row, "rootkey"), keypath(row, "keypath"), keypathOld(row, "keypathOld"),
        valuename(row, "valuename"), valuenameOld(row, "valuenameOld"), dataHuman(row, "dataHuman"),
        dataHumanOld(row, "dataHumanOld"), dataTech(row, "dataTech"), dataTechOld(row, "dataTechOld"),
        time(row, "time") {}
  Column sessionid, changeid, changetype, bitness, rootkey, keypath, keypathOld, valuename, valuenameOld, dataHuman,
      dataHumanOld, dataTech, dataTechOld, time;
};

void TRegistryChangeLogDatabase::LoadChanges(TRegistryChanges& changes) {
  // Rows are read as SQLite hands them out, each straight into its record: a log of years holds tens of
  // thousands. Read into a list of its own first, so a row that fails to load leaves the shown list as it was.
  TRegistryChanges loaded;
  std::optional<ChangeColumns> c;
  LocalTimeConverter clock;
  // Rows come newest first by time, so neighbouring rows lie close in time and the converter
  // mostly reuses its learned span.
  ForEachRow(kSelectChanges, {}, [&](const platform::SQLiteRow& row) {
    if (!c) c.emplace(row);
    auto change = std::make_unique<TRegistryChange>();
    change->SessionID = SignedField(row, c->sessionid);
    change->ChangeID = SignedField(row, c->changeid);
    // The stored code is range-checked as a signed 32-bit number, then mapped; a code outside
    // 1..10 loads as key added.
    change->Event = EventFromCode(SignedField(row, c->changetype));
    // Bitness is passed on as the raw stored number, with no range check here.
    change->Bitness = TRegistryBitnessHelper::FromStoredNumber(row.FieldAsInteger(c->bitness.index));
    change->RootKey = UnsignedField(row, c->rootkey);
    change->KeyPath = TextField(row, c->keypath);
    change->KeyPathOld = TextField(row, c->keypathOld);
    change->ValueName = TextField(row, c->valuename);
    change->ValueNameOld = TextField(row, c->valuenameOld);
    change->DataHuman = TextField(row, c->dataHuman);
    change->DataHumanOld = TextField(row, c->dataHumanOld);
    change->DataTech = TextField(row, c->dataTech);
    change->DataTechOld = TextField(row, c->dataTechOld);
    change->Time = clock.FromUtcText(row.FieldAsString(c->time.index));
    loaded.Add(std::move(change));
  });
  // The shown list is swapped in only after every row loaded.
  changes.Swap(loaded);
}

TRegistryChangeLog::TRegistryChangeLog(const std::wstring& windowCaption)
    : TRegistryChangeLog(MakeSessionName(Now(), windowCaption), std::wstring(), false) {}

TRegistryChangeLog::TRegistryChangeLog(const std::wstring& windowCaption, const std::wstring& databaseFileName)
    : TRegistryChangeLog(MakeSessionName(Now(), windowCaption), databaseFileName, false) {}

// Every constructor starts with a session pending. Unless whenFirstUsed is set, the file is opened
// and the session written before the constructor returns.
TRegistryChangeLog::TRegistryChangeLog(std::wstring sessionName, std::wstring fileName, bool whenFirstUsed)
    : SessionName(std::move(sessionName)), fileName_(std::move(fileName)), sessionPending_(true) {
  // Made for use at once, what keeps the log from opening is raised here.
  if (!whenFirstUsed) WaitForSession();
}

// No file is opened here; that waits for the first WaitForSession, whether from a log call, Reload
// or the destructor.
std::unique_ptr<TRegistryChangeLog> TRegistryChangeLog::StartWhenFirstUsed(const std::wstring& windowCaption) {
  return std::unique_ptr<TRegistryChangeLog>(
      new TRegistryChangeLog(MakeSessionName(Now(), windowCaption), std::wstring(), true));
}

std::unique_ptr<TRegistryChangeLog> TRegistryChangeLog::StartWhenFirstUsed(const std::wstring& windowCaption,
                                                                           const std::wstring& databaseFileName) {
  return std::unique_ptr<TRegistryChangeLog>(
      new TRegistryChangeLog(MakeSessionName(Now(), windowCaption), databaseFileName, true));
}

// Errors are traced rather than thrown, since they would otherwise escape the destructor.
TRegistryChangeLog::~TRegistryChangeLog() {
  // A run in which nothing asked for the log still has its session recorded.
  if (!sessionPending_) return;
  try {
    WaitForSession();
  } catch (const std::exception& error) {
    ::OutputDebugStringA((std::string("[-] The change log's session was not recorded: ") + error.what()).c_str());
  }
}

void TRegistryChangeLog::WaitForSession() {
  // The flag is cleared before the attempt, so opening is tried at most once per log, even when it
  // fails.
  if (std::exchange(sessionPending_, false)) {
    try {
      auto database = fileName_.empty() ? std::make_unique<TRegistryChangeLogDatabase>()
                                        : std::make_unique<TRegistryChangeLogDatabase>(fileName_);
      database->EnsureTables();
      database->StartSession(SessionName);
      // Database is set only after both steps succeed. On failure the local unique_ptr frees the
      // partly opened database.
      Database = std::move(database);
    } catch (...) {
      // The failure is kept rather than raised at once, so the same error can be raised on every
      // later call.
      sessionFailure_ = std::current_exception();
    }
  }
  // Every later call raises the stored error, so no Log method or Reload reaches `Database->`
  // while Database is null.
  if (sessionFailure_) std::rethrow_exception(sessionFailure_);
}

// Before the database opens, the name comes from the given file, or from the data folder's name in
// its message form when none was given.
std::wstring TRegistryChangeLog::DatabaseFileName() const {
  if (Database) return Database->FileName();
  return fileName_.empty() ? TRegistryChangeLogDatabase::DatabaseFileNameForMessages() : fileName_;
}

// Example: caption L"Editor" gives "Session from " + the formatted time + " using Editor".
std::wstring TRegistryChangeLog::MakeSessionName(TDateTime localTime, const std::wstring& windowCaption) {
  return L"Session from " + FormatDateTime(L"c", localTime) + L" using " + windowCaption;
}

// Opens the log first if it is still pending, so Database exists before it is read.
void TRegistryChangeLog::Reload() {
  WaitForSession();
  Database->LoadSessionsAndChanges(Sessions, Changes);
}

// Each Log method opens the log if needed and then writes one row; the new row's id is not passed
// on.
void TRegistryChangeLog::LogKeyAdded(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness) {
  WaitForSession();
  Database->LogKeyAdded(rootKey, keyPath, bitness);
}

void TRegistryChangeLog::LogKeyDeleted(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness) {
  WaitForSession();
  Database->LogKeyDeleted(rootKey, keyPath, bitness);
}

void TRegistryChangeLog::LogKeyRenamed(TRootKey rootKey, const std::wstring& oldPath, const std::wstring& newPath,
                                       TRegistryBitness bitness) {
  WaitForSession();
  Database->LogKeyRenamed(rootKey, oldPath, newPath, bitness);
}

void TRegistryChangeLog::LogKeyDuplicated(TRootKey rootKey, const std::wstring& sourcePath,
                                          const std::wstring& copyPath, TRegistryBitness bitness) {
  WaitForSession();
  Database->LogKeyDuplicated(rootKey, sourcePath, copyPath, bitness);
}

void TRegistryChangeLog::LogValueAdded(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                                       const std::wstring& dataText, TRegistryBitness bitness) {
  WaitForSession();
  Database->LogValueAdded(rootKey, keyPath, valueName, dataText, bitness);
}

void TRegistryChangeLog::LogValueDeleted(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                                         const std::wstring& dataText, TRegistryBitness bitness) {
  WaitForSession();
  Database->LogValueDeleted(rootKey, keyPath, valueName, dataText, bitness);
}

void TRegistryChangeLog::LogValueRenamed(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& oldName,
                                         const std::wstring& newName, const std::wstring& dataText,
                                         TRegistryBitness bitness) {
  WaitForSession();
  Database->LogValueRenamed(rootKey, keyPath, oldName, newName, dataText, bitness);
}

void TRegistryChangeLog::LogValueModified(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                                          const std::wstring& oldDataText, const std::wstring& newDataText,
                                          TRegistryBitness bitness) {
  WaitForSession();
  Database->LogValueModified(rootKey, keyPath, valueName, oldDataText, newDataText, bitness);
}
