// Menus built from item trees.
#include "platform/win/Menu.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "platform/win/ImageList.h"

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

}  // namespace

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
      if (child->action_ && !child->action_->GetShortCut().Empty())
        text += L"\t" + child->action_->GetShortCut().Text();
      texts.push_back(std::move(text));
      mii.fMask |= MIIM_STRING | MIIM_STATE;
      mii.dwTypeData = texts.back().data();
      mii.fState = (child->Enabled() ? MFS_ENABLED : MFS_DISABLED) | (child->Checked() ? MFS_CHECKED : 0);
      if (!child->items_.empty()) {
        child->BuildNative(false);
        mii.fMask |= MIIM_SUBMENU;
        mii.hSubMenu = child->menu_.Get();
      }
      if (!menuBar && child->ItemImages() && child->ImageIndex() >= 0) {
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

bool MenuItem::HandleMeasureItem(MEASUREITEMSTRUCT& measure) {
  if (measure.CtlType != ODT_MENU || !FromItemData(measure.itemData)) return false;
  // The picture and a gap before the caption.
  measure.itemWidth = static_cast<UINT>(ImageList::MenuImageSize() + 4 * ::GetSystemMetrics(SM_CXEDGE));
  measure.itemHeight = static_cast<UINT>(ImageList::MenuImageSize());
  return true;
}

bool MenuItem::HandleDrawItem(const DRAWITEMSTRUCT& draw) {
  if (draw.CtlType != ODT_MENU) return false;
  MenuItem* item = FromItemData(draw.itemData);
  if (!item) return false;
  ImageList* images = item->ItemImages();
  if (!images) return true;
  const int size = ImageList::MenuImageSize();
  const RECT& r = draw.rcItem;
  const int x = r.left + ::GetSystemMetrics(SM_CXEDGE);
  const int y = r.top + std::max(0, static_cast<int>(r.bottom - r.top) - size) / 2;
  images->DrawMenuImage(draw.hDC, item->ImageIndex(), x, y, !item->Enabled());
  return true;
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
  root_.onChanged = [this] { Rebuild(); };
}

void MainMenu::AttachTo(HWND form) {
  form_ = form;
  Rebuild();
  ::SetMenu(form_, root_.NativeMenu());
}

void MainMenu::Detach() {
  if (form_) ::SetMenu(form_, nullptr);
  form_ = nullptr;
}

void MainMenu::Rebuild() {
  root_.BuildNative(true);
  if (form_) ::DrawMenuBar(form_);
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
