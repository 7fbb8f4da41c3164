// Conversions between the program's UTF-16 text and the UTF-8 that files and databases hold.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// An unpaired surrogate keeps its three-byte form, so that it reads back as itself.
std::string WideToUtf8(std::wstring_view text);
// Byte sequences that are no UTF-8 become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
// Whether Utf8ToWide reads every byte of the text as UTF-8 (an unpaired surrogate in its three-byte form counts).
bool IsUtf8(std::string_view text);

}  // namespace platform
