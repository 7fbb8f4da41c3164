// List views (rows as objects, callback text, selection, editing, sorting, groups) and tree views (lazy
// children, selection, editing), and drag and drop between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/win/Application.h"
#include "platform/win/DragDrop.h"
#include "platform/win/FontFallback.h"
#include "platform/win/Form.h"
#include "platform/win/ImageList.h"
#include "platform/win/ListView.h"
#include "platform/win/TreeView.h"
#include "platform/win/WinUtil.h"
#include "support/ImportSlot.h"
#include "support/ScriptedPrompts.h"
#include "support/WindowCapture.h"

using namespace platform::win;

namespace {

// A row whose texts come from the program's own data, as a value row's do.
class ValueRow : public ListItem {
 public:
  ValueRow(std::wstring name, int data) : name_(std::move(name)), data_(data) {}
  std::wstring ColumnText(int column) const override {
    ++asked;
    return column == 0 ? name_ : std::to_wstring(data_);
  }
  std::wstring name_;
  int data_;
  static inline int asked = 0;
};

// Every list test runs on a list whose control holds the rows and on a virtual one that holds only a count.
class WinList : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    testsupport::TestApplication();
    form.Create({L"List", 400, 300});
    list.Create({&form, {}, Align::Client, {{L"Name", 120}, {L"Data", 80, 50, true}}, nullptr, true, true, true, false,
                 true, true, GetParam()});
    form.Show();
  }
  // The texts of one column as the control reports them (through the row callbacks).
  std::vector<std::wstring> ControlTexts(int column = 0) {
    std::vector<std::wstring> r;
    for (int i = 0, n = ListView_GetItemCount(list.Handle()); i < n; ++i) {
      wchar_t text[128]{};
      ListView_GetItemText(list.Handle(), i, column, text, 128);
      r.push_back(text);
    }
    return r;
  }
  Form form;
  ListView list;
};

TEST_P(WinList, RowsAreObjectsWhoseTextsAreAskedForWhenShown) {
  {
    ListUpdateScope update(list);
    for (int i = 0; i < 3; ++i) list.Add(std::make_unique<ValueRow>(L"v" + std::to_wstring(i), i * 10));
  }
  EXPECT_EQ(ControlTexts(1), (std::vector<std::wstring>{L"0", L"10", L"20"}));
  auto* row = static_cast<ValueRow*>(list.Item(1));
  // The control keeps the row in lParam, not a copy of its texts (a virtual list's control keeps nothing).
  if (!GetParam()) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = 1;
    ListView_GetItem(list.Handle(), &it);
    EXPECT_EQ(reinterpret_cast<ListItem*>(it.lParam), row);
  }
  row->data_ = 99;
  row->Update();
  EXPECT_EQ(ControlTexts(1)[1], L"99");
  EXPECT_EQ(row->Index(), 1);
  list.Delete(list.Item(0));
  EXPECT_EQ(row->Index(), 0);
  EXPECT_EQ(ControlTexts(), (std::vector<std::wstring>{L"v1", L"v2"}));
}

TEST_P(WinList, ACellShowsTabsAndLineBreaksAsSpaces) {
  class LinesRow : public ListItem {
   public:
    std::wstring ColumnText(int column) const override { return column == 0 ? L"first\tsecond" : L"one\r\ntwo"; }
  };
  list.Add(std::make_unique<LinesRow>());
  EXPECT_EQ(ControlTexts(0), (std::vector<std::wstring>{L"first second"}));
  EXPECT_EQ(ControlTexts(1), (std::vector<std::wstring>{L"one  two"}));
}

TEST(WinVirtualList, AColumnOtherThanTheFirstCanShowAnImage) {
  struct MarkedRow : ListItem {
    int ColumnImage(int column) const override { return column == 1 ? 3 : ListItem::ColumnImage(column); }
  };
  testsupport::TestApplication();
  Form form;
  form.Create({L"List", 400, 300});
  ImageList images(16);
  ListView list;
  list.Create({.parent = &form,
               .align = Align::Client,
               .columns = {{L"Name", 120}, {L"Data", 80}, {L"More", 80}},
               .smallImages = &images,
               .virtualRows = true,
               .subItemImages = true});
  auto row = std::make_unique<MarkedRow>();
  row->caption = L"marked";
  row->imageIndex = 1;
  list.Add(std::move(row));
  const auto image = [&](int column) {
    LVITEMW it{};
    it.mask = LVIF_IMAGE;
    it.iSubItem = column;
    ListView_GetItem(list.Handle(), &it);
    return it.iImage;
  };
  EXPECT_EQ(image(0), 1);
  EXPECT_EQ(image(1), 3);
  EXPECT_EQ(image(2), I_IMAGENONE);
  EXPECT_TRUE(ListView_GetExtendedListViewStyle(list.Handle()) & LVS_EX_SUBITEMIMAGES);
}

TEST(WinVirtualList, RowsStreamingIntoGroupsKeepTheOrderOfTheGroups) {
  testsupport::TestApplication();
  Form form;  // not shown: showing a form costs Wine seconds, and nothing here needs it
  form.Create({L"List", 400, 300});
  ListView list;
  list.Create({.parent = &form, .align = Align::Client, .columns = {{L"Name", 120}}, .virtualRows = true});
  // Results arrive one by one and are put into their group once added: mostly the last group or a new one after
  // it, sometimes an earlier group or one with a footer.
  list.InsertGroup(0, L"A");
  list.InsertGroup(1, L"B");
  list.InsertGroup(2, L"C");
  list.InsertGroup(3, L"D", L"end of D");
  list.EnableGroupView(true);
  auto stream = [&](const wchar_t* caption, int group) { list.SetItemGroupId(list.AddItem(caption), group); };
  stream(L"a1", 0);
  stream(L"a2", 0);
  stream(L"c1", 2);
  {
    ListUpdateScope update(list);
    stream(L"b1", 1);
    stream(L"c2", 2);
  }
  stream(L"c3", 2);
  stream(L"d1", 3);
  stream(L"d2", 3);
  const std::vector<std::wstring> shown{L"A",  L"a1", L"a2", L"B",  L"b1", L"C",       L"c1",
                                        L"c2", L"c3", L"D",  L"d1", L"d2", L"end of D"};
  EXPECT_EQ(list.DisplayedCaptions(), shown);
  std::vector<std::wstring> control;
  for (int i = 0, n = ListView_GetItemCount(list.Handle()); i < n; ++i) {
    wchar_t text[32]{};
    ListView_GetItemText(list.Handle(), i, 0, text, 32);
    control.push_back(text);
  }
  EXPECT_EQ(control, shown);
  list.SelectItem(list.Item(4));
  EXPECT_EQ(list.Selected()->caption, L"c2");
  RECT r{};
  ListView_GetItemRect(list.Handle(), 7, &r, LVIR_BOUNDS);
  EXPECT_EQ(list.ItemAt(POINT{r.left + 4, (r.top + r.bottom) / 2}), list.Item(4));
}

