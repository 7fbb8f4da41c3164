// Report-style list views whose rows are objects of the program (callback text, the row in lParam), with
// images, multi-selection, in-place label editing, sorting and groups. Groups are kept in the rows themselves:
// where the control has native groups they are used; where it has none (Wine), each group is shown as a header
// row of its own (and a footer row when it has a footer), so the grouping stays visible.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win/Window.h"

namespace platform::win {

class ImageList;
class ListView;

// One row. Derive from it to compute the texts from the program's own data.
class ListItem {
 public:
  ListItem() = default;
  explicit ListItem(std::wstring caption) : caption(std::move(caption)) {}
  ListItem(const ListItem&) = delete;
  ListItem& operator=(const ListItem&) = delete;
  virtual ~ListItem() = default;

  // Column 0 is the caption, the others the sub-items; an override may compute them.
  virtual std::wstring ColumnText(int column) const;
  // The text of a column where the row keeps it as it is shown, so that showing and measuring the many rows of a
  // long list copy nothing; nullptr: ask ColumnText.
  virtual const std::wstring* KeptColumnText(int column) const { (void)column; return nullptr; }
  virtual int ImageIndex() const { return imageIndex; }
  // The image of a column; only column 0 has one unless a row says otherwise (shown by lists made with
  // subItemImages).
  virtual int ColumnImage(int column) const { return column == 0 ? ImageIndex() : -1; }

  std::wstring caption;
  std::vector<std::wstring> subItems;
  int imageIndex = -1;
  void* data = nullptr;

  ListView* Owner() const { return owner_; }
  int GroupId() const { return groupId_; }  // -1: in no group
  int Index() const;                        // position among the rows; -1 when not in a list
  bool Selected() const;
  void SetSelected(bool selected);
  bool Focused() const;
  void SetFocused(bool focused);
  void MakeVisible();
  void Update();  // redraws the row after its texts changed

 private:
  friend class ListView;
  ListView* owner_ = nullptr;
  int groupId_ = -1;
  mutable int index_ = -1;
  mutable int displayIndex_ = -1;
};

class ListView : public Window {
 public:
  struct Column {
    std::wstring caption;
    int width = 100;  // at 96 dpi
    int minWidth = 0;
    bool autoSize = false;  // sized to its content when the list update ends
    bool rightAlign = false;
  };
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds{0, 0, 300, 200};
    Align align = Align::None;
    std::vector<Column> columns;
    ImageList* smallImages = nullptr;
    bool multiSelect = false;
    bool rowSelect = true;
    bool showSelectionAlways = true;
    bool readOnly = true;  // false: captions can be edited in place
    bool showHeader = true;
    bool border = true;
    // The control keeps only a row count and asks for what it shows (a virtual list): filling and clearing
    // cost the same for 20 rows and 100,000. Groups are then always shown as header rows.
    bool virtualRows = false;
    // Rows may show an image in any column (a virtual list only).
    bool subItemImages = false;
  };
  ListView();
  ~ListView() override;
  HWND Create(const CreateArgs& args);

  // Rows (the list owns them).
  ListItem& Add(std::unique_ptr<ListItem> item);
  ListItem& AddItem(const std::wstring& caption, std::vector<std::wstring> subItems = {}, int imageIndex = -1);
  ListItem& Insert(int index, std::unique_ptr<ListItem> item);
  void Delete(ListItem* item);
  void Clear();
  int Count() const { return static_cast<int>(rows_.size()); }
  ListItem* Item(int index) const;
  const std::vector<std::unique_ptr<ListItem>>& Items() const { return rows_; }

  // Bulk changes: no redraw and no selection events until the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();

  // Selection and focus.
  ListItem* Selected() const;  // the first selected row
  std::vector<ListItem*> SelectedItems() const;
  int SelectedCount() const;
  void SelectItem(ListItem* item, bool focus = true);  // selects only this row (nullptr: none)
  void ClearSelection();
  ListItem* FocusedItem() const;
  void MakeVisible(ListItem* item);
  // Scrolls back to the first column.
  void ScrollToFirstColumn();
  ListItem* ItemAt(POINT client) const;  // nullptr over empty space and group header rows

