// Page controls.
#include "platform/win/PageControl.h"

#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/win/ImageList.h"
#include "platform/win/Menu.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

// TabSheet -------------------------------------------------------------------------------------------------

TabSheet::~TabSheet() = default;

HWND TabSheet::CreateSheet(PageControl* owner) {
  owner_ = owner;
  return CreateOwn(owner, WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, caption_, {0, 0, 10, 10});
}

void TabSheet::EnsureWindow() {
  if (!Handle() && owner_ && owner_->Handle()) CreateSheet(owner_);
}

void TabSheet::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (!owner_) return;
  int tab = owner_->TabIndexOf(this);
  if (tab < 0) return;
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = caption_.data();
  TabCtrl_SetItem(owner_->Handle(), tab, &item);
  // A shorter caption leaves the end of the longer one behind unless the strip is drawn anew.
  ::InvalidateRect(owner_->Handle(), nullptr, TRUE);
  owner_->Realign();  // a caption of another length may change the rows of tabs
}

void TabSheet::SetImageIndex(int index) {
  imageIndex_ = index;
  if (!owner_) return;
  int tab = owner_->TabIndexOf(this);
  if (tab < 0) return;
  TCITEMW item{};
  item.mask = TCIF_IMAGE;
  item.iImage = index;
  TabCtrl_SetItem(owner_->Handle(), tab, &item);
}

void TabSheet::SetTabVisible(bool visible) {
  if (tabVisible_ == visible) return;
  tabVisible_ = visible;
  if (!owner_) return;
  owner_->RebuildTabs();
  if (!visible && owner_->active_ == this) owner_->ActivateNeighbour(PageIndex());
}

int TabSheet::PageIndex() const { return owner_ ? owner_->IndexOf(this) : -1; }

void TabSheet::SetPageIndex(int index) {
  if (!owner_) return;
  auto& pages = owner_->pages_;
  int from = PageIndex();
  index = std::clamp(index, 0, static_cast<int>(pages.size()) - 1);
  if (from < 0 || from == index) return;
  auto moved = std::move(pages[static_cast<size_t>(from)]);
  pages.erase(pages.begin() + from);
  pages.insert(pages.begin() + index, std::move(moved));
  owner_->RebuildTabs();
}

// PageControl ----------------------------------------------------------------------------------------------

PageControl::~PageControl() {
  destroying_ = true;
  pages_.clear();  // the sheets' windows go while the control is still whole
  Destroy();
}

HWND PageControl::Create(const CreateArgs& args) {
  DWORD style = WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (args.multiLine ? TCS_MULTILINE : 0);
  HWND h = CreateControl(args.parent, WC_TABCONTROLW, style, WS_EX_CONTROLPARENT, L"", args.bounds.Scaled());
  // The control lays out, hit-tests and keys its tabs; the strip and the frame round the page are drawn here
  // (PaintTabs), flat, in the system's colours. Wine's theme draws each tab and the whole pane through
  // transparent bitmap copies that cost it milliseconds apiece, the pane in proportion to its area.
  ::SetWindowTheme(h, L" ", L" ");
  if (args.images) TabCtrl_SetImageList(h, args.images->Handle());
  SetAlign(args.align);
  return h;
}

TabSheet& PageControl::AddPage(std::unique_ptr<TabSheet> sheet, const std::wstring& caption, int imageIndex) {
  TabSheet& ref = *sheet;
  if (!caption.empty()) ref.caption_ = caption;
  if (imageIndex >= 0) ref.imageIndex_ = imageIndex;
  pages_.push_back(std::move(sheet));
  ref.owner_ = this;
  // The new page's tab goes after the others, which stay as they are: taking them all out and in again cost
  // the control a layout and a repaint of the strip for each.
  if (ref.tabVisible_ && Handle()) {
    InsertTab(TabIndexOf(&ref), ref);
    Realign();
  }
  if (!active_ && ref.tabVisible_) SetActivePage(&ref, false);
  return ref;
}

void PageControl::DeletePage(TabSheet* sheet) {
  int index = IndexOf(sheet);
  if (index < 0) return;
  bool wasActive = active_ == sheet;
  if (wasActive) active_ = nullptr;
  pages_.erase(pages_.begin() + index);  // frees the sheet and what it owns
  RebuildTabs();
  if (wasActive && !destroying_) ActivateNeighbour(index);
}

TabSheet* PageControl::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)].get() : nullptr;
}

int PageControl::IndexOf(const TabSheet* sheet) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].get() == sheet) return static_cast<int>(i);
  return -1;
}

