// Root key names, key path backslashes, registry views and full value paths.
#include <gtest/gtest.h>

#include "registry/RegistryHelpers.h"
#include "registry/RegistryValuePaths.h"

// Root names must match one of the seven long or short spellings exactly. Lowercase, the
// three-letter "HKU", a trailing backslash, the empty string and a leading space all give 0.
TEST(RootKeyNames, NamesParseInExactCaseOnly) {
  const struct {
    const wchar_t* name;
    TRootKey root;
  } cases[] = {
      {L"HKEY_CLASSES_ROOT", 0x80000000u}, {L"HKCR", 0x80000000u},
      {L"HKEY_CURRENT_USER", 0x80000001u}, {L"HKCU", 0x80000001u},
      {L"HKEY_LOCAL_MACHINE", 0x80000002u}, {L"HKLM", 0x80000002u},
      {L"HKEY_USERS", 0x80000003u},         {L"HKUS", 0x80000003u},
      {L"HKEY_PERFORMANCE_DATA", 0x80000004u}, {L"HKPD", 0x80000004u},
      {L"HKEY_CURRENT_CONFIG", 0x80000005u}, {L"HKCC", 0x80000005u},
      {L"HKEY_DYN_DATA", 0x80000006u},      {L"HKDD", 0x80000006u},
      {L"hklm", 0},                         {L"HKU", 0},
      {L"HKEY_LOCAL_MACHINE\\", 0},         {L"", 0},
      {L" HKLM", 0},
  };
  // The streamed name labels a failing case, so a mismatch shows which entry broke.
  for (const auto& c : cases) EXPECT_EQ(RootKeyFromName(c.name), c.root) << c.name;
}

// Roots outside the seven predefined numbers get no symbolic name and fall back to decimal text.
// For example, 0x80000007 prints as "2147483655" and 0x1234 as "4660".
TEST(RootKeyNames, NamesOfPredefinedAndOtherHandles) {
  EXPECT_EQ(RootKeyToLongName(kHkeyCurrentUser), L"HKEY_CURRENT_USER");
  EXPECT_EQ(RootKeyToShortName(kHkeyUsers), L"HKUS");
  EXPECT_EQ(RootKeyToLongName(0x80000007u), L"2147483655");
  EXPECT_EQ(RootKeyToLongName(0), L"0");
  EXPECT_EQ(RootKeyToShortName(0x1234u), L"4660");
  // Each predefined root must round-trip through both its long and its short name. That keeps the
  // name tables of both directions in step.
  for (TRootKey root = 0x80000000u; root <= 0x80000006u; ++root) {
    EXPECT_EQ(RootKeyFromName(RootKeyToLongName(root)), root);
    EXPECT_EQ(RootKeyFromName(RootKeyToShortName(root)), root);
  }
}

TEST(RootKeyNames, HandlesConvertAsWindowsDefinesThem) {
  // HKEY_CURRENT_USER is the same number in both builds, whatever the pointer width.
  EXPECT_EQ(kHkeyCurrentUser, 2147483649u);
  EXPECT_EQ(RootKeyHandle(kHkeyCurrentUser), HKEY_CURRENT_USER);
  EXPECT_EQ(RootKeyHandle(kHkeyLocalMachine), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RootKeyFromHandle(HKEY_CLASSES_ROOT), kHkeyClassesRoot);
  // A number that is not a predefined root must also survive the conversion to a handle and back
  // unchanged.
  EXPECT_EQ(RootKeyFromHandle(RootKeyHandle(0x1234u)), 0x1234u);
}

// The helper both returns the parsed root and stores it in the passed variable. An unknown name
// overwrites the old value with 0 rather than leaving it alone.
TEST(RootKeyNames, HelperSetsTheVariable) {
  TRootKey root = kHkeyUsers;
  EXPECT_EQ(TRegistryRootKeyHelper::FromName(root, L"HKLM"), kHkeyLocalMachine);
  EXPECT_EQ(root, kHkeyLocalMachine);
  EXPECT_EQ(TRegistryRootKeyHelper::FromUTF8Name(root, "nowhere"), 0u);
  EXPECT_EQ(root, 0u);
  EXPECT_EQ(TRegistryRootKeyHelper::FromUTF8Name(root, "HKEY_CURRENT_CONFIG"), kHkeyCurrentConfig);
  EXPECT_EQ(TRegistryRootKeyHelper::ToLongNameUTF8(kHkeyDynData), "HKEY_DYN_DATA");
}

