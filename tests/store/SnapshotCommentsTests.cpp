// Snapshot files and comments: the snapshots folder, listing a hive's snapshots, new snapshot names that never
// meet an existing file, readable times, and "comments.ini".
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/Utf8.h"
#include "registry/Registry.Hives.List.h"
#include "store/SnapshotComments.h"
#include "support/HiveFixtures.h"
#include "support/TempFolder.h"

using testsupport::LocalTime;
using testsupport::TempFolder;

namespace {

// Both hive files are named NTUSER.DAT but lie in different subfolders, so the snapshot names must
// tell the two hives apart for each listing to hold only its own files.
class SnapshotFiles : public ::testing::Test {
 protected:
  // The hive files themselves are never created here; only their paths go into the snapshot names.
  void SetUp() override {
    hiveA.FFileName = temp.File(L"A\\NTUSER.DAT");
    hiveB.FFileName = temp.File(L"B\\NTUSER.DAT");
  }
  // Makes a snapshot file of the hive at that time; returns its path.
  std::wstring Snapshot(const TRegistryHive& hive, const SYSTEMTIME& time) {
    // The file is written right away because GetNewSnapshotFilePath skips names already on disk,
    // so the next call for the same second moves on to "-2", then "-3".
    const std::wstring path = GetNewSnapshotFilePath(hive, time);
    TempFolder::WriteFile(path, "snapshot");
    return path;
  }

