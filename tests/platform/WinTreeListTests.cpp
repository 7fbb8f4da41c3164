// The tree with columns: nodes in tree order, moves, expansion and focus, rows and cells on screen, the mouse and
// the keys, columns that fill the width, and drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/Application.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Panel.h"
#include "platform/win/TreeList.h"
#include "platform/win/WinUtil.h"
#include "ui/SharedTestForm.h"

using namespace platform::win;

namespace {

// A node whose cell text is its name in column 0 and the name plus the column number elsewhere, so
// node "a" shows "a.2" in column 2. asked is shared by every Cell and counts each call, which lets
// the painting test measure how many cells were drawn; that test resets it before measuring.
class Cell : public TreeListNode {
 public:
  explicit Cell(std::wstring name) : name(std::move(name)) {}
  std::wstring CellText(int column) const override {
    ++asked;
    return column == 0 ? name : name + L"." + std::to_wstring(column);
  }
  std::wstring name;
  static inline int asked = 0;
};

// Each test gets a 600 by 400 panel on the shared form with a tree filling it. The middle column
// is the one that takes whatever width the other two leave, and never goes below its scaled
// minimum of 40, as the column test shows.
class WinTreeList : public ::testing::Test {
 protected:
  void SetUp() override {
    Form& form = testsupport::SharedTestForm();
    panel.Create({.parent = &form, .bounds = {0, 0, 600, 400}});
    tree.Create({.parent = &panel,
                 .bounds = {0, 0, 600, 400},
                 .columns = {{L"Name", 150}, {L"Middle", 20, 40, true}, {L"Last", 100}}});
    tree.onFocusChanged = [this](TreeListNode* node) { focusEvents.push_back(node); };
  }
  // Runs messages the test left queued while the panel and tree still exist, since members are
  // destroyed only after TearDown.
  void TearDown() override { Application::Instance().ProcessMessages(); }

  TreeListNode& Add(TreeListNode* parent, const std::wstring& name) {
    return tree.Add(parent, std::make_unique<Cell>(name));
  }
  // Returning true keeps ForEachNode going. With a subtree given, the walk starts at that node and
  // includes it.
  std::vector<std::wstring> Order(TreeListNode* subtree = nullptr) const {
    std::vector<std::wstring> names;
    tree.ForEachNode(
        [&names](TreeListNode& node) {
          names.push_back(static_cast<Cell&>(node).name);
          return true;
        },
        subtree);
    return names;
  }
  // "-" stands for no node, so a null focus still compares and prints readably.
  static std::wstring Name(const TreeListNode* node) { return node ? static_cast<const Cell*>(node)->name : L"-"; }
  // A row that is not shown has an empty rectangle.
  static bool Shown(const RECT& r) { return r.bottom > r.top; }
  // x = 200 lies past the 150-pixel tree column, so a click there focuses the row without touching
  // its expand button.
  POINT RowPoint(const TreeListNode* node, int x = 200) const {
    const RECT r = tree.RowRect(node);
    return {x, (r.top + r.bottom) / 2};
  }
  void Send(UINT msg, WPARAM wp, POINT pt) const { ::SendMessageW(tree.Handle(), msg, wp, MAKELPARAM(pt.x, pt.y)); }

  Panel panel;
  TreeList tree;
  std::vector<TreeListNode*> focusEvents;
};

}  // namespace

TEST_F(WinTreeList, NodesKeepTreeOrderAndNeverMoveIntoTheirOwnSubtree) {
  TreeListNode& a = Add(nullptr, L"a");
  TreeListNode& a1 = Add(&a, L"a1");
  TreeListNode& a11 = Add(&a1, L"a11");
  TreeListNode& b = Add(nullptr, L"b");
  Add(&b, L"b1");
  EXPECT_EQ(Order(), (std::vector<std::wstring>{L"a", L"a1", L"a11", L"b", L"b1"}));
  EXPECT_EQ(Order(&a1), (std::vector<std::wstring>{L"a1", L"a11"}));
  EXPECT_EQ(tree.NodeCount(), 5u);
  EXPECT_EQ(a11.Level(), 2);
  EXPECT_TRUE(a11.IsWithin(&a));
  EXPECT_FALSE(a.IsWithin(&a11));

  // Moving a node below its own descendant or onto itself is refused and leaves the tree
  // unchanged.
  EXPECT_FALSE(tree.MoveTo(&a, &a11));
  EXPECT_FALSE(tree.MoveTo(&a, &a));
  EXPECT_TRUE(tree.MoveTo(&a, &b));  // the last child
  EXPECT_EQ(Order(), (std::vector<std::wstring>{L"b", L"b1", L"a", L"a1", L"a11"}));
  // With no parent, a1 becomes the last root, which still follows a, so the order is unchanged.
  EXPECT_TRUE(tree.MoveTo(&a1, nullptr));
  EXPECT_EQ(Order(), (std::vector<std::wstring>{L"b", L"b1", L"a", L"a1", L"a11"}));
  EXPECT_EQ(a1.Parent(), nullptr);

  // Deleting a1 takes a11 with it: 5 nodes less b's removed pair of a1 and a11 leaves 3.
  tree.Delete(&a1);
  EXPECT_EQ(Order(), (std::vector<std::wstring>{L"b", L"b1", L"a"}));
  EXPECT_EQ(tree.NodeCount(), 3u);
  tree.Clear();
  EXPECT_EQ(tree.NodeCount(), 0u);
  EXPECT_EQ(tree.First(), nullptr);
}

