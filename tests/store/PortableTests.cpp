// Where the data folder lies: per-user, portable beside or above the program, or named by "portable.ini".
#include <gtest/gtest.h>

#include "platform/FileIO.h"
#include "platform/Utf8.h"
#include "store/Korvalith.Portable.h"
#include "support/TempFolder.h"

using testsupport::TempFolder;

namespace {

class PortableTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    // Only the program folder and the cwd folder are made. The Data and per-user folders are left
    // absent so that each test decides whether they exist.
    ASSERT_TRUE(platform::ForceDirectories(Program()));
    ASSERT_TRUE(platform::ForceDirectories(temp.Path() + L"cwd"));
  }
  std::wstring PerUser() const { return temp.Path() + L"appdata\\Calder-Softworks Ltd.\\Korvalith\\"; }
  std::wstring Program() const { return temp.Path() + L"inst\\bin\\"; }
  // portable.ini is looked for in the program folder.
  void WritePortableIni(const std::string& content) const {
    TempFolder::WriteFile(Program() + L"portable.ini", content);
  }
};

// Changes the process-wide current directory for its lifetime and restores the saved one on
// destruction. Relative UserData paths are resolved against it.
struct CurrentDirectory {
  explicit CurrentDirectory(const std::wstring& folder) {
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(folder.c_str());
  }
  ~CurrentDirectory() { SetCurrentDirectoryW(saved); }
  wchar_t saved[MAX_PATH] = {};
};

// The cases follow the lookup order. Without portable.ini the per-user folder is used. With the
// file, the Data folder two levels up is used if it exists, and otherwise Data beside the program.
// A non-empty [Paths] UserData overrides both, and its section and key match regardless of case.
TEST_F(PortableTest, TheRulesInOrder) {
  struct Case {
    const char* name;
    const char* portableIni;  // nullptr: no file
    bool dataTwoLevelsUp;
    std::wstring expected;  // relative to the temporary folder unless it starts with a drive
  } cases[] = {
      {"no portable.ini", nullptr, true, L"appdata\\Calder-Softworks Ltd.\\Korvalith\\"},
      {"Data two levels up", "", true, L"inst\\bin\\..\\..\\Data\\"},
      {"Data beside the program", "", false, L"inst\\bin\\Data\\"},
      {"no Paths section", "[Other]\r\nUserData=C:\\elsewhere\r\n", false, L"inst\\bin\\Data\\"},
      {"no UserData key", "[Paths]\r\nOther=1\r\n", true, L"inst\\bin\\..\\..\\Data\\"},
      {"empty UserData", "[Paths]\r\nUserData=\r\n", false, L"inst\\bin\\Data\\"},
      {"relative UserData", "[paths]\r\nuserdata=rel\\data\r\n", false, L"cwd\\rel\\data\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case first removes the previous case's ini file and its empty Data folder, so no case
    // sees another's setup.
    DeleteFileW((Program() + L"portable.ini").c_str());
    RemoveDirectoryW((temp.Path() + L"Data").c_str());
    if (c.portableIni) WritePortableIni(c.portableIni);
    // inst\bin\..\..\Data is temp\Data, and it is chosen only when that folder exists; the
    // expected text keeps the ".." parts as they are.
    if (c.dataTwoLevelsUp) {
      ASSERT_TRUE(platform::ForceDirectories(temp.Path() + L"Data"));
    }
    // The current directory is set before construction, since a relative UserData is resolved
    // then.
    CurrentDirectory cwd(temp.Path() + L"cwd");
    TKorvalithPortable portable(PerUser(), Program());
    EXPECT_EQ(portable.UserDataFolder(), temp.Path() + c.expected);
  }
}

TEST_F(PortableTest, AnAbsoluteUserDataGainsItsBackslashAndIsCreatedOnUse) {
  const std::wstring folder = temp.Path() + L"custom\\data";
  WritePortableIni("[Paths]\r\nUserData=" + platform::WideToUtf8(folder) + "\r\n");
  // UserDataFolder only reports the path, and GetUserDataFolder also creates the folder.
  TKorvalithPortable portable(PerUser(), Program());
  EXPECT_EQ(portable.UserDataFolder(), folder + L"\\");
  EXPECT_FALSE(platform::DirectoryExists(folder));
  EXPECT_EQ(portable.GetUserDataFolder(), folder + L"\\");
  EXPECT_TRUE(platform::DirectoryExists(folder));
}

TEST_F(PortableTest, TheFolderIsCreatedOnEveryCall) {
  TKorvalithPortable perUser(PerUser(), Program());
  EXPECT_FALSE(platform::DirectoryExists(PerUser()));
  EXPECT_EQ(perUser.GetUserDataFolder(), PerUser());
  EXPECT_TRUE(platform::DirectoryExists(PerUser()));
  RemoveDirectoryW(PerUser().c_str());
  // The folder is not remembered as made: each call creates it again after it has been removed.
  perUser.GetUserDataFolder();
  EXPECT_TRUE(platform::DirectoryExists(PerUser()));

  // An empty ini with no temp\Data falls back to Data beside the program.
  WritePortableIni("");
  TKorvalithPortable portable(PerUser(), Program());
  portable.GetUserDataFolder();
  EXPECT_TRUE(platform::DirectoryExists(Program() + L"Data"));
}

TEST_F(PortableTest, ARelativeFolderStaysPutWhenTheCurrentDirectoryChanges) {
  WritePortableIni("[Paths]\r\nUserData=..\\shared\r\n");
  auto cwd = std::make_unique<CurrentDirectory>(temp.Path() + L"cwd");
  TKorvalithPortable portable(PerUser(), Program());
  cwd.reset();
  // Had the path been resolved now, from the program folder, "..\shared" would name inst\shared
  // instead of temp\shared.
  CurrentDirectory elsewhere(Program());
  EXPECT_EQ(portable.UserDataFolder(), temp.Path() + L"shared\\");
  portable.GetUserDataFolder();
  EXPECT_TRUE(platform::DirectoryExists(temp.Path() + L"shared"));
}

TEST_F(PortableTest, AFolderThatCannotBeCreatedRaisesTheMessage) {
  // A file named blocker stands where a folder is needed, so creating blocker\data fails.
  TempFolder::WriteFile(temp.File(L"blocker"), "a file where a folder should go");
  const std::wstring folder = temp.Path() + L"blocker\\data\\";
  WritePortableIni("[Paths]\r\nUserData=" + platform::WideToUtf8(folder) + "\r\n");
  TKorvalithPortable portable(PerUser(), Program());
  try {
    portable.GetUserDataFolder();
    FAIL() << "no exception";
  } catch (const KorvalithPortableException& e) {
    // The message joins the text and the folder with a lone CR, and the folder keeps its trailing
    // backslash. An exception of any other type escapes the catch and fails the test.
    EXPECT_EQ(std::string(e.what()), "Unable to create user data folder:\r" + platform::WideToUtf8(folder));
  }
}

}  // namespace
