// Panels: plain containers that lay out their aligned children; frames (a page's whole surface) are panels.
#pragma once
#include "platform/win/Window.h"

namespace platform::win {

class Panel : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds;
    Align align = Align::None;
    bool border = false;  // a sunken edge
    COLORREF color = CLR_INVALID;  // CLR_INVALID: the face colour
  };
  HWND Create(const CreateArgs& args);
};

// The surface of one page: a panel that fills its tab sheet, in the window colour.
class Frame : public Panel {
 public:
  HWND Create(Window* parent);
};

}  // namespace platform::win
