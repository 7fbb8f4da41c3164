// SDDL text taken apart into names, access masks, SID aliases, account look-ups and descriptor conversion.
#include <gtest/gtest.h>
#include <windows.h>
#include <lmcons.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Velmor.Debug.h"
#include "foundation/Velmor.Security.h"

namespace {

// ConvertStringSecurityDescriptorToSecurityDescriptorW and ConvertSidToStringSidA allocate with
// LocalAlloc, so their results must be released with LocalFree.
struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

// It uses EXPECT rather than ASSERT because it returns a value. If the conversion fails, the
// pointer stays null and the test goes on with an empty holder.
LocalMemory DescriptorFromSddl(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
      << "error " << ::GetLastError();
  // unique_ptr does not call its deleter on a null pointer, so a failed conversion frees nothing.
  return LocalMemory(descriptor);
}

// The parts a descriptor is converted with when the SACL is not wanted. The SACL test asks for
// SACL_SECURITY_INFORMATION on its own.
constexpr SECURITY_INFORMATION kOwnerGroupDacl =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// An ACE text in parentheses is cut at its semicolons, in order, into type, flags, rights, object
// GUID, inherited object GUID and account SID. Empty fields stay empty strings.
TEST(VelmorSecurityText, SplitsAnAceIntoItsSixFields) {
  const SDDLACEFields full = SplitSDDLACE("(A;OICI;KA;;;BU)");
  EXPECT_EQ(full.aceType, "A");
  EXPECT_EQ(full.aceFlags, "OICI");
  EXPECT_EQ(full.rights, "KA");
  EXPECT_EQ(full.objectGuid, "");
  EXPECT_EQ(full.inheritObjectGuid, "");
  EXPECT_EQ(full.accountSid, "BU");
  EXPECT_EQ(ACETypeToString(full.aceType), "ACCESS_ALLOWED_ACE_TYPE");
  EXPECT_EQ(ACEFlagsToString(full.aceFlags), "OBJECT_INHERIT_ACE,CONTAINER_INHERIT_ACE");
  // The rights are named by object type. For a registry key, "KA" is KEY_ALL_ACCESS.
  EXPECT_EQ(ACERightsToString(full.rights, kSecurityObjectRegistryKey), "KEY_ALL_ACCESS");

  // Fields with their own hyphens, such as GUIDs and full SIDs, are kept whole, because only
  // semicolons separate fields.
  const SDDLACEFields object =
      SplitSDDLACE("(OA;CI;RP;bf967aba-0de6-11d0-a285-00aa003049e2;4828cc14-1437-45bc-9b07-ad6f015e5f28;S-1-1-0)");
  EXPECT_EQ(object.objectGuid, "bf967aba-0de6-11d0-a285-00aa003049e2");
  EXPECT_EQ(object.inheritObjectGuid, "4828cc14-1437-45bc-9b07-ad6f015e5f28");
  EXPECT_EQ(object.accountSid, "S-1-1-0");

  // Fewer fields fill what they can; a seventh is ignored.
  const SDDLACEFields shortAce = SplitSDDLACE("(D;CI)");
  EXPECT_EQ(shortAce.aceType, "D");
  EXPECT_EQ(shortAce.aceFlags, "CI");
  EXPECT_EQ(shortAce.rights, "");
  EXPECT_EQ(shortAce.accountSid, "");
  // Anything after the sixth field is dropped, so the account SID stays "BU".
  EXPECT_EQ(SplitSDDLACE("(A;;KR;;;BU;extra)").accountSid, "BU");
}

// The text must both start with "(" and end with ")". Otherwise no field is filled.
TEST(VelmorSecurityText, MalformedAcesGiveEmptyFields) {
  for (const char* text : {"", "(", "()", "(A;OICI;KA;;;BU", "A;OICI;KA;;;BU)", "[A;;KA;;;BU]"}) {
    const SDDLACEFields fields = SplitSDDLACE(text);
    // Joining all six fields means a single comparison fails if any one of them is not empty.
    EXPECT_EQ(fields.aceType + fields.aceFlags + fields.rights + fields.objectGuid + fields.inheritObjectGuid +
                  fields.accountSid,
              "")
        << text;
  }
}

// One table covers the three code converters through a shared function-pointer type. Every
// expected string is pinned exactly, character for character.
TEST(VelmorSecurityText, CodesHaveTheirConstantNames) {
  struct Case {
    std::string (*convert)(std::string_view);
    const char* code;
    const char* name;
  };
  const Case cases[] = {
      {ACETypeToString, "A", "ACCESS_ALLOWED_ACE_TYPE"},
      {ACETypeToString, "D", "ACCESS_DENIED_ACE_TYPE "},
      {ACETypeToString, "OA", "ACCESS_ALLOWED_OBJECT_ACE_TYPE "},
      {ACETypeToString, "OD", "ACCESS_DENIED_OBJECT_ACE_TYPE "},
      {ACETypeToString, "AU", "SYSTEM_AUDIT_ACE_TYPE "},
      {ACETypeToString, "AL", "SYSTEM_ALARM_ACE_TYPE "},
      {ACETypeToString, "OU", "SYSTEM_AUDIT_OBJECT_ACE_TYPE "},
      {ACETypeToString, "OL", "SYSTEM_ALARM_OBJECT_ACE_TYPE "},
      {ACETypeToString, "XY", "?Unknown:XY?"},
      {ACETypeToString, "a", "?Unknown:a?"},
      {ACETypeToString, "", "?Unknown:?"},
      {ACEFlagToString, "CI", "CONTAINER_INHERIT_ACE"},
      {ACEFlagToString, "OI", "OBJECT_INHERIT_ACE"},
      {ACEFlagToString, "NP", "NO_PROPAGATE_INHERIT_ACE"},
      {ACEFlagToString, "IO", "INHERIT_ONLY_ACE"},
      {ACEFlagToString, "ID", "INHERITED_ACE"},
      {ACEFlagToString, "SA", "SUCCESSFUL_ACCESS_ACE_FLAG"},
      {ACEFlagToString, "FA", "FAILED_ACCESS_ACE_FLAG"},
      {ACEFlagToString, "ci", "?Unknown:ci?"},
      {ACERightToString, "GA", "GENERIC_ALL"},
      {ACERightToString, "GR", "GENERIC_READ"},
      {ACERightToString, "GW", "GENERIC_WRITE"},
      {ACERightToString, "GX", "GENERIC_EXECUTE"},
      {ACERightToString, "RC", "READ_CONTROL"},
      {ACERightToString, "SD", "DELETE"},
      {ACERightToString, "WD", "WRITE_DAC"},
      {ACERightToString, "WO", "WRITE_OWNER"},
      {ACERightToString, "RP", "ADS_RIGHT_DS_READ_PROP"},
      {ACERightToString, "WP", "ADS_RIGHT_DS_WRITE_PROP"},
      {ACERightToString, "CC", "ADS_RIGHT_DS_CREATE_CHILD"},
      {ACERightToString, "DC", "ADS_RIGHT_DS_DELETE_CHILD"},
      {ACERightToString, "LC", "ADS_RIGHT_DS_LIST"},
      {ACERightToString, "SW", "ADS_RIGHT_DS_SELF"},
      {ACERightToString, "LO", "ADS_RIGHT_DS_LIST_OBJECT"},
      {ACERightToString, "DT", "ADS_RIGHT_DS_DELETE_TREE"},
      {ACERightToString, "CR", "ADS_RIGHT_DS_CONTROL_ACCESS"},
      {ACERightToString, "FA", "FILE_ALL_ACCESS"},
      {ACERightToString, "FR", "FILE_GENERIC_READ"},
      {ACERightToString, "FW", "FILE_GENERIC_WRITE"},
      {ACERightToString, "FX", "FILE_GENERIC_EXECUTE"},
      {ACERightToString, "KA", "KEY_ALL_ACCESS"},
      {ACERightToString, "KR", "KEY_READ"},
      {ACERightToString, "KW", "KEY_WRITE"},
      {ACERightToString, "KX", "KEY_EXECUTE"},
      {ACERightToString, "CI", "?Unknown:CI?"},
  };
  // Each failure message names the code, because several rows share the same converter.
  for (const Case& c : cases) EXPECT_EQ(c.convert(c.code), c.name) << c.code;
}

// Code fields are read two characters at a time from the left, and the names are joined with
// commas and no trailing comma.
TEST(VelmorSecurityText, CodeFieldsBecomeCommaSeparatedNames) {
  EXPECT_EQ(ACEFlagsToString("CIID"), "CONTAINER_INHERIT_ACE,INHERITED_ACE");
  EXPECT_EQ(ACEFlagsToString("OICINPIOIDSAFA"),
            "OBJECT_INHERIT_ACE,CONTAINER_INHERIT_ACE,NO_PROPAGATE_INHERIT_ACE,INHERIT_ONLY_ACE,INHERITED_ACE,"
            "SUCCESSFUL_ACCESS_ACE_FLAG,FAILED_ACCESS_ACE_FLAG");
  EXPECT_EQ(ACEFlagsToString(""), "");
  // A leftover single character at the end is dropped. Here that is all there is, so the result is
  // empty.
  EXPECT_EQ(ACEFlagsToString("C"), "");  // a single last character is no code
  EXPECT_EQ(ACEFlagsToString("CIQQ"), "CONTAINER_INHERIT_ACE,?Unknown:QQ?");
  // Read in pairs, "KAK" gives "KA" and a leftover "K", which is dropped.
  EXPECT_EQ(ACERightsToString("KAK", kSecurityObjectRegistryKey), "KEY_ALL_ACCESS");
  EXPECT_EQ(ACERightsToString("RCSDWDWO", kSecurityObjectRegistryKey), "READ_CONTROL,DELETE,WRITE_DAC,WRITE_OWNER");
  // "0x" in exactly this case selects the mask form.
  EXPECT_EQ(ACERightsToString("0x20019", kSecurityObjectRegistryKey), "READ_CONTROL,REG_QUERY,REG_LIST,REG_NOTIFY,");
  // Without the lower-case "0x", the mask text is read as pairs of codes: "0X", "20" and "01" are
  // unknown, and the final "9" is dropped.
  EXPECT_EQ(ACERightsToString("0X20019", kSecurityObjectRegistryKey), "?Unknown:0X?,?Unknown:20?,?Unknown:01?");
}

// A mask text starting with "0x" becomes a comma-terminated list of bit names. The generic bits
// come first, then the table for the object type. Any bits left over are shown as one hexadecimal
// item.
TEST(VelmorSecurityText, AccessMasksNameEveryBitAtItsWindowsPosition) {
  struct Case {
    const char* mask;
    int objectType;
    const char* names;
  };
  const Case cases[] = {
      // KEY_READ, KEY_WRITE and KEY_ALL_ACCESS as Windows writes them when no code fits.
      {"0x20019", kSecurityObjectRegistryKey, "READ_CONTROL,REG_QUERY,REG_LIST,REG_NOTIFY,"},
      {"0x20006", kSecurityObjectRegistryKey, "READ_CONTROL,REG_SET,REG_CREATE_CHILD,"},
      {"0xf003f", kSecurityObjectRegistryKey,
       "DELETE,READ_CONTROL,CHANGE_ACCESS,CHANGE_OWNER,REG_QUERY,REG_SET,REG_CREATE_CHILD,REG_LIST,REG_NOTIFY,"
       "REG_LINK,"},
      // All five standard bits: named one by one, never as the combined name.
      {"0x1f0000", kSecurityObjectRegistryKey, "DELETE,READ_CONTROL,CHANGE_ACCESS,CHANGE_OWNER,SYNCHRONIZE,"},
      {"0x1000000", kSecurityObjectRegistryKey, "SYSTEM_ACCESS,"},
      {"0x00020000", 0, "READ_CONTROL,"},
      // Bits without a name stay visible as one hexadecimal item at the end.
      {"0x10000000", kSecurityObjectRegistryKey, "0x10000000,"},
      {"0xC0020001", kSecurityObjectRegistryKey, "READ_CONTROL,REG_QUERY,0xC0000000,"},
      {"0x3", 0, "0x00000003,"},
      {"0x3", 42, "0x00000003,"},
      {"0x0", kSecurityObjectRegistryKey, ""},
      {"0x", kSecurityObjectRegistryKey, ""},
      // Type-specific tables, in their own order.
      {"0x61", kSecurityObjectDirectory, "DIR_LIST,DIR_DELETE_CHILD,DIR_TRAVERSE,"},
      {"0x101", kSecurityObjectDirectoryService, "DS_CREATE_CHILD,DS_CONTROL_ACCESS,"},
      {"0x3a1", kSecurityObjectFile, "FILE_READ,FILE_EXECUTE,FILE_READ_ATTRIB,FILE_WRITE_ATTRIB,FILE_CREATE_PIPE,"},
      {"0x8001", kSecurityObjectKernel, "KERNEL_TERMINATE,KERNEL_DIMPERSONATE,"},
      {"0x11", kSecurityObjectPrinter, "PRINT_SADMIN,PRINT_JADMIN,"},
      {"0x100", kSecurityObjectService, "SVC_UCONTROL,"},
      {"0x180", kSecurityObjectWindow, "WIN_SCREEN,WIN_EXIT,"},
      {"0x40", kSecurityObjectRegistryKey, "0x00000040,"},
      // Only the last eight digits count, and a non-digit counts as zero in its place.
      {"0x1G", kSecurityObjectRegistryKey, "REG_NOTIFY,"},
      // Not a mask: returned as it is.
      {"KA", kSecurityObjectRegistryKey, "KA"},
      {"", kSecurityObjectRegistryKey, ""},
  };
  // Each failure message names the mask, because several rows share an object type.
  for (const Case& c : cases) EXPECT_EQ(AccessMaskToString(c.mask, c.objectType), c.names) << c.mask;
}

// The ACL text is split into a type, a flags part and a list of ACE texts. The ACE texts are
// appended to the caller's vector, which is never cleared first.
TEST(VelmorSecurityText, SplitsAnAclTextIntoItsAces) {
  std::vector<std::string> aces{"kept"};
  SDDLACLHeader header = SplitSDDLACL("D:PAI(A;CIID;KR;;;BU)(A;OICI;KA;;;SY)", aces);
  EXPECT_EQ(header.aclType, "D");
  EXPECT_EQ(header.aclFlags, "PAI");
  EXPECT_EQ(aces, (std::vector<std::string>{"kept", "(A;CIID;KR;;;BU)", "(A;OICI;KA;;;SY)"}));

  // A whole descriptor: the owner and group stay in the flags part.
  aces.clear();
  // For a whole descriptor the type is the text before the first colon, and everything up to the
  // first parenthesis becomes the flags.
  header = SplitSDDLACL("O:BAG:SYD:(A;;KA;;;SY)", aces);
  EXPECT_EQ(header.aclType, "O");
  EXPECT_EQ(header.aclFlags, "BAG:SYD:");
  EXPECT_EQ(aces, (std::vector<std::string>{"(A;;KA;;;SY)"}));

  aces.clear();
  // With no ACE the header comes back empty too, even though the text has colons in it.
  header = SplitSDDLACL("O:BAG:SYD:", aces);  // an empty DACL
  EXPECT_EQ(header.aclType, "");
  EXPECT_EQ(header.aclFlags, "");
  EXPECT_TRUE(aces.empty());

  // With no colon, the text before "(" becomes the type. An ACE without its closing parenthesis is
  // not added.
  header = SplitSDDLACL("PAI(A;;KA;;;SY", aces);  // no closing parenthesis: nothing to cut
  EXPECT_EQ(header.aclType, "PAI");
  EXPECT_TRUE(aces.empty());
}

// Two-character upper-case aliases map to descriptions. An unknown two-character alias is marked
// as unknown, and text of any other length is returned unchanged.
TEST(VelmorSecurityText, WellKnownAliasesHaveDescriptions) {
  EXPECT_EQ(WellKnownSIDToString("BA"), "Built-in administrators");
  EXPECT_EQ(WellKnownSIDToString("WD"), "Everyone");
  EXPECT_EQ(WellKnownSIDToString("RU"), "Alias to allow previous Windows 2000");
  EXPECT_EQ(WellKnownSIDToString("IU"), "Interactively logged-on user");
  EXPECT_EQ(WellKnownSIDToString("SU"), "Service logon user");
  EXPECT_EQ(WellKnownSIDToString("ba"), "Unknown(?): ba");
  EXPECT_EQ(WellKnownSIDToString("S-1-5-32-544"), "S-1-5-32-544");
  EXPECT_EQ(WellKnownSIDToString("B"), "B");
  EXPECT_EQ(WellKnownSIDToString(""), "");
}

// The message takes the form "[routine:api] text (code: system message)". ERROR_ACCESS_DENIED is
// 5.
TEST(VelmorSecurityText, ExceptionMessageNamesRoutineApiAndError) {
  const SecurityAPIException error("Routine", "SomeApi", "failed", ERROR_ACCESS_DENIED);
  const std::string message = error.what();
  EXPECT_EQ(message.rfind("[Routine:SomeApi] failed (5: ", 0), 0u) << message;
  EXPECT_EQ(message.back(), ')');
  // Line breaks are removed from the system message, so the message stays on one line.
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
  // Longer than the frame alone, which means some system text for the code was placed inside the
  // parentheses.
  EXPECT_GT(message.size(), std::string("[Routine:SomeApi] failed (5: )").size());
  EXPECT_EQ(error.ErrorCode(), 5u);
}

// A descriptor is built from SDDL, converted back through vlConvertSecurityDescriptor, and then
// taken apart again. This checks that the text helpers understand what Windows writes.
TEST(VelmorSecurityDescriptor, ConvertsOwnerGroupAndDaclToSddl) {
  const LocalMemory descriptor =
      DescriptorFromSddl(L"O:BAG:SYD:PAI(A;OICI;KA;;;SY)(A;CIIO;GR;;;BU)(D;NP;KW;;;AN)(A;ID;0x20019;;;WD)");
  const std::string sddl = vlConvertSecurityDescriptor(descriptor.get(), kOwnerGroupDacl);
  EXPECT_EQ(sddl.rfind("O:BAG:SYD:", 0), 0u) << sddl;

  std::vector<std::string> aces;
  // Only the ACE texts are needed here, so the returned header is ignored.
  SplitSDDLACL(sddl, aces);
  ASSERT_EQ(aces.size(), 4u) << sddl;
  std::vector<std::string> types, flags, rights, sids;
  // Each ACE is taken apart and its pieces are collected into parallel lists, so each list can be
  // compared in one step.
  for (const std::string& ace : aces) {
    const SDDLACEFields fields = SplitSDDLACE(ace);
    types.push_back(ACETypeToString(fields.aceType));
    flags.push_back(ACEFlagsToString(fields.aceFlags));
    rights.push_back(ACERightsToString(fields.rights, kSecurityObjectRegistryKey));
    sids.push_back(fields.accountSid);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"ACCESS_ALLOWED_ACE_TYPE", "ACCESS_ALLOWED_ACE_TYPE",
                                             "ACCESS_DENIED_ACE_TYPE ", "ACCESS_ALLOWED_ACE_TYPE"}));
  EXPECT_EQ(flags, (std::vector<std::string>{"OBJECT_INHERIT_ACE,CONTAINER_INHERIT_ACE",
                                             "CONTAINER_INHERIT_ACE,INHERIT_ONLY_ACE", "NO_PROPAGATE_INHERIT_ACE",
                                             "INHERITED_ACE"}));
  EXPECT_EQ(rights[0], "KEY_ALL_ACCESS");
  // A generic right keeps its generic code in the output and is not mapped to registry-key rights.
  EXPECT_EQ(rights[1], "GENERIC_READ");
  EXPECT_EQ(rights[2], "KEY_WRITE");
  // KEY_READ is written as "KR" or as its mask, depending on the system; both name the same rights.
  EXPECT_TRUE(rights[3] == "KEY_READ" || rights[3] == "READ_CONTROL,REG_QUERY,REG_LIST,REG_NOTIFY,") << rights[3];
  EXPECT_EQ(sids, (std::vector<std::string>{"SY", "BU", "AN", "WD"}));
}

