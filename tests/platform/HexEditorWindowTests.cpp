// The hex view as a window: keys, characters, mouse clicks and scrolling reach the model and the scroll bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/hex/HexEditor.h"
#include "platform/win/Panel.h"
#include "platform/win/WinUtil.h"

using platform::hex::HexColumn;
using platform::hex::HexEditor;

namespace {

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

class HexEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::win::Panel::CreateArgs host;
    host.bounds = {40, 40, 640, 300};
    ASSERT_TRUE(panel.Create(host));
    HexEditor::CreateArgs args;
    args.parent = &panel;
    args.align = platform::win::Align::Client;
    ASSERT_TRUE(hex.Create(args));
    hex.onChange = [this] { ++changes; };
    ::ShowWindow(panel.Handle(), SW_SHOW);
    Pump();
  }
  void Key(UINT vk) {
    ::SendMessageW(hex.Handle(), WM_KEYDOWN, vk, 0);
    Pump();
  }
  void Char(wchar_t ch) {
    ::SendMessageW(hex.Handle(), WM_CHAR, ch, 0);
    Pump();
  }
  SCROLLINFO Horizontal() const {
    SCROLLINFO si{sizeof si, SIF_ALL};
    ::GetScrollInfo(hex.Handle(), SB_HORZ, &si);
    return si;
  }

  platform::win::Panel panel;
  HexEditor hex;
  int changes = 0;
};

// What the display shows, as a BMP file, to look at the control as a user would.
void SaveScreen(const char* path) {
  HDC screen = ::GetDC(nullptr);
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  HDC mem = ::CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB};
  void* bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  const DWORD stride = ((w * 3 + 3) & ~3), size = stride * h;
  const DWORD header = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  BITMAPFILEHEADER fh{0x4D42, header + size, 0, 0, header};
  if (FILE* f = std::fopen(path, "wb")) {
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
    std::fwrite(bits, size, 1, f);
    std::fclose(f);
  }
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
}

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7);
  return v;
}

}  // namespace

TEST_F(HexEditorWindow, KeysEditBytesAndRaiseChangesButLoadingDoesNot) {
  hex.LoadFromBytes({0x10, 0x20, 0x30, 0x40});
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(hex.Modified());
  Char(L'a');
  Char(L'b');
  EXPECT_EQ(hex.Bytes()[0], 0xAB);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(hex.Modified());
  Key(VK_END);
  Key(VK_RIGHT);
  EXPECT_EQ(hex.Model().Caret(), 4u);
  Key(VK_BACK);
  EXPECT_EQ(hex.Bytes().size(), 3u);
  Key(VK_TAB);
  EXPECT_EQ(hex.Model().Column(), HexColumn::Text);
  Char(L'Q');
  EXPECT_EQ(hex.Bytes(), (std::vector<uint8_t>{0xAB, 0x20, 0x30, 'Q'}));
  hex.SetReadOnly(true);
  Char(L'R');
  EXPECT_EQ(hex.Bytes().size(), 4u);
  hex.LoadFromBytes({1});
  EXPECT_FALSE(hex.Modified());
}

TEST_F(HexEditorWindow, ClicksPlaceTheCaretAndLargeValuesScroll) {
  hex.LoadFromBytes(Bytes(1 << 20));
  SCROLLINFO si{sizeof si, SIF_ALL};
  ::GetScrollInfo(hex.Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nMax + 1, static_cast<int>((1 << 20) / 16 + 1));

  Key(VK_NEXT);
  EXPECT_GT(hex.TopLine(), 0);
  EXPECT_GE(hex.Model().LineOf(hex.Model().Caret()), static_cast<size_t>(hex.TopLine()));
  ::SendMessageW(hex.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA * 2)), 0);
  const int afterWheel = hex.TopLine();
  EXPECT_GT(afterWheel, 0);
  ::SendMessageW(hex.Handle(), WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_GT(hex.TopLine(), 60000);
  ::SendMessageW(hex.Handle(), WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
  EXPECT_EQ(hex.TopLine(), 0);

  // A click on the second digit of the third byte of the second line.
  const auto& m = hex.Model();
  RECT rc{};
  ::GetClientRect(hex.Handle(), &rc);
  // The layout is a grid of equal cells; find the cell size by the caret's answer to a click on line 1.
  for (int x = 1; x < rc.right; ++x) {
    ::SendMessageW(hex.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 1));
    ::SendMessageW(hex.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, 1));
    if (m.Caret() == 2 && m.LowDigit()) break;
  }
  EXPECT_EQ(m.Caret(), 2u);
  EXPECT_TRUE(m.LowDigit());
  EXPECT_EQ(m.Column(), HexColumn::Hex);
  Pump();

  if (const char* shot = std::getenv("KORVALITH_HEX_SHOT")) {
    hex.Model().SetCaret(5);
    hex.Model().MoveCaret(platform::hex::HexKey::Down, true);
    hex.Invalidate();
    Pump();
    ::UpdateWindow(panel.Handle());
    ::Sleep(200);
    Pump();
    SaveScreen(shot);
  }
}

