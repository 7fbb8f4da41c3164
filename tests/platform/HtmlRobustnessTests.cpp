// Damaged documents: fixture pages cut, spliced and salted with markup fragments, and random bytes, must
// parse and lay out at any width without a crash, a hang or a layout that points outside its buffers.
#include <gtest/gtest.h>

#include <random>

#include "HtmlTestSupport.h"

using namespace html_test;

namespace {

// Markup pieces, lone surrogates and extreme numbers to splice into pages. The NUL needs an
// explicit length of 1, since a view built from L"\0" alone would be empty.
constexpr std::wstring_view kFragments[] = {
    L"<", L">", L"</", L"/>", L"&", L"&#", L"&#x", L";", L"\"", L"'", L"=", L"<!--", L"-->", L"<!", L"<?",
    L"<p>", L"</p>", L"<li>", L"<dd>", L"<td>", L"<th colspan=99999>", L"<tr>", L"<table border=7>",
    L"</table>", L"<pre>", L"</pre>", L"<br>", L"<ul>", L"<ol start=-2147483648>", L"<li value=99999999999>",
    L"<script>", L"</script>", L"<a href=\"http://x\">", L"</a>", L"<b><i><u><s><tt>", L"<h1>", L"<hr>",
    L"<img alt=\"picture\">", L"\xD800", L"\xDC00", L"\n", L"\t", L" ", L"\u00A0", std::wstring_view(L"\0", 1), L"&#x10FFFF;",
};

// Parses once and lays out at four widths. Text need not fit, since width 1 cannot hold a
// character. An ASSERT inside ExpectConsistent only returns from that helper, so the fatal failure
// is checked here to stop and print the document.
void ExpectLaysOutAnywhere(const std::wstring& html, TextMeasurer& measurer) {
  Node tree = ParseHtml(html);
  for (int width : {1, 37, 320, 1000}) {
    Layout layout = LayOut(tree, measurer, width);
    ExpectConsistent(layout, false);
    if (testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "at width " << width << " for the document:\n" << testing::PrintToString(html);
      return;
    }
  }
}

}  // namespace

TEST(HtmlRobustness, MutatedFixturesParseAndLayOutWithoutFault) {
  // A fixed seed makes every run mutate the same way, so a failure can be reproduced.
  std::mt19937 random(20261214);
  // Uniform in [0, n). An empty range gives 0, because a distribution over (0, n - 1) would be
  // invalid for n = 0.
  auto below = [&random](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::wstring_view fixtures[] = {kManualFixture, kDocumentationFixture, kTableFixture};
  FixedMeasurer measurer;
  for (int iteration = 0; iteration < 450; ++iteration) {
    std::wstring html(fixtures[iteration % 3]);
    // From 1 to 10 mutations per document.
    int mutations = 1 + static_cast<int>(below(10));
    for (int m = 0; m < mutations; ++m) {
      // Can equal the size, so inserts at the very end happen too; erase then removes nothing.
      std::size_t at = below(html.size() + 1);
      switch (below(4)) {
        case 0:
          html.erase(at, 1 + below(40));
          break;
        case 1:
          html.insert(at, kFragments[below(std::size(kFragments))]);
          break;
        case 2: {  // splice a copy of one part elsewhere, so tags end up in strange orders
          std::size_t from = below(html.size() + 1);
          std::wstring part = html.substr(from, 1 + below(300));
          // Splices stop once the page reaches 50000 characters, keeping each document's size
          // bounded.
          if (html.size() < 50000) html.insert(below(html.size() + 1), part);
          break;
        }
        default:
          // Overwrites one code unit with any value below 0x3000.
          if (at < html.size()) html[at] = static_cast<wchar_t>(below(0x3000));
          break;
      }
    }
    ExpectLaysOutAnywhere(html, measurer);
    // Stops after the first failing document, which ExpectLaysOutAnywhere has already printed.
    if (HasFailure()) return;
  }
}

TEST(HtmlRobustness, RandomBytesDecodeParseAndLayOut) {
  std::mt19937 random(4711);
  FixedMeasurer measurer;
  // Markup characters mixed with bytes from multibyte sequences and byte-order marks, so random
  // strings exercise the UTF-8, Windows-1252 and UTF-16 paths.
  const std::string alphabet = "<>/&#;=\"' \n\tabcdefpltrhu1\x80\xC3\xA9\xE2\x82\xAC\xF0\x9F\xFF\xFE";
  for (int iteration = 0; iteration < 200; ++iteration) {
    // Lengths from 0 to 600, the empty input included.
    std::string bytes(std::uniform_int_distribution<std::size_t>(0, 600)(random), '\0');
    for (char& b : bytes) b = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    ExpectLaysOutAnywhere(DecodeHtmlBytes(bytes), measurer);
    if (HasFailure()) return;
  }
}

TEST(HtmlRobustness, DeeplyNestedTablesAndListsStayBounded) {
  FixedMeasurer measurer;
  std::wstring tables, lists;
  // Each repeat opens a bordered table whose row has two cells, the second holding the next table.
  for (int i = 0; i < 400; ++i) tables += L"<table border=1><tr><td>cell " + std::to_wstring(i) + L"<td>";
  for (int i = 0; i < 400; ++i) lists += L"<ul><li>item<ol><li>";
  ExpectLaysOutAnywhere(tables, measurer);
  ExpectLaysOutAnywhere(lists, measurer);
}
