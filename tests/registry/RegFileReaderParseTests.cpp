// The ".reg" grammar, exercised through a recording target instead of the registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "registry/Registry.RegFile.Reader.h"
#include "registry/Registry.h"
#include "tests/registry/RegFileTestFiles.h"

namespace {

using regfiletest::Version5File;

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ',';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

std::string Narrow(const std::wstring& w) {
  // Test output only: escape everything outside printable ASCII so failures stay readable.
  std::string s;
  for (wchar_t c : w) {
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "<%04x>", static_cast<unsigned>(c));
      s += buf;
    }
  }
  return s;
}

// Records every call as one line of text, so a test compares what was applied in order.
class RecordingTarget : public TRegistryFileTarget {
 public:
  std::vector<std::string> ops;
  std::wstring failOpenPath;  // OpenKey of this path and the keys below it fails
  bool failDWord = false;
  bool failDelete = false;

  bool OpenKey(TRootKey root, const std::wstring& keyPath) override {
    Record("open " + Narrow(RootKeyToShortName(root)) + Narrow(keyPath));
    // Below a root of its own, as the registry names keys.
    objectName_ = L"\\REGISTRY\\" + RootKeyToShortName(root) + ExcludeTrailingBackslash(keyPath);
    return failOpenPath.empty() || keyPath.rfind(failOpenPath, 0) != 0;
  }
  void CloseKey() override { Record("close"); }
  void DeleteKey(TRootKey root, const std::wstring& keyPath) override {
    if (failDelete) throw ERegistryException(L"Unable to delete the registry key", ERROR_ACCESS_DENIED);
    Record("delete key " + Narrow(RootKeyToShortName(root)) + Narrow(keyPath));
  }
  void WriteString(const std::wstring& name, const std::wstring& text) override {
    Record("sz [" + Narrow(name) + "]=" + Narrow(text));
  }
  void WriteDWord(const std::wstring& name, uint32_t value) override {
    if (failDWord) throw ERegistryException(TRegistry::FailedToSetDataMessage(name), ERROR_ACCESS_DENIED);
    Record("dword [" + Narrow(name) + "]=" + std::to_string(value));
  }
  void WriteRaw(const std::wstring& name, const std::vector<uint8_t>& data, uint32_t rawType) override {
    Record("raw" + std::to_string(rawType) + " [" + Narrow(name) + "]=" + Hex(data));
  }
  void DeleteValue(const std::wstring& name) override {
    if (failDelete) throw ERegistryException(L"Unable to delete the registry value", ERROR_ACCESS_DENIED);
    Record("delete value [" + Narrow(name) + "]");
  }
  std::wstring OpenKeyObjectName() const override { return objectName_; }

 protected:
  virtual void Record(std::string op) { ops.push_back(std::move(op)); }
  std::wstring objectName_;
};

std::wstring Widen(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

const char kHeader5[] = "Windows Registry Editor Version 5.00\r\n\r\n";
const char kHeader4[] = "REGEDIT4\r\n\r\n";

// A message about a line quotes the line's start only.
std::string Shown(const std::string& line) {
  return line.size() <= 80 ? line : line.substr(0, 80) + "...";
}

// A key path below the root of exactly the given length, "K" and then names of 255 characters.
std::string KeyPathOfLength(size_t length) {
  std::string path = "K";
  while (path.size() < length) path += "\\" + std::string(std::min<size_t>(255, length - path.size() - 1), 'p');
  return path;
}

}  // namespace

namespace {

struct Parsed {
  bool result = false;
  std::vector<std::string> ops;
};

Parsed Load(const std::string& bytes, bool write = true) {
  RecordingTarget target;
  TRegistryReader reader(target);
  reader.SetWriteToRegistry(write);
  Parsed p;
  p.result = reader.LoadFromBytes(bytes);
  p.ops = target.ops;
  return p;
}

// The fixture body, the same in both forms except for string data in hex form, which an
// 8-bit file holds as 8-bit text.
std::string FixtureBody(bool eightBit) {
  std::string s =
      "; exported for the tests\r\n"
      "[HKEY_CURRENT_USER\\Software\\Demo]\r\n"
      "@=\"default\"\r\n"
      "\"Text\"=\"a\\\"b\"\r\n"
      "\"Path\"=\"C:\\\\Temp\\\\\"\r\n"
      "\"Count\"=dword:0000002a\r\n"
      "\"Bin\"=hex:00,01,ff\r\n"
      "\"Empty\"=hex:\r\n";
  if (eightBit) {
    s += "\"Expand\"=hex(2):25,41,00\r\n"
         "\"Multi\"=hex(7):61,00,\\\r\n"
         "  62,00,\\\r\n"
         "  00\r\n";
  } else {
    s += "\"Expand\"=hex(2):25,00,41,00,00,00\r\n"
         "\"Multi\"=hex(7):61,00,00,00,\\\r\n"
         "  62,00,00,00,\\\r\n"
         "  00,00\r\n";
  }
  s += "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
       "\"Odd\"=hex(20000):07\r\n"
       "\"a\\\\b\"=\"x\"\r\n"
       "\"a\\\"b\"=\"y\"\r\n"
       "\"a=b\"=\"z\"\r\n"
       "\"Gone\"=-\r\n"
       "// a comment\r\n"
       "\r\n"
       "[HKEY_CURRENT_USER\\Software\\Demo\\Sub]\r\n"
       "\"x\"=dword:ffffffff\r\n"
       "\r\n"
       "[-HKEY_CURRENT_USER\\Software\\Old]\r\n";
  return s;
}

const std::vector<std::string> kFixtureOps = {
    "open HKCU\\Software\\Demo",
    "sz []=default",
    "sz [Text]=a\"b",
    "sz [Path]=C:\\Temp\\",
    "dword [Count]=42",
    "raw3 [Bin]=00,01,ff",
    "raw3 [Empty]=",
    "raw2 [Expand]=25,00,41,00,00,00",
    "raw7 [Multi]=61,00,00,00,62,00,00,00,00,00",
    "raw11 [Q]=01,00,00,00,00,00,00,00",
    "raw131072 [Odd]=07",
    "sz [a\\b]=x",
    "sz [a\"b]=y",
    "sz [a=b]=z",
    "delete value [Gone]",
    "close",
    "open HKCU\\Software\\Demo\\Sub",
    "dword [x]=4294967295",
    "close",
    "delete key HKCU\\Software\\Old",
};

}  // namespace

TEST(RegFileReaderParse, BothFormsApplyEveryLineOfTheFixture) {
  Parsed v5 = Load(Version5File(Widen(kHeader5 + FixtureBody(false))));
  EXPECT_TRUE(v5.result);
  EXPECT_EQ(v5.ops, kFixtureOps);

  Parsed v4 = Load(kHeader4 + FixtureBody(true));
  EXPECT_TRUE(v4.result);
  EXPECT_EQ(v4.ops, kFixtureOps);

  // LF-only and CR-only line breaks read the same.
  std::string lf = kHeader4 + FixtureBody(true);
  std::erase(lf, '\r');
  EXPECT_EQ(Load(lf).ops, kFixtureOps);
}

