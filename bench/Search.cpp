// A search of HKEY_LOCAL_MACHINE\Software through the search page and its real list window, for a term with few
// hits and for one with many, each against a raw depth-first walk of the same tree in the same run (every key,
// value name and value data read once with the plain registry functions). The walk and the search alternate in
// pairs; the median of the pairs' ratios is the figure. The search is timed from its start until its last row
// is in the list and the list is drawn. The documentation is the benchmarks' set of 10,000 entries.
//   bench_Search [pairs]     default 9
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "app/DllDirectorySetup.h"
#include "bench/BenchDocumentation.h"
#include "bench/PairedRuns.h"
#include "bench/RawWalk.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.FrameRegistrySearch.h"

namespace {

constexpr wchar_t kStartPath[] = L"Software";
constexpr int kDefaultPairs = 9;

// From the start of the search until its end has reached the page and the list is drawn.
double TimeSearch(platform::win::Application& app, TFrameRegistrySearch& page, const std::wstring& term) {
  page.editSearchTerm.SetText(term);
  page.cbSearchAlgo.SetItemIndex(0);  // Substring
  return bench::TimeMs([&] {
    page.StartSearch();
    while (page.Running()) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      app.ProcessMessages();
    }
    ::UpdateWindow(page.lvSearchResults.Handle());
  });
}

struct Goal {
  const char* key;
  const wchar_t* term;
  double goal;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int pairs = argc > 1 ? std::max(5, _wtoi(argv[1])) : kDefaultPairs;
  InitializeDllDirectorySetup();  // sqlite3.dll lies in the x64 folder beside the program
  const std::wstring documentationFile = MakeBenchDocumentation(L"korvalith-bench-search.sqlite3");
  TRegistryDocumentation documentation;
  documentation.LoadFromDatabase(documentationFile, {});
  DeleteFileW(documentationFile.c_str());

  auto& app = platform::win::Application::Instance();
  app.Initialize();
  platform::win::Form form;
  form.Create({L"Search benchmark", 1000, 750});
  TFrameRegistrySearch page(&form);
  page.FDocumentation = &documentation;
  page.Init(kHkeyLocalMachine, L"\\" + std::wstring(kStartPath) + L"\\", rb64Bit);
  form.Show();
  app.ProcessMessages();

  std::printf("search of HKEY_LOCAL_MACHINE\\%ls (64 bit) through the search page, %zu documentation entries\n",
              kStartPath, documentation.FEntries.size());
  const Goal goals[] = {{"search-few-hits", L"Wordpad", 1.15}, {"search-many-hits", L"Microsoft", 1.3}};
  std::vector<std::pair<const Goal*, double>> results;
  for (const Goal& goal : goals) {
    bench::WalkTotals totals;
    const auto walk = [&] {
      return bench::TimeMs([&] { totals = bench::RawWalker().Walk(HKEY_LOCAL_MACHINE, kStartPath); });
    };
    const auto search = [&] { return TimeSearch(app, page, goal.term); };
    // Both once before timing: the registry server and the page have their first-use costs behind them.
    walk();
    search();
    const bench::PairedTimes times = bench::RunPairs(pairs, search, walk);
    std::printf("\"%ls\": %d rows; the walk read %llu keys and %llu values\n", goal.term, page.lvSearchResults.Count(),
                totals.keys, totals.values);
    bench::PrintPairs("search", "raw walk", times);
    results.push_back({&goal, times.Ratio()});
  }
  for (const auto& [goal, ratio] : results) bench::PrintRatio(goal->key, ratio, goal->goal);
  form.Destroy();
  return 0;
}
