// What a window shows, read back pixel by pixel and saved as a PNG file to look at: the window tests check the
// pixels where a drawing fault shows, the screenshot test keeps the pictures under build/screenshots/.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

class WindowCapture {
 public:
  // The window as the screen shows it (after it was painted), frame and all when whole.
  explicit WindowCapture(HWND hwnd, bool whole = false);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour at a point, in the coordinates of the captured area; CLR_INVALID outside it.
  COLORREF Pixel(int x, int y) const;
  // How many pixels of a rectangle have the colour.
  int Count(const RECT& area, COLORREF color) const;
  // Saves the capture as a PNG file; false when it could not be written.
  bool SavePng(const std::wstring& path) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<DWORD> pixels_;  // top-down, 0x00RRGGBB
};

// The folder the screenshots go to: build/screenshots/ beside the test programs' folder (created on first use).
std::wstring ScreenshotFolder();

}  // namespace testsupport
