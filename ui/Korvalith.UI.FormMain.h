// The main window: a page control of tabs under a main menu, the start-up sequence, the program's settings,
// read-only mode, and the tab sheets that each host one page.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/HtmlPanel.h"
#include "platform/win/Action.h"
#include "platform/win/Form.h"
#include "platform/win/ImageList.h"
#include "platform/win/Menu.h"
#include "platform/win/PageControl.h"
#include "platform/win/Panel.h"
#include "platform/win/StatusBar.h"
#include "registry/RegistryHelpers.h"
#include "ui/Korvalith.UI.Pictures.h"

class TFrameBookmarks;
class TFrameChangeLog;
class TFrameHiveList;
class TFrameRegistryBrowser;
class TFrameRegistrySearch;
class TFrameRegistrySnapshotCompare;
class TFrameTweaks;
class TRegistryChangeLog;
class TRegistryFileTarget;
class TRegistryHive;
class TRegistryInformation;
class TFormKorvalith2;

// Where the program keeps its settings, below HKEY_CURRENT_USER.
inline constexpr wchar_t kKorvalithSettingsKey[] = L"\\Software\\Calder-Softworks Ltd.\\Korvalith 3\\";

// Whether a command-line argument names a registry location ("HKEY_..." or "HKxx\..."; case matters).
bool IsCommandLineLocation(const std::wstring& argument);
// One "LastUsed" line ("64;HKEY_LOCAL_MACHINE;\SOFTWARE\"); false unless it has exactly three fields.
bool ParseLastUsedLine(const std::wstring& line, TRegistryBitness& view, TRootKey& root, std::wstring& keyPath);
// The caption of a browser tab for a location ("(64 bit) HKLM\SOFTWARE\").
std::wstring BrowserTabCaption(TRootKey root, const std::wstring& keyPath, TRegistryBitness view);

// A page that has no content of its own yet: the tab exists and can be shown and closed.
class TEmptyPageFrame : public platform::win::Frame {};

// A tab whose page may be built only when the tab is first shown: the start-up sequence opens tabs that the
// user may never look at, and each page is a few dozen controls that Wine makes one round trip at a time.
class TKorvalithTabSheet : public platform::win::TabSheet {
 public:
  TKorvalithTabSheet();
  // The window whose tab this is; set before the page is built. An action of the window runs on the page once
  // it is built (wiring it to the window).
  void Attach(TFormKorvalith2& form, std::function<void()> pageBuilt);
  // Builds the page now unless it is built already.
  void EnsurePage();
  bool PageBuilt() const { return FPageBuilt; }
  virtual bool GetToolbarVisible() const { return false; }
  virtual void SetToolbarVisible(bool) {}
  // Never reused, so a search tab can refer to the browser tab that asked for it after that tab is gone.
  std::uint64_t TabId() const { return FTabId; }

 protected:
  // Creates the page once the tab's own window exists.
  virtual void CreatePage(TFormKorvalith2& form) = 0;
  void Shown() override;
  TFormKorvalith2* OwnerForm() const { return FForm; }

 private:
  std::uint64_t FTabId;
  TFormKorvalith2* FForm = nullptr;
  std::function<void()> FOnPageBuilt;
  bool FPageBuilt = false;
};

// A tab sheet with a page of one kind.
template <typename TPage>
class TPageTabSheet : public TKorvalithTabSheet {
 public:
  // The page, built first when the tab has not been shown yet.
  TPage& Frame() {
    EnsurePage();
    return *FFrame;
  }
  // The page, or nullptr while it is not built.
  TPage* BuiltFrame() const { return FFrame.get(); }

 protected:
  std::unique_ptr<TPage> FFrame;
};

class TRegistryBrowserTabSheet : public TPageTabSheet<TFrameRegistryBrowser> {
 public:
  ~TRegistryBrowserTabSheet() override;
  bool GetToolbarVisible() const override;
  void SetToolbarVisible(bool visible) override;
  void OpenLocation(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                    TRegistryBitness view, bool createKey, bool createValue);
  // A tab whose page is not built yet shows its location in its caption and opens it when it is built.
  void OpenLocationWhenBuilt(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                             TRegistryBitness view);
  // Opens that location once the page is built and wired to the window.
  void OpenPendingLocation();
  void SetRemoteComputer(const std::wstring& computer);
  void PathChanged(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName, TRegistryBitness view);
  bool IsRemote() const { return ImageIndex() == 9; }
  // The view and the "LastUsed" line of the location shown, or to be shown when the page is built.
  TRegistryBitness View() const;
  std::wstring LocationText() const;

