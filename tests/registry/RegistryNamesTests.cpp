// Key and value names compared and ordered as the registry itself does, checked against the registry: which
// names it takes for one key or value, and the order in which it lists subkeys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "registry/Registry.h"
#include "registry/RegistryNames.h"
#include "tests/registry/RegistryTestKeys.h"

using RegistryNameRule = ScratchKeyTest;

namespace {

// Names where upper- and lower-case tables, locales and ordinal comparisons part ways: characters between the
// upper- and lower-case ASCII letters, Latin-1 letters, letters whose case pairs lie elsewhere (dotless i, long s,
// Kelvin sign, final sigma, title-case digraphs), a letter outside the basic plane and a lone surrogate.
const std::vector<std::wstring> kNames = {
    L"_x",         L"a_",     L"aB",     L"ab",     L"[",       L"`",       L"{",      L"~",
    L"Z",          L"z1",     L"\u00df", L"\u00e0", L"\u00c0",  L"\u00ff",  L"\u0178", L"\u0131",
    L"I",          L"i",      L"\u017f", L"S",      L"s",       L"\u212a",  L"k",      L"K",
    L"\u03c3",     L"\u03a3", L"\u03c2", L"\u01c4", L"\u01c5",  L"\u01c6",  L"\u1e9e", L"\U00010428",
    L"\U00010400", L"\xD800", L"a",      L"A",      L"\u00e0b", L"\u00c0B", L"x",      L"X1"};

}  // namespace

TEST_F(RegistryNameRule, TakesTheNamesForOneKeyOrValueThatTheRegistryTakesForOne) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Names", true));
  for (size_t i = 0; i < kNames.size(); ++i) {
    SCOPED_TRACE(i);
    // A key (and a value) for the first name; every later name either opens that key or makes another.
    TRegistry probe;
    ASSERT_TRUE(probe.OpenKey(Path() + L"\\Names\\Key" + std::to_wstring(i), true));
    ASSERT_TRUE(probe.CreateKey(kNames[i]));
    probe.WriteInteger(kNames[i], 1);
    for (size_t j = 0; j < kNames.size(); ++j) {
      const bool sameKey = probe.KeyExists(kNames[j]);
      EXPECT_EQ(SameRegistryName(kNames[i], kNames[j]), sameKey) << j;
      EXPECT_EQ(FoldedRegistryName(kNames[i]) == FoldedRegistryName(kNames[j]), sameKey) << j;
      EXPECT_EQ(CompareRegistryNames(kNames[i], kNames[j]) == 0, sameKey) << j;
      EXPECT_EQ(probe.ValueExists(kNames[j]), sameKey) << "values compare as keys do: " << j;
    }
  }
}

TEST_F(RegistryNameRule, OrdersNamesAsTheRegistryListsSubkeys) {
  // Made in an order of their own, so that the registry's order cannot be the order they were made in.
  std::vector<std::wstring> names;
  for (const std::wstring& name : kNames)
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::wstring& taken) { return SameRegistryName(taken, name); }))
      names.push_back(name);
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Order", true));
  for (const std::wstring& name : names) ASSERT_TRUE(registry.CreateKey(name));
  std::vector<std::wstring> ordered = names;
  std::sort(ordered.begin(), ordered.end(),
            [](const std::wstring& a, const std::wstring& b) { return CompareRegistryNames(a, b) < 0; });
  EXPECT_EQ(registry.GetKeyNames(), ordered);
}

TEST(RegistryNames, PathsLieBelowOneAnotherByWholeNamesInAnyCase) {
  const struct {
    const wchar_t* inner;
    const wchar_t* outer;
    bool below;
  } cases[] = {
      {L"\\A\\B\\", L"\\A\\", true},
      {L"A\\B", L"\\a", true},
      {L"\\\u00c4\\b", L"\\\u00e4\\", true},
      {L"\\A", L"\\A\\", true},
      {L"\\A\\", L"\\A\\B\\", false},
      {L"\\AB\\", L"\\A\\", false},
      {L"\\A\\", L"\\", true},
      {L"", L"", true},
      {L"\\REGISTRY\\MACHINE\\SOFTWARE\\X", L"\\Registry\\Machine\\Software", true},
      {L"\\REGISTRY\\MACHINE\\SOFTWAREX", L"\\Registry\\Machine\\Software", false},
  };
  for (const auto& [inner, outer, below] : cases)
    EXPECT_EQ(IsSameOrBelowRegistryPath(inner, outer), below)
        << testing::PrintToString(std::wstring(inner)) << " below " << testing::PrintToString(std::wstring(outer));
  EXPECT_EQ(FoldedRegistryName(L"Software\\Caf\u00e9"), L"SOFTWARE\\CAF\u00c9");
}
