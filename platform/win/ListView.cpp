// Report-style list views with program-owned rows and groups.
#include "platform/win/ListView.h"

#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/win/DragDrop.h"
#include "platform/win/FontFallback.h"
#include "platform/win/Handles.h"
#include "platform/win/ImageList.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

namespace {
constexpr UINT kSyncMessage = WM_APP + 7;
// The control draws at most this many characters of a cell (its display buffer holds 260): a longer text (the
// data of a large binary value) is sized by what shows, not by the megabytes that never do.
constexpr size_t kShownTextLength = 259;

std::wstring_view ShownPart(const std::wstring& text) {
  return std::wstring_view(text).substr(0, kShownTextLength);
}

void CopyText(const std::wstring& text, wchar_t* buffer, int size) {
  if (!buffer || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = L'\0';
  // A cell is one line: tabs and line breaks (a multi-string's lines, a string's line breaks), which the control
  // would draw as boxes, show as spaces. The row keeps its text as it is.
  for (size_t i = 0; i < n; ++i)
    if (buffer[i] < L' ') buffer[i] = L' ';
}
// The widths of texts in a device context's font: the advance widths of its characters, asked of the system once
// per block of 256 characters and summed per text, so that a long list costs no system call per row. A text with
// surrogates, whose halves have no widths of their own, is measured whole, as is one whose block the system gave
// no widths for. A text with characters the font lacks is measured as it is drawn, with its runs in the fallback
// fonts: which characters those are is asked once per block as well.
class TextWidths {
 public:
  TextWidths(HDC dc, HFONT font) : dc_(dc), font_(font) {}
  int Of(std::wstring_view text) {
    int width = 0;
    for (wchar_t c : text) {
      if (c >= 0xD800 && c <= 0xDFFF) return Whole(text);
      auto& widths = blocks_[static_cast<unsigned>(c) >> 8];
      if (!widths) widths = Block(static_cast<unsigned>(c) & ~0xFFu);
      const int advance = (*widths)[static_cast<unsigned>(c) & 0xFF];
      if (advance == kMissing) return TextWidthWithFallback(dc_, font_, text);
      if (advance < 0) return Whole(text);
      width += advance;
    }
    return width;
  }

 private:
  static constexpr int kUnknown = -1, kMissing = -2;
  using Widths = std::array<int, 256>;

  std::unique_ptr<Widths> Block(UINT first) const {
    auto widths = std::make_unique<Widths>();
    if (!::GetCharWidth32W(dc_, first, first | 0xFF, widths->data())) widths->fill(kUnknown);
    std::array<wchar_t, 256> chars{};
    for (UINT i = 0; i < chars.size(); ++i) chars[i] = static_cast<wchar_t>(first + i);
    std::array<WORD, 256> glyphs{};
    if (first >= 0x200 &&
        ::GetGlyphIndicesW(dc_, chars.data(), static_cast<int>(chars.size()), glyphs.data(),
                           GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
      for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i] == 0xFFFF) (*widths)[i] = kMissing;
    }
    return widths;
  }
  int Whole(std::wstring_view text) const {
    SIZE size{};
    return ::GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size) ? static_cast<int>(size.cx)
                                                                                          : 0;
  }
  HDC dc_;
  HFONT font_;
  std::array<std::unique_ptr<Widths>, 256> blocks_;
};

// Column headers drawn flat, as the light theme shows them: captions on the window colour with a thin line at
// the end of each column. Wine's theme draws each header item through transparent bitmap copies that cost it
// a millisecond and more apiece, on every paint of every list.
std::unordered_map<HWND, WNDPROC>& HeaderProcedures() {
  static std::unordered_map<HWND, WNDPROC> procedures;  // the UI thread's only
  return procedures;
}

