// Snapshot files and their comments.
#include "store/SnapshotComments.h"

#include <windows.h>
// after windows.h, which it needs
#include <shlobj.h>

#include <algorithm>

#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "platform/Utf8.h"
#include "platform/win/WinUtil.h"
#include "registry/Registry.Hives.List.h"

namespace {

constexpr wchar_t kCommentsSection[] = L"comments";
constexpr wchar_t kNoComment[] = L"n/a";

std::wstring FileNamePart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The order of the names in "comments.ini": the settings file finds its keys without regard to letter case.
bool NameLess(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_LESS_THAN;
}

}  // namespace

std::wstring GetSnapshotFolder() {
  std::wstring folder;
  PWSTR path = nullptr;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path)) && path) folder = path;
  ::CoTaskMemFree(path);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + L"Calder-Softworks Ltd\\Korvalith\\Snapshots\\";
}

std::wstring GetSnapshotCommentsFileName() {
  return GetSnapshotFolder() + L"comments.ini";
}

std::wstring GetNewSnapshotFilePath(const TRegistryHive& hive) {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return GetNewSnapshotFilePath(hive, now);
}

std::wstring GetNewSnapshotFilePath(const TRegistryHive& hive, const SYSTEMTIME& localTime) {
  const std::wstring base = GetSnapshotFolder() + hive.GetSnapshotFileName(localTime);
  std::wstring path = base;
  // Saving over a snapshot would lose it, and its comment would then describe another state of the hive.
  for (int n = 2; platform::FileExists(path) || platform::DirectoryExists(path); ++n)
    path = base + L"-" + std::to_wstring(n);
  return path;
}

void SetSnapshotComment(const std::wstring& snapshotFile, const std::wstring& comment) {
  std::wstring oneLine;
  oneLine.reserve(comment.size());
  for (size_t i = 0; i < comment.size(); ++i) {
    const wchar_t c = comment[i];
    if (c == L'\r' || c == L'\n') {
      if (c == L'\r' && i + 1 < comment.size() && comment[i + 1] == L'\n') ++i;
      oneLine += L' ';
    } else {
      oneLine += c;
    }
  }
  platform::IniFile ini(GetSnapshotCommentsFileName());
  ini.WriteString(kCommentsSection, FileNamePart(snapshotFile), oneLine);
  ini.UpdateFile();
}

std::wstring GetSnapshotComment(const std::wstring& snapshotFile) {
  return GetSnapshotComments({snapshotFile}).front();
}

std::vector<std::wstring> GetSnapshotComments(const std::vector<std::wstring>& snapshotFiles) {
  std::vector<std::wstring> comments(snapshotFiles.size(), kNoComment);
  try {
    const platform::IniFile ini(GetSnapshotCommentsFileName());
    // Sorted once and searched: a folder of thousands of snapshots has as many comments. Of a name written
    // twice the first counts, as when one comment is read on its own.
    auto stored = ini.ReadSectionValues(kCommentsSection);
    const auto byName = [](const auto& a, const auto& b) { return NameLess(a.first, b.first); };
    std::stable_sort(stored.begin(), stored.end(), byName);
    for (size_t i = 0; i < snapshotFiles.size(); ++i) {
      const std::pair<std::wstring, std::wstring> wanted{FileNamePart(snapshotFiles[i]), {}};
      const auto found = std::lower_bound(stored.begin(), stored.end(), wanted, byName);
      if (found != stored.end() && !NameLess(wanted.first, found->first)) comments[i] = found->second;
    }
  } catch (const std::exception& error) {
    platform::win::Trace(L"[-] GetSnapshotComment: " + platform::Utf8ToWide(error.what()));
  }
  return comments;
}

std::vector<std::wstring> ListSnapshotFiles(const TRegistryHive& hive) {
  std::vector<std::wstring> files;
  const std::wstring folder = GetSnapshotFolder();
  WIN32_FIND_DATAW entry{};
  HANDLE find = ::FindFirstFileExW((folder + hive.GetSnapshotFileMask()).c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && hive.IsSnapshotFileName(entry.cFileName))
      files.push_back(folder + entry.cFileName);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return files;
}

std::wstring SnapshotFileNameToDateText(const std::wstring& snapshotFile) {
  std::wstring text = FileNamePart(snapshotFile);
  text.erase(0, text.find(L'-') == std::wstring::npos ? 0 : text.find(L'-') + 1);
  if (text.size() <= 14) return text;
  // yyyymmdd-hhnnss: positions counted from 1, the later ones first so the earlier stay where they are.
  text.insert(13, L":");
  text.insert(11, L":");
  text[8] = L' ';
  text.insert(6, L"-");
  text.insert(4, L"-");
  return text;
}
