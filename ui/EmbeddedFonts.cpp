// Embedded fonts: registered at start-up so that the forms can use "Work Sans" on any system.
#include "ui/EmbeddedFonts.h"

namespace {

bool FileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void RegisterResourceFont(HMODULE module, const std::wstring& name) {
  HRSRC resource = FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!resource) return;
  HGLOBAL loaded = LoadResource(module, resource);
  DWORD size = SizeofResource(module, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return;
  DWORD count = 0;
  // The copy AddFontMemResourceEx makes stays registered for the life of the process.
  AddFontMemResourceEx(const_cast<void*>(bytes), size, nullptr, &count);
}

}  // namespace

std::vector<std::wstring>& FontNames() {
  static std::vector<std::wstring> names;
  return names;
}

void LoadEmbeddedFonts(HMODULE module) {
  if (!module) module = GetModuleHandleW(nullptr);
  for (const std::wstring& entry : FontNames()) {
    if (FileExists(entry))
      AddFontResourceExW(entry.c_str(), FR_PRIVATE, nullptr);
    else if (entry.find(L'.') == std::wstring::npos)
      RegisterResourceFont(module, entry);
  }
}

void UnloadEmbeddedFonts() {
  for (const std::wstring& entry : FontNames())
    if (FileExists(entry)) RemoveFontResourceExW(entry.c_str(), FR_PRIVATE, nullptr);
}

void ApplyApplicationFont(const std::function<void(const std::wstring& faceName)>& setFont) {
  if (setFont) setFont(L"Work Sans");
  PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

void InitializeEmbeddedFonts() {
  FontNames() = {L"WORKSANS-SEMIBOLD", L"WORKSANS-THIN", L"WORKSANS-REGULAR",
                 L"WORKSANS-EXTRALIGHT", L"OPENDYSLEXIC3-REGULAR", L"OPENDYSLEXIC3-BOLD"};
  LoadEmbeddedFonts();
}
