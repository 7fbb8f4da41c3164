// The HTML panel as a window under Xvfb: what it draws, scrolling, selection and copy, links, reflow.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "HtmlTestSupport.h"
#include "platform/html/HtmlPanel.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Panel.h"

using namespace html_test;

namespace {

// Dispatches whatever is queued for this thread, such as paints and anything a handler queued, so
// its effects are visible before the test checks state. The cap of 1000 messages stops a window
// that keeps queueing messages from hanging the test.
void Pump() {
  MSG msg;
  for (int i = 0; i < 1000 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Holds a key down in the thread's keyboard state while it lives, as GetKeyState sees it.
class HeldKey {
 public:
  // The destructor writes 0 rather than restoring the old byte, so the key also ends with its
  // toggle bit cleared.
  explicit HeldKey(int key) : key_(key) { Set(0x80); }
  ~HeldKey() { Set(0); }

 private:
  // Reads the whole 256-entry table first so only this key's entry changes. The zero initialiser
  // keeps the table defined if the read fails.
  void Set(BYTE state) {
    BYTE keys[256]{};
    ::GetKeyboardState(keys);
    keys[key_] = state;
    ::SetKeyboardState(keys);
  }
  // Virtual-key code used directly as an index into the 256-byte table, so it must be below 256.
  int key_;
};

// Each test gets a fresh HtmlPanel as a child of the one shared host. Link clicks go to opened_
// instead of being followed, so tests can compare the addresses asked for.
class HtmlPanelTest : public testing::Test {
 protected:
  // One window on screen for all the tests: under Wine hiding a top-level window takes seconds.
  static void SetUpTestSuite() {
    // Created once for the suite and destroyed in TearDownTestSuite, window first and then the
    // object.
    host_ = new platform::win::Panel;
    platform::win::Panel::CreateArgs args;
    // The host is 20 pixels larger each way than the 420 x 320 child created in SetUp, so the
    // child lies wholly inside it.
    args.bounds = {0, 0, 440, 340};
    host_->Create(args);
    ::SetWindowPos(host_->Handle(), HWND_TOP, 0, 0, 440, 340, SWP_SHOWWINDOW);
  }
  static void TearDownTestSuite() {
    host_->Destroy();
    delete host_;
    host_ = nullptr;
  }

  // Stops the test at once if the shared host failed to create its window, since the child needs
  // it as parent.
  void SetUp() override {
    ASSERT_NE(host_->Handle(), nullptr);
    HtmlPanel::CreateArgs args;
    args.parent = host_;
    args.align = platform::win::Align::None;
    args.bounds = {0, 0, 420, 320};
    ASSERT_NE(panel_.Create(args), nullptr);
    // The lambda captures this; it is valid because the panel is destroyed in TearDown, before the
    // fixture goes away.
    panel_.openLink = [this](const std::wstring& address) { opened_.push_back(address); };
    // Lets creation-time messages run before the test sends any input.
    Pump();
  }
  void TearDown() override { panel_.Destroy(); }

  // SendMessageW runs the panel's handler synchronously; Pump then runs whatever that handling
  // queued.
  void Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    ::SendMessageW(panel_.Handle(), msg, wp, lp);
    Pump();
  }
  // Mouse messages carry the MK_ key flags in wParam and the client point in lParam, x in the low
  // word and y in the high.
  void SendMouse(UINT msg, POINT p, WPARAM keys = 0) { Send(msg, keys, MAKELPARAM(p.x, p.y)); }
  // Down and up at one point with no move between them, which the selection test expects to leave
  // nothing selected.
  void Click(POINT p) {
    SendMouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
    SendMouse(WM_LBUTTONUP, p);
  }

  // The client point of a text position: on its line, at the left edge of its character.
  POINT PointOf(std::uint32_t position) {
    const Layout& layout = panel_.CurrentLayout();
    GdiTextMeasurer measurer(PanelFonts{});
    for (const LayoutLine& line : layout.lines) {
      // The end of a line's range is inclusive, so a position just past the last character still
      // maps to that line.
      if (position < line.textStart || position > line.textEnd) continue;
      for (std::uint32_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
        const LayoutRun& run = layout.runs[r];
        // Marker runs index markerText, not layout.text, so a text position never falls in one.
        if (run.marker || position > run.textStart + run.textLength) continue;
        // The y is the middle of the line minus the scroll offset. For example, top 40, height 20
        // and scroll 10 give 40.
        return {run.x + layout.OffsetInRun(run, position, measurer),
                line.top + line.height / 2 - panel_.ScrollPosition()};
      }
    }
    // Non-fatal, so the caller goes on with the point (0, 0) and the failure names the position.
    ADD_FAILURE() << "no line holds position " << position;
    return {};
  }
  // Finds the first occurrence of text in the laid-out text. The offset counts characters into the
  // match, so PointOf(L"line", 4) is the left edge just past "line".
  POINT PointOf(std::wstring_view text, std::size_t offset = 0) {
    std::size_t at = panel_.CurrentLayout().text.find(text);
    EXPECT_NE(at, std::wstring::npos) << testing::PrintToString(std::wstring(text));
    return PointOf(static_cast<std::uint32_t>(at + offset));
  }

  // A client rectangle always starts at (0, 0), so bottom is the height.
  int ClientHeight() {
    RECT rc{};
    ::GetClientRect(panel_.Handle(), &rc);
    return rc.bottom;
  }

  static inline platform::win::Panel* host_ = nullptr;
  HtmlPanel panel_;
  std::vector<std::wstring> opened_;
};

}  // namespace

TEST_F(HtmlPanelTest, ShowsTheManualOnScreen) {
  panel_.LoadHtml(kManualFixture);
  ::UpdateWindow(panel_.Handle());
  Pump();

  RECT rc{};
  ::GetClientRect(panel_.Handle(), &rc);
  // Copies what is on screen into a memory bitmap whose pixels can be read directly.
  HDC window = ::GetDC(panel_.Handle());
  HDC memory = ::CreateCompatibleDC(window);
  BITMAPINFO info{};
  // The negative height makes the DIB top-down. Each 32-bit BI_RGB pixel stores blue in its low
  // byte, which the unpacking below follows.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), rc.right, -rc.bottom, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, rc.right, rc.bottom, window, 0, 0, SRCCOPY);
  ::GdiFlush();

  // What a person sees: mostly the window colour, a good amount of dark text, and the navy link.
  int dark = 0, navy = 0, background = 0;
  COLORREF window_colour = ::GetSysColor(COLOR_WINDOW);
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (int i = 0; i < rc.right * rc.bottom; ++i) {
    int b = pixels[i] & 0xFF, g = (pixels[i] >> 8) & 0xFF, r = (pixels[i] >> 16) & 0xFF;
    // RGB rebuilds a COLORREF from the unpacked channels so it can be compared with the system
    // window colour.
    if (RGB(r, g, b) == window_colour) ++background;
    // A channel sum under 200 counts as dark: (60, 60, 60) sums to 180 and counts.
    if (r + g + b < 200) ++dark;
    // Blue must exceed both red and green by more than 50. (0, 0, 128) counts; grey (128, 128,
    // 128) does not.
    if (b > 60 && b > r + 50 && b > g + 50) ++navy;
  }
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(panel_.Handle(), window);

  int all = rc.right * rc.bottom;
  EXPECT_GT(background, all / 2);
  EXPECT_GT(dark, 1500) << "too little text on screen";
  EXPECT_GT(navy, 40) << "the link is not drawn in its colour";
}

TEST_F(HtmlPanelTest, ScrollsWithTheBarTheWheelAndTheKeys) {
  std::wstring html;
  // Eighty paragraphs make the layout taller than the 320-pixel client area.
  for (int i = 0; i < 80; ++i) html += L"<p>Paragraph " + std::to_wstring(i) + L" of a long page.</p>";
  panel_.LoadHtml(html);
  // The greatest scroll position: the layout height less the visible height. The End key is
  // expected to land exactly there.
  int bottom = panel_.CurrentLayout().height - ClientHeight();
  ASSERT_GT(bottom, 0);
  EXPECT_EQ(panel_.ScrollPosition(), 0);

  Send(WM_VSCROLL, SB_LINEDOWN);
  int line = panel_.ScrollPosition();
  EXPECT_GT(line, 0);
  Send(WM_VSCROLL, SB_PAGEDOWN);
  // A page step must move well beyond a line step, more than half the client height.
  EXPECT_GT(panel_.ScrollPosition(), line + ClientHeight() / 2);
  int before = panel_.ScrollPosition();
  // The wheel delta goes in the high word of wParam. A negative delta scrolls down, and an equal
  // positive one must return to exactly the same position.
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)));
  EXPECT_GT(panel_.ScrollPosition(), before);
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA));
  EXPECT_EQ(panel_.ScrollPosition(), before);
  Send(WM_KEYDOWN, VK_END);
  EXPECT_EQ(panel_.ScrollPosition(), bottom);
  // The scroll bar's own position must agree with the panel's offset.
  SCROLLINFO si{sizeof si, SIF_POS};
  ::GetScrollInfo(panel_.Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nPos, bottom);
  // Down at the bottom stays clamped there.
  Send(WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(panel_.ScrollPosition(), bottom);
  Send(WM_KEYDOWN, VK_PRIOR);
  EXPECT_LT(panel_.ScrollPosition(), bottom);
  Send(WM_KEYDOWN, VK_HOME);
  EXPECT_EQ(panel_.ScrollPosition(), 0);

  // A page that fits does not scroll.
  panel_.LoadHtml(L"<p>short</p>");
  // On a page that fits, neither an explicit scroll nor Page Down moves the offset from 0.
  panel_.ScrollTo(500);
  Send(WM_KEYDOWN, VK_NEXT);
  EXPECT_EQ(panel_.ScrollPosition(), 0);
}

