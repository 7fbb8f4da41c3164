// For tests that open a real system dialog (the permissions editor): cancels every dialog window of the
// test's thread as soon as it shows, and tells whether one did.
#pragma once
#include <windows.h>

#include <string>

namespace testsupport {

class ScopedDialogCanceller {
 public:
  ScopedDialogCanceller() {
    seen_ = false;
    timer_ = ::SetTimer(nullptr, 0, 200, Tick);
  }
  ~ScopedDialogCanceller() { ::KillTimer(nullptr, timer_); }
  ScopedDialogCanceller(const ScopedDialogCanceller&) = delete;
  ScopedDialogCanceller& operator=(const ScopedDialogCanceller&) = delete;

  bool Started() const { return timer_ != 0; }
  // Whether a dialog was shown (and cancelled).
  static bool Seen() { return seen_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), CancelDialog, 0);
  }
  static BOOL CALLBACK CancelDialog(HWND window, LPARAM) {
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (::IsWindowVisible(window) && std::wstring(className) == L"#32770") {
      seen_ = true;
      ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
  }

  static inline bool seen_ = false;
  UINT_PTR timer_ = 0;
};

}  // namespace testsupport
