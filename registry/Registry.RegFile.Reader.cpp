// Reads ".reg" files and applies them line by line through a TRegistryFileTarget.
#include "registry/Registry.RegFile.Reader.h"

#include <windows.h>

#include <climits>
#include <cstring>

#include "platform/FileIO.h"
#include "registry/Registry.RegFile.RegistryTarget.h"

namespace {

constexpr std::wstring_view kVersion5Header = L"Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit4Header = "REGEDIT4";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::wstring Quoted(std::wstring_view format, std::wstring_view text) {
  std::wstring message(format);
  message += L'"';
  message += text;
  message += L'"';
  return message;
}

// Blanks and control characters: what the tools pad lines with.
bool IsBlank(wchar_t c) {
  return c <= L' ';
}

std::wstring_view Trim(std::wstring_view s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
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
  s = Trim(s);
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

// Comma-separated hexadecimal bytes; no text at all is zero bytes.
bool ParseHexBytes(std::wstring_view text, std::vector<std::uint8_t>& bytes) {
  text = Trim(text);
  if (text.empty()) return true;
  bytes.reserve(text.size() / 3 + 1);
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    const size_t length = comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start;
    std::uint32_t byte = 0;
    if (!ParseHex(text.substr(start, length), 0xFF, byte)) return false;
    bytes.push_back(static_cast<std::uint8_t>(byte));
    if (comma == std::wstring_view::npos) return true;
    start = comma + 1;
  }
}

// Quoted names and string data escape a backslash and a double quote with a backslash; any
// other backslash stands for itself.
std::wstring Unescape(std::wstring_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'\\' && i + 1 < s.size() && (s[i + 1] == L'\\' || s[i + 1] == L'"')) ++i;
    out.push_back(s[i]);
  }
  return out;
}

bool DecodeMultiByte(UINT codePage, DWORD flags, std::string_view bytes, std::wstring& text) {
  text.clear();
  if (bytes.empty()) return true;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
  if (length <= 0) return false;
  text.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(codePage, flags, bytes.data(), size, text.data(), length) == length;
}

// 8-bit text is UTF-8 when it is valid UTF-8; otherwise it is text of the ANSI code page, in
// which the older tools wrote these files.
std::wstring Decode8Bit(std::string_view bytes) {
  std::wstring text;
  if (!DecodeMultiByte(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, text)) DecodeMultiByte(CP_ACP, 0, bytes, text);
  return text;
}

// String data that an 8-bit file holds in hex form is 8-bit text; the registry keeps UTF-16.
bool IsStringType(std::uint32_t rawType) {
  return rawType == REG_SZ || rawType == REG_EXPAND_SZ || rawType == REG_MULTI_SZ;
}

std::vector<std::uint8_t> WidenStringData(const std::vector<std::uint8_t>& bytes) {
  const std::wstring text = Decode8Bit(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
  return std::vector<std::uint8_t>(begin, begin + text.size() * sizeof(wchar_t));
}

// A key line that would delete everything below a root: "[-HKEY_CURRENT_USER]",
// "[-HKEY_CURRENT_USER\]" and the like.
bool IsRootDeletion(std::wstring_view line) {
  if (line.size() < 3 || line.front() != L'[' || line.back() != L']' || line[1] != L'-') return false;
  const std::wstring_view inner = line.substr(2, line.size() - 3);
  const size_t slash = inner.find(L'\\');
  return slash == std::wstring_view::npos || inner.find_first_not_of(L'\\', slash) == std::wstring_view::npos;
}

// A data line's value name and data. A quoted name may hold escaped quotes and backslashes and
// "=" signs; any other line is split at its first "=". False when there is no "=".
bool SplitDataLine(std::wstring_view line, std::wstring& name, std::wstring_view& data) {
  if (!line.empty() && line.front() == L'"') {
    size_t i = 1;
    while (i < line.size() && line[i] != L'"') i += (line[i] == L'\\' && i + 1 < line.size()) ? 2 : 1;
    if (i < line.size()) {
      const std::wstring_view rest = Trim(line.substr(i + 1));
      if (!rest.empty() && rest.front() == L'=') {
        name = Unescape(line.substr(1, i - 1));
        data = Trim(rest.substr(1));
        return true;
      }
    }
  }
  // An unquoted name, or a quoted one holding a bare double quote as older writers leave it.
  const size_t equals = line.find(L'=');
  if (equals == std::wstring_view::npos) return false;
  const std::wstring_view rawName = Trim(line.substr(0, equals));
  data = Trim(line.substr(equals + 1));
  if (rawName == L"@") {
    name.clear();
  } else if (rawName.size() >= 2 && rawName.front() == L'"' && rawName.back() == L'"') {
    name = rawName.substr(1, rawName.size() - 2);
  } else {
    name = rawName;
  }
  return true;
}

}  // namespace

