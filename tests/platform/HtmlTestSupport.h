// Shared by the HTML panel tests: a measurer with fixed advances, so layouts can be worked out by
// hand, invariants every layout must keep, and fixture documents like the ones the program shows.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/html/HtmlLayout.h"

namespace html_test {

using namespace platform::html;

// Every character is 10 pixels wide (12 when bold) at the default size; a line is 10 pixels high.
class FixedMeasurer : public TextMeasurer {
 public:
  static int Advance(const FontStyle& s) { return (s.bold ? 12 : 10) * s.sizePercent / 100; }
  FontMetrics Metrics(const FontStyle& s) override { return {8 * s.sizePercent / 100, 2 * s.sizePercent / 100}; }
  void PrefixWidths(const FontStyle& s, std::wstring_view text, std::vector<int>& widths) override {
    widths.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) widths[i] = static_cast<int>(i + 1) * Advance(s);
  }
};

inline std::vector<std::wstring> LineTexts(const Layout& layout) {
  std::vector<std::wstring> lines;
  for (const LayoutLine& line : layout.lines)
    lines.push_back(layout.text.substr(line.textStart, line.textEnd - line.textStart));
  return lines;
}

inline const LayoutLine* FindLine(const Layout& layout, std::wstring_view text) {
  for (const LayoutLine& line : layout.lines)
    if (std::wstring_view(layout.text).substr(line.textStart, line.textEnd - line.textStart) == text) return &line;
  return nullptr;
}

// What must hold for any document at any width: ranges inside their buffers, runs inside their
// line's text, text runs inside the width unless the content cannot be made to fit.
inline void ExpectConsistent(const Layout& layout, bool mustFitWidth) {
  ASSERT_GE(layout.height, 0);
  for (const LayoutLine& line : layout.lines) {
    ASSERT_LE(line.textStart, line.textEnd);
    ASSERT_LE(line.textEnd, layout.text.size());
    ASSERT_LE(line.firstRun + line.runCount, layout.runs.size());
    ASSERT_GT(line.height, 0);
    ASSERT_GE(line.top, 0);
    ASSERT_LE(line.top + line.height, layout.height);
    for (std::uint32_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
      const LayoutRun& run = layout.runs[r];
      ASSERT_LT(run.link, static_cast<int>(layout.links.size()));
      if (run.marker) {
        ASSERT_LE(run.textStart + run.textLength, layout.markerText.size());
        continue;
      }
      ASSERT_GE(run.textStart, line.textStart);
      ASSERT_LE(run.textStart + run.textLength, line.textEnd);
      ASSERT_GE(run.x, 0);
      if (mustFitWidth) {
        ASSERT_LE(run.x + run.width, layout.width);
      }
    }
  }
}

inline constexpr wchar_t kManualFixture[] = LR"(<html>
<head><meta charset="utf-8"><title>Korvalith</title></head>
<body>
<h1>Features</h1>
<p>Korvalith is a registry tool. See <a href="https://example.com/docs">the documentation</a> for more.</p>
<ul>
<li>Tabs for every location.</li>
<li>Background searches.</li>
</ul>
</body>
</html>)";

inline constexpr wchar_t kDocumentationFixture[] =
    LR"(<html><html><h3>Location</h3><dl><dt>Root</dt><dd><tt>HKEY_LOCAL_MACHINE</tt></dd>)"
    LR"(<dt>Path</dt><dd><tt>\SOFTWARE\Policies\Microsoft\Windows\Explorer\</tt></dd>)"
    LR"(<dt>Value</dt><dd><tt>NoNewAppAlert</tt></dd></dl><h3>Interpretation</h3><dl>)"
    LR"(<dt><tt>0</tt> <small>(REG_DWORD)</small></dt><dd>Disabled</dd>)"
    LR"(<dt><tt>1</tt> <small>(REG_DWORD)</small></dt><dd>Enabled</dd></dl>)"
    LR"(<h3>Description</h3><p>Turns off the &quot;new application&quot; notice.</p></p>)"
    LR"(<p>This documentation entry was imported from a Group Policy file on your computer.</p>)"
    LR"(<h3>Links</h3><ul><li><a href="https://example.com/a/very/long/path/to/the/page/about/this/setting.html">)"
    LR"(https://example.com/a/very/long/path/to/...</a></li></ul></html></html>)";

inline constexpr wchar_t kTableFixture[] = LR"(<h2>Values</h2>
<table border="1">
<tr><th>Name</th><th>Type</th><th>Meaning</th></tr>
<tr><td>Start</td><td><tt>REG_DWORD</tt></td><td>How the service starts: 2 automatic, 3 on demand, 4 disabled.</td></tr>
<tr><td colspan="2">Spanning cell</td><td><ol><li>first<li>second</ol></td></tr>
</table>
<pre>
line one
	tabbed   line
</pre>
<p>caf&eacute; &amp; cr&egrave;me &#x1F600; &mdash; done<br>next line</p>
<hr>
<blockquote>Quoted <i>text</i> <b>bold</b> <u>under</u> <s>struck</s>.</blockquote>)";

}  // namespace html_test
