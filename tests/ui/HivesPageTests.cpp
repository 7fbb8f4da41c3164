// The hives page on fixture hives (a configuration folder, the user's own profile and another installation on
// the fixture drive): the list with its groups and texts, the enabling of the actions per row kind, mounting,
// unmounting, opening, saving copies and snapshots with comments, mounting snapshots and adding hive files,
// through the tool bar, the context menus and the main window's Hives menu.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/Utf8.h"
#include "platform/win/Application.h"
#include "registry/HiveLoadHelpers.h"
#include "registry/Registry.Hives.List.h"
#include "store/SnapshotComments.h"
#include "support/HiveFixtures.h"
#include "support/MenuProbe.h"
#include "support/ProgramSettings.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "ui/Korvalith.UI.FormMain.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.FrameHives.h"
#include "ui/SharedTestForm.h"

using platform::win::MenuItem;
using testsupport::AskedPrompt;
using testsupport::kFixtureDrive;
using testsupport::MakeHiveFile;
using testsupport::MountedMarker;

namespace {

// The other installation's profile hive on the fixture drive. It holds marker 3.
constexpr wchar_t kAnnaFile[] = L"M:\\Users\\anna\\NTUSER.DAT";
// The key below HKEY_USERS where the tests expect this file to be mounted.
constexpr wchar_t kAnnaKey[] = L"PE_M_anna";

// Runs the enabled item of a menu that shows the caption; fails when there is none or it is disabled.
void ClickMenuItem(MenuItem& menu, const std::wstring& caption) {
  for (const auto& item : menu.Items()) {
    // An item with the right caption that is hidden is passed over, so only the item the user
    // would see gets clicked.
    if (item->Caption() != caption || !item->Visible()) continue;
    EXPECT_TRUE(item->Enabled()) << testsupport::ScriptedPrompts::Narrow(caption);
    // A disabled item is still clicked after the failed expectation has been recorded, so the test
    // goes on and reports what follows.
    item->Click();
    return;
  }
  // Reached only when no visible item has the caption.
  ADD_FAILURE() << "no menu item " << testsupport::ScriptedPrompts::Narrow(caption);
}

// Texts of columns 0 to columns - 1 of one row, in column order.
std::vector<std::wstring> RowTexts(const platform::win::ListItem& row, int columns) {
  std::vector<std::wstring> texts;
  for (int column = 0; column < columns; ++column) texts.push_back(row.ColumnText(column));
  return texts;
}

// The hives of a temporary configuration folder (SOFTWARE), of the user's own profile folder, and of another
// installation on the fixture drive (anna's profile), as the process-wide hive list.
class HiveFixtureList : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    testsupport::TestApplication();
    // The fixture drive is emptied first, so hive files left by an earlier run cannot add rows.
    ASSERT_TRUE(testsupport::FixtureDrivePresent(kFixtureDrive)) << "the fixture drive M: is made by test.sh";
    testsupport::ClearFixtureDrive(kFixtureDrive);
    // Each hive holds its own marker (1, 2 and 3), so MountedMarker tells which file is mounted
    // below a key.
    MakeHiveFile(temp.File(L"config\\SOFTWARE"), 1);
    MakeHiveFile(temp.File(L"me\\NTUSER.DAT"), 2);
    MakeHiveFile(kAnnaFile, 3);
    // The search places point only at the temporary folders and at a ProfileList below the test's
    // own key, so FindAllHives must find exactly the three files made above.
    THiveSearchPlaces places;
    places.SystemConfigFolder = temp.Path() + L"config\\";
    places.ProfileListRoot = kHkeyCurrentUser;
    places.ProfileListPath = UserPath() + L"\\ProfileList";
    places.CurrentUserProfileFolder = temp.Path() + L"me\\";
    hives = std::make_unique<TRegistryHives>(places);
    hives->FindAllHives();
    ASSERT_EQ(hives->Count(), 3u);
    // The scope makes this list the process-wide hive list until it is reset in TearDown.
    scope = std::make_unique<TScopedHiveList>(*hives);
  }
  void TearDown() override {
    // Whatever a test mounted goes again; the hives the system keeps mounted are never touched.
    for (const auto& hive : hives->Items())
      if (!hive->InUseBySystem() && HiveKeyExists(hive->FRootKey, hive->FKeyName)) hive->Unload();
    scope.reset();
    testsupport::ClearFixtureDrive(kFixtureDrive);
    RegistryTest::TearDown();
  }
  const TRegistryHive& Hive(size_t index) const { return *hives->Items()[index]; }

  testsupport::TempFolder temp;
  testsupport::SnapshotFolderGuard snapshots;
  testsupport::ScriptedPrompts prompts;
  std::unique_ptr<TRegistryHives> hives;
  std::unique_ptr<TScopedHiveList> scope;
};

