// The version-5 ".reg" writer: exact bytes, line wrapping, escaping, what it leaves out, and
// files that Wine's own "reg import" reads back to the same data.
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <map>

#include "registry/Registry.Enhanced.h"
#include "registry/Registry.RegFile.Import.h"
#include "support/TempFolder.h"
#include "tests/registry/RegFileTestFiles.h"
#include "tests/registry/RegistryTestKeys.h"

namespace {

using namespace regfiletest;

std::wstring Line(std::wstring_view name, DWORD type, const Bytes& data) {
  std::wstring line;
  FormatRegFileLine(name, type, data.data(), data.size(), line);
  return line;
}

Bytes Sequence(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

std::wstring HexList(const Bytes& bytes) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += L',';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  return text;
}

// Names that hold a NUL, which only the native functions make: a value with a string, and a key (whose handle is
// returned, for deleting it the same way).
void SetValueWithNativeName(HKEY key, std::wstring name, const std::wstring& text) {
  using NtSetValueKeyFunction = LONG(NTAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, const void*, ULONG);
  const auto setValue = reinterpret_cast<NtSetValueKeyFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
  UNICODE_STRING counted{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2), name.data()};
  ASSERT_EQ(setValue(key, &counted, 0, REG_SZ, text.c_str(), static_cast<ULONG>((text.size() + 1) * 2)), 0);
}

HANDLE CreateKeyWithNativeName(HKEY parent, std::wstring name) {
  using NtCreateKeyFunction =
      LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, ULONG, UNICODE_STRING*, ULONG, ULONG*);
  const auto createKey = reinterpret_cast<NtCreateKeyFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateKey")));
  UNICODE_STRING counted{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2), name.data()};
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof(attributes);
  attributes.RootDirectory = parent;
  attributes.ObjectName = &counted;
  HANDLE key = nullptr;
  EXPECT_EQ(createKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr), 0);
  return key;
}

void DeleteNativeKey(HANDLE key) {
  using NtDeleteKeyFunction = LONG(NTAPI*)(HANDLE);
  const auto deleteKey = reinterpret_cast<NtDeleteKeyFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
  deleteKey(key);
  CloseHandle(key);
}

}  // namespace

TEST(RegFileLine, ValueLinesByType) {
  const struct {
    const wchar_t* name;
    DWORD type;
    Bytes data;
    const wchar_t* line;
  } cases[] = {
      {L"Name", REG_SZ, Utf16(std::wstring(L"Hello\0", 6)), L"\"Name\"=\"Hello\""},
      {L"", REG_SZ, Utf16(std::wstring(L"x\0", 2)), L"\"\"=\"x\""},
      {L"s", REG_SZ, Utf16(std::wstring(L"a\"b\\c\0", 6)), L"\"s\"=\"a\\\"b\\\\c\""},
      {L"nul only", REG_SZ, {0, 0}, L"\"nul only\"=\"\""},
      // Strings that a quoted text would read back with a terminating NUL they do not have.
      {L"empty", REG_SZ, {}, L"\"empty\"=hex(1):"},
      {L"no nul", REG_SZ, Utf16(L"ab"), L"\"no nul\"=hex(1):61,00,62,00"},
      {L"d", REG_DWORD, {10, 0, 0, 0}, L"\"d\"=dword:0000000a"},
      {L"d", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, L"\"d\"=dword:ffffffff"},
      {L"q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, L"\"q\"=hex(b):01,00,00,00,00,00,00,00"},
      {L"e", REG_EXPAND_SZ, Utf16(std::wstring(L"%A%\0", 4)),
       L"\"e\"=hex(2):25,00,41,00,25,00,00,00"},
      {L"b", REG_BINARY, {}, L"\"b\"=hex:"},
      {L"b", REG_BINARY, {0xAB, 0x01}, L"\"b\"=hex:ab,01"},
      {L"n", REG_NONE, {1}, L"\"n\"=hex(0):01"},
      {L"m", REG_MULTI_SZ, {0x61, 0, 0, 0, 0, 0}, L"\"m\"=hex(7):61,00,00,00,00,00"},
      {L"r", 0x20000, {0xFE}, L"\"r\"=hex(20000):fe"},
      {L"big", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, L"\"big\"=hex(5):00,00,00,01"},
      // Names are escaped like string data, line breaks too, so every tool reads them back.
      {L"q\"uo\\te=", REG_DWORD, {1, 0, 0, 0}, L"\"q\\\"uo\\\\te=\"=dword:00000001"},
      {L"a\nb\rc\r\n", REG_DWORD, {1, 0, 0, 0}, L"\"a\\nb\\rc\\r\\n\"=dword:00000001"},
      {L"\\n", REG_BINARY, {}, L"\"\\\\n\"=hex:"},
      // Data that a quoted string or a dword line would not give back unchanged.
      {L"wide", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, L"\"wide\"=hex(4):01,00,00,00,00,00,00,00"},
      {L"short", REG_DWORD, {1, 0}, L"\"short\"=hex(4):01,00"},
      {L"lines", REG_SZ, Utf16(std::wstring(L"a\r\nb\0", 5)),
       L"\"lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00"},
      {L"inner nul", REG_SZ, Utf16(std::wstring(L"a\0b\0", 4)),
       L"\"inner nul\"=hex(1):61,00,00,00,62,00,00,00"},
      {L"odd", REG_SZ, {0x61, 0, 0x62}, L"\"odd\"=hex(1):61,00,62"},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(c.name, c.type, c.data), c.line) << c.name;
}

