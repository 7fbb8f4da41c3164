// The integer editor's rules: three fields kept in step, constants from documented meanings.
#include "ui/Korvalith.UI.FormEditInteger.h"

#include <limits>
#include <utility>

#include "foundation/TextConversions.h"

namespace {

// Copies each char as one wchar_t, which is correct for ASCII digit strings only.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The control codes Ctrl+C, Backspace, Tab, Enter, Ctrl+V and Ctrl+X pass the key filters, so
// editing and the clipboard still work in the filtered fields.
bool IsControl(wchar_t c) { return c == 3 || c == 8 || c == 9 || c == 13 || c == 22 || c == 24; }

// Optional sign and decimal digits, nothing else; the magnitude must fit in 64 bits.
bool ParseDecimal(const std::wstring& text, bool& negative, uint64_t& magnitude) {
  size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  // A lone sign or an empty text is not a number.
  if (i == text.size()) return false;
  magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    unsigned digit = text[i] - L'0';
    // Checked before multiplying, so the value never wraps. With digit 6, (max-6)/10 is
    // 1844674407370955160, so magnitude 1844674407370955161 is refused; with digit 5 it is
    // accepted, giving exactly 18446744073709551615.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  return true;
}

// The bits of a number typed in decimal, for a value of `size` bytes. Both the signed and the unsigned
// reading are accepted, since a DWORD is shown signed but is often documented unsigned.
bool DecimalToBits(const std::wstring& text, int size, uint64_t& bits) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ParseDecimal(text, negative, magnitude)) return false;
  // For 4 bytes the range is -2147483648 to 4294967295: "-1" and "4294967295" both give
  // 0xFFFFFFFF, while "-2147483649" and "4294967296" are refused.
  const uint64_t signLimit = size == 4 ? (uint64_t(1) << 31) : (uint64_t(1) << 63);
  const uint64_t unsignedMax = size == 4 ? 0xFFFFFFFFull : std::numeric_limits<uint64_t>::max();
  if (negative) {
    if (magnitude > signLimit) return false;
    // Unsigned negation wraps to two's complement; the mask keeps only the value's width.
    bits = (0 - magnitude) & unsignedMax;
  } else {
    if (magnitude > unsignedMax) return false;
    bits = magnitude;
  }
  return true;
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// Whole-text check before the conversion, which would read a foreign character as 0.
bool AllOf(const std::wstring& text, bool (*accept)(wchar_t)) {
  for (wchar_t c : text)
    if (!accept(c)) return false;
  return true;
}

// The platform's string-to-integer reading of a meaning's data: a signed 32-bit decimal, or "$"/"0x" hex.
std::optional<int32_t> StrToInt(const std::wstring& text) {
  // "$" or "0x" alone fails the length checks and falls through to the decimal reading, which
  // refuses it.
  if (text.size() > 1 && (text[0] == L'$' || (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')))) {
    std::wstring digits = text.substr(text[0] == L'$' ? 1 : 2);
    // At most 8 hex digits, so the value fits in 32 bits. The cast to int32_t reads the top bit as
    // the sign.
    if (digits.empty() || digits.size() > 8 || !AllOf(digits, IsHexDigit)) return std::nullopt;
    return static_cast<int32_t>(HexToDWord(digits));
  }
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ParseDecimal(text, negative, magnitude)) return std::nullopt;
  // Keeps the signed 32-bit range: "-2147483648" is accepted, "2147483648" is refused. Negating
  // through int64_t avoids overflow at the minimum.
  if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull) return std::nullopt;
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

}  // namespace

// Any width but 8 is treated as 4.
TIntegerEditData::TIntegerEditData(int width, const std::vector<std::uint8_t>& bytes)
    : FWidth(width == 8 ? 8 : 4), FSize(bytes.size()) {
  if (!Shown()) return;
  std::uint64_t bits = 0;
  // Little-endian assembly: bytes {0x01, 0x02} give 0x0201, which is 513. Bytes missing at the top
  // stay 0, which is the case the Notice describes.
  for (size_t i = 0; i < bytes.size(); ++i) bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  // A 4-byte value is read signed: bytes FF FF FF FF show as -1.
  FNumber = FWidth == 4 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)) : static_cast<std::int64_t>(bits);
}

std::wstring TIntegerEditData::TypeName() const {
  return FWidth == 4 ? L"REG_DWORD" : L"REG_QWORD";
}

namespace {

std::wstring Bytes(size_t count) {
  return std::to_wstring(count) + (count == 1 ? L" byte" : L" bytes");
}

}  // namespace

