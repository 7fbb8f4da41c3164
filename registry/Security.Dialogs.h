// The system's access-control editor for a registry key: the object that answers the editor's questions
// (object name, rights, inheritance, reading and writing the descriptor), and the token privileges that
// saving hives needs.
#pragma once
#include <windows.h>
#include <accctrl.h>
#include <aclui.h>

#include <optional>
#include <string>

#include "registry/RegistryHelpers.h"

// A key seen through the 64-bit view; the MinGW headers stop at the 32-bit one.
inline constexpr SE_OBJECT_TYPE kSeRegistryWow64_64Key = static_cast<SE_OBJECT_TYPE>(13);

extern const IID IID_SecurityInformation;

// An ISecurityInformation object that lives as long as references to it exist: it is created with one
// reference, which the creator hands over or releases.
class TCustomSecurityInformationDialog : public ISecurityInformation {
 public:
  TCustomSecurityInformationDialog(const TCustomSecurityInformationDialog&) = delete;
  TCustomSecurityInformationDialog& operator=(const TCustomSecurityInformationDialog&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Shows the editor; true when it reports success.
  virtual bool Execute(HWND parent) = 0;

  bool FReadOnly = false;   // the editor only shows the permissions, and nothing it hands back is written
  std::wstring FPageTitle;  // the title of the editor's page; empty unless set

 protected:
  TCustomSecurityInformationDialog() = default;
  virtual ~TCustomSecurityInformationDialog() = default;

 private:
  volatile LONG refCount_ = 1;
};

// Answers the editor for one registry key, addressed the way the named-security functions take it.
class TRegistrySecurityInformationDialog : public TCustomSecurityInformationDialog {
 public:
  // The new object holds one reference for the caller.
  static TRegistrySecurityInformationDialog* Create(TRootKey rootKey, const std::wstring& keyPath, bool use64BitView,
                                                    const std::wstring& computerName);

  bool Execute(HWND parent) override;

  // "CURRENT_USER\Software\Demo", "\\SERVER1\MACHINE\SYSTEM", ...
  std::wstring GetObjectName() const;
  SE_OBJECT_TYPE GetObjectType() const;

  STDMETHODIMP GetObjectInformation(PSI_OBJECT_INFO objectInfo) override;
  STDMETHODIMP GetSecurity(SECURITY_INFORMATION requestedInformation, PSECURITY_DESCRIPTOR* securityDescriptor,
                           BOOL isDefault) override;
  STDMETHODIMP SetSecurity(SECURITY_INFORMATION securityInformation,
                           PSECURITY_DESCRIPTOR securityDescriptor) override;
  STDMETHODIMP GetAccessRights(const GUID* objectType, DWORD flags, PSI_ACCESS* access, ULONG* accessCount,
                               ULONG* defaultAccess) override;
  STDMETHODIMP MapGeneric(const GUID* objectType, UCHAR* aceFlags, ACCESS_MASK* mask) override;
  STDMETHODIMP GetInheritTypes(PSI_INHERIT_TYPE* inheritTypes, ULONG* inheritTypeCount) override;
  STDMETHODIMP PropertySheetPageCallback(HWND hwnd, UINT msg, SI_PAGE_TYPE page) override;

  const TRootKey FRootKey;
  const std::wstring FKeyPath;
  const bool FUse64BitView;
  const std::wstring FComputerName;

 protected:
  TRegistrySecurityInformationDialog(TRootKey rootKey, const std::wstring& keyPath, bool use64BitView,
                                     const std::wstring& computerName);

 private:
  std::wstring objectName_;  // handed to the editor, so it must outlive every call
};

// The object type that reaches a key through the requested view. A 32-bit process asks the system whether it
// runs under WOW64 (wow64 is empty when that question fails); a 64-bit process never asks.
SE_OBJECT_TYPE RegistrySecurityObjectType(bool use64BitView, bool is64BitProcess, std::optional<bool> wow64);

// Shows the editor for a key over parent, or over the application's main window when none is given; the
// editor's result. Read-only, it only shows the permissions and changes nothing.
bool EditRegistryKeySecurity(TRootKey rootKey, const std::wstring& keyPath, bool use64BitView,
                             const std::wstring& computerName, HWND parent = nullptr, bool readOnly = false);

// Enables a privilege in the process token; false when the token, the name or the privilege itself cannot
// be had (a token that does not hold the privilege gives false).
bool EnablePrivilege(const std::string& privilegeName);
// "SeBackupPrivilege"; the result is also kept for BackupPrivilegeEnabled.
bool EnableBackupPrivilege();
bool BackupPrivilegeEnabled();
