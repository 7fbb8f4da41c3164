// Root keys, key paths and registry views: the three things by which every part of the
// program names a place in the registry, and the small rules that keep them in shape.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

// A root key is kept as the 32-bit number of its handle (HKEY_CURRENT_USER is 2147483649 in
// both builds) so that texts and stored data do not depend on the pointer width; it becomes an
// HKEY only where Windows is called (RootKeyHandle). Connected remote roots fit as well, since
// registry handles carry only 32 significant bits.
using TRootKey = std::uint32_t;

inline constexpr TRootKey kHkeyClassesRoot = 0x80000000u;
inline constexpr TRootKey kHkeyCurrentUser = 0x80000001u;
inline constexpr TRootKey kHkeyLocalMachine = 0x80000002u;
inline constexpr TRootKey kHkeyUsers = 0x80000003u;
inline constexpr TRootKey kHkeyPerformanceData = 0x80000004u;
inline constexpr TRootKey kHkeyCurrentConfig = 0x80000005u;
inline constexpr TRootKey kHkeyDynData = 0x80000006u;

// The predefined handles are sign-extended 32-bit numbers; so is the conversion back.
inline HKEY RootKeyHandle(TRootKey root) {
  return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}
inline TRootKey RootKeyFromHandle(HKEY key) {
  return static_cast<TRootKey>(reinterpret_cast<ULONG_PTR>(key));
}

// Long or short name, exact case and whole text; 0 for anything else.
TRootKey RootKeyFromName(std::wstring_view name);
// The name of a predefined root; any other value as its unsigned decimal number.
std::wstring RootKeyToLongName(TRootKey root);
std::wstring RootKeyToShortName(TRootKey root);
// "HKEY_CURRENT_USER\Software\Demo": a key as the user reads it, whatever backslashes its path has at its ends.
std::wstring KeyDisplayPath(TRootKey root, std::wstring_view keyPath);

struct TRegistryRootKeyHelper {
  static std::wstring ToLongName(TRootKey root);
  static std::string ToLongNameUTF8(TRootKey root);
  static std::wstring ToShortName(TRootKey root);
  static TRootKey FromName(TRootKey& root, std::wstring_view name);
  static TRootKey FromUTF8Name(TRootKey& root, std::string_view name);
};

// Key paths carry a leading backslash; whether they end with one depends on their user.
std::wstring IncludeLeadingBackslash(std::wstring_view path);
std::wstring IncludeTrailingBackslash(std::wstring_view path);
std::wstring ExcludeTrailingBackslash(std::wstring_view path);
std::wstring IncludeLeadingAndTrailingBackslash(std::wstring_view path);
std::wstring ExcludeLeadingAndTrailingBackslash(std::wstring_view path);
// The key above a key path, with a leading and a trailing backslash ("\A\B\C\" gives "\A\B\"); "\" for a key at
// the top and for the root itself.
std::wstring ParentKeyPath(std::wstring_view keyPath);

struct TRegistryPathHelper {
  static std::wstring IncludeBackslashes(std::wstring_view path);
  static std::wstring ExcludeBackslashes(std::wstring_view path);
  // For the stores and settings that keep paths as 8-bit text. Unpaired surrogates, which
  // registry names may hold, are kept as their three-byte form so the text converts back intact.
  static std::string ToUTF8(std::wstring_view text);
  static std::wstring FromUTF8(std::string_view text);
};

enum TRegistryBitness : int { rb32Bit = 0, rb64Bit = 1, rbSystem = 2 };

struct TRegistryBitnessHelper {
  // KEY_WOW64_64KEY for rb64Bit, KEY_WOW64_32KEY for everything else (resolve rbSystem first).
  static REGSAM AccessFlag(TRegistryBitness bitness);
  static std::string ToText(TRegistryBitness bitness);  // "32", "64", "" (settings)
  static std::wstring ToWideText(TRegistryBitness bitness);
  static std::wstring ToDisplayText(TRegistryBitness bitness);  // "32 bit", "64 bit", "System"
  // Only "32" and "64" change the variable; anything else keeps the caller's default.
  static void FromText(TRegistryBitness& bitness, std::string_view text);
  // rbSystem becomes the view native to this process; asked anew on every call.
  static void Resolve(TRegistryBitness& bitness);
  // The integer the databases keep: 32, 64 or 0; any other stored number reads as rbSystem.
  static int ToStoredNumber(TRegistryBitness bitness);
  static TRegistryBitness FromStoredNumber(long long number);
};
