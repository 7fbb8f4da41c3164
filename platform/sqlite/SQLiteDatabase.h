// SQLite databases for the data stores: open or create a file, run statements whose parameters are always
// bound by name, read whole results with columns fetched by name. sqlite3.dll is loaded on first use.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// Carries SQLite's own message with the statement or file it is about (for the debug log); Code() is SQLite's
// (extended) result code, or 0 when this layer found the fault. Reason() is the fault alone, without the
// statement: SQLite's own words, or the message when no other is given.
class SQLiteException : public std::runtime_error {
 public:
  SQLiteException(const std::string& message, int code);
  SQLiteException(const std::string& message, int code, std::string reason);
  int Code() const noexcept { return code_; }
  const std::string& Reason() const noexcept { return reason_; }

 private:
  int code_;
  std::string reason_;
};

// What kept a database from being used, in the user's words ("the database is in use by another program"),
// never with the statement; an exception of another kind gives its own message.
std::wstring DatabaseFailureText(const std::exception& error);

// One named parameter (":name") and its value. Texts are stored as UTF-8.
class SQLiteParam {
 public:
  using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;

  static SQLiteParam Integer(std::string name, int64_t value) { return SQLiteParam(std::move(name), value); }
  static SQLiteParam Float(std::string name, double value) { return SQLiteParam(std::move(name), value); }
  static SQLiteParam Text(std::string name, std::string utf8) { return SQLiteParam(std::move(name), std::move(utf8)); }
  static SQLiteParam Text(std::string name, std::wstring_view text);
  static SQLiteParam Null(std::string name) { return SQLiteParam(std::move(name), nullptr); }

  const std::string& Name() const { return name_; }
  const Value& GetValue() const { return value_; }

 private:
  SQLiteParam(std::string name, Value value) : name_(std::move(name)), value_(std::move(value)) {}
  std::string name_;
  Value value_;
};
using SQLiteParams = std::vector<SQLiteParam>;

// A whole query result held in memory, with a cursor over its rows.
class SQLiteTable {
 public:
  enum class FieldType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const std::string& ColumnName(int column) const { return columns_.at(static_cast<size_t>(column)); }
  size_t RowCount() const { return rows_.size(); }

  bool Eof() const { return row_ >= rows_.size(); }
  void Next() { ++row_; }
  void MoveFirst() { row_ = 0; }

  // Column names compare case-insensitively, as SQLite's identifiers do; a missing column raises.
  int FieldIndex(std::string_view name) const;
  bool HasField(std::string_view name) const;

  // Fields of the current row. NULL reads as 0 or as empty text; a text read as a number follows SQLite's
  // own conversion, and a number read as text gives its SQLite text form.
  FieldType FieldTypeOf(int column) const { return Cell(column).type; }
  bool FieldIsNull(int column) const { return Cell(column).type == FieldType::Null; }
  int64_t FieldAsInteger(int column) const { return Cell(column).integer; }
  double FieldAsFloat(int column) const { return Cell(column).real; }
  const std::string& FieldAsString(int column) const { return Cell(column).text; }
  std::wstring FieldAsWideString(int column) const;

  bool FieldIsNull(std::string_view name) const { return FieldIsNull(FieldIndex(name)); }
  int64_t FieldAsInteger(std::string_view name) const { return FieldAsInteger(FieldIndex(name)); }
  double FieldAsFloat(std::string_view name) const { return FieldAsFloat(FieldIndex(name)); }
  const std::string& FieldAsString(std::string_view name) const { return FieldAsString(FieldIndex(name)); }
  std::wstring FieldAsWideString(std::string_view name) const { return FieldAsWideString(FieldIndex(name)); }

 private:
  friend class SQLiteDatabase;
  struct Field {
    FieldType type = FieldType::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;
  };
  const Field& Cell(int column) const;

  std::vector<std::string> columns_;
  std::vector<std::vector<Field>> rows_;
  size_t row_ = 0;
};

