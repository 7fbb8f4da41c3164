// The browser's key tree on large keys, on the page's real window: a key with 100,000 subkeys, how long the window
// leaves a message from another thread unanswered while the key is expanded and what the tree holds per node;
// then expanding a key with 20,000 subkeys and refreshing it, and walking to a key 30 levels deep, each in pairs
// with the raw enumeration of the same keys with the plain registry functions. Times include drawing the page
// where a user would wait for it.
//   bench_KeyTreeExpand        builds its keys under HKEY_CURRENT_USER\Software\KorvalithBench and removes them
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/PairedRuns.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "ui/Korvalith.UI.FrameBrowse.h"

namespace {

constexpr wchar_t kBenchKey[] = L"Software\\KorvalithBench";
constexpr int kWideKeys = 20000;
constexpr int kDepth = 30;
constexpr int kPairs = 7;
constexpr int kFlatKeys = 100000;
constexpr int kFlatRuns = 3;

void CreateKey(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS)
    RegCloseKey(key);
}

size_t RawEnumerate(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names.size();
}

// The memory the process has committed for itself.
size_t CommittedBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

// The longest time, in milliseconds, that the window left a message unanswered which another thread sent it (as
// the system does to tell whether a window hangs) while work ran on the window's thread.
double LongestUnansweredMs(platform::win::Application& app, HWND window, const std::function<void()>& work) {
  std::atomic<bool> stop{false}, stopped{false};
  std::atomic<long long> longest{0};
  std::thread watcher([&] {
    while (!stop) {
      const auto sent = std::chrono::steady_clock::now();
      DWORD_PTR result = 0;
      ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
      const long long waited =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent).count();
      longest = std::max(longest.load(), waited);
      ::Sleep(10);
    }
    stopped = true;
  });
  work();
  stop = true;
  while (!stopped) {  // the watcher's last message is answered here
    app.ProcessMessages();
    ::Sleep(1);
  }
  watcher.join();
  return static_cast<double>(longest) / 1000;
}

}  // namespace

