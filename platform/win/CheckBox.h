// Check boxes.
#pragma once
#include <functional>

#include "platform/win/Window.h"

namespace platform::win {

class CheckBox : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    std::wstring caption;
    Bounds bounds{0, 0, 120, 19};
    Align align = Align::None;
    bool checked = false;
  };
  HWND Create(const CreateArgs& args);
  bool Checked() const;
  void SetChecked(bool checked);  // raises no event
  std::function<void()> onClick;  // the user changed the check mark

 protected:
  bool OnCommand(WORD code, WORD id) override;
};

}  // namespace platform::win
