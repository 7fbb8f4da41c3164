// An import of a ".reg" file that tells another thread how far it has got: the reader's line count while the
// file is read, then the key being written, counted by a target that passes every call on.
#include "registry/Registry.RegFile.Import.h"

#include <algorithm>

#include "registry/Registry.RegFile.Reader.h"
#include "registry/Registry.RegFile.RegistryTarget.h"

// Counts the keys as they are opened or deleted and passes every call on unchanged; the parts of a file that are
// applied on threads of their own are counted together.
class TRegistryFileImport::TCountingTarget : public TRegistryFileTarget {
 public:
  TCountingTarget(TRegistryFileImport& import, TRegistryFileTarget& target) : FImport(import), FTarget(target) {}
  TCountingTarget(TRegistryFileImport& import, std::unique_ptr<TRegistryFileTarget> target)
      : FImport(import), FOwned(std::move(target)), FTarget(*FOwned) {}

  bool OpenKey(TRootKey root, const std::wstring& keyPath) override {
    Count(L"Writing", root, keyPath);
    return FTarget.OpenKey(root, keyPath);
  }
  void CloseKey() override { FTarget.CloseKey(); }
  void DeleteKey(TRootKey root, const std::wstring& keyPath) override {
    Count(L"Deleting", root, keyPath);
    FTarget.DeleteKey(root, keyPath);
  }
  void WriteString(const std::wstring& name, const std::wstring& text) override { FTarget.WriteString(name, text); }
  void WriteDWord(const std::wstring& name, std::uint32_t value) override { FTarget.WriteDWord(name, value); }
  void WriteRaw(const std::wstring& name, const std::vector<std::uint8_t>& data, std::uint32_t rawType) override {
    FTarget.WriteRaw(name, data, rawType);
  }
  void DeleteValue(const std::wstring& name) override { FTarget.DeleteValue(name); }
  std::unique_ptr<TRegistryFileTarget> NewSibling() const override {
    std::unique_ptr<TRegistryFileTarget> sibling = FTarget.NewSibling();
    return sibling ? std::make_unique<TCountingTarget>(FImport, std::move(sibling)) : nullptr;
  }
  std::wstring OpenKeyObjectName() const override { return FTarget.OpenKeyObjectName(); }
  bool OpenKeyCreated() const override { return FTarget.OpenKeyCreated(); }

 private:
  void Count(const wchar_t* what, TRootKey root, const std::wstring& keyPath) {
    // One count for all the parts: the number and the text go together.
    const std::lock_guard<std::mutex> lock(FImport.FKeyTextLock);
    // A key that the threads left to a run in file order is opened again there: the count stops at the last key.
    const size_t number = std::min(FImport.FKey + 1, FImport.FKeys.size());
    FImport.FKeyText = std::wstring(what) + L" key " + std::to_wstring(number) + L" of " +
                       std::to_wstring(FImport.FKeys.size()) + L": " + RootKeyToLongName(root) + keyPath;
    FImport.FKey = number;
  }

  TRegistryFileImport& FImport;
  std::unique_ptr<TRegistryFileTarget> FOwned;
  TRegistryFileTarget& FTarget;
};

TRegistryFileImport::TRegistryFileImport(std::wstring fileName)
    : FFileName(std::move(fileName)),
      FOwnTarget(std::make_unique<TRegistryEnhancedFileTarget>()),
      FCounting(std::make_unique<TCountingTarget>(*this, *FOwnTarget)) {}

TRegistryFileImport::TRegistryFileImport(std::wstring fileName, TRegistryFileTarget& target)
    : FFileName(std::move(fileName)), FCounting(std::make_unique<TCountingTarget>(*this, target)) {}

TRegistryFileImport::~TRegistryFileImport() = default;

bool TRegistryFileImport::Run() {
  TRegistryReader reader(*FCounting);
  reader.OnKey = [this](TRootKey root, const std::wstring& keyPath, bool) { FKeys.emplace_back(root, keyPath); };
  reader.OnProgress = [this](int line, int lastLine) {
    FLastLine.store(lastLine, std::memory_order_relaxed);
    FLine.store(line, std::memory_order_relaxed);
  };
  return reader.LoadFromFile(FFileName);
}

std::wstring TRegistryFileImport::ProgressText() const {
  if (FKey > 0) {
    const std::lock_guard<std::mutex> lock(FKeyTextLock);
    return FKeyText;
  }
  const int line = FLine.load(std::memory_order_relaxed);
  if (line == 0) return {};
  // Lines are counted as the file has them: the header is line 1.
  return L"Reading line " + std::to_wstring(line + 1) + L" of " +
         std::to_wstring(FLastLine.load(std::memory_order_relaxed) + 1);
}
