// The base of every window and control.
#include "platform/win/Window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <unordered_map>

#include "platform/win/Application.h"
#include "platform/win/Menu.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

namespace {

// Class for windows of this layer that sit inside a parent; CreateOwn uses it whenever a parent is
// given.
constexpr wchar_t kOwnClass[] = L"KorvalithWindow";
// Class for this layer's parent-less windows; unlike the other class, it redraws fully on resizing
// and carries the program's icon.
constexpr wchar_t kFormClass[] = L"KorvalithForm";

// Registers both classes once per process: the static's initialiser runs on the first call only,
// so the procedure given by later calls is never used. A failed registration goes unnoticed here
// and shows up only as failing CreateWindowExW calls.
void RegisterOwnClasses(WNDPROC proc) {
  static const bool done = [proc] {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{sizeof wc};
    wc.style = CS_DBLCLKS;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kOwnClass;
    wc.lpfnWndProc = proc;
    ::RegisterClassExW(&wc);
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpszClassName = kFormClass;
    // Looks for an icon resource named MAINICON in the executable and falls back to the system's
    // application icon.
    wc.hIcon = ::LoadIconW(instance, L"MAINICON");
    if (!wc.hIcon) wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    ::RegisterClassExW(&wc);
    return true;
  }();
  (void)done;
}

// The objects of the windows this thread made, by handle. Every message to one of them and every notification
// it raises looks its object up here: a window property or comctl32's subclass data would cost a round trip to
// the window server under Wine on every message. Windows belong to the thread that made them, and so does the
// map.
std::unordered_map<HWND, Window*>& Objects() {
  // Per thread, matching Win32's rule that a window's messages arrive on the thread that created
  // it; a window made on another thread is not found here.
  static thread_local std::unordered_map<HWND, Window*> objects;
  return objects;
}

// Whether a window procedure is code of a loaded module rather than a handle that only CallWindowProcW can
// call (as the system gives out when a window is subclassed across the ANSI and Unicode worlds).
bool IsCode(WNDPROC proc) {
  // FROM_ADDRESS treats the pointer as an address inside a module; UNCHANGED_REFCOUNT keeps the
  // lookup from pinning that module. A null procedure counts as not code.
  constexpr DWORD kFlags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  HMODULE module = nullptr;
  return proc && ::GetModuleHandleExW(kFlags, reinterpret_cast<LPCWSTR>(proc), &module);
}

}  // namespace

FontPtr MakeFont(const LOGFONTW& lf) {
  HFONT f = ::CreateFontIndirectW(&lf);
  // The deleter runs when the last FontPtr sharing this font goes away, so a font may be handed to
  // many windows without being freed under them.
  return FontPtr(f, [](const void* p) { ::DeleteObject(static_cast<HGDIOBJ>(const_cast<void*>(p))); });
}

FontPtr MakeFont(const std::wstring& face, int pointSize, bool bold) {
  LOGFONTW lf{};
  // A negative height asks for the character height rather than the cell height: 9 points at 96
  // dpi is MulDiv(9, 96, 72) = 12, so -12; at 144 dpi it is -18.
  lf.lfHeight = -::MulDiv(pointSize, ScreenDpi(), 72);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  // At most LF_FACESIZE - 1 characters are copied; the zeroed LOGFONTW supplies the terminator, so
  // a longer face name is cut short.
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return MakeFont(lf);
}

// Two fonts count as the same when every field up to the face name matches byte for byte and the
// names match case-sensitively; a font whose LOGFONTW cannot be read, such as a null one, matches
// nothing.
bool SameFont(const FontPtr& a, const FontPtr& b) {
  LOGFONTW first{}, second{};
  if (::GetObjectW(FontHandleOf(a), sizeof first, &first) != sizeof first ||
      ::GetObjectW(FontHandleOf(b), sizeof second, &second) != sizeof second)
    return false;
  // Every numeric field of LOGFONTW comes before lfFaceName, so this compares all of them at once.
  return std::memcmp(&first, &second, offsetof(LOGFONTW, lfFaceName)) == 0 &&
         std::wcsncmp(first.lfFaceName, second.lfFaceName, LF_FACESIZE) == 0;
}

HFONT FontHandleOf(const FontPtr& font) {
  return static_cast<HFONT>(const_cast<void*>(font.get()));
}

