// Menus built from item trees.
#include "platform/win/Menu.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <utility>

#include "platform/win/ImageList.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

namespace {

// Menu command ids are 16 bits wide in WM_COMMAND; items are long-lived, so a wrapping counter will do.
UINT NextMenuId() {
  static std::atomic<UINT> next{1000};
  UINT id = next.fetch_add(1);
  if (id >= 0xEFFF) {
    next = 1000;
    id = next.fetch_add(1);
  }
  return id;
}

void RemoveAllNative(HMENU menu) {
  // RemoveMenu, not DeleteMenu: the sub-menus belong to their items and must survive.
  while (::GetMenuItemCount(menu) > 0) ::RemoveMenu(menu, 0, MF_BYPOSITION);
}

// The items alive on the UI thread: what a menu hands back as item data is looked up here before it is used.
std::unordered_set<const MenuItem*>& LiveItems() {
  static std::unordered_set<const MenuItem*> items;
  return items;
}

FontPtr& MenuFontSlot() {
  static FontPtr font;
  return font;
}

// Counts the menu fonts given, so that a bar knows whether the font changed since its window last laid it out
// (a handle's value may come back for another font).
unsigned& MenuFontGeneration() {
  static unsigned generation = 0;
  return generation;
}

// The menu bars attached to forms, rebuilt when the menu font changes.
std::vector<MainMenu*>& AttachedBars() {
  static std::vector<MainMenu*> bars;
  return bars;
}

// Space around a menu bar entry's caption, and between the columns of a drop-down item (96 dpi).
constexpr int kBarPadding = 7;
constexpr int kItemGap = 8;
// Room the system leaves around each bar entry besides the width the entry asks for, generously: Wine adds 12
// pixels, Windows less.
constexpr int kBarEntrySpace = 16;

SIZE TextExtent(HDC dc, const std::wstring& text, UINT format) {
  RECT r{0, 0, 0, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT | DT_SINGLELINE);
  return {r.right - r.left, r.bottom - r.top};
}

// The size a menu bar entry asks for, its caption measured in the menu font selected into the context.
SIZE BarEntrySize(HDC dc, const std::wstring& caption) {
  const SIZE text = TextExtent(dc, caption, 0);
  return {text.cx + 2 * ScaleByDpi(kBarPadding), std::max<int>(text.cy, ::GetSystemMetrics(SM_CYMENU))};
}

// A memory device context with the menu font selected. It measures text as a screen context does, without the
// display driver's work for one, and the bar's entries and the check that they fit in a row measure alike.
class MenuFontContext {
 public:
  MenuFontContext() : dc_(::CreateCompatibleDC(nullptr)), old_(::SelectObject(dc_, FontHandleOf(MenuFont()))) {}
  ~MenuFontContext() {
    ::SelectObject(dc_, old_);
    ::DeleteDC(dc_);
  }
  MenuFontContext(const MenuFontContext&) = delete;
  MenuFontContext& operator=(const MenuFontContext&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The letter after the first single "&" of a caption, or 0.
wchar_t Mnemonic(const std::wstring& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return caption[i + 1];
    ++i;
  }
  return 0;
}

}  // namespace

void SetMenuFont(FontPtr font) {
  // The same face again changes nothing: rebuilding a bar lays its window out anew.
  if (font && MenuFontSlot() && SameFont(font, MenuFontSlot())) return;
  MenuFontSlot() = std::move(font);
  ++MenuFontGeneration();
  for (MainMenu* bar : AttachedBars()) bar->Rebuild();
}

const FontPtr& MenuFont() { return MenuFontSlot(); }

MenuItem::MenuItem(std::wstring caption) : caption_(std::move(caption)), id_(NextMenuId()) {
  LiveItems().insert(this);
}

MenuItem::~MenuItem() {
  LiveItems().erase(this);
  if (action_) action_->RemoveClient(this);
  if (menu_) RemoveAllNative(menu_.Get());
  if (parent_ && parent_->menu_) {
    ::RemoveMenu(parent_->menu_.Get(), id_, MF_BYCOMMAND);
  }
}

MenuItem& MenuItem::Add(std::unique_ptr<MenuItem> item) {
  item->parent_ = this;
  items_.push_back(std::move(item));
  Changed();
  return *items_.back();
}

MenuItem& MenuItem::Add(std::wstring caption) { return Add(std::make_unique<MenuItem>(std::move(caption))); }

MenuItem& MenuItem::Add(Action& action) {
  auto item = std::make_unique<MenuItem>();
  item->SetAction(&action);
  return Add(std::move(item));
}

MenuItem& MenuItem::AddSeparator() { return Add(L"-"); }

MenuItem& MenuItem::AddActionSlot() {
  MenuItem& slot = Add(std::wstring());
  slot.slot_ = true;
  return slot;
}

void MenuItem::BindActions(std::initializer_list<Action*> actions) {
  if (items_.empty())
    for (Action* action : actions) action ? (void)AddActionSlot() : (void)AddSeparator();
  size_t i = 0;
  for (Action* action : actions) {
    if (i >= items_.size()) break;
    if (action) items_[i]->SetAction(action);
    ++i;
  }
}

bool MenuItem::HasShownItems() const {
  for (const auto& child : items_)
    if (child->Visible() && !child->IsSeparator()) return true;
  return false;
}

void MenuItem::Clear() {
  if (menu_) RemoveAllNative(menu_.Get());
  items_.clear();
  Changed();
}

void MenuItem::SetAction(Action* action) {
  if (action_ == action) return;
  if (action_) action_->RemoveClient(this);
  action_ = action;
  if (action_) action_->AddClient(this);
  Changed();
}

std::wstring MenuItem::Caption() const { return action_ ? action_->Caption() : caption_; }
bool MenuItem::Visible() const { return action_ ? action_->Visible() && visible_ : visible_ && !slot_; }
bool MenuItem::Enabled() const { return action_ ? action_->Enabled() : enabled_; }
bool MenuItem::Checked() const { return action_ ? action_->Checked() : checked_; }
int MenuItem::ImageIndex() const { return action_ ? action_->ImageIndex() : imageIndex_; }

void MenuItem::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (action_) action_->SetCaption(caption);
  Changed();
}
void MenuItem::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}
void MenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (action_) action_->SetEnabled(enabled);
  Changed();
}
void MenuItem::SetChecked(bool checked) {
  checked_ = checked;
  if (action_) action_->SetChecked(checked);
  Changed();
}
void MenuItem::SetImageIndex(int index) {
  imageIndex_ = index;
  Changed();
}

