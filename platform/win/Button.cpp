// Push buttons.
#include "platform/win/Button.h"

#include "platform/win/Form.h"

namespace platform::win {

// modalResult is set before the control exists. isDefault picks BS_DEFPUSHBUTTON.
HWND Button::Create(const CreateArgs& args) {
  modalResult = args.modalResult;
  HWND h = CreateControl(args.parent, WC_BUTTONW,
                         WS_VISIBLE | WS_TABSTOP | (args.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                         args.caption, args.bounds.Scaled());
  SetAlign(args.align);
  return h;
}

// onClick runs first. A nonzero modalResult closes only a modal top-level form; elsewhere it does
// nothing more.
void Button::Click() {
  if (!Enabled()) return;
  if (onClick) onClick();
  if (modalResult == 0) return;
  if (auto* form = dynamic_cast<Form*>(Window::FromHandle(::GetAncestor(Handle(), GA_ROOT))); form && form->Modal())
    form->SetModalResult(modalResult);
}

// Other notifications return false, left to other handlers.
bool Button::OnCommand(WORD code, WORD) {
  if (code != BN_CLICKED) return false;
  Click();
  return true;
}

}  // namespace platform::win
