// The main window: layout, start-up sequence, settings, read-only mode, tabs and the commands that follow
// the active tab.
#include "ui/Korvalith.UI.FormMain.h"

#include <atomic>

#include "foundation/CommandLineArguments.h"
#include "foundation/Velmor.FileFormats.PE.Versions.h"
#include "platform/Utf8.h"
#include "platform/AppConfig.h"
#include "platform/win/Application.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/Registry.Enhanced.h"
#include "registry/Registry.Hives.List.h"
#include "registry/Registry.RegFile.Import.h"
#include "registry/RegistryValuePaths.h"
#include "store/Korvalith.ChangeLog.h"
#include "store/Korvalith.Portable.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/ComputerPicker.h"
#include "ui/EmbeddedFonts.h"
#include "ui/Korvalith.UI.FormFeatureGuide.h"
#include "ui/Korvalith.UI.FrameBookmarks.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.FrameChangeLog.h"
#include "ui/Korvalith.UI.FrameCompareSnapshot.h"
#include "ui/Korvalith.UI.FrameHives.h"
#include "ui/Korvalith.UI.FrameRegistrySearch.h"
#include "ui/Korvalith.UI.FrameTweaks.h"

using namespace platform::win;

TFormKorvalith2* FormKorvalith2 = nullptr;

namespace {

std::atomic<std::uint64_t> nextTabId{1};

// The settings object: default access, HKEY_CURRENT_USER, the process's own registry view.
struct Settings {
  TRegistryEnhanced registry;
  bool open = false;
  explicit Settings(bool create) {
    registry.SetRootKey(kHkeyCurrentUser);
    open = registry.OpenKey(kKorvalithSettingsKey, create);
  }
  ~Settings() { registry.CloseKey(); }
};

}  // namespace

// ---- helpers ----

bool IsCommandLineLocation(const std::wstring& argument) {
  if (argument.compare(0, 5, L"HKEY_") == 0) return true;
  return argument.size() >= 5 && argument.compare(0, 2, L"HK") == 0 && argument[4] == L'\\';
}

bool ParseLastUsedLine(const std::wstring& line, TRegistryBitness& view, TRootKey& root, std::wstring& keyPath) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    const size_t separator = line.find(L';', start);
    fields.push_back(line.substr(start, separator == std::wstring::npos ? std::wstring::npos : separator - start));
    if (separator == std::wstring::npos) break;
    start = separator + 1;
  }
  if (fields.size() != 3) return false;
  view = rbSystem;
  TRegistryBitnessHelper::FromText(view, platform::WideToUtf8(fields[0]));
  root = RootKeyFromName(fields[1]);
  keyPath = fields[2];
  return true;
}

std::wstring BrowserTabCaption(TRootKey root, const std::wstring& keyPath, TRegistryBitness view) {
  std::wstring prefix;
  switch (view) {
    case rb32Bit: prefix = L"(32 bit) "; break;
    case rb64Bit: prefix = L"(64 bit) "; break;
    case rbSystem: prefix = L"(system bit) "; break;
    default: throw std::runtime_error("Bitness not implemented yet!");
  }
  return prefix + RootKeyToShortName(root) + IncludeLeadingBackslash(keyPath);
}

// ---- tab sheets ----

TKorvalithTabSheet::TKorvalithTabSheet() : FTabId(nextTabId++) {}

void TKorvalithTabSheet::Attach(TFormKorvalith2& form, std::function<void()> pageBuilt) {
  FForm = &form;
  FOnPageBuilt = std::move(pageBuilt);
}

void TKorvalithTabSheet::EnsurePage() {
  if (FPageBuilt || !FForm) return;
  CreatePage(*FForm);
  FPageBuilt = true;  // the wiring below asks for the page
  Realign();
  if (FOnPageBuilt) FOnPageBuilt();
}

void TKorvalithTabSheet::Shown() {
  if (FForm && !FForm->PagesDeferred()) EnsurePage();
}

TRegistryBrowserTabSheet::~TRegistryBrowserTabSheet() = default;

void TRegistryBrowserTabSheet::CreatePage(TFormKorvalith2&) {
  FFrame = std::make_unique<TFrameRegistryBrowser>(this);
  FFrame->OnPathChange = [this](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                TRegistryBitness view) { PathChanged(root, keyPath, valueName, view); };
  if (FPendingToolbarVisible) SetToolbarVisible(*FPendingToolbarVisible);
}

void TRegistryBrowserTabSheet::OpenPendingLocation() {
  if (!FPendingLocation) return;
  const PendingLocation location = *FPendingLocation;
  OpenLocation(location.root, location.keyPath, location.valueName, location.view, false, false);
}

bool TRegistryBrowserTabSheet::GetToolbarVisible() const {
  if (!FFrame) return FPendingToolbarVisible.value_or(true);
  return FFrame->toolbarKeys.Visible();
}

void TRegistryBrowserTabSheet::SetToolbarVisible(bool visible) {
  if (!FFrame) {
    FPendingToolbarVisible = visible;
    return;
  }
  FFrame->toolbarKeys.SetVisible(visible);
  FFrame->toolbarValues.SetVisible(visible);
}

void TRegistryBrowserTabSheet::OpenLocation(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                            TRegistryBitness view, bool createKey, bool createValue) {
  FPendingLocation.reset();
  Frame().OpenLocation(root, keyPath, valueName, view, createKey, createValue);
}

void TRegistryBrowserTabSheet::OpenLocationWhenBuilt(TRootKey root, const std::wstring& keyPath,
                                                     const std::wstring& valueName, TRegistryBitness view) {
  if (FFrame) {
    OpenLocation(root, keyPath, valueName, view, false, false);
    return;
  }
  // What the page would show once it had opened the location.
  TRegistryBitnessHelper::Resolve(view);
  FPendingLocation = PendingLocation{root, keyPath, valueName, view};
  PathChanged(root, keyPath, valueName, view);
}

TRegistryBitness TRegistryBrowserTabSheet::View() const {
  if (FPendingLocation) return FPendingLocation->view;
  return FFrame ? FFrame->FBitness : rb32Bit;
}

std::wstring TRegistryBrowserTabSheet::LocationText() const {
  if (FPendingLocation) return BrowserLocationText(FPendingLocation->view, FPendingLocation->root,
                                                   FPendingLocation->keyPath);
  return FFrame ? FFrame->GetLocationText() : std::wstring();
}

void TRegistryBrowserTabSheet::SetRemoteComputer(const std::wstring& computer) { Frame().SetRemoteComputer(computer); }