class HivesPage : public HiveFixtureList {
 protected:
  void SetUp() override {
    HiveFixtureList::SetUp();
    // A fatal failure in the fixture leaves no page, and each test body is then skipped by the
    // framework.
    if (HasFatalFailure()) return;
    page = std::make_unique<TFrameHiveList>(&testsupport::SharedTestForm());
    // Opening a location is recorded instead of performed, so the tests can check the root, path,
    // value and view that the page asks for.
    page->OnOpenLocation = [this](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                  TRegistryBitness view) {
      opened.push_back({root, keyPath, valueName, view});
    };
    page->RefreshHives();
  }
  void TearDown() override {
    page.reset();
    HiveFixtureList::TearDown();
  }
  // Items that are not hive rows give null from the cast and are skipped. The result is null when
  // no row shows the file.
  TRegistryHiveListItem* Row(const std::wstring& file) const {
    for (const auto& item : page->lvHives.Items())
      if (auto* row = dynamic_cast<TRegistryHiveListItem*>(item.get()); row && row->FHive->FFileName == file)
        return row;
    return nullptr;
  }
  TRegistryHiveListItem* Select(const std::wstring& file) {
    TRegistryHiveListItem* row = Row(file);
    EXPECT_NE(row, nullptr);
    page->lvHives.SelectItem(row);
    return row;
  }
  // What the tool bar offers.
  THiveActionState Offered() const {
    // The five hive actions are read from the tool bar buttons, and MountSnapshot from the action
    // itself.
    THiveActionState s;
    s.SaveSnapshot = page->toolbarBookmarks.ButtonEnabled(page->aSaveSnapshot);
    s.SaveHiveCopyAs = page->toolbarBookmarks.ButtonEnabled(page->aSaveHiveCopyAs);
    s.Open = page->toolbarBookmarks.ButtonEnabled(page->aOpen);
    s.Mount = page->toolbarBookmarks.ButtonEnabled(page->aMount);
    s.Unmount = page->toolbarBookmarks.ButtonEnabled(page->aUnmount);
    s.MountSnapshot = page->aMountSnapshot.Enabled();
    return s;
  }
  void OpenHivesMenu() {
    // Runs what opening the menu runs, so the items and the row's state are brought up to date
    // before a test clicks or checks them.
    ASSERT_TRUE(page->pmHives.onPopup);
    page->pmHives.onPopup();
  }

  struct Opened {
    TRootKey root;
    std::wstring keyPath, valueName;
    TRegistryBitness view;
  };
  std::unique_ptr<TFrameHiveList> page;
  std::vector<Opened> opened;
};

}  // namespace

TEST(HiveActions, EnablingPerRowKind) {
  const std::wstring sid = testsupport::CurrentUserSidText();
  struct Case {
    const char* kind;
    bool runningSystem, loaded;
    TRootKey root;
    std::wstring keyName;
    THiveActionState state;
  };
  //                 snapshot copy  open   mount  unmount mount-snapshot
  const THiveActionState inUse{true, true, true, false, false, false};
  // Each state is read in the column order given above: snapshot, copy, open, mount, unmount,
  // mount-snapshot.
  const THiveActionState notMounted{true, true, true, true, false, false};
  const THiveActionState mounted{true, true, true, false, true, false};
  // A running system's hive that is loaded counts as in use and offers neither mount nor unmount.
  // Another account or another installation offers mount when not loaded and unmount when loaded.
  const Case cases[] = {
      {"system configuration hive", true, true, kHkeyLocalMachine, L"SOFTWARE", inUse},
      {"current user below HKCU", true, true, kHkeyCurrentUser, L"", inUse},
      {"current user below HKU", true, true, kHkeyUsers, sid, inUse},
      {"default user", true, true, kHkeyUsers, L".DEFAULT", inUse},
      {"another account, not mounted", true, false, kHkeyUsers, L"S-1-5-21-1-2-3-4242", notMounted},
      {"another account, mounted", true, true, kHkeyUsers, L"S-1-5-21-1-2-3-4242", mounted},
      {"other installation, not mounted", false, false, kHkeyLocalMachine, L"PE_M_SOFTWARE", notMounted},
      {"other installation, mounted", false, true, kHkeyUsers, L"PE_M_anna", mounted},
  };
  for (const Case& c : cases) {
    // The hive is built by hand, with no file behind it, so only these four fields decide the
    // state.
    TRegistryHive hive;
    hive.FIsRunningSystem = c.runningSystem;
    hive.FLoaded = c.loaded;
    hive.FRootKey = c.root;
    hive.FKeyName = c.keyName;
    EXPECT_EQ(HiveActionState(&hive, false), c.state) << c.kind;
    THiveActionState withSnapshot = c.state;
    withSnapshot.MountSnapshot = true;
    // The second argument changes only MountSnapshot and leaves the other five flags of each case
    // as they are.
    EXPECT_EQ(HiveActionState(&hive, true), withSnapshot) << c.kind;
  }
  // With no hive, every flag is off.
  EXPECT_EQ(HiveActionState(nullptr, false), THiveActionState{});
}

