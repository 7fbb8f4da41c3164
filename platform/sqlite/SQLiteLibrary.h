// The SQLite functions, bound by name from sqlite3.dll at run time (the program links no import library,
// so the library can sit in the x64\ or x86\ folder that the library search path names).
#pragma once
#include "sqlite3.h"

namespace platform::sqlite {

struct Library {
  decltype(&sqlite3_open_v2) open_v2;
  decltype(&sqlite3_close_v2) close_v2;
  decltype(&sqlite3_errmsg) errmsg;
  decltype(&sqlite3_errstr) errstr;
  decltype(&sqlite3_extended_errcode) extended_errcode;
  decltype(&sqlite3_busy_timeout) busy_timeout;
  decltype(&sqlite3_prepare_v2) prepare_v2;
  decltype(&sqlite3_finalize) finalize;
  decltype(&sqlite3_step) step;
  decltype(&sqlite3_bind_parameter_count) bind_parameter_count;
  decltype(&sqlite3_bind_parameter_name) bind_parameter_name;
  decltype(&sqlite3_bind_parameter_index) bind_parameter_index;
  decltype(&sqlite3_bind_int64) bind_int64;
  decltype(&sqlite3_bind_double) bind_double;
  decltype(&sqlite3_bind_text) bind_text;
  decltype(&sqlite3_bind_null) bind_null;
  decltype(&sqlite3_column_count) column_count;
  decltype(&sqlite3_column_name) column_name;
  decltype(&sqlite3_column_type) column_type;
  decltype(&sqlite3_column_int64) column_int64;
  decltype(&sqlite3_column_double) column_double;
  decltype(&sqlite3_column_text) column_text;
  decltype(&sqlite3_column_bytes) column_bytes;
  decltype(&sqlite3_last_insert_rowid) last_insert_rowid;
  decltype(&sqlite3_changes) changes;
  decltype(&sqlite3_get_autocommit) get_autocommit;
  decltype(&sqlite3_db_config) db_config;
};

// Loads the library and every function once; raises SQLiteException when the library or a function is missing.
const Library& Api();

}  // namespace platform::sqlite
