// The HTML panel control: owns the parsed document and its layout for the current width, paints the visible
// lines double-buffered, scrolls, selects with the mouse and keyboard, copies, and follows links.
#include "platform/html/HtmlPanel.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwctype>

#include "platform/win/Clipboard.h"
#include "platform/win/WinUtil.h"

namespace platform::html {

namespace {

constexpr UINT_PTR kAutoScrollTimer = 1;
constexpr UINT kAutoScrollMilliseconds = 50;

void OpenWithShell(const std::wstring& address) {
  ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::towlower(text[i]) != prefix[i]) return false;
  return true;
}

bool IsWordCharacter(wchar_t c) { return std::iswalnum(c) || c == L'_' || (c >= 0x80 && c != 0xA0); }

}  // namespace

bool HtmlPanel::IsFollowableLink(std::wstring_view address) {
  if (std::any_of(address.begin(), address.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; })) return false;
  return StartsWithNoCase(address, L"http://") || StartsWithNoCase(address, L"https://") ||
         StartsWithNoCase(address, L"mailto:");
}

// Fonts, link colour and the measurer are set before the window exists, because creating it sends
// WM_SIZE, which lays out through the measurer. openLink gets the shell default only when the
// caller has not set one.
HWND HtmlPanel::Create(const CreateArgs& args) {
  fonts_ = args.fonts;
  linkColor_ = args.linkColor;
  measurer_ = std::make_unique<GdiTextMeasurer>(fonts_);
  if (!openLink) openLink = OpenWithShell;
  SetAlign(args.align);
  // A child panel is visible at once and clips its siblings; without a parent it becomes an
  // overlapped top-level window.
  DWORD style = WS_VSCROLL | WS_TABSTOP | (args.parent ? WS_VISIBLE | WS_CLIPSIBLINGS : WS_OVERLAPPEDWINDOW);
  HWND hwnd = CreateOwn(args.parent, style, args.border ? WS_EX_CLIENTEDGE : 0, L"", args.bounds.Scaled());
  if (hwnd) {
    // Setting -1 makes Relayout lay out even if the client width happens to equal a width used
    // earlier.
    layoutWidth_ = -1;
    Relayout();
  }
  return hwnd;
}

// Resets the layout, the selection and the scroll position. Before Create, Relayout returns early,
// so the document is laid out when Create runs.
void HtmlPanel::LoadHtml(std::wstring_view html) {
  document_ = ParseHtml(html);
  // Clearing the layout keeps the old document's text from being painted or selected if Relayout
  // returns early for lack of a window or width.
  layout_ = Layout{};
  anchor_ = caret_ = 0;
  scrollY_ = 0;
  layoutWidth_ = -1;
  Relayout();
}

void HtmlPanel::LoadHtmlBytes(std::string_view bytes) { LoadHtml(DecodeHtmlBytes(bytes)); }

// Each step yields null when the one before it failed. Any failure returns false before
// LoadHtmlBytes runs, so the current document stays.
bool HtmlPanel::LoadFromResource(HMODULE module, const wchar_t* name, const wchar_t* type) {
  HRSRC found = ::FindResourceW(module, name, type);
  HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) return false;
  LoadHtmlBytes(std::string_view(static_cast<const char*>(data), ::SizeofResource(module, found)));
  return true;
}

// Returns 0 when there is no window. The client rectangle always starts at 0,0, so right is the
// width.
int HtmlPanel::ClientWidth() const {
  RECT rc{};
  if (Handle()) ::GetClientRect(Handle(), &rc);
  return rc.right;
}

int HtmlPanel::ClientHeight() const {
  RECT rc{};
  if (Handle()) ::GetClientRect(Handle(), &rc);
  return rc.bottom;
}

// The height of the default style, at least 1 pixel. It is 16 before a measurer exists. This is
// the unit for line scrolling, auto-scroll and paging.
int HtmlPanel::LineStep() const {
  return measurer_ ? std::max(1, measurer_->Metrics(FontStyle{}).Height()) : 16;
}

