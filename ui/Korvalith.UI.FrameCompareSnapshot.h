// The snapshot comparison page: one registry key and everything below it compared with the same key in a saved
// snapshot of its hive, which the page mounts beside the hive for the comparison; values added, changed and
// removed and keys added and removed are listed as rows grouped by key. The worker thread walks both trees.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Button.h"
#include "platform/win/ComboBox.h"
#include "platform/win/Dispatcher.h"
#include "platform/win/Edit.h"
#include "platform/win/ImageList.h"
#include "platform/win/Label.h"
#include "platform/win/ListView.h"
#include "platform/win/Panel.h"
#include "platform/win/StatusBar.h"
#include "platform/win/Timer.h"
#include "platform/win/WorkerThread.h"
#include "registry/RegistryHelpers.h"
#include "ui/Korvalith.UI.ParametersPanel.h"
#include "ui/Korvalith.UI.ResultGroups.h"

class TRegistryHive;

// What a comparison found for one value or key: kinds 0 added, 1 changed (values only) and 2 removed, which are
// also the rows' pictures; kind 3 is a key that could not be compared, with the reason in DataText.
enum TCompareKind : int { ckAdded = 0, ckChanged = 1, ckRemoved = 2, ckNotCompared = 3 };

struct TRegistryCompareDifference {
  TCompareKind Kind = ckAdded;
  bool IsKey = false;
  // A value's key, or the key itself, in the live registry: a path with a leading and a trailing backslash.
  std::wstring KeyPath;
  // Values only: the current side and the snapshot's ("old") side; an empty type text is a side without it.
  std::wstring ValueName;
  std::wstring DataText, OldDataText;
  std::wstring TypeText, OldTypeText;
  std::int32_t DataSize = 0, OldDataSize = 0;
};

// How far a comparison got.
struct TRegistryCompareTotals {
  std::int64_t KeysCompared = 0;  // key pairs whose values and subkeys were compared
  std::int64_t Differences = 0;   // values and keys added, changed or removed
  std::int64_t NotCompared = 0;   // keys that could not be compared on one side or both
};

// Compares a key with the same key of a mounted snapshot, breadth-first. The differences reach the page in
// batches through its dispatch token; the key in progress and the stop request are shared through the control
// block. Created by the page; once started, the thread owns the object and frees it when it ends.
class TRegistryCompareThread : public platform::win::WorkerThread {
 public:
  using TDifferencesEvent =
      std::function<void(TRegistryCompareThread& sender, const std::vector<TRegistryCompareDifference>& found)>;
  using TNotifyEvent = std::function<void(TRegistryCompareThread& sender)>;

  // Set before Start (or Execute).
  TRegistryBitness FBitness = rb64Bit;
  std::wstring FKeyPath;          // the compared key in the live registry
  std::wstring FSnapshotKeyPath;  // the same key in the mounted snapshot
  TRootKey FRootKey = 0;          // root of the live tree, and of the snapshot's unless given
  TRootKey FSnapshotRootKey = 0;  // where the snapshot is mounted (the current user's hive: HKEY_USERS)
  TDifferencesEvent OnDifferences;
  TNotifyEvent OnTerminate;

  const TRegistryCompareTotals& Totals() const { return FTotals; }
  // Whether the walk ended at a stop request.
  bool Stopped() const { return FStopped; }

  // The comparison itself, on the calling thread.
  void Execute() override;

 protected:
  void Finish() override { Deliver(true); }
  void Terminated() override {
    if (OnTerminate) OnTerminate(*this);
  }
  const wchar_t* Name() const override { return L"TRegistryCompareThread"; }

 private:
  class TWalk;
  void Add(TRegistryCompareDifference difference);
  // Hands what was found so far to the page, at most every few tens of milliseconds unless forced.
  void Deliver(bool force);

  TRegistryCompareTotals FTotals;
  bool FStopped = false;
  // A comparison's rows come four times a second: under Wine every batch costs the list a new layout and a
  // repaint, which a walk that finds few differences should not pay for every few keys.
  platform::win::ReportBatches<TRegistryCompareDifference> FFound{std::chrono::milliseconds(250)};
};

// A snapshot hive that comparisons use is mounted by the first of them and unmounted when the last one ends;
// one the user mounted (on the hives page) stays mounted. UI thread only. ERROR_SUCCESS or the error of the
// mount.
LONG AcquireSnapshotMount(TRegistryHive& hive);
void ReleaseSnapshotMount(TRegistryHive& hive);

