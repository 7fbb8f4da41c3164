// Security descriptors as SDDL text, the text taken apart into readable names (ACE types, flags, rights, SID
// aliases), and account names for SIDs. SDDL text is plain ASCII, so it is kept as 8-bit text.
#pragma once
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A failed Windows security call: "[routine:api] text (code: system message)"; what() is UTF-8.
class SecurityAPIException : public std::runtime_error {
 public:
  SecurityAPIException(const std::string& routineName, const std::string& apiName, const std::string& text,
                       DWORD errorCode);
  DWORD ErrorCode() const { return errorCode_; }

 private:
  DWORD errorCode_;
};

// The SDDL text of the given parts of a descriptor (the permissions list asks for owner, group and DACL: 7).
std::string vlConvertSecurityDescriptor(PSECURITY_DESCRIPTOR securityDescriptor, SECURITY_INFORMATION information);

// What stands before the first ACE of an ACL text: "D:PAI(..." has the type "D" and the flags "PAI".
struct SDDLACLHeader {
  std::string aclType;
  std::string aclFlags;
};
// Appends every "(...)" ACE text, parentheses included, to aces.
SDDLACLHeader SplitSDDLACL(std::string_view sddl, std::vector<std::string>& aces);

// The six fields of one ACE text; all empty when the text is no parenthesised ACE.
struct SDDLACEFields {
  std::string aceType;
  std::string aceFlags;
  std::string rights;
  std::string objectGuid;
  std::string inheritObjectGuid;
  std::string accountSid;
};
SDDLACEFields SplitSDDLACE(std::string_view ace);

// One code to its constant name; an unknown code gives "?Unknown:" + code + "?".
std::string ACETypeToString(std::string_view code);
std::string ACEFlagToString(std::string_view code);
std::string ACERightToString(std::string_view code);

// Object type numbers of the access-mask names; only registry keys are used by the program.
enum : int {
  kSecurityObjectDirectoryService = 1,
  kSecurityObjectFile = 2,
  kSecurityObjectDirectory = 3,
  kSecurityObjectKernel = 4,
  kSecurityObjectPrinter = 5,
  kSecurityObjectService = 6,
  kSecurityObjectRegistryKey = 7,
  kSecurityObjectWindow = 8,
};

// A flags field ("OICI") or rights field ("KAKR", or a "0x" mask) as a comma-separated list of names.
std::string ACEFlagsToString(std::string_view flags);
std::string ACERightsToString(std::string_view rights, int objectType);
// The names of the rights in a "0x" mask text, each followed by a comma; bits without a name are shown
// together as one "0x" item, so no right is hidden. A text without "0x" is returned as it is.
std::string AccessMaskToString(std::string_view mask, int objectType);

// The description of a two-letter SID alias ("BA"); another text is returned unchanged.
std::string WellKnownSIDToString(std::string_view alias);

// The account name for an SID text (full "S-1-..." form or alias), looked up on the local machine and then
// on systemName: "name (domain)", or the name alone when there is no domain. Never throws: an SID that no
// machine resolves is given back as its text.
std::wstring SecurityDescriptorAccountSIDToString(std::string_view sid, const std::wstring& systemName);