// Text positions do not depend on the width, so the selection survives; the view keeps its place in
// proportion to the document's height.
void HtmlPanel::Relayout() {
  // A minimised or not yet sized window keeps the layout it has: laying out for no width is all waste.
  int width = ClientWidth();
  if (!Handle() || !measurer_ || width <= 0) return;
  // The same width wraps the same way, so only the scroll bar needs updating, for example when
  // WM_SIZE changed only the height.
  if (width == layoutWidth_) {
    UpdateScrollBar();
    return;
  }
  // At least 1, so an empty old layout does not divide by zero below.
  int oldHeight = std::max(1, layout_.height);
  int oldScroll = scrollY_;
  layout_ = LayOut(document_, *measurer_, width);
  layoutWidth_ = width;
  // Keeps the same fraction of the document at the top. With scroll 500 of 2000 and a new height
  // of 1000, the new scroll is 500*1000/2000 = 250. The product is taken in long long so it cannot
  // overflow int.
  scrollY_ = static_cast<int>(static_cast<long long>(oldScroll) * layout_.height / oldHeight);
  UpdateScrollBar();
  Invalidate();
}

void HtmlPanel::UpdateScrollBar() {
  if (!Handle()) return;
  int page = std::max(1, ClientHeight());
  // Clamps scrollY_ to [0, height - page]. With height 1000 and page 300 the largest position is
  // 700; when everything fits, the position is 0.
  scrollY_ = std::clamp(scrollY_, 0, std::max(0, layout_.height - page));
  // The bar stays (disabled when everything fits), so the width and the wrapping do not jump.
  SCROLLINFO si{sizeof si, SIF_ALL | SIF_DISABLENOSCROLL};
  si.nMin = 0;
  // The range is inclusive, so height - 1 together with nPage covers exactly the document's
  // pixels.
  si.nMax = std::max(0, layout_.height - 1);
  si.nPage = static_cast<UINT>(page);
  si.nPos = scrollY_;
  ::SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
}

// Uses the same clamp as UpdateScrollBar. An unchanged position returns without repainting.
void HtmlPanel::ScrollTo(int y) {
  int limit = std::max(0, layout_.height - std::max(1, ClientHeight()));
  y = std::clamp(y, 0, limit);
  if (y == scrollY_) return;
  scrollY_ = y;
  UpdateScrollBar();
  Invalidate();
}

// Converts client coordinates to document coordinates; only y shifts, by the scroll offset.
POINT HtmlPanel::ToDocument(LPARAM lp) const { return {GET_X_LPARAM(lp), GET_Y_LPARAM(lp) + scrollY_}; }

// The anchor is the fixed end and the caret the moving end; either may be the larger. The panel
// repaints only when one of them changes.
void HtmlPanel::SetSelection(std::uint32_t anchor, std::uint32_t caret) {
  if (anchor == anchor_ && caret == caret_) return;
  anchor_ = anchor;
  caret_ = caret;
  Invalidate();
}

// Orders the two ends and clamps the end to the text length. Non-breaking spaces become plain
// spaces in the returned text.
std::wstring HtmlPanel::SelectedText() const {
  std::uint32_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  to = std::min<std::uint32_t>(to, static_cast<std::uint32_t>(layout_.text.size()));
  if (from >= to) return {};
  std::wstring text = layout_.text.substr(from, to - from);
  std::replace(text.begin(), text.end(), L'\u00A0', L' ');
  return text;
}

void HtmlPanel::SelectAll() { SetSelection(0, static_cast<std::uint32_t>(layout_.text.size())); }

void HtmlPanel::CopySelection() const {
  std::wstring text = SelectedText();
  if (!text.empty()) win::SetClipboardText(text);
}

// Grows outward from position while characters are word characters. A position with a non-word
// character on both sides gives an empty selection at that point.
void HtmlPanel::SelectWordAt(std::uint32_t position) {
  const std::wstring& text = layout_.text;
  std::uint32_t from = std::min<std::uint32_t>(position, static_cast<std::uint32_t>(text.size()));
  std::uint32_t to = from;
  while (from > 0 && IsWordCharacter(text[from - 1])) --from;
  while (to < text.size() && IsWordCharacter(text[to])) ++to;
  SetSelection(from, to);
}

