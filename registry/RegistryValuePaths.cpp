// Splitting a full value path into root, key path and value name.
#include "registry/RegistryValuePaths.h"

// "HKCU\Software\Demo\" gives the key path "\Software\Demo\" and an empty value name.
// "HKCU\Setting" gives "\" and "Setting".
bool SplitRegistryValuePath(std::wstring_view fullPath, TRootKey& root, std::wstring& keyPath,
                            std::wstring& valueName) {
  // Both outputs are cleared before anything can fail, so a false result leaves them empty.
  keyPath.clear();
  valueName.clear();
  const size_t firstBackslash = fullPath.find(L'\\');
  if (firstBackslash == std::wstring_view::npos) return false;
  root = RootKeyFromName(fullPath.substr(0, firstBackslash));
  if (root == 0) return false;
  const std::wstring_view rest = fullPath.substr(firstBackslash);
  const size_t lastBackslash = rest.rfind(L'\\');
  valueName.assign(rest.substr(lastBackslash + 1));
  keyPath.assign(rest.substr(0, lastBackslash + 1));
  return true;
}
