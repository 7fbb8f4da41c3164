// The access-control editor's adapter: object names and types, the tables it hands the editor, reading and
// writing a scratch key's descriptor through it, privileges, and the real editor opened and cancelled.
#include <gtest/gtest.h>
#include <windows.h>
// needs the declarations of windows.h first
#include <sddl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "registry/Security.Dialogs.h"
#include "support/DialogCanceller.h"
#include "support/RegistryFixture.h"

namespace {

struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

// Holds the reference that Create hands out.
struct ReleaseDeleter {
  void operator()(IUnknown* object) const { object->Release(); }
};
using DialogRef = std::unique_ptr<TRegistrySecurityInformationDialog, ReleaseDeleter>;

// Wraps Create so each dialog made here drops the one reference Create hands out when it goes out
// of scope, even when an assertion ends the test early. An empty computer name leaves the server
// prefix off the object name.
DialogRef MakeDialog(TRootKey root, const std::wstring& path, bool use64 = true, const std::wstring& computer = L"") {
  return DialogRef(TRegistrySecurityInformationDialog::Create(root, path, use64, computer));
}

// Renders only the DACL part of a descriptor as SDDL text, so descriptors from different sources
// can be compared as strings. A failed conversion is recorded as a test failure and yields an
// empty string. The SDDL buffer is released with LocalFree.
std::string DaclText(PSECURITY_DESCRIPTOR descriptor) {
  LPSTR text = nullptr;
  EXPECT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
  std::string result = text ? text : "";
  ::LocalFree(text);
  return result;
}

// Reads a key's DACL directly from the registry, without the adapter, so the adapter's results
// have a second source to be checked against. view is 0 or a KEY_WOW64_* flag choosing the
// registry view.
std::string KeyDaclText(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  EXPECT_EQ(::RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL | view, &key), ERROR_SUCCESS);
  // The first RegGetKeySecurity call passes no buffer only to learn the needed size. Its error
  // result is expected and ignored.
  DWORD size = 0;
  ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> buffer(size);
  EXPECT_EQ(::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size), ERROR_SUCCESS);
  ::RegCloseKey(key);
  return DaclText(buffer.data());
}

// Each case pairs a root and path with the object name the named-security functions take. A
// leading backslash on the path is dropped and a trailing one kept. A computer name is prefixed
// with two backslashes. CURRENT_CONFIG becomes its hardware-profile path under MACHINE.
// Performance data yields the path alone, backslash included.
TEST(SecurityDialogAdapter, NamesKeysTheWayTheNamedSecurityFunctionsTakeThem) {
  struct Case {
    TRootKey root;
    const wchar_t* path;
    const wchar_t* computer;
    const wchar_t* name;
  };
  const Case cases[] = {
      {kHkeyCurrentUser, L"Software\\Demo", L"", L"CURRENT_USER\\Software\\Demo"},
      {kHkeyCurrentUser, L"\\Software\\Demo", L"", L"CURRENT_USER\\Software\\Demo"},
      {kHkeyClassesRoot, L"\\.txt\\", L"", L"CLASSES_ROOT\\.txt\\"},
      {kHkeyLocalMachine, L"SYSTEM", L"SERVER1", L"\\\\SERVER1\\MACHINE\\SYSTEM"},
      {kHkeyUsers, L"\\.DEFAULT", L"", L"USERS\\.DEFAULT"},
      {kHkeyCurrentUser, L"", L"", L"CURRENT_USER\\"},
      {kHkeyCurrentConfig, L"\\Software", L"",
       L"MACHINE\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software"},
      {kHkeyPerformanceData, L"\\Global", L"", L"\\Global"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDialog(c.root, c.path, true, c.computer)->GetObjectName(), c.name) << c.path;
  }
}