void PaintHeader(HWND header, HDC dc) {
  RECT client{};
  ::GetClientRect(header, &client);
  const COLORREF background = ::GetSysColor(COLOR_WINDOW);
  const COLORREF line = FlatLineColor(background);
  FillSolidRect(dc, client, background);
  HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(header, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  const int margin = 3 * ::GetSystemMetrics(SM_CXEDGE);  // the control's own margin round a caption
  for (int i = 0, n = Header_GetItemCount(header); i < n; ++i) {
    RECT r{};
    if (!Header_GetItemRect(header, i, &r) || r.right <= r.left) continue;
    wchar_t caption[256]{};
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.pszText = caption;
    item.cchTextMax = 256;
    Header_GetItem(header, i, &item);
    FillSolidRect(dc, {r.right - 1, r.top, r.right, r.bottom}, line);
    RECT text{r.left + margin, r.top, r.right - 1 - margin, r.bottom};
    const UINT align = (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                       : (item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                     : DT_LEFT;
    ::DrawTextW(dc, caption, -1, &text, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  ::SelectObject(dc, oldFont);
}

LRESULT CALLBACK FlatHeaderProc(HWND header, UINT msg, WPARAM wp, LPARAM lp) {
  auto& procedures = HeaderProcedures();
  const auto found = procedures.find(header);
  if (found == procedures.end()) return ::DefWindowProcW(header, msg, wp, lp);
  const WNDPROC previous = found->second;
  if (LRESULT painted = 0; PaintItself(header, msg, wp, [header](HDC dc) { PaintHeader(header, dc); }, painted))
    return painted;
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrW(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    procedures.erase(found);
  }
  return ::CallWindowProcW(previous, header, msg, wp, lp);
}

void DrawHeaderFlat(HWND header) {
  if (!header || HeaderProcedures().count(header)) return;
  ::SetWindowTheme(header, L" ", L" ");  // its own measures, not the theme's, as nothing of the theme is drawn
  HeaderProcedures()[header] = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FlatHeaderProc)));
}

}  // namespace

// ListItem ------------------------------------------------------------------------------------------------

std::wstring ListItem::ColumnText(int column) const {
  if (column == 0) return caption;
  size_t i = static_cast<size_t>(column - 1);
  return i < subItems.size() ? subItems[i] : std::wstring();
}

int ListItem::Index() const {
  if (!owner_) return -1;
  owner_->ReindexRows();
  return index_;
}

bool ListItem::Selected() const {
  if (!owner_ || !owner_->Handle()) return false;
  int i = owner_->DisplayIndexOf(this);
  return i >= 0 && (ListView_GetItemState(owner_->Handle(), i, LVIS_SELECTED) & LVIS_SELECTED);
}

void ListItem::SetSelected(bool selected) {
  if (!owner_ || !owner_->Handle()) return;
  int i = owner_->DisplayIndexOf(this);
  if (i >= 0) ListView_SetItemState(owner_->Handle(), i, selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

bool ListItem::Focused() const {
  if (!owner_ || !owner_->Handle()) return false;
  int i = owner_->DisplayIndexOf(this);
  return i >= 0 && (ListView_GetItemState(owner_->Handle(), i, LVIS_FOCUSED) & LVIS_FOCUSED);
}

void ListItem::SetFocused(bool focused) {
  if (!owner_ || !owner_->Handle()) return;
  int i = owner_->DisplayIndexOf(this);
  if (i >= 0) ListView_SetItemState(owner_->Handle(), i, focused ? LVIS_FOCUSED : 0, LVIS_FOCUSED);
}

void ListItem::MakeVisible() {
  if (owner_) owner_->MakeVisible(this);
}

void ListItem::Update() {
  if (!owner_ || !owner_->Handle()) return;
  int i = owner_->DisplayIndexOf(this);
  if (i < 0) return;
  owner_->RowsChanging();
  ListView_RedrawItems(owner_->Handle(), i, i);
}

// ListView ------------------------------------------------------------------------------------------------

ListView::ListView() {
  groupMessageSender = [](HWND h, UINT m, WPARAM w, LPARAM l) { return ::SendMessageW(h, m, w, l); };
}

ListView::~ListView() {
  // The window goes first: its last notifications must not meet rows that are already gone.
  Destroy();
}

HWND ListView::Create(const CreateArgs& args) {
  columns_ = args.columns;
  readOnly_ = args.readOnly;
  rowSelect_ = args.rowSelect;
  virtual_ = args.virtualRows;
  subItemImages_ = args.virtualRows && args.subItemImages;
  // A virtual list cannot put its rows into the control's groups: it always shows header rows.
  if (virtual_) native_ = Native::No;
  // Made hidden and shown once its columns are in: a list shown lays out its header again for each of them.
  DWORD style = WS_TABSTOP | LVS_REPORT | LVS_SHAREIMAGELISTS | (virtual_ ? LVS_OWNERDATA : 0) |
                (args.multiSelect ? 0 : LVS_SINGLESEL) | (args.showSelectionAlways ? LVS_SHOWSELALWAYS : 0) |
                (args.readOnly ? 0 : LVS_EDITLABELS) | (args.showHeader ? 0 : LVS_NOCOLUMNHEADER);
  HWND h = CreateControl(args.parent, WC_LISTVIEWW, style, args.border ? WS_EX_CLIENTEDGE : 0, L"",
                         args.bounds.Scaled());
  if (!h) return nullptr;
  // Each column put in, and every style or image list set, makes the control lay out its header anew, moving
  // the header window several times (a round trip to Wine's server each): with drawing held, it lays itself
  // out once, when all is in.
  ::SendMessageW(h, WM_SETREDRAW, FALSE, 0);
  sizingColumns_ = true;
  ::SetWindowTheme(h, L"Explorer", nullptr);
  DWORD ex = LVS_EX_LABELTIP | (args.rowSelect ? LVS_EX_FULLROWSELECT : 0) |
             (args.virtualRows && args.subItemImages ? LVS_EX_SUBITEMIMAGES : 0);
  ListView_SetExtendedListViewStyleEx(h, ex, ex);
  if (args.smallImages) ListView_SetImageList(h, args.smallImages->Handle(), LVSIL_SMALL);
  for (size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = c.rightAlign && i > 0 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    col.cx = ScaleByDpi(std::max(c.width, c.minWidth));
    col.pszText = const_cast<wchar_t*>(c.caption.c_str());
    col.iSubItem = static_cast<int>(i);
    ListView_InsertColumn(h, static_cast<int>(i), &col);
  }
  // Wine's list makes its header only when the first column goes in.
  DrawHeaderFlat(ListView_GetHeader(h));
  ::ShowWindow(h, SW_SHOWNA);
  SetAlign(args.align);
  sizingColumns_ = false;
  ::SendMessageW(h, WM_SETREDRAW, TRUE, 0);
  return h;
}

LRESULT ListView::SendGroupMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // A virtual list's control never hears of groups: in group view it would hide every row, as none is in one.
  if (virtual_) return 0;
  return groupMessageSender(Handle(), msg, wp, lp);
}

// Rows -----------------------------------------------------------------------------------------------------

ListItem& ListView::Add(std::unique_ptr<ListItem> item) { return Insert(Count(), std::move(item)); }

ListItem& ListView::AddItem(const std::wstring& caption, std::vector<std::wstring> subItems, int imageIndex) {
  auto item = std::make_unique<ListItem>(caption);
  item->subItems = std::move(subItems);
  item->imageIndex = imageIndex;
  return Add(std::move(item));
}

ListItem& ListView::Insert(int index, std::unique_ptr<ListItem> item) {
  index = std::clamp(index, 0, Count());
  item->owner_ = this;
  ListItem& ref = *item;
  bool append = index == Count();
  rows_.insert(rows_.begin() + index, std::move(item));
  // An appended row knows its places at once, so that filling a list never recounts it row by row.
  if (append)
    ref.index_ = index;
  else
    rowIndexDirty_ = true;
  if (!Handle()) return ref;
  RowsChanging();
  // A row appended to a virtual list in group view is in no group yet, and rows of no group are shown last: it
  // goes to the end as well.
  if ((!Emulating() || virtual_) && append && !dirty_) {
    // The common case, a list filled from the top: straight into the control.
    Entry e{&ref, ref.groupId_, false};
    if (virtual_) {
      display_.push_back(e);
      SetControlCount();
    } else {
      InsertControlRow(static_cast<int>(display_.size()), e);
      display_.push_back(e);
    }
    ref.displayIndex_ = static_cast<int>(display_.size()) - 1;
  } else {
    MarkDirty();
  }
  return ref;
}

void ListView::Delete(ListItem* item) {
  if (!item || item->owner_ != this) return;
  Sync();
  int d = DisplayIndexOf(item);
  if (d >= 0 && Handle()) {
    RowsChanging();
    ++muted_;
    ListView_DeleteItem(Handle(), d);
    --muted_;
    display_.erase(display_.begin() + d);
    displayIndexDirty_ = true;
    measuredEntries_ = 0;
  }
  reportedSelected_.erase(item);
  auto it = std::find_if(rows_.begin(), rows_.end(), [item](const auto& p) { return p.get() == item; });
  if (it != rows_.end()) rows_.erase(it);
  rowIndexDirty_ = true;
  // A group that lost its last row loses its header row as well.
  if (Emulating()) MarkDirty();
}

void ListView::Clear() {
  if (Handle()) {
    RowsChanging();
    ++muted_;
    ListView_DeleteAllItems(Handle());
    --muted_;
  }
  display_.clear();
  rows_.clear();
  reportedSelected_.clear();
  measuredEntries_ = 0;
  dirty_ = countPending_ = false;
  displayIndexDirty_ = rowIndexDirty_ = true;
}

ListItem* ListView::Item(int index) const {
  return index >= 0 && index < Count() ? rows_[static_cast<size_t>(index)].get() : nullptr;
}

void ListView::DoubleBufferFromNowOn() const {
  if (doubleBuffered_ || !Handle()) return;
  doubleBuffered_ = true;
  ListView_SetExtendedListViewStyleEx(Handle(), LVS_EX_DOUBLEBUFFER, LVS_EX_DOUBLEBUFFER);
}

void ListView::RowsChanging() const {
  if (painted_) DoubleBufferFromNowOn();
}

void ListView::BeginUpdate() {
  if (updateCount_++ == 0 && Handle()) ::SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
}

void ListView::EndUpdate() {
  if (updateCount_ == 0 || --updateCount_ > 0) return;
  if (!Handle()) return;
  RowsChanging();
  Sync();
  ApplyControlCount();
  AutoSizeColumns();
  ::SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(Handle(), nullptr, TRUE);
  if (!::IsWindowVisible(Handle())) LayOutRowsWhileHidden();
}

void ListView::LayOutRowsWhileHidden() const {
  // Wine's list measures its rows and sets its scroll bars up only when it first paints. A list filled while
  // hidden (as the permissions are at start-up) would then draw its scroll bars three times as its window first
  // appears, each time the theme's arrows, which cost Wine several milliseconds apiece: printed once now, it has
  // them in place before the window shows, and draws them once. It prints into a memory context clipped to
  // nothing: no row is drawn, nor asked for its texts.
  if (Count() == 0) return;
  HDC memory = ::CreateCompatibleDC(nullptr);
  if (!memory) return;
  ::IntersectClipRect(memory, 0, 0, 0, 0);
  ::SendMessageW(Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
  ::DeleteDC(memory);
}

void ListView::MarkDirty() {
  dirty_ = true;
  if (updateCount_ == 0 && !syncPosted_ && Handle()) syncPosted_ = ::PostMessageW(Handle(), kSyncMessage, 0, 0) != 0;
}

void ListView::Sync() const {
  if (dirty_)
    const_cast<ListView*>(this)->Rebuild();
  else
    ApplyControlCount();
}

void ListView::SetControlCount() {
  countPending_ = true;
  if (updateCount_ == 0) ApplyControlCount();
}

void ListView::ApplyControlCount() const {
  if (!countPending_ || !Handle()) return;
  countPending_ = false;
  RowsChanging();
  // Rows appended at the end: the rows shown keep their place, states and scroll position.
  ListView_SetItemCountEx(Handle(), static_cast<int>(display_.size()), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

std::vector<ListView::Entry> ListView::BuildEntries() const {
  std::vector<Entry> entries;
  entries.reserve(rows_.size() + (Emulating() ? groups_.size() * 2 : 0));
  if (!Emulating()) {
    for (auto& r : rows_) entries.push_back({r.get(), r->groupId_, false});
    return entries;
  }
  std::unordered_map<int, std::vector<ListItem*>> members;
  std::vector<ListItem*> loose;
  for (auto& r : rows_) {
    if (FindGroup(r->groupId_))
      members[r->groupId_].push_back(r.get());
    else
      loose.push_back(r.get());
  }
  for (const Group& g : groups_) {
    auto found = members.find(g.id);
    if (found == members.end() || found->second.empty()) continue;  // an empty group is not shown
    entries.push_back({nullptr, g.id, false});
    for (ListItem* r : found->second) entries.push_back({r, g.id, false});
    if (!g.footer.empty()) entries.push_back({nullptr, g.id, true});
  }
  for (ListItem* r : loose) entries.push_back({r, r->groupId_, false});
  return entries;
}

void ListView::InsertControlRow(int displayIndex, const Entry& entry) {
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  it.iItem = displayIndex;
  it.pszText = LPSTR_TEXTCALLBACKW;
  it.iImage = entry.item ? I_IMAGECALLBACK : I_IMAGENONE;
  it.lParam = reinterpret_cast<LPARAM>(entry.item);
  if (native_ == Native::Yes && entry.item) {
    it.mask |= LVIF_GROUPID;
    it.iGroupId = entry.item->groupId_ >= 0 ? entry.item->groupId_ : I_GROUPIDNONE;
  }
  ListView_InsertItem(Handle(), &it);
}

void ListView::Rebuild() {
  dirty_ = false;
  if (!Handle()) return;
  ++muted_;
  ScopeExit unmute([this] { --muted_; });
  std::vector<ListItem*> selected;
  for (int i = -1; (i = ListView_GetNextItem(Handle(), i, LVNI_SELECTED)) >= 0;)
    if (static_cast<size_t>(i) < display_.size() && display_[static_cast<size_t>(i)].item)
      selected.push_back(display_[static_cast<size_t>(i)].item);
  ListItem* focused = nullptr;
  int f = ListView_GetNextItem(Handle(), -1, LVNI_FOCUSED);
  if (f >= 0 && static_cast<size_t>(f) < display_.size()) focused = display_[static_cast<size_t>(f)].item;
  int top = ListView_GetTopIndex(Handle());

  RowsChanging();
  bool redraw = updateCount_ == 0;
  if (redraw) ::SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(Handle());
  display_ = BuildEntries();
  measuredEntries_ = 0;
  countPending_ = false;
  if (virtual_) {
    ListView_SetItemCountEx(Handle(), static_cast<int>(display_.size()), 0);
  } else {
    ListView_SetItemCount(Handle(), static_cast<int>(display_.size()));
    for (size_t i = 0; i < display_.size(); ++i) InsertControlRow(static_cast<int>(i), display_[i]);
  }
  displayIndexDirty_ = true;
  for (ListItem* s : selected) s->SetSelected(true);
  if (focused) focused->SetFocused(true);
  if (top > 0 && !display_.empty())
    ListView_EnsureVisible(Handle(), std::min<int>(top, static_cast<int>(display_.size()) - 1), FALSE);
  if (redraw) {
    ::SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(Handle(), nullptr, TRUE);
  }
}

int ListView::DisplayIndexOf(const ListItem* item) const {
  Sync();
  if (displayIndexDirty_) {
    for (auto& r : rows_) r->displayIndex_ = -1;
    for (size_t i = 0; i < display_.size(); ++i)
      if (display_[i].item) display_[i].item->displayIndex_ = static_cast<int>(i);
    displayIndexDirty_ = false;
  }
  return item ? item->displayIndex_ : -1;
}

void ListView::ReindexRows() const {
  if (!rowIndexDirty_) return;
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->index_ = static_cast<int>(i);
  rowIndexDirty_ = false;
}

// Selection ------------------------------------------------------------------------------------------------

ListItem* ListView::Selected() const {
  if (!Handle()) return nullptr;
  Sync();
  for (int i = -1; (i = ListView_GetNextItem(Handle(), i, LVNI_SELECTED)) >= 0;)
    if (static_cast<size_t>(i) < display_.size() && display_[static_cast<size_t>(i)].item)
      return display_[static_cast<size_t>(i)].item;
  return nullptr;
}

std::vector<ListItem*> ListView::SelectedItems() const {
  std::vector<ListItem*> r;
  if (!Handle()) return r;
  Sync();
  for (int i = -1; (i = ListView_GetNextItem(Handle(), i, LVNI_SELECTED)) >= 0;)
    if (static_cast<size_t>(i) < display_.size() && display_[static_cast<size_t>(i)].item)
      r.push_back(display_[static_cast<size_t>(i)].item);
  return r;
}

int ListView::SelectedCount() const { return static_cast<int>(SelectedItems().size()); }

void ListView::ClearSelection() {
  for (ListItem* s : SelectedItems()) s->SetSelected(false);
}

void ListView::SelectItem(ListItem* item, bool focus) {
  ClearSelection();
  if (!item || item->owner_ != this) return;
  int i = DisplayIndexOf(item);
  if (i < 0) return;
  UINT state = LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0);
  ListView_SetItemState(Handle(), i, state, state);
  ListView_SetSelectionMark(Handle(), i);
  ListView_EnsureVisible(Handle(), i, FALSE);
}

ListItem* ListView::FocusedItem() const {
  if (!Handle()) return nullptr;
  Sync();
  int i = ListView_GetNextItem(Handle(), -1, LVNI_FOCUSED);
  return i >= 0 && static_cast<size_t>(i) < display_.size() ? display_[static_cast<size_t>(i)].item : nullptr;
}

void ListView::MakeVisible(ListItem* item) {
  int i = DisplayIndexOf(item);
  if (i >= 0) ListView_EnsureVisible(Handle(), i, FALSE);
}

void ListView::ScrollToFirstColumn() {
  if (!Handle()) return;
  const int x = ::GetScrollPos(Handle(), SB_HORZ);
  if (x > 0) ListView_Scroll(Handle(), -x, 0);
}

ListItem* ListView::ItemAt(POINT client) const {
  if (!Handle()) return nullptr;
  Sync();
  LVHITTESTINFO hit{};
  hit.pt = client;
  int i = ListView_SubItemHitTest(Handle(), &hit);
  if (i < 0 || static_cast<size_t>(i) >= display_.size()) return nullptr;
  return display_[static_cast<size_t>(i)].item;
}

// Columns and sorting --------------------------------------------------------------------------------------

void ListView::SetColumnWidth(int column, int width) { ListView_SetColumnWidth(Handle(), column, width); }
int ListView::ColumnWidth(int column) const { return ListView_GetColumnWidth(Handle(), column); }

void ListView::MeasureAutoSizedColumns() {
  if (measuredEntries_ > display_.size() || measuredWidest_.size() != columns_.size()) measuredEntries_ = 0;
  if (measuredEntries_ == 0) measuredWidest_.assign(columns_.size(), 0);
  const bool headers = measuredEntries_ == 0 || measuredHeaders_.size() != columns_.size();
  if (measuredEntries_ == display_.size() && !headers) return;
  // One device context and font for every text, where the control's own sizing takes one per row.
  HDC dc = ::GetDC(Handle());
  if (!dc) return;
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(Handle(), WM_GETFONT, 0, 0));
  HGDIOBJ old = ::SelectObject(dc, font);
  if (headers) {
    // The captions are measured again only with every row.
    measuredHeaders_.assign(columns_.size(), 0);
    for (size_t column = 0; column < columns_.size(); ++column) {
      const std::wstring& caption = columns_[column].caption;
      SIZE size{};
      if (!caption.empty() && ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size))
        measuredHeaders_[column] = static_cast<int>(size.cx);
    }
  }
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  // A character drawn from a fallback face (Japanese is an em wide) may be wider than any of the font's own, but
  // not wider than the line is high.
  const long long widestCharacter = std::max(metrics.tmMaxCharWidth, metrics.tmHeight);
  TextWidths widths(dc, font);
  for (size_t column = 0; column < columns_.size(); ++column) {
    if (!columns_[column].autoSize) continue;
    int& widest = measuredWidest_[column];
    std::wstring copy;
    for (size_t i = measuredEntries_; i < display_.size(); ++i) {
      if (!display_[i].item) continue;  // header rows span the list
      const std::wstring* text = display_[i].item->KeptColumnText(static_cast<int>(column));
      if (!text) {
        copy = display_[i].item->ColumnText(static_cast<int>(column));
        text = &copy;
      }
      const std::wstring_view shown = ShownPart(*text);
      // A text too short to be wider than the widest so far, even in its widest letters, needs no measuring.
      if (static_cast<long long>(shown.size()) * widestCharacter <= widest) continue;
      widest = std::max(widest, widths.Of(shown));
    }
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(Handle(), dc);
  measuredEntries_ = display_.size();
}

int ListView::ContentWidth(int column) const {
  const size_t at = static_cast<size_t>(column);
  return WidthForText(column, at < measuredWidest_.size() ? measuredWidest_[at] : 0);
}

int ListView::WidthForText(int column, int textWidth) const {
  const size_t at = static_cast<size_t>(column);
  int header = 0;
  if (at < measuredHeaders_.size()) {
    header = measuredHeaders_[at];  // measured with the rows
  } else if (HDC dc = ::GetDC(Handle())) {
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(Handle(), WM_GETFONT, 0, 0)));
    const std::wstring& caption = columns_[at].caption;
    SIZE size{};
    if (!caption.empty() && ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size))
      header = static_cast<int>(size.cx);
    ::SelectObject(dc, old);
    ::ReleaseDC(Handle(), dc);
  }
  // The margins the control gives a label and a header text; the first column shows the row images too, and
  // with images in every column each column keeps their room.
  int widest = textWidth + ScaleByDpi(12);
  if (column == 0 || subItemImages_) {
    int cx = 0, cy = 0;
    if (HIMAGELIST images = ListView_GetImageList(Handle(), LVSIL_SMALL); images && ImageList_GetIconSize(images, &cx, &cy))
      widest += cx + ScaleByDpi(4);
  }
  return std::max(widest, header + ScaleByDpi(22));
}

