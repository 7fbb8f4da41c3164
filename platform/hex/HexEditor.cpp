// The hex view's window: painting of the visible lines only (so a value of megabytes scrolls as fast as a
// small one), scroll bars, keys, mouse and clipboard.
#include "platform/hex/HexEditor.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/win/Clipboard.h"
#include "platform/win/WinUtil.h"

namespace platform::hex {

namespace {

// Scroll positions are 32-bit; a line count above this is scaled down for the scroll bar only.
constexpr int kMaxScrollRange = 0x7FFF0000;

}  // namespace

// Options are stored and the model is wired up before CreateOwn, so the font, layout and offset
// width are ready once the window exists. The model's change hook forwards to the control's
// onChange, so listeners of the control hear about edits made through the model.
HWND HexEditor::Create(const CreateArgs& args) {
  readOnly_ = args.readOnly;
  boldFont_ = args.boldFont;
  model_.SetMinimumOffsetDigits(args.minimumOffsetDigits);
  SetColor(::GetSysColor(COLOR_WINDOW));
  // onChange is checked when the edit happens, not here, so a caller may assign it after Create.
  model_.onChange = [this] {
    if (onChange) onChange();
  };
  HWND h = CreateOwn(args.parent, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | WS_CLIPSIBLINGS,
                     WS_EX_CLIENTEDGE, L"", args.bounds.Scaled());
  SetAlign(args.align);
  return h;
}

void HexEditor::OnCreated() {
  LOGFONTW lf{};
  // A negative height asks GDI for the character height rather than the cell height. Scaling keeps
  // 13 logical pixels at any DPI, for example 26 pixels at 200 %.
  lf.lfHeight = -win::ScaleByDpi(13);
  lf.lfWeight = boldFont_ ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  wcscpy(lf.lfFaceName, L"Courier New");
  // The order matters: the font is measured first, the bytes per line are chosen from that width,
  // and only then are scroll ranges set from the resulting line count.
  font_.Reset(::CreateFontIndirectW(&lf));
  UpdateMetrics();
  FitLineToWidth();
  UpdateScrollBars();
}

// In a fixed-pitch font the width of "0" stands for every cell. Both values are kept at least 1
// because VisibleLines, HitFromPoint and Paint divide by them.
void HexEditor::UpdateMetrics() {
  HDC dc = ::GetDC(Handle());
  HGDIOBJ old = ::SelectObject(dc, font_.Get());
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, L"0", 1, &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(Handle(), dc);
  charWidth_ = std::max<int>(size.cx, 1);
  lineHeight_ = std::max<int>(tm.tmHeight + tm.tmExternalLeading, 1);
}

void HexEditor::FitLineToWidth() {
  RECT client{};
  ::GetClientRect(Handle(), &client);
  const size_t firstShown = static_cast<size_t>(topLine_) * model_.BytesPerLine();
  // Widths are tried from the widest down; if none fits, the loop ends at 4.
  for (const size_t bytes : {16, 8, 4}) {
    model_.SetBytesPerLine(bytes);
    if (ContentWidth() <= client.right) break;  // else fewer; the narrowest scrolls sideways
  }
  topLine_ = static_cast<int>(firstShown / model_.BytesPerLine());
}

// Scroll bars and repainting need a window handle, so before creation only the model is loaded.
void HexEditor::LoadFromBytes(std::vector<uint8_t> bytes) {
  model_.Load(std::move(bytes));
  topLine_ = 0;
  if (HandleAllocated()) {
    UpdateScrollBars();
    Invalidate();
  }
}

int HexEditor::VisibleLines() const {
  RECT rc{};
  ::GetClientRect(Handle(), &rc);
  // A partly shown bottom line is not counted. At least 1 is returned so that clamping and paging
  // still move.
  return std::max(1, static_cast<int>(rc.bottom / lineHeight_));
}

int HexEditor::ContentWidth() const {
  // The extra cell is the half-cell margin on each side. For example, with 8 offset digits and 16
  // bytes a line, CellsPerLine is 75, so the width is 76 cells, or 608 pixels at a cell width of
  // 8.
  return static_cast<int>(model_.CellsPerLine() + 1) * charWidth_;
}

void HexEditor::UpdateScrollBars() {
  // SetScrollInfo can show or hide a bar, which resizes the client area and sends WM_SIZE. WM_SIZE
  // calls back into this method; the flag stops that re-entry.
  if (!HandleAllocated() || updatingScrollBars_) return;
  // Showing or hiding one bar changes the room for the other: twice settles both.
  updatingScrollBars_ = true;
  for (int pass = 0; pass < 2; ++pass) {
    // The count is capped at kMaxScrollRange so that it fits the int scroll fields.
    const int lines = static_cast<int>(std::min<size_t>(model_.LineCount(), kMaxScrollRange));
    const int page = VisibleLines();
    // The top line is clamped so the last page stays full. For example, 100 lines with a 30-line
    // page allow a top line of at most 70; when everything fits, it is 0.
    topLine_ = std::clamp(topLine_, 0, std::max(0, lines - page));
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS};
    si.nMin = 0;
    // nMax is inclusive, so it is one less than the count.
    si.nMax = lines - 1;
    si.nPage = static_cast<UINT>(page);
    si.nPos = topLine_;
    ::SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
    // The text column stays reachable in a narrow pane.
    RECT client{};
    ::GetClientRect(Handle(), &client);
    const int width = ContentWidth();
    // The same rule applies in pixels. For example, content 608 wide in a 500-pixel client allows
    // scrollX_ up to 108.
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, width - static_cast<int>(client.right)));
    SCROLLINFO sh{sizeof sh, SIF_RANGE | SIF_PAGE | SIF_POS};
    sh.nMin = 0;
    sh.nMax = width - 1;
    sh.nPage = static_cast<UINT>(std::max<LONG>(client.right, 0));
    sh.nPos = scrollX_;
    ::SetScrollInfo(Handle(), SB_HORZ, &sh, TRUE);
  }
  updatingScrollBars_ = false;
}

