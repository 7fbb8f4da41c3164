// Odd values through ".reg" files both ways: the writer's files read by this reader and by Wine's
// "reg import", and Wine's "regedit /e" files read by this reader and by "reg import", compared
// value by value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/Registry.Enhanced.h"
#include "registry/Registry.RegFile.Reader.h"
#include "support/TempFolder.h"
#include "tests/registry/RegFileTestFiles.h"
#include "tests/registry/RegistryTestKeys.h"

namespace {

using namespace regfiletest;

// Wine's reg stores string data of an odd length as a different text.
const std::vector<std::wstring> kChangedByWineReg = {L"odd length", L"odd expand"};

class RegFileRoundTrip : public ScratchKeyTest {
 protected:
  std::wstring KeyText(const std::wstring& sub) const { return L"HKEY_CURRENT_USER" + Path() + L"\\" + sub; }

  void Write(const std::wstring& sub, const std::wstring& name, DWORD type, const Bytes& data) {
    WriteValue(HKEY_CURRENT_USER, UserPath() + L"\\" + sub, name, type, data.data(), static_cast<DWORD>(data.size()));
  }

  // The values that tools most often change on the way, under Src, as this registry stores them.
  TreeContents MakeOddTree() {
    Write(L"Src", L"", REG_SZ, Utf16({L"default\0", 8}));
    Write(L"Src", L"empty string", REG_SZ, {});
    Write(L"Src", L"nul only", REG_SZ, {0, 0});
    Write(L"Src", L"odd length", REG_SZ, {0x61, 0, 0x62});
    Write(L"Src", L"odd expand", REG_EXPAND_SZ, {0x25, 0, 0x41});
    Write(L"Src", L"unterminated", REG_SZ, Utf16(L"ab"));
    Write(L"Src", L"inner nul", REG_SZ, Utf16({L"a\0b\0", 4}));
    Write(L"Src", L"lines in data", REG_SZ, Utf16({L"a\r\nb\nc\rd\0", 9}));
    Write(L"Src", L"line\nbreak\r\nname", REG_SZ, Utf16({L"x\0", 2}));
    Write(L"Src", L"back\\nslash \"quote\"", REG_SZ, Utf16({L"C:\\new\\\"q\"\0", 11}));
    Write(L"Src", L"short dword", REG_DWORD, {1, 2});
    Write(L"Src", L"long dword", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8});
    Write(L"Src", L"dword", REG_DWORD, {0xEF, 0xBE, 0xAD, 0xDE});
    Write(L"Src", L"big endian", REG_DWORD_BIG_ENDIAN, {0, 0, 1, 2});
    Write(L"Src", L"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80});
    Write(L"Src", L"none", REG_NONE, {});
    Write(L"Src", L"none with data", REG_NONE, {9, 8, 7});
    Write(L"Src", L"empty binary", REG_BINARY, {});
    Write(L"Src", L"empty expand", REG_EXPAND_SZ, {});
    Write(L"Src", L"empty multi", REG_MULTI_SZ, {});
    Write(L"Src\\Sub", L"deep", REG_SZ, Utf16({L"down\0", 5}));
    const TreeContents tree = ReadTree(kHkeyCurrentUser, Path() + L"\\Src");
    EXPECT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree.at(L"\\").size(), 20u);
    return tree;
  }

  // A file's text with its keys moved from Src to the given key.
  std::wstring Retarget(const std::wstring& text, const std::wstring& sub) const {
    return ReplaceAll(text, L"[" + KeyText(L"Src"), L"[" + KeyText(sub));
  }

  TreeContents ImportWithReader(const std::wstring& text, const std::wstring& sub) {
    const std::wstring file = temp.File(sub + L".reg");
    testsupport::TempFolder::WriteFile(file, Version5File(Retarget(text, sub)));
    TRegistryReader reader;
    EXPECT_TRUE(reader.LoadFromFile(file));
    return ReadTree(kHkeyCurrentUser, Path() + L"\\" + sub);
  }

  TreeContents ImportWithReg(const std::wstring& text, const std::wstring& sub) {
    const std::wstring file = temp.File(sub + L".reg");
    testsupport::TempFolder::WriteFile(file, Version5File(Retarget(text, sub)));
    EXPECT_EQ(RunWindowsProgram(L"system32\\reg.exe", L"import \"" + file + L"\""), 0u);
    return ReadTree(kHkeyCurrentUser, Path() + L"\\" + sub);
  }

  // The values of a tree without the named values of its top key.
  static TreeContents Without(TreeContents tree, const std::vector<std::wstring>& names) {
    for (const std::wstring& name : names) tree[L"\\"].erase(name);
    return tree;
  }

  testsupport::TempFolder temp;
};

}  // namespace

TEST_F(RegFileRoundTrip, TheWritersFilesGiveEveryValueBack) {
  const TreeContents source = MakeOddTree();
  TRegistryEnhancedVersion5File file;
  file.WriteHeader();
  ASSERT_TRUE(file.ExportKey(kHkeyCurrentUser, Path() + L"\\Src", true, true));
  const std::wstring text = file.Text().substr(1);
  EXPECT_NE(text.find(L"\"empty string\"=hex(1):\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"\"line\\nbreak\\r\\nname\"=\"x\"\r\n"), std::wstring::npos);

  EXPECT_EQ(ImportWithReader(text, L"Reader"), source);
  EXPECT_EQ(Without(ImportWithReg(text, L"Reg"), kChangedByWineReg), Without(source, kChangedByWineReg));
}

TEST_F(RegFileRoundTrip, RegeditsFilesReadAsRegImportReadsThem) {
  const TreeContents source = MakeOddTree();
  const std::wstring exported = temp.File(L"regedit.reg");
  ASSERT_EQ(RunWindowsProgram(L"regedit.exe", L"/e \"" + exported + L"\" \"" + KeyText(L"Src") + L"\""), 0u);
  const std::wstring text = Version5Text(testsupport::TempFolder::ReadFile(exported));
  // Line breaks in names and data come as escapes.
  ASSERT_NE(text.find(L"\"line\\nbreak\\r\\nname\"="), std::wstring::npos);
  ASSERT_NE(text.find(L"=\"a\\r\\nb\\nc\\rd\""), std::wstring::npos);

  const TreeContents reader = ImportWithReader(text, L"Reader");
  EXPECT_EQ(Without(reader, kChangedByWineReg), Without(ImportWithReg(text, L"Reg"), kChangedByWineReg));
  // What Wine's regedit writes in a form that does not give the value back: empty and odd-length
  // strings as "", a string up to its first NUL only, a DWORD of another size than four bytes as
  // four bytes.
  const std::vector<std::wstring> changedByWineRegedit = {L"empty string", L"odd length", L"inner nul", L"short dword",
                                                          L"long dword"};
  EXPECT_EQ(Without(reader, changedByWineRegedit), Without(source, changedByWineRegedit));
}