void ListView::FitColumnToText(int column, const std::wstring& text) {
  if (!Handle() || column < 0 || column >= ColumnCount()) return;
  HDC dc = ::GetDC(Handle());
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(Handle(), WM_GETFONT, 0, 0));
  HGDIOBJ old = ::SelectObject(dc, font);
  const int textWidth = TextWidths(dc, font).Of(ShownPart(text));
  ::SelectObject(dc, old);
  ::ReleaseDC(Handle(), dc);
  const int width = WidthForText(column, textWidth);
  if (ColumnWidth(column) < width) SetColumnWidth(column, width);
}

void ListView::FitLastColumn() {
  if (!Handle() || columns_.empty() || !columns_.back().autoSize) return;
  const int last = ColumnCount() - 1;
  if (!virtual_) {
    // The control's own sizing of a last column takes what is left of the list's width.
    sizingColumns_ = true;
    ListView_SetColumnWidth(Handle(), last, LVSCW_AUTOSIZE_USEHEADER);
    sizingColumns_ = false;
    return;
  }
  RECT client{};
  ::GetClientRect(Handle(), &client);
  int left = 0;
  for (int c = 0; c < last; ++c) left += ColumnWidth(c);
  const int width = std::max<int>({ContentWidth(last), client.right - left, ScaleByDpi(columns_.back().minWidth)});
  sizingColumns_ = true;
  if (width != ColumnWidth(last)) ListView_SetColumnWidth(Handle(), last, width);
  sizingColumns_ = false;
}

