// The search page and its worker: the walk reads each key's values in one pass, matches with a pattern
// prepared once, takes documented meanings from the read-only documentation on its own thread, and hands its
// findings to the page in batches; the page lists them in a virtual list, grouped by key.
#include "ui/Korvalith.UI.FrameRegistrySearch.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <stdexcept>

#include "foundation/Velmor.Algorithms.StringCompare.h"
#include "platform/FileIO.h"
#include "platform/Utf8.h"
#include "platform/win/Application.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/Registry.Enhanced.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/ListViewGroups.h"

using platform::win::Align;
using platform::win::Bounds;
using platform::win::Margins;
using platform::win::ScaleByDpi;

namespace {

// How long closing a page waits for its search to notice: the thread finishes the key it is on first.
constexpr DWORD kSearchEndWaitMs = 2000;

bool IsPredefinedRoot(TRootKey root) {
  return root >= kHkeyClassesRoot && root <= kHkeyDynData;
}

// Only strings and numbers show documented meanings; the other types need no look-up.
bool ShowsMeanings(TRegDataType type) {
  return type == rdString || type == rdExpandString || type == rdInteger || type == rdInt64;
}

// The last name of a key path with its backslashes (\A\B\ gives B).
std::wstring_view KeyNameOf(std::wstring_view path) {
  if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

TRegistryValueListItem* ValueRow(platform::win::ListItem* item) {
  return dynamic_cast<TRegistryValueListItem*>(item);
}

}  // namespace

// ---- the thread ---------------------------------------------------------------------------------------------

LONG TRegistrySearchThread::OpenRoot() {
  if (FOwnRoot || IsPredefinedRoot(FRootKey)) return ERROR_SUCCESS;
  HKEY root = nullptr;
  const LONG error = ::RegOpenKeyExW(RootKeyHandle(FRootKey), nullptr, 0,
                                     KEY_READ | TRegistryBitnessHelper::AccessFlag(FBitness), &root);
  if (error == ERROR_SUCCESS) FOwnRoot.Reset(root);
  return error;
}

void TRegistrySearchThread::Execute() {
  if (const LONG error = OpenRoot(); error != ERROR_SUCCESS)
    throw std::runtime_error("The registry root cannot be opened: " +
                             platform::WideToUtf8(platform::SystemErrorText(static_cast<DWORD>(error))));
  const TPreparedPattern pattern(FPattern, true, csSubString);
  // Any other style is matched against a key's whole path; an identical comparison asks for a key whose name
  // is the term, which no path ever equals.
  const bool byKeyName = pattern.Style() == csIdentical;
  // Thousands of values name strings of a few modules: each is read once per search.
  const TIndirectStringScope indirectStrings;
  TRegistryEnhanced registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(FBitness));
  registry.SetRootKey(FOwnRoot ? RootKeyFromHandle(FOwnRoot.Get()) : FRootKey);
  // Paths as text only, so that one key is open at a time; first in, first out: breadth-first, each level in
  // the order the registry lists it.
  std::deque<std::wstring> queue{IncludeLeadingAndTrailingBackslash(FKeyPath)};
  while (!queue.empty()) {
    if (Control()->Terminated()) break;
    const std::wstring path = std::move(queue.front());
    queue.pop_front();
    Control()->SetProgress(path);
    if (pattern.Matches(byKeyName ? KeyNameOf(path) : std::wstring_view(path)))
      AddHit({TRegistrySearchHit::TKind::Key, path});
    if (registry.OpenKey(path, false)) {
      SearchValues(registry, path, pattern);
      try {
        for (const std::wstring& name : registry.GetKeyNames()) queue.push_back(path + name + L"\\");
      } catch (const std::exception& error) {
        platform::win::Trace(L"[-] Subkeys of " + path + L": " + platform::win::ExceptionMessage(error));
      }
      registry.CloseKey();
    }
    Deliver(false);
  }
}

