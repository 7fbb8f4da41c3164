// Applies what the ".reg" reader reads to the registry, through the program's registry object.
#include "registry/Registry.RegFile.RegistryTarget.h"

namespace {

// Files name keys from the root with a leading backslash, sometimes with a trailing one too;
// the registry object takes a path from the root with the leading one only.
std::wstring PathFromRoot(const std::wstring& keyPath) {
  return IncludeLeadingBackslash(ExcludeTrailingBackslash(keyPath));
}

}  // namespace

TRegistryEnhancedFileTarget::TRegistryEnhancedFileTarget() : FRegistry(KEY_ALL_ACCESS) {}

bool TRegistryEnhancedFileTarget::OpenKey(TRootKey root, const std::wstring& keyPath) {
  FRegistry.SetRootKey(root);
  return FRegistry.OpenKey(PathFromRoot(keyPath), true);
}

void TRegistryEnhancedFileTarget::CloseKey() {
  FRegistry.CloseKey();
}

bool TRegistryEnhancedFileTarget::DeleteKey(TRootKey root, const std::wstring& keyPath) {
  FRegistry.SetRootKey(root);
  return FRegistry.DeleteKey(PathFromRoot(keyPath));
}

void TRegistryEnhancedFileTarget::WriteString(const std::wstring& name, const std::wstring& text) {
  FRegistry.WriteString(name, text);
}

void TRegistryEnhancedFileTarget::WriteDWord(const std::wstring& name, std::uint32_t value) {
  FRegistry.WriteInteger(name, static_cast<std::int32_t>(value));
}

void TRegistryEnhancedFileTarget::WriteRaw(const std::wstring& name, const std::vector<std::uint8_t>& data,
                                           std::uint32_t rawType) {
  FRegistry.WriteRawDataFromStream(name, data, rawType);
}

void TRegistryEnhancedFileTarget::DeleteValue(const std::wstring& name) {
  FRegistry.DeleteValue(name);
}
