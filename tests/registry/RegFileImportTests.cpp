// An import as File > Import runs it: what it says it is doing while it writes, and the keys it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/Registry.RegFile.Import.h"
#include "registry/Registry.RegFile.Reader.h"
#include "support/TempFolder.h"

namespace {

// Takes down what the import says it is doing each time a key is opened or deleted.
class ProgressTarget : public TRegistryFileTarget {
 public:
  const TRegistryFileImport* import = nullptr;
  std::vector<std::wstring> said;

  bool OpenKey(TRootKey, const std::wstring&) override {
    said.push_back(import->ProgressText());
    return true;
  }
  void CloseKey() override {}
  void DeleteKey(TRootKey, const std::wstring&) override { said.push_back(import->ProgressText()); }
  void WriteString(const std::wstring&, const std::wstring&) override {}
  void WriteDWord(const std::wstring&, std::uint32_t) override {}
  void WriteRaw(const std::wstring&, const std::vector<std::uint8_t>&, std::uint32_t) override {}
  void DeleteValue(const std::wstring&) override {}
};

}  // namespace

TEST(RegFileImport, SaysWhichKeyOfHowManyItWritesOrDeletes) {
  testsupport::TempFolder temp;
  testsupport::TempFolder::WriteFile(temp.File(L"in.reg"),
                                     "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"x\"\r\n\r\n"
                                     "[-HKEY_CURRENT_USER\\Old]\r\n\r\n[hkcu\\A\\B]\r\n@=dword:1\r\n");
  ProgressTarget target;
  TRegistryFileImport import(temp.File(L"in.reg"), target);
  target.import = &import;
  EXPECT_EQ(import.ProgressText(), L"");
  ASSERT_TRUE(import.Run());
  EXPECT_EQ(target.said, (std::vector<std::wstring>{L"Writing key 1 of 3: HKEY_CURRENT_USER\\A",
                                                    L"Deleting key 2 of 3: HKEY_CURRENT_USER\\Old",
                                                    L"Writing key 3 of 3: HKEY_CURRENT_USER\\A\\B"}));
  EXPECT_EQ(import.Keys().size(), 3u);
}

TEST(RegFileImport, AFileWithAnErrorWritesNothingAndStillNamesItsKeys) {
  testsupport::TempFolder temp;
  testsupport::TempFolder::WriteFile(temp.File(L"bad.reg"),
                                     "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=dword:xyz\r\n");
  ProgressTarget target;
  TRegistryFileImport import(temp.File(L"bad.reg"), target);
  target.import = &import;
  EXPECT_THROW(import.Run(), ERegistryReaderInvalidIntegerLineException);
  EXPECT_TRUE(target.said.empty());
  EXPECT_EQ(import.Keys().size(), 1u);
  EXPECT_FALSE(TRegistryFileImport(temp.File(L"missing.reg"), target).Run());
}
