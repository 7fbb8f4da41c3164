// The program's pictures: every index that the pages use has its picture, drawn with its transparency in image
// lists and in menus, and a disabled menu picture is drawn without colour.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win/Action.h"
#include "platform/win/Form.h"
#include "platform/win/ImageList.h"
#include "platform/win/Menu.h"
#include "support/ScriptedPrompts.h"
#include "ui/Korvalith.UI.Pictures.h"

using platform::win::ImageList;

namespace {

// A white 32-bit surface to draw on and read back.
class Canvas {
 public:
  explicit Canvas(int size) : size_(size) {
    bitmap_ = platform::win::CreateAlphaBitmap(size, size, reinterpret_cast<void**>(&bits_));
    dc_ = ::CreateCompatibleDC(nullptr);
    old_ = ::SelectObject(dc_, bitmap_);
    for (int i = 0; i < size * size; ++i) bits_[i] = 0xFFFFFF;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    ::SelectObject(dc_, old_);
    ::DeleteDC(dc_);
    ::DeleteObject(bitmap_);
  }
  HDC Dc() const { return dc_; }
  DWORD Pixel(int x, int y) const {
    ::GdiFlush();
    return bits_[y * size_ + x] & 0xFFFFFF;
  }
  // What a picture drawn on white must look like: something drawn, nothing black, the corners still white.
  void ExpectPicture(const std::wstring& what) const {
    int drawn = 0, black = 0;
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        drawn += Pixel(x, y) != 0xFFFFFF;
        black += Pixel(x, y) == 0;
      }
    EXPECT_GT(drawn, size_) << what;
    EXPECT_EQ(black, 0) << what << ": drawn on black";
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu) << what;
    EXPECT_EQ(Pixel(size_ - 1, size_ - 1), 0xFFFFFFu) << what;
  }

 private:
  int size_;
  HBITMAP bitmap_ = nullptr;
  DWORD* bits_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::TestApplication(); }
};

TEST_F(Pictures, EveryIndexOfEveryListHasItsPictureDrawnWithTransparency) {
  for (TPictureList list : AllPictureLists()) {
    for (int size : {16, 24}) {
      ImageList& images = PictureList(list, size);
      const auto& names = PictureNames(list);
      ASSERT_EQ(images.Count(), static_cast<int>(names.size()));
      for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring what = std::wstring(names[i]) + L" at " + std::to_wstring(size);
        EXPECT_TRUE(ImageList::HasPicture(names[i])) << what;
        Canvas canvas(images.Size());
        ::ImageList_Draw(images.Handle(), static_cast<int>(i), canvas.Dc(), 0, 0, ILD_NORMAL);
        canvas.ExpectPicture(what);
      }
    }
  }
}

TEST_F(Pictures, TabsCarryAPictureAtEveryIndexTheWindowUses) {
  // 0 browser, 1 bookmarks, 2 search, 3 new browser, 4 tweaks and a running search, 5 hives, 6 comparison,
  // 7 manual, 9 remote browser, 10 change log: all different pictures.
  const auto& names = PictureNames(TPictureList::Tabs);
  ASSERT_GE(names.size(), 11u);
  for (int a : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10}) {
    for (int b : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10}) {
      if (a != b) {
        EXPECT_NE(std::wstring(names[a]), std::wstring(names[b])) << a << " and " << b;
      }
    }
  }
}

TEST_F(Pictures, AMissingPictureKeepsTheIndexesAfterItAndShowsNothing) {
  ImageList images(16);
  EXPECT_FALSE(ImageList::HasPicture(L"no_such_picture"));
  EXPECT_EQ(images.AddPicture(L"no_such_picture"), 0);
  EXPECT_EQ(images.AddPicture(L"folder"), 1);
  Canvas canvas(16);
  ::ImageList_Draw(images.Handle(), 0, canvas.Dc(), 0, 0, ILD_NORMAL);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(canvas.Pixel(x, y), 0xFFFFFFu) << x << "," << y;
}

// A menu item's picture is drawn by the layer when the menu asks for it: with its transparency, and in grey
// while the item is disabled.
TEST_F(Pictures, MenuPicturesAreDrawnWithTransparencyAndGreyedWhenDisabled) {
  // The system draws the captions here; a main window started earlier gave the menus a font of their own.
  const platform::win::FontPtr menuFont = platform::win::MenuFont();
  platform::win::SetMenuFont(nullptr);
  platform::win::ScopeExit restore([&menuFont] { platform::win::SetMenuFont(menuFont); });
  platform::win::Form form;
  form.Create({L"Menu pictures", 200, 100});
  ImageList& images = PictureList(TPictureList::RegistryActions, 24);  // another size than the menu's
  platform::win::PopupMenu menu;
  menu.SetImages(&images);
  platform::win::Action add(L"Add string...", 5);
  platform::win::MenuItem& item = menu.Add(add);
  item.Parent()->BuildNative(false);

  MEASUREITEMSTRUCT measure{ODT_MENU};
  measure.itemData = reinterpret_cast<ULONG_PTR>(&item);
  ::SendMessageW(form.Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
  const int size = ImageList::MenuImageSize();
  EXPECT_GT(static_cast<int>(measure.itemWidth), size);  // room for a gap before the caption
  EXPECT_EQ(static_cast<int>(measure.itemHeight), size);

  for (bool enabled : {true, false}) {
    add.SetEnabled(enabled);
    Canvas canvas(size + 8);
    DRAWITEMSTRUCT draw{ODT_MENU};
    draw.hDC = canvas.Dc();
    draw.rcItem = {0, 0, size + 8, size + 8};
    draw.itemData = reinterpret_cast<ULONG_PTR>(&item);
    EXPECT_EQ(::SendMessageW(form.Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), TRUE);
    canvas.ExpectPicture(enabled ? L"enabled menu picture" : L"disabled menu picture");
    bool coloured = false;
    for (int y = 0; y < size + 8; ++y)
      for (int x = 0; x < size + 8; ++x) {
        const DWORD p = canvas.Pixel(x, y);
        coloured |= GetRValue(p) != GetGValue(p) || GetGValue(p) != GetBValue(p);
      }
    EXPECT_EQ(coloured, enabled);
  }

  // Item data that is not an item of the layer is left to the window.
  MEASUREITEMSTRUCT other{ODT_MENU};
  other.itemData = 12345;
  EXPECT_FALSE(platform::win::MenuItem::HandleMeasureItem(other));
}

}  // namespace
