// Group boxes drawn on a panel of our own: an etched frame with the caption set into its top edge.
#include "platform/win/GroupBox.h"

#include <algorithm>

#include "platform/win/WinUtil.h"

namespace platform::win {

// Panel::Create has to come first, because measuring the caption height for the padding goes
// through the new window. The frame takes the parent's colour, or CLR_INVALID when there is no
// parent.
HWND GroupBox::Create(const CreateArgs& args) {
  // The frame is drawn on the colour of whatever the box sits on.
  HWND h = Panel::Create({.parent = args.parent,
                          .bounds = args.bounds,
                          .align = args.align,
                          .color = args.parent ? args.parent->Color() : CLR_INVALID});
  SetText(args.caption);
  UpdatePadding();
  return h;
}

int GroupBox::CaptionHeight() const {
  return FontLineHeight(Handle(), FontHandleOf(Font()));
}

// With a 16-pixel caption line, and ScaleByDpi leaving 8 and 4 as they are, the padding is 8 left,
// 20 top, 8 right and 8 bottom.
void GroupBox::UpdatePadding() {
  const int inner = ScaleByDpi(8);
  SetPadding({inner, CaptionHeight() + ScaleByDpi(4), inner, inner});
}

// This starts from the top padding, so an empty box still keeps room for its caption. Only visible
// top-aligned children count. For example, a child ending at 50 with a bottom margin of 4 and a
// bottom padding of 8 gives 62.
int GroupBox::ContentHeight() const {
  int bottom = GetPadding().top;
  for (const Window* child : Children())
    if (child->GetAlign() == Align::Top && child->Visible())
      bottom = std::max<int>(bottom, child->BoundsInParent().bottom + child->GetMargins().bottom);
  return bottom + GetPadding().bottom;
}

int GroupBox::PreferredHeight(int) {
  return ContentHeight();
}

LRESULT GroupBox::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // The panel takes the new font first, so the padding is worked out from that font's line
    // height.
    case WM_SETFONT: {
      LRESULT r = Panel::WndProc(msg, wp, lp);
      UpdatePadding();
      return r;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = ::BeginPaint(Handle(), &ps);
      RECT client{};
      ::GetClientRect(Handle(), &client);
      const int captionHeight = CaptionHeight();
      RECT frame = client;
      // The etched frame starts half a caption line down, so its top edge runs through the middle
      // of the caption.
      frame.top += captionHeight / 2;
      ::DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
      const std::wstring caption = Text();
      if (!caption.empty()) {
        HGDIOBJ old = ::SelectObject(dc, FontHandleOf(Font()));
        RECT text{client.left + ScaleByDpi(8), client.top, client.right - ScaleByDpi(8), client.top + captionHeight};
        RECT measured = text;
        ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measured,
                    DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        // The caption interrupts the frame's top edge.
        RECT gap{text.left - ScaleByDpi(2), text.top, std::min(measured.right + ScaleByDpi(2), text.right),
                 text.bottom};
        ::FillRect(dc, &gap, BackgroundBrush());
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
        ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
                    DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        ::SelectObject(dc, old);
      }
      ::EndPaint(Handle(), &ps);
      // The frame and caption are the whole painting; the panel's own WM_PAINT does not run.
      return 0;
    }
  }
  return Panel::WndProc(msg, wp, lp);
}

}  // namespace platform::win
