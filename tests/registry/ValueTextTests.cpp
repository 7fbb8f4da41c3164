// Value texts: type names, data texts by type, documented meanings and indirect strings.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "registry/Registry.Enhanced.h"
#include "tests/registry/RegistryTestKeys.h"

namespace {

// Returns the Windows folder using the length GetWindowsDirectoryW reports, which excludes the
// terminator. A failure reports 0 and so gives an empty string.
std::wstring WindowsFolderPath() {
  wchar_t buffer[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  return std::wstring(buffer, length);
}

// The first string resource of Wine's or Windows' shell32, found the plain way.
bool FindShellString(UINT& id, std::wstring& text) {
  // The module is loaded as a data file only for its resources, so none of its code runs.
  const HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!shell) return false;
  bool found = false;
  // Tries ids 1 to 39999 and stops at the first id with a non-empty string.
  for (id = 1; id < 40000 && !found; ++id) {
    wchar_t buffer[1024];
    // LoadStringW returns the number of characters copied, or 0 when the id has no string; the
    // text is taken with exactly that length.
    const int length = LoadStringW(shell, id, buffer, 1024);
    if (length > 0) {
      text.assign(buffer, static_cast<size_t>(length));
      found = true;
    }
  }
  // Undoes the loop's last ++id, which runs once more after the match. For example, a string at id
  // 4 leaves id at 5, and this brings it back to 4.
  --id;
  FreeLibrary(shell);
  return found;
}

}  // namespace

TEST(ValueText, TypeNames) {
  const struct {
    TRegDataType type;
    const wchar_t* text;
  } cases[] = {{rdUnknown, L"?"},
               {rdString, L"REG_SZ"},
               {rdExpandString, L"REG_EXPAND_SZ"},
               {rdBinary, L"REG_BINARY"},
               {rdInteger, L"REG_DWORD"},
               {rdIntegerBigEndian, L"REG_DWORD_BIG_ENDIAN"},
               {rdLink, L"REG_LINK"},
               {rdMultiString, L"REG_MULTI_SZ"},
               {rdResourceList, L"REG_RESOURCE_LIST"},
               {rdFullResourceDescriptor, L"REG_FULL_RESOURCE_DESCRIPTOR"},
               {rdResourceRequirementList, L"REG_RESOURCE_REQUIREMENTS_LIST"},
               {rdInt64, L"REG_QWORD"},
               {static_cast<TRegDataType>(12), L"?"}};
  // The same name and size serve every case, so only the type differs. rdUnknown and a number past
  // the last type, 12, both give '?'.
  for (const auto& c : cases)
    EXPECT_EQ(TRegistryEnhanced::DataTypeToText(L"any", TRegDataInfo{c.type, 4}), c.text);
}

TEST(ValueText, NumbersWithDocumentedMeanings) {
  // TMeanings entries have the form 'key=text'. For a number, every matching entry is listed, the
  // later one first, joined by ' - ' before the hex and signed decimal. So 1 matches '1=First' and
  // '1=Second' to give 'Second - First - ...'.
  const TMeanings twice{L"1=First", L"x=never", L"1=Second", L"+2=Two", L"2 =spaced"};
  const TMeanings minus{L"-99=x", L"abc=y"};
  EXPECT_EQ(FormatDWordData(1), L"0x00000001 (1)");
  EXPECT_EQ(FormatDWordData(-1), L"0xFFFFFFFF (-1)");
  EXPECT_EQ(FormatDWordData(1, &twice), L"Second - First - 0x00000001 (1)");
  // '+2' matches 2, while '2 =spaced' and 'x=never' do not match.
  EXPECT_EQ(FormatDWordData(2, &twice), L"Two - 0x00000002 (2)");
  // A '-99' key matches nothing, not even -99, and 'abc' matches nothing either. -99 prints as its
  // 32-bit two's complement, 0xFFFFFF9D.
  EXPECT_EQ(FormatDWordData(-99, &minus), L"0xFFFFFF9D (-99)");
  EXPECT_EQ(FormatDWordData(0, &minus), L"0x00000000 (0)");
  // QWORDs print sixteen hex digits, so 4294967296 (2^32) shows as 0x0000000100000000 with its
  // meaning before it.
  EXPECT_EQ(FormatQWordData(255), L"0x00000000000000FF (255)");
  const TMeanings big{L"4294967296=Big", L"0=Zero"};
  EXPECT_EQ(FormatQWordData(4294967296LL, &big), L"Big - 0x0000000100000000 (4294967296)");
  EXPECT_EQ(FormatQWordData(-1), L"0xFFFFFFFFFFFFFFFF (-1)");
  // A number beyond 32 bits is no DWORD meaning.
  EXPECT_EQ(FormatDWordData(0, &big), L"Zero - 0x00000000 (0)");
}

