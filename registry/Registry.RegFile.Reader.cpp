// Reads ".reg" files whole, and applies them through a TRegistryFileTarget only when every line
// could be read.
#include "registry/Registry.RegFile.Reader.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <unordered_map>

#include "platform/FileIO.h"
#include "platform/Parts.h"
#include "platform/Utf8.h"
#include "registry/Registry.RegFile.RegistryTarget.h"
#include "registry/Registry.h"
#include "registry/RegistryNames.h"

namespace {

constexpr std::wstring_view kVersion5Header = L"Windows Registry Editor Version 5.00";
constexpr std::wstring_view kRegedit4Header = L"REGEDIT4";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A NUL would end the text where a message box shows it, so it is shown as the escape.
std::wstring Quoted(std::wstring_view format, std::wstring_view text) {
  std::wstring message(format);
  message += L'"';
  for (const wchar_t c : text) {
    if (c == L'\0')
      message += L"\\0";
    else
      message += c;
  }
  message += L'"';
  return message;
}

// A line is quoted by its start only: a line of megabytes of hex data would make the message wider than the
// screen, with the line number and the reason out of sight.
constexpr size_t kQuotedLineLength = 80;

std::wstring QuotedLine(std::wstring_view format, std::wstring_view text) {
  if (text.size() <= kQuotedLineLength) return Quoted(format, text);
  size_t cut = kQuotedLineLength;
  if (IS_HIGH_SURROGATE(text[cut - 1])) --cut;  // no half of a character
  std::wstring message = Quoted(format, text.substr(0, cut));
  message.insert(message.size() - 1, L"...");
  return message;
}

// Blanks and control characters: what the tools pad whole lines with.
bool IsBlank(wchar_t c) {
  return c <= L' ';
}

// Blanks within a line: a control character there is no padding but damage, which must not be read as a blank.
bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t';
}