TEST(RegFileReaderParse, DryRunReportsEverythingAndTouchesNothing) {
  RecordingTarget target;
  TRegistryReader reader(target);
  reader.SetWriteToRegistry(false);
  std::vector<std::string> seen;
  reader.OnKey = [&](TRootKey root, const std::wstring& path, bool deletion) {
    seen.push_back("key " + Narrow(RootKeyToShortName(root)) + Narrow(path) + (deletion ? " -" : ""));
  };
  reader.OnValue = [&](TRootKey, const std::wstring&, bool always, const void*, const std::wstring& text, uint32_t type,
                       const std::wstring& name) {
    EXPECT_TRUE(always);
    seen.push_back(std::to_string(type) + " [" + Narrow(name) + "]=" + Narrow(text));
  };
  ASSERT_TRUE(reader.LoadFromBytes(Version5File(Widen(kHeader5 + FixtureBody(false)))));
  EXPECT_TRUE(target.ops.empty());
  const std::vector<std::string> expected = {
      "key HKCU\\Software\\Demo",
      "1 []=default",
      "1 [Text]=a\"b",
      "1 [Path]=C:\\Temp\\",
      "4 [Count]=dword:0000002a",
      "3 [Bin]=hex:00,01,ff",
      "3 [Empty]=hex:",
      "2 [Expand]=hex(2):25,00,41,00,00,00",
      "7 [Multi]=hex(7):61,00,00,00,62,00,00,00,00,00",
      "11 [Q]=hex(b):01,00,00,00,00,00,00,00",
      "131072 [Odd]=hex(20000):07",
      "1 [a\\b]=x",
      "1 [a\"b]=y",
      "1 [a=b]=z",
      "0 [Gone]=-",
      "key HKCU\\Software\\Demo\\Sub",
      "4 [x]=dword:ffffffff",
      "key HKCU\\Software\\Old -",
  };
  EXPECT_EQ(seen, expected);
}

TEST(RegFileReaderParse, ValueNamesReadAsToolsWriteThem) {
  struct Case {
    const char* line;
    const char* op;
  } const cases[] = {
      {"@=\"d\"", "sz []=d"},
      {"\"@\"=\"d\"", "sz [@]=d"},  // a value really named @
      {"\"\"=\"d\"", "sz []=d"},
      {"\"a\\\\b\"=\"d\"", "sz [a\\b]=d"},
      {"\"a\\\"b\"=\"d\"", "sz [a\"b]=d"},
      {"\"a=b\"=\"d\"", "sz [a=b]=d"},
      {"\"a\\\"=b\"=\"d\"", "sz [a\"=b]=d"},
      {"\"end\\\\\"=\"d\"", "sz [end\\]=d"},
      {"\"a\"b\"=\"d\"", "sz [a\"b]=d"},  // an unescaped quote, as older writers leave it
      {"\"a\\x\"=\"d\"", "sz [a\\x]=d"},  // a lone backslash stays
      {"\"sp\" = \"d\"", "sz [sp]=d"},
      {"plain=\"d\"", "sz [plain]=d"},
      {"\"s\"=\"\"", "sz [s]="},
      {"\"s\"=\"q\\\\\\\"x\"", "sz [s]=q\\\"x"},
      {"\"s\"=\"=\"", "sz [s]=="},
  };
  for (const Case& c : cases) {
    Parsed p = Load(std::string(kHeader4) + "[HKEY_CURRENT_USER\\K]\r\n" + c.line + "\r\n");
    ASSERT_EQ(p.ops.size(), 3u) << c.line;
    EXPECT_EQ(p.ops[1], c.op) << c.line;
  }
}

TEST(RegFileReaderParse, LinesReadAsOtherToolsWriteThem) {
  // Escapes, comments and trailing commas as regedit and Wine write and read them.
  struct Case {
    std::string line;
    const char* op;
  } const cases[] = {
      {"\"a\\nb\"=\"x\"", "sz [a<000a>b]=x"},
      {"\"a\\rb\\r\\n\"=\"x\"", "sz [a<000d>b<000d><000a>]=x"},
      {"\"a\\\\nb\"=\"x\"", "sz [a\\nb]=x"},
      {"\"a\"=\"x\\ny\\rz\\r\\n\"", "sz [a]=x<000a>y<000d>z<000d><000a>"},
      {"\"a\"=\"C:\\\\new\\\\\"", "sz [a]=C:\\new\\"},
      {"\"a\"=\"C:\\new\"", "sz [a]=C:<000a>ew"},
      {"\"a\"=\"x\\ty\\\\\\\"\"", "sz [a]=x\\ty\\\""},  // other escapes keep their backslash
      {"\"a\"=\"x\" ; comment", "sz [a]=x"},
      {"\"a\"=\"x\";comment \"y\"", "sz [a]=x"},
      {"\"a\"=\"x;y\" ;", "sz [a]=x;y"},
      {"\"a\"=dword:0000002a ; comment", "dword [a]=42"},
      {"\"a\"=dword:2a;", "dword [a]=42"},
      {"\"a\"=hex:01,02 ; comment", "raw3 [a]=01,02"},
      {"\"a\"=hex:01,02,", "raw3 [a]=01,02"},
      {"\"a\"=hex:01,02, ;comment", "raw3 [a]=01,02"},
      {"\"a\"=hex(2):41,00,00,00,", "raw2 [a]=41,00,00,00"},
      {"\"a\"=hex:01,\\\r\n  02,", "raw3 [a]=01,02"},
      {"\"a\"=hex: 01,\t02, 3", "raw3 [a]=01,02,03"},
      {"\"a\"=hex(1):", "raw1 [a]="},
      {"\"a\"=- ; comment", "delete value [a]"},
  };
  for (const Case& c : cases) {
    const std::wstring line = Widen(c.line);
    SCOPED_TRACE(Narrow(line));
    Parsed p = Load(Version5File(Widen(kHeader5) + L"[HKEY_CURRENT_USER\\K]\r\n" + line + L"\r\n"));
    ASSERT_EQ(p.ops.size(), 3u);
    EXPECT_EQ(p.ops[1], c.op);
  }
}

TEST(RegFileReaderParse, KeyLinesTakeAnyRootCaseAndAComment) {
  struct Case {
    const wchar_t* line;
    const char* op;
  } const cases[] = {
      {L"[hkey_current_user\\K]", "open HKCU\\K"},
      {L"[Hkey_Local_Machine\\Software\\K]", "open HKLM\\Software\\K"},
      {L"[hkcu\\K]", "open HKCU\\K"},
      {L"[HKEY_CURRENT_USER\\K] ; exported", "open HKCU\\K"},
      {L"[HKEY_CURRENT_USER\\K];", "open HKCU\\K"},
      {L"[HKEY_CURRENT_USER\\a;b]", "open HKCU\\a;b"},
      {L"[HKEY_CURRENT_USER\\a]b] ; c", "open HKCU\\a]b"},
      {L"[HKEY_CURRENT_USER\\a] ; b]", "open HKCU\\a] ; b"},  // the key ends at the last bracket
      {L"[hkey_users]", "open HKUS"},
      {L"[-hkey_current_user\\K] ; gone", "delete key HKCU\\K"},
  };
  for (const Case& c : cases) {
    Parsed p = Load(Version5File(Widen(kHeader5) + c.line + L"\r\n"));
    ASSERT_FALSE(p.ops.empty()) << Narrow(c.line);
    EXPECT_EQ(p.ops[0], c.op) << Narrow(c.line);
  }
}

