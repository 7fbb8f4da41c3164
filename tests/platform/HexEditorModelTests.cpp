// The hex view's model: line texts, caret movement, overwrite editing, deletion, selection and hit tests.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/hex/HexEditorModel.h"

using platform::hex::HexColumn;
using platform::hex::HexEditorModel;
using platform::hex::HexKey;

namespace {

std::vector<uint8_t> Sequence(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{0});
  return v;
}

}  // namespace

TEST(HexEditorModel, LineTextsShowOffsetHexAndPrintableCharacters) {
  HexEditorModel m(4);
  m.Load({0x41, 0x00, 0x7F, 0xE9, 0xFF, 0x20});
  EXPECT_EQ(m.LineCount(), 2u);
  EXPECT_EQ(m.OffsetText(0), L"00000000");
  EXPECT_EQ(m.OffsetText(1), L"00000004");
  EXPECT_EQ(m.HexText(0), L"41 00 7F E9");
  EXPECT_EQ(m.HexText(1), L"FF 20      ");
  EXPECT_EQ(m.CharText(0), L"A..\u00E9");
  EXPECT_EQ(m.CharText(1), L"\u00FF   ");
  // A full last line gets an empty line after it so the append place can be reached.
  m.Load(Sequence(8));
  EXPECT_EQ(m.LineCount(), 3u);
  m.Load({});
  EXPECT_EQ(m.LineCount(), 1u);
  EXPECT_EQ(m.HexText(0), L"           ");
  HexEditorModel big(16);
  big.Load(std::vector<uint8_t>(0x123450));
  EXPECT_EQ(big.OffsetText(0x12345), L"00123450");
}

