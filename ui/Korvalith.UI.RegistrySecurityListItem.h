// The access rules of a registry key as readable rows: one row per entry of the key's DACL, with its account,
// rights, kind, inheritance flags and object GUIDs.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/ListView.h"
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

// A row of the permissions list; adds nothing to the list's own rows.
class TSecurityListItem : public platform::win::ListItem {
 public:
  using platform::win::ListItem::ListItem;
};

// Refills the list with the rows of the SDDL text, inside one update of the list.
void FillSecurityList(platform::win::ListView& list, std::string_view sddl);

// Reads the key's security in the given (resolved) view and refills the list; false when the key or its
// security cannot be read, and then the list is emptied, so it never shows another key's rules. A descriptor
// that cannot be converted raises SecurityAPIException.
bool LoadKeySecurityList(platform::win::ListView& list, TRootKey rootKey, std::wstring_view keyPath,
                         TRegistryBitness view);