TEST(WinVirtualList, GroupsThatGetTheirFooterWhileRowsStreamInKeepItBelowTheirRows) {
  testsupport::TestApplication();
  Form form;
  form.Create({L"List", 400, 300});
  ListView list;
  list.Create({.parent = &form, .align = Align::Client, .columns = {{L"Name", 120}}, .virtualRows = true});
  list.EnableGroupView(true);
  list.DisplayedCaptions();  // what the switch to group view asked for is done
  // As a comparison lists them: a group per key, made when its first row comes; an added key's group gets its
  // footer after its row, and the next key's rows follow it.
  auto stream = [&](const wchar_t* caption, int group, const wchar_t* footer = L"") {
    if (!list.HasGroup(group)) list.InsertGroup(group, std::wstring(L"G") + std::to_wstring(group));
    list.SetItemGroupId(list.AddItem(caption), group);
    if (*footer) list.SetGroupText(group, std::wstring(L"G") + std::to_wstring(group), footer);
  };
  stream(L"v1", 0);
  stream(L"...", 1, L"added");
  // In the control at once, not after a rebuild of everything shown.
  EXPECT_EQ(ListView_GetItemCount(list.Handle()), 5);
  {
    ListUpdateScope update(list);
    stream(L"...", 2, L"removed");
    stream(L"v2", 3);
    stream(L"v3", 3);
  }
  stream(L"...", 4, L"added");
  list.SetGroupText(4, L"G4 renamed", L"added");
  const std::vector<std::wstring> shown{L"G0", L"v1", L"G1",         L"...", L"added", L"G2",   L"...",
                                        L"removed", L"G3", L"v2", L"v3", L"G4 renamed", L"...", L"added"};
  EXPECT_EQ(list.DisplayedCaptions(), shown);
  EXPECT_EQ(ListView_GetItemCount(list.Handle()), static_cast<int>(shown.size()));
  list.SelectItem(list.Item(3));
  EXPECT_EQ(list.Selected()->caption, L"v2");

  // Again into the same groups, which keep their footers: each row goes above its group's footer at once.
  {
    ListUpdateScope update(list);
    list.Clear();
  }
  stream(L"v1", 0);
  stream(L"...", 1);
  stream(L"more", 1);
  EXPECT_EQ(ListView_GetItemCount(list.Handle()), 6);
  stream(L"v2", 3);
  const std::vector<std::wstring> again{L"G0", L"v1", L"G1", L"...", L"more", L"added", L"G3", L"v2"};
  EXPECT_EQ(list.DisplayedCaptions(), again);
}

