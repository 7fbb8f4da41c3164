// Status bars with panels.
#pragma once
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace platform::win {

class StatusBar : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    std::vector<int> panelWidths;  // at 96 dpi; -1 for a panel that takes the rest; empty: one simple panel
    bool sizeGrip = true;
  };
  HWND Create(const CreateArgs& args);
  void SetPanelText(int panel, const std::wstring& text);
  std::wstring PanelText(int panel) const;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  int PreferredHeight(int width) override;

 private:
  void ApplyWidths();
  std::vector<int> widths_;
};

}  // namespace platform::win
