// Listing a key of 20,000 values of mixed types as value rows (with the documentation store loaded) against
// a raw enumeration of the same key's names, types and data. The rows should cost at most twice as much.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/ListView.h"
#include "store/Korvalith.FavoriteValues.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\KorvalithBench\\ValueListing";
constexpr int kValueCount = 20000;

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
        DWORD v = static_cast<DWORD>(i);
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

double RawEnumeration(size_t& values) {
  const auto start = std::chrono::steady_clock::now();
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
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What the browser does for a key: names sorted without regard to case, one row each, filled, then grouped.
double Listing(size_t& rows) {
  const auto start = std::chrono::steady_clock::now();
  platform::win::ListView list;
  TRegistryEnhanced registry(KEY_READ | KEY_WOW64_64KEY);
  registry.SetRootKey(kHkeyCurrentUser);
  const std::wstring keyPath = std::wstring(L"\\") + kKeyPath;
  if (registry.OpenKey(keyPath, false)) {
    std::vector<std::wstring> names = registry.GetValueNames();
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
      return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_LESS_THAN;
    });
    for (const std::wstring& name : names) {
      auto row = std::make_unique<TRegistryValueListItem>();
      row->caption = L"...";
      row->FBitness = rb64Bit;
      row->FRootKey = kHkeyCurrentUser;
      row->FKeyPath = keyPath;
      auto& added = static_cast<TRegistryValueListItem&>(list.Add(std::move(row)));
      added.LoadFromRegistry(registry, name);
    }
    for (auto& item : list.Items()) static_cast<TRegistryValueListItem&>(*item).UpdateFavoriteGroup();
  }
  rows = static_cast<size_t>(list.Count());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int wmain() {
  Prepare();
  TRegistryDocumentation::Instance();  // loaded before timing, as it is once the program runs
  TFavoriteValueList::Instance();
  std::printf("documentation entries: %zu\n", TRegistryDocumentation::Instance().FEntries.size());
  double raw = 1e300, listing = 1e300;
  size_t values = 0, rows = 0;
  for (int run = 0; run < 3; ++run) {
    raw = std::min(raw, RawEnumeration(values));
    listing = std::min(listing, Listing(rows));
  }
  std::printf("raw enumeration: %zu values in %.1f ms\n", values, raw);
  std::printf("value rows:      %zu rows in %.1f ms (%.2f times the raw enumeration)\n", rows, listing,
              raw > 0 ? listing / raw : 0.0);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KorvalithBench");
  return 0;
}
