// Timers of the UI thread: a callable run at a fixed interval while the timer is enabled.
#pragma once
#include <windows.h>

#include <functional>

namespace platform::win {

class Timer {
 public:
  explicit Timer(UINT intervalMs = 1000) : interval_(intervalMs) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  // Use on the UI thread only; the ticks arrive through its message loop.
  void SetEnabled(bool enabled);
  bool Enabled() const { return id_ != 0; }
  void SetInterval(UINT intervalMs);
  UINT Interval() const { return interval_; }

  std::function<void()> onTimer;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);

  UINT interval_;
  UINT_PTR id_ = 0;
};

}  // namespace platform::win
