// Whole-file reads and writes, folder creation and the system's error texts.
#pragma once
#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file that could not be read or written; the message names the file and gives the system's reason.
class FileException : public std::runtime_error {
 public:
  FileException(const std::string& message, DWORD errorCode);
  DWORD ErrorCode() const noexcept { return errorCode_; }

 private:
  DWORD errorCode_;
};

// The system's message for an error code, without the trailing line break.
std::wstring SystemErrorText(DWORD errorCode);

// The full path of a file name, or the name itself when the system cannot make one of it.
std::wstring FullPathName(const std::wstring& path);

bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);

// Creates the folder and every missing parent. On failure returns false with the last error set.
bool ForceDirectories(const std::wstring& path);

// The sharing a file opened without restrictions allows other programs (FILE_SHARE_* flags): read and write
// until start-up settles it for the running system.
DWORD ShareDenyNoneFlags();
void SetShareDenyNoneFlags(DWORD flags);

// Reads a file opened without restrictions.
std::string ReadWholeFile(const std::wstring& path);
// Reads a file that others may meanwhile open only as the sharing allows (FILE_SHARE_* flags).
std::string ReadWholeFile(const std::wstring& path, DWORD share);

// Writes a temporary file beside the target and moves it over the target, so that a failed write never
// leaves a truncated or half-written file behind: the old content stays until the new one is complete.
void WriteFileAtomically(const std::wstring& path, std::string_view bytes);

// 8-bit text as the program reads what others wrote: UTF-8 where it is UTF-8, otherwise text of the ANSI code
// page, in which older programs and editors wrote it.
std::wstring Decode8BitText(std::string_view bytes);

// Text files as lists of lines, stored as UTF-8. Reading skips a byte-order mark and accepts CR LF, LF and
// CR line ends; a line end at the very end adds no empty line. Each line is read as Decode8BitText reads it, so
// a line that an editor saved in the ANSI code page keeps its letters. Writing ends every line with CR LF.
std::vector<std::wstring> SplitLines(std::wstring_view text);
std::vector<std::wstring> ReadTextFileLines(const std::wstring& path);
// The same lines from a text file's bytes, when they are text: no line holds a NUL byte, and a line that is not
// UTF-8 reads in the ANSI code page without control characters, as an editor saves text. Otherwise nothing, and
// notTextLine is the number (from 1) of the first line that is not text.
std::optional<std::vector<std::wstring>> DecodeTextLines(std::string_view bytes, size_t& notTextLine);
void WriteTextFileLines(const std::wstring& path, const std::vector<std::wstring>& lines);

}  // namespace platform
