// One-line text boxes.
#pragma once
#include <functional>

#include "platform/win/Window.h"

namespace platform::win {

class Edit : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    std::wstring text;
    Bounds bounds{0, 0, 120, 23};
    Align align = Align::None;
    bool readOnly = false;
    bool password = false;
  };
  HWND Create(const CreateArgs& args);
  void SetReadOnly(bool readOnly);
  void SelectAll();
  void SetMaxLength(int chars);
  std::function<void()> onChange;  // the text changed (by the user or by SetText)
  std::function<void(WORD key)> onKeyUp;  // a key pressed and released in the box

 protected:
  bool OnCommand(WORD code, WORD id) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  WORD keyDown_ = 0;  // the key last pressed in the box, until it is released
};

}  // namespace platform::win
