// Applies what the ".reg" reader reads to the registry, through the program's registry object.
#pragma once

#include "registry/Registry.Enhanced.h"
#include "registry/Registry.RegFile.Target.h"

class TRegistryEnhancedFileTarget : public TRegistryFileTarget {
 public:
  // Full access, in the process's default view.
  TRegistryEnhancedFileTarget();

  bool OpenKey(TRootKey root, const std::wstring& keyPath) override;
  void CloseKey() override;
  void DeleteKey(TRootKey root, const std::wstring& keyPath) override;
  void WriteString(const std::wstring& name, const std::wstring& text) override;
  void WriteDWord(const std::wstring& name, std::uint32_t value) override;
  void WriteRaw(const std::wstring& name, const std::vector<std::uint8_t>& data, std::uint32_t rawType) override;
  void DeleteValue(const std::wstring& name) override;
  std::unique_ptr<TRegistryFileTarget> NewSibling() const override;
  std::wstring OpenKeyObjectName() const override;
  bool OpenKeyCreated() const override { return FRegistry.CurrentKeyCreated(); }

 private:
  TRegistryEnhanced FRegistry;
};
