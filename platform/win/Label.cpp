// Static text.
#include "platform/win/Label.h"

namespace platform::win {

// The flags are stored before SetCaption, which reads them; setting the caption again once the
// window exists lets an auto-sized label fit its text.
HWND Label::Create(const CreateArgs& args) {
  wordWrap_ = args.wordWrap;
  autoSize_ = args.autoSize;
  const DWORD style = WS_VISIBLE | SS_NOPREFIX | (args.wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP) |
                      (args.pathEllipsis ? SS_PATHELLIPSIS : 0);
  HWND h = CreateControl(args.parent, WC_STATICW, style, 0, args.caption, args.bounds.Scaled());
  SetAlign(args.align);
  SetCaption(args.caption);
  return h;
}

SIZE Label::TextSize(int maxWidth) const {
  HDC dc = ::GetDC(Handle());
  HGDIOBJ old = ::SelectObject(dc, FontHandleOf(Font()));
  std::wstring text = Text();
  // A maxWidth of zero or less measures one unbounded line; an empty text is measured as a space,
  // so an empty label keeps one line's height.
  RECT r{0, 0, maxWidth > 0 ? maxWidth : 32767, 0};
  ::DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r,
              DT_CALCRECT | DT_NOPREFIX | (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE));
  ::SelectObject(dc, old);
  ::ReleaseDC(Handle(), dc);
  return {r.right - r.left, r.bottom - r.top};
}

void Label::SetCaption(const std::wstring& caption) {
  SetText(caption);
  if (!autoSize_ || !Handle()) return;
  // An unaligned label sizes itself: wrapped text keeps its width and grows in height, one line
  // takes its text's width; an aligned one leaves that to its parent's Realign.
  if (GetAlign() == Align::None) {
    RECT b = BoundsInParent();
    SIZE s = TextSize(wordWrap_ ? b.right - b.left : 0);
    SetBounds(b.left, b.top, wordWrap_ ? b.right - b.left : s.cx, s.cy);
  } else if (Parent()) {
    Parent()->Realign();
  }
}

// -1 when the label is not auto-sized.
int Label::PreferredHeight(int width) { return autoSize_ ? TextSize(wordWrap_ ? width : 0).cy : -1; }

}  // namespace platform::win