TEST_F(HivesPage, ListsTheHivesInTheirGroupsWithTheirTexts) {
  const std::wstring software = temp.File(L"config\\SOFTWARE"), mine = temp.File(L"me\\NTUSER.DAT");
  EXPECT_EQ(page->lvHives.DisplayedCaptions(),
            (std::vector<std::wstring>{L"System", software, L"Users", mine, L"External", kAnnaFile}));
  struct Expected {
    std::wstring file;
    std::vector<std::wstring> texts;
    int image, keyImage;
  };
  // The columns are: file, root, key path between backslashes, mounted, and snapshot count. The
  // image numbers are list image indexes, compared as they stand.
  const Expected rows[] = {
      {software, {software, L"HKEY_LOCAL_MACHINE", L"\\SOFTWARE\\", L"True", L"0"}, 0, 7},
      {mine, {mine, L"HKEY_CURRENT_USER", L"\\", L"True", L"0"}, 0, 8},
      {kAnnaFile, {kAnnaFile, L"HKEY_USERS", L"\\PE_M_anna\\", L"False", L"0"}, 6, 8},
  };
  for (const Expected& expected : rows) {
    const TRegistryHiveListItem* row = Row(expected.file);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(RowTexts(*row, 5), expected.texts);
    EXPECT_EQ(row->ImageIndex(), expected.image);
    EXPECT_EQ(row->ColumnImage(2), expected.keyImage);
  }
  // The test's own configuration folder says nothing about the real HKLM\SOFTWARE: it counts as mounted
  // because the key exists.
  EXPECT_EQ(THiveActionState{}, Offered()) << "nothing selected, nothing offered but adding";
  EXPECT_TRUE(page->aFileMountNewHive.Enabled());
  // The snapshot list shows only for a selected hive that has snapshots.
  EXPECT_FALSE(page->lvSnapshots.Visible());
}

TEST_F(HivesPage, MountsAndUnmountsThroughTheToolBarAndTheContextMenu) {
  Select(temp.File(L"config\\SOFTWARE"));
  // The temporary SOFTWARE counts as a live system hive, so neither mount nor unmount is offered.
  EXPECT_EQ(Offered(), (THiveActionState{true, true, true, false, false, false})) << "a live hive of the system";

  TRegistryHiveListItem* anna = Select(kAnnaFile);
  EXPECT_EQ(Offered(), (THiveActionState{true, true, true, true, false, false}));
  page->toolbarBookmarks.ClickButton(page->aMount);
  // Marker 3 below kAnnaKey proves the file that was mounted is anna's.
  EXPECT_EQ(MountedMarker(HKEY_USERS, kAnnaKey), 3);
  // The row follows the mount at once: column 3 turns to True and the image index to 5.
  EXPECT_EQ(anna->ColumnText(3), L"True");
  EXPECT_EQ(anna->ImageIndex(), 5);
  EXPECT_EQ(Offered(), (THiveActionState{true, true, true, false, true, false}));

  // A right click on the row shows what the row offers.
  const HWND list = page->lvHives.Handle();
  const auto displayed = page->lvHives.DisplayedCaptions();
  // The position of anna's file among the displayed captions is used as its list view index.
  const int index = static_cast<int>(std::find(displayed.begin(), displayed.end(), kAnnaFile) - displayed.begin());
  RECT rect{};
  ASSERT_TRUE(ListView_GetItemRect(list, index, &rect, LVIR_LABEL));
  const POINT click{rect.left + 5, (rect.top + rect.bottom) / 2};
  // The button-up is posted before the button-down is sent. The list view's right-button handling
  // waits for the release, so the release must already be queued for the context menu to show.
  const testsupport::ShownMenu menu = testsupport::CaptureShownMenu([&] {
    ::PostMessageW(list, WM_RBUTTONUP, 0, MAKELPARAM(click.x, click.y));
    ::SendMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(click.x, click.y));
  });
  ASSERT_TRUE(menu.shown);
  EXPECT_EQ(menu.Captions(), (std::vector<std::wstring>{L"Open", L"-", L"Mount", L"Unmount", L"-", L"Add hive...",
                                                        L"-", L"Save snapshot", L"Save a copy as..."}));
  // The context menu offers what the tool bar offers: the mounted hive can only be unmounted.
  EXPECT_FALSE(menu.Find(L"Mount")->enabled);
  EXPECT_TRUE(menu.Find(L"Unmount")->enabled);
  OpenHivesMenu();
  ClickMenuItem(page->pmHives.Items(), L"Unmount");
  // -1 here means the key below HKEY_USERS is gone.
  EXPECT_EQ(MountedMarker(HKEY_USERS, kAnnaKey), -1);
  EXPECT_EQ(anna->ColumnText(3), L"False");
  EXPECT_EQ(anna->ImageIndex(), 6);
  // Unmounting asks nothing and reports nothing.
  EXPECT_TRUE(prompts.asked.empty());

  // Something mounted elsewhere meanwhile shows as soon as the row is looked at again.
  ASSERT_EQ(LoadHiveKey(kHkeyUsers, kAnnaKey, kAnnaFile), ERROR_SUCCESS);
  OpenHivesMenu();
  EXPECT_EQ(anna->ColumnText(3), L"True");
  EXPECT_TRUE(page->aUnmount.Enabled());
}

