// The access-control editor's view of a registry key, and privilege adjustment for the process token.
#include "registry/Security.Dialogs.h"

#include <aclapi.h>

#include <exception>
#include <iterator>
#include <memory>

#include "platform/Utf8.h"
#include "platform/FileIO.h"
#include "platform/win/Application.h"
#include "registry/RegistryHelpers.h"

// The import libraries give ISecurityInformation's IID only as an import of aclui.dll, which not every
// system exports.
const IID IID_SecurityInformation = {0x965fc360, 0x16ff, 0x11d0, {0x91, 0xcb, 0x00, 0xaa, 0x00, 0xbb, 0xb7, 0x23}};

namespace {

// The rights the editor offers. "Read" and "Write" grant what their names say (KEY_READ, KEY_WRITE), not
// just the right to read the descriptor.
SI_ACCESS kRegistryAccessRights[] = {
    {&GUID_NULL, KEY_QUERY_VALUE, L"Query value", SI_ACCESS_SPECIFIC},
    {&GUID_NULL, KEY_SET_VALUE, L"Set value", SI_ACCESS_SPECIFIC},
    {&GUID_NULL, KEY_CREATE_SUB_KEY, L"Create sub key", SI_ACCESS_SPECIFIC},
    {&GUID_NULL, KEY_ENUMERATE_SUB_KEYS, L"Enumerate sub keys", SI_ACCESS_SPECIFIC},
    {&GUID_NULL, KEY_NOTIFY, L"Notify", SI_ACCESS_SPECIFIC},
    {&GUID_NULL, KEY_CREATE_LINK, L"Create link", SI_ACCESS_SPECIFIC},
    {&GUID_NULL, KEY_ALL_ACCESS, L"All access", SI_ACCESS_GENERAL},
    {&GUID_NULL, KEY_READ, L"Execute", SI_ACCESS_GENERAL},
    {&GUID_NULL, KEY_READ, L"Read data", SI_ACCESS_GENERAL},
    {&GUID_NULL, KEY_WRITE, L"Write data", SI_ACCESS_GENERAL},
    {&GUID_NULL, KEY_READ, L"Read", SI_ACCESS_GENERAL},
    {&GUID_NULL, KEY_WRITE, L"Write", SI_ACCESS_GENERAL},
};
// Position in kRegistryAccessRights of the right GetAccessRights reports as the default. It must
// stay below the table's twelve rows.
constexpr ULONG kDefaultAccessIndex = 1;

// GetInheritTypes hands this table to the editor. Each row's flags go into the flags of an entry
// the user chooses that row for.
SI_INHERIT_TYPE kRegistryInheritTypes[] = {
    {&GUID_NULL, 0, L"Just this file"},
    {&GUID_NULL, CONTAINER_INHERIT_ACE, L"This and children"},
    {&GUID_NULL, CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE, L"Only subdirectories"},
};

// Fields in the order read, write, execute, all, so GENERIC_EXECUTE maps to KEY_READ, the same as
// the "Execute" row above.
GENERIC_MAPPING kRegistryGenericMapping = {KEY_READ, KEY_WRITE, KEY_READ, KEY_ALL_ACCESS};

// HKEY_CURRENT_CONFIG has no name of its own in the named-security functions: it stands for this key.
constexpr wchar_t kCurrentConfigPath[] = L"MACHINE\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current";

// Holds the outcome of the last EnableBackupPrivilege call, not the token's current state; it
// stays false until the first call.
bool gBackupPrivilegeEnabled = false;

// Goes to the debugger output only; the user sees none of these lines.
void Trace(const std::wstring& line) { ::OutputDebugStringW(line.c_str()); }

// Deleter for a unique_ptr<void>, so the token handle is closed on every return from
// EnablePrivilege.
struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

// No exception may leave a method the editor calls.
template <typename Body>
HRESULT Guarded(const wchar_t* method, Body body) noexcept {
  // bad_alloc derives from std::exception, so it must be caught first; otherwise it would be
  // traced and returned as E_FAIL instead of E_OUTOFMEMORY.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    Trace(std::wstring(L"[!] ") + method + L": " + platform::Utf8ToWide(e.what()));
    return E_FAIL;
  }
}

