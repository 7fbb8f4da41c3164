// The ".reg" reader against Wine's registry: both file forms, files exported by Wine's regedit
// and by this program's writer read back to identical data, and what a failed import leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "registry/Registry.Enhanced.h"
#include "registry/Registry.RegFile.Reader.h"
#include "registry/Registry.RegFile.RegistryTarget.h"
#include "support/TempFolder.h"
#include "tests/registry/RegFileTestFiles.h"
#include "tests/registry/RegistryTestKeys.h"

namespace {

using namespace regfiletest;

std::string Ascii(std::wstring_view text) {
  return std::string(text.begin(), text.end());
}

class RegFileReaderRegistry : public ScratchKeyTest {
 protected:
  // "\ppp...\ppp..." of the given length, in names of 255 characters.
  static std::wstring LongPath(size_t length) {
    std::wstring path;
    while (path.size() < length) path += L"\\" + std::wstring(std::min<size_t>(255, length - path.size() - 1), L'p');
    return path;
  }

  std::wstring KeyLine(std::wstring_view sub) const {
    return L"[HKEY_CURRENT_USER" + Path() + L"\\" + std::wstring(sub) + L"]";
  }

  void Write(const std::wstring& sub, const std::wstring& name, DWORD type, const Bytes& data) {
    WriteValue(HKEY_CURRENT_USER, UserPath() + L"\\" + sub, name, type, data.data(), static_cast<DWORD>(data.size()));
  }

  TRegRawValue Read(const std::wstring& sub, const std::wstring& name) {
    TRegRawValue value;
    std::string data;
    if (!ReadValue(HKEY_CURRENT_USER, UserPath() + L"\\" + sub, name, value.RawType, data))
      ADD_FAILURE() << "missing value " << Ascii(name);
    value.Data.assign(data.begin(), data.end());
    return value;
  }