ImageList* MenuItem::SubMenuImages() const {
  for (const MenuItem* m = this; m; m = m->parent_)
    if (m->subImages_) return m->subImages_;
  return nullptr;
}

void MenuItem::ActionChanged(Action&) { Changed(); }
void MenuItem::ActionDestroyed(Action&) {
  action_ = nullptr;
  Changed();
}

MenuItem* MenuItem::Root() {
  MenuItem* m = this;
  while (m->parent_) m = m->parent_;
  return m;
}

void MenuItem::Changed() {
  // Open menus are rebuilt as they open; only a menu bar shows its items all the time.
  MenuItem* root = Root();
  if (root->bar_ && root->onChanged && (parent_ == root || this == root)) root->onChanged();
}

void MenuItem::Click() {
  if (action_) {
    action_->Execute();
    return;
  }
  if (!enabled_) return;
  if (autoCheck_) SetChecked(!checked_);
  if (onClick) onClick();
}

MenuItem* MenuItem::FindById(UINT id) {
  if (id_ == id) return this;
  for (auto& c : items_)
    if (MenuItem* f = c->FindById(id)) return f;
  return nullptr;
}

void MenuItem::BuildNative(bool menuBar) {
  bar_ = menuBar;
  if (!menu_) {
    menu_.Reset(menuBar ? ::CreateMenu() : ::CreatePopupMenu());
    MENUINFO mi{sizeof mi};
    mi.fMask = MIM_MENUDATA;
    mi.dwMenuData = reinterpret_cast<ULONG_PTR>(this);
    ::SetMenuInfo(menu_.Get(), &mi);
  }
  HMENU menu = menu_.Get();
  RemoveAllNative(menu);
  bool lastWasSeparator = true;  // no separator at the top, none twice in a row
  std::vector<std::wstring> texts;
  texts.reserve(items_.size());
  for (auto& child : items_) {
    if (!child->Visible()) continue;
    // A drop-down with nothing to show would turn the bar's entry into a command that opens nothing.
    if (menuBar && !child->items_.empty() && !child->HasShownItems()) continue;
    MENUITEMINFOW mii{sizeof mii};
    mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA;
    mii.wID = child->id_;
    mii.dwItemData = reinterpret_cast<ULONG_PTR>(child.get());
    if (child->IsSeparator()) {
      if (lastWasSeparator) continue;
      mii.fType = MFT_SEPARATOR;
      lastWasSeparator = true;
    } else {
      lastWasSeparator = false;
      std::wstring text = child->Caption();
      if (const std::wstring shortCut = child->ShortCutText(); !shortCut.empty()) text += L"\t" + shortCut;
      texts.push_back(std::move(text));
      mii.fMask |= MIIM_STRING | MIIM_STATE;
      mii.dwTypeData = texts.back().data();
      mii.fState = (child->Enabled() ? MFS_ENABLED : MFS_DISABLED) | (child->Checked() ? MFS_CHECKED : 0);
      // The caption stays with the item (mnemonics, tests, accessibility) when the layer draws it.
      if (MenuFont()) mii.fType = MFT_OWNERDRAW;
      if (!child->items_.empty()) {
        child->BuildNative(false);
        mii.fMask |= MIIM_SUBMENU;
        mii.hSubMenu = child->menu_.Get();
      }
      if (!MenuFont() && !menuBar && child->ItemImages() && child->ImageIndex() >= 0) {
        mii.fMask |= MIIM_BITMAP;
        mii.hbmpItem = HBMMENU_CALLBACK;
      }
    }
    ::InsertMenuItemW(menu, static_cast<UINT>(::GetMenuItemCount(menu)), TRUE, &mii);
  }
  // No separator at the bottom either.
  int count = ::GetMenuItemCount(menu);
  if (count > 0) {
    MENUITEMINFOW last{sizeof last};
    last.fMask = MIIM_FTYPE;
    if (::GetMenuItemInfoW(menu, static_cast<UINT>(count - 1), TRUE, &last) && (last.fType & MFT_SEPARATOR))
      ::RemoveMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
  }
}