void TRegistryBrowserTabSheet::PathChanged(TRootKey root, const std::wstring& keyPath, const std::wstring&,
                                           TRegistryBitness view) {
  std::wstring caption = BrowserTabCaption(root, keyPath, view);
  if (IsRemote() && FFrame) caption = FFrame->FRemoteComputer + L": " + caption;
  SetCaption(caption);
}

TRegistryHivesTabSheet::~TRegistryHivesTabSheet() = default;

void TRegistryHivesTabSheet::CreatePage(TFormKorvalith2&) { FFrame = std::make_unique<TFrameHiveList>(this); }

TRegistryBookmarksTabSheet::~TRegistryBookmarksTabSheet() = default;

void TRegistryBookmarksTabSheet::CreatePage(TFormKorvalith2&) {
  FFrame = std::make_unique<TFrameBookmarks>(this);
  if (FPendingToolbarVisible) SetToolbarVisible(*FPendingToolbarVisible);
}

bool TRegistryBookmarksTabSheet::GetToolbarVisible() const {
  return FFrame ? FFrame->toolbarBookmarks.Visible() : FPendingToolbarVisible.value_or(true);
}

void TRegistryBookmarksTabSheet::SetToolbarVisible(bool visible) {
  if (FFrame)
    FFrame->toolbarBookmarks.SetVisible(visible);
  else
    FPendingToolbarVisible = visible;
}

// Closing the tab stops a running comparison; the page unmounts its snapshot once the comparison has ended.
TRegistryCompareSnapshotTabSheet::~TRegistryCompareSnapshotTabSheet() = default;

void TRegistryCompareSnapshotTabSheet::CreatePage(TFormKorvalith2&) {
  FFrame = std::make_unique<TFrameRegistrySnapshotCompare>(this);
}

void TRegistryCompareSnapshotTabSheet::Shown() {
  TPageTabSheet::Shown();
  // Snapshots taken (on the hives page) or removed while the tab was out of sight are listed as they are now.
  if (FFrame) FFrame->RefreshSnapshots();
}

void TEmptyPageTabSheet::CreatePage(TFormKorvalith2&) {
  FFrame = std::make_unique<TEmptyPageFrame>();
  FFrame->Create(this);
}

TRegistryChangeLogTabSheet::~TRegistryChangeLogTabSheet() {
  // The page's rows point into the log's changes: the page goes first.
  FFrame.reset();
  FChangeLog.reset();
}

void TRegistryChangeLogTabSheet::StartChangeLog(TFormKorvalith2& form) {
  if (!FChangeLog && FChangeLogFailure.empty()) FChangeLog = TRegistryChangeLog::StartWhenFirstUsed(form.Text());
}

bool TRegistryChangeLogTabSheet::OpenChangeLog() {
  if (!FChangeLog) return false;
  try {
    FChangeLog->WaitForSession();
    return false;
  } catch (const std::exception& error) {
    Trace(L"[!] " + ExceptionMessage(error));
    FChangeLogFailure = L"Unable to open the change log \"" + FChangeLog->DatabaseFileName() + L"\": " +
                        DataFileFailureText(error) + L". The changes made in this session are not recorded.";
    return true;
  }
}

void TRegistryChangeLogTabSheet::CreatePage(TFormKorvalith2& form) {
  StartChangeLog(form);
  form.OpenChangeLog();  // the page reads the log, or says why there is none
  FFrame = std::make_unique<TFrameChangeLog>(this);
  FFrame->FChangeLog = FChangeLog.get();
  FFrame->FUnavailable = FChangeLogFailure;
}

TRegistryTweaksTabSheet::~TRegistryTweaksTabSheet() = default;

void TRegistryTweaksTabSheet::CreatePage(TFormKorvalith2&) {
  FFrame = std::make_unique<TFrameTweaks>(this, TRegistryDocumentation::Instance());
}

TRegistrySearchTabSheet::~TRegistrySearchTabSheet() {
  // A tab closed while its search runs must not leave the window counting it; its page stops the search and
  // reports nothing more.
  if (FRunning && OwnerForm()) OwnerForm()->FRunningSearches--;
}

void TRegistrySearchTabSheet::CreatePage(TFormKorvalith2&) {
  FFrame = std::make_unique<TFrameRegistrySearch>(this);
  FFrame->OnOpenResult = [this](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                TRegistryBitness view) { OpenSearchResult(root, keyPath, valueName, view); };
  FFrame->OnSearchStarted = [this](const std::wstring& text) { SearchStarted(text); };
  FFrame->OnSearchFinished = [this](TFrameRegistrySearch&) { SearchFinished(); };
}

void TRegistrySearchTabSheet::SearchStarted(const std::wstring& text) {
  SetCaption(text);
  if (!FRunning && OwnerForm()) OwnerForm()->FRunningSearches++;
  FRunning = true;
  SetImageIndex(4);
}

void TRegistrySearchTabSheet::SearchFinished() {
  if (FRunning && OwnerForm()) OwnerForm()->FRunningSearches--;
  FRunning = false;
  SetImageIndex(2);
}

void TRegistrySearchTabSheet::OpenSearchResult(TRootKey root, const std::wstring& keyPath,
                                               const std::wstring& valueName, TRegistryBitness view) {
  TFormKorvalith2* form = OwnerForm();
  TRegistryBrowserTabSheet* source = form ? form->FindBrowserTabById(FSourceTab) : nullptr;
  if (!source) return;  // the browser tab that asked is gone
  form->ShowTab(source);
  source->OpenLocation(root, keyPath, valueName, view, false, false);
  form->pcMainChange();  // the menus follow the tab now shown
}

// ---- the window ----

TFormKorvalith2::TFormKorvalith2() = default;

TFormKorvalith2::~TFormKorvalith2() {
  if (FormKorvalith2 == this) FormKorvalith2 = nullptr;
  Action::beforeAnyCommand = nullptr;
}

