// Statements are prepared per call and finalised on every path, so no binding outlives its statement.
#include "platform/sqlite/SQLiteDatabase.h"

#include <windows.h>

#include <climits>
#include <memory>

#include "platform/Utf8.h"
#include "platform/sqlite/SQLiteLibrary.h"

namespace platform {
namespace {

using sqlite::Api;

// The deleter for Statement. Every way out of Run, including exceptions thrown by BindAll, a
// failed step or the visit callback, finalises the statement.
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { Api().finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Folds only ASCII letters, so "Name" equals "NAME" while other bytes must match exactly. Lengths
// must be equal.
bool SameIdentifier(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The first matching column wins when names repeat. A missing name throws with code 0.
int IndexOfColumn(const std::vector<std::string>& columns, std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (SameIdentifier(columns[i], name)) return static_cast<int>(i);
  throw SQLiteException("The result has no column named " + std::string(name), 0);
}

// Spaces, tabs, line breaks and semicolons count as blank, so "SELECT 1;; " is one statement. An
// empty tail is blank.
bool OnlyBlanks(std::string_view text) {
  return text.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

// Reads the message and extended code from the connection. It must be called straight after the
// failing call, before another call replaces them.
[[noreturn]] void ThrowStatementError(sqlite3* db, const char* what, std::string_view sql) {
  const std::string reason = Api().errmsg(db);
  throw SQLiteException(std::string(what) + " \"" + std::string(sql) + "\": " + reason, Api().extended_errcode(db),
                        reason);
}

// Every given parameter must name a slot in the statement, and every slot must get a value; either
// miss throws. Slots are numbered from 1, hence count + 1 entries in bound. A name given twice is
// bound twice, and the later value stands.
void BindAll(sqlite3* db, sqlite3_stmt* statement, std::string_view sql, const SQLiteParams& params) {
  const auto& api = Api();
  std::vector<bool> bound(static_cast<size_t>(api.bind_parameter_count(statement)) + 1, false);
  for (const SQLiteParam& param : params) {
    const int index = api.bind_parameter_index(statement, param.Name().c_str());
    if (index == 0)
      throw SQLiteException("The statement \"" + std::string(sql) + "\" has no parameter " + param.Name(), 0);
    int rc = SQLITE_OK;
    const SQLiteParam::Value& value = param.GetValue();
    if (std::holds_alternative<int64_t>(value)) {
      rc = api.bind_int64(statement, index, std::get<int64_t>(value));
    } else if (std::holds_alternative<double>(value)) {
      rc = api.bind_double(statement, index, std::get<double>(value));
    } else if (std::holds_alternative<std::string>(value)) {
      const std::string& text = std::get<std::string>(value);
      // bind_text takes an int length, so longer text is refused.
      if (text.size() > static_cast<size_t>(INT_MAX))
        throw SQLiteException("Text too long for parameter " + param.Name(), SQLITE_TOOBIG);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the parameter need not outlive the
      // statement.
      rc = api.bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
      rc = api.bind_null(statement, index);
    }
    if (rc != SQLITE_OK) ThrowStatementError(db, "Unable to bind a parameter of", sql);
    bound[static_cast<size_t>(index)] = true;
  }
  // An unbound slot would otherwise run as NULL without a word. A nameless "?" parameter has no
  // name, shown as "?".
  for (size_t index = 1; index < bound.size(); ++index) {
    if (!bound[index]) {
      const char* name = api.bind_parameter_name(statement, static_cast<int>(index));
      throw SQLiteException("The parameter " + std::string(name ? name : "?") + " of the statement \"" +
                                std::string(sql) + "\" has no value",
                            0);
    }
  }
}

}  // namespace

// With no separate reason, the whole message doubles as the reason.
SQLiteException::SQLiteException(const std::string& message, int code)
    : std::runtime_error(message), code_(code), reason_(message) {}

SQLiteException::SQLiteException(const std::string& message, int code, std::string reason)
    : std::runtime_error(message), code_(code), reason_(std::move(reason)) {}

std::wstring DatabaseFailureText(const std::exception& error) {
  const auto* failure = dynamic_cast<const SQLiteException*>(&error);
  if (!failure) return Utf8ToWide(error.what());
  // Extended codes carry the primary code in their low 8 bits, so every extended I/O code falls
  // under SQLITE_IOERR.
  switch (failure->Code() & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return L"the database is in use by another program";
    case SQLITE_CANTOPEN:
      return L"the database file cannot be opened";
    case SQLITE_NOTADB:
      return L"the file is not a database";
    case SQLITE_CORRUPT:
      return L"the database file is damaged";
    case SQLITE_READONLY:
      return L"the database file cannot be written to";
    case SQLITE_FULL:
      return L"the disk is full";
    case SQLITE_IOERR:
      return L"the database file cannot be read or written";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return L"access to the database file is denied";
    case SQLITE_NOMEM:
      return L"there is not enough memory";
    // Unlisted codes, including code 0 from this file's own checks, show the reason without the
    // statement text.
    default:
      return Utf8ToWide(failure->Reason());
  }
}

SQLiteParam SQLiteParam::Text(std::string name, std::wstring_view text) {
  return SQLiteParam(std::move(name), WideToUtf8(text));
}

int SQLiteTable::FieldIndex(std::string_view name) const { return IndexOfColumn(columns_, name); }

bool SQLiteTable::HasField(std::string_view name) const {
  for (const std::string& column : columns_)
    if (SameIdentifier(column, name)) return true;
  return false;
}

std::wstring SQLiteTable::FieldAsWideString(int column) const {
  return Utf8ToWide(FieldAsString(column));
}

const SQLiteTable::Field& SQLiteTable::Cell(int column) const {
  if (Eof()) throw SQLiteException("No current row to read a field from", 0);
  const std::vector<Field>& row = rows_[row_];
  if (column < 0 || static_cast<size_t>(column) >= row.size())
    throw SQLiteException("Column index " + std::to_string(column) + " is out of range", 0);
  return row[static_cast<size_t>(column)];
}

// ReadOnly never creates the file; the other mode creates it when it is missing.
// SQLITE_OPEN_EXRESCODE makes calls return extended result codes.
SQLiteDatabase::SQLiteDatabase(const std::wstring& fileName, OpenMode mode, int busyTimeoutMs) : fileName_(fileName) {
  const auto& api = Api();
  const int flags = (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_EXRESCODE;
  const int rc = api.open_v2(WideToUtf8(fileName).c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // Open can hand back a connection even when it fails. Its message is taken, then it is closed,
    // since the destructor never runs after a throw.
    const std::string reason = db_ ? api.errmsg(db_) : api.errstr(rc);
    api.close_v2(db_);
    db_ = nullptr;
    throw SQLiteException("Unable to open the database \"" + WideToUtf8(fileName) + "\": " + reason, rc, reason);
  }
  api.busy_timeout(db_, busyTimeoutMs);
}

SQLiteDatabase::~SQLiteDatabase() {
  if (db_) Api().close_v2(db_);
}

// Runs through GetTable, so any rows the statement yields are read and discarded.
void SQLiteDatabase::ExecSQL(std::string_view sql, const SQLiteParams& params) {
  GetTable(sql, params);
}

void SQLiteDatabase::ForEachRow(std::string_view sql, const SQLiteParams& params,
                                const std::function<void(const SQLiteRow&)>& visit) {
  Run(sql, params, nullptr, visit);
}

// Prepares, refuses trailing statements, binds, collects the column names and reports them through
// started. It then calls visit once for each row. A throw from visit stops the run, and the
// statement is finalised.
void SQLiteDatabase::Run(std::string_view sql, const SQLiteParams& params,
                         const std::function<void(const std::vector<std::string>& columns)>& started,
                         const std::function<void(const SQLiteRow&)>& visit) {
  const auto& api = Api();
  // prepare_v2 takes an int length.
  if (sql.size() > static_cast<size_t>(INT_MAX)) throw SQLiteException("Statement too long", SQLITE_TOOBIG);
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (api.prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
    ThrowStatementError(db_, "Unable to prepare the statement", sql);
  Statement statement(raw);
  // Text holding only whitespace or comments prepares without error but gives no statement.
  if (!statement) throw SQLiteException("The statement \"" + std::string(sql) + "\" is empty", SQLITE_MISUSE);
  // A second statement in the text would be dropped without a word: refuse it instead.
  if (tail && !OnlyBlanks(std::string_view(tail, static_cast<size_t>(sql.data() + sql.size() - tail))))
    throw SQLiteException("Only one statement may be run at a time: \"" + std::string(sql) + "\"", SQLITE_MISUSE);
  BindAll(db_, statement.get(), sql, params);

  std::vector<std::string> columns;
  const int count = api.column_count(statement.get());
  for (int column = 0; column < count; ++column) {
    const char* name = api.column_name(statement.get(), column);
    columns.emplace_back(name ? name : "");
  }
  if (started) started(columns);
  // One row object serves every step. It reads the statement's current row, so it is valid only
  // during its visit call.
  const SQLiteRow row(statement.get(), columns);
  for (;;) {
    const int rc = api.step(statement.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) ThrowStatementError(db_, "Unable to run the statement", sql);
    visit(row);
  }
}

// Copies every row's values into memory, so the table stays usable after the statement is
// finalised.
SQLiteTable SQLiteDatabase::GetTable(std::string_view sql, const SQLiteParams& params) {
  const auto& api = Api();
  SQLiteTable table;
  Run(
      sql, params, [&table](const std::vector<std::string>& columns) { table.columns_ = columns; },
      [&](const SQLiteRow& row) {
        std::vector<SQLiteTable::Field>& fields = table.rows_.emplace_back(static_cast<size_t>(row.ColumnCount()));
        for (int column = 0; column < row.ColumnCount(); ++column) {
          SQLiteTable::Field& field = fields[static_cast<size_t>(column)];
          // FieldType is cast straight from SQLite's type code. A NULL field keeps its default
          // values.
          field.type = static_cast<SQLiteTable::FieldType>(api.column_type(row.statement_, column));
          if (field.type == SQLiteTable::FieldType::Null) continue;
          // Every non-NULL field is read as integer, real and text alike, whatever its type.
          field.integer = api.column_int64(row.statement_, column);
          field.real = api.column_double(row.statement_, column);
          const unsigned char* text = api.column_text(row.statement_, column);
          // The byte count is taken after column_text, so it is the length of that text form.
          const int bytes = api.column_bytes(row.statement_, column);
          if (text) field.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
        }
      });
  return table;
}

int SQLiteRow::FieldIndex(std::string_view name) const { return IndexOfColumn(*columns_, name); }

void SQLiteRow::CheckColumn(int column) const {
  if (column < 0 || column >= ColumnCount())
    throw SQLiteException("Column index " + std::to_string(column) + " is out of range", 0);
}

SQLiteTable::FieldType SQLiteRow::FieldTypeOf(int column) const {
  CheckColumn(column);
  return static_cast<SQLiteTable::FieldType>(Api().column_type(statement_, column));
}

int64_t SQLiteRow::FieldAsInteger(int column) const {
  CheckColumn(column);
  return Api().column_int64(statement_, column);
}

// The view points into SQLite's memory and is valid only until the next step or the end of the
// statement.
std::string_view SQLiteRow::FieldAsString(int column) const {
  CheckColumn(column);
  const auto& api = Api();
  const unsigned char* text = api.column_text(statement_, column);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(api.column_bytes(statement_, column))};
}

int64_t SQLiteDatabase::LastInsertRowID() const {
  return Api().last_insert_rowid(db_);
}

int SQLiteDatabase::ChangedRows() const {
  return Api().changes(db_);
}

// The name is bound as a parameter, so it needs no quoting, and it matches regardless of case.
bool SQLiteDatabase::TableExists(std::string_view tableName) {
  const SQLiteTable table =
      GetTable("SELECT 1 FROM `sqlite_master` WHERE `type` = 'table' AND `name` = :name COLLATE NOCASE;",
               {SQLiteParam::Text(":name", std::string(tableName))});
  return table.RowCount() > 0;
}

void SQLiteDatabase::SetBusyTimeout(int milliseconds) {
  Api().busy_timeout(db_, milliseconds);
}

// Turns on defensive mode and turns off trusted schema. The reported state is checked after each
// call, and it throws unless both settings took effect.
void SQLiteDatabase::ConfigureForUntrustedFile() {
  const auto& api = Api();
  int applied = 0;
  if (api.db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &applied) != SQLITE_OK || applied != 1 ||
      api.db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &applied) != SQLITE_OK || applied != 0)
    throw SQLiteException("Unable to restrict the database \"" + WideToUtf8(fileName_) + "\": " + api.errmsg(db_),
                          api.extended_errcode(db_), api.errmsg(db_));
}

SQLiteTransaction::SQLiteTransaction(SQLiteDatabase& database) : database_(database) {
  // IMMEDIATE takes the write lock at once, so a busy database fails here rather than partway
  // through the transaction.
  database_.ExecSQL("BEGIN IMMEDIATE;");
}

SQLiteTransaction::~SQLiteTransaction() {
  // A failed statement may already have ended the transaction; rolling back then would only fail.
  if (open_ && !Api().get_autocommit(database_.db_)) {
    try {
      database_.ExecSQL("ROLLBACK;");
    } catch (const SQLiteException&) {
      // Nothing more can be done here; the connection rolls back when it closes.
    }
  }
}

// If COMMIT throws, open_ stays true, so the destructor rolls back.
void SQLiteTransaction::Commit() {
  database_.ExecSQL("COMMIT;");
  open_ = false;
}

}  // namespace platform