TEST(RegFileLine, LongDataWrapsAtTheSameColumnsAsOtherTools) {
  // 23 bytes fit behind the 8-character prefix "a"=hex: ...
  EXPECT_EQ(Line(L"a", REG_BINARY, Sequence(23)), L"\"a\"=hex:" + HexList(Sequence(23)));
  // ... the 24th goes onto a continuation line.
  EXPECT_EQ(Line(L"a", REG_BINARY, Sequence(24)),
            L"\"a\"=hex:" + HexList(Sequence(23)) + L",\\\r\n  17");
  // 30 bytes: 23 on the first line, the rest behind two blanks.
  const std::wstring thirty = Line(L"a", REG_BINARY, Sequence(30));
  EXPECT_EQ(thirty, L"\"a\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,"
                    L"16,\\\r\n  17,18,19,1a,1b,1c,1d");
  // Continuation lines hold 25 bytes and are 78 characters long with their backslash.
  const std::wstring longLine = Line(L"a", REG_BINARY, Sequence(23 + 25 + 3));
  const size_t second = longLine.find(L"\r\n") + 2;
  const size_t secondEnd = longLine.find(L"\r\n", second);
  EXPECT_EQ(secondEnd - second, 78u);
  EXPECT_EQ(longLine.substr(second, 4), L"  17");
  // A prefix longer than 76 characters is followed by the continuation at once.
  const std::wstring longName(80, L'n');
  EXPECT_EQ(Line(longName, REG_BINARY, {1, 2}),
            L"\"" + longName + L"\"=hex:\\\r\n  01,02");
  // The column counts the escaped name.
  const std::wstring quotes(10, L'"');
  const std::wstring escapedLine = Line(quotes, REG_BINARY, Sequence(24));
  // 27 characters of prefix leave room for 17 bytes.
  EXPECT_EQ(escapedLine.find(L"\\\r\n"), 27u + 17 * 3) << escapedLine;
}

using RegFileWriter = ScratchKeyTest;

