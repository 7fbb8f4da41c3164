// A documentation database for the benchmarks, made in the temporary folder: 10,000 entries of the shape the
// download holds (most of them plain value names under their own keys, some patterns, half of those with a plain
// path), and whatever entries a benchmark adds.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "platform/sqlite/SQLiteDatabase.h"

// Adds one DWORD entry: name, path pattern, value pattern, meaning lines.
using AddBenchEntry =
    std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)>;

// The two tables of the documentation database, as the download has them.
inline void CreateBenchDocumentationTables(platform::SQLiteDatabase& db) {
  db.ExecSQL("CREATE TABLE folders (folderid TEXT, parentid TEXT, foldername TEXT);");
  db.ExecSQL(
      "CREATE TABLE valuedoc (entryname TEXT, description TEXT, links TEXT, value_interpretations TEXT, "
      "rootkey TEXT, path TEXT, path_jump TEXT, value TEXT, value_jump TEXT, folderid TEXT, entry_type TEXT);");
}

inline std::wstring MakeBenchDocumentation(const wchar_t* fileName,
                                           const std::function<void(const AddBenchEntry&)>& addMore = {}) {
  wchar_t tempFolder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, tempFolder);
  const std::wstring file = std::wstring(tempFolder) + fileName;
  DeleteFileW(file.c_str());
  platform::SQLiteDatabase db(file);
  CreateBenchDocumentationTables(db);
  platform::SQLiteTransaction transaction(db);
  const AddBenchEntry add = [&](const std::string& name, const std::string& path, const std::string& value,
                                const std::string& meanings) {
    db.ExecSQL("INSERT INTO valuedoc VALUES (:n, '', '', :m, 'HKLM', :path, '', :value, '', '1', 'dword');",
               {platform::SQLiteParam::Text(":n", name), platform::SQLiteParam::Text(":m", meanings),
                platform::SQLiteParam::Text(":path", path), platform::SQLiteParam::Text(":value", value)});
  };
  for (int i = 0; i < 10000; ++i) {
    const bool pattern = i % 10 == 0;
    const std::string n = std::to_string(i);
    add("Entry " + n,
        pattern && i % 20 == 0 ? "<wc>\\Software\\Vendor" + n + "\\*" : "\\Software\\Vendor" + n + "\\",
        pattern ? (i % 20 ? "<wc>Value" + n + "*" : "<regexpr>^Value" + n + "$") : "Value" + n, "1=On");
  }
  if (addMore) addMore(add);
  transaction.Commit();
  return file;
}