TEST_P(WinList, SelectionReportsRowsAndSurvivesSorting) {
  for (const wchar_t* n : {L"b", L"a", L"c"}) list.AddItem(n);
  std::vector<std::pair<std::wstring, bool>> events;
  list.onSelectItem = [&](ListItem& item, bool selected) { events.push_back({item.caption, selected}); };
  list.SelectItem(list.Item(0));
  EXPECT_EQ(list.Selected(), list.Item(0));
  list.SelectItem(list.Item(2));
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.back(), (std::pair<std::wstring, bool>{L"c", true}));
  ListItem* selected = list.Selected();
  list.Sort([](const ListItem& a, const ListItem& b) { return a.caption < b.caption; });
  EXPECT_EQ(ControlTexts(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(list.Selected(), selected);
  EXPECT_EQ(list.SelectedItems().size(), 1u);
}

TEST_P(WinList, CaptionEditedInPlaceGoesThroughTheEvent) {
  ListItem& row = list.AddItem(L"Old name");
  list.onEdited = [](ListItem&, std::wstring& text, bool& accept) { accept = text != L"refused"; };
  for (const wchar_t* typed : {L"refused", L"New name"}) {
    list.EditCaption(&row);
    HWND edit = ListView_GetEditControl(list.Handle());
    ASSERT_NE(edit, nullptr);
    wchar_t start[64]{};
    ::GetWindowTextW(edit, start, 64);
    EXPECT_STREQ(start, row.caption.c_str());
    ::SetWindowTextW(edit, typed);
    ::SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    Application::Instance().ProcessMessages();
  }
  EXPECT_EQ(row.caption, L"New name");
}

TEST_P(WinList, GroupsShowAsHeaderRowsWhereTheControlHasNone) {
  list.InsertGroup(0, L"Keys");
  list.InsertGroup(1, L"Sticky Values");
  list.InsertGroup(2, L"Values", L"2 values");
  list.EnableGroupView(true);
  {
    ListUpdateScope update(list);
    for (const wchar_t* n : {L"alpha", L"beta", L"gamma"}) list.SetItemGroupId(list.AddItem(n), 2);
  }
  if (list.NativeGroups()) GTEST_SKIP() << "the control shows groups itself";
  EXPECT_EQ(list.DisplayedCaptions(),
            (std::vector<std::wstring>{L"Values", L"alpha", L"beta", L"gamma", L"2 values"}));
  // Moving a row to another group moves it under that group's header; the row keeps its group.
  ListItem* beta = list.Item(1);
  list.SelectItem(beta);
  list.SetItemGroupId(*beta, 1);
  EXPECT_EQ(list.ItemGroupId(*beta), 1);
  EXPECT_EQ(list.DisplayedCaptions(), (std::vector<std::wstring>{L"Sticky Values", L"beta", L"Values", L"alpha",
                                                                 L"gamma", L"2 values"}));
  EXPECT_EQ(list.Selected(), beta);  // the selection follows the row
  EXPECT_EQ(beta->Index(), 1);       // its place among the rows is unchanged
  // Header rows cannot be selected and are no rows.
  ListView_SetItemState(list.Handle(), 0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.SelectedItems(), (std::vector<ListItem*>{beta}));
  EXPECT_EQ(list.ItemAt(POINT{-100, -100}), nullptr);
  // The arrow keys step over header rows from one group's rows to the next's; at the end they stay.
  ListItem* alpha = list.Item(0);
  ListItem* gamma = list.Item(2);
  const auto press = [&](WORD key) {
    ::SendMessageW(list.Handle(), WM_KEYDOWN, key, 1);
    ::SendMessageW(list.Handle(), WM_KEYUP, key, 0xC0000001);
    return list.SelectedItems();
  };
  list.SelectItem(beta);
  EXPECT_EQ(press(VK_DOWN), std::vector<ListItem*>{alpha});
  EXPECT_EQ(press(VK_DOWN), std::vector<ListItem*>{gamma});
  EXPECT_EQ(press(VK_DOWN), std::vector<ListItem*>{gamma}) << "the footer row below takes nothing";
  EXPECT_EQ(press(VK_UP), std::vector<ListItem*>{alpha});
  EXPECT_EQ(press(VK_UP), std::vector<ListItem*>{beta});
  EXPECT_EQ(press(VK_UP), std::vector<ListItem*>{beta});
  list.SelectItem(gamma);
  EXPECT_EQ(press(VK_HOME), std::vector<ListItem*>{beta});
  // A footer set later appears; an empty group disappears.
  list.SetGroupText(1, L"Sticky", L"pinned");
  list.Delete(list.Item(0));
  list.Delete(list.Item(1));
  EXPECT_EQ(list.DisplayedCaptions(), (std::vector<std::wstring>{L"Sticky", L"beta", L"pinned"}));
  list.EnableGroupView(false);
  EXPECT_EQ(list.DisplayedCaptions(), (std::vector<std::wstring>{L"beta"}));
}

TEST_P(WinList, GroupsCanBeAppendedWhateverTheirIdsAndRemovedAgain) {
  list.EnableGroupView(true);
  for (int id : {9, 4, 12, -1}) list.AppendGroup(id, L"Group " + std::to_wstring(id));
  {
    ListUpdateScope update(list);
    for (int id : {-1, 12, 4, 9, 5}) list.SetItemGroupId(list.AddItem(L"in " + std::to_wstring(id)), id);
  }
  if (list.NativeGroups()) GTEST_SKIP() << "the control shows groups itself";
  // In the order they were added; a row whose group does not exist shows after the groups.
  EXPECT_EQ(list.DisplayedCaptions(),
            (std::vector<std::wstring>{L"Group 9", L"in 9", L"Group 4", L"in 4", L"Group 12", L"in 12", L"Group -1",
                                       L"in -1", L"in 5"}));
  list.RemoveAllGroups();
  EXPECT_FALSE(list.HasGroup(9));
  EXPECT_EQ(list.DisplayedCaptions(), (std::vector<std::wstring>{L"in -1", L"in 12", L"in 4", L"in 9", L"in 5"}));
  list.InsertGroup(0, L"Zero");
  list.AppendGroup(5, L"Five");
  list.InsertGroup(1, L"One");  // a position among the others
  list.SetItemGroupId(*list.Item(0), 1);
  list.SetItemGroupId(*list.Item(1), 0);
  EXPECT_EQ(list.DisplayedCaptions(), (std::vector<std::wstring>{L"Zero", L"in 12", L"One", L"in -1", L"Five",
                                                                 L"in 5", L"in 4", L"in 9"}));
}

TEST_P(WinList, ColumnsAreSizedToTheWidestText) {
  if (!GetParam()) GTEST_SKIP() << "the control sizes a list that holds its rows itself";
  {
    ListUpdateScope update(list);
    list.AddItem(L"a", {L"1"});
    list.AddItem(L"b", {L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"});
    list.AddItem(L"c", {L"\U0001F600 surrogates " + std::wstring(40, L'i')});
  }
  // The widest text in the list's own font, whether it is measured whole or by its characters.
  HDC dc = GetDC(list.Handle());
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list.Handle(), WM_GETFONT, 0, 0)));
  int widest = 0;
  for (const wchar_t* text : {L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", L"\U0001F600 surrogates iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"}) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  SelectObject(dc, old);
  ReleaseDC(list.Handle(), dc);
  EXPECT_GE(list.ColumnWidth(1), widest);
  EXPECT_LE(list.ColumnWidth(1), widest + ScaleByDpi(40));
}

TEST_P(WinList, AVeryLongTextSizesItsColumnByWhatTheControlShows) {
  if (!GetParam()) GTEST_SKIP() << "the control sizes a list that holds its rows itself";
  // The hex text of a 2 MB binary value: the control shows its first 259 characters, the rest never.
  const std::wstring huge(4'000'000, L'A');
  {
    ListUpdateScope update(list);
    list.AddItem(L"big", {huge});
    list.AddItem(L"small", {L"x"});
  }
  HDC dc = GetDC(list.Handle());
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list.Handle(), WM_GETFONT, 0, 0)));
  SIZE shown{};
  GetTextExtentPoint32W(dc, huge.c_str(), 259, &shown);
  SelectObject(dc, old);
  ReleaseDC(list.Handle(), dc);
  EXPECT_GE(list.ColumnWidth(1), shown.cx);
  EXPECT_LE(list.ColumnWidth(1), shown.cx + ScaleByDpi(40)) << "not as wide as the whole text";
  list.FitColumnToText(1, huge);
  EXPECT_LE(list.ColumnWidth(1), shown.cx + ScaleByDpi(40));
}

// Names the list's font lacks characters of are drawn in runs from fallback fonts, wider than the font's own
// boxes for them: their columns are sized by the drawing, also after a wider text of fewer characters.
TEST_P(WinList, TextsDrawnFromFallbackFontsSizeTheirColumnsAsDrawn) {
  const std::wstring japanese = L"\u65e5\u672c\u8a9e\u306e\u540d\u524d\u306e\u5024";
  const std::wstring cyrillic = L"\u041a\u043b\u044e\u0447 \u2603";
  HDC dc = GetDC(list.Handle());
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(list.Handle(), WM_GETFONT, 0, 0));
  ASSERT_TRUE(NeedsFallback(dc, font, japanese)) << "the list's font has Japanese: nothing to check";
  const int drawn = TextWidthWithFallback(dc, font, japanese);
  const std::wstring longName = japanese + cyrillic + japanese;  // wider than the first column
  const int drawnLong = TextWidthWithFallback(dc, font, longName);
  ReleaseDC(list.Handle(), dc);
  {
    ListUpdateScope update(list);
    list.AddItem(L"a", {L"WWWWW"});
    list.AddItem(L"b", {japanese});
  }
  // The control draws a label 6 pixels in from either edge.
  EXPECT_GE(list.ColumnWidth(1), drawn + ScaleByDpi(12));
  list.FitColumnToText(0, longName);
  EXPECT_GE(list.ColumnWidth(0), drawnLong + ScaleByDpi(4));
}

TEST_P(WinList, LargeListsFillWithoutCopyingTexts) {
  ValueRow::asked = 0;
  {
    ListUpdateScope update(list);
    for (int i = 0; i < 20000; ++i) list.Add(std::make_unique<ValueRow>(L"value" + std::to_wstring(i), i));
  }
  EXPECT_EQ(ListView_GetItemCount(list.Handle()), 20000);
  // Only what is shown (and what sizing measured) was asked for; far fewer than rows times columns.
  Application::Instance().ProcessMessages();
  EXPECT_LT(ValueRow::asked, 20000 * 2);
}

