// Small Win32 helpers shared by the window layer: window text, centring, DPI scaling, tracing.
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <type_traits>

namespace platform::win {

std::wstring GetWindowTextString(HWND hwnd);

// Centres a window on another one (its owner), or on the work area of its monitor when there is none.
void CenterWindow(HWND hwnd, HWND relativeTo);

// The screen's logical pixels per inch (96 at 100 %); sizes in the program are given at 96 and scaled.
int ScreenDpi();
int ScaleByDpi(int pixelsAt96);

// The height of a line of text in a window's font (the font's cell height).
int FontLineHeight(HWND hwnd, HFONT font);

// The background of a selected row or node in a list or tree that does not have the focus: a light grey that
// stands out from the window colour, as the system's lists show it.
COLORREF InactiveSelectionColor();

// One line to the debugger output (what a caught failure leaves behind).
void Trace(const std::wstring& line);

// Answers WM_PAINT by painting the whole client area into a memory bitmap and copying the part that needs it,
// so that scrolling and selecting do not flicker.
void PaintDoubleBuffered(HWND hwnd, const std::function<void(HDC dc, const RECT& client)>& paint);

// For a window that draws all of itself through `paint`: handles WM_ERASEBKGND (nothing to erase), WM_PAINT and
// WM_PRINTCLIENT, setting `result`; false for any other message.
bool PaintItself(HWND hwnd, UINT msg, WPARAM wp, const std::function<void(HDC dc)>& paint, LRESULT& result);

// `a` moved `eighths`/8 of the way towards `b`.
COLORREF MixColors(COLORREF a, COLORREF b, int eighths);
// Fills a rectangle with one colour, no brush needed (the background colour of `dc` is left changed).
void FillSolidRect(HDC dc, const RECT& r, COLORREF color);
// The thin lines that frame flat tabs and part column headers: the system's shadow colour, a little lighter.
COLORREF FlatLineColor(COLORREF background);

// Runs work that may take seconds (copying or deleting a large key) on a thread of its own while this thread
// keeps its windows painted, showing the wait cursor once the work has taken a moment. Input and posted messages
// wait in the queue until the work is done, so no command and no report can act on what the work is changing.
// Besides painting, only the messages that other threads and programs send are handled meanwhile: the system
// delivers those to the window procedures whatever this loop asks for, so a window that must not act on one
// now puts it off until the work has ended (a form does so with a close request, see RunningLongWork).
// Returns when the work has ended; an exception it raised is raised again here.
void RunWhileRepainting(const std::function<void()>& work);
// The same, calling progress on this thread once the wait cursor shows and about ten times a second after it,
// so that the window can show how far the work has got.
void RunWhileRepainting(const std::function<void()>& work, const std::function<void()>& progress);

// Waits at most `milliseconds` (INFINITE: for as long as it takes) for `object` to be signalled, handling
// meanwhile what RunWhileRepainting handles while its work runs; true when it was signalled.
bool WaitWhileRepainting(HANDLE object, DWORD milliseconds);

// Work started on a thread of its own for a caller that waits for its end on this thread (RunWhileRepainting).
// What the work raises is kept, for the caller to raise again once the work has ended. Where no thread can be
// started, the work runs at once on this thread, and what it raises leaves the constructor.
class LongWorkThread {
 public:
  explicit LongWorkThread(const std::function<void()>& work);
  LongWorkThread(const LongWorkThread&) = delete;
  LongWorkThread& operator=(const LongWorkThread&) = delete;
  // The work must have ended: it uses what its caller holds.
  ~LongWorkThread();
  // The thread, signalled at its end; nullptr when the work ran at once.
  HANDLE Handle() const { return thread_; }
  bool Ended() const;
  // Raises again what the work raised, if anything.
  void RaiseFailure() const;

 private:
  static DWORD WINAPI Run(void* parameter);
  const std::function<void()>& work_;
  std::exception_ptr failure_;
  HANDLE thread_ = nullptr;
};

// Whether this thread is inside RunWhileRepainting, WaitWhileRepainting or a LongWorkHere, its work not ended yet.
bool RunningLongWork();

// Long work that must run on this thread itself (filling a control with many items): Answer, called between its
// steps, keeps the windows painted and handles what other threads and programs send, as RunWhileRepainting does,
// and shows the wait cursor once the work has taken a moment. Input and posted messages wait until the end.
class LongWorkHere {
 public:
  LongWorkHere();
  ~LongWorkHere();
  LongWorkHere(const LongWorkHere&) = delete;
  LongWorkHere& operator=(const LongWorkHere&) = delete;
  // Cheap enough to call between any two steps: it looks at the messages only a few times a second.
  void Answer();

 private:
  ULONGLONG start_, lastLook_;
  HCURSOR previousCursor_ = nullptr;
  bool waitCursorShown_ = false;
};

template <class Work>
  requires(!std::is_void_v<std::invoke_result_t<Work&>>)
auto RunWhileRepainting(Work&& work) -> std::invoke_result_t<Work&> {
  std::invoke_result_t<Work&> result{};
  RunWhileRepainting(std::function<void()>([&] { result = work(); }));
  return result;
}

}  // namespace platform::win
