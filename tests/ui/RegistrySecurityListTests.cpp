// The rows of the permissions list: from SDDL text, and from the security of real scratch keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/Velmor.Security.h"
#include "platform/win/Form.h"
#include "platform/win/WinUtil.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui/Korvalith.UI.RegistrySecurityListItem.h"

namespace {

// A SID in string form whose account the tests expect not to be found; sizeof counts the
// terminating null, so the row check below takes one character less to build the expected text.
constexpr char kUnknownSid[] = "S-1-5-21-1111111111-2222222222-3333333333-4244";

// Owner and group add no rows: only the three DACL entries do, in the order they are written.
TEST(RegistrySecurityRows, OneReadableRowPerAceInOrder) {
  const std::vector<TSecurityListRow> rows = SecurityListRows(
      std::string("O:BAG:SYD:PAI(A;CIID;KR;;;BU)(D;OICI;0xf003f;;;") + kUnknownSid + ")(A;;0x10020019;;;WD)");
  ASSERT_EQ(rows.size(), 3u);

  // The expected account goes through the same SID-to-name lookup the rows use, so the test holds
  // whatever the machine calls the group; the next check proves the alias was translated rather
  // than copied.
  EXPECT_EQ(rows[0].Account, SecurityDescriptorAccountSIDToString("BU", L""));
  EXPECT_NE(rows[0].Account, L"BU");
  EXPECT_EQ(rows[0].Rights, L"KEY_READ");
  EXPECT_EQ(rows[0].Type, L"ACCESS_ALLOWED_ACE_TYPE");
  EXPECT_EQ(rows[0].Flags, L"CONTAINER_INHERIT_ACE,INHERITED_ACE");

  // An account that no longer exists shows its SID; a hexadecimal mask shows the rights it holds.
  EXPECT_EQ(rows[1].Account, std::wstring(kUnknownSid, kUnknownSid + sizeof(kUnknownSid) - 1));
  // A numeric mask is split into the named bits it holds, and the expected text is matched
  // exactly, separators included.
  EXPECT_EQ(rows[1].Rights,
            L"DELETE,READ_CONTROL,CHANGE_ACCESS,CHANGE_OWNER,REG_QUERY,REG_SET,REG_CREATE_CHILD,REG_LIST,REG_NOTIFY,"
            L"REG_LINK,");
  EXPECT_EQ(rows[1].Type, L"ACCESS_DENIED_ACE_TYPE ");
  EXPECT_EQ(rows[1].Flags, L"OBJECT_INHERIT_ACE,CONTAINER_INHERIT_ACE");

  // A bit with no name is kept, written in hexadecimal, after the named ones.
  EXPECT_EQ(rows[2].Rights, L"READ_CONTROL,REG_QUERY,REG_LIST,REG_NOTIFY,0x10000000,");
  EXPECT_EQ(rows[2].Flags, L"");
  for (const TSecurityListRow& row : rows) {
    EXPECT_EQ(row.ObjectGuid, L"");
    EXPECT_EQ(row.InheritedObjectGuid, L"");
  }
}

// Object entries carry their two GUIDs through as written, and tokens that cannot be read still
// give a row instead of being dropped.
TEST(RegistrySecurityRows, ObjectGuidsAndOddTextsAreShownAsWritten) {
  const std::vector<TSecurityListRow> rows = SecurityListRows(
      "D:(OA;;RP;bf967aba-0de6-11d0-a285-00aa003049e2;4828cc14-1437-45bc-9b07-ad6f015e5f28;WD)"
      "(XY;QQ;ZZ;;;BA)()");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Type, L"ACCESS_ALLOWED_OBJECT_ACE_TYPE ");
  EXPECT_EQ(rows[0].Rights, L"ADS_RIGHT_DS_READ_PROP");
  EXPECT_EQ(rows[0].ObjectGuid, L"bf967aba-0de6-11d0-a285-00aa003049e2");
  EXPECT_EQ(rows[0].InheritedObjectGuid, L"4828cc14-1437-45bc-9b07-ad6f015e5f28");
  // Each unrecognised token is shown between "?Unknown:" and "?", field by field, so one bad field
  // does not hide the others.
  EXPECT_EQ(rows[1].Type, L"?Unknown:XY?");
  EXPECT_EQ(rows[1].Flags, L"?Unknown:QQ?");
  EXPECT_EQ(rows[1].Rights, L"?Unknown:ZZ?");
  // An empty entry: no account, no rights, and a type that cannot be named.
  EXPECT_EQ(rows[2].Account, L"");
  EXPECT_EQ(rows[2].Rights, L"");
  EXPECT_EQ(rows[2].Type, L"?Unknown:?");