// Built on the first call from the system's message-box font and kept for the rest of the process;
// only when that cannot be read is a fixed 8-point face used.
const FontPtr& DefaultFont() {
  static const FontPtr font = [] {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) return MakeFont(ncm.lfMessageFont);
    return MakeFont(L"MS Shell Dlg 2", 8);
  }();
  return font;
}

// Left and top are scaled, and width and height are scaled on their own and added to them, so
// right and bottom follow from the scaled sizes.
RECT Bounds::Scaled() const {
  int l = ScaleByDpi(x), t = ScaleByDpi(y);
  return {l, t, l + ScaleByDpi(width), t + ScaleByDpi(height)};
}

Window::Window() = default;

// DestroyWindow ends with WM_NCDESTROY, which Route answers by erasing the map entry and clearing
// hwnd_; the system destroys child windows first, so their objects lose their handles the same
// way.
Window::~Window() {
  if (hwnd_) ::DestroyWindow(hwnd_);
  if (hwnd_) Objects().erase(hwnd_);  // a window that would not go: no message may reach the dead object
  // Child objects are not deleted; they only forget this parent, so their own destruction does not
  // reach into a freed object.
  for (Window* child : children_) child->parent_ = nullptr;
  children_.clear();
  // Leaving the parent's list keeps its later layout and font passes away from this object.
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
  if (brush_) ::DeleteObject(brush_);
}

// Null for a null handle, for windows of other threads or of no object, and for any window after
// its WM_NCDESTROY.
Window* Window::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  const auto& objects = Objects();
  auto found = objects.find(hwnd);
  return found == objects.end() ? nullptr : found->second;
}

// The object lives on; Route clears hwnd_ when WM_NCDESTROY arrives, so other methods become
// no-ops.
void Window::Destroy() {
  if (hwnd_) ::DestroyWindow(hwnd_);
}

// Links objects only, without reparenting the window; appending at the end places the window last
// in its parent's layout order for its alignment.
void Window::SetParentWindow(Window* parent) {
  if (parent_ == parent) return;
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
}

// Own classes pass DefWindowProcW as the procedure to fall back on; controls pass null and are
// subclassed here, the procedure they had being kept for Default.
void Window::Attach(HWND hwnd, WNDPROC classProc) {
  hwnd_ = hwnd;
  Objects()[hwnd] = this;
  // A control's own procedure stays behind ours; our own classes have the default one behind theirs.
  previousProc_ = classProc ? classProc
                            : reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
                                  hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::RoutingProc)));
  // CallWindowProcW costs Wine about a third of what the control itself needs for a simple message; a
  // procedure that is plain code is called as such.
  callPreviousDirectly_ = IsCode(previousProc_);
  // The window's outer size becomes the stored size that layout falls back on when a window has no
  // preferred size.
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
  // Font() walks up the parent chain, which is why the parent link must exist before Attach runs;
  // FALSE asks for no repaint.
  FontPtr font = Font();
  ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandleOf(font)), FALSE);
}

// The parent's window is made first so this one can be created inside it. The object is linked
// before creation and unlinked again on failure. Messages sent during creation reach only the
// control's own procedure, because Attach subclasses it afterwards.
HWND Window::CreateControl(Window* parent, const wchar_t* className, DWORD style, DWORD exStyle,
                           const std::wstring& text, const RECT& bounds) {
  RegisterOwnClasses(OwnClassProc);
  if (parent) parent->EnsureWindow();
  SetParentWindow(parent);
  // Leaves WM_ERASEBKGND to the control's own procedure.
  ownClass_ = false;
  HWND parentHwnd = parent ? parent->Handle() : nullptr;
  HWND h = ::CreateWindowExW(exStyle, className, text.c_str(), style | (parent ? WS_CHILD : 0), bounds.left,
                             bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parentHwnd,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!h) {
    SetParentWindow(nullptr);
    return nullptr;
  }
  Attach(h, nullptr);
  OnCreated();
  ParentRealign();
  return h;
}

// Passing this as the creation parameter lets OwnClassProc attach the object at WM_NCCREATE, which
// is why no Attach call follows here.
HWND Window::CreateOwn(Window* parent, DWORD style, DWORD exStyle, const std::wstring& text, const RECT& bounds,
                       HWND owner, HMENU menuBar) {
  RegisterOwnClasses(OwnClassProc);
  if (parent) parent->EnsureWindow();
  SetParentWindow(parent);
  ownClass_ = true;
  // For a window without a parent, the parent argument of CreateWindowExW names its owner; a menu
  // bar is passed only then, since for a child that argument would be an ID.
  HWND parentHwnd = parent ? parent->Handle() : owner;
  HWND h = ::CreateWindowExW(exStyle, parent ? kOwnClass : kFormClass, text.c_str(),
                             style | (parent ? WS_CHILD : 0), bounds.left, bounds.top, bounds.right - bounds.left,
                             bounds.bottom - bounds.top, parentHwnd, parent ? nullptr : menuBar,
                             ::GetModuleHandleW(nullptr), this);
  if (!h) {
    SetParentWindow(nullptr);
    return nullptr;
  }
  OnCreated();
  ParentRealign();
  return h;
}