void ListView::AutoSizeColumns() {
  if (!Handle()) return;
  sizingColumns_ = true;
  ScopeExit done([this] { sizingColumns_ = false; });
  if (virtual_) MeasureAutoSizedColumns();
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].autoSize) continue;
    if (virtual_) {
      // Sized from the rows' own texts; the last column takes what is left of the list's width.
      int width = ContentWidth(static_cast<int>(i));
      if (i + 1 == columns_.size()) {
        RECT client{};
        ::GetClientRect(Handle(), &client);
        int left = 0;
        for (size_t c = 0; c < i; ++c) left += ColumnWidth(static_cast<int>(c));
        width = std::max<int>(width, client.right - left);
      }
      // Setting a width costs the control a new layout of the column: only a width that changes is set.
      if (width != ColumnWidth(static_cast<int>(i))) ListView_SetColumnWidth(Handle(), static_cast<int>(i), width);
    } else {
      ListView_SetColumnWidth(Handle(), static_cast<int>(i), LVSCW_AUTOSIZE_USEHEADER);
      WidenForFallbackTexts(static_cast<int>(i));
    }
    int minWidth = ScaleByDpi(columns_[i].minWidth);
    if (ColumnWidth(static_cast<int>(i)) < minWidth) ListView_SetColumnWidth(Handle(), static_cast<int>(i), minWidth);
  }
}

