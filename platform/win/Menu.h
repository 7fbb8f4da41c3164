// Menus: a tree of items, each bound to an action or with its own click handler; the native menu is rebuilt
// from the tree whenever it opens, so items can be hidden, shown and re-bound to other actions at run time.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Action.h"
#include "platform/win/Handles.h"
#include "platform/win/Window.h"

namespace platform::win {

class ImageList;

class MenuItem : private ActionClient {
 public:
  explicit MenuItem(std::wstring caption = {});
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  ~MenuItem();

  // Children. A caption of "-" makes a separator.
  MenuItem& Add(std::wstring caption);
  MenuItem& Add(Action& action);
  MenuItem& AddSeparator();
  MenuItem& Add(std::unique_ptr<MenuItem> item);
  // An item that shows whatever action it is bound to (SetAction) and is hidden while it has none, as when the
  // page whose action it showed is gone.
  MenuItem& AddActionSlot();
  // Binds the items, in order, to the actions (nullptr: a separator), making them as slots and separators the
  // first time: a menu that shows the actions of whichever page is active.
  void BindActions(std::initializer_list<Action*> actions);
  // Whether the item's menu would show anything but separators.
  bool HasShownItems() const;
  void Clear();
  const std::vector<std::unique_ptr<MenuItem>>& Items() const { return items_; }
  MenuItem* Parent() const { return parent_; }

  // Binding: caption, image, enabled, checked, visible and the click follow the action.
  void SetAction(Action* action);
  Action* GetAction() const { return action_; }

  std::wstring Caption() const;
  void SetCaption(const std::wstring& caption);
  bool IsSeparator() const { return caption_ == L"-" && !action_; }
  bool Visible() const;
  void SetVisible(bool visible);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Checked() const;
  void SetChecked(bool checked);
  void SetAutoCheck(bool autoCheck) { autoCheck_ = autoCheck; }
  int ImageIndex() const;
  void SetImageIndex(int index);
  // Images for the items below this one; by default the parent's.
  void SetSubMenuImages(ImageList* images) { subImages_ = images; }
  ImageList* SubMenuImages() const;

  // For an item without children: the click. For an item with children: raised as its menu opens, before
  // the items are shown (the place to re-bind and hide items). An entry of a menu bar that has items shows
  // them as a drop-down and is left off the bar while none of them would show.
  std::function<void()> onClick;

  // Runs the item: its action when it has one (only while enabled), else onClick; auto-check toggles first.
  void Click();

  UINT Id() const { return id_; }
  MenuItem* FindById(UINT id);
  HMENU NativeMenu() const { return menu_.Get(); }

  // Fills the native menu of this item from its children (creating it when needed).
  void BuildNative(bool menuBar = false);
  // WM_INITMENUPOPUP for a native menu built by this layer: raises the owner's popup event and rebuilds it.
  static void HandleInitMenuPopup(HMENU menu);
  // The pictures of the items are drawn by the layer, with their transparency (Wine draws a 32-bit menu
  // bitmap on black and lets it run into the caption): the window that owns an open menu hands its
  // WM_MEASUREITEM and WM_DRAWITEM for menus here. False: not an item of this layer.
  static bool HandleMeasureItem(MEASUREITEMSTRUCT& measure);
  static bool HandleDrawItem(const DRAWITEMSTRUCT& draw);
  // WM_MENUCHAR for a menu of this layer: the item whose caption's mnemonic is the key, as the system finds
  // it for the items it draws itself. False: no such item or not a menu of this layer.
  static bool HandleMenuChar(wchar_t key, HMENU menu, LRESULT& result);

  std::function<void()> onChanged;  // the root item of a menu bar redraws the bar

 private:
  void ActionChanged(Action& action) override;
  void ActionDestroyed(Action& action) override;
  void Changed();
  MenuItem* Root();
  // The images the item's picture comes from: its menu's, else its action's own.
  ImageList* ItemImages() const;
  static MenuItem* FromItemData(ULONG_PTR data);
  friend class MainMenu;

  std::wstring ShortCutText() const;
  bool OnMenuBar() const { return parent_ && parent_->bar_; }
  void MeasureOwnItem(MEASUREITEMSTRUCT& measure) const;
  void DrawOwnItem(const DRAWITEMSTRUCT& draw);

  std::wstring caption_;
  Action* action_ = nullptr;
  bool visible_ = true, enabled_ = true, checked_ = false, autoCheck_ = false, slot_ = false;
  int imageIndex_ = -1;
  ImageList* subImages_ = nullptr;
  MenuItem* parent_ = nullptr;
  std::vector<std::unique_ptr<MenuItem>> items_;
  MenuHandle menu_;
  UINT id_;
  bool bar_ = false;
  bool opening_ = false;
};

// The typeface of the program's own menus. The system draws menus only in the menu font of the whole desktop;
// with a font set here the layer draws every item of its menus itself, in this font, and the desktop's
// setting stays untouched. Menu bars are rebuilt at once, open menus as they next open; a font that draws as
// the one the menus have changes nothing.
void SetMenuFont(FontPtr font);
const FontPtr& MenuFont();

// The menu bar of a form.
class MainMenu {
 public:
  MainMenu();
  ~MainMenu();
  MenuItem& Items() { return root_; }
  MenuItem& Add(std::wstring caption) { return root_.Add(std::move(caption)); }
  void SetImages(ImageList* images) { root_.SetSubMenuImages(images); }
  // Gives the bar to a form window (the form calls this); later changes redraw it. A window made with the bar
  // (BuildBar) has it already.
  void AttachTo(HWND form);
  // The bar's menu, built for a window that is about to be made with it.
  HMENU BuildBar();
  void Detach();
  void Rebuild();
  // Changes between BeginUpdate and the matching EndUpdate rebuild the bar once, at the end: a bar is rebuilt
  // and redrawn for every change of one of its entries, and following a page changes many.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();
  bool HandleCommand(UINT id);
  HMENU Handle() const { return root_.NativeMenu(); }

 private:
  // Whether the window's frame holds the bar in one row now, as the system laid it out.
  bool FrameHoldsOneRow() const;
  // Whether the bar's entries certainly lie in one row of its window, in the menu font.
  bool LiesInOneRow() const;

  MenuItem root_;
  HWND form_ = nullptr;
  int updating_ = 0;
  bool rebuildPending_ = false;
  unsigned laidOutFont_ = ~0u;  // the menu font (by generation) the window last laid its frame out with
};

// Holds a bar's rebuilding for the length of a scope.
class MenuBarUpdateScope {
 public:
  explicit MenuBarUpdateScope(MainMenu& bar) : bar_(bar) { bar_.BeginUpdate(); }
  ~MenuBarUpdateScope() { bar_.EndUpdate(); }
  MenuBarUpdateScope(const MenuBarUpdateScope&) = delete;
  MenuBarUpdateScope& operator=(const MenuBarUpdateScope&) = delete;

 private:
  MainMenu& bar_;
};

// A context menu.
class PopupMenu {
 public:
  PopupMenu();
  MenuItem& Items() { return root_; }
  MenuItem& Add(std::wstring caption) { return root_.Add(std::move(caption)); }
  MenuItem& Add(Action& action) { return root_.Add(action); }
  MenuItem& AddSeparator() { return root_.AddSeparator(); }
  void SetImages(ImageList* images) { root_.SetSubMenuImages(images); }
  // Raised before the menu shows (then its items are built).
  std::function<void()> onPopup;
  // Shows the menu at a screen point and runs the chosen item.
  void Popup(int x, int y, HWND owner);

 private:
  MenuItem root_;
};

}  // namespace platform::win
