// How long the HTML panel takes to parse and lay out a 200 KB document with real GDI measuring, and to
// lay it out again at another width (what a resize costs).
//   bench_HtmlPanelLoad [kilobytes]   default 200
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlGdiMeasurer.h"
#include "platform/html/HtmlLayout.h"

namespace {

// Appends whole sections until the size reaches bytes, so the result overshoots by up to one
// section plus the closing tags; a target smaller than the opening text, 0 for example, gives a
// document with no sections at all.
std::string MakeDocument(std::size_t bytes) {
  std::string html = "<html><head><title>Bench</title></head><body>\n";
  for (int section = 1; html.size() < bytes; ++section) {
    // The section number goes into the heading, the link and the preformatted path, so no two
    // sections are identical.
    std::string n = std::to_string(section);
    html += "<h2>Section " + n + "</h2>\n<p>This paragraph of section " + n +
            " holds <b>bold</b>, <i>italic</i> and <tt>fixed</tt> text with a <a href=\"https://example.com/" + n +
            "\">link</a>, entities such as &amp;, &eacute; and &#x20AC;, and enough ordinary words to wrap over "
            "several lines at any usual width of the panel, the way a documentation page does.</p>\n"
            "<ul><li>First point of the list</li><li>Second point, a little longer than the first</li>"
            "<li>Third</li></ul>\n<dl><dt><tt>1</tt> <small>(REG_DWORD)</small></dt><dd>Enabled</dd>"
            "<dt><tt>0</tt> <small>(REG_DWORD)</small></dt><dd>Disabled</dd></dl>\n"
            "<table border=1><tr><th>Name</th><th>Meaning</th></tr><tr><td>Start</td><td>How the service "
            "starts</td></tr></table>\n<pre>HKEY_LOCAL_MACHINE\\SOFTWARE\\Example\\" + n + "\n  Value = 1</pre>\n";
  }
  return html + "</body></html>\n";
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The default asks for 200 * 1024 = 204,800 bytes; an argument that is not a number reads as 0
  // and yields an empty body.
  std::size_t kilobytes = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 200;
  std::string bytes = MakeDocument(kilobytes * 1024);
  using Clock = std::chrono::steady_clock;
  // Made before the first clock reading, so creating the measurer is not counted in any figure.
  platform::html::GdiTextMeasurer measurer(platform::html::PanelFonts{});

  // Four clock readings split the run: decode and parse, layout at 800 px, then layout of the same
  // parsed tree at 400 px.
  auto t0 = Clock::now();
  std::wstring text = platform::html::DecodeHtmlBytes(bytes);
  platform::html::Node document = platform::html::ParseHtml(text);
  auto t1 = Clock::now();
  platform::html::Layout wide = platform::html::LayOut(document, measurer, 800);
  auto t2 = Clock::now();
  platform::html::Layout narrow = platform::html::LayOut(document, measurer, 400);
  auto t3 = Clock::now();

  std::printf("document: %zu bytes, %zu lines at 800 px, %zu lines at 400 px\n", bytes.size(), wide.lines.size(),
              narrow.lines.size());
  std::printf("decode and parse: %.1f ms\n", Milliseconds(t1 - t0));
  std::printf("first layout (fonts created): %.1f ms\n", Milliseconds(t2 - t1));
  std::printf("layout at another width: %.1f ms\n", Milliseconds(t3 - t2));
  // The load total covers decoding, parsing and the first layout only; the relayout at 400 px
  // stands apart as the cost of a resize.
  std::printf("load total: %.1f ms\n", Milliseconds(t2 - t0));
  return 0;
}
