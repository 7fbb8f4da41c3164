// A lock that running copies of the program take around reading, changing and writing back one file, so that
// no copy writes over what another stored while it was changing the same file.
#pragma once
#include <windows.h>

#include <string>

namespace platform {

class FileChangeLock {
 public:
  static constexpr DWORD kDefaultTimeout = 5000;  // milliseconds

  // Waits until no other copy (or thread) holds the lock of this file, at most timeout milliseconds; raises
  // FileException when it cannot be had. A lock whose holder ended without letting go is taken over.
  explicit FileChangeLock(const std::wstring& path, DWORD timeout = kDefaultTimeout);
  ~FileChangeLock();
  FileChangeLock(const FileChangeLock&) = delete;
  FileChangeLock& operator=(const FileChangeLock&) = delete;

 private:
  HANDLE mutex_ = nullptr;
};

}  // namespace platform
