// The main window in-process: start-up sequence, settings, tabs, commands and the close query.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "foundation/CommandLineArguments.h"
#include "platform/win/Application.h"
#include "registry/Registry.h"
#include "support/MessagePump.h"
#include "support/ProgramSettings.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "ui/Korvalith.UI.FormMain.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.FrameRegistrySearch.h"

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
  static std::vector<std::wstring> StoredLastUsed(HKEY key) {
    wchar_t buffer[4096] = {};
    DWORD size = sizeof(buffer), type = 0;
    std::vector<std::wstring> lines;
    if (RegQueryValueExW(key, L"LastUsed", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
      return lines;
    for (const wchar_t* p = buffer; *p; p += wcslen(p) + 1) lines.push_back(p);
    return lines;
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

  form.aManual.Execute();
  EXPECT_EQ(form.pcMain.ActivePage(), form.tabManual);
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
  form.BrowserSearchRequest(*source->FFrame, kHkeyLocalMachine, L"\\SOFTWARE\\", rb64Bit);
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
  form.BrowserSearchRequest(*form.FindBrowserTab(rb64Bit)->FFrame, kHkeyLocalMachine, L"\\Software\\", rb64Bit);
  auto* search = dynamic_cast<TRegistrySearchTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(search, nullptr);
  search->FFrame->editSearchTerm.SetText(L"e");
  search->FFrame->bnStartSearch.Click();
  ASSERT_TRUE(search->FFrame->Running());
  prompts.messageAnswers = {IDNO, IDYES};
  EXPECT_FALSE(form.CloseQuery());
  EXPECT_EQ(form.FRunningSearches, 1);
  EXPECT_TRUE(search->FFrame->Running()) << "No keeps the search running";
  EXPECT_TRUE(form.CloseQuery());
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[0].text, L"Do you want to stop all searches?");
  // Yes stops them: each ends after the key it is on.
  EXPECT_TRUE(PumpUntil([&] { return form.FRunningSearches == 0; }));
  EXPECT_FALSE(search->FFrame->Running());
}

TEST_F(MainWindow, ClosingASearchTabDuringItsSearch) {
  Start();
  form.BrowserSearchRequest(*form.FindBrowserTab(rb64Bit)->FFrame, kHkeyLocalMachine, L"\\Software\\", rb64Bit);
  auto* search = dynamic_cast<TRegistrySearchTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->FFrame->editSearchPath.Text(), L"HKEY_LOCAL_MACHINE\\Software\\");
  search->FFrame->editSearchTerm.SetText(L"e");
  search->FFrame->bnStartSearch.Click();
  ASSERT_TRUE(PumpUntil([&] { return search->FFrame->lvSearchResults.Count() > 0; }));
  ASSERT_TRUE(search->FFrame->Running());
  const auto control = search->FFrame->FSearchThread->Control();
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
  EXPECT_EQ(form.ActiveBrowserTab()->FFrame->FKeyPath, L"\\SOFTWARE\\");
  form.aGoTo.Execute();
  form.aGoTo.Execute();
  EXPECT_EQ(form.CountBrowserTabs(), browsers + 1) << "cancel and unreadable paths open nothing";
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
  EXPECT_EQ(remote->FFrame->FRemoteComputer, name);
  // Under Wine the remote connection reaches this machine: both remote roots are there.
  std::vector<std::wstring> roots;
  for (const auto& root : remote->FFrame->vstPath.Roots()) roots.push_back(root->Text());
  EXPECT_EQ(roots, (std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE", L"HKEY_USERS"}));
  EXPECT_TRUE(prompts.Errors().empty());
  for (const std::wstring& line : form.CollectLastUsedLines()) EXPECT_EQ(line.find(name), std::wstring::npos);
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

TEST_F(MainWindowImport, ImportsAFileAndSaysSo) {
  form.CreateWindowAndControls();
  form.Show();
  const std::string file = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + std::string(UserPath().begin(), UserPath().end()) +
                           "\\Imported]\r\n\"Name\"=\"Value\"\r\n";
  testsupport::TempFolder::WriteFile(temp.File(L"in.reg"), file);
  testsupport::TempFolder::WriteFile(temp.File(L"bad.reg"), "REGEDIT4\r\n\r\n\"Orphan\"=\"x\"\r\n");
  prompts.fileAnswers = {temp.File(L"in.reg"), temp.File(L"bad.reg")};
  form.aFileImport.Execute();
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\Imported", L"Name"));
  EXPECT_TRUE(prompts.Errors().empty());
  form.aFileImport.Execute();
  EXPECT_EQ(prompts.Errors().size(), 1u) << "the reader's error is shown";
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
  TFrameRegistryBrowser& browser = *source->FFrame;
  ASSERT_TRUE(browser.aKeySearch.Enabled());
  browser.aKeySearch.Execute();
  auto* search = dynamic_cast<TRegistrySearchTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->ImageIndex(), 2);
  EXPECT_EQ(search->Caption(), L"");
  TFrameRegistrySearch& page = *search->FFrame;
  EXPECT_EQ(page.editSearchPath.Text(), L"HKEY_CURRENT_USER" + KeyPath());

  // The term typed and Return pressed.
  page.editSearchTerm.SetText(L"needle");
  page.editSearchTerm.SetFocus();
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
