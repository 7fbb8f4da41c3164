// The application object and the default error box.
#include "platform/win/Application.h"

#include <commctrl.h>
#include <ole2.h>

#include "platform/AppConfig.h"
#include "platform/FileIO.h"
#include "platform/win/Dispatcher.h"
#include "platform/win/Form.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

// A function-local static is built once, on first call, even with several threads.
Application& Application::Instance() {
  static Application instance;
  return instance;
}

// A second call does nothing. The thread recorded here decides OnUiThread, which is false
// everywhere until then.
void Application::Initialize() {
  if (initialized_) return;
  uiThread_ = ::GetCurrentThreadId();
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_LINK_CLASS |
                                           ICC_USEREX_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&icc);
  // OLE (clipboard, drag and drop, shell pickers) needs a single-threaded apartment on the UI thread.
  HRESULT hr = ::OleInitialize(nullptr);
  // Only a successful OleInitialize is undone in Finalize. A failure is traced and start-up goes
  // on.
  oleInitialized_ = SUCCEEDED(hr);
  if (FAILED(hr)) Trace(L"[-] OleInitialize failed: " + SystemErrorText(static_cast<DWORD>(hr)));
  Dispatcher::Instance().Start();
  terminated_ = false;
  initialized_ = true;
}

// Clearing initialized_ lets Initialize run again.
void Application::Finalize() {
  if (!initialized_) return;
  Dispatcher::Instance().Shutdown();
  if (appWindow_) ::DestroyWindow(appWindow_);
  appWindow_ = nullptr;
  if (oleInitialized_) ::OleUninitialize();
  oleInitialized_ = false;
  initialized_ = false;
}

HWND Application::MainFormHandle() const { return mainForm_ ? mainForm_->Handle() : nullptr; }

// The window is made on first call with DefWindowProcW, so it handles nothing itself. A failed
// creation is tried again on the next call.
HWND Application::Handle() {
  if (!appWindow_) {
    const wchar_t* cls = L"KorvalithApplication";
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    wc.hIcon = ::LoadIconW(wc.hInstance, L"MAINICON");
    ::RegisterClassExW(&wc);
    appWindow_ = ::CreateWindowExW(0, cls, ApplicationTitle().c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0,
                                   0, nullptr, nullptr, wc.hInstance, nullptr);
  }
  return appWindow_;
}

// Messages to child controls go to the top-level window they belong to. Thread messages (null
// hwnd) and windows without a Window pass on. A throwing handler counts as consumed, so the
// message is not dispatched.
bool Application::PreTranslate(MSG& msg) {
  if (!msg.hwnd) return false;
  HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
  Window* top = Window::FromHandle(root);
  if (!top) return false;
  try {
    return top->PreTranslateMessage(msg);
  } catch (...) {
    Instance().HandleCurrentException(L"Application.PreTranslate");
    return true;
  }
}

// WM_QUIT reaches here through ProcessMessages' PeekMessageW; Run sees it as GetMessageW returning
// 0.
void Application::HandleMessage(MSG& msg) {
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return;
  }
  if (PreTranslate(msg)) return;
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}

void Application::RunIdle() noexcept {
  if (!onIdle) return;
  try {
    onIdle();
  } catch (...) {
    HandleCurrentException(L"Application.OnIdle");
  }
}

// PM_NOREMOVE only tests whether the queue is empty, so idle runs once each time it empties, then
// GetMessageW blocks. onIdle may call Terminate, hence the check. An error (-1) also ends the
// loop.
void Application::Run() {
  if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
  MSG msg{};
  while (!terminated_) {
    if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      RunIdle();
      if (terminated_) break;
    }
    BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0 || r == -1) {
      terminated_ = true;
      break;
    }
    HandleMessage(msg);
  }
}

// This never blocks and never looks at terminated_.
void Application::ProcessMessages() {
  MSG msg{};
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) HandleMessage(msg);
  RunIdle();
}

// Only the first call posts WM_QUIT.
void Application::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  ::PostQuitMessage(0);
}

// The message is traced first, so it is kept even when the box fails.
void Application::ShowException(const std::wstring& message) noexcept {
  try {
    Trace(L"[!] " + message);
    CurrentPrompts().MessageBox(MainFormHandle(), message, ApplicationTitle(), MB_OK | MB_ICONERROR);
  } catch (...) {
    Trace(L"[!] the error box itself failed");
  }
}

// Rethrowing recovers the message. A non-std exception, or a call outside a catch, keeps "Unknown
// error". A worker queues the box by value to the UI thread. Before Initialize, the box shows on
// the calling thread.
void Application::HandleCurrentException(const wchar_t* where) noexcept {
  std::wstring message = L"Unknown error";
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = ExceptionMessage(e);
    } catch (...) {
    }
  }
  Trace(std::wstring(L"[!] ") + (where ? where : L"") + L": " + message);
  if (!OnUiThread() && initialized_) {
    // The box belongs on the UI thread; a worker only reports.
    Dispatcher::Instance().ApplicationToken().Queue([message] { Instance().ShowException(message); });
    return;
  }
  ShowException(message);
}

// n counts the terminating null: "abc" gives 4, and the string is cut back to 3. A failed
// conversion returns 0, so it reads as empty text.
std::wstring ExceptionMessage(const std::exception& e) {
  const char* what = e.what();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, what, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring s(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, what, -1, s.data(), n);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

void RunThreadGuarded(const wchar_t* where, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (...) {
    Application::Instance().HandleCurrentException(where);
  }
}

}  // namespace platform::win
