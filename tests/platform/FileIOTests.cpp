// Whole-file helpers: line splitting, folder creation, atomic replacement.
#include <gtest/gtest.h>

#include "platform/FileIO.h"
#include "support/TempFolder.h"

using testsupport::TempFolder;

namespace {

// CR, LF and CRLF each end a line. A terminator at the very end adds no empty line. "\n\r" counts
// as two breaks, so "a\n\rb" gives an empty middle line, while "\r\n" gives one empty line. Empty
// text gives no lines at all.
TEST(FileIOSplitLines, LineEndsOfEveryKind) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"", {}},
      {L"a", {L"a"}},
      {L"a\r\n", {L"a"}},
      {L"a\r\nb", {L"a", L"b"}},
      {L"a\nb\rc\r\n", {L"a", L"b", L"c"}},
      {L"a\r\n\r\n", {L"a", L""}},
      {L"\r\n", {L""}},
      {L"a\n\rb", {L"a", L"", L"b"}},
  };
  // The case's text is printed so a failure shows which input split wrongly.
  for (const Case& c : cases) EXPECT_EQ(platform::SplitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

class FileIOTest : public testsupport::TempFolderTest {};

// Writing gives UTF-8 with no byte-order mark: ü becomes two bytes, and every line ends in CRLF,
// including the last one and the empty one.
TEST_F(FileIOTest, TextFilesRoundTripAsUtf8WithCrLf) {
  const std::wstring path = temp.File(L"lines.txt");
  platform::WriteTextFileLines(path, {L"HKEY_CURRENT_USER\\Software\\K\u00fcche\\", L"", L"x"});
  EXPECT_EQ(TempFolder::ReadFile(path),
            "HKEY_CURRENT_USER\\Software\\K\xC3\xBC"
            "che\\\r\n\r\nx\r\n");
  EXPECT_EQ(platform::ReadTextFileLines(path),
            (std::vector<std::wstring>{L"HKEY_CURRENT_USER\\Software\\K\u00fcche\\", L"", L"x"}));
  // On reading, a leading UTF-8 byte-order mark is skipped, a bare LF is accepted, and a last line
  // with no terminator is still returned.
  TempFolder::WriteFile(path, "\xEF\xBB\xBFone\ntwo");
  EXPECT_EQ(platform::ReadTextFileLines(path), (std::vector<std::wstring>{L"one", L"two"}));
  // An empty list writes an empty file, with no stray line end.
  platform::WriteTextFileLines(path, {});
  EXPECT_EQ(TempFolder::ReadFile(path), "");
}

// FAIL runs only if no exception was thrown. The exception must carry both the file's name and the
// system error code.
TEST_F(FileIOTest, ReadingAMissingFileNamesIt) {
  try {
    platform::ReadWholeFile(temp.File(L"absent.lst"));
    FAIL();
  } catch (const platform::FileException& e) {
    EXPECT_NE(std::string(e.what()).find("absent.lst"), std::string::npos) << e.what();
    EXPECT_EQ(e.ErrorCode(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

// A reader that lets others only read meanwhile does not read a file that another has open for writing.
TEST_F(FileIOTest, AWholeFileIsReadAsItsSharingAllows) {
  const std::wstring path = temp.File(L"shared.txt");
  TempFolder::WriteFile(path, "text");
  // The writer shares both read and write access, so the default read below can still open the
  // file.
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::ReadWholeFile(path), "text");
  try {
    // A reader that grants others only read sharing conflicts with the open write handle. It must
    // fail with a sharing violation and name the file.
    platform::ReadWholeFile(path, FILE_SHARE_READ);
    ADD_FAILURE() << "read a file open for writing";
  } catch (const platform::FileException& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_NE(std::string(e.what()).find("shared.txt"), std::string::npos) << e.what();
  }
  CloseHandle(writer);
  // Once the writer is closed, the same restricted read succeeds.
  EXPECT_EQ(platform::ReadWholeFile(path, FILE_SHARE_READ), "text");
}

TEST_F(FileIOTest, ForceDirectoriesCreatesEveryMissingParent) {
  // The ".." is resolved before folders are made, so a\c\d is created and a\b never is; the
  // trailing separator is accepted.
  const std::wstring deep = temp.Path() + L"a\\b\\..\\c\\d\\";
  EXPECT_TRUE(platform::ForceDirectories(deep));
  EXPECT_TRUE(platform::DirectoryExists(temp.Path() + L"a\\c\\d"));
  EXPECT_FALSE(platform::DirectoryExists(temp.Path() + L"a\\b"));
  EXPECT_TRUE(platform::ForceDirectories(deep));  // existing already

  TempFolder::WriteFile(temp.File(L"file"), "x");
  // An existing file where a folder is needed makes creation fail rather than replace it. An empty
  // path fails too.
  EXPECT_FALSE(platform::ForceDirectories(temp.Path() + L"file\\sub"));
  EXPECT_FALSE(platform::ForceDirectories(L""));
}

TEST_F(FileIOTest, AtomicWriteReplacesTheWholeFile) {
  const std::wstring path = temp.File(L"target.bin");
  // The old content is 1000 bytes, so reading back exactly "new" shows no tail of the old file
  // survives.
  TempFolder::WriteFile(path, std::string(1000, 'o'));
  platform::WriteFileAtomically(path, "new");
  EXPECT_EQ(TempFolder::ReadFile(path), "new");
  // The parent folder does not exist, and the atomic write throws instead of creating it.
  EXPECT_THROW(platform::WriteFileAtomically(temp.File(L"missing\\target.bin"), "x"), platform::FileException);
}

}  // namespace