template <typename Padding>
std::wstring_view TrimWhere(std::wstring_view s, Padding padding) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && padding(s[begin])) ++begin;
  while (end > begin && padding(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Through lambdas, so that the test is inlined: ParseHex trims every byte of a file's hex data.
std::wstring_view Trim(std::wstring_view s) {
  return TrimWhere(s, [](wchar_t c) { return IsBlank(c); });
}

std::wstring_view TrimSpaces(std::wstring_view s) {
  return TrimWhere(s, [](wchar_t c) { return IsSpace(c); });
}

bool StartsWith(std::wstring_view s, std::wstring_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Splits at CR LF, LF or CR; a final line break makes no empty last line.
std::vector<std::wstring_view> SplitLines(std::wstring_view text) {
  std::vector<std::wstring_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (c != L'\r' && c != L'\n') {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    i += (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// A whole text (blanks around it aside) as an unsigned hexadecimal number up to maxValue.
bool ParseHex(std::wstring_view s, std::uint32_t maxValue, std::uint32_t& value) {
  s = TrimSpaces(s);
  if (s.empty()) return false;
  std::uint64_t v = 0;
  for (wchar_t c : s) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    v = v * 16 + static_cast<std::uint64_t>(digit);
    if (v > maxValue) return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

// Comma-separated hexadecimal bytes of one or two digits, blanks allowed before each; no text at all is zero
// bytes. One comma may end the list, as hand-edited and generated files often have it. A blank after a byte, or
// a third digit, is damage: the byte is no longer what was written.
bool ParseHexBytes(std::wstring_view text, std::vector<std::uint8_t>& bytes) {
  text = TrimSpaces(text);
  if (text.empty()) return true;
  if (text.back() == L',') {
    text.remove_suffix(1);
    if (TrimSpaces(text).empty()) return false;
  }
  bytes.reserve(text.size() / 3 + 1);
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    const size_t length = comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start;
    std::wstring_view item = text.substr(start, length);
    while (!item.empty() && IsSpace(item.front())) item.remove_prefix(1);
    std::uint32_t byte = 0;
    if (item.size() > 2 || !ParseHex(item, 0xFF, byte) || IsSpace(item.back())) return false;
    bytes.push_back(static_cast<std::uint8_t>(byte));
    if (comma == std::wstring_view::npos) return true;
    start = comma + 1;
  }
}

// Quoted names and string data escape a backslash, a double quote, a line feed (\n) and a
// carriage return (\r) with a backslash; any other backslash stands for itself.
std::wstring Unescape(std::wstring_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    wchar_t c = s[i];
    if (c == L'\\' && i + 1 < s.size()) {
      switch (s[i + 1]) {
        case L'\\':
        case L'"':
          c = s[++i];
          break;
        case L'n':
          c = L'\n';
          ++i;
          break;
        case L'r':
          c = L'\r';
          ++i;
          break;
        default:
          break;
      }
    }
    out.push_back(c);
  }
  return out;
}

// The index of the double quote that closes a quoted text opened at s[0], skipping escaped
// characters; npos when none does.
size_t ClosingQuote(std::wstring_view s) {
  size_t i = 1;
  while (i < s.size() && s[i] != L'"') i += (s[i] == L'\\' && i + 1 < s.size()) ? 2 : 1;
  return i < s.size() ? i : std::wstring_view::npos;
}

// What may follow the data of a line or a key line's closing bracket: nothing, or a comment.
bool IsNothingOrComment(std::wstring_view rest) {
  rest = TrimSpaces(rest);
  return rest.empty() || rest.front() == L';';
}

// String data that an 8-bit file holds in hex form is 8-bit text; the registry keeps UTF-16.
bool IsStringType(std::uint32_t rawType) {
  return rawType == REG_SZ || rawType == REG_EXPAND_SZ || rawType == REG_MULTI_SZ;
}

std::vector<std::uint8_t> WidenStringData(const std::vector<std::uint8_t>& bytes) {
  const std::wstring text =
      platform::Decode8BitText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
  return std::vector<std::uint8_t>(begin, begin + text.size() * sizeof(wchar_t));
}

// Root names as the tools write them: long or short, in any letter case.
TRootKey RootKeyFromAnyCaseName(std::wstring_view name) {
  return RootKeyFromName(FoldedRegistryName(name));
}

// A key path that names the root itself: empty or backslashes only, as in "[-HKEY_CURRENT_USER\]".
bool IsRootPath(std::wstring_view keyPath) {
  return keyPath.find_first_not_of(L'\\') == std::wstring_view::npos;
}

// The registry's own limits, known before anything is written. A longer path would be cut short by the
// registry, and the key created elsewhere than the file names.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyPathLength = 32766;

// What is wrong with a key path below its root by the registry's limits; nullptr when nothing is.
const wchar_t* KeyPathBeyondLimits(std::wstring_view keyPath) {
  const size_t begin = keyPath.find_first_not_of(L'\\');
  if (begin == std::wstring_view::npos) return nullptr;
  const size_t end = keyPath.find_last_not_of(L'\\') + 1;
  size_t depth = 0;
  for (size_t start = begin; start < end;) {
    size_t stop = keyPath.find(L'\\', start);
    if (stop == std::wstring_view::npos || stop > end) stop = end;
    if (stop - start > kMaxKeyNameLength) return L"A key name is longer than 255 characters";
    if (++depth > kMaxKeyDepth) return L"A key path is deeper than 512 levels";
    start = stop + 1;
  }
  if (end - begin > kMaxKeyPathLength) return L"A key path is longer than 32,766 characters";
  return nullptr;
}

// A name in quotes at one end only, or unquoted with a quote in it: a quote lost or added by damage.
bool IsHalfQuoted(std::wstring_view name) {
  const bool opens = !name.empty() && name.front() == L'"';
  const bool closes = name.size() >= 2 && name.back() == L'"';
  if (opens || closes) return opens != closes;
  return name.find(L'"') != std::wstring_view::npos;
}

// A data line's value name and data. A quoted name may hold escaped quotes and backslashes and
// "=" signs; any other line is split at its first "=". False when there is no "=", or when the name
// is quoted at one end only (halfQuoted).
bool SplitDataLine(std::wstring_view line, std::wstring& name, std::wstring_view& data, bool& halfQuoted) {
  halfQuoted = false;
  if (!line.empty() && line.front() == L'"') {
    const size_t close = ClosingQuote(line);
    if (close != std::wstring_view::npos) {
      const std::wstring_view rest = TrimSpaces(line.substr(close + 1));
      if (!rest.empty() && rest.front() == L'=') {
        name = Unescape(line.substr(1, close - 1));
        data = TrimSpaces(rest.substr(1));
        return true;
      }
    }
  }
  // An unquoted name, or a quoted one holding a bare double quote as older writers leave it.
  const size_t equals = line.find(L'=');
  if (equals == std::wstring_view::npos) return false;
  const std::wstring_view rawName = TrimSpaces(line.substr(0, equals));
  data = TrimSpaces(line.substr(equals + 1));
  if (IsHalfQuoted(rawName)) {
    halfQuoted = true;
    return false;
  }
  if (rawName == L"@") {
    name.clear();
  } else if (rawName.size() >= 2 && rawName.front() == L'"' && rawName.back() == L'"') {
    name = rawName.substr(1, rawName.size() - 2);
  } else {
    name = rawName;
  }
  return true;
}

// The text of quoted string data, which a comment may follow. False when the data is no quoted string: one
// whose quote closes before its end holds a double quote that no tool leaves unescaped, one whose last quote is
// escaped was cut short, and a NUL no tool writes into string data.
bool QuotedStringData(std::wstring_view data, std::wstring& text) {
  if (data.size() < 2 || data.front() != L'"') return false;
  const size_t close = ClosingQuote(data);
  if (close == std::wstring_view::npos || !IsNothingOrComment(data.substr(close + 1))) return false;
  const std::wstring_view inner = data.substr(1, close - 1);
  if (inner.find(L'\0') != std::wstring_view::npos) return false;
  text = Unescape(inner);
  return true;
}

std::wstring FileMessage(const std::wstring& fileName, std::wstring_view what) {
  std::wstring message = fileName.empty() ? std::wstring(L"The file") : Quoted(L"The file ", fileName);
  message += L' ';
  message += what;
  return message;
}

std::wstring LineLocation(int lineNumber, const std::wstring& fileName) {
  std::wstring location = L"Line " + std::to_wstring(lineNumber);
  if (!fileName.empty()) location += Quoted(L" of ", fileName);
  return location + L": ";
}

}  // namespace

RegistryReaderException::RegistryReaderException(std::wstring message)
    : std::runtime_error(""), FMessage(std::move(message)), FWhat(TRegistryPathHelper::ToUTF8(FMessage)) {}

void RegistryReaderException::Locate(int lineNumber, const std::wstring& fileName) {
  if (FLineNumber != 0 || lineNumber <= 0) return;
  FLineNumber = lineNumber;
  FMessage = LineLocation(lineNumber, fileName) + FMessage;
  FWhat = TRegistryPathHelper::ToUTF8(FMessage);
}

ERegistryReaderDataLineFormatUnknownException::ERegistryReaderDataLineFormatUnknownException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Unknown registry data line format: ", text)) {}

ERegistryReaderInvalidIntegerLineException::ERegistryReaderInvalidIntegerLineException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Invalid REG_DWORD data line: ", text)) {}

ERegisterReaderUnfinishedMultiLineDataAtFileEndException::ERegisterReaderUnfinishedMultiLineDataAtFileEndException(
    std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Pending data at end of file: ", text)) {}

ERegistryReaderCutOffLineException::ERegistryReaderCutOffLineException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Data line cut off at the end of the file: ", text)) {}

ERegistryReaderValueBeforeRegistryKeyEncounteredException::ERegistryReaderValueBeforeRegistryKeyEncounteredException(
    std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Value outside opened registry key encountered: ", text)) {}

ERegistryReaderInvalidDataLineException::ERegistryReaderInvalidDataLineException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Invalid registry file data line: ", text)) {}

ERegistryReaderRootKeyDeletionException::ERegistryReaderRootKeyDeletionException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Refusing to delete everything below a root key: ", text)) {}

ERegistryReaderUnknownRootKeyException::ERegistryReaderUnknownRootKeyException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Unknown registry root key in key line: ", text)) {}

ERegistryReaderNulInNameException::ERegistryReaderNulInNameException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"A key or value name holds a NUL character: ", text)) {}

ERegistryReaderNameTooLongException::ERegistryReaderNameTooLongException(std::wstring_view what, std::wstring_view text)
    : RegistryReaderException(QuotedLine(std::wstring(what) + L": ", text)) {}

ERegistryReaderInvalidHeaderLineException::ERegistryReaderInvalidHeaderLineException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Invalid registry file header line: ", text)) {}

ERegistryReaderEmptyKeyNameException::ERegistryReaderEmptyKeyNameException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"Empty key name in key line: ", text)) {}

ERegistryReaderRootKeyWithoutKeysException::ERegistryReaderRootKeyWithoutKeysException(std::wstring_view text)
    : RegistryReaderException(QuotedLine(L"No keys can be created or deleted under HKEY_PERFORMANCE_DATA: ", text)) {}

ERegistryReaderNotARegistryFileException::ERegistryReaderNotARegistryFileException(std::wstring message)
    : RegistryReaderException(std::move(message)) {}

ERegistryReaderKeysNotOpenedException::ERegistryReaderKeysNotOpenedException(std::wstring_view firstKey, size_t count)
    : RegistryReaderException(
          count == 1
              ? QuotedLine(L"Unable to open or create the registry key ", firstKey) + L"; its values were not imported"
              : QuotedLine(L"Unable to open or create " + std::to_wstring(count) + L" registry keys, the first ",
                           firstKey) +
                    L"; their values were not imported") {}

// One change a file asks for, kept until every line of the file was read.
struct TRegistryReader::TOperation {
  enum Kind : int { kOpenKey, kDeleteKey, kWriteString, kWriteDWord, kWriteRaw, kDeleteValue };
  Kind kind;
  int line;
  TRootKey root = 0;
  std::wstring name;  // the key path of key operations, the value name of value operations
  std::wstring text;
  std::uint32_t number = 0;  // a DWORD, or the raw type of hex data
  std::vector<std::uint8_t> bytes;
};

TRegistryReader::TRegistryReader()
    : FOwnTarget(std::make_unique<TRegistryEnhancedFileTarget>()), FTarget(*FOwnTarget) {}

TRegistryReader::TRegistryReader(TRegistryFileTarget& target) : FTarget(target) {}

TRegistryReader::~TRegistryReader() = default;

void TRegistryReader::DoKey(TRootKey root, const std::wstring& keyPath, bool deletion) {
  if (OnKey) OnKey(root, keyPath, deletion);
}

void TRegistryReader::DoValue(TRootKey root, const std::wstring& keyPath, bool always, const void* data,
                              const std::wstring& dataText, std::uint32_t rawType, const std::wstring& valueName) {
  if (OnValue) OnValue(root, keyPath, always, data, dataText, rawType, valueName);
}

bool TRegistryReader::LoadFromFile(const std::wstring& fileName) {
  std::string bytes;
  try {
    // Others may go on reading the file meanwhile, but not change it.
    bytes = platform::ReadWholeFile(fileName, FILE_SHARE_READ);
  } catch (const platform::FileException& error) {
    if (error.ErrorCode() == ERROR_FILE_NOT_FOUND || error.ErrorCode() == ERROR_PATH_NOT_FOUND) return false;
    // "Unable to open file" or "Unable to read file", the file's name and the system's reason.
    throw RegistryReaderException(platform::Utf8ToWide(error.what()));
  }
  FFileName = fileName;
  struct NameGuard {
    std::wstring& name;
    ~NameGuard() { name.clear(); }
  } nameGuard{FFileName};
  return Load(bytes);
}

bool TRegistryReader::LoadFromBytes(std::string_view bytes) {
  FFileName.clear();
  return Load(bytes);
}

bool TRegistryReader::Load(std::string_view bytes) {
  if (bytes.empty()) throw ERegistryReaderNotARegistryFileException(FileMessage(FFileName, L"is empty."));
  const std::wstring notRegistryFile =
      FileMessage(FFileName,
                  L"is not a registry file: it starts with neither \"Windows Registry Editor Version "
                  L"5.00\" nor \"REGEDIT4\".");
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // An odd last byte is no character and is left out.
    std::wstring text((bytes.size() - 2) / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * sizeof(wchar_t));
    if (StartsWith(text, kRegedit4Header))
      throw ERegistryReaderNotARegistryFileException(
          FileMessage(FFileName,
                      L"is a REGEDIT4 file saved as UTF-16 text. A REGEDIT4 file must be 8-bit text (UTF-8 or "
                      L"ANSI), and a UTF-16 file must start with \"Windows Registry Editor Version 5.00\"."));
    if (!StartsWith(text, kVersion5Header)) throw ERegistryReaderNotARegistryFileException(notRegistryFile);
    CheckHeaderLine(text, kVersion5Header);
    FEightBit = false;
    ParseLines(text);
    return true;
  }
  // Editors put a UTF-8 byte-order mark before the header of a file they saved.
  if (bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  // 8-bit text is UTF-8 where it is UTF-8; otherwise the ANSI code page, in which the older tools wrote it.
  const std::wstring text = platform::Decode8BitText(bytes);
  // A version-5 file saved as 8-bit text keeps its hex data in the UTF-16 form.
  if (StartsWith(text, kRegedit4Header))
    FEightBit = true;
  else if (StartsWith(text, kVersion5Header))
    FEightBit = false;
  else
    throw ERegistryReaderNotARegistryFileException(notRegistryFile);
  CheckHeaderLine(text, FEightBit ? kRegedit4Header : kVersion5Header);
  ParseLines(text);
  return true;
}

void TRegistryReader::CheckHeaderLine(std::wstring_view text, std::wstring_view header) const {
  // More text may follow the header after a blank; a character glued to it, or a control character, is damage.
  const std::wstring_view line = text.substr(0, text.find_first_of(L"\r\n"));
  const std::wstring_view rest = line.substr(header.size());
  if (rest.empty() || (IsSpace(rest.front()) &&
                       std::none_of(rest.begin(), rest.end(), [](wchar_t c) { return IsBlank(c) && !IsSpace(c); })))
    return;
  ERegistryReaderInvalidHeaderLineException error(line);
  error.Locate(1, FFileName);
  throw error;
}

TRegistryReader::TOperation& TRegistryReader::AddOperation(int kind) {
  FOperations.push_back(TOperation{static_cast<TOperation::Kind>(kind), FItemLine});
  return FOperations.back();
}

void TRegistryReader::ParseLines(std::wstring_view text) {
  const std::vector<std::wstring_view> lines = SplitLines(text);
  FSeenKey = false;
  FPending.clear();
  FPendingLine = 0;
  FPendingDamaged = false;
  FCurrentRootKey = 0;
  FCurrentKeyPath.clear();
  FOperations.clear();
  struct OperationsGuard {
    std::vector<TOperation>& operations;
    ~OperationsGuard() { operations = {}; }
  } operationsGuard{FOperations};

  // Every line is read before anything is written, so a file with an error changes nothing.
  const int last = static_cast<int>(lines.size()) - 1;
  // Every tool ends a file's lines with a line break: a last line without one may have been cut short.
  const bool lastLineCut = !text.empty() && text.back() != L'\r' && text.back() != L'\n';
  try {
    for (int i = 1; i <= last; ++i) {
      if (OnProgress) OnProgress(i, last);
      ParseLine(lines[static_cast<size_t>(i)], i + 1, lastLineCut && i == last);
    }
    if (!FPending.empty()) {
      FItemLine = FPendingLine;
      throw ERegisterReaderUnfinishedMultiLineDataAtFileEndException(FPending);
    }
  } catch (RegistryReaderException& error) {
    error.Locate(FItemLine, FFileName);
    throw;
  }
  if (FWriteToRegistry) Apply();
}

void TRegistryReader::ParseLine(std::wstring_view rawLine, int lineNumber, bool cut) {
  const std::wstring_view line = Trim(rawLine);
  FItemLine = lineNumber;
  if (line.empty()) return;
  if (line.front() == L'[' && line.find(L']') != std::wstring_view::npos) {
    // A key line cannot continue data: the data that was still pending is unfinished.
    if (!FPending.empty()) {
      FItemLine = FPendingLine;
      throw ERegistryReaderInvalidDataLineException(FPending);
    }
    ParseKeyLine(line);
    return;
  }
  // Comments, in both forms that tools write.
  if (line.front() == L';' || StartsWith(line, L"//")) return;
  if (FPending.empty()) FPendingLine = lineNumber;
  FItemLine = FPendingLine;
  if (!FSeenKey) throw ERegistryReaderValueBeforeRegistryKeyEncounteredException(line);
  // A control character at an end of the line is no padding there: in numbers it stands for a lost digit.
  if (TrimSpaces(rawLine).size() != line.size()) FPendingDamaged = true;
  if (line.back() == L'\\') {
    FPending.append(line.substr(0, line.size() - 1));
    return;
  }
  // The file ends inside the value: a comma asks for more bytes, which went on beyond the file's end. A last line
  // of continued data that ends on whole bytes completes its value; one cut inside a byte, or too short for its
  // type, the data line finds cut off.
  if (cut && line.back() == L',') {
    FPending.append(line);
    throw ERegisterReaderUnfinishedMultiLineDataAtFileEndException(FPending);
  }
  FPending.append(line);
  ParseDataLine(FPending, FPendingDamaged, cut);
  FPending.clear();
  FPendingDamaged = false;
}

void TRegistryReader::ParseKeyLine(std::wstring_view line) {
  // The key ends at the last closing bracket, as key names may hold brackets and semicolons;
  // only a comment may follow it.
  const size_t close = line.rfind(L']');
  if (!IsNothingOrComment(line.substr(close + 1))) throw ERegistryReaderInvalidDataLineException(line);
  std::wstring_view inner = line.substr(1, close - 1);
  const bool deletion = !inner.empty() && inner.front() == L'-';
  if (deletion) inner.remove_prefix(1);
  if (inner.find(L'\0') != std::wstring_view::npos) throw ERegistryReaderNulInNameException(line);
  const size_t slash = inner.find(L'\\');
  const TRootKey root = RootKeyFromAnyCaseName(inner.substr(0, slash));
  const std::wstring_view keyPath = slash == std::wstring_view::npos ? std::wstring_view() : inner.substr(slash);
  // Wiping a whole root is never what an import means.
  if (deletion && IsRootPath(keyPath)) throw ERegistryReaderRootKeyDeletionException(line);
  if (root == 0) throw ERegistryReaderUnknownRootKeyException(line);
  if (root == kHkeyPerformanceData) throw ERegistryReaderRootKeyWithoutKeysException(line);
  if (keyPath.find(L"\\\\") != std::wstring_view::npos) throw ERegistryReaderEmptyKeyNameException(line);
  if (const wchar_t* beyond = KeyPathBeyondLimits(keyPath)) throw ERegistryReaderNameTooLongException(beyond, line);
  FCurrentRootKey = root;
  FCurrentKeyPath = keyPath;
  FSeenKey = true;
  DoKey(FCurrentRootKey, FCurrentKeyPath, deletion);
  if (!FWriteToRegistry) return;
  TOperation& operation = AddOperation(deletion ? TOperation::kDeleteKey : TOperation::kOpenKey);
  operation.root = FCurrentRootKey;
  operation.name = FCurrentKeyPath;
}

void TRegistryReader::ParseDataLine(const std::wstring& line, bool damaged, bool cut) {
  std::wstring name;
  std::wstring_view data;
  bool halfQuoted = false;
  if (!SplitDataLine(line, name, data, halfQuoted)) {
    if (halfQuoted) throw ERegistryReaderInvalidDataLineException(line);
    throw ERegistryReaderDataLineFormatUnknownException(line);
  }
  // The registry would cut the name at the NUL and write another value than the line names.
  if (name.find(L'\0') != std::wstring::npos) throw ERegistryReaderNulInNameException(line);
  if (name.size() > kMaxValueNameLength)
    throw ERegistryReaderNameTooLongException(L"A value name is longer than 16,383 characters", line);

  std::wstring text;
  if (QuotedStringData(data, text)) {
    ReportValue(&text, text, REG_SZ, name);
    if (!FWriteToRegistry) return;
    TOperation& operation = AddOperation(TOperation::kWriteString);
    operation.name = std::move(name);
    operation.text = std::move(text);
    return;
  }
  // Data in any other form may be followed by a comment, which a cut line had reached.
  if (data.find(L';') != std::wstring_view::npos) cut = false;
  data = TrimSpaces(data.substr(0, data.find(L';')));
  if (!data.empty() && data.front() == L'-') {
    text = data;
    ReportValue(&text, text, REG_NONE, name);
    if (FWriteToRegistry) AddOperation(TOperation::kDeleteValue).name = std::move(name);
    return;
  }
  if (StartsWith(data, L"hex(") || StartsWith(data, L"hex:")) {
    if (damaged) throw ERegistryReaderInvalidDataLineException(line);
    std::uint32_t rawType = REG_BINARY;
    const size_t colon = data.find(L':');
    if (data[3] == L'(') {
      // hex(N): with N the raw type in hexadecimal.
      const size_t close = data.find(L')', 4);
      if (close == std::wstring_view::npos || close + 1 != colon ||
          !ParseHex(data.substr(4, close - 4), 0xFFFFFFFF, rawType))
        throw ERegistryReaderInvalidDataLineException(line);
    }
    std::vector<std::uint8_t> bytes;
    if (!ParseHexBytes(data.substr(colon + 1), bytes)) throw ERegistryReaderInvalidDataLineException(line);
    // Every tool writes two digits a byte: a last byte of one was cut in two.
    const size_t lastComma = data.rfind(L',');
    const std::wstring_view lastByte = data.substr(lastComma == std::wstring_view::npos ? colon + 1 : lastComma + 1);
    if (cut && !bytes.empty() && TrimSpaces(lastByte).size() < 2) throw ERegistryReaderCutOffLineException(line);
    // Nor does any tool write a QWORD of fewer than eight bytes, or UTF-16 text of an odd number of bytes (8-bit
    // files hold their text one byte a character): bytes of them went with the cut.
    if (cut && ((rawType == REG_QWORD && bytes.size() < sizeof(std::uint64_t)) ||
                (!FEightBit && IsStringType(rawType) && bytes.size() % sizeof(wchar_t) != 0)))
      throw ERegistryReaderCutOffLineException(line);
    if (FEightBit && IsStringType(rawType)) bytes = WidenStringData(bytes);
    ReportValue(&bytes, std::wstring(data), rawType, name);
    if (!FWriteToRegistry) return;
    TOperation& operation = AddOperation(TOperation::kWriteRaw);
    operation.name = std::move(name);
    operation.number = rawType;
    operation.bytes = std::move(bytes);
    return;
  }
  if (StartsWith(data, L"dword:")) {
    std::uint32_t value = 0;
    // Every tool writes eight digits: more are no DWORD, whatever their value (reg import refuses them too).
    const size_t digits = TrimSpaces(data.substr(6)).size();
    if (damaged || digits > 8 || !ParseHex(data.substr(6), 0xFFFFFFFF, value))
      throw ERegistryReaderInvalidIntegerLineException(line);
    if (cut && digits < 8) throw ERegistryReaderCutOffLineException(line);
    ReportValue(&value, std::wstring(data), REG_DWORD, name);
    if (!FWriteToRegistry) return;
    TOperation& operation = AddOperation(TOperation::kWriteDWord);
    operation.name = std::move(name);
    operation.number = value;
    return;
  }
  // Data no rule reads would otherwise be dropped while the import reports success.
  throw ERegistryReaderInvalidDataLineException(line);
}

void TRegistryReader::ReportValue(const void* data, std::wstring dataText, std::uint32_t rawType,
                                  const std::wstring& name) {
  // Only "dword:" data carries a number; hex(4) data stays as it was written.
  if (!FKeepDWordText && rawType == REG_DWORD && StartsWith(dataText, L"dword:"))
    dataText = std::to_wstring(static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(data)));
  DoValue(FCurrentRootKey, FCurrentKeyPath, true, data, dataText, rawType, name);
}

namespace {

// A file is applied on several threads only when it is large enough to pay for them.
constexpr size_t kParallelMinimumOperations = 4096;
constexpr unsigned kMostApplyThreads = 3;
constexpr size_t kNoParent = SIZE_MAX;

// Key paths as the registry compares them: folded, and with the backslashes at their ends left out (a key line
// holds no two backslashes in a row).
std::wstring FoldedKeyPath(std::wstring_view keyPath) {
  return FoldedRegistryName(ExcludeLeadingAndTrailingBackslash(keyPath));
}

// Whether a (folded) key path lies where the registry links keys to others of the same root, so that two names
// in a file may stand for one key: the control sets, the classes of the 32-bit view, and every user's classes.
bool MayBeLinked(TRootKey root, std::wstring_view folded) {
  const auto below = [&](std::wstring_view key) {
    return folded.substr(0, key.size()) == key && (folded.size() == key.size() || folded[key.size()] == L'\\');
  };
  if (root == kHkeyUsers) return true;
  return (root == kHkeyLocalMachine && below(L"SYSTEM")) || below(L"SOFTWARE\\WOW6432NODE\\CLASSES") ||
         below(L"SOFTWARE\\CLASSES\\WOW6432NODE");
}

// What became of a key of a file applied on several threads.
enum TKeyOutcome : std::uint8_t {
  koNotTried,
  koOpened,
  koNotOpened,
  koLinked,       // opened, but a link on the way led to another key than its name: left to the run in file order
  koLeft,         // opened after a key that did not prove its own, and left to the run in file order
  koMade = 0x80,  // with koLinked or koLeft: the opening made the key, which stays empty when that run does not come
};

// The registry's name (folded) of the root below which an open key lies, taken from the key's own name by leaving
// out its (folded) path; empty when the name does not end in the path, as when a link on the way led elsewhere, or
// when there is no name.
std::wstring RootObjectName(std::wstring objectName, const std::wstring& foldedPath) {
  if (objectName.empty()) return {};
  objectName = FoldedRegistryName(objectName);
  if (foldedPath.empty()) return objectName;
  if (objectName.size() <= foldedPath.size() + 1) return {};
  const size_t path = objectName.size() - foldedPath.size();
  if (objectName[path - 1] != L'\\' || objectName.compare(path, foldedPath.size(), foldedPath) != 0) return {};
  objectName.resize(path - 1);
  return objectName;
}

std::wstring Number(size_t number) {
  return std::to_wstring(number);
}

}  // namespace

// What applying the operations came to.
struct TRegistryReader::TApplied {
  size_t keysNotOpened = 0;
  std::wstring firstKeyNotOpened;
  int firstLineNotOpened = 0;
  // The writes that failed, each with its line (one at most for a run of one thread).
  struct TFailure {
    int line;
    std::exception_ptr error;
  };
  std::vector<TFailure> failures;
  int lastLine = 0;  // of the last operation applied
};

void TRegistryReader::Apply() {
  TApplied applied;
  std::vector<size_t> parents;
  if (const std::vector<size_t> keys = ParallelKeys(parents); !keys.empty()) {
    // Raises the failures of its threads itself.
    ApplyInParallel(keys, parents, applied);
  } else {
    ApplyRange(FTarget, 0, FOperations.size(), applied, false);
  }
  // A run in file order ends at its failure: nothing after it was applied.
  if (!applied.failures.empty()) std::rethrow_exception(applied.failures.front().error);
  if (applied.keysNotOpened > 0) {
    ERegistryReaderKeysNotOpenedException error(applied.firstKeyNotOpened, applied.keysNotOpened);
    error.Locate(applied.firstLineNotOpened, FFileName);
    throw error;
  }
}

std::vector<size_t> TRegistryReader::ParallelKeys(std::vector<size_t>& parents) const {
  // Threads of their own keep the registry busy while each waits for its answers, but the order in which the
  // keys are written then is no longer the file's. So only a file whose keys commute is split: one that deletes
  // nothing and names each key once, all below one root other than HKEY_CLASSES_ROOT (which shows the keys of two
  // other roots), none where the system links keys to others, and none reached through a link that a user made,
  // which shows only as the keys are opened (ApplyInParallel).
  const unsigned threads = std::min(kMostApplyThreads, std::thread::hardware_concurrency());
  if (threads < 2 || FOperations.size() < kParallelMinimumOperations ||
      FOperations.front().kind != TOperation::kOpenKey)
    return {};
  const TRootKey root = FOperations.front().root;
  if (root == kHkeyClassesRoot) return {};
  std::vector<size_t> keys;
  std::unordered_map<std::wstring, size_t> names;
  for (size_t at = 0; at < FOperations.size(); ++at) {
    const TOperation& operation = FOperations[at];
    if (operation.kind == TOperation::kDeleteKey || operation.kind == TOperation::kDeleteValue) return {};
    if (operation.kind != TOperation::kOpenKey) continue;
    if (operation.root != root) return {};
    std::wstring folded = FoldedKeyPath(operation.name);
    if (MayBeLinked(root, folded)) return {};
    const size_t slash = folded.rfind(L'\\');
    const auto parent = names.find(slash == std::wstring::npos ? std::wstring() : folded.substr(0, slash));
    parents.push_back(parent == names.end() || folded.empty() ? kNoParent : parent->second);
    if (!names.emplace(std::move(folded), keys.size()).second) return {};
    keys.push_back(at);
  }
  return keys;
}

void TRegistryReader::ApplyInParallel(const std::vector<size_t>& keys, const std::vector<size_t>& parents,
                                      TApplied& applied) {
  // The threads take the keys one after the other in file order, each key whole. Their values are written side by
  // side only into keys that are each the one their own name names: the registry's name of every key is the same
  // root's followed by the key's path, so no two are one key and the order of their writes cannot matter. A key
  // is written only once every key before it has proved to be so: the first that does not (a link on the way
  // led elsewhere, made before the import or while it runs; or it did not open, perhaps as a link led nowhere yet)
  // ends the threads' part, and it and every key after it are applied in file order, on one thread, once the keys
  // before it are written. After a failed write no key is taken any more; the keys taken already are written
  // whole, and the message says what was written after the failure.
  const size_t count = keys.size();
  const auto keyEnd = [&](size_t key) { return key + 1 < count ? keys[key + 1] : FOperations.size(); };
  // The first key, here, names the root that the others must share.
  std::wstring rootName;
  {
    const bool open = OpenKeyAt(FTarget, keys[0], applied);
    if (open) rootName = RootObjectName(FTarget.OpenKeyObjectName(), FoldedKeyPath(FOperations[keys[0]].name));
    if (rootName.empty()) {
      ApplyRange(FTarget, keys[0] + 1, FOperations.size(), applied, open);
      return;
    }
    ApplyRange(FTarget, keys[0] + 1, keyEnd(0), applied, true);
    if (!applied.failures.empty()) return;
  }
  std::atomic<size_t> next{1};
  std::atomic<bool> stop{false};
  // What became of each key; how many keys from the first have proved to be their own, which a key waits for;
  // and the first that did not.
  std::unique_ptr<std::atomic<std::uint8_t>[]> outcome(new std::atomic<std::uint8_t>[count]);
  for (size_t key = 0; key < count; ++key) outcome[key] = key == 0 ? koOpened : koNotTried;
  std::atomic<size_t> proved{1};
  std::atomic<size_t> firstUnproved{count};
  const auto unproved = [&](size_t key) {
    size_t first = firstUnproved.load();
    while (key < first && !firstUnproved.compare_exchange_weak(first, key)) {
    }
    stop = true;
  };
  const unsigned threadCount = std::min<unsigned>(kMostApplyThreads, std::thread::hardware_concurrency());
  std::vector<TApplied> parts(threadCount);
  const auto run = [&](TRegistryFileTarget& target, TApplied& done) {
    size_t key = 0;
    try {
      while (!stop.load()) {
        key = next.fetch_add(1);
        if (key >= count) return;
        const bool open = OpenKeyAt(target, keys[key], done);
        // A key made now below a key of the file is its own once that key has proved to be (which it has before
        // this one is written): no link lies on its way. Any other asks the registry.
        const bool own = open && ((parents[key] != kNoParent && target.OpenKeyCreated()) ||
                                  RootObjectName(target.OpenKeyObjectName(),
                                                 FoldedKeyPath(FOperations[keys[key]].name)) == rootName);
        if (!own) {
          outcome[key] = !open ? koNotOpened : target.OpenKeyCreated() ? koLinked | koMade : koLinked;
          if (open) target.CloseKey();
          unproved(key);
          return;
        }
        outcome[key] = koOpened;
        // Whoever proves the last key of a run of proved ones moves the count on.
        for (size_t first = proved.load(); first < count && outcome[first].load() == koOpened;)
          if (proved.compare_exchange_weak(first, first + 1)) ++first;
        while (proved.load() < key) {
          if (firstUnproved.load() < key) {
            // Left to the run in file order, as is every key after the one that did not prove its own.
            outcome[key] = target.OpenKeyCreated() ? koLeft | koMade : koLeft;
            target.CloseKey();
            return;
          }
          std::this_thread::yield();
        }
        ApplyRange(target, keys[key] + 1, keyEnd(key), done, true, &stop);
        if (!done.failures.empty()) return;
      }
    } catch (...) {
      done.failures.push_back({done.lastLine, std::current_exception()});
      unproved(key);
    }
  };
  std::vector<std::unique_ptr<TRegistryFileTarget>> targets;
  while (targets.size() + 1 < threadCount)
    if (std::unique_ptr<TRegistryFileTarget> target = FTarget.NewSibling())
      targets.push_back(std::move(target));
    else
      break;
  platform::RunInParts(static_cast<unsigned>(targets.size()) + 1,
                       [&](unsigned part) { run(part == 0 ? FTarget : *targets[part - 1], parts[part]); });
  for (TApplied& part : parts) {
    if (part.keysNotOpened > 0 &&
        (applied.keysNotOpened == 0 || part.firstLineNotOpened < applied.firstLineNotOpened)) {
      applied.firstKeyNotOpened = part.firstKeyNotOpened;
      applied.firstLineNotOpened = part.firstLineNotOpened;
    }
    applied.keysNotOpened += part.keysNotOpened;
    applied.lastLine = std::max(applied.lastLine, part.lastLine);
    for (TApplied::TFailure& failure : part.failures) applied.failures.push_back(std::move(failure));
  }
  std::vector<std::uint8_t> outcomes(count);
  for (size_t key = 0; key < count; ++key) outcomes[key] = outcome[key];
  if (applied.failures.empty()) {
    const size_t first = firstUnproved.load();
    if (first == count) return;
    // The rest in file order, from the key that did not prove its own; a key that did not open is tried again
    // there, and counted there.
    for (size_t key = first; key < count; ++key)
      if (outcomes[key] == koNotOpened) --applied.keysNotOpened;
    ApplyRange(FTarget, keys[first], FOperations.size(), applied, false);
    return;
  }
  std::sort(applied.failures.begin(), applied.failures.end(),
            [](const TApplied::TFailure& a, const TApplied::TFailure& b) { return a.line < b.line; });
  // Only when nothing after the failure was written is it all there is to say, as after a run in file order.
  const size_t failedKey = KeyOfLine(keys, applied.failures.front().line);
  if (applied.failures.size() == 1 &&
      (failedKey + 1 == count || (outcomes[failedKey + 1] != koOpened && outcomes[failedKey + 1] != koNotOpened)) &&
      std::none_of(outcomes.begin(), outcomes.end(), [](std::uint8_t o) { return o & koMade; }))
    std::rethrow_exception(applied.failures.front().error);
  throw FailedWritesException(applied, keys, outcomes);
}

size_t TRegistryReader::KeyOfLine(const std::vector<size_t>& keys, int line) const {
  const auto after =
      std::upper_bound(keys.begin(), keys.end(), line, [this](int l, size_t at) { return l < FOperations[at].line; });
  return after == keys.begin() ? 0 : static_cast<size_t>(after - keys.begin()) - 1;
}

ERegistryException TRegistryReader::FailedWritesException(const TApplied& applied, const std::vector<size_t>& keys,
                                                          const std::vector<std::uint8_t>& outcome) const {
  // The first failure as a run in file order reports it, then what was and was not written after it all the
  // same; each part a sentence of its own.
  std::wstring message;
  LONG code = 0;
  const auto add = [&](std::wstring sentence) {
    if (!message.empty()) message += L' ';
    if (!sentence.empty() && sentence.back() != L'.') sentence += L'.';
    message += sentence;
  };
  const auto lastLineOfKey = [&](size_t key) {
    return FOperations[(key + 1 < keys.size() ? keys[key + 1] : FOperations.size()) - 1].line;
  };
  for (const TApplied::TFailure& failure : applied.failures) {
    try {
      std::rethrow_exception(failure.error);
    } catch (const ERegistryException& error) {
      const bool first = message.empty();
      if (first) code = error.Code();
      add(error.Message());
      const size_t key = KeyOfLine(keys, failure.line);
      if (lastLineOfKey(key) > failure.line)
        add(L"The rest of its key, to line " + Number(lastLineOfKey(key)) + L", was not written");
      if (!first) continue;
      // The keys after it that other threads had opened already: a run in file order, written whole but for
      // those that could not be opened and those whose own writes failed; after them, keys that were opened but
      // left to a run in file order that does not come, some made by their opening.
      size_t last = key;
      size_t notOpened = 0;
      while (last + 1 < keys.size() && (outcome[last + 1] == koOpened || outcome[last + 1] == koNotOpened))
        notOpened += outcome[++last] == koNotOpened ? 1 : 0;
      const size_t made = static_cast<size_t>(std::count_if(outcome.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                                                            outcome.end(), [](std::uint8_t o) { return o & koMade; }));
      const std::wstring madeEmpty = made == 0   ? L""
                                     : made == 1 ? L", but for 1 key that was made, empty"
                                                 : L", but for " + Number(made) + L" keys that were made, empty";
      if (last == key) {
        if (made > 0) add(L"Nothing after it was written" + madeEmpty);
        continue;
      }
      size_t failed = 0;
      for (const TApplied::TFailure& other : applied.failures) {
        const size_t otherKey = KeyOfLine(keys, other.line);
        if (otherKey > key && otherKey <= last) ++failed;
      }
      const size_t after = last - key;
      const size_t written = after - notOpened - failed;
      const std::wstring range =
          L"from line " + Number(FOperations[keys[key + 1]].line) + L" to line " + Number(lastLineOfKey(last));
      std::wstring sentence;
      if (written == after) {
        sentence = after == 1 ? L"The key after it, " + range + L", was written all the same"
                              : L"The " + Number(after) + L" keys after it, " + range + L", were written all the same";
      } else {
        sentence = L"Of the " + (after == 1 ? std::wstring(L"key") : Number(after) + L" keys") + L" after it, " +
                   range + L", " + Number(written) + (written == 1 ? L" was" : L" were") + L" written all the same";
        if (notOpened > 0) sentence += L", " + Number(notOpened) + L" could not be opened";
        if (failed > 0) sentence += L", " + Number(failed) + L" ended at a failed write";
      }
      add(sentence + L"; nothing after line " + Number(lastLineOfKey(last)) + L" was written" + madeEmpty);
    } catch (...) {
      if (message.empty()) throw;
    }
  }
  if (applied.keysNotOpened > 0) {
    ERegistryReaderKeysNotOpenedException notOpened(applied.firstKeyNotOpened, applied.keysNotOpened);
    notOpened.Locate(applied.firstLineNotOpened, FFileName);
    add(notOpened.Message());
  }
  return ERegistryException(message, code);
}

bool TRegistryReader::OpenKeyAt(TRegistryFileTarget& target, size_t at, TApplied& applied) const {
  const TOperation& operation = FOperations[at];
  applied.lastLine = operation.line;
  const bool open = target.OpenKey(operation.root, operation.name);
  if (!open && applied.keysNotOpened++ == 0) {
    applied.firstKeyNotOpened = RootKeyToLongName(operation.root) + operation.name;
    applied.firstLineNotOpened = operation.line;
  }
  return open;
}

void TRegistryReader::ApplyRange(TRegistryFileTarget& target, size_t begin, size_t end, TApplied& applied, bool keyOpen,
                                 std::atomic<bool>* failed) const {
  struct KeyCloser {
    TRegistryFileTarget& target;
    bool open;
    void Close() {
      if (!open) return;
      open = false;
      target.CloseKey();
    }
    ~KeyCloser() { Close(); }
  } key{target, keyOpen};
  for (size_t i = begin; i < end; ++i) {
    const TOperation& operation = FOperations[i];
    switch (operation.kind) {
      case TOperation::kOpenKey:
        key.Close();
        key.open = OpenKeyAt(target, i, applied);
        continue;
      case TOperation::kDeleteKey:
        key.Close();
        break;
      default:
        // The values under a key that could not be opened or was deleted are skipped.
        if (!key.open) continue;
        break;
    }
    applied.lastLine = operation.line;
    try {
      switch (operation.kind) {
        case TOperation::kDeleteKey:
          target.DeleteKey(operation.root, operation.name);
          break;
        case TOperation::kWriteString:
          target.WriteString(operation.name, operation.text);
          break;
        case TOperation::kWriteDWord:
          target.WriteDWord(operation.name, operation.number);
          break;
        case TOperation::kWriteRaw:
          target.WriteRaw(operation.name, operation.bytes, operation.number);
          break;
        default:
          target.DeleteValue(operation.name);
          break;
      }
    } catch (const ERegistryException& error) {
      applied.failures.push_back(
          {operation.line, std::make_exception_ptr(ERegistryException(
                               LineLocation(operation.line, FFileName) + error.Message(), error.Code()))});
      if (failed) *failed = true;  // the other threads open no more keys
      return;
    }
  }
}
