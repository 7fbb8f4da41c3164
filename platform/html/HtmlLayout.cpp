// Block and inline layout of the document tree: collapsing white space, breaking lines at spaces (and
// inside a word only when the word alone is wider than the line), list markers, simple tables.
#include "platform/html/HtmlLayout.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <unordered_map>

namespace platform::html {

namespace {

// The widths of one stretch of measured text: P(k) is the advance of its first k characters.
struct PrefixWidths {
  // Entry k-1 holds the advance of the first k characters, so P(0) is 0 and Width(from, to) is the
  // difference of two prefixes; with advances 5, 11, 18, Width(1, 3) is 18 - 5 = 13. Taking
  // differences of prefixes keeps any kerning the measurer applies between characters.
  std::vector<int> widths;
  int P(std::size_t k) const { return k == 0 ? 0 : widths[k - 1]; }
  int Width(std::size_t from, std::size_t to) const { return P(to) - P(from); }
};

// The style passed down the tree: link is an index into out_.links or -1, and pre keeps white
// space and newlines as written.
struct InlineState {
  FontStyle font;
  int link = -1;
  bool pre = false;
};

// A stretch of inline content in one style, white space already collapsed, or a forced line break.
struct Segment {
  FontStyle font;
  int link = -1;
  bool pre = false;  // spaces are part of the text, not places to break
  bool lineBreak = false;
  std::wstring text;
};

// Gathers the inline content of one block into segments, collapsing white space across element
// boundaries the way browsers do ("a <b> b</b>" has one space).
class InlineCollector {
 public:
  // Plain segments hold text in one font, link and pre mode; a lineBreak segment holds no text and
  // only carries the font that sizes an empty line.
  std::vector<Segment> segments;

  bool Empty() const { return segments.empty(); }

  // False when the block holds only collapsed spaces, so such a block emits no line and leaves no
  // gap.
  bool HasContent() const {
    return std::any_of(segments.begin(), segments.end(), [](const Segment& s) {
      return s.lineBreak || s.pre || s.text.find_first_not_of(L' ') != std::wstring::npos;
    });
  }

  // lastWasSpace_ starts true again, so white space at the start of the next block is dropped
  // rather than kept as a leading space.
  void Clear() {
    segments.clear();
    lastWasSpace_ = true;
    preColumn_ = 0;
  }

  // Outside pre, a run of white space, even one spread across several calls and elements, becomes
  // one space. White space is dropped at the start and after a break, because lastWasSpace_ is
  // true there.
  void AddText(std::wstring_view text, const InlineState& state) {
    for (wchar_t c : text) {
      if (state.pre) {
        if (c == L'\n') {
          AddBreak(state);
        } else if (c == L'\t') {
          // A tab pads to the next multiple of eight columns: at column 3 it adds 5 spaces, and at
          // column 8 it adds 8.
          int spaces = 8 - preColumn_ % 8;
          for (int k = 0; k < spaces; ++k) Append(L' ', state);
        } else {
          Append(c, state);
        }
      } else if (c == L' ' || c == L'\n' || c == L'\t' || c == L'\r' || c == L'\f') {
        if (!lastWasSpace_) Append(L' ', state);
        lastWasSpace_ = true;
      } else {
        Append(c, state);
        lastWasSpace_ = false;
      }
    }
  }

  // Resets the pre column and the space state, so the next line starts at column 0 with no leading
  // space.
  void AddBreak(const InlineState& state) {
    Segment s;
    s.font = state.font;
    s.lineBreak = true;
    segments.push_back(std::move(s));
    lastWasSpace_ = true;
    preColumn_ = 0;
  }

 private:
  // Starts a new segment whenever the font, link or pre mode changes, or when the last segment is
  // a break; otherwise it extends the last one. In "a <b> b</b>", the space goes into the plain
  // segment and the bold space is skipped.
  void Append(wchar_t c, const InlineState& state) {
    if (segments.empty() || segments.back().lineBreak || !(segments.back().font == state.font) ||
        segments.back().link != state.link || segments.back().pre != state.pre) {
      Segment s;
      s.font = state.font;
      s.link = state.link;
      s.pre = state.pre;
      segments.push_back(std::move(s));
    }
    segments.back().text += c;
    if (state.pre) ++preColumn_;
    else lastWasSpace_ = false;
  }

