// The main window in-process: start-up sequence, settings, tabs, commands and the close query.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>

#include "foundation/CommandLineArguments.h"
#include "platform/win/Application.h"
#include "registry/Registry.RegFile.Target.h"
#include "registry/Registry.h"
#include "store/Korvalith.ChangeLog.h"
#include "store/Korvalith.Portable.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "support/Displaced.h"
#include "support/MessagePump.h"
#include "support/MenuProbe.h"
#include "support/ProgramSettings.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "ui/Korvalith.UI.FormMain.h"
#include "ui/Korvalith.UI.FrameBookmarks.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.FrameChangeLog.h"
#include "ui/Korvalith.UI.FrameHives.h"
#include "ui/Korvalith.UI.FrameRegistrySearch.h"
#include "ui/Korvalith.UI.FrameTweaks.h"
#include "ui/ScriptedValueEditors.h"
#include "ui/SharedTestForm.h"

using namespace platform::win;
using testsupport::ProgramSettings;
using testsupport::PumpUntil;
using testsupport::ScriptedPrompts;

TEST(MainWindowRules, CommandLineLocations) {
  const struct {
    const wchar_t* argument;
    bool taken;
  } cases[] = {
      {L"HKLM\\SOFTWARE\\Vendor\\Value", true}, {L"HKEY_CURRENT_USER\\Software\\X\\Y", true},
      {L"HKXX\\a\\b", true},                     {L"hklm\\x\\y", false},
      {L"HKLM:\\x", false},                      {L"-debugconsole", false},
      {L"HKCU", false},                          {L"HKEY_", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCommandLineLocation(c.argument), c.taken) << c.argument;
}

TEST(MainWindowRules, LastUsedLines) {
  TRegistryBitness view = rb32Bit;
  TRootKey root = 0;
  std::wstring path;
  ASSERT_TRUE(ParseLastUsedLine(L"64;HKEY_LOCAL_MACHINE;\\SOFTWARE\\", view, root, path));
  EXPECT_EQ(view, rb64Bit);
  EXPECT_EQ(root, kHkeyLocalMachine);
  EXPECT_EQ(path, L"\\SOFTWARE\\");
  ASSERT_TRUE(ParseLastUsedLine(L"x;HKCU;\\A\\", view, root, path));
  EXPECT_EQ(view, rbSystem);
  EXPECT_EQ(root, kHkeyCurrentUser);
  ASSERT_TRUE(ParseLastUsedLine(L"32;NOROOT;", view, root, path));
  EXPECT_EQ(root, 0u);
  for (const wchar_t* bad : {L"", L"64;HKLM", L"64;HKLM;\\a;b\\", L"64 HKLM \\a\\"})
    EXPECT_FALSE(ParseLastUsedLine(bad, view, root, path)) << bad;
}

TEST(MainWindowRules, BrowserTabCaptions) {
  EXPECT_EQ(BrowserTabCaption(kHkeyCurrentUser, L"\\Software\\", rb32Bit), L"(32 bit) HKCU\\Software\\");
  EXPECT_EQ(BrowserTabCaption(kHkeyLocalMachine, L"SOFTWARE\\", rb64Bit), L"(64 bit) HKLM\\SOFTWARE\\");
  EXPECT_EQ(BrowserTabCaption(12345, L"\\", rbSystem), L"(system bit) 12345\\");
  EXPECT_THROW(BrowserTabCaption(kHkeyLocalMachine, L"\\", static_cast<TRegistryBitness>(7)), std::runtime_error);
}

namespace {

// The "LastUsed" lines stored in the settings key.
std::vector<std::wstring> StoredLastUsed(HKEY key) {
  wchar_t buffer[4096] = {};
  DWORD size = sizeof(buffer), type = 0;
  std::vector<std::wstring> lines;
  if (RegQueryValueExW(key, L"LastUsed", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return lines;
  for (const wchar_t* p = buffer; *p; p += wcslen(p) + 1) lines.push_back(p);
  return lines;
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::TestApplication(); }
  void TearDown() override {
    if (form.Handle()) form.Destroy();
  }
  // Creates and shows the window: the first show runs the start-up sequence.
  void Start() {
    form.CreateWindowAndControls();
    form.Show();
    Application::Instance().ProcessMessages();
  }
  std::vector<std::wstring> Captions() {
    std::vector<std::wstring> captions;
    for (const auto& page : form.pcMain.PagesList())
      if (page->TabVisible()) captions.push_back(page->Caption());
    return captions;
  }
  // The middle of a tab's place in the strip, in the page control's client coordinates.
  POINT TabCentre(const TabSheet* tab) {
    int index = 0;
    for (const auto& page : form.pcMain.PagesList()) {
      if (page.get() == tab) break;
      if (page->TabVisible()) ++index;
    }
    RECT r{};
    TabCtrl_GetItemRect(form.pcMain.Handle(), index, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // A scratch key of this process's own below HKEY_CURRENT_USER.
  static std::wstring LoopPath() {
    return L"Software\\KorvalithTests\\MainWindowLoop-" + std::to_wstring(::GetCurrentProcessId());
  }
  // A left click on a tab, as the user makes it.
  void ClickTab(const TabSheet* tab) {
    const POINT at = TabCentre(tab);
    ::SendMessageW(form.pcMain.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ::SendMessageW(form.pcMain.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    Application::Instance().ProcessMessages();
  }

  ProgramSettings settings;
  ScriptedPrompts prompts;
  TFormKorvalith2 form;
};

}  // namespace

TEST_F(MainWindow, StartsWithTheDefaultTabsAndRemembersThem) {
  Start();
  EXPECT_TRUE(form.StartupFinished());
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"Bookmarks", L"Change Log", L"(32 bit) HKCU\\SOFTWARE\\",
                                                   L"(64 bit) HKLM\\SOFTWARE\\"}));
  EXPECT_EQ(form.Text().rfind(L"Korvalith", 0), 0u);
  EXPECT_NE(form.ChangeLog(), nullptr);
  EXPECT_FALSE(form.aFileReadOnlyMode.Checked());

  // A remote tab is never remembered; local tabs are, in page order.
  EXPECT_TRUE(form.CloseQuery());
  EXPECT_EQ(StoredLastUsed(settings.Key()),
            (std::vector<std::wstring>{L"32;HKEY_CURRENT_USER;\\SOFTWARE\\", L"64;HKEY_LOCAL_MACHINE;\\SOFTWARE\\"}));
}

// What the start holds only while it builds (the program file's mapping) is given back at this moment, before the
// window and its controls are first drawn, when the working set grows most.
TEST_F(MainWindow, TellsOnceThatTheStartHasBuiltItsPageBeforeTheWindowIsFirstDrawn) {
  int calls = 0;
  bool visible = true, pageBuilt = false;
  form.CreateWindowAndControls();
  form.OnStartupBuilt = [&] {
    ++calls;
    visible = ::IsWindowVisible(form.Handle()) != FALSE;
    pageBuilt = form.ActiveBrowserTab() && form.ActiveBrowserTab()->PageBuilt();
  };
  form.Show();
  Application::Instance().ProcessMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(pageBuilt) << "told before the page shown was built";
  EXPECT_FALSE(visible) << "told after the window had become visible";
  EXPECT_TRUE(::IsWindowVisible(form.Handle()));

  form.Hide();
  form.Show();
  Application::Instance().ProcessMessages();
  EXPECT_EQ(calls, 1) << "told again on a later show";
}

TEST_F(MainWindow, TabsNotShownAtTheStartBuildTheirPagesWhenFirstShown) {
  Start();
  TRegistryBrowserTabSheet* shown = form.ActiveBrowserTab();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->PageBuilt());
  EXPECT_EQ(shown->Frame().FKeyPath, L"\\SOFTWARE\\");
  TRegistryBrowserTabSheet* waiting = form.FindBrowserTab(rb32Bit);
  EXPECT_EQ(form.CountBrowserTabs(), 2) << "the tab not shown yet is found by its view";
  for (const TKorvalithTabSheet* tab :
       std::initializer_list<const TKorvalithTabSheet*>{form.FBookmarksTab, form.FChangeLogTab, waiting}) {
    EXPECT_FALSE(tab->PageBuilt()) << tab->Caption();
    EXPECT_EQ(tab->Handle(), nullptr) << "the tab not shown has a window: " << tab->Caption();
  }
  EXPECT_EQ(form.tabManual->Handle(), nullptr) << "the manual's page has a window before it is opened";
  EXPECT_EQ(waiting->BuiltFrame(), nullptr);

  // What changes before the page exists reaches it when it is built.
  form.aFileReadOnlyMode.Execute();
  ASSERT_TRUE(form.aFileReadOnlyMode.Checked());
  testsupport::OpenMenuBarEntry(form.Handle(), L"View", L"Tab toolbars");
  Application::Instance().ProcessMessages();
  EXPECT_FALSE(waiting->PageBuilt());

  ClickTab(waiting);
  ASSERT_EQ(form.pcMain.ActivePage(), waiting);
  ASSERT_TRUE(waiting->PageBuilt());
  TFrameRegistryBrowser& page = *waiting->BuiltFrame();
  EXPECT_EQ(page.FRootKey, kHkeyCurrentUser);
  EXPECT_EQ(page.FKeyPath, L"\\SOFTWARE\\");
  EXPECT_EQ(page.FBitness, rb32Bit);
  ASSERT_NE(page.vstPath.Selected(), nullptr);
  EXPECT_EQ(page.vstPath.Selected()->Text(), L"Software");
  EXPECT_EQ(waiting->Caption(), L"(32 bit) HKCU\\SOFTWARE\\");
  EXPECT_TRUE(page.FReadOnly);
  EXPECT_FALSE(page.toolbarKeys.Visible());
  EXPECT_EQ(page.FChangeLog, form.ChangeLog());
  EXPECT_EQ(testsupport::MenuBarEntries(form.Handle()),
            (std::vector<std::wstring>{L"&File", L"Key", L"Value", L"View", L"Help"}));
  EXPECT_FALSE(page.aKeyCreate.Enabled()) << "read-only mode";

  // The page is the tab's from now on: a command that opens a location in it goes to the page itself.
  form.PageOpenLocationRequest(kHkeyCurrentUser, L"\\Software\\Wine\\", L"", rb32Bit);
  EXPECT_EQ(form.ActiveBrowserTab(), waiting);
  EXPECT_EQ(waiting->Caption(), L"(32 bit) HKCU\\Software\\Wine\\");
  EXPECT_FALSE(form.FBookmarksTab->PageBuilt());
}

TEST_F(MainWindow, ATabNeverShownKeepsItsLocationThroughCloseAndRestart) {
  const wchar_t lines[] = L"32;HKEY_CURRENT_USER;\\Software\\Wine\\\0" L"64;HKEY_LOCAL_MACHINE;\\SOFTWARE\\\0";
  RegSetValueExW(settings.Key(), L"LastUsed", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(lines), sizeof(lines));
  const std::vector<std::wstring> remembered{L"32;HKEY_CURRENT_USER;\\Software\\Wine\\",
                                             L"64;HKEY_LOCAL_MACHINE;\\SOFTWARE\\"};
  for (int start = 0; start < 2; ++start) {
    TFormKorvalith2 window;
    window.CreateWindowAndControls();
    window.Show();
    Application::Instance().ProcessMessages();
    TRegistryBrowserTabSheet* waiting = window.FindBrowserTab(rb32Bit);
    ASSERT_FALSE(waiting->PageBuilt()) << start;
    EXPECT_EQ(waiting->Caption(), L"(32 bit) HKCU\\Software\\Wine\\");
    EXPECT_TRUE(window.CloseQuery());
    EXPECT_FALSE(waiting->PageBuilt()) << "closing the window builds nothing";
    EXPECT_EQ(StoredLastUsed(settings.Key()), remembered) << start;
    window.Destroy();
  }

  // Closing the tab shown shows the one never shown so far, which then opens its location.
  Start();
  form.aCloseTab.Execute();
  TRegistryBrowserTabSheet* shown = form.ActiveBrowserTab();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->PageBuilt());
  EXPECT_EQ(shown->Frame().FKeyPath, L"\\Software\\Wine\\");
  EXPECT_EQ(form.CountBrowserTabs(), 1);
  EXPECT_TRUE(form.CloseQuery());
  EXPECT_EQ(StoredLastUsed(settings.Key()), std::vector<std::wstring>{remembered.front()});
}

TEST_F(MainWindow, OpensEveryLocationOfTheCommandLineInsteadOfTheDefaultTabs) {
  const TCommandLineArguments saved = ProgramArguments();
  // Arguments come after the program path; the first is a location like every other.
  SetProgramArguments({L"HKLM\\SOFTWARE\\Microsoft", L"-debugconsole", L"HKEY_CURRENT_USER\\Software\\Wine",
                       L"hkcu\\x\\y"});
  RegDeleteValueW(settings.Key(), L"LastUsed");
  Start();
  SetProgramArguments(saved);
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"Bookmarks", L"Change Log", L"(64 bit) HKLM\\SOFTWARE\\",
                                                   L"(64 bit) HKCU\\Software\\"}));
}