TEST_F(HtmlPanelTest, SelectsWithTheMouseAndCopiesTheText) {
  panel_.LoadHtml(L"<p>Hello world</p><ul><li>Second&nbsp;line</li></ul>");
  // Dragging from the start of "Hello" to the left edge of "line" stops just before its "l". The
  // paragraph and the list item are joined by "\r\n" in the selected text.
  SendMouse(WM_LBUTTONDOWN, PointOf(L"Hello"), MK_LBUTTON);
  SendMouse(WM_MOUSEMOVE, PointOf(L"line"), MK_LBUTTON);
  SendMouse(WM_LBUTTONUP, PointOf(L"line"));
  EXPECT_EQ(panel_.SelectedText(), L"Hello world\r\nSecond ");

  // Shift extends the selection from where it started.
  SendMouse(WM_LBUTTONDOWN, PointOf(L"line", 4), MK_LBUTTON | MK_SHIFT);
  SendMouse(WM_LBUTTONUP, PointOf(L"line", 4));
  EXPECT_EQ(panel_.SelectedText(), L"Hello world\r\nSecond line");

  {
    // Ctrl is held in the keyboard state only while the WM_KEYDOWN is handled, then released when
    // the block ends.
    HeldKey control(VK_CONTROL);
    Send(WM_KEYDOWN, 'C');
  }
  EXPECT_EQ(platform::win::GetClipboardText(), L"Hello world\r\nSecond line");

  // A double click at offset 2 inside "world" selects the whole word.
  SendMouse(WM_LBUTTONDBLCLK, PointOf(L"world", 2), MK_LBUTTON);
  SendMouse(WM_LBUTTONUP, PointOf(L"world", 2));
  EXPECT_EQ(panel_.SelectedText(), L"world");

  {
    HeldKey control(VK_CONTROL);
    // Select all takes in the trailing line break of the last block.
    Send(WM_KEYDOWN, 'A');
  }
  EXPECT_EQ(panel_.SelectedText(), L"Hello world\r\nSecond line\r\n");

  // A click without a drag leaves nothing selected.
  Click(PointOf(L"world"));
  EXPECT_EQ(panel_.SelectedText(), L"");
}

