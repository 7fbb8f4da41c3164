// A text with links (the system's link control); "<a href=\"...\">text</a>" marks a link.
#pragma once
#include <functional>

#include "platform/win/Window.h"

namespace platform::win {

class LinkLabel : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    std::wstring markup;
    Bounds bounds{0, 0, 200, 15};
    Align align = Align::None;
  };
  HWND Create(const CreateArgs& args);
  // The user clicked (or pressed Enter on) a link: its href, or its id when it has none.
  std::function<void(const std::wstring& url)> onLinkClick;

 protected:
  bool OnNotify(NMHDR* header, LRESULT& result) override;
};

}  // namespace platform::win
