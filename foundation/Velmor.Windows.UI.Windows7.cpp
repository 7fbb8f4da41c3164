// The taskbar progress and jump list form base class.
#include "foundation/Velmor.Windows.UI.Windows7.h"

#include <objbase.h>
#include <objectarray.h>

#include "foundation/Velmor.Debug.h"
#include "platform/win/Application.h"

using platform::win::Application;
using platform::win::ComPtr;

namespace {
// Set only when CoInitializeEx succeeded on this thread, so finalization calls CoUninitialize only
// after a matching successful initialization.
bool g_comInitialized = false;
}  // namespace

// The UI thread is a single-threaded apartment: OLE (the clipboard, the shell's pickers) needs it there.
void InitializeWindowsUIWindows7Unit() {
  DebugEnterUnitInitialization("Velmor.Windows.UI.Windows7");
  // Both S_OK and S_FALSE (the thread was already initialized) count as success, and each needs
  // its own CoUninitialize; a failure, such as an existing multithreaded apartment, leaves the
  // flag false.
  g_comInitialized = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  DebugLeaveUnitInitialization("Velmor.Windows.UI.Windows7");
}

void FinalizeWindowsUIWindows7Unit() {
  DebugEnterUnitFinalization("Velmor.Windows.UI.Windows7");
  if (g_comInitialized) ::CoUninitialize();
  g_comInitialized = false;
  DebugLeaveUnitFinalization("Velmor.Windows.UI.Windows7");
}

TWindows7Form::TWindows7Form() {
  // RegisterWindowMessageW gives every caller in the session the same id for the same string, so
  // this matches the message the shell sends once the form's taskbar button exists.
  FTaskbarButtonCreatedMessage = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  FUpdateTaskbarMessage = ::RegisterWindowMessageW(L"dw.Control.Update.Taskbar");
  // Without FTaskbarList, FTaskbarList3 stays null and PassProgress does nothing.
  if (FTaskbarList) FTaskbarList3 = FTaskbarList.As<ITaskbarList3>();
}

TWindows7Form::~TWindows7Form() = default;

LRESULT TWindows7Form::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == FTaskbarButtonCreatedMessage) {
    // An exception from an override is logged here and kept from leaving the window procedure; the
    // message still reaches TVistaForm::WndProc afterwards.
    try {
      TaskbarButtonCreated();
    } catch (const std::exception& e) {
      DebugLogException(e, "TWindows7Form.WndProc", 5);
    }
  }
  return TVistaForm::WndProc(msg, wp, lp);
}

void TWindows7Form::TaskbarButtonCreated() {}

void TWindows7Form::UpdateTaskbarButton() {
  TVistaForm::UpdateTaskbarButton();
  UpdateJumpList();
}

void TWindows7Form::FillJumpList(ICustomDestinationList*) {}

void TWindows7Form::UpdateJumpList() {
  ComPtr<ICustomDestinationList> list;
  // A fresh destination list is created on each call, so the whole jump list is rebuilt rather
  // than patched.
  HRESULT hr = ::CoCreateInstance(CLSID_DestinationList, nullptr, CLSCTX_INPROC_SERVER, IID_ICustomDestinationList,
                                  list.PutVoid());
  if (FAILED(hr) || !list) {
    // No destination list on this system: nothing to rebuild.
    DebugLogError(static_cast<int32_t>(hr), "CoCreateInstance(DestinationList)", 4);
    return;
  }
  UINT minSlots = 0;
  ComPtr<IObjectArray> removed;
  // minSlots and the items the user removed are returned but not used here; if BeginList fails,
  // FillJumpList is not called and the old list stays.
  hr = list->BeginList(&minSlots, IID_IObjectArray, removed.PutVoid());
  if (FAILED(hr)) {
    DebugLogError(static_cast<int32_t>(hr), "ICustomDestinationList.BeginList", 4);
    return;
  }
  // Overrides add their entries here; the default adds nothing, so the commit then holds nothing
  // of the program's own.
  FillJumpList(list.Get());
  hr = list->CommitList();
  if (FAILED(hr)) DebugLogError(static_cast<int32_t>(hr), "ICustomDestinationList.CommitList", 4);
}

HWND TWindows7Form::TaskbarWindow() {
  // With mainFormOnTaskbar set, the form owns the button; otherwise the application's window does.
  return Application::Instance().mainFormOnTaskbar ? Handle() : Application::Instance().Handle();
}

void TWindows7Form::PassProgress() {
  if (!FTaskbarList3) return;
  HRESULT hr = FTaskbarList3->SetProgressValue(TaskbarWindow(), static_cast<ULONGLONG>(FProgressValue),
                                               static_cast<ULONGLONG>(FProgressMax));
  // Any result other than S_OK is logged, success codes included.
  if (hr != S_OK) DebugLogError(static_cast<int32_t>(hr), "ITaskbarList3.SetProgressValue", 4);
}

void TWindows7Form::SetProgressValue(int64_t value) {
  // An unchanged value makes no shell call; for example, value 30 with maximum 100 shows the
  // button 30% full.
  if (value == FProgressValue) return;
  FProgressValue = value;
  PassProgress();
}

void TWindows7Form::SetProgressMax(int64_t maximum) {
  if (maximum == FProgressMax) return;
  FProgressMax = maximum;
  PassProgress();
}

int64_t TWindows7Form::GetProgressMax() { return FProgressMax; }
int64_t TWindows7Form::GetProgressValue() { return FProgressValue; }