TEST_F(HtmlPanelTest, FollowsOnlyWebAndMailLinksWhenClicked) {
  panel_.LoadHtml(
      L"<p><a href=\"https://example.com/a\">one</a></p><p><a href=\"javascript:alert(1)\">two</a></p>"
      L"<p><a href=\"file:///C:/Windows/notepad.exe\">three</a></p><p><a href=\"page.html\">four</a></p>"
      L"<p><a href=\"HTTP://example.com/b\">five</a></p><p><a href=\"mailto:someone@example.com\">six</a></p>"
      L"<p><a name=\"anchor\">seven</a> <a href=\"http://example.com/c\">eight</a></p>");
  // Offset 1 puts each click inside its word rather than on its left edge. Only the https,
  // upper-case HTTP and mailto addresses are expected to be passed on.
  for (const wchar_t* word : {L"one", L"two", L"three", L"four", L"five", L"six", L"seven"}) Click(PointOf(word, 1));
  EXPECT_EQ(opened_, (std::vector<std::wstring>{L"https://example.com/a", L"HTTP://example.com/b",
                                                 L"mailto:someone@example.com"}));

  // Pressing on a link and dragging away selects text instead of following the link.
  opened_.clear();
  // Pressing on a link, moving 40 pixels down and back, then releasing must select text from
  // offset 0 to 4 of "eight" and open nothing.
  POINT start = PointOf(L"eight", 0), end = PointOf(L"eight", 4);
  SendMouse(WM_LBUTTONDOWN, start, MK_LBUTTON);
  SendMouse(WM_MOUSEMOVE, {start.x, start.y + 40}, MK_LBUTTON);
  SendMouse(WM_MOUSEMOVE, end, MK_LBUTTON);
  SendMouse(WM_LBUTTONUP, end);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(panel_.SelectedText(), L"eigh");

  // Scheme case does not matter. Leading spaces, embedded line breaks, empty strings, other
  // schemes and plain paths are all refused.
  const struct {
    const wchar_t* address;
    bool followed;
  } cases[] = {
      {L"http://x", true},          {L"https://x/y?z=1", true},   {L"mailto:a@b", true},
      {L"HTTPS://X", true},         {L"javascript:x", false},     {L"file:///c:/x", false},
      {L"\\\\server\\share", false}, {L"C:\\Windows\\x.exe", false}, {L"", false},
      {L"http://x\ny", false},      {L"ftp://x", false},          {L" http://x", false},
  };
  // A static check, tested without any window.
  for (const auto& c : cases) EXPECT_EQ(HtmlPanel::IsFollowableLink(c.address), c.followed) << c.address;
}

