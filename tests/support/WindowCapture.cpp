// Reading back what a window shows.
#include "support/WindowCapture.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <memory>

namespace testsupport {

namespace {

// The program itself does without GDI+: the captures start it for themselves, once.
bool StartGdiplus() {
  // The lambda runs once, on the first call, because it initialises a function-local static; a
  // failed start is remembered as well, so later captures never retry it and every later PNG save
  // returns false.
  static const bool started = [] {
    ULONG_PTR token = 0;  // kept: GDI+ stays up until the test program ends
    Gdiplus::GdiplusStartupInput input;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  return started;
}

// Fills clsid with the class id of the encoder whose MIME type is image/png among those GDI+
// lists; false when GDI+ did not start, when the list cannot be read, or when no encoder matches.
bool PngEncoder(CLSID& clsid) {
  if (!StartGdiplus()) return false;
  UINT count = 0, size = 0;
  // The first call gives the encoder count and a total byte size; the buffer is sized in bytes,
  // not by count, because the ImageCodecInfo array and the strings its entries point to share that
  // one block.
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  std::vector<BYTE> buffer(size);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(encoders[i].MimeType) == L"image/png") {
      clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

// UpdateWindow runs first so that a pending paint reaches the screen before the copy. The copy
// lands in a 32-bit DIB section, and each pixel is then kept in pixels_.
WindowCapture::WindowCapture(HWND hwnd, bool whole) {
  ::UpdateWindow(hwnd);
  RECT r{};
  if (whole)
    ::GetWindowRect(hwnd, &r);
  else
    ::GetClientRect(hwnd, &r);
  // Clamped at zero so that an inverted rectangle gives an empty capture; pixels_ is sized before
  // the early return, so its size always equals width_ times height_.
  width_ = std::max<int>(r.right - r.left, 0);
  height_ = std::max<int>(r.bottom - r.top, 0);
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  if (!width_ || !height_) return;
  HDC source = whole ? ::GetWindowDC(hwnd) : ::GetDC(hwnd);
  HDC memory = ::CreateCompatibleDC(source);
  BITMAPINFO bi{};
  // A negative height makes the DIB top-down, so row 0 is the window's top row, which matches the
  // y * width_ + x indexing in Pixel.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, -height_, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(source, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
  ::GdiFlush();
  const auto* p = static_cast<const DWORD*>(bits);
  // The mask drops the top byte of each 32-bit pixel, leaving 0x00RRGGBB as the header describes.
  for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = p[i] & 0xFFFFFF;
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(hwnd, source);
}

// Reorders the stored 0x00RRGGBB into a COLORREF through the RGB macro. For example, a stored
// 0x00FF8000 gives RGB(255, 128, 0).
COLORREF WindowCapture::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  const DWORD p = pixels_[static_cast<size_t>(y) * width_ + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// The rectangle is clipped to the capture, with its right and bottom edges exclusive. For example,
// on a 4x4 capture, {-5, -5, 10, 10} is clipped to {0, 0, 4, 4} and checks 16 pixels.
int WindowCapture::Count(const RECT& area, COLORREF color) const {
  int n = 0;
  for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, height_); ++y)
    for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, width_); ++x) n += Pixel(x, y) == color;
  return n;
}

bool WindowCapture::SavePng(const std::wstring& path) const {
  CLSID png{};
  if (!width_ || !height_ || !PngEncoder(png)) return false;
  // The bitmap reads straight from pixels_ with a stride of width_ * 4; PixelFormat32bppRGB leaves
  // the top byte unused.
  Gdiplus::Bitmap bitmap(width_, height_, width_ * 4, PixelFormat32bppRGB,
                         reinterpret_cast<BYTE*>(const_cast<DWORD*>(pixels_.data())));
  return bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

std::wstring ScreenshotFolder() {
  wchar_t module[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  // Each of the three erases cuts the string at its last backslash: first the file name, then two
  // folder levels.
  std::wstring folder(module);
  // ...\build\x64\bin\program.exe -> ...\build\screenshots\ ...
  for (int up = 0; up < 3; ++up) folder.erase(folder.find_last_of(L'\\'));
  // The result of CreateDirectoryW is not checked, so a folder that already exists is simply
  // reused.
  folder += L"\\screenshots\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

}  // namespace testsupport