TEST_F(RegFileWriter, ExportsAKeyTreeByteForByte) {
  {
    // Values are created in the order this registry lists them (by name).
    TRegistryEnhanced registry;
    ASSERT_TRUE(registry.OpenKey(Path() + L"\\Fixture", true));
    registry.WriteString(L"", L"Hello");
    registry.WriteString(L"Name", L"a\"b\\c");
    registry.WriteInteger(L"Count", 255);
    registry.WriteInt64(L"Big", 1);
    registry.WriteExpandString(L"Path", L"%A%");
    registry.WriteBinaryData(L"Empty", nullptr, 0);
    registry.WriteMultiString(L"Lines", {L"a", L"b"});
    ASSERT_TRUE(registry.OpenKey(Path() + L"\\Fixture\\Child1", true));
    registry.WriteInteger(L"In child", 1);
    ASSERT_TRUE(registry.OpenKey(Path() + L"\\Fixture\\Child1\\Grandchild", true));
    ASSERT_TRUE(registry.OpenKey(Path() + L"\\Fixture\\Child2", true));
    registry.WriteString(L"x", L"y");
  }
  TRegistryEnhancedVersion5File file;
  file.WriteHeader();
  EXPECT_TRUE(file.ExportKey(kHkeyCurrentUser, Path().substr(1) + L"\\Fixture\\", false, true));
  EXPECT_TRUE(file.Failures().empty());

  const std::wstring key = L"[HKEY_CURRENT_USER" + Path() + L"\\Fixture";
  const std::wstring expected =
      L"\xFEFFWindows Registry Editor Version 5.00\r\n"
      L"\r\n" +
      key + L"]\r\n" +
      L"\"\"=\"Hello\"\r\n"
      L"\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      L"\"Count\"=dword:000000ff\r\n"
      L"\"Empty\"=hex:\r\n"
      L"\"Lines\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
      L"\"Name\"=\"a\\\"b\\\\c\"\r\n"
      L"\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
      L"\r\n" +
      key + L"\\Child1]\r\n" +
      L"\"In child\"=dword:00000001\r\n"
      L"\r\n" +
      key + L"\\Child1\\Grandchild]\r\n" +
      L"\r\n" +
      key + L"\\Child2]\r\n" +
      L"\"x\"=\"y\"\r\n"
      L"\r\n";
  EXPECT_EQ(file.Text(), expected);
  const Bytes bytes = file.Bytes();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  EXPECT_EQ(bytes[2], 'W');
  EXPECT_EQ(bytes[3], 0);

  // Without recursion only the key itself.
  TRegistryEnhancedVersion5File flat;
  EXPECT_TRUE(flat.ExportKey(kHkeyCurrentUser, Path() + L"\\Fixture\\Child2", false, false));
  EXPECT_EQ(flat.Text(), key + L"\\Child2]\r\n\"x\"=\"y\"\r\n\r\n");
}

TEST_F(RegFileWriter, ExportsSingleValues) {
  TRegistryEnhanced registry;
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\Demo", true));
  registry.WriteString(L"Name", L"Hello");
  registry.WriteString(L"", L"default");
  const std::wstring header = L"[HKEY_CURRENT_USER" + Path() + L"\\Demo]\r\n";
  for (const std::wstring& path :
       {Path() + L"\\Demo", Path() + L"\\Demo\\", Path().substr(1) + L"\\Demo"}) {
    TRegistryEnhancedVersion5File file;
    file.ExportValue(kHkeyCurrentUser, path, L"Name", false);
    EXPECT_EQ(file.Text(), header + L"\"Name\"=\"Hello\"\r\n\r\n") << path;
  }
  TRegistryEnhancedVersion5File file;
  file.ExportValue(kHkeyCurrentUser, Path() + L"\\Demo", L"", true);
  EXPECT_EQ(file.Text(), header + L"\"\"=\"default\"\r\n\r\n");
  EXPECT_EQ(registry.ValueToRegFileLine(L"Name"), L"\"Name\"=\"Hello\"");

  // A value that is gone never becomes a deletion line: the export fails and writes nothing.
  TRegistryEnhancedVersion5File failed;
  failed.WriteHeader();
  const std::wstring before = failed.Text();
  EXPECT_THROW(failed.ExportValue(kHkeyCurrentUser, Path() + L"\\Demo", L"gone", false),
               ERegistryException);
  EXPECT_THROW(failed.ExportValue(kHkeyCurrentUser, Path() + L"\\Missing", L"Name", false),
               ERegistryException);
  EXPECT_EQ(failed.Text(), before);
  EXPECT_THROW(registry.ValueToRegFileLine(L"gone"), ERegistryException);
}

TEST_F(RegFileWriter, KeyHeadersNameTheRootAndTheViewIndependentPath) {
  TRegistryEnhancedVersion5File roots;
  roots.WriteKeyHeader(kHkeyCurrentUser, L"\\");
  roots.WriteKeyHeader(kHkeyLocalMachine, L"");
  roots.WriteKeyHeader(kHkeyUsers, L"A\\B\\");
  EXPECT_EQ(roots.Text(), L"[HKEY_CURRENT_USER]\r\n[HKEY_LOCAL_MACHINE]\r\n[HKEY_USERS\\A\\B]\r\n");

  // The 32-bit view is exported under the path the user sees, not under Wow6432Node.
  for (const bool use64 : {false, true}) {
    TRegistry registry(KEY_ALL_ACCESS | TRegistryEnhanced::ViewAccessFlag(use64));
    registry.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(registry.OpenKey(MachineKeyPath() + L"\\Viewed", true));
    registry.WriteString(L"view", use64 ? L"64" : L"32");
  }
  for (const bool use64 : {false, true}) {
    TRegistryEnhancedVersion5File file;
    EXPECT_TRUE(file.ExportKey(kHkeyLocalMachine, MachineKeyPath() + L"\\Viewed", use64, true));
    EXPECT_EQ(file.Text(), L"[HKEY_LOCAL_MACHINE" + MachineKeyPath() + L"\\Viewed]\r\n\"view\"=\"" +
                               (use64 ? L"64" : L"32") + L"\"\r\n\r\n");
  }
}

