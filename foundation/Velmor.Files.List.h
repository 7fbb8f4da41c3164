// Collects every file that matches one or more path masks, optionally through all subfolders.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DateTime.h"

class TFileSystemFileList;

// One file found by a scan.
class TFileSystemFile {
 public:
  explicit TFileSystemFile(TFileSystemFileList* owner) : FOwner(owner) {}
  virtual ~TFileSystemFile() = default;

  virtual void Assign(const TFileSystemFile& source);
  // The folder, as the list shows an item.
  virtual std::wstring GetDisplayName() const;
  // The folder with a trailing backslash, then the name.
  std::wstring GetFullName() const;

  TFileSystemFileList* FOwner;
  std::wstring FFolder;     // with its trailing backslash
  std::wstring FName;
  std::wstring FShortName;  // the 8.3 name, empty when the system has none
  int64_t FSize = 0;
  int32_t FAttributes = 0;
  TDateTime FCreationTime = 0;
  TDateTime FLastAccessTime = 0;
  TDateTime FLastWriteTime = 0;
};

class TFileSystemFileList {
 public:
  static constexpr wchar_t PathDelimiter[] = L"\\";
  static constexpr wchar_t DefaultMask[] = L"*.*";

  TFileSystemFileList() = default;
  virtual ~TFileSystemFileList() = default;
  TFileSystemFileList(const TFileSystemFileList&) = delete;
  TFileSystemFileList& operator=(const TFileSystemFileList&) = delete;

  // One or more masks separated by ";". Setting it scans at once; items of earlier scans stay.
  void SetSearchPath(const std::wstring& searchPath);
  const std::wstring& SearchPath() const { return FSearchPath; }
  void SetRecursive(bool recursive) { FRecursive = recursive; }
  bool Recursive() const { return FRecursive; }
  void SetIncludeFolders(bool includeFolders) { FIncludeFolders = includeFolders; }
  bool IncludeFolders() const { return FIncludeFolders; }
  // The only mask of the last scan when the search path held exactly one; empty otherwise.
  const std::wstring& SinglePath() const { return FSinglePath; }

  TFileSystemFile* Add();
  TFileSystemFile* GetItem(size_t index) const { return FItems.at(index).get(); }
  size_t Count() const { return FItems.size(); }

 private:
  void Scan();
  void ScanPathMask(const std::wstring& mask);

  std::vector<std::unique_ptr<TFileSystemFile>> FItems;
  std::deque<std::wstring> FQueue;
  std::wstring FSinglePath;
  bool FIncludeFolders = false;
  bool FRecursive = true;
  std::wstring FSearchPath;
};
