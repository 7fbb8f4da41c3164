// The HTML panel's parser: tree shape for well-formed and broken markup, character references, bytes.
#include <gtest/gtest.h>

#include <string>

#include "platform/html/HtmlDocument.h"

using namespace platform::html;

namespace {

// Names used in the expected trees. Any other tag prints "?", so an unexpected element shows up in
// the failure output.
const wchar_t* TagName(Tag tag) {
  switch (tag) {
    case Tag::A: return L"a"; case Tag::B: return L"b"; case Tag::I: return L"i"; case Tag::U: return L"u";
    case Tag::Tt: return L"tt"; case Tag::Small: return L"small"; case Tag::Br: return L"br";
    case Tag::Hr: return L"hr"; case Tag::P: return L"p"; case Tag::Div: return L"div";
    case Tag::H1: return L"h1"; case Tag::H2: return L"h2"; case Tag::H3: return L"h3";
    case Tag::Ul: return L"ul"; case Tag::Ol: return L"ol"; case Tag::Li: return L"li";
    case Tag::Dl: return L"dl"; case Tag::Dt: return L"dt"; case Tag::Dd: return L"dd";
    case Tag::Pre: return L"pre"; case Tag::Table: return L"table"; case Tag::Tr: return L"tr";
    case Tag::Td: return L"td"; case Tag::Th: return L"th"; case Tag::Img: return L"img";
    case Tag::Strong: return L"strong"; case Tag::Em: return L"em"; case Tag::Code: return L"code";
    default: return L"?";
  }
}

// A compact picture of a tree: elements as name(children), text as "text".
std::wstring Describe(const Node& node) {
  // Text nodes are quoted, elements print as name(children), and the root prints only its
  // children. So "<p>a<p>b" describes as p("a") p("b").
  if (node.tag == Tag::Text) return L"\"" + node.text + L"\"";
  std::wstring children;
  // A space goes before every child except the first.
  for (const Node& child : node.children) children += (children.empty() ? L"" : L" ") + Describe(child);
  if (node.tag == Tag::Root) return children;
  return std::wstring(TagName(node.tag)) + L"(" + children + L")";
}

// Parses and describes in one step, so each case compares two strings.
std::wstring Parsed(std::wstring_view html) { return Describe(ParseHtml(html)); }

// Counts nodes on the longest path, the node itself included. A root holding a p holding text has
// depth 3.
std::size_t Depth(const Node& node) {
  std::size_t deepest = 0;
  for (const Node& child : node.children) deepest = std::max(deepest, Depth(child));
  return deepest + 1;
}

// An input and its expected result, which is a Describe string here and a decoded text string in
// the reference test.
struct TreeCase {
  const wchar_t* html;
  const wchar_t* tree;
};

}  // namespace