TEST(ValueText, StringsWithDocumentedMeanings) {
  const TMeanings meanings{L"1=Enabled", L"ENABLED=On", L"enabled=Second", L"=Empty"};
  // For strings only the first matching entry is used and keys compare without regard to case,
  // unlike numbers, where all matches are listed. Data with no match, or with no meanings at all,
  // comes back unchanged.
  EXPECT_EQ(FormatStringData(&meanings, L"1"), L"Enabled - 1");
  EXPECT_EQ(FormatStringData(&meanings, L"enabled"), L"On - enabled") << "first match, any case";
  EXPECT_EQ(FormatStringData(&meanings, L"2"), L"2");
  EXPECT_EQ(FormatStringData(nullptr, L"1"), L"1");
}

TEST(ValueText, ModuleStringReferences) {
  UINT id = 0;
  std::wstring resource;
  // FindShellString supplies an id known to have a string in shell32, so the references below
  // point at real text.
  ASSERT_TRUE(FindShellString(id, resource));
  const std::wstring number = std::to_wstring(id);
  // check runs the same expectations with and without indirect-string scopes; its results must not
  // depend on whether a scope remembers them.
  const auto check = [&] {
    // The reference may name shell32 by a %SystemRoot% path in either letter case or by its bare
    // name. Success sets text to the quoted resource followed by the old text in parentheses.
    for (const std::wstring& data : {L"@%SystemRoot%\\system32\\shell32.dll,-" + number,
                                     L"@%systemroot%\\System32\\shell32.dll,-" + number, L"@shell32.dll,-" + number}) {
      std::wstring text = L"so far";
      EXPECT_TRUE(ResolveMuiStringReference(text, data)) << data;
      EXPECT_EQ(text, L"\"" + resource + L"\" (so far)");
    }
    // FormatStringData resolves the same reference and puts the raw data, with a matching meaning
    // before it, inside the parentheses.
    EXPECT_EQ(FormatStringData(nullptr, L"@shell32.dll,-" + number),
              L"\"" + resource + L"\" (@shell32.dll,-" + number + L")");
    const TMeanings meanings{L"@shell32.dll,-" + number + L"=Doc"};
    EXPECT_EQ(FormatStringData(&meanings, L"@shell32.dll,-" + number),
              L"\"" + resource + L"\" (Doc - @shell32.dll,-" + number + L")");

    // Each of these returns false and leaves text unchanged: an unknown module, an id that is not
    // a negative number, no leading '@', a trailing space, a comma in the file name, an id out of
    // range, and network paths with either slash.
    for (const wchar_t* data : {L"@missing.dll,-1", L"@shell32.dll,-abc", L"@shell32.dll,1", L"shell32.dll,-1",
                                L"@shell32.dll,-1 ", L"@a,b.dll,-1", L"@shell32.dll,-99999999999",
                                L"@\\\\server\\share\\shell32.dll,-1", L"@//server/share/shell32.dll,-1"}) {
      std::wstring text = L"so far";
      EXPECT_FALSE(ResolveMuiStringReference(text, data)) << data;
      EXPECT_EQ(text, L"so far");
    }
  };
  // The first run has no scope active and gives the plain results the scoped runs must match.
  check();
  // A walk remembers what it read: the same texts, read again from what was remembered, in nested walks too.
  {
    SCOPED_TRACE("in a scope");
    TIndirectStringScope scope;
    check();
    check();
    {
      TIndirectStringScope inner;
      check();
    }
    check();
  }
  // After the outer scope ends, the results are still the same without any scope.
  check();
}