  bool Exists(const std::wstring& sub) { return KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\" + sub); }

  // A tree of every value type with names that need escaping, under Src.
  void MakeSourceTree() {
    Bytes counting(100);
    for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 7);
    Write(L"Src", L"", REG_SZ, Utf16({L"default\0", 8}));
    Write(L"Src", L"plain", REG_SZ, Utf16({L"Hello\0", 6}));
    Write(L"Src", L"q\"uote\\back", REG_SZ, Utf16({L"a\"b\\c\\\0", 7}));
    Write(L"Src", L"a=b", REG_SZ, Utf16({L"x=y\0", 4}));
    Write(L"Src", L"@", REG_SZ, Utf16({L"at\0", 3}));
    Write(L"Src", L"empty", REG_SZ, Utf16({L"\0", 1}));
    Write(L"Src", L"Gr\u00FC\u00DFe \u4E2D", REG_SZ, Utf16({L"\u00E9t\u00E9\0", 4}));
    Write(L"Src", L"expand", REG_EXPAND_SZ, Utf16({L"%TEMP%\\x\0", 9}));
    Write(L"Src", L"multi", REG_MULTI_SZ, Utf16({L"a\0\0b\0\0", 6}));
    Write(L"Src", L"binary", REG_BINARY, counting);
    Write(L"Src", L"binaryEmpty", REG_BINARY, {});
    Write(L"Src", L"dword", REG_DWORD, {0xEF, 0xBE, 0xAD, 0xDE});
    Write(L"Src", L"bigEndian", REG_DWORD_BIG_ENDIAN, {1, 2, 3, 4});
    Write(L"Src", L"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80});
    Write(L"Src", L"none", REG_NONE, {9, 8, 7});
    Write(L"Src", L"raw", 0x20000, {0xAB, 0xCD});
    Write(L"Src\\Sub\\Deeper", L"deep", REG_SZ, Utf16({L"down\0", 5}));
    Write(L"Src\\Bracket]", L"k", REG_DWORD, {1, 0, 0, 0});
  }

  // Reads a file exported from Src into Dst, and checks that both trees hold the same data.
  void ImportIntoDstAndCompare(const std::wstring& exported) {
    ASSERT_NE(exported.find(KeyLine(L"Src\\Sub\\Deeper")), std::wstring::npos);
    const std::wstring from = L"[HKEY_CURRENT_USER" + Path() + L"\\Src";
    const std::wstring to = L"[HKEY_CURRENT_USER" + Path() + L"\\Dst";
    TRegistryReader reader;
    ASSERT_TRUE(reader.LoadFromBytes(Version5File(ReplaceAll(exported, from, to))));
    const TreeContents source = ReadTree(kHkeyCurrentUser, Path() + L"\\Src");
    EXPECT_EQ(source.size(), 4u);
    EXPECT_EQ(source.at(L"\\").size(), 16u);
    EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Dst"), source);
  }
};

}  // namespace

TEST_F(RegFileReaderRegistry, BothFormsWriteEveryTypeAndDelete) {
  for (const bool eightBit : {false, true}) {
    const std::wstring sub = eightBit ? L"V4" : L"V5";
    Write(sub + L"\\Old\\Child", L"x", REG_DWORD, {1, 0, 0, 0});
    Write(sub, L"Gone", REG_SZ, Utf16({L"bye\0", 4}));
    std::wstring body = KeyLine(sub) +
                        L"\r\n"
                        L"@=dword:0000002a\r\n"
                        L"\"Text\"=\"a\\\\\\\"b\"\r\n"
                        L"\"Bin\"=hex:00,01,\\\r\n"
                        L"  02,ff\r\n"
                        L"\"Empty\"=hex:\r\n"
                        L"\"Q\"=hex(b):2a,00,00,00,00,00,00,00\r\n"
                        L"\"Gone\"=-\r\n"
                        L"\"NeverThere\"=-\r\n"
                        L"; a comment\r\n\r\n";
    body += eightBit ? L"\"Expand\"=hex(2):25,41,25,00\r\n\"Multi\"=hex(7):61,00,\\\r\n  62,00,00\r\n"
                     : L"\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                       L"\"Multi\"=hex(7):61,00,00,00,\\\r\n  62,00,00,00,00,00\r\n";
    body += L"\r\n[-HKEY_CURRENT_USER" + Path() + L"\\" + sub + L"\\Old]\r\n";
    // Deleting what is not there is no failure.
    body += L"[-HKEY_CURRENT_USER" + Path() + L"\\" + sub + L"\\NeverThere]\r\n";
    TRegistryReader reader;
    const std::string file = eightBit ? "REGEDIT4\r\n\r\n" + Ascii(body)
                                      : Version5File(L"Windows Registry Editor Version 5.00\r\n\r\n" + body);
    ASSERT_TRUE(reader.LoadFromBytes(file));

    EXPECT_EQ(Read(sub, L""), (TRegRawValue{REG_DWORD, {42, 0, 0, 0}}));
    EXPECT_EQ(Read(sub, L"Text"), (TRegRawValue{REG_SZ, Utf16({L"a\\\"b\0", 5})}));
    EXPECT_EQ(Read(sub, L"Bin"), (TRegRawValue{REG_BINARY, {0, 1, 2, 0xFF}}));
    EXPECT_EQ(Read(sub, L"Empty"), (TRegRawValue{REG_BINARY, {}}));
    EXPECT_EQ(Read(sub, L"Q"), (TRegRawValue{REG_QWORD, {42, 0, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(Read(sub, L"Expand"), (TRegRawValue{REG_EXPAND_SZ, Utf16({L"%A%\0", 4})}));
    EXPECT_EQ(Read(sub, L"Multi"), (TRegRawValue{REG_MULTI_SZ, Utf16({L"a\0b\0\0", 5})}));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\" + sub, L"Gone"));
    EXPECT_FALSE(Exists(sub + L"\\Old"));
  }
}

TEST_F(RegFileReaderRegistry, FileExportedByWineRegeditImportsIdentically) {
  MakeSourceTree();
  testsupport::TempFolder temp;
  const std::wstring file = temp.File(L"regedit.reg");
  const DWORD code =
      RunWindowsProgram(L"regedit.exe", L"/e \"" + file + L"\" \"HKEY_CURRENT_USER" + Path() + L"\\Src\"");
  ASSERT_EQ(code, 0u);
  ImportIntoDstAndCompare(Version5Text(testsupport::TempFolder::ReadFile(file)));
}

TEST_F(RegFileReaderRegistry, FileExportedByTheWriterImportsIdentically) {
  MakeSourceTree();
  Write(L"Src", L"unpaired\xD800surrogate", REG_SZ, Utf16({L"lone\xDC00\0", 6}));
  Write(L"Src", L"wideDword", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8});
  TRegistryEnhancedVersion5File file;
  file.WriteHeader();
  ASSERT_TRUE(file.ExportKey(kHkeyCurrentUser, Path() + L"\\Src", true, true));
  const TreeContents source = ReadTree(kHkeyCurrentUser, Path() + L"\\Src");
  ASSERT_EQ(source.at(L"\\").size(), 18u);
  // Through a file on disk, as File > Import reads it.
  testsupport::TempFolder temp;
  const std::wstring from = L"[HKEY_CURRENT_USER" + Path() + L"\\Src";
  const std::wstring to = L"[HKEY_CURRENT_USER" + Path() + L"\\Dst";
  testsupport::TempFolder::WriteFile(temp.File(L"writer.reg"),
                                     Version5File(ReplaceAll(file.Text().substr(1), from, to)));
  TRegistryReader reader;
  ASSERT_TRUE(reader.LoadFromFile(temp.File(L"writer.reg")));
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Dst"), source);
}

// A file large enough to be applied on several threads at once gives the same keys, values and value order as
// one applied in one run, the export's source.
TEST_F(RegFileReaderRegistry, ALargeExportImportsIdentically) {
  for (int i = 0; i < 1500; ++i) {
    const std::wstring key = L"Src\\K" + std::to_wstring(i % 30) + L"\\L" + std::to_wstring(i);
    const auto n = static_cast<std::uint8_t>(i);
    Write(key, L"z", REG_DWORD, {n, 0, 0, 0});
    Write(key, L"a", REG_SZ, Utf16({L"x\0", 2}));
    Write(key, L"m", REG_BINARY, {n, n, n});
  }
  TRegistryEnhancedVersion5File file;
  file.WriteHeader();
  ASSERT_TRUE(file.ExportKey(kHkeyCurrentUser, Path() + L"\\Src", true, true));
  const std::wstring from = L"[HKEY_CURRENT_USER" + Path() + L"\\Src";
  const std::wstring to = L"[HKEY_CURRENT_USER" + Path() + L"\\Dst";
  // Written on threads of their own: each asks for a target of its own.
  struct SiblingCounting : TRegistryEnhancedFileTarget {
    mutable int siblings = 0;
    std::unique_ptr<TRegistryFileTarget> NewSibling() const override {
      ++siblings;
      return TRegistryEnhancedFileTarget::NewSibling();
    }
  } target;
  TRegistryReader reader(target);
  ASSERT_TRUE(reader.LoadFromBytes(Version5File(ReplaceAll(file.Text().substr(1), from, to))));
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(target.siblings, 0);
  }
  const TreeContents source = ReadTree(kHkeyCurrentUser, Path() + L"\\Src");
  ASSERT_EQ(source.size(), 1531u);
  EXPECT_EQ(ReadTree(kHkeyCurrentUser, Path() + L"\\Dst"), source);
  // Values are listed in the order the registry keeps them, which may be the order they were written in.
  const auto valueNames = [&](const std::wstring& below) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (UserPath() + below).c_str(), 0, KEY_READ, &key) != 0) return names;
    wchar_t name[16];
    for (DWORD i = 0, length = 16; RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == 0;
         ++i, length = 16)
      names.emplace_back(name, length);
    RegCloseKey(key);
    return names;
  };
  EXPECT_EQ(valueNames(L"\\Dst\\K7\\L7").size(), 3u);
  EXPECT_EQ(valueNames(L"\\Dst\\K7\\L7"), valueNames(L"\\Src\\K7\\L7"));
}