void TFormKorvalith2::CreateActions() {
  aFileExit.SetHint(L"Exit");
  aFileExit.onExecute = [this] { Close(); };
  aCloseTab.onExecute = [this] { CloseActiveTab(); };
  aNewBrowser32.onExecute = [this] { OpenBrowserTab(kHkeyLocalMachine, L"\\", L"", rb32Bit, false, false, nullptr); };
  aNewBrowser64.onExecute = [this] { OpenBrowserTab(kHkeyLocalMachine, L"\\", L"", rb64Bit, false, false, nullptr); };
  aFileImport.SetHint(L"Import...");
  aFileImport.dialog.defaultExt = L".reg";
  aFileImport.dialog.filter = L"Registry files (*.reg)|*.reg";
  aFileImport.dialog.fileMustExist = true;
  aFileImport.onAccept = [this](const std::wstring& fileName) { ImportFile(fileName); };
  aFileShowHives.onExecute = [this] { ShowHivesTab(); };
  aFileShowTweaks.onExecute = [this] { ShowTweaksTab(); };
  aNewRemoteBrowser.onExecute = [this] {
    if (std::wstring computer; SelectComputer(computer)) OpenRemoteBrowserTab(computer);
  };
  aGoTo.onExecute = [this] { GoToInNewTab(); };
  aFileReadOnlyMode.SetAutoCheck(true);
  aFileReadOnlyMode.onExecute = [this] {
    ApplyReadOnlyMode();
    WriteReadOnlyModeSetting(aFileReadOnlyMode.Checked());
  };
  aManual.onExecute = [this] {
    LoadManual();
    tabManual->SetTabVisible(true);
    ShowTab(tabManual);
    pcMainChange();  // no Key and Value menus over the manual
  };
  aHelpGuide.onExecute = [this] { ShowGuide(true); };
  for (Action* action : {&aFileExit, &aNewBrowser32, &aNewBrowser64, static_cast<Action*>(&aFileImport),
                         &aFileShowHives, &aFileShowTweaks, &aNewRemoteBrowser, &aFileReadOnlyMode})
    action->SetCategory(L"File");
  aManual.SetCategory(L"Help");
  aHelpGuide.SetCategory(L"Help");
  alMainForm.Add({&aFileExit, &aCloseTab, &aNewBrowser32, &aNewBrowser64, &aFileImport, &aFileShowHives,
                  &aFileShowTweaks, &aNewRemoteBrowser, &aGoTo, &aFileReadOnlyMode, &aManual, &aHelpGuide});
  alMainForm.SetImages(&ilTabs);
}

void TFormKorvalith2::CreateMenus() {
  menuMain.SetImages(&ilTabs);
  MenuItem& file = menuMain.Add(L"&File");
  miFile = &file;
  file.onClick = [this] { miFileClick(); };
  file.Add(aNewBrowser32);
  file.Add(aNewBrowser64);
  file.Add(aNewRemoteBrowser);
  file.Add(aFileShowHives);
  file.Add(aFileShowTweaks);
  file.AddSeparator();
  file.Add(aCloseTab);
  file.AddSeparator();
  file.Add(aFileImport);
  miKeyExport = &file.Add(L"(Export key...)");
  miKeyExport->SetVisible(false);
  miGoTo = &file.Add(L"(Go to...)");
  file.AddSeparator();
  file.Add(aFileReadOnlyMode);
  file.AddSeparator();
  file.Add(aFileExit);

  // The page menus show the active page's actions: bound on every change of tab, so that the bar knows whether
  // they have anything to show, and again as they open (onClick runs on WM_INITMENUPOPUP), which brings their
  // enabling up to date.
  miBrowserEditKey = &menuMain.Add(L"Key");
  miBrowserEditKey->SetVisible(false);
  miBrowserEditKey->onClick = [this] { UpdateBrowserMenus(); };
  miBrowserEditValue = &menuMain.Add(L"Value");
  miBrowserEditValue->SetVisible(false);
  miBrowserEditValue->onClick = [this] { UpdateBrowserMenus(); };
  miBookmarkEdit = &menuMain.Add(L"Bookmarks");
  miBookmarkEdit->SetVisible(false);
  miBookmarkEdit->onClick = [this] { UpdateBookmarksMenu(); };
  miBookmarkEditOpen = &miBookmarkEdit->Add(L"(Open)");
  miBookmarkEditCopyToClipboard = &miBookmarkEdit->Add(L"(Copy path to clipboard)");
  miBookmarkEdit->AddSeparator();
  miBookmarkEditEntryAdd = &miBookmarkEdit->Add(L"(Add bookmark...)");
  miBookmarkEditFolderAdd = &miBookmarkEdit->Add(L"(Add folder...)");
  miBookmarkEditEdit = &miBookmarkEdit->Add(L"(Edit...)");
  miBookmarkEditDelete = &miBookmarkEdit->Add(L"(Delete)");
  miHivesEdit = &menuMain.Add(L"Hives");
  miHivesEdit->SetVisible(false);
  miHivesEdit->onClick = [this] { UpdateHivesMenu(); };
  miEditHivesOpen = &miHivesEdit->Add(L"(Open)");
  miHivesEdit->AddSeparator();
  miEditHivesMount = &miHivesEdit->Add(L"(Mount)");
  miEditHivesUnmount = &miHivesEdit->Add(L"(Unmount)");
  miHivesEdit->AddSeparator();
  miEditHivesAdd = &miHivesEdit->Add(L"(Add hive...)");
  miHivesEdit->AddSeparator();
  miEditHivesSaveSnapshot = &miHivesEdit->Add(L"(Save snapshot)");
  miEditHivesSaveCopy = &miHivesEdit->Add(L"(Save a copy as...)");

  MenuItem& view = menuMain.Add(L"View");
  miViewFrameToolbars = &view.Add(L"Tab toolbars");
  miViewFrameToolbars->SetChecked(true);
  miViewFrameToolbars->SetAutoCheck(true);
  miViewFrameToolbars->onClick = [this] { SetTabToolbarsVisible(miViewFrameToolbars->Checked()); };
  MenuItem& help = menuMain.Add(L"Help");
  help.Add(aManual);
  help.Add(aHelpGuide);

  pmPageControl.Add(aCloseTab);
  pmPageControl.onPopup = [this] { UpdateCloseTabAction(); };
}

void TFormKorvalith2::CreateWindowAndControls() {
  FormKorvalith2 = this;
  // Tab images: 0 browser, 1 bookmarks, 2 search, 3 new browser, 4 tweaks and running search, 5 hives,
  // 6 comparison, 7 manual, 8 (unused), 9 remote browser, 10 change log.
  CreateActions();
  // The menus are made in the program's typeface from the start: a bar built in another font is built again,
  // and its window laid out again, when the program's font is applied at the end of start-up. The window is
  // made with its bar.
  UseApplicationMenuFont();
  CreateMenus();

  Form::CreateArgs args;
  args.caption = L"Korvalith";
  args.clientWidth = 850;
  args.clientHeight = 778;
  args.position = FormPosition::ScreenCenter;
  args.menu = &menuMain;
  Create(args);
  // So are the tabs and pages: given it only once they are all there, each would lay itself out anew.
  SetFont(MakeFont(ApplicationFontFace(), 9));
  AddActionList(&alMainForm);

  PageControl::CreateArgs pages;
  pages.parent = this;
  pages.align = Align::Client;
  pages.images = &ilTabs;
  pages.multiLine = true;
  pcMain.Create(pages);
  pcMain.SetMargins(Margins::All(ScaleByDpi(6)));
  pcMain.SetPopupMenu(&pmPageControl);
  pcMain.onChange = [this] { pcMainChange(); };

  // The manual's tab is in the strip only while the manual is open: it goes in without one, rather than being
  // put in, shown, and taken out again before anyone sees it.
  auto manual = std::make_unique<TabSheet>();
  manual->SetTabVisible(false);
  tabManual = &pcMain.AddPage(std::move(manual), L"Manual", 7);

  onFirstShow = [this] { FormShow(); };
}

