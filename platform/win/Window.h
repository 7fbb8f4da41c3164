// The base of every window and control: HWND plumbing (one window procedure of ours in front of the control's,
// the object found by its handle inside the process, forgotten on WM_NCDESTROY), notifications reflected to the
// control that raised them, a top-level catch around every message, fonts inherited from the parent, and layout
// of the children by alignment with margins.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::win {

class ActionList;
class PopupMenu;

enum class Align { None, Top, Bottom, Left, Right, Client };

// Sizes and margins in CreateArgs are given at 96 dpi and scaled when the window is created; every other
// size in this layer is in device pixels.
struct Margins {
  int left = 0, top = 0, right = 0, bottom = 0;
  static Margins All(int n) { return {n, n, n, n}; }
};

// A window's place at 96 dpi, as the CreateArgs of the controls give it; Scaled() gives device pixels.
struct Bounds {
  int x = 0, y = 0, width = 0, height = 0;
  RECT Scaled() const;
};

// A shared font: windows keep the font they were given alive.
using FontPtr = std::shared_ptr<const void>;  // holds an HFONT; see MakeFont
FontPtr MakeFont(const LOGFONTW& lf);
FontPtr MakeFont(const std::wstring& face, int pointSize, bool bold = false);
HFONT FontHandleOf(const FontPtr& font);
// Whether two fonts draw alike: the same face, size, weight and the rest of their description.
bool SameFont(const FontPtr& a, const FontPtr& b);
// The system's message font (what dialogs use), created once.
const FontPtr& DefaultFont();

class Window {
 public:
  Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND Handle() const { return hwnd_; }
  bool HandleAllocated() const { return hwnd_ != nullptr; }
  static Window* FromHandle(HWND hwnd);
  void Destroy();  // destroys the window (and its children's windows); the object stays

  Window* Parent() const { return parent_; }
  const std::vector<Window*>& Children() const { return children_; }

  // Layout.
  Align GetAlign() const { return align_; }
  void SetAlign(Align align);
  void SetMargins(const Margins& m);                 // device pixels
  const Margins& GetMargins() const { return margins_; }
  void SetPadding(const Margins& p);                 // space kept free inside, around the aligned children
  const Margins& GetPadding() const { return padding_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int w);
  void SetHeight(int h);
  // A client-aligned window keeps its minimum size as long as the siblings that give way can yield it.
  void SetMinSize(int w, int h) { minWidth_ = w; minHeight_ = h; }
  // An aligned window that gives up its size (down to nothing) before the client-aligned sibling goes below its
  // minimum; its own size comes back when there is room again.
  void SetGivesWay(bool givesWay) { givesWay_ = givesWay; }
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  void SetBounds(int x, int y, int w, int h);
  RECT BoundsInParent() const;
  // Whether the window already has these bounds in its parent.
  bool PlacedAt(int x, int y, int width, int height) const;
  // Aligned children of the same side are laid out in list order; this moves the window just before sibling.
  void PlaceBefore(Window* sibling);
  void Realign();  // lays out the children again

  bool Visible() const;
  void SetVisible(bool visible);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  std::wstring Text() const;
  void SetText(const std::wstring& text);
  void SetFocus();
  // Whether the keyboard focus is on this window or on a window inside it.
  bool HasFocusWithin() const;
  bool Focused() const;
  void Invalidate();

  // The window's font; children that have no font of their own follow it.
  void SetFont(FontPtr font);
  FontPtr Font() const;

  // Background colour for own-class windows and the WM_CTLCOLOR* answer of static children; CLR_INVALID:
  // the system's face colour.
  void SetColor(COLORREF color);
  COLORREF Color() const { return color_; }

  void SetPopupMenu(PopupMenu* menu) { popupMenu_ = menu; }
  PopupMenu* GetPopupMenu() const { return popupMenu_; }

  // Action lists whose shortcuts work while this window is visible (see Form::IsShortCut).
  void AddActionList(ActionList* list) { actionLists_.push_back(list); }
  const std::vector<ActionList*>& ActionLists() const { return actionLists_; }

  // In-process drag and drop (see DragDrop.h): the window as a drop target. accept starts false.
  std::function<void(Window& source, POINT client, bool& accept)> onDragOver;
  std::function<void(Window& source, POINT client)> onDragDrop;

  // Raised for WM_CONTEXTMENU before the popup menu shows; set handled to keep it from showing.
  std::function<void(POINT screen, bool& handled)> onContextPopup;

  // Gives the window the chance to consume a message before it is translated and dispatched (the message
  // loop asks the top-level window of the message's target).
  virtual bool PreTranslateMessage(MSG& msg);

 protected:
  // Creates a common control (or any registered class) as a child of parent and subclasses it.
  HWND CreateControl(Window* parent, const wchar_t* className, DWORD style, DWORD exStyle,
                     const std::wstring& text, const RECT& bounds96);
  // Creates a window of the layer's own class (top-level when parent is nullptr, with the menu bar if given).
  HWND CreateOwn(Window* parent, DWORD style, DWORD exStyle, const std::wstring& text, const RECT& bounds,
                 HWND owner = nullptr, HMENU menuBar = nullptr);

  // The window procedure. Derived classes handle what they need and call the base for the rest; the base
  // reflects notifications, lays out children, paints the background, shows the popup menu and finally calls
  // Default().
  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Default(UINT msg, WPARAM wp, LPARAM lp);

  // Reflected from the parent: the control's own WM_COMMAND code, WM_NOTIFY and WM_CTLCOLOR* messages.
  virtual bool OnCommand(WORD code, WORD id);
  virtual bool OnNotify(NMHDR* header, LRESULT& result);
  virtual HBRUSH OnCtlColor(HDC dc, HWND child);
  // A menu or accelerator command (WM_COMMAND without a control).
  virtual bool OnMenuCommand(WORD id);
  // Called once the HWND exists (CreateControl/CreateOwn), and when it is gone (WM_NCDESTROY).
  virtual void OnCreated() {}
  // A window that is made only when first needed makes itself here: a child is about to be made in it.
  virtual void EnsureWindow() {}
  virtual void OnDestroyed() {}
  // The size the layout gives an aligned window along the side it sticks to; -1: its own width_/height_.
  virtual int PreferredHeight(int width) { (void)width; return -1; }
  virtual int PreferredWidth(int height) { (void)height; return -1; }
  // Lays out the aligned children in the client area (less padding).
  virtual void AlignControls(RECT area);

  HBRUSH BackgroundBrush();

 private:
  static LRESULT CALLBACK RoutingProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK OwnClassProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Route(UINT msg, WPARAM wp, LPARAM lp);
  // classProc: the procedure behind ours for a window of our own class; nullptr subclasses a control.
  void Attach(HWND hwnd, WNDPROC classProc);
  void SetParentWindow(Window* parent);
  void ApplyFontToChildren();
  void ParentRealign();

  HWND hwnd_ = nullptr;
  WNDPROC previousProc_ = ::DefWindowProcW;
  bool callPreviousDirectly_ = false;
  bool ownClass_ = false;
  Window* parent_ = nullptr;
  std::vector<Window*> children_;
  Align align_ = Align::None;
  Margins margins_;
  Margins padding_;
  int width_ = 0, height_ = 0;
  int minWidth_ = 0, minHeight_ = 0;
  bool givesWay_ = false;
  FontPtr font_;
  bool ownFont_ = false;
  COLORREF color_ = CLR_INVALID;
  HBRUSH brush_ = nullptr;
  PopupMenu* popupMenu_ = nullptr;
  std::vector<ActionList*> actionLists_;
  bool aligning_ = false;
};

}  // namespace platform::win