namespace {

// The registry as a file is applied to it, on threads of their own (siblings) or in one run, where another program
// does something just before the key opened as the given number.
class InterruptedTarget : public TRegistryEnhancedFileTarget {
 public:
  struct Shared {
    bool siblings = true;
    std::atomic<int> siblingsMade{0};
    std::atomic<int> opens{0};
    int interruptAt = 0;
    std::function<void()> interrupt;
  };
  explicit InterruptedTarget(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
  bool OpenKey(TRootKey root, const std::wstring& keyPath) override {
    if (++shared->opens == shared->interruptAt) shared->interrupt();
    return TRegistryEnhancedFileTarget::OpenKey(root, keyPath);
  }
  std::unique_ptr<TRegistryFileTarget> NewSibling() const override {
    if (!shared->siblings) return nullptr;
    ++shared->siblingsMade;
    return std::make_unique<InterruptedTarget>(shared);
  }
  const std::shared_ptr<Shared> shared;
};

// Every key of a tree with the names of its values in the order the registry lists them.
std::map<std::wstring, std::vector<std::wstring>> ValueOrder(const std::wstring& path) {
  std::map<std::wstring, std::vector<std::wstring>> order;
  TRegistryEnhanced registry(KEY_READ);
  registry.SetRootKey(kHkeyCurrentUser);
  if (!registry.OpenKey(path, false)) return order;
  std::vector<std::wstring> paths;
  registry.GetKeyPathsRecursive(paths);
  TRegistry reader(KEY_READ);
  reader.SetRootKey(kHkeyCurrentUser);
  for (const std::wstring& keyPath : paths)
    if (reader.OpenKey(keyPath, false))
      order[IncludeTrailingBackslash(keyPath).substr(path.size())] = reader.GetValueNames();
  return order;
}

// The keys whose values differ between two trees, for a failure that names them.
std::vector<std::string> DifferingKeys(const TreeContents& a, const TreeContents& b) {
  std::vector<std::string> keys;
  for (const auto& [key, values] : a)
    if (!b.contains(key) || b.at(key) != values) keys.push_back(Ascii(key));
  for (const auto& [key, values] : b)
    if (!a.contains(key)) keys.push_back(Ascii(key));
  return keys;
}

}  // namespace

// Where links that a user made (or that another program makes meanwhile) lead two names of a large file to one key,
// the file applied on threads gives what it gives applied in one run in file order: the later line's data, in the
// order the lines wrote it.
TEST_F(RegFileReaderRegistry, KeysThatLinksLeadToOneKeyAreWrittenInFileOrder) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  struct Layout {
    const char* what;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> links;  // the link's path and its target's
    std::vector<std::wstring> keys;                                // from the first
    std::pair<std::wstring, std::wstring> pair;                    // the two names of each key, %s its number
    int interruptAt = 0;                                           // when the link comes: before the import
  };
  const int pairs = 700;
  // Keys before the links, so that the file is applied on threads when the first link is met.
  std::vector<std::wstring> filler;
  for (int i = 0; i < 300; ++i) filler.push_back(L"Fill\\F" + std::to_wstring(i));
  const auto after = [&](std::vector<std::wstring> keys) {
    keys.insert(keys.begin(), filler.begin(), filler.end());
    return keys;
  };
  const Layout layouts[] = {
      {"a link to a key named in the file",
       {{L"Link", L"Real"}},
       after({L"Link", L"Real"}),
       {L"Link\\K%s", L"Real\\K%s"}},
      {"keys below a link deep in the tree",
       {{L"Real\\A\\Deep", L"Other"}},
       after({L"Real\\A"}),
       {L"Other\\B\\K%s", L"Real\\A\\Deep\\B\\K%s"}},
      {"a link to a key the file makes",
       {{L"Dangling", L"Made\\Here"}},
       after({L"Made\\Here"}),
       {L"Dangling\\K%s", L"Made\\Here\\K%s"}},
      {"a link another program makes meanwhile", {{L"Link", L"Real"}}, filler, {L"Link\\K%s", L"Real\\K%s"}, 200},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    std::map<std::wstring, std::vector<std::wstring>> orders[2];
    TreeContents contents[2];
    for (const bool threads : {true, false}) {
      const std::wstring base = UserPath() + (threads ? L"\\Threads" : L"\\OneRun");
      MakeKey(HKEY_CURRENT_USER, base);
      HKEY key = nullptr;
      ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
      const std::wstring objectName = RegistryKeyObjectName(key);
      RegCloseKey(key);
      std::vector<std::unique_ptr<testsupport::RegistryLink>> links;
      const auto makeLinks = [&] {
        for (const auto& [link, target] : layout.links) {
          const std::wstring path(link);
          if (path.find(L'\\') != std::wstring::npos)
            MakeKey(HKEY_CURRENT_USER, base + L"\\" + path.substr(0, path.rfind(L'\\')));
          links.push_back(std::make_unique<testsupport::RegistryLink>(HKEY_CURRENT_USER, base + L"\\" + link,
                                                                      objectName + L"\\" + target));
        }
      };
      auto shared = std::make_shared<InterruptedTarget::Shared>();
      shared->siblings = threads;
      shared->interruptAt = layout.interruptAt;
      shared->interrupt = makeLinks;
      if (layout.interruptAt == 0) makeLinks();

      std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n";
      const auto keyLine = [&](const std::wstring& name) {
        return L"[HKEY_CURRENT_USER\\" + base + L"\\" + name + L"]\r\n";
      };
      for (const std::wstring& name : layout.keys) text += keyLine(name) + L"\"v\"=\"first\"\r\n\r\n";
      for (int i = 0; i < pairs; ++i) {
        const std::wstring n = std::to_wstring(i);
        text += keyLine(ReplaceAll(layout.pair.first, L"%s", n)) + L"\"a\"=dword:00000001\r\n\"v\"=\"first " + n +
                L"\"\r\n\r\n" + keyLine(ReplaceAll(layout.pair.second, L"%s", n)) + L"\"v\"=\"later " + n +
                L"\"\r\n\"b\"=hex:02\r\n\r\n";
      }
      InterruptedTarget target(shared);
      TRegistryReader reader(target);
      ASSERT_TRUE(reader.LoadFromBytes(Version5File(text)));
      EXPECT_EQ(shared->siblingsMade > 0, threads);
      contents[threads] = ReadTree(kHkeyCurrentUser, L"\\" + base);
      orders[threads] = ValueOrder(L"\\" + base);
      links.clear();
    }
    // In file order: each key has the values of both lines, the later line's data where they name the same.
    const std::wstring last = L"\\" + ReplaceAll(layout.pair.second, L"%s", std::to_wstring(pairs - 1)) + L"\\";
    ASSERT_EQ(orders[false][last].size(), 3u);
    EXPECT_EQ(contents[false][last][L"v"],
              (TRegRawValue{REG_SZ, Utf16(L"later " + std::to_wstring(pairs - 1) + std::wstring(1, L'\0'))}));
    const std::vector<std::string> differing = DifferingKeys(contents[true], contents[false]);
    EXPECT_TRUE(differing.empty()) << differing.size() << " keys differ, the first " << differing.front();
    EXPECT_EQ(contents[true].size(), contents[false].size());
    EXPECT_TRUE(orders[true] == orders[false]);
  }
}