template <typename T>
T* TFormKorvalith2::NewTab(const std::wstring& caption, int imageIndex, std::function<void(T&)> pageBuilt) {
  // The tab goes in with its caption and picture: each set afterwards has the strip lay its tabs out again.
  auto made = std::make_unique<T>();
  T& sheet = *made;
  pcMain.AddPage(std::move(made), caption, imageIndex);
  std::function<void()> wire;
  if (pageBuilt) wire = [&sheet, pageBuilt = std::move(pageBuilt)] { pageBuilt(sheet); };
  sheet.Attach(*this, std::move(wire));
  if (!FDeferPages) sheet.EnsurePage();
  return &sheet;
}

TRegistryChangeLog* TFormKorvalith2::ChangeLog() const {
  return FChangeLogTab ? FChangeLogTab->FChangeLog.get() : nullptr;
}

void TFormKorvalith2::ShowTab(TabSheet* tab) { pcMain.SetActivePage(tab, false); }

// ---- start-up ----

void TFormKorvalith2::FormShow() {
  if (FStartupBegun) return;
  FStartupBegun = true;
  // Read-only mode first: nothing that fails later may leave the program writable when it should not be.
  DecideReadOnlyMode();
  if (FCloseChosen) return;  // the rest of the sequence would only be thrown away
  // The window is hidden while the sequence opens its tabs, and each is active only until the next one opens:
  // the menus and the page that follow the active tab catch up once, with the last.
  FHoldTabFollowUp = true;
  // Only the tab shown at the end gets its page now; the others build theirs when first shown. The tabs active
  // on the way are not shown either: the page control shows the last one when the sequence has opened them all,
  // and the pages of the others get their windows when they are first shown.
  FDeferPages = true;
  pcMain.BeginUpdate();
  bool pagesHeld = true;
  ScopeExit releaseFollowUp([this, &pagesHeld] {
    FHoldTabFollowUp = FDeferPages = false;
    if (pagesHeld) pcMain.EndUpdate();
  });
  // Each step that fails says why and costs only itself: the steps after it still run.
  const auto step = [](const std::function<void()>& run) {
    try {
      run();
    } catch (...) {
      Application::Instance().HandleCurrentException(L"Start-up");
    }
  };
  step([this] { FBookmarksTab = CreateBookmarksTab(); });
  step([this] {
    if (!FChangeLogTab) FChangeLogTab = CreateChangeLogTab();
  });
  step([this] { OpenCommandLineLocations(ProgramArguments()); });
  step([this] { OpenLastUsedTabs(); });
  step([this] {
    if (CountBrowserTabs() != 0) return;
    OpenBrowserTab(kHkeyCurrentUser, L"\\SOFTWARE\\", L"", rb32Bit, false, false, nullptr);
    OpenBrowserTab(kHkeyLocalMachine, L"\\SOFTWARE\\", L"", rb64Bit, false, false, nullptr);
  });
  // The program was started to show a location: its tab is the one in front, not the last one remembered.
  if (FCommandLineTab) ShowTab(FCommandLineTab);
  FCommandLineTab = nullptr;
  FHoldTabFollowUp = FDeferPages = false;
  pagesHeld = false;
  step([this] {
    pcMain.EndUpdate();
    if (auto* shown = dynamic_cast<TKorvalithTabSheet*>(pcMain.ActivePage())) shown->EnsurePage();
    pcMainChange();
  });
  if (std::wstring version; GetFileVersionString(platform::ProgramFileName(), version))
    SetText(L"Korvalith " + version);
  ApplyApplicationFont([this](const std::wstring& face) { SetFont(MakeFont(face, 9)); });
  FStartupFinished = true;
  // The log is opened before the user's first change, so that the user learns before it when the changes will
  // not be recorded: by the first command, and by what changes the registry without one (a drop, bytes saved in
  // the hex pane, a documented entry opened from the tweaks page), which readies what a command readies. The
  // start itself neither waits for the disk nor loads the database engine.
  Action::beforeAnyCommand = [this] { OpenChangeLog(); };
  ShowGuide(false);
  if (OnStartupBuilt) OnStartupBuilt();
}

void TFormKorvalith2::OpenChangeLog() {
  if (!FChangeLogTab || !FChangeLogTab->OpenChangeLog()) return;
  // Given up: no page records anything now, and the log's page says why.
  for (const auto& page : pcMain.PagesList())
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(page.get()); browser && browser->BuiltFrame())
      browser->BuiltFrame()->FChangeLog = nullptr;
  if (TFrameChangeLog* frame = FChangeLogTab->BuiltFrame()) {
    frame->FChangeLog = nullptr;
    frame->FUnavailable = FChangeLogTab->FChangeLogFailure;
    frame->RefreshChangeLog();
  }
  FChangeLogTab->FChangeLog.reset();
  ShowError(FChangeLogTab->FChangeLogFailure);
}

void TFormKorvalith2::LoadManual() {
  // Most starts never open the manual: its page is made and the text read when it is first asked for.
  if (htmlManual.Handle()) return;
  platform::html::HtmlPanel::CreateArgs html;
  html.parent = tabManual;
  html.align = Align::Client;
  html.fonts.face = L"Work Sans";
  html.fonts.pointSize = 10;
  html.fonts.fixedFace = L"Courier New";
  html.linkColor = RGB(0, 0, 128);
  htmlManual.Create(html);
  htmlManual.LoadFromResource(GetModuleHandleW(nullptr), L"MANUALHTML");
}

