// Conversions between the program's UTF-16 text and the UTF-8 that files and databases hold.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Unpaired surrogates become U+FFFD: use these only where a file or database format is UTF-8.
std::string WideToUtf8(std::wstring_view text);
// Invalid byte sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);

}  // namespace platform
