// The snapshot comparison page and its worker: the walk reads each key's values and subkey names once on both
// sides, matches names ignoring case through a map, formats only what differs, and hands its findings to the
// page in batches; the page lists them in a virtual list, grouped by key, and holds the snapshot mounted for
// exactly as long as its comparison runs.
#include "ui/Korvalith.UI.FrameCompareSnapshot.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <unordered_map>

#include "platform/FileIO.h"
#include "platform/win/Application.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/Registry.Enhanced.h"
#include "registry/Registry.Hives.List.h"
#include "registry/RegistryNames.h"
#include "store/SnapshotComments.h"
#include "ui/Korvalith.UI.Pictures.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/ListViewGroups.h"

using platform::win::Align;
using platform::win::Bounds;
using platform::win::ListItem;
using platform::win::Margins;
using platform::win::ScaleByDpi;

namespace {

// How long closing a page waits for its comparison to notice: the thread finishes the key it is on first.
constexpr DWORD kCompareEndWaitMs = 2000;

constexpr wchar_t kCompareCaption[] = L"Compare to snapshot";
constexpr wchar_t kKeyAddedFooter[] = L"This key was added (does not exist in snapshot)";
constexpr wchar_t kKeyRemovedFooter[] = L"This key was removed (only exists in snapshot)";

// A registry key handle that closes itself.
class TKeyHandle {
 public:
  TKeyHandle() = default;
  TKeyHandle(const TKeyHandle&) = delete;
  TKeyHandle& operator=(const TKeyHandle&) = delete;
  ~TKeyHandle() {
    if (FKey) ::RegCloseKey(FKey);
  }
  // ERROR_SUCCESS or the error of the open.
  LONG Open(HKEY base, const std::wstring& path, REGSAM access) {
    return ::RegOpenKeyExW(base, path.c_str(), 0, access, &FKey);
  }
  HKEY Get() const { return FKey; }

 private:
  HKEY FKey = nullptr;
};

constexpr size_t kNoMatch = static_cast<size_t>(-1);

// For two name lists of one key (current and snapshot), which name of one is which of the other. Both lists
// usually hold the same names in the same order, which needs no map.
struct TNameMatch {
  bool Same = false;
  std::vector<size_t> CurrentToSnapshot;
  std::vector<bool> SnapshotMatched;

  // The snapshot's index of a current name, or kNoMatch.
  size_t SnapshotOf(size_t current) const { return Same ? current : CurrentToSnapshot[current]; }
  bool Matched(size_t snapshot) const { return Same || SnapshotMatched[snapshot]; }
};

template <typename Item, typename NameOf>
TNameMatch MatchNames(const std::vector<Item>& current, const std::vector<Item>& snapshot, NameOf nameOf) {
  TNameMatch match;
  match.Same = current.size() == snapshot.size();
  for (size_t i = 0; match.Same && i < current.size(); ++i) match.Same = nameOf(current[i]) == nameOf(snapshot[i]);
  if (match.Same) return match;
  match.CurrentToSnapshot.assign(current.size(), kNoMatch);
  match.SnapshotMatched.assign(snapshot.size(), false);
  // Matched as the registry takes names for the same: by their folded form.
  std::unordered_map<std::wstring, size_t> byName;
  byName.reserve(snapshot.size());
  for (size_t j = 0; j < snapshot.size(); ++j) byName.emplace(FoldedRegistryName(nameOf(snapshot[j])), j);
  for (size_t i = 0; i < current.size(); ++i) {
    if (auto found = byName.find(FoldedRegistryName(nameOf(current[i]))); found != byName.end()) {
      match.CurrentToSnapshot[i] = found->second;
      match.SnapshotMatched[found->second] = true;
    }
  }
  return match;
}

const std::wstring& NameOfKey(const std::wstring& name) {
  return name;
}
const std::wstring& NameOfValue(const TRegNamedValue& value) {
  return value.Name;
}

std::wstring TypeText(const TRegNamedValue& value) {
  TRegDataInfo info;
  info.RegData = RegDataTypeFromRaw(value.Value.RawType);
  info.DataSize = static_cast<int>(value.Value.Data.size());
  return TRegistryEnhanced::DataTypeToText(value.Name, info);
}

std::int32_t DataSize(const TRegNamedValue& value) {
  return static_cast<std::int32_t>(value.Value.Data.size());
}

std::wstring ErrorText(LONG code) {
  std::wstring text = platform::SystemErrorText(static_cast<DWORD>(code));
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

}  // namespace

// ---- the walk --------------------------------------------------------------------------------------------------

// One comparison: both start keys stay open, every other key is opened below them by its relative path, one key
// pair at a time.
class TRegistryCompareThread::TWalk {
 public:
  explicit TWalk(TRegistryCompareThread& thread)
      : FThread(thread),
        FAccess(KEY_READ | TRegistryBitnessHelper::AccessFlag(thread.FBitness)),
        // The snapshot's path already names the branch the live view leads to: nothing there is redirected.
        FSnapshotAccess(KEY_READ | KEY_WOW64_64KEY),
        FCurrentPath(IncludeLeadingAndTrailingBackslash(thread.FKeyPath)),
        FSnapshotPath(IncludeLeadingAndTrailingBackslash(thread.FSnapshotKeyPath)) {}

