// Characters that a font lacks (a check mark, Japanese in a Latin face) are drawn from other fonts that have
// them, as the system links fonts to its own faces: a control draws such a text itself, in runs, each run in
// the control's font or in the first fallback face that has its characters, at the same size and weight.
#pragma once
#include <windows.h>

#include <string_view>

namespace platform::win {

// Whether the font lacks a character of the text (then DrawTextWithFallback draws it).
bool NeedsFallback(HDC dc, HFONT font, std::wstring_view text);

// The width one line of the text takes when drawn so.
int TextWidthWithFallback(HDC dc, HFONT font, std::wstring_view text);

// Draws one line of text into rect (left-aligned, centred vertically, cut with an ellipsis when too long) in the
// given colour on a transparent background.
void DrawTextWithFallback(HDC dc, HFONT font, std::wstring_view text, const RECT& rect, COLORREF color);

}  // namespace platform::win