TEST(RegFileReaderParse, EachErrorNamesItsLineAndNothingIsApplied) {
  const std::string longValueName = "\"" + std::string(16384, 'v') + "\"=\"x\"";
  const std::string longKeyName = "[HKEY_CURRENT_USER\\K\\" + std::string(256, 'k') + "]";
  const std::string hugeKeyName = "[HKEY_CURRENT_USER\\" + std::string(1 << 20, 'k') + "]";
  const std::string longKeyPath = "[HKEY_CURRENT_USER\\" + KeyPathOfLength(32767) + "]";
  std::string deepKeyPath = "[HKCU\\K";
  for (int level = 0; level < 512; ++level) deepKeyPath += "\\d";
  deepKeyPath += "]";
  std::string longHexLine = "\"v\"=hex:";
  for (int i = 0; i < 20000; ++i) longHexLine += "00,";
  longHexLine += "0g";
  struct Case {
    std::string body;
    std::string message;
  } const cases[] = {
      {"no equals sign", "Line 5: Unknown registry data line format: \"no equals sign\""},
      {";x\r\n  not a comment ;", "Line 6: Unknown registry data line format: \"not a comment ;\""},
      {"\"v\"=dword:1g", "Line 5: Invalid REG_DWORD data line: \"\"v\"=dword:1g\""},
      {"\"v\"=dword:", "Line 5: Invalid REG_DWORD data line: \"\"v\"=dword:\""},
      {"\"v\"=dword:100000000", "Line 5: Invalid REG_DWORD data line: \"\"v\"=dword:100000000\""},
      // More digits than a DWORD has, though the value would fit.
      {"\"v\"=dword:000000001", "Line 5: Invalid REG_DWORD data line: \"\"v\"=dword:000000001\""},
      {"\"v\"=dword:1 x", "Line 5: Invalid REG_DWORD data line: \"\"v\"=dword:1 x\""},
      {"\"v\"=hex:01,\\\r\n  02,\\", "Line 5: Pending data at end of file: \"\"v\"=hex:01,02,\""},
      {"\"v\"=hex:01,\\\r\n\r\n[HKEY_CURRENT_USER\\L]", "Line 5: Invalid registry file data line: \"\"v\"=hex:01,\""},
      {"\"v\"=hex(1):100", "Line 5: Invalid registry file data line: \"\"v\"=hex(1):100\""},
      {"\"v\"=hex:0g", "Line 5: Invalid registry file data line: \"\"v\"=hex:0g\""},
      {"\"v\"=hex:01,,02", "Line 5: Invalid registry file data line: \"\"v\"=hex:01,,02\""},
      {"\"v\"=hex:01,,", "Line 5: Invalid registry file data line: \"\"v\"=hex:01,,\""},
      {"\"v\"=hex:,", "Line 5: Invalid registry file data line: \"\"v\"=hex:,\""},
      {"\"v\"=hex(:01", "Line 5: Invalid registry file data line: \"\"v\"=hex(:01\""},
      {"\"v\"=hex(100000000):01", "Line 5: Invalid registry file data line: \"\"v\"=hex(100000000):01\""},
      {"\"v\"=hex(2)01", "Line 5: Invalid registry file data line: \"\"v\"=hex(2)01\""},
      {"\"v\"=\"unterminated", "Line 5: Invalid registry file data line: \"\"v\"=\"unterminated\""},
      {"\"v\"=\"x\" junk", "Line 5: Invalid registry file data line: \"\"v\"=\"x\" junk\""},
      {"\"v\"=qword:1", "Line 5: Invalid registry file data line: \"\"v\"=qword:1\""},
      {std::string("\"a\0b\"=\"x\"", 9), "Line 5: A key or value name holds a NUL character: \"\"a\\0b\"=\"x\"\""},
      {std::string("[HKEY_CURRENT_USER\\K\\a\0b]", 25),
       "Line 5: A key or value name holds a NUL character: \"[HKEY_CURRENT_USER\\K\\a\\0b]\""},
      {"[HKEY_CURRENT_USER\\K] junk", "Line 5: Invalid registry file data line: \"[HKEY_CURRENT_USER\\K] junk\""},
      {"[HKEY_NOWHERE\\K]", "Line 5: Unknown registry root key in key line: \"[HKEY_NOWHERE\\K]\""},
      {"[HKU\\K]", "Line 5: Unknown registry root key in key line: \"[HKU\\K]\""},
      {"[\\Software]", "Line 5: Unknown registry root key in key line: \"[\\Software]\""},
      // An empty name in a path, which the registry would refuse once the keys before it were written.
      {"[HKEY_CURRENT_USER\\\\Software\\K]",
       "Line 5: Empty key name in key line: \"[HKEY_CURRENT_USER\\\\Software\\K]\""},
      {"[-HKEY_CURRENT_USER\\\\Software\\K]",
       "Line 5: Empty key name in key line: \"[-HKEY_CURRENT_USER\\\\Software\\K]\""},
      {"[HKCU\\Software\\\\K]", "Line 5: Empty key name in key line: \"[HKCU\\Software\\\\K]\""},
      {"[HKCU\\Software\\K\\\\]", "Line 5: Empty key name in key line: \"[HKCU\\Software\\K\\\\]\""},
      // A control character in numbers stands for a lost digit, also at an end of the line.
      {"\"v\"=hex:20,\x12"
       "0",
       "Line 5: Invalid registry file data line: \"\"v\"=hex:20,<0012>0\""},
      {"\"v\"=hex:20,0\x12", "Line 5: Invalid registry file data line: \"\"v\"=hex:20,0\""},
      {"\"v\"=hex:20,\\\r\n\x12"
       "0,30",
       "Line 5: Invalid registry file data line: \"\"v\"=hex:20,0,30\""},
      {"\"v\"=hex:20,\x12"
       "0 ; comment",
       "Line 5: Invalid registry file data line: \"\"v\"=hex:20,<0012>0 ; comment\""},
      {"\"v\"=dword:0000002\x12", "Line 5: Invalid REG_DWORD data line: \"\"v\"=dword:0000002\""},
      {"\"v\"=dword:00\x02"
       "00020",
       "Line 5: Invalid REG_DWORD data line: \"\"v\"=dword:00<0002>00020\""},
      // Strings whose last quote is escaped were cut short; names quoted at one end lost a quote.
      {"\"v\"=\"say \\\"hi\\\"", "Line 5: Invalid registry file data line: \"\"v\"=\"say \\\"hi\\\"\""},
      {"\"v\"=\"C:\\Temp\\\"", "Line 5: Invalid registry file data line: \"\"v\"=\"C:\\Temp\\\"\""},
      {"\"v=dword:1", "Line 5: Invalid registry file data line: \"\"v=dword:1\""},
      {"v\"=\"x\"", "Line 5: Invalid registry file data line: \"v\"=\"x\"\""},
      {"a\"b=\"x\"", "Line 5: Invalid registry file data line: \"a\"b=\"x\"\""},
      {"\"=\"x\"", "Line 5: Invalid registry file data line: \"\"=\"x\"\""},
      // What the registry cannot take, known before anything is written.
      {longValueName, "Line 5: A value name is longer than 16,383 characters: \"" + Shown(longValueName) + "\""},
      {longKeyName, "Line 5: A key name is longer than 255 characters: \"" + Shown(longKeyName) + "\""},
      {hugeKeyName, "Line 5: A key name is longer than 255 characters: \"" + Shown(hugeKeyName) + "\""},
      {longKeyPath, "Line 5: A key path is longer than 32,766 characters: \"" + Shown(longKeyPath) + "\""},
      {deepKeyPath, "Line 5: A key path is deeper than 512 levels: \"" + Shown(deepKeyPath) + "\""},
      {"[HKEY_PERFORMANCE_DATA\\K]",
       "Line 5: No keys can be created or deleted under HKEY_PERFORMANCE_DATA: \"[HKEY_PERFORMANCE_DATA\\K]\""},
      {"[-hkpd\\K]", "Line 5: No keys can be created or deleted under HKEY_PERFORMANCE_DATA: \"[-hkpd\\K]\""},
      // Damage that no tool writes, which reg import refuses too: more glued to the header or a control character
      // after it (whole files, from the header on); a bare double quote or a NUL in string data; a blank after a
      // hex byte, or a third digit.
      {"REGEDIT4M\r\n[HKCU\\K]\r\n\"first\"=\"x\"", "Line 1: Invalid registry file header line: \"REGEDIT4M\""},
      {"Windows Registry Editor Version 5.00\x01\r\n[HKCU\\K]\r\n\"first\"=\"x\"",
       "Line 1: Invalid registry file header line: \"Windows Registry Editor Version 5.00<0001>\""},
      {"REGEDIT4 x\x1b\r\n[HKCU\\K]\r\n\"first\"=\"x\"",
       "Line 1: Invalid registry file header line: \"REGEDIT4 x<001b>\""},
      {"\"str\"=\"\"cafe\"", "Line 5: Invalid registry file data line: \"\"str\"=\"\"cafe\"\""},
      {"\"str\"=\"a\"b\"", "Line 5: Invalid registry file data line: \"\"str\"=\"a\"b\"\""},
      {std::string("@=\"a\0b\"", 7), "Line 5: Invalid registry file data line: \"@=\"a\\0b\"\""},
      {"\"v\"=hex:01,5\t,02", "Line 5: Invalid registry file data line: \"\"v\"=hex:01,5<0009>,02\""},
      {"\"v\"=hex:01 ,02", "Line 5: Invalid registry file data line: \"\"v\"=hex:01 ,02\""},
      {"\"v\"=hex:0 1", "Line 5: Invalid registry file data line: \"\"v\"=hex:0 1\""},
      {"\"v\"=hex:01,02 ,", "Line 5: Invalid registry file data line: \"\"v\"=hex:01,02 ,\""},
      {"\"v\"=hex:002", "Line 5: Invalid registry file data line: \"\"v\"=hex:002\""},
      {"\"v\"=hex(7):61,00,\\\r\n  000", "Line 5: Invalid registry file data line: \"\"v\"=hex(7):61,00,000\""},
      // A long line is quoted by its start, so that the line number and the reason stay in view.
      {longHexLine, "Line 5: Invalid registry file data line: \"" + longHexLine.substr(0, 80) + "...\""},
  };
  auto expectRefused = [](const std::string& file, const std::string& body, const std::string& message) {
    SCOPED_TRACE(Shown(body));
    RecordingTarget target;
    TRegistryReader reader(target);
    try {
      reader.LoadFromBytes(file);
      ADD_FAILURE() << "no error";
    } catch (const RegistryReaderException& e) {
      EXPECT_EQ(Narrow(e.Message()), message);
      EXPECT_EQ(Narrow(Widen(e.what())), message);
    }
    EXPECT_TRUE(target.ops.empty());
  };
  const std::string start = std::string(kHeader4) + "[HKEY_CURRENT_USER\\K]\r\n\"first\"=\"not applied\"\r\n";
  for (const Case& c : cases) {
    const bool wholeFile = c.body.rfind("REGEDIT4", 0) == 0 || c.body.rfind("Windows Registry Editor", 0) == 0;
    expectRefused((wholeFile ? "" : start) + c.body + "\r\n", c.body, c.message);
  }

  // Files that end inside a value, without the line break that ends every line a tool writes.
  const Case cut[] = {
      {"\"v\"=hex:01,\\\r\n  02,", "Line 5: Pending data at end of file: \"\"v\"=hex:01,02,\""},
      {"\"v\"=hex:01,02,", "Line 5: Pending data at end of file: \"\"v\"=hex:01,02,\""},
      // Data shorter than any tool writes it.
      {"\"dw\"=dword:0000ff0", "Line 5: Data line cut off at the end of the file: \"\"dw\"=dword:0000ff0\""},
      {"@=hex(2):4", "Line 5: Data line cut off at the end of the file: \"@=hex(2):4\""},
      {"\"v\"=hex:01,02,0", "Line 5: Data line cut off at the end of the file: \"\"v\"=hex:01,02,0\""},
      {"\"v\"=hex(7):61,00, 0", "Line 5: Data line cut off at the end of the file: \"\"v\"=hex(7):61,00, 0\""},
      {"\"v\"=hex:01,\\\r\n  02,\\\r\n  0", "Line 5: Data line cut off at the end of the file: \"\"v\"=hex:01,02,0\""},
      {"\"q\"=hex(b):01,02,03,04,05,06,07",
       "Line 5: Data line cut off at the end of the file: \"\"q\"=hex(b):01,02,03,04,05,06,07\""},
      {"\"q\"=hex(b):01,02,03,04,\\\r\n  05,06",
       "Line 5: Data line cut off at the end of the file: \"\"q\"=hex(b):01,02,03,04,05,06\""},
      {"\"q\"=hex(b):", "Line 5: Data line cut off at the end of the file: \"\"q\"=hex(b):\""},
  };
  for (const Case& c : cut) expectRefused(start + c.body, c.body, c.message);
  // UTF-16 text of an odd number of bytes, which a version-5 file holds (an 8-bit file holds its text one byte a
  // character, so any number is whole there).
  const Case cutText[] = {
      {"\"s\"=hex(1):41,00,00", "Line 5: Data line cut off at the end of the file: \"\"s\"=hex(1):41,00,00\""},
      {"\"e\"=hex(2):25,00,\\\r\n  41,00,25",
       "Line 5: Data line cut off at the end of the file: \"\"e\"=hex(2):25,00,41,00,25\""},
      {"\"m\"=hex(7):61,00,00,00,\\\r\n  00",
       "Line 5: Data line cut off at the end of the file: \"\"m\"=hex(7):61,00,00,00,00\""},
  };
  const std::string start5 = std::string(kHeader5) + "[HKEY_CURRENT_USER\\K]\r\n\"first\"=\"not applied\"\r\n";
  for (const Case& c : cutText) expectRefused(Version5File(Widen(start5 + c.body)), c.body, c.message);
}

