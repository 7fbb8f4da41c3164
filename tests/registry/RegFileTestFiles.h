// What the ".reg" tests share: file bytes in the version-5 form, and Wine's own regedit and reg
// run as peers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace regfiletest {

using Bytes = std::vector<std::uint8_t>;

// The UTF-16LE bytes of a text, with whatever NULs it holds.
inline Bytes Utf16(std::wstring_view text) {
  Bytes bytes(text.size() * sizeof(wchar_t));
  if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// A version-5 file's bytes: the byte-order mark and the text.
inline std::string Version5File(std::wstring_view text) {
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  return bytes;
}

// The text of a version-5 file's bytes.
inline std::wstring Version5Text(const std::string& bytes) {
  if (bytes.size() < 2) return {};
  std::wstring text((bytes.size() - 2) / 2, L'\0');
  std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
  return text;
}

inline std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Runs a program of the Windows folder ("regedit.exe", "system32\\reg.exe") with arguments and
// gives its exit code.
inline DWORD RunWindowsProgram(const std::wstring& program, const std::wstring& arguments) {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(windows) + L"\\" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return GetLastError() | 0x80000000u;
  WaitForSingleObject(process.hProcess, 120000);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode;
}

}  // namespace regfiletest
