// Parses HTML into the panel's document tree: a forgiving tokenizer and a tree builder that applies the
// implied-end-tag rules hand-written pages rely on (unclosed <p>, <li>, <td>), never rejecting input.
#include "platform/html/HtmlDocument.h"

#include <algorithm>
#include <array>
#include <optional>

namespace platform::html {

namespace {

// Stands in for NUL characters in text and for numeric references that name no valid code point.
constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Classification is ASCII-only, so tag, attribute and reference names are matched on ASCII letters
// and digits alone.
bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsAsciiAlnum(wchar_t c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }
// Vertical tab is not in this set, so it stays in tag names and text as written.
bool IsHtmlSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }
// Only A..Z are folded, so non-ASCII letters in tag and attribute names keep their case.
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// Appends one code point, splitting it into a surrogate pair when wchar_t is 16 bits; callers pass
// only values up to U+10FFFF.
void AppendCodePoint(std::wstring& out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    // Example: U+1F600 becomes cp 0xF600 after the subtraction, then 0xD800 + 0x3D = 0xD83D and
    // 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(cp);
}

// Windows-1252 in the 0x80..0x9F range; the five unassigned bytes keep their own value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80..0x9F map to the same code point, so 0xA0..0xFF read as Latin-1. Example:
// 0x96 picks entry 0x16 of the table.
char32_t Windows1252(unsigned char b) {
  return (b >= 0x80 && b <= 0x9F) ? kWindows1252High[b - 0x80] : b;
}

// --- character references -------------------------------------------------------------------

struct NamedReference {
  // Reference name without '&' and ';'; matching is exact and case-sensitive.
  std::wstring_view name;
  char32_t codePoint;
};

// Names of U+00A0..U+00FF in order.
constexpr std::array<std::wstring_view, 96> kLatin1Names = {
    L"nbsp",   L"iexcl",  L"cent",   L"pound",  L"curren", L"yen",    L"brvbar", L"sect",
    L"uml",    L"copy",   L"ordf",   L"laquo",  L"not",    L"shy",    L"reg",    L"macr",
    L"deg",    L"plusmn", L"sup2",   L"sup3",   L"acute",  L"micro",  L"para",   L"middot",
    L"cedil",  L"sup1",   L"ordm",   L"raquo",  L"frac14", L"frac12", L"frac34", L"iquest",
    L"Agrave", L"Aacute", L"Acirc",  L"Atilde", L"Auml",   L"Aring",  L"AElig",  L"Ccedil",
    L"Egrave", L"Eacute", L"Ecirc",  L"Euml",   L"Igrave", L"Iacute", L"Icirc",  L"Iuml",
    L"ETH",    L"Ntilde", L"Ograve", L"Oacute", L"Ocirc",  L"Otilde", L"Ouml",   L"times",
    L"Oslash", L"Ugrave", L"Uacute", L"Ucirc",  L"Uuml",   L"Yacute", L"THORN",  L"szlig",
    L"agrave", L"aacute", L"acirc",  L"atilde", L"auml",   L"aring",  L"aelig",  L"ccedil",
    L"egrave", L"eacute", L"ecirc",  L"euml",   L"igrave", L"iacute", L"icirc",  L"iuml",
    L"eth",    L"ntilde", L"ograve", L"oacute", L"ocirc",  L"otilde", L"ouml",   L"divide",
    L"oslash", L"ugrave", L"uacute", L"ucirc",  L"uuml",   L"yacute", L"thorn",  L"yuml"};

// Unsorted; NamedReferences sorts it. Upper-case spellings such as QUOT are separate entries
// because lookup never folds case.
constexpr NamedReference kOtherNames[] = {
    {L"quot", 34},      {L"QUOT", 34},      {L"amp", 38},       {L"AMP", 38},       {L"apos", 39},
    {L"lt", 60},        {L"LT", 60},        {L"gt", 62},        {L"GT", 62},        {L"OElig", 0x152},
    {L"oelig", 0x153},  {L"Scaron", 0x160}, {L"scaron", 0x161}, {L"Yuml", 0x178},   {L"fnof", 0x192},
    {L"circ", 0x2C6},   {L"tilde", 0x2DC},  {L"Delta", 0x394},  {L"Pi", 0x3A0},     {L"Sigma", 0x3A3},
    {L"Omega", 0x3A9},  {L"alpha", 0x3B1},  {L"beta", 0x3B2},   {L"gamma", 0x3B3},  {L"delta", 0x3B4},
    {L"epsilon", 0x3B5}, {L"lambda", 0x3BB}, {L"mu", 0x3BC},    {L"pi", 0x3C0},     {L"sigma", 0x3C3},
    {L"omega", 0x3C9},  {L"ensp", 0x2002},  {L"emsp", 0x2003},  {L"thinsp", 0x2009}, {L"zwnj", 0x200C},
    {L"zwj", 0x200D},   {L"lrm", 0x200E},   {L"rlm", 0x200F},   {L"ndash", 0x2013}, {L"mdash", 0x2014},
    {L"lsquo", 0x2018}, {L"rsquo", 0x2019}, {L"sbquo", 0x201A}, {L"ldquo", 0x201C}, {L"rdquo", 0x201D},
    {L"bdquo", 0x201E}, {L"dagger", 0x2020}, {L"Dagger", 0x2021}, {L"bull", 0x2022}, {L"hellip", 0x2026},
    {L"permil", 0x2030}, {L"prime", 0x2032}, {L"Prime", 0x2033}, {L"lsaquo", 0x2039}, {L"rsaquo", 0x203A},
    {L"oline", 0x203E}, {L"frasl", 0x2044}, {L"euro", 0x20AC},  {L"trade", 0x2122}, {L"larr", 0x2190},
    {L"uarr", 0x2191},  {L"rarr", 0x2192},  {L"darr", 0x2193},  {L"harr", 0x2194},  {L"lArr", 0x21D0},
    {L"rArr", 0x21D2},  {L"hArr", 0x21D4},  {L"minus", 0x2212}, {L"infin", 0x221E}, {L"asymp", 0x2248},
    {L"ne", 0x2260},    {L"equiv", 0x2261}, {L"le", 0x2264},    {L"ge", 0x2265},    {L"loz", 0x25CA},
    {L"spades", 0x2660}, {L"clubs", 0x2663}, {L"hearts", 0x2665}, {L"diams", 0x2666}, {L"check", 0x2713},
};

// Built once on first use. It merges both tables, giving each Latin-1 name the code point 0xA0
// plus its index ("copy" at index 9 becomes 0xA9). It then sorts by name in code-unit order so
// FindNamedReference can binary-search.
const std::vector<NamedReference>& NamedReferences() {
  static const std::vector<NamedReference> table = [] {
    std::vector<NamedReference> all(std::begin(kOtherNames), std::end(kOtherNames));
    for (std::size_t i = 0; i < kLatin1Names.size(); ++i)
      all.push_back({kLatin1Names[i], static_cast<char32_t>(0xA0 + i)});
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return all;
  }();
  return table;
}

// Requires an exact, case-sensitive match of the whole name, so "copyx" finds nothing even though
// "copy" is a prefix.
std::optional<char32_t> FindNamedReference(std::wstring_view name) {
  const auto& table = NamedReferences();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const NamedReference& r, std::wstring_view n) { return r.name < n; });
  if (it != table.end() && it->name == name) return it->codePoint;
  return std::nullopt;
}

