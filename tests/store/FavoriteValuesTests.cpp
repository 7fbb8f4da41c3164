// Favourite values: the file round trip, the letter-case rules, a save that cannot truncate the file, running copies
// changing the file at once, and files that cannot be read.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "platform/FileChangeLock.h"
#include "platform/FileIO.h"
#include "platform/Utf8.h"
#include "registry/RegistryNames.h"
#include "store/Korvalith.FavoriteValues.h"
#include "support/TempFolder.h"

using testsupport::TempFolder;

namespace {

class FavoriteValuesTest : public testsupport::TempFolderTest {
 protected:
  std::wstring File() const { return temp.File(L"favorites.lst"); }
};

TEST_F(FavoriteValuesTest, AddedItemsAreSavedAndLoadBackInOrder) {
  TFavoriteValueList list(File());
  list.Load();  // no file: stays empty
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.AddFavorite(L"HKEY_CURRENT_USER\\Software\\Example\\Start"));
  EXPECT_TRUE(list.AddFavorite(L"HKEY_LOCAL_MACHINE\\Software\\K\u00fcche\\"));  // a key's default value
  EXPECT_EQ(TempFolder::ReadFile(File()),
            "HKEY_CURRENT_USER\\Software\\Example\\Start\r\nHKEY_LOCAL_MACHINE\\Software\\K\xC3\xBC"
            "che\\\r\n");

  TFavoriteValueList loaded(File());
  loaded.Load();
  EXPECT_EQ(loaded.Items(), list.Items());
  EXPECT_TRUE(loaded.IsFavorite(L"hkey_current_user\\SOFTWARE\\example\\start"));
  EXPECT_TRUE(loaded.IsFavorite(L"HKEY_LOCAL_MACHINE\\Software\\K\u00dcCHE\\"));
  EXPECT_FALSE(loaded.IsFavorite(L"HKEY_CURRENT_USER\\Software\\Example\\Stop"));

  EXPECT_TRUE(loaded.RemoveFavorite(L"HKEY_CURRENT_USER\\SOFTWARE\\Example\\Start"));
  EXPECT_FALSE(loaded.RemoveFavorite(L"HKEY_CURRENT_USER\\Software\\Example\\Start"));
  EXPECT_EQ(TempFolder::ReadFile(File()),
            "HKEY_LOCAL_MACHINE\\Software\\K\xC3\xBC"
            "che\\\r\n");
}

TEST_F(FavoriteValuesTest, AnExistingFavouriteInAnyCaseChangesNothing) {
  TFavoriteValueList list(File());
  list.AddFavorite(L"HKEY_CURRENT_USER\\Software\\Example\\Start");
  // A time long past shows whether the file is written again.
  const SYSTEMTIME longAgo{2001, 1, 1, 1, 12, 0, 0, 0};
  FILETIME past{};
  ASSERT_TRUE(SystemTimeToFileTime(&longAgo, &past));
  const auto writtenAt = [this] {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(File().c_str(), GetFileExInfoStandard, &data));
    return std::pair(data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime);
  };
  HANDLE file = CreateFileW(File().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &past));
  CloseHandle(file);
  ASSERT_EQ(writtenAt(), std::pair(past.dwLowDateTime, past.dwHighDateTime));
  EXPECT_FALSE(list.AddFavorite(L"HKEY_CURRENT_USER\\software\\EXAMPLE\\start"));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.RemoveFavorite(L"HKEY_CURRENT_USER\\Software\\Other"));
  EXPECT_EQ(writtenAt(), std::pair(past.dwLowDateTime, past.dwHighDateTime));
  EXPECT_EQ(TempFolder::ReadFile(File()), "HKEY_CURRENT_USER\\Software\\Example\\Start\r\n");
}

TEST_F(FavoriteValuesTest, TwoRunningCopiesKeepEachOthersStickyValues) {
  TFavoriteValueList first(File()), second(File());
  first.Load();
  second.Load();
  EXPECT_TRUE(first.AddFavorite(L"A\\links"));
  EXPECT_TRUE(second.AddFavorite(L"A\\img"));
  EXPECT_EQ(TempFolder::ReadFile(File()), "A\\links\r\nA\\img\r\n");
  // A copy removes what the other added without losing what it added itself.
  EXPECT_TRUE(first.RemoveFavorite(L"A\\img"));
  EXPECT_TRUE(second.AddFavorite(L"A\\more"));
  EXPECT_EQ(TempFolder::ReadFile(File()), "A\\links\r\nA\\more\r\n");
  EXPECT_FALSE(second.AddFavorite(L"A\\LINKS")) << "the other copy's item is known before adding";
}

