// Whole-file helpers over the Win32 file functions.
#include "platform/FileIO.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

#include "platform/Utf8.h"

namespace platform {
namespace {

// Lets std::unique_ptr close a Win32 handle. Since FileHandle holds nullptr for a failed open, the
// deleter only ever sees a handle that was really opened.
struct HandleCloser {
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

FileHandle OpenFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so it is mapped to null for the
  // !file tests of the callers. The last error stays as CreateFileW set it.
  return FileHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The message is the step, the path in quotes as UTF-8, then the system's text for the code. The
// code itself travels in the exception for callers that branch on it.
[[noreturn]] void ThrowFileError(const char* what, const std::wstring& path, DWORD errorCode) {
  throw FileException(std::string(what) + " \"" + WideToUtf8(path) + "\": " + WideToUtf8(SystemErrorText(errorCode)),
                      errorCode);
}

DWORD Attributes(const std::wstring& path) {
  return GetFileAttributesW(path.c_str());
}

}  // namespace

FileException::FileException(const std::string& message, DWORD errorCode)
    : std::runtime_error(message), errorCode_(errorCode) {}

std::wstring SystemErrorText(DWORD errorCode) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // buffer, hence the cast address of the pointer. Zero means no message exists for the code.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : L"System error " + std::to_wstring(errorCode);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return text;
}

std::wstring FullPathName(const std::wstring& path) {
  // Without a buffer the call returns the size needed, NUL included. Zero means the path cannot be
  // resolved, and the name is returned as given.
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring result(size, L'\0');
  // The second call returns the length without the NUL. For "a.txt" in folder "C:\d" the calls
  // give 11 and 10, and the resize drops the spare NUL.
  size = GetFullPathNameW(path.c_str(), size, result.data(), nullptr);
  result.resize(size);
  return result;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates from the top down: the parent is made by recursion first, then the folder itself.
// Trailing separators are stripped, but not from a drive root such as "C:\", hence the size > 3
// test.
bool ForceDirectories(const std::wstring& path) {
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::wstring folder = FullPathName(path);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // An existing folder is success, which also ends the recursion at the first ancestor that
  // exists.
  if (DirectoryExists(folder)) return true;
  // For "C:\a\b\" the calls go to "C:\a\b", then "C:\a", then "C:\", which exists and stops there.
  const size_t separator = folder.find_last_of(L"\\/");
  if (separator != std::wstring::npos && separator > 0) {
    // "C:\" keeps its backslash: "C:" alone would name the current folder of drive C.
    const std::wstring parent = folder.substr(0, separator == 2 && folder[1] == L':' ? 3 : separator);
    // A root's parent is the root itself, so the comparison stops the recursion there and
    // CreateDirectoryW reports the failure.
    if (parent != folder && !ForceDirectories(parent)) return false;
  }
  if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  // Another thread or copy may create the folder between the check and the call.
  // ERROR_ALREADY_EXISTS counts as success only when a folder, not a file, stands at that name.
  if (error == ERROR_ALREADY_EXISTS && DirectoryExists(folder)) return true;
  // DirectoryExists may overwrite the last error, so the error of CreateDirectoryW is put back for
  // the caller.
  SetLastError(error);
  return false;
}

namespace {
// Read by every ReadWholeFile call that names no sharing. It is atomic so that start-up may set it
// while other threads read.
std::atomic<DWORD> g_shareDenyNoneFlags{FILE_SHARE_READ | FILE_SHARE_WRITE};
}  // namespace

DWORD ShareDenyNoneFlags() { return g_shareDenyNoneFlags; }
void SetShareDenyNoneFlags(DWORD flags) { g_shareDenyNoneFlags = flags; }

std::string ReadWholeFile(const std::wstring& path) {
  return ReadWholeFile(path, ShareDenyNoneFlags());
}

std::string ReadWholeFile(const std::wstring& path, DWORD share) {
  FileHandle file =
      OpenFile(path, GENERIC_READ, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (!file) ThrowFileError("Unable to open file", path, GetLastError());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) ThrowFileError("Unable to read file", path, GetLastError());
  // Each ReadFile count is cast to DWORD, so the size is capped. Files over INT_MAX bytes fail
  // with ERROR_FILE_TOO_LARGE rather than being read.
  if (size.QuadPart > INT_MAX) ThrowFileError("Unable to read file", path, ERROR_FILE_TOO_LARGE);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t offset = 0;
  // ReadFile may return fewer bytes than asked, so reading continues from offset until the buffer
  // is full.
  while (offset < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data() + offset, static_cast<DWORD>(bytes.size() - offset), &read, nullptr))
      ThrowFileError("Unable to read file", path, GetLastError());
    if (read == 0) break;  // the file shrank meanwhile
    offset += read;
  }
  // Drops the unfilled tail when the file got shorter after its size was taken. Bytes added after
  // that point are not read.
  bytes.resize(offset);
  return bytes;
}

