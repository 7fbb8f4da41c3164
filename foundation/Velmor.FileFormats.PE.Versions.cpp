// Version resources, read through the system's version-information functions. Every call reads the block
// anew, so the functions have no state and may run on any thread.
#include "foundation/Velmor.FileFormats.PE.Versions.h"

#include <windows.h>

#include "foundation/TextConversions.h"
#include "platform/Utf8.h"
#include "foundation/Velmor.Debug.h"

namespace {

struct Translation {
  uint16_t language;
  uint16_t codePage;
};

// The file's version block, or empty when it has none or it cannot be read.
std::vector<BYTE> LoadVersionBlock(const std::wstring& fileName) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(fileName.c_str(), 0, size, block.data())) return {};
  return block;
}

// The translation table; a block without one (or with one too short for an entry) gives none.
std::vector<Translation> Translations(const std::vector<BYTE>& block) {
  void* data = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &data, &length) || !data ||
      length < sizeof(Translation))
    return {};
  const auto* entries = static_cast<const Translation*>(data);
  return {entries, entries + length / sizeof(Translation)};
}

// The string of key in one translation's string table; empty when it is missing.
std::wstring QueryString(const std::vector<BYTE>& block, const Translation& translation, const std::wstring& key) {
  const std::wstring path = L"\\StringFileInfo\\" + WordToHexW(translation.language) +
                            WordToHexW(translation.codePage) + L"\\" + key;
  void* data = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), path.c_str(), &data, &length) || !data || length == 0) return {};
  return static_cast<const wchar_t*>(data);
}

}  // namespace

bool GetVersionInfoString(const std::wstring& fileName, const std::wstring& key, std::wstring& value) {
  value.clear();
  const std::vector<BYTE> block = LoadVersionBlock(fileName);
  if (block.empty()) return false;
  const std::vector<Translation> translations = Translations(block);
  if (translations.empty()) {
    DebugLogMessage("unexpected situation?", 2);
    return false;
  }
  for (const Translation& translation : translations) {
    value = QueryString(block, translation, key);
    if (!value.empty()) return true;
  }
  return false;
}

bool GetFileVersionString(const std::wstring& fileName, std::wstring& value) {
  value.clear();
  return GetVersionInfoString(fileName, L"FileVersion", value);
}

bool ReadVersionInfo(const std::wstring& fileName, uint32_t translationIndex, std::vector<std::string>& lines) {
  static const wchar_t* const kAlwaysListed[] = {
      L"FileVersion",      L"CompanyName", L"InternalName",   L"Comments",
      L"LegalCopyright",   L"LegalTrademarks", L"OriginalFilename", L"ProductName",
      L"ProductVersion",   L"FileDescription", L"PrivateBuild",  L"SpecialBuild"};
  static const wchar_t* const kListedWhenSet[] = {L"Translators", L"Build", L"Instruction"};

  const std::vector<BYTE> block = LoadVersionBlock(fileName);
  if (block.empty()) return false;
  const std::vector<Translation> translations = Translations(block);
  // An index beyond the table names no translation: nothing is read from past its end.
  if (translationIndex >= translations.size()) return false;
  const Translation& translation = translations[translationIndex];
  auto line = [&](const wchar_t* key) { return platform::WideToUtf8(std::wstring(key) + L"=" + QueryString(block, translation, key)); };
  for (const wchar_t* key : kAlwaysListed) lines.push_back(line(key));
  for (const wchar_t* key : kListedWhenSet)
    if (std::string text = line(key); text.back() != '=') lines.push_back(std::move(text));
  return true;
}