// Empty unless the stored size differs from the width and the number is shown. A 2-byte DWORD, for
// example, reports that it holds 2 bytes, not 4, and that a change is stored in 4 bytes.
std::wstring TIntegerEditData::Notice() const {
  if (!SizeDiffers() || !Shown()) return {};
  const size_t missing = static_cast<size_t>(FWidth) - FSize;
  return L"This " + TypeName() + L" value holds " + Bytes(FSize) + L", not " + std::to_wstring(FWidth) +
         L": the number shown reads the missing " + (missing == 1 ? L"byte" : L"bytes") +
         L" as 0. A changed number is stored in " + Bytes(static_cast<size_t>(FWidth)) + L".";
}

std::wstring TIntegerEditData::Refusal(const std::wstring& name) const {
  return L"The value \"" + name + L"\" cannot be shown as a number: it holds " + Bytes(FSize) + L", and a " +
         TypeName() + L" number holds " + std::to_wstring(FWidth) +
         L". It was left as it is; the \"Binary\" tab below the values shows and changes every byte.";
}

std::wstring TIntegerEditData::SizeChangeQuestion(const std::wstring& name) const {
  return L"The value \"" + name + L"\" holds " + Bytes(FSize) + L". The new number is stored as a " + TypeName() +
         L" of " + Bytes(static_cast<size_t>(FWidth)) + L", so the value's size changes from " +
         std::to_wstring(FSize) + L" to " + std::to_wstring(FWidth) + L" bytes.\n\nStore the new number?";
}

// Any size but 8 is treated as 4.
TIntegerEditModel::TIntegerEditModel(int size, const std::wstring& name, bool nameEditable, int64_t number,
                                     const std::vector<std::wstring>& meanings)
    : FSize(size == 8 ? 8 : 4), FName(name), FNameEditable(nameEditable) {
  ShowNumber(static_cast<uint64_t>(number), true, true, true);
  std::wstring remembered;
  // Each line has the form "number=meaning". Every line adds its meaning to FConstants, empty when
  // there is no "=", so list indices match the lines even when the number cannot be read. Only
  // readable numbers enter FByNumber, keyed by their signed decimal text: "0xFFFFFFFF=All" is
  // keyed "-1", which matches how a DWORD of all ones is shown.
  for (const std::wstring& line : meanings) {
    const size_t equals = line.find(L'=');
    const std::wstring meaning = equals == std::wstring::npos ? std::wstring() : line.substr(equals + 1);
    FConstants.push_back(meaning);
    // With no "=", substr(0, npos) takes the whole line as the number.
    auto value = StrToInt(line.substr(0, equals));
    if (!value) continue;
    const std::wstring numberText = std::to_wstring(*value);
    FByNumber.emplace_back(numberText, meaning);
    // If several lines match the number, the last one's meaning is kept; it then selects the first
    // constant with that text.
    if (numberText == FDecimal) remembered = meaning;
  }
  if (!remembered.empty())
    for (size_t i = 0; i < FConstants.size(); ++i)
      if (FConstants[i] == remembered) {
        FSelected = static_cast<int>(i);
        break;
      }
}

// The flags choose which texts are rewritten, so the field being typed in keeps its own text. A
// 4-byte model keeps the low 32 bits and shows them signed.
void TIntegerEditModel::ShowNumber(uint64_t bits, bool decimal, bool hex, bool binary) {
  if (FSize == 4) {
    const uint32_t value = static_cast<uint32_t>(bits);
    FNumber = static_cast<int32_t>(value);
    if (decimal) FDecimal = std::to_wstring(static_cast<int32_t>(value));
    if (hex) FHex = Widen(DWordToHex(value));
    if (binary) FBinary = Widen(IntToBin32(value, true));
  } else {
    FNumber = static_cast<int64_t>(bits);
    if (decimal) FDecimal = std::to_wstring(FNumber);
    if (hex) FHex = Widen(Int64ToHex(bits));
    if (binary) FBinary = Widen(Int64ToBin(true, FNumber));
  }
  FValid = true;
}

void TIntegerEditModel::ShowNoNumber(bool decimal, bool hex, bool binary) {
  // The other fields showing the last number that could be read would pass it for the one typed.
  if (decimal) FDecimal.clear();
  if (hex) FHex.clear();
  if (binary) FBinary.clear();
  FValid = false;
}

