// The hex view's model: editing, caret movement and the texts of each line.
#include "platform/hex/HexEditorModel.h"

#include <algorithm>

namespace platform::hex {

namespace {

// The table is indexed by a nibble, 0 to 15.
constexpr wchar_t kHexDigits[] = L"0123456789ABCDEF";

// -1 marks a character that is not a hex digit, which TypeChar rejects.
int HexDigitValue(wchar_t ch) {
  if (ch >= L'0' && ch <= L'9') return ch - L'0';
  if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
  if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
  return -1;
}

}  // namespace

// Zero bytes a line becomes 16, because LineOf and LineCount divide by it.
HexEditorModel::HexEditorModel(size_t bytesPerLine) : bytesPerLine_(bytesPerLine ? bytesPerLine : 16) {}

void HexEditorModel::Load(std::vector<uint8_t> bytes) {
  bytes_ = std::move(bytes);
  caret_ = anchor_ = 0;
  lowDigit_ = false;
  changed_ = false;
}

void HexEditorModel::SetColumn(HexColumn column) {
  column_ = column;
  lowDigit_ = false;
}

// The position is clamped to Size(). The low digit is kept only in the hex column and on an
// existing byte, since the append place has no digit to edit. Without extend, the anchor collapses
// onto the caret.
void HexEditorModel::SetCaret(size_t position, bool extend, bool lowDigit) {
  caret_ = std::min(position, bytes_.size());
  lowDigit_ = lowDigit && column_ == HexColumn::Hex && caret_ < bytes_.size();
  if (!extend) anchor_ = caret_;
}

// Each key computes a target byte and ends in SetCaret, except Left and Right in the hex column,
// which first step between the two digits of a byte.
void HexEditorModel::MoveCaret(HexKey key, bool extend, size_t pageLines) {
  const size_t size = bytes_.size();
  const size_t line = LineOf(caret_);
  const size_t lineStart = line * bytesPerLine_;
  pageLines = std::max<size_t>(pageLines, 1);
  size_t target = caret_;
  switch (key) {
    case HexKey::Left:
      // In the hex column the caret walks digit by digit unless a selection is being made.
      if (column_ == HexColumn::Hex && lowDigit_ && !extend) {
        lowDigit_ = false;
        anchor_ = caret_;
        return;
      }
      if (caret_ == 0) {
        SetCaret(0, extend);
        return;
      }
      // From a high digit, Left lands on the previous byte's low digit (when not extending). For
      // example, caret 5 on its high digit goes to byte 4, low digit.
      SetCaret(caret_ - 1, extend, column_ == HexColumn::Hex && !extend);
      return;
    case HexKey::Right:
      // From the high digit, Right goes to the low digit; otherwise it goes to the next byte's
      // high digit.
      if (column_ == HexColumn::Hex && !lowDigit_ && !extend && caret_ < size) {
        lowDigit_ = true;
        anchor_ = caret_;
        return;
      }
      target = caret_ + 1;
      break;
    case HexKey::Up:
      target = line == 0 ? caret_ : caret_ - bytesPerLine_;
      break;
    case HexKey::Down:
      // Onto a shorter last line the caret stops at its end.
      target = line < LineOf(size) ? std::min(caret_ + bytesPerLine_, size) : caret_;
      break;
    case HexKey::Home:
      target = lineStart;
      break;
    case HexKey::End:
      // End goes to the line's last byte, or to the append place on a short last line. For
      // example, with 20 bytes, caret 17 gives min(31, 20) = 20.
      target = std::min(lineStart + bytesPerLine_ - 1, size);
      break;
    case HexKey::PageUp: {
      const size_t lines = std::min(pageLines, line);
      target = caret_ - lines * bytesPerLine_;
      break;
    }
    case HexKey::PageDown: {
      const size_t lastLine = LineOf(size);
      // lastLine is the line of the append place, which bounds the step.
      const size_t lines = std::min(pageLines, lastLine - line);
      target = std::min(caret_ + lines * bytesPerLine_, size);
      break;
    }
    case HexKey::DocumentStart:
      target = 0;
      break;
    case HexKey::DocumentEnd:
      target = size;
      break;
  }
  SetCaret(target, extend);
}

size_t HexEditorModel::SelectionStart() const { return std::min(anchor_, caret_); }
size_t HexEditorModel::SelectionEnd() const { return std::max(anchor_, caret_); }

void HexEditorModel::SelectAll() {
  anchor_ = 0;
  caret_ = bytes_.size();
  lowDigit_ = false;
}

void HexEditorModel::NotifyChanged() {
  // The flag is set before the callback, so a listener already sees Changed() as true.
  changed_ = true;
  if (onChange) onChange();
}

// The byte is overwritten in place, or appended at the append place. The anchor collapses onto the
// caret.
void HexEditorModel::Overwrite(uint8_t byte, bool advance) {
  if (caret_ < bytes_.size())
    bytes_[caret_] = byte;
  else
    bytes_.push_back(byte);
  if (advance) ++caret_;
  anchor_ = caret_;
}

bool HexEditorModel::TypeChar(wchar_t ch) {
  uint8_t byte = 0;
  bool advance = true;
  bool nextLow = false;
  if (column_ == HexColumn::Hex) {
    const int digit = HexDigitValue(ch);
    if (digit < 0) return false;
    // A selection collapses to its first byte, and typing overwrites from there.
    if (HasSelection()) {
      caret_ = SelectionStart();
      lowDigit_ = false;
    }
    // At the append place, the nibble not typed reads as 0.
    const uint8_t old = caret_ < bytes_.size() ? bytes_[caret_] : 0;
    if (lowDigit_) {
      // For example, with an old byte of 0x3C, typing 'A' on the high digit gives 0xAC and stays
      // on that byte's low digit; typing '5' then gives 0xA5 and moves to the next byte.
      byte = static_cast<uint8_t>((old & 0xF0) | digit);
    } else {
      byte = static_cast<uint8_t>((digit << 4) | (old & 0x0F));
      advance = false;
      nextLow = true;
    }
  } else {
    // Only characters 1 to 255 fit in one byte, taken as Latin-1.
    if (ch < 1 || ch > 255) return false;
    if (HasSelection()) caret_ = SelectionStart();
    byte = static_cast<uint8_t>(ch);
  }
  Overwrite(byte, advance);
  // The flag is set after Overwrite because Overwrite does not touch it.
  lowDigit_ = nextLow;
  NotifyChanged();
  return true;
}

void HexEditorModel::RemoveRange(size_t start, size_t end) {
  // The caret and anchor both move to start, so no selection remains.
  bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(start), bytes_.begin() + static_cast<std::ptrdiff_t>(end));
  caret_ = anchor_ = start;
  lowDigit_ = false;
  NotifyChanged();
}