TEST_P(WinList, EverySelectionChangeIsReportedPerRow) {
  for (const wchar_t* n : {L"a", L"b", L"c", L"d"}) list.AddItem(n);
  std::vector<std::pair<std::wstring, bool>> events;
  list.onSelectItem = [&](ListItem& item, bool selected) { events.push_back({item.caption, selected}); };
  list.Item(1)->SetSelected(true);
  list.Item(2)->SetSelected(true);
  // All rows at once: a virtual list's control reports it as one change.
  events.clear();
  ListView_SetItemState(list.Handle(), -1, 0, LVIS_SELECTED);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::pair<std::wstring, bool>>{{L"b", false}, {L"c", false}}));
  EXPECT_TRUE(list.SelectedItems().empty());
  // A range (a shift-click in a virtual list): each row that changed, once; a row already selected stays quiet.
  list.Item(1)->SetSelected(true);
  for (int i = 0; i < 4; ++i) ListView_SetItemState(list.Handle(), i, i ? LVIS_SELECTED : 0, LVIS_SELECTED);
  events.clear();
  NMLVODSTATECHANGE range{{list.Handle(), 0, LVN_ODSTATECHANGED}, 0, 3, LVIS_SELECTED, 0};
  ::SendMessageW(form.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(events, (std::vector<std::pair<std::wstring, bool>>{{L"a", true}}));
}

TEST_P(WinList, ControlCountFollowsTheRows) {
  {
    ListUpdateScope update(list);
    for (int i = 0; i < 5; ++i) list.AddItem(L"row" + std::to_wstring(i), {std::to_wstring(i)});
  }
  EXPECT_EQ(ListView_GetItemCount(list.Handle()), 5);
  list.AddItem(L"row5");  // outside an update: at once
  EXPECT_EQ(ListView_GetItemCount(list.Handle()), 6);
  list.Delete(list.Item(0));
  EXPECT_EQ(ListView_GetItemCount(list.Handle()), 5);
  EXPECT_EQ(ControlTexts(), (std::vector<std::wstring>{L"row1", L"row2", L"row3", L"row4", L"row5"}));
  list.SelectItem(list.Item(4));
  EXPECT_EQ(list.Selected(), list.Item(4));
  list.Clear();
  EXPECT_EQ(ListView_GetItemCount(list.Handle()), 0);
  EXPECT_EQ(list.Selected(), nullptr);
  // A virtual list sizes its columns itself: to the widest text once an update ends, beyond the list's width
  // for a last column (which otherwise fills what is left).
  {
    ListUpdateScope update(list);
    list.AddItem(L"x", {L"short"});
  }
  if (!GetParam()) return;
  const int filled = list.ColumnWidth(1);
  EXPECT_GE(filled + list.ColumnWidth(0), ScaleByDpi(380));
  {
    ListUpdateScope update(list);
    list.AddItem(L"y", {std::wstring(120, L'W')});
  }
  EXPECT_GT(list.ColumnWidth(1), ScaleByDpi(400));
}

TEST_P(WinList, TypingFirstLettersGoesToTheRow) {
  for (const wchar_t* n : {L"alpha", L"Beta", L"charlie", L"bravo"}) list.AddItem(n);
  ::SetFocus(list.Handle());
  ::SendMessageW(list.Handle(), WM_CHAR, L'c', 1);
  ASSERT_NE(list.Selected(), nullptr);
  EXPECT_EQ(list.Selected()->caption, L"charlie");
  // The search goes on below the selected row and comes round from the top; case does not count.
  ::Sleep(1100);  // a new search, not the continuation of "c"
  ::SendMessageW(list.Handle(), WM_CHAR, L'B', 1);
  ASSERT_NE(list.Selected(), nullptr);
  EXPECT_EQ(list.Selected()->caption, L"bravo");
}

// The last column takes what is left of the width, also after the window grows.
TEST_P(WinList, TheLastColumnFillsTheWidth) {
  {
    ListUpdateScope update(list);
    for (int i = 0; i < 3; ++i) list.Add(std::make_unique<ValueRow>(L"v" + std::to_wstring(i), i));
  }
  const auto columnsWidth = [this] { return list.ColumnWidth(0) + list.ColumnWidth(1); };
  const auto clientWidth = [this] {
    RECT client{};
    ::GetClientRect(list.Handle(), &client);
    return static_cast<int>(client.right);
  };
  EXPECT_EQ(columnsWidth(), clientWidth());
  form.SetClientSize(ScaleByDpi(640), ScaleByDpi(300));
  Application::Instance().ProcessMessages();
  EXPECT_EQ(columnsWidth(), clientWidth());
}

TEST_P(WinList, AListIsMadeShownWithItsHeaderInPlaceAndDrawingOn) {
  // The list is made hidden, with drawing held while its columns go in: both must be over once it is made.
  EXPECT_TRUE(::IsWindowVisible(list.Handle()));
  const HWND header = ListView_GetHeader(list.Handle());
  ASSERT_TRUE(header);
  RECT headerBounds{}, client{};
  ::GetWindowRect(header, &headerBounds);
  ::GetClientRect(list.Handle(), &client);
  ::MapWindowPoints(nullptr, list.Handle(), reinterpret_cast<POINT*>(&headerBounds), 2);
  EXPECT_EQ(headerBounds.top, 0);
  EXPECT_GT(headerBounds.bottom, 0);
  EXPECT_GE(headerBounds.right - headerBounds.left, client.right);
  // A list whose drawing stayed held would take the rows without ever showing a scroll bar for them.
  for (int i = 0; i < 200; ++i) list.Add(std::make_unique<ValueRow>(L"v" + std::to_wstring(i), i));
  Application::Instance().ProcessMessages();
  SCROLLINFO scroll{sizeof scroll, SIF_RANGE | SIF_PAGE};
  ASSERT_TRUE(::GetScrollInfo(list.Handle(), SB_VERT, &scroll));
  EXPECT_GT(scroll.nMax - scroll.nMin + 1, static_cast<int>(scroll.nPage));
  EXPECT_TRUE(::GetWindowLongW(list.Handle(), GWL_STYLE) & WS_VSCROLL);
}

// Counts the scroll bar set-ups that a control asks to be drawn on screen, by pointing its module's import of
// SetScrollInfo at a counter for as long as it lives: Wine draws a window's scroll bars again at each of them.
class ShownScrollBarSetUps {
 public:
  explicit ShownScrollBarSetUps(HWND control)
      : redirect_(testsupport::ImportSlot(
                      testsupport::ModuleAt(reinterpret_cast<const void*>(::GetClassLongPtrW(control, GCLP_WNDPROC))),
                      "user32.dll", "SetScrollInfo"),
                  reinterpret_cast<const void*>(&Counted)) {
    original = redirect_.Original<SetScrollInfoFunction>();
    count = 0;
  }
  bool Installed() const { return redirect_.Installed(); }
  static inline int count = 0;

