// A temporary folder per test, removed with its contents afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path with a trailing backslash.
  const std::wstring& Path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + name; }
  // The names of the files in the folder (not of folders), sorted.
  std::vector<std::wstring> FileNames() const;

  static void WriteFile(const std::wstring& path, const std::string& bytes);
  static std::string ReadFile(const std::wstring& path);  // empty when missing
  static bool Exists(const std::wstring& path);

 private:
  std::wstring path_;
};

class TempFolderTest : public ::testing::Test {
 protected:
  TempFolder temp;
};

}  // namespace testsupport
