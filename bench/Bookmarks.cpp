// The bookmarks page over 5,000 bookmarks in 200 folders, against SQLite reading the same rows. The load that
// the goal is about is the bookmarks brought into the page: the store opened and read (with the default database
// beside it) and the tree built, into the page's controls, which the program makes once. The first paint, which
// reads the live data of the bookmarks on screen and only theirs, and the making of the controls are printed beside
// it. The floor opens the same two files with SQLite's own functions and steps through every row, reading every
// column. Runs alternate, floor and page in pairs; the median of the pairs' ratios is the figure (goal: at most 2).
//   bench_Bookmarks        builds its databases in the temporary folder and its values under
//                          HKEY_CURRENT_USER\Software\KorvalithBench\Bookmarks, and removes both
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/DllDirectorySetup.h"
#include "bench/BenchSQLite.h"
#include "bench/PairedRuns.h"
#include "platform/Utf8.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "store/Korvalith.Bookmarks.h"
#include "ui/Korvalith.UI.FrameBookmarks.h"

using platform::SQLiteDatabase;
using platform::SQLiteParam;

namespace {

constexpr int kFolders = 200;
constexpr int kTopFolders = 20;  // the others nest below them, ten levels deep
constexpr int kBookmarks = 5000;
constexpr int kKeys = 50;
constexpr int kPairs = 8;
constexpr wchar_t kBenchKey[] = L"Software\\KorvalithBench\\Bookmarks";

std::wstring KeyPath(int bookmark) {
  return L"\\" + std::wstring(kBenchKey) + L"\\Key" + std::to_wstring(bookmark % kKeys) + L"\\";
}

void Prepare(const std::wstring& userFile, const std::wstring& defaultFile) {
  TRegistryBookmarks(userFile, defaultFile);  // the tables (and the built-in rows, removed below)
  SQLiteDatabase user(userFile);
  platform::SQLiteTransaction transaction(user);
  user.ExecSQL("DELETE FROM `bookmarks`;");
  user.ExecSQL("DELETE FROM `folders`;");
  for (int id = 1; id <= kFolders; ++id)
    user.ExecSQL(
        "INSERT INTO `folders` (`folderid`, `parentid`, `foldername`) VALUES (:id, :parent, :name);",
        {SQLiteParam::Integer(":id", id), SQLiteParam::Integer(":parent", id <= kTopFolders ? -1 : id - kTopFolders),
         SQLiteParam::Text(":name", "Folder " + std::to_string(id))});
  for (int i = 0; i < kBookmarks; ++i)
    user.ExecSQL(
        "INSERT INTO `bookmarks` (`folderid`, `entryname`, `rootkey`, `keypath`, `valuename`, `comments`, `bitness`) "
        "VALUES (:folder, :name, 2147483649, :path, :value, 'a comment', 0);",
        {SQLiteParam::Integer(":folder", 1 + i % kFolders), SQLiteParam::Text(":name", "Bookmark " + std::to_string(i)),
         SQLiteParam::Text(":path", platform::WideToUtf8(KeyPath(i))),
         SQLiteParam::Text(":value", "Value" + std::to_string(i))});
  transaction.Commit();

  // A shipped database of a few folders and bookmarks, as beside the program.
  SQLiteDatabase shipped(defaultFile);
  shipped.ExecSQL(
      "CREATE TABLE `folders` (`folderid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `parentid` INTEGER "
      "DEFAULT -1, `foldername` TEXT);");
  shipped.ExecSQL(
      "CREATE TABLE `bookmarks` (`bookmarkid` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, `folderid` "
      "INTEGER DEFAULT -1, `entryname` TEXT, `rootkey` INTEGER, `keypath` TEXT, `valuename` TEXT, "
      "`comments` TEXT, `bitness` INTEGER DEFAULT 0);");
  for (int id = 1; id <= 3; ++id)
    shipped.ExecSQL("INSERT INTO `folders` (`parentid`, `foldername`) VALUES (-1, 'Shipped');");
  for (int i = 0; i < 30; ++i)
    shipped.ExecSQL(
        "INSERT INTO `bookmarks` (`folderid`, `entryname`, `rootkey`, `keypath`, `valuename`, "
        "`comments`) VALUES (1 + :i % 3, 'Shipped', 2147483650, '\\SOFTWARE\\', 'x', '');",
        {SQLiteParam::Integer(":i", i)});

  for (int k = 0; k < kKeys; ++k) {
    HKEY key = nullptr;
    const std::wstring path = KeyPath(k).substr(1);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      continue;
    for (int i = k; i < kBookmarks; i += kKeys) {
      const DWORD data = static_cast<DWORD>(i);
      RegSetValueExW(key, (L"Value" + std::to_wstring(i)).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                     sizeof data);
    }
    RegCloseKey(key);
  }
}

const std::vector<const char*> kQueries{"SELECT * FROM `bookmarks`;", "SELECT * FROM `folders`;"};

}  // namespace