void HexEditor::ScrollHorizontally(int x) {
  RECT client{};
  ::GetClientRect(Handle(), &client);
  // This is the same clamp as in UpdateScrollBars. The early return skips repainting when the
  // position does not change, for example at the right end.
  x = std::clamp(x, 0, std::max(0, ContentWidth() - static_cast<int>(client.right)));
  if (x == scrollX_) return;
  scrollX_ = x;
  ::SetScrollPos(Handle(), SB_HORZ, scrollX_, TRUE);
  Invalidate();
}

void HexEditor::ScrollTo(int line) {
  const int lines = static_cast<int>(std::min<size_t>(model_.LineCount(), kMaxScrollRange));
  // The line is clamped to the last full page, for example to 0..70 for 100 lines with a 30-line
  // page.
  line = std::clamp(line, 0, std::max(0, lines - VisibleLines()));
  if (line == topLine_) return;
  const int delta = topLine_ - line;
  topLine_ = line;
  ::SetScrollPos(Handle(), SB_VERT, topLine_, TRUE);
  // Moving the painted pixels and painting only the uncovered lines keeps scrolling smooth.
  if (std::abs(delta) < VisibleLines())
    ::ScrollWindowEx(Handle(), 0, delta * lineHeight_, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  else
    Invalidate();
}

void HexEditor::EnsureCaretVisible() {
  // Vertically the caret's line is brought to the top or the bottom edge, whichever is nearer to
  // where it was.
  const int line = static_cast<int>(model_.LineOf(model_.Caret()));
  const int page = VisibleLines();
  if (line < topLine_)
    ScrollTo(line);
  else if (line >= topLine_ + page)
    ScrollTo(line - page + 1);
  // And the caret's cell in its column, sideways.
  const size_t byte = model_.Caret() - model_.LineOf(model_.Caret()) * model_.BytesPerLine();
  // With the hex column starting at cell 10, byte 5 sits at cell 25 in the hex column and at cell
  // 64 in the text column (which starts at 59).
  const size_t cell = model_.Column() == HexColumn::Hex ? model_.HexColumnStart() + byte * 3
                                                        : model_.TextColumnStart() + byte;
  // x is in content pixels, including the left half-cell margin, so it compares directly with
  // scrollX_.
  const int x = charWidth_ / 2 + static_cast<int>(cell) * charWidth_;
  RECT client{};
  ::GetClientRect(Handle(), &client);
  // One cell of room is kept to the left of the caret and two cells to its right.
  if (x < scrollX_)
    ScrollHorizontally(x - charWidth_);
  else if (x + 2 * charWidth_ > scrollX_ + client.right)
    ScrollHorizontally(x + 2 * charWidth_ - static_cast<int>(client.right));
}

// The repaint is unconditional because the caret and selection drawing change even when nothing
// scrolls.
void HexEditor::AfterCaretMove() {
  EnsureCaretVisible();
  Invalidate();
}

void HexEditor::CopySelection() {
  if (model_.HasSelection()) win::SetClipboardText(model_.SelectionText());
}

bool HexEditor::OnKeyDown(UINT vk) {
  // GetKeyState sets the high bit, which makes the value negative, while the key is held.
  const bool shift = ::GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
  // A page is one line less than the visible lines, so one line of context stays on screen; it is
  // never below 1.
  const size_t page = static_cast<size_t>(std::max(1, VisibleLines() - 1));
  HexKey key;
  switch (vk) {
    case VK_LEFT: key = HexKey::Left; break;
    case VK_RIGHT: key = HexKey::Right; break;
    case VK_UP: key = HexKey::Up; break;
    case VK_DOWN: key = HexKey::Down; break;
    case VK_HOME: key = ctrl ? HexKey::DocumentStart : HexKey::Home; break;
    case VK_END: key = ctrl ? HexKey::DocumentEnd : HexKey::End; break;
    case VK_PRIOR: key = HexKey::PageUp; break;
    case VK_NEXT: key = HexKey::PageDown; break;
    // Tab switches columns. Ctrl+Tab is left unhandled so it can reach the parent.
    case VK_TAB:
      if (ctrl) return false;
      model_.ToggleColumn();
      Invalidate();
      return true;
    // Delete and Backspace are consumed even when read-only or when nothing is removed, so they
    // never fall through to the base procedure.
    case VK_DELETE:
      if (!readOnly_ && model_.DeleteForward()) {
        UpdateScrollBars();
        AfterCaretMove();
      }
      return true;
    case VK_BACK:
      if (!readOnly_ && model_.DeleteBackward()) {
        UpdateScrollBars();
        AfterCaretMove();
      }
      return true;
    // 'A' and 'C' are the virtual-key codes for those letters. Without Ctrl they are not handled
    // here, and the letter reaches the model only through WM_CHAR.
    case 'A':
      if (!ctrl) return false;
      model_.SelectAll();
      Invalidate();
      return true;
    case 'C':
    // Ctrl+Insert copies too.
    case VK_INSERT:
      if (!ctrl) return false;
      CopySelection();
      return true;
    default:
      return false;
  }
  // Every case that reaches this line has set key; all the others have already returned.
  model_.MoveCaret(key, shift, page);
  // Paging moves the view with the caret, as in a text editor.
  if (key == HexKey::PageDown) ScrollTo(topLine_ + static_cast<int>(page));
  if (key == HexKey::PageUp) ScrollTo(topLine_ - static_cast<int>(page));
  AfterCaretMove();
  return true;
}

bool HexEditor::HitFromPoint(POINT pt, HexEditorModel::Hit& hit) const {
  // y picks the line; negative y counts as 0. For x, the half-cell margin is removed and the
  // horizontal scroll added. For example, with a cell width of 8 and no scroll, x = 84 gives (84 -
  // 4) / 8 = cell 10, the first hex cell with 8 offset digits.
  const size_t line = static_cast<size_t>(topLine_ + std::max<int>(0, pt.y) / lineHeight_);
  const size_t cell = static_cast<size_t>(std::max<int>(0, pt.x + scrollX_ - charWidth_ / 2) / charWidth_);
  return model_.HitTest(line, cell, hit);
}

void HexEditor::Paint(HDC dc, const RECT& client) {
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  const COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT);
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  // Without focus the caret bar is drawn 1 pixel wide instead of 2.
  const bool focused = ::GetFocus() == Handle();

  // WM_ERASEBKGND is suppressed, so the whole client area is cleared here.
  HBRUSH background = ::CreateSolidBrush(window);
  ::FillRect(dc, &client, background);
  ::DeleteObject(background);
  HGDIOBJ oldFont = ::SelectObject(dc, font_.Get());
  ::SetBkMode(dc, OPAQUE);

  const int left = charWidth_ / 2 - scrollX_;
  const size_t first = static_cast<size_t>(topLine_);
  // Two extra lines cover a partly shown bottom line; LineCount bounds the range.
  const size_t last = std::min(model_.LineCount(), first + static_cast<size_t>(client.bottom / lineHeight_ + 2));
  const size_t bpl = model_.BytesPerLine();
  const size_t caret = model_.Caret();
  for (size_t line = first; line < last; ++line) {
    const int y = static_cast<int>(line - first) * lineHeight_;
    // Lines outside the client rectangle are skipped.
    if (y + lineHeight_ <= client.top || y >= client.bottom + lineHeight_) continue;
    ::SetBkColor(dc, window);
    ::SetTextColor(dc, grey);
    const std::wstring offset = model_.OffsetText(line);
    ::TextOutW(dc, left, y, offset.c_str(), static_cast<int>(offset.size()));
    ::SetTextColor(dc, text);
    const std::wstring hex = model_.HexText(line);
    const std::wstring chars = model_.CharText(line);
    const int hexX = left + static_cast<int>(model_.HexColumnStart()) * charWidth_;
    const int textX = left + static_cast<int>(model_.TextColumnStart()) * charWidth_;
    ::TextOutW(dc, hexX, y, hex.c_str(), static_cast<int>(hex.size()));
    ::TextOutW(dc, textX, y, chars.c_str(), static_cast<int>(chars.size()));

    // Selected bytes are drawn again in the highlight colours, in both columns.
    const size_t lineStart = line * bpl;
    // The loop stops at Size() because a line's trailing cells, and the append line, hold no byte
    // to highlight.
    for (size_t i = 0; i < bpl && lineStart + i < model_.Size(); ++i) {
      const size_t pos = lineStart + i;
      if (!model_.IsSelected(pos)) continue;
      ::SetBkColor(dc, highlight);
      ::SetTextColor(dc, highlightText);
      // The space after the digits is included when the next byte on the same line is also
      // selected, so a run draws as one block. For example, with bytes 3 and 4 selected, byte 3
      // draws "XX " and byte 4 draws "XX".
      const int cells = model_.IsSelected(pos + 1) && i + 1 < bpl ? 3 : 2;
      ::TextOutW(dc, hexX + static_cast<int>(i * 3) * charWidth_, y, hex.c_str() + i * 3, cells);
      ::TextOutW(dc, textX + static_cast<int>(i) * charWidth_, y, chars.c_str() + i, 1);
    }

    // The caret: a frame round the byte in the other column, a bar before the digit in its own.
    if (model_.LineOf(caret) == line) {
      // When the caret is at the append place after a full last line, it falls on the extra line,
      // so i is 0 there.
      const size_t i = caret - lineStart;
      // The low digit moves the bar one cell right, to just before the second digit.
      const int hexCell = hexX + static_cast<int>(i * 3 + (model_.LowDigit() ? 1 : 0)) * charWidth_;
      const int textCell = textX + static_cast<int>(i) * charWidth_;
      const bool inHex = model_.Column() == HexColumn::Hex;
      RECT bar{inHex ? hexCell : textCell, y, (inHex ? hexCell : textCell) + (focused ? 2 : 1), y + lineHeight_};
      HBRUSH caretBrush = ::CreateSolidBrush(text);
      ::FillRect(dc, &bar, caretBrush);
      // The frame marks the same byte in the other column; in the hex column it covers the two
      // digit cells.
      RECT frame = inHex ? RECT{textCell, y, textCell + charWidth_, y + lineHeight_}
                         : RECT{hexX + static_cast<int>(i * 3) * charWidth_, y,
                                hexX + static_cast<int>(i * 3 + 2) * charWidth_, y + lineHeight_};
      ::FrameRect(dc, &frame, caretBrush);
      ::DeleteObject(caretBrush);
    }
  }
  ::SelectObject(dc, oldFont);
}