ImageList* MenuItem::ItemImages() const {
  if (ImageList* images = parent_ ? parent_->SubMenuImages() : nullptr) return images;
  return action_ ? action_->Images() : nullptr;
}

MenuItem* MenuItem::FromItemData(ULONG_PTR data) {
  auto* item = reinterpret_cast<MenuItem*>(data);
  return LiveItems().count(item) ? item : nullptr;
}

std::wstring MenuItem::ShortCutText() const {
  return action_ && !action_->GetShortCut().Empty() ? action_->GetShortCut().Text() : std::wstring();
}

bool MenuItem::HandleMeasureItem(MEASUREITEMSTRUCT& measure) {
  if (measure.CtlType != ODT_MENU) return false;
  const MenuItem* item = FromItemData(measure.itemData);
  if (!item) return false;
  if (MenuFont()) {
    item->MeasureOwnItem(measure);
    return true;
  }
  // Only the picture is ours: it and a gap before the caption.
  measure.itemWidth = static_cast<UINT>(ImageList::MenuImageSize() + 4 * ::GetSystemMetrics(SM_CXEDGE));
  measure.itemHeight = static_cast<UINT>(ImageList::MenuImageSize());
  return true;
}

bool MenuItem::HandleDrawItem(const DRAWITEMSTRUCT& draw) {
  if (draw.CtlType != ODT_MENU) return false;
  MenuItem* item = FromItemData(draw.itemData);
  if (!item) return false;
  if (MenuFont()) {
    item->DrawOwnItem(draw);
    return true;
  }
  ImageList* images = item->ItemImages();
  if (!images) return true;
  const int size = ImageList::MenuImageSize();
  const RECT& r = draw.rcItem;
  const int x = r.left + ::GetSystemMetrics(SM_CXEDGE);
  const int y = r.top + std::max(0, static_cast<int>(r.bottom - r.top) - size) / 2;
  images->DrawMenuImage(draw.hDC, item->ImageIndex(), x, y, !item->Enabled());
  return true;
}