 private:
  using SetScrollInfoFunction = int(WINAPI*)(HWND, int, LPCSCROLLINFO, BOOL);
  static inline SetScrollInfoFunction original = nullptr;
  static int WINAPI Counted(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (redraw && ::IsWindowVisible(window)) ++count;
    return original(window, bar, info, redraw);
  }
  testsupport::ImportRedirect redirect_;
};

// A list filled while its window is hidden (the permissions at start-up) has its rows measured and its scroll bars
// set up before the window is first painted: Wine's list would otherwise do both in its first paint, drawing the
// scroll bars, among the dearest things Wine draws, twice more as the window appears.
TEST_P(WinList, AListFilledWhileHiddenSetsItsScrollBarsUpBeforeItIsFirstPainted) {
  Form hidden;
  hidden.Create({L"Hidden", 300, 200});
  ListView wide;
  wide.Create({.parent = &hidden,
               .align = Align::Client,
               .columns = {{L"Account", 250}, {L"Rights", 250}},
               .virtualRows = GetParam()});
  wide.SetVisible(false);
  ValueRow::asked = 0;
  {
    ListUpdateScope update(wide);
    for (int i = 0; i < 40; ++i) wide.Add(std::make_unique<ValueRow>(L"Account " + std::wstring(30, L'W'), i));
  }
  wide.SetVisible(true);
  hidden.Realign();
  EXPECT_EQ(ValueRow::asked, 0) << "rows of a hidden list were asked for their texts";
  ShownScrollBarSetUps setUps(wide.Handle());
  ASSERT_TRUE(setUps.Installed());
  hidden.Show();
  ::UpdateWindow(hidden.Handle());
  Application::Instance().ProcessMessages();
  EXPECT_EQ(ShownScrollBarSetUps::count, 0);
  SCROLLINFO across{sizeof across, SIF_RANGE | SIF_PAGE};
  ASSERT_TRUE(::GetScrollInfo(wide.Handle(), SB_HORZ, &across));
  EXPECT_GT(across.nMax - across.nMin + 1, static_cast<int>(across.nPage)) << "no room to scroll across";
  // The list still shows its rows once shown.
  EXPECT_GT(ValueRow::asked, 0);
}

// A list paints through an off-screen bitmap of its size only from the first change of its rows after it was
// painted, or from the user's first click, key or scroll in it: a list that is only shown, as all of them are at
// start-up, does without that bitmap.
TEST_P(WinList, DrawsThroughABitmapOnlyOnceItsRowsChangeOrTheUserActsOnIt) {
  const auto doubleBuffered = [](const ListView& shown) {
    return (ListView_GetExtendedListViewStyle(shown.Handle()) & LVS_EX_DOUBLEBUFFER) != 0;
  };
  struct Case {
    const char* what;
    std::function<void(ListView& shown)> act;
  };
  const Case cases[] = {
      {"a row added", [](ListView& shown) { shown.AddItem(L"added"); }},
      {"the rows filled anew", [](ListView& shown) { ListUpdateScope update(shown); shown.Clear(); }},
      {"a key", [](ListView& shown) { ::SendMessageW(shown.Handle(), WM_KEYDOWN, VK_DOWN, 1); }},
      {"a click", [](ListView& shown) { ::SendMessageW(shown.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 40)); }},
      {"the wheel", [](ListView& shown) { ::SendMessageW(shown.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListView shown;
    shown.Create({&form, {}, Align::Client, {{L"Name", 120}, {L"Data", 80, 50, true}}, nullptr, true, true, true,
                  false, true, true, GetParam()});
    for (int i = 0; i < 3; ++i) shown.AddItem(L"row" + std::to_wstring(i), {std::to_wstring(i)});
    ::UpdateWindow(form.Handle());
    Application::Instance().ProcessMessages();
    // Shown, painted, and the pointer come to rest over it (as it does when a window appears under it).
    ::SendMessageW(shown.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 40));
    Application::Instance().ProcessMessages();
    EXPECT_FALSE(doubleBuffered(shown));
    c.act(shown);
    Application::Instance().ProcessMessages();
    ::ReleaseCapture();
    EXPECT_TRUE(doubleBuffered(shown));
  }
}

// Column headers are drawn flat, on the window colour, with a line at the end of each column and the caption
// in it.
TEST_P(WinList, ColumnHeadersShowTheirCaptionsWithALineAtTheEndOfEachColumn) {
  ::UpdateWindow(form.Handle());
  Application::Instance().ProcessMessages();
  const HWND header = ListView_GetHeader(list.Handle());
  RECT first{}, client{};
  ASSERT_TRUE(Header_GetItemRect(header, 0, &first));
  ::GetClientRect(header, &client);
  testsupport::WindowCapture capture(header);
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  // One line in the colour of the program's other flat lines, from the top to the bottom, and nothing else: the
  // theme's divider is a pair of lines of its own colours (and drawing through the theme costs Wine a millisecond
  // and more for each column on every paint).
  const RECT line{first.right - 1, client.top, first.right, client.bottom};
  EXPECT_EQ(capture.Count(line, FlatLineColor(window)), client.bottom - client.top)
      << "no line of the flat colour over the whole height at the end of the first column";
  const RECT beside{first.right - 3, client.top, first.right - 1, client.bottom};
  EXPECT_EQ(capture.Count(beside, window), 2 * (client.bottom - client.top)) << "more than one line ends the column";
  const RECT caption{first.left, client.top, first.right - 2, client.bottom};
  EXPECT_LT(capture.Count(caption, window), (caption.right - caption.left) * (caption.bottom - caption.top))
      << "the first column's caption is not drawn";
}

TEST_P(WinList, AColumnTheUserSizedKeepsItsWidthWhenTheListFillsAgain) {
  ListView sized;
  sized.Create({.parent = &form,
                .align = Align::Client,
                .columns = {{L"Name", 100, 0, true}, {L"Type", 100, 0, true}, {L"Data", 100, 0, true}},
                .virtualRows = GetParam()});
  const auto fill = [&](const std::wstring& name, const std::wstring& type) {
    ListUpdateScope update(sized);
    sized.Clear();
    sized.AddItem(name, {type, L"data"});
  };
  fill(L"short", L"REG_SZ");
  const int typeBefore = sized.ColumnWidth(1);

  // The user drags the divider after the first column to the right, as with the mouse on the header.
  const HWND header = ListView_GetHeader(sized.Handle());
  const int divider = sized.ColumnWidth(0), dragged = divider + ScaleByDpi(60);
  const auto at = [](int x) { return MAKELPARAM(x, 5); };
  ::SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at(divider - 1));
  ::SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, at(dragged - 1));
  ::SendMessageW(header, WM_LBUTTONUP, 0, at(dragged - 1));
  Application::Instance().ProcessMessages();
  ASSERT_EQ(sized.ColumnWidth(0), dragged);

  // Other rows: the dragged column stays as the user left it, the others still follow their texts.
  fill(std::wstring(80, L'W'), std::wstring(40, L'W'));
  EXPECT_EQ(sized.ColumnWidth(0), dragged);
  EXPECT_GT(sized.ColumnWidth(1), typeBefore);
}

