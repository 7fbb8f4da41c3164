// File lists: masks in order, subfolders breadth first, folders left out, scans appended.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "foundation/Velmor.Files.List.h"
#include "support/TempFolder.h"

using testsupport::TempFolder;

namespace {

// Builds a tree of one-byte files under the temp folder, including a folder named "x.admx" that a
// "*.admx" mask would match.
class FileList : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    for (const wchar_t* dir : {L"a", L"a\\sub", L"a\\sub\\deep", L"b", L"b\\inner", L"a\\x.admx"})
      std::filesystem::create_directories(temp.File(dir));
    for (const wchar_t* file : {L"a\\one.admx", L"a\\one.txt", L"a\\sub\\two.admx", L"a\\sub\\deep\\three.admx",
                                L"b\\b.txt", L"b\\inner\\c.txt"})
      TempFolder::WriteFile(temp.File(file), "x");
  }
  // Names relative to the temp folder, in the list's order.
  std::vector<std::wstring> Names(const TFileSystemFileList& list) {
    std::vector<std::wstring> names;
    // Cuts the temp path off the front of each full name, so names compare as relative paths.
    for (size_t i = 0; i < list.Count(); ++i) names.push_back(list.GetItem(i)->GetFullName().substr(temp.Path().size()));
    return names;
  }
};

}  // namespace

// Entries split at ';' are scanned in order, the first level of every entry before any subfolder,
// then deeper levels one at a time; a trailing backslash without a mask lists every file, folders
// are left out, and SinglePath is empty for more than one entry.
TEST_F(FileList, ScansMasksThenSubfoldersBreadthFirst) {
  TFileSystemFileList list;
  list.SetSearchPath(temp.File(L"a\\*.admx") + L";" + temp.File(L"b\\"));
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"a\\one.admx", L"b\\b.txt", L"a\\sub\\two.admx",
                                                    L"b\\inner\\c.txt", L"a\\sub\\deep\\three.admx"}));
  EXPECT_TRUE(list.SinglePath().empty());
  const TFileSystemFile* first = list.GetItem(0);
  EXPECT_EQ(first->FFolder, temp.File(L"a\\"));
  EXPECT_EQ(first->FSize, 1);
  EXPECT_GT(first->FLastWriteTime, 0);
}

TEST_F(FileList, HonoursRecursiveIncludeFoldersAndAppends) {
  TFileSystemFileList flat;
  // Without recursion only the mask's own folder is read, and SinglePath returns the one search
  // entry.
  flat.SetRecursive(false);
  flat.SetSearchPath(temp.File(L"a\\*.admx"));
  EXPECT_EQ(Names(flat), (std::vector<std::wstring>{L"a\\one.admx"}));
  EXPECT_EQ(flat.SinglePath(), temp.File(L"a\\*.admx"));

  // A second SetSearchPath adds to the items already found instead of replacing them.
  flat.SetSearchPath(temp.File(L"b\\"));
  EXPECT_EQ(Names(flat), (std::vector<std::wstring>{L"a\\one.admx", L"b\\b.txt"})) << "a second scan appends";

  TFileSystemFileList withFolders;
  withFolders.SetRecursive(false);
  withFolders.SetIncludeFolders(true);
  withFolders.SetSearchPath(temp.File(L"a\\*.admx"));
  auto names = Names(withFolders);
  // Sorted first, since only membership is checked when folders are included.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a\\one.admx", L"a\\x.admx"}));
}

TEST_F(FileList, EmptyMaskListsNothingAndMissingFoldersAreQuiet) {
  TFileSystemFileList list;
  list.SetRecursive(false);
  // The empty entry after the trailing ';' adds nothing.
  list.SetSearchPath(temp.File(L"a\\*.txt") + L";");
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"a\\one.txt"}));
  TFileSystemFileList missing;
  missing.SetSearchPath(temp.File(L"nowhere\\*.admx"));
  // A folder that does not exist gives an empty list without failing.
  EXPECT_EQ(missing.Count(), 0u);
}