LRESULT CALLBACK Window::RoutingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* self = FromHandle(hwnd);
  // Messages to windows without an object, such as those arriving before WM_NCCREATE or after
  // WM_NCDESTROY, get the system default.
  return self ? self->Route(msg, wp, lp) : ::DefWindowProcW(hwnd, msg, wp, lp);
}

// The class procedure of the layer's own windows: attaches the object as early as WM_NCCREATE, so that the
// object sees WM_CREATE and the first WM_SIZE. (A top-level window gets WM_GETMINMAXINFO before that.)
LRESULT CALLBACK Window::OwnClassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    // Only windows made through CreateOwn carry an object here; one of these classes created
    // without it is never attached.
    if (auto* self = static_cast<Window*>(cs->lpCreateParams)) self->Attach(h, ::DefWindowProcW);
  }
  return RoutingProc(h, m, w, l);
}

// WM_NCDESTROY is the last message a window gets. The previous procedure runs first, while hwnd_
// is still set, then the object is unlinked and OnDestroyed is told. Exceptions are caught and
// reported rather than let through into the system's dispatch code; a failed message is answered
// with 0.
LRESULT Window::Route(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCDESTROY) {
    HWND hwnd = hwnd_;
    LRESULT r = Default(msg, wp, lp);
    Objects().erase(hwnd);
    hwnd_ = nullptr;
    try {
      OnDestroyed();
    } catch (...) {
      Application::Instance().HandleCurrentException(L"Window.OnDestroyed");
    }
    return r;
  }
  try {
    return WndProc(msg, wp, lp);
  } catch (...) {
    Application::Instance().HandleCurrentException(L"Window.WndProc");
    return 0;
  }
}

// The system hands out procedure values that are not code, and only CallWindowProcW can call
// those; IsCode decided at Attach which way to take.
LRESULT Window::Default(UINT msg, WPARAM wp, LPARAM lp) {
  return callPreviousDirectly_ ? previousProc_(hwnd_, msg, wp, lp)
                               : ::CallWindowProcW(previousProc_, hwnd_, msg, wp, lp);
}

// These hooks report not handled, so the message goes on to Default.
bool Window::OnCommand(WORD, WORD) { return false; }
bool Window::OnNotify(NMHDR*, LRESULT&) { return false; }
HBRUSH Window::OnCtlColor(HDC, HWND) { return nullptr; }
bool Window::OnMenuCommand(WORD) { return false; }
bool Window::PreTranslateMessage(MSG&) { return false; }

// CLR_INVALID means no colour of its own: the system's button-face brush, which is never deleted.
// An own brush is made on first need and kept until SetColor or the destructor deletes it.
HBRUSH Window::BackgroundBrush() {
  if (color_ == CLR_INVALID) return ::GetSysColorBrush(COLOR_BTNFACE);
  if (!brush_) brush_ = ::CreateSolidBrush(color_);
  return brush_;
}