TEST_F(HivesPage, AHiveThatCannotBeMountedSaysWhyAndStaysUnmounted) {
  // Text in place of a hive makes the mount fail.
  testsupport::TempFolder::WriteFile(kAnnaFile, "this is no hive\r\n");
  TRegistryHiveListItem* anna = Select(kAnnaFile);
  page->aMount.Execute();
  ASSERT_EQ(prompts.asked.size(), 1u);
  // Exactly one error box, with the mounting error caption and only an OK button.
  EXPECT_EQ(prompts.asked[0].caption, kHiveMountingErrorCaption);
  EXPECT_EQ(prompts.asked[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
  EXPECT_FALSE(prompts.asked[0].text.empty());
  EXPECT_EQ(anna->ColumnText(3), L"False");
  EXPECT_FALSE(HiveKeyExists(kHkeyUsers, kAnnaKey));
  // The failure leaves the row unmounted, so Mount is still offered.
  EXPECT_TRUE(page->aMount.Enabled()) << "it can be tried again";
}

TEST_F(HivesPage, OpensAHiveAtItsMountKey) {
  Select(kAnnaFile);
  // A double click and the Open action both go through OnOpenLocation. They are recorded in that
  // order.
  page->lvHives.onDoubleClick();
  Select(temp.File(L"me\\NTUSER.DAT"));
  page->aOpen.Execute();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].root, kHkeyUsers);
  // The mount key comes between backslashes, and no value is named.
  EXPECT_EQ(opened[0].keyPath, L"\\PE_M_anna\\");
  EXPECT_EQ(opened[0].valueName, L"");
  EXPECT_EQ(opened[0].view, rbSystem);
  EXPECT_EQ(opened[1].root, kHkeyCurrentUser);
  // The user's own hive opens at the root of HKEY_CURRENT_USER, since it has no key of its own
  // there.
  EXPECT_EQ(opened[1].keyPath, L"\\");
}

TEST_F(HivesPage, SavesACopyUnderTheNameItProposes) {
  Select(kAnnaFile);
  // Mounted first, since an unmounted hive cannot be copied (see
  // AHiveThatIsNotMountedCannotBeCopied).
  page->aMount.Execute();
  const std::wstring copy = temp.File(L"copy of anna");
  prompts.fileAnswers = {copy};
  page->aSaveHiveCopyAs.Execute();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].kind, AskedPrompt::Kind::SaveFile);
  // The proposed name is the hive file's own name.
  EXPECT_EQ(prompts.asked[0].fileName, L"NTUSER.DAT");
  ASSERT_TRUE(testsupport::TempFolder::Exists(copy));
  // The copy is a hive of its own.
  TRegistryHive check;
  check.FFileName = copy;
  check.FRootKey = kHkeyUsers;
  // The process id keeps this key apart from that of another run of the tests.
  check.FKeyName = L"KorvalithCopyCheck-" + std::to_wstring(::GetCurrentProcessId());
  ASSERT_EQ(check.Load(), ERROR_SUCCESS);
  // Marker 3 shows the copy holds anna's content.
  EXPECT_EQ(MountedMarker(HKEY_USERS, check.FKeyName), 3);
  EXPECT_EQ(check.Unload(), ERROR_SUCCESS);

  // The user's own hive has no key of its own: its root is saved.
  Select(temp.File(L"me\\NTUSER.DAT"));
  prompts.fileAnswers = {temp.File(L"copy of me")};
  page->aSaveHiveCopyAs.Execute();
  EXPECT_TRUE(testsupport::TempFolder::Exists(temp.File(L"copy of me")));
  // The answer is used without any error being reported.
  EXPECT_TRUE(prompts.Errors().empty());
}

// An account that holds the backup privilege but not the restore privilege, played by a second run of this test in
// a process of its own whose token has lost the restore privilege.
constexpr wchar_t kWithoutRestoreVariable[] = L"KORVALITH_TEST_WITHOUT_RESTORE_PRIVILEGE";