LRESULT HexEditor::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      // Double buffering, together with returning 1 for WM_ERASEBKGND, avoids flicker while
      // scrolling.
      win::PaintDoubleBuffered(Handle(), [this](HDC dc, const RECT& client) { Paint(dc, client); });
      return 0;
    case WM_ERASEBKGND:
      return 1;
    // After a resize, Window::WndProc also gets WM_SIZE, because the case breaks instead of
    // returning.
    case WM_SIZE:
      FitLineToWidth();
      UpdateScrollBars();
      Invalidate();
      break;
    case WM_VSCROLL: {
      // SIF_ALL fills nTrackPos, a 32-bit position, whereas the position in wp is only 16 bits.
      SCROLLINFO si{sizeof si, SIF_ALL};
      ::GetScrollInfo(Handle(), SB_VERT, &si);
      int line = topLine_;
      switch (LOWORD(wp)) {
        case SB_LINEUP: line -= 1; break;
        case SB_LINEDOWN: line += 1; break;
        case SB_PAGEUP: line -= VisibleLines(); break;
        case SB_PAGEDOWN: line += VisibleLines(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: line = si.nTrackPos; break;
        case SB_TOP: line = 0; break;
        // ScrollTo clamps nMax down to the last full page.
        case SB_BOTTOM: line = si.nMax; break;
        default: break;
      }
      ScrollTo(line);
      return 0;
    }
    case WM_HSCROLL: {
      SCROLLINFO si{sizeof si, SIF_ALL};
      ::GetScrollInfo(Handle(), SB_HORZ, &si);
      int x = scrollX_;
      switch (LOWORD(wp)) {
        case SB_LINELEFT: x -= charWidth_; break;
        case SB_LINERIGHT: x += charWidth_; break;
        // A horizontal page is the client width.
        case SB_PAGELEFT: x -= static_cast<int>(si.nPage); break;
        case SB_PAGERIGHT: x += static_cast<int>(si.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = si.nTrackPos; break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = si.nMax; break;
        default: break;
      }
      ScrollHorizontally(x);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // 3 lines a notch stands if the query fails. High-resolution wheels send deltas below
      // WHEEL_DELTA (120); these add up in wheelRemainder_, so two deltas of 60 make one notch. A
      // positive delta (away from the user) scrolls up.
      UINT linesPerNotch = 3;
      ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &linesPerNotch, 0);
      wheelRemainder_ += GET_WHEEL_DELTA_WPARAM(wp);
      const int notches = wheelRemainder_ / WHEEL_DELTA;
      wheelRemainder_ %= WHEEL_DELTA;
      if (notches) ScrollTo(topLine_ - notches * static_cast<int>(linesPerNotch));
      return 0;
    }
    case WM_GETDLGCODE:
      // Without this, dialog navigation would take the arrows, the characters and Tab.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The caret bar's width depends on focus.
      Invalidate();
      break;
    case WM_KEYDOWN:
      if (OnKeyDown(static_cast<UINT>(wp))) return 0;
      break;
    case WM_CHAR:
      // Characters below 0x20, such as Backspace and Tab, are handled as WM_KEYDOWN. Characters
      // typed with Ctrl held are ignored.
      if (!readOnly_ && wp >= 0x20 && ::GetKeyState(VK_CONTROL) >= 0) {
        if (model_.TypeChar(static_cast<wchar_t>(wp))) {
          UpdateScrollBars();
          AfterCaretMove();
        }
      }
      return 0;
    case WM_LBUTTONDOWN: {
      ::SetFocus(Handle());
      HexEditorModel::Hit hit;
      if (HitFromPoint({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, hit)) {
        model_.SetColumn(hit.column);
        // Shift extends the selection from the existing anchor.
        model_.SetCaret(hit.position, (wp & MK_SHIFT) != 0, hit.lowDigit);
        // Capture keeps WM_MOUSEMOVE arriving while the mouse is outside the window.
        selecting_ = true;
        ::SetCapture(Handle());
        AfterCaretMove();
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (selecting_) {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT client{};
        ::GetClientRect(Handle(), &client);
        // Dragging past the top or bottom edge scrolls so the selection can grow beyond the visible lines.
        if (pt.y < 0) ScrollTo(topLine_ - 1);
        // Each mouse move beyond an edge scrolls by one line.
        if (pt.y >= client.bottom) ScrollTo(topLine_ + 1);
        // Clamping y makes the hit test land on the first or last visible line.
        pt.y = std::clamp<LONG>(pt.y, 0, std::max<LONG>(client.bottom - 1, 0));
        HexEditorModel::Hit hit;
        if (HitFromPoint(pt, hit)) {
          // The byte under the mouse belongs to the selection when dragging forward.
          const size_t anchor = model_.Anchor();
          // For example, with anchor 4, moving over byte 9 sets the caret to 10 and selects 4..10,
          // byte 9 included. Moving back over byte 2 sets the caret to 2 and selects 2..4.
          const size_t to = hit.position >= anchor ? std::min(hit.position + 1, model_.Size()) : hit.position;
          model_.SetCaret(to, true);
          Invalidate();
        }
      }
      return 0;
    case WM_LBUTTONUP:
    // Losing capture elsewhere ends the drag. selecting_ is cleared before ReleaseCapture, because
    // ReleaseCapture itself sends WM_CAPTURECHANGED, which then finds nothing to do.
    case WM_CAPTURECHANGED:
      if (selecting_) {
        selecting_ = false;
        if (msg == WM_LBUTTONUP) ::ReleaseCapture();
      }
      return 0;
    default:
      break;
  }
  // Messages that are not handled here, and those handled with break, go on to the base window
  // procedure.
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::hex