  TempFolder temp;
  // The guard removes the files a test adds to the real snapshot folder and puts comments.ini
  // back.
  testsupport::SnapshotFolderGuard guard;
  TRegistryHive hiveA, hiveB;
};

// The listing order is no part of what is checked, so both sides are sorted before they are
// compared.
std::vector<std::wstring> Sorted(std::vector<std::wstring> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

// The folder ends in a backslash, so the comments file name is joined to it without a separator.
TEST(SnapshotFolder, LiesBelowTheLocalApplicationData) {
  wchar_t local[MAX_PATH] = {};
  // The assertion stops the test when the variable is missing, rather than comparing against an
  // empty prefix.
  ASSERT_EQ(::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH) > 0, true);
  EXPECT_EQ(GetSnapshotFolder(), std::wstring(local) + L"\\Calder-Softworks Ltd\\Korvalith\\Snapshots\\");
  EXPECT_EQ(GetSnapshotCommentsFileName(), GetSnapshotFolder() + L"comments.ini");
}

TEST(SnapshotFolder, ReadableTimesOfSnapshotNames) {
  // The text after the first dash is reformatted when it has a date and a time: a leading folder
  // is dropped and a "-2" suffix kept, while a date alone ("20240131") or anything else after the
  // first dash comes back as it is, and a name without a dash comes back whole.
  const struct {
    const wchar_t* name;
    const wchar_t* text;
  } cases[] = {
      {L"a9993e364706816aba3e25717850c26c9cd0d89d-20240131-235959", L"2024-01-31 23:59:59"},
      {L"C:\\Snapshots\\a9993e364706816aba3e25717850c26c9cd0d89d-20250704-080503", L"2025-07-04 08:05:03"},
      {L"a9993e364706816aba3e25717850c26c9cd0d89d-20240131-235959-2", L"2024-01-31 23:59:59-2"},
      {L"a9993e364706816aba3e25717850c26c9cd0d89d-20240131", L"20240131"},
      {L"no-dash-here", L"dash-here"},
      {L"nodash", L"nodash"},
  };
  // On failure the name of the case is printed beside the mismatch.
  for (const auto& c : cases)
    EXPECT_EQ(SnapshotFileNameToDateText(c.name), c.text) << testing::PrintToString(std::wstring(c.name));
}

TEST_F(SnapshotFiles, EachHiveListsAllItsSnapshotsAndNoOtherHivesOnes) {
  // Two of these fall in the same second, so one of them carries the "-2" suffix and must still be
  // listed.
  const std::vector<std::wstring> ofA = {Snapshot(hiveA, LocalTime(2024, 1, 31, 23, 59, 59)),
                                         Snapshot(hiveA, LocalTime(2023, 12, 1, 0, 0, 0)),
                                         Snapshot(hiveA, LocalTime(2024, 1, 31, 23, 59, 59))};
  const std::wstring ofB = Snapshot(hiveB, LocalTime(2024, 1, 31, 23, 59, 59));
  SetSnapshotComment(ofA[0], L"a comment");  // comments.ini lies beside them
  EXPECT_EQ(Sorted(ListSnapshotFiles(hiveA)), Sorted(ofA));
  EXPECT_EQ(ListSnapshotFiles(hiveB), std::vector<std::wstring>{ofB});
  // A hive with no snapshot files lists nothing at all.
  TRegistryHive none;
  none.FFileName = temp.File(L"C\\NTUSER.DAT");
  EXPECT_TRUE(ListSnapshotFiles(none).empty());
}

TEST_F(SnapshotFiles, OnlyTheNamesOfSnapshotsAreListedNotWhatLiesBesideThem) {
  const SYSTEMTIME time = LocalTime(2024, 1, 31, 23, 59, 59);
  const std::vector<std::wstring> snapshots = {Snapshot(hiveA, time), Snapshot(hiveA, time)};  // the second "-2"
  // Every file below starts with the name of the first snapshot, so a listing that matched on the
  // prefix alone would take them in.
  const std::wstring first = snapshots[0];
  // What the system writes beside a hive file once it has been mounted, and names that only look alike.
  for (const std::wstring& other :
       {first + L".LOG1", first + L".LOG2", first + L"{53b39e88-18c4-11ea-a811-000d3aa4692b}.TM.blf",
        first + L"{53b39e88-18c4-11ea-a811-000d3aa4692b}.TMContainer00000000000000000001.regtrans-ms", first + L"-",
        first + L"-2x", first + L"x", guard.Folder() + hiveA.GetSnapshotFileName(time).substr(0, 49) + L"x-235959"})
    TempFolder::WriteFile(other, "not a snapshot");
  ::CreateDirectoryW((first + L"-3").c_str(), nullptr);  // a folder is no snapshot either
  // Only the two real snapshots may come back; the look-alike files and the folder are left out.
  EXPECT_EQ(Sorted(ListSnapshotFiles(hiveA)), Sorted(snapshots));
  ::RemoveDirectoryW((first + L"-3").c_str());
}

TEST_F(SnapshotFiles, ASnapshotInTheSameSecondGetsANameOfItsOwn) {
  const SYSTEMTIME time = LocalTime(2024, 1, 31, 23, 59, 59);
  const std::wstring first = Snapshot(hiveA, time);
  const std::wstring second = Snapshot(hiveA, time);
  // Only a path is asked for here and no file is written, yet it is "-3" because the first two
  // files exist.
  const std::wstring third = GetNewSnapshotFilePath(hiveA, time);
  // The first snapshot of a second carries no suffix: it is the folder plus the plain snapshot
  // file name.
  EXPECT_EQ(first, guard.Folder() + hiveA.GetSnapshotFileName(time));
  EXPECT_EQ(second, first + L"-2");
  EXPECT_EQ(third, first + L"-3");
  EXPECT_EQ(TempFolder::ReadFile(first), "snapshot");
  // The names of one second still sort after the ones before it, and mount as a time stamp of their own.
  EXPECT_EQ(SnapshotTimeStamp(second), L"20240131-235959-2");
}

TEST_F(SnapshotFiles, CommentsAreKeptPerSnapshotOnOneLine) {
  const std::wstring first = guard.Folder() + hiveA.GetSnapshotFileName(LocalTime(2024, 1, 31, 23, 59, 59));
  const std::wstring second = guard.Folder() + hiveA.GetSnapshotFileName(LocalTime(2024, 2, 1, 8, 0, 0));
  // A snapshot without a comment reads as "n/a", even though no snapshot file was ever written.
  EXPECT_EQ(GetSnapshotComment(first), L"n/a");

  SetSnapshotComment(first, L"before the update");
  // Setting a second comment replaces the first under the same key rather than adding another.
  SetSnapshotComment(first, L"Vor dem Update: Gr\u00fc\u00dfe");
  // A pasted comment with line breaks stays on its line and leaves the next key alone.
  SetSnapshotComment(second, L"line one\r\nline two\nline three\r[x]\r\nevil=1");
  // The folder part does not matter.
  EXPECT_EQ(GetSnapshotComment(L"C:\\elsewhere\\" + first.substr(guard.Folder().size())),
            L"Vor dem Update: Gr\u00fc\u00dfe");
  // Each of "\r\n", "\n" and "\r" becomes one space, so "[x]" cannot open a section and "evil=1"
  // cannot become a key.
  EXPECT_EQ(GetSnapshotComment(second), L"line one line two line three [x] evil=1");

  // The raw file is read to see how the comments are stored, not only what the API returns.
  const std::string file = TempFolder::ReadFile(GetSnapshotCommentsFileName());
  EXPECT_NE(file.find("[comments]"), std::string::npos);
  EXPECT_NE(file.find("Gr\xc3\xbc\xc3\x9f"
                      "e"),
            std::string::npos)
      << "stored as UTF-8";
  // The three lines are the section header and one key per snapshot; a duplicate key or a comment
  // broken over lines would raise the count.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3) << file;
}

TEST_F(SnapshotFiles, ACommentSavedInTheAnsiCodePageKeepsItsLettersWhenAnotherIsSet) {
  // Under a UTF-8 code page the single high byte below would not stand for a letter of its own,
  // and the test would prove nothing.
  ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8)) << "a code page of its own";
  wchar_t e = 0;
  // The letter is looked up through the current ANSI code page rather than written in, since it
  // differs from one code page to another.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, &e, 1), 1);
  const std::wstring first = guard.Folder() + hiveA.GetSnapshotFileName(LocalTime(2024, 1, 31, 23, 59, 59));
  const std::wstring second = guard.Folder() + hiveA.GetSnapshotFileName(LocalTime(2024, 2, 1, 8, 0, 0));
  // As an older editor saved it.
  TempFolder::WriteFile(
      GetSnapshotCommentsFileName(),
      "[comments]\r\n" + platform::WideToUtf8(first.substr(guard.Folder().size())) + "=Caf\xE9 closed\r\n");
  const std::wstring comment = std::wstring(L"Caf") + e + L" closed";
  // The byte is not valid UTF-8, so it is expected to be read through the ANSI code page.
  EXPECT_EQ(GetSnapshotComment(first), comment);
  SetSnapshotComment(second, L"later");
  // Setting another comment rewrites the whole file, and the old comment must keep its letter, not
  // come back as the raw byte or a replacement character.
  EXPECT_EQ(GetSnapshotComment(first), comment) << "rewritten with the other comment, it names the same letters";
  EXPECT_EQ(GetSnapshotComment(second), L"later");
}