TEST_F(HivesPage, CopiesAndSnapshotsNeedOnlyTheBackupPrivilege) {
  // Without the variable this is the first run. It starts the same test again in a child process
  // and passes only if the child exits with 0.
  if (::GetEnvironmentVariableW(kWithoutRestoreVariable, nullptr, 0) == 0) {
    wchar_t program[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_brief=1 --gtest_filter=" +
                               platform::Utf8ToWide(std::string(test->test_suite_name()) + "." + test->name());
    ::SetEnvironmentVariableW(kWithoutRestoreVariable, L"1");
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    // A null environment makes the child inherit this process's environment, which holds the
    // variable just set. Removing it right after keeps the parent's later tests unaffected.
    const BOOL started =
        ::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(kWithoutRestoreVariable, nullptr);
    ASSERT_TRUE(started) << "error " << ::GetLastError();
    // The child gets up to 120000 ms, that is two minutes.
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    // Starts at 1, so an exit code that cannot be read counts as a failure.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u) << "the run without the restore privilege failed";
    return;
  }
  // The run without the privilege: it is gone for the rest of this process.
  HANDLE token = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  // One privilege entry, marked as removed. A removed privilege cannot be enabled again by this
  // process.
  TOKEN_PRIVILEGES removed{1, {{{}, SE_PRIVILEGE_REMOVED}}};
  ASSERT_TRUE(::LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &removed.Privileges[0].Luid));
  ASSERT_TRUE(::AdjustTokenPrivileges(token, FALSE, &removed, sizeof(removed), nullptr, nullptr));
  ::CloseHandle(token);
  // EnableHivePrivileges failing proves that the restore privilege really is gone.
  ASSERT_NE(EnableHivePrivileges(), ERROR_SUCCESS) << "the restore privilege is gone";

  Select(temp.File(L"me\\NTUSER.DAT"));
  prompts.fileAnswers = {temp.File(L"copy of me")};
  page->aSaveHiveCopyAs.Execute();
  EXPECT_TRUE(testsupport::TempFolder::Exists(temp.File(L"copy of me")));
  // No comment is given, and a snapshot is still taken.
  prompts.inputAnswers = {std::nullopt};
  page->aSaveSnapshot.Execute();
  EXPECT_EQ(ListSnapshotFiles(*hives->FindByFileName(temp.File(L"me\\NTUSER.DAT"))).size(), 1u);
  // The message, and with it at(0), is built only when the expectation fails, that is when there
  // is an error to print.
  EXPECT_TRUE(prompts.Errors().empty()) << testsupport::ScriptedPrompts::Narrow(prompts.Errors().at(0));
  // Mounting needs the restore privilege: it is refused.
  Select(kAnnaFile);
  page->aMount.Execute();
  // Mounting fails with a single reported error, and no key is left behind.
  EXPECT_EQ(prompts.Errors().size(), 1u);
  EXPECT_FALSE(HiveKeyExists(kHkeyUsers, kAnnaKey));
}

TEST_F(HivesPage, AHiveThatIsNotMountedCannotBeCopied) {
  Select(kAnnaFile);
  prompts.fileAnswers = {temp.File(L"copy")};
  page->aSaveHiveCopyAs.Execute();
  // The copy is refused with this one error, and no file is written.
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{L"Unable to open key to create hive file."});
  EXPECT_FALSE(testsupport::TempFolder::Exists(temp.File(L"copy")));
}

TEST_F(HivesPage, TakesSnapshotsWithAndWithoutCommentAndShowsThem) {
  TRegistryHiveListItem* anna = Select(kAnnaFile);
  page->aMount.Execute();
  // The first snapshot gets a comment. The second gets none, which the list later shows as n/a.
  prompts.inputAnswers = {std::wstring(L"before the update"), std::nullopt};
  page->toolbarBookmarks.ClickButton(page->aSaveSnapshot);
  OpenHivesMenu();
  ClickMenuItem(page->pmHives.Items(), L"Save snapshot");  // at once: most likely in the same second

  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[0].kind, AskedPrompt::Kind::InputQuery);
  EXPECT_EQ(prompts.asked[0].caption, L"Snapshot comment");
  EXPECT_EQ(prompts.asked[0].title, L"Please enter a comment to describe the snapshot:");
  EXPECT_EQ(prompts.asked[0].text, L"");
  EXPECT_TRUE(prompts.Errors().empty());

  const std::vector<std::wstring> files = ListSnapshotFiles(*anna->FHive);
  // Two files, although both snapshots are probably taken in the same second. Their file names
  // must still differ.
  ASSERT_EQ(files.size(), 2u) << "the second snapshot did not replace the first";
  // Column 4 counts the hive's snapshots.
  EXPECT_EQ(anna->ColumnText(4), L"2");
  ASSERT_TRUE(page->lvSnapshots.Visible()) << "the selected hive's snapshots show at once";
  ASSERT_EQ(page->lvSnapshots.Count(), 2);
  std::vector<std::wstring> comments;
  for (const auto& item : page->lvSnapshots.Items()) {
    const auto& row = dynamic_cast<const TRegistryHiveSnapshotListItem&>(*item);
    EXPECT_EQ(row.ColumnText(0), SnapshotFileNameToDateText(row.FFileName));
    const std::wstring stamp = row.ColumnText(0);
    ASSERT_GE(stamp.size(), 19u);
    // In a 19-character stamp the separators stand at indexes 4, 7, 10, 13 and 16.
    EXPECT_EQ(stamp.substr(4, 1) + stamp.substr(7, 1) + stamp.substr(10, 1) + stamp.substr(13, 1) + stamp.substr(16, 1),
              L"-- ::")
        << "yyyy-mm-dd hh:nn:ss";
    EXPECT_EQ(row.ColumnText(1), row.FName);
    EXPECT_EQ(row.ImageIndex(), 9);
    comments.push_back(row.ColumnText(2));
  }
  // Sorted, since the order of the two rows is not fixed.
  std::sort(comments.begin(), comments.end());
  EXPECT_EQ(comments, (std::vector<std::wstring>{L"before the update", L"n/a"}));

  // Another hive has none: the snapshot list goes.
  Select(temp.File(L"me\\NTUSER.DAT"));
  EXPECT_FALSE(page->lvSnapshots.Visible());
  EXPECT_FALSE(page->splitterSnapshots.Visible());
}