// A numeric reference names a code point; the ones no text may hold become U+FFFD, and the C1
// range is read as Windows-1252, as pages that write &#150; for a dash mean it.
char32_t SanitiseNumericReference(std::uint32_t value) {
  // Zero, values past U+10FFFF and surrogate halves all become U+FFFD.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacementCharacter;
  if (value >= 0x80 && value <= 0x9F) return Windows1252(static_cast<unsigned char>(value));
  return value;
}

// Takes the text after '#'. A leading x or X selects hex, and an empty digit run ("&#;" or "&#x;")
// is no reference. Any character that is not a digit of the base rejects the whole reference, e.g.
// "#12a" in decimal.
std::optional<char32_t> ParseNumericReference(std::wstring_view digits) {
  bool hex = !digits.empty() && (digits[0] == L'x' || digits[0] == L'X');
  if (hex) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (wchar_t c : digits) {
    int d;
    if (IsAsciiDigit(c)) d = c - L'0';
    else if (hex && c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (hex && c >= L'A' && c <= L'F') d = c - L'A' + 10;
    else return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    // Once past U+10FFFF the value is pinned at 0x110000. The next step is at most 0x110000 * 16 +
    // 15, which still fits in 32 bits, so "&#99999999;" ends as U+FFFD.
    if (value > 0x10FFFF) value = 0x110000;  // stays out of range without overflowing
  }
  return SanitiseNumericReference(value);
}

// Decodes the reference that starts at s[i] == '&' into out and returns the index after it; text that
// is no reference is kept as written. Inside attribute values a name must end with ';', since query
// strings ("?a=1&copy=2") are far more common there than entities without one.
std::size_t DecodeReferenceAt(std::wstring_view s, std::size_t i, std::wstring& out, bool inAttribute) {
  // Caps the scanned run at 32 characters counted from after '&', including the '#' of a numeric
  // reference.
  constexpr std::size_t kLongestReference = 32;
  std::size_t j = i + 1;
  bool numeric = j < s.size() && s[j] == L'#';
  std::size_t nameStart = j;
  if (numeric) ++j;
  while (j < s.size() && j - nameStart < kLongestReference && IsAsciiAlnum(s[j])) ++j;
  // For numeric references the name still starts with '#', which is why only name.substr(1) is
  // parsed.
  std::wstring_view name = s.substr(nameStart, j - nameStart);
  bool terminated = j < s.size() && s[j] == L';';
  std::optional<char32_t> cp;
  if (numeric) cp = ParseNumericReference(name.substr(1));
  else if (terminated || !inAttribute) cp = FindNamedReference(name);
  // On failure only '&' is emitted and scanning resumes after it, so the caller copies the rest of
  // the text as ordinary characters.
  if (!cp) {
    out += L'&';
    return i + 1;
  }
  AppendCodePoint(out, *cp);
  // The ';' is consumed only when present, and numeric references need none even in attributes:
  // "&#65 " yields 'A'.
  return terminated ? j + 1 : j;
}

// --- tags -------------------------------------------------------------------------------------

enum class TagKind { Element, Transparent, SkipContent, Unknown };

// Element tags reach the tree builder. Transparent and Unknown tags vanish while their content
// stays, and SkipContent tags drop their content as well. For non-elements, tag is an unused
// Tag::Text.
struct TagName {
  std::wstring_view name;
  TagKind kind;
  Tag tag;
};

// Must stay sorted by name, because LookUpTag binary-searches it. Several names share one Tag,
// e.g. article, nav and section all build a Div.
constexpr TagName kTagNames[] = {
    {L"a", TagKind::Element, Tag::A},
    {L"address", TagKind::Element, Tag::Address},
    {L"article", TagKind::Element, Tag::Div},
    {L"aside", TagKind::Element, Tag::Div},
    {L"b", TagKind::Element, Tag::B},
    {L"big", TagKind::Element, Tag::Big},
    {L"blockquote", TagKind::Element, Tag::Blockquote},
    {L"body", TagKind::Transparent, Tag::Text},
    {L"br", TagKind::Element, Tag::Br},
    {L"caption", TagKind::Element, Tag::Caption},
    {L"center", TagKind::Element, Tag::Center},
    {L"cite", TagKind::Element, Tag::Cite},
    {L"code", TagKind::Element, Tag::Code},
    {L"col", TagKind::Transparent, Tag::Text},
    {L"colgroup", TagKind::Transparent, Tag::Text},
    {L"dd", TagKind::Element, Tag::Dd},
    {L"del", TagKind::Element, Tag::Del},
    {L"details", TagKind::Element, Tag::Div},
    {L"dfn", TagKind::Element, Tag::Dfn},
    {L"dir", TagKind::Element, Tag::Ul},
    {L"div", TagKind::Element, Tag::Div},
    {L"dl", TagKind::Element, Tag::Dl},
    {L"dt", TagKind::Element, Tag::Dt},
    {L"em", TagKind::Element, Tag::Em},
    {L"fieldset", TagKind::Element, Tag::Div},
    {L"figcaption", TagKind::Element, Tag::Div},
    {L"figure", TagKind::Element, Tag::Div},
    {L"font", TagKind::Element, Tag::Font},
    {L"footer", TagKind::Element, Tag::Div},
    {L"form", TagKind::Element, Tag::Div},
    {L"h1", TagKind::Element, Tag::H1},
    {L"h2", TagKind::Element, Tag::H2},
    {L"h3", TagKind::Element, Tag::H3},
    {L"h4", TagKind::Element, Tag::H4},
    {L"h5", TagKind::Element, Tag::H5},
    {L"h6", TagKind::Element, Tag::H6},
    {L"head", TagKind::Transparent, Tag::Text},
    {L"header", TagKind::Element, Tag::Div},
    {L"hr", TagKind::Element, Tag::Hr},
    {L"html", TagKind::Transparent, Tag::Text},
    {L"i", TagKind::Element, Tag::I},
    {L"img", TagKind::Element, Tag::Img},
    {L"ins", TagKind::Element, Tag::Ins},
    {L"kbd", TagKind::Element, Tag::Kbd},
    {L"li", TagKind::Element, Tag::Li},
    {L"listing", TagKind::Element, Tag::Pre},
    {L"main", TagKind::Element, Tag::Div},
    {L"menu", TagKind::Element, Tag::Ul},
    {L"nav", TagKind::Element, Tag::Div},
    {L"noscript", TagKind::Transparent, Tag::Text},
    {L"ol", TagKind::Element, Tag::Ol},
    {L"p", TagKind::Element, Tag::P},
    {L"pre", TagKind::Element, Tag::Pre},
    {L"q", TagKind::Element, Tag::Q},
    {L"s", TagKind::Element, Tag::S},
    {L"samp", TagKind::Element, Tag::Samp},
    {L"script", TagKind::SkipContent, Tag::Text},
    {L"section", TagKind::Element, Tag::Div},
    {L"small", TagKind::Element, Tag::Small},
    {L"span", TagKind::Element, Tag::Span},
    {L"strike", TagKind::Element, Tag::Strike},
    {L"strong", TagKind::Element, Tag::Strong},
    {L"style", TagKind::SkipContent, Tag::Text},
    {L"sub", TagKind::Element, Tag::Sub},
    {L"summary", TagKind::Element, Tag::Div},
    {L"sup", TagKind::Element, Tag::Sup},
    {L"table", TagKind::Element, Tag::Table},
    {L"tbody", TagKind::Transparent, Tag::Text},
    {L"td", TagKind::Element, Tag::Td},
    {L"template", TagKind::SkipContent, Tag::Text},
    {L"tfoot", TagKind::Transparent, Tag::Text},
    {L"th", TagKind::Element, Tag::Th},
    {L"thead", TagKind::Transparent, Tag::Text},
    {L"title", TagKind::SkipContent, Tag::Text},
    {L"tr", TagKind::Element, Tag::Tr},
    {L"tt", TagKind::Element, Tag::Tt},
    {L"u", TagKind::Element, Tag::U},
    {L"ul", TagKind::Element, Tag::Ul},
    {L"var", TagKind::Element, Tag::Var},
    {L"xmp", TagKind::Element, Tag::Pre},
};

// The name must already be lower case, as ReadName produces. An unknown name comes back as Unknown
// and keeps a view into the caller's string.
TagName LookUpTag(std::wstring_view lowerName) {
  auto it = std::lower_bound(std::begin(kTagNames), std::end(kTagNames), lowerName,
                             [](const TagName& t, std::wstring_view n) { return t.name < n; });
  if (it != std::end(kTagNames) && it->name == lowerName) return *it;
  return {lowerName, TagKind::Unknown, Tag::Text};
}

// Void elements are popped right after being pushed, so they never get children.
bool IsVoid(Tag tag) { return tag == Tag::Br || tag == Tag::Hr || tag == Tag::Img; }

// Relies on H1..H6 being consecutive in the Tag enum.
bool IsHeading(Tag tag) { return tag >= Tag::H1 && tag <= Tag::H6; }

// Block starts that end an open paragraph.
bool ClosesParagraph(Tag tag) {
  switch (tag) {
    case Tag::Address: case Tag::Blockquote: case Tag::Center: case Tag::Dd: case Tag::Div: case Tag::Dl:
    case Tag::Dt: case Tag::H1: case Tag::H2: case Tag::H3: case Tag::H4: case Tag::H5: case Tag::H6:
    case Tag::Hr: case Tag::Li: case Tag::Ol: case Tag::P: case Tag::Pre: case Tag::Table: case Tag::Ul:
      return true;
    default:
      return false;
  }
}

// Used by CloseListItem to stop its search at table structure.
bool IsTableBoundary(Tag tag) {
  return tag == Tag::Table || tag == Tag::Td || tag == Tag::Th || tag == Tag::Caption;
}

// --- tree builder -----------------------------------------------------------------------------

class TreeBuilder {
 public:
  // The stack holds pointers into the tree; its top is where new nodes go. The root sits at the
  // bottom and Pop never removes it.
  TreeBuilder() { root_.tag = Tag::Root; stack_.push_back(&root_); }

  // Moves the tree out, so it is called once, after the tokenizer has run.
  Node Finish() { return std::move(root_); }

  void AddText(std::wstring&& text) {
    if (text.empty()) return;
    Tag current = Top().tag;
    // Text directly inside a table or row is either white space between cells, which is dropped,
    // or real content, which gets an implied cell.
    if (current == Tag::Table || current == Tag::Tr) {
      if (std::all_of(text.begin(), text.end(), IsHtmlSpace)) return;
      OpenImpliedCell();
    }
    // Drops one newline that directly follows <pre>, listing or xmp, since all three map to Pre;
    // the flag is cleared by the next text or tag.
    if (preJustOpened_ && Top().tag == Tag::Pre && text.front() == L'\n') text.erase(0, 1);
    preJustOpened_ = false;
    if (text.empty()) return;
    auto& children = Top().children;
    // Merges with a preceding text node. Example: "a<!--x-->b" flushes "a" and "b" separately but
    // yields one "ab" node.
    if (!children.empty() && children.back().tag == Tag::Text) children.back().text += text;
    else children.push_back(Node{Tag::Text, std::move(text), {}, {}});
  }

  void StartTag(Tag tag, std::vector<Attribute>&& attributes) {
    preJustOpened_ = false;
    // Once the stack holds the root plus 100 elements, further non-void start tags are dropped;
    // void tags are still added because they are popped at once.
    if (!IsVoid(tag) && stack_.size() > kMaxNestingDepth) return;
    switch (tag) {
      // A row or caption without an open table is dropped. Otherwise everything above the
      // innermost table is closed, so it becomes the table's child.
      case Tag::Tr:
      case Tag::Caption:
        if (!PopToOpenTable()) return;
        break;
      case Tag::Td:
      case Tag::Th:
        // Cells need an open table. Popping stops at the nearest row or at the table, and a row is
        // implied when none is open.
        if (!FindOpen(Tag::Table, {})) return;
        while (Top().tag != Tag::Tr && Top().tag != Tag::Table) Pop();
        if (Top().tag == Tag::Table) Push(Tag::Tr, {});
        break;
      default:
        // Any other element directly in a table or row is wrapped in an implied cell, as AddText
        // does for text.
        if (Top().tag == Tag::Table || Top().tag == Tag::Tr) OpenImpliedCell();
        break;
    }
    // A block start closes an open paragraph, but not one outside the enclosing table or cell.
    // Example: "<p>x<ul>" makes the ul a sibling of the p.
    if (ClosesParagraph(tag)) CloseIfOpen(Tag::P, {Tag::Table, Tag::Td, Tag::Th, Tag::Caption});
    if (tag == Tag::Li) CloseListItem({Tag::Li});
    if (tag == Tag::Dt || tag == Tag::Dd) CloseListItem({Tag::Dt, Tag::Dd});
    // Only a heading that is the current node is closed: "<h1>a<h2>b" gives two sibling headings.
    if (IsHeading(tag) && IsHeading(Top().tag)) Pop();
    // A nested <a> closes the outer one first, so links never nest within one cell.
    if (tag == Tag::A) CloseIfOpen(Tag::A, {Tag::Table, Tag::Td, Tag::Th, Tag::Caption});
    Push(tag, std::move(attributes));
    if (IsVoid(tag)) Pop();
    preJustOpened_ = tag == Tag::Pre;
  }

  void EndTag(Tag tag) {
    preJustOpened_ = false;
    switch (tag) {
      // Handled first, before any search, because Br elements are never left open.
      case Tag::Br:  // a stray </br> breaks the line as browsers do
        StartTag(Tag::Br, {});
        return;
      case Tag::Table:
        // Closes the innermost table with no boundary, ending every element still open inside it.
        CloseIfOpen(tag, {});
        return;
      case Tag::Tr: case Tag::Td: case Tag::Th: case Tag::Caption:
        // Bounded by the table, so a row or cell end tag inside an inner table cannot close cells
        // of an outer one.
        CloseIfOpen(tag, {Tag::Table});
        return;
      case Tag::Li:
        // Bounded by lists, so </li> in a nested list never closes the outer item.
        CloseIfOpen(tag, {Tag::Ul, Tag::Ol, Tag::Table, Tag::Td, Tag::Th, Tag::Caption});
        return;
      case Tag::Dt: case Tag::Dd:
        CloseIfOpen(tag, {Tag::Dl, Tag::Table, Tag::Td, Tag::Th, Tag::Caption});
        return;
      default:
        // An end tag with no matching open element inside the current table or cell is ignored.
        // Example: "<b><table><td></b>" leaves the b open.
        CloseIfOpen(tag, {Tag::Table, Tag::Td, Tag::Th, Tag::Caption});
        return;
    }
  }

 private:
  Node& Top() { return *stack_.back(); }

  // The new node becomes the top, so later content nests inside it.
  void Push(Tag tag, std::vector<Attribute>&& attributes) {
    auto& children = Top().children;
    children.push_back(Node{tag, {}, std::move(attributes), {}});
    // Children only ever grow on the top node, so pointers to the nodes below stay valid.
    stack_.push_back(&children.back());
  }

  void Pop() {
    if (stack_.size() > 1) stack_.pop_back();
  }

  // Index in the stack of the innermost open `tag`, looking no further than a boundary element.
  std::optional<std::size_t> FindOpen(Tag tag, std::initializer_list<Tag> boundaries) {
    // Scans from the top down to index 1, never the root. A tag is tested before the boundaries,
    // so a boundary element can itself be found.
    for (std::size_t i = stack_.size() - 1; i > 0; --i) {
      Tag t = stack_[i]->tag;
      if (t == tag) return i;
      if (std::find(boundaries.begin(), boundaries.end(), t) != boundaries.end()) return std::nullopt;
    }
    return std::nullopt;
  }

  // Removes the entry at index and everything above it. PopToOpenTable passes index + 1 to keep
  // the table itself open.
  void PopThrough(std::size_t index) { stack_.resize(index); }

  void CloseIfOpen(Tag tag, std::initializer_list<Tag> boundaries) {
    if (auto index = FindOpen(tag, boundaries)) PopThrough(*index);
  }

  // A new item closes the open item of its list, but not one of an outer list.
  void CloseListItem(std::initializer_list<Tag> items) {
    // Stops at any block or table boundary except div, p and address. So "<li><div>x<li>" closes
    // the first item, while "<li><ul><li>" stops at the ul.
    for (std::size_t i = stack_.size() - 1; i > 0; --i) {
      Tag t = stack_[i]->tag;
      if (std::find(items.begin(), items.end(), t) != items.end()) {
        PopThrough(i);
        return;
      }
      if (t != Tag::Div && t != Tag::P && t != Tag::Address && (IsBlock(t) || IsTableBoundary(t))) return;
    }
  }

  // False when no table is open anywhere, telling StartTag to drop the row or caption.
  bool PopToOpenTable() {
    auto table = FindOpen(Tag::Table, {});
    if (!table) return false;
    PopThrough(*table + 1);
    return true;
  }

  // Content that stands directly in a table or row gets a cell of its own, so no text is lost.
  void OpenImpliedCell() {
    // A table gets a row first, so content always ends up in a table, row, cell chain.
    if (Top().tag == Tag::Table) Push(Tag::Tr, {});
    if (Top().tag == Tag::Tr) Push(Tag::Td, {});
  }

  // Owns the whole tree. The stack points into it and is valid only until Finish moves it away.
  Node root_;
  std::vector<Node*> stack_;
  // True only between a Pre start tag and the next token, for the newline rule in AddText.
  bool preJustOpened_ = false;
};

// --- tokenizer --------------------------------------------------------------------------------

class Tokenizer {
 public:
  // Keeps a view of the source, which must outlive Run.
  Tokenizer(std::wstring_view source, TreeBuilder& builder) : s_(source), builder_(builder) {}

  // Text collects in text_ and is flushed to the builder before each tag, comment or declaration,
  // and once at the end.
  void Run() {
    while (i_ < s_.size()) {
      wchar_t c = s_[i_];
      // When TryMarkup declines, the '<' falls through to the last branch and is kept as text.
      if (c == L'<' && TryMarkup()) continue;
      if (c == L'&') {
        i_ = DecodeReferenceAt(s_, i_, text_, false);
      } else if (c == L'\r') {
        text_ += L'\n';
        i_ += (i_ + 1 < s_.size() && s_[i_ + 1] == L'\n') ? 2 : 1;
      } else {
        text_ += c == 0 ? kReplacementCharacter : c;
        ++i_;
      }
    }
    FlushText();
  }

 private:
  bool At(std::size_t i, wchar_t c) const { return i < s_.size() && s_[i] == c; }

  // The moved-from string is cleared so the next text starts empty.
  void FlushText() {
    builder_.AddText(std::move(text_));
    text_.clear();
  }

  // Maps "not found" to the end of the source, so an unterminated comment or tag swallows the rest
  // of the document.
  std::size_t Find(std::wstring_view what, std::size_t from) const {
    std::size_t p = s_.find(what, from);
    return p == std::wstring_view::npos ? s_.size() : p;
  }

  // Handles the markup at '<'; false when it is a literal '<'.
  bool TryMarkup() {
    std::size_t j = i_ + 1;
    if (At(j, L'!')) {
      FlushText();
      if (s_.substr(j + 1, 2) == L"--") {
        std::size_t start = j + 3;
        // "<!-->" and "<!--->" end the comment at once instead of searching for "-->".
        if (At(start, L'>')) i_ = start + 1;                                     // <!-->
        else if (At(start, L'-') && At(start + 1, L'>')) i_ = start + 2;         // <!--->
        else i_ = std::min(s_.size(), Find(L"-->", start) + 3);
      } else {
        // Declarations end at the first '>', with no quote handling.
        i_ = std::min(s_.size(), Find(L">", j) + 1);  // doctype, CDATA and other declarations
      }
      return true;
    }
    if (At(j, L'?')) {
      FlushText();
      i_ = std::min(s_.size(), Find(L">", j) + 1);
      return true;
    }
    // An end tag's attributes and anything else before '>' are ignored. Only Element kinds reach
    // the builder, so </body> or a stray </script> does nothing.
    if (At(j, L'/') && j + 1 < s_.size() && IsAsciiAlpha(s_[j + 1])) {
      FlushText();
      std::wstring name = ReadName(j + 1);
      i_ = std::min(s_.size(), Find(L">", j + 1) + 1);
      TagName info = LookUpTag(name);
      if (info.kind == TagKind::Element) builder_.EndTag(info.tag);
      return true;
    }
    // "</>" is dropped without a flush because it emits nothing, so the surrounding text joins up.
    if (At(j, L'/') && At(j + 1, L'>')) {
      i_ = j + 2;
      return true;
    }
    if (j < s_.size() && IsAsciiAlpha(s_[j])) {
      FlushText();
      StartTag(j);
      return true;
    }
    // Anything else, e.g. "a < b", is a literal '<'.
    return false;
  }

  // Lowercases while reading and records in nameEnd_ where StartTag continues. Quotes or '=' in a
  // tag name are kept.
  std::wstring ReadName(std::size_t from) {
    std::size_t j = from;
    std::wstring name;
    while (j < s_.size() && !IsHtmlSpace(s_[j]) && s_[j] != L'/' && s_[j] != L'>') name += AsciiLower(s_[j++]);
    nameEnd_ = j;
    return name;
  }

  void StartTag(std::size_t nameStart) {
    std::wstring name = ReadName(nameStart);
    std::size_t j = nameEnd_;
    std::vector<Attribute> attributes;
    for (;;) {
      while (j < s_.size() && (IsHtmlSpace(s_[j]) || s_[j] == L'/')) ++j;
      if (j >= s_.size()) {  // a tag cut off by the end of the text is dropped
        i_ = s_.size();
        return;
      }
      if (s_[j] == L'>') break;
      Attribute attribute;
      // The do-while always takes one character, so a stray '=' starts a name: "<a =x>" gives the
      // attribute "=x".
      do attribute.name += AsciiLower(s_[j++]);
      while (j < s_.size() && !IsHtmlSpace(s_[j]) && s_[j] != L'/' && s_[j] != L'>' && s_[j] != L'=');
      while (j < s_.size() && IsHtmlSpace(s_[j])) ++j;
      if (At(j, L'=')) {
        ++j;
        while (j < s_.size() && IsHtmlSpace(s_[j])) ++j;
        std::size_t valueStart = j, valueEnd;
        if (At(j, L'"') || At(j, L'\'')) {
          // Quoted values may span '>' and line ends. A missing closing quote drops the tag and
          // the rest of the document.
          valueEnd = s_.find(s_[j], j + 1);
          if (valueEnd == std::wstring_view::npos) {
            i_ = s_.size();
            return;
          }
          ++valueStart;
          j = valueEnd + 1;
        } else {
          while (j < s_.size() && !IsHtmlSpace(s_[j]) && s_[j] != L'>') ++j;
          valueEnd = j;
        }
        std::wstring_view raw = s_.substr(valueStart, valueEnd - valueStart);
        for (std::size_t k = 0; k < raw.size();) {
          // Decoded in attribute mode, so "?a=1&copy=2" keeps its "&copy".
          if (raw[k] == L'&') k = DecodeReferenceAt(raw, k, attribute.value, true);
          else attribute.value += raw[k++];
        }
      }
      bool duplicate = std::any_of(attributes.begin(), attributes.end(),
                                   [&](const Attribute& a) { return a.name == attribute.name; });
      // The first of duplicate attributes wins.
      if (!duplicate) attributes.push_back(std::move(attribute));
    }
    i_ = j + 1;
    TagName info = LookUpTag(name);
    // Transparent and Unknown tags emit nothing, so their content simply continues as text.
    if (info.kind == TagKind::Element) builder_.StartTag(info.tag, std::move(attributes));
    else if (info.kind == TagKind::SkipContent) SkipRawText(name);
  }

  // Script, style and title hold raw text up to their own end tag; none of it is shown.
  void SkipRawText(const std::wstring& name) {
    // Looks for "</" plus the lowercased name followed by the end of the text, white space, '/' or
    // '>', so "</scripts>" does not end a script. With no match the rest of the document is
    // skipped.
    std::size_t j = i_;
    while (j < s_.size()) {
      j = Find(L"</", j);
      if (j >= s_.size()) break;
      std::size_t k = j + 2, n = 0;
      while (n < name.size() && k < s_.size() && AsciiLower(s_[k]) == name[n]) ++k, ++n;
      if (n == name.size() && (k >= s_.size() || IsHtmlSpace(s_[k]) || s_[k] == L'/' || s_[k] == L'>')) {
        i_ = std::min(s_.size(), Find(L">", k) + 1);
        return;
      }
      j += 2;
    }
    i_ = s_.size();
  }

  std::wstring_view s_;
  TreeBuilder& builder_;
  std::size_t i_ = 0;
  std::size_t nameEnd_ = 0;
  std::wstring text_;
};

}  // namespace

