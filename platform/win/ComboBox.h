// Combo boxes: a drop-down list, with or without a text box.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace platform::win {

class ComboBox : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds{0, 0, 150, 23};
    Align align = Align::None;
    bool editable = false;  // a text box above the list
    int dropDownCount = 12;
  };
  HWND Create(const CreateArgs& args);
  int AddItem(const std::wstring& text);
  // Replaces every item at once, drawn once at the end: a list of thousands is filled in a few milliseconds.
  void SetItems(const std::vector<std::wstring>& texts);
  void Clear();
  int Count() const;
  std::wstring ItemText(int index) const;
  int ItemIndex() const;              // -1 when nothing is selected
  void SetItemIndex(int index);       // raises no event
  int IndexOf(const std::wstring& text) const;  // exact match, -1 when none
  std::function<void()> onChange;     // the user picked an item or typed
  std::function<void()> onDropDown;   // the list is about to drop: what it holds may still change

 protected:
  bool OnCommand(WORD code, WORD id) override;
};

}  // namespace platform::win