bool HexEditorModel::DeleteForward() {
  if (HasSelection()) {
    RemoveRange(SelectionStart(), SelectionEnd());
    return true;
  }
  if (caret_ >= bytes_.size()) return false;
  RemoveRange(caret_, caret_ + 1);
  return true;
}

bool HexEditorModel::DeleteBackward() {
  if (HasSelection()) {
    RemoveRange(SelectionStart(), SelectionEnd());
    return true;
  }
  // With the caret on the low digit, the byte under it is the one being worked on.
  if (lowDigit_) return DeleteForward();
  if (caret_ == 0) return false;
  RemoveRange(caret_ - 1, caret_);
  return true;
}

std::wstring HexEditorModel::SelectionText() const {
  std::wstring text;
  const size_t start = SelectionStart(), end = SelectionEnd();
  for (size_t i = start; i < end; ++i) {
    if (column_ == HexColumn::Hex) {
      if (i != start) text += L' ';
      text += kHexDigits[bytes_[i] >> 4];
      text += kHexDigits[bytes_[i] & 0x0F];
    } else {
      text += DisplayChar(bytes_[i]);
    }
  }
  return text;
}

// For example, 16 bytes at 16 a line give 2 lines, the second holding only the append place; 0
// bytes give 1 line.
size_t HexEditorModel::LineCount() const { return bytes_.size() / bytesPerLine_ + 1; }

