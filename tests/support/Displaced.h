// A file or folder of the program's put aside for the length of a test, with a folder (or an empty file) taking
// its place, as damage or another program would leave it; what was there is put back afterwards.
#pragma once
#include <windows.h>

#include <string>
#include <utility>

namespace testsupport {

class Displaced {
 public:
  enum class By { Folder, File };
  Displaced(std::wstring path, By by) : path_(std::move(path)), folder_(by == By::Folder) {
    while (!path_.empty() && path_.back() == L'\\') path_.pop_back();
    aside_ = path_ + L".aside";
    moved_ = MoveFileExW(path_.c_str(), aside_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (folder_)
      CreateDirectoryW(path_.c_str(), nullptr);
    else
      CloseHandle(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  ~Displaced() {
    if (folder_)
      RemoveDirectoryW(path_.c_str());
    else
      DeleteFileW(path_.c_str());
    if (moved_) MoveFileExW(aside_.c_str(), path_.c_str(), 0);
  }
  Displaced(const Displaced&) = delete;
  Displaced& operator=(const Displaced&) = delete;

 private:
  std::wstring path_, aside_;
  bool folder_;
  bool moved_ = false;
};

}  // namespace testsupport