int PageControl::TabIndexOf(const TabSheet* sheet) const {
  int tab = 0;
  for (auto& p : pages_) {
    if (!p->tabVisible_) continue;
    if (p.get() == sheet) return tab;
    ++tab;
  }
  return -1;
}

TabSheet* PageControl::SheetOfTab(int tab) const {
  if (tab < 0) return nullptr;
  for (auto& p : pages_) {
    if (!p->tabVisible_) continue;
    if (tab-- == 0) return p.get();
  }
  return nullptr;
}

void PageControl::InsertTab(int tab, TabSheet& sheet) {
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE;
  item.pszText = sheet.caption_.data();
  item.iImage = sheet.imageIndex_;
  TabCtrl_InsertItem(Handle(), tab, &item);
}

void PageControl::RebuildTabs() {
  if (!Handle()) return;
  TabCtrl_DeleteAllItems(Handle());
  int tab = 0;
  for (auto& p : pages_)
    if (p->tabVisible_) InsertTab(tab++, *p);
  TabCtrl_SetCurSel(Handle(), TabIndexOf(active_));
  Realign();
}

void PageControl::ShowActive() {
  if (updating_ > 0) {
    TabCtrl_SetCurSel(Handle(), TabIndexOf(active_));
    return;
  }
  // A hidden window keeps the keyboard focus that one of its children had: keys pressed afterwards would
  // act on a control of a page no one sees (Return clicking its button). The focus goes to the page shown.
  bool focusHidden = false;
  for (auto& p : pages_)
    if (p.get() != active_ && p->Visible()) {
      focusHidden = focusHidden || p->HasFocusWithin();
      p->SetVisible(false);
    }
  TabCtrl_SetCurSel(Handle(), TabIndexOf(active_));
  if (active_) {
    active_->EnsureWindow();
    Realign();
    ::ShowWindow(active_->Handle(), SW_SHOW);
    active_->Shown();
  }
  if (focusHidden) ::SetFocus(active_ ? active_->Handle() : Handle());
}

void PageControl::SetActivePage(TabSheet* sheet, bool notify) {
  if (sheet && sheet->owner_ != this) return;
  bool changed = active_ != sheet;
  active_ = sheet;
  ShowActive();
  if (changed && notify && onChange) onChange();
}

void PageControl::BeginUpdate() {
  ++updating_;
}

void PageControl::EndUpdate() {
  if (updating_ == 0 || --updating_ > 0) return;
  ShowActive();
}

void PageControl::ActivateNeighbour(int formerIndex) {
  // The next visible page after the old place, else the one before it.
  TabSheet* next = nullptr;
  for (int i = formerIndex; i < PageCount() && !next; ++i)
    if (pages_[static_cast<size_t>(i)]->tabVisible_ && pages_[static_cast<size_t>(i)].get() != active_)
      next = pages_[static_cast<size_t>(i)].get();
  for (int i = std::min(formerIndex, PageCount()) - 1; i >= 0 && !next; --i)
    if (pages_[static_cast<size_t>(i)]->tabVisible_) next = pages_[static_cast<size_t>(i)].get();
  SetActivePage(next, true);
}

TabSheet* PageControl::PageAt(POINT client) const {
  TCHITTESTINFO hit{};
  hit.pt = client;
  return SheetOfTab(TabCtrl_HitTest(Handle(), &hit));
}

void PageControl::AlignControls(RECT) {
  if (!Handle()) return;
  RECT r{};
  ::GetClientRect(Handle(), &r);
  TabCtrl_AdjustRect(Handle(), FALSE, &r);
  for (auto& p : pages_) {
    if (p.get() != active_ || !p->Handle()) continue;
    // A page in place and on top already is left alone: the control realigns on every change of its tabs,
    // and each move is a round trip to Wine's server.
    const LONG width = std::max(0L, r.right - r.left), height = std::max(0L, r.bottom - r.top);
    if (p->PlacedAt(r.left, r.top, width, height) && ::GetWindow(Handle(), GW_CHILD) == p->Handle()) continue;
    ::SetWindowPos(p->Handle(), HWND_TOP, r.left, r.top, width, height, SWP_NOACTIVATE);
  }
}

bool PageControl::OnNotify(NMHDR* header, LRESULT& result) {
  switch (header->code) {
    case TCN_SELCHANGING: {
      bool allow = true;
      if (onChanging) onChanging(allow);
      result = allow ? FALSE : TRUE;
      return true;
    }
    case TCN_SELCHANGE:
      SetActivePage(SheetOfTab(TabCtrl_GetCurSel(Handle())), true);
      return true;
  }
  return false;
}