// Relies on the enum order: everything from Address to Ul is a block, including Caption, Td and
// Tr.
bool IsBlock(Tag tag) {
  return tag >= Tag::Address && tag <= Tag::Ul;
}

// A linear, case-sensitive search; the tokenizer stores names in lower case.
const std::wstring* Node::Attr(std::wstring_view name) const {
  for (const auto& a : attributes)
    if (a.name == name) return &a.value;
  return nullptr;
}

// The builder must exist before the tokenizer feeds it, and Finish runs only after Run has
// consumed all input.
Node ParseHtml(std::wstring_view html) {
  TreeBuilder builder;
  Tokenizer(html, builder).Run();
  return builder.Finish();
}

// A leading '#' selects a numeric reference, anything else a named one. Out-of-range numbers
// succeed as U+FFFD; only unknown names and malformed digits return false.
bool DecodeCharacterReference(std::wstring_view reference, std::wstring& out) {
  std::optional<char32_t> cp = !reference.empty() && reference[0] == L'#'
                                   ? ParseNumericReference(reference.substr(1))
                                   : FindNamedReference(reference);
  if (!cp) return false;
  AppendCodePoint(out, *cp);
  return true;
}

std::wstring DecodeHtmlBytes(std::string_view bytes) {
  std::wstring out;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Either UTF-16 byte-order mark selects UTF-16 with that byte order; the mark itself is skipped.
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    bool little = byte(0) == 0xFF;
    out.reserve(bytes.size() / 2);
    // Code units are appended as read, surrogates included, and a trailing odd byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      out += static_cast<wchar_t>(little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1));
    return out;
  }
  std::size_t i = 0;
  // A UTF-8 mark is skipped, and decoding is the same with or without it.
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) i = 3;
  out.reserve(bytes.size());
  while (i < bytes.size()) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    // Continuation bytes and 0xF8..0xFF as lead bytes give length 0, which marks the byte invalid.
    int length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    // A sequence cut off by the end of the input is invalid.
    bool valid = length != 0 && i + length <= bytes.size();
    for (int k = 1; valid && k < length; ++k) {
      unsigned char c = byte(i + k);
      if ((c & 0xC0) != 0x80) valid = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0, below the 0x80 minimum for two bytes, so it is rejected.
    if (valid && (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (valid) {
      AppendCodePoint(out, cp);
      i += length;
    } else {
      // Only the lead byte is consumed, and decoding restarts at the next byte. Example: Latin-1
      // "é" (0xE9) followed by 'x' fails as a three-byte lead, so it yields U+00E9 and then 'x'.
      AppendCodePoint(out, Windows1252(b));
      ++i;
    }
  }
  return out;
}

}  // namespace platform::html