TEST_F(RegFileWriter, LeavesOutWhatItCannotWriteAndSaysSo) {
  TRegistryEnhanced registry;
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\K", true));
  registry.WriteString(L"a before", L"1");
  registry.WriteString(L"b\nname", L"2");
  registry.WriteString(L"c after", L"3");
  // A key line has no escapes: a key name with a line break cannot be written.
  // Nor a name that holds a NUL, which no reader takes: the native functions make such keys and values.
  SetValueWithNativeName(registry.CurrentKey(), std::wstring(L"b\0nul", 5), L"5");
  const HANDLE nulKey = CreateKeyWithNativeName(registry.CurrentKey(), std::wstring(L"nul\0key", 7));
  ASSERT_TRUE(registry.OpenKey(Path() + L"\\K\\bad\rkey", true));
  registry.WriteString(L"hidden", L"4");
  TRegistryEnhancedVersion5File file;
  EXPECT_FALSE(file.ExportKey(kHkeyCurrentUser, Path() + L"\\K", false, true));
  EXPECT_EQ(file.Text(), L"[HKEY_CURRENT_USER" + Path() + L"\\K]\r\n\"a before\"=\"1\"\r\n"
                         L"\"b\\nname\"=\"2\"\r\n\"c after\"=\"3\"\r\n\r\n");
  ASSERT_EQ(file.Failures().size(), 3u);
  const std::wstring failures = file.Failures()[0] + L"|" + file.Failures()[1] + L"|" + file.Failures()[2];
  EXPECT_NE(failures.find(L"bad\rkey"), std::wstring::npos);
  EXPECT_NE(failures.find(L"\"b\\0nul\" is left out: its name holds a NUL character"), std::wstring::npos);
  EXPECT_NE(failures.find(L"nul\\0key: its name holds a NUL character"), std::wstring::npos);
  // Alone, such a value is not exported at all.
  TRegistryEnhancedVersion5File single;
  EXPECT_THROW(single.ExportValue(kHkeyCurrentUser, Path() + L"\\K", std::wstring(L"b\0nul", 5), false),
               ERegistryException);
  EXPECT_TRUE(single.Text().empty());
  DeleteNativeKey(nulKey);

  TRegistryEnhancedVersion5File missing;
  EXPECT_FALSE(missing.ExportKey(kHkeyCurrentUser, Path() + L"\\Nothing", false, true));
  EXPECT_EQ(missing.Text(), L"[HKEY_CURRENT_USER" + Path() + L"\\Nothing]\r\n");
  EXPECT_EQ(missing.Failures().size(), 1u);
}

TEST_F(RegFileWriter, SavesWithoutDamagingAnExistingFile) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring fileName =
      std::wstring(folder) + L"korvalith-export-" + std::to_wstring(GetCurrentProcessId()) + L".reg";
  TRegistryEnhancedVersion5File file;
  file.WriteHeader();
  file.SaveToFile(fileName);
  file.SaveToFile(fileName);  // replaces
  HANDLE handle = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  Bytes read(1000);
  DWORD count = 0;
  ReadFile(handle, read.data(), 1000, &count, nullptr);
  CloseHandle(handle);
  read.resize(count);
  EXPECT_EQ(read, file.Bytes());
  DeleteFileW(fileName.c_str());
  try {
    file.SaveToFile(std::wstring(folder) + L"no such folder\\x.reg");
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const ERegistryException& e) {
    EXPECT_NE(e.Message().find(L"no such folder\\x.reg"), std::wstring::npos);
  }
}

