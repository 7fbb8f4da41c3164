// Splitters: a thin bar between an aligned control and the rest; dragging it resizes that control.
#pragma once
#include <functional>

#include "platform/win/Window.h"

namespace platform::win {

class Splitter : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Align align = Align::Left;  // the side of the control it resizes
    int thickness = 5;          // at 96 dpi
    int minSize = 30;           // smallest size of either side, at 96 dpi
  };
  HWND Create(const CreateArgs& args);
  // The control the splitter resizes: the nearest visible control before it, aligned to the same side.
  Window* Target() const;
  // Moves the splitter by delta pixels (positive: right or down), as a drag would.
  void MoveBy(int delta);
  std::function<void()> onMoved;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  bool Horizontal() const;  // a bar across (top or bottom aligned)
  int ShownSize(const Window& target) const;
  int minSize_ = 30;
  bool dragging_ = false;
  POINT start_{};
  int startSize_ = 0;
};

}  // namespace platform::win
