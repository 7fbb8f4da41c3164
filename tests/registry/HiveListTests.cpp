// The hive list against Wine: the five searches on fixture folders, a scratch profile list and a fixture drive;
// finding hives by file and key path; mounting and unmounting hive files made with RegSaveKeyExW; snapshot names.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <thread>

#include "registry/HiveLoadHelpers.h"
#include "registry/Registry.Hives.List.h"
#include "support/HiveFixtures.h"
#include "support/RegistryFixture.h"
#include "support/TempFolder.h"

using testsupport::kFixtureDrive;
using testsupport::kUnsearchedFixtureDrive;
using testsupport::LocalTime;
using testsupport::MakeHiveFile;
using testsupport::MountedMarker;

namespace {

struct ListedHive {
  std::wstring file;
  TRootKey root;
  std::wstring keyName;
  bool runningSystem;
  bool operator==(const ListedHive&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListedHive& hive) {
  std::string file;
  for (wchar_t c : hive.file + L" " + hive.keyName) file.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out << file << " root " << hive.root << (hive.runningSystem ? " running" : "");
}

std::vector<ListedHive> Listed(const TRegistryHives& hives) {
  std::vector<ListedHive> listed;
  for (const auto& hive : hives.Items())
    listed.push_back({hive->FFileName, hive->FRootKey, hive->FKeyName, hive->FIsRunningSystem});
  return listed;
}

// A hive list whose searches look at a temporary configuration folder, a scratch profile list, a temporary
// profile folder and the fixture drives.
class HiveSearch : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_TRUE(testsupport::FixtureDrivePresent(kFixtureDrive) &&
                testsupport::FixtureDrivePresent(kUnsearchedFixtureDrive))
        << "the fixture drives M: and X: are made by test.sh";
    testsupport::ClearFixtureDrive(kFixtureDrive);
    testsupport::ClearFixtureDrive(kUnsearchedFixtureDrive);
    places.SystemConfigFolder = temp.Path() + L"config\\";
    places.ProfileListRoot = kHkeyCurrentUser;
    places.ProfileListPath = UserPath() + L"\\ProfileList";
    places.CurrentUserProfileFolder = temp.Path() + L"profiles\\me\\";
    places.SystemDrive = L'C';
  }
  void TearDown() override {
    testsupport::ClearFixtureDrive(kFixtureDrive);
    testsupport::ClearFixtureDrive(kUnsearchedFixtureDrive);
    RegistryTest::TearDown();
  }
  // The profile folder the profile list gives for an account.
  void ListProfile(const std::wstring& sid, const std::wstring& folder, DWORD type = REG_SZ) {
    WriteValue(HKEY_CURRENT_USER, UserPath() + L"\\ProfileList\\" + sid, L"ProfileImagePath", type, folder.c_str(),
               static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  }

  testsupport::TempFolder temp;
  THiveSearchPlaces places;
};

}  // namespace