// The program was started to show a location: that tab is in front when the window appears, with its value
// selected, however many remembered tabs opened after it.
TEST_F(MainWindow, TheTabOfTheCommandLineIsInFrontAfterTheStart) {
  const TCommandLineArguments saved = ProgramArguments();
  SetProgramArguments({L"HKEY_CURRENT_USER\\Software\\Wine\\Version"});
  const wchar_t lines[] =
      L"64;HKEY_LOCAL_MACHINE;\\SOFTWARE\\\0"
      L"32;HKEY_CURRENT_USER;\\Software\\\0";
  RegSetValueExW(settings.Key(), L"LastUsed", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(lines), sizeof(lines));
  HKEY wine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine", 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                            nullptr, &wine, nullptr),
            ERROR_SUCCESS);
  const bool hadVersion = RegQueryValueExW(wine, L"Version", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  if (!hadVersion) RegSetValueExW(wine, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
  Start();
  SetProgramArguments(saved);
  if (!hadVersion) RegDeleteValueW(wine, L"Version");
  RegCloseKey(wine);
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"Bookmarks", L"Change Log", L"(64 bit) HKCU\\Software\\Wine\\",
                                                   L"(64 bit) HKLM\\SOFTWARE\\", L"(32 bit) HKCU\\Software\\"}));
  TRegistryBrowserTabSheet* shown = form.ActiveBrowserTab();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Caption(), L"(64 bit) HKCU\\Software\\Wine\\");
  ASSERT_TRUE(shown->PageBuilt());
  ASSERT_NE(shown->Frame().lvValues.Selected(), nullptr);
  EXPECT_EQ(shown->Frame().lvValues.Selected()->caption, L"Version");
}

TEST_F(MainWindow, ReopensTheRememberedTabsAndSkipsBadLines) {
  const wchar_t lines[] = L"64;HKEY_LOCAL_MACHINE;\\SOFTWARE\\\0bad line\0" L"32;HKCU;\\Software\\\0";
  RegSetValueExW(settings.Key(), L"LastUsed", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(lines), sizeof(lines));
  Start();
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"Bookmarks", L"Change Log", L"(64 bit) HKLM\\SOFTWARE\\",
                                                   L"(32 bit) HKCU\\Software\\"}));
}