INSTANTIATE_TEST_SUITE_P(Rows, WinList, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Virtual" : "InControl"; });

// Tree ------------------------------------------------------------------------------------------------------

// A tree without label tips makes no tip window: the control makes one as it is made, a window of its own that
// every start would pay for.
TEST(WinTreeTips, ATreeWithoutLabelTipsMakesNoTipWindow) {
  testsupport::TestApplication();
  Form form;
  ASSERT_TRUE(form.Create({L"Tips", 300, 300}));
  const auto threadWindows = [] {
    int count = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(), [](HWND, LPARAM counter) { return ++*reinterpret_cast<int*>(counter), TRUE; },
        reinterpret_cast<LPARAM>(&count));
    return count;
  };
  struct Case {
    bool labelTips;
    bool tipWindow;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labelTips);
    const int before = threadWindows();
    TreeView tree;
    TreeView::CreateArgs args;
    args.parent = &form;
    args.labelTips = c.labelTips;
    ASSERT_TRUE(tree.Create(args));
    EXPECT_EQ(TreeView_GetToolTips(tree.Handle()) != nullptr, c.tipWindow);
    EXPECT_EQ(threadWindows() > before, c.tipWindow);
  }
}

class WinTree : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TestApplication();
    form.Create({L"Tree", 300, 300});
    tree.Create({&form, {}, Align::Client, nullptr, false});
    // Children are made when a node expands: each level has two children that again have children.
    tree.onExpanding = [this](TreeNode& node, bool&) {
      ++expandings;
      if (!node.Children().empty() || node.Level() >= 2) return;
      for (const wchar_t* n : {L"one", L"two"}) tree.AddNode(&node, node.Text() + L"\\" + n).SetHasChildren(true);
    };
    tree.onExpanded = [this](TreeNode&) { ++expandeds; };
    root = &tree.AddNode(nullptr, L"HKLM");
    root->SetHasChildren(true);
    form.Show();
  }
  Form form;
  TreeView tree;
  TreeNode* root = nullptr;
  int expandings = 0, expandeds = 0;
};

TEST_F(WinTree, ChildrenAreMadeWhenANodeExpands) {
  EXPECT_TRUE(root->Children().empty());
  EXPECT_TRUE(root->HasChildren());
  root->Expand();
  EXPECT_EQ(expandings, 1);
  EXPECT_EQ(expandeds, 1);
  ASSERT_EQ(root->Children().size(), 2u);
  EXPECT_TRUE(root->Expanded());
  // An expansion the control starts itself (a click, a key) goes through the same events.
  TreeNode* one = root->Children()[0].get();
  TreeView_Expand(tree.Handle(), one->Handle(), TVE_EXPAND);
  EXPECT_EQ(expandings, 2);
  EXPECT_EQ(expandeds, 2);
  EXPECT_EQ(one->Children().size(), 2u);
  // A node with nothing below loses its button when it expands.
  TreeNode& leaf = tree.AddNode(root, L"leaf");
  leaf.SetHasChildren(true);
  tree.onExpanding = [](TreeNode&, bool&) {};
  leaf.Expand();
  EXPECT_FALSE(leaf.HasChildren());
  EXPECT_FALSE(leaf.Expanded());
}

TEST_F(WinTree, NodesGoInAtTheirPlacesAndSeveralGoAtOnce) {
  const auto names = [](const TreeNode& node) {
    std::vector<std::wstring> texts;
    for (const auto& child : node.Children()) texts.push_back(child->Text());
    return texts;
  };
  TreeNode& top = tree.AddNode(nullptr, L"top");
  top.insertExpanded = true;
  TreeNode& folder = tree.AddNode(nullptr, L"folder");
  auto made = std::make_unique<TreeNode>(L"open");
  made->insertExpanded = true;
  TreeNode& open = tree.Insert(&top, 0, std::move(made));
  tree.AddNode(&open, L"inside");
  tree.Insert(&top, 0, std::make_unique<TreeNode>(L"first"));
  tree.Insert(&top, 2, std::make_unique<TreeNode>(L"last"));
  tree.Insert(&top, 99, std::make_unique<TreeNode>(L"appended"));
  tree.Insert(nullptr, 1, std::make_unique<TreeNode>(L"between"));
  EXPECT_EQ(names(top), (std::vector<std::wstring>{L"first", L"open", L"last", L"appended"}));
  EXPECT_EQ(tree.Roots()[1]->Text(), L"between");
  // The control holds them in the same order, opened without an expansion of their own.
  EXPECT_TRUE(open.Expanded());
  EXPECT_EQ(expandings, 0);
  std::vector<std::wstring> shown;
  for (HTREEITEM item = TreeView_GetChild(tree.Handle(), top.Handle()); item; item = TreeView_GetNextSibling(tree.Handle(), item))
    shown.push_back(tree.NodeFromHandle(item)->Text());
  EXPECT_EQ(shown, names(top));

  tree.Delete({top.Children()[0].get(), &open, tree.Roots()[1].get(), top.Children()[3].get()});
  EXPECT_EQ(names(top), (std::vector<std::wstring>{L"last"}));
  EXPECT_EQ(tree.Roots().size(), 3u);
  EXPECT_EQ(TreeView_GetCount(tree.Handle()), 4u);  // HKLM, top, last, folder and nothing else
  EXPECT_EQ(tree.Roots()[2].get(), &folder);

  // Many at once, below a closed node (thousands: the windows keep answering meanwhile) and below an open one.
  const auto shownBelow = [&](const TreeNode& node) {
    std::vector<std::wstring> texts;
    for (HTREEITEM item = TreeView_GetChild(tree.Handle(), node.Handle()); item;
         item = TreeView_GetNextSibling(tree.Handle(), item))
      texts.push_back(tree.NodeFromHandle(item)->Text());
    return texts;
  };
  std::vector<std::unique_ptr<TreeNode>> many;
  for (int i = 0; i < 3000; ++i) many.push_back(std::make_unique<TreeNode>(L"n" + std::to_wstring(i)));
  tree.AddChildren(&folder, std::move(many));
  ASSERT_EQ(folder.Children().size(), 3000u);
  EXPECT_EQ(folder.Children()[2999]->Text(), L"n2999");
  EXPECT_EQ(folder.Children()[2999]->Parent(), &folder);
  EXPECT_TRUE(folder.HasChildren());
  EXPECT_FALSE(folder.Expanded());
  EXPECT_EQ(shownBelow(folder), names(folder));
  std::vector<std::unique_ptr<TreeNode>> two;
  two.push_back(std::make_unique<TreeNode>(L"x"));
  two.push_back(std::make_unique<TreeNode>(L"y"));
  top.Expand();
  ASSERT_TRUE(top.Expanded());
  tree.AddChildren(&top, std::move(two));
  EXPECT_EQ(names(top), (std::vector<std::wstring>{L"last", L"x", L"y"}));
  EXPECT_TRUE(top.Expanded());
  EXPECT_EQ(shownBelow(top), names(top));
}