  void Run() {
    const HKEY root = RootKeyHandle(FThread.FRootKey);
    const LONG current = FCurrentBase.Open(root, ExcludeLeadingAndTrailingBackslash(FCurrentPath), FAccess);
    const HKEY snapshotRoot = FThread.FSnapshotRootKey ? RootKeyHandle(FThread.FSnapshotRootKey) : root;
    const LONG snapshot =
        FSnapshotBase.Open(snapshotRoot, ExcludeLeadingAndTrailingBackslash(FSnapshotPath), FSnapshotAccess);
    // The start key itself may be new, gone, or out of reach: that is what the comparison found.
    if (current == ERROR_SUCCESS && snapshot == ERROR_FILE_NOT_FOUND) return ReportKey(ckAdded, FCurrentPath);
    if (current == ERROR_FILE_NOT_FOUND && snapshot == ERROR_SUCCESS) return ReportKey(ckRemoved, FCurrentPath);
    if (current == ERROR_FILE_NOT_FOUND && snapshot == ERROR_FILE_NOT_FOUND)
      return ReportNotCompared(FCurrentPath, L"This key exists neither in the registry nor in the snapshot");
    if (current != ERROR_SUCCESS || snapshot != ERROR_SUCCESS)
      return ReportNotCompared(FCurrentPath, OpenFailure(current, snapshot));

    // Relative paths without a leading or trailing backslash; first in, first out: breadth-first.
    std::deque<std::wstring> queue{std::wstring()};
    while (!queue.empty()) {
      if (FThread.Control()->Terminated()) {
        FThread.FStopped = true;
        break;
      }
      const std::wstring relative = std::move(queue.front());
      queue.pop_front();
      const std::wstring keyPath = relative.empty() ? FCurrentPath : FCurrentPath + relative + L'\\';
      FThread.Control()->SetProgress(keyPath);
      CompareKey(relative, keyPath, queue);
      FThread.Deliver(false);
    }
  }

 private:
  void CompareKey(const std::wstring& relative, const std::wstring& keyPath, std::deque<std::wstring>& queue) {
    TKeyHandle currentKey, snapshotKey;
    HKEY current = FCurrentBase.Get(), snapshot = FSnapshotBase.Get();
    if (!relative.empty()) {
      const LONG currentCode = currentKey.Open(current, relative, FAccess);
      const LONG snapshotCode = snapshotKey.Open(snapshot, relative, FSnapshotAccess);
      if (currentCode != ERROR_SUCCESS || snapshotCode != ERROR_SUCCESS)
        return ReportNotCompared(keyPath, OpenFailure(currentCode, snapshotCode));
      current = currentKey.Get();
      snapshot = snapshotKey.Get();
    }
    ++FThread.FTotals.KeysCompared;
    // A key's rows come together in its group: its values, then what could not be read; then its subkeys.
    LONG currentError = ERROR_SUCCESS, snapshotError = ERROR_SUCCESS;
    const std::vector<std::wstring> currentKeys = EnumerateRegistryNames(current, false, currentError);
    const std::vector<std::wstring> snapshotKeys = EnumerateRegistryNames(snapshot, false, snapshotError);
    std::wstring failures;
    CompareValues(current, snapshot, keyPath, failures);
    // An incomplete list would show keys as added or removed that are not: only complete lists are compared.
    const bool subkeysRead = currentError == ERROR_SUCCESS && snapshotError == ERROR_SUCCESS;
    if (!subkeysRead) AddFailure(failures, ListFailure(L"subkeys", currentError, snapshotError));
    if (!failures.empty()) ReportNotCompared(keyPath, std::move(failures));
    if (subkeysRead) CompareSubkeys(currentKeys, snapshotKeys, relative, keyPath, queue);
  }

