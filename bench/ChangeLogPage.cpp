// The change-log page filled from a log of 50,000 changes in 500 sessions (reload, groups and rows, the columns
// sized, the page painted) against SQLite reading the same rows with the same queries, in alternating pairs.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/DllDirectorySetup.h"
#include "bench/BenchSQLite.h"
#include "bench/PairedRuns.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "store/Korvalith.ChangeLog.h"
#include "ui/Korvalith.UI.FrameChangeLog.h"

using platform::SQLiteParam;

namespace {

constexpr int kSessions = 500;
constexpr int kChangesPerSession = 100;
constexpr int kPairs = 11;

// A log as years of use leave it: sessions a day apart, each with changes of every kind a minute apart.
void MakeLog(const std::wstring& file) {
  { TRegistryChangeLogDatabase(file).EnsureTables(); }
  platform::SQLiteDatabase db(file);
  platform::SQLiteTransaction transaction(db);
  const int codes[] = {1, 2, 3, 4, 7, 8, 9, 10};
  for (int session = 1; session <= kSessions; ++session) {
    db.ExecSQL("INSERT INTO `sessions` (`sessionname`) VALUES (:name);",
               {SQLiteParam::Text(":name", "Session from 2024-01-01 10:00:00 using Korvalith 3.0.0." +
                                               std::to_string(session))});
    for (int i = 0; i < kChangesPerSession; ++i) {
      const int n = session * kChangesPerSession + i;
      const std::string key = "\\Software\\Vendor" + std::to_string(n % 97) + "\\Product" + std::to_string(n % 13) +
                              "\\Settings" + std::to_string(n) + "\\";
      const int code = codes[n % 8];
      const bool value = code >= 7;
      char time[32];
      std::snprintf(time, sizeof time, "2024-%02d-%02d %02d:%02d:00", 1 + session / 50 % 12, 1 + session % 28,
                    i / 60 % 24, i % 60);
      db.ExecSQL(
          "INSERT INTO `changes` (`sessionid`, `time`, `changetype`, `rootkey`, `keypath`, `keypathOld`, `valuename`, "
          "`valuenameOld`, `dataHuman`, `dataHumanOld`, `bitness`) VALUES (:session, :time, :code, :root, :key, "
          ":keyOld, :name, :nameOld, :data, :dataOld, :bitness);",
          {SQLiteParam::Integer(":session", session), SQLiteParam::Text(":time", std::string(time)),
           SQLiteParam::Integer(":code", code), SQLiteParam::Integer(":root", n % 2 ? 2147483649 : 2147483650),
           SQLiteParam::Text(":key", key),
           SQLiteParam::Text(":keyOld", code == 3 || code == 4 ? key + "Old\\" : std::string()),
           SQLiteParam::Text(":name", value ? "Option" + std::to_string(n % 50) : std::string()),
           SQLiteParam::Text(":nameOld", code == 9 ? "OldOption" + std::to_string(n % 50) : std::string()),
           SQLiteParam::Text(":data", value ? "0x" + std::to_string(n) + " (" + std::to_string(n) + ")" : std::string()),
           SQLiteParam::Text(":dataOld", code == 10 ? std::to_string(n - 1) : std::string()),
           SQLiteParam::Integer(":bitness", n % 3 == 0 ? 32 : 64)});
    }
  }
  transaction.Commit();
}

}  // namespace

int wmain() {
  InitializeDllDirectorySetup();  // sqlite3.dll lies in the x64 folder beside the program
  const std::wstring file = BenchTempFile(L"korvalith-bench-changelog.sqlite3");
  MakeLog(file);
  {  // everything that holds the file open goes before it is deleted
    TRegistryChangeLog log(L"Korvalith", file);

    auto& app = platform::win::Application::Instance();
    app.Initialize();
    platform::win::Form form;
    form.Create({L"Change Log", 1100, 700});
    TFrameChangeLog page(&form);
    page.FChangeLog = &log;
    form.Show();
    app.ProcessMessages();

    const SQLiteFloor sqlite(file);
    size_t rows = 0;
    const auto floor = [&] {
      return bench::TimeMs([&] {
        rows = sqlite.ReadAllRows({"SELECT * FROM `sessions`;",
                                   "SELECT * FROM `changes` ORDER BY `time` DESC, `changeid` DESC;"});
      });
    };
    const auto program = [&] {
      return bench::TimeMs([&] {
        page.RefreshChangeLog();
        ::UpdateWindow(page.lvChangeLog.Handle());
      });
    };
    std::printf("change log: %d sessions, %d changes\n", kSessions + 1, kSessions * kChangesPerSession);
    floor();  // both once, so that neither pays for a cold file
    program();
    const bench::PairedTimes times = bench::RunPairs(kPairs, program, floor);
    bench::PrintPairs("page filled", "SQLite read", times);
    std::printf("rows read: %zu; rows and headers the page shows: %d\n", rows,
                ListView_GetItemCount(page.lvChangeLog.Handle()));
    form.Destroy();
    std::printf("of the page's time, the change log's own reload: %.1f ms\n", bench::TimeMs([&] { log.Reload(); }));
    bench::PrintRatio("changelog-fill", times.Ratio(), 2);
  }
  DeleteFileW(file.c_str());
  return 0;
}
