// Combo boxes whose items carry an image and an indent (the system's extended combo box).
#pragma once
#include <functional>
#include <string>

#include "platform/win/Window.h"

namespace platform::win {

class ImageList;

class ComboBoxEx : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds{0, 0, 200, 23};
    Align align = Align::None;
    ImageList* images = nullptr;
    int dropDownCount = 12;
  };
  HWND Create(const CreateArgs& args);
  int AddItem(const std::wstring& text, int imageIndex = -1, int indent = 0, LPARAM data = 0);
  void Clear();
  int Count() const;
  std::wstring ItemText(int index) const;
  LPARAM ItemData(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);  // raises no event
  std::function<void()> onChange;

 protected:
  bool OnCommand(WORD code, WORD id) override;
};

}  // namespace platform::win