TEST_F(HiveSearch, FindsEveryPlaceInOrderAndListsEachFileOnce) {
  for (const wchar_t* name : {L"SOFTWARE", L"DEFAULT", L"SYSTEM"}) MakeHiveFile(temp.File(L"config\\") + name, 1);
  MakeHiveFile(temp.File(L"profiles\\me\\NTUSER.DAT"), 2);
  const std::wstring sid = testsupport::CurrentUserSidText();
  ASSERT_FALSE(sid.empty());
  // The account enumeration finds the user running the tests; its profile path holds a variable.
  ::SetEnvironmentVariableW(L"KORVALITH_HIVE_TEST_PROFILES", (temp.Path() + L"profiles").c_str());
  ListProfile(sid, L"%KORVALITH_HIVE_TEST_PROFILES%\\me", REG_EXPAND_SZ);
  // A profile of an account that the enumeration does not report stays unlisted.
  MakeHiveFile(temp.File(L"profiles\\ghost\\NTUSER.DAT"), 3);
  ListProfile(L"S-1-5-21-1-2-3-4242", temp.Path() + L"profiles\\ghost");

  // Another installation on M: with both folder names of the system and three kinds of user folder; the
  // same installation on X: is never looked at.
  MakeHiveFile(L"M:\\Windows\\System32\\config\\SOFTWARE", 4);
  MakeHiveFile(L"M:\\WinNT\\System32\\config\\SYSTEM", 5);
  MakeHiveFile(L"M:\\Users\\anna\\NTUSER.DAT", 6);
  MakeHiveFile(L"M:\\Documents and Settings\\Bob\\NTUSER.DAT", 7);
  ::CreateDirectoryW(L"M:\\Users\\Public", nullptr);
  testsupport::TempFolder::WriteFile(L"M:\\Users\\desktop.ini", "[.ShellClassInfo]\r\n");
  MakeHiveFile(L"X:\\WINDOWS\\System32\\config\\SOFTWARE", 8);
  MakeHiveFile(L"X:\\Users\\carl\\NTUSER.DAT", 9);

  TRegistryHives hives(places);
  hives.FindAllHives();
  const std::wstring config = temp.Path() + L"config\\";
  EXPECT_EQ(Listed(hives),
            (std::vector<ListedHive>{
                {config + L"SYSTEM", kHkeyLocalMachine, L"SYSTEM", true},
                {config + L"SOFTWARE", kHkeyLocalMachine, L"SOFTWARE", true},
                // The running system's default user is mounted below HKEY_USERS.
                {config + L"DEFAULT", kHkeyUsers, L".DEFAULT", true},
                // Found through the account, so not again as the current user's own hive below HKEY_CURRENT_USER.
                {temp.Path() + L"profiles\\me\\NTUSER.DAT", kHkeyUsers, sid, true},
                {L"M:\\WINDOWS\\System32\\config\\SOFTWARE", kHkeyLocalMachine, L"PE_M_SOFTWARE", false},
                {L"M:\\WinNT\\System32\\config\\SYSTEM", kHkeyLocalMachine, L"PE_M_SYSTEM", false},
                {L"M:\\Documents and Settings\\Bob\\NTUSER.DAT", kHkeyUsers, L"PE_M_Bob", false},
                {L"M:\\Users\\anna\\NTUSER.DAT", kHkeyUsers, L"PE_M_anna", false},
            }));
  // The running system's configuration hives count as mounted without a test, user hives are tested: the
  // account's key exists below HKEY_USERS; the other installation's hives are not mounted.
  const auto& items = hives.Items();
  EXPECT_TRUE(items[1]->FLoaded);
  EXPECT_TRUE(items[3]->FLoaded);
  EXPECT_FALSE(items[4]->FLoaded);
  EXPECT_FALSE(items[7]->FLoaded);
  for (const auto& hive : items) EXPECT_FALSE(hive->FIsSnapshot);
}

TEST_F(HiveSearch, TheCurrentUsersOwnHiveIsListedBelowHkcuWhenNoAccountListedIt) {
  MakeHiveFile(temp.File(L"profiles\\me\\NTUSER.DAT"), 1);
  TRegistryHives hives(places);
  hives.FindAllHives();
  ASSERT_EQ(hives.Count(), 1u);
  const TRegistryHive& hive = *hives.Items()[0];
  EXPECT_EQ(hive.FRootKey, kHkeyCurrentUser);
  EXPECT_EQ(hive.FKeyName, L"");
  EXPECT_TRUE(hive.FLoaded) << "the root itself is always there";
  EXPECT_TRUE(hive.FIsRunningSystem);
}

TEST_F(HiveSearch, MissingPlacesAndBrokenProfileEntriesAddNothing) {
  // A profile path of the wrong type, and nothing in the configuration or profile folders.
  const DWORD number = 7;
  WriteValue(HKEY_CURRENT_USER, UserPath() + L"\\ProfileList\\" + testsupport::CurrentUserSidText(),
             L"ProfileImagePath", REG_DWORD, &number, sizeof(number));
  TRegistryHives hives(places);
  hives.FindAllHives();
  EXPECT_EQ(hives.Count(), 0u);
}