// --- mouse ---

void HtmlPanel::OnMouseDown(LPARAM lp, bool extend) {
  ::SetFocus(Handle());
  // A Shift-click keeps the anchor and moves only the caret; a plain click collapses the selection
  // to the point. Only a plain click can start a link press. Capture makes moves and the release
  // outside the window still arrive here.
  POINT p = ToDocument(lp);
  std::uint32_t position = layout_.PositionAt(p.x, p.y, *measurer_);
  SetSelection(extend ? anchor_ : position, position);
  pressedLink_ = extend ? -1 : layout_.LinkAt(p.x, p.y);
  pressedAt_ = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  selecting_ = true;
  ::SetCapture(Handle());
}

// Acts only between a press and its release or loss of capture.
void HtmlPanel::OnMouseMove(LPARAM lp) {
  if (!selecting_) return;
  int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  // Moving further than a click's tolerance makes it a selection, not a click on the link.
  if (std::abs(x - pressedAt_.x) > ::GetSystemMetrics(SM_CXDRAG) ||
      std::abs(y - pressedAt_.y) > ::GetSystemMetrics(SM_CYDRAG))
    pressedLink_ = -1;
  POINT p = ToDocument(lp);
  SetSelection(anchor_, layout_.PositionAt(p.x, p.y, *measurer_));
  // While the pointer is above or below the client area, the timer keeps scrolling and extending
  // the selection even if the mouse stays still.
  if (y < 0 || y >= ClientHeight()) ::SetTimer(Handle(), kAutoScrollTimer, kAutoScrollMilliseconds, nullptr);
  else ::KillTimer(Handle(), kAutoScrollTimer);
}

// A link is followed only when the press was on it, the pointer stayed within the drag tolerance,
// and the release is over the same link.
void HtmlPanel::OnMouseUp(LPARAM lp) {
  if (!selecting_) return;
  // The pressed link is read before the state below is cleared.
  int link = pressedLink_;
  POINT p = ToDocument(lp);
  selecting_ = false;
  pressedLink_ = -1;
  ::KillTimer(Handle(), kAutoScrollTimer);
  ::ReleaseCapture();
  if (link < 0 || layout_.LinkAt(p.x, p.y) != link) return;
  // Collapses the selection to the caret, so a link click leaves nothing selected.
  SetSelection(caret_, caret_);
  const std::wstring& address = layout_.links[static_cast<std::size_t>(link)];
  // Addresses outside http, https and mailto are never passed to openLink, and a cleared openLink
  // does nothing.
  if (IsFollowableLink(address) && openLink) openLink(address);
}

// WM_SETCURSOR carries no position, so the cursor position is read and converted to document
// coordinates. The cursor is a hand over a followable link, an I-beam over other text and an arrow
// elsewhere.
bool HtmlPanel::OnSetCursor() {
  POINT p{};
  ::GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  p.y += scrollY_;
  const wchar_t* cursor = IDC_ARROW;
  if (const LayoutRun* run = layout_.RunAt(p.x, p.y))
    cursor = run->link >= 0 && IsFollowableLink(layout_.links[static_cast<std::size_t>(run->link)]) ? IDC_HAND
                                                                                                     : IDC_IBEAM;
  ::SetCursor(::LoadCursorW(nullptr, cursor));
  return true;
}

// --- scrolling and keys ---

void HtmlPanel::OnVScroll(WORD code) {
  // A page is the client height less one line, so one line of context stays in view. It is at
  // least one line.
  int page = std::max(LineStep(), ClientHeight() - LineStep());
  switch (code) {
    case SB_LINEUP: ScrollTo(scrollY_ - LineStep()); break;
    case SB_LINEDOWN: ScrollTo(scrollY_ + LineStep()); break;
    case SB_PAGEUP: ScrollTo(scrollY_ - page); break;
    case SB_PAGEDOWN: ScrollTo(scrollY_ + page); break;
    case SB_TOP: ScrollTo(0); break;
    // Passes the full height; ScrollTo clamps it to the last full page.
    case SB_BOTTOM: ScrollTo(layout_.height); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // SIF_TRACKPOS gives the thumb's position during a drag, which nPos does not yet hold.
      SCROLLINFO si{sizeof si, SIF_TRACKPOS};
      ::GetScrollInfo(Handle(), SB_VERT, &si);
      ScrollTo(si.nTrackPos);
      break;
    }
    default: break;
  }
}