TEST_F(MainWindow, AWrongTypedLastUsedDoesNotStopTheStart) {
  DWORD number = 5;
  RegSetValueExW(settings.Key(), L"LastUsed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
  Start();
  EXPECT_TRUE(form.StartupFinished());
  EXPECT_EQ(form.CountBrowserTabs(), 2);
}

TEST_F(MainWindow, AsksAboutReadOnlyModeAndRemembersTheAnswer) {
  RegDeleteValueW(settings.Key(), L"ReadOnlyMode");
  prompts.AnswerTask(101, true);
  Start();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_TRUE(form.aFileReadOnlyMode.Checked());
  bool stored = false;
  EXPECT_TRUE(TFormKorvalith2::ReadReadOnlyModeSetting(stored));
  EXPECT_TRUE(stored);
  // Switching the mode always stores it.
  form.aFileReadOnlyMode.Execute();
  EXPECT_TRUE(TFormKorvalith2::ReadReadOnlyModeSetting(stored));
  EXPECT_FALSE(stored);
}

TEST_F(MainWindow, AnUnrememberedAnswerIsNotStored) {
  RegDeleteValueW(settings.Key(), L"ReadOnlyMode");
  prompts.AnswerTask(100, false);
  Start();
  bool stored = false;
  EXPECT_FALSE(TFormKorvalith2::ReadReadOnlyModeSetting(stored));
  EXPECT_FALSE(form.aFileReadOnlyMode.Checked());
}

TEST_F(MainWindow, CloseInTheQuestionEndsWithoutTouchingTheRememberedTabs) {
  RegDeleteValueW(settings.Key(), L"ReadOnlyMode");
  const wchar_t lines[] = L"64;HKEY_LOCAL_MACHINE;\\SOFTWARE\\\0";
  RegSetValueExW(settings.Key(), L"LastUsed", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(lines), sizeof(lines));
  prompts.AnswerTask(IDCLOSE);
  form.CreateWindowAndControls();
  form.Show();
  EXPECT_FALSE(form.StartupFinished());
  EXPECT_EQ(form.CountBrowserTabs(), 0);
  EXPECT_EQ(StoredLastUsed(settings.Key()), (std::vector<std::wstring>{L"64;HKEY_LOCAL_MACHINE;\\SOFTWARE\\"}));
}

using testsupport::Displaced;

// Read-only mode is decided before anything can fail, and a change log that cannot be opened costs only its
// own page: every tab opens, every browser tab is read-only, and the user learns why nothing is recorded with
// the first command, before anything is changed (the start opens no database).
TEST_F(MainWindow, AChangeLogThatCannotBeOpenedCostsOnlyItsPage) {
  const DWORD on = 1;
  RegSetValueExW(settings.Key(), L"ReadOnlyMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
  const std::wstring file = TRegistryChangeLogDatabase::GetDatabaseFileName();
  Displaced displaced(file, Displaced::By::Folder);
  Start();
  EXPECT_TRUE(form.StartupFinished());
  EXPECT_TRUE(form.aFileReadOnlyMode.Checked());
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"Bookmarks", L"Change Log", L"(32 bit) HKCU\\SOFTWARE\\",
                                                   L"(64 bit) HKLM\\SOFTWARE\\"}));
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{});
  const std::wstring message = L"Unable to open the change log \"" + file +
                               L"\": the database file cannot be opened. The changes made in this session are not "
                               L"recorded.";

  // A browser tab opened now is read-only as well, and nothing can be imported.
  form.aNewBrowser64.Execute();
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{message});
  EXPECT_EQ(form.ChangeLog(), nullptr);
  ASSERT_NE(form.ActiveBrowserTab(), nullptr);
  EXPECT_EQ(form.ActiveBrowserTab()->Frame().FChangeLog, nullptr);
  EXPECT_FALSE(form.ActiveBrowserTab()->Frame().aKeyCreate.Enabled());
  EXPECT_FALSE(form.aFileImport.Enabled());
  // The change log's page says why it is empty.
  ASSERT_NE(form.FChangeLogTab, nullptr);
  ClickTab(form.FChangeLogTab);
  EXPECT_EQ(form.FChangeLogTab->Frame().lblUnavailable.Text(), message);
  EXPECT_EQ(form.FChangeLogTab->Frame().lvChangeLog.Count(), 0);
}

// A data folder that cannot be made costs the change log and the bookmarks their pages, and nothing more.
TEST_F(MainWindow, ADataFolderThatCannotBeMadeCostsOnlyThePagesOfItsFiles) {
  const std::wstring folder = KorvalithPortable().UserDataFolder();
  Displaced displaced(folder, Displaced::By::File);
  Start();
  ASSERT_TRUE(form.StartupFinished());
  EXPECT_EQ(form.CountBrowserTabs(), 2);
  const std::wstring cause = L"the data folder \"" + folder + L"\" cannot be created.";
  // The log's page, shown first, opens the log.
  ASSERT_NE(form.FChangeLogTab, nullptr);
  ClickTab(form.FChangeLogTab);
  EXPECT_EQ(form.ChangeLog(), nullptr);
  const std::wstring message = L"Unable to open the change log \"" + folder + L"changelog.sqlite3\": " + cause +
                               L" The changes made in this session are not recorded.";
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{message});
  EXPECT_EQ(form.FChangeLogTab->Frame().lblUnavailable.Text(), message);
  prompts.asked.clear();
  ASSERT_NE(form.FBookmarksTab, nullptr);
  ClickTab(form.FBookmarksTab);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text, L"Unable to open the bookmarks in \"" + folder + L"bookmarks.sqlite3\": " + cause);
  EXPECT_FALSE(form.FBookmarksTab->Frame().aBookmarkFolderAdd.Enabled());
}

// So does a bookmarks database that cannot be opened: the start is whole, and the page says why in plain words.
TEST_F(MainWindow, ABookmarksDatabaseThatCannotBeOpenedCostsOnlyItsPage) {
  const std::wstring file = KorvalithPortable().GetUserDataFolder() + L"bookmarks.sqlite3";
  Displaced displaced(file, Displaced::By::Folder);
  Start();
  ASSERT_TRUE(form.StartupFinished());
  EXPECT_EQ(form.CountBrowserTabs(), 2);
  EXPECT_TRUE(prompts.asked.empty());
  ASSERT_NE(form.FBookmarksTab, nullptr);
  ClickTab(form.FBookmarksTab);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].caption, L"Bookmarks");
  EXPECT_EQ(prompts.asked[0].text, L"Unable to open the bookmarks in \"" + file +
                                       L"\": the database file cannot be opened.");
  EXPECT_FALSE(form.FBookmarksTab->Frame().aBookmarkFolderAdd.Enabled());
}

TEST_F(MainWindow, HivesAndManualTabsAreHiddenNotClosed) {
  Start();
  form.ShowHivesTab();
  form.ShowHivesTab();
  ASSERT_NE(form.FHivesTab, nullptr);
  EXPECT_EQ(form.FHivesTab->PageIndex(), 0);
  const auto captions = Captions();
  EXPECT_EQ(std::count(captions.begin(), captions.end(), L"Hives"), 1);
  form.UpdateCloseTabAction();
  EXPECT_TRUE(form.aCloseTab.Enabled());
  form.aCloseTab.Execute();
  EXPECT_FALSE(form.FHivesTab->TabVisible());
  EXPECT_EQ(form.pcMain.ActivePage(), form.FBookmarksTab);
  form.UpdateCloseTabAction();
  EXPECT_FALSE(form.aCloseTab.Enabled()) << "the bookmarks tab cannot be closed";

  // Help > Manual over a browser tab: the browser's Key and Value menus go with it, so that nothing acts on a
  // key the user no longer sees.
  form.ShowTab(form.FindBrowserTab(rb64Bit));
  form.pcMainChange();
  ASSERT_EQ(testsupport::MenuBarEntries(form.Handle()).size(), 5u);
  EXPECT_EQ(form.htmlManual.Handle(), nullptr) << "the manual is read when it is first opened";
  TRegistryBrowserTabSheet* browser = form.FindBrowserTab(rb64Bit);
  ::SetFocus(browser->Frame().vstPath.Handle());
  testsupport::OpenMenuBarEntry(form.Handle(), L"Help", L"Manual");
  Application::Instance().ProcessMessages();
  EXPECT_EQ(form.pcMain.ActivePage(), form.tabManual);
  EXPECT_FALSE(::IsChild(browser->Handle(), ::GetFocus())) << "keys would act on the hidden key tree";
  ASSERT_NE(form.htmlManual.Handle(), nullptr);
  RECT manual{}, page{};
  ::GetWindowRect(form.htmlManual.Handle(), &manual);
  ::GetClientRect(form.tabManual->Handle(), &page);
  EXPECT_EQ(manual.right - manual.left, page.right) << "the manual fills its page";
  EXPECT_TRUE(::IsWindowVisible(form.htmlManual.Handle()));
  EXPECT_EQ(testsupport::MenuBarEntries(form.Handle()), (std::vector<std::wstring>{L"&File", L"View", L"Help"}));
  form.UpdateCloseTabAction();  // as opening the File menu does
  form.aCloseTab.Execute();
  EXPECT_FALSE(form.tabManual->TabVisible());

  form.ShowTweaksTab();
  form.UpdateCloseTabAction();
  EXPECT_FALSE(form.aCloseTab.Enabled()) << "the tweaks tab cannot be closed";
}

