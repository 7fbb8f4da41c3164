// Image lists and PNG decoding (the imaging component).
#include "platform/win/ImageList.h"

#include <objidl.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <cstring>
#include <cwctype>
#include <memory>
#include <vector>

#include "platform/win/ResourceFile.h"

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

namespace {

// The imaging component's PNG decoder, made from a class factory kept for the life of the process: finding a
// decoder by the data's format reads the whole codec registry, which Wine does again for every picture.
IClassFactory* PngDecoderClass() {
  static IClassFactory* factory = [] {
    IClassFactory* png = nullptr;  // never released: it may be needed up to the end of the process
    if (FAILED(::CoGetClassObject(CLSID_WICPngDecoder, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&png))))
      png = nullptr;
    return png;
  }();
  return factory;
}

}  // namespace

HBITMAP LoadPngBitmap(const void* data, size_t size) {
  IClassFactory* png = PngDecoderClass();
  if (!data || !size || !png) return nullptr;
  ComPtr<IStream> stream;
  *stream.Put() = ::SHCreateMemStream(static_cast<const BYTE*>(data), static_cast<UINT>(size));
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (!stream || FAILED(png->CreateInstance(nullptr, IID_PPV_ARGS(decoder.Put()))) ||
      FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)) ||
      FAILED(decoder->GetFrame(0, frame.Put())))
    return nullptr;
  UINT width = 0, height = 0;
  WICPixelFormatGUID format{};
  if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format)) || !width || !height)
    return nullptr;
  // Pictures with alpha decode as straight BGRA, which is premultiplied here; any other kind is converted.
  const bool straight = IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA);
  ComPtr<IWICBitmapSource> source;
  if (straight || IsEqualGUID(format, GUID_WICPixelFormat32bppPBGRA)) {
    *source.Put() = frame.Get();
    frame->AddRef();
  } else if (FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.Get(), source.Put()))) {
    return nullptr;
  }
  void* bits = nullptr;
  BitmapHandle bitmap(CreateAlphaBitmap(static_cast<int>(width), static_cast<int>(height), &bits));
  const UINT stride = width * 4;
  if (!bitmap || FAILED(source->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) return nullptr;
  if (straight) {
    auto* pixel = static_cast<BYTE*>(bits);  // blue, green, red, alpha
    for (UINT i = 0; i < width * height; ++i, pixel += 4)
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<BYTE>((pixel[c] * pixel[3] + 127) / 255);
  }
  return bitmap.Release();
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

HBITMAP LoadPackedDib(const void* data, size_t size) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER header;
  std::memcpy(&header, data, sizeof header);
  // Only what the build writes: 32 bits a pixel, top down, uncompressed.
  if (header.biSize != sizeof header || header.biBitCount != 32 || header.biCompression != BI_RGB ||
      header.biWidth <= 0 || header.biHeight >= 0 || header.biWidth > 4096 || -header.biHeight > 4096)
    return nullptr;
  const size_t pixelBytes = static_cast<size_t>(header.biWidth) * static_cast<size_t>(-header.biHeight) * 4;
  if (size - sizeof header < pixelBytes) return nullptr;
  void* bits = nullptr;
  HBITMAP bitmap = CreateAlphaBitmap(header.biWidth, -header.biHeight, &bits);
  if (bitmap) std::memcpy(bits, static_cast<const BYTE*>(data) + sizeof header, pixelBytes);
  return bitmap;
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

// The size comes first, so that the pictures of one size lie together in the program file: a window shows one or
// two sizes, and only the part of the file that holds them is read.
std::wstring PictureResourceName(std::wstring_view name, int size) {
  std::wstring resource = L"PIC_" + std::to_wstring(size) + L"_";
  for (wchar_t c : name) resource += static_cast<wchar_t>(::towupper(c));
  return resource;
}

std::pair<const void*, size_t> PictureBytes(std::wstring_view name, int size) {
  return ResourceBytes(ResourceFileScope::ProgramResources(), PictureResourceName(name, size).c_str(),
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
  BitmapHandle bitmap(LoadPackedDib(bytes.first, bytes.second));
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