class InfStringReferences : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file name carries the process id, so runs in separate processes neither share nor delete
    // each other's file. It goes into the Windows inf folder because that is where these
    // references are looked up.
    FName = L"korvalithtest" + std::to_wstring(GetCurrentProcessId());
    const std::wstring folder = WindowsFolderPath() + L"\\inf";
    // The folder normally exists already. A failure here is ignored and would surface when the
    // file is written or read.
    CreateDirectoryW(folder.c_str(), nullptr);
    FPath = folder + L"\\" + FName + L".inf";
    // Binary mode keeps the CRLF line ends exactly as written. The stream closes when SetUp
    // returns, before any test reads the file.
    std::ofstream file(FPath.c_str(), std::ios::binary);
    file << "[Version]\r\nSignature=\"$Windows NT$\"\r\n\r\n[Strings]\r\nDiskName=Disk One\r\n";
  }
  void TearDown() override { DeleteFileW(FPath.c_str()); }
  std::wstring FName, FPath;
};

TEST_F(InfStringReferences, ResolveFromTheWindowsInfFolder) {
  // The form is '@file.inf,%key%;fallback'. The key is looked up in the file's [Strings] section,
  // letter case not mattering, and the text becomes 'value (old text)'.
  const std::wstring data = L"@" + FName + L".inf,%DiskName%;Fallback";
  std::wstring text = L"raw";
  EXPECT_TRUE(ResolveInfStringReference(data, text));
  EXPECT_EQ(text, L"Disk One (raw)");
  EXPECT_EQ(FormatStringData(nullptr, L"@" + FName + L".inf,%diskname%;x"),
            L"Disk One (@" + FName + L".inf,%diskname%;x)");
  // A key or file that is missing resolves to nothing before the parentheses.
  text = L"raw";
  EXPECT_TRUE(ResolveInfStringReference(L"@" + FName + L".inf,%Other%;", text));
  EXPECT_EQ(text, L" (raw)");
  text = L"raw";
  EXPECT_TRUE(ResolveInfStringReference(L"@nofile.inf,%DiskName%;x", text));
  EXPECT_EQ(text, L" (raw)");

  // Each of these is rejected without changing text: an upper-case .INF extension, a fallback
  // starting with '$', no ';' part, an empty key, a backslash in the name, an empty base name, and
  // a dot in the base name.
  for (const std::wstring& bad : std::vector<std::wstring>{
           L"@" + FName + L".INF,%DiskName%;x", L"@" + FName + L".inf,%DiskName%;$x",
        L"@" + FName + L".inf,%DiskName%", L"@" + FName + L".inf,%%;x", L"@a\\b.inf,%K%;x",
        L"@.inf,%K%;x", L"@a.b.inf,%K%;x"}) {
    text = L"raw";
    EXPECT_FALSE(ResolveInfStringReference(bad, text)) << bad;
    EXPECT_EQ(text, L"raw");
  }
}

using ValueData = ScratchKeyTest;

