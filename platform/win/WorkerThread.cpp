// Page workers: the control block they share with their page, and the thread that runs them.
#include "platform/win/WorkerThread.h"

#include <exception>
#include <thread>

#include "platform/win/Application.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

// A manual-reset event that starts unsignalled: once SignalEnded sets it, it stays set, so every
// later WaitForEnd returns true at once. If the event could not be made, WaitForEnd always answers
// false.
WorkerControl::WorkerControl() : endedEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WorkerControl::~WorkerControl() {
  if (endedEvent_) ::CloseHandle(endedEvent_);
}

void WorkerControl::SetProgress(const std::wstring& text) {
  std::lock_guard lock(mutex_);
  progress_ = text;
}

std::wstring WorkerControl::Progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

bool WorkerControl::WaitForEnd(DWORD milliseconds) const {
  return endedEvent_ && ::WaitForSingleObject(endedEvent_, milliseconds) == WAIT_OBJECT_0;
}

void WorkerControl::SignalEnded() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    // The work is taken out under the lock and run after it is released, so that work which calls
    // back into this block cannot deadlock. Because ended_ is set in the same locked step, a
    // concurrent WhenEnded either leaves its work here or runs it itself, never both.
    work.swap(whenEnded_);
  }
  if (work) work();
  // Set only after the left work ran, so a true WaitForEnd also means that work is done.
  if (endedEvent_) ::SetEvent(endedEvent_);
}

void WorkerControl::WhenEnded(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    // Before the end, a second call replaces the work of the first.
    if (!ended_) {
      whenEnded_ = std::move(work);
      return;
    }
  }
  work();
}

WorkerThread::WorkerThread() : control_(std::make_shared<WorkerControl>()) {}

void WorkerThread::Start() {
  // The lambda keeps its own reference to the control block, because `this` is deleted inside the
  // guarded call and control_ goes with it.
  std::thread([this, control = control_] {
    RunThreadGuarded(Name(), [this] {
      // Owns the worker from here, so it is freed when Run returns or throws.
      std::unique_ptr<WorkerThread> self(this);
      self->Run();
    });
    // Only now does the worker hold nothing any more.
    control->SignalEnded();
  }).detach();
}

void WorkerThread::Run() {
  try {
    Execute();
  } catch (const std::exception& error) {
    failure_ = ExceptionMessage(error);
  } catch (...) {
    failure_ = L"unknown error";
  }
  if (!failure_.empty()) Trace(std::wstring(L"[!] ") + Name() + L".Execute: " + failure_);
  // Failures of Finish or of the termination report are only traced; failure_ keeps what Execute
  // reported.
  try {
    Finish();
    // The worker waits here, so the handler may use it.
    FReports.Synchronize([this] { Terminated(); });
  } catch (const std::exception& error) {
    Trace(std::wstring(L"[!] ") + Name() + L" termination: " + ExceptionMessage(error));
  }
}

}  // namespace platform::win