TEST_F(WinTreeList, RowsFollowExpansionAndTheFocusStaysOnAShownRow) {
  TreeListNode& a = Add(nullptr, L"a");
  TreeListNode& a1 = Add(&a, L"a1");
  TreeListNode& a11 = Add(&a1, L"a11");
  TreeListNode& b = Add(nullptr, L"b");
  // New nodes start collapsed, so children of a have no row.
  EXPECT_FALSE(Shown(tree.RowRect(&a1)));
  EXPECT_TRUE(Shown(tree.RowRect(&b)));
  tree.SetFocusedNode(&a11);  // opens its parents
  EXPECT_TRUE(a.Expanded() && a1.Expanded());
  // Shown rows are a, a1, a11, b, so a11 is row 2 and its top is the header height plus two row
  // heights.
  EXPECT_EQ(tree.RowRect(&a11).top, tree.HeaderHeight() + 2 * tree.RowHeight());
  EXPECT_EQ(tree.RowRect(&b).top, tree.HeaderHeight() + 3 * tree.RowHeight());
  // The focused a11 is hidden by the collapse, so the focus moves up to the shown ancestor a.
  tree.Collapse(&a);
  EXPECT_EQ(tree.FocusedNode(), &a);
  EXPECT_FALSE(Shown(tree.RowRect(&a11)));
  tree.FullExpand();
  EXPECT_TRUE(a1.Expanded());
  EXPECT_FALSE(a11.Expanded());  // nothing below it

  tree.SetFocusedNode(&a11);
  tree.Delete(&a1);
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  // One event for each change: the focus set on a11, moved to a by the collapse, set on a11 again,
  // and cleared when its parent was deleted.
  EXPECT_EQ(focusEvents, (std::vector<TreeListNode*>{&a11, &a, &a11, nullptr}));
}

TEST_F(WinTreeList, OnlyTheRowsOnScreenAreAskedForTheirCells) {
  for (int i = 0; i < 5000; ++i) Add(nullptr, L"n" + std::to_wstring(i));
  ::UpdateWindow(tree.Handle());
  Cell::asked = 0;
  tree.Invalidate();
  ::UpdateWindow(tree.Handle());
  // Rows that fit in 400 pixels plus two partly shown. With a 20-pixel row that is 22 rows, or at
  // most 66 cells over three columns.
  const int rowsOnScreen = 400 / tree.RowHeight() + 2;
  EXPECT_GT(Cell::asked, 0);
  EXPECT_LE(Cell::asked, rowsOnScreen * tree.ColumnCount());

  // Scrolled to the end: the last node's row is shown.
  TreeListNode* last = nullptr;
  // The comma expression returns true so the walk goes on, leaving last on the final node.
  tree.ForEachNode([&last](TreeListNode& node) { return last = &node, true; });
  EXPECT_FALSE(Shown(tree.RowRect(last)));
  // Focusing a node scrolls its row into view.
  tree.SetFocusedNode(last);
  EXPECT_TRUE(Shown(tree.RowRect(last)));
}

TEST_F(WinTreeList, TheMouseFocusesRowsAndTogglesButtonsAndTheKeysMove) {
  TreeListNode& a = Add(nullptr, L"a");
  TreeListNode& a1 = Add(&a, L"a1");
  TreeListNode& b = Add(nullptr, L"b");
  int doubleClicks = 0;
  std::vector<WORD> keysUp;
  tree.onDoubleClick = [&] { ++doubleClicks; };
  tree.onKeyUp = [&](WORD key) { keysUp.push_back(key); };

  Send(WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(&b));
  EXPECT_EQ(tree.FocusedNode(), &b);
  // The expand button sits one indent into the tree column.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(&a, ScaleByDpi(9)));
  EXPECT_TRUE(a.Expanded());
  // A click on the button toggles the node without moving the focus.
  EXPECT_EQ(tree.FocusedNode(), &b);
  // The double-click focuses a and toggles it closed again, and fires onDoubleClick once.
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, RowPoint(&a));
  EXPECT_EQ(tree.FocusedNode(), &a);
  EXPECT_FALSE(a.Expanded());
  EXPECT_EQ(doubleClicks, 1);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, RowPoint(&b));
  EXPECT_EQ(tree.FocusedNode(), &b);

  // Each key with the focus and a's expansion expected after it. The first VK_RIGHT opens the
  // collapsed a, the second moves to its child a1. VK_LEFT on a closes it. VK_ADD on b, which has
  // no children, changes nothing.
  const struct {
    WORD key;
    TreeListNode* focused;
    bool aExpanded;
  } keys[] = {{VK_UP, &a, false},  {VK_RIGHT, &a, true}, {VK_RIGHT, &a1, true}, {VK_DOWN, &b, true},
              {VK_HOME, &a, true}, {VK_LEFT, &a, false}, {VK_END, &b, false},   {VK_ADD, &b, false}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    ::SendMessageW(tree.Handle(), WM_KEYDOWN, k.key, 0);
    ::SendMessageW(tree.Handle(), WM_KEYUP, k.key, 0);
    EXPECT_EQ(Name(tree.FocusedNode()), Name(k.focused));
    EXPECT_EQ(a.Expanded(), k.aExpanded);
  }
  // onKeyUp fires once for every key sent.
  EXPECT_EQ(keysUp.size(), std::size(keys));
  // Enter belongs to the tree (it opens the focused node), Tab to the dialog.
  EXPECT_TRUE(::SendMessageW(tree.Handle(), WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTMESSAGE);
  EXPECT_FALSE(::SendMessageW(tree.Handle(), WM_GETDLGCODE, VK_TAB, 0) & (DLGC_WANTMESSAGE | DLGC_WANTTAB));
}

