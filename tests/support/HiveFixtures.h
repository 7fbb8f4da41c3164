// Hive files and places for the hive tests: hive files made with RegSaveKeyExW, the drives of another Windows
// installation that the test command links into the prefix, and the snapshot folder put back as it was.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

namespace testsupport {

// Drives linked to folders of the build tree by the test command: M: is searched for other Windows
// installations, X: never is.
inline constexpr wchar_t kFixtureDrive = L'M';
inline constexpr wchar_t kUnsearchedFixtureDrive = L'X';
// Whether the drive is there (the test command made it); tests that need it fail without it.
bool FixtureDrivePresent(wchar_t letter);
// Empties a fixture drive.
void ClearFixtureDrive(wchar_t letter);

// Writes a hive file holding one DWORD value "Marker" (its parent folders are created, an old file replaced).
void MakeHiveFile(const std::wstring& fileName, DWORD marker);
// The "Marker" value of a mounted hive; -1 when it cannot be read.
long long MountedMarker(HKEY root, const std::wstring& keyName);
// Unmounts a key if it is mounted (for the clean-up of a test that failed half-way).
void UnmountIfMounted(HKEY root, const std::wstring& keyName);

// A local time for snapshot names.
SYSTEMTIME LocalTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second);

// The SID of the account the tests run as, in string form.
std::wstring CurrentUserSidText();

// Makes sure the program's snapshot folder exists, and removes the snapshots and comments a test made there.
class SnapshotFolderGuard {
 public:
  SnapshotFolderGuard();
  SnapshotFolderGuard(const SnapshotFolderGuard&) = delete;
  SnapshotFolderGuard& operator=(const SnapshotFolderGuard&) = delete;
  ~SnapshotFolderGuard();
  const std::wstring& Folder() const { return folder_; }

 private:
  std::wstring folder_;
  bool existed_ = false;
  std::set<std::wstring> before_;
  bool hadComments_ = false;
  std::string comments_;
};

}  // namespace testsupport