void TRegistrySearchThread::SearchValues(TRegistryEnhanced& registry, const std::wstring& keyPath,
                                         const TPreparedPattern& pattern) {
  // Names, types and data in one pass over the key.
  const std::vector<TRegNamedValue> values = registry.GetValues();
  TRegistryInformationList entries;
  for (const TRegNamedValue& value : values) {
    try {
      TRegDataInfo info;
      info.RegData = RegDataTypeFromRaw(value.Value.RawType);
      info.DataSize = static_cast<int>(value.Value.Data.size());
      TMeanings meanings;
      if (FDocumentation && ShowsMeanings(info.RegData)) {
        entries.clear();
        if (FDocumentation->FindEntries(FRootKey, keyPath, value.Name, entries)) meanings = DocumentedMeanings(entries);
      }
      std::wstring dataText;
      try {
        dataText = FormatRawValueData(value.Name, info, value.Value, &meanings);
      } catch (const ERegistryException&) {
        // A number stored with more bytes than its type holds has no text, as in the value list; its name
        // is still searched.
        dataText = L"failure to read data";
      }
      const bool nameMatches = pattern.Matches(value.Name);
      const bool dataMatches = pattern.Matches(dataText);
      if (!nameMatches && !dataMatches) continue;
      TRegistrySearchHit hit{TRegistrySearchHit::TKind::ValueName,
                             keyPath,
                             value.Name,
                             std::move(dataText),
                             TRegistryEnhanced::DataTypeToText(value.Name, info),
                             info.DataSize};
      if (nameMatches && dataMatches) AddHit(hit);
      if (dataMatches) hit.Kind = TRegistrySearchHit::TKind::ValueData;
      AddHit(std::move(hit));
    } catch (const std::exception& error) {
      platform::win::Trace(L"[-] Value \"" + value.Name + L"\" of " + keyPath + L": " +
                           platform::win::ExceptionMessage(error));
    }
  }
}

void TRegistrySearchThread::AddHit(TRegistrySearchHit hit) {
  FHits.Add(std::move(hit));
  Deliver(false);
}

void TRegistrySearchThread::Deliver(bool force) {
  if (!FHits.Due(force)) return;
  // The handler is copied into the call: the page may go while it runs.
  FHits.Post(*this, [handler = OnResultsFound, this](const std::vector<TRegistrySearchHit>& hits) {
    if (handler) handler(*this, hits);
  });
}

// ---- the page: layout ----------------------------------------------------------------------------------------

TFrameRegistrySearch::TFrameRegistrySearch(platform::win::Window* owner) {
  Create(owner);
  SetFont(platform::win::MakeFont(L"Work Sans", 9));
  CreateControls();
  timerProgress.onTimer = [this] { timerProgressTimer(); };
}

TFrameRegistrySearch::~TFrameRegistrySearch() {
  // Asked to stop, then cut off: nothing the thread still reports reaches the page after this. The thread
  // finishes the key it is on and frees itself; the page gives it that moment, within a bound.
  const std::shared_ptr<TRegistrySearchThread::TControl> control = FSearchControl;
  if (control) control->Terminate();
  FSearchTarget.Detach();
  timerProgress.SetEnabled(false);
  if (control && !control->WaitForEnd(kSearchEndWaitMs))
    platform::win::Trace(L"[-] The search of a closed page is still running; it ends after its current key.");
  Destroy();
}

void TFrameRegistrySearch::CreateControls() {
  const int gap = ScaleByDpi(6);

  panelParameters.Create(this, L"Search Parameters", 100);
  bnToggle.onClick = [this] { bnToggleClick(); };

  panelSearchPath.Create({.parent = &groupSearchParameters, .bounds = Bounds{0, 0, 300, 23}, .align = Align::Top});
  panelSearchPath.SetColor(Color());
  bnBrowse.Create(
      {.parent = &panelSearchPath, .caption = L"Browse", .bounds = Bounds{0, 0, 100, 23}, .align = Align::Right});
  bnBrowse.SetMargins({gap, 0, 0, 0});
  // Nothing is bound to it: a search runs below the key it was asked for.
  bnBrowse.SetEnabled(false);
  editSearchPath.Create({.parent = &panelSearchPath, .align = Align::Client, .readOnly = true});

  labelSearchTerm.Create({.parent = &groupSearchParameters, .caption = L"Search term:", .align = Align::Top});
  labelSearchTerm.SetMargins({0, gap, 0, ScaleByDpi(2)});
  editSearchTerm.Create({.parent = &groupSearchParameters, .align = Align::Top});
  editSearchTerm.onChange = [this] { editSearchTermChange(); };
  editSearchTerm.onKeyUp = [this](WORD key) { editSearchTermKeyUp(key); };

  labelSearchAlgo.Create({.parent = &groupSearchParameters, .caption = L"Search algorithm:", .align = Align::Top});
  labelSearchAlgo.SetMargins({0, gap, 0, ScaleByDpi(2)});
  cbSearchAlgo.Create({.parent = &groupSearchParameters, .align = Align::Top});

  panelParameters.CreateButtons(L"Search");
  bnStartSearch.onClick = [this] { bnStartSearchClick(); };
  bnStopSearch.onClick = [this] { bnStopSearchClick(); };

  sbar.Create({.parent = this, .sizeGrip = false});

  lvSearchResults.Create(
      {.parent = this,
       .align = Align::Client,
       .columns = {{L"Name", 150, 100, true}, {L"Type", 120, 0, true}, {L"Size", 50, 50, true, true}, {L"Data", 200, 0, true}},
       .border = false,
       .virtualRows = true});  // a search may find hundreds of thousands
  lvSearchResults.onDoubleClick = [this] { lvSearchResultsDblClick(); };

  panelParameters.UpdateHeight();
  Realign();
}