TEST_F(WinTree, RemovingChildrenKeepsTheButtonAndExpandsAgain) {
  root->Expand();
  tree.DeleteChildren(root);
  EXPECT_TRUE(root->Children().empty());
  EXPECT_TRUE(root->HasChildren());
  EXPECT_FALSE(root->Expanded());
  root->Expand();
  EXPECT_EQ(root->Children().size(), 2u);
  EXPECT_EQ(expandings, 2);
}

TEST_F(WinTree, SelectionAndMakeVisibleWalkTheLazyTree) {
  std::vector<std::wstring> selected;
  tree.onSelectionChanged = [&](TreeNode* node) { selected.push_back(node ? node->Text() : L"(none)"); };
  root->Expand();
  TreeNode* one = root->Children()[0].get();
  one->Expand();
  TreeNode* deep = one->Children()[1].get();
  root->Collapse();
  deep->MakeVisible();
  EXPECT_TRUE(root->Expanded());
  EXPECT_TRUE(one->Expanded());
  tree.Select(deep);
  EXPECT_EQ(tree.Selected(), deep);
  EXPECT_EQ(selected.back(), L"HKLM\\one\\two");
  tree.Delete(one);
  EXPECT_NE(tree.Selected(), deep);
  EXPECT_EQ(root->Children().size(), 1u);
}

TEST_F(WinTree, ShowingANodeWithALongNameKeepsTheRootsInView) {
  root->Expand();
  TreeNode* one = root->Children()[0].get();
  one->Expand();
  TreeNode& longName = tree.AddNode(one, std::wstring(L"A name far too long for the tree's width, ") +
                                             L"as the keys of some programs have, and longer still");
  longName.MakeVisible(true);
  tree.Select(&longName);
  EXPECT_EQ(::GetScrollPos(tree.Handle(), SB_HORZ), 0) << "the tree scrolled sideways off its roots";
  RECT rootRow{};
  ASSERT_TRUE(TreeView_GetItemRect(tree.Handle(), TreeView_GetRoot(tree.Handle()), &rootRow, TRUE));
  EXPECT_GE(rootRow.left, 0);
}

TEST_F(WinTree, NodeTextEditedInPlace) {
  root->Expand();
  TreeNode* two = root->Children()[1].get();
  tree.onEdited = [](TreeNode&, std::wstring& text, bool& accept) { accept = !text.empty(); };
  tree.EditText(two);
  HWND edit = TreeView_GetEditControl(tree.Handle());
  ASSERT_NE(edit, nullptr);
  ::SetWindowTextW(edit, L"renamed");
  TreeView_EndEditLabelNow(tree.Handle(), FALSE);
  EXPECT_EQ(two->Text(), L"renamed");
}

TEST_F(WinTree, DropsReachOnlyAcceptingTargets) {
  root->Expand();
  TreeNode* target = root->Children()[1].get();
  std::vector<std::wstring> dropped;
  tree.onDragOver = [&](Window& source, POINT client, bool& accept) {
    TreeNode* node = tree.NodeAt(client);
    accept = &source == &tree && node && node != tree.Selected();
  };
  tree.onDragDrop = [&](Window&, POINT client) { dropped.push_back(tree.NodeAt(client)->Text()); };
  tree.Select(root->Children()[0].get());
  RECT r{};
  TreeView_GetItemRect(tree.Handle(), target->Handle(), &r, TRUE);
  POINT onTarget{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  EXPECT_TRUE(DragDrop::Drop(tree, tree, onTarget));
  EXPECT_EQ(dropped, std::vector<std::wstring>{L"HKLM\\two"});
  EXPECT_FALSE(DragDrop::Drop(tree, tree, POINT{-50, -50}));
  EXPECT_EQ(dropped.size(), 1u);
}

}  // namespace

// The tree is drawn on the window colour, and its selection stays visible (in grey) while another window has
// the focus.
TEST_F(WinTree, DrawsOnTheWindowColourWithTheSelectionVisibleWithoutTheFocus) {
  ::SetForegroundWindow(form.Handle());
  tree.Select(root);
  ::SetFocus(form.Handle());
  Application::Instance().ProcessMessages();
  RECT label{};
  TreeView_GetItemRect(tree.Handle(), root->Handle(), &label, TRUE);
  const int area = (label.right - label.left) * (label.bottom - label.top);
  testsupport::WindowCapture unfocused(tree.Handle());
  EXPECT_EQ(unfocused.Pixel(unfocused.Width() - 3, unfocused.Height() - 3), ::GetSysColor(COLOR_WINDOW));
  EXPECT_GT(unfocused.Count(label, InactiveSelectionColor()), area / 2);
  EXPECT_NE(InactiveSelectionColor(), ::GetSysColor(COLOR_WINDOW));

  tree.SetFocus();
  Application::Instance().ProcessMessages();
  testsupport::WindowCapture focused(tree.Handle());
  EXPECT_GT(focused.Count(label, ::GetSysColor(COLOR_HIGHLIGHT)), area / 2);
}

// Characters the font lacks are drawn from a font that has them: what is drawn differs from the font's own
// drawing (its boxes), while a text of its own characters needs nothing else.
TEST(FontFallback, TextsTheFontLacksAreDrawnFromAFontThatHasThem) {
  FontPtr font = MakeFont(L"DejaVu Sans", 12);
  HDC dc = ::CreateCompatibleDC(nullptr);
  EXPECT_FALSE(NeedsFallback(dc, FontHandleOf(font), L"Plain text, \u00e9t\u00e9"));
  const std::wstring japanese = L"\u65e5\u672c\u8a9e";
  ASSERT_TRUE(NeedsFallback(dc, FontHandleOf(font), japanese));
  const auto draw = [&](bool fallback) {
    void* bits = nullptr;
    HBITMAP bitmap = CreateAlphaBitmap(80, 24, &bits);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT all{0, 0, 80, 24};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    if (fallback) {
      DrawTextWithFallback(dc, FontHandleOf(font), japanese, all, RGB(0, 0, 0));
    } else {
      HGDIOBJ oldFont = ::SelectObject(dc, FontHandleOf(font));
      ::TextOutW(dc, 0, 0, japanese.c_str(), static_cast<int>(japanese.size()));
      ::SelectObject(dc, oldFont);
    }
    ::GdiFlush();
    std::vector<DWORD> pixels(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + 80 * 24);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    return pixels;
  };
  const std::vector<DWORD> boxes = draw(false), glyphs = draw(true);
  EXPECT_NE(boxes, glyphs);
  EXPECT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [](DWORD p) { return (p & 0xFFFFFF) != 0xFFFFFF; }));
  EXPECT_GT(TextWidthWithFallback(dc, FontHandleOf(font), japanese), 0);
  ::DeleteDC(dc);
}

