// The main window.
#pragma once
#include <windows.h>

class TFormKorvalith2 {
 public:
  explicit TFormKorvalith2(HINSTANCE instance);
  ~TFormKorvalith2();
  TFormKorvalith2(const TFormKorvalith2&) = delete;
  TFormKorvalith2& operator=(const TFormKorvalith2&) = delete;

  void Show(int showCommand);
  HWND Handle() const { return FHandle; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND FHandle = nullptr;
};

extern TFormKorvalith2* FormKorvalith2;