void TFrameRegistrySearch::SetParametersEnabled(bool enabled) {
  editSearchPath.SetEnabled(enabled);
  editSearchTerm.SetEnabled(enabled);
  cbSearchAlgo.SetEnabled(enabled);
  bnStartSearch.SetEnabled(enabled && !editSearchTerm.Text().empty());
}

// ---- the page: operations --------------------------------------------------------------------------------

void TFrameRegistrySearch::Init(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness) {
  FOwnRoot.Reset();
  FOwnRootError = ERROR_SUCCESS;
  if (!IsPredefinedRoot(rootKey)) {
    HKEY root = nullptr;
    FOwnRootError = ::RegOpenKeyExW(RootKeyHandle(rootKey), nullptr, 0, KEY_READ, &root);
    if (FOwnRootError == ERROR_SUCCESS) FOwnRoot.Reset(root);
  }
  FRootKey = rootKey;
  FKeyPath = keyPath;
  FBitness = bitness;
  UpdateSearchPathText();
  FillSearchStyles();
  EnableListViewGroupView(lvSearchResults.Handle(), static_cast<WPARAM>(-1));
}

void TFrameRegistrySearch::UpdateSearchPathText() {
  editSearchPath.SetText(RootKeyToLongName(FRootKey) + IncludeLeadingBackslash(FKeyPath));
}

void TFrameRegistrySearch::FillSearchStyles() {
  if (cbSearchAlgo.Count() > 0) return;
  for (std::string_view name : CompareStyleNames) cbSearchAlgo.AddItem(platform::Utf8ToWide(name));
  cbSearchAlgo.SetItemIndex(0);
}

int TFrameRegistrySearch::FindOrAddResultGroup(TRootKey rootKey, const std::wstring& keyPath,
                                               TRegistryBitness bitness) {
  return FGroups.FindOrAdd(lvSearchResults, rootKey, keyPath, bitness);
}

void TFrameRegistrySearch::StartSearch() {
  if (FSearchThread) return;  // one search at a time
  const int style = cbSearchAlgo.ItemIndex();
  if (style < 0 || style >= static_cast<int>(CompareStyleTags.size()))
    throw std::out_of_range("List index (" + std::to_string(style) + ") out of bounds");
  const std::wstring pattern =
      platform::Utf8ToWide(CompareStyleTags[static_cast<size_t>(style)]) + editSearchTerm.Text();
  // A regular expression that does not compile would find nothing, and a Boolean expression that cannot be read
  // would find what the user did not ask for: say where and why, and leave everything as it is.
  if (const TPreparedPattern prepared(pattern, true, csSubString); !prepared.Error().empty()) {
    platform::win::ShowError(L"The search term \"" + editSearchTerm.Text() + L"\" cannot be read as a " +
                             (prepared.Style() == csBoolean ? L"Boolean" : L"regular") + L" expression: " +
                             prepared.Error() + L".");
    return;
  }

  auto thread = std::make_unique<TRegistrySearchThread>();
  // A remote root is walked through a handle the thread opens from the page's own: nothing is searched through
  // a handle that may be closed, or stand for another key, by the time the walk reaches it.
  thread->FRootKey = FOwnRoot ? RootKeyFromHandle(FOwnRoot.Get()) : FRootKey;
  thread->FBitness = FBitness;
  LONG rootError = FOwnRootError;
  if (rootError == ERROR_SUCCESS) rootError = thread->OpenRoot();
  if (rootError != ERROR_SUCCESS) {
    platform::win::ShowError(L"The search cannot start: the registry of \"" + editSearchPath.Text() +
                             L"\" cannot be reached any more.\r\n\r\n" +
                             platform::SystemErrorText(static_cast<DWORD>(rootError)));
    return;
  }

  FProgressText.clear();
  FPattern = pattern;
  panelParameters.RunStarted(timerProgress, sbar, lvSearchResults);
  if (OnSearchStarted) OnSearchStarted(FPattern);
  SetParametersEnabled(false);

  thread->FKeyPath = FKeyPath;
  thread->FPattern = FPattern;
  // Loaded here, on the UI thread, before the search reads it.
  thread->FDocumentation = FDocumentation ? FDocumentation : &TRegistryDocumentation::Instance();
  thread->FReports = FSearchTarget.Token();
  thread->OnResultsFound = [this](TRegistrySearchThread& sender, const std::vector<TRegistrySearchHit>& hits) {
    SearchResultsFound(sender, hits);
  };
  thread->OnTerminate = [this](TRegistrySearchThread& sender) { SearchThreadTerminated(sender); };
  FSearchThread = thread.get();
  FSearchControl = thread->Control();
  try {
    thread->Start();
  } catch (const std::exception& error) {
    EndSearch(platform::win::ExceptionMessage(error));
    return;
  }
  thread.release();  // the thread frees it
}

