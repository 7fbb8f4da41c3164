// The glass-frame form base class.
#include "foundation/Velmor.Windows.UI.Vista.h"

#include <dwmapi.h>

#include "platform/win/Application.h"
#include "platform/win/Button.h"
#include "platform/win/CheckBox.h"
#include "platform/win/Handles.h"
#include "platform/win/Label.h"
#include "platform/win/PageControl.h"
#include "platform/win/WinUtil.h"

namespace {

// A major version above 5 means Windows Vista or later; a failed GetVersionExW counts as older.
bool VistaOrLater() {
  OSVERSIONINFOW info{sizeof info};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExW(&info)) return false;
#pragma GCC diagnostic pop
  return info.dwMajorVersion > 5;
}

// Invalidates buttons and static texts below a control; the pages of a page control only when shown.
void RepaintKeyboardCues(platform::win::Window& control) {
  for (platform::win::Window* child : control.Children()) {
    // Children without a window handle have nothing on screen to invalidate and are skipped with
    // their descendants.
    if (!child->Handle()) continue;
    if (dynamic_cast<platform::win::Button*>(child) || dynamic_cast<platform::win::CheckBox*>(child) ||
        dynamic_cast<platform::win::Label*>(child)) {
      child->Invalidate();
      continue;
    }
    // A page that is not its page control's active page is skipped with all its children, so
    // hidden pages are left alone.
    if (auto* sheet = dynamic_cast<platform::win::TabSheet*>(child)) {
      if (!sheet->Pages() || sheet->Pages()->ActivePage() != sheet) continue;
    }
    RepaintKeyboardCues(*child);
  }
}

}  // namespace

bool IsCompositionEnabled() {
  if (!VistaOrLater()) return false;
  // dwmapi.dll is loaded at run time so the program still starts where it is absent; each call
  // loads it again.
  platform::win::ModuleHandle dwm(::LoadLibraryW(L"dwmapi.dll"));
  if (!dwm) return false;
  using Fn = HRESULT(WINAPI*)(BOOL*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(dwm.Get(), "DwmIsCompositionEnabled")));
  BOOL enabled = FALSE;
  // True only when the export exists, the call succeeds and it reports composition as on.
  return fn && SUCCEEDED(fn(&enabled)) && enabled;
}

void ExtendFrameIntoClientArea(HWND window, const RECT& margins) {
  // Without composition nothing is done and no error is reported.
  if (!VistaOrLater() || !IsCompositionEnabled()) return;
  platform::win::ModuleHandle dwm(::LoadLibraryW(L"dwmapi.dll"));
  if (!dwm) return;
  using Fn = HRESULT(WINAPI*)(HWND, const MARGINS*);
  auto fn =
      reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(dwm.Get(), "DwmExtendFrameIntoClientArea")));
  // RECT fields map by name: MARGINS takes the left, right, top and bottom widths in that order.
  MARGINS m{margins.left, margins.right, margins.top, margins.bottom};
  if (fn) fn(window, &m);
}

TVistaForm::TVistaForm() { ApplyTaskbarStyle(); }

TVistaForm::~TVistaForm() = default;

bool TVistaForm::UseGlassFrame() { return false; }

void TVistaForm::OnCreated() {
  TWindowsXPForm::OnCreated();
  // The glass frame needs the window; asked once it exists, so that a descendant's answer counts.
  if (IsCompositionEnabled() && UseGlassFrame()) {
    SetColor(RGB(0, 0, 0));
    ExtendFrameIntoClientArea(Handle(), RECT{0, 0, 0, 0});
  }
}

LRESULT TVistaForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The base class handles every message first, and its result is returned unchanged.
  LRESULT r = TWindowsXPForm::WndProc(msg, wp, lp);
  // WM_UPDATEUISTATE switches focus rectangles and accelerator underlines on or off, so the
  // affected controls are repainted to show the new state.
  if (msg == WM_UPDATEUISTATE) {
    try {
      RepaintKeyboardCues(*this);
    } catch (const std::exception& e) {
      // Repainting is a courtesy; nothing may stop the message.
      platform::win::Trace(L"[!] TVistaForm keyboard cues: " + platform::win::ExceptionMessage(e));
    }
  }
  return r;
}