TEST_F(FavoriteValuesTest, AnItemWithALineBreakIsRefusedNotSplit) {
  TFavoriteValueList list(File());
  list.AddFavorite(L"A\\one");
  for (const wchar_t* item : {L"A\\two\nlines", L"A\\two\rlines", L"A\\key\r\nbreak\\value"}) {
    EXPECT_THROW(list.AddFavorite(item), EFavoriteValueException);
    EXPECT_FALSE(list.IsFavorite(item));
  }
  EXPECT_EQ(TempFolder::ReadFile(File()), "A\\one\r\n");
  TFavoriteValueList loaded(File());
  loaded.Load();
  EXPECT_EQ(loaded.Items(), std::vector<std::wstring>{L"A\\one"});
}

TEST_F(FavoriteValuesTest, LinesInTheAnsiCodePageKeepTheirLetters) {
  ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8)) << "a code page of its own";
  wchar_t e = 0;
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, &e, 1), 1);
  ASSERT_NE(e, L'\xFFFD');
  // A hand-edited file: one line as an older editor saved it, one in UTF-8.
  TempFolder::WriteFile(File(),
                        "HKEY_CURRENT_USER\\Caf\xE9\\Start\r\nHKEY_CURRENT_USER\\K\xC3\xBC"
                        "che\\Start\r\n");
  TFavoriteValueList list(File());
  list.Load();
  const std::wstring cafe = std::wstring(L"HKEY_CURRENT_USER\\Caf") + e + L"\\Start";
  EXPECT_TRUE(list.IsFavorite(cafe));
  EXPECT_TRUE(list.IsFavorite(L"HKEY_CURRENT_USER\\K\u00fcche\\Start"));
  EXPECT_TRUE(list.AddFavorite(L"HKEY_CURRENT_USER\\Other"));
  // Written back, every line is UTF-8 and names the same value.
  TFavoriteValueList loaded(File());
  loaded.Load();
  EXPECT_EQ(loaded.Items(),
            (std::vector<std::wstring>{cafe, L"HKEY_CURRENT_USER\\K\u00fcche\\Start", L"HKEY_CURRENT_USER\\Other"}));
}

TEST_F(FavoriteValuesTest, HandEditedDuplicatesBothLoadAndTheFirstIsRemoved) {
  TempFolder::WriteFile(File(), "HKCU-like\\A\nfirst\\Value\rFIRST\\VALUE\r\n");
  TFavoriteValueList list(File());
  list.Load();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf(L"First\\Value"), 1);
  EXPECT_TRUE(list.RemoveFavorite(L"First\\Value"));
  EXPECT_EQ(list.Items(), (std::vector<std::wstring>{L"HKCU-like\\A", L"FIRST\\VALUE"}));
  EXPECT_EQ(TempFolder::ReadFile(File()), "HKCU-like\\A\r\nFIRST\\VALUE\r\n");
}

TEST_F(FavoriteValuesTest, LoadReplacesTheItems) {
  TFavoriteValueList list(File());
  list.Add(L"in memory only");
  TempFolder::WriteFile(File(), "from file\r\n");
  list.Load();
  EXPECT_EQ(list.Items(), std::vector<std::wstring>{L"from file"});
  ASSERT_TRUE(DeleteFileW(File().c_str()));
  list.Load();
  EXPECT_EQ(list.Count(), 0) << "no file is no sticky values";
  EXPECT_FALSE(list.IsFavorite(L"from file"));
}

// The user deletes the file while the program runs: what it held is gone, and the next change writes only itself.
TEST_F(FavoriteValuesTest, AFileDeletedMeanwhileDoesNotComeBackWithTheNextChange) {
  TFavoriteValueList list(File());
  ASSERT_TRUE(list.AddFavorite(L"HKEY_CURRENT_USER\\A\\Old"));
  ASSERT_TRUE(DeleteFileW(File().c_str()));
  EXPECT_FALSE(list.RemoveFavorite(L"HKEY_CURRENT_USER\\A\\Old")) << "nothing is left to remove";
  EXPECT_EQ(GetFileAttributesW(File().c_str()), INVALID_FILE_ATTRIBUTES) << "nothing to write, nothing written";
  EXPECT_TRUE(list.AddFavorite(L"HKEY_CURRENT_USER\\A\\New"));
  EXPECT_EQ(TempFolder::ReadFile(File()), "HKEY_CURRENT_USER\\A\\New\r\n");
  EXPECT_EQ(list.Items(), std::vector<std::wstring>{L"HKEY_CURRENT_USER\\A\\New"});
  EXPECT_FALSE(list.IsFavorite(L"HKEY_CURRENT_USER\\A\\Old"));
}

