// Breadth-first file collection: the masks of the search path in order, then each level of subfolders.
#include "foundation/Velmor.Files.List.h"

#include "foundation/TextConversions.h"

namespace {

// Closes the search handle on every way out of the loops, including continue and exceptions.
struct FindHandle {
  HANDLE handle;
  ~FindHandle() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

// Keeps everything up to and including the last "\", "/" or ":". "C:\Data\*.txt" gives "C:\Data\",
// "C:*.txt" gives "C:", and "*.txt" gives an empty folder.
std::wstring FolderPart(const std::wstring& mask) {
  const size_t slash = mask.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? std::wstring() : mask.substr(0, slash + 1);
}

bool IsDotEntry(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

}  // namespace

void TFileSystemFile::Assign(const TFileSystemFile& source) {
  FFolder = source.FFolder;
  FName = source.FName;
  FShortName = source.FShortName;
  FSize = source.FSize;
  FAttributes = source.FAttributes;
  FCreationTime = source.FCreationTime;
  FLastAccessTime = source.FLastAccessTime;
  FLastWriteTime = source.FLastWriteTime;
}

std::wstring TFileSystemFile::GetDisplayName() const { return FFolder.empty() ? L"TFileSystemFile" : FFolder; }

std::wstring TFileSystemFile::GetFullName() const {
  if (FFolder.empty() || FFolder.back() == L'\\') return FFolder + FName;
  return FFolder + L"\\" + FName;
}

void TFileSystemFileList::SetSearchPath(const std::wstring& searchPath) {
  FSearchPath = searchPath;
  Scan();
}

TFileSystemFile* TFileSystemFileList::Add() {
  FItems.push_back(std::make_unique<TFileSystemFile>(this));
  return FItems.back().get();
}

// Splits the path at each ";" and appends "*.*" to any piece ending in a backslash.
// "C:\A\;D:\*.log" queues "C:\A\*.*" and "D:\*.log".
void TFileSystemFileList::Scan() {
  size_t start = 0;
  for (;;) {
    const size_t separator = FSearchPath.find(L';', start);
    std::wstring mask = FSearchPath.substr(start, separator == std::wstring::npos ? std::wstring::npos
                                                                                  : separator - start);
    if (!mask.empty() && mask.back() == L'\\') mask += DefaultMask;
    FQueue.push_back(std::move(mask));
    if (separator == std::wstring::npos) break;
    start = separator + 1;
  }
  // This is taken before scanning begins, because the subfolder masks queued during the scan would
  // change the count.
  FSinglePath = FQueue.size() == 1 ? FQueue.front() : std::wstring();
  while (!FQueue.empty()) {
    // ScanPathMask pushes onto the back while holding a reference to the front; a deque keeps that
    // reference valid on push_back. New masks go last, so each level of folders is finished before
    // the next begins.
    ScanPathMask(FQueue.front());
    FQueue.pop_front();
  }
}

void TFileSystemFileList::ScanPathMask(const std::wstring& mask) {
  const std::wstring folder = FolderPart(mask);
  const std::wstring fileMask = mask.substr(folder.size());
  WIN32_FIND_DATAW entry;
  // An empty mask skips the file search, but the subfolder search below still runs.
  if (!mask.empty()) {
    FindHandle found{FindFirstFileW(mask.c_str(), &entry)};
    if (found.handle != INVALID_HANDLE_VALUE) {
      do {
        if (IsDotEntry(entry.cFileName)) continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !FIncludeFolders) continue;
        TFileSystemFile* file = Add();
        file->FFolder = folder;
        file->FName = entry.cFileName;
        file->FShortName = entry.cAlternateFileName;
        file->FAttributes = static_cast<int32_t>(entry.dwFileAttributes);
        // Joins the two 32-bit halves into one 64-bit size.
        file->FSize = (static_cast<int64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        file->FCreationTime = FileTimeToLocalDateTime(entry.ftCreationTime);
        file->FLastAccessTime = FileTimeToLocalDateTime(entry.ftLastAccessTime);
        file->FLastWriteTime = FileTimeToLocalDateTime(entry.ftLastWriteTime);
      } while (FindNextFileW(found.handle, &entry));
    }
  }
  if (!FRecursive) return;
  // Subfolders are listed with "*.*" regardless of the file mask, so folders whose names do not
  // match are still entered. "C:\A\*.txt" with a subfolder B queues "C:\A\B\*.txt".
  FindHandle folders{FindFirstFileW((folder + DefaultMask).c_str(), &entry)};
  if (folders.handle == INVALID_HANDLE_VALUE) return;
  do {
    if (IsDotEntry(entry.cFileName) || !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    // Directory links and junctions can point back up the tree; following them would never end.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    FQueue.push_back(folder + entry.cFileName + L"\\" + fileMask);
  } while (FindNextFileW(folders.handle, &entry));
}
