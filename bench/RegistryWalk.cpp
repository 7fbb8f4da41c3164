// Baseline: a raw breadth-first walk of a registry tree with the plain registry functions, reading every
// key, value name and value data once. Later benchmarks compare their walks against this one.
//   bench_RegistryWalk [root-path]   default HKEY_LOCAL_MACHINE\Software
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Totals {
  unsigned long long keys = 0, values = 0, bytes = 0;
};

void Walk(HKEY root, const std::wstring& start, Totals& totals) {
  std::deque<std::wstring> queue{start};
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(1 << 16);
  while (!queue.empty()) {
    std::wstring path = std::move(queue.front());
    queue.pop_front();
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    ++totals.keys;
    for (DWORD i = 0;; ++i) {
      DWORD nameLength = static_cast<DWORD>(name.size());
      if (RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      queue.push_back(path.empty() ? std::wstring(name.data(), nameLength)
                                   : path + L"\\" + std::wstring(name.data(), nameLength));
    }
    for (DWORD i = 0;; ++i) {
      DWORD nameLength = static_cast<DWORD>(name.size());
      DWORD size = static_cast<DWORD>(data.size());
      DWORD type = 0;
      LONG status = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
      if (status == ERROR_MORE_DATA) {
        data.resize(size);
        nameLength = static_cast<DWORD>(name.size());
        status = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
      }
      if (status != ERROR_SUCCESS) break;
      ++totals.values;
      totals.bytes += size;
    }
    RegCloseKey(key);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring path = argc > 1 ? argv[1] : L"HKEY_LOCAL_MACHINE\\Software";
  HKEY root = HKEY_LOCAL_MACHINE;
  const std::wstring machine = L"HKEY_LOCAL_MACHINE", user = L"HKEY_CURRENT_USER";
  if (path.rfind(user, 0) == 0) root = HKEY_CURRENT_USER, path.erase(0, user.size());
  else if (path.rfind(machine, 0) == 0) path.erase(0, machine.size());
  if (!path.empty() && path[0] == L'\\') path.erase(0, 1);

  Totals totals;
  auto start = std::chrono::steady_clock::now();
  Walk(root, path, totals);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("registry walk: %llu keys, %llu values, %llu bytes, %.3f s\n", totals.keys, totals.values,
              totals.bytes, seconds);
  return 0;
}