// Another program holding the file without letting it be replaced: the change fails, says why, and the list
// shows what the file holds.
TEST_F(FavoriteValuesTest, AFailedSaveLeavesTheFileWholeAndTheListAsTheFileHoldsIt) {
  TFavoriteValueList list(File());
  list.AddFavorite(L"A\\one");
  HANDLE holder = CreateFileW(File().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const struct {
    bool (TFavoriteValueList::*change)(const std::wstring&);
    const wchar_t* item;
    const char* message;
  } cases[] = {
      {&TFavoriteValueList::AddFavorite, L"A\\two",
       "The value \"A\\two\" could not be made a sticky value. Unable to "},
      {&TFavoriteValueList::RemoveFavorite, L"A\\one",
       "The value \"A\\one\" could not be removed from the sticky values. Unable to "},
  };
  for (const auto& c : cases) {
    try {
      (list.*c.change)(c.item);
      ADD_FAILURE() << c.message << ": no error";
    } catch (const EFavoriteValueException& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
      EXPECT_NE(std::string(error.what()).find(platform::WideToUtf8(File())), std::string::npos) << error.what();
    }
  }
  CloseHandle(holder);
  EXPECT_EQ(TempFolder::ReadFile(File()), "A\\one\r\n");
  EXPECT_EQ(list.Items(), std::vector<std::wstring>{L"A\\one"});
  EXPECT_FALSE(list.IsFavorite(L"A\\two"));
}

TEST_F(FavoriteValuesTest, SaveCreatesAMissingFolder) {
  TFavoriteValueList list(temp.File(L"sub\\dir\\favorites.lst"));
  list.AddFavorite(L"X\\y");
  EXPECT_EQ(TempFolder::ReadFile(temp.File(L"sub\\dir\\favorites.lst")), "X\\y\r\n");
}

TEST_F(FavoriteValuesTest, LookUpsAgreeWithComparingEveryItem) {
  // Letters outside ASCII, some of which equal ASCII ones without regard to case on some systems (dotless i,
  // long s, Kelvin sign), mixed with plain paths and duplicates.
  const std::vector<std::wstring> items = {
      L"K\\Zwei",  L"K\\\u0131con", L"K\\Icon",  L"K\\\u017Fize", L"K\\zwei",  L"K\\\u212Aey",
      L"K\\Size",  L"K\\\u00C4pfel", L"k\\\u00E4PFEL", L"K\\Key", L"",          L"K\\ICON"};
  const std::vector<std::wstring> asked = {L"k\\zwei", L"K\\ICON",  L"k\\\u0130con", L"K\\SIZE",  L"K\\key",
                                           L"K\\\u212Aey", L"K\\\u00E4pfel", L"", L"K\\absent", L"K\\\u00C4PFEL"};
  auto expected = [](const std::vector<std::wstring>& list, const std::wstring& item) {
    for (size_t i = 0; i < list.size(); ++i)
      if (SameRegistryName(list[i], item)) return static_cast<int>(i);
    return -1;
  };
  TFavoriteValueList list(File());
  for (const std::wstring& item : items) list.Add(item);
  std::vector<std::wstring> reference = items;
  for (int step = 0; step < 3; ++step) {
    for (const std::wstring& item : asked) {
      SCOPED_TRACE(testing::Message() << "step " << step << ", item " << item.size() << " long");
      EXPECT_EQ(list.IndexOf(item), expected(reference, item));
      EXPECT_EQ(list.IsFavorite(item), expected(reference, item) != -1);
    }
    // Deleting moves the later items up; loading replaces them all.
    if (step == 0) {
      list.Delete(0);
      reference.erase(reference.begin());
    } else if (step == 1) {
      list.Save();
      TFavoriteValueList loaded(File());
      loaded.Load();
      list.Load();
      EXPECT_EQ(loaded.Items(), reference);
    }
  }
}

TEST_F(FavoriteValuesTest, AKeyIsPassedOverOnlyWhenNoItemCanBeOneOfItsValues) {
  TFavoriteValueList list(File());
  EXPECT_FALSE(list.MayHaveItemsStartingWith(L"HKEY_CURRENT_USER\\Software\\"));
  for (const wchar_t* item : {L"HKEY_CURRENT_USER\\Software\\Vendor\\Size", L"HKEY_CURRENT_USER\\Software\\Vendor\\a\\b",
                              L"HKEY_LOCAL_MACHINE\\Software\\Other\\"})
    list.Add(item);
  const struct {
    const wchar_t* prefix;
    bool may;
  } cases[] = {
      {L"HKEY_CURRENT_USER\\Software\\Vendor\\", true},
      {L"hkey_current_user\\SOFTWARE\\vendor\\", true},
      {L"HKEY_CURRENT_USER\\Software\\Vendor\\a\\", true},  // a value named "b" there, or "a\b" one key up
      {L"HKEY_LOCAL_MACHINE\\Software\\Other\\", true},       // its default value
      {L"HKEY_CURRENT_USER\\Software\\", true},                 // a value named "Vendor\Size"
      {L"HKEY_CURRENT_USER\\Software\\Vendo\\", false},
      {L"HKEY_CURRENT_USER\\Software\\Vendor\\Size\\", false},
      {L"HKEY_LOCAL_MACHINE\\Software\\Vendor\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(list.MayHaveItemsStartingWith(c.prefix), c.may) << c.prefix;

  // Deleting and loading forget what was there. Letters outside ASCII are folded as the registry folds them, so
  // items with such letters pass over keys as any other: the Kelvin sign names a key of its own beside "Key".
  list.Delete(2);
  EXPECT_FALSE(list.MayHaveItemsStartingWith(L"HKEY_LOCAL_MACHINE\\Software\\Other\\"));
  list.Add(L"HKEY_CURRENT_USER\\\u212Aey\\Value");
  list.Add(L"HKEY_CURRENT_USER\\K\u00e4se\\Value");
  const struct {
    const wchar_t* prefix;
    bool may;
  } folded[] = {
      {L"HKEY_CURRENT_USER\\\u212Aey\\", true},
      {L"HKEY_CURRENT_USER\\Key\\", false},  // the Kelvin sign folds to itself
      {L"hkey_current_user\\K\u00c4SE\\", true},
      {L"HKEY_CURRENT_USER\\Kase\\", false},
      {L"HKEY_LOCAL_MACHINE\\Software\\Vendor\\", false},  // no item there any more
      {L"hkey_current_user\\software\\vendor\\", true},
  };
  list.Save();
  TFavoriteValueList loaded(File());
  loaded.Load();
  for (const auto& c : folded) {
    EXPECT_EQ(list.MayHaveItemsStartingWith(c.prefix), c.may) << c.prefix;
    EXPECT_EQ(loaded.MayHaveItemsStartingWith(c.prefix), c.may) << "loaded: " << c.prefix;
  }
}

// Two running copies of the program (two lists of their own on two threads) adding, then removing, at the same
// time, while a third program now and then holds the file without letting it be replaced: every change that
// reported success is in the file at the end, and one that failed is neither in the file nor shown.
TEST_F(FavoriteValuesTest, CopiesChangingTheListAtOnceKeepEveryChangeThatReportedSuccess) {
  constexpr int kEach = 300;
  struct Copy {
    std::vector<std::wstring> added, addFailed, removed, removeFailed;
    std::vector<std::wstring> wrongAfterFailure;  // a failed addition shown, or a failed removal not shown
    std::vector<std::wstring> unexpected;         // an addition found present, a removal found absent
  };
  Copy copies[2];
  std::atomic<bool> done{false};
  std::thread outsider([&] {
    for (unsigned round = 0; !done; ++round) {
      HANDLE file = CreateFileW(File().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        Sleep(1 + round % 2);
        CloseHandle(file);
      }
      Sleep(10);
    }
  });
  auto run = [&](int n) {
    Copy& copy = copies[n];
    TFavoriteValueList list(File());
    try {
      list.Load();
    } catch (const EFavoriteValueException& error) {
      copy.unexpected.push_back(platform::Utf8ToWide(error.what()));
    }
    for (int i = 0; i < kEach; ++i) {
      const std::wstring item =
          L"HKEY_CURRENT_USER\\Software\\Copy" + std::to_wstring(n) + L"\\Value" + std::to_wstring(i);
      try {
        (list.AddFavorite(item) ? copy.added : copy.unexpected).push_back(item);
      } catch (const EFavoriteValueException&) {
        copy.addFailed.push_back(item);
        if (list.IsFavorite(item)) copy.wrongAfterFailure.push_back(item);
      }
    }
    for (size_t i = 0; i < copy.added.size(); i += 2) {
      const std::wstring& item = copy.added[i];
      try {
        (list.RemoveFavorite(item) ? copy.removed : copy.unexpected).push_back(item);
      } catch (const EFavoriteValueException&) {
        copy.removeFailed.push_back(item);
        if (!list.IsFavorite(item)) copy.wrongAfterFailure.push_back(item);
      }
    }
  };
  std::thread first(run, 0), second(run, 1);
  first.join();
  second.join();
  done = true;
  outsider.join();

  std::set<std::wstring> expected;
  for (const Copy& copy : copies) {
    EXPECT_EQ(copy.added.size() + copy.addFailed.size(), static_cast<size_t>(kEach));
    EXPECT_TRUE(copy.unexpected.empty()) << testing::PrintToString(copy.unexpected.size()) << " unexpected";
    EXPECT_TRUE(copy.wrongAfterFailure.empty()) << copy.wrongAfterFailure.size() << " failed changes shown as made";
    expected.insert(copy.added.begin(), copy.added.end());
    for (const std::wstring& item : copy.removed) expected.erase(item);
  }
  // Both outcomes happened, or the test has not shown what it is about.
  EXPECT_GT(copies[0].added.size() + copies[1].added.size(), 0u);
  EXPECT_GT(copies[0].addFailed.size() + copies[1].addFailed.size(), 0u) << "the outsider never held the file";

  TFavoriteValueList stored(File());
  stored.Load();
  const std::set<std::wstring> inFile(stored.Items().begin(), stored.Items().end());
  EXPECT_EQ(stored.Items().size(), inFile.size()) << "an item stored twice";
  std::vector<std::wstring> lost, kept;
  std::set_difference(expected.begin(), expected.end(), inFile.begin(), inFile.end(), std::back_inserter(lost));
  std::set_difference(inFile.begin(), inFile.end(), expected.begin(), expected.end(), std::back_inserter(kept));
  EXPECT_TRUE(lost.empty()) << lost.size() << " changes reported as made are not in the file, e.g. "
                            << (lost.empty() ? "" : platform::WideToUtf8(lost[0]));
  EXPECT_TRUE(kept.empty()) << kept.size() << " items in the file that failed or were removed, e.g. "
                            << (kept.empty() ? "" : platform::WideToUtf8(kept[0]));
}

// A copy reading the list (as every copy does when it starts) while another replaces the file after each change:
// the reader sees the old list or the new one, whole, and never makes the writer's changes fail.
TEST_F(FavoriteValuesTest, AReadingCopyNeverMakesAnotherCopysChangeFail) {
  constexpr int kChanges = 200;
  std::vector<std::wstring> order;
  for (int i = 0; i < kChanges; ++i) order.push_back(L"HKEY_CURRENT_USER\\Software\\Value" + std::to_wstring(i));
  TFavoriteValueList(File()).Save();  // an empty file to begin with
  std::atomic<bool> done{false};
  int reads = 0;
  std::vector<std::string> readFailures;
  int partialReads = 0;
  std::thread reader([&] {
    TFavoriteValueList list(File());
    while (!done) {
      try {
        list.Load();
        ++reads;
        if (!std::equal(list.Items().begin(), list.Items().end(), order.begin(),
                        order.begin() + std::min<size_t>(list.Items().size(), order.size())))
          ++partialReads;
      } catch (const EFavoriteValueException& error) {
        readFailures.push_back(error.what());
      }
    }
  });
  TFavoriteValueList writer(File());
  std::vector<std::string> writeFailures;
  for (const std::wstring& item : order) {
    try {
      writer.AddFavorite(item);
    } catch (const EFavoriteValueException& error) {
      writeFailures.push_back(error.what());
    }
  }
  done = true;
  reader.join();
  EXPECT_TRUE(writeFailures.empty()) << writeFailures.size() << " changes failed, e.g. " << writeFailures[0];
  EXPECT_TRUE(readFailures.empty()) << readFailures.size() << " reads failed, e.g. " << readFailures[0];
  EXPECT_EQ(partialReads, 0);
  EXPECT_GT(reads, 0);
  TFavoriteValueList stored(File());
  stored.Load();
  EXPECT_EQ(stored.Items(), order);
}

// The lock of a copy that holds it longer than a change waits, of one that lets go meanwhile, and of one that
// ended without letting go (the program crashed while changing the file).
TEST_F(FavoriteValuesTest, AChangeWaitsForAnotherCopysLockButNotForever) {
  enum class Holder { Busy, LetsGoSoon, Ended };
  const struct {
    Holder holder;
    bool made;
  } cases[] = {{Holder::Busy, false}, {Holder::LetsGoSoon, true}, {Holder::Ended, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.holder));
    TempFolder::WriteFile(File(), "A\\one\r\n");
    std::unique_ptr<platform::FileChangeLock> left;  // the lock of the copy that ended
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
      if (c.holder == Holder::Ended) {
        left = std::make_unique<platform::FileChangeLock>(File());
        SetEvent(taken);
        return;  // ends holding it
      }
      platform::FileChangeLock lock(File());
      SetEvent(taken);
      WaitForSingleObject(finish, c.holder == Holder::Busy ? INFINITE : 100);
    });
    WaitForSingleObject(taken, INFINITE);
    if (c.holder == Holder::Ended) other.join();
    TFavoriteValueList list(File(), 1000);
    const ULONGLONG start = GetTickCount64();
    try {
      EXPECT_TRUE(list.AddFavorite(L"A\\two"));
      EXPECT_TRUE(c.made);
    } catch (const EFavoriteValueException& error) {
      EXPECT_FALSE(c.made) << error.what();
      EXPECT_NE(std::string(error.what()).find("another copy of the program is still changing it"), std::string::npos)
          << error.what();
      EXPECT_GE(GetTickCount64() - start, 900u);
    }
    SetEvent(finish);
    if (other.joinable()) other.join();
    EXPECT_EQ(TempFolder::ReadFile(File()), c.made ? "A\\one\r\nA\\two\r\n" : "A\\one\r\n");
    EXPECT_EQ(list.IsFavorite(L"A\\two"), c.made);
    left.reset();
    CloseHandle(taken);
    CloseHandle(finish);
  }
}