LRESULT Window::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      // A non-zero lParam is the control that sent the notification, which gets it back through
      // OnCommand with the code in HIWORD and the ID in LOWORD; zero means a menu or accelerator.
      if (lp) {
        Window* child = FromHandle(reinterpret_cast<HWND>(lp));
        if (child && child != this && child->OnCommand(HIWORD(wp), LOWORD(wp))) return 0;
      } else if (OnMenuCommand(LOWORD(wp))) {
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lp);
      // WM_NOTIFY goes back to the object of the sending window, which fills in the result on
      // handling it.
      Window* child = FromHandle(header->hwndFrom);
      LRESULT result = 0;
      if (child && child != this && child->OnNotify(header, result)) return result;
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      auto childHwnd = reinterpret_cast<HWND>(lp);
      Window* child = FromHandle(childHwnd);
      // A child's own brush wins; the window itself is excluded, so one that is its own parent's
      // control is never asked about its own message.
      if (child && child != this) {
        if (HBRUSH b = child->OnCtlColor(reinterpret_cast<HDC>(wp), childHwnd)) return reinterpret_cast<LRESULT>(b);
      }
      // Labels and check boxes take the background of the panel they sit on.
      if ((msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) && color_ != CLR_INVALID) {
        ::SetBkColor(reinterpret_cast<HDC>(wp), color_);
        return reinterpret_cast<LRESULT>(BackgroundBrush());
      }
      break;
    }
    case WM_SIZE:
      // Layout is skipped while the window is minimised.
      if (wp != SIZE_MINIMIZED) Realign();
      break;
    case WM_ERASEBKGND: {
      // Own classes paint their whole client area with the background brush; returning 1 tells the
      // system the background is done. Controls erase through their own procedure.
      if (ownClass_) {
        RECT r{};
        ::GetClientRect(hwnd_, &r);
        ::FillRect(reinterpret_cast<HDC>(wp), &r, BackgroundBrush());
        return 1;
      }
      break;
    }
    case WM_CONTEXTMENU:
      // DefWindowProc passes an unhandled context menu on to the parent with the child's handle in
      // wParam, so a window answers only for itself. The onContextPopup handler gets the first say
      // and can set handled to keep the popup menu from showing.
      if (reinterpret_cast<HWND>(wp) == hwnd_ && (popupMenu_ || onContextPopup)) {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // Shift+F10 and the menu key give (-1, -1); the menu then opens 8 scaled pixels inside the
        // client area, converted to screen coordinates.
        if (pt.x == -1 && pt.y == -1) {  // from the keyboard: at the window's top left corner
          pt = {ScaleByDpi(8), ScaleByDpi(8)};
          ::ClientToScreen(hwnd_, &pt);
        }
        bool handled = false;
        if (onContextPopup) onContextPopup(pt, handled);
        if (!handled && popupMenu_) popupMenu_->Popup(pt.x, pt.y, hwnd_);
        return 0;
      }
      break;
    case WM_INITMENUPOPUP:
      // Not returned: the message also goes on to Default.
      MenuItem::HandleInitMenuPopup(reinterpret_cast<HMENU>(wp));
      break;
    case WM_MEASUREITEM:
      if (MenuItem::HandleMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lp))) return TRUE;
      break;
    case WM_DRAWITEM:
      if (MenuItem::HandleDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp))) return TRUE;
      break;
    case WM_MENUCHAR:
      // Returns the menu's answer only when MenuItem claimed the key.
      if (LRESULT result = 0; MenuItem::HandleMenuChar(LOWORD(wp), reinterpret_cast<HMENU>(lp), result)) return result;
      break;
  }
  return Default(msg, wp, lp);
}

void Window::SetAlign(Align align) {
  align_ = align;
  // Alignment and margins shape the parent's layout; padding shapes this window's own layout, so
  // SetPadding realigns this window.
  ParentRealign();
}

void Window::SetMargins(const Margins& m) {
  margins_ = m;
  ParentRealign();
}

void Window::SetPadding(const Margins& p) {
  padding_ = p;
  Realign();
}

