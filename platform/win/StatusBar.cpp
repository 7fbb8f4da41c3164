// Status bars.
#include "platform/win/StatusBar.h"

#include "platform/win/WinUtil.h"

namespace platform::win {

HWND StatusBar::Create(const CreateArgs& args) {
  widths_ = args.panelWidths;
  // CCS_NOPARENTALIGN and CCS_NORESIZE stop the control from placing itself; the layer's bottom
  // alignment places it instead.
  HWND h = CreateControl(args.parent, STATUSCLASSNAMEW,
                         WS_VISIBLE | (args.sizeGrip ? SBARS_SIZEGRIP : 0) | CCS_NOPARENTALIGN | CCS_NORESIZE, 0, L"",
                         {0, 0, 100, ScaleByDpi(22)});
  SetAlign(Align::Bottom);
  ApplyWidths();
  return h;
}

void StatusBar::ApplyWidths() {
  if (!Handle() || widths_.empty()) return;
  RECT client{};
  ::GetClientRect(Handle(), &client);
  std::vector<int> rights;
  int x = 0;
  for (int w : widths_) {
    // SB_SETPARTS takes each panel's right edge, so the widths accumulate; -1 runs that panel to
    // the window's right end. Example at 96 dpi: {100, 150, -1} gives {100, 250, -1}.
    x = w < 0 ? -1 : x + ScaleByDpi(w);
    rights.push_back(x);
  }
  ::SendMessageW(Handle(), SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
}

void StatusBar::SetPanelText(int panel, const std::wstring& text) {
  ::SendMessageW(Handle(), SB_SETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring StatusBar::PanelText(int panel) const {
  // The low word holds the text length; the buffer gets one extra character for the terminator and
  // is cut back to n afterwards.
  LRESULT n = LOWORD(::SendMessageW(Handle(), SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel), 0));
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  ::SendMessageW(Handle(), SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

LRESULT StatusBar::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The default handling runs first; the panels are then set again for the new size.
  LRESULT r = Window::WndProc(msg, wp, lp);
  if (msg == WM_SIZE) ApplyWidths();
  return r;
}

int StatusBar::PreferredHeight(int) {
  // The height is one line of the current font plus 8 pixels at 96 dpi.
  return FontLineHeight(Handle(), FontHandleOf(Font())) + ScaleByDpi(8);
}

}  // namespace platform::win