std::string RandomBytes(bool withNul) {
  std::mt19937 random(20240607);
  std::string bytes(4096, '\0');
  for (char& byte : bytes) byte = static_cast<char>(withNul ? random() % 256 : 1 + random() % 255);
  return bytes;
}

// Files that hold no list of values: nothing is taken from them, the reason is given once, and nothing is ever
// written over them, neither by a change nor by a save.
TEST_F(FavoriteValuesTest, AFileThatCannotBeReadIsSaidOnceAndNeverWrittenOver) {
  const std::wstring utf16 = L"\uFEFFHKEY_CURRENT_USER\\Software\\A\r\n";
  enum class Kind { Bytes, Locked, Folder };
  const struct {
    const char* name;
    Kind kind;
    std::string bytes;
    const char* reason;  // nullptr: the system's words
  } cases[] = {
      {"zero-filled", Kind::Bytes, std::string(4096, '\0'),
       "it is not a text file: its line 1 holds bytes that are not text."},
      {"random bytes", Kind::Bytes, RandomBytes(true), "it is not a text file: its line "},
      {"random bytes without a zero", Kind::Bytes, RandomBytes(false), "it is not a text file: its line "},
      {"UTF-16 text", Kind::Bytes, std::string(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2),
       "it is not a text file: its line 1 holds bytes that are not text."},
      {"locked by another program", Kind::Locked, "HKEY_CURRENT_USER\\Software\\A\r\n", nullptr},
      {"a folder in its place", Kind::Folder, "", "it is a folder, not a file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.kind == Kind::Folder) {
      ASSERT_TRUE(CreateDirectoryW(File().c_str(), nullptr));
    } else {
      TempFolder::WriteFile(File(), c.bytes);
      if (c.kind == Kind::Locked) {
        holder = CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
      }
    }
    const std::string prefix = "The sticky values in \"" + platform::WideToUtf8(File()) + "\" could not be read: ";
    TFavoriteValueList list(File());
    try {
      list.Load();
      ADD_FAILURE() << "read";
    } catch (const EFavoriteValueException& error) {
      EXPECT_EQ(error.what(), platform::WideToUtf8(list.LoadFailure()));
    }
    const std::string failure = platform::WideToUtf8(list.LoadFailure());
    EXPECT_EQ(failure.rfind(prefix + (c.reason ? c.reason : ""), 0), 0u) << failure;
    EXPECT_GT(failure.size(), prefix.size() + 2) << failure;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(platform::WideToUtf8(list.TakeUnreportedLoadFailure()), failure);
    EXPECT_EQ(list.TakeUnreportedLoadFailure(), L"") << "said once";

    const struct {
      bool (TFavoriteValueList::*change)(const std::wstring&);
      const char* failed;
    } changes[] = {{&TFavoriteValueList::AddFavorite, "could not be made a sticky value. "},
                   {&TFavoriteValueList::RemoveFavorite, "could not be removed from the sticky values. "}};
    for (const auto& change : changes) {
      try {
        (list.*change.change)(L"HKEY_CURRENT_USER\\Software\\A");
        ADD_FAILURE() << change.failed << ": changed";
      } catch (const EFavoriteValueException& error) {
        EXPECT_EQ(std::string(error.what()),
                  std::string("The value \"HKEY_CURRENT_USER\\Software\\A\" ") + change.failed + failure);
      }
    }
    EXPECT_THROW(list.Save(), EFavoriteValueException);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.TakeUnreportedLoadFailure(), L"") << "the changes said it";

    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    if (c.kind == Kind::Folder) {
      EXPECT_TRUE(platform::DirectoryExists(File()));
      EXPECT_TRUE(RemoveDirectoryW(File().c_str())) << "the folder stayed empty";
    } else {
      EXPECT_TRUE(TempFolder::ReadFile(File()) == c.bytes) << "the file was written over";
      DeleteFileW(File().c_str());
    }
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(temp.File(L"*").c_str(), &found);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
      do entries += std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..";
      while (FindNextFileW(search, &found));
      FindClose(search);
    }
    EXPECT_EQ(entries, 0) << "nothing was left beside the file";
  }
}