TEST_F(RegFileWriter, WineRegImportReadsTheExportBack) {
  const std::wstring source = Path() + L"\\Source";
  {
    TRegistryEnhanced registry;
    ASSERT_TRUE(registry.OpenKey(source, true));
    registry.WriteString(L"", L"default");
    registry.WriteString(L"plain", L"text");
    registry.WriteString(L"quote\"d", L"a\"b");
    registry.WriteString(L"back\\slash", L"c:\\dir\\");
    registry.WriteString(L"equals=sign", L"x=y");
    registry.WriteString(L"Gr\u00fc\u00dfe \u20ac", L"\u00e4\u00f6\u00fc \u4e2d");
    registry.WriteExpandString(L"expand", L"%SystemRoot%\\x");
    registry.WriteInteger(L"dword", -1);
    registry.WriteInt64(L"qword", 0x0102030405060708LL);
    registry.WriteMultiString(L"multi", {L"one", L"", L"three"});
    registry.WriteBinaryData(L"binary", Sequence(100).data(), 100);
    registry.WriteBinaryData(L"empty binary", nullptr, 0);
    registry.WriteRawValue(L"none", REG_NONE, Sequence(3).data(), 3);
    registry.WriteRawValue(L"raw type", 0x20000, Sequence(5).data(), 5);
    registry.WriteRawValue(L"big endian", REG_DWORD_BIG_ENDIAN, Sequence(4).data(), 4);
    registry.WriteRawValue(L"wide dword", REG_DWORD, Sequence(8).data(), 8);
    const std::wstring lines(L"a\r\nb");
    registry.WriteRawValue(L"string with lines", REG_SZ, lines.c_str(), 10);
    ASSERT_TRUE(registry.OpenKey(source + L"\\Sub \u00e4\\Deeper", true));
    registry.WriteString(L"deep", L"value");
  }
  const TreeContents original = ReadTree(kHkeyCurrentUser, source);
  ASSERT_EQ(original.size(), 3u);

  TRegistryEnhancedVersion5File file;
  file.WriteHeader();
  ASSERT_TRUE(file.ExportKey(kHkeyCurrentUser, source, false, true));
  // The same file, pointed at a second scratch key.
  const std::wstring copyPath = Path() + L"\\Imported";
  TRegistryEnhancedVersion5File imported;
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring fileName =
      std::wstring(folder) + L"korvalith-import-" + std::to_wstring(GetCurrentProcessId()) + L".reg";
  {
    const std::wstring text = ReplaceAll(file.Text(), L"[HKEY_CURRENT_USER" + source,
                                         L"[HKEY_CURRENT_USER" + copyPath);
    HANDLE handle =
        CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size() * 2), &written, nullptr);
    CloseHandle(handle);
  }
  const DWORD exitCode = RunWindowsProgram(L"system32\\reg.exe", L"import \"" + fileName + L"\"");
  DeleteFileW(fileName.c_str());
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, copyPath), original);
}

namespace {

// The name the system knows a key by (\REGISTRY\USER\...), the form a link's target takes.
std::wstring ObjectName(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str() + 1, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::wstring name = RegistryKeyObjectName(key);
  RegCloseKey(key);
  return name;
}

bool IsLink(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str() + 1, REG_OPTION_OPEN_LINK, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0;
  const bool link = RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
                    type == REG_LINK;
  RegCloseKey(key);
  return link;
}

}  // namespace

