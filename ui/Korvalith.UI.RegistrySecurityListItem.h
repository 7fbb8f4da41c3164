// The access rules of a registry key as readable rows: one row per entry of the key's DACL, with its account,
// rights, kind, inheritance flags and object GUIDs.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/RegistryHelpers.h"

// One row of the permissions list, in the order of its columns.
struct TSecurityListRow {
  std::wstring Account;              // "Account SID"
  std::wstring Rights;               // "Rights"
  std::wstring Type;                 // "Type"
  std::wstring Flags;                // "Flags"
  std::wstring ObjectGuid;           // "O GUID", as written in the SDDL text
  std::wstring InheritedObjectGuid;  // "IO GUID", as written

  bool operator==(const TSecurityListRow&) const = default;
};

// The column captions of the permissions list, in order.
inline constexpr const wchar_t* kSecurityListColumns[] = {L"Account SID", L"Rights", L"Type",
                                                          L"Flags",       L"O GUID", L"IO GUID"};

// The rows for the ACEs of an SDDL text, in their order (an SDDL text with owner, group and DACL and no SACL
// gives exactly the DACL's entries).
std::vector<TSecurityListRow> SecurityListRows(std::string_view sddl);

// The owner, group and DACL of a key as SDDL text; nothing when the key cannot be opened or its security
// cannot be read. A descriptor that cannot be converted raises SecurityAPIException.
std::optional<std::string> ReadKeySecurityText(TRootKey rootKey, std::wstring_view keyPath, TRegistryBitness view);