void ListView::WidenForFallbackTexts(int column) {
  // The control measures every text in its own font, also one it does not draw in that font.
  HDC dc = ::GetDC(Handle());
  if (!dc) return;
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(Handle(), WM_GETFONT, 0, 0));
  int widest = 0;
  for (const auto& row : rows_) {
    const std::wstring text = row->ColumnText(column);
    const std::wstring_view shown = ShownPart(text);
    if (NeedsFallback(dc, font, shown)) widest = std::max(widest, TextWidthWithFallback(dc, font, shown));
  }
  ::ReleaseDC(Handle(), dc);
  if (widest == 0) return;
  const int width = WidthForText(column, widest);
  if (ColumnWidth(column) < width) ListView_SetColumnWidth(Handle(), column, width);
}

void ListView::Sort(const std::function<bool(const ListItem&, const ListItem&)>& less) {
  std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) { return less(*a, *b); });
  rowIndexDirty_ = true;
  measuredEntries_ = 0;
  dirty_ = true;
  if (updateCount_ == 0) Sync();
}

void ListView::EditCaption(ListItem* item) {
  int i = DisplayIndexOf(item);
  if (i < 0 || readOnly_) return;
  ::SetFocus(Handle());
  ListView_EditLabel(Handle(), i);
}

// Groups ---------------------------------------------------------------------------------------------------

const ListView::Group* ListView::FindGroup(int id) const {
  auto found = groupIndex_.find(id);
  return found == groupIndex_.end() ? nullptr : &groups_[found->second];
}

bool ListView::HasGroup(int id) const { return FindGroup(id) != nullptr; }

void ListView::InsertGroup(int id, const std::wstring& header, const std::wstring& footer) {
  InsertGroupAt(id, id, header, footer);
}

void ListView::AppendGroup(int id, const std::wstring& header, const std::wstring& footer) {
  InsertGroupAt(-1, id, header, footer);
}

void ListView::RemoveAllGroups() {
  if (Handle()) SendGroupMessage(LVM_REMOVEALLGROUPS, 0, 0);
  groups_.clear();
  groupIndex_.clear();
  if (Emulating()) MarkDirty();
}

void ListView::InsertGroupAt(int index, int id, const std::wstring& header, const std::wstring& footer) {
  if (!Handle() || HasGroup(id)) return;
  LVGROUP g{};
  g.cbSize = sizeof g;
  g.mask = LVGF_HEADER | LVGF_STATE | LVGF_GROUPID;
  g.pszHeader = const_cast<wchar_t*>(header.c_str());
  g.cchHeader = 0;
  if (!footer.empty()) {
    g.mask |= LVGF_FOOTER;
    g.pszFooter = const_cast<wchar_t*>(footer.c_str());
  }
  g.iGroupId = id;
  g.stateMask = 0;
  g.state = LVGS_COLLAPSIBLE;
  LRESULT r = SendGroupMessage(LVM_INSERTGROUP, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&g));
  if (native_ == Native::Unknown) {
    // A control without groups may still answer the insertion (Wine answers 0); only a group that the
    // control then reports as present counts.
    bool has = r != -1 && SendGroupMessage(LVM_HASGROUP, static_cast<WPARAM>(id), 0) != 0;
    native_ = has ? Native::Yes : Native::No;
  }
  size_t position = index < 0 ? groups_.size() : std::min(static_cast<size_t>(index), groups_.size());
  groups_.insert(groups_.begin() + static_cast<std::ptrdiff_t>(position), Group{id, header, footer});
  if (position + 1 == groups_.size())
    groupIndex_[id] = position;
  else
    for (size_t i = position; i < groups_.size(); ++i) groupIndex_[groups_[i].id] = i;
  if (!Emulating()) return;
  // A group without rows shows nothing. Made last while no row waits at the end for a group (rows of no group
  // are shown after every group), as rows that stream in make theirs, it moves nothing shown.
  const bool nothingMoves =
      virtual_ && !dirty_ && position + 1 == groups_.size() &&
      (display_.empty() || !display_.back().item || (display_.back().group != id && FindGroup(display_.back().group)));
  if (!nothingMoves) MarkDirty();
}

void ListView::SetGroupText(int id, const std::wstring& header, const std::wstring& footer) {
  if (!Handle()) return;
  LVGROUP g{};
  g.cbSize = LVGROUP_V5_SIZE;
  g.mask = LVGF_HEADER;
  GetGroupInfo(id, g);
  g.pszHeader = const_cast<wchar_t*>(header.c_str());
  g.cchHeader = static_cast<int>(header.size());
  if (!footer.empty()) {
    g.pszFooter = const_cast<wchar_t*>(footer.c_str());
    g.cchFooter = static_cast<int>(footer.size());
    g.mask |= LVGF_FOOTER;
  }
  SetGroupInfo(id, g);
}

LRESULT ListView::GetGroupInfo(int id, LVGROUP& group) {
  return SendGroupMessage(LVM_GETGROUPINFO, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&group));
}

