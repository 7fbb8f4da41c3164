// Tree views whose nodes are objects of the program (texts, callback images and expand buttons), filled lazily:
// a node can show an expand button before it has children, and the expanding event fills them.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/DragDrop.h"
#include "platform/win/Window.h"

namespace platform::win {

class ImageList;
class TreeView;

class TreeNode {
 public:
  TreeNode() = default;
  explicit TreeNode(std::wstring text, int imageIndex = -1) : text(std::move(text)), imageIndex(imageIndex) {}
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;
  virtual ~TreeNode() = default;

  virtual std::wstring Text() const { return text; }
  // The text where the node keeps it as it is shown, so that adding many nodes copies none; nullptr: ask Text.
  virtual const std::wstring* KeptText() const { return nullptr; }
  virtual int ImageIndex() const { return imageIndex; }
  virtual int SelectedImageIndex() const { return selectedImageIndex >= 0 ? selectedImageIndex : ImageIndex(); }

  std::wstring text;
  int imageIndex = -1;
  int selectedImageIndex = -1;

  TreeView* Owner() const { return owner_; }
  TreeNode* Parent() const { return parent_; }
  using Nodes = std::vector<std::unique_ptr<TreeNode>>;
  const Nodes& Children() const { return children_ ? *children_ : NoNodes(); }
  int Index() const;  // among its siblings
  TreeNode* NextSibling() const;
  int Level() const;  // 0 for a top-level node

  // An expand button without children yet (the expanding event fills them); kept when children are removed.
  bool HasChildren() const { return hasChildren_ || !Children().empty(); }
  void SetHasChildren(bool hasChildren);
  bool Expanded() const;
  void Expand();    // raises the expanding and expanded events, as the user's click does
  void Collapse();
  void SetExpanded(bool expanded) { expanded ? Expand() : Collapse(); }
  bool Selected() const;
  // Expands the parents and scrolls the node into view; centred: with half a window of rows above it.
  void MakeVisible(bool centred = false);
  // Whether the node's row lies wholly within the window now.
  bool InView() const;
  void Update();  // redraws the node after its image or expand button changed
  // The control keeps a copy of the text, so that expanding a node of many children asks the program nothing
  // per child: hand it a changed text. (Texts are laid out again for every change, so only on a change.)
  void UpdateText();
  HTREEITEM Handle() const { return handle_; }

 private:
  friend class TreeView;
  // (The flags last and together: a tree may hold a node per subkey of a key with a hundred thousand of them.)
  static const Nodes& NoNodes();
  Nodes& OwnChildren();  // made with the first child: most nodes of a large tree never have one
  TreeView* owner_ = nullptr;
  TreeNode* parent_ = nullptr;
  std::unique_ptr<Nodes> children_;
  HTREEITEM handle_ = nullptr;

 public:
  // Goes into the control already expanded, so that a tree built in one pass opens without an expansion (and
  // its events) per node: children added afterwards show at once.
  bool insertExpanded = false;

 private:
  bool hasChildren_ = false;
};

class TreeView : public Window, public DropTargetItems {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds{0, 0, 200, 300};
    Align align = Align::None;
    ImageList* images = nullptr;
    bool readOnly = true;  // false: node texts can be edited in place
    bool showLines = true;
    bool linesAtRoot = true;  // top-level nodes get lines and expand buttons
    bool rowSelect = false;
    bool border = true;
    bool expandOnDragHover = false;  // a closed node that the mouse rests on while something is dragged opens
    // A node whose text the tree cuts off shows it whole in a tip while the mouse rests on it. The control makes its
    // tip window as it is made, which costs Wine about 7 ms.
    bool labelTips = true;
  };
  TreeView();
  ~TreeView() override;
  HWND Create(const CreateArgs& args);