bool TFormKorvalith2::ReadReadOnlyModeSetting(bool& readOnly) {
  Settings settings(false);
  if (!settings.open) return false;
  try {
    readOnly = settings.registry.ReadBool(L"ReadOnlyMode");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TFormKorvalith2::WriteReadOnlyModeSetting(bool readOnly) {
  Settings settings(true);
  if (!settings.open) return;
  try {
    settings.registry.WriteBool(L"ReadOnlyMode", readOnly);
  } catch (const std::exception& error) {
    Trace(L"[-] Unable to store ReadOnlyMode: " + ExceptionMessage(error));
  }
}

void TFormKorvalith2::DecideReadOnlyMode() {
  bool stored = false;
  if (ReadReadOnlyModeSetting(stored)) {
    aFileReadOnlyMode.SetChecked(stored);
    ApplyReadOnlyMode();
    return;
  }
  TaskDialogArgs question;
  question.owner = Handle();
  question.mainIcon = TaskIcon::Question;
  question.title = L"How safe do you feel with messing around in the registry?";
  question.text =
      L"\nIf you have instructions for changing registry entries, please follow them carefully.\n\n"
      L"Please be aware that changing the registry can break things. If you have any questions, please ask your "
      L"admin or nerd fellow!";
  question.buttons = {{100, L"Continue without restrictions"}, {101, L"Continue in safe mode (read-only)"}};
  question.defaultButton = 100;
  question.commandLinks = true;
  question.commonButtons = TDCBF_CLOSE_BUTTON;
  question.verificationText = L"Remember decision?";
  question.footerIcon = TaskIcon::Warning;
  question.footer = L"You can switch the mode later by picking the Read-only mode menu option from the file menu.";
  question.allowCancel = true;
  question.expandedByDefault = true;
  const TaskDialogResult answer = CurrentPrompts().TaskDialog(question);
  if (!answer.shown) return;
  switch (answer.button) {
    case IDCLOSE:
      FCloseChosen = true;
      Close();
      break;
    case 100:
    case 101:
      aFileReadOnlyMode.SetChecked(answer.button == 101);
      ApplyReadOnlyMode();
      if (answer.verificationChecked) WriteReadOnlyModeSetting(answer.button == 101);
      break;
    default:
      break;
  }
}

void TFormKorvalith2::ApplyReadOnlyMode() {
  // Read-only mode writes nothing: an import would.
  aFileImport.SetEnabled(!aFileReadOnlyMode.Checked());
  for (const auto& page : pcMain.PagesList())
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(page.get()); browser && browser->BuiltFrame())
      browser->BuiltFrame()->SetReadOnly(aFileReadOnlyMode.Checked());
}

bool TFormKorvalith2::OpenCommandLineLocations(const std::vector<std::wstring>& arguments) {
  // The program path is not among the arguments: every one of them may be a location.
  bool taken = false;
  for (const std::wstring& argument : arguments) {
    if (!IsCommandLineLocation(argument)) continue;
    taken = true;
    if (TRegistryBrowserTabSheet* tab = OpenValuePathTab(argument, rbSystem)) FCommandLineTab = tab;
  }
  return taken;
}

void TFormKorvalith2::OpenLastUsedTabs() {
  Settings settings(true);
  if (!settings.open) return;
  std::vector<std::wstring> lines;
  try {
    settings.registry.ReadMultiString(L"LastUsed", lines);
  } catch (const std::exception& error) {
    // A value of another type must not keep the program from starting.
    Trace(L"[-] LastUsed is skipped: " + ExceptionMessage(error));
    return;
  }
  for (const std::wstring& line : lines) {
    TRegistryBitness view = rbSystem;
    TRootKey root = 0;
    std::wstring keyPath;
    if (ParseLastUsedLine(line, view, root, keyPath)) OpenBrowserTab(root, keyPath, L"", view, false, false, nullptr);
  }
}

std::vector<std::wstring> TFormKorvalith2::CollectLastUsedLines() const {
  std::vector<std::wstring> lines;
  for (const auto& page : pcMain.PagesList())
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(page.get()); browser && !browser->IsRemote())
      lines.push_back(browser->LocationText());
  return lines;
}

void TFormKorvalith2::SaveLastUsed() {
  Settings settings(true);
  if (!settings.open) return;
  try {
    settings.registry.WriteMultiString(L"LastUsed", CollectLastUsedLines());
  } catch (const std::exception& error) {
    Trace(L"[-] Unable to store LastUsed: " + ExceptionMessage(error));
  }
}

int TFormKorvalith2::CountBrowserTabs() const {
  int count = 0;
  for (const auto& page : pcMain.PagesList())
    if (dynamic_cast<TRegistryBrowserTabSheet*>(page.get())) ++count;
  return count;
}

void TFormKorvalith2::StopAllSearches() {
  for (const auto& page : pcMain.PagesList())
    if (auto* search = dynamic_cast<TRegistrySearchTabSheet*>(page.get())) search->Frame().StopSearch();
}

void TFormKorvalith2::ShowGuide(bool force) {
  if (!FormFeatureGuide) return;
  // A guide whose window is not made yet keeps its box checked: only a setting that hides it spares making it.
  if (!force && !FormFeatureGuide->Handle() && !TFormFeatureGuide::ReadShowGuideSetting().value_or(true)) return;
  if (!FormFeatureGuide->EnsureCreated()) return;
  FormFeatureGuide->LoadShowGuideSetting();
  if (force || FormFeatureGuide->cbShowAgain.Checked()) FormFeatureGuide->Show();
}

bool TFormKorvalith2::FormCloseQuery() {
  // Before the start-up sequence has run there are no tabs: saving then would wipe the stored list.
  if (FStartupFinished) SaveLastUsed();
  if (FRunningSearches > 0) {
    if (MessageDlg(L"Do you want to stop all searches?", MessageKind::Confirmation, MB_YESNO) != IDYES) return false;
    StopAllSearches();
  }
  SaveOrDropEditedBytes();
  return true;
}

void TFormKorvalith2::SaveOrDropEditedBytes() {
  // Bytes changed in a hex pane and not saved would go with the window.
  for (const auto& page : pcMain.PagesList())
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(page.get()); browser && browser->BuiltFrame())
      browser->BuiltFrame()->SaveOrDropEditedBytes();
}

bool TFormKorvalith2::CloseQuery() { return Form::CloseQuery() && FormCloseQuery(); }

bool TFormKorvalith2::QueryEndSession() {
  SaveOrDropEditedBytes();
  return true;
}

void TFormKorvalith2::EndSession(bool ending) {
  if (!ending) return;  // another program kept the session: nothing ends
  StopAllSearches();
  if (FStartupFinished) SaveLastUsed();
  // Written when the window goes, which it does not now: the process ends once this returns.
  if (TRegistryChangeLog* log = ChangeLog()) {
    try {
      log->WaitForSession();
    } catch (const std::exception& error) {
      Trace(L"[-] The change log's session was not recorded: " + ExceptionMessage(error));
    }
  }
}

