// Scratch registry keys for tests.
#include "support/RegistryFixture.h"

#include <sddl.h>

#include <atomic>

#include "registry/Registry.h"

namespace testsupport {
namespace {

// Every scratch key sits below this one root, under the current user and, for view tests, under
// the local machine.
constexpr wchar_t kTestRoot[] = L"Software\\KorvalithTests";

// Widens by copying each char into a wchar_t, which keeps ASCII test names unchanged.
std::wstring Widen(const char* text) { return std::wstring(text, text + strlen(text)); }

// Builds a key name from the running test, the process id and a per-process counter, e.g.
// "Suite_Param.Case_0-1234-3" for test "Case/0" of suite "Suite/Param"; outside a test it starts
// with "test".
std::wstring UniqueName() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::wstring name = info ? Widen(info->test_suite_name()) + L"." + Widen(info->name()) : L"test";
  // A slash from parameterized test names, or a backslash, would be read as a key separator and
  // nest the key deeper.
  for (auto& c : name)
    if (c == L'/' || c == L'\\') c = L'_';
  return name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

// Failure is reported but not fatal; the caller gets nullptr and decides whether to stop.
HKEY CreateKey(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) ADD_FAILURE() << "cannot create test key, error " << status;
  return key;
}

// Deleting an empty key succeeds at once; after that the open fails and the function returns. A
// key with subkeys survives the first call, so its contents are removed and it is deleted again.
void DeleteTree(HKEY root, const std::wstring& path, REGSAM view) {
  RegDeleteKeyExW(root, path.c_str(), view, 0);  // fast path for an empty key
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
  RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  RegDeleteKeyExW(root, path.c_str(), view, 0);
}

}  // namespace

// Both paths share one unique name, and any keys left under it are removed first so each test
// starts from empty keys.
void RegistryTest::SetUp() {
  const std::wstring name = UniqueName();
  userPath_ = std::wstring(kTestRoot) + L"\\" + name;
  machinePath_ = std::wstring(kTestRoot) + L"\\" + name;
  DeleteTree(HKEY_CURRENT_USER, userPath_, 0);
  DeleteTree(HKEY_LOCAL_MACHINE, machinePath_, KEY_WOW64_64KEY);
  // The 32-bit view is cleared as well because helpers can write there through KEY_WOW64_32KEY.
  DeleteTree(HKEY_LOCAL_MACHINE, machinePath_, KEY_WOW64_32KEY);
  userKey_ = CreateKey(HKEY_CURRENT_USER, userPath_, 0);
  machineKey_ = CreateKey(HKEY_LOCAL_MACHINE, machinePath_, KEY_WOW64_64KEY);
}

// Handles are closed before the trees go; the 32-bit view is cleared too in case the test wrote
// there.
void RegistryTest::TearDown() {
  if (userKey_) RegCloseKey(userKey_);
  if (machineKey_) RegCloseKey(machineKey_);
  DeleteTree(HKEY_CURRENT_USER, userPath_, 0);
  DeleteTree(HKEY_LOCAL_MACHINE, machinePath_, KEY_WOW64_64KEY);
  DeleteTree(HKEY_LOCAL_MACHINE, machinePath_, KEY_WOW64_32KEY);
}

void RegistryTest::WriteValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                              const void* data, DWORD size, REGSAM view) {
  // Creating the key rather than opening it lets a test write below paths that do not exist yet.
  HKEY key = CreateKey(root, path, view);
  ASSERT_NE(key, nullptr);
  LONG status = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  // The key is closed before the assertion, because a failing ASSERT returns from the function and
  // would leave the handle open.
  RegCloseKey(key);
  ASSERT_EQ(status, ERROR_SUCCESS);
}

void RegistryTest::MakeKey(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = CreateKey(root, path, view);
  ASSERT_NE(key, nullptr);
  RegCloseKey(key);
}

void RegistryTest::WriteString(HKEY root, const std::wstring& path, const std::wstring& name,
                               const std::wstring& text, REGSAM view) {
  // The size counts the terminating null, so "ab" is written as 6 bytes.
  WriteValue(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), view);
}

void RegistryTest::WriteDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value,
                              REGSAM view) {
  WriteValue(root, path, name, REG_DWORD, &value, sizeof(value), view);
}

bool RegistryTest::KeyExists(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool RegistryTest::ValueExists(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view) {
  DWORD type = 0;
  std::string data;
  // The value's type and data are read and then discarded; only whether the read succeeds matters.
  return ReadValue(root, path, name, type, data, view);
}

bool RegistryTest::ReadValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD& type,
                             std::string& data, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // The first query asks only for the size; the second fills a buffer of that size.
  LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    data.assign(size, '\0');
    status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    // The second call reports the bytes actually written, which sets the final length.
    data.resize(size);
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

void RegistryTest::SetKeyDacl(HKEY root, const std::wstring& path, const wchar_t* sddl, REGSAM view) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
  HKEY key = nullptr;
  // Only WRITE_DAC is requested, so a key whose current DACL denies reading can still be given a
  // new one.
  const LONG opened = RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC | view, &key);
  // When the open fails, its error is carried into set, so both assertions report the same cause.
  const LONG set = opened == ERROR_SUCCESS ? RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) : opened;
  if (key) RegCloseKey(key);
  // The descriptor is freed before the assertions, which return early on failure.
  LocalFree(descriptor);
  ASSERT_EQ(opened, ERROR_SUCCESS);
  ASSERT_EQ(set, ERROR_SUCCESS);
}

RegistryLink::RegistryLink(HKEY root, std::wstring path, const std::wstring& target)
    : root_(root), path_(std::move(path)) {
  HKEY link = nullptr;
  LONG status = RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                                KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr);
  if (status == ERROR_SUCCESS) {
    // The value holds the target's object name, and its byte count leaves out the terminating
    // null.
    status = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                            static_cast<DWORD>(target.size() * sizeof(wchar_t)));
    RegCloseKey(link);
  }
  EXPECT_EQ(status, ERROR_SUCCESS) << "cannot make a link key";
}

RegistryLink::~RegistryLink() {
  // A link is deleted as itself only through a handle to the link, which the native call takes.
  using NtDeleteKeyFunction = LONG(NTAPI*)(HANDLE);
  static const auto deleteKey = reinterpret_cast<NtDeleteKeyFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
  HKEY link = nullptr;
  // REG_OPTION_OPEN_LINK opens the link key itself instead of the key it leads to; a link that
  // cannot be opened is left alone.
  if (RegOpenKeyExW(root_, path_.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | DELETE, &link) != ERROR_SUCCESS) return;
  if (deleteKey) deleteKey(link);
  RegCloseKey(link);
}

EndlessKeyTree::EndlessKeyTree(HKEY root, const std::wstring& path) : root_(root), path_(path) {
  HKEY key = CreateKey(root, path, 0);
  if (!key) return;
  // The links need the key's full object name because a link value cannot hold a path relative to
  // a root handle.
  const std::wstring target = RegistryKeyObjectName(key);
  EXPECT_FALSE(target.empty()) << "the key's own name";
  // Two links, each back to the key, make every level branch in two, with no last level.
  for (const wchar_t* name : {L"L1", L"L2"})
    links_.push_back(std::make_unique<RegistryLink>(root, path + L"\\" + name, target));
  RegCloseKey(key);
}

EndlessKeyTree::~EndlessKeyTree() {
  links_.clear();  // first: a deletion through them would not end
  // With the links gone, the key is an ordinary tree that DeleteTree can remove.
  DeleteTree(root_, path_, 0);
}

}  // namespace testsupport
