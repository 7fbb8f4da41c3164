// The state of the hex view/editor without any window: the bytes, the caret (byte and digit), the selection,
// overwrite editing and the line layout (offset, hex and text columns). The control paints and feeds it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::hex {

enum class HexColumn { Hex, Text };

// Keys the model understands; the control maps virtual keys to them.
enum class HexKey { Left, Right, Up, Down, Home, End, PageUp, PageDown, DocumentStart, DocumentEnd };

class HexEditorModel {
 public:
  explicit HexEditorModel(size_t bytesPerLine = 16);

  // Replaces the bytes; the caret goes to the start, the selection and the changed flag are cleared and no
  // change is reported (loading is not an edit).
  void Load(std::vector<uint8_t> bytes);
  const std::vector<uint8_t>& Data() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

  // Raised after every edit that changed the bytes.
  std::function<void()> onChange;
  bool Changed() const { return changed_; }
  void ClearChanged() { changed_ = false; }

  // Caret: a byte position from 0 to Size() (Size() is the place where typing appends) and, in the hex
  // column, which digit of the byte (false: the high digit).
  size_t Caret() const { return caret_; }
  size_t Anchor() const { return anchor_; }  // where the selection started
  bool LowDigit() const { return lowDigit_; }
  HexColumn Column() const { return column_; }
  void SetColumn(HexColumn column);
  void ToggleColumn() { SetColumn(column_ == HexColumn::Hex ? HexColumn::Text : HexColumn::Hex); }
  // Moves the caret; extend keeps the selection's anchor and selects up to the new caret.
  void SetCaret(size_t position, bool extend = false, bool lowDigit = false);
  void MoveCaret(HexKey key, bool extend, size_t pageLines = 1);

  // Selection: the bytes from SelectionStart() up to (not including) SelectionEnd(); empty when equal.
  size_t SelectionStart() const;
  size_t SelectionEnd() const;
  bool HasSelection() const { return SelectionStart() != SelectionEnd(); }
  bool IsSelected(size_t position) const { return position >= SelectionStart() && position < SelectionEnd(); }
  void SelectAll();

  // Typing: in the hex column a hex digit overwrites the digit under the caret, in the text column a
  // character from 1 to 255 overwrites the byte; at the end both append. With a selection, typing starts
  // at its first byte (overwrite mode never shifts bytes). Answers false (nothing changed) for characters the column does not take.
  bool TypeChar(wchar_t ch);
  // Delete removes the selection or the byte under the caret, Backspace the selection or the byte before it.
  bool DeleteForward();
  bool DeleteBackward();

  // The selected bytes as the column shows them: hex digits separated by spaces, or the text column's
  // characters.
  std::wstring SelectionText() const;

  // Layout.
  size_t BytesPerLine() const { return bytesPerLine_; }
  void SetBytesPerLine(size_t bytesPerLine) { bytesPerLine_ = bytesPerLine ? bytesPerLine : 1; }
  // Lines shown: at least one, and one more when the last line is full so that the append place is visible.
  size_t LineCount() const;
  size_t LineOf(size_t position) const { return position / bytesPerLine_; }
  // The offset column is as wide as the minimum asks, or wider when the last offset needs more digits.
  void SetMinimumOffsetDigits(size_t digits) { minimumOffsetDigits_ = digits ? digits : 1; }
  size_t OffsetDigits() const;
  std::wstring OffsetText(size_t line) const;
  std::wstring HexText(size_t line) const;     // "00 01 ..." padded to a full line
  std::wstring CharText(size_t line) const;    // printable bytes, '.' for the rest, padded
  static wchar_t DisplayChar(uint8_t byte);
  // Character cells of a line: the offset column, a gap, the hex column (three cells a byte), a gap, the
  // text column (one cell a byte).
  size_t HexColumnStart() const { return OffsetDigits() + 2; }
  size_t TextColumnStart() const { return HexColumnStart() + bytesPerLine_ * 3 + 1; }
  size_t CellsPerLine() const { return TextColumnStart() + bytesPerLine_; }
  // The byte (and digit, and column) under a character cell; false for the offset column and gaps.
  struct Hit {
    size_t position = 0;
    bool lowDigit = false;
    HexColumn column = HexColumn::Hex;
  };
  bool HitTest(size_t line, size_t cell, Hit& hit) const;

 private:
  void Overwrite(uint8_t byte, bool advance);
  void RemoveRange(size_t start, size_t end);
  void NotifyChanged();

  std::vector<uint8_t> bytes_;
  size_t bytesPerLine_;
  size_t minimumOffsetDigits_ = 8;
  size_t caret_ = 0;
  size_t anchor_ = 0;
  bool lowDigit_ = false;
  HexColumn column_ = HexColumn::Hex;
  bool changed_ = false;
};

}  // namespace platform::hex
