// Lays out an HTML document tree for a given width: lines of styled text runs, list markers, rules
// and table borders, all in pixels. Text is measured through an interface, so layout runs without a
// window (tests use a fixed-advance measurer; the panel measures with GDI).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/HtmlDocument.h"

namespace platform::html {

struct FontStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool fixed = false;                  // the fixed-pitch typeface
  std::uint16_t sizePercent = 100;     // of the panel's default size

  bool operator==(const FontStyle&) const = default;
  std::uint32_t Key() const {
    return (bold ? 1u : 0u) | (italic ? 2u : 0u) | (underline ? 4u : 0u) | (strike ? 8u : 0u) |
           (fixed ? 16u : 0u) | (static_cast<std::uint32_t>(sizePercent) << 8);
  }
};

struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int Height() const { return ascent + descent; }
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual FontMetrics Metrics(const FontStyle& style) = 0;
  // widths[i] := the advance of text[0..i] (so widths.size() == text.size()); one call per
  // stretch of text keeps measuring a long document cheap.
  virtual void PrefixWidths(const FontStyle& style, std::wstring_view text, std::vector<int>& widths) = 0;
};

// One stretch of text in one style on one line. Its characters are Layout::text[textStart,
// textStart + textLength), or Layout::markerText for a list marker, which selection skips.
struct LayoutRun {
  int x = 0;
  int width = 0;
  std::uint32_t textStart = 0;
  std::uint32_t textLength = 0;
  FontStyle style;
  int link = -1;  // index into Layout::links
  bool marker = false;
};

struct LayoutLine {
  int left = 0;  // the left edge of the block the line belongs to
  int top = 0;
  int height = 0;
  int baseline = 0;  // from the top of the line
  std::uint32_t firstRun = 0;
  std::uint32_t runCount = 0;
  // The line's characters in Layout::text; a line ends in a separator outside this range ("\r\n"
  // after a hard break, " " where a line was wrapped at a space), so copied text reads naturally.
  std::uint32_t textStart = 0;
  std::uint32_t textEnd = 0;
};

struct LayoutBox {
  enum class Kind { Rule, CellBorder, TableBorder };
  Kind kind = Kind::Rule;
  int left = 0, top = 0, width = 0, height = 0;
};

struct Layout {
  int width = 0;   // the width it was laid out for
  int height = 0;  // of the whole content, margins included
  std::vector<LayoutLine> lines;
  std::vector<LayoutRun> runs;
  std::vector<LayoutBox> boxes;
  std::vector<std::wstring> links;  // href of each link, as written
  std::wstring text;                // what the selection and copy work on
  std::wstring markerText;

  std::wstring_view RunText(const LayoutRun& run) const {
    return std::wstring_view(run.marker ? markerText : text).substr(run.textStart, run.textLength);
  }

  // The link under a point, or -1.
  int LinkAt(int x, int y) const;
  // The run under a point, or nullptr.
  const LayoutRun* RunAt(int x, int y) const;
  // The text position nearest to a point: the line under it (or the nearest line), then the
  // nearest character boundary in that line.
  std::uint32_t PositionAt(int x, int y, TextMeasurer& measurer) const;
  // The x offset of a text position inside a run.
  int OffsetInRun(const LayoutRun& run, std::uint32_t position, TextMeasurer& measurer) const;
};

Layout LayOut(const Node& document, TextMeasurer& measurer, int width);

}  // namespace platform::html