TEST_F(RegFileReaderRegistry, AFileWithAnErrorChangesNothing) {
  Write(L"A", L"kept", REG_DWORD, {7, 0, 0, 0});
  Write(L"Old", L"v", REG_SZ, Utf16({L"x\0", 2}));
  const std::wstring header = L"Windows Registry Editor Version 5.00\r\n\r\n";
  const std::wstring good = KeyLine(L"A") + L"\r\n\"kept\"=dword:00000001\r\n\"new\"=\"x\"\r\n\r\n" + KeyLine(L"B") +
                            L"\r\n@=hex:01,02\r\n\r\n[-HKEY_CURRENT_USER" + Path() + L"\\Old]\r\n";
  // Each ends the file; the last ones the registry itself would refuse, or cut short, only once the lines
  // before them were written.
  const std::wstring lastLines[] = {
      KeyLine(L"C") + L"\r\n\"bad\"=dword:xyz\r\n",
      L"[HKEY_NOWHERE\\X]\r\n",
      L"[-HKEY_CURRENT_USER\\]\r\n",
      KeyLine(L"C") + L"\r\n\"unfinished\"=hex:01,\\\r\n",
      KeyLine(L"C") + L"\r\n\"cut\"=hex:01,\\\r\n  02,",
      KeyLine(L"C") +
          L"\r\n\"flipped\"=hex:01,\x12"
          L"0\r\n",
      KeyLine(L"C") + L"\r\n\"" + std::wstring(16384, L'v') + L"\"=\"x\"\r\n",
      KeyLine(L"C\\" + std::wstring(257, L'k')) + L"\r\n",
      KeyLine(L"C\\" + std::wstring(1 << 20, L'k')) + L"\r\n",
      KeyLine(L"C" + LongPath(32768 - UserPath().size() - 2)) + L"\r\n",
      L"[HKEY_PERFORMANCE_DATA\\Korvalith]\r\n",
      KeyLine(L"C\\\\D") + L"\r\n@=\"x\"\r\n",
      L"[-HKEY_CURRENT_USER" + Path() + L"\\\\Old]\r\n",
  };
  for (const std::wstring& last : lastLines) {
    TRegistryReader reader;
    EXPECT_THROW(reader.LoadFromBytes(Version5File(header + good + last)), RegistryReaderException)
        << Ascii(last.substr(0, 80));
    EXPECT_EQ(Read(L"A", L"kept"), (TRegRawValue{REG_DWORD, {7, 0, 0, 0}}));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\A", L"new"));
    EXPECT_FALSE(Exists(L"B"));
    EXPECT_FALSE(Exists(L"C"));
    EXPECT_TRUE(Exists(L"Old"));
  }
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software"));

  // Without the error the same lines are applied.
  TRegistryReader reader;
  ASSERT_TRUE(reader.LoadFromBytes(Version5File(header + good)));
  EXPECT_EQ(Read(L"A", L"kept"), (TRegRawValue{REG_DWORD, {1, 0, 0, 0}}));
  EXPECT_EQ(Read(L"B", L""), (TRegRawValue{REG_BINARY, {1, 2}}));
  EXPECT_FALSE(Exists(L"Old"));
}

