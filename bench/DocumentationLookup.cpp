// Documented-meaning look-ups as the value list and the search make them: one FindEntries per value of
// HKLM\Software against a documentation set of 10,000 entries (most of them plain value names, some patterns,
// half of those with a plain path).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

#include "app/DllDirectorySetup.h"
#include "bench/BenchDocumentation.h"
#include "store/Korvalith.RegistryDocumentation.h"

int wmain() {
  InitializeDllDirectorySetup();  // sqlite3.dll lies in the x64 folder beside the program
  const std::wstring file = MakeBenchDocumentation(L"korvalith-bench-documentation.sqlite3");
  TRegistryDocumentation documentation;
  auto start = std::chrono::steady_clock::now();
  documentation.LoadFromDatabase(file, {});
  const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Every value name of the tree, read first so that only the look-ups are timed.
  std::deque<std::wstring> queue{L"Software"};
  std::deque<std::pair<std::wstring, std::wstring>> values;
  wchar_t name[16384];
  while (!queue.empty()) {
    std::wstring path = std::move(queue.front());
    queue.pop_front();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    for (DWORD i = 0;; ++i) {
      DWORD length = 16384;
      if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      queue.push_back(path + L"\\" + std::wstring(name, length));
    }
    for (DWORD i = 0;; ++i) {
      DWORD length = 16384;
      if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      values.emplace_back(L"\\" + path + L"\\", std::wstring(name, length));
    }
    RegCloseKey(key);
  }
  size_t found = 0;
  start = std::chrono::steady_clock::now();
  for (const auto& [path, value] : values) {
    TRegistryInformationList results;
    found += documentation.FindEntries(0x80000002u, path, value, results) ? 1 : 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("documentation: %zu entries loaded in %.3f s; %zu look-ups (%zu documented) in %.3f s, %.1f us each\n",
              documentation.FEntries.size(), loadSeconds, values.size(), found, seconds,
              values.empty() ? 0.0 : seconds * 1e6 / values.size());
  DeleteFileW(file.c_str());
  return 0;
}
