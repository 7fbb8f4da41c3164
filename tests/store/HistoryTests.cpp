// The change history against scratch keys: renames and duplicates with their data texts, and the trace lines.
#include <gtest/gtest.h>

#include "store/Korvalith.History.h"
#include "support/RegistryFixture.h"

namespace {

class HistoryTest : public testsupport::RegistryTest {
 protected:
  std::wstring KeyPath() const { return L"\\" + UserPath() + L"\\"; }
};

TEST_F(HistoryTest, ARenamedDwordCarriesItsDisplayTextAndRegLine) {
  // 4294967295 is 0xFFFFFFFF, which read as a signed 32-bit number is -1, giving the "(-1)" in the
  // display text below.
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"New", 4294967295u);
  TRegistryChanges changes;
  // The returned reference must be the record stored in the list, which the identity check on the
  // next lines relies on.
  TRegistryChange& change = changes.AddValueRenamed(kHkeyCurrentUser, KeyPath(), L"Old", L"New", rb64Bit);
  ASSERT_EQ(changes.Count(), 1);
  EXPECT_EQ(&changes[0], &change);
  EXPECT_EQ(change.Event, rceValueRenamed);
  EXPECT_EQ(change.RootKey, kHkeyCurrentUser);
  EXPECT_EQ(change.KeyPath, KeyPath());
  // A value rename stays inside one key, so the old key path equals the new one.
  EXPECT_EQ(change.KeyPathOld, KeyPath());
  EXPECT_EQ(change.ValueNameOld, L"Old");
  EXPECT_EQ(change.ValueName, L"New");
  EXPECT_EQ(change.ValueType, static_cast<uint32_t>(REG_DWORD));
  EXPECT_EQ(change.DataSize, 4u);
  EXPECT_EQ(change.DataHuman, L"0xFFFFFFFF (-1)");
  // The data is read only under the new name, because the old name no longer exists once the
  // rename has happened. Both the old and the new texts therefore come from that single read.
  EXPECT_EQ(change.DataHumanOld, L"0xFFFFFFFF (-1)");
  EXPECT_EQ(change.DataTech, L"\"New\"=dword:ffffffff");
  EXPECT_EQ(change.DataTechOld, L"\"New\"=dword:ffffffff");
  // The dump holds four lines: the full old path, the full new path, and then the display text and
  // the reg line, each given as old -> new behind the event name.
  EXPECT_EQ(
      change.DebugDumpLines(),
      (std::vector<std::wstring>{L"HKEY_CURRENT_USER" + KeyPath() + L"Old", L"HKEY_CURRENT_USER" + KeyPath() + L"New",
                                 L"rceValueRenamed: 0xFFFFFFFF (-1) -> 0xFFFFFFFF (-1)",
                                 L"rceValueRenamed: \"New\"=dword:ffffffff -> \"New\"=dword:ffffffff"}));
}

// A failed read still leaves a record: the texts are empty, and the type and size are zero.
TEST_F(HistoryTest, AValueOrKeyThatCannotBeReadStillGivesARecord) {
  TRegistryChanges changes;
  struct Case {
    std::wstring keyPath, valueName;
  } cases[] = {{KeyPath() + L"Missing\\", L"New"}, {KeyPath(), L"NotThere"}};
  for (const Case& c : cases) {
    const TRegistryChange& change = changes.AddValueRenamed(kHkeyCurrentUser, c.keyPath, L"Old", c.valueName, rb64Bit);
    EXPECT_EQ(change.Event, rceValueRenamed);
    EXPECT_EQ(change.DataHuman, L"");
    EXPECT_EQ(change.DataTech, L"");
    EXPECT_EQ(change.ValueType, 0u);
    EXPECT_EQ(change.DataSize, 0u);
  }
  EXPECT_EQ(changes.Count(), 2);
}

TEST_F(HistoryTest, ANumberStoredWithTooManyBytesIsRecordedNotRaised) {
  // Any program may store one; renaming or duplicating it has already happened when the record is made.
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    const wchar_t* name;
    DWORD type;
    DWORD size;
  } cases[] = {{L"LongDword", REG_DWORD, 5}, {L"LongQword", REG_QWORD, 9}};
  TRegistryChanges changes;
  for (const Case& c : cases) {
    WriteValue(HKEY_CURRENT_USER, UserPath(), c.name, c.type, bytes, c.size);
    const TRegistryChange* change = nullptr;
    // The call sits inside EXPECT_NO_THROW, so a throw leaves change null and the ASSERT_NE below
    // stops the case with its name.
    EXPECT_NO_THROW(change = &changes.AddValueDuplicated(kHkeyCurrentUser, KeyPath(), L"Source", c.name, rb64Bit));
    ASSERT_NE(change, nullptr) << c.name;
    EXPECT_EQ(change->Event, rceValueAdded);
    EXPECT_EQ(change->ValueType, c.type);
    // Only the display text reports the failure; the type and size are kept as stored.
    EXPECT_EQ(change->DataSize, c.size);
    EXPECT_EQ(change->DataHuman, L"failure to read data");
  }
  EXPECT_EQ(changes.Count(), 2);
}

TEST_F(HistoryTest, ADuplicateIsOneValueAddedRecordUnderTheCopysName) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Copy", L"text");
  TRegistryChanges changes;
  const TRegistryChange& change = changes.AddValueDuplicated(kHkeyCurrentUser, KeyPath(), L"Source", L"Copy", rb64Bit);
  ASSERT_EQ(changes.Count(), 1);
  EXPECT_EQ(change.Event, rceValueAdded);
  EXPECT_EQ(change.ValueName, L"Copy");
  // Both names are the copy's name, and the source's name is not kept in these fields.
  EXPECT_EQ(change.ValueNameOld, L"Copy");
  // The display text is the bare string, while the reg line quotes both the name and the data.
  EXPECT_EQ(change.DataHuman, L"text");
  EXPECT_EQ(change.DataTech, L"\"Copy\"=\"text\"");
}

TEST_F(HistoryTest, TheDefaultValueShowsTheKeyPathWithItsBackslash) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"", L"default");
  TRegistryChanges changes;
  // The path has no trailing backslash here, yet both dump lines end in one, because the record
  // appends it and the empty default name adds nothing after it.
  const TRegistryChange& change = changes.AddValueRenamed(kHkeyCurrentUser, L"\\" + UserPath(), L"", L"", rb64Bit);
  const std::vector<std::wstring> lines = change.DebugDumpLines();
  EXPECT_EQ(lines[0], L"HKEY_CURRENT_USER" + KeyPath());
  EXPECT_EQ(lines[1], L"HKEY_CURRENT_USER" + KeyPath());
  EXPECT_EQ(change.DataTech, L"\"\"=\"default\"");
}

TEST(HistoryProcessWide, OneListForTheProcess) {
  // Every call returns the same object, so the whole process shares one change list.
  EXPECT_EQ(&RegistryChanges(), &RegistryChanges());
  EXPECT_STREQ(RegistryChangeEventName(rceKeyMoved), L"rceKeyMoved");
  EXPECT_STREQ(RegistryChangeEventName(rceValueModified), L"rceValueModified");
}

}  // namespace
