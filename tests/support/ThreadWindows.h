// Finding a thread's windows as another program finds them: for tests that drive a window from outside while the
// thread that owns it is busy in a loop of its own.
#pragma once
#include <windows.h>

#include <string>

namespace testsupport {

// The visible top-level window of a thread that has this caption, waited for a few seconds; nullptr when none
// showed.
inline HWND WaitForThreadWindow(DWORD thread, const std::wstring& caption) {
  struct Search {
    const std::wstring* caption;
    HWND found = nullptr;
  } search{&caption};
  for (int i = 0; i < 3000 && !search.found; ++i) {
    ::EnumThreadWindows(
        thread,
        [](HWND window, LPARAM parameter) -> BOOL {
          auto* s = reinterpret_cast<Search*>(parameter);
          wchar_t text[128] = {};
          ::GetWindowTextW(window, text, 128);
          if (!::IsWindowVisible(window) || *s->caption != text) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) ::Sleep(10);
  }
  return search.found;
}

}  // namespace testsupport
