// Listing a key of 20,000 values of mixed types as the browser lists it (documentation and favourite values
// loaded) against a raw enumeration of the same key's names, types and data. The listing should cost at most
// twice as much. It is measured without a window (rows only), and into a real list view window filled inside an
// update bracket, grouped, and painted once; a fill that queries each value by name is shown for comparison.
//
// Measured under Wine on a busy 8-core machine, before rows were filled from one enumeration, before the look-ups
// of documentation and favourites were indexed and before the list view kept only a row count: 6.9 times the raw
// enumeration without a window and 18.8 times in a window (raw 991 ms, rows 6,856 ms, window 18,666 ms, of which
// 11,460 ms for inserting 20,002 rows into the control and sizing its columns). Afterwards about 1.1 and 1.5 times.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/DllDirectorySetup.h"
#include "bench/BenchDocumentation.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "platform/win/ImageList.h"
#include "platform/win/ListView.h"
#include "store/Korvalith.FavoriteValues.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"

using platform::win::ListView;
using Clock = std::chrono::steady_clock;

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\KorvalithBench\\ValueListing";
constexpr int kValueCount = 20000;
constexpr int kRuns = 3;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Prepare() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  DWORD count = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                   nullptr);
  for (int i = static_cast<int>(count); i < kValueCount; ++i) {
    const std::wstring name = L"Value" + std::to_wstring(i);
    switch (i % 5) {
      case 0: {
        const std::wstring text = L"Some text number " + std::to_wstring(i);
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        break;
      }
      case 1: {
        DWORD v = static_cast<DWORD>(i % 3);
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        break;
      }
      case 2: {
        unsigned long long v = static_cast<unsigned long long>(i) << 33;
        RegSetValueExW(key, name.c_str(), 0, REG_QWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        break;
      }
      case 3: {
        BYTE bytes[32];
        for (int b = 0; b < 32; ++b) bytes[b] = static_cast<BYTE>(i + b);
        RegSetValueExW(key, name.c_str(), 0, REG_BINARY, bytes, sizeof bytes);
        break;
      }
      default: {
        const wchar_t lines[] = L"first\0second\0third\0";
        RegSetValueExW(key, name.c_str(), 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(lines), sizeof lines);
        break;
      }
    }
  }
  RegCloseKey(key);
}

// The benchmarks' documentation set, with entries for every 40th listed value and a few patterns over its key.
std::wstring MakeDocumentation() {
  return MakeBenchDocumentation(L"korvalith-bench-valuelisting.sqlite3", [](const AddBenchEntry& add) {
    const std::string benchPath = "\\Software\\KorvalithBench\\ValueListing";
    for (int i = 0; i < kValueCount; i += 40)
      add("Listed " + std::to_string(i), benchPath, "Value" + std::to_string(i), "0=Off\r\n1=On\r\n2=Auto");
    add("Listed pattern", "<wc>\\Software\\KorvalithBench\\*", "<wc>Value1?1", "1=On");
    add("Listed expression", "<regexpr>^\\\\Software\\\\KorvalithBench\\\\.*$", "<regexpr>^Value2[0-9]6$", "2=Auto");
  });
}

// Times of the phases of one listing, in milliseconds.
class Phases {
 public:
  void Add(const char* phase, double ms) {
    auto it = std::find_if(order_.begin(), order_.end(), [&](const auto& p) { return p.first == phase; });
    if (it == order_.end())
      order_.push_back({phase, ms});
    else
      it->second += ms;
  }
  double Total() const {
    double total = 0;
    for (const auto& p : order_) total += p.second;
    return total;
  }
  // Keeps, phase by phase, the smaller of two runs' times.
  void KeepFaster(const Phases& other) {
    if (order_.empty() || other.Total() < Total()) *this = other;
  }
  void Print(double raw) const {
    for (const auto& [phase, ms] : order_) std::printf("    %-34s %8.1f ms\n", phase, ms);
    std::printf("    %-34s %8.1f ms (%.2f times the raw enumeration)\n", "total", Total(), raw > 0 ? Total() / raw : 0);
  }

 private:
  std::vector<std::pair<const char*, double>> order_;
};

double RawEnumeration(size_t& values) {
  const auto start = Clock::now();
  HKEY key = nullptr;
  values = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(1 << 16);
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
    if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    ++values;
  }
  RegCloseKey(key);
  return MsSince(start);
}

