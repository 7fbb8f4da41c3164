// Tree views with program-owned nodes.
#include "platform/win/TreeView.h"

#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "platform/win/DragDrop.h"
#include "platform/win/ImageList.h"

namespace platform::win {

// TreeNode -------------------------------------------------------------------------------------------------

int TreeNode::Index() const {
  if (!owner_) return -1;
  auto& siblings = parent_ ? parent_->children_ : owner_->roots_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

TreeNode* TreeNode::NextSibling() const {
  int i = Index();
  if (i < 0) return nullptr;
  auto& siblings = parent_ ? parent_->children_ : owner_->roots_;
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
  return owner_ && handle_ && (TreeView_GetItemState(owner_->Handle(), handle_, TVIS_EXPANDED) & TVIS_EXPANDED);
}

void TreeNode::Expand() {
  if (owner_ && !Expanded()) owner_->DoExpand(*this);
}

void TreeNode::Collapse() {
  if (!owner_ || !Expanded()) return;
  ++owner_->expandingSelf_;
  TreeView_Expand(owner_->Handle(), handle_, TVE_COLLAPSE);
  --owner_->expandingSelf_;
  if (owner_->onCollapsed) owner_->onCollapsed(*this);
}

bool TreeNode::Selected() const { return owner_ && owner_->Selected() == this; }

void TreeNode::MakeVisible() {
  if (!owner_) return;
  std::vector<TreeNode*> chain;
  for (TreeNode* p = parent_; p; p = p->parent_) chain.push_back(p);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Expand();
  TreeView_EnsureVisible(owner_->Handle(), handle_);
}

void TreeNode::Update() {
  if (!owner_ || !handle_) return;
  // Re-announcing the callbacks makes the control ask for text, images and the button again.
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  it.hItem = handle_;
  it.pszText = LPSTR_TEXTCALLBACKW;
  it.iImage = it.iSelectedImage = I_IMAGECALLBACK;
  it.cChildren = I_CHILDRENCALLBACK;
  TreeView_SetItem(owner_->Handle(), &it);
}

// TreeView -------------------------------------------------------------------------------------------------

TreeView::TreeView() = default;

TreeView::~TreeView() { Destroy(); }

HWND TreeView::Create(const CreateArgs& args) {
  readOnly_ = args.readOnly;
  DWORD style = WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | TVS_LINESATROOT |
                (args.showLines ? TVS_HASLINES : 0) | (args.readOnly ? 0 : TVS_EDITLABELS) |
                (args.rowSelect ? TVS_FULLROWSELECT : 0);
  HWND h = CreateControl(args.parent, WC_TREEVIEWW, style, args.border ? WS_EX_CLIENTEDGE : 0, L"",
                         args.bounds.Scaled());
  if (!h) return nullptr;
  ::SetWindowTheme(h, L"Explorer", nullptr);
  TreeView_SetExtendedStyle(h, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
  if (args.images) TreeView_SetImageList(h, args.images->Handle(), TVSIL_NORMAL);
  SetAlign(args.align);
  return h;
}

void TreeView::InsertNative(TreeNode& node) {
  if (!Handle()) return;
  TVINSERTSTRUCTW ins{};
  ins.hParent = node.parent_ ? node.parent_->handle_ : TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
  ins.item.pszText = LPSTR_TEXTCALLBACKW;
  ins.item.iImage = ins.item.iSelectedImage = I_IMAGECALLBACK;
  ins.item.cChildren = I_CHILDRENCALLBACK;
  ins.item.lParam = reinterpret_cast<LPARAM>(&node);
  node.handle_ = TreeView_InsertItem(Handle(), &ins);
  for (auto& c : node.children_) InsertNative(*c);
}

TreeNode& TreeView::Add(TreeNode* parent, std::unique_ptr<TreeNode> node) {
  node->owner_ = this;
  node->parent_ = parent;
  TreeNode& ref = *node;
  SiblingsOf(parent).push_back(std::move(node));
  InsertNative(ref);
  if (parent && parent->children_.size() == 1) parent->Update();
  return ref;
}

TreeNode& TreeView::AddNode(TreeNode* parent, const std::wstring& text, int imageIndex) {
  return Add(parent, std::make_unique<TreeNode>(text, imageIndex));
}

void TreeView::Delete(TreeNode* node) {
  if (!node || node->owner_ != this) return;
  if (node->handle_) TreeView_DeleteItem(Handle(), node->handle_);
  auto& siblings = SiblingsOf(node->parent_);
  TreeNode* parent = node->parent_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& p) { return p.get() == node; });
  if (it != siblings.end()) siblings.erase(it);
  if (parent) parent->Update();
}

void TreeView::DeleteChildren(TreeNode* node) {
  if (!node) return;
  ++muted_;
  for (auto& c : node->children_)
    if (c->handle_) TreeView_DeleteItem(Handle(), c->handle_);
  --muted_;
  node->children_.clear();
  if (node->handle_) {
    // Forget the expanded state, so that the next expansion asks for the children again.
    TreeView_SetItemState(Handle(), node->handle_, 0, TVIS_EXPANDED | TVIS_EXPANDEDONCE);
  }
  node->Update();
}

void TreeView::Clear() {
  ++muted_;
  if (Handle()) TreeView_DeleteAllItems(Handle());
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
  if (node->handle_) TreeView_DeleteItem(Handle(), node->handle_);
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
  if (!TreeView_GetItem(Handle(), &it)) return nullptr;
  return reinterpret_cast<TreeNode*>(it.lParam);
}

TreeNode* TreeView::Selected() const { return Handle() ? NodeFromHandle(TreeView_GetSelection(Handle())) : nullptr; }

void TreeView::Select(TreeNode* node) {
  if (!Handle()) return;
  TreeView_SelectItem(Handle(), node ? node->handle_ : nullptr);
}

TreeNode* TreeView::NodeAt(POINT client) const {
  TVHITTESTINFO hit{};
  hit.pt = client;
  HTREEITEM item = TreeView_HitTest(Handle(), &hit);
  if (!item || !(hit.flags & (TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT | TVHT_ONITEMBUTTON))) return nullptr;
  return NodeFromHandle(item);
}

void TreeView::EditText(TreeNode* node) {
  if (!node || readOnly_ || !node->handle_) return;
  ::SetFocus(Handle());
  TreeView_EditLabel(Handle(), node->handle_);
}

void TreeView::SetDropHighlight(TreeNode* node) {
  if (Handle()) TreeView_SelectDropTarget(Handle(), node ? node->handle_ : nullptr);
}

void TreeView::BeginUpdate() {
  if (updateCount_++ == 0 && Handle()) ::SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
}

void TreeView::EndUpdate() {
  if (updateCount_ == 0 || --updateCount_ > 0 || !Handle()) return;
  ::SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

void TreeView::DoExpand(TreeNode& node) {
  bool allow = true;
  if (onExpanding) onExpanding(node, allow);
  if (!allow || !node.handle_) return;
  if (node.children_.empty()) {
    // Nothing was found below the node: its button goes.
    node.hasChildren_ = false;
    node.Update();
    return;
  }
  ++expandingSelf_;
  TreeView_Expand(Handle(), node.handle_, TVE_EXPAND);
  --expandingSelf_;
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
        if (allow && node->children_.empty()) {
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
        node->Update();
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
  }
  return false;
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
      if (TreeNode* node = NodeAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) Select(node);
      break;
    }
    case WM_KEYUP:
      if (onKeyUp) onKeyUp(static_cast<WORD>(wp));
      break;
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
