// The taskbar form base class.
#include "foundation/Velmor.Windows.UI.XP.h"

#include "foundation/Velmor.Debug.h"
#include "platform/win/Application.h"

using platform::win::Application;

void InitializeWindowsUIXPUnit() {
  DebugEnterUnitInitialization("Velmor.Windows.UI.XP");
  DebugLeaveUnitInitialization("Velmor.Windows.UI.XP");
}

TWindowsXPForm::TWindowsXPForm() {
  // The taskbar list is optional: on a failed creation or any exception both pointers end null,
  // and the form works without them.
  try {
    HRESULT hr = ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                    FTaskbarList.PutVoid());
    if (SUCCEEDED(hr) && FTaskbarList) {
      // HrInit must come before any other ITaskbarList call.
      FTaskbarList->HrInit();
      FTaskbarList2 = FTaskbarList.As<ITaskbarList2>();
    } else {
      FTaskbarList.Reset();
    }
  } catch (...) {
    FTaskbarList.Reset();
    FTaskbarList2.Reset();
  }
}

TWindowsXPForm::~TWindowsXPForm() = default;

bool TWindowsXPForm::MainFormOnTaskbar() { return Application::Instance().mainFormOnTaskbar; }

void TWindowsXPForm::CreateParams(DWORD& style, DWORD& exStyle) {
  Form::CreateParams(style, exStyle);
  if (MainFormOnTaskbar()) return;
  // Outside main-form-on-taskbar mode, the form trades the tool-window style for WS_EX_APPWINDOW
  // so that it gets its own taskbar button.
  exStyle = (exStyle & ~static_cast<DWORD>(WS_EX_TOOLWINDOW)) | WS_EX_APPWINDOW;
}

void TWindowsXPForm::ApplyTaskbarStyle() {
  if (MainFormOnTaskbar()) return;
  // The form has its own button (CreateParams); the application's window gives its button up.
  HWND app = Application::Instance().Handle();
  if (!app) return;
  ::ShowWindow(app, SW_HIDE);
  LONG_PTR ex = ::GetWindowLongPtrW(app, GWL_EXSTYLE);
  ::SetWindowLongPtrW(app, GWL_EXSTYLE, (ex & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW);
}

void TWindowsXPForm::ApplyPendingTaskbarStyle(bool force) {
  // FTaskbarStylePending starts true, so the first WM_PAINT or WM_ACTIVATE after the form is
  // visible applies the style once; force skips the visibility test.
  if (!FTaskbarStylePending) return;
  if (!force && !Visible()) return;
  FTaskbarStylePending = false;
  // UpdateTaskbarButton is virtual, so a derived override runs here as well.
  UpdateTaskbarButton();
}

void TWindowsXPForm::UpdateTaskbarButton() {
  FTaskbarStylePending = false;
  ApplyTaskbarStyle();
}

LRESULT TWindowsXPForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOMMAND && !MainFormOnTaskbar()) {
    // The system uses the low four bits of wParam, so they are masked off before comparing with
    // the SC_ codes.
    switch (wp & 0xFFF0) {
      case SC_MINIMIZE:
        ApplyTaskbarStyle();
        ::ShowWindow(Handle(), SW_MINIMIZE);
        // Returning 0 skips the base handling: the application's button is taken away before the
        // form itself is minimized.
        return 0;
      case SC_RESTORE:
        ApplyTaskbarStyle();
        ::ShowWindow(Handle(), SW_RESTORE);
        return 0;
    }
  }
  LRESULT r = Form::WndProc(msg, wp, lp);
  // Checked after the base handler, so the window has already painted or been activated.
  if (msg == WM_PAINT || msg == WM_ACTIVATE) ApplyPendingTaskbarStyle(false);
  return r;
}

void TWindowsXPForm::Activate() {
  if (!MainFormOnTaskbar()) {
    ApplyTaskbarStyle();
    ::ShowWindow(Handle(), SW_SHOW);
  }
  Form::Activate();
}

void TWindowsXPForm::DoShow() {
  ApplyTaskbarStyle();
  Form::DoShow();
}