// RegistrySecurityObjectType maps three inputs onto an object type: the requested view (first
// argument), whether the process is 64-bit (second), and the optional answer to whether it runs
// under WOW64 (third). The literal checks pin the enum values the editor receives.
TEST(SecurityDialogAdapter, ChoosesTheObjectTypeByViewAndProcess) {
  constexpr SE_OBJECT_TYPE kNative = SE_REGISTRY_KEY;         // 4
  constexpr SE_OBJECT_TYPE kWow32 = SE_REGISTRY_WOW64_32KEY;  // 12
  constexpr SE_OBJECT_TYPE kWow64 = kSeRegistryWow64_64Key;   // 13
  EXPECT_EQ(kNative, 4);
  EXPECT_EQ(kWow32, 12);
  EXPECT_EQ(kWow64, 13);
  // 64-bit process: the system is never asked.
  EXPECT_EQ(RegistrySecurityObjectType(true, true, std::nullopt), kNative);
  EXPECT_EQ(RegistrySecurityObjectType(false, true, std::nullopt), kWow32);
  // 32-bit process under WOW64, or when the question fails.
  EXPECT_EQ(RegistrySecurityObjectType(true, false, true), kWow64);
  EXPECT_EQ(RegistrySecurityObjectType(false, false, true), kNative);
  EXPECT_EQ(RegistrySecurityObjectType(true, false, std::nullopt), kWow64);
  EXPECT_EQ(RegistrySecurityObjectType(false, false, std::nullopt), kNative);
  // 32-bit process on a 32-bit system.
  EXPECT_EQ(RegistrySecurityObjectType(true, false, false), kNative);
  // Here the choice matches the 64-bit process rows: native for the 64-bit view, WOW64-32 for the
  // 32-bit one.
  EXPECT_EQ(RegistrySecurityObjectType(false, false, false), kWow32);

#ifdef _WIN64
  // Real dialogs are checked only in 64-bit builds, where the process is known to be 64-bit
  // without asking the system.
  EXPECT_EQ(MakeDialog(kHkeyLocalMachine, L"\\SOFTWARE", true)->GetObjectType(), kNative);
  EXPECT_EQ(MakeDialog(kHkeyLocalMachine, L"\\SOFTWARE", false)->GetObjectType(), kWow32);
#endif
}

