// UTF-8 <-> UTF-16 for the foundation's 8-bit text forms.
#include "foundation/Utf8Conversion.h"

#include <windows.h>

// Sizes in two passes: MultiByteToWideChar with no buffer returns the number of UTF-16 units
// needed, and the second call fills a string of exactly that size. Empty input returns at once.
std::wstring Utf8ToWide(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), size);
  return result;
}

// Uses the same two-pass sizing as Utf8ToWide, in the other direction. The length is passed
// explicitly, so the result holds no terminating zero.
std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), size, nullptr, nullptr);
  return result;
}