void TFrameRegistrySearch::StopSearch() {
  if (FSearchControl) FSearchControl->Terminate();
}

void TFrameRegistrySearch::OpenResult(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                                      TRegistryBitness bitness) {
  if (OnOpenResult) OnOpenResult(rootKey, keyPath, valueName, bitness);
}

// ---- the page: handlers --------------------------------------------------------------------------------------

void TFrameRegistrySearch::editSearchTermChange() {
  bnStartSearch.SetEnabled(!editSearchTerm.Text().empty());
}

void TFrameRegistrySearch::editSearchTermKeyUp(WORD key) {
  if (key == VK_RETURN) StartSearch();
}

void TFrameRegistrySearch::bnStartSearchClick() {
  StartSearch();
  // The parameters make room for the results once a search runs.
  if (Running() && groupSearchParameters.Visible()) bnToggle.Click();
}

void TFrameRegistrySearch::bnStopSearchClick() {
  StopSearch();
}

void TFrameRegistrySearch::bnToggleClick() {
  panelParameters.Toggle();
}

void TFrameRegistrySearch::lvSearchResultsDblClick() {
  if (TRegistryValueListItem* row = ValueRow(lvSearchResults.Selected()))
    OpenResult(row->FRootKey, row->FKeyPath, row->FValueName, row->FBitness);
}

void TFrameRegistrySearch::timerProgressTimer() {
  if (!FSearchControl) return;
  FProgressText = RootKeyToLongName(FRootKey) + FSearchControl->Progress();
  if (sbar.PanelText(0) != FProgressText) sbar.SetPanelText(0, FProgressText);
}

// ---- the page: what the search reports ---------------------------------------------------------------------

void TFrameRegistrySearch::SearchResultsFound(TRegistrySearchThread& sender,
                                              const std::vector<TRegistrySearchHit>& hits) {
  if (&sender != FSearchThread) return;
  // One update for the whole batch: the rows are drawn and the columns sized once.
  platform::win::ListUpdateScope update(lvSearchResults);
  for (const TRegistrySearchHit& hit : hits) {
    if (hit.Kind == TRegistrySearchHit::TKind::Key)
      SearchKeyFound(FRootKey, hit.KeyPath, FBitness);
    else
      SearchValueFound(FRootKey, hit.KeyPath, hit.ValueName, hit.DataText, hit.TypeText, hit.DataSize, FBitness);
  }
}

void TFrameRegistrySearch::SearchKeyFound(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness) {
  const int group = FindOrAddResultGroup(rootKey, keyPath, bitness);
  auto row = std::make_unique<TRegistryValueListItem>();
  row->FRootKey = rootKey;
  row->FKeyPath = keyPath;
  row->FBitness = bitness;
  SetListItemGroupId(&lvSearchResults.Add(std::move(row)), group);
}

void TFrameRegistrySearch::SearchValueFound(TRootKey rootKey, const std::wstring& keyPath,
                                            const std::wstring& valueName, const std::wstring& dataText,
                                            const std::wstring& typeText, std::int32_t dataSize,
                                            TRegistryBitness bitness) {
  const int group = FindOrAddResultGroup(rootKey, keyPath, bitness);
  auto created = std::make_unique<TRegistryValueListItem>();
  created->FRootKey = rootKey;
  created->FKeyPath = keyPath;
  created->FBitness = bitness;
  auto& row = static_cast<TRegistryValueListItem&>(lvSearchResults.Add(std::move(created)));
  row.LoadFromSearchResult(valueName, dataText, typeText, dataSize);
  SetListItemGroupId(&row, group);
}

void TFrameRegistrySearch::SearchThreadTerminated(TRegistrySearchThread& sender) {
  if (&sender == FSearchThread) EndSearch(sender.Failure());
}

void TFrameRegistrySearch::EndSearch(const std::wstring& failure) {
  FSearchThread = nullptr;
  FSearchControl.reset();
  panelParameters.RunEnded(timerProgress);
  if (failure.empty()) {
    sbar.SetVisible(false);
  } else {
    // A search that failed says so where its progress was shown.
    sbar.SetPanelText(0, L"The search ended early: " + failure);
  }
  SetParametersEnabled(true);
  if (OnSearchFinished) OnSearchFinished(*this);
}
