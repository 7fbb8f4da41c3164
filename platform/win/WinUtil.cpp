// Small Win32 helpers shared by the window layer.
#include "platform/win/WinUtil.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/win/Handles.h"

namespace platform::win {

std::wstring GetWindowTextString(HWND hwnd) {
  int n = ::GetWindowTextLengthW(hwnd);
  if (n <= 0) return {};
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = ::GetWindowTextW(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

void CenterWindow(HWND hwnd, HWND relativeTo) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  RECT area{};
  MONITORINFO mi{sizeof mi};
  HMONITOR monitor = ::MonitorFromWindow(relativeTo ? relativeTo : hwnd, MONITOR_DEFAULTTONEAREST);
  ::GetMonitorInfoW(monitor, &mi);
  if (relativeTo && ::IsWindowVisible(relativeTo) && !::IsIconic(relativeTo))
    ::GetWindowRect(relativeTo, &area);
  else
    area = mi.rcWork;
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = area.left + ((area.right - area.left) - w) / 2;
  int y = area.top + ((area.bottom - area.top) - h) / 2;
  // Keep the whole window on the monitor's work area.
  x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - w));
  y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - h));
  ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int ScreenDpi() {
  static const int dpi = [] {
    HDC dc = ::GetDC(nullptr);
    int v = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(nullptr, dc);
    return v > 0 ? v : 96;
  }();
  return dpi;
}

int ScaleByDpi(int pixelsAt96) { return ::MulDiv(pixelsAt96, ScreenDpi(), 96); }

void Trace(const std::wstring& line) {
  std::wstring s = line;
  s += L"\n";
  ::OutputDebugStringW(s.c_str());
}

void PaintDoubleBuffered(HWND hwnd, const std::function<void(HDC dc, const RECT& client)>& paint) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd, &ps);
  RECT client{};
  ::GetClientRect(hwnd, &client);
  HDC memory = ::CreateCompatibleDC(dc);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
  HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
  paint(memory, client);
  ::BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
           memory, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
  ::SelectObject(memory, oldBitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::EndPaint(hwnd, &ps);
}

bool PaintItself(HWND hwnd, UINT msg, WPARAM wp, const std::function<void(HDC dc)>& paint, LRESULT& result) {
  switch (msg) {
    case WM_ERASEBKGND:
      result = 1;  // the painting covers it all
      return true;
    case WM_PRINTCLIENT:
    case WM_PAINT:
      result = 0;
      if (wp) {
        paint(reinterpret_cast<HDC>(wp));
        return true;
      }
      if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        paint(dc);
        ::EndPaint(hwnd, &ps);
      }
      return true;
  }
  return false;
}

COLORREF MixColors(COLORREF a, COLORREF b, int eighths) {
  auto channel = [eighths](int x, int y) { return x + (y - x) * eighths / 8; };
  return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
             channel(GetBValue(a), GetBValue(b)));
}

void FillSolidRect(HDC dc, const RECT& r, COLORREF color) {
  ::SetBkColor(dc, color);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

COLORREF FlatLineColor(COLORREF background) { return MixColors(::GetSysColor(COLOR_BTNSHADOW), background, 1); }

int FontLineHeight(HWND hwnd, HFONT font) {
  HDC dc = ::GetDC(hwnd);
  HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(hwnd, dc);
  return tm.tmHeight;
}

COLORREF InactiveSelectionColor() {
  const COLORREF window = ::GetSysColor(COLOR_WINDOW), shadow = ::GetSysColor(COLOR_BTNSHADOW);
  auto mix = [](int a, int b) { return (a * 3 + b * 2) / 5; };
  return RGB(mix(GetRValue(window), GetRValue(shadow)), mix(GetGValue(window), GetGValue(shadow)),
             mix(GetBValue(window), GetBValue(shadow)));
}

namespace {

// How deep this thread is in long work (WaitWhileRepainting, RunWhileRepainting, LongWorkHere).
thread_local int longWorkDepth = 0;

// Paints what asks to be painted; the messages other threads and programs sent are handled inside PeekMessage
// itself. A window that keeps asking to be painted must not keep the caller from its work.
void PaintPending() {
  MSG message;
  for (int handled = 0; handled < 256 && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT); ++handled)
    ::DispatchMessageW(&message);
}

constexpr DWORD kWaitCursorAfterMs = 150;

}  // namespace

