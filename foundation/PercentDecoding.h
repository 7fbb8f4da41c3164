// Decoding of "%" escapes in command-line parameter values.
#pragma once

#include <string>

// Each code from 10 to 255 is replaced over the whole text before the next one, first with
// upper-case and then with lower-case hex digits; codes below 10 and escapes that mix the case
// of their digits stay as they are. The 8-bit form yields the byte of the code, the wide form
// the UTF-16 character of the same number.
std::string ReplacePercentCodes(const std::string& text);
std::wstring ReplacePercentCodes(const std::wstring& text);

std::string PercentDecode(const std::string& text);
std::wstring PercentDecode(const std::wstring& text);
