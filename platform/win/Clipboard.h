// Clipboard text.
#pragma once
#include <string>

namespace platform::win {

// Puts text on the clipboard (as Unicode text); false when the clipboard could not be opened.
bool SetClipboardText(const std::wstring& text);
// The clipboard's text, empty when it holds none.
std::wstring GetClipboardText();

}  // namespace platform::win
