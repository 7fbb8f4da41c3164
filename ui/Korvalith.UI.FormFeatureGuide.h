// The feature guide window, created hidden at start-up.
#pragma once
#include <windows.h>

class TFormFeatureGuide {
 public:
  explicit TFormFeatureGuide(HINSTANCE instance);
  ~TFormFeatureGuide();
  TFormFeatureGuide(const TFormFeatureGuide&) = delete;
  TFormFeatureGuide& operator=(const TFormFeatureGuide&) = delete;

  HWND Handle() const { return FHandle; }

 private:
  HWND FHandle = nullptr;
};

extern TFormFeatureGuide* FormFeatureGuide;