void HtmlPanel::OnMouseWheel(short delta) {
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // WHEEL_PAGESCROLL means one page per notch. Otherwise a notch is lines times LineStep, for
  // example 3 * 16 = 48 pixels.
  int step = lines == WHEEL_PAGESCROLL ? std::max(LineStep(), ClientHeight() - LineStep())
                                       : static_cast<int>(lines) * LineStep();
  // High-resolution wheels send small deltas; they add up to whole notches.
  wheelRemainder_ += delta;
  // A positive delta (wheel away from the user) scrolls up. The remainder keeps what integer
  // division drops. With step 48, each delta of 1 gives 0 pixels and stays in wheelRemainder_
  // until enough deltas add up.
  int pixels = wheelRemainder_ * step / WHEEL_DELTA;
  wheelRemainder_ -= pixels * WHEEL_DELTA / std::max(1, step);
  ScrollTo(scrollY_ - pixels);
}

// Returns true when the key was handled; false leaves it to Window::WndProc. Space pages down like
// Page Down. Ctrl+A selects all, and Ctrl+C or Ctrl+Insert copies.
bool HtmlPanel::OnKeyDown(WPARAM key) {
  // A negative value has the high bit set, which means Ctrl is down.
  bool control = ::GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case VK_UP: OnVScroll(SB_LINEUP); return true;
    case VK_DOWN: OnVScroll(SB_LINEDOWN); return true;
    case VK_PRIOR: OnVScroll(SB_PAGEUP); return true;
    case VK_NEXT: case VK_SPACE: OnVScroll(SB_PAGEDOWN); return true;
    case VK_HOME: OnVScroll(SB_TOP); return true;
    case VK_END: OnVScroll(SB_BOTTOM); return true;
    case 'A':
      if (!control) return false;
      SelectAll();
      return true;
    case 'C':
    case VK_INSERT:
      if (!control) return false;
      CopySelection();
      return true;
    default: return false;
  }
}

// --- painting ---

