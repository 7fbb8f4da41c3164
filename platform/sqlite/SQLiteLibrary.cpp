// Run-time binding of sqlite3.dll.
#include "platform/sqlite/SQLiteLibrary.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "platform/FileIO.h"
#include "platform/Utf8.h"
#include "platform/sqlite/SQLiteDatabase.h"

namespace platform::sqlite {
namespace {

template <typename Function>
void Bind(HMODULE module, Function& target, const char* name) {
  FARPROC address = GetProcAddress(module, name);
  if (!address) throw SQLiteException(std::string("sqlite3.dll lacks the function ") + name, 0);
  // Through void (*)(), the one pointer type that any function pointer converts to without a warning.
  target = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

Library Load() {
  // The library stays loaded for the life of the process: databases may be closed during unit shutdown.
  HMODULE module = LoadLibraryW(L"sqlite3.dll");
  if (!module) throw SQLiteException("Unable to load sqlite3.dll: " + WideToUtf8(SystemErrorText(GetLastError())), 0);
  Library api{};
#define KORVALITH_BIND(field) Bind(module, api.field, "sqlite3_" #field)
  KORVALITH_BIND(open_v2);
  KORVALITH_BIND(close_v2);
  KORVALITH_BIND(errmsg);
  KORVALITH_BIND(errstr);
  KORVALITH_BIND(extended_errcode);
  KORVALITH_BIND(busy_timeout);
  KORVALITH_BIND(prepare_v2);
  KORVALITH_BIND(finalize);
  KORVALITH_BIND(step);
  KORVALITH_BIND(bind_parameter_count);
  KORVALITH_BIND(bind_parameter_name);
  KORVALITH_BIND(bind_parameter_index);
  KORVALITH_BIND(bind_int64);
  KORVALITH_BIND(bind_double);
  KORVALITH_BIND(bind_text);
  KORVALITH_BIND(bind_null);
  KORVALITH_BIND(column_count);
  KORVALITH_BIND(column_name);
  KORVALITH_BIND(column_type);
  KORVALITH_BIND(column_int64);
  KORVALITH_BIND(column_double);
  KORVALITH_BIND(column_text);
  KORVALITH_BIND(column_bytes);
  KORVALITH_BIND(last_insert_rowid);
  KORVALITH_BIND(changes);
  KORVALITH_BIND(get_autocommit);
  KORVALITH_BIND(db_config);
#undef KORVALITH_BIND
  return api;
}

}  // namespace

const Library& Api() {
  static Library api;
  static std::once_flag once;
  // A failed load throws out of call_once, so the next use tries again.
  std::call_once(once, [] { api = Load(); });
  return api;
}

}  // namespace platform::sqlite