// The browser's order of value names: by the user's locale, ignoring case.
bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size())) == CSTR_LESS_THAN;
}

// How the rows get their values: a query per name after the names were listed, or one enumeration of names,
// types and data.
enum class Fill { ByName, OnePass };

// What the browser does for a key: all rows removed, values sorted by name without regard to case, one row each
// with the caption "...", filled from the open key and put into the values group, then the sticky values
// regrouped; all of it between the list's begin and end of update. A list with a window is painted once.
Phases Listing(ListView& list, Fill fill, size_t& rows) {
  Phases phases;
  auto start = Clock::now();
  list.EnableGroupView(true);
  list.InsertGroup(kValueGroupKeys, L"Keys");
  list.InsertGroup(kValueGroupSticky, L"Sticky Values");
  list.InsertGroup(kValueGroupValues, L"Values");
  list.BeginUpdate();
  list.Clear();
  phases.Add("clear", MsSince(start));

  start = Clock::now();
  TRegistryEnhanced registry(KEY_READ | KEY_WOW64_64KEY);
  registry.SetRootKey(kHkeyCurrentUser);
  const std::wstring keyPath = std::wstring(L"\\") + kKeyPath;
  const bool opened = registry.OpenKey(keyPath, false);
  phases.Add("open key", MsSince(start));
  if (opened) {
    std::vector<std::wstring> names;
    std::vector<TRegNamedValue> values;
    start = Clock::now();
    if (fill == Fill::ByName)
      names = registry.GetValueNames();
    else
      values = registry.GetValues();
    phases.Add(fill == Fill::ByName ? "value names" : "values (names, types, data)", MsSince(start));
    start = Clock::now();
    std::stable_sort(names.begin(), names.end(), LessIgnoringCase);
    std::stable_sort(values.begin(), values.end(),
              [](const TRegNamedValue& a, const TRegNamedValue& b) { return LessIgnoringCase(a.Name, b.Name); });
    phases.Add("sort", MsSince(start));
    const size_t count = fill == Fill::ByName ? names.size() : values.size();
    std::vector<TRegistryValueListItem*> added;
    added.reserve(count);
    start = Clock::now();
    for (size_t i = 0; i < count; ++i) {
      auto row = std::make_unique<TRegistryValueListItem>();
      row->caption = L"...";
      row->FBitness = rb64Bit;
      row->FRootKey = kHkeyCurrentUser;
      row->FKeyPath = keyPath;
      added.push_back(&static_cast<TRegistryValueListItem&>(list.Add(std::move(row))));
    }
    phases.Add("add rows", MsSince(start));
    start = Clock::now();
    for (size_t i = 0; i < count; ++i) {
      if (fill == Fill::ByName)
        added[i]->LoadFromRegistry(registry, names[i]);
      else
        added[i]->LoadFromRegistry(values[i]);
    }
    phases.Add("fill rows (LoadFromRegistry)", MsSince(start));
    start = Clock::now();
    for (TRegistryValueListItem* row : added) list.SetItemGroupId(*row, kValueGroupValues);
    phases.Add("values group", MsSince(start));
  }
  start = Clock::now();
  for (auto& item : list.Items()) static_cast<TRegistryValueListItem&>(*item).UpdateFavoriteGroup();
  phases.Add("sticky groups", MsSince(start));
  start = Clock::now();
  list.EndUpdate();
  phases.Add("end update", MsSince(start));
  if (list.Handle()) {
    start = Clock::now();
    ::UpdateWindow(list.Handle());
    phases.Add("paint", MsSince(start));
  }
  rows = static_cast<size_t>(list.Count());
  return phases;
}