// A last line that no line break ends is read when its data is as long as the tools write it, or a comment
// follows it; and without that end, short data is read as a person writes it.
TEST(RegFileReaderParse, ALastLineWithoutALineBreakIsReadWhenItsDataIsWhole) {
  struct Case {
    const char* line;
    const char* op;
  } const cases[] = {
      {"\"dw\"=dword:00000ff0", "dword [dw]=4080"},
      {"\"dw\"=dword:ff0 ; short", "dword [dw]=4080"},
      {"@=hex(b):2a,00,00,00,00,00,00,00", "raw11 []=2a,00,00,00,00,00,00,00"},
      {"\"v\"=hex:", "raw3 [v]="},
      {"\"v\"=hex:1,02", "raw3 [v]=01,02"},
      {"\"s\"=\"x\"", "sz [s]=x"},
      {"\"v\"=-", "delete value [v]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (const char* end : {"", "\r\n"}) {
      const Parsed p = Load(std::string(kHeader4) + "[HKCU\\K]\r\n" + c.line + end);
      ASSERT_EQ(p.ops.size(), 3u);
      EXPECT_EQ(p.ops[1], c.op);
    }
  }
  // Data continued over lines is whole when its last line ends on whole bytes, in either form; 8-bit text has any
  // number of bytes.
  const struct {
    bool version5;
    const char* lines;
    const char* op;
  } continued[] = {
      {true, "\"b\"=hex:01,02,\\\r\n  03,04", "raw3 [b]=01,02,03,04"},
      {false, "\"b\"=hex:01,02,\\\r\n  03,04", "raw3 [b]=01,02,03,04"},
      {false, "\"e\"=hex(2):25,41,\\\r\n  25,\\\r\n  00", "raw2 [e]=25,00,41,00,25,00,00,00"},
      {true, "\"e\"=hex(2):25,00,41,00,\\\r\n  25,00,\\\r\n  00,00", "raw2 [e]=25,00,41,00,25,00,00,00"},
      {true, "\"q\"=hex(b):2a,00,00,00,\\\r\n  00,00,00,00", "raw11 [q]=2a,00,00,00,00,00,00,00"},
      {true, "\"m\"=hex(7):61,00,00,00,\\\r\n  00,00", "raw7 [m]=61,00,00,00,00,00"},
  };
  for (const auto& c : continued) {
    SCOPED_TRACE(c.lines);
    for (const char* end : {"", "\r\n"}) {
      const std::string text = std::string(c.version5 ? kHeader5 : kHeader4) + "[HKCU\\K]\r\n" + c.lines + end;
      const Parsed p = Load(c.version5 ? Version5File(Widen(text)) : text);
      ASSERT_EQ(p.ops.size(), 3u);
      EXPECT_EQ(p.ops[1], c.op);
    }
  }
  // With a line break after it, data of any length is the file's own.
  for (const char* line : {"\"dw\"=dword:ff0", "@=hex(2):4", "\"v\"=hex:01,02,0"})
    EXPECT_EQ(Load(std::string(kHeader4) + "[HKCU\\K]\r\n" + line + "\r\n").ops.size(), 3u) << line;
}

