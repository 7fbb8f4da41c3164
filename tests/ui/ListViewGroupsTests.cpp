// Groups of the list views: membership, header rows where the control has no groups, and the messages that a
// control with groups receives.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/Form.h"
#include "support/ScriptedPrompts.h"
#include "ui/ListViewGroups.h"

using platform::win::Align;
using platform::win::Form;
using platform::win::ListItem;
using platform::win::ListView;

namespace {

// One message as the control received it, with the records it pointed to copied.
struct SentMessage {
  UINT msg;
  WPARAM wp;
  LVGROUP group{};
  std::wstring header, footer;
  LVITEMW item{};
};

class ListViewGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TestApplication();
    form.Create({L"Groups"});
    list.Create({&form, {}, Align::Client, {{L"Name", 120}}});
  }
  // Makes the list believe it talks to a control with groups, and records what it sends.
  void RecordAsNative() {
    list.groupMessageSender = [this](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      SentMessage m{msg, wp};
      if (msg == LVM_INSERTGROUP || msg == LVM_SETGROUPINFO || msg == LVM_GETGROUPINFO) {
        m.group = *reinterpret_cast<LVGROUP*>(lp);
        if (m.group.pszHeader) m.header = m.group.pszHeader;
        if ((m.group.mask & LVGF_FOOTER) && m.group.pszFooter) m.footer = m.group.pszFooter;
      }
      if (msg == LVM_SETITEMW) m.item = *reinterpret_cast<LVITEMW*>(lp);
      sent.push_back(m);
      return msg == LVM_INSERTGROUP ? static_cast<LRESULT>(wp) : TRUE;
    };
  }
  std::vector<SentMessage> Sent(UINT msg) const {
    std::vector<SentMessage> r;
    for (auto& m : sent)
      if (m.msg == msg) r.push_back(m);
    return r;
  }
  Form form;
  ListView list;
  std::vector<SentMessage> sent;
};

TEST_F(ListViewGroups, MembershipIsKeptInTheRows) {
  for (auto [id, header] : {std::pair{0, L"Keys"}, {1, L"Sticky Values"}, {2, L"Values"}})
    InsertListViewGroup(&list, header, id);
  SetGroupViewEnabled(&list, true);
  ListItem& a = list.AddItem(L"a");
  ListItem& b = list.AddItem(L"b");
  SetListItemGroupId(&a, 2);
  SetListItemGroupId(&b, 2);
  SetListItemGroupId(&b, 1);
  EXPECT_EQ(GetListItemGroupId(&a), 2);
  EXPECT_EQ(GetListItemGroupId(&b), 1);
  if (!list.NativeGroups()) {
    // Three groups in id order; the empty "Keys" group is not shown.
    EXPECT_EQ(list.DisplayedCaptions(), (std::vector<std::wstring>{L"Sticky Values", L"b", L"Values", L"a"}));
  }
  // Inserting an existing group changes nothing.
  InsertListViewGroup(&list, L"Other", 1);
  if (!list.NativeGroups()) {
    EXPECT_EQ(list.DisplayedCaptions()[0], L"Sticky Values");
  }
}

TEST_F(ListViewGroups, AListWithoutAWindowGetsNoGroup) {
  ListView unborn;
  InsertListViewGroup(&unborn, L"Keys", 0);
  EXPECT_FALSE(unborn.HasGroup(0));
  InsertListViewGroup(nullptr, L"Keys", 0);
  SetListViewGroupText(nullptr, L"Keys", 0, L"");
}

TEST_F(ListViewGroups, MessagesSentToAControlWithGroups) {
  RecordAsNative();
  InsertListViewGroup(&list, L"Keys", 0);
  InsertListViewGroup(&list, L"Values", 2, L"3 values");
  ASSERT_TRUE(list.NativeGroups());
  SetGroupViewEnabled(&list, true);
  SetGroupViewEnabled(&list, false);
  ListItem& row = list.AddItem(L"row");
  SetListItemGroupId(&row, 2);
  SetListViewGroupText(&list, L"Values (4)", 2, L"");
  SetListViewGroupText(&list, L"Values", 2, L"4 values");

  auto inserts = Sent(LVM_INSERTGROUP);
  ASSERT_EQ(inserts.size(), 2u);
  EXPECT_EQ(inserts[0].wp, 0u);  // the id is also the position
  EXPECT_EQ(inserts[0].group.cbSize, sizeof(LVGROUP));
  EXPECT_EQ(inserts[0].group.mask, 21u);  // header, state, group id
  EXPECT_EQ(inserts[0].group.iGroupId, 0);
  EXPECT_EQ(inserts[0].group.state, static_cast<UINT>(LVGS_COLLAPSIBLE));
  EXPECT_EQ(inserts[0].group.stateMask, 0u);
  EXPECT_EQ(inserts[0].header, L"Keys");
  EXPECT_EQ(inserts[0].footer, L"");
  EXPECT_EQ(inserts[1].wp, 2u);
  EXPECT_EQ(inserts[1].group.mask, 23u);  // and the footer
  EXPECT_EQ(inserts[1].footer, L"3 values");

  auto enables = Sent(LVM_ENABLEGROUPVIEW);
  ASSERT_EQ(enables.size(), 2u);
  EXPECT_EQ(enables[0].wp, static_cast<WPARAM>(-1));
  EXPECT_EQ(enables[1].wp, 0u);

  auto items = Sent(LVM_SETITEMW);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].item.mask, static_cast<UINT>(LVIF_GROUPID));
  EXPECT_EQ(items[0].item.iItem, 0);
  EXPECT_EQ(items[0].item.iGroupId, 2);

  // Changing texts: the group is read first, then written with the header and, when given, the footer.
  auto gets = Sent(LVM_GETGROUPINFO);
  auto sets = Sent(LVM_SETGROUPINFO);
  ASSERT_EQ(gets.size(), 2u);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(gets[0].group.mask, static_cast<UINT>(LVGF_HEADER));
  EXPECT_EQ(sets[0].wp, 2u);
  EXPECT_EQ(sets[0].group.mask, static_cast<UINT>(LVGF_HEADER));
  EXPECT_EQ(sets[0].header, L"Values (4)");
  EXPECT_EQ(sets[0].group.cchHeader, 10);
  EXPECT_EQ(sets[1].group.mask, static_cast<UINT>(LVGF_HEADER | LVGF_FOOTER));
  EXPECT_EQ(sets[1].footer, L"4 values");
  EXPECT_EQ(sets[1].group.cchFooter, 8);
  EXPECT_EQ(GetListItemGroupId(&row), 2);
}

TEST_F(ListViewGroups, HandleOperationsReachTheList) {
  RecordAsNative();
  InsertListViewGroup(&list, L"System", 0);
  EnableListViewGroupView(list.Handle(), static_cast<WPARAM>(-1));
  EXPECT_TRUE(list.GroupViewEnabled());
  LVGROUP g{};
  g.cbSize = LVGROUP_V5_SIZE;
  g.mask = LVGF_HEADER;
  g.pszHeader = const_cast<wchar_t*>(L"System hives");
  SetListViewGroupInfo(list.Handle(), 0, g);
  EXPECT_EQ(Sent(LVM_SETGROUPINFO).back().header, L"System hives");
  GetListViewGroupInfo(list.Handle(), 0, g);
  EXPECT_EQ(Sent(LVM_GETGROUPINFO).size(), 1u);
}

}  // namespace
