// The HTML panel's layout, worked out by hand with a measurer of fixed advances: 10 pixels a character
// (12 bold), 10 pixels a line, 3 pixels of page padding, paragraphs 6 pixels apart, lists 22 in.
#include <gtest/gtest.h>

#include "HtmlTestSupport.h"

using namespace html_test;

namespace {

Layout LayOutHtml(std::wstring_view html, int width) {
  static FixedMeasurer measurer;
  Node document = ParseHtml(html);
  return LayOut(document, measurer, width);
}

using Texts = std::vector<std::wstring>;

}  // namespace

TEST(HtmlLayout, ManualFixtureReflowsWithTheWidth) {
  Layout wide = LayOutHtml(kManualFixture, 400);
  EXPECT_EQ(LineTexts(wide), (Texts{L"Features", L"Korvalith is a registry tool. See the",
                                    L"documentation for more.", L"Tabs for every location.",
                                    L"Background searches."}));
  ExpectConsistent(wide, true);

  // 14 characters to a line; the heading's letters are 24 pixels wide, so its one word is split.
  Layout narrow = LayOutHtml(kManualFixture, 150);
  EXPECT_EQ(LineTexts(narrow), (Texts{L"Featur", L"es", L"Korvalith is a", L"registry tool.", L"See the",
                                      L"documentation", L"for more.", L"Tabs for", L"every", L"location.",
                                      L"Background", L"searches."}));
  ExpectConsistent(narrow, true);
  EXPECT_GT(narrow.height, wide.height);
  for (std::size_t i = 1; i < narrow.lines.size(); ++i)
    EXPECT_GE(narrow.lines[i].top, narrow.lines[i - 1].top + narrow.lines[i - 1].height);

  // List items are indented and carry their bullet to the left of the text.
  const LayoutLine* item = FindLine(wide, L"Tabs for every location.");
  ASSERT_NE(item, nullptr);
  const LayoutRun& marker = wide.runs[item->firstRun];
  ASSERT_TRUE(marker.marker);
  EXPECT_EQ(wide.RunText(marker), L"\u2022");
  const LayoutRun& text = wide.runs[item->firstRun + 1];
  EXPECT_EQ(text.x, 3 + 22);
  EXPECT_LT(marker.x + marker.width, text.x);
  EXPECT_EQ(wide.markerText, L"\u2022\u2022");
  // The heading is bold at twice the size.
  EXPECT_TRUE(wide.runs[wide.lines[0].firstRun].style.bold);
  EXPECT_EQ(wide.runs[wide.lines[0].firstRun].style.sizePercent, 200);
  EXPECT_EQ(wide.lines[0].height, 20);
}

TEST(HtmlLayout, CollapsesWhiteSpaceAcrossElements) {
  Layout layout = LayOutHtml(L"<p>  a  <b> b </b>\n\n  c </p>", 400);
  EXPECT_EQ(LineTexts(layout), Texts{L"a b c"});
  ASSERT_EQ(layout.lines[0].runCount, 3u);
  const LayoutRun* runs = &layout.runs[layout.lines[0].firstRun];
  EXPECT_EQ(layout.RunText(runs[0]), L"a ");
  EXPECT_EQ(layout.RunText(runs[1]), L"b ");
  EXPECT_TRUE(runs[1].style.bold);
  EXPECT_EQ(layout.RunText(runs[2]), L"c");
  EXPECT_EQ(runs[0].x, 3);
  EXPECT_EQ(runs[1].x, 23);
  EXPECT_EQ(runs[2].x, 47);
  EXPECT_EQ(layout.lines[0].top, 3 + 6);  // the paragraph's margin above its first line
}

