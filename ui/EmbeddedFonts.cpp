// Embedded fonts: registered at start-up so that the forms can use "Work Sans" on any system.
#include "ui/EmbeddedFonts.h"

#include <algorithm>
#include <iterator>

#include "platform/win/Menu.h"
#include "platform/win/ResourceFile.h"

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

// The font of the program's own typeface: all the main window draws with (bold text is drawn from it too).
constexpr wchar_t kApplicationFontResource[] = L"WORKSANS-REGULAR";

// What InitializeEmbeddedFonts set up: where the fonts come from, whether the faces it left for later are
// registered, and every entry registered since, in order.
struct FontUnit {
  bool initialized = false;
  HMODULE module = nullptr;
  bool restRegistered = false;
  std::vector<std::wstring> registered;
};

FontUnit& Unit() {
  static FontUnit unit;
  return unit;
}

void RegisterEntry(HMODULE module, const std::wstring& entry) {
  if (FileExists(entry)) {
    AddFontResourceExW(entry.c_str(), FR_PRIVATE, nullptr);
  } else if (entry.find(L'.') == std::wstring::npos) {
    // The system keeps a copy of each font: the program's own are read from a mapping given back afterwards.
    platform::win::ResourceFileScope programFile;
    if (!module || module == GetModuleHandleW(nullptr)) module = platform::win::ResourceFileScope::ProgramResources();
    RegisterResourceFont(module, entry);
  }
  Unit().registered.push_back(entry);
}

}  // namespace

std::vector<std::wstring>& FontNames() {
  static std::vector<std::wstring> names;
  return names;
}

void LoadEmbeddedFonts(HMODULE module) {
  for (const std::wstring& entry : FontNames()) RegisterEntry(module, entry);
}

void UnloadEmbeddedFonts() {
  for (const std::wstring& entry : FontNames())
    if (FileExists(entry)) RemoveFontResourceExW(entry.c_str(), FR_PRIVATE, nullptr);
}

const std::vector<std::wstring>& RegisteredFontNames() { return Unit().registered; }

void EnsureEmbeddedFontsLoaded() {
  FontUnit& unit = Unit();
  if (!unit.initialized || unit.restRegistered) return;
  unit.restRegistered = true;
  for (const std::wstring& entry : FontNames())
    if (entry != kApplicationFontResource) RegisterEntry(unit.module, entry);
}

const std::wstring& ApplicationFontFace() {
  static const std::wstring face = L"Work Sans";
  return face;
}

void UseApplicationMenuFont() {
  const std::wstring& face = ApplicationFontFace();
  // The program's menus take the face at the size the desktop gives menus; the desktop's own menu font,
  // which every other program uses too, is left as it is.
  NONCLIENTMETRICSW metrics{sizeof(metrics)};
  LOGFONTW menu{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    menu = metrics.lfMenuFont;
  } else {
    menu.lfHeight = -12;
    menu.lfWeight = FW_NORMAL;
    menu.lfCharSet = DEFAULT_CHARSET;
  }
  std::fill(std::begin(menu.lfFaceName), std::end(menu.lfFaceName), L'\0');
  face.copy(menu.lfFaceName, LF_FACESIZE - 1);
  platform::win::SetMenuFont(platform::win::MakeFont(menu));
}

void ApplyApplicationFont(const std::function<void(const std::wstring& faceName)>& setFont) {
  if (setFont) setFont(ApplicationFontFace());
  UseApplicationMenuFont();
  PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

void InitializeEmbeddedFonts(HMODULE module) {
  Unit() = FontUnit{true, module};
  FontNames() = {L"WORKSANS-SEMIBOLD", L"WORKSANS-THIN", L"WORKSANS-REGULAR",
                 L"WORKSANS-EXTRALIGHT", L"OPENDYSLEXIC3-REGULAR", L"OPENDYSLEXIC3-BOLD"};
  // Each registered face costs its copy and its parsing: the start registers the one the main window draws
  // with, and EnsureEmbeddedFontsLoaded the others before the first window that may use them is made.
  RegisterEntry(module, kApplicationFontResource);
}
