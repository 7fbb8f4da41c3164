// Security descriptors as SDDL text and the SDDL codes, masks and SIDs as readable names.
#include "foundation/Velmor.Security.h"

#include <sddl.h>

#include <cstdio>
#include <memory>
#include <span>

#include "foundation/TextConversions.h"
#include "foundation/TextSplitting.h"
#include "platform/Utf8.h"
#include "foundation/Velmor.Debug.h"
#include "platform/FileIO.h"

namespace {

// Pairs an SDDL code with the name shown for it; lookups match the code exactly, case included.
struct CodeName {
  std::string_view code;
  std::string_view name;
};

// Some names end in a space: that is how they have always been shown.
constexpr CodeName kAceTypes[] = {
    {"A", "ACCESS_ALLOWED_ACE_TYPE"},          {"D", "ACCESS_DENIED_ACE_TYPE "},
    {"OA", "ACCESS_ALLOWED_OBJECT_ACE_TYPE "}, {"OD", "ACCESS_DENIED_OBJECT_ACE_TYPE "},
    {"AU", "SYSTEM_AUDIT_ACE_TYPE "},          {"AL", "SYSTEM_ALARM_ACE_TYPE "},
    {"OU", "SYSTEM_AUDIT_OBJECT_ACE_TYPE "},   {"OL", "SYSTEM_ALARM_OBJECT_ACE_TYPE "},
};

// Flag codes; CodesToNames reads a field such as "OICI" two letters at a time against this table.
constexpr CodeName kAceFlags[] = {
    {"CI", "CONTAINER_INHERIT_ACE"},      {"OI", "OBJECT_INHERIT_ACE"},     {"NP", "NO_PROPAGATE_INHERIT_ACE"},
    {"IO", "INHERIT_ONLY_ACE"},           {"ID", "INHERITED_ACE"},          {"SA", "SUCCESSFUL_ACCESS_ACE_FLAG"},
    {"FA", "FAILED_ACCESS_ACE_FLAG"},
};

// Letter rights of an ACE, used when the rights field is not a "0x" mask.
constexpr CodeName kAceRights[] = {
    {"GA", "GENERIC_ALL"},
    {"GR", "GENERIC_READ"},
    {"GW", "GENERIC_WRITE"},
    {"GX", "GENERIC_EXECUTE"},
    {"RC", "READ_CONTROL"},
    {"SD", "DELETE"},
    {"WD", "WRITE_DAC"},
    {"WO", "WRITE_OWNER"},
    {"RP", "ADS_RIGHT_DS_READ_PROP"},
    {"WP", "ADS_RIGHT_DS_WRITE_PROP"},
    {"CC", "ADS_RIGHT_DS_CREATE_CHILD"},
    {"DC", "ADS_RIGHT_DS_DELETE_CHILD"},
    {"LC", "ADS_RIGHT_DS_LIST"},
    {"SW", "ADS_RIGHT_DS_SELF"},
    {"LO", "ADS_RIGHT_DS_LIST_OBJECT"},
    {"DT", "ADS_RIGHT_DS_DELETE_TREE"},
    {"CR", "ADS_RIGHT_DS_CONTROL_ACCESS"},
    {"FA", "FILE_ALL_ACCESS"},
    {"FR", "FILE_GENERIC_READ"},
    {"FW", "FILE_GENERIC_WRITE"},
    {"FX", "FILE_GENERIC_EXECUTE"},
    {"KA", "KEY_ALL_ACCESS"},
    {"KR", "KEY_READ"},
    {"KW", "KEY_WRITE"},
    {"KX", "KEY_EXECUTE"},
};

// Two-letter SID aliases with their descriptions; WellKnownSIDToString searches them in order and
// stops at the first match.
constexpr CodeName kSidAliases[] = {
    {"AO", "Account operators"},
    {"RU", "Alias to allow previous Windows 2000"},
    {"AN", "Anonymous logon"},
    {"AU", "Authenticated users"},
    {"BA", "Built-in administrators"},
    {"BG", "Built-in guests"},
    {"BO", "Backup operators"},
    {"BU", "Built-in users"},
    {"CA", "Certificate publishers"},
    {"CG", "Creator group"},
    {"CO", "Creator owner"},
    {"DA", "Domain administrators"},
    {"DC", "Domain computers"},
    {"DD", "Domain controllers"},
    {"DG", "Domain guests"},
    {"DU", "Domain users"},
    {"EA", "Enterprise administrators"},
    {"ED", "Enterprise domain controllers"},
    {"WD", "Everyone"},
    {"PA", "Group Policy administrators"},
    {"IU", "Interactively logged-on user"},
    {"LA", "Local administrator"},
    {"LG", "Local guest"},
    {"LS", "Local service account"},
    {"SY", "Local system"},
    {"NU", "Network logon user"},
    {"NO", "Network configuration operators"},
    {"NS", "Network service account"},
    {"PO", "Printer operators"},
    {"PS", "Principal self"},
    {"PU", "Power users"},
    {"RS", "RAS servers group"},
    {"RD", "Terminal server users"},
    {"RE", "Replicator"},
    {"RC", "Restricted code"},
    {"SA", "Schema administrators"},
    {"SO", "Server operators"},
    {"SU", "Service logon user"},
};

// A mask bit or bit set with its name; AccessMaskToString clears the bits of each entry it names.
struct MaskName {
  DWORD bits;
  std::string_view name;
};

// The standard rights at the bit positions Windows gives them. Their five single bits come before
// STD_RIGHTS_ALL, so that combined name never shows.
constexpr MaskName kStandardRights[] = {
    {ACCESS_SYSTEM_SECURITY, "SYSTEM_ACCESS"}, {DELETE, "DELETE"},
    {READ_CONTROL, "READ_CONTROL"},           {WRITE_DAC, "CHANGE_ACCESS"},
    {WRITE_OWNER, "CHANGE_OWNER"},            {SYNCHRONIZE, "SYNCHRONIZE"},
    {STANDARD_RIGHTS_ALL, "STD_RIGHTS_ALL"},
};

// These object-specific rights sit in the low bits of a mask; SpecificRights picks one of these
// tables by object type.
constexpr MaskName kDirectoryServiceRights[] = {
    {0, "DS_OPEN"},          {1, "DS_CREATE_CHILD"},     {2, "DS_DELETE_CHILD"},
    {4, "DS_LIST"},          {8, "DS_SELF"},             {16, "DS_READ_PROP"},
    {32, "DS_WRITE_PROP"},   {64, "DS_DELETE_TREE"},     {128, "DS_LIST_OBJECT"},
    {256, "DS_CONTROL_ACCESS"},
};
constexpr MaskName kFileRights[] = {
    {1, "FILE_READ"},        {2, "FILE_WRITE"},         {4, "FILE_APPEND"},
    {8, "FILE_READ_PROP"},   {16, "FILE_WRITE_PROP"},   {32, "FILE_EXECUTE"},
    {128, "FILE_READ_ATTRIB"}, {256, "FILE_WRITE_ATTRIB"}, {512, "FILE_CREATE_PIPE"},
};
// A table's order is the order its names are output: here DIR_DELETE_CHILD (64) comes before
// DIR_TRAVERSE (32).
constexpr MaskName kDirectoryRights[] = {
    {1, "DIR_LIST"}, {2, "DIR_CREATE_OBJECT"}, {4, "DIR_CREATE_CHILD"}, {64, "DIR_DELETE_CHILD"}, {32, "DIR_TRAVERSE"},
};
constexpr MaskName kKernelRights[] = {
    {1, "KERNEL_TERMINATE"},      {2, "KERNEL_THREAD"},         {4, "KERNEL_VM"},
    {8, "KERNEL_VM_READ"},        {16, "KERNEL_VM_WRITE"},      {32, "KERNEL_DUP_HANDLE"},
    {64, "KERNEL_PROCESS"},       {128, "KERNEL_SET_INFO"},     {256, "KERNEL_GET_INFO"},
    {512, "KERNEL_CONTROL"},      {1024, "KERNEL_ALERT"},       {2048, "KERNEL_GET_CONTEXT"},
    {4096, "KERNEL_SET_CONTEXT"}, {8192, "KERNEL_TOKEN"},       {16384, "KERNEL_IMPERSONATE"},
    {32768, "KERNEL_DIMPERSONATE"},
};
constexpr MaskName kPrinterRights[] = {
    {1, "PRINT_SADMIN"}, {2, "PRINT_SLIST"}, {4, "PRINT_PADMIN"}, {8, "PRINT_PUSE"}, {16, "PRINT_JADMIN"},
};
constexpr MaskName kServiceRights[] = {
    {1, "SVC_GET_INFO"}, {2, "SVC_SET_INFO"}, {4, "SVC_STATUS"},      {8, "SVC_LIST"},     {16, "SVC_START"},
    {32, "SVC_STOP"},    {64, "SVC_PAUSE"},   {128, "SVC_INTERROGATE"}, {256, "SVC_UCONTROL"},
};
constexpr MaskName kRegistryKeyRights[] = {
    {1, "REG_QUERY"}, {2, "REG_SET"}, {4, "REG_CREATE_CHILD"}, {8, "REG_LIST"}, {16, "REG_NOTIFY"}, {32, "REG_LINK"},
};
constexpr MaskName kWindowRights[] = {
    {1, "WIN_CLIPBRD"},        {2, "WIN_GLOBAL_ATOMS"},    {4, "WIN_CREATE"},
    {8, "WIN_LIST_DESK"},      {16, "WIN_LIST"},           {32, "WIN_READ_ATTRIBS"},
    {64, "WIN_WRITE_ATTRIBS"}, {128, "WIN_SCREEN"},        {256, "WIN_EXIT"},
};

// An object type outside 1..8 gets an empty table, so only the standard rights are named and every
// low bit falls into the trailing hex item.
std::span<const MaskName> SpecificRights(int objectType) {
  switch (objectType) {
    case kSecurityObjectDirectoryService: return kDirectoryServiceRights;
    case kSecurityObjectFile: return kFileRights;
    case kSecurityObjectDirectory: return kDirectoryRights;
    case kSecurityObjectKernel: return kKernelRights;
    case kSecurityObjectPrinter: return kPrinterRights;
    case kSecurityObjectService: return kServiceRights;
    case kSecurityObjectRegistryKey: return kRegistryKeyRights;
    case kSecurityObjectWindow: return kWindowRights;
    default: return {};
  }
}

// The first entry with an equal code wins; no match yields the unknown form, e.g. "XY" gives
// "?Unknown:XY?".
std::string CodeToName(std::span<const CodeName> table, std::string_view code) {
  for (const CodeName& entry : table) {
    if (entry.code == code) return std::string(entry.name);
  }
  return "?Unknown:" + std::string(code) + "?";
}

// Two-letter codes one after the other ("OICI"); a single last character is no code and is ignored.
std::string CodesToNames(std::span<const CodeName> table, std::string_view codes) {
  std::string names;
  // Steps by two while a full pair remains: "OICI" gives
  // "OBJECT_INHERIT_ACE,CONTAINER_INHERIT_ACE", with commas only between names, unlike
  // AccessMaskToString.
  for (size_t i = 0; i + 2 <= codes.size(); i += 2) {
    if (!names.empty()) names += ',';
    names += CodeToName(table, codes.substr(i, 2));
  }
  return names;
}

// Only a lowercase x counts, so "0X1F" is treated as letter codes, not as a mask.
bool StartsWithHexPrefix(std::string_view text) { return text.size() >= 2 && text[0] == '0' && text[1] == 'x'; }

// SDDL is ASCII, so widening it byte by byte is exact.
std::wstring AsciiToWide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// Lets a unique_ptr hand the SID that ConvertStringSidToSidW allocates back to LocalFree on every
// exit from the lookup.
struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

}  // namespace

