// Root keys, key paths and registry views.
#include "registry/RegistryHelpers.h"

#include "platform/Utf8.h"

#include <array>

namespace {

// One row of the name table. RootKeyFromName compares both names whole and case-sensitively; the
// other lookups read them back out.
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

// Scans the seven rows in order. A root that is in no row, such as a connected remote root, gives
// nullptr, and the callers then write it as its number.
const RootName* FindRoot(TRootKey root) {
  for (const auto& entry : kRootNames)
    if (entry.root == root) return &entry;
  return nullptr;
}

}  // namespace

// Makes two passes, first over all long names and then over all short names. "HKCU" fails the
// first pass and gives kHkeyCurrentUser in the second; "hkcu" and "HKCU\" match no row and give 0.
TRootKey RootKeyFromName(std::wstring_view name) {
  for (const auto& entry : kRootNames)
    if (name == entry.longName) return entry.root;
  for (const auto& entry : kRootNames)
    if (name == entry.shortName) return entry.root;
  // No row holds 0, so callers can test for it as "no such root".
  return 0;
}

std::wstring RootKeyToLongName(TRootKey root) {
  if (const RootName* entry = FindRoot(root)) return std::wstring(entry->longName);
  // kHkeyCurrentUser gives "HKEY_CURRENT_USER"; a value in no row, such as 5, gives "5".
  return std::to_wstring(root);
}

std::wstring RootKeyToShortName(TRootKey root) {
  if (const RootName* entry = FindRoot(root)) return std::wstring(entry->shortName);
  return std::to_wstring(root);
}

std::wstring KeyDisplayPath(TRootKey root, std::wstring_view keyPath) {
  // The path first gets exactly one backslash at each end, and then the trailing one is dropped.
  // "Software\Demo\" becomes "\Software\Demo\" and then "\Software\Demo". An empty path becomes
  // "\" and then "", so the text is just the root name.
  return RootKeyToLongName(root) + ExcludeTrailingBackslash(IncludeLeadingAndTrailingBackslash(keyPath));
}

std::wstring TRegistryRootKeyHelper::ToLongName(TRootKey root) { return RootKeyToLongName(root); }

std::string TRegistryRootKeyHelper::ToLongNameUTF8(TRootKey root) {
  return TRegistryPathHelper::ToUTF8(RootKeyToLongName(root));
}

std::wstring TRegistryRootKeyHelper::ToShortName(TRootKey root) { return RootKeyToShortName(root); }

// Writes the result into root and also returns it, so a caller can test the call directly; an
// unknown name sets root to 0.
TRootKey TRegistryRootKeyHelper::FromName(TRootKey& root, std::wstring_view name) {
  root = RootKeyFromName(name);
  return root;
}

// Converts the UTF-8 text to wide text first, then applies the same rule as FromName.
TRootKey TRegistryRootKeyHelper::FromUTF8Name(TRootKey& root, std::string_view name) {
  return FromName(root, TRegistryPathHelper::FromUTF8(name));
}

// A path that already starts with a backslash is returned unchanged, so "\\A" keeps both
// backslashes. An empty path gives "\".
std::wstring IncludeLeadingBackslash(std::wstring_view path) {
  if (!path.empty() && path.front() == L'\\') return std::wstring(path);
  std::wstring result;
  result.reserve(path.size() + 1);
  result += L'\\';
  result += path;
  return result;
}

// An empty path gives "\", the same result as IncludeLeadingBackslash.
std::wstring IncludeTrailingBackslash(std::wstring_view path) {
  std::wstring result(path);
  if (result.empty() || result.back() != L'\\') result += L'\\';
  return result;
}

// Removes at most one backslash: "\A\\" gives "\A\".
std::wstring ExcludeTrailingBackslash(std::wstring_view path) {
  if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  return std::wstring(path);
}

std::wstring IncludeLeadingAndTrailingBackslash(std::wstring_view path) {
  return IncludeTrailingBackslash(IncludeLeadingBackslash(path));
}

// Strips at most one backslash from each end; "\" alone becomes "".
std::wstring ExcludeLeadingAndTrailingBackslash(std::wstring_view path) {
  if (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
  return ExcludeTrailingBackslash(path);
}

// "\A\B\C\" is stripped to "A\B\C", whose last backslash is at index 3, so the parent is "\A\B\".
// "\A\" strips to "A", which has no backslash, so the parent is "\"; the root "\" strips to "" and
// also gives "\".
std::wstring ParentKeyPath(std::wstring_view keyPath) {
  const std::wstring path = ExcludeLeadingAndTrailingBackslash(keyPath);
  const size_t last = path.rfind(L'\\');
  return last == std::wstring::npos ? L"\\" : IncludeLeadingAndTrailingBackslash(path.substr(0, last));
}

std::wstring TRegistryPathHelper::IncludeBackslashes(std::wstring_view path) {
  return IncludeLeadingAndTrailingBackslash(path);
}

std::wstring TRegistryPathHelper::ExcludeBackslashes(std::wstring_view path) {
  return ExcludeLeadingAndTrailingBackslash(path);
}

std::string TRegistryPathHelper::ToUTF8(std::wstring_view text) { return platform::WideToUtf8(text); }

std::wstring TRegistryPathHelper::FromUTF8(std::string_view text) { return platform::Utf8ToWide(text); }

REGSAM TRegistryBitnessHelper::AccessFlag(TRegistryBitness bitness) {
  return bitness == rb64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

// rbSystem gives "", and FromText leaves the variable unchanged for "", so a stored rbSystem reads
// back as the caller's default.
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

// rb32Bit and rb64Bit pass through unchanged. A 64-bit build always resolves to 64; a 32-bit build
// resolves to 64 only when running under WOW64.
void TRegistryBitnessHelper::Resolve(TRegistryBitness& bitness) {
  if (bitness != rbSystem) return;
#ifdef _WIN64
  bitness = rb64Bit;
#else
  bitness = rb32Bit;
  BOOL underWow64 = FALSE;
  // If the WOW64 query itself fails, the value stays rb32Bit.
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

// Reverses ToStoredNumber: 32, 64 and 0 give back rb32Bit, rb64Bit and rbSystem.
TRegistryBitness TRegistryBitnessHelper::FromStoredNumber(long long number) {
  if (number == 32) return rb32Bit;
  if (number == 64) return rb64Bit;
  return rbSystem;
}
