// The scratch keys of the test support, with their paths in the form the registry code takes.
#pragma once

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "registry/Registry.Enhanced.h"
#include "support/RegistryFixture.h"

class ScratchKeyTest : public testsupport::RegistryTest {
 protected:
  // "\Software\KorvalithTests\<test>" under HKEY_CURRENT_USER.
  std::wstring Path() const { return L"\\" + UserPath(); }
  // The same under HKEY_LOCAL_MACHINE, where the two views see different keys.
  std::wstring MachineKeyPath() const { return L"\\" + MachinePath(); }
};

using MachineScratchKeyTest = ScratchKeyTest;

// A value in test failures as its raw type and bytes.
inline void PrintTo(const TRegRawValue& value, std::ostream* out) {
  *out << "type " << value.RawType << ":";
  for (const std::uint8_t byte : value.Data) {
    char digits[4];
    std::snprintf(digits, sizeof digits, " %02x", byte);
    *out << digits;
  }
}

// Every value of a key tree by key path (relative to the tree, with trailing backslash) and
// value name, with raw type and bytes.
using TreeContents = std::map<std::wstring, std::map<std::wstring, TRegRawValue>>;

inline TreeContents ReadTree(TRootKey root, const std::wstring& path, REGSAM view = 0) {
  TreeContents contents;
  TRegistryEnhanced registry(KEY_READ | view);
  registry.SetRootKey(root);
  if (!registry.OpenKey(path, false)) return contents;
  std::vector<std::wstring> paths;
  registry.GetKeyPathsRecursive(paths);
  TRegistry reader(KEY_READ | view);
  reader.SetRootKey(root);
  for (const std::wstring& keyPath : paths) {
    if (!reader.OpenKey(keyPath, false)) continue;
    auto& values = contents[IncludeTrailingBackslash(keyPath).substr(path.size())];
    for (const std::wstring& name : reader.GetValueNames()) reader.ReadRawValue(name, values[name]);
  }
  return contents;
}