  void CompareValues(HKEY currentKey, HKEY snapshotKey, const std::wstring& keyPath, std::wstring& failures) {
    LONG currentError = ERROR_SUCCESS, snapshotError = ERROR_SUCCESS;
    const std::vector<TRegNamedValue> current = EnumerateRegistryValues(currentKey, currentError);
    const std::vector<TRegNamedValue> snapshot = EnumerateRegistryValues(snapshotKey, snapshotError);
    // An incomplete list would show values as added or removed that are not: the key says it was not compared.
    if (currentError != ERROR_SUCCESS || snapshotError != ERROR_SUCCESS)
      return AddFailure(failures, ListFailure(L"values", currentError, snapshotError));
    const TNameMatch match = MatchNames(current, snapshot, NameOfValue);
    for (size_t i = current.size(); i-- > 0;) {
      const TRegNamedValue& value = current[i];
      const size_t j = match.SnapshotOf(i);
      if (j == kNoMatch) {
        Report({ckAdded, false, keyPath, value.Name, FormatListedValueData(value.Name, value.Value), L"",
                TypeText(value), L"", DataSize(value), 0});
        continue;
      }
      const TRegNamedValue& old = snapshot[j];
      // The same type and bytes give the same text: only values whose bytes differ are formatted.
      if (value.Value == old.Value) continue;
      std::wstring dataText = FormatListedValueData(value.Name, value.Value);
      std::wstring oldDataText = FormatListedValueData(old.Name, old.Value);
      // A value whose type changed has changed, even where both types show the same text ("x" as a string
      // and as an expandable string): an empty result must mean the key is as it was.
      if (dataText == oldDataText && value.Value.RawType == old.Value.RawType) continue;
      Report({ckChanged, false, keyPath, value.Name, std::move(dataText), std::move(oldDataText), TypeText(value),
              TypeText(old), DataSize(value), DataSize(old)});
    }
    for (size_t j = snapshot.size(); j-- > 0;) {
      if (match.Matched(j)) continue;
      const TRegNamedValue& old = snapshot[j];
      Report({ckRemoved, false, keyPath, old.Name, L"", FormatListedValueData(old.Name, old.Value), L"", TypeText(old),
              0, DataSize(old)});
    }
  }

  void CompareSubkeys(const std::vector<std::wstring>& current, const std::vector<std::wstring>& snapshot,
                      const std::wstring& relative, const std::wstring& keyPath, std::deque<std::wstring>& queue) {
    const TNameMatch match = MatchNames(current, snapshot, NameOfKey);
    for (size_t i = current.size(); i-- > 0;) {
      if (match.SnapshotOf(i) == kNoMatch)
        ReportKey(ckAdded, keyPath + current[i] + L'\\');
      else
        queue.push_back(relative.empty() ? current[i] : relative + L'\\' + current[i]);
    }
    for (size_t j = snapshot.size(); j-- > 0;)
      if (!match.Matched(j)) ReportKey(ckRemoved, keyPath + snapshot[j] + L'\\');
  }

  static void AddFailure(std::wstring& failures, const std::wstring& failure) {
    if (!failures.empty()) failures += L"; ";
    failures += failure;
  }

  // What failed, where, and the system's reason: "... in the snapshot: Access denied.".
  static std::wstring SideFailure(const std::wstring& what, LONG current, LONG snapshot) {
    if (current != ERROR_SUCCESS && snapshot != ERROR_SUCCESS)
      return what + L" in the registry (" + ErrorText(current) + L") nor in the snapshot (" + ErrorText(snapshot) +
             L")";
    return what + (current != ERROR_SUCCESS ? L" in the registry: " + ErrorText(current)
                                            : L" in the snapshot: " + ErrorText(snapshot));
  }

  static std::wstring OpenFailure(LONG current, LONG snapshot) {
    return SideFailure(L"This key could not be opened", current, snapshot);
  }