// What is no list of values is told apart from what is simply no values yet, or text as the program and editors
// write it.
TEST_F(FavoriteValuesTest, AnEmptyOrMissingFileIsNoStickyValuesAndTextIsRead) {
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file
    std::vector<std::wstring> items;
  } cases[] = {
      {"no file", std::nullopt, {}},
      {"an empty file", std::string(), {}},
      {"a byte-order mark only", std::string("\xEF\xBB\xBF"), {}},
      {"empty lines", std::string("\r\n\r\n"), {L"", L""}},
      {"a value name with a control character",
       std::string("HKEY_CURRENT_USER\\A\\Bell\x07\tTab\r\n"),
       {L"HKEY_CURRENT_USER\\A\\Bell\x07\tTab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(File().c_str());
    if (c.bytes) TempFolder::WriteFile(File(), *c.bytes);
    TFavoriteValueList list(File());
    EXPECT_NO_THROW(list.Load());
    EXPECT_EQ(list.LoadFailure(), L"");
    EXPECT_EQ(list.Items(), c.items);
    EXPECT_TRUE(list.AddFavorite(L"HKEY_CURRENT_USER\\Added"));
    TFavoriteValueList loaded(File());
    EXPECT_NO_THROW(loaded.Load());
    EXPECT_EQ(loaded.Items(), list.Items());
  }
}

// A NUL would make the file no text, and every sticky value would be lost with it at the next start.
TEST_F(FavoriteValuesTest, AnItemWithANulIsRefusedAndTheFileStaysReadable) {
  TFavoriteValueList list(File());
  list.AddFavorite(L"A\\one");
  const std::wstring item(L"A\\nul\0value", 11);
  try {
    list.AddFavorite(item);
    ADD_FAILURE() << "added";
  } catch (const EFavoriteValueException& error) {
    EXPECT_NE(std::string(error.what()).find("cannot be made a sticky value: its path holds a null character"),
              std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(list.IsFavorite(item));
  TFavoriteValueList loaded(File());
  EXPECT_NO_THROW(loaded.Load());
  EXPECT_EQ(loaded.Items(), std::vector<std::wstring>{L"A\\one"});
}

}  // namespace
