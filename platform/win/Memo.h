// Multi-line text boxes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace platform::win {

class Memo : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds{0, 0, 200, 100};
    Align align = Align::None;
    bool readOnly = false;
    bool wordWrap = true;  // without it the memo scrolls sideways
  };
  HWND Create(const CreateArgs& args);
  // The lines, split at CR LF (a lone LF or CR also ends a line).
  std::vector<std::wstring> Lines() const;
  void SetLines(const std::vector<std::wstring>& lines);
  void SetReadOnly(bool readOnly);
  std::function<void()> onChange;

 protected:
  bool OnCommand(WORD code, WORD id) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
};

}  // namespace platform::win