TEST(SecurityDialogAdapter, DescribesTheObjectToTheEditor) {
  DialogRef dialog = MakeDialog(kHkeyCurrentUser, L"\\Software\\Demo");
  SI_OBJECT_INFO info;
  // Filling the structure with 0xCC first makes any field GetObjectInformation leaves unwritten
  // show up as garbage rather than pass by chance.
  std::memset(&info, 0xCC, sizeof(info));
  ASSERT_EQ(dialog->GetObjectInformation(&info), S_OK);
  // By default there is no server name and the page title is empty but not null, so the editor
  // never reads a null title.
  EXPECT_EQ(info.dwFlags, 0x814u);
  EXPECT_EQ(info.hInstance, ::GetModuleHandleW(nullptr));
  EXPECT_EQ(info.pszServerName, nullptr);
  EXPECT_STREQ(info.pszObjectName, L"CURRENT_USER\\Software\\Demo");
  ASSERT_NE(info.pszPageTitle, nullptr);
  EXPECT_STREQ(info.pszPageTitle, L"");

  // Both fields are read again on each call, so changing them after Create takes effect on the
  // next GetObjectInformation. FReadOnly adds 0x8 to the flags (0x814 becomes 0x81C).
  dialog->FReadOnly = true;
  dialog->FPageTitle = L"Demo";
  ASSERT_EQ(dialog->GetObjectInformation(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x81Cu);
  EXPECT_STREQ(info.pszPageTitle, L"Demo");
}

TEST(SecurityDialogAdapter, OffersRegistryRightsInheritanceAndGenericMapping) {
  DialogRef dialog = MakeDialog(kHkeyCurrentUser, L"\\Software");
  PSI_ACCESS access = nullptr;
  ULONG count = 0;
  ULONG defaultIndex = 99;
  // defaultIndex is preset to 99 so the check below proves the call wrote it. The index 1 selects
  // the second entry of the table.
  ASSERT_EQ(dialog->GetAccessRights(nullptr, 0, &access, &count, &defaultIndex), S_OK);
  ASSERT_EQ(count, 12u);
  EXPECT_EQ(defaultIndex, 1u);
  struct Expected {
    ACCESS_MASK mask;
    const wchar_t* name;
    DWORD kind;
  };
  // Six specific key rights, one bit each from 0x1 to 0x20, come first. Then come general entries
  // built from KEY_ALL_ACCESS (0xF003F), KEY_READ (0x20019) and KEY_WRITE (0x20006). Every entry
  // carries a non-null GUID pointer to GUID_NULL.
  const Expected expected[] = {
      {0x1, L"Query value", SI_ACCESS_SPECIFIC},    {0x2, L"Set value", SI_ACCESS_SPECIFIC},
      {0x4, L"Create sub key", SI_ACCESS_SPECIFIC}, {0x8, L"Enumerate sub keys", SI_ACCESS_SPECIFIC},
      {0x10, L"Notify", SI_ACCESS_SPECIFIC},        {0x20, L"Create link", SI_ACCESS_SPECIFIC},
      {0xF003F, L"All access", SI_ACCESS_GENERAL},  {0x20019, L"Execute", SI_ACCESS_GENERAL},
      {0x20019, L"Read data", SI_ACCESS_GENERAL},   {0x20006, L"Write data", SI_ACCESS_GENERAL},
      {0x20019, L"Read", SI_ACCESS_GENERAL},        {0x20006, L"Write", SI_ACCESS_GENERAL},
  };
  for (ULONG i = 0; i < count; ++i) {
    EXPECT_EQ(access[i].mask, expected[i].mask) << i;
    EXPECT_STREQ(access[i].pszName, expected[i].name) << i;
    EXPECT_EQ(access[i].dwFlags, expected[i].kind) << i;
    ASSERT_NE(access[i].pguid, nullptr);
    EXPECT_TRUE(IsEqualGUID(*access[i].pguid, GUID_NULL));
  }

  // Inheritance choices carry ACE flags: 0 for none, 2 (CONTAINER_INHERIT_ACE), and 10, which adds
  // INHERIT_ONLY_ACE (8) to it.
  PSI_INHERIT_TYPE inherit = nullptr;
  ASSERT_EQ(dialog->GetInheritTypes(&inherit, &count), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(inherit[0].dwFlags, 0u);
  EXPECT_STREQ(inherit[0].pszName, L"Just this file");
  EXPECT_EQ(inherit[1].dwFlags, 2u);
  EXPECT_STREQ(inherit[1].pszName, L"This and children");
  EXPECT_EQ(inherit[2].dwFlags, 10u);
  EXPECT_STREQ(inherit[2].pszName, L"Only subdirectories");

  struct Mapping {
    ACCESS_MASK in;
    ACCESS_MASK out;
  };
  // Generic bits map onto key rights. A set SYNCHRONIZE bit is dropped and DELETE is kept. For
  // example, GENERIC_READ|SYNCHRONIZE|DELETE gives 0x20019 plus 0x10000, which is 0x30019, and
  // KEY_READ|SYNCHRONIZE gives 0x20019.
  const Mapping mappings[] = {
      {GENERIC_READ, 0x20019}, {GENERIC_WRITE, 0x20006},          {GENERIC_EXECUTE, 0x20019},
      {GENERIC_ALL, 0xF003F},  {KEY_READ | SYNCHRONIZE, 0x20019}, {GENERIC_READ | SYNCHRONIZE | DELETE, 0x30019},
  };
  for (const Mapping& m : mappings) {
    ACCESS_MASK mask = m.in;
    UCHAR flags = 0;
    EXPECT_EQ(dialog->MapGeneric(nullptr, &flags, &mask), S_OK);
    EXPECT_EQ(mask, m.out) << std::hex << m.in;
  }
  // The page callback accepts a null window and returns S_OK.
  EXPECT_EQ(dialog->PropertySheetPageCallback(nullptr, 0, SI_PAGE_PERM), S_OK);
}

TEST(SecurityDialogAdapter, LivesAsLongAsItsReferences) {
  // The flag is static because a local class's destructor cannot reach an automatic variable of
  // the enclosing function. It is reset before use in case the body runs more than once in a
  // process.
  static bool destroyed = false;
  class Probe : public TRegistrySecurityInformationDialog {
   public:
    Probe() : TRegistrySecurityInformationDialog(kHkeyCurrentUser, L"\\Software", true, L"") {}
    ~Probe() override { destroyed = true; }
  };
  destroyed = false;
  Probe* probe = new Probe;  // one reference, ours
  ISecurityInformation* asInterface = nullptr;
  // Each successful QueryInterface adds one reference, so after both calls the count is three.
  ASSERT_EQ(probe->QueryInterface(IID_SecurityInformation, reinterpret_cast<void**>(&asInterface)), S_OK);
  IUnknown* asUnknown = nullptr;
  ASSERT_EQ(probe->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&asUnknown)), S_OK);
  void* other = reinterpret_cast<void*>(1);
  // An unsupported interface returns E_NOINTERFACE and clears the out pointer, which starts
  // non-null so the clearing can be seen.
  EXPECT_EQ(probe->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // Release returns the remaining count. Going 3 to 2 to 1 keeps the object alive, and only the
  // last Release, made through the IUnknown pointer, deletes it.
  EXPECT_EQ(probe->Release(), 2u);
  EXPECT_EQ(asInterface->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(asUnknown->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

class SecurityDialogKeyTest : public testsupport::RegistryTest {};

TEST_F(SecurityDialogKeyTest, ReadsAndWritesTheKeyDescriptor) {
  DialogRef dialog = MakeDialog(kHkeyCurrentUser, L"\\" + UserPath());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(dialog->GetSecurity(DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &descriptor, FALSE), S_OK);
  // The descriptor GetSecurity hands out is owned from here and freed with LocalFree, even if a
  // later assertion fails.
  LocalMemory read(descriptor);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(DaclText(descriptor), KeyDaclText(HKEY_CURRENT_USER, UserPath(), 0));

  // What the editor hands back is written to the key.
  PSECURITY_DESCRIPTOR changed = nullptr;
  // After SetSecurity, finding this descriptor's guests read entry in the key's own DACL shows the
  // new DACL was applied to the key.
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)(A;;KR;;;BG)(A;CI;KA;;;WD)", SDDL_REVISION_1, &changed, nullptr));
  LocalMemory changedOwner(changed);
  ASSERT_EQ(dialog->SetSecurity(DACL_SECURITY_INFORMATION, changed), S_OK);
  const std::string after = KeyDaclText(HKEY_CURRENT_USER, UserPath(), 0);
  EXPECT_NE(after.find("(A;;KR;;;BG)"), std::string::npos) << after;

  // An editor opened for looking only writes nothing, whatever it hands back.
  dialog->FReadOnly = true;
  PSECURITY_DESCRIPTOR other = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)",
                                                                     SDDL_REVISION_1, &other, nullptr));
  LocalMemory otherOwner(other);
  // With FReadOnly set, SetSecurity refuses with E_ACCESSDENIED and the key keeps the DACL from
  // the previous write.
  EXPECT_EQ(dialog->SetSecurity(DACL_SECURITY_INFORMATION, other), E_ACCESSDENIED);
  EXPECT_EQ(KeyDaclText(HKEY_CURRENT_USER, UserPath(), 0), after);

  // A key that does not exist: the editor gets a failure, nothing is thrown.
  DialogRef missing = MakeDialog(kHkeyCurrentUser, L"\\" + UserPath() + L"\\Missing");
  descriptor = nullptr;
  EXPECT_EQ(missing->GetSecurity(DACL_SECURITY_INFORMATION, &descriptor, FALSE), E_FAIL);
  EXPECT_EQ(descriptor, nullptr);
  EXPECT_EQ(missing->SetSecurity(DACL_SECURITY_INFORMATION, changed), E_FAIL);
}