// The message joins routine, API, text, the numeric code and the system's text for that code,
// converted from wide text to UTF-8.
SecurityAPIException::SecurityAPIException(const std::string& routineName, const std::string& apiName,
                                           const std::string& text, DWORD errorCode)
    : std::runtime_error("[" + routineName + ":" + apiName + "] " + text + " (" +
                         std::to_string(static_cast<int>(errorCode)) + ": " +
                         platform::WideToUtf8(platform::SystemErrorText(errorCode)) + ")"),
      errorCode_(errorCode) {}

std::string vlConvertSecurityDescriptor(PSECURITY_DESCRIPTOR securityDescriptor, SECURITY_INFORMATION information) {
  constexpr char kRoutine[] = "vlConvertSecurityDescriptor";
  LPSTR buffer = nullptr;
  // The system allocates buffer; the length output is not wanted, so nullptr is passed for it.
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorA(securityDescriptor, SDDL_REVISION_1, information,
                                                              &buffer, nullptr)) {
    throw SecurityAPIException(kRoutine, "ConvertSecurityDescriptorToStringSecurityDescriptorA", "failed",
                               ::GetLastError());
  }
  // The text is copied first because the buffer is freed right after.
  std::string text(buffer);
  // LocalFree returns NULL when it succeeds, so a non-null result is the failure case.
  if (::LocalFree(buffer) != nullptr) {
    throw SecurityAPIException(kRoutine, "LocalFree", "failed", ::GetLastError());
  }
  return text;
}

