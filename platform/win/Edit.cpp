// One-line text boxes.
#include "platform/win/Edit.h"

namespace platform::win {

HWND Edit::Create(const CreateArgs& args) {
  DWORD style = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (args.readOnly ? ES_READONLY : 0) |
                (args.password ? ES_PASSWORD : 0);
  HWND h = CreateControl(args.parent, WC_EDITW, style, WS_EX_CLIENTEDGE, args.text, args.bounds.Scaled());
  // The control's default limit (some 30,000 characters) holds a longer string value when it is shown but then
  // refuses every key typed into it, so that an edit would lose what the user typed.
  ::SendMessageW(h, EM_SETLIMITTEXT, 0, 0);
  SetAlign(args.align);
  return h;
}

void Edit::SetReadOnly(bool readOnly) { ::SendMessageW(Handle(), EM_SETREADONLY, readOnly, 0); }
void Edit::SelectAll() { ::SendMessageW(Handle(), EM_SETSEL, 0, -1); }
void Edit::SetMaxLength(int chars) { ::SendMessageW(Handle(), EM_SETLIMITTEXT, static_cast<WPARAM>(chars), 0); }

bool Edit::OnCommand(WORD code, WORD) {
  if (code != EN_CHANGE) return false;
  if (onChange) onChange();
  return true;
}

LRESULT Edit::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_KEYDOWN) keyDown_ = static_cast<WORD>(wp);
  if (msg == WM_KEYUP) {
    // Only a key that went down here: the Return that closed a message box shown over the box goes up here,
    // and taken for a Return of the box's own it would show the message again, and again.
    const bool pressedHere = keyDown_ == static_cast<WORD>(wp);
    keyDown_ = 0;
    if (pressedHere && onKeyUp) onKeyUp(static_cast<WORD>(wp));
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