// A row with a picture in its data column, as a documented value has.
class PictureInDataRow : public ListItem {
 public:
  using ListItem::ListItem;
  int ColumnImage(int column) const override { return column == 2 ? 0 : ListItem::ColumnImage(column); }
};

// A selected row is in the selection's colour from edge to edge, also where the columns keep room for images
// they do not show, with the list's focus and without it (in the inactive selection colour); a picture a column
// does show stays.
TEST(WinListDrawing, ASelectedRowHasNoGapsOrBoxesBetweenItsColumns) {
  testsupport::TestApplication();
  Form form;
  form.Create({L"Rows", 400, 200});
  ImageList images(ScaleByDpi(16));
  images.AddPicture(L"value_string");
  ListView list;
  list.Create({.parent = &form,
               .align = Align::Client,
               .columns = {{L"Name", 120}, {L"Type", 100}, {L"Data", 80, 0, true}},
               .smallImages = &images,
               .virtualRows = true,
               .subItemImages = true});
  for (int i = 0; i < 3; ++i) {
    auto row = std::make_unique<PictureInDataRow>(L"v" + std::to_wstring(i));
    row->subItems = {L"REG_SZ", L"text"};
    row->imageIndex = 0;
    list.Add(std::move(row));
  }
  form.Show();
  ::SetForegroundWindow(form.Handle());
  list.SelectItem(list.Item(1));
  RECT row{};
  ListView_GetItemRect(list.Handle(), 1, &row, LVIR_BOUNDS);
  RECT picture{};
  ListView_GetSubItemRect(list.Handle(), 1, 2, LVIR_ICON, &picture);
  const struct {
    bool focused;
    COLORREF selection;
  } cases[] = {{true, ::GetSysColor(COLOR_HIGHLIGHT)}, {false, InactiveSelectionColor()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focused ? "focused" : "without the focus");
    if (c.focused)
      list.SetFocus();
    else
      ::SetFocus(form.Handle());
    Application::Instance().ProcessMessages();
    ::RedrawWindow(list.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    testsupport::WindowCapture shot(list.Handle());
    // Where each column ends and the next begins, up to where the next one's text starts.
    for (int border : {list.ColumnWidth(0), list.ColumnWidth(0) + list.ColumnWidth(1)}) {
      RECT around{border - ScaleByDpi(12), row.top + 1, border + ScaleByDpi(16), row.bottom - 1};
      if (border > list.ColumnWidth(0)) around.right = picture.left;  // the data column's picture begins there
      EXPECT_EQ(shot.Count(around, c.selection), (around.right - around.left) * (around.bottom - around.top))
          << "at the column border " << border;
    }
    const int pictureArea = (picture.right - picture.left) * (picture.bottom - picture.top);
    EXPECT_GT(pictureArea - shot.Count(picture, c.selection), 10) << "the data column's picture is gone";
  }
}


// Texts the list's font lacks characters of are drawn from fallback fonts where the control would draw them: a
// name starts where the other names start, and a group's header row shows its key path whole, its rule beyond it.
TEST(WinListDrawing, TextsFromFallbackFontsLineUpWithTheOthersAlsoInGroupHeaders) {
  testsupport::TestApplication();
  Form form;
  form.Create({L"Rows", 500, 200});
  ListView list;
  list.Create({.parent = &form,
               .align = Align::Client,
               .columns = {{L"Name", 150}, {L"Data", 80, 0, true}},
               .virtualRows = true});
  list.SetFont(MakeFont(L"DejaVu Sans", 9));
  const std::wstring header = L"HKCU\\\u041a\u043b\u044e\u0447 \u65e5\u672c\u8a9e\u306e\u540d\u524d";
  list.EnableGroupView(true);
  list.AppendGroup(1, header);
  for (const wchar_t* name : {L"Text", L"\u65e5\u672c\u8a9e \u041a\u043b\u044e\u0447"})
    list.SetItemGroupId(list.AddItem(name, {L"x"}), 1);
  form.Show();
  Application::Instance().ProcessMessages();
  testsupport::WindowCapture shot(list.Handle());
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  RECT rows[3]{};
  for (int i = 0; i < 3; ++i) ListView_GetItemRect(list.Handle(), i, &rows[i], LVIR_BOUNDS);
  // The first and last columns of pixels other than the window's in a stretch of a row.
  const auto ink = [&](const RECT& row, int left, int right, auto accept) {
    std::pair<int, int> found{-1, -1};
    for (int x = left; x < right; ++x)
      for (int y = row.top; y < row.bottom; ++y)
        if (accept(shot.Pixel(x, y))) {
          if (found.first < 0) found.first = x;
          found.second = x;
        }
    return found;
  };
  const auto dark = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128; };
  EXPECT_NEAR(ink(rows[1], 0, list.ColumnWidth(0), dark).first, ink(rows[2], 0, list.ColumnWidth(0), dark).first, 1)
      << "the name drawn from fallback fonts is not where the control draws the others";

  LOGFONTW lf{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(list.Handle(), WM_GETFONT, 0, 0)), sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  FontPtr bold = MakeFont(lf);
  HDC dc = GetDC(list.Handle());
  ASSERT_TRUE(NeedsFallback(dc, FontHandleOf(bold), header));
  const int drawn = TextWidthWithFallback(dc, FontHandleOf(bold), header);
  ReleaseDC(list.Handle(), dc);
  const int textLeft = rows[0].left + ScaleByDpi(6);
  const COLORREF rule = ::GetSysColor(COLOR_3DLIGHT);
  const auto text = ink(rows[0], 0, textLeft + drawn, [&](COLORREF c) { return c != window && c != rule; });
  EXPECT_GE(text.second, textLeft + drawn - ScaleByDpi(4)) << "the header's text ends short of its drawn width";
  const auto ruled = ink(rows[0], textLeft, rows[0].right, [&](COLORREF c) { return c == rule; });
  EXPECT_GE(ruled.first, textLeft + drawn) << "the rule runs into the header's text";
}