SDDLACLHeader SplitSDDLACL(std::string_view sddl, std::vector<std::string>& aces) {
  SDDLACLHeader header;
  // Everything before the first '(' is the header; without any '(' the header is empty and the
  // whole text is scanned for ')'.
  const size_t open = sddl.find('(');
  const std::string_view prefix = open == std::string_view::npos ? std::string_view{} : sddl.substr(0, open);
  const size_t colon = prefix.find(':');
  if (colon != std::string_view::npos) {
    header.aclType = prefix.substr(0, colon);
    header.aclFlags = prefix.substr(colon + 1);
  } else {
    header.aclType = prefix;
  }
  std::string_view rest = sddl.substr(prefix.size());
  // Each ACE ends at the next ')'; text after the last one is dropped, and aces is appended to,
  // not cleared. Example: "D:PAI(A;;FA;;;BA)(A;;FR;;;WD)" gives type "D", flags "PAI" and two ACE
  // texts.
  for (size_t close = rest.find(')'); close != std::string_view::npos; close = rest.find(')')) {
    aces.emplace_back(rest.substr(0, close + 1));
    rest.remove_prefix(close + 1);
  }
  return header;
}

SDDLACEFields SplitSDDLACE(std::string_view ace) {
  SDDLACEFields fields;
  // Needs at least one character between the parentheses; "()" or text without them leaves all
  // fields empty.
  if (ace.size() <= 2 || ace.front() != '(' || ace.back() != ')') return fields;
  std::vector<std::string> parts;
  SplitTextAtChar(ace.substr(1, ace.size() - 2), ';', &parts);
  // Parts fill the fields in SDDL order: "(A;OICI;KA;;;BA)" gives type A, flags OICI, rights KA,
  // two empty GUIDs and SID BA; missing parts leave fields empty and parts beyond six are ignored.
  std::string* targets[] = {&fields.aceType,    &fields.aceFlags,          &fields.rights,
                            &fields.objectGuid, &fields.inheritObjectGuid, &fields.accountSid};
  for (size_t i = 0; i < parts.size() && i < std::size(targets); ++i) *targets[i] = std::move(parts[i]);
  return fields;
}

