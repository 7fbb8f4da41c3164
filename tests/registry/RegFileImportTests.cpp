// An import as File > Import runs it: what it says it is doing while it writes, and the keys it names.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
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

namespace {

// Counts the calls of every target the import hands a part of the file to.
class SplitTarget : public TRegistryFileTarget {
 public:
  explicit SplitTarget(std::shared_ptr<std::atomic<int>> targets = std::make_shared<std::atomic<int>>(1))
      : targets(std::move(targets)) {}
  std::shared_ptr<std::atomic<int>> targets;
  std::wstring opened;
  bool OpenKey(TRootKey, const std::wstring& keyPath) override {
    opened = keyPath;
    return true;
  }
  std::wstring OpenKeyObjectName() const override { return L"\\REGISTRY\\USER" + opened; }
  void CloseKey() override {}
  void DeleteKey(TRootKey, const std::wstring&) override {}
  void WriteString(const std::wstring&, const std::wstring&) override {}
  void WriteDWord(const std::wstring&, std::uint32_t) override {}
  void WriteRaw(const std::wstring&, const std::vector<std::uint8_t>&, std::uint32_t) override {}
  void DeleteValue(const std::wstring&) override {}
  std::unique_ptr<TRegistryFileTarget> NewSibling() const override {
    ++*targets;
    return std::make_unique<SplitTarget>(targets);
  }
};

}  // namespace

// A large file is imported in parts on threads of their own, as the reader applies it, and every key is
// counted once whichever thread writes it.
TEST(RegFileImport, ALargeFileIsWrittenInPartsAndEveryKeyCounted) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  std::string text = "REGEDIT4\r\n\r\n";
  for (int i = 0; i < 2000; ++i)
    text +=
        "[HKEY_CURRENT_USER\\Large\\K" + std::to_string(i) + "]\r\n\"a\"=\"x\"\r\n\"b\"=dword:1\r\n\"c\"=hex:01\r\n";
  testsupport::TempFolder temp;
  testsupport::TempFolder::WriteFile(temp.File(L"large.reg"), text);
  SplitTarget target;
  TRegistryFileImport import(temp.File(L"large.reg"), target);
  ASSERT_TRUE(import.Run());
  EXPECT_GT(*target.targets, 1);
  EXPECT_EQ(import.ProgressText().rfind(L"Writing key 2000 of 2000: ", 0), 0u) << import.ProgressText();
}