TEST_F(MainWindow, SearchTabsOutliveTheirSourceSafely) {
  Start();
  TRegistryBrowserTabSheet* source = form.FindBrowserTab(rb64Bit);
  form.BrowserSearchRequest(source->Frame(), kHkeyLocalMachine, L"\\SOFTWARE\\", rb64Bit);
  auto* search = dynamic_cast<TRegistrySearchTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(form.FindBrowserTabById(search->FSourceTab), source);

  search->SearchStarted(L"needle");
  EXPECT_EQ(form.FRunningSearches, 1);
  EXPECT_EQ(search->Caption(), L"needle");
  EXPECT_EQ(search->ImageIndex(), 4);

  form.ShowTab(source);
  form.aCloseTab.Execute();
  EXPECT_EQ(form.FindBrowserTabById(search->FSourceTab), nullptr);
  const int tabs = form.pcMain.PageCount();
  search->OpenSearchResult(kHkeyLocalMachine, L"\\SOFTWARE\\", L"", rb64Bit);
  EXPECT_EQ(form.pcMain.PageCount(), tabs) << "a result of a closed source opens nothing";

  form.ShowTab(search);
  form.aCloseTab.Execute();
  EXPECT_EQ(form.FRunningSearches, 0) << "closing a running search's tab counts it down";
}

TEST_F(MainWindow, CloseQueryAsksWhileSearchesRun) {
  Start();
  // A search below a tree without end runs until it is stopped.
  const testsupport::EndlessKeyTree loop(HKEY_CURRENT_USER, LoopPath());
  form.BrowserSearchRequest(form.FindBrowserTab(rb64Bit)->Frame(), kHkeyCurrentUser, L"\\" + LoopPath() + L"\\",
                            rb64Bit);
  auto* search = dynamic_cast<TRegistrySearchTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(search, nullptr);
  search->Frame().editSearchTerm.SetText(L"L1");
  search->Frame().bnStartSearch.Click();
  ASSERT_TRUE(search->Frame().Running());
  prompts.messageAnswers = {IDNO, IDYES};
  EXPECT_FALSE(form.CloseQuery());
  EXPECT_EQ(form.FRunningSearches, 1);
  EXPECT_TRUE(search->Frame().Running()) << "No keeps the search running";
  EXPECT_TRUE(form.CloseQuery());
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[0].text, L"Do you want to stop all searches?");
  // Yes stops them: each ends after the key it is on.
  EXPECT_TRUE(PumpUntil([&] { return form.FRunningSearches == 0; }));
  EXPECT_FALSE(search->Frame().Running());
}

TEST_F(MainWindow, ClosingASearchTabDuringItsSearch) {
  Start();
  // A search below a tree without end runs until it is stopped.
  const testsupport::EndlessKeyTree loop(HKEY_CURRENT_USER, LoopPath());
  form.BrowserSearchRequest(form.FindBrowserTab(rb64Bit)->Frame(), kHkeyCurrentUser, L"\\" + LoopPath() + L"\\",
                            rb64Bit);
  auto* search = dynamic_cast<TRegistrySearchTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->Frame().editSearchPath.Text(), L"HKEY_CURRENT_USER\\" + LoopPath() + L"\\");
  search->Frame().editSearchTerm.SetText(L"L1");
  search->Frame().bnStartSearch.Click();
  ASSERT_TRUE(PumpUntil([&] { return search->Frame().lvSearchResults.Count() > 0; }));
  ASSERT_TRUE(search->Frame().Running());
  const auto control = search->Frame().FSearchThread->Control();
  form.aCloseTab.Execute();
  EXPECT_EQ(form.FRunningSearches, 0);
  EXPECT_TRUE(control->WaitForEnd(5000)) << "the search ended with its tab";
  Application::Instance().ProcessMessages();
  EXPECT_EQ(form.FRunningSearches, 0);
}

TEST_F(MainWindow, GoToOpensTheValuePathInANewTab) {
  Start();
  prompts.inputAnswers = {std::wstring(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft"), std::nullopt,
                          std::wstring(L"nonsense")};
  const int browsers = form.CountBrowserTabs();
  form.aGoTo.Execute();
  EXPECT_EQ(form.CountBrowserTabs(), browsers + 1);
  // The last element is the value: the tab shows its key, in the process's own view.
  EXPECT_EQ(form.pcMain.ActivePage()->Caption(), L"(64 bit) HKLM\\SOFTWARE\\");
  EXPECT_EQ(form.ActiveBrowserTab()->Frame().FKeyPath, L"\\SOFTWARE\\");
  form.aGoTo.Execute();
  form.aGoTo.Execute();
  EXPECT_EQ(form.CountBrowserTabs(), browsers + 1) << "cancel and unreadable paths open nothing";
}

TEST_F(MainWindow, MenusSpeakTheProgramsTypefaceWithoutTouchingTheDesktops) {
  NONCLIENTMETRICSW before{sizeof(before)};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(before), &before, 0));
  Start();
  LOGFONTW menu{};
  ASSERT_TRUE(MenuFont());
  ASSERT_TRUE(GetObjectW(FontHandleOf(MenuFont()), sizeof(menu), &menu));
  EXPECT_STREQ(menu.lfFaceName, L"Work Sans");
  EXPECT_EQ(menu.lfHeight, before.lfMenuFont.lfHeight) << "the desktop's menu size stays";
  MENUITEMINFOW file{sizeof(file)};
  file.fMask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfoW(form.menuMain.Handle(), 0, TRUE, &file));
  EXPECT_TRUE(file.fType & MFT_OWNERDRAW);
  NONCLIENTMETRICSW after{sizeof(after)};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(after), &after, 0));
  EXPECT_STREQ(after.lfMenuFont.lfFaceName, before.lfMenuFont.lfFaceName);
}

