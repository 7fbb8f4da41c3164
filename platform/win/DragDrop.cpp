// In-process drag and drop: a modal mouse loop with capture, started from a control's button press.
#include "platform/win/DragDrop.h"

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

constexpr UINT kHoverExpandMs = 800;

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

void DragDrop::BeginDrag(Window& source, int threshold) {
  g_pending.source = &source;
  ::GetCursorPos(&g_pending.start);
  g_pending.threshold = threshold;
}

bool DragDrop::Dragging() { return g_dragging != nullptr; }
Window* DragDrop::Source() { return g_dragging; }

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
  bool started = false, accepted = false;
  Window* target = nullptr;
  DropTargetItems* itemsTarget = nullptr;
  void* hoverItem = nullptr;
  DWORD hoverSince = 0;
  POINT last = pending.start;
  auto clearFeedback = [&] {
    if (itemsTarget) itemsTarget->ShowDropItem(nullptr);
    itemsTarget = nullptr;
  };

  MSG msg{};
  for (;;) {
    if (!::GetMessageW(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_MOUSEMOVE || (msg.message == WM_TIMER && started)) {
      POINT pt{};
      ::GetCursorPos(&pt);
      last = pt;
      if (!started && (std::abs(pt.x - pending.start.x) >= pending.threshold ||
                       std::abs(pt.y - pending.start.y) >= pending.threshold)) {
        started = true;
        g_dragging = &source;
        ::SetTimer(capture, 0x4B44, 200, nullptr);  // hover expansion needs ticks while the mouse rests
      }
      if (started) {
        Window* now = TargetAt(pt);
        if (now != target) clearFeedback();
        target = now;
        POINT client = pt;
        if (target) ::ScreenToClient(target->Handle(), &client);
        accepted = target && Ask(source, *target, client);
        ::SetCursor(::LoadCursorW(nullptr, accepted ? IDC_ARROW : IDC_NO));
        if ((itemsTarget = dynamic_cast<DropTargetItems*>(target))) {
          void* item = itemsTarget->DropItemAt(client);
          itemsTarget->ShowDropItem(accepted ? item : nullptr);
          if (item != hoverItem) {
            hoverItem = item;
            hoverSince = ::GetTickCount();
          } else if (item && ::GetTickCount() - hoverSince >= kHoverExpandMs) {
            itemsTarget->ExpandDropItem(item);
          }
        }
      }
      if (msg.message == WM_MOUSEMOVE) continue;
    }
    if (msg.message == WM_LBUTTONUP) break;
    if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN ||
        ::GetCapture() != capture) {
      accepted = false;
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  ::KillTimer(capture, 0x4B44);
  clearFeedback();
  if (::GetCapture() == capture) ::ReleaseCapture();
  g_dragging = nullptr;
  if (started && accepted && target) {
    POINT client = last;
    ::ScreenToClient(target->Handle(), &client);
    try {
      if (target->onDragDrop) target->onDragDrop(source, client);
    } catch (...) {
      Application::Instance().HandleCurrentException(L"DragDrop");
    }
  }
}

}  // namespace platform::win
