// The HTML panel's document model: markup parsed into a tree of elements and text. The parser takes
// whatever hand-written or generated HTML holds without complaint; markup is data, nothing runs or loads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::html {

// The elements the panel gives a meaning to. Every other tag is dropped while its content stays.
enum class Tag : std::uint8_t {
  Text,  // a text node, not an element
  Root,  // the document itself
  // inline
  A, B, Big, Cite, Code, Del, Dfn, Em, Font, I, Img, Ins, Kbd, Q, S, Samp, Small, Span, Strike, Strong, Sub,
  Sup, Tt, U, Var, Br,
  // block
  Address, Blockquote, Caption, Center, Dd, Div, Dl, Dt, H1, H2, H3, H4, H5, H6, Hr, Li, Ol, P, Pre, Table,
  Td, Th, Tr, Ul,
};

bool IsBlock(Tag tag);

struct Attribute {
  std::wstring name;  // lower case
  std::wstring value;  // entities decoded
};

struct Node {
  Tag tag = Tag::Text;
  std::wstring text;  // text nodes only: entities decoded, line ends as '\n', white space as written
  std::vector<Attribute> attributes;
  std::vector<Node> children;

  // The attribute's value, or nullptr when the element has none of that (lower-case) name.
  const std::wstring* Attr(std::wstring_view name) const;
};

// Elements nest at most this deep; deeper start tags are dropped (their text stays), so that a
// hostile document cannot exhaust the stack of the recursive layout.
inline constexpr std::size_t kMaxNestingDepth = 100;

// Parses markup into a tree under a Root node. html, head and body tags are dropped (documents
// built from fragments nest them freely); script, style and title content is not part of the tree.
Node ParseHtml(std::wstring_view html);

// Turns the bytes of an HTML file into text: a UTF-16 byte-order mark selects UTF-16, everything
// else is read as UTF-8 (with or without a mark), and a byte that is not part of valid UTF-8 is
// taken as Windows-1252, which is what hand-written pages that are not UTF-8 usually are.
std::wstring DecodeHtmlBytes(std::string_view bytes);

// Resolves one character reference, given the text after '&' up to and excluding ';'
// ("amp", "#169", "#x1F600"). Returns false for an unknown name.
bool DecodeCharacterReference(std::wstring_view reference, std::wstring& out);

}  // namespace platform::html