TEST_F(HivesPage, AFailedSnapshotAsksNothingAndLeavesNothing) {
  TRegistryHiveListItem* anna = Select(kAnnaFile);  // not mounted: nothing to save from
  page->aSaveSnapshot.Execute();
  // An unmounted hive cannot be saved, so the snapshot fails with the same error a copy gives.
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{L"Unable to open key to create hive file."});
  // The one prompt is the error itself.
  EXPECT_EQ(prompts.asked.size(), 1u) << "no comment is asked for";
  EXPECT_TRUE(ListSnapshotFiles(*anna->FHive).empty());
  // The snapshot count stays at 0.
  EXPECT_EQ(anna->ColumnText(4), L"0");
}

TEST_F(HivesPage, MountsASnapshotBesideItsHiveOnce) {
  TRegistryHiveListItem* anna = Select(kAnnaFile);
  page->aMount.Execute();
  prompts.inputAnswers = {std::wstring(L"state 3")};
  page->aSaveSnapshot.Execute();
  // The hive changes after the snapshot; the snapshot keeps what was.
  DWORD changed = 4;
  // The live hive now holds 4, while the snapshot still holds 3.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_USERS, kAnnaKey, L"Marker", REG_DWORD, &changed, sizeof(changed)), ERROR_SUCCESS);

  ASSERT_TRUE(page->lvSnapshots.Visible());
  EXPECT_FALSE(page->aMountSnapshot.Enabled()) << "no snapshot row selected";
  // Selecting a snapshot row is what enables Mount snapshot.
  page->lvSnapshots.SelectItem(page->lvSnapshots.Item(0));
  EXPECT_TRUE(page->aMountSnapshot.Enabled());
  ASSERT_NE(page->pmSnapshots.onPopup, nullptr);
  page->pmSnapshots.onPopup();
  ClickMenuItem(page->pmSnapshots.Items(), L"Mount snapshot");

  const std::wstring snapshotFile = ListSnapshotFiles(*anna->FHive).at(0);
  // The snapshot's key is the hive's key, then "_Snap", then the stamp taken from the snapshot
  // file's name.
  const std::wstring snapshotKey = std::wstring(kAnnaKey) + L"_Snap" + SnapshotTimeStamp(snapshotFile);
  EXPECT_EQ(MountedMarker(HKEY_USERS, snapshotKey), 3);
  // The snapshot and the live hive are both mounted, each with its own marker.
  EXPECT_EQ(MountedMarker(HKEY_USERS, kAnnaKey), 4);
  const TRegistryHiveListItem* snapshotRow = Row(snapshotFile);
  ASSERT_NE(snapshotRow, nullptr);
  EXPECT_EQ(RowTexts(*snapshotRow, 4),
            (std::vector<std::wstring>{snapshotFile, L"HKEY_USERS", L"\\" + snapshotKey + L"\\", L"True"}));
  EXPECT_TRUE(snapshotRow->FHive->FIsSnapshot);
  const auto captions = page->lvHives.DisplayedCaptions();
  ASSERT_GE(captions.size(), 2u);
  // The mounted snapshot goes last, in a "Snapshots" group of its own.
  EXPECT_EQ(captions[captions.size() - 2], L"Snapshots");
  EXPECT_EQ(captions.back(), snapshotFile);

  // Mounting it again neither adds a row nor complains; after a rebuild it is still listed.
  const int rows = page->lvHives.Count();
  page->aMountSnapshot.Execute();
  // A second mount of the same snapshot adds no row and reports no error.
  EXPECT_EQ(page->lvHives.Count(), rows);
  EXPECT_TRUE(prompts.Errors().empty());
  page->RefreshHives();
  // The mounted snapshot is still listed after a rebuild.
  EXPECT_NE(Row(snapshotFile), nullptr);
  EXPECT_EQ(page->SelectedHiveRow(), Row(kAnnaFile)) << "a rebuild keeps the selected hive";
}