void MenuItem::MeasureOwnItem(MEASUREITEMSTRUCT& measure) const {
  const MenuFontContext context;
  const HDC dc = context.Get();
  if (OnMenuBar()) {
    const SIZE entry = BarEntrySize(dc, Caption());
    measure.itemWidth = static_cast<UINT>(entry.cx);
    measure.itemHeight = static_cast<UINT>(entry.cy);
    return;
  }
  const SIZE caption = TextExtent(dc, Caption(), 0);
  const std::wstring shortCut = ShortCutText();
  const SIZE keys = shortCut.empty() ? SIZE{0, 0} : TextExtent(dc, shortCut, DT_NOPREFIX);
  const int gap = ScaleByDpi(kItemGap);
  // Picture column, caption, the shortcut after a wide gap, and room for a sub-menu's arrow.
  int width = ImageList::MenuImageSize() + 2 * gap + caption.cx;
  if (keys.cx > 0) width += 3 * gap + keys.cx;
  width += gap;
  measure.itemWidth = static_cast<UINT>(width);
  measure.itemHeight =
      static_cast<UINT>(std::max<int>(caption.cy + ScaleByDpi(6), ImageList::MenuImageSize() + ScaleByDpi(4)));
}

void MenuItem::DrawOwnItem(const DRAWITEMSTRUCT& draw) {
  HDC dc = draw.hDC;
  RECT r = draw.rcItem;
  const bool disabled = (draw.itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
  const bool selected = (draw.itemState & (ODS_SELECTED | ODS_HOTLIGHT)) != 0;
  const bool bar = OnMenuBar();
  // A disabled item is highlighted as the system does it, but its caption stays grey.
  const int background = selected ? COLOR_HIGHLIGHT : bar ? COLOR_MENUBAR : COLOR_MENU;
  ::FillRect(dc, &r, ::GetSysColorBrush(background));
  COLORREF text = disabled ? ::GetSysColor(COLOR_GRAYTEXT)
                           : ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = ::SetTextColor(dc, text);
  HGDIOBJ oldFont = ::SelectObject(dc, FontHandleOf(MenuFont()));
  const UINT prefix = (draw.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
  const std::wstring caption = Caption();
  if (bar) {
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
                DT_SINGLELINE | DT_VCENTER | DT_CENTER | prefix);
  } else {
    const int gap = ScaleByDpi(kItemGap);
    const int size = ImageList::MenuImageSize();
    const int x = r.left + gap / 2;
    const int y = r.top + std::max(0, static_cast<int>(r.bottom - r.top) - size) / 2;
    ImageList* images = ItemImages();
    if (images && ImageIndex() >= 0) {
      if (draw.itemState & ODS_CHECKED) {
        RECT frame{x - 2, y - 2, x + size + 2, y + size + 2};
        ::DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT);
      }
      images->DrawMenuImage(dc, ImageIndex(), x, y, disabled);
    } else if (draw.itemState & ODS_CHECKED) {
      RECT mark{x, y, x + size, y + size};
      ::DrawFrameControl(dc, &mark, DFC_MENU, DFCS_MENUCHECK | DFCS_TRANSPARENT);
    }
    RECT textRect = r;
    textRect.left = r.left + size + gap + gap / 2;
    textRect.right -= gap;
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textRect,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | prefix);
    if (const std::wstring shortCut = ShortCutText(); !shortCut.empty())
      ::DrawTextW(dc, shortCut.c_str(), static_cast<int>(shortCut.size()), &textRect,
                  DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
  }
  ::SelectObject(dc, oldFont);
  ::SetTextColor(dc, oldColor);
  ::SetBkMode(dc, oldMode);
}

bool MenuItem::HandleMenuChar(wchar_t key, HMENU menu, LRESULT& result) {
  MENUINFO mi{sizeof mi};
  mi.fMask = MIM_MENUDATA;
  if (!menu || !::GetMenuInfo(menu, &mi) || !mi.dwMenuData) return false;
  const int count = ::GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    MENUITEMINFOW info{sizeof info};
    info.fMask = MIIM_DATA;
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) continue;
    const MenuItem* item = FromItemData(info.dwItemData);
    if (!item || !item->Enabled()) continue;
    const wchar_t mnemonic = Mnemonic(item->Caption());
    if (mnemonic && ::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(mnemonic))) ==
                        ::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(key)))) {
      // A drop-down opens its menu; a command runs.
      result = MAKELRESULT(position, item->items_.empty() ? MNC_EXECUTE : MNC_SELECT);
      return true;
    }
  }
  return false;
}

void MenuItem::HandleInitMenuPopup(HMENU menu) {
  MENUINFO mi{sizeof mi};
  mi.fMask = MIM_MENUDATA;
  if (!::GetMenuInfo(menu, &mi) || !mi.dwMenuData) return;
  auto* item = reinterpret_cast<MenuItem*>(mi.dwMenuData);
  if (item->opening_) return;
  item->opening_ = true;
  ScopeExit reset([item] { item->opening_ = false; });
  // A sub-menu's click handler runs as it opens; a popup menu's own event ran before it was shown.
  if (item->parent_ && item->onClick) item->onClick();
  item->BuildNative(false);
}