std::string ACETypeToString(std::string_view code) { return CodeToName(kAceTypes, code); }
std::string ACEFlagToString(std::string_view code) { return CodeToName(kAceFlags, code); }
std::string ACERightToString(std::string_view code) { return CodeToName(kAceRights, code); }

std::string ACEFlagsToString(std::string_view flags) { return CodesToNames(kAceFlags, flags); }

std::string ACERightsToString(std::string_view rights, int objectType) {
  // A "0x" rights field is a numeric mask named bit by bit; otherwise it is a run of two-letter
  // codes.
  if (StartsWithHexPrefix(rights)) return AccessMaskToString(rights, objectType);
  return CodesToNames(kAceRights, rights);
}

std::string AccessMaskToString(std::string_view mask, int objectType) {
  if (!StartsWithHexPrefix(mask)) return std::string(mask);
  DWORD remaining = HexToDWord(mask);
  std::string names;
  // Names an entry when any of its bits remain, even only some of them, then clears all of its
  // bits.
  auto take = [&](std::span<const MaskName> table) {
    for (const MaskName& entry : table) {
      if ((remaining & entry.bits) == 0) continue;
      names.append(entry.name);
      names += ',';
      remaining &= ~entry.bits;
    }
  };
  // Standard rights first, then the type's own. Example: "0x00120019" for a registry key (7) gives
  // "READ_CONTROL,SYNCHRONIZE,REG_QUERY,REG_LIST,REG_NOTIFY," with nothing left over.
  take(kStandardRights);
  take(SpecificRights(objectType));
  if (remaining != 0) {
    char rest[16];
    // At most 11 characters plus the NUL, so 16 bytes hold any 32-bit rest; a registry-key mask of
    // 0x1000 shows as "0x00001000,".
    std::snprintf(rest, sizeof(rest), "0x%08lX,", static_cast<unsigned long>(remaining));
    names += rest;
  }
  return names;
}