  // Columns.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  void SetColumnWidth(int column, int width);  // device pixels
  int ColumnWidth(int column) const;
  void AutoSizeColumns();
  // Widens a column, when it must, so that a text (the longest it usually shows) fits in it whole.
  void FitColumnToText(int column, const std::wstring& text);

  // Sorting: reorders the rows (stable) by a comparison of the program's own.
  void Sort(const std::function<bool(const ListItem&, const ListItem&)>& less);

  // In-place editing of a row's caption (needs readOnly false).
  void EditCaption(ListItem* item);

  // Groups.
  void InsertGroup(int id, const std::wstring& header, const std::wstring& footer = {});
  // Adds a group after the others, whatever its id (for lists whose group ids are not their positions).
  void AppendGroup(int id, const std::wstring& header, const std::wstring& footer = {});
  void RemoveAllGroups();
  void SetGroupText(int id, const std::wstring& header, const std::wstring& footer = {});
  // The group record messages themselves; SetGroupInfo also takes the header and footer it carries.
  LRESULT SetGroupInfo(int id, const LVGROUP& group);
  LRESULT GetGroupInfo(int id, LVGROUP& group);
  bool HasGroup(int id) const;
  void EnableGroupView(bool on);
  bool GroupViewEnabled() const { return groupView_; }
  LRESULT SetItemGroupId(ListItem& item, int id);
  int ItemGroupId(const ListItem& item) const { return item.groupId_; }
  // True while the control shows the groups itself; false when header rows stand in for them.
  bool NativeGroups() const { return native_ == Native::Yes; }
  // The texts the control shows, row by row (header rows included): what a user sees, for tests.
  std::vector<std::wstring> DisplayedCaptions();
  // Every group message goes through this sender (SendMessageW by default), so tests see what is sent.
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> groupMessageSender;

  // Events.
  std::function<void(ListItem& item, bool selected)> onSelectItem;
  std::function<void()> onDoubleClick;
  std::function<void(WORD key)> onKeyDown;
  std::function<void(WORD key)> onKeyUp;
  std::function<void(int column)> onColumnClick;
  std::function<void(ListItem& item, bool& allow)> onEditing;
  // newText may be changed; accept false keeps the old caption.
  std::function<void(ListItem& item, std::wstring& newText, bool& accept)> onEdited;
  // A left button press on the list (client coordinates), before the control handles it.
  std::function<void(POINT client)> onMouseDown;
  // The control's own drag detection fired on a row (the drag-and-drop helper listens).
  std::function<void(ListItem& item, POINT client)> onBeginDrag;

 protected:
  bool OnNotify(NMHDR* header, LRESULT& result) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  friend class ListItem;
  struct Group {
    int id;
    std::wstring header, footer;
  };
  struct Entry {
    ListItem* item = nullptr;  // nullptr: a header or footer row of a group
    int group = -1;
    bool footer = false;
  };
  enum class Native { Unknown, Yes, No };

