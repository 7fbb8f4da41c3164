// Splitters.
#include "platform/win/Splitter.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/win/WinUtil.h"

namespace platform::win {

// Both sizes are given at 96 dpi and scaled once here; the bar starts as a thickness-square, and
// its alignment stretches it along its side.
HWND Splitter::Create(const CreateArgs& args) {
  minSize_ = ScaleByDpi(args.minSize);
  int t = ScaleByDpi(args.thickness);
  HWND h = CreateOwn(args.parent, WS_VISIBLE, 0, L"", {0, 0, t, t});
  SetAlign(args.align);
  return h;
}

bool Splitter::Horizontal() const { return GetAlign() == Align::Top || GetAlign() == Align::Bottom; }

int Splitter::ShownSize(const Window& target) const {
  // As laid out: a target that gives way to the client area may be shown smaller than its own size.
  const RECT r = target.BoundsInParent();
  return Horizontal() ? r.bottom - r.top : r.right - r.left;
}

// The parent's children are walked in order up to this splitter, keeping the last visible one with
// the same alignment; null when none comes before it.
Window* Splitter::Target() const {
  if (!Parent()) return nullptr;
  Window* found = nullptr;
  for (Window* c : Parent()->Children()) {
    if (c == this) break;
    if (c->GetAlign() == GetAlign() && c->Visible()) found = c;
  }
  return found;
}

void Splitter::MoveBy(int delta) {
  Window* target = Target();
  if (!target || !Parent()) return;
  // For Left or Top, moving right or down makes the target larger; for Right or Bottom, it makes
  // it smaller.
  bool grows = GetAlign() == Align::Left || GetAlign() == Align::Top;
  int size = ShownSize(*target);
  int newSize = size + (grows ? delta : -delta);
  // Keep room for the client side as well.
  RECT client{};
  ::GetClientRect(Parent()->Handle(), &client);
  RECT mine = BoundsInParent();
  // room is the space between the splitter and the client edge on the side away from the target.
  // Example: left-aligned, client.right 500, splitter right 205, minSize_ 30 gives room 295 and
  // maxSize = size + 265.
  int room = Horizontal() ? (grows ? client.bottom - mine.bottom : mine.top)
                          : (grows ? client.right - mine.right : mine.left);
  int maxSize = size + std::max(0, room - minSize_);
  // The lower bound is min(minSize_, size), so a target already below the minimum is not forced
  // larger; the upper bound is never below minSize_, which keeps the clamp's bounds in order.
  newSize = std::clamp(newSize, std::min(minSize_, size), std::max(maxSize, minSize_));
  if (Horizontal())
    target->SetHeight(newSize);
  else
    target->SetWidth(newSize);
  if (onMoved) onMoved();
}

LRESULT Splitter::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETCURSOR:
      ::SetCursor(::LoadCursorW(nullptr, Horizontal() ? IDC_SIZENS : IDC_SIZEWE));
      return TRUE;
    case WM_LBUTTONDOWN: {
      Window* target = Target();
      if (!target) break;
      // The pointer position and size at the press are kept, and every move is measured from them.
      dragging_ = true;
      ::GetCursorPos(&start_);
      startSize_ = ShownSize(*target);
      ::SetCapture(Handle());
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        POINT p{};
        ::GetCursorPos(&p);
        Window* target = Target();
        if (!target) break;
        int now = ShownSize(*target);
        bool grows = GetAlign() == Align::Left || GetAlign() == Align::Top;
        // The wanted size follows the total pointer travel, so a drag that hit a limit resumes
        // tracking exactly. Example: left-aligned, startSize_ 200, pointer 30 px right gives
        // wanted 230; with now 200, MoveBy(30).
        int wanted = startSize_ + (grows ? 1 : -1) * (Horizontal() ? p.y - start_.y : p.x - start_.x);
        MoveBy((grows ? 1 : -1) * (wanted - now));
        return 0;
      }
      break;
    case WM_LBUTTONUP:
    // A lost capture ends the drag as well; the capture is released only on button up, since on
    // WM_CAPTURECHANGED it is already gone.
    case WM_CAPTURECHANGED:
      if (dragging_) {
        dragging_ = false;
        if (msg == WM_LBUTTONUP) ::ReleaseCapture();
        return 0;
      }
      break;
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