TEST_F(MainWindow, NewRemoteBrowserOpensOnThePickedComputer) {
  Start();
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(name, &length));
  prompts.computerAnswers = {std::nullopt, std::wstring(name)};
  const int tabs = form.pcMain.PageCount();
  EXPECT_TRUE(form.aNewRemoteBrowser.Enabled());
  form.aNewRemoteBrowser.Execute();
  EXPECT_EQ(form.pcMain.PageCount(), tabs) << "a cancelled picker opens nothing";

  form.aNewRemoteBrowser.Execute();
  auto* remote = form.ActiveBrowserTab();
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(remote->IsRemote());
  EXPECT_EQ(remote->Frame().FRemoteComputer, name);
  // Under Wine the remote connection reaches this machine: both remote roots are there.
  std::vector<std::wstring> roots;
  for (const auto& root : remote->Frame().vstPath.Roots()) roots.push_back(root->Text());
  EXPECT_EQ(roots, (std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE", L"HKEY_USERS"}));
  EXPECT_TRUE(prompts.Errors().empty());
  for (const std::wstring& line : form.CollectLastUsedLines()) EXPECT_EQ(line.find(name), std::wstring::npos);
  EXPECT_FALSE(remote->Frame().FReadOnly);

  // A location handed on by another page (a bookmark, a hive, the change log) is of this computer's registry: it
  // never opens in a remote tab, even one of the same view that comes first.
  std::vector<TRegistryBrowserTabSheet*> localOfItsView;
  for (const auto& page : form.pcMain.PagesList())
    if (auto* tab = dynamic_cast<TRegistryBrowserTabSheet*>(page.get());
        tab && !tab->IsRemote() && tab->View() == remote->View())
      localOfItsView.push_back(tab);
  for (TRegistryBrowserTabSheet* tab : localOfItsView) {
    form.ShowTab(tab);
    form.aCloseTab.Execute();
  }
  const TRegistryBitness view = remote->View();
  form.PageOpenLocationRequest(kHkeyCurrentUser, L"\\Software\\Wine\\", L"", view);
  TRegistryBrowserTabSheet* opened = form.ActiveBrowserTab();
  ASSERT_NE(opened, nullptr);
  EXPECT_FALSE(opened->IsRemote());
  EXPECT_EQ(opened->Caption(), BrowserTabCaption(kHkeyCurrentUser, L"\\Software\\Wine\\", view));
  EXPECT_EQ(remote->Frame().FKeyPath, L"") << "the remote tab shows what it showed";
  EXPECT_EQ(remote->Caption().find(L"Wine"), std::wstring::npos);

  // Opened while read-only mode is on, a remote tab writes nothing either.
  form.aFileReadOnlyMode.Execute();
  prompts.computerAnswers = {std::wstring(name)};
  form.aNewRemoteBrowser.Execute();
  EXPECT_TRUE(form.ActiveBrowserTab()->Frame().FReadOnly);
}

// The menus as the user opens them: the bar shows the page menus of the active tab only, each drops down at
// the first click with the page's actions and their enabling, and none shows empty.
TEST_F(MainWindow, TheMenuBarFollowsTheActiveTabAndItsMenusDropDownAtTheFirstClick) {
  using testsupport::OpenMenuBarEntry;
  Start();
  TRegistryBrowserTabSheet* browser = form.ActiveBrowserTab();
  ASSERT_NE(browser, nullptr);
  const HWND window = form.Handle();
  EXPECT_EQ(testsupport::MenuBarEntries(window), (std::vector<std::wstring>{L"&File", L"Key", L"Value", L"View", L"Help"}));

  const testsupport::ShownMenu key = OpenMenuBarEntry(window, L"Key");
  ASSERT_TRUE(key.shown) << "the first click drops the menu down";
  EXPECT_EQ(key.Captions(), (std::vector<std::wstring>{L"Add key...", L"Rename key...", L"Duplicate key...",
                                                       L"Delete key...", L"-", L"Find in key...",
                                                       L"Compare to snapshot...", L"Export key...", L"Permissions...",
                                                       L"-", L"Copy key path to clipboard"}));
  // The tab shows a key (HKLM\SOFTWARE\): every key command applies.
  for (const auto& item : key.items) EXPECT_TRUE(item.separator || item.enabled) << ScriptedPrompts::Narrow(item.text);

  const testsupport::ShownMenu value = OpenMenuBarEntry(window, L"Value");
  ASSERT_TRUE(value.shown);
  EXPECT_EQ(value.Captions(),
            (std::vector<std::wstring>{L"Add as sticky value", L"Remove sticky value", L"Add bookmark...", L"-", L"Add string...",
                                       L"Add expanded string...", L"Add multi-line string...",
                                       L"Add integer (32 bit)...", L"Add integer (64 bit)...", L"-", L"Modify value...",
                                       L"Rename value...", L"Duplicate value...", L"Delete value...", L"-",
                                       L"Export value..."}));
  // No value is selected: only the add commands apply.
  for (const auto& item : value.items) {
    if (item.separator) continue;
    EXPECT_EQ(item.enabled, item.text.rfind(L"Add ", 0) == 0 && item.text != L"Add as sticky value" &&
                                item.text != L"Add bookmark...")
        << ScriptedPrompts::Narrow(item.text);
  }

  // Read-only mode, chosen from the File menu, disables what writes.
  const testsupport::ShownMenu file = OpenMenuBarEntry(window, L"&File", L"Read-only mode");
  ASSERT_TRUE(file.shown);
  EXPECT_NE(file.Find(L"Export key..."), nullptr);
  EXPECT_NE(file.Find(L"Go to..."), nullptr);
  EXPECT_TRUE(file.Find(L"Close tab")->enabled);
  Application::Instance().ProcessMessages();
  EXPECT_TRUE(form.aFileReadOnlyMode.Checked());
  const testsupport::ShownMenu readOnlyKey = OpenMenuBarEntry(window, L"Key");
  for (const auto& item : readOnlyKey.items) {
    const bool writes = item.text.find(L" key...") != std::wstring::npos && item.text != L"Find in key..." &&
                        item.text != L"Export key...";
    if (item.separator) continue;
    EXPECT_EQ(item.enabled, !writes) << ScriptedPrompts::Narrow(item.text);
  }
  EXPECT_TRUE(OpenMenuBarEntry(window, L"&File").Find(L"Read-only mode")->checked);

  // Another kind of tab: its own menus only, and none that would be empty.
  const std::pair<platform::win::TabSheet*, std::vector<std::wstring>> others[] = {
      {form.FChangeLogTab, {L"&File", L"View", L"Help"}},
      {form.FBookmarksTab, {L"&File", L"Bookmarks", L"View", L"Help"}}};
  for (const auto& [tab, bar] : others) {
    form.ShowTab(tab);
    form.pcMainChange();
    EXPECT_EQ(testsupport::MenuBarEntries(window), bar);
    const testsupport::ShownMenu other = OpenMenuBarEntry(window, L"&File");
    EXPECT_EQ(other.Find(L"Export key..."), nullptr);
    EXPECT_NE(other.Find(L"Go to (in new tab)..."), nullptr);
    EXPECT_FALSE(other.Find(L"Close tab")->enabled);
  }
  const testsupport::ShownMenu bookmarks = OpenMenuBarEntry(window, L"Bookmarks");
  ASSERT_TRUE(bookmarks.shown);
  EXPECT_EQ(bookmarks.Captions().front(), form.FBookmarksTab->Frame().aBookmarkOpen.Caption());
  // The hives page offers its actions: its menu is there, and drops down with them.
  form.aFileShowHives.Execute();
  EXPECT_EQ(testsupport::MenuBarEntries(window),
            (std::vector<std::wstring>{L"&File", L"Hives", L"View", L"Help"}));
  const testsupport::ShownMenu hives = OpenMenuBarEntry(window, L"Hives");
  ASSERT_TRUE(hives.shown);
  EXPECT_EQ(hives.Captions().front(), form.FHivesTab->Frame().aOpen.Caption());
  EXPECT_TRUE(OpenMenuBarEntry(window, L"&File").Find(L"Close tab")->enabled);

  // Back on the browser tab its menus return with its actions.
  form.ShowTab(browser);
  form.pcMainChange();
  EXPECT_EQ(OpenMenuBarEntry(window, L"Key").items.size(), 11u);
}

TEST_F(MainWindow, TabToolbarsAndTheTabsPopupMenu) {
  Start();
  TFrameRegistryBrowser& page = form.ActiveBrowserTab()->Frame();
  // The buttons' short captions; the actions keep their menu captions.
  const std::pair<platform::win::Action*, const wchar_t*> keyButtons[] = {
      {&page.aKeyCreate, L"Add"}, {&page.aKeyRename, L"Rename"}, {&page.aKeySearch, L"Find"},
      {&page.aKeyCompareSnapshot, L"Compare"}};
  for (const auto& [action, caption] : keyButtons) EXPECT_EQ(page.toolbarKeys.ButtonCaption(*action), caption);
  EXPECT_EQ(page.toolbarValues.ButtonCaption(page.aValueSaveBookmark), L"Add bookmark");
  EXPECT_EQ(page.toolbarValues.ButtonCaption(page.aValueModify), L"Modify");
  EXPECT_EQ(page.aKeyCreate.Caption(), L"Add key...");
  EXPECT_FALSE(page.toolbarValues.ButtonEnabled(page.aValueSaveBookmark)) << "no value is selected";

  // View > "Tab toolbars", chosen from the menu, hides them.
  testsupport::OpenMenuBarEntry(form.Handle(), L"View", L"Tab toolbars");
  Application::Instance().ProcessMessages();
  EXPECT_FALSE(page.toolbarKeys.Visible());
  EXPECT_FALSE(page.toolbarValues.Visible());

  // The tabs' popup menu, opened by a right click on a tab, offers Close tab for that tab: the tab clicked
  // becomes the active one, which Close tab closes.
  const auto popupOn = [&](platform::win::TabSheet* tab) {
    POINT p = TabCentre(tab);
    ::ClientToScreen(form.pcMain.Handle(), &p);
    return testsupport::CaptureShownMenu([&] {
      ::SendMessageW(form.pcMain.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form.pcMain.Handle()),
                     MAKELPARAM(p.x, p.y));
    });
  };
  TRegistryBrowserTabSheet* active = form.ActiveBrowserTab();
  TRegistryBrowserTabSheet* other = nullptr;
  for (const auto& page : form.pcMain.PagesList())
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(page.get()); browser && browser != active) other = browser;
  ASSERT_NE(other, nullptr);
  const std::wstring otherCaption = other->Caption();

  testsupport::ShownMenu tabs = popupOn(form.FChangeLogTab);
  ASSERT_TRUE(tabs.shown);
  EXPECT_EQ(tabs.Captions(), std::vector<std::wstring>{L"Close tab"});
  EXPECT_EQ(form.pcMain.ActivePage(), form.FChangeLogTab);
  EXPECT_FALSE(tabs.items[0].enabled) << "the change-log tab cannot be closed";
  EXPECT_EQ(testsupport::MenuBarEntries(form.Handle()), (std::vector<std::wstring>{L"&File", L"View", L"Help"}));

  tabs = popupOn(other);
  ASSERT_TRUE(tabs.shown);
  EXPECT_EQ(form.pcMain.ActivePage(), other);
  EXPECT_TRUE(tabs.items[0].enabled);
  form.aCloseTab.Execute();
  const auto captions = Captions();
  EXPECT_EQ(std::count(captions.begin(), captions.end(), otherCaption), 0) << "the tab clicked is closed";
  EXPECT_NE(std::find(captions.begin(), captions.end(), active->Caption()), captions.end())
      << "the tab that was active stays";
}

