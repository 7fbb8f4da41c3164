// The ".reg" grammar, exercised through a recording target instead of the registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "registry/Registry.RegFile.Reader.h"

namespace {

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
  std::wstring failOpenPath;  // OpenKey of this path fails
  bool failDWord = false;

  bool OpenKey(TRootKey root, const std::wstring& keyPath) override {
    ops.push_back("open " + Narrow(RootKeyToShortName(root)) + Narrow(keyPath));
    return keyPath != failOpenPath;
  }
  void CloseKey() override { ops.push_back("close"); }
  bool DeleteKey(TRootKey root, const std::wstring& keyPath) override {
    ops.push_back("delete key " + Narrow(RootKeyToShortName(root)) + Narrow(keyPath));
    return true;
  }
  void WriteString(const std::wstring& name, const std::wstring& text) override {
    ops.push_back("sz [" + Narrow(name) + "]=" + Narrow(text));
  }
  void WriteDWord(const std::wstring& name, uint32_t value) override {
    if (failDWord) throw std::runtime_error("write failed");
    ops.push_back("dword [" + Narrow(name) + "]=" + std::to_string(value));
  }
  void WriteRaw(const std::wstring& name, const std::vector<uint8_t>& data, uint32_t rawType) override {
    ops.push_back("raw" + std::to_string(rawType) + " [" + Narrow(name) + "]=" + Hex(data));
  }
  void DeleteValue(const std::wstring& name) override { ops.push_back("delete value [" + Narrow(name) + "]"); }
};

std::string Version5(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  return bytes;
}

