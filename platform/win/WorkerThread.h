// A page's worker thread and what it shares with its page: the thread runs its work on a thread of its own and
// reaches the page only through the page's dispatch token; besides, the two share a control block (the stop
// request, the text of the step in progress, which the page's timer reads, and the end of the thread, which a
// page that goes away may wait for or leave work to). Findings go to the page in batches.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/Dispatcher.h"

namespace platform::win {

class WorkerControl {
 public:
  WorkerControl();
  WorkerControl(const WorkerControl&) = delete;
  WorkerControl& operator=(const WorkerControl&) = delete;
  ~WorkerControl();

  // The worker notices before its next step.
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }

  void SetProgress(const std::wstring& text);
  std::wstring Progress() const;

  // Waits at most the given time for the worker to end; true when it has, and the work left to its end is done.
  bool WaitForEnd(DWORD milliseconds) const;
  // Called by the worker as its very last step, when it holds nothing any more (no open keys, no files).
  void SignalEnded();
  // Runs work once the worker has ended: at once (on the calling thread) when it already has, else on the
  // worker's thread right after its last step. What must run on the UI thread is queued from there.
  void WhenEnded(std::function<void()> work);

 private:
  std::atomic<bool> terminated_{false};
  mutable std::mutex mutex_;
  std::wstring progress_;
  bool ended_ = false;
  std::function<void()> whenEnded_;
  HANDLE endedEvent_;
};

// Created by its page and started once; it frees itself at its end, after its termination handler ran on the UI
// thread (unless the page was gone by then).
class WorkerThread {
 public:
  WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  virtual ~WorkerThread() = default;

  // Runs Execute on a thread of its own, which frees this object at its end.
  void Start();
  std::shared_ptr<WorkerControl> Control() const { return control_; }
  // Why Execute ended before it was done (an exception nothing expected); empty otherwise. Read on termination.
  const std::wstring& Failure() const { return failure_; }

  // What the worker reports through: the page's token.
  DispatchToken FReports;

 protected:
  // The work, on the worker's thread; it checks Control()->Terminated() between its steps.
  virtual void Execute() = 0;
  // On the worker's thread once Execute is over, however it ended: the last reports.
  virtual void Finish() {}
  // On the UI thread, as the worker's last report: the page's termination handler.
  virtual void Terminated() = 0;
  // The worker's name in traces.
  virtual const wchar_t* Name() const = 0;

 private:
  void Run();

  std::shared_ptr<WorkerControl> control_;
  std::wstring failure_;
};

// A worker's findings on their way to the page: handed over in batches, at most once per interval unless
// forced, so that the page's work grows with the batches rather than with the findings.
template <typename Item>
class ReportBatches {
 public:
  using Handler = std::function<void(const std::vector<Item>&)>;

  // By default findings wait at most 75 ms: soon enough to look immediate, seldom enough that the page's work
  // does not grow with their number.
  explicit ReportBatches(std::chrono::milliseconds interval = std::chrono::milliseconds(75)) : interval_(interval) {}
  void Add(Item item) { items_.push_back(std::move(item)); }
  // Whether a batch is due: something was collected, and the interval has passed since the last one or the
  // caller forces it. Cheap enough to ask after every step.
  bool Due(bool force) const {
    return !items_.empty() && (force || !delivered_ || std::chrono::steady_clock::now() - last_ >= interval_);
  }
  // Posts what was collected through the worker's token; when nobody listens any more (the page is gone), the
  // worker is asked to stop.
  void Post(WorkerThread& worker, Handler handler) {
    delivered_ = true;
    last_ = std::chrono::steady_clock::now();
    auto batch = std::make_shared<std::vector<Item>>(std::move(items_));
    items_.clear();
    if (!worker.FReports.Queue([handler = std::move(handler), batch] { handler(*batch); }))
      worker.Control()->Terminate();
  }

 private:
  std::chrono::milliseconds interval_;
  std::vector<Item> items_;
  bool delivered_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace platform::win
