// The UI-thread dispatcher: worker threads run callables on the UI thread, blocking (Synchronize) or posted
// (Queue). Every call is addressed to a DispatchTarget that its page owns; a page that goes away detaches its
// target first, so no report reaches a dead page, and a worker blocked in Synchronize is released.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::win {

namespace detail {
struct TargetState;
struct PendingCall;
}  // namespace detail

// What a worker thread holds: a copyable handle to its page's target, safe to use after the page is gone.
class DispatchToken {
 public:
  DispatchToken() = default;
  // Runs fn on the UI thread and waits for it. False when the call was dropped (target detached, dispatcher
  // stopped); then fn did not run. An exception thrown by fn is thrown again here, on the calling thread.
  // Called on the UI thread, it runs fn at once.
  bool Synchronize(std::function<void()> fn) const;
  // Posts fn to the UI thread without waiting; false when it was dropped at once.
  bool Queue(std::function<void()> fn) const;
  bool Alive() const;

 private:
  friend class DispatchTarget;
  explicit DispatchToken(std::shared_ptr<detail::TargetState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::TargetState> state_;
};

// Owned by a page (or anything a worker reports to). Detach (or destruction) drops every pending call for it.
// Use it on the UI thread only.
class DispatchTarget {
 public:
  DispatchTarget();
  DispatchTarget(const DispatchTarget&) = delete;
  DispatchTarget& operator=(const DispatchTarget&) = delete;
  ~DispatchTarget();
  DispatchToken Token() const { return DispatchToken(state_); }
  void Detach();

 private:
  std::shared_ptr<detail::TargetState> state_;
};

class Dispatcher {
 public:
  static Dispatcher& Instance();
  // Creates the message-only window on the calling thread, which becomes the UI thread.
  void Start();
  // Drops every pending call (their waiters return false) and refuses new ones.
  void Shutdown();
  bool Running() const;
  // Runs the waiting calls now (the window procedure does this for posted wake-ups).
  void Drain();
  size_t PendingCount() const;
  // A token that is never detached: for reports that belong to the application rather than to a page.
  DispatchToken ApplicationToken();

 private:
  friend class DispatchToken;
  friend class DispatchTarget;
  Dispatcher() = default;
  bool Post(std::shared_ptr<detail::PendingCall> call);
  void DropTarget(const detail::TargetState* target);
  static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);

  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<detail::PendingCall>> calls_;
  HWND hwnd_ = nullptr;
  DWORD thread_ = 0;
  bool running_ = false;
  bool wakePosted_ = false;
  std::unique_ptr<DispatchTarget> appTarget_;
};

}  // namespace platform::win