// The longest names the registry takes land whole where the file names them.
TEST_F(RegFileReaderRegistry, NamesAtTheRegistrysLimitsLandWhole) {
  // The path below HKEY_CURRENT_USER: the scratch key's, "\L", and the rest up to 32,766 characters.
  const std::wstring longest = L"L" + LongPath(32766 - UserPath().size() - 2);
  const std::wstring valueName(16383, L'v');
  const std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n" +
                            KeyLine(L"K\\" + std::wstring(255, L'k')) + L"\r\n\"" + valueName + L"\"=\"x\"\r\n\r\n" +
                            KeyLine(longest) + L"\r\n@=\"deep\"\r\n";
  TRegistryReader reader;
  ASSERT_TRUE(reader.LoadFromBytes(Version5File(text)));
  EXPECT_EQ(Read(L"K\\" + std::wstring(255, L'k'), valueName), (TRegRawValue{REG_SZ, Utf16({L"x\0", 2})}));
  ASSERT_EQ(UserPath().size() + 1 + longest.size(), 32766u);
  EXPECT_EQ(Read(longest, L""), (TRegRawValue{REG_SZ, Utf16({L"deep\0", 5})}));
}

TEST_F(RegFileReaderRegistry, DryRunLeavesTheRegistryAlone) {
  Write(L"Keep", L"v", REG_SZ, Utf16({L"still\0", 6}));
  TRegistryReader reader;
  reader.SetWriteToRegistry(false);
  int values = 0;
  reader.OnValue = [&](TRootKey, const std::wstring&, bool, const void*, const std::wstring&, std::uint32_t,
                       const std::wstring&) { ++values; };
  const std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n" + KeyLine(L"New") +
                            L"\r\n\"s\"=\"x\"\r\n\"b\"=hex:01\r\n" + KeyLine(L"Keep") + L"\r\n\"v\"=-\r\n" +
                            L"[-HKEY_CURRENT_USER" + Path() + L"\\Keep]\r\n";
  ASSERT_TRUE(reader.LoadFromBytes(Version5File(text)));
  EXPECT_EQ(values, 3);
  EXPECT_FALSE(Exists(L"New"));
  EXPECT_EQ(Read(L"Keep", L"v"), (TRegRawValue{REG_SZ, Utf16({L"still\0", 6})}));
}