// When no constant matches, the selection stays as it was.
void TIntegerEditModel::SelectConstantForDecimal() {
  for (const auto& [numberText, meaning] : FByNumber)
    if (numberText == FDecimal) {
      for (size_t i = 0; i < FConstants.size(); ++i)
        if (FConstants[i] == meaning) {
          FSelected = static_cast<int>(i);
          return;
        }
    }
}

void TIntegerEditModel::SetDecimalText(const std::wstring& text) {
  FDecimal = text;
  uint64_t bits = 0;
  // The typed decimal text is kept as typed; only hex and binary are cleared, and the constant
  // selection is left unchanged.
  if (!DecimalToBits(text, FSize, bits)) {
    ShowNoNumber(false, true, true);
    return;
  }
  ShowNumber(bits, false, true, true);
  SelectConstantForDecimal();
}

void TIntegerEditModel::SetHexText(const std::wstring& text) {
  FHex = text;
  std::wstring digits = text;
  // The prefix is stripped only when digits follow it; "0x" alone fails the check on "x" and
  // clears the other fields.
  if (digits.size() > 2 && digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X')) digits.erase(0, 2);
  if (!AllOf(digits, IsHexDigit)) {
    ShowNoNumber(true, false, true);
    return;
  }
  ShowNumber(FSize == 4 ? HexToDWord(digits) : static_cast<uint64_t>(HexToInt64(digits)), true, false, true);
  SelectConstantForDecimal();
}

void TIntegerEditModel::SetBinaryText(const std::wstring& text) {
  FBinary = text;
  if (!AllOf(text, [](wchar_t c) { return c == L'0' || c == L'1'; })) {
    ShowNoNumber(true, true, false);
    return;
  }
  ShowNumber(FSize == 4 ? BinToInt(text) : static_cast<uint64_t>(BinToInt64(text)), true, true, false);
  SelectConstantForDecimal();
}

void TIntegerEditModel::ChooseConstant(int index) {
  // An index outside the list is ignored.
  if (index < 0 || index >= static_cast<int>(FConstants.size())) return;
  FSelected = index;
  // A constant whose number could not be read leaves numberText empty, which SetDecimalText
  // refuses, so the other fields are cleared.
  std::wstring numberText;
  for (const auto& [number, meaning] : FByNumber)
    if (meaning == FConstants[index]) {
      numberText = number;
      break;
    }
  SetDecimalText(numberText);
  // Set again because SetDecimalText selects the first constant with the same meaning text; this
  // keeps the one the user picked.
  FSelected = index;
}

// "-" is accepted at any position; ParseDecimal then refuses a misplaced sign. "+" cannot be
// typed, although the parser accepts it.
bool TIntegerEditModel::AcceptsDecimalChar(wchar_t c) { return IsControl(c) || (c >= L'0' && c <= L'9') || c == L'-'; }
bool TIntegerEditModel::AcceptsHexChar(wchar_t c) { return IsControl(c) || IsHexDigit(c); }
bool TIntegerEditModel::AcceptsBinaryChar(wchar_t c) { return IsControl(c) || c == L'0' || c == L'1'; }

using platform::win::Edit;

TFormRegistryEditInteger::TFormRegistryEditInteger() {
  CreateShell(L"Change numeric data", L"Registry Value");
  AddConstants(labelConstant, cbConstant);
  AddLabel(labelDataDecimal, L"Value data (decimal):");
  AddEdit(editDataDecimal);
  AddLabel(labelDataHex, L"Value data (hex):");
  AddEdit(editDataHex);
  AddLabel(labelDataBinary, L"Value data (binary):");
  AddEdit(editDataBinary);
  AddNotice();
  editDataDecimal.acceptChar = TIntegerEditModel::AcceptsDecimalChar;
  editDataHex.acceptChar = TIntegerEditModel::AcceptsHexChar;
  editDataBinary.acceptChar = TIntegerEditModel::AcceptsBinaryChar;
  editDataDecimal.onChange = [this] { FieldChanged(editDataDecimal, &TIntegerEditModel::SetDecimalText); };
  editDataHex.onChange = [this] { FieldChanged(editDataHex, &TIntegerEditModel::SetHexText); };
  editDataBinary.onChange = [this] { FieldChanged(editDataBinary, &TIntegerEditModel::SetBinaryText); };
  // Name edits reach the model only once Open has made it.
  editValue.onChange = [this] {
    if (FModel) FModel->SetName(editValue.Text());
  };
  cbConstant.onChange = [this] { cbConstantChange(); };
  FocusOnShow(editDataDecimal);
}

void TFormRegistryEditInteger::Open(int size, const std::wstring& name, bool isNew, int64_t number,
                                    const TMeanings& meanings, const std::wstring& notice) {
  FModel.reset();  // the texts set below are the opening state, not edits
  editValue.SetText(name);
  SetNameEditable(isNew);
  // The model is made after the name's text is set, so that SetText reaches no model.
  FModel = std::make_unique<TIntegerEditModel>(size, name, isNew, number, meanings);
  editDataBinary.SetMaxLength(FModel->BinaryMaxLength());
  // Writes all three fields. FUpdating keeps their change handlers from feeding back into the
  // model.
  ShowModel(nullptr);
  ShowConstants(labelConstant, cbConstant, FModel->Constants(), FModel->SelectedConstant());
  ShowNotice(notice);
  FitToContents();
  // The longest each field shows for a number of this size: a QWORD's 64 binary digits need a wider dialog.
  const size_t digits = static_cast<size_t>(FModel->BinaryMaxLength());
  // Each field is sized for both a narrow and a wide glyph of its longest text. With 32 binary
  // digits, the hex samples are 8 characters.
  WidenForTexts({{&editDataDecimal, size == 8 ? L"-9223372036854775808" : L"-2147483648"},
                 {&editDataHex, std::wstring(digits / 4, L'0')},
                 {&editDataHex, std::wstring(digits / 4, L'D')},
                 {&editDataBinary, std::wstring(digits, L'0')},
                 {&editDataBinary, std::wstring(digits, L'1')}});
}

void TFormRegistryEditInteger::FieldChanged(Edit& source, void (TIntegerEditModel::*set)(const std::wstring&)) {
  // Blocks re-entry while ShowModel writes texts, and events that fire before Open.
  if (FUpdating || !FModel) return;
  (FModel.get()->*set)(source.Text());
  ShowModel(&source);
}

void TFormRegistryEditInteger::cbConstantChange() {
  if (FUpdating || !FModel) return;
  FModel->ChooseConstant(cbConstant.ItemIndex());
  ShowModel(nullptr);
}

// Writes the model's texts into every field but the one being typed in, whose caret must stay put.
void TFormRegistryEditInteger::ShowModel(const Edit* except) {
  // The flag is reset even when an exception is thrown; left set, it would make every field ignore
  // the user's typing.
  FUpdating = true;
  try {
    for (auto [edit, text] : {std::pair<Edit*, const std::wstring*>{&editDataDecimal, &FModel->DecimalText()},
                              {&editDataHex, &FModel->HexText()},
                              {&editDataBinary, &FModel->BinaryText()}})
      if (edit != except && edit->Text() != *text) edit->SetText(*text);
    if (cbConstant.ItemIndex() != FModel->SelectedConstant()) cbConstant.SetItemIndex(FModel->SelectedConstant());
    buttonOK.SetEnabled(FModel->OkEnabled());
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

namespace {

template <typename Number>
bool RunIntegerEditor(std::wstring* name, Number& number, const std::wstring& shownName, const TMeanings& meanings,
                      const TValueNameCheck& check = {}, const std::wstring& notice = {}) {
  TFormRegistryEditInteger form;
  // sizeof(Number) picks 4 or 8 bytes. A null name means an existing value, whose name cannot be
  // edited.
  form.Open(sizeof(Number), shownName, name != nullptr, number, meanings, notice);
  // Set after Open and before the dialog is shown.
  form.nameCheck = check;
  if (form.ShowModal() != IDOK) return false;
  // For a DWORD the model's number is a sign-extended int32_t, so the cast loses nothing.
  number = static_cast<Number>(form.Model().Number());
  if (name) *name = form.Model().Name();
  return true;
}

}  // namespace

bool EditDWordData(const std::wstring& name, int32_t& number, const TMeanings& meanings, const std::wstring& notice) {
  return RunIntegerEditor(nullptr, number, name, meanings, {}, notice);
}

bool EditQWordData(const std::wstring& name, int64_t& number, const TMeanings& meanings, const std::wstring& notice) {
  return RunIntegerEditor(nullptr, number, name, meanings, {}, notice);
}

// The name goes in as the suggested name and comes back as the name entered, but only on OK.
bool NewDWordData(std::wstring& name, int32_t& number, const TMeanings& meanings, const TValueNameCheck& check) {
  return RunIntegerEditor(&name, number, name, meanings, check);
}

bool NewQWordData(std::wstring& name, int64_t& number, const TMeanings& meanings, const TValueNameCheck& check) {
  return RunIntegerEditor(&name, number, name, meanings, check);
}