TEST(HtmlLayout, BreaksLinesWhereTheMarkupSays) {
  const struct {
    const wchar_t* html;
    int width;
    Texts lines;
  } cases[] = {
      {L"a<br>b<br><br>c<br>", 400, {L"a", L"b", L"", L"c"}},
      {L"<p>one</p>\n<p>two</p>two more", 400, {L"one", L"two", L"two more"}},
      {L"<pre>a\tb\n  c  d\n</pre>after", 400, {L"a       b", L"  c  d", L"after"}},
      {L"<pre>0123456789abc</pre>", 106, {L"0123456789", L"abc"}},
      {L"<p>abcdefghijklmnopqrstuvwxyz</p>", 106, {L"abcdefghij", L"klmnopqrst", L"uvwxyz"}},
      {L"<p>ab abcdefghijklmnop</p>", 106, {L"ab", L"abcdefghij", L"klmnop"}},
      // a non-breaking space glues its words: without it the line would hold "words no break"
      {L"<p>words no&nbsp;break&nbsp;here</p>", 166, {L"words", L"no\u00A0break\u00A0here"}},
      {L"x<hr>y", 400, {L"x", L"y"}},
      {L"<p>   </p><p></p>\n", 400, {}},
      {L"", 400, {}},
      {L"a", 1, {L"a"}},
  };
  for (const auto& c : cases) {
    Layout layout = LayOutHtml(c.html, c.width);
    EXPECT_EQ(LineTexts(layout), c.lines) << c.html;
    ExpectConsistent(layout, c.width > 20);
  }
}

TEST(HtmlLayout, TextForCopyingFollowsLinesAndSkipsMarkers) {
  EXPECT_EQ(LayOutHtml(L"<h1>T</h1><p>a b</p><ul><li>x</ul>", 400).text, L"T\r\na b\r\nx\r\n");
  // A wrap at a space reads as that space; a break inside a word adds nothing.
  EXPECT_EQ(LayOutHtml(L"<p>aaaa bbbb cccccccccccccc</p>", 106).text, L"aaaa bbbb cccccccccccccc\r\n");
  // So positions in the text do not depend on the width, and a selection survives a resize.
  for (const wchar_t* fixture : {kManualFixture, kDocumentationFixture, kTableFixture})
    EXPECT_EQ(LayOutHtml(fixture, 90).text, LayOutHtml(fixture, 700).text);
}

TEST(HtmlLayout, NumbersAndBulletsListItems) {
  Layout ordered = LayOutHtml(L"<ol start=\"3\"><li>a<li value=\"10\">b<li>c</ol>", 400);
  EXPECT_EQ(ordered.markerText, L"3.10.11.");
  Layout nested = LayOutHtml(L"<ul><li>a<ul><li>b<ul><li>c<ul><li>d</ul></ul></ul></ul>", 400);
  EXPECT_EQ(nested.markerText, L"\u2022\u25E6\u25AA\u2022");
  ASSERT_EQ(nested.lines.size(), 4u);
  EXPECT_EQ(nested.lines[1].left - nested.lines[0].left, 22);
  // An empty item still shows its bullet; an item outside any list is indented like one.
  EXPECT_EQ(LayOutHtml(L"<ul><li></li></ul>", 400).markerText, L"\u2022");
  Layout loose = LayOutHtml(L"<li>loose", 400);
  ASSERT_EQ(loose.lines.size(), 1u);
  EXPECT_EQ(loose.lines[0].left, 25);
}

TEST(HtmlLayout, IndentsDefinitionsAndShowsTeletypeInTheFixedFont) {
  Layout layout = LayOutHtml(kDocumentationFixture, 600);
  ExpectConsistent(layout, true);
  const LayoutLine* term = FindLine(layout, L"Root");
  const LayoutLine* definition = FindLine(layout, L"HKEY_LOCAL_MACHINE");
  ASSERT_NE(term, nullptr);
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->left - term->left, 22);
  EXPECT_TRUE(layout.runs[definition->firstRun].style.fixed);
  const LayoutLine* meaning = FindLine(layout, L"0 (REG_DWORD)");
  ASSERT_NE(meaning, nullptr);
  EXPECT_EQ(layout.runs[meaning->firstRun + meaning->runCount - 1].style.sizePercent, 83);
  EXPECT_NE(FindLine(layout, L"Turns off the \"new application\" notice."), nullptr);
  ASSERT_EQ(layout.links.size(), 1u);
  EXPECT_EQ(layout.links[0], L"https://example.com/a/very/long/path/to/the/page/about/this/setting.html");
}