  TreeNode& Add(TreeNode* parent, std::unique_ptr<TreeNode> node);  // appended; parent nullptr: top level
  // Appends many nodes at once. While thousands go in, the windows of this thread keep painting and answering
  // what other programs send (see LongWorkHere); no input is taken meanwhile.
  void AddChildren(TreeNode* parent, std::vector<std::unique_ptr<TreeNode>> nodes);
  TreeNode& AddNode(TreeNode* parent, const std::wstring& text, int imageIndex = -1);
  // Inserted as the index-th child (appended when index is past the last).
  TreeNode& Insert(TreeNode* parent, size_t index, std::unique_ptr<TreeNode> node);
  void Delete(TreeNode* node);
  // Deletes several nodes (with their subtrees) at once; none may lie below another of them.
  void Delete(const std::vector<TreeNode*>& nodes);
  void DeleteChildren(TreeNode* node);  // the node keeps its expand button
  void Clear();
  const std::vector<std::unique_ptr<TreeNode>>& Roots() const { return roots_; }
  // Moves a node (with its subtree) to be the last child of another (nullptr: top level).
  void MoveTo(TreeNode* node, TreeNode* newParent);

  TreeNode* Selected() const;
  void Select(TreeNode* node);  // selects and focuses the node (nullptr: nothing); raises onSelectionChanged
  TreeNode* NodeAt(POINT client) const;
  int VisibleCount() const;  // the rows the window can show at once
  TreeNode* NodeFromHandle(HTREEITEM item) const;
  void EditText(TreeNode* node);
  // Drop-target feedback while something is dragged over the tree (nullptr: none).
  void SetDropHighlight(TreeNode* node);
  void* DropItemAt(POINT client) const override { return NodeAt(client); }
  void ShowDropItem(void* item) override { SetDropHighlight(static_cast<TreeNode*>(item)); }
  bool ExpandsDropItems() const override { return expandOnDragHover_; }
  void ExpandDropItem(void* item) override { static_cast<TreeNode*>(item)->Expand(); }

  // Nothing is laid out for the screen or drawn between the two; the tree is drawn anew at the end.
  void BeginUpdate();
  void EndUpdate();

  std::function<void(TreeNode& node, bool& allow)> onExpanding;
  std::function<void(TreeNode& node)> onExpanded;
  std::function<void(TreeNode& node)> onCollapsed;
  std::function<void(TreeNode* node)> onSelectionChanged;  // nullptr when nothing is selected
  std::function<void()> onDoubleClick;
  std::function<void(WORD key)> onKeyDown;
  std::function<void(WORD key)> onKeyUp;
  std::function<void(TreeNode& node, bool& allow)> onEditing;
  std::function<void(TreeNode& node, std::wstring& newText, bool& accept)> onEdited;
  std::function<void(POINT client)> onMouseDown;
  std::function<void(TreeNode& node, POINT client)> onBeginDrag;

 protected:
  bool OnNotify(NMHDR* header, LRESULT& result) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  friend class TreeNode;
  // Sends a message to the control; 0 while it has no window.
  LRESULT Call(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
  // The client rectangle of an item's row (textOnly: of its text); false while the item is not shown.
  bool ItemRect(HTREEITEM item, bool textOnly, RECT& rect) const;
  // Undoes the sideways scroll of showing an item whose text starts within the left two thirds anyway.
  void KeepScrolledLeft(HTREEITEM item);
  void InsertNative(TreeNode& node, HTREEITEM insertAfter = TVI_LAST);
  void DeleteNativeChildren(TreeNode& node);
  void DeleteNativeItem(HTREEITEM item);
  void DoExpand(TreeNode& node);
  LRESULT CustomDraw(NMTVCUSTOMDRAW& draw);
  TreeNode::Nodes& SiblingsOf(TreeNode* parent) { return parent ? parent->OwnChildren() : roots_; }

  std::vector<std::unique_ptr<TreeNode>> roots_;
  bool readOnly_ = true;
  bool expandOnDragHover_ = false;
  int expandingSelf_ = 0;  // our own TVM_EXPAND: its notifications are handled by the caller
  int muted_ = 0;
  int updateCount_ = 0;
  bool redrawStopped_ = false;  // the window was shown when the update began
  POINT rightClick_{};          // where the last right click went down (client), for its menu
};

}  // namespace platform::win
