// Image lists: the pictures of tabs, tree nodes, list rows, tool buttons and menu items.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>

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

  // Each returns the new image's index, or -1 when the picture could not be had.
  int AddIcon(HICON icon);                                  // copies the icon
  int AddIconResource(HINSTANCE module, const wchar_t* name);
  int AddPngResource(HINSTANCE module, const wchar_t* name);  // RT_RCDATA or "PNG" resource
  int AddPngData(const void* data, size_t size);
  int AddBitmap(HBITMAP bitmap);                            // 32-bit with alpha
  // A stock picture of the system (SHSTOCKICONID), falling back to an icon of shell32.dll by index.
  int AddStockIcon(int stockIconId, int shell32Index);
  // A copy of another image of the list with a small overlay drawn over its lower right quarter.
  int AddOverlaid(int base, int overlay);

  // A premultiplied 32-bit bitmap of an image for menu items (kept by the list).
  HBITMAP MenuBitmap(int index);
  HICON IconOf(int index) const;  // the caller destroys it

 private:
  ImageListHandle list_;
  int size_;
  std::map<int, BitmapHandle> menuBitmaps_;
};

// Loads a PNG (from memory) into a 32-bit top-down DIB section with premultiplied alpha; nullptr on failure.
HBITMAP LoadPngBitmap(const void* data, size_t size);
// The bytes of a resource, or an empty view.
std::pair<const void*, size_t> ResourceBytes(HINSTANCE module, const wchar_t* name, const wchar_t* type);

}  // namespace platform::win