class MainWindowImport : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    testsupport::RegistryTest::SetUp();
    testsupport::TestApplication();
  }
  void TearDown() override {
    if (form.Handle()) form.Destroy();
    testsupport::RegistryTest::TearDown();
  }
  ProgramSettings settings;
  ScriptedPrompts prompts;
  TFormKorvalith2 form;
  testsupport::TempFolder temp;
};

TEST_F(MainWindowImport, ImportsSilentlyShowsWhatChangedAndTellsWhyAFileFails) {
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\Gone");
  form.CreateWindowAndControls();
  form.Show();
  // A tab showing the scratch key, its children loaded.
  TRegistryBrowserTabSheet* tab =
      form.OpenBrowserTab(kHkeyCurrentUser, L"\\" + UserPath() + L"\\", L"", rb64Bit, false, false, nullptr);
  platform::win::TreeNode* shown = tab->Frame().vstPath.Selected();
  ASSERT_NE(shown, nullptr);
  shown->Expand();
  EXPECT_EQ(testsupport::ChildNames(*shown), std::vector<std::wstring>{L"Gone"});

  const std::string key = "HKEY_CURRENT_USER\\" + std::string(UserPath().begin(), UserPath().end());
  const std::string file = "REGEDIT4\r\n\r\n[" + key + "\\Imported]\r\n\"Name\"=\"Value\"\r\n\r\n[-" + key + "\\Gone]\r\n";
  testsupport::TempFolder::WriteFile(temp.File(L"in.reg"), file);
  testsupport::TempFolder::WriteFile(temp.File(L"bad.reg"), "REGEDIT4\r\n\r\n\"Orphan\"=\"x\"\r\n");
  testsupport::TempFolder::WriteFile(temp.File(L"text.reg"), "just some text\r\n");
  prompts.fileAnswers = {temp.File(L"in.reg"), temp.File(L"bad.reg"), temp.File(L"text.reg")};
  form.aFileImport.Execute();
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\Imported", L"Name"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Gone"));
  EXPECT_EQ(prompts.asked.size(), 1u) << "the file dialog, and no box on success";
  // The tab shows what the file added and no longer what it deleted.
  shown = tab->Frame().vstPath.Selected();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(KeyNodeData(shown)->KeyName, UserPath().substr(UserPath().rfind(L'\\') + 1));
  EXPECT_EQ(testsupport::ChildNames(*shown), std::vector<std::wstring>{L"Imported"});

  form.aFileImport.Execute();
  form.aFileImport.Execute();
  const auto errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 2u) << "the reader's error is shown";
  EXPECT_EQ(errors[1].rfind(L"The file \"" + temp.File(L"text.reg") + L"\" is not a registry file", 0), 0u)
      << ScriptedPrompts::Narrow(errors[1]);

  // Read-only mode imports nothing: the command is not offered.
  form.aFileReadOnlyMode.Execute();
  EXPECT_FALSE(form.aFileImport.Enabled());
  prompts.asked.clear();
  form.aFileImport.Execute();
  EXPECT_TRUE(prompts.asked.empty());
  form.aFileReadOnlyMode.Execute();
  EXPECT_TRUE(form.aFileImport.Enabled());
}

namespace {

// Stands for the registry in an import: records on which thread each key is opened, and holds the third key
// until the window's status bar names it, as a slow registry would keep the import at that key.
class HeldImportTarget : public TRegistryFileTarget {
 public:
  explicit HeldImportTarget(HWND window) : window_(window) {}
  bool OpenKey(TRootKey root, const std::wstring& keyPath) override {
    threads.push_back(GetCurrentThreadId());
    opened.push_back(RootKeyToLongName(root) + keyPath);
    if (opened.size() == 3) statusWhileHeld = StatusOnceItNames(opened.back());
    return true;
  }
  void CloseKey() override {}
  void DeleteKey(TRootKey, const std::wstring&) override {}
  void WriteString(const std::wstring& name, const std::wstring&) override { written.push_back(name); }
  void WriteDWord(const std::wstring& name, std::uint32_t) override { written.push_back(name); }
  void WriteRaw(const std::wstring& name, const std::vector<std::uint8_t>&, std::uint32_t) override {
    written.push_back(name);
  }
  void DeleteValue(const std::wstring&) override {}

  std::vector<DWORD> threads;
  std::vector<std::wstring> opened, written;
  std::wstring statusWhileHeld;

 private:
  // The status bar's text once it names the key, or what it said when a few seconds have passed.
  std::wstring StatusOnceItNames(const std::wstring& key) const {
    std::wstring text;
    for (int i = 0; i < 500; ++i) {
      if (const HWND bar = FindWindowExW(window_, nullptr, STATUSCLASSNAMEW, nullptr); bar && IsWindowVisible(bar)) {
        wchar_t buffer[512] = {};
        SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buffer));
        text = buffer;
        if (text.find(key) != std::wstring::npos) break;
      }
      Sleep(10);
    }
    return text;
  }
  HWND window_;
};

}  // namespace

// A large file is written on a thread of its own: the window keeps answering and its status bar names the key
// being written; afterwards the bar goes again.
TEST_F(MainWindowImport, ALongImportWritesOnAThreadOfItsOwnAndSaysWhichKeyItWrites) {
  form.CreateWindowAndControls();
  form.Show();
  HeldImportTarget target(form.Handle());
  form.FImportTarget = &target;
  std::string file = "REGEDIT4\r\n\r\n";
  for (int key = 1; key <= 5; ++key)
    file += "[HKEY_CURRENT_USER\\Import\\K" + std::to_string(key) + "]\r\n\"v\"=\"x\"\r\n\r\n";
  testsupport::TempFolder::WriteFile(temp.File(L"five.reg"), file);
  prompts.fileAnswers = {temp.File(L"five.reg")};
  form.aFileImport.Execute();

  EXPECT_EQ(target.statusWhileHeld, L"Writing key 3 of 5: HKEY_CURRENT_USER\\Import\\K3");
  ASSERT_EQ(target.threads.size(), 5u);
  EXPECT_NE(target.threads[0], GetCurrentThreadId());
  EXPECT_EQ(target.written.size(), 5u);
  EXPECT_TRUE(prompts.Errors().empty());
  ASSERT_NE(form.sbImport.Handle(), nullptr);
  EXPECT_FALSE(IsWindowVisible(form.sbImport.Handle()));
}

