// A tree with columns: program-owned nodes shown as rows under a header, one cell per column, the first column
// holding the tree (indent, expand button, image). Cells are asked of their node each time a row is painted, so
// only the rows on screen cost anything, and a node can show data that changes (a live value).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/DragDrop.h"
#include "platform/win/Window.h"

namespace platform::win {

class ImageList;
class TreeList;

class TreeListNode {
 public:
  TreeListNode() = default;
  TreeListNode(const TreeListNode&) = delete;
  TreeListNode& operator=(const TreeListNode&) = delete;
  virtual ~TreeListNode() = default;

  // What the node shows in a column (by its index, whatever its place on screen); asked at every paint.
  virtual std::wstring CellText(int column) const;
  virtual int CellImage(int column) const;

  TreeList* Owner() const { return owner_; }
  TreeListNode* Parent() const { return parent_; }  // nullptr at the top level
  const std::vector<std::unique_ptr<TreeListNode>>& Children() const { return children_; }
  int Level() const;  // 0 at the top level
  bool Expanded() const { return expanded_; }
  // Whether the node lies inside another's subtree (a node lies inside its own).
  bool IsWithin(const TreeListNode* ancestor) const;

 private:
  friend class TreeList;
  TreeList* owner_ = nullptr;
  TreeListNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TreeListNode>> children_;
  bool expanded_ = false;
  int row_ = -1;  // its place among the shown rows; -1 while a collapsed parent hides it
};

class TreeList : public Window, public DropTargetItems {
 public:
  struct Column {
    std::wstring caption;
    int width = 100;  // at 96 dpi
    int minWidth = 10;
    bool autoSize = false;  // takes the width that the other columns leave
  };
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds{0, 0, 300, 200};
    Align align = Align::None;
    std::vector<Column> columns;
    ImageList* images = nullptr;
    bool border = true;
    bool expandOnDragHover = false;  // a closed node that the mouse rests on while something is dragged opens
  };
  // Where a drop at a point would land: on the row's middle, or between it and its neighbours.
  enum class DropMode { Nowhere, Above, OnNode, Below };

  TreeList();
  ~TreeList() override;
  HWND Create(const CreateArgs& args);

  // Nodes. A new node is appended as the last child (parent nullptr: the top level), collapsed.
  TreeListNode& Add(TreeListNode* parent, std::unique_ptr<TreeListNode> node);
  void Delete(TreeListNode* node);
  void Clear();
  // Moves a node with its subtree to be the last child of another (nullptr: the top level); false, with
  // nothing moved, when the new parent lies inside the node's own subtree.
  bool MoveTo(TreeListNode* node, TreeListNode* newParent);
  const std::vector<std::unique_ptr<TreeListNode>>& Roots() const { return roots_; }
  TreeListNode* First() const;
  // Visits the nodes in tree order (depth first, parents before children), of the whole tree or of one subtree
  // (its root first), until visit answers false.
  void ForEachNode(const std::function<bool(TreeListNode&)>& visit, TreeListNode* subtree = nullptr) const;
  size_t NodeCount() const { return nodeCount_; }

  void Expand(TreeListNode* node);
  void Collapse(TreeListNode* node);
  void ToggleExpanded(TreeListNode* node);
  void FullExpand();

  // The focused node is the selected one; setting it scrolls it into view and raises onFocusChanged.
  TreeListNode* FocusedNode() const { return focused_; }
  void SetFocusedNode(TreeListNode* node);
  void MakeVisible(TreeListNode* node);
  TreeListNode* NodeAt(POINT client) const;
  DropMode DropModeAt(POINT client) const;
  // The node's row in client coordinates; empty while it is not shown (a collapsed parent, scrolled away).
  RECT RowRect(const TreeListNode* node) const;
  int RowHeight() const { return rowHeight_; }
  int HeaderHeight() const { return headerHeight_; }

  // Columns, by index; widths in device pixels.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const std::wstring& ColumnCaption(int column) const { return columns_[column].caption; }
  int ColumnWidth(int column) const { return columns_[column].width; }
  void SetColumnWidth(int column, int width);
  // The column indexes in the order shown; the user can drag the headers.
  const std::vector<int>& ColumnOrder() const { return order_; }
  void SetColumnOrder(const std::vector<int>& order);
  // The text that a cell shows, as painted.
  std::wstring CellText(const TreeListNode* node, int column) const { return node->CellText(column); }

  // Nothing is painted between the two; the tree is painted anew at the end.
  void BeginUpdate();
  void EndUpdate();

  // Drop-target feedback.
  void* DropItemAt(POINT client) const override { return NodeAt(client); }
  void ShowDropItem(void* item) override;
  bool ExpandsDropItems() const override { return expandOnDragHover_; }
  void ExpandDropItem(void* item) override;

  std::function<void(TreeListNode* node)> onFocusChanged;  // nullptr when no node is focused
  std::function<void()> onDoubleClick;
  std::function<void(WORD key)> onKeyDown;
  std::function<void(WORD key)> onKeyUp;
  std::function<void(POINT client)> onMouseDown;  // before the press is handled (the place to ask for a drag)

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  struct ColumnState {
    std::wstring caption;
    int width;
    int minWidth;
    bool autoSize;
  };
  enum class HitPart { Nowhere, Button, Row };
  struct Hit {
    TreeListNode* node = nullptr;
    HitPart part = HitPart::Nowhere;
  };

  std::vector<std::unique_ptr<TreeListNode>>& SiblingsOf(TreeListNode* parent) {
    return parent ? parent->children_ : roots_;
  }
  std::unique_ptr<TreeListNode> Detach(TreeListNode* node);
  void Adopt(TreeListNode* node, TreeListNode* parent);
  // Forgets references into a subtree that goes away.
  void Forget(TreeListNode* node);
  void Changed();  // the shown rows changed: painted anew, the scroll bars set at the next paint
  void EnsureRows() const;
  int VisibleRows() const;  // whole rows that fit
  int TotalWidth() const;
  int IndentOf(const TreeListNode* node) const;
  Hit HitTest(POINT client) const;
  void ScrollTo(int topRow, int scrollX);
  void UpdateScrollBars();
  void Layout();
  void FitAutoSizeColumn();
  void ApplyFont(HFONT font);
  void ReadHeaderWidths();
  void ReadHeaderOrder();
  void Paint(HDC dc, const RECT& client);
  void PaintRow(HDC dc, const TreeListNode& node, int top, int right);
  void PaintButton(HDC dc, const TreeListNode& node, RECT box);
  void CloseTheme();
  bool HandleKey(WORD key);
  bool HandleHeaderNotify(NMHDR* header, LRESULT& result);

  std::vector<std::unique_ptr<TreeListNode>> roots_;
  std::vector<ColumnState> columns_;
  std::vector<int> order_;
  ImageList* images_ = nullptr;
  HWND header_ = nullptr;
  HANDLE theme_ = nullptr;  // the expand buttons' theme (HTHEME), opened on first use
  bool themeOpened_ = false;
  int headerHeight_ = 0;
  int rowHeight_ = 18;
  int indent_ = 18;
  int topRow_ = 0;
  int scrollX_ = 0;
  int wheelDelta_ = 0;
  size_t nodeCount_ = 0;
  TreeListNode* focused_ = nullptr;
  TreeListNode* dropTarget_ = nullptr;
  int updateCount_ = 0;
  bool scrollBarsPending_ = false;
  bool expandOnDragHover_ = false;
  mutable bool rowsDirty_ = true;
  mutable std::vector<TreeListNode*> rows_;
};

}  // namespace platform::win
