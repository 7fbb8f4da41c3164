// In-process drag and drop: a modal mouse loop with capture, started from a control's button press.
#include "platform/win/DragDrop.h"

#include <windowsx.h>

#include <cstdlib>

#include "platform/win/Application.h"
#include "platform/win/Window.h"

namespace platform::win {

namespace {

struct Pending {
  Window* source = nullptr;
  POINT start{};
  int threshold = 0;
};

Pending g_pending;
Window* g_dragging = nullptr;

// How long the mouse rests on a closed item before a target that asks for it opens it, and the tick that lets
// the drag notice a mouse that does not move.
constexpr DWORD kHoverExpandMs = 800;
constexpr UINT_PTR kHoverTimer = 0x4B44;
constexpr UINT kHoverTickMs = 200;

// Where a mouse message of the captured window happened, on the screen.
POINT ScreenPoint(const MSG& msg) {
  POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  ::ClientToScreen(msg.hwnd, &point);
  return point;
}

bool Ask(Window& source, Window& target, POINT client) {
  bool accept = false;
  if (target.onDragOver) target.onDragOver(source, client, accept);
  return accept;
}

}  // namespace

Window* DragDrop::TargetAt(POINT screen) {
  for (HWND h = ::WindowFromPoint(screen); h; h = ::GetParent(h)) {
    Window* w = Window::FromHandle(h);
    if (w && w->onDragOver) return w;
    if (::GetWindowLongW(h, GWL_STYLE) & WS_POPUP) break;
  }
  return nullptr;
}

void DragDrop::BeginDrag(Window& source, int threshold, POINT pressed) {
  g_pending.source = &source;
  g_pending.start = pressed;
  ::ClientToScreen(source.Handle(), &g_pending.start);
  g_pending.threshold = threshold;
}

bool DragDrop::Dragging() {
  return g_dragging != nullptr;
}
Window* DragDrop::Source() {
  return g_dragging;
}

bool DragDrop::Drop(Window& source, Window& target, POINT client) {
  if (!Ask(source, target, client)) return false;
  if (target.onDragDrop) target.onDragDrop(source, client);
  return true;
}

void DragDrop::RunPending(Window& source) {
  if (g_pending.source != &source) return;
  Pending pending = g_pending;
  g_pending = {};
  if (!(::GetKeyState(VK_LBUTTON) & 0x8000) || !source.Handle()) return;

  HWND capture = source.Handle();
  ::SetCapture(capture);
  bool started = false;
  DropTargetItems* itemsTarget = nullptr;
  void* hoverItem = nullptr;
  DWORD hoverSince = 0;
  auto clearFeedback = [&] {
    if (itemsTarget) itemsTarget->ShowDropItem(nullptr);
    itemsTarget = nullptr;
    hoverItem = nullptr;
  };
  // The window under a screen point and whether it takes the drop there, with the item it would land on shown.
  auto track = [&](POINT screen, Window*& target, POINT& client) {
    target = TargetAt(screen);
    if (!target || dynamic_cast<DropTargetItems*>(target) != itemsTarget) clearFeedback();
    client = screen;
    if (target) ::ScreenToClient(target->Handle(), &client);
    const bool accepted = target && Ask(source, *target, client);
    if ((itemsTarget = dynamic_cast<DropTargetItems*>(target))) {
      void* item = itemsTarget->DropItemAt(client);
      itemsTarget->ShowDropItem(accepted ? item : nullptr);
      if (item != hoverItem) {
        hoverItem = item;
        hoverSince = ::GetTickCount();
      } else if (item && itemsTarget->ExpandsDropItems() && ::GetTickCount() - hoverSince >= kHoverExpandMs) {
        itemsTarget->ExpandDropItem(item);
      }
    }
    return accepted;
  };

  // Nothing under the mouse moves while it is dragged: a closed item stays closed (unless its target opens the
  // items the mouse rests on) and the rows stay where they are, so the drop lands on the item the user sees
  // under the pointer.
  MSG msg{};
  bool dropped = false;
  POINT dropPoint{};
  POINT lastCursor = pending.start;
  for (;;) {
    if (!::GetMessageW(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_MOUSEMOVE) {
      const POINT cursor = ScreenPoint(msg);
      lastCursor = cursor;
      if (!started && (std::abs(cursor.x - pending.start.x) >= pending.threshold ||
                       std::abs(cursor.y - pending.start.y) >= pending.threshold)) {
        started = true;
        g_dragging = &source;
        ::SetTimer(capture, kHoverTimer, kHoverTickMs, nullptr);
      }
      if (started) {
        Window* target = nullptr;
        POINT client{};
        ::SetCursor(::LoadCursorW(nullptr, track(cursor, target, client) ? IDC_ARROW : IDC_NO));
      }
      continue;
    }
    if (msg.message == WM_TIMER && msg.hwnd == capture && msg.wParam == kHoverTimer) {
      // The mouse rests: only a target that opens items it rests on does anything.
      if (started && itemsTarget && itemsTarget->ExpandsDropItems()) {
        Window* target = nullptr;
        POINT client{};
        ::SetCursor(::LoadCursorW(nullptr, track(lastCursor, target, client) ? IDC_ARROW : IDC_NO));
      }
      continue;
    }
    if (msg.message == WM_LBUTTONUP) {
      // Where the button came up, not where the mouse last moved.
      dropped = started;
      dropPoint = ScreenPoint(msg);
      break;
    }
    if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN ||
        ::GetCapture() != capture) {
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  ::KillTimer(capture, kHoverTimer);
  Window* target = nullptr;
  POINT client{};
  const bool accepted = dropped && track(dropPoint, target, client);
  clearFeedback();
  if (::GetCapture() == capture) ::ReleaseCapture();
  g_dragging = nullptr;
  if (!accepted) return;
  try {
    if (target->onDragDrop) target->onDragDrop(source, client);
  } catch (...) {
    Application::Instance().HandleCurrentException(L"DragDrop");
  }
}

}  // namespace platform::win
