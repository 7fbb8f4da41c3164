// In-process drag and drop between the program's own controls: a drag is asked for on a button press and
// starts once the mouse has moved a threshold with the button held; the control under the mouse is asked
// whether it accepts (onDragOver) and gets the drop (onDragDrop) where the button comes up. A target with items
// (a tree) shows the item a drop would land on; nothing opens or scrolls under the mouse while it drags, unless
// the target asks to open a closed item that the mouse rests on.
#pragma once
#include <windows.h>

namespace platform::win {

class Window;

// A drop target made of items: it names the item under a point and highlights the one a drop would land on.
class DropTargetItems {
 public:
  // The item under a client point, or nullptr.
  virtual void* DropItemAt(POINT client) const = 0;
  // Highlights the item (nullptr: none).
  virtual void ShowDropItem(void* item) = 0;
  // A target that opens a closed item when the mouse rests on it during a drag says so, and opens it here.
  virtual bool ExpandsDropItems() const { return false; }
  virtual void ExpandDropItem(void* item) { (void)item; }

 protected:
  ~DropTargetItems() = default;
};

class DragDrop {
 public:
  // Asks for a drag from source that starts once the mouse has moved threshold pixels (device) from where
  // the button went down (pressed, in source's client coordinates). Call it from the source's button-down
  // handler; the drag runs when the control has handled the press.
  static void BeginDrag(Window& source, int threshold, POINT pressed);
  // Called by controls after they handled WM_LBUTTONDOWN: runs the drag that was asked for, if any.
  static void RunPending(Window& source);
  static bool Dragging();
  static Window* Source();
  // Drops source onto target at a client point without the mouse, as a completed drag would: the target is
  // asked first and gets the drop only when it accepts. True when it was dropped.
  static bool Drop(Window& source, Window& target, POINT client);
  // The window under a screen point that takes drops (it or its nearest ancestor with onDragOver).
  static Window* TargetAt(POINT screen);
};

}  // namespace platform::win
