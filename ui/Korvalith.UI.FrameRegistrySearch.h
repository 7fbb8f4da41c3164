// The search page: one background search at a time below one key in one registry view, whose findings (keys
// whose path matches, values whose name or data text matches) are listed as value rows grouped by key, and the
// worker thread that walks the keys.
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
#include "platform/win/Handles.h"
#include "platform/win/Label.h"
#include "platform/win/ListView.h"
#include "platform/win/Panel.h"
#include "platform/win/StatusBar.h"
#include "platform/win/Timer.h"
#include "platform/win/WorkerThread.h"
#include "registry/RegistryHelpers.h"
#include "ui/Korvalith.UI.ParametersPanel.h"
#include "ui/Korvalith.UI.ResultGroups.h"

class TPreparedPattern;
class TRegistryDocumentation;
class TRegistryEnhanced;

// One finding of a search.
struct TRegistrySearchHit {
  enum class TKind { Key, ValueName, ValueData };
  TKind Kind = TKind::Key;
  std::wstring KeyPath;  // below the root, with a leading and a trailing backslash
  // Values only.
  std::wstring ValueName;
  std::wstring DataText;
  std::wstring TypeText;
  std::int32_t DataSize = 0;
};

// Walks the key tree below a key breadth-first and matches every key path, value name and value data text
// against the pattern. Findings reach the page in batches, posted through its dispatch token; the key in
// progress and the stop request are shared through a control block. Created suspended; once started, the
// thread owns the object and frees it when it ends.
class TRegistrySearchThread : public platform::win::WorkerThread {
 public:
  using TResultsEvent = std::function<void(TRegistrySearchThread& sender, const std::vector<TRegistrySearchHit>& hits)>;
  using TNotifyEvent = std::function<void(TRegistrySearchThread& sender)>;

  // What the page and the thread share (the stop request, the key being searched, the thread's end); it lives
  // as long as either of them.
  using TControl = platform::win::WorkerControl;

  TRegistrySearchThread() = default;

  // Set before Start.
  TRegistryBitness FBitness = rb64Bit;
  std::wstring FKeyPath;
  TRootKey FRootKey = 0;
  std::wstring FPattern;
  // The documented meanings that data texts show; nothing changes it while the search runs. nullptr: none.
  const TRegistryDocumentation* FDocumentation = nullptr;
  TResultsEvent OnResultsFound;
  TNotifyEvent OnTerminate;

  // A root that is no predefined key (a remote computer's) is walked through a handle of the thread's own, so
  // that whoever connected it may close theirs meanwhile: this opens it. ERROR_SUCCESS, or the error of the
  // open, and then the thread must not start: it never walks a handle that is not its own.
  LONG OpenRoot();

  // The walk itself, on the calling thread.
  void Execute() override;

 protected:
  void Finish() override { Deliver(true); }
  void Terminated() override {
    if (OnTerminate) OnTerminate(*this);
  }
  const wchar_t* Name() const override { return L"TRegistrySearchThread"; }

 private:
  void SearchValues(TRegistryEnhanced& registry, const std::wstring& keyPath, const TPreparedPattern& pattern);
  void AddHit(TRegistrySearchHit hit);
  // Hands the findings collected so far to the page, at most every few tens of milliseconds unless forced.
  void Deliver(bool force);

  platform::win::RegistryKeyHandle FOwnRoot;  // see OpenRoot
  platform::win::ReportBatches<TRegistrySearchHit> FHits;
};

class TFrameRegistrySearch : public platform::win::Frame {
 public:
  using TSearchStartedEvent = std::function<void(const std::wstring& pattern)>;
  using TSearchFinishedEvent = std::function<void(TFrameRegistrySearch& sender)>;
  // Root key, key path, value name, view.
  using TOpenResultEvent = std::function<void(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                              TRegistryBitness bitness)>;

  // Builds the page as a child of its owner (a tab sheet), which it fills.
  explicit TFrameRegistrySearch(platform::win::Window* owner);
  // Stops a running search and waits a moment for its end; nothing it reports reaches the page afterwards.
  ~TFrameRegistrySearch() override;

  void Init(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  void StartSearch();
  void StopSearch();
  void UpdateSearchPathText();
  void FillSearchStyles();
  int FindOrAddResultGroup(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  void OpenResult(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                  TRegistryBitness bitness);
  bool Running() const { return FSearchThread != nullptr; }

  // Handlers.
  void editSearchTermChange();
  void editSearchTermKeyUp(WORD key);
  void bnStartSearchClick();
  void bnStopSearchClick();
  void bnToggleClick();
  void lvSearchResultsDblClick();
  void timerProgressTimer();
  // Reports of the search thread, on the UI thread; only those of the current search count.
  void SearchResultsFound(TRegistrySearchThread& sender, const std::vector<TRegistrySearchHit>& hits);
  void SearchKeyFound(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  void SearchValueFound(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName,
                        const std::wstring& dataText, const std::wstring& typeText, std::int32_t dataSize,
                        TRegistryBitness bitness);
  void SearchThreadTerminated(TRegistrySearchThread& sender);

  TRootKey FRootKey = 0;
  TRegistryBitness FBitness = rb64Bit;
  std::wstring FKeyPath;
  TSearchFinishedEvent OnSearchFinished;
  TSearchStartedEvent OnSearchStarted;
  TOpenResultEvent OnOpenResult;
  // The result groups made so far, one per key and view.
  TResultGroups FGroups;
  std::wstring FPattern;
  std::wstring FProgressText;
  // The running search, nullptr when none runs. The thread frees itself: the page only compares it.
  TRegistrySearchThread* FSearchThread = nullptr;
  // Where data texts get their documented meanings; the program's documentation unless set.
  const TRegistryDocumentation* FDocumentation = nullptr;

  // Controls.
  TParametersPanel panelParameters;
  platform::win::Button& bnToggle = panelParameters.bnToggle;
  platform::win::GroupBox& groupSearchParameters = panelParameters.groupSearchParameters;
  platform::win::Panel panelSearchPath;
  platform::win::Button bnBrowse;
  platform::win::Edit editSearchPath;
  platform::win::Label labelSearchTerm;
  platform::win::Edit editSearchTerm;
  platform::win::Label labelSearchAlgo;
  platform::win::ComboBox cbSearchAlgo;
  platform::win::Button& bnStartSearch = panelParameters.bnStartSearch;
  platform::win::Button& bnStopSearch = panelParameters.bnStopSearch;
  platform::win::StatusBar sbar;
  platform::win::ListView lvSearchResults;
  platform::win::Timer timerProgress{500};

 private:
  void CreateControls();
  void SetParametersEnabled(bool enabled);
  // Back to idle after a search; a failure stays in the status bar.
  void EndSearch(const std::wstring& failure);

  // The page's own handle to a root that is no predefined key (a remote computer's), opened when the page is
  // given its root: the tab that connected the computer may close its handle, or the handle's number may be
  // used again for another key, while this page lives.
  platform::win::RegistryKeyHandle FOwnRoot;
  // The error of opening FOwnRoot; a search cannot start without it.
  LONG FOwnRootError = ERROR_SUCCESS;
  std::shared_ptr<TRegistrySearchThread::TControl> FSearchControl;
  // What the search threads report through; detached when the page goes.
  platform::win::DispatchTarget FSearchTarget;
};