// The error box of a file with a long bad line keeps the line number and the reason in view: it quotes the
// line's start only.
TEST_F(MainWindowImport, TheErrorBoxOfALongBadLineQuotesItsStartOnly) {
  form.CreateWindowAndControls();
  form.Show();
  std::string line = "\"v\"=hex:";
  for (int i = 0; i < 50000; ++i) line += "00,";
  testsupport::TempFolder::WriteFile(temp.File(L"long.reg"),
                                     "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Import]\r\n" + line + "zz\r\n");
  prompts.fileAnswers = {temp.File(L"long.reg")};
  form.aFileImport.Execute();
  const auto errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], L"Line 4 of \"" + temp.File(L"long.reg") + L"\": Invalid registry file data line: \"" +
                           std::wstring(line.begin(), line.begin() + 80) + L"...\"");
}

class MainWindowSearch : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    testsupport::RegistryTest::SetUp();
    testsupport::TestApplication();
    WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Alpha", L"Needle", L"found");
    form.CreateWindowAndControls();
    form.Show();
    Application::Instance().ProcessMessages();
  }
  void TearDown() override {
    if (form.Handle()) form.Destroy();
    testsupport::RegistryTest::TearDown();
  }
  std::wstring KeyPath() const { return L"\\" + UserPath() + L"\\"; }
  // A double click on a row as the mouse gives it.
  static void DoubleClick(ListView& list, ListItem* row) {
    const HWND h = list.Handle();
    list.MakeVisible(row);
    for (int i = 0; i < ListView_GetItemCount(h); ++i) {
      RECT r{};
      ListView_GetItemRect(h, i, &r, LVIR_BOUNDS);
      const POINT p{r.left + 8, (r.top + r.bottom) / 2};
      if (list.ItemAt(p) != row) continue;
      const LPARAM at = MAKELPARAM(p.x, p.y);
      for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        ::PostMessageW(h, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
      Application::Instance().ProcessMessages();
      return;
    }
    ADD_FAILURE() << "the row is not shown";
  }

  ProgramSettings settings;
  ScriptedPrompts prompts;
  TFormKorvalith2 form;
};

TEST_F(MainWindowSearch, FindInKeyOpensASearchWhoseResultsOpenInTheTabThatAsked) {
  TRegistryBrowserTabSheet* source =
      form.OpenBrowserTab(kHkeyCurrentUser, KeyPath(), L"", rb64Bit, false, false, nullptr);
  TFrameRegistryBrowser& browser = source->Frame();
  ASSERT_TRUE(browser.aKeySearch.Enabled());
  browser.aKeySearch.Execute();
  auto* search = dynamic_cast<TRegistrySearchTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->ImageIndex(), 2);
  EXPECT_EQ(search->Caption(), L"");
  TFrameRegistrySearch& page = search->Frame();
  EXPECT_EQ(page.editSearchPath.Text(), L"HKEY_CURRENT_USER" + KeyPath());

  // The term typed and Return pressed.
  page.editSearchTerm.SetText(L"needle");
  page.editSearchTerm.SetFocus();
  ::SendMessageW(page.editSearchTerm.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  ::SendMessageW(page.editSearchTerm.Handle(), WM_KEYUP, VK_RETURN, 0xC0000001);
  EXPECT_EQ(search->Caption(), L"<substr>needle");
  EXPECT_EQ(search->ImageIndex(), 4);
  EXPECT_EQ(form.FRunningSearches, 1);
  ASSERT_TRUE(PumpUntil([&] { return !page.Running(); }));
  EXPECT_EQ(search->ImageIndex(), 2);
  EXPECT_EQ(form.FRunningSearches, 0);
  ASSERT_EQ(page.lvSearchResults.Count(), 1);

  // A double click opens the value in the browser tab that asked.
  DoubleClick(page.lvSearchResults, page.lvSearchResults.Item(0));
  EXPECT_EQ(form.pcMain.ActivePage(), source);
  EXPECT_EQ(testsupport::MenuBarEntries(form.Handle()),
            (std::vector<std::wstring>{L"&File", L"Key", L"Value", L"View", L"Help"}))
      << "the browser's menus come back with its tab";
  EXPECT_EQ(browser.FKeyPath, KeyPath() + L"Alpha\\");
  ASSERT_NE(browser.lvValues.Selected(), nullptr);
  EXPECT_EQ(browser.lvValues.Selected()->caption, L"Needle");

  // Once that tab is closed, a result opens nothing.
  form.aCloseTab.Execute();
  form.ShowTab(search);
  const int tabs = form.pcMain.PageCount();
  DoubleClick(page.lvSearchResults, page.lvSearchResults.Item(0));
  EXPECT_EQ(form.pcMain.PageCount(), tabs);
  EXPECT_EQ(form.pcMain.ActivePage(), search);
}

TEST_F(MainWindow, TheChangeLogTabReadsTheLogWhenItIsActivatedAndOpensAChange) {
  Start();
  TRegistryChangeLogTabSheet* tab = form.FChangeLogTab;
  ASSERT_NE(tab, nullptr);
  form.ChangeLog()->LogKeyAdded(kHkeyCurrentUser, L"\\Software\\KorvalithChangeLogProbe\\", rb64Bit);
  form.pcMain.SetActivePage(tab, true);  // as a click on the tab does
  ListView& list = tab->Frame().lvChangeLog;
  ASSERT_GT(list.Count(), 0);
  EXPECT_EQ(list.Item(0)->ColumnText(4), L"\\Software\\KorvalithChangeLogProbe\\");
  EXPECT_EQ(list.DisplayedCaptions()[0], form.ChangeLog()->SessionName);

  // The change's key opens in the first browser tab of its view.
  list.SelectItem(list.Item(0));
  tab->Frame().aOpenChange.Execute();
  TRegistryBrowserTabSheet* browser = form.ActiveBrowserTab();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser, form.FindBrowserTab(rb64Bit));
  EXPECT_EQ(browser->Frame().FKeyPath, L"\\Software\\KorvalithChangeLogProbe\\");
}

TEST_F(MainWindow, TheTweaksTabOpensADocumentedLocationAndWritesNothingInReadOnlyMode) {
  Start();
  form.aFileShowTweaks.Execute();
  ASSERT_NE(form.FTweaksTab, nullptr);
  EXPECT_EQ(form.pcMain.ActivePage(), form.FTweaksTab);
  EXPECT_EQ(form.FTweaksTab->Caption(), L"Tweaks");
  EXPECT_EQ(form.FTweaksTab->ImageIndex(), 4);

  TRegistryInformation entry;
  entry.FRootKey = kHkeyCurrentUser;
  entry.FPathJump = "\\Software\\KorvalithTests\\TweakProbe\\";
  entry.FValueJump = "Probe";
  entry.FEntryType = 3;
  entry.FInterpretations = {"1=On"};
  form.aFileReadOnlyMode.Execute();
  ASSERT_TRUE(form.aFileReadOnlyMode.Checked());
  const int browsers = form.CountBrowserTabs();
  form.FTweaksTab->Frame().OnGoTo(entry, true, true);  // as "Open in browser" raises it
  EXPECT_EQ(form.CountBrowserTabs(), browsers + 1);
  EXPECT_TRUE(prompts.asked.empty());
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\KorvalithTests\\TweakProbe", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(form.ActiveBrowserTab()->Caption().rfind(L"(64 bit) HKCU\\Software\\KorvalithTests\\TweakProbe", 0), 0u);
}