LRESULT TFormKorvalith2::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_QUERYENDSESSION:
      return QueryEndSession() ? TRUE : FALSE;
    case WM_ENDSESSION:
      EndSession(wp != FALSE);
      return 0;
    default:
      return Form::WndProc(msg, wp, lp);
  }
}

// ---- tabs ----

TRegistryBrowserTabSheet* TFormKorvalith2::NewBrowserTab(int imageIndex) {
  return NewTab<TRegistryBrowserTabSheet>(L"", imageIndex, [this](TRegistryBrowserTabSheet& tab) {
    TFrameRegistryBrowser& page = tab.Frame();
    page.OnSearch = [this](TFrameRegistryBrowser& sender, TRootKey r, const std::wstring& p, TRegistryBitness v) {
      BrowserSearchRequest(sender, r, p, v);
    };
    page.OnCompareSnapshot = [this](TFrameRegistryBrowser& sender, TRootKey r, const std::wstring& p,
                                    TRegistryBitness v) { BrowserCompareRequest(sender, r, p, v); };
    page.OnBookmark = [this](TRootKey r, const std::wstring& p, const std::wstring& v, TRegistryBitness b) {
      BrowserBookmarkRequest(r, p, v, b);
    };
    // Read-only mode means that nothing is written: a remote tab opened while it is on is read-only too.
    page.SetReadOnly(aFileReadOnlyMode.Checked());
    if (!tab.IsRemote()) page.FChangeLog = ChangeLog();
    miBrowserEditValue->SetSubMenuImages(&page.ilRegistryActions);
    miBrowserEditKey->SetSubMenuImages(&page.ilRegistryActions);
    tab.OpenPendingLocation();
  });
}

TRegistryBrowserTabSheet* TFormKorvalith2::OpenBrowserTab(TRootKey root, const std::wstring& keyPath,
                                                          const std::wstring& valueName, TRegistryBitness view,
                                                          bool createKey, bool createValue,
                                                          TRegistryInformation* entry) {
  auto* tab = NewBrowserTab(0);
  ShowTab(tab);
  if (tab->PageBuilt() || createKey || createValue || entry) {
    tab->Frame().FDocumentationEntry = entry;
    tab->OpenLocation(root, keyPath, valueName, view, createKey, createValue);
  } else {
    tab->OpenLocationWhenBuilt(root, keyPath, valueName, view);
  }
  pcMainChange();
  return tab;
}

TRegistryBrowserTabSheet* TFormKorvalith2::OpenRemoteBrowserTab(const std::wstring& computer) {
  auto* tab = NewBrowserTab(9);
  ShowTab(tab);
  tab->SetRemoteComputer(computer);
  pcMainChange();
  return tab;
}

TRegistryBrowserTabSheet* TFormKorvalith2::OpenValuePathTab(const std::wstring& text, TRegistryBitness view) {
  TRootKey root = 0;
  std::wstring keyPath, valueName;
  if (!SplitRegistryValuePath(text, root, keyPath, valueName)) return nullptr;
  return OpenBrowserTab(root, keyPath, valueName, view, false, false, nullptr);
}

TRegistryBookmarksTabSheet* TFormKorvalith2::CreateBookmarksTab() {
  auto* tab = NewTab<TRegistryBookmarksTabSheet>(L"Bookmarks", 1, [this](TRegistryBookmarksTabSheet& sheet) {
    sheet.Frame().OnOpenLocation = [this](TRootKey r, const std::wstring& p, const std::wstring& v,
                                          TRegistryBitness b) { PageOpenLocationRequest(r, p, v, b); };
    miBookmarkEdit->SetSubMenuImages(&sheet.Frame().ilBookmarkActions);
  });
  tab->SetToolbarVisible(miViewFrameToolbars->Checked());
  ShowTab(tab);
  pcMainChange();
  return tab;
}

TRegistryChangeLogTabSheet* TFormKorvalith2::CreateChangeLogTab() {
  auto* tab = NewTab<TRegistryChangeLogTabSheet>(L"Change Log", 10, [this](TRegistryChangeLogTabSheet& sheet) {
    sheet.Frame().OnOpenLocation = [this](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                          TRegistryBitness view) {
      PageOpenLocationRequest(root, keyPath, valueName, view);
    };
  });
  // Changes are logged from the start, whether or not the page is ever shown.
  tab->StartChangeLog(*this);
  ShowTab(tab);
  pcMainChange();
  return tab;
}

TRegistryTweaksTabSheet* TFormKorvalith2::CreateTweaksTab() {
  auto* tab = NewTab<TRegistryTweaksTabSheet>(L"Tweaks", 4);
  tab->Frame().OnGoTo = [this](TRegistryInformation& entry, bool createKey, bool createValue) {
    TweaksGoToRequest(entry, createKey, createValue);
  };
  tab->Frame().FillDocumentationTree();
  ShowTab(tab);
  pcMainChange();
  return tab;
}

TRegistryHivesTabSheet* TFormKorvalith2::CreateHivesTab() {
  auto* tab = NewTab<TRegistryHivesTabSheet>(L"Hives", 5);
  tab->Frame().OnOpenLocation = [this](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                       TRegistryBitness view) { PageOpenLocationRequest(root, keyPath, valueName, view); };
  tab->Frame().OnUnmounting = [this](const TRegistryHive& hive) { HiveUnmounting(hive); };
  tab->Frame().OnUnmounted = [this](const TRegistryHive& hive) { HiveUnmounted(hive); };
  miHivesEdit->SetSubMenuImages(&tab->Frame().ilHives);
  ShowTab(tab);
  pcMainChange();
  return tab;
}

TRegistrySearchTabSheet* TFormKorvalith2::CreateSearchTab(TRegistryBrowserTabSheet* source, TRootKey root,
                                                          const std::wstring& keyPath, TRegistryBitness view) {
  auto* tab = NewTab<TRegistrySearchTabSheet>(L"", 2);
  tab->FSourceTab = source ? source->TabId() : 0;
  tab->Frame().Init(root, keyPath, view);
  ShowTab(tab);
  pcMainChange();
  return tab;
}

TRegistryCompareSnapshotTabSheet* TFormKorvalith2::CreateCompareTab(TRegistryBrowserTabSheet* source, TRootKey root,
                                                                    const std::wstring& keyPath, TRegistryBitness view) {
  auto* tab = NewTab<TRegistryCompareSnapshotTabSheet>(L"Compare to snapshot", 6);
  tab->FSourceTab = source ? source->TabId() : 0;
  tab->Frame().Init(root, keyPath, view);
  ShowTab(tab);
  pcMainChange();
  return tab;
}