TEST_F(SnapshotFiles, ManyCommentsReadAtOnceAreThoseEachSnapshotHasOnItsOwn) {
  std::vector<std::wstring> files;
  for (int day = 1; day <= 5; ++day)
    files.push_back(guard.Folder() + hiveA.GetSnapshotFileName(LocalTime(2024, 1, day, 12, 0, 0)));
  // The keys in comments.ini are the snapshot file names without their folder, in UTF-8.
  auto name = [&](size_t i) { return platform::WideToUtf8(files[i].substr(guard.Folder().size())); };
  std::string upper = name(2);
  // An upper-case copy of the third name checks that key names are matched without regard to case.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(toupper(c)); });
  // As an editor may leave it: names in another case, a name twice, and a file without one.
  TempFolder::WriteFile(GetSnapshotCommentsFileName(), "[comments]\r\n" + name(4) + "=last day\r\n" + upper +
                                                           "=written in capitals\r\n" + name(0) + "=first\r\n" +
                                                           name(0) + "=first, again\r\n[other]\r\n" + name(1) +
                                                           "=in another section\r\n");
  // The first of two duplicate keys wins, a key in another section counts as missing, and a name
  // with no key gets "n/a".
  const std::vector<std::wstring> expected = {L"first", L"n/a", L"written in capitals", L"n/a", L"last day"};
  EXPECT_EQ(GetSnapshotComments(files), expected);
  // Reading one at a time must give the same comments as reading all at once.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(GetSnapshotComment(files[i]), expected[i]) << i;
  // An empty list of files gives an empty list of comments.
  EXPECT_TRUE(GetSnapshotComments({}).empty());
}
