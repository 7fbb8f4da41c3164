// Snapshot files and their comments.
#include "store/SnapshotComments.h"

#include <windows.h>
// after windows.h, which it needs
#include <shlobj.h>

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
  try {
    const platform::IniFile ini(GetSnapshotCommentsFileName());
    return ini.ReadString(kCommentsSection, FileNamePart(snapshotFile), kNoComment);
  } catch (const std::exception& error) {
    platform::win::Trace(L"[-] GetSnapshotComment: " + platform::Utf8ToWide(error.what()));
    return kNoComment;
  }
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