TEST(VelmorSecurityDescriptor, SaclAceTypesSurviveTheRoundTrip) {
  // The SACL contains an audit ACE and an alarm ACE. Only the first, the audit ACE, is checked
  // field by field.
  const LocalMemory descriptor = DescriptorFromSddl(L"S:(AU;SAFA;KA;;;WD)(AL;SA;KR;;;BA)");
  const std::string sddl = vlConvertSecurityDescriptor(descriptor.get(), SACL_SECURITY_INFORMATION);
  std::vector<std::string> aces;
  const SDDLACLHeader header = SplitSDDLACL(sddl, aces);
  EXPECT_EQ(header.aclType, "S");
  // ASSERT stops the test before aces[0] is read if the round trip gave no ACE.
  ASSERT_GE(aces.size(), 1u) << sddl;
  const SDDLACEFields audit = SplitSDDLACE(aces[0]);
  EXPECT_EQ(ACETypeToString(audit.aceType), "SYSTEM_AUDIT_ACE_TYPE ");
  EXPECT_EQ(ACEFlagsToString(audit.aceFlags), "SUCCESSFUL_ACCESS_ACE_FLAG,FAILED_ACCESS_ACE_FLAG");
}

TEST(VelmorSecurityDescriptor, FailedConversionRaisesWithRoutineAndApi) {
  // A zeroed descriptor has revision 0, which makes the Windows conversion fail.
  SECURITY_DESCRIPTOR broken{};  // revision 0 is no descriptor
  try {
    vlConvertSecurityDescriptor(&broken, kOwnerGroupDacl);
    // Reached only if no exception was thrown, which turns a silent success into a failure.
    FAIL() << "no exception";
  } catch (const SecurityAPIException& e) {
    const std::string message = e.what();
    // The message must name both the routine and the Windows API that failed, in that order.
    EXPECT_EQ(message.rfind("[vlConvertSecurityDescriptor:ConvertSecurityDescriptorToStringSecurityDescriptorA] "
                            "failed (",
                            0),
              0u)
        << message;
    EXPECT_NE(e.ErrorCode(), 0u);
    // The error code in the message must be the same one that ErrorCode() returns.
    EXPECT_NE(message.find("(" + std::to_string(e.ErrorCode()) + ": "), std::string::npos) << message;
  }
}