class TFrameRegistrySnapshotCompare : public platform::win::Frame {
 public:
  using TNotifyEvent = std::function<void(TFrameRegistrySnapshotCompare& sender)>;

  // Builds the page as a child of its owner (a tab sheet), which it fills.
  explicit TFrameRegistrySnapshotCompare(platform::win::Window* owner);
  // Stops a running comparison and waits a moment for its end; the snapshot is unmounted once it has ended.
  ~TFrameRegistrySnapshotCompare() override;

  void Init(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  // Lists the hive's snapshots newest first and chooses one: the given snapshot file while it is listed, else the
  // newest.
  void LoadSnapshots(const std::wstring& keepChosen = std::wstring());
  // Lists the snapshots again as they are now (another page or program may have taken or removed some since), the
  // chosen one staying chosen; nothing while a comparison runs.
  void RefreshSnapshots();
  void SelectSnapshot();
  void StartCompare();
  void StopCompare();
  int FindOrAddResultGroup(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  bool Running() const { return FCompareThread != nullptr; }

  // Handlers.
  void cbSnapshotChange();
  void cbSnapshotDropDown();
  void bnStartSearchClick();
  void bnStopSearchClick();
  void bnToggleClick();
  void timerProgressTimer();
  // Reports of the comparison thread, on the UI thread; only those of the current comparison count.
  void CompareDifferencesFound(TRegistryCompareThread& sender, const std::vector<TRegistryCompareDifference>& found);
  void CompareKeyCompared(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness, TCompareKind kind,
                          const std::wstring& reason);
  void CompareValueCompared(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                            const std::wstring& dataText, const std::wstring& oldDataText, const std::wstring& typeText,
                            const std::wstring& oldTypeText, std::int32_t dataSize, std::int32_t oldDataSize,
                            TRegistryBitness bitness, TCompareKind kind);
  void CompareThreadTerminated(TRegistryCompareThread& sender);

  TNotifyEvent OnCompareFinished;
  TNotifyEvent OnCompareStarted;
  TRootKey FRootKey = 0;
  TRegistryBitness FBitness = rb64Bit;
  std::wstring FKeyPath;
  // Full paths of the hive's snapshot files, newest first; entry i of cbSnapshot belongs to index i.
  std::vector<std::wstring> FSnapshotFiles;
  TRegistryHive* FHive = nullptr;          // the hive that holds the key (the process-wide list owns it)
  TRegistryHive* FSnapshotHive = nullptr;  // the chosen snapshot's hive entry
  std::wstring FSnapshotKeyPath;
  TResultGroups FGroups;
  // The running comparison, nullptr when none runs. The thread frees itself: the page only compares it.
  TRegistryCompareThread* FCompareThread = nullptr;
  std::wstring FProgressText;

  // Controls.
  platform::win::ImageList& ilCompareResults;
  TParametersPanel panelParameters;
  platform::win::Button& bnToggle = panelParameters.bnToggle;
  platform::win::GroupBox& groupSearchParameters = panelParameters.groupSearchParameters;
  platform::win::Label labelKeyCurrent;
  platform::win::Edit editKeyCurrent;
  platform::win::Label labelSnapshot;
  platform::win::ComboBox cbSnapshot;
  platform::win::Label labelKeySnapshot;
  platform::win::Edit editKeySnapshot;
  platform::win::Button& bnStartSearch = panelParameters.bnStartSearch;
  platform::win::Button& bnStopSearch = panelParameters.bnStopSearch;
  platform::win::StatusBar sbar;
  platform::win::ListView lvSearchResults;
  platform::win::Timer timerProgress{500};

 private:
  void CreateControls();
  // Back to idle after a comparison (or one that could not start): the status bar says how it ended.
  void EndCompare(const std::wstring& statusText);
  void ReleaseMount();
  void EnableParameters(bool enabled);
  // A snapshot is selected and has its hive entry: a comparison can start.
  bool SnapshotChosen() const;

  // The compared key below the root its hive is mounted at (for a key of HKEY_CURRENT_USER, HKEY_USERS\<SID>).
  std::wstring FKeyPathInHive;
  std::shared_ptr<platform::win::WorkerControl> FCompareControl;
  // The snapshot this page holds mounted for its comparison, until the comparison has ended.
  TRegistryHive* FMountHeld = nullptr;
  // What the comparison threads report through; detached when the page goes.
  platform::win::DispatchTarget FCompareTarget;
};

// The status bar's text after a comparison: whether anything differs, and what could not be compared.
std::wstring CompareEndText(const TRegistryCompareTotals& totals, bool stopped, const std::wstring& failure);
