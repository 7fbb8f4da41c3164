// Hive files, fixture drives and the snapshot folder for the hive tests.
#include "support/HiveFixtures.h"

#include <sddl.h>

#include <filesystem>
#include <vector>

#include "registry/HiveLoadHelpers.h"
#include "store/SnapshotComments.h"
#include "support/TempFolder.h"

namespace testsupport {

namespace {

// The error_code overload does not throw, so a missing or unreadable folder yields an empty set.
std::set<std::wstring> FolderEntries(const std::wstring& folder) {
  std::set<std::wstring> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.insert(entry.path().filename().wstring());
  return names;
}

}  // namespace

bool FixtureDrivePresent(wchar_t letter) {
  const wchar_t root[] = {letter, L':', L'\\', 0};
  // The letter must be upper case: 'M' selects bit 12 of the drive mask, and the drive must also
  // be a fixed one.
  return (::GetLogicalDrives() & (1u << (letter - L'A'))) && ::GetDriveTypeW(root) == DRIVE_FIXED;
}

// Each entry below the root is removed and its errors are ignored; the root itself stays.
void ClearFixtureDrive(wchar_t letter) {
  const std::wstring root = std::wstring(1, letter) + L":\\";
  for (const std::wstring& name : FolderEntries(root)) {
    std::error_code ignored;
    std::filesystem::remove_all(root + name, ignored);
  }
}

void MakeHiveFile(const std::wstring& fileName, DWORD marker) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), ignored);
  ::DeleteFileW(fileName.c_str());
  // The process id in the key name keeps parallel test processes from sharing one source key.
  const std::wstring source = L"Software\\KorvalithTests\\HiveSource-" + std::to_wstring(::GetCurrentProcessId());
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, source.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(key, L"Marker", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&marker), sizeof(marker));
  // Saving a key to a file needs privileges that a process does not hold enabled by default.
  ASSERT_EQ(EnableHivePrivileges(), ERROR_SUCCESS);
  const LONG saved = ::RegSaveKeyExW(key, fileName.c_str(), nullptr, REG_LATEST_FORMAT);
  ::RegCloseKey(key);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, source.c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, source.c_str());
  // The result is asserted only after the source key is deleted, so a failed save still leaves no
  // key behind.
  ASSERT_EQ(saved, ERROR_SUCCESS) << "cannot save a hive file";
}

// The result is a long long so that -1 cannot collide with any DWORD marker.
long long MountedMarker(HKEY root, const std::wstring& keyName) {
  DWORD value = 0, size = sizeof(value), type = 0;
  if (::RegGetValueW(root, keyName.c_str(), L"Marker", RRF_RT_REG_DWORD, &type, &value, &size) != ERROR_SUCCESS)
    return -1;
  return value;
}

void UnmountIfMounted(HKEY root, const std::wstring& keyName) {
  HKEY key = nullptr;
  // Unmounting is tried only when the key opens; the result of RegUnLoadKeyW is ignored.
  if (::RegOpenKeyExW(root, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  ::RegCloseKey(key);
  EnableHivePrivileges();
  ::RegUnLoadKeyW(root, keyName.c_str());
}

SYSTEMTIME LocalTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  // The fields not set here, such as the weekday and the milliseconds, stay zero.
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  return time;
}

std::wstring CurrentUserSidText() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  std::wstring text;
  if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    LPWSTR raw = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &raw)) {
      text = raw;
      ::LocalFree(raw);
    }
  }
  ::CloseHandle(token);
  return text;
}

// The guard records whether the folder existed, what it held and the contents of comments.ini, so
// its destructor can undo only what the test changed.
SnapshotFolderGuard::SnapshotFolderGuard() : folder_(GetSnapshotFolder()) {
  existed_ = TempFolder::Exists(folder_);
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  before_ = FolderEntries(folder_);
  hadComments_ = TempFolder::Exists(GetSnapshotCommentsFileName());
  if (hadComments_) comments_ = TempFolder::ReadFile(GetSnapshotCommentsFileName());
}

SnapshotFolderGuard::~SnapshotFolderGuard() {
  for (const std::wstring& name : FolderEntries(folder_))
    if (!before_.count(name)) ::DeleteFileW((folder_ + name).c_str());
  if (hadComments_) TempFolder::WriteFile(GetSnapshotCommentsFileName(), comments_);
  // RemoveDirectoryW succeeds only on an empty folder, so anything left behind keeps it in place.
  if (!existed_) ::RemoveDirectoryW(folder_.c_str());
}

}  // namespace testsupport