 protected:
  void CreatePage(TFormKorvalith2& form) override;

 private:
  struct PendingLocation {
    TRootKey root = 0;
    std::wstring keyPath;
    std::wstring valueName;
    TRegistryBitness view = rbSystem;
  };
  std::optional<PendingLocation> FPendingLocation;
  std::optional<bool> FPendingToolbarVisible;
};

// The kinds whose pages are empty frames for now share one shape.
class TEmptyPageTabSheet : public TPageTabSheet<TEmptyPageFrame> {
 protected:
  void CreatePage(TFormKorvalith2& form) override;
};

class TRegistryBookmarksTabSheet : public TPageTabSheet<TFrameBookmarks> {
 public:
  ~TRegistryBookmarksTabSheet() override;
  bool GetToolbarVisible() const override;
  void SetToolbarVisible(bool visible) override;

 protected:
  void CreatePage(TFormKorvalith2& form) override;

 private:
  std::optional<bool> FPendingToolbarVisible;
};

class TRegistryTweaksTabSheet : public TPageTabSheet<TFrameTweaks> {
 public:
  ~TRegistryTweaksTabSheet() override;

 protected:
  void CreatePage(TFormKorvalith2& form) override;
};
class TRegistryHivesTabSheet : public TPageTabSheet<TFrameHiveList> {
 public:
  ~TRegistryHivesTabSheet() override;

 protected:
  void CreatePage(TFormKorvalith2& form) override;
};
class TRegistryCompareSnapshotTabSheet : public TPageTabSheet<TFrameRegistrySnapshotCompare> {
 public:
  ~TRegistryCompareSnapshotTabSheet() override;
  std::uint64_t FSourceTab = 0;  // the browser tab that asked, by its id; 0: none

 protected:
  void CreatePage(TFormKorvalith2& form) override;
  void Shown() override;
};

class TRegistryChangeLogTabSheet : public TPageTabSheet<TFrameChangeLog> {
 public:
  ~TRegistryChangeLogTabSheet() override;
  // The session is named after the window's caption at this moment; the log is kept from the start whether
  // or not the page is ever shown, and opens its database when it is first used.
  void StartChangeLog(TFormKorvalith2& form);
  // Opens the log's database now when that was not done yet. True when it cannot be opened: the log is then
  // to be given up (it costs only its page; the program goes on and records nothing), and FChangeLogFailure
  // says why.
  bool OpenChangeLog();
  std::unique_ptr<TRegistryChangeLog> FChangeLog;  // the session's change log, owned by the tab
  std::wstring FChangeLogFailure;                  // why there is none, for the user; empty while there is one

 protected:
  void CreatePage(TFormKorvalith2& form) override;
};

class TRegistrySearchTabSheet : public TPageTabSheet<TFrameRegistrySearch> {
 public:
  ~TRegistrySearchTabSheet() override;
  virtual void SearchStarted(const std::wstring& text);
  void SearchFinished();
  void OpenSearchResult(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                        TRegistryBitness view);
  bool Running() const { return FRunning; }

  std::uint64_t FSourceTab = 0;  // the browser tab that asked, by its id; 0: none

 protected:
  void CreatePage(TFormKorvalith2& form) override;

 private:
  bool FRunning = false;
};

class TFormKorvalith2 : public platform::win::Form {
 public:
  TFormKorvalith2();
  ~TFormKorvalith2() override;

  // Creates the window (hidden); showing it the first time runs the start-up sequence.
  void CreateWindowAndControls();

  // Read by the tab sheets.
  int FRunningSearches = 0;
  TRegistryChangeLog* ChangeLog() const;
  // Opens the change log when that was not done yet; one that cannot be opened is given up, and the user told.
  void OpenChangeLog();
  TRegistryBrowserTabSheet* FindBrowserTabById(std::uint64_t id) const;
  void ShowTab(platform::win::TabSheet* tab);
  void PageOpenLocationRequest(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                               TRegistryBitness view);