void PageControl::PaintTabs(HDC dc) {
  RECT client{};
  ::GetClientRect(Handle(), &client);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF border = FlatLineColor(face);
  FillSolidRect(dc, client, face);  // the page, a child, is left out of the drawing
  const int count = TabCtrl_GetItemCount(Handle());
  const int selected = TabCtrl_GetCurSel(Handle());
  // The frame round the page starts below the last row of tabs, the one that holds the active tab.
  RECT frame = client;
  TabCtrl_AdjustRect(Handle(), FALSE, &frame);
  ::InflateRect(&frame, 1, 1);
  for (int i = 0; i < count; ++i) {
    RECT tab{};
    if (TabCtrl_GetItemRect(Handle(), i, &tab)) frame.top = std::max(frame.top, tab.bottom);
  }
  const int line = 1;
  FillSolidRect(dc, {frame.left, frame.top, frame.right, frame.top + line}, border);
  FillSolidRect(dc, {frame.left, frame.bottom - line, frame.right, frame.bottom}, border);
  FillSolidRect(dc, {frame.left, frame.top, frame.left + line, frame.bottom}, border);
  FillSolidRect(dc, {frame.right - line, frame.top, frame.right, frame.bottom}, border);

  HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(Handle(), WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  HIMAGELIST images = TabCtrl_GetImageList(Handle());
  int imageWidth = 0, imageHeight = 0;
  if (images) ImageList_GetIconSize(images, &imageWidth, &imageHeight);
  const int gap = ScaleByDpi(4);
  auto drawTab = [&](int i) {
    RECT r{};
    const TabSheet* sheet = SheetOfTab(i);
    if (!sheet || !TabCtrl_GetItemRect(Handle(), i, &r)) return;
    const bool active = i == selected;
    // The active tab stands out, joined to the page below it.
    if (active) r = {r.left - 2, r.top - 2, r.right + 2, frame.top + line};
    FillSolidRect(dc, r, border);
    const RECT inner{r.left + line, r.top + line, r.right - line, r.bottom};
    FillSolidRect(dc, inner, active ? ::GetSysColor(COLOR_WINDOW) : face);
    // The picture and the caption together, centred on what shows of the tab, as the control measured it.
    const RECT shown{inner.left, inner.top, inner.right, active ? frame.top : inner.bottom};
    const std::wstring& caption = sheet->Caption();
    SIZE text{};
    ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    const bool picture = images && sheet->ImageIndex() >= 0;
    const int width = (picture ? imageWidth + gap : 0) + static_cast<int>(text.cx);
    int x = shown.left + std::max<int>(0, (shown.right - shown.left - width) / 2);
    if (picture) {
      ImageList_Draw(images, sheet->ImageIndex(), dc, x, (shown.top + shown.bottom - imageHeight) / 2,
                     ILD_TRANSPARENT);
      x += imageWidth + gap;
    }
    RECT label{x, shown.top, shown.right, shown.bottom};
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &label,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (active && ::GetFocus() == Handle() &&
        !(::SendMessageW(Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)) {
      RECT focus = shown;
      ::InflateRect(&focus, -ScaleByDpi(2), -ScaleByDpi(2));
      ::DrawFocusRect(dc, &focus);
    }
  };
  for (int i = 0; i < count; ++i)
    if (i != selected) drawTab(i);
  if (selected >= 0) drawTab(selected);  // last, over its neighbours
  ::SelectObject(dc, oldFont);
}

LRESULT PageControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT painted = 0; PaintItself(Handle(), msg, wp, [this](HDC dc) { PaintTabs(dc); }, painted)) return painted;
  if ((msg == WM_SIZE && wp != SIZE_MINIMIZED) || msg == WM_SETFONT) {
    // The control lays its tabs out in rows for the new width or font first; the page then goes below the
    // last row.
    const LRESULT r = Default(msg, wp, lp);
    Realign();
    return r;
  }
  if (msg == WM_CONTEXTMENU && reinterpret_cast<HWND>(wp) != Handle()) {
    // A child without a menu of its own passes the request up; the tabs' menu is for the tabs only.
    return 0;
  }
  if (msg == WM_CONTEXTMENU && GetPopupMenu()) {
    POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    POINT client = screen;
    ::ScreenToClient(Handle(), &client);
    if (screen.x != -1) {
      TabSheet* clicked = PageAt(client);
      if (!clicked) return 0;
      // The tabs' menu acts on the active tab: the tab clicked becomes it first, as a left click would make it.
      if (clicked != active_) {
        bool allow = true;
        if (onChanging) onChanging(allow);
        if (!allow) return 0;
        SetActivePage(clicked, true);
      }
    }
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