TEST(HexEditorModel, ANarrowOffsetColumnWidensForLargeData) {
  struct Case {
    size_t size;
    size_t line;
    const wchar_t* offset;
  };
  const Case cases[] = {
      {0, 0, L"0000"},
      {100, 6, L"0060"},
      {0xFFF0, 0xFFE, L"FFE0"},    // the append line starts at FFF0: four digits still do
      {0x10000, 0xFFE, L"0FFE0"},  // the append line starts at 10000
      {0x123450, 0x12345, L"123450"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    HexEditorModel m(16);
    m.SetMinimumOffsetDigits(4);
    m.Load(std::vector<uint8_t>(c.size));
    EXPECT_EQ(m.OffsetText(c.line), c.offset);
    // The columns move with the offset, so every byte can still be hit.
    EXPECT_EQ(m.HexColumnStart(), std::wstring(c.offset).size() + 2);
    HexEditorModel::Hit hit;
    ASSERT_TRUE(m.HitTest(0, m.HexColumnStart(), hit) || c.size == 0);
  }
}

TEST(HexEditorModel, CaretMovementTable) {
  struct Case {
    size_t start;
    bool startLow;
    HexKey key;
    size_t expect;
    bool expectLow;
  };
  // 40 bytes, 16 a line: lines start at 0, 16, 32; the append place is 40.
  const Case cases[] = {
      {0, false, HexKey::Right, 0, true},  {0, true, HexKey::Right, 1, false},
      {1, false, HexKey::Left, 0, true},   {1, true, HexKey::Left, 1, false},
      {0, false, HexKey::Left, 0, false},  {40, false, HexKey::Right, 40, false},
      {5, false, HexKey::Down, 21, false}, {21, false, HexKey::Down, 37, false},
      {37, false, HexKey::Down, 37, false}, {30, false, HexKey::Down, 40, false},
      {5, false, HexKey::Up, 5, false},    {21, false, HexKey::Up, 5, false},
      {21, false, HexKey::Home, 16, false}, {21, false, HexKey::End, 31, false},
      {35, false, HexKey::End, 40, false}, {21, false, HexKey::DocumentStart, 0, false},
      {3, false, HexKey::DocumentEnd, 40, false}, {3, false, HexKey::PageDown, 35, false},
      {35, false, HexKey::PageUp, 3, false}, {20, false, HexKey::PageDown, 36, false}, {30, false, HexKey::PageDown, 40, false},
  };
  for (const Case& c : cases) {
    HexEditorModel m(16);
    m.Load(Sequence(40));
    m.SetCaret(c.start, false, c.startLow);
    m.MoveCaret(c.key, false, 2);
    EXPECT_EQ(m.Caret(), c.expect) << "from " << c.start << " key " << static_cast<int>(c.key);
    EXPECT_EQ(m.LowDigit(), c.expectLow) << "from " << c.start << " key " << static_cast<int>(c.key);
    EXPECT_FALSE(m.HasSelection());
  }
}

TEST(HexEditorModel, TextColumnMovesByWholeBytes) {
  HexEditorModel m(16);
  m.Load(Sequence(4));
  m.SetColumn(HexColumn::Text);
  m.MoveCaret(HexKey::Right, false);
  EXPECT_EQ(m.Caret(), 1u);
  EXPECT_FALSE(m.LowDigit());
  m.MoveCaret(HexKey::Left, false);
  EXPECT_EQ(m.Caret(), 0u);
}

TEST(HexEditorModel, OverwriteEditingInBothColumns) {
  HexEditorModel m(16);
  int changes = 0;
  m.onChange = [&] { ++changes; };
  m.Load({0x11, 0x22, 0x33});
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(m.Changed());

  // Two digits overwrite one byte and move on to the next.
  EXPECT_TRUE(m.TypeChar(L'a'));
  EXPECT_EQ(m.Data()[0], 0xA1);
  EXPECT_TRUE(m.LowDigit());
  EXPECT_TRUE(m.TypeChar(L'B'));
  EXPECT_EQ(m.Data()[0], 0xAB);
  EXPECT_EQ(m.Caret(), 1u);
  EXPECT_FALSE(m.LowDigit());
  EXPECT_FALSE(m.TypeChar(L'g'));
  EXPECT_FALSE(m.TypeChar(L' '));
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(m.Changed());

  // At the end typing appends.
  m.SetCaret(3);
  EXPECT_TRUE(m.TypeChar(L'7'));
  EXPECT_EQ(m.Data(), (std::vector<uint8_t>{0xAB, 0x22, 0x33, 0x70}));
  EXPECT_TRUE(m.TypeChar(L'f'));
  EXPECT_EQ(m.Data().back(), 0x7F);
  EXPECT_EQ(m.Caret(), 4u);

  // The text column writes characters as bytes; characters beyond one byte are refused.
  m.SetColumn(HexColumn::Text);
  m.SetCaret(1);
  EXPECT_TRUE(m.TypeChar(L'Z'));
  EXPECT_TRUE(m.TypeChar(L'\u00E9'));
  EXPECT_FALSE(m.TypeChar(L'\u20AC'));
  EXPECT_EQ(m.Data(), (std::vector<uint8_t>{0xAB, 'Z', 0xE9, 0x7F}));
  EXPECT_EQ(m.Size(), 4u);

  // Loading again forgets the changed flag and reports nothing.
  const int before = changes;
  m.Load({1});
  EXPECT_FALSE(m.Changed());
  EXPECT_EQ(changes, before);
}

TEST(HexEditorModel, DeletionAndSelection) {
  HexEditorModel m(16);
  m.Load({0, 1, 2, 3, 4, 5});
  m.SetCaret(1);
  m.MoveCaret(HexKey::Right, true);
  m.MoveCaret(HexKey::Right, true);
  EXPECT_EQ(m.SelectionStart(), 1u);
  EXPECT_EQ(m.SelectionEnd(), 3u);
  EXPECT_EQ(m.SelectionText(), L"01 02");
  m.SetColumn(HexColumn::Text);
  EXPECT_EQ(m.SelectionText(), L"..");
  m.SetColumn(HexColumn::Hex);
  EXPECT_TRUE(m.DeleteForward());
  EXPECT_EQ(m.Data(), (std::vector<uint8_t>{0, 3, 4, 5}));
  EXPECT_EQ(m.Caret(), 1u);
  EXPECT_FALSE(m.HasSelection());

  EXPECT_TRUE(m.DeleteBackward());
  EXPECT_EQ(m.Data(), (std::vector<uint8_t>{3, 4, 5}));
  EXPECT_FALSE(m.DeleteBackward());  // at the start
  m.SetCaret(3);
  EXPECT_FALSE(m.DeleteForward());  // at the end
  EXPECT_TRUE(m.DeleteBackward());
  EXPECT_EQ(m.Data(), (std::vector<uint8_t>{3, 4}));

  // Selecting backwards, then typing over the selection starts at its first byte.
  m.Load({0, 1, 2, 3});
  m.SetCaret(3);
  m.MoveCaret(HexKey::Left, true);
  m.MoveCaret(HexKey::Left, true);
  EXPECT_EQ(m.SelectionStart(), 1u);
  EXPECT_EQ(m.SelectionEnd(), 3u);
  EXPECT_TRUE(m.TypeChar(L'f'));
  EXPECT_EQ(m.Data(), (std::vector<uint8_t>{0, 0xF1, 2, 3}));
  m.SelectAll();
  EXPECT_EQ(m.SelectionText(), L"00 F1 02 03");
}

TEST(HexEditorModel, HitTestMapsCellsToBytesAndDigits) {
  HexEditorModel m(16);
  m.Load(Sequence(20));
  struct Case {
    size_t line, cell;
    bool hit;
    size_t position;
    bool low;
    HexColumn column;
  };
  const size_t hex = m.HexColumnStart(), text = m.TextColumnStart();
  const Case cases[] = {
      {0, 0, false, 0, false, HexColumn::Hex},          // offset column
      {0, hex, true, 0, false, HexColumn::Hex},
      {0, hex + 1, true, 0, true, HexColumn::Hex},
      {0, hex + 3, true, 1, false, HexColumn::Hex},
      {1, hex + 3 * 3 + 1, true, 19, true, HexColumn::Hex},
      {1, hex + 3 * 5, true, 20, false, HexColumn::Hex},  // past the data: the append place
      {0, text + 2, true, 2, false, HexColumn::Text},
      {1, text + 15, true, 20, false, HexColumn::Text},
      {0, text - 1, false, 0, false, HexColumn::Hex},     // the gap between the columns
      {9, hex, true, 20, false, HexColumn::Hex},          // below the last line
  };
  for (const Case& c : cases) {
    HexEditorModel::Hit hit;
    ASSERT_EQ(m.HitTest(c.line, c.cell, hit), c.hit) << c.line << ":" << c.cell;
    if (!c.hit) continue;
    EXPECT_EQ(hit.position, c.position) << c.line << ":" << c.cell;
    EXPECT_EQ(hit.lowDigit, c.low) << c.line << ":" << c.cell;
    EXPECT_EQ(hit.column, c.column) << c.line << ":" << c.cell;
  }
}
