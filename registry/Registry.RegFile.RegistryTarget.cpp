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

void TRegistryEnhancedFileTarget::DeleteKey(TRootKey root, const std::wstring& keyPath) {
  FRegistry.SetRootKey(root);
  const std::wstring path = PathFromRoot(keyPath);
  if (FRegistry.DeleteKey(path) || FRegistry.LastError() == ERROR_FILE_NOT_FOUND) return;
  throw ERegistryException(L"Unable to delete the registry key \"" + RootKeyToLongName(root) + path + L"\"",
                           FRegistry.LastError());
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
  if (FRegistry.DeleteValue(name) || FRegistry.LastError() == ERROR_FILE_NOT_FOUND) return;
  throw ERegistryException(L"Unable to delete the registry value \"" + name + L"\"", FRegistry.LastError());
}

std::unique_ptr<TRegistryFileTarget> TRegistryEnhancedFileTarget::NewSibling() const {
  return std::make_unique<TRegistryEnhancedFileTarget>();
}

std::wstring TRegistryEnhancedFileTarget::OpenKeyObjectName() const {
  return RegistryKeyObjectName(FRegistry.CurrentKey());
}