  // Window state and commands (public so that tests drive the window as a user would).
  platform::win::PageControl pcMain;
  platform::win::TabSheet* tabManual = nullptr;
  platform::html::HtmlPanel htmlManual;
  platform::win::ImageList& ilTabs = PictureList(TPictureList::Tabs, 16);
  platform::win::MainMenu menuMain;
  platform::win::PopupMenu pmPageControl;
  platform::win::MenuItem* miBrowserEditKey = nullptr;
  platform::win::MenuItem* miBrowserEditValue = nullptr;
  platform::win::MenuItem* miBookmarkEdit = nullptr;
  platform::win::MenuItem* miBookmarkEditOpen = nullptr;
  platform::win::MenuItem* miBookmarkEditCopyToClipboard = nullptr;
  platform::win::MenuItem* miBookmarkEditEntryAdd = nullptr;
  platform::win::MenuItem* miBookmarkEditFolderAdd = nullptr;
  platform::win::MenuItem* miBookmarkEditEdit = nullptr;
  platform::win::MenuItem* miBookmarkEditDelete = nullptr;
  platform::win::MenuItem* miHivesEdit = nullptr;
  platform::win::MenuItem* miEditHivesOpen = nullptr;
  platform::win::MenuItem* miEditHivesMount = nullptr;
  platform::win::MenuItem* miEditHivesUnmount = nullptr;
  platform::win::MenuItem* miEditHivesAdd = nullptr;
  platform::win::MenuItem* miEditHivesSaveSnapshot = nullptr;
  platform::win::MenuItem* miEditHivesSaveCopy = nullptr;
  platform::win::MenuItem* miKeyExport = nullptr;
  platform::win::MenuItem* miGoTo = nullptr;
  platform::win::MenuItem* miViewFrameToolbars = nullptr;
  platform::win::MenuItem* miFile = nullptr;

  platform::win::ActionList alMainForm;
  platform::win::Action aFileExit{L"E&xit"};
  platform::win::Action aCloseTab{L"Close tab"};
  platform::win::Action aNewBrowser32{L"New 32 bit registry browser", 3};
  platform::win::Action aNewBrowser64{L"New 64 bit registry browser", 3};
  platform::win::FileAction aFileImport{platform::win::FileAction::Kind::Open, L"Import...", -1,
                                        platform::win::ShortCut::Ctrl('O')};
  platform::win::Action aFileShowHives{L"Show hives", -1, platform::win::ShortCut::Ctrl('H')};
  platform::win::Action aFileShowTweaks{L"Show tweaks", -1, platform::win::ShortCut::Ctrl('T')};
  platform::win::Action aNewRemoteBrowser{L"New remote browser..."};
  platform::win::Action aGoTo{L"Go to (in new tab)..."};
  platform::win::Action aFileReadOnlyMode{L"Read-only mode"};
  platform::win::Action aManual{L"Manual"};
  platform::win::Action aHelpGuide{L"Guide"};

  TRegistryBookmarksTabSheet* FBookmarksTab = nullptr;
  TRegistryChangeLogTabSheet* FChangeLogTab = nullptr;
  TRegistryTweaksTabSheet* FTweaksTab = nullptr;
  TRegistryHivesTabSheet* FHivesTab = nullptr;

  // The start-up sequence (once, on the first show).
  void FormShow();
  // Called once the start-up sequence has built its tabs and the page shown, before the window is first drawn.
  std::function<void()> OnStartupBuilt;
  // While the start-up sequence opens its tabs, a new tab's page waits until the tab is first shown.
  bool PagesDeferred() const { return FDeferPages; }
  bool StartupFinished() const { return FStartupFinished; }
  void LoadManual();
  void DecideReadOnlyMode();
  static bool ReadReadOnlyModeSetting(bool& readOnly);
  static void WriteReadOnlyModeSetting(bool readOnly);
  void ApplyReadOnlyMode();
  // The arguments after the program path.
  bool OpenCommandLineLocations(const std::vector<std::wstring>& arguments);
  void OpenLastUsedTabs();
  void SaveLastUsed();
  std::vector<std::wstring> CollectLastUsedLines() const;
  int CountBrowserTabs() const;
  void StopAllSearches();
  void ShowGuide(bool force);
  bool FormCloseQuery();