  bool lastWasSpace_ = true;
  int preColumn_ = 0;
};

// min is the widest piece that cannot be broken at a space, and max is the widest line laid out
// without wrapping; both are in pixels.
struct MinMax {
  int min = 0;
  int max = 0;
};

// How a block element shapes its content. Vertical sizes are in hundredths of the base line height.
struct BlockStyle {
  // Percentages of the base line height, turned into pixels by Percent.
  int marginPercent = 0;
  int indentLeftPercent = 0;
  int indentRightPercent = 0;
};

// Two point two line heights, shared by lists, Dd, Blockquote and stray Li items.
constexpr int kListIndentPercent = 220;

bool IsList(Tag tag) { return tag == Tag::Ul || tag == Tag::Ol || tag == Tag::Dl; }

// Keeps sizes between 40 and 400 percent; Small inside Small gives 100 → 83 → 68.
std::uint16_t ScaledSize(std::uint16_t size, int percent) {
  return static_cast<std::uint16_t>(std::clamp(size * percent / 100, 40, 400));
}

// wcstol reads leading digits, so "50%" gives 50. Text with no digits gives the fallback, and
// results are held to ±1000000.
int ParseInt(const std::wstring* text, int fallback) {
  if (!text || text->empty()) return fallback;
  wchar_t* end = nullptr;
  long value = std::wcstol(text->c_str(), &end, 10);
  if (end == text->c_str()) return fallback;
  return static_cast<int>(std::clamp<long>(value, -1000000, 1000000));
}

std::wstring OrderedMarker(int n) { return std::to_wstring(n) + L"."; }

}  // namespace

// --- the layout builder -----------------------------------------------------------------------

class LayoutBuilder {
 public:
  // The builder writes straight into out; a builder is meant for one Run.
  LayoutBuilder(TextMeasurer& measurer, Layout& out) : measurer_(measurer), out_(out) {}

  // Padding is a third of the base line height, at least 2 (16 → 5). right_ stays at least two
  // line heights past left_, so a very narrow width still lays out, only overflowing.
  void Run(const Node& root, int width) {
    base_ = Metrics(FontStyle{});
    lineHeight_ = std::max(1, base_.Height());
    int padding = std::max(2, lineHeight_ / 3);
    out_.width = width;
    left_ = padding;
    right_ = std::max(left_ + MinimumLineWidth(), width - padding);
    y_ = padding;
    LayOutContent(root, InlineState{});
    out_.height = y_ + padding;
  }

 private:
  // --- helpers shared by layout and measuring ---

  FontMetrics Metrics(const FontStyle& style) {
    // Metrics are cached by style key, so each distinct style is asked of the measurer once per
    // layout.
    auto [it, added] = metrics_.try_emplace(style.Key());
    if (added) it->second = measurer_.Metrics(style);
    return it->second;
  }

  // With a 16-pixel line height, 65 percent gives 16 * 65 / 100 = 10 pixels.
  int Percent(int percent) const { return lineHeight_ * percent / 100; }
  int MinimumLineWidth() const { return std::max(1, lineHeight_ * 2); }

  // Returns a copy of the state with the element's effect added. An A with href appends the href
  // to out_.links, gives the state that index and underlines it; an A without href changes
  // nothing.
  InlineState InlineStyleOf(const Node& node, InlineState state) {
    FontStyle& f = state.font;
    switch (node.tag) {
      case Tag::B: case Tag::Strong: f.bold = true; break;
      case Tag::I: case Tag::Em: case Tag::Cite: case Tag::Dfn: case Tag::Var: f.italic = true; break;
      case Tag::U: case Tag::Ins: f.underline = true; break;
      case Tag::S: case Tag::Strike: case Tag::Del: f.strike = true; break;
      case Tag::Tt: case Tag::Code: case Tag::Kbd: case Tag::Samp: f.fixed = true; break;
      case Tag::Small: case Tag::Sub: case Tag::Sup: f.sizePercent = ScaledSize(f.sizePercent, 83); break;
      case Tag::Big: f.sizePercent = ScaledSize(f.sizePercent, 117); break;
      case Tag::A:
        if (const std::wstring* href = node.Attr(L"href")) {
          state.link = static_cast<int>(out_.links.size());
          out_.links.push_back(*href);
          f.underline = true;
        }
        break;
      default: break;
    }
    return state;
  }

  // Unlike InlineStyleOf, this changes the caller's state in place (font, pre) and returns only
  // spacing. Lists nested in a list get no vertical margin.
  BlockStyle BlockStyleOf(const Node& node, InlineState& state) {
    BlockStyle b;
    FontStyle& f = state.font;
    bool nested = listDepth_ > 0;
    switch (node.tag) {
      case Tag::P: b.marginPercent = 65; break;
      case Tag::H1: case Tag::H2: case Tag::H3: case Tag::H4: case Tag::H5: case Tag::H6: {
        static constexpr int kSizes[] = {200, 150, 117, 100, 83, 67};
        // The index relies on H1 to H6 being consecutive in Tag. Margins follow size: H1 gets 60 *
        // 200 / 100 = 120 percent, and H6 gets 40.
        int size = kSizes[static_cast<int>(node.tag) - static_cast<int>(Tag::H1)];
        f.bold = true;
        f.sizePercent = ScaledSize(f.sizePercent, size);
        b.marginPercent = std::max(40, 60 * size / 100);
        break;
      }
      case Tag::Ul: case Tag::Ol:
        b.marginPercent = nested ? 0 : 65;
        b.indentLeftPercent = kListIndentPercent;
        break;
      case Tag::Dl: b.marginPercent = nested ? 0 : 65; break;
      case Tag::Dd: b.indentLeftPercent = kListIndentPercent; break;
      case Tag::Blockquote:
        b.marginPercent = 65;
        b.indentLeftPercent = b.indentRightPercent = kListIndentPercent;
        break;
      case Tag::Pre:
        b.marginPercent = 65;
        f.fixed = true;
        state.pre = true;
        break;
      case Tag::Address: f.italic = true; break;
      case Tag::Th: f.bold = true; break;
      case Tag::Li:
        if (listDepth_ == 0) b.indentLeftPercent = kListIndentPercent;  // an item outside any list
        break;
      case Tag::Hr: b.marginPercent = 40; break;
      default: break;
    }
    return b;
  }

