// Listing a key of 20,000 values of mixed types as the browser lists it, with documentation and favourite values
// loaded: the browser page's own LoadValues into its list view until the list is drawn, in pairs with the raw
// enumeration of the same key's names, types and data. The listing should cost at most twice as much.
//   bench_ValueListing        builds its key under HKEY_CURRENT_USER\Software\KorvalithBench and removes it
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/DllDirectorySetup.h"
#include "bench/BenchDocumentation.h"
#include "bench/PairedRuns.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "registry/Registry.Enhanced.h"
#include "store/Korvalith.FavoriteValues.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.FrameBrowse.h"

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\KorvalithBench\\ValueListing";
constexpr int kValueCount = 20000;
constexpr int kPairs = 7;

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

double RawEnumeration(size_t& values) {
  return bench::TimeMs([&] {
    HKEY key = nullptr;
    values = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<wchar_t> name(16384);
    std::vector<BYTE> data(1 << 16);
    for (DWORD i = 0;; ++i) {
      DWORD nameLength = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
      if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        break;
      ++values;
    }
    RegCloseKey(key);
  });
}

// Where the time of filling the rows goes, each part over every value on its own.
void ProfileFill() {
  TRegistryEnhanced registry(KEY_READ | KEY_WOW64_64KEY);
  registry.SetRootKey(kHkeyCurrentUser);
  const std::wstring keyPath = std::wstring(L"\\") + kKeyPath;
  if (!registry.OpenKey(keyPath, false)) return;
  const std::vector<std::wstring> names = registry.GetValueNames();
  size_t documented = 0, favourites = 0;
  const double lookUps = bench::TimeMs([&] {
    for (const std::wstring& name : names) {
      TRegistryInformationList entries;
      documented += TRegistryDocumentation::Instance().FindEntries(kHkeyCurrentUser, keyPath, name, entries) ? 1 : 0;
    }
  });
  std::printf("    %-34s %8.1f ms (%zu documented)\n", "documentation look-ups", lookUps, documented);
  std::vector<TRegDataInfo> infos(names.size());
  const double queries = bench::TimeMs([&] {
    for (size_t i = 0; i < names.size(); ++i) registry.GetDataInfo(names[i], infos[i]);
  });
  std::printf("    %-34s %8.1f ms\n", "data info queries", queries);
  const double texts = bench::TimeMs([&] {
    for (size_t i = 0; i < names.size(); ++i) registry.FormatValueData(names[i], infos[i], nullptr);
  });
  std::printf("    %-34s %8.1f ms\n", "data texts read from the key", texts);
  const double favouriteLookUps = bench::TimeMs([&] {
    for (const std::wstring& name : names)
      favourites += TFavoriteValueList::Instance().IsFavorite(L"HKEY_CURRENT_USER\\" + std::wstring(kKeyPath) +
                                                              L"\\" + name);
  });
  std::printf("    %-34s %8.1f ms (%zu favourites)\n", "favourite look-ups", favouriteLookUps, favourites);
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
    TFavoriteValueList::Instance().Add(L"HKEY_CURRENT_USER\\" + std::wstring(kKeyPath) + L"\\Value" +
                                       std::to_wstring(i));
  std::printf("documentation entries: %zu, favourite values: %d\n", TRegistryDocumentation::Instance().FEntries.size(),
              TFavoriteValueList::Instance().Count());

  auto& app = platform::win::Application::Instance();
  app.Initialize();
  platform::win::Form form;
  form.Create({L"Values", 1100, 800});
  TFrameRegistryBrowser page(&form);
  form.Show();
  app.ProcessMessages();

  // The browser's own listing of the key, as a click on the key runs it, until the list is drawn; against one
  // enumeration of the key's names, types and data.
  const std::wstring keyPath = std::wstring(L"\\") + kKeyPath + L"\\";
  size_t values = 0;
  const auto listing = [&] {
    return bench::TimeMs([&] {
      page.LoadValues(kHkeyCurrentUser, keyPath, rb64Bit);
      ::UpdateWindow(page.lvValues.Handle());
    });
  };
  listing();  // warm the registry server's caches and the documentation's indexes
  const bench::PairedTimes times = bench::RunPairs(kPairs, listing, [&] { return RawEnumeration(values); });
  std::printf("%zu values: the browser's listing (LoadValues, drawn) against the raw enumeration\n", values);
  bench::PrintPairs("listing", "raw", times);
  std::printf("listed rows: %d\n", page.lvValues.Count());
  std::printf("where filling the rows goes:\n");
  ProfileFill();
  bench::PrintRatio("list-vs-raw", times.Ratio(), 2);
  form.Destroy();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KorvalithBench");
  return 0;
}
