// Panels and frames.
#include "platform/win/Panel.h"

namespace platform::win {

HWND Panel::Create(const CreateArgs& args) {
  SetColor(args.color);
  // WS_EX_CONTROLPARENT lets Tab move into the panel's children; the static edge is the optional
  // sunken border.
  HWND h = CreateOwn(args.parent, WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                     WS_EX_CONTROLPARENT | (args.border ? WS_EX_STATICEDGE : 0), L"", args.bounds.Scaled());
  SetAlign(args.align);
  return h;
}

HWND Frame::Create(Window* parent) {
  CreateArgs args;
  args.parent = parent;
  args.align = Align::Client;
  // A frame fills its parent and takes the window colour rather than the face colour.
  args.color = ::GetSysColor(COLOR_WINDOW);
  return Panel::Create(args);
}

}  // namespace platform::win