std::wstring Widen(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

const char kHeader5[] = "Windows Registry Editor Version 5.00\r\n\r\n";
const char kHeader4[] = "REGEDIT4\r\n\r\n";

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
  Parsed v5 = Load(Version5(Widen(kHeader5 + FixtureBody(false))));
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
  ASSERT_TRUE(reader.LoadFromBytes(Version5(Widen(kHeader5 + FixtureBody(false)))));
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

TEST(RegFileReaderParse, EachErrorNamesTheLineAndKeepsWhatCameBefore) {
  struct Case {
    const char* body;
    const char* message;
  } const cases[] = {
      {"no equals sign", "Unknown registry data line format: \"no equals sign\""},
      {";x\r\n  not a comment ;", "Unknown registry data line format: \"not a comment ;\""},
      {"\"v\"=dword:1g", "Invalid REG_DWORD data line: \"\"v\"=dword:1g\""},
      {"\"v\"=dword:", "Invalid REG_DWORD data line: \"\"v\"=dword:\""},
      {"\"v\"=dword:100000000", "Invalid REG_DWORD data line: \"\"v\"=dword:100000000\""},
      {"\"v\"=hex:01,\\\r\n  02,\\", "Pending data at end of file: \"\"v\"=hex:01,02,\""},
      {"\"v\"=hex:01,\\\r\n[HKEY_CURRENT_USER\\L]", "Invalid registry file data line: \"\"v\"=hex:01,\""},
      {"\"v\"=hex(1):100", "Invalid registry file data line: \"\"v\"=hex(1):100\""},
      {"\"v\"=hex:0g", "Invalid registry file data line: \"\"v\"=hex:0g\""},
      {"\"v\"=hex:01,,02", "Invalid registry file data line: \"\"v\"=hex:01,,02\""},
      {"\"v\"=hex(:01", "Invalid registry file data line: \"\"v\"=hex(:01\""},
      {"\"v\"=hex(100000000):01", "Invalid registry file data line: \"\"v\"=hex(100000000):01\""},
      {"\"v\"=hex(2)01", "Invalid registry file data line: \"\"v\"=hex(2)01\""},
      {"\"v\"=\"unterminated", "Invalid registry file data line: \"\"v\"=\"unterminated\""},
      {"\"v\"=qword:1", "Invalid registry file data line: \"\"v\"=qword:1\""},
  };
  for (const Case& c : cases) {
    RecordingTarget target;
    TRegistryReader reader(target);
    const std::string file =
        std::string(kHeader4) + "[HKEY_CURRENT_USER\\K]\r\n\"first\"=\"kept\"\r\n" + c.body + "\r\n";
    try {
      reader.LoadFromBytes(file);
      ADD_FAILURE() << "no error for " << c.body;
    } catch (const RegistryReaderException& e) {
      EXPECT_EQ(Narrow(e.Message()), c.message);
    }
    ASSERT_GE(target.ops.size(), 3u) << c.body;
    EXPECT_EQ(target.ops[1], "sz [first]=kept") << c.body;
    EXPECT_EQ(target.ops.back(), "close") << "the key stays closed after an error: " << c.body;
  }
}

TEST(RegFileReaderParse, AValueBeforeAnyKeyAndARootDeletionNameTheirLine) {
  RecordingTarget target;
  TRegistryReader reader(target);
  try {
    reader.LoadFromBytes(std::string(kHeader4) + "; note\r\n\"v\"=\"x\"\r\n");
    ADD_FAILURE() << "no error";
  } catch (const ERegistryReaderValueBeforeRegistryKeyEncounteredException& e) {
    EXPECT_EQ(Narrow(e.Message()), "Value outside opened registry key encountered: \"\"v\"=\"x\"\"");
  }
  EXPECT_TRUE(target.ops.empty());
  // A whole root is never deleted, whatever else the file says.
  try {
    reader.LoadFromBytes(std::string(kHeader4) + "[-HKEY_CURRENT_USER]\r\n");
    ADD_FAILURE() << "no error";
  } catch (const ERegistryReaderRootKeyDeletionException& e) {
    EXPECT_EQ(Narrow(e.Message()), "Refusing to delete everything below a root key: \"[-HKEY_CURRENT_USER]\"");
  }
}

TEST(RegFileReaderParse, DeletingAWholeRootIsRefusedBeforeAnythingIsApplied) {
  for (const char* line : {"[-HKEY_CURRENT_USER]", "[-HKEY_CURRENT_USER\\]", "[-HKCU\\\\]", "[-]"}) {
    RecordingTarget target;
    TRegistryReader reader(target);
    const std::string file = std::string(kHeader4) + "[HKEY_CURRENT_USER\\K]\r\n\"v\"=\"x\"\r\n\r\n" + line + "\r\n";
    EXPECT_THROW(reader.LoadFromBytes(file), ERegistryReaderRootKeyDeletionException) << line;
    EXPECT_TRUE(target.ops.empty()) << line;
  }
}

TEST(RegFileReaderParse, HeadersDecideWhetherAFileIsRead) {
  struct Case {
    std::string bytes;
    bool result;
  } const cases[] = {
      {"", false},
      {"R", false},
      {"\xFF\xFE", false},
      {"REGEDIT4", true},
      {"REGEDIT4 and more\r\n", true},
      {"regedit4\r\n", false},
      {"\xEF\xBB\xBFREGEDIT4\r\n", true},
      {"Windows Registry Editor Version 5.00\r\n", false},  // the version-5 header needs UTF-16
      {Version5(L"Windows Registry Editor Version 5.00"), true},
      {Version5(L"Windows Registry Editor Version 5.00\r\n") + "x", true},  // odd last byte
      {Version5(L"REGEDIT4\r\n"), false},
      {Version5(L" Windows Registry Editor Version 5.00\r\n"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.bytes).result, c.result) << Narrow(Widen(c.bytes));
}

TEST(RegFileReaderParse, KeysThatCannotBeOpenedSkipTheirValuesAndAreReportedAtTheEnd) {
  RecordingTarget target;
  target.failOpenPath = L"\\Denied";
  TRegistryReader reader(target);
  try {
    reader.LoadFromBytes(std::string(kHeader4) +
                         "[HKEY_CURRENT_USER\\Denied]\r\n\"a\"=\"1\"\r\n\"b\"=hex:01,\\\r\n 02\r\n"
                         "[NOWHERE\\Key]\r\n\"c\"=\"2\"\r\n"
                         "[HKEY_CURRENT_USER]\r\n\"d\"=\"3\"\r\n");
    ADD_FAILURE() << "skipped keys were not reported";
  } catch (const ERegistryReaderKeysNotOpenedException& e) {
    EXPECT_EQ(Narrow(e.Message()),
              "Unable to open or create 2 registry keys, the first \"HKEY_CURRENT_USER\\Denied\"; their values were "
              "not imported");
  }
  const std::vector<std::string> expected = {"open HKCU\\Denied", "open HKCU", "sz [d]=3", "close"};
  EXPECT_EQ(target.ops, expected);

  RecordingTarget single;
  single.failOpenPath = L"\\Denied";
  TRegistryReader one(single);
  try {
    one.LoadFromBytes(std::string(kHeader4) + "[HKEY_CURRENT_USER\\Denied]\r\n");
    ADD_FAILURE() << "the skipped key was not reported";
  } catch (const ERegistryReaderKeysNotOpenedException& e) {
    EXPECT_EQ(Narrow(e.Message()),
              "Unable to open or create the registry key \"HKEY_CURRENT_USER\\Denied\"; its values were not imported");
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

TEST(RegFileReaderParse, AFailedDWordWriteIsAnIntegerLineError) {
  RecordingTarget target;
  target.failDWord = true;
  TRegistryReader reader(target);
  EXPECT_THROW(reader.LoadFromBytes(std::string(kHeader4) + "[HKCU\\K]\r\n@=dword:0000002a\r\n"),
               ERegistryReaderInvalidIntegerLineException);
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
      Version5(Widen(kHeader5 + FixtureBody(false))),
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
