// Image lists and PNG decoding (GDI+).
#include "platform/win/ImageList.h"

#include <objidl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <cstring>
#include <memory>
#include <vector>

namespace platform::win {

namespace {

// A 32-bit top-down DIB section of the given size; bits receives its pixels.
HBITMAP CreateDib(int width, int height, void** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace

std::pair<const void*, size_t> ResourceBytes(HINSTANCE module, const wchar_t* name, const wchar_t* type) {
  HRSRC res = ::FindResourceW(module, name, type);
  if (!res) return {nullptr, 0};
  HGLOBAL global = ::LoadResource(module, res);
  if (!global) return {nullptr, 0};
  return {::LockResource(global), ::SizeofResource(module, res)};
}

HBITMAP LoadPngBitmap(const void* data, size_t size) {
  if (!data || !size) return nullptr;
  IStream* raw = ::SHCreateMemStream(static_cast<const BYTE*>(data), static_cast<UINT>(size));
  if (!raw) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromStream(raw));
  raw->Release();
  if (!image || image->GetLastStatus() != Gdiplus::Ok) return nullptr;
  int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
  void* bits = nullptr;
  HBITMAP bmp = CreateDib(w, h, &bits);
  if (!bmp) return nullptr;
  Gdiplus::Rect rect(0, 0, w, h);
  Gdiplus::BitmapData locked{};
  locked.Width = static_cast<UINT>(w);
  locked.Height = static_cast<UINT>(h);
  locked.Stride = w * 4;
  locked.PixelFormat = PixelFormat32bppPARGB;
  locked.Scan0 = bits;
  if (image->LockBits(&rect, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                      PixelFormat32bppPARGB, &locked) != Gdiplus::Ok) {
    ::DeleteObject(bmp);
    return nullptr;
  }
  image->UnlockBits(&locked);
  return bmp;
}

ImageList::ImageList(int size) : size_(size) {
  list_.Reset(::ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 8, 8));
}

int ImageList::Count() const { return ::ImageList_GetImageCount(list_.Get()); }

int ImageList::AddIcon(HICON icon) { return icon ? ::ImageList_ReplaceIcon(list_.Get(), -1, icon) : -1; }

int ImageList::AddIconResource(HINSTANCE module, const wchar_t* name) {
  IconHandle icon(static_cast<HICON>(::LoadImageW(module, name, IMAGE_ICON, size_, size_, LR_DEFAULTCOLOR)));
  return AddIcon(icon.Get());
}

int ImageList::AddBitmap(HBITMAP bitmap) {
  if (!bitmap) return -1;
  // Scaled to the list's size when the picture has another size.
  BITMAP info{};
  ::GetObjectW(bitmap, sizeof info, &info);
  if (info.bmWidth == size_ && std::abs(info.bmHeight) == size_) return ::ImageList_Add(list_.Get(), bitmap, nullptr);
  void* bits = nullptr;
  BitmapHandle scaled(CreateDib(size_, size_, &bits));
  HDC screen = ::GetDC(nullptr);
  HDC src = ::CreateCompatibleDC(screen), dst = ::CreateCompatibleDC(screen);
  HGDIOBJ oldSrc = ::SelectObject(src, bitmap), oldDst = ::SelectObject(dst, scaled.Get());
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::GdiAlphaBlend(dst, 0, 0, size_, size_, src, 0, 0, info.bmWidth, std::abs(info.bmHeight), blend);
  ::SelectObject(src, oldSrc);
  ::SelectObject(dst, oldDst);
  ::DeleteDC(src);
  ::DeleteDC(dst);
  ::ReleaseDC(nullptr, screen);
  return ::ImageList_Add(list_.Get(), scaled.Get(), nullptr);
}

int ImageList::AddPngData(const void* data, size_t size) {
  BitmapHandle bmp(LoadPngBitmap(data, size));
  return AddBitmap(bmp.Get());
}

int ImageList::AddPngResource(HINSTANCE module, const wchar_t* name) {
  auto bytes = ResourceBytes(module, name, L"PNG");
  if (!bytes.first) bytes = ResourceBytes(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  return AddPngData(bytes.first, bytes.second);
}

int ImageList::AddStockIcon(int stockIconId, int shell32Index) {
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof info;
  UINT flags = SHGSI_ICON | (size_ <= 16 ? SHGSI_SMALLICON : SHGSI_LARGEICON);
  if (SUCCEEDED(::SHGetStockIconInfo(static_cast<SHSTOCKICONID>(stockIconId), flags, &info)) && info.hIcon) {
    IconHandle icon(info.hIcon);
    return AddIcon(icon.Get());
  }
  HICON large = nullptr, small = nullptr;
  if (::ExtractIconExW(L"shell32.dll", shell32Index, &large, &small, 1) == 0) return -1;
  IconHandle l(large), s(small);
  return AddIcon(size_ <= 16 && small ? small : large);
}

namespace {

struct ImagePlacement {
  int index, x, y, size;
};

// Draws images of a list into a new transparent 32-bit bitmap of size x size pixels.
BitmapHandle RenderImages(HIMAGELIST list, int listSize, int size, std::initializer_list<ImagePlacement> images) {
  void* bits = nullptr;
  BitmapHandle bmp(CreateDib(size, size, &bits));
  if (!bmp) return bmp;
  std::memset(bits, 0, static_cast<size_t>(size) * size * 4);
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(dc, bmp.Get());
  for (const ImagePlacement& image : images) {
    IMAGELISTDRAWPARAMS p{};
    p.cbSize = sizeof p;
    p.himl = list;
    p.hdcDst = dc;
    p.i = image.index;
    p.x = image.x;
    p.y = image.y;
    p.cx = p.cy = image.size;
    p.rgbBk = CLR_NONE;
    p.fStyle = ILD_TRANSPARENT | (image.size != listSize ? ILD_SCALE : 0);
    ::ImageList_DrawIndirect(&p);
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return bmp;
}

}  // namespace

int ImageList::AddOverlaid(int base, int overlay) {
  BitmapHandle bmp = RenderImages(list_.Get(), size_, size_,
                                  {{base, 0, 0, size_}, {overlay, size_ / 2, size_ / 2, size_ / 2}});
  return bmp ? ::ImageList_Add(list_.Get(), bmp.Get(), nullptr) : -1;
}

HICON ImageList::IconOf(int index) const { return ::ImageList_GetIcon(list_.Get(), index, ILD_TRANSPARENT); }

HBITMAP ImageList::MenuBitmap(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  auto found = menuBitmaps_.find(index);
  if (found != menuBitmaps_.end()) return found->second.Get();
  // Menus draw item bitmaps at the small icon size.
  int size = ::GetSystemMetrics(SM_CXSMICON);
  BitmapHandle bmp = RenderImages(list_.Get(), size_, size, {{index, 0, 0, size}});
  HBITMAP h = bmp.Get();
  if (h) menuBitmaps_.emplace(index, std::move(bmp));
  return h;
}

}  // namespace platform::win