TRegistryBrowserTabSheet* TFormKorvalith2::FindBrowserTabById(std::uint64_t id) const {
  if (id == 0) return nullptr;
  for (const auto& page : pcMain.PagesList())
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(page.get()); browser && browser->TabId() == id)
      return browser;
  return nullptr;
}

TRegistryBrowserTabSheet* TFormKorvalith2::TabOfPage(const TFrameRegistryBrowser& frame) const {
  for (const auto& page : pcMain.PagesList())
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(page.get()); browser && browser->BuiltFrame() == &frame)
      return browser;
  return nullptr;
}

TRegistryBrowserTabSheet* TFormKorvalith2::ActiveBrowserTab() const {
  return dynamic_cast<TRegistryBrowserTabSheet*>(pcMain.ActivePage());
}

TRegistryBrowserTabSheet* TFormKorvalith2::FindBrowserTab(TRegistryBitness view) {
  // The locations handed on (bookmarks, hives, the change log) are of this computer's registry: a remote tab
  // would show them under another computer's name and write to this one.
  for (const auto& page : pcMain.PagesList())
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(page.get());
        browser && !browser->IsRemote() && browser->View() == view)
      return browser;
  return OpenBrowserTab(kHkeyCurrentUser, L"\\", L"", view, false, false, nullptr);
}

void TFormKorvalith2::PageOpenLocationRequest(TRootKey root, const std::wstring& keyPath,
                                              const std::wstring& valueName, TRegistryBitness view) {
  TRegistryBitnessHelper::Resolve(view);
  TRegistryBrowserTabSheet* tab = FindBrowserTab(view);
  ShowTab(tab);
  tab->OpenLocation(root, keyPath, valueName, view, false, false);
  pcMainChange();
}

void TFormKorvalith2::BrowserSearchRequest(TFrameRegistryBrowser& sender, TRootKey root, const std::wstring& keyPath,
                                           TRegistryBitness view) {
  CreateSearchTab(TabOfPage(sender), root, keyPath, view);
}

void TFormKorvalith2::BrowserCompareRequest(TFrameRegistryBrowser& sender, TRootKey root,
                                            const std::wstring& keyPath, TRegistryBitness view) {
  CreateCompareTab(TabOfPage(sender), root, keyPath, view);
}

void TFormKorvalith2::BrowserBookmarkRequest(TRootKey root, const std::wstring& keyPath,
                                             const std::wstring& valueName, TRegistryBitness view) {
  // The editor asks for the details; the bookmarks tab stays where it is.
  if (FBookmarksTab) FBookmarksTab->Frame().AddBookmark(root, keyPath, valueName, view);
}

void TFormKorvalith2::TweaksGoToRequest(TRegistryInformation& entry, bool createKey, bool createValue) {
  OpenBrowserTab(entry.FRootKey, TRegistryPathHelper::FromUTF8(entry.FPathJump),
                 TRegistryPathHelper::FromUTF8(entry.FValueJump), rbSystem, createKey, createValue, &entry);
}

void TFormKorvalith2::ShowHivesTab() {
  if (!FHivesTab) FHivesTab = CreateHivesTab();
  FHivesTab->SetPageIndex(0);
  FHivesTab->SetTabVisible(true);
  ShowTab(FHivesTab);
  pcMainChange();
}

void TFormKorvalith2::ShowTweaksTab() {
  if (!FTweaksTab) FTweaksTab = CreateTweaksTab();
  FTweaksTab->SetTabVisible(true);
  ShowTab(FTweaksTab);
  pcMainChange();
}

void TFormKorvalith2::CloseActiveTab() {
  TabSheet* tab = pcMain.ActivePage();
  if (!tab) return;
  if (tab == tabManual || tab == FHivesTab) {
    tab->SetTabVisible(false);
    if (FBookmarksTab) ShowTab(FBookmarksTab);
  } else if (tab != FBookmarksTab && tab != FChangeLogTab && tab != FTweaksTab) {
    // Bytes changed in the tab's hex pane would go with it.
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(tab); browser && browser->BuiltFrame())
      browser->BuiltFrame()->SaveOrDropEditedBytes();
    pcMain.DeletePage(tab);
  }
  pcMainChange();
}

void TFormKorvalith2::UpdateCloseTabAction() {
  TabSheet* tab = pcMain.ActivePage();
  aCloseTab.SetEnabled(tab && (dynamic_cast<TRegistryBrowserTabSheet*>(tab) ||
                               dynamic_cast<TRegistrySearchTabSheet*>(tab) ||
                               dynamic_cast<TRegistryCompareSnapshotTabSheet*>(tab) || tab == tabManual ||
                               tab == FHivesTab));
}

void TFormKorvalith2::pcMainChange() {
  if (FHoldTabFollowUp) return;
  MenuBarUpdateScope menuBar(menuMain);
  TabSheet* tab = pcMain.ActivePage();
  const bool browser = dynamic_cast<TRegistryBrowserTabSheet*>(tab) != nullptr;
  if (browser) UpdateBrowserMenus();
  miBrowserEditKey->SetVisible(browser);
  miBrowserEditValue->SetVisible(browser);
  // A page menu whose page offers no actions (yet) stays off the bar rather than showing an empty entry.
  const bool bookmarks = tab && tab == FBookmarksTab;
  if (bookmarks) {
    UpdateBookmarksMenu();
    // The previews show what the values hold now, not what they held when the tab was last shown.
    FBookmarksTab->Frame().RefreshPreviews();
  }
  miBookmarkEdit->SetVisible(bookmarks && miBookmarkEdit->HasShownItems());
  const bool hives = tab && tab == FHivesTab;
  if (hives) UpdateHivesMenu();
  miHivesEdit->SetVisible(hives && miHivesEdit->HasShownItems());
  if (hives) FHivesTab->Frame().RefreshHives();
  UpdateCloseTabAction();
  if (auto* changeLog = dynamic_cast<TRegistryChangeLogTabSheet*>(tab)) changeLog->Frame().RefreshChangeLog();
}

void TFormKorvalith2::miFileClick() {
  UpdateCloseTabAction();
  if (TRegistryBrowserTabSheet* browser = ActiveBrowserTab()) {
    miKeyExport->SetAction(&browser->Frame().aKeyExport);
    miKeyExport->SetVisible(true);
    miGoTo->SetAction(&browser->Frame().aGoTo);
  } else {
    miKeyExport->SetAction(nullptr);
    miKeyExport->SetVisible(false);
    miGoTo->SetAction(&aGoTo);
  }
}