TEST(RegFileReaderFiles, ErrorsNameTheFile) {
  testsupport::TempFolder temp;
  TRegistryReader reader;
  EXPECT_FALSE(reader.LoadFromFile(temp.File(L"missing.reg")));
  EXPECT_FALSE(reader.LoadFromFile(temp.File(L"no\\such\\folder.reg")));
  const std::wstring text = temp.File(L"text.reg");
  testsupport::TempFolder::WriteFile(text, "Hello");
  try {
    reader.LoadFromFile(text);
    ADD_FAILURE() << "read a text file";
  } catch (const ERegistryReaderNotARegistryFileException& e) {
    EXPECT_EQ(e.Message(), L"The file \"" + text +
                               L"\" is not a registry file: it starts with neither \"Windows Registry Editor Version "
                               L"5.00\" nor \"REGEDIT4\".");
  }
  const std::wstring bad = temp.File(L"bad.reg");
  testsupport::TempFolder::WriteFile(bad, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"v\"=dword:x\r\n");
  try {
    reader.LoadFromFile(bad);
    ADD_FAILURE() << "read a bad line";
  } catch (const ERegistryReaderInvalidIntegerLineException& e) {
    EXPECT_EQ(e.Message(), L"Line 4 of \"" + bad + L"\": Invalid REG_DWORD data line: \"\"v\"=dword:x\"");
  }
  // A file that another program has open for writing is not read: it may change meanwhile.
  const HANDLE writer = CreateFileW(bad.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  try {
    reader.LoadFromFile(bad);
    ADD_FAILURE() << "read a file open for writing";
  } catch (const RegistryReaderException& e) {
    EXPECT_EQ(e.Message().rfind(L"Unable to open file \"" + bad + L"\": ", 0), 0u);
  }
  CloseHandle(writer);
  // Errors of bytes read later name no file.
  EXPECT_THROW(reader.LoadFromBytes("Hello"), ERegistryReaderNotARegistryFileException);
  try {
    reader.LoadFromBytes("Hello");
  } catch (const RegistryReaderException& e) {
    EXPECT_EQ(e.Message().find(L"The file is not"), 0u);
  }
}