  // Both an empty DACL and empty text give no rows rather than failing.
  EXPECT_TRUE(SecurityListRows("O:BAG:SYD:").empty());  // a DACL without entries
  EXPECT_TRUE(SecurityListRows("").empty());
}

// The registry fixture alone supplies the scratch keys these tests read.
class RegistrySecurityKeyTest : public testsupport::RegistryTest {};

TEST_F(RegistrySecurityKeyTest, ReadsTheKeysOwnerGroupAndDacl) {
  // Wine gives a new key a default DACL instead of inheriting its parent's, so the inherited entry is set here.
  SetKeyDacl(HKEY_CURRENT_USER, UserPath(), L"D:P(A;CI;KA;;;SY)(A;CIID;KR;;;BU)(A;;KA;;;WD)", 0);
  // The bare path, one with a leading backslash and one with a trailing backslash too must all
  // reach the same key.
  for (const std::wstring& path : {UserPath(), L"\\" + UserPath(), L"\\" + UserPath() + L"\\"}) {
    const std::optional<std::string> sddl = ReadKeySecurityText(kHkeyCurrentUser, path, rb64Bit);
    // The path's length is printed to tell which of the three spellings failed.
    ASSERT_TRUE(sddl.has_value()) << path.size();
    EXPECT_EQ(sddl->rfind("O:", 0), 0u) << *sddl;
    EXPECT_NE(sddl->find("G:"), std::string::npos) << *sddl;
    // The text holds owner and group but never a system ACL part.
    EXPECT_EQ(sddl->find("S:"), std::string::npos) << *sddl;
    const std::vector<TSecurityListRow> rows = SecurityListRows(*sddl);
    ASSERT_EQ(rows.size(), 3u) << *sddl;
    // The entry written with the ID flag keeps its inherited flag through the read.
    EXPECT_EQ(rows[1].Flags, L"CONTAINER_INHERIT_ACE,INHERITED_ACE");
    EXPECT_EQ(rows[2].Account, SecurityDescriptorAccountSIDToString("WD", L""));
  }
  // A missing key gives no text at all, while the root path alone reads the root key itself.
  EXPECT_FALSE(ReadKeySecurityText(kHkeyCurrentUser, L"\\" + UserPath() + L"\\Missing", rb64Bit).has_value());
  EXPECT_TRUE(ReadKeySecurityText(kHkeyCurrentUser, L"\\", rb64Bit).has_value());  // the root itself
}

TEST_F(RegistrySecurityKeyTest, ReadsTheKeyOfTheRequestedView) {
  // Makes the key in the 32-bit view as well, so that each view has its own copy to hold a DACL of
  // its own.
  HKEY key32 = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, MachinePath().c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key32, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(key32);
  // The two DACLs differ only in the read entry's account, so finding one of them tells which view
  // was read.
  SetKeyDacl(HKEY_LOCAL_MACHINE, MachinePath(), L"D:P(A;;KA;;;SY)(A;;KR;;;BU)(A;;KA;;;WD)", KEY_WOW64_64KEY);
  SetKeyDacl(HKEY_LOCAL_MACHINE, MachinePath(), L"D:P(A;;KA;;;SY)(A;;KR;;;BG)(A;;KA;;;WD)", KEY_WOW64_32KEY);
  const std::optional<std::string> sddl64 = ReadKeySecurityText(kHkeyLocalMachine, L"\\" + MachinePath(), rb64Bit);
  const std::optional<std::string> sddl32 = ReadKeySecurityText(kHkeyLocalMachine, L"\\" + MachinePath(), rb32Bit);
  ASSERT_TRUE(sddl64 && sddl32);
  EXPECT_NE(sddl64->find("(A;;KR;;;BU)"), std::string::npos) << *sddl64;
  EXPECT_NE(sddl32->find("(A;;KR;;;BG)"), std::string::npos) << *sddl32;
}