std::string WellKnownSIDToString(std::string_view alias) {
  // Only two-character text is looked up; full "S-1-..." SIDs come back as they are, and an
  // unknown pair gives "Unknown(?): " plus the pair.
  if (alias.size() != 2) return std::string(alias);
  for (const CodeName& entry : kSidAliases) {
    if (entry.code == alias) return std::string(entry.name);
  }
  return "Unknown(?): " + std::string(alias);
}

std::wstring SecurityDescriptorAccountSIDToString(std::string_view sid, const std::wstring& systemName) {
  constexpr char kRoutine[] = "SecurityDescriptorAccountSIDToString";
  constexpr uint8_t kTraceLevel = 8;
  // Widened once, the SID text serves both the Win32 calls and the fallback result, which is the
  // SID text itself.
  const std::wstring sidText = AsciiToWide(sid);
  // Entry and exit are traced at level 8, with the arguments on entry and the result on exit.
  DebugEnterMethod(nullptr, kRoutine, kTraceLevel, {sidText, systemName});
  std::wstring result = sidText;
  try {
    PSID rawSid = nullptr;
    std::unique_ptr<void, LocalFreeDeleter> sidOwner;
    // An ACE without its SID field has an empty text, which some systems read as the NULL SID.
    if (!sidText.empty() && ::ConvertStringSidToSidW(sidText.c_str(), &rawSid)) sidOwner.reset(rawSid);

    // First the local machine, then the named one; the lengths include the terminating NUL.
    DWORD nameLength = 0;
    DWORD domainLength = 0;
    SID_NAME_USE use;
    const wchar_t* machine = nullptr;
    // Sizing call: with null buffers LookupAccountSidW only reports the needed lengths, so its
    // failure is expected and not checked.
    if (rawSid) ::LookupAccountSidW(nullptr, rawSid, nullptr, &nameLength, nullptr, &domainLength, &use);
    // When the local machine gives no name length, the same sizing is asked of systemName, and
    // machine keeps that choice for the final call.
    if (rawSid && nameLength == 0) {
      machine = systemName.c_str();
      // The local call may have set a domain length that the remote lookup must not inherit.
      domainLength = 0;
      ::LookupAccountSidW(machine, rawSid, nullptr, &nameLength, nullptr, &domainLength, &use);
    }
    // Also reached when the text did not convert to an SID, as rawSid is null and the lengths stay
    // 0; result keeps the SID text.
    if (nameLength == 0) {
      DebugLogMessage(L"No username found for SID " + sidText, kTraceLevel);
    } else {
      // Each buffer gets one character beyond the reported length, and the sizes passed say so.
      std::wstring name(nameLength + 1, L'\0');
      std::wstring domain(domainLength + 1, L'\0');
      DWORD nameSize = nameLength + 1;
      DWORD domainSize = domainLength + 1;
      // If this call fails, result remains the SID text.
      if (::LookupAccountSidW(machine, rawSid, name.data(), &nameSize, domain.data(), &domainSize, &use)) {
        // Cut at the first NUL so the string lengths match the returned names.
        name.resize(wcsnlen(name.c_str(), name.size()));
        domain.resize(wcsnlen(domain.c_str(), domain.size()));
        // A resolved SID with an empty name falls back to the alias description, e.g. "WD" to
        // "Everyone".
        if (name.empty()) {
          result = AsciiToWide(WellKnownSIDToString(sid));
        } else if (domain.empty()) {
          result = name;
        } else {
          result = name + L" (" + domain + L")";
        }
      }
    }
  } catch (const std::exception&) {
    // Any std::exception, such as a failed allocation, falls back to the alias description so the
    // function does not throw; a full SID text comes back unchanged.
    result = AsciiToWide(WellKnownSIDToString(sid));
  }
  DebugLeaveMethod(nullptr, L"SecurityDescriptorAccountSIDToString", kTraceLevel, {result});
  return result;
}
