// A comparison of HKEY_LOCAL_MACHINE\Software with a snapshot of it through the comparison page and its real list
// window, after 100 values scattered over the tree were changed, against the raw depth-first walk of both trees
// in the same run (every key, value name and value data of each read once with the plain registry functions). The
// snapshot is mounted once beside the hive for the whole run, as a user's own mount that the page compares in
// place; the comparison is timed from its start until its last row is in the list and the list is drawn. The two
// alternate in pairs; the median of the pairs' ratios is the figure.
//   bench_SnapshotCompare [pairs]     default 9; the changed values are put back and the snapshot removed
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bench/PairedRuns.h"
#include "bench/RawWalk.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "registry/HiveLoadHelpers.h"
#include "registry/Registry.Hives.List.h"
#include "store/SnapshotComments.h"
#include "ui/Korvalith.UI.FrameCompareSnapshot.h"

namespace {

constexpr wchar_t kTreePath[] = L"Software";
constexpr int kDefaultPairs = 9;
constexpr size_t kChangedValues = 100;

// One value of the live tree as it was before the benchmark changed it.
struct SavedValue {
  std::wstring keyPath, name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Every value of the tree whose data can be changed in place (strings, numbers, binary data).
std::vector<SavedValue> ChangeableValues(const std::wstring& root) {
  std::vector<SavedValue> values;
  std::deque<std::wstring> queue{root};
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(1 << 16);
  while (!queue.empty()) {
    const std::wstring path = queue.front();
    queue.pop_front();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    for (DWORD i = 0;; ++i) {
      DWORD nameLength = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
      if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
      if (type == REG_SZ || type == REG_DWORD || type == REG_BINARY)
        values.push_back({path, std::wstring(name.data(), nameLength), type, {data.begin(), data.begin() + size}});
    }
    for (DWORD i = 0;; ++i) {
      DWORD nameLength = static_cast<DWORD>(name.size());
      if (RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      queue.push_back(path + L"\\" + std::wstring(name.data(), nameLength));
    }
    RegCloseKey(key);
  }
  return values;
}

bool Write(const SavedValue& value, const std::vector<BYTE>& data) {
  return RegSetKeyValueW(HKEY_LOCAL_MACHINE, value.keyPath.c_str(), value.name.c_str(), value.type, data.data(),
                         static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

// Other data of the same type: a string gets a character more, a number one more, binary data a byte more.
std::vector<BYTE> Changed(const SavedValue& value) {
  std::vector<BYTE> data = value.data;
  if (value.type == REG_DWORD && data.size() == sizeof(DWORD)) {
    ++*reinterpret_cast<DWORD*>(data.data());
  } else if (value.type == REG_SZ) {
    const size_t end = data.size() >= 2 && data[data.size() - 2] == 0 && data[data.size() - 1] == 0
                           ? data.size() - 2
                           : data.size() & ~size_t{1};
    data.insert(data.begin() + static_cast<std::ptrdiff_t>(end), {'x', 0});
  } else {
    data.push_back(0x5A);
  }
  return data;
}

// From the start of the comparison until its end has reached the page and the list is drawn.
double TimeCompare(platform::win::Application& app, TFrameRegistrySnapshotCompare& page) {
  return bench::TimeMs([&] {
    page.StartCompare();
    while (page.Running()) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      app.ProcessMessages();
    }
    ::UpdateWindow(page.lvSearchResults.Handle());
  });
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int pairs = argc > 1 ? std::max(5, _wtoi(argv[1])) : kDefaultPairs;
  auto& app = platform::win::Application::Instance();
  app.Initialize();

  // The hive that holds the tree, as the page finds it, and a snapshot of it taken now, mounted beside it.
  TRegistryHives hives{THiveSearchPlaces{}};
  TScopedHiveList scope(hives);
  TRegistryHive& hive = hives.AddHive(L"C:\\windows\\system32\\config\\SOFTWARE", kHkeyLocalMachine, L"SOFTWARE");
  CreateDirectoryW(GetSnapshotFolder().c_str(), nullptr);
  const std::wstring snapshotFile = GetNewSnapshotFilePath(hive);
  HKEY tree = nullptr;
  if (EnableHivePrivileges() != ERROR_SUCCESS ||
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTreePath, 0, KEY_READ, &tree) != ERROR_SUCCESS ||
      RegSaveKeyExW(tree, snapshotFile.c_str(), nullptr, REG_LATEST_FORMAT) != ERROR_SUCCESS) {
    std::fprintf(stderr, "cannot save a snapshot of HKEY_LOCAL_MACHINE\\%ls\n", kTreePath);
    return 1;
  }
  RegCloseKey(tree);
  TRegistryHive& snapshot = hives.AddSnapshotHive(hive, snapshotFile);
  double mountMs = 0;
  LONG mounted = ERROR_SUCCESS;
  mountMs = bench::TimeMs([&] { mounted = snapshot.Load(); });
  if (mounted != ERROR_SUCCESS) {
    std::fprintf(stderr, "cannot mount the snapshot (error %ld)\n", static_cast<long>(mounted));
    DeleteFileW(snapshotFile.c_str());
    return 1;
  }

  // 100 values spread evenly over the tree get other data.
  const std::vector<SavedValue> values = ChangeableValues(kTreePath);
  std::vector<const SavedValue*> changed;
  const size_t step = std::max<size_t>(1, values.size() / kChangedValues);
  for (size_t i = step / 2; i < values.size() && changed.size() < kChangedValues; i += step)
    if (Write(values[i], Changed(values[i]))) changed.push_back(&values[i]);

  platform::win::Form form;
  form.Create({L"Snapshot comparison benchmark", 1000, 750});
  TFrameRegistrySnapshotCompare page(&form);
  page.Init(kHkeyLocalMachine, std::wstring(L"\\") + kTreePath + L"\\", rb64Bit);
  form.Show();
  app.ProcessMessages();

  std::printf(
      "comparison of HKEY_LOCAL_MACHINE\\%ls (64 bit) with its snapshot through the comparison page, "
      "%zu of %zu values changed; mounting the snapshot took %.0f ms\n",
      kTreePath, changed.size(), values.size(), mountMs);
  const std::wstring snapshotKey = snapshot.FKeyName;
  bench::WalkTotals current, old;
  const auto walk = [&] {
    return bench::TimeMs([&] {
      current = bench::RawWalker().Walk(HKEY_LOCAL_MACHINE, kTreePath);
      old = bench::RawWalker().Walk(HKEY_LOCAL_MACHINE, snapshotKey);
    });
  };
  const auto compare = [&] { return TimeCompare(app, page); };
  // Both once before timing: the registry server and the page have their first-use costs behind them.
  walk();
  compare();
  const bench::PairedTimes times = bench::RunPairs(pairs, compare, walk);
  std::printf("%d rows (%ls); the walks read %llu and %llu keys, %llu and %llu values\n", page.lvSearchResults.Count(),
              page.sbar.PanelText(0).c_str(), current.keys, old.keys, current.values, old.values);
  bench::PrintPairs("compare", "raw walk of both", times);
  bench::PrintRatio("compare-vs-walk", times.Ratio(), 1.3);

  form.Destroy();
  for (const SavedValue* value : changed) Write(*value, value->data);
  snapshot.Unload();
  DeleteFileW(snapshotFile.c_str());
  return 0;
}
