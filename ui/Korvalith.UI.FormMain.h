// The main window: a page control of tabs under a main menu, the start-up sequence, the program's settings,
// read-only mode, and the tab sheets that each host one page.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/html/HtmlPanel.h"
#include "platform/win/Action.h"
#include "platform/win/Form.h"
#include "platform/win/ImageList.h"
#include "platform/win/Menu.h"
#include "platform/win/PageControl.h"
#include "platform/win/Panel.h"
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

class TKorvalithTabSheet : public platform::win::TabSheet {
 public:
  TKorvalithTabSheet();
  // Creates the page once the tab's own window exists.
  virtual void CreatePage(TFormKorvalith2& form) = 0;
  virtual bool GetToolbarVisible() const { return false; }
  virtual void SetToolbarVisible(bool) {}
  // Never reused, so a search tab can refer to the browser tab that asked for it after that tab is gone.
  std::uint64_t TabId() const { return FTabId; }

 private:
  std::uint64_t FTabId;
};

class TRegistryBrowserTabSheet : public TKorvalithTabSheet {
 public:
  ~TRegistryBrowserTabSheet() override;
  void CreatePage(TFormKorvalith2& form) override;
  bool GetToolbarVisible() const override;
  void SetToolbarVisible(bool visible) override;
  void OpenLocation(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                    TRegistryBitness view, bool createKey, bool createValue);
  void SetRemoteComputer(const std::wstring& computer);
  void PathChanged(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName, TRegistryBitness view);
  bool IsRemote() const { return ImageIndex() == 9; }

  std::unique_ptr<TFrameRegistryBrowser> FFrame;
};

// The kinds whose pages are empty frames for now share one shape.
class TEmptyPageTabSheet : public TKorvalithTabSheet {
 public:
  void CreatePage(TFormKorvalith2& form) override;
  std::unique_ptr<TEmptyPageFrame> FFrame;
};

class TRegistryBookmarksTabSheet : public TKorvalithTabSheet {
 public:
  ~TRegistryBookmarksTabSheet() override;
  void CreatePage(TFormKorvalith2& form) override;
  bool GetToolbarVisible() const override;
  void SetToolbarVisible(bool visible) override;

  std::unique_ptr<TFrameBookmarks> FFrame;
};

class TRegistryTweaksTabSheet : public TKorvalithTabSheet {
 public:
  ~TRegistryTweaksTabSheet() override;
  void CreatePage(TFormKorvalith2& form) override;
  std::unique_ptr<TFrameTweaks> FFrame;
};
class TRegistryHivesTabSheet : public TKorvalithTabSheet {
 public:
  ~TRegistryHivesTabSheet() override;
  void CreatePage(TFormKorvalith2& form) override;
  std::unique_ptr<TFrameHiveList> FFrame;
};
class TRegistryCompareSnapshotTabSheet : public TKorvalithTabSheet {
 public:
  ~TRegistryCompareSnapshotTabSheet() override;
  void CreatePage(TFormKorvalith2& form) override;
  std::uint64_t FSourceTab = 0;  // the browser tab that asked, by its id; 0: none
  std::unique_ptr<TFrameRegistrySnapshotCompare> FFrame;
};

class TRegistryChangeLogTabSheet : public TKorvalithTabSheet {
 public:
  ~TRegistryChangeLogTabSheet() override;
  void CreatePage(TFormKorvalith2& form) override;
  std::unique_ptr<TRegistryChangeLog> FChangeLog;  // the session's change log, owned by the tab
  std::unique_ptr<TFrameChangeLog> FFrame;
};

class TRegistrySearchTabSheet : public TKorvalithTabSheet {
 public:
  ~TRegistrySearchTabSheet() override;
  void CreatePage(TFormKorvalith2& form) override;
  virtual void SearchStarted(const std::wstring& text);
  void SearchFinished();
  void OpenSearchResult(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                        TRegistryBitness view);
  bool Running() const { return FRunning; }

  std::uint64_t FSourceTab = 0;  // the browser tab that asked, by its id; 0: none
  std::unique_ptr<TFrameRegistrySearch> FFrame;

 private:
  TFormKorvalith2* FForm = nullptr;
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
  void ImportFile(const std::wstring& fileName);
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

 private:
  template <typename T>
  T* NewTab(const std::wstring& caption, int imageIndex);
  TRegistryBrowserTabSheet* TabOfPage(const TFrameRegistryBrowser& page) const;
  void CreateMenus();
  void CreateActions();

  bool FStartupFinished = false;
  bool FCloseChosen = false;  // Close was chosen in the start-up question
  bool FHoldTabFollowUp = false;  // the start-up sequence is opening its tabs
};

extern TFormKorvalith2* FormKorvalith2;