void HtmlPanel::PaintRun(HDC dc, const LayoutRun& run, int baselineY, int lineTop, int lineHeight) {
  // Draws the whole run in its normal colour, then paints over only the selected part. Marker runs
  // return before the selection part.
  std::wstring_view text = layout_.RunText(run);
  ::SelectObject(dc, measurer_->Font(run.style));
  ::SetTextColor(dc, run.link >= 0 ? linkColor_ : ::GetSysColor(COLOR_WINDOWTEXT));
  ::ExtTextOutW(dc, run.x, baselineY, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
  if (run.marker) return;
  // Intersects the selection with this run's range in Layout::text. A run outside the selection
  // gives from >= to.
  std::uint32_t from = std::max(std::min(anchor_, caret_), run.textStart);
  std::uint32_t to = std::min(std::max(anchor_, caret_), run.textStart + run.textLength);
  if (from >= to) return;
  // The selected part: highlight, then the same text again in the highlight colour, clipped to it.
  RECT r{run.x + layout_.OffsetInRun(run, from, *measurer_), lineTop,
         run.x + layout_.OffsetInRun(run, to, *measurer_), lineTop + lineHeight};
  ::SetBkColor(dc, ::GetSysColor(COLOR_HIGHLIGHT));
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
  ::ExtTextOutW(dc, run.x, baselineY, ETO_CLIPPED, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
}

// Fills the background first. It then shifts the viewport by -scrollY_ so boxes and lines draw at
// their document coordinates. SaveDC and RestoreDC undo every state change, which matters for a
// caller's DC under WM_PRINTCLIENT.
void HtmlPanel::PaintTo(HDC dc, const RECT& client) {
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
  if (!measurer_) return;
  int savedDc = ::SaveDC(dc);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  ::SetViewportOrgEx(dc, 0, -scrollY_, nullptr);
  // Boxes and lines wholly outside this document range are skipped.
  int visibleTop = scrollY_ + client.top, visibleBottom = scrollY_ + client.bottom;
  for (const LayoutBox& box : layout_.boxes) {
    if (box.top > visibleBottom || box.top + box.height < visibleTop) continue;
    RECT r{box.left, box.top, box.left + box.width, box.top + box.height};
    if (box.kind == LayoutBox::Kind::Rule) {
      // A rule is drawn as a 1-pixel shadow strip over a 1-pixel highlight strip, an etched line.
      // Cell and table borders are framed with the shadow colour.
      RECT shadow{r.left, r.top, r.right, r.top + 1}, light{r.left, r.top + 1, r.right, r.top + 2};
      ::FillRect(dc, &shadow, ::GetSysColorBrush(COLOR_BTNSHADOW));
      ::FillRect(dc, &light, ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    } else {
      ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_BTNSHADOW));
    }
  }
  for (const LayoutLine& line : layout_.lines) {
    if (line.top > visibleBottom || line.top + line.height < visibleTop) continue;
    for (std::uint32_t i = line.firstRun; i < line.firstRun + line.runCount; ++i) {
      ::SetBkMode(dc, TRANSPARENT);
      PaintRun(dc, layout_.runs[i], line.top + line.baseline, line.top, line.height);
    }
  }
  ::RestoreDC(dc, savedDc);
}

LRESULT HtmlPanel::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      // Drawing off-screen and copying the result keeps a repaint from flickering.
      win::PaintDoubleBuffered(Handle(), [this](HDC dc, const RECT& client) { PaintTo(dc, client); });
      return 0;
    case WM_PRINTCLIENT: {
      RECT client{};
      ::GetClientRect(Handle(), &client);
      PaintTo(reinterpret_cast<HDC>(wp), client);
      return 0;
    }
    // Erasing is skipped because PaintTo fills the whole client area itself; erasing first would
    // flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      // Relayout is not the end of WM_SIZE: the message then goes on to Window::WndProc.
      Relayout();
      break;
    case WM_VSCROLL:
      OnVScroll(LOWORD(wp));
      return 0;
    case WM_MOUSEWHEEL:
      OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wp));
      return 0;
    case WM_LBUTTONDOWN:
      OnMouseDown(lp, (wp & MK_SHIFT) != 0);
      return 0;
    case WM_LBUTTONDBLCLK: {
      POINT p = ToDocument(lp);
      // A double click selects the word under the pointer; the press before it has already placed
      // the caret.
      SelectWordAt(layout_.PositionAt(p.x, p.y, *measurer_));
      return 0;
    }
    case WM_MOUSEMOVE:
      OnMouseMove(lp);
      return 0;
    case WM_LBUTTONUP:
      OnMouseUp(lp);
      return 0;
    // Losing capture ends the drag, and any link press is dropped without being followed.
    case WM_CAPTURECHANGED:
      selecting_ = false;
      pressedLink_ = -1;
      ::KillTimer(Handle(), kAutoScrollTimer);
      break;
    case WM_TIMER:
      // Each tick scrolls one line toward the pointer, then extends the selection to the position
      // now under it.
      if (wp == kAutoScrollTimer && selecting_) {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(Handle(), &p);
        if (p.y < 0) ScrollTo(scrollY_ - LineStep());
        else if (p.y >= ClientHeight()) ScrollTo(scrollY_ + LineStep());
        SetSelection(anchor_, layout_.PositionAt(p.x, p.y + scrollY_, *measurer_));
        return 0;
      }
      break;
    case WM_SETCURSOR:
      // Only over the client area; elsewhere, such as over a border, the default cursor handling
      // runs.
      if (LOWORD(lp) == HTCLIENT && OnSetCursor()) return TRUE;
      break;
    case WM_GETDLGCODE:
      // Asks a dialog to pass arrow keys through to WM_KEYDOWN instead of using them for focus
      // moves.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (OnKeyDown(wp)) return 0;
      break;
    default:
      break;
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::html
