// Deleting a key tree: the program's deletion, which opens every key as itself and deletes it on its own so that
// nothing behind a registry link goes, in pairs with the system's own recursive deletion of an equal tree. The tree
// has a wide part (5,000 subkeys of one key) and a deep part (40 x 10 x 10 keys below three levels).
//   bench_KeyTreeDelete        builds its keys under HKEY_CURRENT_USER\Software\KorvalithBench and removes them
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/PairedRuns.h"
#include "registry/Registry.h"

namespace {

constexpr wchar_t kBenchKey[] = L"Software\\KorvalithBench";
constexpr int kPairs = 5;

void CreateKey(HKEY parent, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS)
    RegCloseKey(key);
}

// The tree at path below HKEY_CURRENT_USER; the number of its keys.
int CreateTree(const std::wstring& path) {
  HKEY root = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) !=
      ERROR_SUCCESS)
    return 0;
  int keys = 1;
  for (int i = 0; i < 5000; ++i, ++keys) CreateKey(root, L"Wide\\K" + std::to_wstring(i));
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 10; ++j)
      for (int k = 0; k < 10; ++k, ++keys)
        CreateKey(root, L"Deep\\A" + std::to_wstring(i) + L"\\B" + std::to_wstring(j) + L"\\C" + std::to_wstring(k));
  RegCloseKey(root);
  return keys + 2 + 40 + 400;
}

bool Exists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

int wmain() {
  const std::wstring ours = std::wstring(kBenchKey) + L"\\Ours", system = std::wstring(kBenchKey) + L"\\System";
  int keys = 0;
  bool left = false;
  const bench::PairedTimes times = bench::RunPairs(
      kPairs,
      [&] {
        keys = CreateTree(ours);
        const double ms = bench::TimeMs([&] { TRegistry().DeleteKey(L"\\" + ours); });
        left = left || Exists(ours);
        return ms;
      },
      [&] {
        CreateTree(system);
        return bench::TimeMs([&] { RegDeleteTreeW(HKEY_CURRENT_USER, system.c_str()); });
      });
  std::printf("deleting a tree of %d keys%s, the program's deletion against the system's:\n", keys,
              left ? " (NOT ALL DELETED)" : "");
  bench::PrintPairs("program", "system", times);
  bench::PrintRatio("delete-vs-deletetree", times.Ratio(), 1.0);
  RegDeleteTreeW(HKEY_CURRENT_USER, kBenchKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, kBenchKey);
  return 0;
}
