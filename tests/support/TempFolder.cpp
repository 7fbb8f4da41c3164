// Temporary folders for tests.
#include "support/TempFolder.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  wchar_t base[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, base);
  // The temp path already ends in a backslash, and process id, tick count and counter together
  // keep folders of parallel or repeated tests apart.
  path_ = std::wstring(base) + L"korvalith-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter) + L"\\";
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error code keeps a failed removal, such as a file still open, from throwing out of the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::WriteFile(const std::wstring& path, const std::string& bytes) {
  // An existing file is truncated, so the file holds exactly these bytes afterwards.
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

std::string TempFolder::ReadFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream content;
  // For a missing file nothing is copied, so the result is an empty string.
  content << in.rdbuf();
  return content.str();
}

std::vector<std::wstring> TempFolder::FileNames() const {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    if (!entry.is_directory()) names.push_back(entry.path().filename().wstring());
  // Sorted because the directory order is not fixed, which makes the list comparable in
  // assertions.
  std::sort(names.begin(), names.end());
  return names;
}

// True for folders as well as files.
bool TempFolder::Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace testsupport
