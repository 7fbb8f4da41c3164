// Static text.
#pragma once
#include "platform/win/Window.h"

namespace platform::win {

class Label : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    std::wstring caption;
    Bounds bounds{0, 0, 100, 15};
    Align align = Align::None;
    bool wordWrap = false;
    bool autoSize = true;  // the label takes the size of its text (one line unless wrapped)
    // One line whose text, where it does not fit, loses characters in its middle and keeps its end (a path's
    // last names).
    bool pathEllipsis = false;
  };
  HWND Create(const CreateArgs& args);
  void SetCaption(const std::wstring& caption);

 protected:
  int PreferredHeight(int width) override;

 private:
  SIZE TextSize(int maxWidth) const;
  bool wordWrap_ = false, autoSize_ = true;
};

}  // namespace platform::win
