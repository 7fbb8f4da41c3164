// The floor of every walk over a registry tree: depth first with the plain registry functions, each key opened
// relative to its parent, every key name, value name and value's data read once.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace bench {

struct WalkTotals {
  unsigned long long keys = 0, values = 0, bytes = 0;
};

class RawWalker {
 public:
  // Walks the key below root at path (no leading backslash; empty: the root itself).
  WalkTotals Walk(HKEY root, const std::wstring& path) {
    WalkTotals totals;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return totals;
    WalkOpen(key, totals);
    RegCloseKey(key);
    return totals;
  }

 private:
  void WalkOpen(HKEY key, WalkTotals& totals) {
    ++totals.keys;
    for (DWORD i = 0;;) {
      DWORD nameLength = static_cast<DWORD>(name_.size());
      DWORD size = static_cast<DWORD>(data_.size());
      DWORD type = 0;
      const LONG status = RegEnumValueW(key, i, name_.data(), &nameLength, nullptr, &type, data_.data(), &size);
      if (status == ERROR_MORE_DATA) {  // names always fit
        data_.resize(size);
        continue;
      }
      if (status != ERROR_SUCCESS) break;
      ++totals.values;
      totals.bytes += size;
      ++i;
    }
    std::vector<std::wstring> children;
    for (DWORD i = 0;; ++i) {
      DWORD nameLength = static_cast<DWORD>(name_.size());
      if (RegEnumKeyExW(key, i, name_.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      children.emplace_back(name_.data(), nameLength);
    }
    for (const std::wstring& child : children) {
      HKEY sub = nullptr;
      if (RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
      WalkOpen(sub, totals);
      RegCloseKey(sub);
    }
  }

  std::vector<wchar_t> name_ = std::vector<wchar_t>(16384);
  std::vector<BYTE> data_ = std::vector<BYTE>(1 << 16);
};

// "HKEY_LOCAL_MACHINE\Software" -> HKEY_LOCAL_MACHINE and "Software"; nullptr for another root.
inline HKEY SplitRootPath(const std::wstring& rootPath, std::wstring& path) {
  const size_t backslash = rootPath.find(L'\\');
  const std::wstring root = rootPath.substr(0, backslash);
  path = backslash == std::wstring::npos ? L"" : rootPath.substr(backslash + 1);
  if (root == L"HKEY_LOCAL_MACHINE" || root == L"HKLM") return HKEY_LOCAL_MACHINE;
  if (root == L"HKEY_CURRENT_USER" || root == L"HKCU") return HKEY_CURRENT_USER;
  if (root == L"HKEY_USERS") return HKEY_USERS;
  if (root == L"HKEY_CLASSES_ROOT" || root == L"HKCR") return HKEY_CLASSES_ROOT;
  return nullptr;
}

}  // namespace bench