// The current row of a statement that is being stepped through: its columns are read from SQLite only when
// asked for, and only while the row is current (inside the visit of SQLiteDatabase::ForEachRow).
class SQLiteRow {
 public:
  int ColumnCount() const { return static_cast<int>(columns_->size()); }
  // Column names compare case-insensitively; a missing column raises.
  int FieldIndex(std::string_view name) const;
  SQLiteTable::FieldType FieldTypeOf(int column) const;
  bool FieldIsNull(int column) const { return FieldTypeOf(column) == SQLiteTable::FieldType::Null; }
  // As SQLiteTable reads them: NULL gives 0 or empty text, other types SQLite's own conversion.
  int64_t FieldAsInteger(int column) const;
  // The UTF-8 text, valid until the next field of this row is read or the row is left.
  std::string_view FieldAsString(int column) const;

 private:
  friend class SQLiteDatabase;
  SQLiteRow(sqlite3_stmt* statement, const std::vector<std::string>& columns)
      : statement_(statement), columns_(&columns) {}
  void CheckColumn(int column) const;
  sqlite3_stmt* statement_;
  const std::vector<std::string>* columns_;
};

// One connection; use it from one thread at a time (each thread or running copy opens its own).
class SQLiteDatabase {
 public:
  enum class OpenMode {
    ReadWriteCreate,  // creates an empty database when the file is missing
    ReadOnly,         // a missing file fails to open
  };
  // How long a statement waits for another connection (another running copy) to release its lock.
  static constexpr int kDefaultBusyTimeoutMs = 10000;
  // The same for a connection used on the window's thread, which must not stop answering for longer: a statement
  // that would have to wait longer fails as busy, and its caller says that the database is in use.
  static constexpr int kWindowThreadBusyTimeoutMs = 750;

  // Raises SQLiteException naming the file when it cannot be opened.
  explicit SQLiteDatabase(const std::wstring& fileName, OpenMode mode = OpenMode::ReadWriteCreate,
                          int busyTimeoutMs = kDefaultBusyTimeoutMs);
  virtual ~SQLiteDatabase();
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  const std::wstring& FileName() const { return fileName_; }

  // Runs one statement to its end. Every parameter of the statement must be given and every given one used,
  // so that no value is ever pasted into the text and none is silently left NULL. Bindings live only for
  // the call, so nothing is carried over to the next statement, whether this one succeeds or fails.
  void ExecSQL(std::string_view sql, const SQLiteParams& params = {});
  // Runs one statement and returns all its rows.
  SQLiteTable GetTable(std::string_view sql, const SQLiteParams& params = {});
  // Runs one statement and hands each row to visit as it is stepped through, keeping none: a loader of a large
  // table reads each field once, straight into its own objects. An exception from visit ends the statement.
  void ForEachRow(std::string_view sql, const SQLiteParams& params, const std::function<void(const SQLiteRow&)>& visit);

  int64_t LastInsertRowID() const;
  int ChangedRows() const;
  // Whether a table of that name exists (names compare case-insensitively).
  bool TableExists(std::string_view tableName);
  void SetBusyTimeout(int milliseconds);
  // For a file that came from elsewhere (a download): no statement may corrupt the file, and functions with
  // side effects are refused inside the file's own schema (views, triggers).
  void ConfigureForUntrustedFile();

 private:
  friend class SQLiteTransaction;
  // Prepares, binds and steps through one statement: started gets the column names before the first row.
  void Run(std::string_view sql, const SQLiteParams& params,
           const std::function<void(const std::vector<std::string>& columns)>& started,
           const std::function<void(const SQLiteRow&)>& visit);
  sqlite3* db_ = nullptr;
  std::wstring fileName_;
};

// A write transaction: BEGIN IMMEDIATE takes the write lock at once (waiting up to the busy timeout), so two
// connections never deadlock on a lock upgrade; rolled back when destroyed without Commit.
class SQLiteTransaction {
 public:
  explicit SQLiteTransaction(SQLiteDatabase& database);
  ~SQLiteTransaction();
  SQLiteTransaction(const SQLiteTransaction&) = delete;
  SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;
  void Commit();

 private:
  SQLiteDatabase& database_;
  bool open_ = true;
};

}  // namespace platform