void TFormKorvalith2::UpdateBrowserMenus() {
  TRegistryBrowserTabSheet* browser = ActiveBrowserTab();
  if (!browser) return;
  MenuBarUpdateScope menuBar(menuMain);
  TFrameRegistryBrowser& page = browser->Frame();
  miBrowserEditValue->SetVisible(true);
  page.UpdateKeyActions();
  miGoTo->SetAction(&page.aGoTo);
  miBrowserEditKey->BindActions({&page.aKeyCreate, &page.aKeyRename, &page.aKeyDuplicate, &page.aKeyDelete, nullptr,
                                 &page.aKeySearch, &page.aKeyCompareSnapshot, &page.aKeyExport, &page.aKeySecurity,
                                 nullptr, &page.aKeyCopyToClipboard});
  page.UpdateValueActions();
  miBrowserEditValue->BindActions({&page.aValueFavoriteAdd, &page.aValueFavoriteRemove, &page.aValueSaveBookmark,
                                   nullptr, &page.aValueAddString, &page.aValueAddExpandedString,
                                   &page.aValueAddMultiString, &page.aValueAddInteger, &page.aValueAddInt64, nullptr,
                                   &page.aValueModify, &page.aValueRename, &page.aValueDuplicate, &page.aValueDelete,
                                   nullptr, &page.aValueExport});
}

void TFormKorvalith2::UpdateBookmarksMenu() {
  if (!FBookmarksTab) return;
  TFrameBookmarks& page = FBookmarksTab->Frame();
  page.UpdateActions();
  miBookmarkEditOpen->SetAction(&page.aBookmarkOpen);
  miBookmarkEditDelete->SetAction(&page.aBookmarkDelete);
  miBookmarkEditEdit->SetAction(&page.aBookmarkEdit);
  miBookmarkEditFolderAdd->SetAction(&page.aBookmarkFolderAdd);
  miBookmarkEditEntryAdd->SetAction(&page.aBookmarkEntryAdd);
  miBookmarkEditCopyToClipboard->SetAction(&page.aBookmarkCopyToClipboard);
}

void TFormKorvalith2::UpdateHivesMenu() {
  if (!FHivesTab) return;
  TFrameHiveList& page = FHivesTab->Frame();
  page.UpdateActions();
  miEditHivesOpen->SetAction(&page.aOpen);
  miEditHivesMount->SetAction(&page.aMount);
  miEditHivesUnmount->SetAction(&page.aUnmount);
  miEditHivesAdd->SetAction(&page.aFileMountNewHive);
  miEditHivesSaveSnapshot->SetAction(&page.aSaveSnapshot);
  miEditHivesSaveCopy->SetAction(&page.aSaveHiveCopyAs);
}

void TFormKorvalith2::SetTabToolbarsVisible(bool visible) {
  for (const auto& page : pcMain.PagesList())
    if (auto* sheet = dynamic_cast<TKorvalithTabSheet*>(page.get())) sheet->SetToolbarVisible(visible);
}

void TFormKorvalith2::ImportFile(const std::wstring& fileName) {
  // Read-only mode writes nothing, an import included (its action is disabled then as well).
  if (aFileReadOnlyMode.Checked()) return;
  std::unique_ptr<TRegistryFileImport> import = FImportTarget
                                                    ? std::make_unique<TRegistryFileImport>(fileName, *FImportTarget)
                                                    : std::make_unique<TRegistryFileImport>(fileName);
  std::wstring failure;
  try {
    // A large file takes a while: the window repaints meanwhile, and says how far the import has got.
    bool found = false;
    RunWhileRepainting([&] { found = import->Run(); }, [&] { ShowImportProgress(import->ProgressText()); });
    // A success says nothing; the reader says why a file is no registry file at all.
    if (!found) failure = L"The file \"" + fileName + L"\" does not exist.";
  } catch (const std::exception& error) {
    failure = ExceptionMessage(error);
  }
  ShowImportProgress(std::wstring());
  if (!failure.empty()) ShowError(failure);
  // What was applied before a failure stays applied: the tabs show it either way.
  if (import->Keys().empty()) return;
  ForEachLocalBrowserPage([&](TFrameRegistryBrowser& page) { page.RefreshKeys(import->Keys()); });
}

void TFormKorvalith2::ShowImportProgress(const std::wstring& text) {
  // Most imports end before anything needs saying: the bar is made only for one that takes a while.
  if (!sbImport.Handle()) {
    if (text.empty()) return;
    sbImport.Create({.parent = this, .sizeGrip = false});
  }
  sbImport.SetPanelText(0, text);
  if (sbImport.Visible() == !text.empty()) return;
  sbImport.SetVisible(!text.empty());
  Realign();
  // The pages moved as a whole: nothing of where they were may stay on the screen.
  ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TFormKorvalith2::ForEachLocalBrowserPage(const std::function<void(TFrameRegistryBrowser& page)>& action) const {
  for (const auto& page : pcMain.PagesList())
    if (auto* browser = dynamic_cast<TRegistryBrowserTabSheet*>(page.get()); browser && !browser->IsRemote() &&
                                                                   browser->BuiltFrame())
      action(*browser->BuiltFrame());
}

void TFormKorvalith2::HiveUnmounting(const TRegistryHive& hive) {
  // A page that shows one of the hive's keys watches it; the watch would keep the hive from being unmounted.
  ForEachLocalBrowserPage([&](TFrameRegistryBrowser& page) {
    if (hive.HoldsKey(page.FRootKey, page.FKeyPath)) page.StopMonitor();
  });
}

void TFormKorvalith2::HiveUnmounted(const TRegistryHive& hive) {
  const std::wstring top = IncludeLeadingAndTrailingBackslash(hive.FKeyName);
  ForEachLocalBrowserPage([&](TFrameRegistryBrowser& page) {
    const bool inside = hive.HoldsKey(page.FRootKey, page.FKeyPath);
    if (hive.FLoaded) {
      // Still mounted (the unmount failed): the page watches its key again.
      if (inside) page.StartMonitor();
      return;
    }
    // Gone: a page inside shows the key the hive was mounted below, and no tree keeps a node for it.
    if (inside) page.OpenLocation(hive.FRootKey, ParentKeyPath(top), std::wstring(), page.FBitness, false, false);
    page.RefreshKeys({{hive.FRootKey, top}});
  });
}

void TFormKorvalith2::GoToInNewTab() {
  std::wstring answer;
  if (InputQuery(L"Go to registry location in new tab...", L"Please enter target location:", answer))
    OpenValuePathTab(answer, rbSystem);
}
