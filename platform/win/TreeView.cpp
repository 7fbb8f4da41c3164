// Tree views with program-owned nodes.
#include "platform/win/TreeView.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <unordered_set>

#include "platform/win/Application.h"
#include "platform/win/DragDrop.h"
#include "platform/win/FontFallback.h"
#include "platform/win/Handles.h"
#include "platform/win/ImageList.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

namespace {

LPARAM ItemParam(HTREEITEM item) {
  return reinterpret_cast<LPARAM>(item);
}

class UpdateScope {
 public:
  explicit UpdateScope(TreeView& tree) : tree_(tree) { tree_.BeginUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;
  ~UpdateScope() { tree_.EndUpdate(); }

 private:
  TreeView& tree_;
};

}  // namespace

// TreeNode -------------------------------------------------------------------------------------------------

const TreeNode::Nodes& TreeNode::NoNodes() {
  static const Nodes none;
  return none;
}

TreeNode::Nodes& TreeNode::OwnChildren() {
  if (!children_) children_ = std::make_unique<Nodes>();
  return *children_;
}

int TreeNode::Index() const {
  if (!owner_) return -1;
  const Nodes& siblings = parent_ ? parent_->Children() : owner_->roots_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

TreeNode* TreeNode::NextSibling() const {
  int i = Index();
  if (i < 0) return nullptr;
  const Nodes& siblings = parent_ ? parent_->Children() : owner_->roots_;
  return static_cast<size_t>(i + 1) < siblings.size() ? siblings[static_cast<size_t>(i + 1)].get() : nullptr;
}

int TreeNode::Level() const {
  int level = 0;
  for (TreeNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

void TreeNode::SetHasChildren(bool hasChildren) {
  hasChildren_ = hasChildren;
  Update();
}

bool TreeNode::Expanded() const {
  return owner_ && handle_ &&
         (owner_->Call(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(handle_), TVIS_EXPANDED) & TVIS_EXPANDED);
}

void TreeNode::Expand() {
  if (owner_ && !Expanded()) owner_->DoExpand(*this);
}

void TreeNode::Collapse() {
  if (!owner_ || !Expanded()) return;
  ++owner_->expandingSelf_;
  owner_->Call(TVM_EXPAND, TVE_COLLAPSE, ItemParam(handle_));
  --owner_->expandingSelf_;
  if (owner_->onCollapsed) owner_->onCollapsed(*this);
}

bool TreeNode::Selected() const { return owner_ && owner_->Selected() == this; }

void TreeNode::MakeVisible(bool centred) {
  if (!owner_ || !handle_) return;
  TreeView& tree = *owner_;
  // The parents open from the innermost outwards, inside one update: only the outermost expansion lays out
  // rows that the window shows, and the window is drawn once at the end.
  UpdateScope update(tree);
  for (TreeNode* p = parent_; p; p = p->parent_) p->Expand();
  tree.Call(TVM_ENSUREVISIBLE, 0, ItemParam(handle_));
  tree.KeepScrolledLeft(handle_);
  if (!centred) return;
  HTREEITEM top = handle_;
  for (auto n = static_cast<int>(tree.Call(TVM_GETVISIBLECOUNT)) / 2; n > 0; --n) {
    auto previous = reinterpret_cast<HTREEITEM>(tree.Call(TVM_GETNEXTITEM, TVGN_PREVIOUSVISIBLE, ItemParam(top)));
    if (!previous) break;
    top = previous;
  }
  tree.Call(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, ItemParam(top));
}

void TreeView::KeepScrolledLeft(HTREEITEM item) {
  // Showing a node with a long name scrolls the control sideways until the name ends in view, which hides the
  // roots and the buttons of the whole tree. Where the start of the name fits without it, stay at the left.
  const int scrolled = ::GetScrollPos(Handle(), SB_HORZ);
  if (scrolled <= 0) return;
  RECT text{}, client{};
  if (!ItemRect(item, true, text)) return;
  ::GetClientRect(Handle(), &client);
  // SB_THUMBPOSITION, not SB_LEFT, which Wine's control ignores.
  if (text.left + scrolled < client.right - client.right / 3) Call(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
}

bool TreeNode::InView() const {
  if (!owner_ || !handle_ || !owner_->Handle()) return false;
  RECT row{};
  if (!owner_->ItemRect(handle_, false, row)) return false;  // a parent is closed
  RECT client{};
  ::GetClientRect(owner_->Handle(), &client);
  return row.top >= client.top && row.bottom <= client.bottom;
}

void TreeNode::Update() {
  if (!owner_ || !handle_) return;
  // Re-announcing the callbacks makes the control ask for the images and the button again.
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  it.hItem = handle_;
  it.iImage = it.iSelectedImage = I_IMAGECALLBACK;
  it.cChildren = I_CHILDRENCALLBACK;
  owner_->Call(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

void TreeNode::UpdateText() {
  if (!owner_ || !handle_) return;
  std::wstring caption = Text();
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_TEXT;
  it.hItem = handle_;
  it.pszText = caption.data();
  owner_->Call(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

// TreeView -------------------------------------------------------------------------------------------------

TreeView::TreeView() = default;

TreeView::~TreeView() { Destroy(); }

HWND TreeView::Create(const CreateArgs& args) {
  readOnly_ = args.readOnly;
  expandOnDragHover_ = args.expandOnDragHover;
  DWORD style = WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | (args.linesAtRoot ? TVS_LINESATROOT : 0) |
                (args.showLines ? TVS_HASLINES : 0) | (args.readOnly ? 0 : TVS_EDITLABELS) |
                (args.rowSelect ? TVS_FULLROWSELECT : 0) | (args.labelTips ? 0 : TVS_NOTOOLTIPS);
  HWND h = CreateControl(args.parent, WC_TREEVIEWW, style, args.border ? WS_EX_CLIENTEDGE : 0, L"",
                         args.bounds.Scaled());
  if (!h) return nullptr;
  // The classic tree, lines and buttons, on the window colour: the Explorer theme has no lines, and under Wine it
  // paints the tree grey with each name on a white box.
  TreeView_SetExtendedStyle(h, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
  if (args.images) TreeView_SetImageList(h, args.images->Handle(), TVSIL_NORMAL);
  SetAlign(args.align);
  return h;
}

bool TreeView::ItemRect(HTREEITEM item, bool textOnly, RECT& rect) const {
  // The message takes the item in the rectangle it fills.
  std::memcpy(&rect, &item, sizeof item);
  return Call(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&rect)) != 0;
}

LRESULT TreeView::Call(UINT msg, WPARAM wp, LPARAM lp) const {
  if (!Handle()) return 0;
  return ::SendMessageW(Handle(), msg, wp, lp);
}

void TreeView::InsertNative(TreeNode& node, HTREEITEM insertAfter) {
  if (!Handle()) return;
  // The text goes into the control: with callback text it would ask for every child of a node it expands.
  std::wstring copy;
  const std::wstring* caption = node.KeptText();
  if (!caption) {
    copy = node.Text();
    caption = &copy;
  }
  TVINSERTSTRUCTW ins{};
  ins.hParent = node.parent_ ? node.parent_->handle_ : TVI_ROOT;
  ins.hInsertAfter = insertAfter;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
  ins.item.pszText = const_cast<wchar_t*>(caption->c_str());  // the control copies it
  ins.item.iImage = ins.item.iSelectedImage = I_IMAGECALLBACK;
  ins.item.cChildren = I_CHILDRENCALLBACK;
  ins.item.lParam = reinterpret_cast<LPARAM>(&node);
  if (node.insertExpanded) {
    ins.item.mask |= TVIF_STATE;
    ins.item.state = ins.item.stateMask = TVIS_EXPANDED;
  }
  node.handle_ = reinterpret_cast<HTREEITEM>(Call(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  for (auto& c : node.Children()) InsertNative(*c);
}

void TreeView::DeleteNativeChildren(TreeNode& node) {
  if (!node.handle_ || !Handle()) return;
  UpdateScope update(*this);
  ++muted_;
  ++expandingSelf_;
  // Collapsed first, so that neither the selection nor the top row lies among the children: the control's
  // reset would otherwise leave it pointing at freed rows (Wine crashes on that).
  if (Call(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node.handle_), TVIS_EXPANDED) & TVIS_EXPANDED)
    Call(TVM_EXPAND, TVE_COLLAPSE, ItemParam(node.handle_));
  // The reset drops the whole level in one pass; what it leaves goes one by one.
  Call(TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, ItemParam(node.handle_));
  while (auto child = reinterpret_cast<HTREEITEM>(Call(TVM_GETNEXTITEM, TVGN_CHILD, ItemParam(node.handle_))))
    if (!Call(TVM_DELETEITEM, 0, ItemParam(child))) break;
  --expandingSelf_;
  --muted_;
}

void TreeView::DeleteNativeItem(HTREEITEM item) {
  if (!item || !Handle()) return;
  // Collapsed first, for the same reason as above: the top row may lie below the item.
  if (Call(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) {
    ++expandingSelf_;
    Call(TVM_EXPAND, TVE_COLLAPSE, ItemParam(item));
    --expandingSelf_;
  }
  Call(TVM_DELETEITEM, 0, ItemParam(item));
}

TreeNode& TreeView::Add(TreeNode* parent, std::unique_ptr<TreeNode> node) {
  node->owner_ = this;
  node->parent_ = parent;
  TreeNode& ref = *node;
  SiblingsOf(parent).push_back(std::move(node));
  InsertNative(ref);
  if (parent && parent->Children().size() == 1) parent->Update();
  return ref;
}

void TreeView::AddChildren(TreeNode* parent, std::vector<std::unique_ptr<TreeNode>> nodes) {
  // Below this many the control takes them in a moment.
  constexpr size_t kManyNodes = 2048;
  constexpr size_t kNodesBetweenLooks = 256;
  auto& siblings = SiblingsOf(parent);
  const bool first = siblings.empty();
  siblings.reserve(siblings.size() + nodes.size());
  // Below an open node the control would lay out and draw every one as it comes.
  std::optional<UpdateScope> update;
  if (parent && parent->Expanded()) update.emplace(*this);
  std::optional<LongWorkHere> work;
  if (nodes.size() >= kManyNodes) work.emplace();
  for (size_t i = 0; i < nodes.size(); ++i) {
    TreeNode& node = *nodes[i];
    node.owner_ = this;
    node.parent_ = parent;
    siblings.push_back(std::move(nodes[i]));
    InsertNative(node);
    if (work && i % kNodesBetweenLooks == kNodesBetweenLooks - 1) work->Answer();
  }
  if (parent && first && !siblings.empty()) parent->Update();
}

TreeNode& TreeView::AddNode(TreeNode* parent, const std::wstring& text, int imageIndex) {
  return Add(parent, std::make_unique<TreeNode>(text, imageIndex));
}

TreeNode& TreeView::Insert(TreeNode* parent, size_t index, std::unique_ptr<TreeNode> node) {
  auto& siblings = SiblingsOf(parent);
  if (index >= siblings.size()) return Add(parent, std::move(node));
  node->owner_ = this;
  node->parent_ = parent;
  TreeNode& ref = *node;
  const HTREEITEM after = index == 0 ? TVI_FIRST : siblings[index - 1]->handle_;
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
  InsertNative(ref, after);
  return ref;
}

void TreeView::Delete(TreeNode* node) {
  if (!node || node->owner_ != this) return;
  DeleteNativeItem(node->handle_);
  auto& siblings = SiblingsOf(node->parent_);
  TreeNode* parent = node->parent_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& p) { return p.get() == node; });
  if (it != siblings.end()) siblings.erase(it);
  if (parent) parent->Update();
}

void TreeView::Delete(const std::vector<TreeNode*>& nodes) {
  // Each level of siblings is compacted once, however many of its nodes go.
  std::unordered_set<TreeNode*> going;
  std::vector<TreeNode*> parents;
  bool topLevel = false;
  for (TreeNode* node : nodes) {
    if (!node || node->owner_ != this || !going.insert(node).second) continue;
    if (node->Children().empty())
      Call(TVM_DELETEITEM, 0, ItemParam(node->handle_));  // nothing below it can be open
    else
      DeleteNativeItem(node->handle_);
    if (node->parent_) {
      parents.push_back(node->parent_);
    } else {
      topLevel = true;
    }
  }
  const auto compact = [&](std::vector<std::unique_ptr<TreeNode>>& siblings) {
    std::erase_if(siblings, [&](const auto& sibling) { return going.contains(sibling.get()); });
  };
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (TreeNode* parent : parents) {
    compact(parent->OwnChildren());
    parent->Update();
  }
  if (topLevel) compact(roots_);
}

void TreeView::DeleteChildren(TreeNode* node) {
  if (!node) return;
  DeleteNativeChildren(*node);
  node->children_.reset();
  if (node->handle_) {
    // Forget the expanded state, so that the next expansion asks for the children again.
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_STATE;
    it.hItem = node->handle_;
    it.stateMask = TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    Call(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
  node->Update();
}

void TreeView::Clear() {
  ++muted_;
  Call(TVM_DELETEITEM, 0, ItemParam(TVI_ROOT));
  --muted_;
  roots_.clear();
  if (onSelectionChanged) onSelectionChanged(nullptr);
}

void TreeView::MoveTo(TreeNode* node, TreeNode* newParent) {
  if (!node || node->owner_ != this || node == newParent) return;
  for (TreeNode* p = newParent; p; p = p->parent_)
    if (p == node) return;  // not into its own subtree
  auto& from = SiblingsOf(node->parent_);
  auto it = std::find_if(from.begin(), from.end(), [node](const auto& p) { return p.get() == node; });
  if (it == from.end()) return;
  std::unique_ptr<TreeNode> owned = std::move(*it);
  from.erase(it);
  TreeNode* oldParent = node->parent_;
  ++muted_;
  DeleteNativeItem(node->handle_);
  --muted_;
  node->parent_ = newParent;
  SiblingsOf(newParent).push_back(std::move(owned));
  InsertNative(*node);
  if (oldParent) oldParent->Update();
  if (newParent) newParent->Update();
}

TreeNode* TreeView::NodeFromHandle(HTREEITEM item) const {
  if (!item || !Handle()) return nullptr;
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_PARAM;
  it.hItem = item;
  if (!Call(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  return reinterpret_cast<TreeNode*>(it.lParam);
}

int TreeView::VisibleCount() const {
  return static_cast<int>(Call(TVM_GETVISIBLECOUNT));
}

TreeNode* TreeView::Selected() const {
  return NodeFromHandle(reinterpret_cast<HTREEITEM>(Call(TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

void TreeView::Select(TreeNode* node) {
  Call(TVM_SELECTITEM, TVGN_CARET, ItemParam(node ? node->handle_ : nullptr));
  if (node) KeepScrolledLeft(node->handle_);
}

TreeNode* TreeView::NodeAt(POINT client) const {
  TVHITTESTINFO hit{};
  hit.pt = client;
  auto item = reinterpret_cast<HTREEITEM>(Call(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (!item || !(hit.flags & (TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT | TVHT_ONITEMBUTTON))) return nullptr;
  return NodeFromHandle(item);
}

void TreeView::EditText(TreeNode* node) {
  if (!node || readOnly_ || !node->handle_) return;
  ::SetFocus(Handle());
  TreeView_EditLabel(Handle(), node->handle_);
}

void TreeView::SetDropHighlight(TreeNode* node) {
  Call(TVM_SELECTITEM, TVGN_DROPHILITE, ItemParam(node ? node->handle_ : nullptr));
}

void TreeView::BeginUpdate() {
  if (updateCount_++ > 0 || !Handle()) return;
  Call(WM_SETREDRAW, FALSE);
  // The control's own handler keeps the window taking every invalidation and scroll, one round trip to the
  // window server each under Wine; the default handler makes the window skip them until the end. (Only for a
  // shown tree: ending it shows the window.)
  redrawStopped_ = (::GetWindowLongPtrW(Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
  if (redrawStopped_) ::DefWindowProcW(Handle(), WM_SETREDRAW, FALSE, 0);
}

void TreeView::EndUpdate() {
  if (updateCount_ == 0 || --updateCount_ > 0 || !Handle()) return;
  if (redrawStopped_) ::DefWindowProcW(Handle(), WM_SETREDRAW, TRUE, 0);
  redrawStopped_ = false;
  Call(WM_SETREDRAW, TRUE);
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

void TreeView::DoExpand(TreeNode& node) {
  bool allow = true;
  if (onExpanding) onExpanding(node, allow);
  if (!allow || !node.handle_) return;
  if (node.Children().empty()) {
    // Nothing was found below the node: its button goes.
    node.hasChildren_ = false;
    node.Update();
    return;
  }
  {
    UpdateScope update(*this);
    ++expandingSelf_;
    Call(TVM_EXPAND, TVE_EXPAND, ItemParam(node.handle_));
    --expandingSelf_;
  }
  if (onExpanded) onExpanded(node);
}

bool TreeView::OnNotify(NMHDR* header, LRESULT& result) {
  switch (header->code) {
    case TVN_GETDISPINFOW: {
      auto* di = reinterpret_cast<NMTVDISPINFOW*>(header);
      auto* node = reinterpret_cast<TreeNode*>(di->item.lParam);
      if (!node) return true;
      if (di->item.mask & TVIF_TEXT) {
        std::wstring text = node->Text();
        if (di->item.pszText && di->item.cchTextMax > 0) {
          size_t n = std::min(text.size(), static_cast<size_t>(di->item.cchTextMax - 1));
          std::wmemcpy(di->item.pszText, text.data(), n);
          di->item.pszText[n] = L'\0';
        }
      }
      if (di->item.mask & TVIF_IMAGE) di->item.iImage = node->ImageIndex();
      if (di->item.mask & TVIF_SELECTEDIMAGE) di->item.iSelectedImage = node->SelectedImageIndex();
      if (di->item.mask & TVIF_CHILDREN) di->item.cChildren = node->HasChildren() ? 1 : 0;
      return true;
    }
    case TVN_ITEMEXPANDINGW: {
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
      result = FALSE;
      if (expandingSelf_) return true;
      auto* node = reinterpret_cast<TreeNode*>(nm->itemNew.lParam);
      if (!node) return true;
      if (nm->action & TVE_EXPAND) {
        // The user's click: fill the node here, then let the control expand it.
        bool allow = true;
        if (onExpanding) onExpanding(*node, allow);
        if (allow && node->Children().empty()) {
          node->hasChildren_ = false;
          node->Update();
          allow = false;
        }
        result = allow ? FALSE : TRUE;
      }
      return true;
    }
    case TVN_ITEMEXPANDEDW: {
      if (expandingSelf_) return true;
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
      auto* node = reinterpret_cast<TreeNode*>(nm->itemNew.lParam);
      if (!node) return true;
      if ((nm->action & TVE_EXPAND) && onExpanded) onExpanded(*node);
      if ((nm->action & TVE_COLLAPSE) && onCollapsed) onCollapsed(*node);
      return true;
    }
    case TVN_SELCHANGEDW: {
      if (muted_) return true;
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
      if (nm->action == TVC_BYKEYBOARD && nm->itemNew.hItem) KeepScrolledLeft(nm->itemNew.hItem);
      if (onSelectionChanged) onSelectionChanged(reinterpret_cast<TreeNode*>(nm->itemNew.lParam));
      return true;
    }
    case TVN_BEGINLABELEDITW: {
      auto* di = reinterpret_cast<NMTVDISPINFOW*>(header);
      auto* node = reinterpret_cast<TreeNode*>(di->item.lParam);
      bool allow = !readOnly_ && node;
      if (allow && onEditing) onEditing(*node, allow);
      if (allow) {
        if (HWND edit = TreeView_GetEditControl(Handle())) ::SetWindowTextW(edit, node->Text().c_str());
      }
      result = allow ? FALSE : TRUE;
      return true;
    }
    case TVN_ENDLABELEDITW: {
      auto* di = reinterpret_cast<NMTVDISPINFOW*>(header);
      auto* node = reinterpret_cast<TreeNode*>(di->item.lParam);
      result = FALSE;
      if (!node || !di->item.pszText) return true;
      std::wstring text = di->item.pszText;
      bool accept = true;
      if (onEdited) onEdited(*node, text, accept);
      if (accept) {
        node->text = text;
        node->UpdateText();
      }
      return true;
    }
    case TVN_BEGINDRAGW: {
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
      auto* node = reinterpret_cast<TreeNode*>(nm->itemNew.lParam);
      if (node && onBeginDrag) onBeginDrag(*node, nm->ptDrag);
      return true;
    }
    case TVN_KEYDOWN:
      if (onKeyDown) onKeyDown(reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey);
      return true;
    case NM_DBLCLK:
      if (onDoubleClick) onDoubleClick();
      return true;
    case NM_RCLICK: {
      // The menu opens where the click was. Answering the click keeps the control from asking once more
      // (Wine's asks for nothing at all).
      POINT screen = rightClick_;
      ::ClientToScreen(Handle(), &screen);
      ::SendMessageW(Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), MAKELPARAM(screen.x, screen.y));
      result = TRUE;
      return true;
    }
    case NM_CUSTOMDRAW:
      result = CustomDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(header));
      return true;
  }
  return false;
}

LRESULT TreeView::CustomDraw(NMTVCUSTOMDRAW& draw) {
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
  auto* node = reinterpret_cast<TreeNode*>(draw.nmcd.lItemlParam);
  const UINT state =
      static_cast<UINT>(Call(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_SELECTED | TVIS_DROPHILITED));
  const bool highlighted = (state & TVIS_DROPHILITED) || ((state & TVIS_SELECTED) && Focused());
  const bool inactive = (state & TVIS_SELECTED) && !highlighted;
  HFONT font = FontHandleOf(Font());
  if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
    // The selection stays visible while another control has the focus, in grey as the system shows it.
    if (inactive) {
      draw.clrTextBk = InactiveSelectionColor();
      draw.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
    }
    return node && NeedsFallback(draw.nmcd.hdc, font, node->Text()) ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
  }
  if (draw.nmcd.dwDrawStage != CDDS_ITEMPOSTPAINT || !node) return CDRF_DODEFAULT;
  // A name with characters the tree's font lacks: drawn again over the control's, in fonts that have them.
  RECT label{};
  if (!TreeView_GetItemRect(Handle(), item, &label, TRUE)) return CDRF_DODEFAULT;
  const std::wstring text = node->Text();
  const int inset = ::GetSystemMetrics(SM_CXEDGE);
  RECT client{};
  ::GetClientRect(Handle(), &client);
  label.right = std::min(client.right,
                         std::max<LONG>(label.right, label.left + TextWidthWithFallback(draw.nmcd.hdc, font, text) +
                                                         2 * inset));
  const COLORREF back = highlighted ? ::GetSysColor(COLOR_HIGHLIGHT)
                        : inactive  ? InactiveSelectionColor()
                                    : ::GetSysColor(COLOR_WINDOW);
  BrushHandle brush(::CreateSolidBrush(back));
  ::FillRect(draw.nmcd.hdc, &label, brush.Get());
  RECT textRect{label.left + inset, label.top, label.right - inset, label.bottom};
  DrawTextWithFallback(draw.nmcd.hdc, font, text, textRect,
                       ::GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  return CDRF_DODEFAULT;
}

LRESULT TreeView::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    {
      if (onMouseDown) onMouseDown(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // The control selects the row and runs its own drag detection first; then a drag that was asked for.
      LRESULT r = Window::WndProc(msg, wp, lp);
      DragDrop::RunPending(*this);
      return r;
    }
    case WM_RBUTTONDOWN: {
      // A right click selects the node under the mouse first, as the popup menu acts on the selected node.
      rightClick_ = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (TreeNode* node = NodeAt(rightClick_)) Select(node);
      break;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wp) == Handle() && GET_X_LPARAM(lp) == -1 && GET_Y_LPARAM(lp) == -1) {
        // From the keyboard: below the focused node, which the menu acts on, rather than at the corner.
        if (TreeNode* node = Selected()) {
          Call(TVM_ENSUREVISIBLE, 0, ItemParam(node->handle_));
          RECT rect{};
          if (ItemRect(node->handle_, true, rect)) {
            POINT below{rect.left, rect.bottom};
            ::ClientToScreen(Handle(), &below);
            lp = MAKELPARAM(below.x, below.y);
          }
        }
      }
      break;
    case WM_SYSKEYDOWN:
      // Shift+F10 asks for the context menu; the control would take the key without passing that on.
      if (wp == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000)) {
        ::SendMessageW(Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), MAKELPARAM(-1, -1));
        return 0;
      }
      break;
    case WM_KEYUP:
      if (onKeyUp) onKeyUp(static_cast<WORD>(wp));
      break;
    case WM_DESTROY: {
      // On its way out the control reports every item it frees: free them in bulk first, unreported.
      ++muted_;
      Call(TVM_DELETEITEM, 0, ItemParam(TVI_ROOT));
      --muted_;
      break;
    }
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
