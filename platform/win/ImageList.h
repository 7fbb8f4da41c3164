// Image lists: the pictures of tabs, tree nodes, list rows, tool buttons and menu items.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/Handles.h"

namespace platform::win {

class ImageList {
 public:
  // Images of size x size device pixels, 32-bit with alpha.
  explicit ImageList(int size);
  ImageList(const ImageList&) = delete;
  ImageList& operator=(const ImageList&) = delete;

  HIMAGELIST Handle() const { return list_.Get(); }
  int Size() const { return size_; }
  int Count() const;

  // A picture of the program's own set (resources "PIC_<SIZE>_<NAME>", rendered at build time at several sizes
  // as packed DIBs) by name: the size nearest above the list's, scaled down when it must be. A name the program
  // has no picture for adds a blank image, so that the images after it keep their indexes; its index is
  // returned all the same.
  int AddPicture(std::wstring_view name);
  // Whether the program has a picture of that name.
  static bool HasPicture(std::wstring_view name);

  // Each returns the new image's index, or -1 when the picture could not be had.
  int AddIcon(HICON icon);  // copies the icon
  int AddPngData(const void* data, size_t size);
  int AddBitmap(HBITMAP bitmap);  // 32-bit with alpha

  // Draws an image at the size menus show pictures at (the small icon size), greyed when disabled; pictures of
  // the set are drawn from their own rendering at that size.
  void DrawMenuImage(HDC dc, int index, int x, int y, bool disabled);
  static int MenuImageSize();

 private:
  ImageListHandle list_;
  int size_;
  std::vector<std::wstring> names_;  // the picture of each index; empty for other images
  std::unique_ptr<ImageList> menuImages_;  // the same images at the menu size, when the list's is another
};

// A 32-bit top-down DIB section of width x height pixels (blue, green, red, alpha); bits receives its pixels.
HBITMAP CreateAlphaBitmap(int width, int height, void** bits);
// Loads a PNG (from memory) into a 32-bit top-down DIB section with premultiplied alpha; nullptr on failure.
HBITMAP LoadPngBitmap(const void* data, size_t size);
// The same from a packed DIB (a BITMAPINFOHEADER and its pixels) that is 32-bit, top down and premultiplied, as
// the build makes the program's pictures: copied, not decoded.
HBITMAP LoadPackedDib(const void* data, size_t size);
// The bytes of a resource, or an empty view.
std::pair<const void*, size_t> ResourceBytes(HINSTANCE module, const wchar_t* name, const wchar_t* type);

}  // namespace platform::win
