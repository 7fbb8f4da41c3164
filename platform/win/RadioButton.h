// Radio buttons: one choice of a group; checking one unchecks the others of its group.
#pragma once
#include <functional>

#include "platform/win/Window.h"

namespace platform::win {

class RadioButton : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    std::wstring caption;
    Bounds bounds{0, 0, 80, 19};
    Align align = Align::None;
    bool checked = false;
    bool startsGroup = false;  // the first button of a group; the group runs to the next one that starts one
  };
  HWND Create(const CreateArgs& args);
  bool Checked() const;
  // Checks this button and unchecks the others of its group; raises no event.
  void SetChecked(bool checked);
  std::function<void()> onClick;  // the user chose the button

 protected:
  bool OnCommand(WORD code, WORD id) override;
};

}  // namespace platform::win