// Where the time of filling the rows goes, each part over every value on its own.
void ProfileFill() {
  TRegistryEnhanced registry(KEY_READ | KEY_WOW64_64KEY);
  registry.SetRootKey(kHkeyCurrentUser);
  const std::wstring keyPath = std::wstring(L"\\") + kKeyPath;
  if (!registry.OpenKey(keyPath, false)) return;
  const std::vector<std::wstring> names = registry.GetValueNames();
  auto start = Clock::now();
  size_t documented = 0;
  for (const std::wstring& name : names) {
    TRegistryInformationList entries;
    documented += TRegistryDocumentation::Instance().FindEntries(kHkeyCurrentUser, keyPath, name, entries) ? 1 : 0;
  }
  std::printf("    %-34s %8.1f ms (%zu documented)\n", "documentation look-ups", MsSince(start), documented);
  start = Clock::now();
  std::vector<TRegDataInfo> infos(names.size());
  for (size_t i = 0; i < names.size(); ++i) registry.GetDataInfo(names[i], infos[i]);
  std::printf("    %-34s %8.1f ms\n", "data info queries", MsSince(start));
  start = Clock::now();
  for (size_t i = 0; i < names.size(); ++i) registry.FormatValueData(names[i], infos[i], nullptr);
  std::printf("    %-34s %8.1f ms\n", "data texts read from the key", MsSince(start));
  start = Clock::now();
  size_t favourites = 0;
  for (const std::wstring& name : names)
    favourites += TFavoriteValueList::Instance().IsFavorite(L"HKEY_CURRENT_USER\\" + std::wstring(kKeyPath) + L"\\" + name);
  std::printf("    %-34s %8.1f ms (%zu favourites)\n", "favourite look-ups", MsSince(start), favourites);
}

}  // namespace

int wmain() {
  InitializeDllDirectorySetup();  // sqlite3.dll lies in the x64 folder beside the program
  Prepare();
  const std::wstring documentationFile = MakeDocumentation();
  TRegistryDocumentation::Instance().LoadFromDatabase(documentationFile, {});
  DeleteFileW(documentationFile.c_str());
  // A user's favourites: some of the listed values among many others (kept in memory only).
  for (int i = 0; i < 300; ++i)
    TFavoriteValueList::Instance().Add(L"HKEY_LOCAL_MACHINE\\Software\\Vendor" + std::to_wstring(i) + L"\\Value");
  for (int i = 7; i < kValueCount; i += 500)
    TFavoriteValueList::Instance().Add(L"HKEY_CURRENT_USER\\" + std::wstring(kKeyPath) + L"\\Value" + std::to_wstring(i));
  std::printf("documentation entries: %zu, favourite values: %d\n", TRegistryDocumentation::Instance().FEntries.size(),
              TFavoriteValueList::Instance().Count());

  auto& app = platform::win::Application::Instance();
  app.Initialize();
  platform::win::ImageList images(16);
  platform::win::Form form;
  form.Create({L"Values", 900, 700});
  ListView windowed;
  windowed.Create({.parent = &form,
                   .align = platform::win::Align::Client,
                   .columns = {{L"Name", 150, 0, true}, {L"Type", 120}, {L"Size", 60, 50, false, true}, {L"Data", 200, 0, true}},
                   .smallImages = &images,
                   .virtualRows = true});
  form.Show();
  app.ProcessMessages();

  double raw = 1e300;
  size_t values = 0, byNameRows = 0, rows = 0, windowedRows = 0;
  Phases byName, modelOnly, inWindow;
  for (int run = 0; run < kRuns; ++run) {
    raw = std::min(raw, RawEnumeration(values));
    {
      ListView model;
      byName.KeepFaster(Listing(model, Fill::ByName, byNameRows));
    }
    {
      ListView model;
      modelOnly.KeepFaster(Listing(model, Fill::OnePass, rows));
    }
    inWindow.KeepFaster(Listing(windowed, Fill::OnePass, windowedRows));
    app.ProcessMessages();
  }
  std::printf("raw enumeration: %zu values in %.1f ms\n", values, raw);
  std::printf("value rows without a window, a query per name: %zu rows\n", byNameRows);
  byName.Print(raw);
  std::printf("value rows without a window, one enumeration: %zu rows\n", rows);
  modelOnly.Print(raw);
  std::printf("value rows in a list view window, one enumeration: %zu rows, %d control rows\n", windowedRows,
              ListView_GetItemCount(windowed.Handle()));
  inWindow.Print(raw);
  std::printf("before rows came from one enumeration and the list view kept only a count (same machine): raw 991 ms, "
              "rows 6856 ms (6.92 times), in a window 18666 ms (18.84 times)\n");
  std::printf("where filling the rows goes:\n");
  ProfileFill();
  form.Destroy();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KorvalithBench");
  return 0;
}