  static std::wstring ListFailure(const wchar_t* what, LONG current, LONG snapshot) {
    return SideFailure(std::wstring(L"The ") + what + L" of this key could not be read", current, snapshot);
  }

  void Report(TRegistryCompareDifference difference) {
    ++FThread.FTotals.Differences;
    FThread.Add(std::move(difference));
  }

  void ReportKey(TCompareKind kind, const std::wstring& keyPath) {
    TRegistryCompareDifference difference;
    difference.Kind = kind;
    difference.IsKey = true;
    difference.KeyPath = keyPath;
    Report(std::move(difference));
  }

  void ReportNotCompared(const std::wstring& keyPath, std::wstring reason) {
    TRegistryCompareDifference difference;
    difference.Kind = ckNotCompared;
    difference.IsKey = true;
    difference.KeyPath = keyPath;
    difference.DataText = std::move(reason);
    ++FThread.FTotals.NotCompared;
    FThread.Add(std::move(difference));
  }

  TRegistryCompareThread& FThread;
  const REGSAM FAccess;
  const REGSAM FSnapshotAccess;
  const std::wstring FCurrentPath;   // the live key, with a leading and a trailing backslash
  const std::wstring FSnapshotPath;  // the same key in the snapshot
  TKeyHandle FCurrentBase, FSnapshotBase;
};

// ---- the thread --------------------------------------------------------------------------------------------------

void TRegistryCompareThread::Execute() {
  FTotals = {};
  FStopped = false;
  TWalk(*this).Run();
  Deliver(true);
}

void TRegistryCompareThread::Add(TRegistryCompareDifference difference) {
  FFound.Add(std::move(difference));
  Deliver(false);
}

void TRegistryCompareThread::Deliver(bool force) {
  if (!FFound.Due(force)) return;
  // The handler is copied into the call: the page may go while it runs.
  FFound.Post(*this, [handler = OnDifferences, this](const std::vector<TRegistryCompareDifference>& found) {
    if (handler) handler(*this, found);
  });
}

// ---- snapshot mounts ---------------------------------------------------------------------------------------------

namespace {

struct TSnapshotMountUse {
  int Comparisons = 0;
  bool MountedHere = false;  // false: the user had mounted it before
};

std::map<TRegistryHive*, TSnapshotMountUse>& SnapshotMountUses() {
  static std::map<TRegistryHive*, TSnapshotMountUse> uses;
  return uses;
}

}  // namespace

LONG AcquireSnapshotMount(TRegistryHive& hive) {
  TSnapshotMountUse& use = SnapshotMountUses()[&hive];
  if (use.Comparisons == 0) {
    hive.UpdateLoaded();
    if (!hive.FLoaded) {
      const LONG result = hive.Load();
      // A mount that reported success but left nothing there is no mount either.
      if (result != ERROR_SUCCESS || !hive.FLoaded) {
        SnapshotMountUses().erase(&hive);
        return result != ERROR_SUCCESS ? result : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
      }
      use.MountedHere = true;
    } else {
      use.MountedHere = false;
    }
  }
  ++use.Comparisons;
  return ERROR_SUCCESS;
}

void ReleaseSnapshotMount(TRegistryHive& hive) {
  auto found = SnapshotMountUses().find(&hive);
  if (found == SnapshotMountUses().end()) return;
  if (--found->second.Comparisons > 0) return;
  const bool mountedHere = found->second.MountedHere;
  SnapshotMountUses().erase(found);
  if (!mountedHere) return;
  if (const LONG result = hive.Unload(); result != ERROR_SUCCESS)
    platform::win::Trace(L"[-] Unmounting the snapshot " + hive.FFileName + L": " + ErrorText(result));
}

// ---- the page: layout ----------------------------------------------------------------------------------------------

namespace {

std::wstring Counted(std::int64_t count, const wchar_t* singular, const wchar_t* plural) {
  return std::to_wstring(count) + L" " + (count == 1 ? singular : plural);
}

}  // namespace

std::wstring CompareEndText(const TRegistryCompareTotals& totals, bool stopped, const std::wstring& failure) {
  const std::wstring keys = Counted(totals.KeysCompared, L"key", L"keys");
  const std::wstring differences = Counted(totals.Differences, L"difference", L"differences");
  std::wstring text;
  if (!failure.empty())
    text = L"The comparison ended early, after " + keys + L" (" + differences + L"): " + failure;
  else if (stopped)
    text = L"Stopped after " + keys + L": " + differences + L" so far";
  else if (totals.Differences == 0 && totals.NotCompared == 0)
    text = L"No differences: " + keys + L" compared";
  else
    text = differences + L" in " + keys + L" compared";
  // An empty list must never pass for "identical" when something was left out.
  if (totals.NotCompared > 0) text += L"; " + Counted(totals.NotCompared, L"key", L"keys") + L" could not be compared";
  return text;
}

TFrameRegistrySnapshotCompare::TFrameRegistrySnapshotCompare(platform::win::Window* owner)
    : ilCompareResults(PictureList(TPictureList::CompareResults, 16)) {
  Create(owner);
  SetFont(platform::win::MakeFont(L"Work Sans", 9));
  CreateControls();
  timerProgress.onTimer = [this] { timerProgressTimer(); };
}

TFrameRegistrySnapshotCompare::~TFrameRegistrySnapshotCompare() {
  // Asked to stop, then cut off: nothing the thread still reports reaches the page after this. The thread
  // finishes the key it is on and frees itself; the page gives it that moment, within a bound, and the snapshot
  // is unmounted once the thread holds none of its keys.
  const std::shared_ptr<platform::win::WorkerControl> control = FCompareControl;
  if (control) control->Terminate();
  FCompareTarget.Detach();
  timerProgress.SetEnabled(false);
  if (FMountHeld) {
    if (!control || control->WaitForEnd(kCompareEndWaitMs)) {
      ReleaseMount();
    } else {
      platform::win::Trace(L"[-] The comparison of a closed page is still running; it ends after its current key.");
      TRegistryHive* hive = FMountHeld;
      FMountHeld = nullptr;
      // The mounts are the UI thread's: the release is queued there from the thread's very end.
      control->WhenEnded([hive] {
        platform::win::Dispatcher::Instance().ApplicationToken().Queue([hive] { ReleaseSnapshotMount(*hive); });
      });
    }
  }
  Destroy();
}

void TFrameRegistrySnapshotCompare::CreateControls() {
  const int gap = ScaleByDpi(6);

  panelParameters.Create(this, L"Snapshot Compare Parameters", 64);
  bnToggle.onClick = [this] { bnToggleClick(); };

  labelKeyCurrent.Create({.parent = &groupSearchParameters, .caption = L"Current registry key:", .align = Align::Top});
  labelKeyCurrent.SetMargins({0, 0, 0, ScaleByDpi(2)});
  editKeyCurrent.Create({.parent = &groupSearchParameters, .align = Align::Top, .readOnly = true});

  labelSnapshot.Create(
      {.parent = &groupSearchParameters, .caption = L"Please select a snapshot:", .align = Align::Top});
  labelSnapshot.SetMargins({0, gap, 0, ScaleByDpi(2)});
  cbSnapshot.Create({.parent = &groupSearchParameters, .align = Align::Top});
  cbSnapshot.onChange = [this] { cbSnapshotChange(); };
  cbSnapshot.onDropDown = [this] { cbSnapshotDropDown(); };

  labelKeySnapshot.Create(
      {.parent = &groupSearchParameters, .caption = L"Snapshot registry key:", .align = Align::Top});
  labelKeySnapshot.SetMargins({0, gap, 0, ScaleByDpi(2)});
  editKeySnapshot.Create({.parent = &groupSearchParameters, .align = Align::Top, .readOnly = true});

  panelParameters.CreateButtons(L"Compare");
  bnStartSearch.onClick = [this] { bnStartSearchClick(); };
  bnStopSearch.onClick = [this] { bnStopSearchClick(); };

  sbar.Create({.parent = this, .sizeGrip = false});

  lvSearchResults.Create({.parent = this,
                          .align = Align::Client,
                          .columns = {{L"Name", 150, 100, true},
                                      {L"Type", 120, 0, true},
                                      {L"Size", 50, 50, true, true},
                                      {L"Data", 150, 0, true},
                                      {L"Old Data", 150, 0, true}},
                          .smallImages = &ilCompareResults,
                          .border = false,
                          .virtualRows = true});  // a comparison may find every value of a hive

  panelParameters.UpdateHeight();
  Realign();
}

// ---- the page: operations -----------------------------------------------------------------------------------------

void TFrameRegistrySnapshotCompare::Init(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness) {
  FRootKey = rootKey;
  FKeyPath = keyPath;
  FBitness = bitness;
  FHive = nullptr;
  FSnapshotHive = nullptr;
  editKeyCurrent.SetText(RootKeyToLongName(FRootKey) + IncludeLeadingAndTrailingBackslash(FKeyPath));
  LoadSnapshots();
  EnableListViewGroupView(lvSearchResults.Handle(), static_cast<WPARAM>(-1));
}

void TFrameRegistrySnapshotCompare::LoadSnapshots(const std::wstring& keepChosen) {
  FSnapshotHive = nullptr;
  FSnapshotFiles.clear();
  TRootKey hiveRoot = FRootKey;
  // The branch the tab's view shows: in a 32-bit tab a key below HKEY_LOCAL_MACHINE\SOFTWARE lies below its
  // Wow6432Node, and so it does in the snapshot, which is mounted where nothing is redirected.
  TRegistryBitness view = FBitness;
  TRegistryBitnessHelper::Resolve(view);
  const std::wstring keyPath = UnredirectedKeyPath(FRootKey, FKeyPath, TRegistryBitnessHelper::AccessFlag(view));
  FHive = TRegistryHives::Instance().FindHiveOfKey(FRootKey, ExcludeLeadingAndTrailingBackslash(keyPath), hiveRoot,
                                                   FKeyPathInHive);
  if (FHive) FSnapshotFiles = ListSnapshotFiles(*FHive);
  // Every snapshot name of a hive starts with the same digest and ends in its time stamp: newest first.
  std::sort(FSnapshotFiles.begin(), FSnapshotFiles.end(), std::greater<>());
  const std::vector<std::wstring> comments = GetSnapshotComments(FSnapshotFiles);
  std::vector<std::wstring> entries;
  entries.reserve(FSnapshotFiles.size());
  for (size_t i = 0; i < FSnapshotFiles.size(); ++i) {
    std::wstring entry = SnapshotFileNameToDateText(FSnapshotFiles[i]);
    if (!comments[i].empty()) entry += L" - " + comments[i];
    entries.push_back(std::move(entry));
  }
  cbSnapshot.SetItems(entries);
  const auto kept = std::find(FSnapshotFiles.begin(), FSnapshotFiles.end(), keepChosen);
  if (kept != FSnapshotFiles.end())
    cbSnapshot.SetItemIndex(static_cast<int>(kept - FSnapshotFiles.begin()));
  else if (!FSnapshotFiles.empty())
    cbSnapshot.SetItemIndex(0);
  SelectSnapshot();
}

void TFrameRegistrySnapshotCompare::RefreshSnapshots() {
  // The list rests while a comparison runs, and the comparison keeps the snapshot it started with.
  if (FCompareThread) return;
  const int index = cbSnapshot.ItemIndex();
  LoadSnapshots(index >= 0 && static_cast<size_t>(index) < FSnapshotFiles.size()
                    ? FSnapshotFiles[static_cast<size_t>(index)]
                    : std::wstring());
}

void TFrameRegistrySnapshotCompare::SelectSnapshot() {
  FSnapshotHive = nullptr;
  const int index = cbSnapshot.ItemIndex();
  if (index >= 0 && static_cast<size_t>(index) < FSnapshotFiles.size() && FHive) {
    FSnapshotHive = &TRegistryHives::Instance().AddSnapshotHive(*FHive, FSnapshotFiles[static_cast<size_t>(index)]);
    // The key's path inside the hive, put below the snapshot's mount key.
    const std::wstring hiveKey = IncludeLeadingAndTrailingBackslash(FHive->FKeyName);
    const std::wstring keyPath = IncludeLeadingAndTrailingBackslash(FKeyPathInHive);
    FSnapshotKeyPath = IncludeLeadingAndTrailingBackslash(FSnapshotHive->FKeyName) +
                       keyPath.substr(std::min(hiveKey.size(), keyPath.size()));
    editKeySnapshot.SetText(RootKeyToLongName(FSnapshotHive->FRootKey) + FSnapshotKeyPath);
  } else {
    editKeySnapshot.SetText(L"");
  }
  bnStartSearch.SetEnabled(SnapshotChosen());
}

bool TFrameRegistrySnapshotCompare::SnapshotChosen() const {
  return cbSnapshot.ItemIndex() >= 0 && FSnapshotHive != nullptr;
}

int TFrameRegistrySnapshotCompare::FindOrAddResultGroup(TRootKey rootKey, const std::wstring& keyPath,
                                                        TRegistryBitness bitness) {
  return FGroups.FindOrAdd(lvSearchResults, rootKey, keyPath, bitness);
}

void TFrameRegistrySnapshotCompare::StartCompare() {
  if (FCompareThread) return;  // one comparison at a time
  if (!FSnapshotHive) {
    platform::win::CurrentPrompts().MessageBox(Handle(), L"No or invalid snapshots found for this hive.",
                                               kCompareCaption, MB_ICONERROR | MB_OK);
    return;
  }
  // A snapshot the user mounted is compared in place and stays mounted; one that does not mount is reported and
  // nothing is compared.
  if (const LONG result = AcquireSnapshotMount(*FSnapshotHive); result != ERROR_SUCCESS) {
    const std::wstring reason = ErrorText(result);
    platform::win::CurrentPrompts().MessageBox(Handle(), L"Unable to mount snapshot hive.\r\n\r\n" + reason,
                                               kCompareCaption, MB_ICONERROR | MB_OK);
    sbar.SetPanelText(0, L"The comparison did not start: the snapshot could not be mounted (" + reason + L")");
    sbar.SetVisible(true);
    return;
  }
  FMountHeld = FSnapshotHive;

  if (groupSearchParameters.Visible()) bnToggle.Click();
  FProgressText.clear();
  panelParameters.RunStarted(timerProgress, sbar, lvSearchResults);
  // The groups stay for the next comparison, but not what this one's predecessor said under them.
  FGroups.ClearFooters(lvSearchResults);
  if (OnCompareStarted) OnCompareStarted(*this);
  EnableParameters(false);

  auto thread = std::make_unique<TRegistryCompareThread>();
  thread->FRootKey = FRootKey;
  thread->FKeyPath = FKeyPath;
  thread->FSnapshotKeyPath = FSnapshotKeyPath;
  thread->FSnapshotRootKey = FSnapshotHive->FRootKey;
  thread->FBitness = FBitness;
  thread->FReports = FCompareTarget.Token();
  thread->OnDifferences = [this](TRegistryCompareThread& sender, const std::vector<TRegistryCompareDifference>& found) {
    CompareDifferencesFound(sender, found);
  };
  thread->OnTerminate = [this](TRegistryCompareThread& sender) { CompareThreadTerminated(sender); };
  FCompareThread = thread.get();
  FCompareControl = thread->Control();
  try {
    thread->Start();
  } catch (const std::exception& error) {
    ReleaseMount();
    EndCompare(L"The comparison did not start: " + platform::win::ExceptionMessage(error));
    return;
  }
  thread.release();  // the thread frees it
}

// The snapshot and the start button rest while a comparison runs; the group itself stays enabled, since a disabled
// window takes no mouse or keyboard input for its children, and Stop is one of them.
void TFrameRegistrySnapshotCompare::EnableParameters(bool enabled) {
  cbSnapshot.SetEnabled(enabled);
  bnStartSearch.SetEnabled(enabled && SnapshotChosen());
}

void TFrameRegistrySnapshotCompare::StopCompare() {
  if (FCompareControl) FCompareControl->Terminate();
}

void TFrameRegistrySnapshotCompare::ReleaseMount() {
  if (!FMountHeld) return;
  TRegistryHive* hive = FMountHeld;
  FMountHeld = nullptr;
  ReleaseSnapshotMount(*hive);
}

void TFrameRegistrySnapshotCompare::EndCompare(const std::wstring& statusText) {
  FCompareThread = nullptr;
  FCompareControl.reset();
  panelParameters.RunEnded(timerProgress);
  // The status bar stays with how the comparison ended, so that an empty list always reads as identical.
  sbar.SetPanelText(0, statusText);
  sbar.SetVisible(true);
  EnableParameters(true);
  if (OnCompareFinished) OnCompareFinished(*this);
}

// ---- the page: handlers ---------------------------------------------------------------------------------------------

void TFrameRegistrySnapshotCompare::cbSnapshotChange() {
  SelectSnapshot();
}

void TFrameRegistrySnapshotCompare::cbSnapshotDropDown() {
  RefreshSnapshots();
}

void TFrameRegistrySnapshotCompare::bnStartSearchClick() {
  StartCompare();
}

void TFrameRegistrySnapshotCompare::bnStopSearchClick() {
  StopCompare();
}

void TFrameRegistrySnapshotCompare::bnToggleClick() {
  panelParameters.Toggle();
}

void TFrameRegistrySnapshotCompare::timerProgressTimer() {
  if (!FCompareControl) return;
  FProgressText = RootKeyToLongName(FRootKey) + FCompareControl->Progress();
  if (sbar.PanelText(0) != FProgressText) sbar.SetPanelText(0, FProgressText);
}

// ---- the page: what the comparison reports ------------------------------------------------------------------------

void TFrameRegistrySnapshotCompare::CompareDifferencesFound(TRegistryCompareThread& sender,
                                                            const std::vector<TRegistryCompareDifference>& found) {
  if (&sender != FCompareThread) return;
  // One update for the whole batch: the rows are drawn and the columns sized once.
  platform::win::ListUpdateScope update(lvSearchResults);
  for (const TRegistryCompareDifference& d : found) {
    if (d.IsKey)
      CompareKeyCompared(FRootKey, d.KeyPath, FBitness, d.Kind, d.DataText);
    else
      CompareValueCompared(FRootKey, d.KeyPath, d.ValueName, d.DataText, d.OldDataText, d.TypeText, d.OldTypeText,
                           d.DataSize, d.OldDataSize, FBitness, d.Kind);
  }
}

void TFrameRegistrySnapshotCompare::CompareKeyCompared(TRootKey rootKey, const std::wstring& keyPath,
                                                       TRegistryBitness bitness, TCompareKind kind,
                                                       const std::wstring& reason) {
  const int group = FindOrAddResultGroup(rootKey, keyPath, bitness);
  auto created = std::make_unique<TRegistrySnapshotValueListItem>();
  created->FRootKey = rootKey;
  created->FKeyPath = keyPath;
  created->FBitness = bitness;
  ListItem& row = lvSearchResults.Add(std::move(created));
  row.caption = L"...";
  SetListItemGroupId(&row, group);
  std::wstring footer;
  switch (kind) {
    case ckAdded:
      row.imageIndex = ckAdded;
      footer = kKeyAddedFooter;
      break;
    case ckRemoved:
      row.imageIndex = ckRemoved;
      footer = kKeyRemovedFooter;
      break;
    case ckNotCompared:
      footer = reason;
      break;
    case ckChanged:
      break;
  }
  FGroups.SetFooter(lvSearchResults, group, footer);
}

void TFrameRegistrySnapshotCompare::CompareValueCompared(TRootKey rootKey, const std::wstring& keyPath,
                                                         const std::wstring& valueName, const std::wstring& dataText,
                                                         const std::wstring& oldDataText, const std::wstring& typeText,
                                                         const std::wstring& oldTypeText, std::int32_t dataSize,
                                                         std::int32_t oldDataSize, TRegistryBitness bitness,
                                                         TCompareKind kind) {
  const int group = FindOrAddResultGroup(rootKey, keyPath, bitness);
  auto created = std::make_unique<TRegistrySnapshotValueListItem>();
  created->FRootKey = rootKey;
  created->FKeyPath = keyPath;
  created->FBitness = bitness;
  auto& row = static_cast<TRegistrySnapshotValueListItem&>(lvSearchResults.Add(std::move(created)));
  row.LoadFromComparison(valueName, dataText, oldDataText, typeText, oldTypeText, dataSize, oldDataSize);
  SetListItemGroupId(&row, group);
  if (kind == ckAdded || kind == ckChanged || kind == ckRemoved) row.imageIndex = kind;
}

void TFrameRegistrySnapshotCompare::CompareThreadTerminated(TRegistryCompareThread& sender) {
  if (&sender != FCompareThread) return;
  // The thread has closed every key of both trees: the snapshot can go.
  ReleaseMount();
  EndCompare(CompareEndText(sender.Totals(), sender.Stopped(), sender.Failure()));
}