TEST(RegFileReaderParse, NamesUpToTheRegistrysLimitsAreRead) {
  std::string deepest = "K";
  for (int level = 1; level < 512; ++level) deepest += "\\d";
  const struct {
    std::string keyPath;
    std::string valueName;
  } cases[] = {
      {"K\\" + std::string(255, 'k'), "v"},
      {KeyPathOfLength(32766), "v"},
      {deepest + "\\", "v"},
      {"K", std::string(16383, 'v')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.keyPath));
    const Parsed p =
        Load(std::string(kHeader4) + "[HKEY_CURRENT_USER\\" + c.keyPath + "]\r\n\"" + c.valueName + "\"=\"x\"\r\n");
    ASSERT_EQ(p.ops.size(), 3u);
    EXPECT_EQ(p.ops[0], "open HKCU\\" + c.keyPath);
    EXPECT_EQ(p.ops[1], "sz [" + c.valueName + "]=x");
  }
}

TEST(RegFileReaderParse, AValueBeforeAnyKeyAndARootDeletionNameTheirLine) {
  RecordingTarget target;
  TRegistryReader reader(target);
  try {
    reader.LoadFromBytes(std::string(kHeader4) + "; note\r\n\"v\"=\"x\"\r\n");
    ADD_FAILURE() << "no error";
  } catch (const ERegistryReaderValueBeforeRegistryKeyEncounteredException& e) {
    EXPECT_EQ(Narrow(e.Message()), "Line 4: Value outside opened registry key encountered: \"\"v\"=\"x\"\"");
    EXPECT_EQ(e.LineNumber(), 4);
  }
  EXPECT_TRUE(target.ops.empty());
  // A whole root is never deleted, whatever else the file says.
  try {
    reader.LoadFromBytes(std::string(kHeader4) + "[-HKEY_CURRENT_USER]\r\n");
    ADD_FAILURE() << "no error";
  } catch (const ERegistryReaderRootKeyDeletionException& e) {
    EXPECT_EQ(Narrow(e.Message()), "Line 3: Refusing to delete everything below a root key: \"[-HKEY_CURRENT_USER]\"");
  }
}

TEST(RegFileReaderParse, DeletingAWholeRootIsRefusedBeforeAnythingIsApplied) {
  for (const char* line : {"[-HKEY_CURRENT_USER]", "[-HKEY_CURRENT_USER\\]", "[-HKCU\\\\]", "[-hkcu] ; all", "[-]"}) {
    RecordingTarget target;
    TRegistryReader reader(target);
    const std::string file = std::string(kHeader4) + "[HKEY_CURRENT_USER\\K]\r\n\"v\"=\"x\"\r\n\r\n" + line + "\r\n";
    EXPECT_THROW(reader.LoadFromBytes(file), ERegistryReaderRootKeyDeletionException) << line;
    EXPECT_TRUE(target.ops.empty()) << line;
  }
}

TEST(RegFileReaderParse, HeadersAndEncodingsDecideHowAFileIsRead) {
  const std::string body = "[HKCU\\K]\r\n\"n\xC3\xA4\"=\"\xE4\xB8\xAD\"\r\n\"e\"=hex(2):41,00,00,00\r\n";
  const std::vector<std::string> version5Ops = {"open HKCU\\K", "sz [n<00e4>]=<4e2d>", "raw2 [e]=41,00,00,00", "close"};
  const std::vector<std::string> regedit4Ops = {"open HKCU\\K", "sz [n<00e4>]=<4e2d>",
                                                "raw2 [e]=41,00,00,00,00,00,00,00", "close"};
  const std::wstring wideBody = L"[HKCU\\K]\r\n\"n\u00e4\"=\"\u4e2d\"\r\n\"e\"=hex(2):41,00,00,00\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> ops;  // empty: the file is refused with the message
    const char* message;
  } const cases[] = {
      {"version 5, UTF-16", Version5File(L"Windows Registry Editor Version 5.00\r\n\r\n" + wideBody), version5Ops, ""},
      {"version 5, UTF-8", "Windows Registry Editor Version 5.00\r\n\r\n" + body, version5Ops, ""},
      {"version 5, UTF-8 with mark", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n" + body, version5Ops,
       ""},
      {"REGEDIT4", "REGEDIT4\r\n\r\n" + body, regedit4Ops, ""},
      {"REGEDIT4 with mark", "\xEF\xBB\xBFREGEDIT4\r\n" + body, regedit4Ops, ""},
      {"more text after the header", Version5File(L"Windows Registry Editor Version 5.00 x\r\n\r\n" + wideBody),
       version5Ops, ""},
      {"an odd last byte", Version5File(L"Windows Registry Editor Version 5.00\r\n") + "x", {}, nullptr},
      {"REGEDIT4, UTF-16",
       Version5File(L"REGEDIT4\r\n\r\n" + wideBody),
       {},
       "The file is a REGEDIT4 file saved as UTF-16 text. A REGEDIT4 file must be 8-bit text (UTF-8 or ANSI), and "
       "a UTF-16 file must start with \"Windows Registry Editor Version 5.00\"."},
      {"empty", "", {}, "The file is empty."},
      {"one byte",
       "R",
       {},
       "The file is not a registry file: it starts with neither \"Windows Registry Editor Version 5.00\" nor "
       "\"REGEDIT4\"."},
      {"a mark alone",
       "\xFF\xFE",
       {},
       "The file is not a registry file: it starts with neither \"Windows Registry Editor Version 5.00\" nor "
       "\"REGEDIT4\"."},
      {"lower case",
       "regedit4\r\n" + body,
       {},
       "The file is not a registry file: it starts with neither \"Windows Registry Editor Version 5.00\" nor "
       "\"REGEDIT4\"."},
      {"blank before the header",
       Version5File(L" Windows Registry Editor Version 5.00\r\n"),
       {},
       "The file is not a registry file: it starts with neither \"Windows Registry Editor Version 5.00\" nor "
       "\"REGEDIT4\"."},
      {"UTF-16 without a mark",
       std::string("W\0i\0n\0", 6),
       {},
       "The file is not a registry file: it starts with neither \"Windows Registry Editor Version 5.00\" nor "
       "\"REGEDIT4\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.message) {
      EXPECT_TRUE(Load(c.bytes).result);
      continue;
    }
    if (c.ops.empty()) {
      try {
        Load(c.bytes);
        ADD_FAILURE() << "read";
      } catch (const ERegistryReaderNotARegistryFileException& e) {
        EXPECT_EQ(Narrow(e.Message()), c.message);
        EXPECT_EQ(e.LineNumber(), 0);
      }
      continue;
    }
    const Parsed p = Load(c.bytes);
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.ops, c.ops);
  }
}