TEST(HiveList, AddHiveKeepsTheListedHiveOfAFileWhateverItsCase) {
  TRegistryHives hives(THiveSearchPlaces{});
  TRegistryHive& first = hives.AddHive(L"C:\\Hives\\SOFTWARE", kHkeyLocalMachine, L"SOFTWARE");
  TRegistryHive& again = hives.AddHive(L"c:\\hives\\software", kHkeyUsers, L"Other");
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(hives.Count(), 1u);
  EXPECT_EQ(first.FRootKey, kHkeyLocalMachine);
  EXPECT_EQ(first.FKeyName, L"SOFTWARE");
  EXPECT_TRUE(hives.ContainsFile(L"C:\\HIVES\\SOFTWARE"));
  EXPECT_EQ(hives.FindByFileName(L"C:\\Hives\\SYSTEM"), nullptr);

  // A snapshot of it is a hive of its own beside it, found again for the same file.
  TRegistryHive& snapshot = hives.AddSnapshotHive(first, L"D:\\Snapshots\\0123abcd-20240131-235959");
  EXPECT_EQ(snapshot.FRootKey, kHkeyLocalMachine);
  EXPECT_EQ(snapshot.FKeyName, L"SOFTWARE_Snap20240131-235959");
  EXPECT_TRUE(snapshot.FIsSnapshot);
  EXPECT_EQ(&hives.AddSnapshotHive(first, L"D:\\Snapshots\\0123ABCD-20240131-235959"), &snapshot);
  EXPECT_EQ(hives.Count(), 2u);
}

TEST(HiveList, FindByKeyPathNeedsTheWholeKeyName) {
  TRegistryHives hives(THiveSearchPlaces{});
  hives.AddHive(L"C:\\a\\SOFTWARE", kHkeyLocalMachine, L"SOFTWARE");
  hives.AddHive(L"C:\\a\\NTUSER.DAT", kHkeyUsers, L"S-1-5-21-7");
  hives.AddHive(L"C:\\a\\UsrClass.dat", kHkeyUsers, L"S-1-5-21-7_Classes");
  hives.AddHive(L"C:\\b\\NTUSER.DAT", kHkeyCurrentUser, L"");
  const struct {
    TRootKey root;
    const wchar_t* path;
    const wchar_t* file;  // nullptr: no hive
  } cases[] = {
      {kHkeyLocalMachine, L"SOFTWARE\\Classes", L"C:\\a\\SOFTWARE"},
      {kHkeyLocalMachine, L"SOFTWARE", L"C:\\a\\SOFTWARE"},
      {kHkeyLocalMachine, L"software\\classes", L"C:\\a\\SOFTWARE"},
      {kHkeyLocalMachine, L"\\SOFTWARE\\Classes\\", L"C:\\a\\SOFTWARE"},
      {kHkeyLocalMachine, L"SOFTWAREX\\Classes", nullptr},
      {kHkeyLocalMachine, L"SOFT", nullptr},
      {kHkeyLocalMachine, L"", nullptr},
      {kHkeyUsers, L"S-1-5-21-7\\Software", L"C:\\a\\NTUSER.DAT"},
      {kHkeyUsers, L"S-1-5-21-7_Classes\\CLSID", L"C:\\a\\UsrClass.dat"},
      {kHkeyUsers, L"S-1-5-21-77\\Software", nullptr},
      {kHkeyCurrentUser, L"Software\\Wine", L"C:\\b\\NTUSER.DAT"},
      {kHkeyCurrentUser, L"", L"C:\\b\\NTUSER.DAT"},
      {kHkeyCurrentConfig, L"System", nullptr},
  };
  for (const auto& c : cases) {
    const TRegistryHive* found = hives.FindByKeyPath(c.root, c.path);
    EXPECT_EQ(found ? found->FFileName : L"(none)", c.file ? c.file : L"(none)")
        << testing::PrintToString(std::wstring(c.path));
  }
}