MainMenu::MainMenu() {
  root_.onChanged = [this] {
    if (updating_ > 0)
      rebuildPending_ = true;
    else
      Rebuild();
  };
}

MainMenu::~MainMenu() { Detach(); }

HMENU MainMenu::BuildBar() {
  root_.BuildNative(true);
  laidOutFont_ = MenuFontGeneration();  // the window is made with the bar and lays it out
  return root_.NativeMenu();
}

void MainMenu::AttachTo(HWND form) {
  form_ = form;
  if (std::find(AttachedBars().begin(), AttachedBars().end(), this) == AttachedBars().end())
    AttachedBars().push_back(this);
  if (root_.NativeMenu() && ::GetMenu(form_) == root_.NativeMenu()) return;
  Rebuild();
  ::SetMenu(form_, root_.NativeMenu());
}

void MainMenu::Detach() {
  std::erase(AttachedBars(), this);
  if (form_) ::SetMenu(form_, nullptr);
  form_ = nullptr;
}

void MainMenu::Rebuild() {
  // Laying a window's frame out again costs Wine several milliseconds. A hidden window lays its bar's entries out
  // when it first draws them, so its frame needs it only when the bar may change its height: a font other than the
  // one the frame was laid out with, or a bar that may not lie in one row, before or after.
  const bool keepFrame = form_ && !::IsWindowVisible(form_) && MenuFont() && laidOutFont_ == MenuFontGeneration() &&
                         ::GetMenu(form_) == root_.NativeMenu() && FrameHoldsOneRow();
  root_.BuildNative(true);
  if (!form_ || (keepFrame && LiesInOneRow())) return;
  ::DrawMenuBar(form_);
  laidOutFont_ = MenuFontGeneration();
}

bool MainMenu::FrameHoldsOneRow() const {
  // The frame's height less that of the same frame without a bar.
  RECT window{}, client{}, frame{};
  ::GetWindowRect(form_, &window);
  ::GetClientRect(form_, &client);
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(form_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(form_, GWL_EXSTYLE)));
  const int bar = (window.bottom - window.top - client.bottom) - (frame.bottom - frame.top);
  const int row = BarEntrySize(MenuFontContext().Get(), L"Ag").cy;
  return bar > 0 && bar < 2 * row;
}

bool MainMenu::LiesInOneRow() const {
  HMENU bar = root_.NativeMenu();
  if (!bar) return true;
  RECT client{};
  ::GetClientRect(form_, &client);
  const MenuFontContext context;
  int width = 0;
  bool measured = true;
  const int count = ::GetMenuItemCount(bar);
  for (int position = 0; position < count && measured; ++position) {
    MENUITEMINFOW info{sizeof info};
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    const MenuItem* item = ::GetMenuItemInfoW(bar, static_cast<UINT>(position), TRUE, &info)
                               ? MenuItem::FromItemData(info.dwItemData)
                               : nullptr;
    measured = item && (info.fType & MFT_OWNERDRAW);
    if (measured) width += BarEntrySize(context.Get(), item->Caption()).cx + ScaleByDpi(kBarEntrySpace);
  }
  return measured && width <= client.right;
}

void MainMenu::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0 && std::exchange(rebuildPending_, false)) Rebuild();
}

bool MainMenu::HandleCommand(UINT id) {
  MenuItem* item = root_.FindById(id);
  if (!item || item == &root_) return false;
  item->Click();
  return true;
}

PopupMenu::PopupMenu() = default;

void PopupMenu::Popup(int x, int y, HWND owner) {
  if (onPopup) onPopup();
  root_.BuildNative(false);
  // The owner must be the foreground window, or the menu does not close when the user clicks elsewhere.
  ::SetForegroundWindow(::GetAncestor(owner, GA_ROOT));
  UINT id = static_cast<UINT>(::TrackPopupMenuEx(root_.NativeMenu(), TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, owner,
                                                 nullptr));
  ::PostMessageW(owner, WM_NULL, 0, 0);
  if (id == 0) return;
  if (MenuItem* item = root_.FindById(id)) item->Click();
}

}  // namespace platform::win