  // Walks the children of an element: inline content is collected, blocks are handed to onBlock.
  template <typename Collector, typename OnBlock>
  void Walk(const Node& node, const InlineState& state, Collector& collector, OnBlock&& onBlock) {
    for (const Node& child : node.children) {
      switch (child.tag) {
        case Tag::Text: collector.AddText(child.text, state); break;
        case Tag::Br: collector.AddBreak(state); break;
        case Tag::Img:
          if (const std::wstring* alt = child.Attr(L"alt")) collector.AddText(*alt, state);
          break;
        default:
          if (IsBlock(child.tag)) onBlock(child, state);
          else Walk(child, InlineStyleOf(child, state), collector, onBlock);
          break;
      }
    }
  }

  // Pads widths to one entry per character, repeating the last advance, so P(k) stays in range
  // even when the measurer returns fewer entries.
  void Measure(const Segment& s, PrefixWidths& pw) {
    pw.widths.clear();
    if (!s.text.empty()) measurer_.PrefixWidths(s.font, s.text, pw.widths);
    pw.widths.resize(s.text.size(), pw.widths.empty() ? 0 : pw.widths.back());
  }

  // --- measuring content for table columns ---

  MinMax SegmentsMinMax(const std::vector<Segment>& segments) {
    MinMax r;
    int word = 0, line = 0;
    PrefixWidths pw;
    for (const Segment& s : segments) {
      if (s.lineBreak) {
        r.min = std::max(r.min, word);
        r.max = std::max(r.max, line);
        word = line = 0;
        continue;
      }
      Measure(s, pw);
      for (std::size_t i = 0; i < s.text.size(); ++i) {
        int w = pw.Width(i, i + 1);
        line += w;
        if (s.text[i] == L' ' && !s.pre) {
          r.min = std::max(r.min, word);
          word = 0;
        } else {
          word += w;
        }
      }
    }
    r.min = std::max(r.min, word);
    r.max = std::max(r.max, line);
    return r;
  }

  // Inline runs between blocks are measured separately: each block first flushes the collected
  // text, then counts on its own, and the result is the widest of all.
  MinMax ContentMinMax(const Node& node, const InlineState& state) {
    MinMax r;
    InlineCollector collector;
    auto flush = [&] {
      MinMax m = SegmentsMinMax(collector.segments);
      r.min = std::max(r.min, m.min);
      r.max = std::max(r.max, m.max);
      collector.Clear();
    };
    Walk(node, state, collector, [&](const Node& block, const InlineState& outer) {
      flush();
      MinMax m = BlockMinMax(block, outer);
      r.min = std::max(r.min, m.min);
      r.max = std::max(r.max, m.max);
    });
    flush();
    return r;
  }

  // Adds the block's horizontal indents to its content. listDepth_ is kept in step with layout so
  // that Li indents match. A rule has no minimum width of its own.
  MinMax BlockMinMax(const Node& node, InlineState state) {
    if (node.tag == Tag::Table) return TableMinMax(node, state);
    if (node.tag == Tag::Hr) return {};
    BlockStyle b = BlockStyleOf(node, state);
    bool list = node.tag == Tag::Ul || node.tag == Tag::Ol || node.tag == Tag::Dl;
    if (list) ++listDepth_;
    MinMax m = ContentMinMax(node, state);
    if (list) --listDepth_;
    int indent = Percent(b.indentLeftPercent + b.indentRightPercent);
    return {m.min + indent, m.max + indent};
  }

  // --- tables ---

  struct TableCell {
    const Node* node;
    int column;
    int span;
  };

  // columns is the widest row's total span. columnWidths holds one MinMax per column, cell padding
  // included.
  struct TableShape {
    std::vector<std::vector<TableCell>> rows;
    std::vector<const Node*> captions;
    int columns = 0;
    int spacing = 2;
    int padding = 2;
    bool border = false;
    std::vector<MinMax> columnWidths;
  };