// Links lead below the exported key, beside it, back to it, above it and nowhere: what lies behind a link is
// written under the link's path, as the tree shows it, unless the link leads to a key on the way down to it,
// which would never end; such a link, and one that leads nowhere, is a comment that every reader skips.
TEST_F(RegFileWriter, ALinkIsWrittenAsWhatLiesBehindItUnlessItLeadsBackToAKeyAboveIt) {
  const std::wstring tree = Path() + L"\\T", beside = Path() + L"\\Beside";
  {
    TRegistryEnhanced registry;
    ASSERT_TRUE(registry.OpenKey(tree, true));
    registry.WriteString(L"t", L"1");
    ASSERT_TRUE(registry.OpenKey(tree + L"\\Sub", true));
    registry.WriteString(L"s", L"2");
    // An ordinary key may hold the value that names a link's target: it stays an ordinary key.
    registry.WriteRawValue(L"SymbolicLinkValue", REG_LINK, L"\\REGISTRY\\X", 22);
    ASSERT_TRUE(registry.OpenKey(beside + L"\\Deep", true));
    registry.WriteString(L"d", L"4");
    ASSERT_TRUE(registry.OpenKey(beside, false));
    registry.WriteString(L"b", L"3");
  }
  const std::wstring treeName = ObjectName(tree), software = ObjectName(L"\\Software");
  ASSERT_FALSE(treeName.empty());
  const std::wstring userName = software.substr(0, software.rfind(L'\\'));  // HKEY_CURRENT_USER's own
  using testsupport::RegistryLink;
  const RegistryLink links[] = {{HKEY_CURRENT_USER, tree.substr(1) + L"\\L0", treeName},
                                {HKEY_CURRENT_USER, tree.substr(1) + L"\\L1", treeName},
                                {HKEY_CURRENT_USER, tree.substr(1) + L"\\Nowhere", ObjectName(Path()) + L"\\Gone"},
                                {HKEY_CURRENT_USER, tree.substr(1) + L"\\Sub\\Up", ObjectName(Path())},
                                {HKEY_CURRENT_USER, tree.substr(1) + L"\\Sub\\Top", userName},
                                {HKEY_CURRENT_USER, tree.substr(1) + L"\\ToBeside", ObjectName(beside)}};
  const std::wstring key = L"HKEY_CURRENT_USER" + tree;
  TRegistryEnhancedVersion5File file;
  EXPECT_FALSE(file.ExportKey(kHkeyCurrentUser, tree, false, true)) << "the link that leads nowhere is left out";
  ASSERT_EQ(file.Failures().size(), 1u);
  const std::wstring nowhere = file.Failures()[0].substr(file.Failures()[0].find(L": ") + 2);
  EXPECT_EQ(nowhere.rfind(L"a registry link to " + ObjectName(Path()) + L"\\Gone, which cannot be opened: ", 0), 0u)
      << nowhere;
  const auto lines = [](std::initializer_list<std::wstring> all) {
    std::wstring text;
    for (const std::wstring& line : all) text += line + L"\r\n";
    return text;
  };
  const auto notWritten = [&](const std::wstring& link, const std::wstring& above) {
    return L"; " + key + link + L" is not written: it is a registry link to " + above + L", a key above it";
  };
  EXPECT_EQ(file.Text(), lines({L"[" + key + L"]", L"\"t\"=\"1\"", L"",  //
                                notWritten(L"\\L0", key), notWritten(L"\\L1", key),
                                L"; " + key + L"\\Nowhere is not written: it is " + nowhere,  //
                                L"[" + key + L"\\Sub]", L"\"s\"=\"2\"",
                                Line(L"SymbolicLinkValue", REG_LINK, Utf16(L"\\REGISTRY\\X")), L"",
                                notWritten(L"\\Sub\\Top", L"HKEY_CURRENT_USER"),
                                notWritten(L"\\Sub\\Up", L"HKEY_CURRENT_USER" + Path()),  //
                                L"[" + key + L"\\ToBeside]", L"\"b\"=\"3\"", L"",         //
                                L"[" + key + L"\\ToBeside\\Deep]", L"\"d\"=\"4\"", L""}));

  // Exported on its own, a link writes what lies behind it, unless that is a key above it.
  TRegistryEnhancedVersion5File toBeside, loop;
  EXPECT_TRUE(toBeside.ExportKey(kHkeyCurrentUser, tree + L"\\ToBeside", false, true));
  EXPECT_EQ(toBeside.Text(), lines({L"[" + key + L"\\ToBeside]", L"\"b\"=\"3\"", L"",  //
                                    L"[" + key + L"\\ToBeside\\Deep]", L"\"d\"=\"4\"", L""}));
  EXPECT_TRUE(loop.ExportKey(kHkeyCurrentUser, tree + L"\\L0", false, true));
  EXPECT_EQ(loop.Text(), lines({notWritten(L"\\L0", key)}));
  // From the root down, as from anywhere else.
  TRegistryEnhancedVersion5File root;
  root.ExportKey(kHkeyCurrentUser, L"", false, true);
  EXPECT_NE(root.Text().find(lines({notWritten(L"\\L0", key), notWritten(L"\\L1", key)})), std::wstring::npos);
  EXPECT_EQ(root.Text().find(L"[" + key + L"\\L0]"), std::wstring::npos);

  // Read back by Wine's reg import and by the program's own import, the file changes nothing: no link becomes
  // a key, nothing is made where a link leads nowhere.
  TRegistryEnhancedVersion5File whole;
  whole.WriteHeader();
  whole.ExportKey(kHkeyCurrentUser, Path(), false, true);
  testsupport::TempFolder temp;
  const std::wstring fileName = temp.File(L"links.reg");
  TRegistryEnhancedVersion5File exported;
  exported.WriteHeader();
  exported.ExportKey(kHkeyCurrentUser, tree, false, true);
  exported.SaveToFile(fileName);
  EXPECT_EQ(RunWindowsProgram(L"system32\\reg.exe", L"import \"" + fileName + L"\""), 0u);
  TRegistryFileImport(fileName).Run();
  TRegistryEnhancedVersion5File after;
  after.WriteHeader();
  after.ExportKey(kHkeyCurrentUser, Path(), false, true);
  EXPECT_EQ(after.Text(), whole.Text());
  for (const wchar_t* link : {L"\\L0", L"\\L1", L"\\Nowhere", L"\\Sub\\Top", L"\\Sub\\Up", L"\\ToBeside"})
    EXPECT_TRUE(IsLink(tree + link)) << link;
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Gone"));
}