LRESULT ListView::SetGroupInfo(int id, const LVGROUP& group) {
  LVGROUP copy = group;
  LRESULT r = SendGroupMessage(LVM_SETGROUPINFO, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&copy));
  bool footerShown = false, footerChanged = false;
  for (Group& g : groups_) {
    if (g.id != id) continue;
    footerShown = !g.footer.empty();
    if ((group.mask & LVGF_HEADER) && group.pszHeader) g.header = group.pszHeader;
    if ((group.mask & LVGF_FOOTER) && group.pszFooter) g.footer = group.pszFooter;
    footerChanged = footerShown != !g.footer.empty();
  }
  if (Emulating()) {
    // The header rows ask for their texts as they are drawn: only a footer row that comes or goes moves rows.
    if (!footerChanged) {
      if (Handle()) ::InvalidateRect(Handle(), nullptr, FALSE);
    } else if (footerShown || !AppendFooterRow(id)) {
      MarkDirty();
    }
  }
  return r;
}

bool ListView::AppendFooterRow(int id) {
  // A group that rows stream into gets its footer while it is the last one shown (a comparison's added key).
  if (!virtual_ || dirty_ || display_.empty() || !display_.back().item || display_.back().group != id) return false;
  display_.push_back(Entry{nullptr, id, true});
  SetControlCount();
  return true;
}

void ListView::EnableGroupView(bool on) {
  if (Handle()) SendGroupMessage(LVM_ENABLEGROUPVIEW, on ? static_cast<WPARAM>(-1) : 0, 0);
  if (groupView_ == on) return;
  groupView_ = on;
  if (native_ != Native::Yes) MarkDirty();
}