  LRESULT SendGroupMessage(UINT msg, WPARAM wp, LPARAM lp);
  // Inserts a group at a position of the control's list (-1: at the end).
  void InsertGroupAt(int index, int id, const std::wstring& header, const std::wstring& footer);
  bool Emulating() const { return groupView_ && native_ == Native::No; }
  void Sync() const;  // brings the control up to date with the rows when a rebuild is due
  void MarkDirty();
  void Rebuild();
  std::vector<Entry> BuildEntries() const;
  void InsertControlRow(int displayIndex, const Entry& entry);
  // A virtual list's row count, told to the control now or, inside an update, at its end.
  void SetControlCount();
  void ApplyControlCount() const;
  // Raises onSelectItem for a row of the control whose selection changed.
  void ReportSelection(size_t displayIndex, bool selected);
  // An arrow key (or Home) that would put the focus on a header row selects the row beyond it instead; false
  // when the control's own step is right.
  bool StepOverHeaderRows(WORD key);
  // The first row from start on (wrapping when asked) whose caption starts with or is the text; -1 for none.
  int FindRowStartingWith(const LVFINDINFOW& find, int start) const;
  // The widest text of each auto-sized column among the rows, in device pixels, with the control's font; rows
  // measured before are not measured again while the rows shown only grow at the end.
  void MeasureAutoSizedColumns();
  // The width a column needs for its widest text and its header.
  int ContentWidth(int column) const;
  // The width a column needs for a text of that width, with the control's margins, images and header.
  int WidthForText(int column, int textWidth) const;
  // A column the control sized itself: widened where a text drawn from fallback fonts is wider than it measured.
  void WidenForFallbackTexts(int column);
  // An auto-sized last column: widened to what is left of the list's width.
  void FitLastColumn();
  // Puts the last row, appended in a virtual list's group view, into its group without rebuilding the rows
  // shown; false when it is not that simple.
  bool PlaceAppendedRow(ListItem& item, int id);
  // Shows the new footer of the group that the last row shown belongs to without rebuilding the rows shown;
  // false when it is not that simple.
  bool AppendFooterRow(int id);
  int DisplayIndexOf(const ListItem* item) const;
  void ReindexRows() const;
  const Group* FindGroup(int id) const;
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw);
  // A selected row is filled from edge to edge, while the control draws a row again only where its cells are:
  // a row whose selection (or the list's focus) changes is drawn again whole, or a strip of the selection's
  // colour stays at its edge. -1: every row.
  void RedrawRowFully(int index);
  void RedrawSelectedRowsShown();
  void DrawGroupRow(HDC dc, size_t displayIndex);
  // Paints through an off-screen bitmap of the list's size from the first change of its rows after it was
  // first painted, or from the user's first click, key or scroll in it: that bitmap is what keeps a changing
  // list from flickering, and a list that is only shown (as every list is at start-up) does without it.
  void DoubleBufferFromNowOn() const;
  // Has the control measure its rows and set its scroll bars up now rather than at its first paint.
  void LayOutRowsWhileHidden() const;
  // What the rows show is about to change.
  void RowsChanging() const;

  std::vector<std::unique_ptr<ListItem>> rows_;
  std::vector<Column> columns_;
  std::vector<Group> groups_;
  std::unordered_map<int, size_t> groupIndex_;  // group id -> position in groups_
  mutable std::vector<Entry> display_;
  mutable std::vector<int> rowDisplayIndex_;
  mutable bool displayIndexDirty_ = true;
  mutable bool rowIndexDirty_ = true;
  bool groupView_ = false;
  Native native_ = Native::Unknown;
  int updateCount_ = 0;
  int muted_ = 0;  // selection events are held back while the list is rebuilt
  mutable bool dirty_ = false;
  bool syncPosted_ = false;
  bool readOnly_ = true;
  bool rowSelect_ = true;
  bool sizingColumns_ = false;  // the list sets column widths itself: no refit of the last one meanwhile
  bool virtual_ = false;
  bool subItemImages_ = false;
  mutable bool countPending_ = false;
  bool painted_ = false;
  mutable bool doubleBuffered_ = false;
  // The rows shown so far measured for the auto-sized columns, and the widest text found per column.
  mutable size_t measuredEntries_ = 0;
  std::vector<int> measuredWidest_;
  std::vector<int> measuredHeaders_;  // the columns' captions, in device pixels
  // The rows reported selected, so that a change of every row's state (a virtual list reports it as one)
  // still raises an event per row.
  std::unordered_set<ListItem*> reportedSelected_;
  FontPtr boldFont_;
};

// Holds a list view's update bracket for a scope.
class ListUpdateScope {
 public:
  explicit ListUpdateScope(ListView& list) : list_(list) { list_.BeginUpdate(); }
  ListUpdateScope(const ListUpdateScope&) = delete;
  ListUpdateScope& operator=(const ListUpdateScope&) = delete;
  ~ListUpdateScope() { list_.EndUpdate(); }

 private:
  ListView& list_;
};

}  // namespace platform::win