TEST_F(HivesPage, AddsAHiveFileAndMountsIt) {
  // A name longer than any listed key, so that the "Key" column must grow to show it.
  const std::wstring name = L"Backup of another installation.hiv";
  const std::wstring file = temp.File(L"extra\\" + name);
  MakeHiveFile(file, 9);
  // Two answers, since the second Add further down asks again and gets the same file.
  prompts.fileAnswers = {file, file};
  page->aFileMountNewHive.Execute();
  EXPECT_EQ(prompts.asked.at(0).kind, AskedPrompt::Kind::OpenFile);
  const TRegistryHiveListItem* row = Row(file);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(page->SelectedHiveRow(), row);
  // The file's own name becomes the key below HKEY_USERS.
  EXPECT_EQ(RowTexts(*row, 4), (std::vector<std::wstring>{file, L"HKEY_USERS", L"\\" + name + L"\\", L"True"}));
  // Marker 9 proves the new file is the one mounted.
  EXPECT_EQ(MountedMarker(HKEY_USERS, name), 9);
  // The columns sized to their texts show the new row whole, as a rebuild of the list would.
  const std::pair<int, int> added{page->lvHives.ColumnWidth(1), page->lvHives.ColumnWidth(2)};
  page->RefreshHives();
  // The widths after adding match those of a full rebuild, so adding sized the columns to the new
  // texts.
  EXPECT_EQ(added, std::pair(page->lvHives.ColumnWidth(1), page->lvHives.ColumnWidth(2)));
  const int rows = page->lvHives.Count();
  page->aFileMountNewHive.Execute();
  // Adding a file already listed selects its row instead of adding a second one.
  EXPECT_EQ(page->lvHives.Count(), rows) << "a listed file is selected, not listed twice";
}

TEST_F(HivesPage, AFileThatDoesNotMountIsNotListed) {
  const std::wstring file = temp.File(L"not a hive.txt");
  testsupport::TempFolder::WriteFile(file, "this is no hive");
  const int rows = page->lvHives.Count();
  prompts.fileAnswers = {file};
  page->aFileMountNewHive.Execute();
  const auto errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 1u);
  // The error must start with the quoted file name and a colon.
  EXPECT_EQ(errors[0].rfind(L"Unable to mount \"" + file + L"\":", 0), 0u)
      << testsupport::ScriptedPrompts::Narrow(errors[0]);
  EXPECT_EQ(prompts.asked.back().caption, L"Registry Hive Mounting Error");
  EXPECT_EQ(page->lvHives.Count(), rows);
  EXPECT_EQ(Row(file), nullptr);
  // The failed file is dropped from the hive list, so it does not come back at the next rebuild.
  EXPECT_FALSE(hives->ContainsFile(file)) << "nor does it stay in the hive list for the next rebuild";
  // No key is left below HKEY_USERS under the file's name.
  EXPECT_FALSE(HiveKeyExists(kHkeyUsers, L"not a hive.txt"));
}

// The page in the main window: Ctrl+H, the Hives menu, and opening a hive in a browser tab.
class HivesTab : public HiveFixtureList {
 protected:
  void TearDown() override {
    // The window is destroyed only if a test made it.
    if (form.Handle()) form.Destroy();
    HiveFixtureList::TearDown();
  }
  // Declared before the form, so the settings are made before the form and outlive it.
  testsupport::ProgramSettings settings;
  TFormKorvalith2 form;
};