// A large export goes into a file beside the one it replaces as it grows, instead of all of it staying in
// memory; only a whole file takes the old one's place: one that is cancelled or fails leaves it as it was.
TEST_F(RegFileWriter, ALargeExportIsWrittenAsItGrowsAndOnlyAWholeOneReplacesTheOldFile) {
  {
    TRegistryEnhanced registry;
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(registry.OpenKey(Path() + L"\\Big\\K" + std::to_wstring(i), true));
      registry.WriteBinaryData(L"data", Sequence(65536).data(), 65536);
    }
  }
  TRegistryEnhancedVersion5File inMemory;
  inMemory.WriteHeader();
  ASSERT_TRUE(inMemory.ExportKey(kHkeyCurrentUser, Path() + L"\\Big", false, true));
  testsupport::TempFolder temp;
  const std::wstring fileName = temp.File(L"big.reg");
  testsupport::TempFolder::WriteFile(fileName, "old");

  {
    TRegistryEnhancedVersion5File cancelled;
    cancelled.BeginFile(fileName);
    cancelled.WriteHeader();
    cancelled.Progress().Cancel();
    EXPECT_FALSE(cancelled.ExportKey(kHkeyCurrentUser, Path() + L"\\Big", false, true));
    EXPECT_EQ(cancelled.Progress().Keys(), 1u) << "it ends at the next key";
  }
  EXPECT_EQ(testsupport::TempFolder::ReadFile(fileName), "old");
  EXPECT_EQ(temp.FileNames(), std::vector<std::wstring>{L"big.reg"});

  TRegistryEnhancedVersion5File streamed;
  streamed.BeginFile(fileName);
  streamed.WriteHeader();
  ASSERT_TRUE(streamed.ExportKey(kHkeyCurrentUser, Path() + L"\\Big", false, true));
  EXPECT_LT(streamed.Text().size(), inMemory.Text().size() / 4) << "most of it is in the file already";
  EXPECT_EQ(testsupport::TempFolder::ReadFile(fileName), "old") << "until it is whole";
  EXPECT_EQ(streamed.Progress().Keys(), 41u);
  // The size so far, counted as the last key began.
  const size_t size = inMemory.Text().size() * sizeof(wchar_t);
  EXPECT_GT(streamed.Progress().Bytes(), size * 9 / 10);
  EXPECT_LT(streamed.Progress().Bytes(), size);
  streamed.SaveToFile(fileName);
  const Bytes whole = inMemory.Bytes();
  EXPECT_EQ(testsupport::TempFolder::ReadFile(fileName), std::string(whole.begin(), whole.end()));
  EXPECT_EQ(temp.FileNames(), std::vector<std::wstring>{L"big.reg"});

  // A file that cannot take the old one's place (a folder of that name) is not left behind either.
  const std::wstring folder = temp.File(L"folder.reg");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  TRegistryEnhancedVersion5File blocked;
  blocked.BeginFile(folder);
  blocked.WriteHeader();
  try {
    blocked.SaveToFile(folder);
    ADD_FAILURE() << "saved over a folder";
  } catch (const ERegistryException& e) {
    EXPECT_NE(e.Message().find(L"folder.reg"), std::wstring::npos);
  }
  EXPECT_EQ(temp.FileNames(), std::vector<std::wstring>{L"big.reg"});
  RemoveDirectoryW(folder.c_str());
}
