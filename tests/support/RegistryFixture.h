// Scratch registry keys for tests: unique per test, removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A key under HKEY_CURRENT_USER\Software\KorvalithTests (and, for registry-view tests, one under
// HKEY_LOCAL_MACHINE\Software\KorvalithTests, which the 32-bit view sees under Wow6432Node).
// Both are created empty before the test and deleted with everything below them after it.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sub-key paths without a leading backslash, e.g. L"Software\\KorvalithTests\\Suite.Test-1234".
  const std::wstring& UserPath() const { return userPath_; }
  const std::wstring& MachinePath() const { return machinePath_; }
  // Open handles on the two scratch keys (64-bit view for the machine key).
  HKEY UserKey() const { return userKey_; }
  HKEY MachineKey() const { return machineKey_; }

  // Helpers for arranging and checking data under a root + sub-key path.
  static void WriteValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                         const void* data, DWORD size, REGSAM view = 0);
  static void WriteString(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                          REGSAM view = 0);
  static void WriteDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value, REGSAM view = 0);
  static void MakeKey(HKEY root, const std::wstring& path, REGSAM view = 0);
  static bool KeyExists(HKEY root, const std::wstring& path, REGSAM view = 0);
  static bool ValueExists(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view = 0);
  // Returns false when the value is missing; type and data filled otherwise.
  static bool ReadValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD& type,
                        std::string& data, REGSAM view = 0);
  // Replaces a key's DACL with the one an SDDL text gives ("D:P(A;;KA;;;SY)...").
  static void SetKeyDacl(HKEY root, const std::wstring& path, const wchar_t* sddl, REGSAM view = 0);

 private:
  std::wstring userPath_;
  std::wstring machinePath_;
  HKEY userKey_ = nullptr;
  HKEY machineKey_ = nullptr;
};

// A link key, as a user makes one with REG_OPTION_CREATE_LINK, that leads to the key of the given object name
// (\REGISTRY\USER\...), which need not exist. The link goes when the object does, as itself and not what it leads
// to (a deletion through it would delete the key it leads to).
class RegistryLink {
 public:
  RegistryLink(HKEY root, std::wstring path, const std::wstring& target);
  RegistryLink(const RegistryLink&) = delete;
  RegistryLink& operator=(const RegistryLink&) = delete;
  ~RegistryLink();

 private:
  HKEY root_;
  std::wstring path_;
};

// A key made a tree without end, for walks that must be stopped: it gets two subkeys that are links back to the
// key itself, so that below it lie L1, L2, L1\L1, L1\L2, ... for ever. The key goes when the object does, its links
// first (a deletion through them would not end either).
class EndlessKeyTree {
 public:
  EndlessKeyTree(HKEY root, const std::wstring& path);
  EndlessKeyTree(const EndlessKeyTree&) = delete;
  EndlessKeyTree& operator=(const EndlessKeyTree&) = delete;
  ~EndlessKeyTree();

 private:
  HKEY root_;
  std::wstring path_;
  std::vector<std::unique_ptr<RegistryLink>> links_;
};

}  // namespace testsupport