  // Any border attribute that is not a number, such as border="", falls back to 1 and turns the
  // border on. Cellpadding defaults to 3 with a border and 2 without. Only Tr children of the
  // table are rows, and cells are placed left to right by colspan.
  TableShape ShapeOf(const Node& table, const InlineState& state) {
    TableShape shape;
    const std::wstring* border = table.Attr(L"border");
    shape.border = border && ParseInt(border, 1) > 0;
    shape.spacing = std::clamp(ParseInt(table.Attr(L"cellspacing"), 2), 0, 50);
    shape.padding = std::clamp(ParseInt(table.Attr(L"cellpadding"), shape.border ? 3 : 2), 0, 50);
    for (const Node& child : table.children) {
      if (child.tag == Tag::Caption) {
        shape.captions.push_back(&child);
        continue;
      }
      if (child.tag != Tag::Tr) continue;
      auto& row = shape.rows.emplace_back();
      int column = 0;
      for (const Node& cell : child.children) {
        if (cell.tag != Tag::Td && cell.tag != Tag::Th) continue;
        int span = std::clamp(ParseInt(cell.Attr(L"colspan"), 1), 1, 1000);
        row.push_back({&cell, column, span});
        column += span;
      }
      shape.columns = std::max(shape.columns, column);
    }
    // Column widths from cell contents; a spanning cell widens its columns evenly where it needs to.
    shape.columnWidths.assign(shape.columns, MinMax{});
    // Pass 0 sizes the columns from single-span cells. Pass 1 lets spanning cells add only what
    // those columns and the spacing between them do not already cover.
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& row : shape.rows) {
        for (const TableCell& cell : row) {
          if ((cell.span == 1) != (pass == 0)) continue;
          InlineState cellState = state;
          BlockStyleOf(*cell.node, cellState);
          MinMax m = CellMinMax(*cell.node, cellState);
          m.min += 2 * shape.padding;
          m.max += 2 * shape.padding;
          // A span-2 cell needing min 50 over columns of 10 and 20 with spacing 2 has 2 + 30 = 32.
          // The deficit of 18 is split rounding up, so the columns become 19 and 29.
          MinMax have{(cell.span - 1) * shape.spacing, (cell.span - 1) * shape.spacing};
          for (int c = cell.column; c < cell.column + cell.span; ++c) {
            have.min += shape.columnWidths[c].min;
            have.max += shape.columnWidths[c].max;
          }
          for (int c = cell.column; c < cell.column + cell.span; ++c) {
            if (m.min > have.min) shape.columnWidths[c].min += (m.min - have.min + cell.span - 1) / cell.span;
            if (m.max > have.max) shape.columnWidths[c].max += (m.max - have.max + cell.span - 1) / cell.span;
            // Keeps each column's max at least its min after the increments.
            shape.columnWidths[c].max = std::max(shape.columnWidths[c].max, shape.columnWidths[c].min);
          }
        }
      }
    }
    return shape;
  }

  // Cached by node pointer: ShapeOf runs when measuring an enclosing table and again when laying
  // out this one, and the cache avoids measuring a cell twice. The cache holds only while the tree
  // stays unchanged during Run.
  MinMax CellMinMax(const Node& cell, const InlineState& state) {
    auto [it, added] = cellMinMax_.try_emplace(&cell);
    if (added) it->second = ContentMinMax(cell, state);
    return it->second;
  }

  // Spacing sits before, between and after the columns, plus a 1-pixel frame on each side when
  // bordered. Three columns with spacing 2 and a border give 8 + 2 = 10.
  int TableOverhead(const TableShape& shape) const {
    return shape.spacing * (shape.columns + 1) + (shape.border ? 2 : 0);
  }

  MinMax TableMinMax(const Node& table, const InlineState& state) {
    TableShape shape = ShapeOf(table, state);
    MinMax r{TableOverhead(shape), TableOverhead(shape)};
    for (const MinMax& c : shape.columnWidths) {
      r.min += c.min;
      r.max += c.max;
    }
    return r;
  }

  // Shares the width among the columns: all of them at their widest when that fits, else each gets
  // its narrowest plus a share of the rest in proportion to how much more it could use. When even
  // the narrowest do not fit, they shrink in proportion and long words break inside the cells.
  static std::vector<int> ColumnWidths(const TableShape& shape, int available, bool fullWidth) {
    // Raising available to one pixel per column lets the last case give every column at least 1.
    // In the full-width case, columns with max 40 and 60 in 200 pixels get the 100 spare in
    // proportion: 80 and 120.
    std::vector<int> widths(shape.columns);
    long long sumMin = 0, sumMax = 0;
    for (const MinMax& c : shape.columnWidths) {
      sumMin += c.min;
      sumMax += c.max;
    }
    available = std::max(available, shape.columns);
    if (sumMax <= available && !fullWidth) {
      for (int c = 0; c < shape.columns; ++c) widths[c] = shape.columnWidths[c].max;
    } else if (sumMax <= available) {
      long long extra = available - sumMax;
      for (int c = 0; c < shape.columns; ++c)
        widths[c] = shape.columnWidths[c].max +
                    static_cast<int>(sumMax > 0 ? extra * shape.columnWidths[c].max / sumMax
                                                : extra / shape.columns);
    } else if (sumMin <= available) {
      // Mins 10 and 20 with maxes 50 and 40 in 60 pixels: the extra 30 is shared by slack 40:20,
      // giving 30 and 30.
      long long extra = available - sumMin, range = sumMax - sumMin;
      for (int c = 0; c < shape.columns; ++c) {
        const MinMax& m = shape.columnWidths[c];
        widths[c] = m.min + static_cast<int>(range > 0 ? extra * (m.max - m.min) / range : 0);
      }
    } else {
      for (int c = 0; c < shape.columns; ++c)
        widths[c] = std::max(1, static_cast<int>(sumMin > 0 ? available * shape.columnWidths[c].min / sumMin
                                                             : available / shape.columns));
    }
    return widths;
  }

  // Captions are laid out as ordinary blocks above the table; a table with no cells stops after
  // them. Only a width ending in '%' counts: width="50%" with 400 pixels available gives 200.
  void LayOutTable(const Node& table, const InlineState& state) {
    TableShape shape = ShapeOf(table, state);
    for (const Node* caption : shape.captions) LayOutBlock(*caption, state);
    if (shape.columns == 0) return;
    const std::wstring* widthAttr = table.Attr(L"width");
    bool fullWidth = widthAttr && !widthAttr->empty() && widthAttr->back() == L'%';
    int available = right_ - left_ - TableOverhead(shape);
    if (fullWidth) available = available * std::clamp(ParseInt(widthAttr, 100), 1, 100) / 100;
    std::vector<int> widths = ColumnWidths(shape, available, fullWidth);
    // columnX[c] is where column c starts. A cell spanning several columns ends at columnX[column
    // + span] minus one spacing, so it covers the spacing between its columns.
    std::vector<int> columnX(shape.columns + 1);
    int frame = shape.border ? 1 : 0;
    columnX[0] = left_ + frame + shape.spacing;
    for (int c = 0; c < shape.columns; ++c) columnX[c + 1] = columnX[c] + widths[c] + shape.spacing;

    // Applying the margin from the previous block first puts the table below it. The table itself
    // adds no pending margin after it.
    ApplyPendingMargin();
    int tableTop = y_;
    int y = tableTop + frame + shape.spacing;
    for (const auto& row : shape.rows) {
      int rowBottom = y;
      std::vector<std::pair<int, int>> cellSpans;
      for (const TableCell& cell : row) {
        int x0 = columnX[cell.column];
        int x1 = columnX[cell.column + cell.span] - shape.spacing;
        // The content box is inset by the padding and kept at least one pixel wide. The row ends
        // at its tallest cell's bottom plus padding.
        rowBottom = std::max(rowBottom, LayOutCell(*cell.node, state, x0 + shape.padding,
                                                   std::max(x0 + shape.padding + 1, x1 - shape.padding),
                                                   y + shape.padding) + shape.padding);
        cellSpans.emplace_back(x0, x1);
      }
      // Cell borders are pushed after the whole row is laid out, so every cell in a row gets the
      // row's full height.
      if (shape.border)
        for (auto [x0, x1] : cellSpans)
          out_.boxes.push_back({LayoutBox::Kind::CellBorder, x0, y, x1 - x0, rowBottom - y});
      y = rowBottom + shape.spacing;
    }
    int tableBottom = y + frame;
    if (shape.border)
      out_.boxes.push_back({LayoutBox::Kind::TableBorder, left_, tableTop, columnX[shape.columns] + frame - left_,
                            tableBottom - tableTop});
    y_ = tableBottom;
  }

  // Lays out a cell's content in its own box and answers the bottom of what it placed.
  int LayOutCell(const Node& cell, InlineState state, int left, int right, int top) {
    struct Saved {
      int left, right, y, margin;
    } saved{left_, right_, y_, pendingMargin_};
    left_ = left;
    right_ = right;
    y_ = top;
    pendingMargin_ = 0;
    BlockStyleOf(cell, state);
    LayOutContent(cell, state);
    int bottom = y_;
    left_ = saved.left;
    right_ = saved.right;
    y_ = saved.y;
    pendingMargin_ = saved.margin;
    return bottom;
  }

  // --- blocks ---

  void LayOutContent(const Node& node, const InlineState& state) {
    Walk(node, state, inline_, [this](const Node& block, const InlineState& outer) { LayOutBlock(block, outer); });
    FlushInline();
  }

  // Margins collapse: adjacent blocks keep the larger margin rather than the sum, so two
  // paragraphs of 10 pixels each leave a 10-pixel gap.
  void AddMargin(int margin) { pendingMargin_ = std::max(pendingMargin_, margin); }

  void ApplyPendingMargin() {
    y_ += pendingMargin_;
    pendingMargin_ = 0;
  }

  // Margins are added before and after the block and collapse with their neighbours. A rule
  // applies its margin at once, draws a 2-pixel box across the content width and moves down by 2
  // pixels.
  void LayOutBlock(const Node& node, InlineState state) {
    FlushInline();
    if (node.tag == Tag::Table) {
      LayOutTable(node, state);
      return;
    }
    BlockStyle b = BlockStyleOf(node, state);
    int margin = Percent(b.marginPercent);
    AddMargin(margin);
    if (node.tag == Tag::Hr) {
      ApplyPendingMargin();
      out_.boxes.push_back({LayoutBox::Kind::Rule, left_, y_, std::max(1, right_ - left_), 2});
      y_ += 2;
      AddMargin(margin);
      return;
    }
    int savedLeft = left_, savedRight = right_;
    left_ += Percent(b.indentLeftPercent);
    right_ = std::max(left_ + MinimumLineWidth(), right_ - Percent(b.indentRightPercent));

    bool list = IsList(node.tag);
    if (list) {
      ++listDepth_;
      // Dl counts toward listDepth_, so lists nested in it drop their margin, but it pushes no
      // ListState because it has no markers of its own.
      if (node.tag != Tag::Dl) lists_.push_back({node.tag == Tag::Ol, ParseInt(node.Attr(L"start"), 1)});
    }
    if (node.tag == Tag::Li) StartMarker(node, state);
    LayOutContent(node, state);
    // The marker is consumed by the first line the item emits; if the item emitted none, an empty
    // line carries it.
    if (node.tag == Tag::Li && marker_) EmitLine({}, nullptr, LineEnd::Hard, state.font);  // an empty item keeps its marker
    if (list) {
      --listDepth_;
      if (node.tag != Tag::Dl) lists_.pop_back();
    }
    left_ = savedLeft;
    right_ = savedRight;
    AddMargin(margin);
  }

  // In an ordered list, a value attribute overrides the running number and the count goes on from
  // it: start="5" gives 5., 6.; then value="10" gives 10., 11. Bullets cycle through three shapes
  // by list nesting depth.
  void StartMarker(const Node& item, const InlineState& state) {
    std::wstring text;
    if (!lists_.empty() && lists_.back().ordered) {
      int number = ParseInt(item.Attr(L"value"), lists_.back().next);
      lists_.back().next = number + 1;
      text = OrderedMarker(number);
    } else {
      static constexpr const wchar_t* kBullets[] = {L"\u2022", L"\u25E6", L"\u25AA"};
      text = kBullets[(lists_.empty() ? 0 : lists_.size() - 1) % 3];
    }
    Marker m;
    m.font = state.font;
    m.font.underline = m.font.strike = false;
    // The marker is right-aligned into the indent, a third of a line height (at least 2 pixels)
    // left of the text.
    m.right = left_ - std::max(2, lineHeight_ / 3);
    m.text = std::move(text);
    marker_ = std::move(m);
  }

  // --- lines ---

  struct Piece {
    std::uint32_t segment;
    std::uint32_t start, end;
    int x;
    int width;
  };

  // The terminator written into out_.text after a line: Hard adds "\r\n", SoftSpace adds the space
  // the break took, and SoftWithin adds nothing, so copied text rejoins a word broken across
  // lines.
  enum class LineEnd { Hard, SoftSpace, SoftWithin };

  // A block of only collapsed spaces is cleared without emitting a line, so it takes no height and
  // applies no pending margin.
  void FlushInline() {
    if (!inline_.HasContent()) {
      inline_.Clear();
      return;
    }
    BreakLines(inline_.segments);
    inline_.Clear();
  }

  // Every segment is measured once up front. A word may span several segments, as in "a<b>b</b>".
  // space holds the one pending space, which is placed only when the next word fits after it on
  // the same line. A space that would start or end a line is dropped, as is a space after the last
  // word.
  void BreakLines(const std::vector<Segment>& segments) {
    std::vector<PrefixWidths> widths(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) Measure(segments[i], widths[i]);
    const int available = right_ - left_;
    std::vector<Piece> line, word;
    std::optional<Piece> space;
    int x = 0;
    auto width = [&](std::uint32_t s, std::uint32_t a, std::uint32_t b) { return widths[s].Width(a, b); };
    auto endLine = [&](LineEnd end, const FontStyle& font) {
      EmitLine(line, &segments, end, font);
      line.clear();
      x = 0;
    };
    // Joins a piece to the previous one when it continues the same segment, so a run covers as
    // much text as possible.
    auto append = [&](Piece p) {
      p.x = x;
      x += p.width;
      if (!line.empty() && line.back().segment == p.segment && line.back().end == p.start) {
        line.back().end = p.end;
        line.back().width += p.width;
      } else {
        line.push_back(p);
      }
    };
    // With 100 pixels available, x 80, a space of 4 and a word of 20: 104 > 100, so the line ends
    // as SoftSpace and the word starts the next line.
    auto placeWord = [&] {
      if (word.empty()) return;
      int wordWidth = 0;
      for (const Piece& p : word) wordWidth += p.width;
      if (!line.empty()) {
        int spaceWidth = space ? space->width : 0;
        if (x + spaceWidth + wordWidth <= available) {
          if (space) append(*space);
        } else {
          endLine(space ? LineEnd::SoftSpace : LineEnd::SoftWithin, segments[word.front().segment].font);
        }
      }
      space.reset();
      if (x + wordWidth <= available) {
        for (const Piece& p : word) append(p);
      } else {
        // Wider than the line: break inside the word, at least one character per line.
        for (Piece p : word) {
          // Takes as many characters as fit. If none fit and the line holds something, the line
          // ends and the same piece is tried again on an empty line; on an empty line at least one
          // character is taken. A 70-pixel word of 10-pixel characters in 30 pixels gives "abc",
          // "def", "g".
          while (p.start < p.end) {
            const std::wstring& text = segments[p.segment].text;
            std::uint32_t e = p.start;
            while (e < p.end && x + width(p.segment, p.start, e + 1) <= available) ++e;
            if (e == p.start && !line.empty()) {
              endLine(LineEnd::SoftWithin, segments[p.segment].font);
              continue;
            }
            if (e == p.start) ++e;
            // If the split would fall right after a high surrogate, it steps back one character,
            // or takes the low surrogate too when the high one is the only character taken.
            if (e < p.end && e > p.start && text[e - 1] >= 0xD800 && text[e - 1] <= 0xDBFF) {
              if (e - 1 > p.start) --e;  // never split a surrogate pair
              else ++e;
            }
            append({p.segment, p.start, e, 0, width(p.segment, p.start, e)});
            p.start = e;
            if (p.start < p.end) endLine(LineEnd::SoftWithin, segments[p.segment].font);
          }
        }
      }
      word.clear();
    };

    // Outside pre, each space ends a word; in pre, spaces join the word, so a too-wide pre line is
    // broken inside.
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
      const Segment& seg = segments[s];
      if (seg.lineBreak) {
        placeWord();
        space.reset();
        // The break segment's font sizes the line when the line is empty, as with two Br in a row.
        endLine(LineEnd::Hard, seg.font);
        continue;
      }
      for (std::uint32_t i = 0; i < seg.text.size(); ++i) {
        if (seg.text[i] == L' ' && !seg.pre) {
          placeWord();
          space = Piece{s, i, i + 1, 0, width(s, i, i + 1)};
        } else if (!word.empty() && word.back().segment == s && word.back().end == i) {
          ++word.back().end;
          // Width comes from the prefix difference, not a sum of character widths, so kerning
          // inside the word is kept.
          word.back().width = width(s, word.back().start, word.back().end);
        } else {
          word.push_back({s, i, i + 1, 0, width(s, i, i + 1)});
        }
      }
    }
    placeWord();
    // The last line of a block always ends Hard.
    if (!line.empty()) endLine(LineEnd::Hard, segments[line.back().segment].font);
  }

  // The first emitted line applies the pending margin, so margins separate only blocks that
  // produce lines. Line height is the largest ascent plus the largest descent among the fonts on
  // the line, the marker's font included, and the baseline sits at the largest ascent.
  void EmitLine(const std::vector<Piece>& pieces, const std::vector<Segment>* segments, LineEnd end,
                const FontStyle& emptyFont) {
    ApplyPendingMargin();
    FontMetrics m{};
    auto include = [&m](const FontMetrics& f) {
      m.ascent = std::max(m.ascent, f.ascent);
      m.descent = std::max(m.descent, f.descent);
    };
    for (const Piece& p : pieces) include(Metrics((*segments)[p.segment].font));
    if (pieces.empty()) include(Metrics(emptyFont));
    if (marker_) include(Metrics(marker_->font));

    LayoutLine line;
    line.left = left_;
    line.top = y_;
    line.height = std::max(1, m.Height());
    line.baseline = m.ascent;
    line.firstRun = static_cast<std::uint32_t>(out_.runs.size());
    line.textStart = static_cast<std::uint32_t>(out_.text.size());
    // Marker text goes into out_.markerText, not out_.text, so copied text and text positions
    // leave markers out; the run's textStart indexes markerText.
    if (marker_) {
      LayoutRun run;
      run.marker = true;
      run.style = marker_->font;
      run.textStart = static_cast<std::uint32_t>(out_.markerText.size());
      run.textLength = static_cast<std::uint32_t>(marker_->text.size());
      PrefixWidths pw;
      measurer_.PrefixWidths(run.style, marker_->text, pw.widths);
      run.width = pw.widths.empty() ? 0 : pw.widths.back();
      run.x = marker_->right - run.width;
      out_.markerText += marker_->text;
      out_.runs.push_back(run);
      marker_.reset();
    }
    for (const Piece& p : pieces) {
      const Segment& seg = (*segments)[p.segment];
      LayoutRun run;
      run.x = left_ + p.x;
      run.width = p.width;
      run.style = seg.font;
      run.link = seg.link;
      run.textStart = static_cast<std::uint32_t>(out_.text.size());
      run.textLength = p.end - p.start;
      out_.text.append(seg.text, p.start, p.end - p.start);
      out_.runs.push_back(run);
    }
    // textEnd is taken before the terminator is appended, so [textStart, textEnd) is exactly the
    // line's text.
    line.runCount = static_cast<std::uint32_t>(out_.runs.size()) - line.firstRun;
    line.textEnd = static_cast<std::uint32_t>(out_.text.size());
    out_.text += end == LineEnd::Hard ? L"\r\n" : end == LineEnd::SoftSpace ? L" " : L"";
    out_.lines.push_back(line);
    y_ += line.height;
  }

  // next is the number the following Li gets unless it has a value attribute.
  struct ListState {
    bool ordered;
    int next;
  };

  struct Marker {
    FontStyle font;
    int right = 0;
    std::wstring text;
  };

  TextMeasurer& measurer_;
  Layout& out_;
  // Per-layout caches: metrics by style key, and cell measurements by node, which stay valid only
  // while the tree is unchanged.
  std::unordered_map<std::uint32_t, FontMetrics> metrics_;
  std::unordered_map<const Node*, MinMax> cellMinMax_;
  FontMetrics base_;
  // Base line height from the default style, at least 1; vertical margins, indents and padding
  // derive from it.
  int lineHeight_ = 1;
  // left_ and right_ bound the current content box, and y_ is the top of the next line or box.
  int left_ = 0, right_ = 0, y_ = 0;
  int pendingMargin_ = 0;
  // listDepth_ counts Ul, Ol and Dl, while lists_ holds only Ul and Ol for numbering and bullet
  // choice.
  int listDepth_ = 0;
  std::vector<ListState> lists_;
  // A marker waiting for the next emitted line.
  std::optional<Marker> marker_;
  InlineCollector inline_;
};