LongWorkThread::LongWorkThread(const std::function<void()>& work) : work_(work) {
  thread_ = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
  if (!thread_) work();
}

LongWorkThread::~LongWorkThread() {
  if (thread_) ::CloseHandle(thread_);
}

bool LongWorkThread::Ended() const {
  return !thread_ || ::WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0;
}

void LongWorkThread::RaiseFailure() const {
  if (failure_) std::rethrow_exception(failure_);
}

DWORD WINAPI LongWorkThread::Run(void* parameter) {
  auto* self = static_cast<LongWorkThread*>(parameter);
  try {
    self->work_();
  } catch (...) {
    self->failure_ = std::current_exception();
  }
  return 0;
}

void RunWhileRepainting(const std::function<void()>& work) {
  RunWhileRepainting(work, nullptr);
}

bool RunningLongWork() {
  return longWorkDepth > 0;
}

bool WaitWhileRepainting(HANDLE object, DWORD milliseconds) {
  ++longWorkDepth;
  ScopeExit leave([] { --longWorkDepth; });
  // Kept by the clock, not by waits that time out: messages that other threads send keep waking the wait, and
  // must not keep the caller from its next step (the wait cursor, the progress) when the time is up.
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  for (;;) {
    DWORD wait = INFINITE;
    if (milliseconds != INFINITE) {
      const ULONGLONG now = ::GetTickCount64();
      wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &object, wait, QS_PAINT | QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0) return true;
    if (woken == WAIT_TIMEOUT) return false;
    if (woken == WAIT_FAILED) return ::WaitForSingleObject(object, wait) == WAIT_OBJECT_0;
    PaintPending();
  }
}

void RunWhileRepainting(const std::function<void()>& work, const std::function<void()>& progress) {
  // Long work also while its progress is shown between the waits.
  ++longWorkDepth;
  ScopeExit leave([] { --longWorkDepth; });
  const LongWorkThread thread(work);
  if (!thread.Handle()) return;
  constexpr DWORD kProgressEveryMs = 100;
  HCURSOR previousCursor = nullptr;
  bool waitCursorShown = false;
  while (!WaitWhileRepainting(thread.Handle(), !waitCursorShown ? kWaitCursorAfterMs
                                               : progress       ? kProgressEveryMs
                                                                : INFINITE)) {
    if (!waitCursorShown) previousCursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    waitCursorShown = true;
    // The work still uses what this frame holds: nothing may leave it before the work has ended.
    if (progress) {
      try {
        progress();
      } catch (...) {
        Trace(L"[!] The progress of long work could not be shown");
      }
    }
  }
  // No cursor before would leave none at all until the mouse moves.
  if (waitCursorShown) ::SetCursor(previousCursor ? previousCursor : ::LoadCursorW(nullptr, IDC_ARROW));
  thread.RaiseFailure();
}

LongWorkHere::LongWorkHere() : start_(::GetTickCount64()), lastLook_(start_) { ++longWorkDepth; }

LongWorkHere::~LongWorkHere() {
  --longWorkDepth;
  if (waitCursorShown_) ::SetCursor(previousCursor_ ? previousCursor_ : ::LoadCursorW(nullptr, IDC_ARROW));
}

void LongWorkHere::Answer() {
  // A few looks a second keep the windows painted without slowing the work down.
  constexpr ULONGLONG kLookEveryMs = 50;
  const ULONGLONG now = ::GetTickCount64();
  if (now - lastLook_ < kLookEveryMs) return;
  lastLook_ = now;
  if (!waitCursorShown_ && now - start_ >= kWaitCursorAfterMs) {
    previousCursor_ = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    waitCursorShown_ = true;
  }
  PaintPending();
}

}  // namespace platform::win
