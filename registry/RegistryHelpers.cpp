// Root keys, key paths and registry views.
#include "registry/RegistryHelpers.h"

#include <array>

namespace {

struct RootName {
  TRootKey root;
  std::wstring_view longName;
  std::wstring_view shortName;
};

// The single table of root names; every name shown or parsed comes from here.
constexpr std::array<RootName, 7> kRootNames{{
    {kHkeyClassesRoot, L"HKEY_CLASSES_ROOT", L"HKCR"},
    {kHkeyCurrentUser, L"HKEY_CURRENT_USER", L"HKCU"},
    {kHkeyLocalMachine, L"HKEY_LOCAL_MACHINE", L"HKLM"},
    {kHkeyUsers, L"HKEY_USERS", L"HKUS"},
    {kHkeyPerformanceData, L"HKEY_PERFORMANCE_DATA", L"HKPD"},
    {kHkeyCurrentConfig, L"HKEY_CURRENT_CONFIG", L"HKCC"},
    {kHkeyDynData, L"HKEY_DYN_DATA", L"HKDD"},
}};

const RootName* FindRoot(TRootKey root) {
  for (const auto& entry : kRootNames)
    if (entry.root == root) return &entry;
  return nullptr;
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

TRootKey RootKeyFromName(std::wstring_view name) {
  for (const auto& entry : kRootNames)
    if (name == entry.longName) return entry.root;
  for (const auto& entry : kRootNames)
    if (name == entry.shortName) return entry.root;
  return 0;
}

std::wstring RootKeyToLongName(TRootKey root) {
  if (const RootName* entry = FindRoot(root)) return std::wstring(entry->longName);
  return std::to_wstring(root);
}

std::wstring RootKeyToShortName(TRootKey root) {
  if (const RootName* entry = FindRoot(root)) return std::wstring(entry->shortName);
  return std::to_wstring(root);
}

std::wstring TRegistryRootKeyHelper::ToLongName(TRootKey root) { return RootKeyToLongName(root); }

std::string TRegistryRootKeyHelper::ToLongNameUTF8(TRootKey root) {
  return TRegistryPathHelper::ToUTF8(RootKeyToLongName(root));
}

std::wstring TRegistryRootKeyHelper::ToShortName(TRootKey root) { return RootKeyToShortName(root); }

TRootKey TRegistryRootKeyHelper::FromName(TRootKey& root, std::wstring_view name) {
  root = RootKeyFromName(name);
  return root;
}

TRootKey TRegistryRootKeyHelper::FromUTF8Name(TRootKey& root, std::string_view name) {
  return FromName(root, TRegistryPathHelper::FromUTF8(name));
}

std::wstring IncludeLeadingBackslash(std::wstring_view path) {
  if (!path.empty() && path.front() == L'\\') return std::wstring(path);
  std::wstring result;
  result.reserve(path.size() + 1);
  result += L'\\';
  result += path;
  return result;
}

std::wstring IncludeTrailingBackslash(std::wstring_view path) {
  std::wstring result(path);
  if (result.empty() || result.back() != L'\\') result += L'\\';
  return result;
}

std::wstring ExcludeTrailingBackslash(std::wstring_view path) {
  if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  return std::wstring(path);
}

std::wstring IncludeLeadingAndTrailingBackslash(std::wstring_view path) {
  return IncludeTrailingBackslash(IncludeLeadingBackslash(path));
}

std::wstring ExcludeLeadingAndTrailingBackslash(std::wstring_view path) {
  if (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
  return ExcludeTrailingBackslash(path);
}

std::wstring TRegistryPathHelper::IncludeBackslashes(std::wstring_view path) {
  return IncludeLeadingAndTrailingBackslash(path);
}

std::wstring TRegistryPathHelper::ExcludeBackslashes(std::wstring_view path) {
  return ExcludeLeadingAndTrailingBackslash(path);
}

std::string TRegistryPathHelper::ToUTF8(std::wstring_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      result += static_cast<char>(c);
    } else if (c < 0x800) {
      result += static_cast<char>(0xC0 | (c >> 6));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {  // an unpaired surrogate lands here too
      result += static_cast<char>(0xE0 | (c >> 12));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      result += static_cast<char>(0xF0 | (c >> 18));
      result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return result;
}

std::wstring TRegistryPathHelper::FromUTF8(std::string_view text) {
  std::wstring result;
  result.reserve(text.size());
  const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto isTail = [&](size_t i) { return i < text.size() && (byteAt(i) & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = byteAt(i);
    char32_t c = 0xFFFD;
    size_t length = 1;
    if (lead < 0x80) {
      c = lead;
    } else if (lead >= 0xC2 && lead < 0xE0 && isTail(i + 1)) {
      c = ((lead & 0x1Fu) << 6) | (byteAt(i + 1) & 0x3Fu);
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && isTail(i + 1) && isTail(i + 2)) {
      const char32_t v =
          ((lead & 0x0Fu) << 12) | ((byteAt(i + 1) & 0x3Fu) << 6) | (byteAt(i + 2) & 0x3Fu);
      if (v >= 0x800) {
        c = v;
        length = 3;
      }
    } else if (lead >= 0xF0 && lead < 0xF5 && isTail(i + 1) && isTail(i + 2) && isTail(i + 3)) {
      const char32_t v = ((lead & 0x07u) << 18) | ((byteAt(i + 1) & 0x3Fu) << 12) |
                         ((byteAt(i + 2) & 0x3Fu) << 6) | (byteAt(i + 3) & 0x3Fu);
      if (v >= 0x10000 && v <= 0x10FFFF) {
        c = v;
        length = 4;
      }
    }
    if (c >= 0x10000) {
      result += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      result += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      result += static_cast<wchar_t>(c);
    }
    i += length;
  }
  return result;
}

REGSAM TRegistryBitnessHelper::AccessFlag(TRegistryBitness bitness) {
  return bitness == rb64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

std::string TRegistryBitnessHelper::ToText(TRegistryBitness bitness) {
  switch (bitness) {
    case rb32Bit: return "32";
    case rb64Bit: return "64";
    default: return "";
  }
}

std::wstring TRegistryBitnessHelper::ToWideText(TRegistryBitness bitness) {
  switch (bitness) {
    case rb32Bit: return L"32";
    case rb64Bit: return L"64";
    default: return L"";
  }
}

std::wstring TRegistryBitnessHelper::ToDisplayText(TRegistryBitness bitness) {
  switch (bitness) {
    case rb32Bit: return L"32 bit";
    case rb64Bit: return L"64 bit";
    default: return L"System";
  }
}

void TRegistryBitnessHelper::FromText(TRegistryBitness& bitness, std::string_view text) {
  if (text == "32")
    bitness = rb32Bit;
  else if (text == "64")
    bitness = rb64Bit;
}

void TRegistryBitnessHelper::Resolve(TRegistryBitness& bitness) {
  if (bitness != rbSystem) return;
#ifdef _WIN64
  bitness = rb64Bit;
#else
  bitness = rb32Bit;
  BOOL underWow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64) bitness = rb64Bit;
#endif
}

int TRegistryBitnessHelper::ToStoredNumber(TRegistryBitness bitness) {
  switch (bitness) {
    case rb32Bit: return 32;
    case rb64Bit: return 64;
    default: return 0;
  }
}

TRegistryBitness TRegistryBitnessHelper::FromStoredNumber(long long number) {
  if (number == 32) return rb32Bit;
  if (number == 64) return rb64Bit;
  return rbSystem;
}