TEST_F(WinTreeList, TheFillingColumnTakesWhatTheOthersLeaveAndColumnsCanMove) {
  RECT client{};
  ::GetClientRect(tree.Handle(), &client);
  // With the filling column, the three widths add up to exactly the client width.
  EXPECT_EQ(tree.ColumnWidth(0) + tree.ColumnWidth(1) + tree.ColumnWidth(2), client.right);
  const int middle = tree.ColumnWidth(1);
  tree.SetColumnWidth(0, tree.ColumnWidth(0) + 30);
  // Widening column 0 by 30 pixels takes those 30 from the filling column.
  EXPECT_EQ(tree.ColumnWidth(1), middle - 30);
  tree.SetColumnWidth(2, 2000);  // wider than the window: the filling column keeps its minimum
  EXPECT_EQ(tree.ColumnWidth(1), ScaleByDpi(40));
  tree.SetColumnWidth(2, ScaleByDpi(100));

  // The tree column moved to the end: its button moves with it.
  TreeListNode& a = Add(nullptr, L"a");
  Add(&a, L"a1");
  // Column 0, the tree column, is now drawn last, so its button lies after the widths of columns 1
  // and 2.
  tree.SetColumnOrder({1, 2, 0});
  EXPECT_EQ(tree.ColumnOrder(), (std::vector<int>{1, 2, 0}));
  // This point is now in column 1, where no button is.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(&a, ScaleByDpi(9)));
  EXPECT_FALSE(a.Expanded());
  Send(WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(&a, tree.ColumnWidth(1) + tree.ColumnWidth(2) + ScaleByDpi(9)));
  EXPECT_TRUE(a.Expanded());
}

TEST_F(WinTreeList, DropsLandOnTheMiddleOfARowAndOpenWhatTheMouseRestsOn) {
  TreeListNode& a = Add(nullptr, L"a");
  Add(&a, L"a1");
  TreeListNode& b = Add(nullptr, L"b");
  const RECT row = tree.RowRect(&b);
  // The top edge of a row means above it, the middle means on it and the bottom edge means below
  // it. Three rows past b, the last row, there is nothing to drop on.
  EXPECT_EQ(tree.DropModeAt({50, row.top + 1}), TreeList::DropMode::Above);
  EXPECT_EQ(tree.DropModeAt({50, (row.top + row.bottom) / 2}), TreeList::DropMode::OnNode);
  EXPECT_EQ(tree.DropModeAt({50, row.bottom - 1}), TreeList::DropMode::Below);
  EXPECT_EQ(tree.DropModeAt({50, row.bottom + 3 * tree.RowHeight()}), TreeList::DropMode::Nowhere);

  TreeListNode* dropped = nullptr;
  // Only a row of a is accepted. A refused drop returns false and never reaches onDragDrop.
  tree.onDragOver = [&](Window&, POINT client, bool& accept) { accept = tree.NodeAt(client) == &a; };
  tree.onDragDrop = [&](Window&, POINT client) { dropped = tree.NodeAt(client); };
  EXPECT_FALSE(DragDrop::Drop(tree, tree, RowPoint(&b)));
  EXPECT_EQ(dropped, nullptr);
  EXPECT_TRUE(DragDrop::Drop(tree, tree, RowPoint(&a)));
  EXPECT_EQ(dropped, &a);

  DropTargetItems& items = tree;
  EXPECT_EQ(items.DropItemAt(RowPoint(&b)), &b);
  EXPECT_FALSE(items.ExpandsDropItems());  // unless asked for, nothing opens under a drag
  items.ExpandDropItem(&a);
  EXPECT_TRUE(a.Expanded());
  items.ShowDropItem(&b);
  // b is still the highlighted drop item when it is deleted; the repaint afterwards must not touch
  // it.
  tree.Delete(&b);  // a highlighted node that goes leaves no highlight behind
  ::UpdateWindow(tree.Handle());
}