TEST_F(ValueData, TextOfEveryType) {
  TRegistryEnhanced registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  registry.WriteString(L"sz", L"1");
  registry.WriteExpandString(L"expand", L"%TEMP%\\x");
  registry.WriteInteger(L"dword", -99);
  registry.WriteInt64(L"qword", 4294967296LL);
  registry.WriteMultiString(L"multi", {L"a", L"b\"c", L"t\tab"});
  // Raw MULTI_SZ data: 6 bytes are three wide nulls, one empty string plus terminators; 4 bytes
  // are two nulls, a list with no strings.
  const std::wstring oneEmpty(3, L'\0'), noLines(2, L'\0');
  registry.WriteRawValue(L"one empty", REG_MULTI_SZ, oneEmpty.data(), 6);
  registry.WriteRawValue(L"no lines", REG_MULTI_SZ, noLines.data(), 4);
  const std::uint8_t bytes[] = {0x01, 0xAB, 0x00};
  registry.WriteBinaryData(L"binary", bytes, 3);
  // A zero-length write gives an empty REG_BINARY value.
  registry.WriteBinaryData(L"empty", bytes, 0);
  registry.WriteRawValue(L"none", REG_NONE, bytes, 2);
  registry.WriteRawValue(L"big endian", REG_DWORD_BIG_ENDIAN, bytes, 3);
  // 0x20000 is no known type, so it is named '?' and shown as hex, like REG_NONE. A 3-byte
  // big-endian value is shown as hex too.
  registry.WriteRawValue(L"raw", 0x20000, bytes, 1);

  // The QWORD's 2^32 and the string '1' find their meanings, while '-99' stays unused for the
  // DWORD.
  const TMeanings meanings{L"1=Enabled", L"-99=never", L"4294967296=Big"};
  // In the MULTI_SZ text the strings are tab-separated, and each one holding a quote or a tab is
  // quoted with its quotes doubled, so b"c becomes "b""c". An expand string is shown unexpanded.
  const struct {
    const wchar_t* name;
    const wchar_t* type;
    const wchar_t* text;
  } cases[] = {
      {L"sz", L"REG_SZ", L"Enabled - 1"},
      {L"expand", L"REG_EXPAND_SZ", L"%TEMP%\\x"},
      {L"dword", L"REG_DWORD", L"0xFFFFFF9D (-99)"},
      {L"qword", L"REG_QWORD", L"Big - 0x0000000100000000 (4294967296)"},
      {L"multi", L"REG_MULTI_SZ", L"a\t\"b\"\"c\"\t\"t\tab\""},
      {L"one empty", L"REG_MULTI_SZ", L"\"\""},
      {L"no lines", L"REG_MULTI_SZ", L""},
      {L"binary", L"REG_BINARY", L"01AB00"},
      {L"empty", L"REG_BINARY", L""},
      {L"none", L"?", L"01AB"},
      {L"big endian", L"REG_DWORD_BIG_ENDIAN", L"01AB00"},
      {L"raw", L"?", L"01"},
  };
  // The same texts from the bytes of one enumeration of the key, as a listed key's rows make them.
  std::map<std::wstring, TRegRawValue> enumerated;
  // enumerated holds each value's raw bytes from one GetValues call, so FormatRawValueData works
  // without reading the key again.
  for (TRegNamedValue& value : registry.GetValues()) enumerated[value.Name] = std::move(value.Value);
  // Each value is checked three ways, all of which must give the same text: its type name,
  // FormatValueData reading it again, and FormatRawValueData on the enumerated bytes.
  for (const auto& c : cases) {
    TRegDataInfo info;
    ASSERT_TRUE(registry.GetDataInfo(c.name, info)) << c.name;
    EXPECT_EQ(TRegistryEnhanced::DataTypeToText(c.name, info), c.type) << c.name;
    EXPECT_EQ(registry.FormatValueData(c.name, info, &meanings), c.text) << c.name;
    EXPECT_EQ(FormatRawValueData(c.name, info, enumerated.at(c.name), &meanings), c.text) << c.name;
  }
  // A number too long for its type cannot be read either way.
  const std::uint8_t eight[8] = {1};
  registry.WriteRawValue(L"long dword", REG_DWORD, eight, 8);
  TRegRawValue longDword;
  ASSERT_TRUE(registry.ReadRawValue(L"long dword", longDword));
  // Both paths throw ERegistryException for an 8-byte DWORD rather than reading part of it.
  EXPECT_THROW(registry.FormatValueData(L"long dword", TRegDataInfo{rdInteger, 8}), ERegistryException);
  EXPECT_THROW(FormatRawValueData(L"long dword", TRegDataInfo{rdInteger, 8}, longDword), ERegistryException);
}

TEST_F(ValueData, ChangedValuesRaiseOrShowTheReadFailure) {
  TRegistryEnhanced registry;
  ASSERT_TRUE(registry.OpenKey(Path(), false));
  registry.WriteString(L"now text", L"abc");
  // The info passed describes a value as it was listed earlier. A number whose value has since
  // become text, or is gone, throws ERegistryException.
  EXPECT_THROW(registry.FormatValueData(L"now text", TRegDataInfo{rdInteger, 4}),
               ERegistryException);
  EXPECT_THROW(registry.FormatValueData(L"gone", TRegDataInfo{rdInt64, 8}), ERegistryException);
  const std::uint8_t bytes[] = {1, 2, 3};
  registry.WriteBinaryData(L"grown", bytes, 3);
  // A binary that grew from 1 to 3 bytes, or one that is gone, yields the text 'failure to read
  // data' instead of throwing.
  EXPECT_EQ(registry.FormatValueData(L"grown", TRegDataInfo{rdBinary, 1}), L"failure to read data");
  EXPECT_EQ(registry.FormatValueData(L"gone", TRegDataInfo{rdBinary, 1}), L"failure to read data");
}