TEST(HtmlLayout, SharesTheWidthAmongTableColumns) {
  const wchar_t* table =
      L"<table border=1><tr><td>Name</td><td>Value</td></tr>"
      L"<tr><td>a</td><td>long text here</td></tr></table>";
  // Wide enough for every column at its widest: cells of a row side by side, borders around each.
  Layout wide = LayOutHtml(table, 600);
  ExpectConsistent(wide, true);
  const LayoutLine* name = FindLine(wide, L"Name");
  const LayoutLine* value = FindLine(wide, L"Value");
  const LayoutLine* a = FindLine(wide, L"a");
  const LayoutLine* text = FindLine(wide, L"long text here");
  ASSERT_TRUE(name && value && a && text);
  EXPECT_EQ(name->top, value->top);
  EXPECT_EQ(a->top, text->top);
  EXPECT_GT(a->top, name->top);
  EXPECT_EQ(wide.runs[value->firstRun].x, wide.runs[text->firstRun].x);
  EXPECT_GE(wide.runs[value->firstRun].x, wide.runs[name->firstRun].x + 40 + 6);
  EXPECT_EQ(wide.boxes.size(), 5u);  // four cells and the table

  // Too narrow for the long cell: it wraps, and nothing spills past the width.
  Layout narrow = LayOutHtml(table, 200);
  ExpectConsistent(narrow, true);
  EXPECT_NE(FindLine(narrow, L"long text"), nullptr);
  EXPECT_NE(FindLine(narrow, L"here"), nullptr);

  // Far too narrow even for the words: columns shrink and words break inside the cells.
  ExpectConsistent(LayOutHtml(table, 60), true);

  Layout fixture = LayOutHtml(kTableFixture, 500);
  ExpectConsistent(fixture, true);
  EXPECT_NE(FindLine(fixture, L"Spanning cell"), nullptr);
  EXPECT_EQ(fixture.markerText, L"1.2.");
  EXPECT_NE(FindLine(fixture, L"        tabbed   line"), nullptr);
}

TEST(HtmlLayout, FindsLinksAndTextPositionsUnderThePointer) {
  Layout layout = LayOutHtml(L"<p>See <a href=\"https://example.com/\">the site</a> now</p>", 106);
  ASSERT_EQ(LineTexts(layout), (Texts{L"See the", L"site now"}));
  const LayoutLine& first = layout.lines[0];
  const LayoutLine& second = layout.lines[1];
  int y1 = first.top + 5, y2 = second.top + 5;
  EXPECT_EQ(layout.LinkAt(3 + 5, y1), -1);       // "S"
  EXPECT_EQ(layout.LinkAt(3 + 45, y1), 0);       // "t" of "the"
  EXPECT_EQ(layout.LinkAt(3 + 35, y1), -1);      // the space before the link
  EXPECT_EQ(layout.LinkAt(3 + 15, y2), 0);       // "i" of "site" on the wrapped line
  EXPECT_EQ(layout.LinkAt(3 + 65, y2), -1);      // "now"
  EXPECT_EQ(layout.LinkAt(3 + 45, first.top - 1), -1);
  EXPECT_EQ(layout.LinkAt(3 + 45, second.top + second.height), -1);
  EXPECT_EQ(layout.links[0], L"https://example.com/");

  FixedMeasurer measurer;
  EXPECT_EQ(layout.PositionAt(3 + 24, y1, measurer), 2u);     // nearer the boundary after "Se"
  EXPECT_EQ(layout.PositionAt(3 + 26, y1, measurer), 3u);
  EXPECT_EQ(layout.PositionAt(0, y1, measurer), 0u);           // left of the line
  EXPECT_EQ(layout.PositionAt(1000, y1, measurer), first.textEnd);
  EXPECT_EQ(layout.PositionAt(3 + 10, -50, measurer), 1u);     // above everything: the first line
  EXPECT_EQ(layout.PositionAt(3 + 10, 5000, measurer), second.textStart + 1u);
  const LayoutRun& run = layout.runs[second.firstRun];
  EXPECT_EQ(layout.OffsetInRun(run, run.textStart + 3, measurer), 30);

  Layout empty = LayOutHtml(L"", 100);
  EXPECT_EQ(empty.PositionAt(10, 10, measurer), 0u);
  EXPECT_EQ(empty.LinkAt(10, 10), -1);
}