// ExcludeTrailingBackslash removes only one backslash, so "\\Software\\\\" keeps one. A lone "\\"
// counts as both leading and trailing and becomes empty. ParentKeyPath always returns a path with
// a leading and a trailing backslash, and the root "\\" is its own parent.
TEST(KeyPaths, BackslashRules) {
  const struct {
    // Every case shares this signature, so the path helpers can sit in one table.
    std::wstring (*operation)(std::wstring_view);
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {IncludeLeadingBackslash, L"", L"\\"},
      {IncludeLeadingBackslash, L"Software", L"\\Software"},
      {IncludeLeadingBackslash, L"\\Software", L"\\Software"},
      {IncludeTrailingBackslash, L"", L"\\"},
      {IncludeTrailingBackslash, L"\\Software", L"\\Software\\"},
      {IncludeTrailingBackslash, L"\\Software\\", L"\\Software\\"},
      {ExcludeTrailingBackslash, L"\\Software", L"\\Software"},
      {ExcludeTrailingBackslash, L"\\Software\\\\", L"\\Software\\"},
      {ExcludeTrailingBackslash, L"\\", L""},
      {IncludeLeadingAndTrailingBackslash, L"", L"\\"},
      {IncludeLeadingAndTrailingBackslash, L"Software", L"\\Software\\"},
      {IncludeLeadingAndTrailingBackslash, L"\\Software\\", L"\\Software\\"},
      {ExcludeLeadingAndTrailingBackslash, L"\\Software\\", L"Software"},
      {ExcludeLeadingAndTrailingBackslash, L"\\", L""},
      {ExcludeLeadingAndTrailingBackslash, L"\\\\Software", L"\\Software"},
      {TRegistryPathHelper::IncludeBackslashes, L"A\\B", L"\\A\\B\\"},
      {TRegistryPathHelper::ExcludeBackslashes, L"\\A\\B\\", L"A\\B"},
      {ParentKeyPath, L"\\A\\B\\C\\", L"\\A\\B\\"},
      {ParentKeyPath, L"A\\B", L"\\A\\"},
      {ParentKeyPath, L"\\A\\", L"\\"},
      {ParentKeyPath, L"\\", L"\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.operation(c.path), c.expected) << c.path;
}

// Unpaired high and low surrogates must survive the trip to UTF-8 and back. The conversion
// therefore cannot reject or drop them.
TEST(KeyPaths, Utf8KeepsEveryRegistryName) {
  const std::wstring names[] = {L"", L"Software\\Demo", L"Gr\u00fc\u00dfe \u20ac",
                                L"\U0001F600 smile", std::wstring(L"lone \xD800 high"),
                                std::wstring(L"lone \xDC01 low"), std::wstring(L"\xDBFF")};
  for (const std::wstring& name : names)
    EXPECT_EQ(TRegistryPathHelper::FromUTF8(TRegistryPathHelper::ToUTF8(name)), name);
  // U+00E4 encodes to two bytes. U+1F600, stored in a wide string as a surrogate pair, must become
  // one four-byte sequence rather than two three-byte ones.
  EXPECT_EQ(TRegistryPathHelper::ToUTF8(L"\u00e4"), "\xC3\xA4");
  EXPECT_EQ(TRegistryPathHelper::ToUTF8(L"\U0001F600"), "\xF0\x9F\x98\x80");
  // Bytes that are no UTF-8 become replacement characters instead of vanishing.
  EXPECT_EQ(TRegistryPathHelper::FromUTF8("a\xFF" "b"), L"a\uFFFDb");
}

// rbSystem shares the access flag of rb32Bit, and its text and stored number are empty and 0.
TEST(RegistryViewTexts, TextsFlagsAndStoredNumbers) {
  EXPECT_EQ(TRegistryBitnessHelper::AccessFlag(rb64Bit), static_cast<REGSAM>(0x0100));
  EXPECT_EQ(TRegistryBitnessHelper::AccessFlag(rb32Bit), static_cast<REGSAM>(0x0200));
  EXPECT_EQ(TRegistryBitnessHelper::AccessFlag(rbSystem), static_cast<REGSAM>(0x0200));
  EXPECT_EQ(TRegistryBitnessHelper::ToText(rb32Bit), "32");
  EXPECT_EQ(TRegistryBitnessHelper::ToText(rb64Bit), "64");
  EXPECT_EQ(TRegistryBitnessHelper::ToText(rbSystem), "");
  EXPECT_EQ(TRegistryBitnessHelper::ToWideText(rb64Bit), L"64");
  EXPECT_EQ(TRegistryBitnessHelper::ToDisplayText(rb32Bit), L"32 bit");
  EXPECT_EQ(TRegistryBitnessHelper::ToDisplayText(rb64Bit), L"64 bit");
  EXPECT_EQ(TRegistryBitnessHelper::ToDisplayText(rbSystem), L"System");
  // Each view must survive the stored-number conversion unchanged.
  for (const TRegistryBitness bitness : {rb32Bit, rb64Bit, rbSystem})
    EXPECT_EQ(TRegistryBitnessHelper::FromStoredNumber(TRegistryBitnessHelper::ToStoredNumber(bitness)),
              bitness);
  EXPECT_EQ(TRegistryBitnessHelper::ToStoredNumber(rb32Bit), 32);
  EXPECT_EQ(TRegistryBitnessHelper::ToStoredNumber(rbSystem), 0);
  // A stored number that is neither 32 nor 64, such as 7, reads back as rbSystem.
  EXPECT_EQ(TRegistryBitnessHelper::FromStoredNumber(7), rbSystem);
}

// Only the exact texts "32" and "64" change the variable. Display texts, padded text, empty text
// and "640" leave the preset value in place.
TEST(RegistryViewTexts, FromTextKeepsTheDefaultForUnknownTexts) {
  for (const char* text : {"32 bit", "System", "", " 64", "640"}) {
    TRegistryBitness bitness = rb64Bit;
    TRegistryBitnessHelper::FromText(bitness, text);
    EXPECT_EQ(bitness, rb64Bit) << text;
  }
  TRegistryBitness bitness = rbSystem;
  TRegistryBitnessHelper::FromText(bitness, "32");
  EXPECT_EQ(bitness, rb32Bit);
  TRegistryBitnessHelper::FromText(bitness, "64");
  EXPECT_EQ(bitness, rb64Bit);
}

// Resolve turns rbSystem into the view of the running process. A 64-bit build always gets rb64Bit.
// A 32-bit build gets rb64Bit only under WOW64.
TEST(RegistryViewTexts, SystemResolvesToTheProcessView) {
  TRegistryBitness bitness = rbSystem;
  TRegistryBitnessHelper::Resolve(bitness);
#ifdef _WIN64
  EXPECT_EQ(bitness, rb64Bit);
#else
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  EXPECT_EQ(bitness, wow64 ? rb64Bit : rb32Bit);
#endif
  // An explicit view passes through Resolve untouched.
  bitness = rb32Bit;
  TRegistryBitnessHelper::Resolve(bitness);
  EXPECT_EQ(bitness, rb32Bit);
}

// The part after the last backslash is the value name. The text between the root and that
// backslash becomes a key path with leading and trailing backslashes. A trailing backslash means
// an empty value name.
TEST(ValuePaths, SplitsRootKeyPathAndValueName) {
  const struct {
    const wchar_t* text;
    bool ok;
    TRootKey root;
    const wchar_t* keyPath;
    const wchar_t* valueName;
  } cases[] = {
      {L"HKCU\\Software\\Demo\\Setting", true, kHkeyCurrentUser, L"\\Software\\Demo\\", L"Setting"},
      {L"HKEY_LOCAL_MACHINE\\Setting", true, kHkeyLocalMachine, L"\\", L"Setting"},
      {L"HKLM\\Software\\Demo\\", true, kHkeyLocalMachine, L"\\Software\\Demo\\", L""},
      {L"HKCU\\", true, kHkeyCurrentUser, L"\\", L""},
      {L"HKLM", false, 0x42, L"", L""},
      {L"NOWHERE\\Key\\Value", false, 0, L"", L""},
      {L"hkcu\\Software\\x", false, 0, L"", L""},
  };
  for (const auto& c : cases) {
    // The outputs are preset to 0x42 and "old" so the checks can see which of them each call
    // overwrites.
    TRootKey root = 0x42;
    std::wstring keyPath = L"old", valueName = L"old";
    EXPECT_EQ(SplitRegistryValuePath(c.text, root, keyPath, valueName), c.ok) << c.text;
    EXPECT_EQ(root, c.root) << c.text;
    EXPECT_EQ(keyPath, c.keyPath) << c.text;
    EXPECT_EQ(valueName, c.valueName) << c.text;
  }
}
