// The browser's key tree on large keys, on the page's real window: expanding a key with 20,000 subkeys and
// refreshing it, and walking to a key 30 levels deep, each in pairs with the raw enumeration of the same keys
// with the plain registry functions. Times include drawing the page where a user would wait for it.
//   bench_KeyTreeExpand        builds its keys under HKEY_CURRENT_USER\Software\KorvalithBench and removes them
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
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

}  // namespace

int wmain() {
  auto& app = platform::win::Application::Instance();
  app.Initialize();
  platform::win::Form form;
  form.Create({L"Key tree benchmark", 900, 700});
  form.Show();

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
  bench::PrintRatio("expand-vs-raw", expand.Ratio(), 1.2);

  HKEY bench = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, KEY_ALL_ACCESS, &bench) == ERROR_SUCCESS) {
    RegDeleteTreeW(bench, nullptr);
    RegCloseKey(bench);
  }
  RegDeleteKeyW(HKEY_CURRENT_USER, kBenchKey);
  app.Finalize();
  return 0;
}