// A pane too narrow for the whole line of the fewest bytes scrolls sideways, so the text column can be reached; a
// wide one shows everything without a horizontal bar.
TEST_F(HexEditorWindow, ANarrowPaneScrollsSidewaysToTheTextColumn) {
  hex.LoadFromBytes(Bytes(64));
  ::SetWindowPos(panel.Handle(), nullptr, 0, 0, platform::win::ScaleByDpi(150), platform::win::ScaleByDpi(200),
                 SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  SCROLLINFO narrow = Horizontal();
  EXPECT_GT(narrow.nMax + 1, static_cast<int>(narrow.nPage));
  EXPECT_EQ(hex.ScrollX(), 0);
  Key(VK_TAB);  // into the text column, at the caret's byte
  Key(VK_END);
  EXPECT_EQ(hex.Model().Column(), HexColumn::Text);
  EXPECT_GT(hex.ScrollX(), 0);
  EXPECT_EQ(::GetScrollPos(hex.Handle(), SB_HORZ), hex.ScrollX());

  ::SetWindowPos(panel.Handle(), nullptr, 0, 0, platform::win::ScaleByDpi(900), platform::win::ScaleByDpi(200),
                 SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  SCROLLINFO wide = Horizontal();
  EXPECT_LE(wide.nMax + 1, static_cast<int>(wide.nPage));
  EXPECT_EQ(hex.ScrollX(), 0);
}

// A pane a little narrower than the line of 16 bytes shows lines of 8 (or 4), so that the text column is in
// view without scrolling; the first line shown stays the one with the bytes that were at the top.
TEST_F(HexEditorWindow, ThePaneShowsAsManyBytesALineAsLetTheTextColumnShow) {
  hex.LoadFromBytes(Bytes(4096));
  auto resize = [this](int width) {
    ::SetWindowPos(panel.Handle(), nullptr, 0, 0, width, platform::win::ScaleByDpi(200), SWP_NOMOVE | SWP_NOZORDER);
    Pump();
  };
  resize(platform::win::ScaleByDpi(900));
  ASSERT_EQ(hex.Model().BytesPerLine(), 16u);
  const int whole = Horizontal().nMax + 1;  // the width of a line of 16 bytes
  for (int i = 0; i < 10; ++i) ::SendMessageW(hex.Handle(), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  ASSERT_EQ(hex.TopLine(), 10);
  for (const auto& [share, bytes] : {std::pair{0.8, 8u}, std::pair{0.45, 4u}}) {
    SCOPED_TRACE(bytes);
    RECT frame{}, client{};
    ::GetWindowRect(hex.Handle(), &frame);
    ::GetClientRect(hex.Handle(), &client);
    resize(static_cast<int>(whole * share) + (frame.right - frame.left - client.right));
    EXPECT_EQ(hex.Model().BytesPerLine(), bytes);
    const SCROLLINFO fitted = Horizontal();
    EXPECT_LE(fitted.nMax + 1, static_cast<int>(fitted.nPage)) << "the text column shows without scrolling";
    EXPECT_EQ(hex.TopLine(), static_cast<int>(160 / bytes)) << "byte 160 is still at the top";
  }
}