// The window over a scratch key whose value's bytes the user changes in a hex pane.
class MainWindowBytes : public MainWindowSearch {
 protected:
  // A tab at the scratch key with the value selected and its first byte typed over, not saved.
  TRegistryBrowserTabSheet* EditFirstByte(const std::wstring& digits) {
    TRegistryBrowserTabSheet* tab =
        form.OpenBrowserTab(kHkeyCurrentUser, KeyPath(), L"Number", rb64Bit, false, false, nullptr);
    TFrameRegistryBrowser& page = tab->Frame();
    EXPECT_NE(page.lvValues.Selected(), nullptr);
    page.khex.Model().SetCaret(0);
    for (const wchar_t digit : digits) page.khex.Model().TypeChar(digit);
    EXPECT_TRUE(page.bnSaveChanges.Enabled());
    return tab;
  }
  std::string Number() const {
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath(), L"Number", type, data));
    return data;
  }
};

TEST_F(MainWindowBytes, ChangedBytesAreAskedAboutBeforeTheirTabOrTheWindowGoes) {
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  const std::wstring question = L"The bytes of the value \"Number\" were changed but not saved. Save them now?";

  // Closing the tab: Yes writes them first.
  const std::uint64_t tab = EditFirstByte(L"ff")->TabId();
  const int tabs = form.pcMain.PageCount();
  prompts.messageAnswers = {IDYES};
  form.aCloseTab.Execute();
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text, question);
  EXPECT_EQ(form.pcMain.PageCount(), tabs - 1);
  EXPECT_EQ(form.FindBrowserTabById(tab), nullptr);
  EXPECT_EQ(Number(), std::string("\xff\x03\x02\x01", 4));

  // Closing the window: No leaves the value as it was, and the window still closes.
  EditFirstByte(L"ee");
  prompts.asked.clear();
  prompts.messageAnswers = {IDNO};
  EXPECT_TRUE(form.CloseQuery());
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text, question);
  EXPECT_EQ(Number(), std::string("\xff\x03\x02\x01", 4));
}

// Windows ends its session without closing the window: the program is ended once the window was told. What closing
// the window keeps is kept then too, asking only what closing asks about data that would be lost.
TEST_F(MainWindowBytes, TheEndOfTheSessionKeepsWhatClosingKeepsAndStopsSearchesWithoutAsking) {
  ProgramSettings settings;
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  const testsupport::EndlessKeyTree loop(HKEY_CURRENT_USER, UserPath() + L"\\Loop");
  EditFirstByte(L"ee");
  form.BrowserSearchRequest(form.FindBrowserTab(rb64Bit)->Frame(), kHkeyCurrentUser, KeyPath() + L"Loop\\", rb64Bit);
  auto* search = dynamic_cast<TRegistrySearchTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(search, nullptr);
  search->Frame().editSearchTerm.SetText(L"L1");
  search->Frame().bnStartSearch.Click();
  ASSERT_TRUE(search->Frame().Running());
  const std::wstring tabLine = L"64;HKEY_CURRENT_USER;" + KeyPath();
  const auto sessionRecorded = [&] {
    std::map<int32_t, std::wstring> sessions;
    TRegistryChangeLogDatabase(TRegistryChangeLogDatabase::GetDatabaseFileName()).LoadSessions(sessions);
    for (const auto& [id, name] : sessions)
      if (name == form.ChangeLog()->SessionName) return true;
    return false;
  };
  ASSERT_NE(form.ChangeLog(), nullptr);
  ASSERT_FALSE(sessionRecorded()) << "the log was not used yet";

  // Asked whether it may end, the window lets it, asking about the bytes as closing does.
  prompts.messageAnswers = {IDYES};
  EXPECT_EQ(::SendMessageW(form.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text, L"The bytes of the value \"Number\" were changed but not saved. Save them now?");
  EXPECT_EQ(Number(), std::string("\xee\x03\x02\x01", 4));

  // Another program kept the session: nothing ends.
  ::SendMessageW(form.Handle(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  EXPECT_TRUE(StoredLastUsed(settings.Key()).empty());
  EXPECT_TRUE(search->Frame().Running());

  // It ends: the tabs and the log's session are kept, the search stopped, and nothing more is asked.
  ::SendMessageW(form.Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  const std::vector<std::wstring> stored = StoredLastUsed(settings.Key());
  EXPECT_NE(std::find(stored.begin(), stored.end(), tabLine), stored.end()) << stored.size();
  EXPECT_EQ(stored, form.CollectLastUsedLines());
  EXPECT_TRUE(sessionRecorded());
  EXPECT_EQ(prompts.asked.size(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return form.FRunningSearches == 0; }));
}

// The window over scratch keys, made anew for each case.
class MainWindowUnrecorded : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    testsupport::RegistryTest::SetUp();
    testsupport::TestApplication();
  }
  ProgramSettings settings;
  ScriptedPrompts prompts;
  testsupport::ScriptedValueEditors editors;
};

// What changes the registry without a command (a drop, bytes saved in the hex pane, a documented entry opened from
// the tweaks page) opens the change log first, as a command does: a log that cannot be opened is reported before
// the change is made, not found out after it.
TEST_F(MainWindowUnrecorded, AChangeMadeWithoutACommandLearnsFirstThatTheLogCannotBeOpened) {
  const std::wstring keyPath = L"\\" + UserPath() + L"\\";
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"Number", 0x01020304);
  WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Source", L"Copied", L"text");
  const std::wstring file = TRegistryChangeLogDatabase::GetDatabaseFileName();
  Displaced displaced(file, Displaced::By::Folder);
  const std::wstring unrecorded = L"Unable to open the change log \"" + file +
                                  L"\": the database file cannot be opened. The changes made in this session are "
                                  L"not recorded.";
  TRegistryInformation documented;
  documented.FRootKey = kHkeyCurrentUser;
  documented.FPathJump = TRegistryPathHelper::ToUTF8(keyPath + L"Documented\\");
  documented.FValueJump = "Probe";
  documented.FEntryType = 3;
  const struct {
    const char* what;
    std::function<void(TFormKorvalith2& form)> change;
    std::function<bool()> made;
  } cases[] = {
      {"bytes saved in the hex pane",
       [&](TFormKorvalith2& form) {
         TFrameRegistryBrowser& page =
             form.OpenBrowserTab(kHkeyCurrentUser, keyPath, L"Number", rb64Bit, false, false, nullptr)->Frame();
         page.khex.Model().SetCaret(0);
         for (const wchar_t digit : std::wstring(L"ff")) page.khex.Model().TypeChar(digit);
         page.bnSaveChanges.Click();
       },
       [&] {
         DWORD type = 0;
         std::string data;
         return ReadValue(HKEY_CURRENT_USER, UserPath(), L"Number", type, data) && data == "\xff\x03\x02\x01";
       }},
      {"a value dropped on a key",
       [&](TFormKorvalith2& form) {
         TFrameRegistryBrowser& page =
             form.OpenBrowserTab(kHkeyCurrentUser, keyPath + L"Source\\", L"Copied", rb64Bit, false, false, nullptr)
                 ->Frame();
         EXPECT_TRUE(page.DropOnNode(page.lvValues, page.LoadedNodeOf(kHkeyCurrentUser, keyPath), true));
       },
       [&] { return ValueExists(HKEY_CURRENT_USER, UserPath(), L"Copied"); }},
      {"a documented entry opened from the tweaks page",
       [&](TFormKorvalith2& form) {
         form.ShowTweaksTab();
         TFrameTweaks& page = form.FTweaksTab->Frame();
         page.FSelectedEntry = &documented;
         // The log's box; yes, create the key and the value; then the value's editor, answered with 1.
         prompts.messageAnswers = {IDOK, IDYES};
         editors.answers = {testsupport::ScriptedValueEditors::Answer{L"", L"1"}};
         page.bnGoTo.Click();
       },
       [&] { return ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\Documented", L"Probe"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prompts.asked.clear();
    TFormKorvalith2 form;
    form.CreateWindowAndControls();
    form.Show();
    Application::Instance().ProcessMessages();
    c.change(form);
    EXPECT_TRUE(c.made()) << "the change was not made";
    EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{unrecorded});
    form.Destroy();
  }
}