TEST(HtmlParser, BuildsTheTreeThatBrowsersBuildFromLooseMarkup) {
  const TreeCase cases[] = {
      {L"<p>a<p>b", L"p(\"a\") p(\"b\")"},
      {L"<P>a</P>", L"p(\"a\")"},
      {L"<ul><li>one<li>two</ul>", L"ul(li(\"one\") li(\"two\"))"},
      {L"<ul><li>a<ul><li>b</ul><li>c</ul>", L"ul(li(\"a\" ul(li(\"b\"))) li(\"c\"))"},
      {L"<ol><li>a</li></ol>x", L"ol(li(\"a\")) \"x\""},
      {L"<dl><dt>t<dd>d<dt>t2<dd>d2</dl>", L"dl(dt(\"t\") dd(\"d\") dt(\"t2\") dd(\"d2\"))"},
      {L"<p>a<ul><li>b</ul>c", L"p(\"a\") ul(li(\"b\")) \"c\""},
      {L"<h1>a<h2>b", L"h1(\"a\") h2(\"b\")"},
      {L"<p>x<b>bold<i>both</b>after", L"p(\"x\" b(\"bold\" i(\"both\")) \"after\")"},
      {L"<a href=1>x<a href=2>y", L"a(\"x\") a(\"y\")"},
      {L"a<br>b<br/>c</br>d", L"\"a\" br() \"b\" br() \"c\" br() \"d\""},
      {L"<p>a<hr>b", L"p(\"a\") hr() \"b\""},
      // tables: implied rows and cells, stray content kept in a cell of its own
      {L"<table><tr><td>a<td>b<tr><td>c</table>", L"table(tr(td(\"a\") td(\"b\")) tr(td(\"c\")))"},
      {L"<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>x</td></tr></tbody></table>",
       L"table(tr(th(\"h\")) tr(td(\"x\")))"},
      {L"<table><td>x</table>", L"table(tr(td(\"x\")))"},
      {L"<table> stray <tr><td>a</table>", L"table(tr(td(\" stray \")) tr(td(\"a\")))"},
      {L"<table><tr><td><table><tr><td>in</table>out</table>",
       L"table(tr(td(table(tr(td(\"in\"))) \"out\")))"},
      {L"<td>no table</td>", L"\"no table\""},
      {L"<p>a<table><tr><td>b</table>", L"p(\"a\") table(tr(td(\"b\")))"},
      {L"<table><tr><td><b>bold</td><td>plain</table>", L"table(tr(td(b(\"bold\")) td(\"plain\")))"},
      // document frame, skipped content and nested documents
      {L"<!DOCTYPE html><html><head><title>T</title><style>p{color:red}</style></head>"
       L"<body><p>x<script>document.write('<p>')</script></body></html>",
       L"p(\"x\")"},
      {L"<html><html><p>No match found in 3 documentation database entries.</p></html></html>",
       L"p(\"No match found in 3 documentation database entries.\")"},
      {L"<SCRIPT>a</b>c</script >x", L"\"x\""},
      {L"<script>never closed <p>a", L""},
      // broken markup: stray end tags, unknown tags, literal '<', comments
      {L"<p>a</p></p><p>b", L"p(\"a\") p(\"b\")"},
      {L"<p>x</b>y", L"p(\"xy\")"},
      {L"<b><i>x</b>y</i>", L"b(i(\"x\")) \"y\""},
      {L"<p>a <blink>b</blink> <foo x=1>c</foo></p>", L"p(\"a b c\")"},
      {L"a < b and c<3 </ >", L"\"a < b and c<3 </ >\""},
      {L"a<!-- <p>hidden</p> -->b<!---->c<!-->d", L"\"abcd\""},
      {L"a<!-- never closed <p>x", L"\"a\""},
      {L"a<?xml version='1.0'?>b<![CDATA[c]]>d", L"\"abd\""},
      {L"a<b", L"\"a\""},
      {L"a<b title=\"x>y", L"\"a\""},
      {L"<dl><dt><tt>1</tt> <small>(REG_DWORD)</small></dt><dd>on</dd></dl>",
       L"dl(dt(tt(\"1\") \" \" small(\"(REG_DWORD)\")) dd(\"on\"))"},
      {L"<p>x</p></p>y", L"p(\"x\") \"y\""},
      {L"<pre>\n  a\n\n</pre>", L"pre(\"  a\n\n\")"},
      {L"line1\r\nline2\rline3", L"\"line1\nline2\nline3\""},
  };
  // Streaming the input names the failing case, since many cases share this one line.
  for (const TreeCase& c : cases) EXPECT_EQ(Parsed(c.html), c.tree) << c.html;
}

