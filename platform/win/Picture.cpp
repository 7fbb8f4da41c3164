// Pictures.
#include "platform/win/Picture.h"

#include <algorithm>

#include "platform/win/ImageList.h"

namespace platform::win {

HWND Picture::Create(const CreateArgs& args) {
  stretch_ = args.stretch;
  HWND h = CreateOwn(args.parent, WS_VISIBLE, 0, L"", args.bounds.Scaled());
  SetAlign(args.align);
  return h;
}

bool Picture::LoadPng(const void* data, size_t size) {
  // A pending resource is dropped first, so Paint never decodes it over the bitmap loaded here.
  pending_ = {};
  bitmap_.Reset(LoadPngBitmap(data, size));
  size_ = {};
  if (bitmap_) {
    BITMAP info{};
    ::GetObjectW(bitmap_.Get(), sizeof info, &info);
    // A bottom-up bitmap reports a negative height; its absolute value is the picture's height.
    size_ = {info.bmWidth, std::abs(info.bmHeight)};
  }
  Invalidate();
  return static_cast<bool>(bitmap_);
}

bool Picture::LoadPngResource(HINSTANCE module, const wchar_t* name) {
  auto bytes = ResourceBytes(module, name, L"PNG");
  if (!bytes.first) bytes = ResourceBytes(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  // A resource stays mapped as long as the program runs: it is decoded when it is first drawn, so that
  // windows with many pictures (the guide's pages) cost nothing until they are seen. Its size is in its header.
  const auto* png = static_cast<const BYTE*>(bytes.first);
  constexpr BYTE kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bitmap_.Reset();
  size_ = {};
  pending_ = {};
  // 24 bytes hold the 8-byte signature, the first chunk's length and type, and the width and
  // height at offsets 16 and 20.
  if (!png || bytes.second < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png)) {
    Invalidate();
    return false;
  }
  const auto bigEndian = [png](size_t at) {
    return static_cast<LONG>((png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]);
  };
  // Bytes 00 00 01 00 at offset 16 give a width of 256.
  size_ = {bigEndian(16), bigEndian(20)};
  pending_ = bytes;
  Invalidate();
  return true;
}

void Picture::Paint(HDC dc) {
  if (pending_.first) {
    bitmap_.Reset(LoadPngBitmap(pending_.first, pending_.second));
    pending_ = {};
  }
  RECT client{};
  ::GetClientRect(Handle(), &client);
  ::FillRect(dc, &client, BackgroundBrush());
  if (!bitmap_ || size_.cx <= 0 || size_.cy <= 0) return;
  int w = size_.cx, h = size_.cy;
  if (stretch_) {
    // The smaller ratio keeps the whole picture inside: a 200×100 picture in a 100×100 client
    // scales by 0.5 to 100×50 and is drawn at y 25.
    double scale = std::min(static_cast<double>(client.right) / w, static_cast<double>(client.bottom) / h);
    w = static_cast<int>(w * scale);
    h = static_cast<int>(h * scale);
  }
  int x = (client.right - w) / 2, y = (client.bottom - h) / 2;
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, bitmap_.Get());
  // Source-over with per-pixel alpha and full constant alpha lays the picture over the background
  // just filled, keeping its transparency.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::SetStretchBltMode(dc, HALFTONE);
  ::GdiAlphaBlend(dc, x, y, w, h, mem, 0, 0, size_.cx, size_.cy, blend);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

LRESULT Picture::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased; Paint fills it itself, so it is not cleared
      // twice.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = ::BeginPaint(Handle(), &ps);
      Paint(dc);
      ::EndPaint(Handle(), &ps);
      return 0;
    }
    case WM_SIZE:
      // A new size moves the centred or stretched picture, so the whole client is repainted.
      Invalidate();
      break;
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
