// Radio buttons.
#include "platform/win/RadioButton.h"

namespace platform::win {

// Only a button that starts a group gets WS_GROUP and WS_TABSTOP, so each button belongs to the
// group opened by the last starting button before it and Tab reaches a group only once.
HWND RadioButton::Create(const CreateArgs& args) {
  HWND h = CreateControl(args.parent, WC_BUTTONW,
                         WS_VISIBLE | BS_AUTORADIOBUTTON | (args.startsGroup ? WS_GROUP | WS_TABSTOP : 0), 0,
                         args.caption, args.bounds.Scaled());
  SetAlign(args.align);
  // The initial check goes through SetChecked, so the other buttons of the group are unchecked
  // just as a click would leave them.
  if (args.checked) SetChecked(true);
  return h;
}

bool RadioButton::Checked() const {
  return Handle() && ::SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void RadioButton::SetChecked(bool checked) {
  if (!Handle()) return;
  ::SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (!checked) return;
  // BM_SETCHECK leaves the other buttons as they are; the user's click would not.
  HWND parent = ::GetParent(Handle());
  // GetNextDlgGroupItem cycles within the group, so the walk goes forward from this button until
  // it comes back to it; a button alone in its group stops at once.
  for (HWND other = ::GetNextDlgGroupItem(parent, Handle(), FALSE); other && other != Handle();
       other = ::GetNextDlgGroupItem(parent, other, FALSE))
    ::SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
}

bool RadioButton::OnCommand(WORD code, WORD) {
  // Other notifications are left to the default handling.
  if (code != BN_CLICKED) return false;
  if (onClick) onClick();
  return true;
}

}  // namespace platform::win
