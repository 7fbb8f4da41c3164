// Fonts carried inside the program and registered for this process alone.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Resource names of the program's font resources (RT_RCDATA), or paths of font files.
std::vector<std::wstring>& FontNames();

// Registers every entry of FontNames: an existing file as a private file font, a name without a "." as the
// font resource of that name in `module` (the program by default). Failures are skipped.
void LoadEmbeddedFonts(HMODULE module = nullptr);
// The entries registered since InitializeEmbeddedFonts, in order.
const std::vector<std::wstring>& RegisteredFontNames();
// Registers what InitializeEmbeddedFonts left for later: called before a window that may draw in a face other
// than the program's own typeface is made (the feature guide).
void EnsureEmbeddedFontsLoaded();
// Removes the file fonts that LoadEmbeddedFonts registered; memory fonts end with the process.
void UnloadEmbeddedFonts();

// The program's own typeface, "Work Sans".
const std::wstring& ApplicationFontFace();

// Gives the program's menus the typeface "Work Sans" at the desktop's menu size.
void UseApplicationMenuFont();

// Gives the main window (through setFont) the typeface "Work Sans" and tells top-level windows that the
// fonts changed.
void ApplyApplicationFont(const std::function<void(const std::wstring& faceName)>& setFont);

// Fills FontNames with the program's six fonts and registers the one the main window draws with, from `module`
// (the program by default).
void InitializeEmbeddedFonts(HMODULE module = nullptr);