TEST(HiveList, AKeyOfTheCurrentUserLiesInTheUsersHiveWhereverItIsListed) {
  const std::wstring sid = testsupport::CurrentUserSidText();
  TRegistryHives bySid(THiveSearchPlaces{});
  bySid.AddHive(L"C:\\a\\SOFTWARE", kHkeyLocalMachine, L"SOFTWARE");
  bySid.AddHive(L"C:\\a\\NTUSER.DAT", kHkeyUsers, sid);
  TRegistryHives asCurrentUser(THiveSearchPlaces{});
  asCurrentUser.AddHive(L"C:\\b\\NTUSER.DAT", kHkeyCurrentUser, L"");
  const struct {
    const TRegistryHives& hives;
    TRootKey root;
    std::wstring path;
    const wchar_t* file;  // nullptr: no hive
    TRootKey hiveRoot;
    std::wstring hivePath;
  } cases[] = {
      {bySid, kHkeyCurrentUser, L"\\Software\\Wine", L"C:\\a\\NTUSER.DAT", kHkeyUsers, sid + L"\\Software\\Wine"},
      {bySid, kHkeyCurrentUser, L"", L"C:\\a\\NTUSER.DAT", kHkeyUsers, sid},
      {bySid, kHkeyLocalMachine, L"SOFTWARE\\Wine", L"C:\\a\\SOFTWARE", kHkeyLocalMachine, L"SOFTWARE\\Wine"},
      {bySid, kHkeyClassesRoot, L"CLSID", nullptr, kHkeyClassesRoot, L"CLSID"},
      {asCurrentUser, kHkeyCurrentUser, L"Software", L"C:\\b\\NTUSER.DAT", kHkeyCurrentUser, L"Software"},
  };
  for (const auto& c : cases) {
    TRootKey hiveRoot = 0;
    std::wstring hivePath;
    const TRegistryHive* found = c.hives.FindHiveOfKey(c.root, c.path, hiveRoot, hivePath);
    EXPECT_EQ(found ? found->FFileName : L"(none)", c.file ? c.file : L"(none)") << testing::PrintToString(c.path);
    if (!found) continue;
    EXPECT_EQ(hiveRoot, c.hiveRoot) << testing::PrintToString(c.path);
    EXPECT_EQ(hivePath, c.hivePath) << testing::PrintToString(c.path);
  }
}

TEST(HiveList, SnapshotNamesAreTheDigestOfThePathAndTheLocalTime) {
  TRegistryHive hive;
  hive.FFileName = L"abc";
  EXPECT_EQ(hive.GetSnapshotFileName(LocalTime(2024, 1, 31, 23, 59, 59)),
            L"a9993e364706816aba3e25717850c26c9cd0d89d-20240131-235959");
  EXPECT_EQ(hive.GetSnapshotFileName(LocalTime(2025, 7, 4, 8, 5, 3)),
            L"a9993e364706816aba3e25717850c26c9cd0d89d-20250704-080503");
  EXPECT_EQ(hive.GetSnapshotFileMask(), L"a9993e364706816aba3e25717850c26c9cd0d89d-\?\?\?\?\?\?\?\?-\?\?\?\?\?\?*");
  // The path is hashed as UTF-8, exactly as it is written.
  hive.FFileName = L"C:\\\u00dcber\\NTUSER.DAT";
  EXPECT_EQ(hive.GetSnapshotFileName(LocalTime(2024, 1, 31, 0, 0, 0)).substr(0, 40),
            L"2d5e30cc398906fc328dc627f4c4c4f2de261252");
  EXPECT_EQ(hive.GetSnapshotFileName().size(), 56u);

  EXPECT_EQ(SnapshotTimeStamp(L"C:\\s\\0123-20240131-235959"), L"20240131-235959");
  EXPECT_EQ(SnapshotTimeStamp(L"0123-20240131-235959-2"), L"20240131-235959-2");
  EXPECT_EQ(SnapshotTimeStamp(L"C:\\with-dash\\0123-20240131"), L"20240131");
}

TEST(HiveList, OnlyHivesTheSystemKeepsMountedCountAsInUse) {
  const std::wstring sid = testsupport::CurrentUserSidText();
  const struct {
    bool runningSystem;
    TRootKey root;
    std::wstring keyName;
    bool inUse;
  } cases[] = {
      {true, kHkeyLocalMachine, L"SOFTWARE", true},
      {true, kHkeyCurrentUser, L"", true},
      {true, kHkeyUsers, L".DEFAULT", true},
      {true, kHkeyUsers, sid, true},
      {true, kHkeyUsers, L"S-1-5-21-1-2-3-4242", false},
      {false, kHkeyUsers, L"PE_M_anna", false},
      {false, kHkeyLocalMachine, L"PE_M_SOFTWARE", false},
  };
  for (const auto& c : cases) {
    TRegistryHive hive;
    hive.FIsRunningSystem = c.runningSystem;
    hive.FRootKey = c.root;
    hive.FKeyName = c.keyName;
    EXPECT_EQ(hive.InUseBySystem(), c.inUse) << testing::PrintToString(c.keyName);
  }
}