TEST_F(SecurityDialogKeyTest, ReachesTheKeyOfTheRequestedView) {
  HKEY key32 = nullptr;
  // Creating the key explicitly in the 32-bit view lets SetKeyDacl set that view's DACL below.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, MachinePath().c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key32, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(key32);
  // Each view gets a different read entry: users (BU) in the 64-bit view, guests (BG) in the
  // 32-bit one. The entry found therefore tells which view the adapter read.
  SetKeyDacl(HKEY_LOCAL_MACHINE, MachinePath(), L"D:P(A;;KA;;;SY)(A;;KR;;;BU)(A;;KA;;;WD)", KEY_WOW64_64KEY);
  SetKeyDacl(HKEY_LOCAL_MACHINE, MachinePath(), L"D:P(A;;KA;;;SY)(A;;KR;;;BG)(A;;KA;;;WD)", KEY_WOW64_32KEY);

  DialogRef view64 = MakeDialog(kHkeyLocalMachine, L"\\" + MachinePath(), true);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(view64->GetSecurity(DACL_SECURITY_INFORMATION, &descriptor, FALSE), S_OK);
  LocalMemory owner64(descriptor);
  EXPECT_NE(DaclText(descriptor).find("(A;;KR;;;BU)"), std::string::npos) << DaclText(descriptor);

  // Wine does not support the 32-bit view's object type and answers success without a descriptor: that must
  // reach the editor as a failure, never as success.
  DialogRef view32 = MakeDialog(kHkeyLocalMachine, L"\\" + MachinePath(), false);
  descriptor = nullptr;
  const HRESULT result = view32->GetSecurity(DACL_SECURITY_INFORMATION, &descriptor, FALSE);
  LocalMemory owner32(descriptor);
  if (result == S_OK) {
    ASSERT_NE(descriptor, nullptr);
    EXPECT_NE(DaclText(descriptor).find("(A;;KR;;;BG)"), std::string::npos) << DaclText(descriptor);
  } else {
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(descriptor, nullptr);
  }
}

