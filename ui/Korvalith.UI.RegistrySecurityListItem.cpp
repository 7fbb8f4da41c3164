// Reads a key's security descriptor and turns its DACL into the rows of the permissions list.
#include "ui/Korvalith.UI.RegistrySecurityListItem.h"

#include <windows.h>

#include <map>
#include <memory>

#include "foundation/Velmor.Security.h"
#include "registry/Registry.h"

namespace {

constexpr SECURITY_INFORMATION kOwnerGroupDacl =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// SDDL is ASCII, so widening it byte by byte is exact.
std::wstring Widen(std::string_view text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace

std::vector<TSecurityListRow> SecurityListRows(std::string_view sddl) {
  std::vector<std::string> aces;
  SplitSDDLACL(sddl, aces);
  std::vector<TSecurityListRow> rows;
  rows.reserve(aces.size());
  // One account look-up per SID: inherited and explicit entries often name the same accounts.
  std::map<std::string, std::wstring> accounts;
  for (const std::string& ace : aces) {
    const SDDLACEFields fields = SplitSDDLACE(ace);
    auto account = accounts.find(fields.accountSid);
    if (account == accounts.end()) {
      account = accounts.emplace(fields.accountSid, SecurityDescriptorAccountSIDToString(fields.accountSid, L"")).first;
    }
    rows.push_back({account->second, Widen(ACERightsToString(fields.rights, kSecurityObjectRegistryKey)),
                    Widen(ACETypeToString(fields.aceType)), Widen(ACEFlagsToString(fields.aceFlags)),
                    Widen(fields.objectGuid), Widen(fields.inheritObjectGuid)});
  }
  return rows;
}

std::optional<std::string> ReadKeySecurityText(TRootKey rootKey, std::wstring_view keyPath, TRegistryBitness view) {
  TRegistry registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(view));
  registry.SetRootKey(rootKey);
  if (!registry.OpenKey(IncludeLeadingBackslash(keyPath), false)) return std::nullopt;
  DWORD size = 0;
  ::RegGetKeySecurity(registry.CurrentKey(), kOwnerGroupDacl, nullptr, &size);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> descriptor(size);
  if (::RegGetKeySecurity(registry.CurrentKey(), kOwnerGroupDacl, descriptor.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return vlConvertSecurityDescriptor(descriptor.data(), kOwnerGroupDacl);
}

void FillSecurityList(platform::win::ListView& list, std::string_view sddl) {
  // Account look-ups happen before the list is touched, so an error leaves the old rows in place.
  std::vector<TSecurityListRow> rows = SecurityListRows(sddl);
  {
    platform::win::ListUpdateScope update(list);
    list.Clear();
    for (TSecurityListRow& row : rows) {
      auto item = std::make_unique<TSecurityListItem>(std::move(row.Account));
      item->subItems = {std::move(row.Rights), std::move(row.Type), std::move(row.Flags), std::move(row.ObjectGuid),
                        std::move(row.InheritedObjectGuid)};
      list.Add(std::move(item));
    }
  }
  // A new key's rules are read from their account on, whatever was scrolled to before.
  list.ScrollToFirstColumn();
}

bool LoadKeySecurityList(platform::win::ListView& list, TRootKey rootKey, std::wstring_view keyPath,
                         TRegistryBitness view) {
  const std::optional<std::string> sddl = ReadKeySecurityText(rootKey, keyPath, view);
  if (!sddl) {
    list.Clear();
    return false;
  }
  FillSecurityList(list, *sddl);
  return true;
}