// The list control: what a user sees in it, taken from the control itself.
class RegistrySecurityListTest : public testsupport::RegistryTest {
 protected:
  // Six columns come from the program's own captions, each 80 wide, filling the form's client
  // area.
  void SetUp() override {
    testsupport::RegistryTest::SetUp();
    testsupport::TestApplication();
    form.Create({L"Permissions", 600, 300});
    std::vector<platform::win::ListView::Column> columns;
    for (const wchar_t* caption : kSecurityListColumns) columns.push_back({caption, 80});
    list.Create({&form, {}, platform::win::Align::Client, columns});
    form.Show();
  }
  // Reads a row's six cells from the control itself; text past 255 characters would be cut off.
  std::vector<std::wstring> Shown(int row) {
    std::vector<std::wstring> texts;
    for (int column = 0; column < 6; ++column) {
      wchar_t text[256]{};
      ListView_GetItemText(list.Handle(), row, column, text, 256);
      texts.push_back(text);
    }
    return texts;
  }
  platform::win::Form form;
  platform::win::ListView list;
};

TEST_F(RegistrySecurityListTest, ShowsOneRowPerEntryAndEmptiesForAnUnreadableKey) {
  SetKeyDacl(HKEY_CURRENT_USER, UserPath(), L"D:P(A;CI;KA;;;SY)(D;CIID;SD;;;BU)(A;;KR;;;WD)", 0);
  // A row left from before must be gone afterwards: the count of three shows the load replaces the
  // rows rather than adding to them.
  list.AddItem(L"left from before");
  ASSERT_TRUE(LoadKeySecurityList(list, kHkeyCurrentUser, L"\\" + UserPath() + L"\\", rb64Bit));
  ASSERT_EQ(ListView_GetItemCount(list.Handle()), 3);
  EXPECT_EQ(Shown(0), (std::vector<std::wstring>{SecurityDescriptorAccountSIDToString("SY", L""), L"KEY_ALL_ACCESS",
                                                 L"ACCESS_ALLOWED_ACE_TYPE", L"CONTAINER_INHERIT_ACE", L"", L""}));
  EXPECT_EQ(Shown(1),
            (std::vector<std::wstring>{SecurityDescriptorAccountSIDToString("BU", L""), L"DELETE",
                                       L"ACCESS_DENIED_ACE_TYPE ", L"CONTAINER_INHERIT_ACE,INHERITED_ACE", L"", L""}));
  // The rows are the program's own item type, not plain list items.
  EXPECT_NE(dynamic_cast<TSecurityListItem*>(list.Item(0)), nullptr);

  // A missing key answers false and still clears the rows of the key shown before.
  EXPECT_FALSE(LoadKeySecurityList(list, kHkeyCurrentUser, L"\\" + UserPath() + L"\\Missing\\", rb64Bit));
  EXPECT_EQ(ListView_GetItemCount(list.Handle()), 0);

  // Filling from a DACL without entries leaves the list empty.
  FillSecurityList(list, "O:BAG:SYD:");
  EXPECT_EQ(list.Count(), 0);
}

// Rules of another key are shown from their first column on, however far the list was scrolled sideways.
TEST_F(RegistrySecurityListTest, OpensScrolledToTheFirstColumn) {
  // A small window makes the columns wider than the list, so it can scroll sideways.
  form.SetClientSize(platform::win::ScaleByDpi(200), platform::win::ScaleByDpi(200));
  const std::string sddl = "O:BAG:SYD:(A;CI;KA;;;SY)(A;;KR;;;WD)";
  FillSecurityList(list, sddl);
  ListView_Scroll(list.Handle(), platform::win::ScaleByDpi(150), 0);
  // Unless the list really scrolled, the check after the refill would prove nothing.
  ASSERT_GT(::GetScrollPos(list.Handle(), SB_HORZ), 0);
  // Refilling with the same text still brings the first column back into view.
  FillSecurityList(list, sddl);
  EXPECT_EQ(::GetScrollPos(list.Handle(), SB_HORZ), 0);
}

}  // namespace