TEST(HiveList, TheProcessWideListCanBeStoodInFor) {
  TRegistryHives stand(THiveSearchPlaces{});
  {
    TScopedHiveList scope(stand);
    EXPECT_EQ(&TRegistryHives::Instance(), &stand);
  }
  EXPECT_NE(&TRegistryHives::Instance(), &stand);
  EXPECT_EQ(&TRegistryHives::Instance(), &TRegistryHives::Instance()) << "searched once, then kept";
}

namespace {

class HiveMounting : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    keyName = L"KorvalithHiveTest-" + std::to_wstring(::GetCurrentProcessId());
    hive.FFileName = temp.File(L"hive");
    hive.FRootKey = kHkeyUsers;
    hive.FKeyName = keyName;
  }
  void TearDown() override { testsupport::UnmountIfMounted(HKEY_USERS, keyName); }

  std::wstring keyName;
  TRegistryHive hive;
};

}  // namespace

TEST_F(HiveMounting, MountsAndUnmountsAHiveFile) {
  MakeHiveFile(hive.FFileName, 42);
  EXPECT_EQ(hive.Load(), ERROR_SUCCESS);
  EXPECT_TRUE(hive.FLoaded);
  EXPECT_EQ(MountedMarker(HKEY_USERS, keyName), 42);

  // Mounting it again fails and leaves it mounted.
  EXPECT_NE(hive.Load(), ERROR_SUCCESS);
  EXPECT_TRUE(hive.FLoaded);

  EXPECT_EQ(hive.Unload(), ERROR_SUCCESS);
  EXPECT_FALSE(hive.FLoaded);
  EXPECT_EQ(MountedMarker(HKEY_USERS, keyName), -1);
  // Unmounting what is not mounted gives the system's error and stays unmounted.
  EXPECT_NE(hive.Unload(), ERROR_SUCCESS);
  EXPECT_FALSE(hive.FLoaded);
}

TEST_F(HiveMounting, AHandleOnTheHiveHoldsTheUnmountOffOnlyWhileItIsOpen) {
  MakeHiveFile(hive.FFileName, 7);
  ASSERT_EQ(hive.Load(), ERROR_SUCCESS);
  // Held throughout, as by a page that still shows the hive's top key: refused, and still mounted.
  HKEY held = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_USERS, keyName.c_str(), 0, KEY_READ, &held), ERROR_SUCCESS);
  EXPECT_EQ(hive.Unload(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(hive.FLoaded);
  EXPECT_EQ(MountedMarker(HKEY_USERS, keyName), 7);
  // Let go of moments later, as by a key monitor that was just told to stop: the unmount goes through.
  std::thread closer([held] {
    ::Sleep(120);
    ::RegCloseKey(held);
  });
  EXPECT_EQ(hive.Unload(), ERROR_SUCCESS);
  closer.join();
  EXPECT_FALSE(hive.FLoaded);
  EXPECT_EQ(MountedMarker(HKEY_USERS, keyName), -1);
}

TEST_F(HiveMounting, AFailedMountNeverLooksMounted) {
  for (const char* content : {"this is no hive\r\n", ""}) {
    testsupport::TempFolder::WriteFile(hive.FFileName, content);
    EXPECT_NE(hive.Load(), ERROR_SUCCESS);
    EXPECT_FALSE(hive.FLoaded);
    EXPECT_FALSE(HiveKeyExists(kHkeyUsers, keyName)) << "no key is left behind";
  }
  hive.FFileName = temp.File(L"missing");
  EXPECT_EQ(hive.Load(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(hive.FLoaded);
}

TEST_F(HiveMounting, HivesInUseAndTheRootsThemselvesAreNeverUnmounted) {
  // Wine would take these for keys to delete.
  hive.FIsRunningSystem = true;
  hive.FRootKey = kHkeyUsers;
  hive.FKeyName = L".DEFAULT";
  EXPECT_EQ(hive.Unload(), ERROR_BUSY);
  EXPECT_TRUE(hive.FLoaded);
  EXPECT_TRUE(HiveKeyExists(kHkeyUsers, L".DEFAULT"));
  EXPECT_EQ(UnloadHiveKey(kHkeyCurrentUser, L"", L""), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(LoadHiveKey(kHkeyUsers, L"", temp.File(L"hive")), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(HiveKeyExists(kHkeyCurrentUser, L"Software"));
}