TEST_F(HivesTab, CtrlHShowsTheHivesAndTheirMenu) {
  form.CreateWindowAndControls();
  form.Show();
  platform::win::Application::Instance().ProcessMessages();
  // The Hives menu shows only while the hives tab is the active page.
  EXPECT_FALSE(form.miHivesEdit->Visible());

  // Ctrl+H is taken as a shortcut. It makes the hives tab and brings it to the front.
  EXPECT_TRUE(form.IsShortCut(platform::win::ShortCut::Ctrl('H')));
  ASSERT_NE(form.FHivesTab, nullptr);
  EXPECT_EQ(form.pcMain.ActivePage(), form.FHivesTab);
  EXPECT_TRUE(form.miHivesEdit->Visible());
  TFrameHiveList& page = form.FHivesTab->Frame();
  // Three hive rows. The group captions are not counted.
  EXPECT_EQ(page.lvHives.Count(), 3);

  // The menu follows the page's actions as it opens.
  const HWND window = form.Handle();
  const testsupport::ShownMenu shown = testsupport::OpenMenuBarEntry(window, L"Hives");
  ASSERT_TRUE(shown.shown);
  EXPECT_EQ(shown.Captions(), (std::vector<std::wstring>{L"Open", L"-", L"Mount", L"Unmount", L"-", L"Add hive...",
                                                         L"-", L"Save snapshot", L"Save a copy as..."}));
  // Nothing is selected yet, so Open is off while adding a hive is still on.
  EXPECT_FALSE(shown.Find(L"Open")->enabled) << "no hive selected";
  EXPECT_TRUE(shown.Find(L"Add hive...")->enabled);

  for (const auto& item : page.lvHives.Items())
    if (auto* row = dynamic_cast<TRegistryHiveListItem*>(item.get()); row->FHive->FFileName == kAnnaFile)
      page.lvHives.SelectItem(row);
  // Opening the entry with an item caption also clicks that item.
  EXPECT_TRUE(testsupport::OpenMenuBarEntry(window, L"Hives", L"Mount").shown);
  platform::win::Application::Instance().ProcessMessages();
  EXPECT_EQ(MountedMarker(HKEY_USERS, kAnnaKey), 3);

  // Opening the hive shows its key in a browser tab of the system's view.
  const int browsers = form.CountBrowserTabs();
  // The menu reads the state again as it opens, so Mount is now off.
  EXPECT_FALSE(testsupport::OpenMenuBarEntry(window, L"Hives").Find(L"Mount")->enabled) << "mounted now";
  testsupport::OpenMenuBarEntry(window, L"Hives", L"Open");
  platform::win::Application::Instance().ProcessMessages();
  TRegistryBrowserTabSheet* browser = form.ActiveBrowserTab();
  ASSERT_NE(browser, nullptr);
  // At least as many browser tabs as before, since opening may reuse a tab rather than add one.
  EXPECT_GE(form.CountBrowserTabs(), browsers);
  EXPECT_EQ(browser->Frame().FRootKey, kHkeyUsers);
  EXPECT_EQ(browser->Frame().FKeyPath, L"\\PE_M_anna\\");
  // The Hives menu goes away once a browser tab is in front.
  EXPECT_FALSE(form.miHivesEdit->Visible());

  // Back on the hives tab, the list is built again and keeps the selected hive.
  form.aFileShowHives.Execute();
  // Going back to the hives tab rebuilds the list and keeps anna's row selected.
  EXPECT_EQ(page.SelectedHiveRow()->FHive->FFileName, kAnnaFile);
}

TEST_F(HivesTab, AHiveShownInABrowserTabCanBeUnmounted) {
  form.CreateWindowAndControls();
  form.Show();
  platform::win::Application::Instance().ProcessMessages();
  form.aFileShowHives.Execute();
  TFrameHiveList& page = form.FHivesTab->Frame();
  for (const auto& item : page.lvHives.Items())
    if (auto* row = dynamic_cast<TRegistryHiveListItem*>(item.get()); row->FHive->FFileName == kAnnaFile)
      page.lvHives.SelectItem(row);
  page.aMount.Execute();
  page.aOpen.Execute();
  platform::win::Application::Instance().ProcessMessages();
  TRegistryBrowserTabSheet* browser = form.ActiveBrowserTab();
  ASSERT_NE(browser, nullptr);
  ASSERT_EQ(browser->Frame().FKeyPath, L"\\PE_M_anna\\");

  // Someone else holding the top key keeps the hive: said so, and the tab watches its key again.
  form.aFileShowHives.Execute();
  HKEY held = nullptr;
  // An open handle on the hive's top key, held by the test, makes the unmount fail.
  ASSERT_EQ(::RegOpenKeyExW(HKEY_USERS, kAnnaKey, 0, KEY_READ, &held), ERROR_SUCCESS);
  testsupport::OpenMenuBarEntry(form.Handle(), L"Hives", L"Unmount");
  ::RegCloseKey(held);
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{L"Access denied."});
  EXPECT_EQ(MountedMarker(HKEY_USERS, kAnnaKey), 3);
  // After the failure the tab watches its key again.
  EXPECT_NE(browser->Frame().FMonitor, nullptr);
  prompts.asked.clear();

  // The tab that shows the hive's top key watches it; that must not keep the hive from going.
  testsupport::OpenMenuBarEntry(form.Handle(), L"Hives", L"Unmount");
  platform::win::Application::Instance().ProcessMessages();
  // The tab's own watch on the key does not block the unmount.
  EXPECT_TRUE(prompts.Errors().empty());
  EXPECT_EQ(MountedMarker(HKEY_USERS, kAnnaKey), -1);
  EXPECT_EQ(page.SelectedHiveRow()->ColumnText(3), L"False");
  // The tab shows the key the hive was mounted below, whose subkeys no longer include it.
  TFrameRegistryBrowser& shown = browser->Frame();
  EXPECT_EQ(shown.FRootKey, kHkeyUsers);
  // The tab has moved to the root of HKEY_USERS, the key the hive was mounted below.
  EXPECT_EQ(shown.FKeyPath, L"\\");
  platform::win::TreeNode* users = shown.RootNodeOf(kHkeyUsers);
  ASSERT_NE(users, nullptr);
  // The tree of HKEY_USERS no longer has a node for the unmounted hive.
  EXPECT_EQ(shown.FindChildNode(users, kHkeyUsers, kAnnaKey), nullptr);
}
