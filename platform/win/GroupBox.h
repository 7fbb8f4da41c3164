// Group boxes: a captioned frame around controls, which it lays out by alignment like a panel.
#pragma once
#include <string>

#include "platform/win/Panel.h"

namespace platform::win {

class GroupBox : public Panel {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    std::wstring caption;
    Bounds bounds;
    Align align = Align::None;
  };
  HWND Create(const CreateArgs& args);
  // The height that shows every top-aligned child below the caption, as they are laid out now.
  int ContentHeight() const;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  int PreferredHeight(int width) override;

 private:
  // Room for the caption above the children and for the frame around them.
  void UpdatePadding();
  int CaptionHeight() const;
};

}  // namespace platform::win