  // Tabs.
  TRegistryBrowserTabSheet* OpenBrowserTab(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                           TRegistryBitness view, bool createKey, bool createValue,
                                           TRegistryInformation* entry);
  TRegistryBrowserTabSheet* OpenRemoteBrowserTab(const std::wstring& computer);
  TRegistryBrowserTabSheet* OpenValuePathTab(const std::wstring& text, TRegistryBitness view);
  TRegistryBookmarksTabSheet* CreateBookmarksTab();
  TRegistryChangeLogTabSheet* CreateChangeLogTab();
  TRegistryTweaksTabSheet* CreateTweaksTab();
  TRegistryHivesTabSheet* CreateHivesTab();
  TRegistrySearchTabSheet* CreateSearchTab(TRegistryBrowserTabSheet* source, TRootKey root,
                                           const std::wstring& keyPath, TRegistryBitness view);
  TRegistryCompareSnapshotTabSheet* CreateCompareTab(TRegistryBrowserTabSheet* source, TRootKey root,
                                                     const std::wstring& keyPath, TRegistryBitness view);
  TRegistryBrowserTabSheet* FindBrowserTab(TRegistryBitness view);
  void ShowHivesTab();
  void ShowTweaksTab();
  void CloseActiveTab();
  void UpdateCloseTabAction();
  void UpdateBrowserMenus();
  void UpdateBookmarksMenu();
  void UpdateHivesMenu();
  void SetTabToolbarsVisible(bool visible);
  void pcMainChange();
  void miFileClick();
  // Reads and applies a ".reg" file on a thread of its own while the window repaints under the wait cursor,
  // showing in sbImport how far it has got; nothing else can change the registry meanwhile.
  void ImportFile(const std::wstring& fileName);
  // Shows a text in the import's status bar (made when first needed); empty hides the bar.
  void ShowImportProgress(const std::wstring& text);
  platform::win::StatusBar sbImport;
  // Tests: where imports write instead of the registry.
  TRegistryFileTarget* FImportTarget = nullptr;
  // The pages of the local registry's browser tabs that are built (a remote tab shows another machine).
  void ForEachLocalBrowserPage(const std::function<void(TFrameRegistryBrowser& page)>& action) const;
  void HiveUnmounting(const TRegistryHive& hive);
  void HiveUnmounted(const TRegistryHive& hive);
  void GoToInNewTab();
  void BrowserSearchRequest(TFrameRegistryBrowser& sender, TRootKey root, const std::wstring& keyPath,
                            TRegistryBitness view);
  void BrowserCompareRequest(TFrameRegistryBrowser& sender, TRootKey root, const std::wstring& keyPath,
                             TRegistryBitness view);
  void BrowserBookmarkRequest(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                              TRegistryBitness view);
  void TweaksGoToRequest(TRegistryInformation& entry, bool createKey, bool createValue);

  TRegistryBrowserTabSheet* ActiveBrowserTab() const;
  bool CloseQuery() override;
  // The end of the Windows session, which ends the program without closing its window. Asked whether it may end
  // (WM_QUERYENDSESSION), the window lets it, asking only, as closing it does, about bytes changed and not saved,
  // which would be lost. When it ends (WM_ENDSESSION), the window keeps what closing it keeps: its tabs, and the
  // session of the change log. Running searches are stopped without a question: their results are not kept when
  // the window closes either, and a session that ends, perhaps with nobody there, must not wait for an answer.
  bool QueryEndSession();
  void EndSession(bool ending);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // pageBuilt wires the page to the window once it is built.
  template <typename T>
  T* NewTab(const std::wstring& caption, int imageIndex, std::function<void(T&)> pageBuilt = {});
  TRegistryBrowserTabSheet* NewBrowserTab(int imageIndex);
  TRegistryBrowserTabSheet* TabOfPage(const TFrameRegistryBrowser& page) const;
  void CreateMenus();
  void CreateActions();
  // Asks, for every browser page with bytes changed in its hex pane and not saved, whether to save them.
  void SaveOrDropEditedBytes();

  bool FStartupBegun = false;
  bool FStartupFinished = false;
  bool FCloseChosen = false;  // Close was chosen in the start-up question
  // The last tab the command line opened, while the start-up sequence runs.
  TRegistryBrowserTabSheet* FCommandLineTab = nullptr;
  bool FHoldTabFollowUp = false;  // the start-up sequence is opening its tabs
  bool FDeferPages = false;
};

extern TFormKorvalith2* FormKorvalith2;