// Only ERROR_SUCCESS gives S_OK. Any other code is traced with the object name and its system
// text, and the editor receives plain E_FAIL.
HRESULT NamedSecurityResult(const wchar_t* function, const std::wstring& objectName, DWORD error) {
  if (error == ERROR_SUCCESS) return S_OK;
  Trace(std::wstring(L"[-] ") + function + L" " + objectName + L": " + platform::SystemErrorText(error));
  return E_FAIL;
}

}  // namespace

// IUnknown and ISecurityInformation both get the same ISecurityInformation pointer, and each
// successful answer adds a reference the caller must release.
STDMETHODIMP TCustomSecurityInformationDialog::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_SecurityInformation)) {
    *object = static_cast<ISecurityInformation*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TCustomSecurityInformationDialog::AddRef() { return ::InterlockedIncrement(&refCount_); }

// The decremented count is kept in a local variable, so nothing touches a member after delete
// this.
STDMETHODIMP_(ULONG) TCustomSecurityInformationDialog::Release() {
  const LONG count = ::InterlockedDecrement(&refCount_);
  if (count == 0) delete this;
  return count;
}

// The object name is built once here. GetObjectInformation hands the editor a pointer into
// objectName_, which stays valid as long as this object lives.
TRegistrySecurityInformationDialog::TRegistrySecurityInformationDialog(TRootKey rootKey, const std::wstring& keyPath,
                                                                       bool use64BitView,
                                                                       const std::wstring& computerName)
    : FRootKey(rootKey), FKeyPath(keyPath), FUse64BitView(use64BitView), FComputerName(computerName) {
  objectName_ = GetObjectName();
}

// The object deletes itself in Release, so it must come from new, never from the stack.
TRegistrySecurityInformationDialog* TRegistrySecurityInformationDialog::Create(TRootKey rootKey,
                                                                               const std::wstring& keyPath,
                                                                               bool use64BitView,
                                                                               const std::wstring& computerName) {
  return new TRegistrySecurityInformationDialog(rootKey, keyPath, use64BitView, computerName);
}

// Returns only after the editor closes. The result says whether EditSecurity succeeded, not
// whether anything was changed.
bool TRegistrySecurityInformationDialog::Execute(HWND parent) { return ::EditSecurity(parent, this) != FALSE; }

// kHkeyCurrentUser with "Software\Demo" gives "CURRENT_USER\Software\Demo", and with computer
// "SERVER" gives "\\SERVER\CURRENT_USER\Software\Demo". Roots without a case below keep only the
// path "\Software\Demo".
std::wstring TRegistrySecurityInformationDialog::GetObjectName() const {
  std::wstring name = IncludeLeadingBackslash(FKeyPath);
  switch (FRootKey) {
    case kHkeyClassesRoot: name.insert(0, L"CLASSES_ROOT"); break;
    case kHkeyCurrentUser: name.insert(0, L"CURRENT_USER"); break;
    case kHkeyLocalMachine: name.insert(0, L"MACHINE"); break;
    case kHkeyUsers: name.insert(0, L"USERS"); break;
    case kHkeyCurrentConfig: name.insert(0, kCurrentConfigPath); break;
    default: break;
  }
  if (!FComputerName.empty()) name = L"\\\\" + FComputerName + L"\\" + name;
  return name;
}

// In a 64-bit process, or a 32-bit one on a 32-bit system, the 64-bit view is SE_REGISTRY_KEY and
// the other view is SE_REGISTRY_WOW64_32KEY. Otherwise SE_REGISTRY_KEY is the process's own 32-bit
// view, and the 64-bit view gets kSeRegistryWow64_64Key.
SE_OBJECT_TYPE RegistrySecurityObjectType(bool use64BitView, bool is64BitProcess, std::optional<bool> wow64) {
  if (is64BitProcess) return use64BitView ? SE_REGISTRY_KEY : SE_REGISTRY_WOW64_32KEY;
  // A 32-bit process on a 32-bit system has only one view, its own; under WOW64 (or when the question
  // failed) the 64-bit view must be named.
  if (wow64.has_value() && !*wow64) return use64BitView ? SE_REGISTRY_KEY : SE_REGISTRY_WOW64_32KEY;
  return use64BitView ? kSeRegistryWow64_64Key : SE_REGISTRY_KEY;
}

SE_OBJECT_TYPE TRegistrySecurityInformationDialog::GetObjectType() const {
#ifdef _WIN64
  return RegistrySecurityObjectType(FUse64BitView, true, std::nullopt);
#else
  // Asked on every call. If the query fails, answer stays empty, which RegistrySecurityObjectType
  // treats like WOW64.
  BOOL wow64 = FALSE;
  std::optional<bool> answer;
  if (::IsWow64Process(::GetCurrentProcess(), &wow64)) answer = wow64 != FALSE;
  return RegistrySecurityObjectType(FUse64BitView, false, answer);
#endif
}

// The pointers handed out refer to members and stay valid while this object lives. The server goes
// inside the object name, so pszServerName stays null; FReadOnly must be set before Execute for
// SI_READONLY to show.
STDMETHODIMP TRegistrySecurityInformationDialog::GetObjectInformation(PSI_OBJECT_INFO objectInfo) {
  if (!objectInfo) return E_POINTER;
  *objectInfo = SI_OBJECT_INFO{};
  objectInfo->dwFlags = SI_CONTAINER | SI_ADVANCED | SI_PAGE_TITLE;
  if (FReadOnly) objectInfo->dwFlags |= SI_READONLY;
  objectInfo->hInstance = ::GetModuleHandleW(nullptr);
  objectInfo->pszServerName = nullptr;
  objectInfo->pszObjectName = objectName_.data();
  objectInfo->pszPageTitle = FPageTitle.data();
  return S_OK;
}

STDMETHODIMP TRegistrySecurityInformationDialog::GetSecurity(SECURITY_INFORMATION requestedInformation,
                                                             PSECURITY_DESCRIPTOR* securityDescriptor,
                                                             BOOL /*isDefault*/) {
  if (!securityDescriptor) return E_POINTER;
  *securityDescriptor = nullptr;
  // GetNamedSecurityInfoW allocates the descriptor and hands it to the editor, which frees it; the
  // isDefault request is not honoured.
  return Guarded(L"GetSecurity", [&] {
    DWORD error = ::GetNamedSecurityInfoW(objectName_.c_str(), GetObjectType(), requestedInformation, nullptr, nullptr,
                                          nullptr, nullptr, securityDescriptor);
    // Some systems answer success for object types they do not support, and give no descriptor.
    if (error == ERROR_SUCCESS && !*securityDescriptor) error = ERROR_NOT_SUPPORTED;
    return NamedSecurityResult(L"GetNamedSecurityInfoW", objectName_, error);
  });
}

STDMETHODIMP TRegistrySecurityInformationDialog::SetSecurity(SECURITY_INFORMATION securityInformation,
                                                             PSECURITY_DESCRIPTOR securityDescriptor) {
  if (!securityDescriptor) return E_POINTER;
  // An editor opened for looking only never writes, whatever it hands back.
  if (FReadOnly) return E_ACCESSDENIED;
  // All four parts are pulled out of the descriptor. SetNamedSecurityInfoW uses only the ones
  // securityInformation names, so the others may stay null.
  return Guarded(L"SetSecurity", [&] {
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL dacl = nullptr;
    PACL sacl = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    ::GetSecurityDescriptorOwner(securityDescriptor, &owner, &defaulted);
    ::GetSecurityDescriptorGroup(securityDescriptor, &group, &defaulted);
    ::GetSecurityDescriptorDacl(securityDescriptor, &present, &dacl, &defaulted);
    ::GetSecurityDescriptorSacl(securityDescriptor, &present, &sacl, &defaulted);
    std::wstring name = objectName_;  // the function takes a writable name
    const DWORD error =
        ::SetNamedSecurityInfoW(name.data(), GetObjectType(), securityInformation, owner, group, dacl, sacl);
    return NamedSecurityResult(L"SetNamedSecurityInfoW", objectName_, error);
  });
}

STDMETHODIMP TRegistrySecurityInformationDialog::GetAccessRights(const GUID* /*objectType*/, DWORD /*flags*/,
                                                                 PSI_ACCESS* access, ULONG* accessCount,
                                                                 ULONG* defaultAccess) {
  // The tables are static, so the pointers stay valid for the editor and are never freed.
  if (!access || !accessCount || !defaultAccess) return E_POINTER;
  *access = kRegistryAccessRights;
  *accessCount = static_cast<ULONG>(std::size(kRegistryAccessRights));
  *defaultAccess = kDefaultAccessIndex;
  return S_OK;
}

STDMETHODIMP TRegistrySecurityInformationDialog::MapGeneric(const GUID* /*objectType*/, UCHAR* /*aceFlags*/,
                                                            ACCESS_MASK* mask) {
  // MapGenericMask turns generic bits into key rights through kRegistryGenericMapping; for
  // example, GENERIC_WRITE becomes KEY_WRITE.
  if (!mask) return E_POINTER;
  ::MapGenericMask(mask, &kRegistryGenericMapping);
  *mask &= ~SYNCHRONIZE;
  return S_OK;
}

STDMETHODIMP TRegistrySecurityInformationDialog::GetInheritTypes(PSI_INHERIT_TYPE* inheritTypes,
                                                                 ULONG* inheritTypeCount) {
  if (!inheritTypes || !inheritTypeCount) return E_POINTER;
  *inheritTypes = kRegistryInheritTypes;
  *inheritTypeCount = static_cast<ULONG>(std::size(kRegistryInheritTypes));
  return S_OK;
}

// Page creation and release need nothing from this object.
STDMETHODIMP TRegistrySecurityInformationDialog::PropertySheetPageCallback(HWND /*hwnd*/, UINT /*msg*/,
                                                                           SI_PAGE_TYPE /*page*/) {
  return S_OK;
}

// FReadOnly is set before Execute because the editor reads it through GetObjectInformation once it
// opens. A null parent falls back to the main form.
bool EditRegistryKeySecurity(TRootKey rootKey, const std::wstring& keyPath, bool use64BitView,
                             const std::wstring& computerName, HWND parent, bool readOnly) {
  TRegistrySecurityInformationDialog* dialog =
      TRegistrySecurityInformationDialog::Create(rootKey, keyPath, use64BitView, computerName);
  dialog->FReadOnly = readOnly;
  if (!parent) parent = platform::win::Application::Instance().MainFormHandle();
  const bool result = dialog->Execute(parent);
  dialog->Release();  // the editor has released its own references by now
  return result;
}

// False if the token cannot be opened, the name is unknown, the adjustment fails, or the token
// lacks the privilege. On success the privilege stays enabled for the process.
bool EnablePrivilege(const std::string& privilegeName) {
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &rawToken)) return false;
  const std::unique_ptr<void, HandleCloser> token(rawToken);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueA(nullptr, privilegeName.c_str(), &privileges.Privileges[0].Luid)) return false;
  TOKEN_PRIVILEGES previous{};
  DWORD previousSize = sizeof(previous);
  if (!::AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof(privileges), &previous, &previousSize)) {
    return false;
  }
  // The call succeeds even when the token does not hold the privilege; only this error tells.
  return ::GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

// Stores the outcome so later code can ask BackupPrivilegeEnabled without opening the token; a
// failed call resets the flag to false.
bool EnableBackupPrivilege() {
  gBackupPrivilegeEnabled = EnablePrivilege("SeBackupPrivilege");
  return gBackupPrivilegeEnabled;
}

bool BackupPrivilegeEnabled() { return gBackupPrivilegeEnabled; }
