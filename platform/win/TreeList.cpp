// The tree with columns: a window of the layer's own class that paints its rows itself under a header control.
#include "platform/win/TreeList.h"

#include <uxtheme.h>
#include <vsstyle.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "platform/win/ImageList.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

namespace {

// Posted by the header when the user has dragged a column: its new order is known only afterwards.
constexpr UINT kReadColumnOrder = WM_APP + 0x54;
// Rows scrolled for each full WHEEL_DELTA of wheel movement.
constexpr int kWheelLines = 3;

}  // namespace

// TreeListNode ----------------------------------------------------------------------------------------------

std::wstring TreeListNode::CellText(int) const {
  // A base node shows nothing: empty text and no image (-1) in every column, both of which
  // PaintRow skips.
  return {};
}
int TreeListNode::CellImage(int) const {
  return -1;
}

int TreeListNode::Level() const {
  // Counts the ancestors: a root has level 0 and its children level 1; IndentOf multiplies this by
  // the indent.
  int level = 0;
  for (const TreeListNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

bool TreeListNode::IsWithin(const TreeListNode* ancestor) const {
  // The walk starts at the node itself, so a node counts as within its own subtree; Delete,
  // Collapse and MoveTo rely on this.
  for (const TreeListNode* p = this; p; p = p->parent_)
    if (p == ancestor) return true;
  return false;
}

// TreeList --------------------------------------------------------------------------------------------------

TreeList::TreeList() = default;

TreeList::~TreeList() {
  // The window goes first, so that no paint can reach nodes that are being freed.
  Destroy();
}

// Column widths are scaled to the screen's dpi once here; from then on every width is in pixels.
HWND TreeList::Create(const CreateArgs& args) {
  images_ = args.images;
  expandOnDragHover_ = args.expandOnDragHover;
  for (const Column& column : args.columns)
    columns_.push_back({column.caption, ScaleByDpi(column.width), ScaleByDpi(column.minWidth), column.autoSize});
  // The display order starts as the identity: position i shows column i until the user or
  // SetColumnOrder changes it.
  order_.clear();
  for (int i = 0; i < ColumnCount(); ++i) order_.push_back(i);
  indent_ = ScaleByDpi(18);
  HWND h = CreateOwn(args.parent, WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
                     args.border ? WS_EX_CLIENTEDGE : 0, L"", args.bounds.Scaled());
  if (!h) return nullptr;
  // The header starts with zero size; Layout later gives it its height and place. HDS_DRAGDROP
  // lets the user reorder the columns.
  header_ = ::CreateWindowExW(0, WC_HEADERW, L"", WS_CHILD | WS_VISIBLE | HDS_HORZ | HDS_DRAGDROP | HDS_FULLDRAG, 0, 0,
                              0, 0, h, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  for (int i = 0; i < ColumnCount(); ++i) {
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.fmt = HDF_LEFT | HDF_STRING;
    item.pszText = columns_[i].caption.data();
    item.cxy = columns_[i].width;
    ::SendMessageW(header_, HDM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  // The row height depends on the font and the image size, so images_ must be set before this
  // call.
  ApplyFont(FontHandleOf(Font()));
  SetAlign(args.align);
  Layout();
  return h;
}

// ---- nodes ----

TreeListNode& TreeList::Add(TreeListNode* parent, std::unique_ptr<TreeListNode> node) {
  // The reference is taken before ownership moves into the sibling list; a null parent makes the
  // node a root.
  TreeListNode& added = *node;
  node->owner_ = this;
  node->parent_ = parent;
  SiblingsOf(parent).push_back(std::move(node));
  ++nodeCount_;
  Changed();
  return added;
}

std::unique_ptr<TreeListNode> TreeList::Detach(TreeListNode* node) {
  auto& siblings = SiblingsOf(node->parent_);
  // Nodes are most often taken from the end (a move to the last place, a new node deleted).
  auto it = std::find_if(siblings.rbegin(), siblings.rend(), [node](const auto& p) { return p.get() == node; });
  // Null when the node is not among its parent's children.
  if (it == siblings.rend()) return nullptr;
  std::unique_ptr<TreeListNode> owned = std::move(*it);
  // std::next(it).base() turns the reverse iterator into the forward iterator of the same element.
  siblings.erase(std::next(it).base());
  return owned;
}

// Takes ownership of the raw pointer and appends the node as the parent's last child.
void TreeList::Adopt(TreeListNode* node, TreeListNode* parent) {
  node->parent_ = parent;
  SiblingsOf(parent).push_back(std::unique_ptr<TreeListNode>(node));
}

void TreeList::Forget(TreeListNode* node) {
  // A drop target inside the subtree being removed is dropped, so painting never reaches a freed
  // node.
  if (dropTarget_ && dropTarget_->IsWithin(node)) dropTarget_ = nullptr;
}

void TreeList::Delete(TreeListNode* node) {
  if (!node || node->owner_ != this) return;
  // The focus is lost when the focused node is the deleted node or lies below it.
  const bool focusLost = focused_ && focused_->IsWithin(node);
  Forget(node);
  if (focusLost) focused_ = nullptr;
  size_t count = 0;
  // The whole subtree is counted, the node included, before it is detached, so nodeCount_ falls by
  // all of it. Example: a node with two children and one grandchild gives count 4.
  ForEachNode([&count](TreeListNode&) { return ++count, true; }, node);
  std::unique_ptr<TreeListNode> owned = Detach(node);
  if (!owned) return;
  nodeCount_ -= count;
  // The subtree is freed before Changed rebuilds the rows; onFocusChanged fires last, once the
  // tree is consistent again.
  owned.reset();
  Changed();
  if (focusLost && onFocusChanged) onFocusChanged(nullptr);
}

void TreeList::Clear() {
  const bool hadFocus = focused_ != nullptr;
  focused_ = nullptr;
  dropTarget_ = nullptr;
  // Freeing the roots frees every node; the scroll position returns to the first row.
  roots_.clear();
  nodeCount_ = 0;
  topRow_ = 0;
  Changed();
  if (hadFocus && onFocusChanged) onFocusChanged(nullptr);
}

bool TreeList::MoveTo(TreeListNode* node, TreeListNode* newParent) {
  if (!node || node->owner_ != this || (newParent && newParent->owner_ != this)) return false;
  // Moving a node under itself or any of its descendants is refused; since IsWithin includes the
  // node, newParent == node is refused too.
  if (newParent && newParent->IsWithin(node)) return false;
  std::unique_ptr<TreeListNode> owned = Detach(node);
  if (!owned) return false;
  // The moved node keeps its owner and its children and becomes newParent's last child.
  Adopt(owned.release(), newParent);
  Changed();
  return true;
}

TreeListNode* TreeList::First() const {
  return roots_.empty() ? nullptr : roots_.front().get();
}

// Visits in pre-order, each node before its children and siblings in order. With a subtree, its
// root is visited first; otherwise all roots are walked. A visit returning false stops the whole
// walk.
void TreeList::ForEachNode(const std::function<bool(TreeListNode&)>& visit, TreeListNode* subtree) const {
  // An explicit stack: a chain of nested folders may be deeper than the thread's stack would like.
  using Level = std::pair<const std::vector<std::unique_ptr<TreeListNode>>*, size_t>;
  std::vector<Level> stack;
  if (subtree) {
    if (!visit(*subtree)) return;
    stack.emplace_back(&subtree->children_, 0);
  } else {
    stack.emplace_back(&roots_, 0);
  }
  while (!stack.empty()) {
    // Each stack entry holds a sibling list and the next index in it; index is a reference, so the
    // increment below advances the entry in place.
    auto& [siblings, index] = stack.back();
    if (index >= siblings->size()) {
      stack.pop_back();
      continue;
    }
    // The index moves past this node before its children are pushed, so popping back continues
    // with the next sibling.
    TreeListNode& node = *(*siblings)[index++];
    if (!visit(node)) return;
    if (!node.children_.empty()) stack.emplace_back(&node.children_, 0);
  }
}

void TreeList::Expand(TreeListNode* node) {
  // A node without children is never marked expanded.
  if (!node || node->expanded_ || node->children_.empty()) return;
  node->expanded_ = true;
  Changed();
}

void TreeList::Collapse(TreeListNode* node) {
  if (!node || !node->expanded_) return;
  node->expanded_ = false;
  Changed();
  // The focus does not stay on a row that can no longer be seen.
  if (focused_ && focused_ != node && focused_->IsWithin(node)) SetFocusedNode(node);
}

void TreeList::ToggleExpanded(TreeListNode* node) {
  if (!node) return;
  node->expanded_ ? Collapse(node) : Expand(node);
}

void TreeList::FullExpand() {
  // Every node with children is marked expanded, hidden ones included, followed by a single
  // Changed.
  ForEachNode([](TreeListNode& node) {
    if (!node.children_.empty()) node.expanded_ = true;
    return true;
  });
  Changed();
}

void TreeList::SetFocusedNode(TreeListNode* node) {
  // Nodes of another tree are ignored; null clears the focus without scrolling.
  if (node && node->owner_ != this) return;
  // The node is made visible even when it is already focused, so focusing it again scrolls it back
  // into view.
  if (node) MakeVisible(node);
  if (node == focused_) return;
  focused_ = node;
  Invalidate();
  if (onFocusChanged) onFocusChanged(node);
}

void TreeList::MakeVisible(TreeListNode* node) {
  if (!node) return;
  bool opened = false;
  // Every collapsed ancestor is opened so that the node gets a row.
  for (TreeListNode* p = node->parent_; p; p = p->parent_)
    if (!p->expanded_) p->expanded_ = opened = true;
  if (opened) Changed();
  EnsureRows();
  // Scrolls as little as possible: a row above the view becomes the top row, and a row below
  // becomes the last fully visible one. Example: 10 visible rows, topRow_ 0, row 15 gives
  // ScrollTo(6).
  const int visible = std::max(VisibleRows(), 1);
  if (node->row_ < topRow_)
    ScrollTo(node->row_, scrollX_);
  else if (node->row_ >= topRow_ + visible)
    ScrollTo(node->row_ - visible + 1, scrollX_);
}

// ---- rows and hits ----

void TreeList::Changed() {
  rowsDirty_ = true;
  // The scroll bars follow at the next paint: one change after another (nodes added one by one) then costs no
  // call to the window server each.
  if (updateCount_ > 0 || !Handle() || scrollBarsPending_) return;
  // The flag makes a burst of changes invalidate only once; WM_PAINT then calls UpdateScrollBars,
  // which clears it.
  scrollBarsPending_ = true;
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

// The row list is rebuilt only after a change marked it dirty. Each shown node records its row
// number; a hidden node gets -1.
void TreeList::EnsureRows() const {
  if (!rowsDirty_) return;
  rows_.clear();
  rows_.reserve(nodeCount_);
  // Parents come before their children, so a node knows from its parent whether it is shown.
  ForEachNode([this](TreeListNode& node) {
    const TreeListNode* parent = node.parent_;
    // A root always shows. A child shows only when its parent has a row and is expanded. Example:
    // an expanded root R with a collapsed child A, which has a child B, gives R 0, A 1, B -1.
    if (!parent || (parent->row_ >= 0 && parent->expanded_)) {
      node.row_ = static_cast<int>(rows_.size());
      rows_.push_back(&node);
    } else {
      node.row_ = -1;
    }
    return true;
  });
  rowsDirty_ = false;
}

int TreeList::VisibleRows() const {
  RECT client{};
  if (Handle()) ::GetClientRect(Handle(), &client);
  // Only rows that fit completely below the header count. Example: client height 220, header 20,
  // row height 20 gives 10.
  return std::max(0, static_cast<int>(client.bottom) - headerHeight_) / std::max(rowHeight_, 1);
}

int TreeList::TotalWidth() const {
  int total = 0;
  for (const ColumnState& column : columns_) total += column.width;
  return total;
}

int TreeList::IndentOf(const TreeListNode* node) const {
  return node->Level() * indent_;
}

TreeList::Hit TreeList::HitTest(POINT client) const {
  Hit hit;
  if (client.y < headerHeight_) return hit;
  EnsureRows();
  // Example: header 24, row height 20, y 70, topRow_ 5 gives row 5 + 46 / 20 = 7.
  const int row = topRow_ + (client.y - headerHeight_) / rowHeight_;
  if (row < 0 || row >= static_cast<int>(rows_.size())) return hit;
  hit.node = rows_[static_cast<size_t>(row)];
  hit.part = HitPart::Row;
  // The button sits in the tree column, wherever the user has moved that column.
  int x = -scrollX_;
  // Sums the widths of the columns shown to the left of column 0 in display order, less the
  // horizontal scroll.
  for (int column : order_) {
    if (column == 0) break;
    x += columns_[static_cast<size_t>(column)].width;
  }
  const int buttonLeft = x + IndentOf(hit.node);
  // The button spans one indent after the node's indentation and counts only for nodes with
  // children and only within the tree column.
  if (!hit.node->children_.empty() && client.x >= buttonLeft && client.x < buttonLeft + indent_ &&
      client.x < x + columns_[0].width)
    hit.part = HitPart::Button;
  return hit;
}

TreeListNode* TreeList::NodeAt(POINT client) const {
  return HitTest(client).node;
}

TreeList::DropMode TreeList::DropModeAt(POINT client) const {
  if (!NodeAt(client)) return DropMode::Nowhere;
  // The outer quarters of a row lie between two rows; the middle half is the row itself.
  const int offset = (client.y - headerHeight_) % rowHeight_;
  const int edge = std::max(rowHeight_ / 4, 1);
  if (offset < edge) return DropMode::Above;
  if (offset >= rowHeight_ - edge) return DropMode::Below;
  return DropMode::OnNode;
}

RECT TreeList::RowRect(const TreeListNode* node) const {
  RECT r{};
  if (!node || node->owner_ != this || !Handle()) return r;
  EnsureRows();
  // Rows above the view, hidden rows (-1) and rows further down return an empty rectangle; the row
  // just after the last full one is allowed, since it can show partly.
  if (node->row_ < topRow_ || node->row_ > topRow_ + VisibleRows()) return r;
  RECT client{};
  ::GetClientRect(Handle(), &client);
  const int top = headerHeight_ + (node->row_ - topRow_) * rowHeight_;
  // The rectangle reaches the client's right edge or the end of the columns, whichever is farther.
  return {0, top, std::max<int>(client.right, TotalWidth() - scrollX_), top + rowHeight_};
}

// ---- columns ----

void TreeList::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= ColumnCount()) return;
  ColumnState& state = columns_[static_cast<size_t>(column)];
  // Widths below the column's minimum are raised to it; Layout then refits the auto-size column to
  // the new total.
  state.width = std::max(width, state.minWidth);
  HDITEMW item{};
  item.mask = HDI_WIDTH;
  item.cxy = state.width;
  if (header_) ::SendMessageW(header_, HDM_SETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
  Layout();
  Invalidate();
}

void TreeList::SetColumnOrder(const std::vector<int>& order) {
  // An order must name one entry per column; any other size is ignored.
  if (order.size() != columns_.size()) return;
  order_ = order;
  if (header_) ::SendMessageW(header_, HDM_SETORDERARRAY, order_.size(), reinterpret_cast<LPARAM>(order_.data()));
  Invalidate();
}

void TreeList::FitAutoSizeColumn() {
  if (!Handle()) return;
  RECT client{};
  ::GetClientRect(Handle(), &client);
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].autoSize) continue;
    // The auto-size column takes the client width the other columns leave, but never less than its
    // minimum. Example: client 600, others 450, minimum 80 gives 150; with others at 560 it gives
    // 80.
    const int others = TotalWidth() - columns_[i].width;
    const int width = std::max(columns_[i].minWidth, static_cast<int>(client.right) - others);
    // Only the first auto-size column is fitted: the loop ends with it, whether its width changed
    // or not.
    if (width == columns_[i].width) return;
    columns_[i].width = width;
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = width;
    if (header_) ::SendMessageW(header_, HDM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
    return;
  }
}

void TreeList::ReadHeaderWidths() {
  for (size_t i = 0; i < columns_.size(); ++i) {
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    // Every column's width is read back from the header and kept no smaller than its minimum.
    if (::SendMessageW(header_, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(&item)))
      columns_[i].width = std::max(static_cast<int>(item.cxy), columns_[i].minWidth);
  }
}

void TreeList::ReadHeaderOrder() {
  std::vector<int> order(columns_.size());
  // When the header does not supply an order, the previous order_ stays.
  if (header_ && ::SendMessageW(header_, HDM_GETORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data())))
    order_ = std::move(order);
  Invalidate();
}

bool TreeList::HandleHeaderNotify(NMHDR* header, LRESULT& result) {
  switch (header->code) {
    case HDN_ITEMCHANGINGW: {
      // Keep a column from being dragged narrower than its minimum.
      auto* nm = reinterpret_cast<NMHEADERW*>(header);
      if (nm->pitem && (nm->pitem->mask & HDI_WIDTH) && nm->iItem >= 0 && nm->iItem < ColumnCount() &&
          nm->pitem->cxy < columns_[static_cast<size_t>(nm->iItem)].minWidth)
        nm->pitem->cxy = columns_[static_cast<size_t>(nm->iItem)].minWidth;
      // FALSE lets the change go ahead, with the width raised to the minimum where needed.
      result = FALSE;
      return true;
    }
    case HDN_ITEMCHANGEDW: {
      auto* nm = reinterpret_cast<NMHEADERW*>(header);
      // Changes other than a width go to the default handling.
      if (!nm->pitem || !(nm->pitem->mask & HDI_WIDTH)) return false;
      ReadHeaderWidths();
      // Another column changed: the filling column gives or takes the difference. (Its own width stays as the
      // user dragged it until the window's size changes.)
      if (nm->iItem >= 0 && nm->iItem < ColumnCount() && !columns_[static_cast<size_t>(nm->iItem)].autoSize)
        FitAutoSizeColumn();
      Layout();
      Invalidate();
      result = 0;
      return true;
    }
    case HDN_ENDDRAG:
      ::PostMessageW(Handle(), kReadColumnOrder, 0, 0);
      // FALSE lets the header accept the dragged order; the tree reads it when the posted message
      // arrives.
      result = FALSE;
      return true;
  }
  return false;
}

// ---- scrolling and layout ----

void TreeList::ScrollTo(int topRow, int scrollX) {
  EnsureRows();
  RECT client{};
  ::GetClientRect(Handle(), &client);
  const int rows = static_cast<int>(rows_.size());
  // The last page stays full: with 50 rows and 10 visible, topRow lies in 0 to 40. scrollX stops
  // where the last column's end meets the client's right edge.
  topRow = std::clamp(topRow, 0, std::max(0, rows - std::max(VisibleRows(), 1)));
  scrollX = std::clamp(scrollX, 0, std::max(0, TotalWidth() - static_cast<int>(client.right)));
  if (topRow == topRow_ && scrollX == scrollX_) return;
  // Only a horizontal change needs Layout, because the header moves with scrollX_.
  const bool horizontal = scrollX != scrollX_;
  topRow_ = topRow;
  scrollX_ = scrollX;
  if (horizontal) Layout();
  UpdateScrollBars();
  Invalidate();
}

void TreeList::UpdateScrollBars() {
  // The flag is cleared first, so any direct call also covers a deferred update.
  scrollBarsPending_ = false;
  if (!Handle()) return;
  EnsureRows();
  RECT client{};
  ::GetClientRect(Handle(), &client);
  const int rows = static_cast<int>(rows_.size());
  const int visible = std::max(VisibleRows(), 1);
  // topRow_ is clamped again because rows may have gone (a collapse or a delete) since it was set.
  topRow_ = std::clamp(topRow_, 0, std::max(0, rows - visible));
  SCROLLINFO si{sizeof si};
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The vertical bar counts rows, with one page of visible rows; the horizontal bar below counts
  // pixels, with one page of client width.
  si.nMax = std::max(rows - 1, 0);
  si.nPage = static_cast<UINT>(visible);
  si.nPos = topRow_;
  ::SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
  const int total = TotalWidth();
  scrollX_ = std::clamp(scrollX_, 0, std::max(0, total - static_cast<int>(client.right)));
  si.nMax = std::max(total - 1, 0);
  si.nPage = static_cast<UINT>(std::max<LONG>(client.right, 1));
  si.nPos = scrollX_;
  ::SetScrollInfo(Handle(), SB_HORZ, &si, TRUE);
}

void TreeList::Layout() {
  if (!Handle() || !header_) return;
  // A scroll bar that comes or goes changes the client area: lay out until it stays.
  for (int pass = 0; pass < 3; ++pass) {
    RECT client{};
    ::GetClientRect(Handle(), &client);
    RECT area = client;
    WINDOWPOS position{};
    HDLAYOUT layout{&area, &position};
    ::SendMessageW(header_, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    // HDM_LAYOUT reports in position the height the header needs for the current font.
    headerHeight_ = position.cy;
    // The auto-size column is fitted before the header is placed, so the header is shifted left by
    // scrollX_ and is wide enough for all columns and the visible client area.
    FitAutoSizeColumn();
    ::SetWindowPos(header_, nullptr, -scrollX_, 0, std::max<int>(TotalWidth(), client.right + scrollX_), headerHeight_,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateScrollBars();
    RECT after{};
    ::GetClientRect(Handle(), &after);
    // Stops once the client area keeps its size; three passes at most.
    if (after.right == client.right && after.bottom == client.bottom) break;
  }
}

void TreeList::ApplyFont(HFONT font) {
  if (header_) ::SendMessageW(header_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The font is measured on a DC of this window, and the previous font is selected back before
  // release.
  HDC dc = ::GetDC(Handle());
  HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(Handle(), dc);
  const int imageHeight = images_ ? images_->Size() : 0;
  // A row is the taller of the text height plus 6 pixels and the image height plus 4 pixels.
  // Example at 96 dpi: text 16 and images 16 give max(22, 20) = 22.
  rowHeight_ = std::max<int>(tm.tmHeight + ScaleByDpi(6), imageHeight + ScaleByDpi(4));
  Layout();
  Invalidate();
}

// ---- updates and drop feedback ----

void TreeList::BeginUpdate() {
  ++updateCount_;
}

void TreeList::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored; only the outermost EndUpdate calls
  // Changed.
  if (updateCount_ == 0 || --updateCount_ > 0) return;
  Changed();
}

// The item is a node of this tree handed over by drag feedback; null clears the highlight.
void TreeList::ShowDropItem(void* item) {
  auto* node = static_cast<TreeListNode*>(item);
  if (node == dropTarget_) return;
  dropTarget_ = node;
  Invalidate();
}

void TreeList::ExpandDropItem(void* item) {
  // Expand ignores null and nodes without children.
  Expand(static_cast<TreeListNode*>(item));
}

// ---- painting ----

void TreeList::Paint(HDC dc, const RECT& client) {
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
  EnsureRows();
  HGDIOBJ oldFont = ::SelectObject(dc, FontHandleOf(Font()));
  ::SetBkMode(dc, TRANSPARENT);
  // Rows are painted across the whole client area or the whole column span, whichever is wider.
  const int right = std::max<int>(client.right, TotalWidth() - scrollX_);
  // One extra row covers the partly visible row at the bottom, bounded by the number of rows.
  const int last = std::min(static_cast<int>(rows_.size()), topRow_ + VisibleRows() + 1);
  for (int row = topRow_; row < last; ++row)
    PaintRow(dc, *rows_[static_cast<size_t>(row)], headerHeight_ + (row - topRow_) * rowHeight_, right);
  ::SelectObject(dc, oldFont);
}

void TreeList::PaintRow(HDC dc, const TreeListNode& node, int top, int right) {
  // During a drag the drop target takes the highlight from the focused row.
  const bool highlighted = &node == dropTarget_ || (&node == focused_ && !dropTarget_);
  // Without keyboard focus, the focused row is drawn in the button face colour with normal text.
  const bool active = Focused() || &node == dropTarget_;
  RECT rowRect{0, top, right, top + rowHeight_};
  if (highlighted) ::FillRect(dc, &rowRect, ::GetSysColorBrush(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  ::SetTextColor(dc, ::GetSysColor(highlighted && active ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const int padding = ScaleByDpi(4);
  int x = -scrollX_;
  for (int column : order_) {
    const int width = columns_[static_cast<size_t>(column)].width;
    RECT cell{x, top, x + width, top + rowHeight_};
    x += width;
    // Cells entirely left of the view are skipped. Each cell is clipped so its text and image stay
    // inside; SaveDC and RestoreDC undo the clip.
    if (cell.right <= 0) continue;
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
    int left = cell.left + padding;
    if (column == 0) {
      // In the tree column the content starts after the indentation plus one indent for the
      // button, whether the node has children or not, so siblings line up.
      left = cell.left + IndentOf(&node);
      if (!node.children_.empty()) PaintButton(dc, node, {left, top, left + indent_, top + rowHeight_});
      left += indent_;
    }
    const int image = node.CellImage(column);
    if (images_ && image >= 0) {
      ::ImageList_Draw(images_->Handle(), image, dc, left, top + (rowHeight_ - images_->Size()) / 2, ILD_TRANSPARENT);
      left += images_->Size() + padding;
    }
    const std::wstring text = node.CellText(column);
    if (!text.empty()) {
      RECT textRect{left, top, cell.right - padding, top + rowHeight_};
      ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    ::RestoreDC(dc, saved);
  }
}

void TreeList::CloseTheme() {
  if (theme_) ::CloseThemeData(static_cast<HTHEME>(theme_));
  theme_ = nullptr;
  themeOpened_ = false;
}

void TreeList::PaintButton(HDC dc, const TreeListNode& node, RECT box) {
  // The theme is opened on first use only. themeOpened_ records the attempt, so a failed open is
  // not retried on every paint; CloseTheme resets both.
  if (!themeOpened_) {
    theme_ = ::OpenThemeData(Handle(), L"TREEVIEW");
    themeOpened_ = true;
  }
  if (auto theme = static_cast<HTHEME>(theme_)) {
    const int state = node.expanded_ ? GLPS_OPENED : GLPS_CLOSED;
    SIZE size{};
    // When the theme gives no usable size, a 9-pixel square at 96 dpi is assumed.
    if (FAILED(::GetThemePartSize(theme, dc, TVP_GLYPH, state, nullptr, TS_TRUE, &size)) || size.cx <= 0) {
      size = {ScaleByDpi(9), ScaleByDpi(9)};
    }
    RECT glyph{box.left + (box.right - box.left - size.cx) / 2, box.top + (box.bottom - box.top - size.cy) / 2, 0, 0};
    glyph.right = glyph.left + size.cx;
    glyph.bottom = glyph.top + size.cy;
    // Without a theme, or when drawing fails, the classic button below is drawn instead.
    if (SUCCEEDED(::DrawThemeBackground(theme, dc, TVP_GLYPH, state, &glyph, nullptr))) return;
  }
  // The classic button: a small square with a minus or a plus.
  const int half = ScaleByDpi(4);
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // The square is 2 * half + 1 pixels on a side around the centre (9 at 96 dpi); the bar makes a
  // minus, and the stem added when collapsed makes a plus.
  RECT square{cx - half, cy - half, cx + half + 1, cy + half + 1};
  ::FillRect(dc, &square, ::GetSysColorBrush(COLOR_WINDOW));
  ::FrameRect(dc, &square, ::GetSysColorBrush(COLOR_GRAYTEXT));
  HBRUSH ink = ::GetSysColorBrush(COLOR_WINDOWTEXT);
  RECT bar{cx - half + 2, cy, cx + half - 1, cy + 1};
  ::FillRect(dc, &bar, ink);
  if (!node.expanded_) {
    RECT stem{cx, cy - half + 2, cx + 1, cy + half - 1};
    ::FillRect(dc, &stem, ink);
  }
}

// ---- input ----

bool TreeList::HandleKey(WORD key) {
  EnsureRows();
  const int rows = static_cast<int>(rows_.size());
  if (rows == 0) return false;
  // A page step keeps one row of the old view in sight, and is at least one row.
  const int page = std::max(VisibleRows() - 1, 1);
  // With no focus, current is -1: Up and Down go to the first row, and Page Down goes to row page.
  const int current = focused_ ? focused_->row_ : -1;
  // Every target row is clamped to the existing rows.
  auto focusRow = [&](int row) { SetFocusedNode(rows_[static_cast<size_t>(std::clamp(row, 0, rows - 1))]); };
  switch (key) {
    case VK_UP:
      focusRow(current < 0 ? 0 : current - 1);
      return true;
    case VK_DOWN:
      focusRow(current < 0 ? 0 : current + 1);
      return true;
    case VK_PRIOR:
      focusRow(current - page);
      return true;
    case VK_NEXT:
      focusRow(current < 0 ? page : current + page);
      return true;
    case VK_HOME:
      focusRow(0);
      return true;
    case VK_END:
      focusRow(rows - 1);
      return true;
    case VK_LEFT:
      if (!focused_) return false;
      // Left collapses an expanded node; otherwise it moves the focus to the parent, and does
      // nothing on a collapsed root.
      if (focused_->expanded_)
        Collapse(focused_);
      else if (focused_->parent_)
        SetFocusedNode(focused_->parent_);
      return true;
    case VK_RIGHT:
      // Right is not handled on a node without children; it expands the node first, then steps
      // into the first child.
      if (!focused_ || focused_->children_.empty()) return false;
      if (!focused_->expanded_)
        Expand(focused_);
      else
        SetFocusedNode(focused_->children_.front().get());
      return true;
    case VK_ADD:
      Expand(focused_);
      return true;
    case VK_SUBTRACT:
      Collapse(focused_);
      return true;
    case VK_MULTIPLY:
      // Multiply expands the focused node's whole subtree, itself included.
      if (focused_) {
        ForEachNode(
            [](TreeListNode& node) {
              if (!node.children_.empty()) node.expanded_ = true;
              return true;
            },
            focused_);
        Changed();
      }
      return true;
  }
  return false;
}

LRESULT TreeList::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      // A scroll-bar update deferred by Changed is done before painting, so the rows and the bars
      // agree.
      if (scrollBarsPending_) UpdateScrollBars();
      PaintDoubleBuffered(Handle(), [this](HDC dc, const RECT& client) { Paint(dc, client); });
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_SIZE:
      Layout();
      break;
    case WM_SETFONT:
      ApplyFont(reinterpret_cast<HFONT>(wp));
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();  // the selection shows whether the tree has the focus
      break;
    case WM_THEMECHANGED:
      CloseTheme();
      Invalidate();
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lp);
      LRESULT result = 0;
      if (header_ && header->hwndFrom == header_ && HandleHeaderNotify(header, result)) return result;
      break;
    }
    // Posted after HDN_ENDDRAG, because the header's new order is final only after the drag
    // notification returns.
    case kReadColumnOrder:
      ReadHeaderOrder();
      return 0;
    case WM_VSCROLL: {
      SCROLLINFO si{sizeof si};
      si.fMask = SIF_ALL;
      ::GetScrollInfo(Handle(), SB_VERT, &si);
      // Each scroll code only moves top; ScrollTo clamps the result, so SB_BOTTOM's nMax ends on
      // the last full page.
      int top = topRow_;
      switch (LOWORD(wp)) {
        case SB_LINEUP:
          --top;
          break;
        case SB_LINEDOWN:
          ++top;
          break;
        case SB_PAGEUP:
          top -= std::max(VisibleRows() - 1, 1);
          break;
        case SB_PAGEDOWN:
          top += std::max(VisibleRows() - 1, 1);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          top = si.nTrackPos;
          break;
        case SB_TOP:
          top = 0;
          break;
        case SB_BOTTOM:
          top = si.nMax;
          break;
      }
      ScrollTo(top, scrollX_);
      return 0;
    }
    case WM_HSCROLL: {
      SCROLLINFO si{sizeof si};
      si.fMask = SIF_ALL;
      ::GetScrollInfo(Handle(), SB_HORZ, &si);
      int x = scrollX_;
      // One scroll-bar line is 20 pixels at 96 dpi.
      const int line = ScaleByDpi(20);
      switch (LOWORD(wp)) {
        case SB_LINELEFT:
          x -= line;
          break;
        case SB_LINERIGHT:
          x += line;
          break;
        case SB_PAGELEFT:
          x -= static_cast<int>(si.nPage);
          break;
        case SB_PAGERIGHT:
          x += static_cast<int>(si.nPage);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          x = si.nTrackPos;
          break;
        case SB_LEFT:
          x = 0;
          break;
        case SB_RIGHT:
          x = si.nMax;
          break;
      }
      ScrollTo(topRow_, x);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Wheel movement accumulates, so small deltas add up to whole notches. Example: two deltas
      // of 60 give 0 lines and then 3 lines, with the remainder reset to 0; -120 gives -3, which
      // moves topRow_ down by 3.
      wheelDelta_ += GET_WHEEL_DELTA_WPARAM(wp);
      const int lines = wheelDelta_ / WHEEL_DELTA * kWheelLines;
      wheelDelta_ %= WHEEL_DELTA;
      if (lines) ScrollTo(topRow_ - lines, scrollX_);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ::SetFocus(Handle());
      // onMouseDown sees the press before the tree handles it.
      if (onMouseDown) onMouseDown(pt);
      const Hit hit = HitTest(pt);
      if (hit.part == HitPart::Button)
        ToggleExpanded(hit.node);
      else if (hit.node)
        SetFocusedNode(hit.node);
      // A drag asked for by the press starts once the mouse moves.
      if (hit.part == HitPart::Row) DragDrop::RunPending(*this);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const Hit hit = HitTest(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // A double click on a button only toggles it. On a row it focuses and toggles the node;
      // onDoubleClick then fires, even below the last row.
      if (hit.part == HitPart::Button) {
        ToggleExpanded(hit.node);
        return 0;
      }
      if (hit.node) {
        SetFocusedNode(hit.node);
        ToggleExpanded(hit.node);
      }
      if (onDoubleClick) onDoubleClick();
      return 0;
    }
    case WM_RBUTTONDOWN: {
      // The popup menu acts on the focused node: a right click focuses the node under the mouse first.
      ::SetFocus(Handle());
      if (TreeListNode* node = NodeAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) SetFocusedNode(node);
      // The message then goes on to the default handling, which leads to the context menu.
      break;
    }
    case WM_CONTEXTMENU:
      // From the keyboard: at the focused row rather than at the corner.
      if (GET_X_LPARAM(lp) == -1 && GET_Y_LPARAM(lp) == -1 && focused_) {
        const RECT row = RowRect(focused_);
        // The rectangle is empty when the focused row is out of view; lp then stays at (-1, -1).
        if (row.bottom > row.top) {
          // The menu opens 8 pixels in from the left, at the focused row's bottom, in screen
          // coordinates.
          POINT pt{ScaleByDpi(8), row.bottom};
          ::ClientToScreen(Handle(), &pt);
          lp = MAKELPARAM(pt.x, pt.y);
        }
      }
      break;
    case WM_GETDLGCODE:
      // Arrows move in the tree; Enter belongs to it too (it opens the focused node).
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (wp == VK_RETURN ? DLGC_WANTMESSAGE : 0);
    case WM_KEYDOWN:
      // The tree handles the key first, so onKeyDown sees the focus as already moved.
      HandleKey(static_cast<WORD>(wp));
      if (onKeyDown) onKeyDown(static_cast<WORD>(wp));
      return 0;
    case WM_KEYUP:
      if (onKeyUp) onKeyUp(static_cast<WORD>(wp));
      return 0;
    case WM_DESTROY:
      // The header is destroyed along with this window; its handle and the theme are dropped here.
      header_ = nullptr;
      CloseTheme();
      break;
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