TEST_F(HtmlPanelTest, ReflowsToTheNewWidthAndKeepsTheSelection) {
  panel_.LoadHtml(kManualFixture);
  std::size_t wideLines = panel_.CurrentLayout().lines.size();
  RECT rc{};
  ::GetClientRect(panel_.Handle(), &rc);
  // The layout is made at the client width, which can be less than the 420-pixel window if a
  // scroll bar takes room.
  EXPECT_EQ(panel_.CurrentLayout().width, rc.right);
  SendMouse(WM_LBUTTONDOWN, PointOf(L"registry"), MK_LBUTTON);
  SendMouse(WM_MOUSEMOVE, PointOf(L"documentation"), MK_LBUTTON);
  SendMouse(WM_LBUTTONUP, PointOf(L"documentation"));
  std::wstring selected = panel_.SelectedText();
  // The selection crosses into the link text and ends with the space before "documentation".
  EXPECT_EQ(selected, L"registry tool. See the ");

  ::SetWindowPos(panel_.Handle(), nullptr, 0, 0, 180, 320, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  ::GetClientRect(panel_.Handle(), &rc);
  EXPECT_EQ(panel_.CurrentLayout().width, rc.right);
  EXPECT_GT(panel_.CurrentLayout().lines.size(), wideLines);
  // After the relayout the same text is still selected.
  EXPECT_EQ(panel_.SelectedText(), selected);
}

TEST_F(HtmlPanelTest, LoadsUtf8BytesAndKeepsTheDocumentWhenAResourceIsMissing) {
  // Valid UTF-8 gives é, and the stray byte after "cr" is read as Windows-1252.
  panel_.LoadHtmlBytes("<p>caf\xC3\xA9 cr\xE8me</p>");
  EXPECT_EQ(panel_.CurrentLayout().text, L"caf\u00E9 cr\u00E8me\r\n");
  // A failed resource load returns false and leaves the loaded document as it was.
  EXPECT_FALSE(panel_.LoadFromResource(::GetModuleHandleW(nullptr), L"NO_SUCH_PAGE"));
  EXPECT_EQ(panel_.CurrentLayout().text, L"caf\u00E9 cr\u00E8me\r\n");
}
