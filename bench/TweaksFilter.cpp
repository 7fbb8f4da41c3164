// The tweaks tree brought to a changed filter, over a documentation of 10,000 entries in 300 folders three levels
// deep (the filter matched against every entry, the tree updated and painted), against SQLite reading the same
// rows of both tables, in alternating pairs. In each pair the filter goes from one that keeps every value (7,500) to
// one that keeps half of them and back, as typing and taking back a keystroke do, against two reads of the rows;
// the extremes are printed as well.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/DllDirectorySetup.h"
#include "bench/BenchDocumentation.h"
#include "bench/BenchSQLite.h"
#include "bench/PairedRuns.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.FrameTweaks.h"

using platform::SQLiteParam;

namespace {

constexpr int kFolders = 300;
constexpr int kEntries = 10000;
constexpr int kPairs = 9;

// Folders 1-10 at the top, 11-100 under them, 101-300 under those; entries spread over all folders, with
// descriptions and meanings of the length the download's have.
void MakeDocumentation(const std::wstring& file) {
  platform::SQLiteDatabase db(file);
  CreateBenchDocumentationTables(db);
  platform::SQLiteTransaction transaction(db);
  for (int id = 1; id <= kFolders; ++id) {
    const int parent = id <= 10 ? 0 : id <= 100 ? 1 + id % 10 : 11 + id % 90;
    db.ExecSQL("INSERT INTO folders VALUES (:id, :parent, :name);",
               {SQLiteParam::Text(":id", std::to_string(id)), SQLiteParam::Text(":parent", std::to_string(parent)),
                SQLiteParam::Text(":name", "Folder " + std::to_string(id * 7919 % 1000))});
  }
  const char* kinds[] = {"dword", "string", "dword", "key"};
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    const std::string path = "\\Software\\Policies\\Vendor" + std::to_string(i % 97) + "\\Feature" + n + "\\";
    db.ExecSQL(
        "INSERT INTO valuedoc VALUES (:name, :description, :links, :meanings, 'HKLM', :path, :path, :value, :value, "
        ":folder, :kind);",
        {SQLiteParam::Text(":name", "Setting " + std::to_string(i * 7907 % kEntries) + " of feature " + n),
         SQLiteParam::Text(":description", "<p>Turns feature " + n + (i % 2 ? " (user)" : " (machine)") +
                                               " on or off. When the value is missing, the system decides by itself "
                                               "what to do; administrators set it to keep users from changing it.</p>"),
         SQLiteParam::Text(":links", "https://example.org/docs/feature" + n),
         SQLiteParam::Text(":meanings", "0=Disabled\r\n1=Enabled\r\n2=Decided by the user"),
         SQLiteParam::Text(":path", path), SQLiteParam::Text(":value", "Enable" + n),
         SQLiteParam::Text(":folder", std::to_string(1 + i % kFolders)), SQLiteParam::Text(":kind", kinds[i % 4])});
  }
  transaction.Commit();
}

}  // namespace

int wmain() {
  InitializeDllDirectorySetup();  // sqlite3.dll lies in the x64 folder beside the program
  const std::wstring file = BenchTempFile(L"korvalith-bench-tweaks.sqlite3");
  MakeDocumentation(file);
  {  // everything that holds the file open goes before it is deleted
    TRegistryDocumentation documentation;
    documentation.LoadFromDatabase(file, {});

    auto& app = platform::win::Application::Instance();
    app.Initialize();
    platform::win::Form form;
    form.Create({L"Tweaks", 1000, 800});
    TFrameTweaks page(&form, documentation);
    form.Show();
    std::printf("first fill (tree shape worked out): %.1f ms\n", bench::TimeMs([&] { page.FillDocumentationTree(); }));
    app.ProcessMessages();

    size_t rows = 0;
    const SQLiteFloor sqlite(file);
    const auto read = [&] { rows = sqlite.ReadAllRows({"SELECT * FROM folders;", "SELECT * FROM valuedoc;"}); };
    const auto filterTo = [&](const wchar_t* text) {
      page.editFilter.SetText(text);  // as a keystroke does: the tree follows the change
      ::UpdateWindow(page.tvFolders.Handle());
    };
    // Typing a keystroke and taking it back: from every value to half of them and back again, against two reads.
    const auto floor = [&] {
      return bench::TimeMs([&] {
        read();
        read();
      });
    };
    const auto program = [&] {
      return bench::TimeMs([&] {
        filterTo(L"(machine)");
        filterTo(L"setting");
      });
    };
    std::printf("documentation: %zu folders, %zu entries\n", documentation.FFolders.size(), documentation.FEntries.size());
    floor();
    program();
    const bench::PairedTimes times = bench::RunPairs(kPairs, program, floor);
    bench::PrintPairs("to half the values and back", "two SQLite reads", times);
    std::printf("rows read: %zu\n", rows);
    const double toNone = bench::TimeMs([&] { filterTo(L"no such text"); });
    const double toAll = bench::TimeMs([&] { filterTo(L""); });
    const double toFew = bench::TimeMs([&] { filterTo(L"feature 12"); });
    std::printf("every value to none: %.1f ms; none to every value: %.1f ms; every value to a few: %.1f ms\n", toNone,
                toAll, toFew);
    bench::PrintRatio("tweaks-filter", times.Ratio(), 2);
    form.Destroy();
  }
  DeleteFileW(file.c_str());
  return 0;
}
