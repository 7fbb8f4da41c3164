// Thread timers whose ticks find their object through a table of the UI thread.
#include "platform/win/Timer.h"

#include <unordered_map>

#include "platform/win/Application.h"

namespace platform::win {

namespace {
std::unordered_map<UINT_PTR, Timer*>& Timers() {
  static std::unordered_map<UINT_PTR, Timer*> timers;
  return timers;
}
}  // namespace

Timer::~Timer() {
  SetEnabled(false);
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  if (enabled) {
    id_ = ::SetTimer(nullptr, 0, interval_, Tick);
    if (id_) Timers()[id_] = this;
  } else {
    ::KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
  }
}

void Timer::SetInterval(UINT intervalMs) {
  interval_ = intervalMs;
  if (!Enabled()) return;
  SetEnabled(false);
  SetEnabled(true);
}

void CALLBACK Timer::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  auto found = Timers().find(id);
  if (found == Timers().end() || !found->second->onTimer) return;
  // The handler may end its own timer (its page closes): it runs from a copy. No exception may leave a
  // callback of the system.
  const std::function<void()> handler = found->second->onTimer;
  try {
    handler();
  } catch (...) {
    Application::Instance().HandleCurrentException(L"Timer");
  }
}

}  // namespace platform::win