int wmain() {
  auto& app = platform::win::Application::Instance();
  app.Initialize();
  platform::win::Form form;
  form.Create({L"Key tree benchmark", 900, 700});
  form.Show();

  // The key of 100,000 subkeys, expanded on a fresh page each time. First, and with the pages kept until the end:
  // what the tree holds is then counted in memory that nothing freed before.
  const std::wstring flat = std::wstring(kBenchKey) + L"\\Flat";
  std::printf("creating %d keys...\n", kFlatKeys);
  for (int i = 0; i < kFlatKeys; ++i) CreateKey(flat + L"\\Key" + std::to_wstring(i));
  std::vector<double> waits, bytesPerNode;
  size_t flatListed = 0;
  {
    std::vector<std::unique_ptr<TFrameRegistryBrowser>> pages;
    for (int run = 0; run < kFlatRuns; ++run) {
      auto& flatPage = pages.emplace_back(std::make_unique<TFrameRegistryBrowser>(&form));
      flatPage->OpenLocation(kHkeyCurrentUser, L"\\" + flat + L"\\", L"", rb64Bit, false, false);
      app.ProcessMessages();
      const size_t before = CommittedBytes();
      waits.push_back(LongestUnansweredMs(app, form.Handle(), [&] {
        ::SendMessageW(flatPage->vstPath.Handle(), WM_KEYDOWN, VK_ADD, 0);
        app.ProcessMessages();
      }));
      const platform::win::TreeNode* expanded = flatPage->vstPath.Selected();
      flatListed = expanded && expanded->Expanded() ? expanded->Children().size() : 0;
      const size_t after = CommittedBytes();
      bytesPerNode.push_back(flatListed && after > before ? static_cast<double>(after - before) / flatListed : 0);
      flatPage->SetVisible(false);
    }
  }
  app.ProcessMessages();

  const std::wstring wide = std::wstring(kBenchKey) + L"\\Wide";
  std::wstring deep = std::wstring(kBenchKey) + L"\\Deep";
  std::printf("creating %d keys...\n", kWideKeys);
  for (int i = 0; i < kWideKeys; ++i) CreateKey(wide + L"\\Key" + std::to_wstring(i));
  for (int level = 0; level < kDepth; ++level) deep += L"\\L" + std::to_wstring(level);
  CreateKey(deep);

  // Expanding the wide key: the raw enumeration of its subkeys against reading them into the tree, showing
  // them and asking the shown ones for subkeys.
  const auto rawWide = [&] { return bench::TimeMs([&] { RawEnumerate(wide); }); };
  std::unique_ptr<TFrameRegistryBrowser> page;
  platform::win::TreeNode* node = nullptr;
  const bench::PairedTimes expand = bench::RunPairs(
      kPairs,
      [&] {
        page.reset();
        page = std::make_unique<TFrameRegistryBrowser>(&form);
        page->OpenLocation(kHkeyCurrentUser, L"\\" + wide + L"\\", L"", rb64Bit, false, false);
        app.ProcessMessages();
        node = page->vstPath.Selected();
        return bench::TimeMs([&] {
          // The user's "+" key on the selected node: the control's own expansion, as a click on the button.
          ::SendMessageW(page->vstPath.Handle(), WM_KEYDOWN, VK_ADD, 0);
          app.ProcessMessages();
        });
      },
      rawWide);
  const size_t listed = node && node->Expanded() ? node->Children().size() : 0;
  // Refresh with the focus in the tree: the expanded key's 20,000 children go and are read again.
  const bench::PairedTimes refresh = bench::RunPairs(
      kPairs,
      [&] {
        return bench::TimeMs([&] {
          page->vstPath.SetFocus();
          page->aRefresh.Execute();
          app.ProcessMessages();
        });
      },
      rawWide);
  const bool refreshed = node->Expanded() && node->Children().size() == listed;
  // Closing the tab with the key still expanded.
  const double close = bench::TimeMs([&] {
    page.reset();
    app.ProcessMessages();
  });

  // Walking to the deep key: the raw enumeration of every key on the way against the tree's walk alone, and
  // against the whole opening of the location with the page drawn.
  std::vector<std::wstring> way{kBenchKey};
  for (size_t at = way[0].size(); (at = deep.find(L'\\', at + 1)) != std::wstring::npos;)
    way.push_back(deep.substr(0, at));
  way.push_back(deep);
  const auto rawDeep = [&] {
    return bench::TimeMs([&] {
      for (const std::wstring& path : way) RawEnumerate(path);
    });
  };
  auto freshPage = [&] {
    page.reset();
    page = std::make_unique<TFrameRegistryBrowser>(&form);
    page->OpenLocation(kHkeyCurrentUser, L"\\" + std::wstring(kBenchKey) + L"\\", L"", rb64Bit, false, false);
    app.ProcessMessages();
  };
  const bench::PairedTimes walk = bench::RunPairs(
      kPairs,
      [&] {
        freshPage();
        return bench::TimeMs([&] {
          page->FLoading = true;  // as inside OpenLocation: the walk's focus change opens nothing
          page->ExpandToPath(kHkeyCurrentUser, L"\\" + deep + L"\\");
          page->FLoading = false;
        });
      },
      rawDeep);
  const bench::PairedTimes open = bench::RunPairs(
      kPairs,
      [&] {
        freshPage();
        return bench::TimeMs([&] {
          page->OpenLocation(kHkeyCurrentUser, L"\\" + deep + L"\\", L"", rb64Bit, false, false);
          app.ProcessMessages();
        });
      },
      rawDeep);
  const bool reached = page->vstPath.Selected() && page->vstPath.Selected()->Text() == L"L29";
  page.reset();

  std::printf("expand %zu subkeys against the raw enumeration:\n", listed);
  bench::PrintPairs("expand", "raw", expand);
  std::printf("refresh of the expanded key%s against the raw enumeration:\n", refreshed ? "" : " (CHILDREN LOST)");
  bench::PrintPairs("refresh", "raw", refresh);
  std::printf("closing the page with the key expanded: %.1f ms\n", close);
  std::printf("walk %d levels%s, the tree's walk alone against the raw enumeration of the keys on the way:\n", kDepth,
              reached ? "" : " (NOT REACHED)");
  bench::PrintPairs("walk", "raw", walk);
  std::printf("the whole location opened and drawn against the same raw enumeration:\n");
  bench::PrintPairs("open", "raw", open);
  std::printf("expand %zu subkeys (%d runs): the window answered another thread within", flatListed, kFlatRuns);
  for (double wait : waits) std::printf(" %.0f", wait);
  std::printf(" ms; bytes a node:");
  for (double bytes : bytesPerNode) std::printf(" %.0f", bytes);
  std::printf("\n");
  bench::PrintRatio("expand-vs-raw", expand.Ratio(), 1.2);
  bench::PrintRatio("expand-longest-wait-s", bench::Median(waits) / 1000, 1);
  bench::PrintRatio("expand-bytes-per-node", bench::Median(bytesPerNode), 570);

  HKEY bench = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, KEY_ALL_ACCESS, &bench) == ERROR_SUCCESS) {
    RegDeleteTreeW(bench, nullptr);
    RegCloseKey(bench);
  }
  RegDeleteKeyW(HKEY_CURRENT_USER, kBenchKey);
  app.Finalize();
  return 0;
}
