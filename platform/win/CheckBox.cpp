// Check boxes.
#include "platform/win/CheckBox.h"

namespace platform::win {

HWND CheckBox::Create(const CreateArgs& args) {
  HWND h = CreateControl(args.parent, WC_BUTTONW, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, args.caption,
                         args.bounds.Scaled());
  SetAlign(args.align);
  // SetChecked does nothing without a handle, so the initial state is set only after the control
  // exists; BM_SETCHECK sends no BN_CLICKED, so onClick does not fire here.
  SetChecked(args.checked);
  return h;
}

bool CheckBox::Checked() const {
  // Without a handle the box reads as unchecked.
  return Handle() && ::SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBox::SetChecked(bool checked) {
  if (Handle()) ::SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckBox::OnCommand(WORD code, WORD) {
  // False leaves every other notification to the caller.
  if (code != BN_CLICKED) return false;
  if (onClick) onClick();
  return true;
}

}  // namespace platform::win
