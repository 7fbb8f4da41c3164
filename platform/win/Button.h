// Push buttons.
#pragma once
#include <functional>

#include "platform/win/Window.h"

namespace platform::win {

class Button : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    std::wstring caption;
    Bounds bounds{0, 0, 75, 25};
    Align align = Align::None;
    bool isDefault = false;  // drawn as the default button
    int modalResult = 0;     // clicking it ends a modal form with this result
  };
  HWND Create(const CreateArgs& args);
  // As if the user clicked it: onClick, then the modal result of a modal form.
  void Click();
  std::function<void()> onClick;
  int modalResult = 0;

 protected:
  bool OnCommand(WORD code, WORD id) override;
};

}  // namespace platform::win
