// Decoding of "%" escapes in command-line parameter values.
#include "foundation/PercentDecoding.h"

namespace {

// Replaces every occurrence of the escape in one left-to-right pass; a character produced by the
// replacement is not looked at again in the same pass.
template <class String>
void ReplaceAll(String& text, const typename String::value_type (&escape)[3], typename String::value_type replacement) {
  String result;
  size_t copied = 0;
  for (size_t position = text.find(escape[0]); position != String::npos;) {
    if (position + 2 < text.size() && text[position + 1] == escape[1] && text[position + 2] == escape[2]) {
      result.append(text, copied, position - copied);
      result.push_back(replacement);
      copied = position + 3;
      position = text.find(escape[0], copied);
    } else {
      position = text.find(escape[0], position + 1);
    }
  }
  if (copied == 0) return;
  result.append(text, copied, String::npos);
  text.swap(result);
}

template <class String>
String Replace(const String& text) {
  using Char = typename String::value_type;
  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";
  String result = text;
  for (unsigned code = 10; code <= 255; ++code) {
    if (result.find(Char('%')) == String::npos) break;
    // The 8-bit form produces the byte of the code, so the cast to char is intended.
    const auto character = static_cast<Char>(static_cast<unsigned char>(code));
    const Char upper[3] = {Char('%'), Char(kUpper[code >> 4]), Char(kUpper[code & 15])};
    const Char lower[3] = {Char('%'), Char(kLower[code >> 4]), Char(kLower[code & 15])};
    ReplaceAll(result, upper, character);
    if (lower[1] != upper[1] || lower[2] != upper[2]) ReplaceAll(result, lower, character);
  }
  return result;
}

}  // namespace

std::string ReplacePercentCodes(const std::string& text) {
  return Replace(text);
}

std::wstring ReplacePercentCodes(const std::wstring& text) {
  return Replace(text);
}

std::string PercentDecode(const std::string& text) {
  return ReplacePercentCodes(text);
}

std::wstring PercentDecode(const std::wstring& text) {
  return ReplacePercentCodes(text);
}