// Lays out into a fresh Layout with a builder that lives only for this call.
Layout LayOut(const Node& document, TextMeasurer& measurer, int width) {
  Layout layout;
  LayoutBuilder(measurer, layout).Run(document, width);
  return layout;
}

// --- hit testing ------------------------------------------------------------------------------

namespace {

// Covers only text runs, not markers. A line with no text run collapses to its left edge.
std::pair<int, int> Extent(const Layout& layout, const LayoutLine& line) {
  int x0 = INT_MAX, x1 = INT_MIN;
  for (std::uint32_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
    const LayoutRun& run = layout.runs[r];
    if (run.marker) continue;
    x0 = std::min(x0, run.x);
    x1 = std::max(x1, run.x + run.width);
  }
  if (x0 > x1) x0 = x1 = line.left;
  return {x0, x1};
}

// Zero inside [from, to], else the gap to the nearest end: Distance(5, 10, 20) is 5.
int Distance(int v, int from, int to) { return v < from ? from - v : v > to ? v - to : 0; }

}  // namespace

// Runs are half-open in x and lines half-open in y, and markers are skipped, so a click on a
// bullet finds nothing.
const LayoutRun* Layout::RunAt(int x, int y) const {
  for (const LayoutLine& line : lines) {
    if (y < line.top || y >= line.top + line.height) continue;
    for (std::uint32_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
      const LayoutRun& run = runs[r];
      if (!run.marker && x >= run.x && x < run.x + run.width) return &run;
    }
  }
  return nullptr;
}

