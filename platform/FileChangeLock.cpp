// A named mutex per file: every copy of the program that names the same file by the same full path meets at
// the same mutex, and a copy that ends while holding it leaves it abandoned, which the next waiter is given.
#include "platform/FileChangeLock.h"

#include <cstdint>
#include <cwchar>

#include "platform/FileIO.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

// Mutex names hold no backslash and are short, while paths may be long: the name carries a hash of the full
// path in the letter case that the file system ignores.
std::wstring MutexName(const std::wstring& path) {
  std::wstring full = FullPathName(path);
  if (!full.empty())
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(), static_cast<int>(full.size()), full.data(),
                  static_cast<int>(full.size()), nullptr, nullptr, 0);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : full) {
    hash ^= static_cast<std::uint16_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t hex[17] = {};
  swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return L"Local\\Korvalith.FileChange." + std::wstring(hex);
}

[[noreturn]] void ThrowLockError(const std::wstring& path, DWORD error) {
  throw FileException("Unable to lock file \"" + WideToUtf8(path) + "\": " + WideToUtf8(SystemErrorText(error)), error);
}

}  // namespace

FileChangeLock::FileChangeLock(const std::wstring& path, DWORD timeout) {
  mutex_ = CreateMutexW(nullptr, FALSE, MutexName(path).c_str());
  if (!mutex_) ThrowLockError(path, GetLastError());
  switch (WaitForSingleObject(mutex_, timeout)) {
    case WAIT_OBJECT_0:
      return;
    case WAIT_ABANDONED:
      // Its holder ended without letting go. The file is whole all the same, since every write replaces it at
      // once, and the lock is ours now.
      return;
    case WAIT_TIMEOUT:
      CloseHandle(mutex_);
      throw FileException(
          "Unable to change file \"" + WideToUtf8(path) + "\": another copy of the program is still changing it",
          ERROR_TIMEOUT);
    default: {
      const DWORD error = GetLastError();
      CloseHandle(mutex_);
      ThrowLockError(path, error);
    }
  }
}

FileChangeLock::~FileChangeLock() {
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

}  // namespace platform