RegistryReaderException::RegistryReaderException(std::wstring message)
    : std::runtime_error(TRegistryPathHelper::ToUTF8(message)), FMessage(std::move(message)) {}

ERegistryReaderDataLineFormatUnknownException::ERegistryReaderDataLineFormatUnknownException(std::wstring_view text)
    : RegistryReaderException(Quoted(L"Unknown registry data line format: ", text)) {}

ERegistryReaderInvalidIntegerLineException::ERegistryReaderInvalidIntegerLineException(std::wstring_view text)
    : RegistryReaderException(Quoted(L"Invalid REG_DWORD data line: ", text)) {}

ERegisterReaderUnfinishedMultiLineDataAtFileEndException::ERegisterReaderUnfinishedMultiLineDataAtFileEndException(
    std::wstring_view text)
    : RegistryReaderException(Quoted(L"Pending data at end of file: ", text)) {}

ERegistryReaderValueBeforeRegistryKeyEncounteredException::ERegistryReaderValueBeforeRegistryKeyEncounteredException(
    std::wstring_view text)
    : RegistryReaderException(Quoted(L"Value outside opened registry key encountered: ", text)) {}

ERegistryReaderInvalidDataLineException::ERegistryReaderInvalidDataLineException(std::wstring_view text)
    : RegistryReaderException(Quoted(L"Invalid registry file data line: ", text)) {}

ERegistryReaderRootKeyDeletionException::ERegistryReaderRootKeyDeletionException(std::wstring_view text)
    : RegistryReaderException(Quoted(L"Refusing to delete everything below a root key: ", text)) {}

ERegistryReaderKeysNotOpenedException::ERegistryReaderKeysNotOpenedException(std::wstring_view firstKey, size_t count)
    : RegistryReaderException(
          count == 1
              ? Quoted(L"Unable to open or create the registry key ", firstKey) + L"; its values were not imported"
              : Quoted(L"Unable to open or create " + std::to_wstring(count) + L" registry keys, the first ",
                       firstKey) +
                    L"; their values were not imported") {}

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

namespace {

struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

[[noreturn]] void RaiseFileError(std::wstring_view format, const std::wstring& fileName, DWORD code) {
  std::wstring message = Quoted(format, fileName);
  message += L": " + platform::SystemErrorText(code);
  throw RegistryReaderException(std::move(message));
}

}  // namespace

bool TRegistryReader::LoadFromFile(const std::wstring& fileName) {
  // Others may go on reading the file meanwhile, but not change it.
  FileHandle file{CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    RaiseFileError(L"Unable to open file ", fileName, code);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.handle, &size)) RaiseFileError(L"Unable to read file ", fileName, GetLastError());
  if (size.QuadPart > INT_MAX) RaiseFileError(L"Unable to read file ", fileName, ERROR_FILE_TOO_LARGE);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file.handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr))
      RaiseFileError(L"Unable to read file ", fileName, GetLastError());
    if (read == 0) break;
    done += read;
  }
  bytes.resize(done);
  return LoadFromBytes(bytes);
}

bool TRegistryReader::LoadFromBytes(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  if (static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // An odd last byte is no character and is left out.
    std::wstring text((bytes.size() - 2) / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * sizeof(wchar_t));
    if (!StartsWith(text, kVersion5Header)) return false;
    FEightBit = false;
    ParseLines(text);
    return true;
  }
  // Editors put a UTF-8 byte-order mark before the header of a file they saved.
  if (bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  if (bytes.substr(0, kRegedit4Header.size()) != kRegedit4Header) return false;
  FEightBit = true;
  ParseLines(Decode8Bit(bytes));
  return true;
}

void TRegistryReader::CloseOpenKey() {
  if (!FKeyOpen) return;
  FKeyOpen = false;
  FTarget.CloseKey();
}

void TRegistryReader::ParseLines(std::wstring_view text) {
  const std::vector<std::wstring_view> lines = SplitLines(text);
  // Wiping a whole root is never what an import means: such a file is refused before any of its
  // lines is applied.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::wstring_view line = Trim(lines[i]);
    if (IsRootDeletion(line)) throw ERegistryReaderRootKeyDeletionException(line);
  }

  FKeyOpen = false;
  FSeenKey = false;
  FKeysNotOpened = 0;
  FFirstKeyNotOpened.clear();
  FPending.clear();
  FCurrentRootKey = 0;
  FCurrentKeyPath.clear();
  struct CloseGuard {
    TRegistryReader& reader;
    ~CloseGuard() { reader.CloseOpenKey(); }
  } closeGuard{*this};

  const int last = static_cast<int>(lines.size()) - 1;
  for (int i = 1; i <= last; ++i) {
    if (OnProgress) OnProgress(i, last);
    ParseLine(lines[static_cast<size_t>(i)]);
  }
  if (!FPending.empty()) throw ERegisterReaderUnfinishedMultiLineDataAtFileEndException(FPending);
  if (FKeysNotOpened > 0) throw ERegistryReaderKeysNotOpenedException(FFirstKeyNotOpened, FKeysNotOpened);
}

