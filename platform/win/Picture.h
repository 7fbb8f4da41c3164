// A picture: a PNG (from the resources or from memory) drawn with its transparency.
#pragma once
#include <utility>

#include "platform/win/Handles.h"
#include "platform/win/Window.h"

namespace platform::win {

class Picture : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds{0, 0, 100, 100};
    Align align = Align::None;
    bool stretch = false;  // scaled to the control, keeping its proportions; otherwise centred at its size
  };
  HWND Create(const CreateArgs& args);
  bool LoadPngResource(HINSTANCE module, const wchar_t* name);
  bool LoadPng(const void* data, size_t size);
  SIZE PictureSize() const { return size_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void Paint(HDC dc);
  BitmapHandle bitmap_;
  std::pair<const void*, size_t> pending_{};  // a resource not decoded yet
  SIZE size_{};
  bool stretch_ = false;
};

}  // namespace platform::win
