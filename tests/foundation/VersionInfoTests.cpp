// The version reader on the program's own file, on a module of two translations and on files without a
// version resource.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/Velmor.FileFormats.PE.Versions.h"
#include "platform/AppConfig.h"

namespace {

// The name is appended to the program folder by plain concatenation; no separator is added here.
std::wstring InProgramFolder(const std::wstring& name) { return platform::ProgramFolder() + name; }

// Compares whole lines, so "Instruction=" only matches an Instruction key whose value is empty,
// not one that has text.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(VersionInfo, ProgramFileVersionAsStored) {
  std::wstring version;
  ASSERT_TRUE(GetFileVersionString(InProgramFolder(KORVALITH_PROGRAM_EXE), version));
  EXPECT_EQ(version, L"3.0.0.0");
  std::wstring company;
  ASSERT_TRUE(GetVersionInfoString(InProgramFolder(KORVALITH_PROGRAM_EXE), L"CompanyName", company));
  EXPECT_EQ(company, L"Calder-Softworks Ltd.");
}

// Each file lacks version data in a different way: a DLL with no version resource, a path that
// does not exist, and a resource script that is source text rather than a built module.
TEST(VersionInfo, FilesWithoutVersionGiveNothing) {
  for (const std::wstring& file : {InProgramFolder(L"x64\\sqlite3.dll"), InProgramFolder(L"no-such-file.exe"),
                                   std::wstring(KORVALITH_TEST_FIXTURES L"\\TwoTranslations.rc")}) {
    // The value starts out non-empty, so the emptiness check below proves that a failed read
    // clears the output rather than leaving it untouched.
    std::wstring value = L"stale";
    EXPECT_FALSE(GetFileVersionString(file, value)) << std::string(file.begin(), file.end());
    EXPECT_TRUE(value.empty());
    std::vector<std::string> lines;
    EXPECT_FALSE(ReadVersionInfo(file, 0, lines));
    EXPECT_TRUE(lines.empty());
  }
}

TEST(VersionInfo, FirstTranslationWithTheStringWins) {
  const std::wstring file = InProgramFolder(L"version_fixture.dll");
  std::wstring value;
  ASSERT_TRUE(GetFileVersionString(file, value));
  EXPECT_EQ(value, L"1.2.3.4 second");  // the first translation's is empty
  ASSERT_TRUE(GetVersionInfoString(file, L"CompanyName", value));
  EXPECT_EQ(value, L"Erste Firma");
  // No translation has this key. The value still holds "Erste Firma" from the call above, so the
  // empty check shows the failure clears it.
  EXPECT_FALSE(GetVersionInfoString(file, L"LegalTrademarks", value));
  EXPECT_TRUE(value.empty());
}

TEST(VersionInfo, ReadsTheLinesOfOneTranslation) {
  const std::wstring file = InProgramFolder(L"version_fixture.dll");
  std::vector<std::string> first;
  ASSERT_TRUE(ReadVersionInfo(file, 0, first));
  ASSERT_EQ(first.size(), 12u);  // the always-listed keys; the empty "Build" is left out
  EXPECT_EQ(first[0], "FileVersion=");
  EXPECT_EQ(first[1], "CompanyName=Erste Firma");
  EXPECT_EQ(first[3], "Comments=");
  EXPECT_EQ(first[11], "SpecialBuild=");

  // The vector starts with "kept" and keeps it at index 0, so ReadVersionInfo appends to what the
  // caller passes instead of replacing it.
  std::vector<std::string> second{"kept"};
  ASSERT_TRUE(ReadVersionInfo(file, 1, second));
  EXPECT_EQ(second[0], "kept");
  EXPECT_TRUE(Has(second, "FileVersion=1.2.3.4 second"));
  EXPECT_TRUE(Has(second, "Comments=second translation"));
  EXPECT_TRUE(Has(second, "Translators=T. Wo"));
  EXPECT_TRUE(Has(second, "Build=77"));
  EXPECT_FALSE(Has(second, "Instruction="));

  std::vector<std::string> beyond;
  // The fixture has two translations, 0 and 1, so index 2 is out of range. The call fails and adds
  // nothing.
  EXPECT_FALSE(ReadVersionInfo(file, 2, beyond));
  EXPECT_TRUE(beyond.empty());
}
