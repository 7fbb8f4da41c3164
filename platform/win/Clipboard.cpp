// Clipboard text.
#include "platform/win/Clipboard.h"

#include <windows.h>

#include <cstring>

#include "platform/win/Application.h"

namespace platform::win {

namespace {

// Another program may hold the clipboard for a moment.
bool OpenClipboardRetrying() {
  HWND owner = Application::Instance().MainFormHandle();
  // Ten attempts with 20 ms sleeps: a clipboard held for about 200 ms or longer makes both
  // functions fail.
  for (int i = 0; i < 10; ++i) {
    if (::OpenClipboard(owner)) return true;
    ::Sleep(20);
  }
  return false;
}

}  // namespace

bool SetClipboardText(const std::wstring& text) {
  if (!OpenClipboardRetrying()) return false;
  ::EmptyClipboard();
  // Counts the terminating null. A 3-character text takes (3 + 1) * 2 = 8 bytes, and the copy
  // includes that null.
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool ok = false;
  if (mem) {
    if (void* p = ::GlobalLock(mem)) {
      std::memcpy(p, text.c_str(), bytes);
      ::GlobalUnlock(mem);
      // When SetClipboardData succeeds, the clipboard owns mem, so it is freed only when locking
      // or handing it over failed.
      ok = ::SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
    }
    if (!ok) ::GlobalFree(mem);
  }
  ::CloseClipboard();
  return ok;
}

std::wstring GetClipboardText() {
  if (!OpenClipboardRetrying()) return {};
  std::wstring text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
      // The text is copied up to its first null before unlocking, and the handle stays the
      // clipboard's: it is not freed here.
      text = p;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

}  // namespace platform::win