void WriteFileAtomically(const std::wstring& path, std::string_view bytes) {
  // Unique per process and call, so two running copies never write into one temporary file.
  static std::atomic<unsigned> counter{0};
  // For "C:\d\a.ini" in process 1234, the first call writes "C:\d\a.ini.~1234-1.tmp" in the
  // target's own folder.
  const std::wstring temporary =
      path + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".tmp";
  {
    // With CREATE_NEW a leftover file of the same name makes the call fail rather than being
    // written into. With no sharing, nothing else opens the temporary file meanwhile.
    FileHandle file = OpenFile(temporary, GENERIC_WRITE, 0, CREATE_NEW);
    if (!file) ThrowFileError("Unable to create file", path, GetLastError());
    size_t offset = 0;
    bool ok = true;
    while (ok && offset < bytes.size()) {
      // At most 1 MiB (1u << 20 bytes) per call, so every count fits a DWORD whatever the total
      // size.
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - offset, 1u << 20));
      DWORD written = 0;
      ok = WriteFile(file.get(), bytes.data() + offset, chunk, &written, nullptr) && written == chunk;
      offset += written;
    }
    // The data reaches the disk before the move, so the target is never replaced by content still
    // in cache.
    if (ok) ok = FlushFileBuffers(file.get()) != FALSE;
    if (!ok) {
      // The error is taken first, since closing and deleting may change it. The handle is closed
      // so the temporary file can be deleted.
      const DWORD error = GetLastError();
      file.reset();
      DeleteFileW(temporary.c_str());
      ThrowFileError("Unable to write file", path, error);
    }
  }
  // The handle was closed when the block ended, so the file can be moved over an existing target.
  // On failure the temporary file is removed and the target keeps its old content.
  if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    ThrowFileError("Unable to write file", path, error);
  }
}

namespace {

// Calls each with every line of a text whose lines end in CR LF, LF or CR; a line end at the very end adds no
// empty line.
template <typename Char, typename Each>
void ForEachLine(std::basic_string_view<Char> text, Each each) {
  // The trailing Char(0) ends the array as a string, so find_first_of searches for CR and LF only.
  const Char lineEnds[] = {Char('\r'), Char('\n'), Char(0)};
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of(lineEnds, start);
    if (end == std::basic_string_view<Char>::npos) {
      each(text.substr(start));
      break;
    }
    each(text.substr(start, end - start));
    // CR LF is one line end, and a lone CR or LF is one each. "a\r\nb\rc\n" gives "a", "b", "c",
    // and "a\n\nb" gives "a", "", "b".
    start = end + ((text[end] == Char('\r') && end + 1 < text.size() && text[end + 1] == Char('\n')) ? 2 : 1);
  }
}

}  // namespace

std::vector<std::wstring> SplitLines(std::wstring_view text) {
  std::vector<std::wstring> lines;
  ForEachLine(text, [&lines](std::wstring_view line) { lines.emplace_back(line); });
  return lines;
}

std::wstring Decode8BitText(std::string_view bytes) {
  if (IsUtf8(bytes)) return Utf8ToWide(bytes);
  // MultiByteToWideChar takes an int length. Longer text, and text the code page cannot convert
  // (length zero or less), is decoded as UTF-8 instead.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return Utf8ToWide(bytes);
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return Utf8ToWide(bytes);
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), length);
  return text;
}

namespace {

std::string_view WithoutByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

// True for C0 controls other than tab, for DEL and for the C1 range up to 0x9F.
bool IsControlCharacter(wchar_t c) {
  return (c < 0x20 && c != L'\t') || (c >= 0x7F && c <= 0x9F);
}

// A line that is not UTF-8 as text of the ANSI code page; nothing when it is no text there either.
std::optional<std::wstring> DecodeAnsiLine(std::string_view line) {
  if (line.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
  const int size = static_cast<int>(line.size());
  // MB_ERR_INVALID_CHARS makes the call return zero when a byte has no character in the code page,
  // instead of substituting one.
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, line.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, line.data(), size, text.data(), length);
  if (std::any_of(text.begin(), text.end(), IsControlCharacter)) return std::nullopt;
  return text;
}

}  // namespace

std::vector<std::wstring> ReadTextFileLines(const std::wstring& path) {
  std::string bytes = ReadWholeFile(path);
  // Split before decoding: a line end is the same byte in every code page, and each line is read on its own.
  std::vector<std::wstring> lines;
  // Unlike DecodeTextLines, no line is refused here: bytes that are not UTF-8 always go through
  // Decode8BitText.
  ForEachLine(WithoutByteOrderMark(bytes), [&lines](std::string_view line) { lines.push_back(Decode8BitText(line)); });
  return lines;
}

std::optional<std::vector<std::wstring>> DecodeTextLines(std::string_view bytes, size_t& notTextLine) {
  std::vector<std::wstring> lines;
  // Reset first, so a value left by the caller never reads as a failure.
  notTextLine = 0;
  ForEachLine(WithoutByteOrderMark(bytes), [&](std::string_view line) {
    // Once a line has failed, later lines are skipped, so the number names the first failure.
    if (notTextLine) return;
    // UTF-8 as the program writes it, whatever the value names hold (but a NUL, which no text file holds);
    // anything else only as an editor would have saved it.
    std::optional<std::wstring> text;
    // A line holding a NUL leaves text empty and so fails.
    if (line.find('\0') == std::string_view::npos) text = IsUtf8(line) ? Utf8ToWide(line) : DecodeAnsiLine(line);
    if (text)
      lines.push_back(std::move(*text));
    else
      notTextLine = lines.size() + 1;
  });
  // If the third line fails, two lines were stored before it and notTextLine is 3. Empty input
  // gives an empty list, not nothing.
  if (notTextLine) return std::nullopt;
  return lines;
}

// The last line also ends with CR LF. Reading ignores that final line end, so the same number of
// lines comes back, and an empty list writes an empty file.
void WriteTextFileLines(const std::wstring& path, const std::vector<std::wstring>& lines) {
  std::string bytes;
  for (const std::wstring& line : lines) {
    bytes += WideToUtf8(line);
    bytes += "\r\n";
  }
  WriteFileAtomically(path, bytes);
}

}  // namespace platform
