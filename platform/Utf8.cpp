// UTF-8 <-> UTF-16. Registry names may hold unpaired surrogates; they are written as their three-byte form and
// read back as the same unit, so a name stored as UTF-8 (settings, databases) comes back intact. Bytes that are
// no UTF-8 read as U+FFFD.
#include "platform/Utf8.h"

namespace platform {

namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string WideToUtf8(std::wstring_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      result += static_cast<char>(c);
    } else if (c < 0x800) {
      result += static_cast<char>(0xC0 | (c >> 6));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {  // an unpaired surrogate lands here too
      result += static_cast<char>(0xE0 | (c >> 12));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      result += static_cast<char>(0xF0 | (c >> 18));
      result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return result;
}

namespace {

// Decodes UTF-8; valid, when given, turns false at the first byte sequence that is no UTF-8 (read as U+FFFD).
std::wstring Decode(std::string_view text, bool* valid) {
  const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto isTail = [&](size_t i) { return i < text.size() && (byteAt(i) & 0xC0) == 0x80; };
  // Most stored texts are ASCII, which widens byte by byte.
  size_t i = 0;
  while (i < text.size() && byteAt(i) < 0x80) ++i;
  std::wstring result(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i));
  if (i == text.size()) return result;
  result.reserve(text.size());
  while (i < text.size()) {
    const unsigned char lead = byteAt(i);
    char32_t c = 0xFFFD;
    size_t length = 1;
    if (lead < 0x80) {
      c = lead;
    } else if (lead >= 0xC2 && lead < 0xE0 && isTail(i + 1)) {
      c = ((lead & 0x1Fu) << 6) | (byteAt(i + 1) & 0x3Fu);
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && isTail(i + 1) && isTail(i + 2)) {
      const char32_t v =
          ((lead & 0x0Fu) << 12) | ((byteAt(i + 1) & 0x3Fu) << 6) | (byteAt(i + 2) & 0x3Fu);
      if (v >= 0x800) {
        c = v;
        length = 3;
      }
    } else if (lead >= 0xF0 && lead < 0xF5 && isTail(i + 1) && isTail(i + 2) && isTail(i + 3)) {
      const char32_t v = ((lead & 0x07u) << 18) | ((byteAt(i + 1) & 0x3Fu) << 12) |
                         ((byteAt(i + 2) & 0x3Fu) << 6) | (byteAt(i + 3) & 0x3Fu);
      if (v >= 0x10000 && v <= 0x10FFFF) {
        c = v;
        length = 4;
      }
    }
    if (valid && c == 0xFFFD && length == 1) *valid = false;
    if (c >= 0x10000) {
      result += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      result += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      result += static_cast<wchar_t>(c);
    }
    i += length;
  }
  return result;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  return Decode(text, nullptr);
}

bool IsUtf8(std::string_view text) {
  bool valid = true;
  Decode(text, &valid);
  return valid;
}

}  // namespace platform
