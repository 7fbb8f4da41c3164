// The floor of a page fed from SQLite: every column of every row of its queries, read with SQLite's own functions;
// and the temporary database files the page benchmarks make.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "platform/sqlite/SQLiteDatabase.h"
#include "platform/sqlite/SQLiteLibrary.h"

// One connection to a database file, open for the whole run as the program's stores keep theirs.
class SQLiteFloor {
 public:
  explicit SQLiteFloor(const std::wstring& file) {
    std::string name(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, file.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, file.c_str(), -1, name.data(), static_cast<int>(name.size()), nullptr, nullptr);
    if (platform::sqlite::Api().open_v2(name.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) db_ = nullptr;
  }
  SQLiteFloor(const SQLiteFloor&) = delete;
  SQLiteFloor& operator=(const SQLiteFloor&) = delete;
  ~SQLiteFloor() { platform::sqlite::Api().close_v2(db_); }

  // Steps through every row of each query and reads every column as SQLite hands it out (numbers as numbers,
  // texts as UTF-8); returns the number of rows, so that nothing is left unread.
  size_t ReadAllRows(const std::vector<const char*>& queries) const {
    const auto& api = platform::sqlite::Api();
    size_t rows = 0, bytes = 0;
    for (const char* sql : queries) {
      sqlite3_stmt* statement = nullptr;
      if (!db_ || api.prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) continue;
      const int columns = api.column_count(statement);
      while (api.step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < columns; ++column) {
          if (api.column_type(statement, column) == SQLITE_INTEGER) {
            bytes += static_cast<size_t>(api.column_int64(statement, column) & 1);
          } else if (const unsigned char* text = api.column_text(statement, column)) {
            bytes += static_cast<size_t>(api.column_bytes(statement, column)) + (text[0] & 1);
          }
        }
      }
      api.finalize(statement);
    }
    return rows + (bytes & 0);
  }

 private:
  sqlite3* db_ = nullptr;
};

inline std::wstring BenchTempFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring file = std::wstring(folder) + name;
  DeleteFileW(file.c_str());
  return file;
}