TEST(SecurityPrivileges, EnablesHeldPrivilegesAndReportsMissingOnes) {
  // A privilege name the system does not know reports false.
  EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilegeAtAll"));

  // Held by the system's own services only, never by a user: the adjustment "succeeds" but assigns nothing.
  EXPECT_FALSE(EnablePrivilege("SeCreateTokenPrivilege"));

  // The test process runs as an administrator, which holds the backup privilege.
  EXPECT_TRUE(EnableBackupPrivilege());
  // BackupPrivilegeEnabled confirms that the enabling took effect.
  EXPECT_TRUE(BackupPrivilegeEnabled());
}

// Opens the real editor, editable and for looking only, and cancels it as soon as its window shows: the editor
// reports that it ran, and the key keeps its permissions.
TEST_F(SecurityDialogKeyTest, OpensAndIsCancelledWithoutChangingTheKey) {
  // The DACL is taken once before both runs, so the second run is also compared against the key as
  // it was before either run opened the editor.
  const std::string before = KeyDaclText(HKEY_CURRENT_USER, UserPath(), 0);
  for (const bool readOnly : {false, true}) {
    // A fresh canceller is used for each run and checked to be running before the editor opens,
    // since EditRegistryKeySecurity returns only once the editor's window is closed.
    testsupport::ScopedDialogCanceller canceller;
    ASSERT_TRUE(canceller.Started());
    EXPECT_TRUE(EditRegistryKeySecurity(kHkeyCurrentUser, L"\\" + UserPath(), true, L"", nullptr, readOnly))
        << readOnly;
    // Seen shows the canceller actually found the editor's window, so the true result comes from
    // an editor that was shown.
    EXPECT_TRUE(canceller.Seen());
    EXPECT_EQ(KeyDaclText(HKEY_CURRENT_USER, UserPath(), 0), before);
  }
}

}  // namespace