// Each char becomes one wchar_t of the same value, which is correct only for ASCII text such as
// SIDs and aliases.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Returns the text form of the SID of the user that owns this process, as the reference for the
// lookup test.
std::string CurrentUserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  // The first GetTokenInformation call passes no buffer, and its only purpose is to report the
  // required size in size.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  ::CloseHandle(token);
  LPSTR text = nullptr;
  // TokenUser data starts with a TOKEN_USER, whose User.Sid points into the same buffer, so the
  // buffer must still be alive here.
  EXPECT_TRUE(::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
  std::string sid(text);
  ::LocalFree(text);
  return sid;
}

// Resolution goes through the system account lookup. The expected results are built from system
// calls rather than fixed names, so they hold on any machine and in any language.
TEST(VelmorSecurityAccounts, ResolvesAccountsAndFallsBackToTheSidText) {
  // The current user has a domain part: "name (domain)".
  wchar_t user[UNLEN + 1];
  DWORD userLength = UNLEN + 1;
  ASSERT_TRUE(::GetUserNameW(user, &userLength));
  // The empty wide argument is passed the same way throughout, and the expected results here do
  // not depend on it.
  const std::wstring self = SecurityDescriptorAccountSIDToString(CurrentUserSid(), L"");
  EXPECT_EQ(self.rfind(std::wstring(user) + L" (", 0), 0u) << self;
  EXPECT_EQ(self.back(), L')');

  // Aliases resolve like full SIDs; the built-in groups have a domain part.
  const std::wstring administrators = SecurityDescriptorAccountSIDToString("BA", L"");
  // The alias "BA" and its full SID must resolve to the same text.
  EXPECT_EQ(administrators, SecurityDescriptorAccountSIDToString("S-1-5-32-544", L""));
  EXPECT_NE(administrators.find(L" ("), std::wstring::npos) << administrators;

  // Everyone has no domain part: the name alone.
  const std::wstring everyone = SecurityDescriptorAccountSIDToString("S-1-1-0", L"");
  EXPECT_FALSE(everyone.empty());
  EXPECT_EQ(everyone.find(L'('), std::wstring::npos) << everyone;
  // The result must not equal the SID text, which proves a name was found and the fallback was not
  // used.
  EXPECT_NE(everyone, L"S-1-1-0");

  // No machine knows these: the SID text comes back.
  for (const char* unknown : {"S-1-5-21-1111111111-2222222222-3333333333-4242", "QQ", "not a sid", ""}) {
    // Unknown SIDs, unknown aliases, non-SID text and empty text all come back as the input,
    // widened.
    EXPECT_EQ(SecurityDescriptorAccountSIDToString(unknown, L""), Widen(unknown)) << unknown;
  }
}

// The lookup writes three debug lines in a fixed order: entry with its arguments, a note that no
// name was found, and exit with the result.
TEST(VelmorSecurityAccounts, TracesTheLookup) {
  std::vector<std::wstring> lines;
  // The handler collects every line into lines while the registration object stays alive.
  const TDebugHandlerRegistration registration =
      RegisterDebugLineHandler([&](const std::wstring& line) { lines.push_back(line); });
  const std::string unknown = "S-1-5-21-1111111111-2222222222-3333333333-4243";
  SecurityDescriptorAccountSIDToString(unknown, L"");
  ASSERT_EQ(lines.size(), 3u);
  // Each line is cut after its first "] ", so only the text after the prefix is compared.
  const auto body = [&](size_t i) { return lines[i].substr(lines[i].find(L"] ") + 2); };
  // The arguments appear quoted, and the empty second argument appears as ''.
  EXPECT_EQ(body(0), L"> [method] SecurityDescriptorAccountSIDToString('" + Widen(unknown) + L"', '')");
  EXPECT_EQ(body(1), L"i No username found for SID " + Widen(unknown));
  EXPECT_EQ(body(2), L"< [method] SecurityDescriptorAccountSIDToString = " + Widen(unknown));
}

}  // namespace