int wmain() {
  InitializeDllDirectorySetup();  // sqlite3.dll lies in the x64 folder beside the program
  auto& app = platform::win::Application::Instance();
  app.Initialize();
  platform::win::Form form;
  form.Create({L"Bookmarks benchmark", 1000, 700});
  form.Show();

  const std::wstring userFile = BenchTempFile(L"korvalith-bench-bookmarks.sqlite3");
  const std::wstring defaultFile = BenchTempFile(L"korvalith-bench-default-bookmarks.sqlite3");
  std::printf("preparing %d folders, %d bookmarks and their values...\n", kFolders, kBookmarks);
  Prepare(userFile, defaultFile);

  size_t rows = 0, nodes = 0;
  // What SQLite itself needs: both files opened, as the store opens them for each load, every row stepped
  // through and every column read.
  auto floor = [&] {
    return bench::TimeMs(
        [&] { rows = SQLiteFloor(userFile).ReadAllRows(kQueries) + SQLiteFloor(defaultFile).ReadAllRows(kQueries); });
  };
  // The page's controls are made once, as the program makes them once; what is timed is the load of the
  // bookmarks into them.
  std::unique_ptr<TFrameBookmarks> page;
  const double controls = bench::TimeMs([&] {
    page = std::make_unique<TFrameBookmarks>(&form, nullptr);
    ::UpdateWindow(page->Handle());
  });
  std::vector<double> stores, trees, paints, paintRatios;
  auto load = [&] {
    page->vstBookmarks.Clear();
    page->FBookmarks.reset();
    const double store =
        bench::TimeMs([&] { page->FBookmarks = std::make_unique<TRegistryBookmarks>(userFile, defaultFile); });
    const double tree = bench::TimeMs([&] { page->LoadTree(); });
    // The first paint reads the live data of the bookmarks on screen, and only theirs.
    const double paint = bench::TimeMs([&] { ::UpdateWindow(page->vstBookmarks.Handle()); });
    nodes = page->vstBookmarks.NodeCount();
    app.ProcessMessages();
    stores.push_back(store);
    trees.push_back(tree);
    paints.push_back(paint);
    return store + tree;
  };
  floor();
  load();
  stores.clear(), trees.clear(), paints.clear();

  const bench::PairedTimes times = bench::RunPairs(kPairs, load, floor);
  for (size_t i = 0; i < paints.size(); ++i) paintRatios.push_back((times.program[i] + paints[i]) / times.floor[i]);
  page.reset();

  std::printf(
      "%zu nodes from %zu rows of the two databases: the page's load (store opened and read, tree built) "
      "against SQLite reading the rows\n",
      nodes, rows);
  bench::PrintPairs("page", "SQLite", times);
  std::printf(
      "  of the page's load: store %.1f ms, tree %.1f ms; the first paint, with the live data of the rows on "
      "screen, %.1f ms more (%.2f times SQLite with it); the page's controls, made once, %.1f ms\n",
      bench::Median(stores), bench::Median(trees), bench::Median(paints), bench::Median(paintRatios), controls);
  bench::PrintRatio("bookmarks-load", times.Ratio(), 2);

  ::DeleteFileW(userFile.c_str());
  ::DeleteFileW(defaultFile.c_str());
  HKEY bench = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, KEY_ALL_ACCESS, &bench) == ERROR_SUCCESS) {
    RegDeleteTreeW(bench, nullptr);
    RegCloseKey(bench);
  }
  RegDeleteKeyW(HKEY_CURRENT_USER, kBenchKey);
  app.Finalize();
  return 0;
}