void TRegistryReader::ParseLine(std::wstring_view rawLine) {
  const std::wstring_view line = Trim(rawLine);
  if (line.empty()) return;
  if (line.front() == L'[' && line.back() == L']') {
    // A key line cannot continue data: the data that was still pending is unfinished.
    if (!FPending.empty()) throw ERegistryReaderInvalidDataLineException(FPending);
    ParseKeyLine(line);
    return;
  }
  // Comments, in both forms that tools write.
  if (line.front() == L';' || StartsWith(line, L"//")) return;
  if (!FSeenKey) throw ERegistryReaderValueBeforeRegistryKeyEncounteredException(line);
  // The values under a key that could not be opened are skipped.
  if (FWriteToRegistry && !FKeyOpen) return;
  if (line.back() == L'\\') {
    FPending.append(line.substr(0, line.size() - 1));
    return;
  }
  FPending.append(line);
  ParseDataLine(FPending);
  FPending.clear();
}

void TRegistryReader::ParseKeyLine(std::wstring_view line) {
  CloseOpenKey();
  std::wstring_view inner = line.substr(1, line.size() - 2);
  const bool deletion = !inner.empty() && inner.front() == L'-';
  if (deletion) inner.remove_prefix(1);
  const size_t slash = inner.find(L'\\');
  FCurrentRootKey = RootKeyFromName(inner.substr(0, slash));
  FCurrentKeyPath = slash == std::wstring_view::npos ? std::wstring() : std::wstring(inner.substr(slash));
  FSeenKey = true;
  DoKey(FCurrentRootKey, FCurrentKeyPath, deletion);
  if (!FWriteToRegistry) return;
  if (deletion) {
    if (FCurrentRootKey != 0) FTarget.DeleteKey(FCurrentRootKey, FCurrentKeyPath);
    return;
  }
  FKeyOpen = FCurrentRootKey != 0 && FTarget.OpenKey(FCurrentRootKey, FCurrentKeyPath);
  if (!FKeyOpen && FKeysNotOpened++ == 0) FFirstKeyNotOpened = inner;
}

void TRegistryReader::ParseDataLine(const std::wstring& line) {
  std::wstring name;
  std::wstring_view data;
  if (!SplitDataLine(line, name, data)) throw ERegistryReaderDataLineFormatUnknownException(line);

  if (!data.empty() && data.front() == L'-') {
    const std::wstring text(data);
    ReportValue(&text, text, REG_NONE, name);
    if (FWriteToRegistry) FTarget.DeleteValue(name);
    return;
  }
  if (StartsWith(data, L"hex(") || StartsWith(data, L"hex:")) {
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
    if (FEightBit && IsStringType(rawType)) bytes = WidenStringData(bytes);
    ReportValue(&bytes, std::wstring(data), rawType, name);
    if (FWriteToRegistry) FTarget.WriteRaw(name, bytes, rawType);
    return;
  }
  if (data.size() >= 2 && data.front() == L'"' && data.back() == L'"') {
    const std::wstring text = Unescape(data.substr(1, data.size() - 2));
    ReportValue(&text, text, REG_SZ, name);
    if (FWriteToRegistry) FTarget.WriteString(name, text);
    return;
  }
  if (StartsWith(data, L"dword:")) {
    std::uint32_t value = 0;
    if (!ParseHex(data.substr(6), 0xFFFFFFFF, value)) throw ERegistryReaderInvalidIntegerLineException(line);
    ReportValue(&value, std::wstring(data), REG_DWORD, name);
    if (!FWriteToRegistry) return;
    try {
      FTarget.WriteDWord(name, value);
    } catch (const std::exception&) {
      throw ERegistryReaderInvalidIntegerLineException(line);
    }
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