TEST(RegFileReaderParse, KeysThatCannotBeOpenedSkipTheirValuesAndAreReportedAtTheEnd) {
  RecordingTarget target;
  target.failOpenPath = L"\\Denied";
  TRegistryReader reader(target);
  try {
    reader.LoadFromBytes(std::string(kHeader4) +
                         "[HKEY_CURRENT_USER\\Denied]\r\n\"a\"=\"1\"\r\n\"b\"=hex:01,\\\r\n 02\r\n"
                         "[HKCU\\Denied\\Key]\r\n\"c\"=\"2\"\r\n"
                         "[HKEY_CURRENT_USER]\r\n\"d\"=\"3\"\r\n");
    ADD_FAILURE() << "skipped keys were not reported";
  } catch (const ERegistryReaderKeysNotOpenedException& e) {
    EXPECT_EQ(Narrow(e.Message()),
              "Line 3: Unable to open or create 2 registry keys, the first \"HKEY_CURRENT_USER\\Denied\"; their values "
              "were not imported");
  }
  const std::vector<std::string> expected = {"open HKCU\\Denied", "open HKCU\\Denied\\Key", "open HKCU", "sz [d]=3",
                                             "close"};
  EXPECT_EQ(target.ops, expected);

  RecordingTarget single;
  single.failOpenPath = L"\\Denied";
  TRegistryReader one(single);
  try {
    one.LoadFromBytes(std::string(kHeader4) + "[HKEY_CURRENT_USER\\Denied]\r\n");
    ADD_FAILURE() << "the skipped key was not reported";
  } catch (const ERegistryReaderKeysNotOpenedException& e) {
    EXPECT_EQ(Narrow(e.Message()),
              "Line 3: Unable to open or create the registry key \"HKEY_CURRENT_USER\\Denied\"; its values were not "
              "imported");
  }
}

TEST(RegFileReaderParse, EventsCarryTheParsedData) {
  RecordingTarget target;
  TRegistryReader reader(target);
  reader.SetKeepDWordText(false);
  std::vector<std::wstring> texts;
  std::vector<uint32_t> dwords;
  std::vector<std::vector<uint8_t>> blobs;
  std::vector<std::pair<int, int>> progress;
  reader.OnValue = [&](TRootKey root, const std::wstring& path, bool, const void* data, const std::wstring& text,
                       uint32_t type, const std::wstring&) {
    EXPECT_EQ(RootKeyToLongName(root), L"HKEY_LOCAL_MACHINE");
    EXPECT_EQ(path, L"\\Software\\X\\");
    texts.push_back(text);
    if (type == REG_DWORD && text.rfind(L"hex", 0) != 0) dwords.push_back(*static_cast<const uint32_t*>(data));
    if (type == REG_SZ || type == REG_NONE) {
      EXPECT_EQ(*static_cast<const std::wstring*>(data), text);
    }
    if (type == REG_BINARY) blobs.push_back(*static_cast<const std::vector<uint8_t>*>(data));
  };
  reader.OnProgress = [&](int index, int last) { progress.emplace_back(index, last); };
  ASSERT_TRUE(reader.LoadFromBytes(std::string(kHeader4) +
                                   "[HKLM\\Software\\X\\]\r\n\"a\"=dword:ffffffff\r\n\"b\"=dword:7\r\n"
                                   "\"c\"=\"s\"\r\n\"d\"=-\r\n\"e\"=hex:0A,b\r\n\"f\"=hex(4):01,00,00,00"));
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"-1", L"7", L"s", L"-", L"hex:0A,b", L"hex(4):01,00,00,00"}));
  EXPECT_EQ(dwords, (std::vector<uint32_t>{0xFFFFFFFFu, 7u}));
  EXPECT_EQ(blobs, (std::vector<std::vector<uint8_t>>{{0x0A, 0x0B}}));
  std::vector<std::pair<int, int>> expectedProgress;
  for (int i = 1; i <= 8; ++i) expectedProgress.emplace_back(i, 8);
  EXPECT_EQ(progress, expectedProgress);
}