LRESULT ListView::SetItemGroupId(ListItem& item, int id) {
  if (item.owner_ != this) return 0;
  item.groupId_ = id;
  if (native_ == Native::No) {
    if (groupView_ && !PlaceAppendedRow(item, id)) MarkDirty();
    return TRUE;
  }
  int i = DisplayIndexOf(&item);
  if (i < 0 || !Handle()) return 0;
  LVITEMW it{};
  it.mask = LVIF_GROUPID;
  it.iItem = i;
  it.iGroupId = id;
  return SendGroupMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

bool ListView::PlaceAppendedRow(ListItem& item, int id) {
  // Rows that stream in (search and comparison results) are added at the end and then put into their group:
  // when that group is the last one shown, or comes after it, the row stays at the end, under a new header if
  // need be and above its group's footer.
  if (!virtual_ || dirty_ || display_.empty() || display_.back().item != &item) return false;
  const Group* group = FindGroup(id);
  if (!group) return false;
  const size_t last = display_.size() - 1;
  if (last >= 1) {
    const Entry& before = display_[last - 1];
    // Rows of no group and a header of its own (a row moved twice) are in the way.
    if (!FindGroup(before.group) || (!before.item && !before.footer)) return false;
    if (before.group == id) {
      display_.back().group = id;
      if (before.footer) {
        // Above the footer, which moves down by the row.
        std::swap(display_[last - 1], display_[last]);
        item.displayIndex_ = static_cast<int>(last - 1);
        if (Handle()) ListView_RedrawItems(Handle(), static_cast<int>(last - 1), static_cast<int>(last));
      }
      return true;
    }
    if (groupIndex_.at(id) < groupIndex_.at(before.group)) return false;
  }
  display_.back().group = id;
  display_.insert(display_.end() - 1, Entry{nullptr, id, false});
  item.displayIndex_ = static_cast<int>(display_.size()) - 1;
  if (!group->footer.empty()) display_.push_back(Entry{nullptr, id, true});
  SetControlCount();
  return true;
}

std::vector<std::wstring> ListView::DisplayedCaptions() {
  Sync();
  std::vector<std::wstring> r;
  r.reserve(display_.size());
  for (const Entry& e : display_) {
    if (e.item) {
      r.push_back(e.item->ColumnText(0));
    } else {
      const Group* g = FindGroup(e.group);
      r.push_back(g ? (e.footer ? g->footer : g->header) : std::wstring());
    }
  }
  return r;
}

// Notifications --------------------------------------------------------------------------------------------

LRESULT ListView::CustomDraw(NMLVCUSTOMDRAW& draw) {
  auto& cd = draw.nmcd;
  if (cd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  const size_t i = static_cast<size_t>(cd.dwItemSpec);
  if (i >= display_.size()) return CDRF_DODEFAULT;
  const ListItem* item = display_[i].item;
  if (!item) {
    if (cd.dwDrawStage == CDDS_ITEMPREPAINT) DrawGroupRow(cd.hdc, i);
    return CDRF_SKIPDEFAULT;
  }
  const bool selected = ListView_GetItemState(Handle(), static_cast<int>(i), LVIS_SELECTED) & LVIS_SELECTED;
  const bool focused = Focused();
  const COLORREF selectionColor = focused ? ::GetSysColor(COLOR_HIGHLIGHT) : InactiveSelectionColor();
  HFONT font = FontHandleOf(Font());
  switch (cd.dwDrawStage) {
    case CDDS_ITEMPREPAINT:
      if (selected && rowSelect_) {
        // The whole row in the selection's colour: the control leaves the gaps between the columns white.
        RECT row{};
        ListView_GetItemRect(Handle(), static_cast<int>(i), &row, LVIR_BOUNDS);
        BrushHandle brush(::CreateSolidBrush(selectionColor));
        ::FillRect(cd.hdc, &row, brush.Get());
      }
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      if (selected && !focused) {
        // The control would paint a selected cell of a list without the focus in its own colour, leaving boxes of
        // the row's colour where a column keeps room for a picture: the cell is drawn as an unselected one, in
        // the selection's colours.
        cd.uItemState &= ~CDIS_SELECTED;
        draw.clrTextBk = InactiveSelectionColor();
        draw.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
      }
      return NeedsFallback(cd.hdc, font, item->ColumnText(draw.iSubItem)) ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
    case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM: {
      // A text with characters the list's font lacks: drawn again over the control's, in fonts that have them.
      RECT label{};
      ListView_GetSubItemRect(Handle(), static_cast<int>(i), draw.iSubItem, LVIR_LABEL, &label);
      BrushHandle brush(::CreateSolidBrush(selected ? selectionColor : ::GetSysColor(COLOR_WINDOW)));
      ::FillRect(cd.hdc, &label, brush.Get());
      // Where the control starts a label: after the room it keeps for a column's image.
      int inset = ScaleByDpi(draw.iSubItem == 0 ? 2 : 6);
      if (draw.iSubItem > 0 && subItemImages_) {
        int cx = 0, cy = 0;
        if (HIMAGELIST images = ListView_GetImageList(Handle(), LVSIL_SMALL); images && ImageList_GetIconSize(images, &cx, &cy))
          inset += cx - ScaleByDpi(1);
      }
      RECT text{label.left + inset, label.top, label.right - inset, label.bottom};
      DrawTextWithFallback(cd.hdc, font, item->ColumnText(draw.iSubItem), text,
                           ::GetSysColor(selected && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      return CDRF_DODEFAULT;
    }
  }
  return CDRF_DODEFAULT;
}

void ListView::RedrawRowFully(int index) {
  if (!Handle()) return;
  RowsChanging();
  RECT client{};
  ::GetClientRect(Handle(), &client);
  RECT row = client;
  if (index >= 0) {
    if (!ListView_GetItemRect(Handle(), index, &row, LVIR_BOUNDS)) return;
    row.left = client.left;
    row.right = client.right;
  }
  ::InvalidateRect(Handle(), &row, TRUE);
}

void ListView::RedrawSelectedRowsShown() {
  if (!Handle()) return;
  const int top = ListView_GetTopIndex(Handle());
  const int last = top + ListView_GetCountPerPage(Handle());
  for (int i = ListView_GetNextItem(Handle(), top - 1, LVNI_SELECTED); i >= 0 && i <= last;
       i = ListView_GetNextItem(Handle(), i, LVNI_SELECTED))
    RedrawRowFully(i);
}

void ListView::DrawGroupRow(HDC dc, size_t index) {
  const Group* g = FindGroup(display_[index].group);
  RECT row{};
  ListView_GetItemRect(Handle(), static_cast<int>(index), &row, LVIR_BOUNDS);
  ::FillRect(dc, &row, ::GetSysColorBrush(COLOR_WINDOW));
  if (g) {
    const bool footer = display_[index].footer;
    if (!boldFont_) {
      LOGFONTW lf{};
      ::GetObjectW(FontHandleOf(Font()), sizeof lf, &lf);
      lf.lfWeight = FW_BOLD;
      boldFont_ = MakeFont(lf);
    }
    const HFONT font = footer ? FontHandleOf(Font()) : FontHandleOf(boldFont_);
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    // The colour the system uses for group headers.
    const COLORREF color = footer ? ::GetSysColor(COLOR_GRAYTEXT) : RGB(0x1E, 0x39, 0x87);
    ::SetTextColor(dc, color);
    RECT text = row;
    text.left += ScaleByDpi(6);
    const std::wstring& s = footer ? g->footer : g->header;
    // A key's path in a header may hold characters the font lacks, as its rows' names do.
    const bool fallback = NeedsFallback(dc, font, s);
    if (fallback)
      DrawTextWithFallback(dc, font, s, text, color);
    else
      ::DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (!footer) {
      RECT measure = text;
      if (fallback)
        measure.right = measure.left + TextWidthWithFallback(dc, font, s);
      else
        ::DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &measure, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
      int y = (row.top + row.bottom) / 2;
      RECT line{measure.right + ScaleByDpi(8), y, row.right - ScaleByDpi(6), y + 1};
      if (line.right > line.left) ::FillRect(dc, &line, ::GetSysColorBrush(COLOR_3DLIGHT));
    }
    ::SelectObject(dc, old);
  }
}

void ListView::ReportSelection(size_t displayIndex, bool selected) {
  if (displayIndex >= display_.size()) return;
  ListItem* item = display_[displayIndex].item;
  if (!item) {
    // A header row: a control that did not ask first (a virtual list) takes the selection back.
    if (selected && Handle()) {
      ++muted_;
      ListView_SetItemState(Handle(), static_cast<int>(displayIndex), 0, LVIS_SELECTED);
      --muted_;
    }
    return;
  }
  if (selected)
    reportedSelected_.insert(item);
  else
    reportedSelected_.erase(item);
  if (onSelectItem) onSelectItem(*item, selected);
}

bool ListView::StepOverHeaderRows(WORD key) {
  // Shift and Ctrl extend or keep the selection: the control's own step does what they ask.
  if (!Handle() || ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0) return false;
  Sync();
  const int count = static_cast<int>(display_.size());
  const int focused = ListView_GetNextItem(Handle(), -1, LVNI_FOCUSED);
  const int step = key == VK_UP ? -1 : 1;
  int target = key == VK_HOME ? 0 : focused + step;
  if (target < 0 || target >= count || display_[static_cast<size_t>(target)].item) return false;
  // The control would put the focus on a group's header (or footer) row, which selects nothing: the arrow goes
  // on to the nearest row beyond it, or stays where it is when there is none.
  while (target >= 0 && target < count && !display_[static_cast<size_t>(target)].item) target += step;
  if (target < 0 || target >= count) {
    if (step < 0) ListView_EnsureVisible(Handle(), 0, FALSE);  // the header above the first row shows
    return true;
  }
  SelectItem(display_[static_cast<size_t>(target)].item);
  if (step < 0) {
    // Going up, the header of the row's group shows with it.
    ListView_EnsureVisible(Handle(), target - 1, FALSE);
    ListView_EnsureVisible(Handle(), target, FALSE);
  }
  return true;
}

int ListView::FindRowStartingWith(const LVFINDINFOW& find, int start) const {
  if (!(find.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.psz) return -1;
  const std::wstring_view wanted(find.psz);
  const size_t count = display_.size();
  const size_t first = start >= 0 && static_cast<size_t>(start) < count ? static_cast<size_t>(start) : 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t i = (first + k) % count;
    if (i < first && !(find.flags & LVFI_WRAP)) break;
    if (!display_[i].item) continue;
    const std::wstring caption = display_[i].item->ColumnText(0);
    const size_t compared = find.flags & LVFI_PARTIAL ? std::min(caption.size(), wanted.size()) : caption.size();
    if (compared < wanted.size()) continue;
    if (::CompareStringOrdinal(caption.c_str(), static_cast<int>(compared), wanted.data(),
                               static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL)
      return static_cast<int>(i);
  }
  return -1;
}

bool ListView::OnNotify(NMHDR* header, LRESULT& result) {
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(header);
      size_t i = static_cast<size_t>(di->item.iItem);
      if (i >= display_.size()) return true;
      const Entry& e = display_[i];
      if (di->item.mask & LVIF_TEXT) {
        std::wstring text;
        const std::wstring* shown = &text;
        if (e.item) {
          shown = e.item->KeptColumnText(di->item.iSubItem);
          if (!shown) {
            text = e.item->ColumnText(di->item.iSubItem);
            shown = &text;
          }
        } else if (di->item.iSubItem == 0) {
          if (const Group* g = FindGroup(e.group)) text = e.footer ? g->footer : g->header;
        }
        CopyText(*shown, di->item.pszText, di->item.cchTextMax);
      }
      if (di->item.mask & LVIF_IMAGE) {
        if (di->item.iSubItem == 0) {
          di->item.iImage = e.item ? e.item->ImageIndex() : I_IMAGENONE;
        } else {
          const int image = e.item ? e.item->ColumnImage(di->item.iSubItem) : -1;
          di->item.iImage = image >= 0 ? image : I_IMAGENONE;
        }
      }
      // A virtual list's control asks for the rest as well.
      if (di->item.mask & LVIF_PARAM) di->item.lParam = reinterpret_cast<LPARAM>(e.item);
      if (di->item.mask & LVIF_INDENT) di->item.iIndent = 0;
      return true;
    }
    case LVN_ITEMCHANGING: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
      size_t i = static_cast<size_t>(nm->iItem);
      // Header rows stand for groups; they cannot be selected.
      result = nm->iItem >= 0 && i < display_.size() && !display_[i].item && (nm->uChanged & LVIF_STATE) &&
               (nm->uNewState & LVIS_SELECTED);
      return true;
    }
    case LVN_ITEMCHANGED: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
      if ((nm->uChanged & LVIF_STATE) && ((nm->uNewState ^ nm->uOldState) & (LVIS_SELECTED | LVIS_FOCUSED)))
        RedrawRowFully(nm->iItem);
      if (muted_ || !(nm->uChanged & LVIF_STATE) || !((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)) return true;
      const bool selected = (nm->uNewState & LVIS_SELECTED) != 0;
      if (nm->iItem >= 0) {
        ReportSelection(static_cast<size_t>(nm->iItem), selected);
        return true;
      }
      // Every row at once (a virtual list reports it so): the rows that change are the ones reported.
      if (selected) {
        for (size_t i = 0; i < display_.size(); ++i)
          if (display_[i].item && !reportedSelected_.contains(display_[i].item)) ReportSelection(i, true);
      } else {
        for (ListItem* item : std::vector<ListItem*>(reportedSelected_.begin(), reportedSelected_.end())) {
          reportedSelected_.erase(item);
          if (onSelectItem) onSelectItem(*item, false);
        }
      }
      return true;
    }
    case LVN_DELETEALLITEMS:
      // No notification per row while the control empties itself.
      result = TRUE;
      return true;
    case LVN_ODFINDITEMW: {
      // Typing a name's first letters in a virtual list: the control asks which row starts with them.
      auto* find = reinterpret_cast<NMLVFINDITEMW*>(header);
      result = FindRowStartingWith(find->lvfi, find->iStart);
      return true;
    }
    case LVN_ODSTATECHANGED: {
      // A range of a virtual list's rows changed at once (shift-click); rows already in the state stay quiet.
      auto* od = reinterpret_cast<NMLVODSTATECHANGE*>(header);
      if (muted_ || !((od->uNewState ^ od->uOldState) & LVIS_SELECTED)) return true;
      const bool selected = (od->uNewState & LVIS_SELECTED) != 0;
      for (int i = std::max(od->iFrom, 0); i <= od->iTo && static_cast<size_t>(i) < display_.size(); ++i) {
        ListItem* item = display_[static_cast<size_t>(i)].item;
        if (item && reportedSelected_.contains(item) != selected) ReportSelection(static_cast<size_t>(i), selected);
      }
      return true;
    }
    case LVN_BEGINLABELEDITW: {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(header);
      size_t i = static_cast<size_t>(di->item.iItem);
      bool allow = !readOnly_ && i < display_.size() && display_[i].item;
      if (allow && onEditing) onEditing(*display_[i].item, allow);
      if (allow) {
        // The edit box starts with the caption (the control only knows the callback marker).
        if (HWND edit = ListView_GetEditControl(Handle()))
          ::SetWindowTextW(edit, display_[i].item->caption.c_str());
      }
      result = allow ? FALSE : TRUE;
      return true;
    }
    case LVN_ENDLABELEDITW: {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(header);
      size_t i = static_cast<size_t>(di->item.iItem);
      result = FALSE;
      if (!di->item.pszText || i >= display_.size() || !display_[i].item) return true;
      ListItem& item = *display_[i].item;
      std::wstring text = di->item.pszText;
      bool accept = true;
      if (onEdited) onEdited(item, text, accept);
      if (accept) {
        item.caption = text;
        item.Update();
      }
      return true;
    }
    case NM_DBLCLK:
      if (onDoubleClick) onDoubleClick();
      return true;
    case LVN_KEYDOWN:
      if (onKeyDown) onKeyDown(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey);
      return true;
    case LVN_COLUMNCLICK:
      if (onColumnClick) onColumnClick(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      return true;
    case LVN_BEGINDRAG: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
      size_t i = static_cast<size_t>(nm->iItem);
      if (onBeginDrag && i < display_.size() && display_[i].item) onBeginDrag(*display_[i].item, nm->ptAction);
      return true;
    }
    case NM_CUSTOMDRAW:
      result = CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(header));
      return true;
  }
  return false;
}

LRESULT ListView::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kSyncMessage:
      syncPosted_ = false;
      Sync();
      return 0;
    case WM_PAINT: {
      LRESULT r = Window::WndProc(msg, wp, lp);
      painted_ = true;
      return r;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_RBUTTONDOWN:
      DoubleBufferFromNowOn();
      break;
    case WM_LBUTTONDOWN:
    {
      DoubleBufferFromNowOn();
      if (onMouseDown) onMouseDown(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // The control selects the row and runs its own drag detection first; then a drag that was asked for.
      LRESULT r = Window::WndProc(msg, wp, lp);
      DragDrop::RunPending(*this);
      return r;
    }
    case WM_KEYDOWN:
      DoubleBufferFromNowOn();
      if ((wp == VK_DOWN || wp == VK_UP || wp == VK_HOME) && StepOverHeaderRows(static_cast<WORD>(wp))) return 0;
      break;
    case WM_KEYUP:
      if (onKeyUp) onKeyUp(static_cast<WORD>(wp));
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The selection changes its colour with the focus.
      RedrawSelectedRowsShown();
      break;
    case WM_SIZE: {
      // The last column keeps filling the width, as the window grows and shrinks.
      LRESULT r = Window::WndProc(msg, wp, lp);
      if (updateCount_ == 0) FitLastColumn();
      return r;
    }
    case WM_NOTIFY: {
      // Another column changed its width (the user dragged its divider): the last one takes what is left.
      auto* header = reinterpret_cast<NMHEADERW*>(lp);
      // A width the user gave a column by hand stays: filling the list no longer sizes that column.
      if ((header->hdr.code == HDN_ENDTRACKW || header->hdr.code == HDN_ENDTRACKA) && header->iItem >= 0 &&
          header->iItem + 1 < static_cast<int>(columns_.size()))
        columns_[static_cast<size_t>(header->iItem)].autoSize = false;
      if (header->hdr.code == HDN_ITEMCHANGEDW && !sizingColumns_ && header->iItem + 1 < ColumnCount()) {
        LRESULT r = Window::WndProc(msg, wp, lp);
        FitLastColumn();
        return r;
      }
      break;
    }
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