void Window::SetWidth(int w) {
  // Clamped to the minimum: with minWidth_ 50, SetWidth(30) stores 50. An aligned window is only
  // resized by its parent's layout, which reads width_.
  width_ = std::max(w, minWidth_);
  if (hwnd_ && align_ == Align::None) {
    RECT r = BoundsInParent();
    ::SetWindowPos(hwnd_, nullptr, 0, 0, width_, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ParentRealign();
}

void Window::SetHeight(int h) {
  height_ = std::max(h, minHeight_);
  if (hwnd_ && align_ == Align::None) {
    RECT r = BoundsInParent();
    ::SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, height_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ParentRealign();
}

// Unlike SetWidth and SetHeight, neither clamps to the minimum nor asks the parent to realign.
void Window::SetBounds(int x, int y, int w, int h) {
  width_ = w;
  height_ = h;
  if (hwnd_) ::SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Window::PlacedAt(int x, int y, int width, int height) const {
  const RECT now = BoundsInParent();
  return now.left == x && now.top == y && now.right - now.left == width && now.bottom - now.top == height;
}

// A child window's rectangle comes back in its parent's client coordinates; any other window's
// stays in screen coordinates. Empty without a window.
RECT Window::BoundsInParent() const {
  RECT r{};
  if (!hwnd_) return r;
  ::GetWindowRect(hwnd_, &r);
  HWND parent = ::GetParent(hwnd_);
  if (parent && (::GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD))
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// If the sibling is not in the list, the window is put last, since find then yields end.
void Window::PlaceBefore(Window* sibling) {
  if (!parent_ || sibling == this) return;
  auto& list = parent_->children_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  auto it = std::find(list.begin(), list.end(), sibling);
  list.insert(it, this);
  ParentRealign();
}

void Window::ParentRealign() {
  // Windows with Align::None take no part in their parent's layout.
  if (parent_ && align_ != Align::None) parent_->Realign();
}

void Window::Realign() {
  // aligning_ makes a Realign reached again during this window's own layout return at once. The
  // catch clears the flag before passing the exception on, so later layouts still run.
  if (!hwnd_ || aligning_) return;
  aligning_ = true;
  RECT area{};
  ::GetClientRect(hwnd_, &area);
  area.left += padding_.left;
  area.top += padding_.top;
  area.right -= padding_.right;
  area.bottom -= padding_.bottom;
  try {
    AlignControls(area);
  } catch (...) {
    aligning_ = false;
    throw;
  }
  aligning_ = false;
}

// Top and Bottom windows take the full width first; Left and Right share the height left between
// them; Client windows get what remains, several of them the same rectangle. Within a pass,
// children_ order decides who sits nearest the edge.
void Window::AlignControls(RECT area) {
  // What the controls that give way yield, so that the client-aligned control keeps its minimum size: the
  // nearest to the client area yields first.
  std::unordered_map<const Window*, int> yielded;
  // Handles one axis: vertical covers Top and Bottom windows and heights, otherwise Left and Right
  // windows and widths.
  auto yieldTo = [&](bool vertical) {
    // Most windows have nothing that gives way: they are laid out without measuring anything more.
    const Window* client = nullptr;
    bool anyGiver = false;
    for (const Window* c : children_) {
      if (!c->hwnd_ || !c->Visible()) continue;
      if (c->align_ == Align::Client) client = c;
      anyGiver = anyGiver || c->givesWay_;
    }
    // With several visible client-aligned windows, the last one counts.
    if (!client || !anyGiver || (vertical ? client->minHeight_ : client->minWidth_) <= 0) return;
    int fixed = 0;
    std::vector<Window*> givers;
    const Align passes[2][2] = {{Align::Left, Align::Right}, {Align::Top, Align::Bottom}};
    for (Align pass : passes[vertical])
      for (Window* c : children_) {
        if (c->align_ != pass || !c->hwnd_ || !c->Visible()) continue;
        const Margins& m = c->margins_;
        int size = vertical ? c->PreferredHeight(area.right - area.left - m.left - m.right)
                            : c->PreferredWidth(area.bottom - area.top - m.top - m.bottom);
        // A negative preferred size means the window has none, and its stored size is used.
        if (size < 0) size = vertical ? c->height_ : c->width_;
        fixed += size + (vertical ? m.top + m.bottom : m.left + m.right);
        // A size the window decides itself is not given up.
        if (c->givesWay_ && (vertical ? c->PreferredHeight(0) : c->PreferredWidth(0)) < 0) givers.push_back(c);
      }
    if (givers.empty()) return;
    const int room = vertical ? area.bottom - area.top : area.right - area.left;
    // Room 400, fixed 380 and a client minimum of 100 leave 80 lacking. Givers yield in reverse of
    // the order they were collected: with givers of 100 and 120, the 120 one gives 80 and the
    // other nothing.
    int lacking = fixed + (vertical ? client->minHeight_ : client->minWidth_) - room;
    for (auto giver = givers.rbegin(); giver != givers.rend() && lacking > 0; ++giver) {
      const int size = vertical ? (*giver)->height_ : (*giver)->width_;
      const int given = std::min(size, lacking);
      yielded[*giver] = given;
      lacking -= given;
    }
  };
  // Yields are worked out before anything is placed. Stored sizes are never reduced, so a window
  // returns to full size once there is room again.
  yieldTo(true);
  yieldTo(false);
  auto yieldOf = [&](const Window* w) {
    const auto found = yielded.find(w);
    return found == yielded.end() ? 0 : found->second;
  };
  auto place = [](Window* w, int x, int y, int cx, int cy) {
    // A window squeezed past nothing is sized 0 rather than negative.
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    // A window that is already in place is left alone: every move costs Wine a round trip to its server, and a
    // page realigns each time a control is added to it.
    if (w->PlacedAt(x, y, cx, cy)) return;
    ::SetWindowPos(w->hwnd_, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
    for (Window* c : children_) {
      if (c->align_ != pass || !c->hwnd_ || !c->Visible()) continue;
      const Margins& m = c->margins_;
      int availW = area.right - area.left - m.left - m.right;
      int availH = area.bottom - area.top - m.top - m.bottom;
      switch (pass) {
        case Align::Top: {
          int h = c->PreferredHeight(availW);
          // With a preferred height the window gets it whole; only stored sizes yield.
          if (h < 0) h = c->height_ - yieldOf(c);
          place(c, area.left + m.left, area.top + m.top, availW, h);
          area.top += m.top + h + m.bottom;
          break;
        }
        case Align::Bottom: {
          int h = c->PreferredHeight(availW);
          if (h < 0) h = c->height_ - yieldOf(c);
          place(c, area.left + m.left, area.bottom - m.bottom - h, availW, h);
          area.bottom -= m.top + h + m.bottom;
          break;
        }
        case Align::Left: {
          int w = c->PreferredWidth(availH);
          if (w < 0) w = c->width_ - yieldOf(c);
          place(c, area.left + m.left, area.top + m.top, w, availH);
          area.left += m.left + w + m.right;
          break;
        }
        case Align::Right: {
          int w = c->PreferredWidth(availH);
          if (w < 0) w = c->width_ - yieldOf(c);
          place(c, area.right - m.right - w, area.top + m.top, w, availH);
          area.right -= m.left + w + m.right;
          break;
        }
        case Align::Client:
          place(c, area.left + m.left, area.top + m.top, availW, availH);
          break;
        // Never reached: no pass above is Align::None, so such windows keep whatever SetBounds
        // gave them.
        case Align::None:
          break;
      }
    }
  }
}

// Reads WS_VISIBLE of this window alone, so a shown child of a hidden parent counts as visible;
// layout skips hidden windows.
bool Window::Visible() const { return hwnd_ && (::GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE); }

void Window::SetVisible(bool visible) {
  if (!hwnd_ || Visible() == visible) return;
  ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  ParentRealign();
}

bool Window::Enabled() const { return hwnd_ && ::IsWindowEnabled(hwnd_); }
void Window::SetEnabled(bool enabled) {
  if (hwnd_) ::EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

std::wstring Window::Text() const { return hwnd_ ? GetWindowTextString(hwnd_) : std::wstring(); }
void Window::SetText(const std::wstring& text) {
  if (hwnd_) ::SetWindowTextW(hwnd_, text.c_str());
}

bool Window::HasFocusWithin() const {
  const HWND focus = ::GetFocus();
  // True also when the focus is on any window below this one.
  return hwnd_ && focus && (focus == hwnd_ || ::IsChild(hwnd_, focus));
}

void Window::SetFocus() {
  if (hwnd_) ::SetFocus(hwnd_);
}
bool Window::Focused() const { return hwnd_ && ::GetFocus() == hwnd_; }
void Window::Invalidate() {
  // TRUE sends WM_ERASEBKGND before the repaint.
  if (hwnd_) ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void Window::SetFont(FontPtr font) {
  // A font that draws as the one the window has already changes nothing: giving it to every control below
  // would only have each lay itself out and paint anew. The window keeps the font its controls were given.
  if (ownFont_ && font && font_ && SameFont(font, font_)) return;
  font_ = std::move(font);
  // A null font clears the window's own font, so it inherits again from its parents.
  ownFont_ = font_ != nullptr;
  // Sends the font in effect, which for a null argument is the inherited one.
  if (hwnd_) ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandleOf(Font())), TRUE);
  ApplyFontToChildren();
}

// The nearest own font on the way up, else the program's default.
FontPtr Window::Font() const {
  for (const Window* w = this; w; w = w->parent_)
    if (w->ownFont_) return w->font_;
  return DefaultFont();
}

void Window::ApplyFontToChildren() {
  for (Window* c : children_) {
    // A child with its own font keeps it for itself and everything below it.
    if (c->ownFont_) continue;
    if (c->hwnd_) ::SendMessageW(c->hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandleOf(c->Font())), TRUE);
    c->ApplyFontToChildren();
  }
}

void Window::SetColor(COLORREF color) {
  // CLR_INVALID goes back to the system colour; the brush is remade on first use.
  color_ = color;
  if (brush_) ::DeleteObject(brush_);
  brush_ = nullptr;
  Invalidate();
}

}  // namespace platform::win
