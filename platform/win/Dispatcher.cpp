// The UI-thread dispatcher: a message-only window woken by a posted message drains a queue of calls.
#include "platform/win/Dispatcher.h"

#include <atomic>

#include "platform/win/Application.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

namespace detail {

// Shared by a target, its tokens and their pending calls. alive turns false once, in Detach, and
// workers read it, hence the atomic.
struct TargetState {
  std::atomic<bool> alive{true};
};

// Done means fn ran, perhaps throwing; Dropped means it never ran.
enum class CallState { Pending, Done, Dropped };

struct PendingCall {
  std::shared_ptr<TargetState> target;
  std::function<void()> fn;
  bool waited = false;  // Synchronize: a worker waits and takes the exception back
  CallState state = CallState::Pending;
  // error and state are written only under the dispatcher's mutex_, the same lock that done is
  // waited on with.
  std::exception_ptr error;
  std::condition_variable done;
};

}  // namespace detail

namespace {
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr wchar_t kClassName[] = L"KorvalithDispatcher";
}  // namespace

// A running dispatcher is required too, so every token reads as dead after Shutdown.
bool DispatchToken::Alive() const { return state_ && state_->alive.load() && Dispatcher::Instance().Running(); }

bool DispatchToken::Synchronize(std::function<void()> fn) const {
  if (!state_ || !state_->alive.load()) return false;
  auto& dispatcher = Dispatcher::Instance();
  // Only this thread drains the queue, so waiting here would never end. fn runs directly instead,
  // and any exception passes straight to the caller.
  if (Application::Instance().OnUiThread()) {
    fn();
    return true;
  }
  auto call = std::make_shared<detail::PendingCall>();
  call->target = state_;
  call->fn = std::move(fn);
  call->waited = true;
  if (!dispatcher.Post(call)) return false;
  // Locking after Post cannot miss the result: Drain sets state and notifies only under this lock,
  // and the predicate also sees a state set before the wait began.
  std::unique_lock lock(dispatcher.mutex_);
  call->done.wait(lock, [&] { return call->state != detail::CallState::Pending; });
  if (call->state == detail::CallState::Dropped) return false;
  if (call->error) std::rethrow_exception(call->error);
  return true;
}

bool DispatchToken::Queue(std::function<void()> fn) const {
  if (!state_ || !state_->alive.load()) return false;
  // waited stays false, so an exception from fn goes to the application's handler in Drain.
  auto call = std::make_shared<detail::PendingCall>();
  call->target = state_;
  call->fn = std::move(fn);
  return Dispatcher::Instance().Post(call);
}

DispatchTarget::DispatchTarget() : state_(std::make_shared<detail::TargetState>()) {}
DispatchTarget::~DispatchTarget() { Detach(); }

void DispatchTarget::Detach() {
  // Only the first call drops anything, so the destructor after an explicit Detach does nothing
  // more. A call Drain has already dequeued is caught by its own alive check.
  if (!state_->alive.exchange(false)) return;
  Dispatcher::Instance().DropTarget(state_.get());
}

Dispatcher& Dispatcher::Instance() {
  static Dispatcher instance;
  return instance;
}

void Dispatcher::Start() {
  if (hwnd_) return;
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  ::RegisterClassExW(&wc);
  // A message-only window that is never shown. If creation fails, running_ stays false and every
  // Post is refused.
  hwnd_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  thread_ = ::GetCurrentThreadId();
  if (!appTarget_) appTarget_ = std::make_unique<DispatchTarget>();
  std::lock_guard lock(mutex_);
  running_ = hwnd_ != nullptr;
  // A wake posted before a Shutdown went with the destroyed window, so the flag starts clear.
  wakePosted_ = false;
}

void Dispatcher::Shutdown() {
  std::deque<std::shared_ptr<detail::PendingCall>> dropped;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    // A call that Drain is already running is not in the queue: it finishes normally and its
    // waiter gets its real result.
    dropped.swap(calls_);
    for (auto& call : dropped) {
      call->state = detail::CallState::Dropped;
      call->done.notify_all();
    }
  }
  if (hwnd_) ::DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}

bool Dispatcher::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

size_t Dispatcher::PendingCount() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

DispatchToken Dispatcher::ApplicationToken() {
  if (!appTarget_) appTarget_ = std::make_unique<DispatchTarget>();
  return appTarget_->Token();
}

bool Dispatcher::Post(std::shared_ptr<detail::PendingCall> call) {
  std::lock_guard lock(mutex_);
  if (!running_) return false;
  calls_.push_back(std::move(call));
  // One wake message at a time: later posts share it until Drain clears the flag. If PostMessageW
  // fails, the flag stays false and the next Post tries again.
  if (!wakePosted_) wakePosted_ = ::PostMessageW(hwnd_, kWakeMessage, 0, 0) != FALSE;
  return true;
}

void Dispatcher::DropTarget(const detail::TargetState* target) {
  std::lock_guard lock(mutex_);
  for (auto it = calls_.begin(); it != calls_.end();) {
    if ((*it)->target.get() == target) {
      (*it)->state = detail::CallState::Dropped;
      (*it)->done.notify_all();
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
}

void Dispatcher::Drain() {
  {
    std::lock_guard lock(mutex_);
    // Cleared first, so a call posted during the drain is either taken by this loop or gets a
    // fresh wake message.
    wakePosted_ = false;
  }
  for (;;) {
    std::shared_ptr<detail::PendingCall> call;
    {
      // Each call is taken under the lock but runs without it, so fn may Queue, Detach or post
      // more calls.
      std::lock_guard lock(mutex_);
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    std::exception_ptr error;
    bool ran = false;
    // Rechecked here because the target may have been detached after DropTarget ran. Such a call
    // ends as Dropped and fn never runs.
    if (call->target->alive.load()) {
      ran = true;
      try {
        call->fn();
      } catch (...) {
        // A waited call hands its exception back to the blocked worker. A queued call has no
        // waiter, so the application handles it.
        if (call->waited)
          error = std::current_exception();
        else
          Application::Instance().HandleCurrentException(L"Dispatcher.Queue");
      }
    }
    // Whatever the call captured is released on the UI thread, before the worker goes on.
    call->fn = nullptr;
    std::lock_guard lock(mutex_);
    call->error = error;
    call->state = ran ? detail::CallState::Done : detail::CallState::Dropped;
    call->done.notify_all();
  }
}

LRESULT CALLBACK Dispatcher::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Catching here keeps every exception out of the window procedure.
  if (msg == kWakeMessage) {
    try {
      Instance().Drain();
    } catch (...) {
      Application::Instance().HandleCurrentException(L"Dispatcher");
    }
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace platform::win
