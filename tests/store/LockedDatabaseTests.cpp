// Databases that another program holds locked (a "BEGIN EXCLUSIVE" left open in the sqlite3 shell): every store
// the window's thread uses gives up after a short wait and says why in the user's words.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/Utf8.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "store/Korvalith.Bookmarks.h"
#include "store/Korvalith.ChangeLog.h"
#include "store/Korvalith.Portable.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "support/TempFolder.h"

using platform::SQLiteDatabase;

namespace {

// What a use of a store reported: the text it shows, or the text of what it raised.
std::wstring Failure(const std::function<void()>& use) {
  try {
    use();
    return {};
  } catch (const std::exception& error) {
    return DataFileFailureText(error);
  }
}

}  // namespace

// The stores are used on the window's thread: waiting there for the lock's full busy time would freeze the
// window for seconds before saying anything.
TEST(LockedDatabase, EveryStoreOfTheWindowGivesUpWithinASecondAndSaysTheDatabaseIsInUse) {
  testsupport::TempFolder temp;
  const struct {
    const char* store;
    std::wstring file;
    std::function<std::wstring(const std::wstring& file)> use;
  } cases[] = {
      {"change log", temp.File(L"changelog.sqlite3"),
       [](const std::wstring& file) { return Failure([&] { TRegistryChangeLog log(L"Korvalith", file); }); }},
      {"bookmarks", temp.File(L"bookmarks.sqlite3"),
       [&](const std::wstring& file) {
         return Failure([&] { TRegistryBookmarks bookmarks(file, temp.File(L"no-defaults.sqlite3")); });
       }},
      {"documentation", temp.File(L"registry-documentation.sqlite3"),
       [](const std::wstring& file) {
         TRegistryDocumentation documentation;
         documentation.LoadFromDatabase(file, {});
         return documentation.FLoadFailure;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    SQLiteDatabase holder(c.file);
    holder.ExecSQL("CREATE TABLE `held` (`id` INTEGER);");
    holder.ExecSQL("BEGIN EXCLUSIVE;");
    const auto start = std::chrono::steady_clock::now();
    const std::wstring failure = c.use(c.file);
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.ExecSQL("COMMIT;");
    EXPECT_NE(failure.find(L"the database is in use by another program"), std::wstring::npos)
        << platform::WideToUtf8(failure);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 2000)
        << "the window would not answer meanwhile";
  }
}