size_t HexEditorModel::OffsetDigits() const {
  size_t digits = 1;
  // This counts the hex digits of the last line's offset. For example, 300 bytes give 19 lines and
  // a last offset of 0x120, so 3 digits, then at least the minimum (8 by default).
  for (uint64_t last = static_cast<uint64_t>(LineCount() - 1) * bytesPerLine_; last >= 16; last >>= 4) ++digits;
  return std::max(digits, minimumOffsetDigits_);
}

std::wstring HexEditorModel::OffsetText(size_t line) const {
  const size_t digits = OffsetDigits();
  std::wstring text(digits, L'0');
  uint64_t offset = static_cast<uint64_t>(line) * bytesPerLine_;
  // Digits are filled from the right, so the leading zeros stay.
  for (size_t i = digits; i-- > 0; offset >>= 4) text[i] = kHexDigits[offset & 0x0F];
  return text;
}

std::wstring HexEditorModel::HexText(size_t line) const {
  // Each byte takes three cells, without the trailing space. For example, 16 bytes make 47
  // characters; the missing bytes of a short line stay spaces.
  std::wstring text(bytesPerLine_ * 3 - 1, L' ');
  const size_t start = line * bytesPerLine_;
  for (size_t i = 0; i < bytesPerLine_ && start + i < bytes_.size(); ++i) {
    text[i * 3] = kHexDigits[bytes_[start + i] >> 4];
    text[i * 3 + 1] = kHexDigits[bytes_[start + i] & 0x0F];
  }
  return text;
}

wchar_t HexEditorModel::DisplayChar(uint8_t byte) {
  // Bytes are shown as Latin-1; control characters and the C1 range would draw as boxes or not at all.
  return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0 ? static_cast<wchar_t>(byte) : L'.';
}

std::wstring HexEditorModel::CharText(size_t line) const {
  std::wstring text(bytesPerLine_, L' ');
  const size_t start = line * bytesPerLine_;
  for (size_t i = 0; i < bytesPerLine_ && start + i < bytes_.size(); ++i) text[i] = DisplayChar(bytes_[start + i]);
  return text;
}

bool HexEditorModel::HitTest(size_t line, size_t cell, Hit& hit) const {
  const size_t lineStart = line * bytesPerLine_;
  // A line start past Size() lies below the append line.
  if (lineStart > bytes_.size()) {
    // Below the last line: the append place.
    hit = {bytes_.size(), false, column_};
    return true;
  }
  // For example, with the hex column starting at cell 10: cell 10 is byte 0's high digit, cell 11
  // its low digit, and cell 12, the space, counts as byte 0's high digit.
  if (cell >= HexColumnStart() && cell < HexColumnStart() + bytesPerLine_ * 3) {
    const size_t rel = cell - HexColumnStart();
    const size_t index = rel / 3;
    hit.column = HexColumn::Hex;
    hit.lowDigit = rel % 3 == 1;
    hit.position = std::min(lineStart + index, bytes_.size());
    // The append place has no low digit.
    if (hit.position == bytes_.size()) hit.lowDigit = false;
    return true;
  }
  if (cell >= TextColumnStart() && cell < CellsPerLine()) {
    hit.column = HexColumn::Text;
    hit.lowDigit = false;
    // Cells past the last byte of a short line clamp to the append place.
    hit.position = std::min(lineStart + (cell - TextColumnStart()), bytes_.size());
    return true;
  }
  // The offset column and the gaps give no hit.
  return false;
}

}  // namespace platform::hex