TEST(HtmlParser, DecodesCharacterReferencesInTextAndAttributes) {
  const TreeCase cases[] = {
      {L"&amp;&lt;&gt;&quot;&apos;", L"&<>\"'"},
      {L"&copy; &eacute;&Eacute;&auml;&szlig;&euro;&hellip;&mdash;&trade;&nbsp;", L"\u00A9 \u00E9\u00C9\u00E4\u00DF\u20AC\u2026\u2014\u2122\u00A0"},
      {L"&#65;&#x42;&#X43;&#0100;", L"ABCd"},
      {L"&#150;&#x80;", L"\u2013\u20AC"},                        // C1 numbers as Windows-1252
      {L"&#0;&#xD800;&#x110000;&#99999999999;", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {L"&#x1F600;", L"\U0001F600"},
      {L"&#65 &copy 2024", L"A \u00A9 2024"},                 // legacy forms without ';'
      {L"&bogus; &copyright; & &#; &#x; &", L"&bogus; &copyright; & &#; &#x; &"},
      {L"&AMP;&LT;", L"&<"},
  };
  // Each input must parse to a single text node under the root, and that node's decoded text is
  // compared.
  for (const TreeCase& c : cases) {
    Node root = ParseHtml(c.html);
    ASSERT_EQ(root.children.size(), 1u) << c.html;
    EXPECT_EQ(root.children[0].text, c.tree) << c.html;
  }

  // Attribute names are matched case-insensitively, as HREF and Title are found by lower-case
  // names. In the value, "&copy=" stays literal while "&amp;" and "&lt;" are decoded. Unquoted
  // values decode too.
  Node root = ParseHtml(LR"(<A HREF="http://x/?a=1&copy=2&amp;b=&lt;" Title='it&#39;s' data-x=un&quot;quoted>t</a>)");
  ASSERT_EQ(root.children.size(), 1u);
  const Node& a = root.children[0];
  ASSERT_EQ(a.tag, Tag::A);
  ASSERT_NE(a.Attr(L"href"), nullptr);
  EXPECT_EQ(*a.Attr(L"href"), L"http://x/?a=1&copy=2&b=<");
  EXPECT_EQ(*a.Attr(L"title"), L"it's");
  EXPECT_EQ(*a.Attr(L"data-x"), L"un\"quoted");
  EXPECT_EQ(a.Attr(L"missing"), nullptr);

  // Takes the reference without its '&' or ';'.
  std::wstring out;
  EXPECT_TRUE(DecodeCharacterReference(L"#x263A", out));
  EXPECT_FALSE(DecodeCharacterReference(L"nonsense", out));
  // The failed call leaves out as the earlier success set it.
  EXPECT_EQ(out, L"\u263A");
}

TEST(HtmlParser, KeepsHostileNestingWithinTheDepthLimitAndKeepsTheText) {
  std::wstring html;
  // 5000 pairs open 10000 elements. Depth counts the root and the text leaf, so nesting capped at
  // kMaxNestingDepth elements gives at most kMaxNestingDepth + 2.
  for (int i = 0; i < 5000; ++i) html += L"<div><b>";
  html += L"deep";
  Node root = ParseHtml(html);
  EXPECT_LE(Depth(root), kMaxNestingDepth + 2);
  // Capping the depth must not drop the text inside it.
  EXPECT_NE(Describe(root).find(L"\"deep\""), std::wstring::npos);

  std::wstring tables;
  // Tables open three elements per repeat, plus any rows and cells the parser implies, so the cap
  // is reached by another path.
  for (int i = 0; i < 3000; ++i) tables += L"<table><tr><td>";
  EXPECT_LE(Depth(ParseHtml(tables)), kMaxNestingDepth + 2);
}

TEST(HtmlParser, DecodesBytesAsUtf8WithWindows1252ForStrayBytes) {
  const struct {
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"plain", L"plain"},
      {"\xEF\xBB\xBF" "caf\xC3\xA9", L"caf\u00E9"},                 // UTF-8 with a mark
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", L"\u20AC \U0001F600"},
      {"caf\xE9 \x80", L"caf\u00E9 \u20AC"},                         // Windows-1252 page
      {"\xC0\xAF", L"\u00C0\u00AF"},                                  // overlong: not UTF-8
      {"\xED\xA0\x80", L"\u00ED\u00A0\u20AC"},                        // encoded surrogate: not UTF-8
      {"ab\xE2\x82", L"ab\u00E2\u201A"},                              // cut off at the end
      {std::string("\xFF\xFE" "a\0\xE9\0", 6), L"a\u00E9"},           // UTF-16LE
      {std::string("\xFE\xFF\0a\x20\xAC", 6), L"a\u20AC"},            // UTF-16BE
      {"", L""},
  };
  // Each case covers one decoding path: a byte-order mark is dropped, UTF-16 is recognised by its
  // mark, and bytes that do not form valid UTF-8 are read one by one as Windows-1252.
  for (const auto& c : cases) EXPECT_EQ(DecodeHtmlBytes(c.bytes), c.text) << c.bytes;
}
