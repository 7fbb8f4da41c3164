// Image lists and PNG decoding (GDI+).
#include "platform/win/ImageList.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <cstring>
#include <cwctype>
#include <memory>
#include <vector>

namespace platform::win {

HBITMAP CreateAlphaBitmap(int width, int height, void** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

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
  HBITMAP bmp = CreateAlphaBitmap(w, h, &bits);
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

int ImageList::AddBitmap(HBITMAP bitmap) {
  if (!bitmap) return -1;
  // Scaled to the list's size when the picture has another size.
  BITMAP info{};
  ::GetObjectW(bitmap, sizeof info, &info);
  if (info.bmWidth == size_ && std::abs(info.bmHeight) == size_) return ::ImageList_Add(list_.Get(), bitmap, nullptr);
  void* bits = nullptr;
  BitmapHandle scaled(CreateAlphaBitmap(size_, size_, &bits));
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


namespace {

// Draws an image of a list, scaled to size x size pixels, into a new transparent 32-bit bitmap.
BitmapHandle RenderImage(HIMAGELIST list, int listSize, int index, int size) {
  void* bits = nullptr;
  BitmapHandle bmp(CreateAlphaBitmap(size, size, &bits));
  if (!bmp) return bmp;
  std::memset(bits, 0, static_cast<size_t>(size) * size * 4);
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(dc, bmp.Get());
  IMAGELISTDRAWPARAMS p{};
  p.cbSize = sizeof p;
  p.himl = list;
  p.hdcDst = dc;
  p.i = index;
  p.cx = p.cy = size;
  p.rgbBk = CLR_NONE;
  p.fStyle = ILD_TRANSPARENT | (size != listSize ? ILD_SCALE : 0);
  ::ImageList_DrawIndirect(&p);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return bmp;
}

}  // namespace

namespace {

constexpr int kPictureSizes[] = {16, 20, 24, 32, 48};

std::wstring PictureResourceName(std::wstring_view name, int size) {
  std::wstring resource = L"PIC_";
  for (wchar_t c : name) resource += static_cast<wchar_t>(::towupper(c));
  return resource + L"_" + std::to_wstring(size);
}

std::pair<const void*, size_t> PictureBytes(std::wstring_view name, int size) {
  return ResourceBytes(::GetModuleHandleW(nullptr), PictureResourceName(name, size).c_str(),
                       MAKEINTRESOURCEW(10) /* RT_RCDATA */);
}

}  // namespace

bool ImageList::HasPicture(std::wstring_view name) { return PictureBytes(name, kPictureSizes[0]).first != nullptr; }

int ImageList::AddPicture(std::wstring_view name) {
  std::pair<const void*, size_t> bytes{nullptr, 0};
  for (int size : kPictureSizes) {
    auto found = PictureBytes(name, size);
    if (!found.first) continue;
    bytes = found;
    if (size >= size_) break;
  }
  BitmapHandle bitmap(LoadPngBitmap(bytes.first, bytes.second));
  int index = -1;
  if (bitmap) {
    index = AddBitmap(bitmap.Get());
  } else {
    // A blank image: an image without a single opaque pixel counts as one without alpha (and shows black),
    // so the mask is what makes it transparent.
    void* bits = nullptr;
    BitmapHandle blank(CreateAlphaBitmap(size_, size_, &bits));
    const std::vector<WORD> ones(static_cast<size_t>((size_ + 15) / 16) * size_, 0xFFFF);
    BitmapHandle mask(::CreateBitmap(size_, size_, 1, 1, ones.data()));
    index = ::ImageList_Add(list_.Get(), blank.Get(), mask.Get());
  }
  if (index >= 0) {
    names_.resize(static_cast<size_t>(index) + 1);
    names_[static_cast<size_t>(index)] = name;
  }
  return index;
}

int ImageList::MenuImageSize() { return ::GetSystemMetrics(SM_CXSMICON); }

void ImageList::DrawMenuImage(HDC dc, int index, int x, int y, bool disabled) {
  if (index < 0 || index >= Count()) return;
  const int size = MenuImageSize();
  ImageList* source = this;
  if (size_ != size) {
    if (!menuImages_) {
      menuImages_ = std::make_unique<ImageList>(size);
      for (int i = 0; i < Count(); ++i) {
        const size_t at = static_cast<size_t>(i);
        if (at < names_.size() && !names_[at].empty()) {
          menuImages_->AddPicture(names_[at]);
        } else {
          BitmapHandle scaled = RenderImage(list_.Get(), size_, i, size);
          ::ImageList_Add(menuImages_->Handle(), scaled.Get(), nullptr);
        }
      }
    }
    source = menuImages_.get();
  }
  if (!disabled) {
    ::ImageList_Draw(source->Handle(), index, dc, x, y, ILD_TRANSPARENT);
    return;
  }
  // As the system greys a disabled picture: without its colours and half transparent. (Wine's image lists
  // draw the saturation state in colour.)
  void* bits = nullptr;
  BitmapHandle grey(CreateAlphaBitmap(size, size, &bits));
  if (!grey) return;
  std::memset(bits, 0, static_cast<size_t>(size) * size * 4);
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, grey.Get());
  ::ImageList_Draw(source->Handle(), index, memory, 0, 0, ILD_TRANSPARENT);
  auto* pixel = static_cast<BYTE*>(bits);  // premultiplied blue, green, red, alpha
  for (int i = 0; i < size * size; ++i, pixel += 4) {
    const BYTE luminance = static_cast<BYTE>((pixel[0] * 29 + pixel[1] * 150 + pixel[2] * 77) >> 8);
    pixel[0] = pixel[1] = pixel[2] = luminance;
  }
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
  ::GdiAlphaBlend(dc, x, y, size, size, memory, 0, 0, size, size, blend);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

}  // namespace platform::win