TEST(RegFileReaderParse, AFailedWriteNamesItsLineAfterTheLinesBeforeItWereApplied) {
  RecordingTarget target;
  target.failDWord = true;
  TRegistryReader reader(target);
  try {
    reader.LoadFromBytes(std::string(kHeader4) + "[HKCU\\K]\r\n\"s\"=\"x\"\r\n@=dword:0000002a\r\n\"t\"=\"y\"\r\n");
    ADD_FAILURE() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(Narrow(e.Message()), "Line 5: Failed to set data for value \"\"");
    EXPECT_EQ(e.Code(), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(target.ops, (std::vector<std::string>{"open HKCU\\K", "sz [s]=x", "close"}));
}

// A deletion the registry refuses is a failure like a refused write, not a success that changed nothing.
TEST(RegFileReaderParse, ARefusedDeletionNamesItsLine) {
  const struct {
    const char* lines;
    const char* message;
    std::vector<std::string> applied;
  } cases[] = {
      {"[HKCU\\K]\r\n\"s\"=\"x\"\r\n\"v\"=-\r\n\"t\"=\"y\"\r\n", "Line 5: Unable to delete the registry value",
       {"open HKCU\\K", "sz [s]=x", "close"}},
      {"[HKCU\\K]\r\n\"s\"=\"x\"\r\n\r\n[-HKCU\\K\\Old]\r\n[HKCU\\L]\r\n",
       "Line 6: Unable to delete the registry key", {"open HKCU\\K", "sz [s]=x", "close"}},
  };
  for (const auto& c : cases) {
    RecordingTarget target;
    target.failDelete = true;
    TRegistryReader reader(target);
    try {
      reader.LoadFromBytes(std::string(kHeader4) + c.lines);
      ADD_FAILURE() << "no error: " << c.lines;
    } catch (const ERegistryException& e) {
      EXPECT_EQ(Narrow(e.Message()), c.message);
      EXPECT_EQ(e.Code(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(target.ops, c.applied) << c.lines;
  }
}

TEST(RegFileReaderParse, EightBitTextIsUtf8WhenValidElseAnsi) {
  // "Grüße" as UTF-8 and as the ANSI code page's bytes for the same letters.
  const std::wstring name = L"Gr\u00FC\u00DFe";
  Parsed utf8 = Load(std::string(kHeader4) +
                     "[HKCU\\K]\r\n\"Gr\xC3\xBC\xC3\x9F"
                     "e\"=hex(2):c3,bc,00\r\n");
  ASSERT_EQ(utf8.ops.size(), 3u);
  EXPECT_EQ(utf8.ops[1], "raw2 [" + Narrow(name) + "]=fc,00,00,00");

  const char ansiBytes[] =
      "Gr\xFC\xDF"
      "e";
  wchar_t decoded[16] = {};
  int n = MultiByteToWideChar(CP_ACP, 0, ansiBytes, 5, decoded, 16);
  Parsed ansi = Load(std::string(kHeader4) + "[HKCU\\K]\r\n\"" + ansiBytes + "\"=\"x\"\r\n");
  ASSERT_EQ(ansi.ops.size(), 3u);
  EXPECT_EQ(ansi.ops[1], "sz [" + Narrow(std::wstring(decoded, static_cast<size_t>(n))) + "]=x");
}

// Mutated fixtures must end in a result or in one of the reader's own errors: never a
// crash, a hang or a foreign exception.
TEST(RegFileReaderParse, MutatedFilesNeverCrashOrHang) {
  const std::vector<std::string> seeds = {
      Version5File(Widen(kHeader5 + FixtureBody(false))),
      kHeader4 + FixtureBody(true),
  };
  static const char kAlphabet[] = "[]\\\"=@-:,(); \r\n\t0123456789abcdefhxwordHKCU\xFF\xFE\xC3\x00";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  std::mt19937 rng(20261214);
  int parsed = 0;
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = seeds[static_cast<size_t>(round) % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = rng() % bytes.size();
      switch (rng() % 5) {
        case 0:
          bytes[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          bytes.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
        case 2:
          bytes.erase(at, 1 + rng() % 16);
          break;
        case 3:
          bytes.insert(at, bytes.substr(rng() % bytes.size(), rng() % 64));
          break;
        default:
          bytes.resize(at);
          break;
      }
    }
    RecordingTarget target;
    TRegistryReader reader(target);
    reader.SetWriteToRegistry(round % 3 != 0);
    reader.SetKeepDWordText(round % 2 == 0);
    reader.OnValue = [](TRootKey, const std::wstring&, bool, const void*, const std::wstring&, uint32_t,
                        const std::wstring&) {};
    try {
      reader.LoadFromBytes(bytes);
      ++parsed;
    } catch (const RegistryReaderException&) {
      ++refused;
    }
  }
  // Both outcomes must actually occur, or the mutations test nothing.
  EXPECT_GT(parsed, 100);
  EXPECT_GT(refused, 100);
}

namespace {

// Recording targets that lend themselves to other threads: each sibling keeps its own record, so a test sees
// which lines went through which target, and in what order.
class SharedRecordingTarget : public RecordingTarget {
 public:
  // What the first target and its siblings share.
  struct Shared {
    std::mutex mutex;
    std::vector<std::unique_ptr<SharedRecordingTarget>> records;  // of the siblings, which the reader owns
    std::wstring failValue;                                       // writing a string value of this name fails
    std::wstring linked;                // the keys below this path are reached through a link that leads elsewhere
    std::vector<std::string> sequence;  // every target's calls, in the order they were made
    DWORD openMs = 0;                                             // how long an opening takes
    DWORD failMs = 0;                                             // how long the failing write takes
    std::atomic<int> opens{0};
    std::atomic<int> opensAtFailure{-1};
  };

  explicit SharedRecordingTarget(std::shared_ptr<Shared> shared = std::make_shared<Shared>())
      : shared(std::move(shared)) {}
  std::unique_ptr<TRegistryFileTarget> NewSibling() const override {
    // The reader owns what it gets; the record of each stays with the first target.
    auto sibling = std::make_unique<SharedRecordingTarget>(shared);
    sibling->failOpenPath = failOpenPath;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->records.push_back(std::make_unique<SharedRecordingTarget>(shared));
    sibling->record_ = shared->records.back().get();
    return sibling;
  }
  bool OpenKey(TRootKey root, const std::wstring& keyPath) override {
    ::Sleep(shared->openMs);  // as slow as a registry, more or less: the threads run side by side
    ++shared->opens;
    const bool open = RecordingTarget::OpenKey(root, keyPath);
    if (!shared->linked.empty() && keyPath.rfind(shared->linked, 0) == 0 &&
        (keyPath.size() == shared->linked.size() || keyPath[shared->linked.size()] == L'\\'))
      objectName_ = L"\\REGISTRY\\Elsewhere" + keyPath;
    return open;
  }
  void WriteString(const std::wstring& name, const std::wstring& text) override {
    if (!shared->failValue.empty() && name == shared->failValue) {
      ::Sleep(shared->failMs);
      shared->opensAtFailure = shared->opens.load();
      throw ERegistryException(TRegistry::FailedToSetDataMessage(name), ERROR_ACCESS_DENIED);
    }
    RecordingTarget::WriteString(name, text);
  }
  // Every target's record, this one's first.
  std::vector<std::vector<std::string>> Parts() const {
    std::vector<std::vector<std::string>> parts{ops};
    for (const auto& record : shared->records) parts.push_back(record->ops);
    return parts;
  }
  ~SharedRecordingTarget() override {
    if (record_) record_->ops = ops;
  }
  void Record(std::string op) override {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->sequence.push_back(op);
    }
    RecordingTarget::Record(std::move(op));
  }
  const std::shared_ptr<Shared> shared;

 private:
  SharedRecordingTarget* record_ = nullptr;
};

// A file of `keys` keys below one root, each with three values; `extra` is put after the key of that index.
std::string LargeFile(int keys, int extraAfter = -1, const std::string& extra = "",
                      const std::string& root = "HKEY_CURRENT_USER") {
  std::string text = kHeader4;
  for (int i = 0; i < keys; ++i) {
    text += "[" + root + "\\Software\\Large\\K" + std::to_string(i) + "]\r\n\"s\"=\"" + std::to_string(i) +
            "\"\r\n\"d\"=dword:" + std::to_string(100000 + i) +
            "\r\n\"b\"=hex:" + Hex({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}) + "\r\n";
    if (i == extraAfter) text += extra;
  }
  return text;
}

// What the targets wrote, cut into keys (each from its opening to its closing) and put in the order in which a
// single target writes them.
std::vector<std::vector<std::string>> KeysInFileOrder(const std::vector<std::vector<std::string>>& parts,
                                                      const std::vector<std::string>& sequential) {
  std::vector<std::vector<std::string>> keys;
  for (const auto& part : parts) {
    const size_t first = keys.size();
    for (const std::string& op : part) {
      if (op.rfind("open ", 0) == 0) keys.emplace_back();
      if (keys.size() > first) keys.back().push_back(op);
    }
  }
  const auto at = [&](const std::vector<std::string>& key) {
    return std::find(sequential.begin(), sequential.end(), key.front()) - sequential.begin();
  };
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) { return at(a) < at(b); });
  return keys;
}

std::vector<std::string> Joined(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

// A large file whose keys commute (no deletions, every key once, one root, no linked keys) is applied on threads
// of their own, each taking whole keys in file order: together every line once.
TEST(RegFileReaderParse, ALargeFileOfDistinctKeysIsAppliedInPartsOnThreadsOfTheirOwn) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  const std::string file = LargeFile(2000);
  const Parsed sequential = Load(file);
  ASSERT_EQ(sequential.ops.size(), 2000u * 5);

  SharedRecordingTarget target;
  TRegistryReader reader(target);
  ASSERT_TRUE(reader.LoadFromBytes(file));
  const std::vector<std::vector<std::string>> parts = target.Parts();
  ASSERT_GT(parts.size(), 1u);
  size_t written = 0;
  for (const auto& part : parts) {
    written += part.size();
    // Each thread writes its keys in the order of the file.
    const std::vector<std::vector<std::string>> keys = KeysInFileOrder({part}, sequential.ops);
    EXPECT_EQ(Joined(keys), part);
  }
  EXPECT_EQ(written, sequential.ops.size());
  EXPECT_EQ(Joined(KeysInFileOrder(parts, sequential.ops)), sequential.ops);
}

// What the order of its lines decides is applied in that order, through one target.
TEST(RegFileReaderParse, ALargeFileWhoseLinesDependOnTheirOrderIsAppliedInOneRun) {
  const struct {
    const char* what;
    std::string file;
  } files[] = {
      {"a key named twice", LargeFile(2000, 1500, "[HKEY_CURRENT_USER\\Software\\Large\\k3]\r\n\"s\"=\"again\"\r\n")},
      {"a key deleted", LargeFile(2000, 1500, "[-HKEY_CURRENT_USER\\Software\\Large\\K3]\r\n")},
      {"a value deleted", LargeFile(2000, 1500, "\"s\"=-\r\n")},
      {"another root", LargeFile(2000, 1500, "[HKEY_USERS\\X]\r\n")},
      {"the merged root", LargeFile(2000, -1, "", "HKEY_CLASSES_ROOT")},
      {"the 32-bit view's classes, a link",
       LargeFile(2000, 1500, "[HKEY_CURRENT_USER\\Software\\Wow6432Node\\Classes\\X]\r\n")},
      {"the control sets, links",
       LargeFile(2000, 1500, "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\X]\r\n", "HKEY_LOCAL_MACHINE")},
      {"the users, whose classes are links", LargeFile(2000, -1, "", "HKEY_USERS")},
  };
  for (const auto& [what, file] : files) {
    SCOPED_TRACE(what);
    SharedRecordingTarget target;
    TRegistryReader reader(target);
    ASSERT_TRUE(reader.LoadFromBytes(file));
    EXPECT_EQ(target.Parts().size(), 1u);
    EXPECT_EQ(target.ops, Load(file).ops);
  }
}

// A write that fails ends its key there, and no thread opens another key: every line before it is applied as it
// would have been one after the other, the keys the other threads had opened are written whole, and the message
// names the line and says what of its key was not written and which keys after it were.
TEST(RegFileReaderParse, AFailedWriteOnAThreadLeavesEveryLineBeforeItAppliedAndSaysWhatCameAfter) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  const std::string file = LargeFile(2000, 700, "\"fail\"=\"x\"\r\n\"after\"=\"y\"\r\n");
  const std::vector<std::string> sequential = Load(file).ops;
  // Also with a key after it that cannot be opened, which is not written.
  for (const std::wstring notOpening : {L"", L"\\Software\\Large\\K702"}) {
    SCOPED_TRACE(Narrow(notOpening));
    SharedRecordingTarget target;
    target.shared->failValue = L"fail";
    target.failOpenPath = notOpening;
    // Slow keys, so that the keys opened after the failure are those the threads had begun, not ones they reached
    // while the failing thread was kept from saying so; a slower failing write, so that they have begun some.
    target.shared->openMs = 1;
    target.shared->failMs = 50;
    TRegistryReader reader(target);
    std::string message;
    try {
      reader.LoadFromBytes(file);
      ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
      message = Narrow(e.Message());
    }
    const std::vector<std::vector<std::string>> keys = KeysInFileOrder(target.Parts(), sequential);
    const std::vector<std::vector<std::string>> expected = KeysInFileOrder({sequential}, sequential);
    ASSERT_GT(keys.size(), 700u);
    for (size_t key = 0; key < 700; ++key) EXPECT_EQ(keys[key], expected[key]) << key;
    // The failing key up to its failing write, closed.
    std::vector<std::string> failing = expected[700];
    ASSERT_EQ(failing.end()[-3], "sz [fail]=x");
    failing.erase(failing.end() - 3, failing.end() - 1);
    EXPECT_EQ(keys[700], failing);
    // No thread opens a key after the failure: each writes the one it has opened, and at most one it opened while
    // the failure was being reported.
    ASSERT_GE(target.shared->opensAtFailure, 701);
    EXPECT_LE(target.shared->opens - target.shared->opensAtFailure, 8) << "the threads went on after the failure";
    // The keys after it: a run of whole keys right after the failing one. A key that does not open ends it: the
    // keys after that one wait for a run in file order, which the failure does not let come; some were opened.
    const size_t after = notOpening.empty() ? keys.size() - 701 : 2;
    ASSERT_GE(keys.size(), 701 + after);
    for (size_t key = 701; key < keys.size(); ++key) {
      if (key == 702 && !notOpening.empty())
        EXPECT_EQ(keys[key], std::vector<std::string>{expected[key].front()});  // tried, and nothing else
      else if (key > 702 && !notOpening.empty())
        EXPECT_EQ(keys[key], (std::vector<std::string>{expected[key].front(), "close"}));
      else
        EXPECT_EQ(keys[key], expected[key]) << key;
    }
    // The header, a blank line and four lines for each key up to the one the failing line follows; the keys after
    // it are two lines further down.
    const std::string last = std::to_string(8 + 4 * (700 + after));
    std::string said =
        "Line 2807: Failed to set data for value \"fail\". The rest of its key, to line 2808, was not "
        "written. ";
    if (notOpening.empty())
      said += "The " + std::to_string(after) + " keys after it, from line 2809 to line " + last + ", were written";
    else
      said += "Of the 2 keys after it, from line 2809 to line " + last +
              ", 1 was written all the same, 1 could not be "
              "opened";
    said += (notOpening.empty() ? " all the same" : "") + std::string("; nothing after line ") + last + " was written.";
    if (!notOpening.empty())
      said +=
          " Line 2813: Unable to open or create the registry key \"HKEY_CURRENT_USER\\Software\\Large\\K702\"; "
          "its values were not imported.";
    EXPECT_EQ(message, said);
  }
}

// The first key that a link leads elsewhere than its name, made before the import or while it runs, ends the
// threads' part: the keys before it are written on the threads, then it and every key after it on one thread, in
// file order, as a run in file order applies them; every value once.
TEST(RegFileReaderParse, FromTheFirstKeyALinkLeadsElsewhereALargeFileIsAppliedInFileOrder) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  const std::string file = LargeFile(2000);
  const std::vector<std::string> sequential = Load(file).ops;
  for (const int linked : {1500, 0}) {
    SCOPED_TRACE(linked);
    SharedRecordingTarget target;
    target.shared->linked = L"\\Software\\Large\\K" + std::to_wstring(linked);
    TRegistryReader reader(target);
    ASSERT_TRUE(reader.LoadFromBytes(file));
    // The values: those of the keys before it once each, in any order, then the rest as in a run in file order.
    // (It, and keys the threads had opened meanwhile, may have been opened and closed again first.)
    const auto writes = [](const std::vector<std::string>& ops) {
      std::vector<std::string> values;
      for (const std::string& op : ops)
        if (op.rfind("open ", 0) != 0 && op != "close") values.push_back(op);
      return values;
    };
    const std::vector<std::string> sequence = writes(target.shared->sequence);
    const std::vector<std::string> expected = writes(sequential);
    ASSERT_EQ(sequence.size(), expected.size());
    const auto first = expected.begin() + 3 * linked;
    EXPECT_TRUE(std::equal(first, expected.end(), sequence.begin() + 3 * linked));
    std::vector<std::string> before(sequence.begin(), sequence.begin() + 3 * linked);
    std::vector<std::string> expectedBefore(expected.begin(), first);
    std::sort(before.begin(), before.end());
    std::sort(expectedBefore.begin(), expectedBefore.end());
    EXPECT_EQ(before, expectedBefore);
  }
}