// Returns -1 both off text and on text that is not a link.
int Layout::LinkAt(int x, int y) const {
  const LayoutRun* run = RunAt(x, y);
  return run ? run->link : -1;
}

// position indexes out_.text; it is clamped into the run, so a position before the run gives 0 and
// one after it gives the run's full width.
int Layout::OffsetInRun(const LayoutRun& run, std::uint32_t position, TextMeasurer& measurer) const {
  std::uint32_t k = std::clamp(position, run.textStart, run.textStart + run.textLength) - run.textStart;
  if (k == 0) return 0;
  std::vector<int> widths;
  measurer.PrefixWidths(run.style, RunText(run).substr(0, k), widths);
  return widths.empty() ? 0 : widths.back();
}

// Picks the line nearest in y, breaking ties by x distance through pair comparison, so a point
// below all text picks the last line. A point left of a run, or in a gap before it, snaps to that
// run's start, and a point past every run gives the line's textEnd.
std::uint32_t Layout::PositionAt(int x, int y, TextMeasurer& measurer) const {
  if (lines.empty()) return 0;
  const LayoutLine* best = nullptr;
  std::pair<int, int> bestDistance{INT_MAX, INT_MAX};
  for (const LayoutLine& line : lines) {
    auto [x0, x1] = Extent(*this, line);
    std::pair<int, int> d{Distance(y, line.top, line.top + line.height - 1), Distance(x, x0, x1)};
    if (d < bestDistance) {
      bestDistance = d;
      best = &line;
    }
  }
  for (std::uint32_t r = best->firstRun; r < best->firstRun + best->runCount; ++r) {
    const LayoutRun& run = runs[r];
    if (run.marker) continue;
    if (x < run.x) return run.textStart;
    if (x >= run.x + run.width) continue;
    std::wstring_view text = RunText(run);
    std::vector<int> widths;
    measurer.PrefixWidths(run.style, text, widths);
    std::uint32_t k = 0;
    // The nearest character boundary wins, with the earlier one kept on a tie. With the run at x
    // 100, 8-pixel characters and x 113, the gaps are 13, 5 and 3, so k is 2.
    int bestGap = x - run.x;
    for (std::uint32_t i = 1; i <= text.size(); ++i) {
      // A boundary before a low surrogate would split a pair, so it is never chosen.
      if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) continue;  // inside a surrogate pair
      int gap = std::abs(x - run.x - widths[i - 1]);
      if (gap < bestGap) {
        bestGap = gap;
        k = i;
      }
    }
    return run.textStart + k;
  }
  return best->textEnd;
}

}  // namespace platform::html
