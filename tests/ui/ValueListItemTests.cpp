// Value rows on scratch keys: what they show for every value type, the comparison and search rows, and the
// value commands answered through scripted prompts and editors.
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "registry/Registry.Enhanced.h"
#include "store/Korvalith.FavoriteValues.h"
#include "store/Korvalith.History.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"

namespace {

// Editors that answer as the test says and record what they were shown.
class ScriptedEditors : public TValueEditors {
 public:
  // An unset answer makes the matching edit return false, as a cancelled dialog does; a set answer
  // is written into the data and the edit returns true. Answers stay set across calls until the
  // test changes them.
  std::optional<std::wstring> stringAnswer;
  std::optional<std::int32_t> dwordAnswer;
  std::optional<std::int64_t> qwordAnswer;
  std::optional<std::vector<std::wstring>> linesAnswer;
  // What the last edit call was shown. shownData is text, so all four kinds can be compared as
  // strings.
  std::wstring shownName, shownData, shownNotice;
  TMeanings shownMeanings;
  // Counts every edit call, cancelled or not, so a test can prove a value was refused before any
  // editor opened.
  int opened = 0;

  bool EditStringData(const std::wstring& name, std::wstring& data, const TMeanings& meanings,
                      const std::wstring& notice) override {
    ++opened;
    shownName = name;
    shownData = data;
    shownMeanings = meanings;
    shownNotice = notice;
    // With no answer the data stays as it came in.
    if (!stringAnswer) return false;
    data = *stringAnswer;
    return true;
  }
  bool EditDWordData(const std::wstring& name, std::int32_t& data, const TMeanings& meanings,
                     const std::wstring& notice) override {
    ++opened;
    shownName = name;
    // to_wstring of the signed value, so a DWORD holding 0xFFFFFFFF is shown as -1.
    shownData = std::to_wstring(data);
    shownMeanings = meanings;
    shownNotice = notice;
    if (!dwordAnswer) return false;
    data = *dwordAnswer;
    return true;
  }
  // The QWORD editor gets no meanings, so shownMeanings keeps whatever an earlier call set.
  bool EditQWordData(const std::wstring& name, std::int64_t& data, const std::wstring& notice) override {
    ++opened;
    shownName = name;
    shownData = std::to_wstring(data);
    shownNotice = notice;
    if (!qwordAnswer) return false;
    data = *qwordAnswer;
    return true;
  }
  // This editor gets no notice, so shownNotice keeps its last value.
  bool EditMultiStringData(const std::wstring& name, std::vector<std::wstring>& lines) override {
    ++opened;
    shownName = name;
    shownData.clear();
    // Each line is followed by |, so lines a and b record as a|b| and no lines record as empty.
    for (auto& l : lines) shownData += l + L"|";
    if (!linesAnswer) return false;
    lines = *linesAnswer;
    return true;
  }
  // The rows never add values.
  bool NewStringData(std::wstring&, std::wstring&, const TValueNameCheck&) override { return Unexpected(); }
  bool NewDWordData(std::wstring&, std::int32_t&, const TValueNameCheck&) override { return Unexpected(); }
  bool NewQWordData(std::wstring&, std::int64_t&, const TValueNameCheck&) override { return Unexpected(); }
  bool NewMultiStringData(std::wstring&, std::vector<std::wstring>&, const TValueNameCheck&) override {
    return Unexpected();
  }

 private:
  // ADD_FAILURE marks the test failed without stopping it, and false lets the caller go on as
  // after a cancel.
  static bool Unexpected() {
    ADD_FAILURE() << "a row opened a new-value dialog";
    return false;
  }
};

// Each test gets the fixture's scratch key under HKEY_CURRENT_USER, and prompts and editors answer
// whatever the rows ask. editorScope is built from editors; by member order it is constructed
// after editors and destroyed before them.
class ValueRows : public testsupport::RegistryTest {
 protected:
  // Builds a row for the 64-bit view with a key path starting with a backslash, then fills it by
  // reading the named value through a key opened for reading.
  std::unique_ptr<TRegistryValueListItem> Row(const std::wstring& name) {
    auto row = std::make_unique<TRegistryValueListItem>();
    row->FBitness = rb64Bit;
    row->FRootKey = kHkeyCurrentUser;
    row->FKeyPath = L"\\" + UserPath();
    TRegistryEnhanced registry(KEY_READ | KEY_WOW64_64KEY);
    registry.SetRootKey(kHkeyCurrentUser);
    // EXPECT rather than ASSERT, since ASSERT needs a void function; after a failed open the row
    // is still returned for the test to check.
    EXPECT_TRUE(registry.OpenKey(row->FKeyPath, false));
    row->LoadFromRegistry(registry, name);
    return row;
  }
  // Writes the bytes as given under any type number, including sizes no type expects.
  void Raw(const std::wstring& name, DWORD type, std::vector<uint8_t> data) {
    WriteValue(HKEY_CURRENT_USER, UserPath(), name, type, data.data(), static_cast<DWORD>(data.size()));
  }
  TRegRawValue Read(const std::wstring& name) {
    TRegRawValue v;
    DWORD type = 0;
    std::string data;
    // A missing value reads as type 0xFFFFFFFF with no bytes, so comparing it with a written value
    // fails.
    if (!ReadValue(HKEY_CURRENT_USER, UserPath(), name, type, data)) return {0xFFFFFFFF, {}};
    v.RawType = type;
    v.Data.assign(data.begin(), data.end());
    return v;
  }
  // The count of changes in the history; tests compare it before and after a command to see
  // whether that command recorded one.
  int HistoryCount() const { return RegistryChanges().Count(); }

  testsupport::ScriptedPrompts prompts;
  ScriptedEditors editors;
  ScopedValueEditors editorScope{editors};
};

// Little-endian UTF-16 of the text plus one NUL, or two for a multi-string list: abc gives 8
// bytes, and a\0b with two NULs gives a 0 b 0 0, 10 bytes.
std::vector<uint8_t> Utf16Bytes(const std::wstring& text, bool twoNulls = false) {
  std::vector<uint8_t> b;
  for (wchar_t c : text + (twoNulls ? std::wstring(2, L'\0') : std::wstring(1, L'\0'))) {
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  return b;
}

}  // namespace

// Each row shows type, size and data columns, and size is the byte count: default plus its NUL is
// 16 bytes. All three string kinds take the string image, both DWORD kinds take the integer image,
// and the rest take the other image. In this table strings, DWORDs and QWORDs are editable,
// oversized numbers included, and those show failure to read data in place of their data.
TEST_F(ValueRows, RowsShowTypeSizeImageAndEditabilityForEveryType) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<uint8_t> data;
    const wchar_t* typeText;
    const wchar_t* size;
    int image;
    bool editable;
    const wchar_t* dataText = nullptr;
  };
  const Case cases[] = {
      {L"", REG_SZ, Utf16Bytes(L"default"), L"REG_SZ", L"16", kValueImageString, true},
      {L"Sz", REG_SZ, Utf16Bytes(L"abc"), L"REG_SZ", L"8", kValueImageString, true},
      {L"Expand", REG_EXPAND_SZ, Utf16Bytes(L"%PATH%"), L"REG_EXPAND_SZ", L"14", kValueImageString, true},
      {L"Multi", REG_MULTI_SZ, Utf16Bytes(std::wstring(L"a\0b", 3), true), L"REG_MULTI_SZ", L"10", kValueImageString, true},
      {L"Dword", REG_DWORD, {1, 0, 0, 0}, L"REG_DWORD", L"4", kValueImageInteger, true},
      {L"BigEndian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, L"REG_DWORD_BIG_ENDIAN", L"4", kValueImageInteger, false},
      {L"Qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, L"REG_QWORD", L"8", kValueImageOther, true},
      {L"Binary", REG_BINARY, {1, 2, 3}, L"REG_BINARY", L"3", kValueImageOther, false},
      {L"None", REG_NONE, {}, nullptr, L"0", kValueImageOther, false},
      {L"Odd", 0x1234, {9}, nullptr, L"1", kValueImageOther, false},
      // Any program can store more bytes than a number holds; the row still shows it, and listing goes on.
      {L"LongDword", REG_DWORD, {1, 2, 3, 4, 5}, L"REG_DWORD", L"5", kValueImageInteger, true, L"failure to read data"},
      {L"LongQword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8, 9}, L"REG_QWORD", L"9", kValueImageOther, true,
       L"failure to read data"},
  };
  // Every value is written before any row is read, so the enumeration below finds all of them.
  for (const Case& c : cases) Raw(c.name, c.type, c.data);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << testsupport::ScriptedPrompts::Narrow(c.name));
    auto row = Row(c.name);
    EXPECT_EQ(row->caption, c.name);
    ASSERT_EQ(row->subItems.size(), 3u);
    // The type text of REG_NONE and of the unknown type number is left unchecked.
    if (c.typeText) {
      EXPECT_EQ(row->subItems[0], c.typeText);
    }
    EXPECT_EQ(row->subItems[1], c.size);
    if (c.dataText) {
      EXPECT_EQ(row->subItems[2], c.dataText);
    }
    EXPECT_EQ(row->ImageIndex(), c.image);
    EXPECT_EQ(row->CanEditValue(), c.editable);
    EXPECT_EQ(row->FRawType, c.type);
    // No data image, as nothing documents the scratch key.
    EXPECT_EQ(row->DataImageIndex(), -1);
  }
  // Rows filled from one enumeration of the key, as a listed key's are, show the same.
  TRegistryEnhanced registry(KEY_READ | KEY_WOW64_64KEY);
  registry.SetRootKey(kHkeyCurrentUser);
  ASSERT_TRUE(registry.OpenKey(L"\\" + UserPath(), false));
  // One enumeration must return exactly the written values. Each value is then loaded both ways
  // and the two rows are compared field by field, documentation count included.
  const std::vector<TRegNamedValue> values = registry.GetValues();
  EXPECT_EQ(values.size(), std::size(cases));
  for (const TRegNamedValue& value : values) {
    SCOPED_TRACE(testing::Message() << "enumerated " << testsupport::ScriptedPrompts::Narrow(value.Name));
    auto byName = Row(value.Name);
    TRegistryValueListItem listed;
    listed.FRootKey = kHkeyCurrentUser;
    listed.FKeyPath = byName->FKeyPath;
    // This overload fills the row from the enumerated value; the root and key path are set by hand
    // first, so both rows name the same place.
    listed.LoadFromRegistry(value);
    EXPECT_EQ(listed.caption, byName->caption);
    EXPECT_EQ(listed.FValueName, byName->FValueName);
    EXPECT_EQ(listed.subItems, byName->subItems);
    EXPECT_EQ(listed.ImageIndex(), byName->ImageIndex());
    EXPECT_EQ(listed.DataImageIndex(), byName->DataImageIndex());
    EXPECT_EQ(listed.FRawType, byName->FRawType);
    EXPECT_EQ(listed.FDataType, byName->FDataType);
    EXPECT_EQ(listed.FDocumentationEntries.size(), byName->FDocumentationEntries.size());
  }
  // A value that is gone when the row is filled.
  auto missing = Row(L"Missing");
  // A missing value shows empty type and data, a dash for its size and no image.
  EXPECT_EQ(missing->subItems, (std::vector<std::wstring>{L"", L"-", L""}));
  EXPECT_EQ(missing->ImageIndex(), -1);
}

// Loading a row again replaces its documentation entries instead of adding to them: an entry put
// in by hand is gone after the reload.
TEST_F(ValueRows, ARowFilledAgainHoldsOnlyTheDocumentationFoundNow) {
  Raw(L"Plain", REG_DWORD, {1, 0, 0, 0});
  auto row = Row(L"Plain");
  ASSERT_TRUE(row->FDocumentationEntries.empty());  // the scratch key is documented nowhere
  row->FDocumentationEntries.push_back(std::make_unique<TRegistryInformation>());
  TRegistryEnhanced registry(KEY_READ | KEY_WOW64_64KEY);
  registry.SetRootKey(kHkeyCurrentUser);
  ASSERT_TRUE(registry.OpenKey(row->FKeyPath, false));
  row->LoadFromRegistry(registry, L"Plain");  // as after its bytes were saved
  EXPECT_TRUE(row->FDocumentationEntries.empty());
  EXPECT_EQ(row->DataImageIndex(), -1);
}

TEST_F(ValueRows, FullPathAndRawRead) {
  Raw(L"Bin", REG_BINARY, {5, 6, 7});
  auto row = Row(L"Bin");
  // The root's name, the key path and the value name are joined with single backslashes, whether
  // or not the key path starts with one.
  EXPECT_EQ(row->GetFullPath(), L"HKEY_CURRENT_USER\\" + UserPath() + L"\\Bin");
  std::vector<uint8_t> stream;
  row->ReadRawData(stream);
  EXPECT_EQ(stream, (std::vector<uint8_t>{5, 6, 7}));
  // For a key that is gone, ReadRawData leaves the stream untouched instead of clearing it.
  row->FKeyPath = L"\\" + UserPath() + L"\\Gone";
  std::vector<uint8_t> untouched{1};
  row->ReadRawData(untouched);
  EXPECT_EQ(untouched, std::vector<uint8_t>{1});
  // A row with no root set reports HKEY_CURRENT_USER as its root.
  TRegistryValueListItem bare;
  bare.FKeyPath = L"Software\\Foo";
  bare.SetValueName(L"Bar");
  EXPECT_EQ(bare.GetFullPath(), L"HKEY_CURRENT_USER\\Software\\Foo\\Bar");
}

TEST_F(ValueRows, FavouritesMoveTheRowBetweenGroups) {
  Raw(L"Sticky", REG_DWORD, {1, 0, 0, 0});
  platform::win::ListView list;
  // The row is added to a list view, and the favourite commands set its group id there.
  auto& row = static_cast<TRegistryValueListItem&>(list.Add(Row(L"Sticky")));
  // The value is not a favourite yet, so the row goes to the values group.
  row.UpdateFavoriteGroup();
  EXPECT_EQ(row.GroupId(), kValueGroupValues);
  row.AddToFavorites();
  EXPECT_EQ(row.GroupId(), kValueGroupSticky);
  EXPECT_TRUE(TFavoriteValueList::Instance().IsFavorite(row.GetFullPath()));
  row.AddToFavorites();  // once only
  int count = 0;
  // The bool adds 0 or 1, counting the entries equal to the row's full path; after the second add
  // there must still be exactly one.
  for (auto& item : TFavoriteValueList::Instance().Items()) count += item == row.GetFullPath();
  EXPECT_EQ(count, 1);
  // Removing puts the row back in the values group and takes its path off the favourites list.
  row.RemoveFromFavorites();
  EXPECT_EQ(row.GroupId(), kValueGroupValues);
  EXPECT_FALSE(TFavoriteValueList::Instance().IsFavorite(row.GetFullPath()));
}

// A search row's columns are type, size and data, in that order, whatever order the arguments come
// in.
TEST(ValueRowTexts, SearchAndComparisonRows) {
  TRegistryValueListItem search;
  search.LoadFromSearchResult(L"Name", L"data", L"REG_SZ", 12);
  EXPECT_EQ(search.caption, L"Name");
  EXPECT_EQ(search.FValueName, L"Name");
  EXPECT_EQ(search.subItems, (std::vector<std::wstring>{L"REG_SZ", L"12", L"data"}));

  // A comparison row's four columns are type, size, new data and old data. Type and size show old
  // > new when the two differ and one text when they are equal. When the value exists on one side
  // only, only that side's text is shown.
  struct Case {
    const wchar_t *type, *oldType;
    int size, oldSize;
    const wchar_t *typeText, *sizeText;
  };
  const Case cases[] = {
      {L"REG_QWORD", L"REG_DWORD", 8, 4, L"REG_DWORD > REG_QWORD", L"4 > 8"},
      {L"REG_SZ", L"REG_SZ", 6, 6, L"REG_SZ", L"6"},
      {L"REG_SZ", L"REG_SZ", 8, 6, L"REG_SZ", L"6 > 8"},
      {L"", L"REG_BINARY", 0, 3, L"REG_BINARY", L"3"},   // only in the snapshot
      {L"REG_DWORD", L"", 4, 0, L"REG_DWORD", L"4"},     // only in the registry
  };
  for (const Case& c : cases) {
    TRegistrySnapshotValueListItem row;
    row.LoadFromComparison(L"V", L"new", L"old", c.type, c.oldType, c.size, c.oldSize);
    EXPECT_EQ(row.caption, L"V");
    ASSERT_EQ(row.subItems.size(), 4u);
    EXPECT_EQ(row.subItems[0], c.typeText);
    EXPECT_EQ(row.subItems[1], c.sizeText);
    EXPECT_EQ(row.subItems[2], L"new");
    EXPECT_EQ(row.subItems[3], L"old");
  }
}

// oldData and newData are filled even when an edit is cancelled, as the DWORD below shows.
TEST_F(ValueRows, EditWritesEachTypeAndCancelChangesNothing) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"S", L"old");
  Raw(L"E", REG_EXPAND_SZ, Utf16Bytes(L"%X%"));
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"D", 0xFFFFFFFF);
  Raw(L"Q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0});
  Raw(L"M", REG_MULTI_SZ, Utf16Bytes(std::wstring(L"a\0b", 3), true));
  std::wstring oldData, newData;

  auto s = Row(L"S");
  // stringAnswer starts unset, so this first edit is cancelled and the value keeps its bytes.
  EXPECT_EQ(s->EditValue(oldData, newData), vcrCancelled);
  EXPECT_EQ(Read(L"S").Data, Utf16Bytes(L"old"));
  editors.stringAnswer = L"new";
  EXPECT_EQ(s->EditValue(oldData, newData), vcrDone);
  EXPECT_EQ(oldData, L"old");
  EXPECT_EQ(newData, L"new");
  EXPECT_EQ(Read(L"S").RawType, static_cast<DWORD>(REG_SZ));
  // The row's data column follows the written text.
  EXPECT_EQ(s->subItems[2], L"new");

  auto e = Row(L"E");
  // The REG_EXPAND_SZ value is written as its own type, not as REG_SZ.
  editors.stringAnswer = L"%Y%";
  EXPECT_EQ(e->EditValue(oldData, newData), vcrDone);
  EXPECT_EQ(Read(L"E").RawType, static_cast<DWORD>(REG_EXPAND_SZ));  // the type stays
  EXPECT_EQ(Read(L"E").Data, Utf16Bytes(L"%Y%"));

  auto d = Row(L"D");
  // dwordAnswer is unset, so the edit is cancelled, but the editor was shown -1 for 0xFFFFFFFF and
  // both data texts hold -1.
  EXPECT_EQ(d->EditValue(oldData, newData), vcrCancelled);
  EXPECT_EQ(editors.shownData, L"-1");
  EXPECT_EQ(oldData, L"-1");
  EXPECT_EQ(newData, L"-1");
  editors.dwordAnswer = -2;
  EXPECT_EQ(d->EditValue(oldData, newData), vcrDone);
  EXPECT_EQ(newData, L"-2");
  // -2 is stored little-endian as FE FF FF FF.
  EXPECT_EQ(Read(L"D").Data, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));

  auto q = Row(L"Q");
  editors.qwordAnswer = -5;
  EXPECT_EQ(q->EditValue(oldData, newData), vcrDone);
  EXPECT_EQ(oldData, L"1");
  EXPECT_EQ(newData, L"-5");
  EXPECT_EQ(Read(L"Q").RawType, static_cast<DWORD>(REG_QWORD));

  auto m = Row(L"M");
  editors.linesAnswer = std::vector<std::wstring>{L"x", L"y", L"z"};
  EXPECT_EQ(m->EditValue(oldData, newData), vcrDone);
  // A multi-string's data text puts a CRLF after every line, the last one included.
  EXPECT_EQ(oldData, L"a\r\nb\r\n");
  EXPECT_EQ(newData, L"x\r\ny\r\nz\r\n");
  EXPECT_EQ(Read(L"M").RawType, static_cast<DWORD>(REG_MULTI_SZ));

  Raw(L"B", REG_BINARY, {1});
  // A REG_BINARY row is not editable, and EditValue reports vcrFailed.
  EXPECT_EQ(Row(L"B")->EditValue(oldData, newData), vcrFailed);
}

// OK without an edit writes nothing, whatever the value's bytes are; a changed string keeps the bytes the editor did
// not show after the new text.
TEST_F(ValueRows, AStringEditNeverDropsWhatTheEditorCannotShow) {
  // 12 bytes: a b NUL c d NUL. The editor shows ab and keeps the 8 bytes from the first NUL on.
  const std::vector<uint8_t> abNulCd{0x61, 0, 0x62, 0, 0, 0, 0x63, 0, 0x64, 0, 0, 0};
  Raw(L"S", REG_SZ, abNulCd);
  Raw(L"Odd", REG_EXPAND_SZ, {0x61, 0, 0x62, 0, 0x63});
  Raw(L"Plain", REG_SZ, {0x61, 0, 0x62, 0});  // without its NUL
  std::wstring oldData, newData;

  auto s = Row(L"S");
  // ab matches what was shown, so the result is vcrUnchanged and the stored bytes stay as written.
  editors.stringAnswer = L"ab";  // OK without an edit
  EXPECT_EQ(s->EditValue(oldData, newData), vcrUnchanged);
  EXPECT_EQ(editors.shownData, L"ab");
  EXPECT_NE(editors.shownNotice.find(L"NUL character"), std::wstring::npos);
  EXPECT_EQ(Read(L"S").Data, abNulCd);
  editors.stringAnswer = L"abX";
  EXPECT_EQ(s->EditValue(oldData, newData), vcrDone);
  // abX is written with the kept bytes after it, 6 + 8 = 14 bytes, and the type stays the same.
  EXPECT_EQ(Read(L"S").Data, (std::vector<uint8_t>{0x61, 0, 0x62, 0, 0x58, 0, 0, 0, 0x63, 0, 0x64, 0, 0, 0}));
  EXPECT_EQ(Read(L"S").RawType, static_cast<DWORD>(REG_SZ));
  // The data texts run to the end of the string, the inner NUL as a character, without the final
  // NUL.
  EXPECT_EQ(oldData, std::wstring(L"ab\0cd", 5));
  EXPECT_EQ(newData, std::wstring(L"abX\0cd", 6));

  auto odd = Row(L"Odd");
  editors.stringAnswer = L"ab";
  EXPECT_EQ(odd->EditValue(oldData, newData), vcrUnchanged);
  EXPECT_NE(editors.shownNotice.find(L"half a character"), std::wstring::npos);
  EXPECT_EQ(Read(L"Odd").Data, (std::vector<uint8_t>{0x61, 0, 0x62, 0, 0x63}));
  editors.stringAnswer = L"Z";
  EXPECT_EQ(odd->EditValue(oldData, newData), vcrDone);
  // Z is followed by the kept odd byte with no NUL between: 5A 00 63.
  EXPECT_EQ(Read(L"Odd").Data, (std::vector<uint8_t>{0x5A, 0, 0x63}));
  EXPECT_EQ(Read(L"Odd").RawType, static_cast<DWORD>(REG_EXPAND_SZ));

  // (Wine's registry reports such a string with a NUL added, as Windows adds one where the buffer has room.)
  const TRegRawValue before = Read(L"Plain");
  auto plain = Row(L"Plain");
  editors.stringAnswer = L"ab";
  EXPECT_EQ(plain->EditValue(oldData, newData), vcrUnchanged);
  EXPECT_EQ(editors.shownNotice, L"");
  EXPECT_EQ(Read(L"Plain"), before);
  // No message was shown for any of these string edits.
  EXPECT_TRUE(prompts.asked.empty());
}

// A DWORD or QWORD of another size: OK without an edit writes nothing, and a changed number is stored in the type's
// size only once the user agreed to the size change. One of more bytes is not opened.
TEST_F(ValueRows, ANumberOfAnotherSizeIsRewrittenOnlyWhenChangedAndAgreedTo) {
  Raw(L"D3", REG_DWORD, {1, 2, 3});
  Raw(L"Q4", REG_QWORD, {1, 0, 0, 0});
  Raw(L"D5", REG_DWORD, {1, 2, 3, 4, 5});
  Raw(L"D4", REG_DWORD, {9, 0, 0, 0});
  std::wstring oldData, newData;

  // 01 02 03 reads as 0x030201 = 197121. Giving that number back unchanged writes nothing and asks
  // nothing.
  auto d3 = Row(L"D3");
  editors.dwordAnswer = 0x030201;
  EXPECT_EQ(d3->EditValue(oldData, newData), vcrUnchanged);
  EXPECT_EQ(editors.shownData, L"197121");
  EXPECT_NE(editors.shownNotice.find(L"holds 3 bytes, not 4"), std::wstring::npos);
  EXPECT_TRUE(prompts.asked.empty()) << "nothing to store, nothing to ask";
  EXPECT_EQ(Read(L"D3").Data, (std::vector<uint8_t>{1, 2, 3}));

  editors.dwordAnswer = 16;
  // A changed number first asks about the size change; IDNO cancels the edit and leaves the 3
  // bytes.
  prompts.messageAnswers = {IDNO};
  EXPECT_EQ(d3->EditValue(oldData, newData), vcrCancelled);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_NE(prompts.asked[0].text.find(L"size changes from 3 to 4 bytes"), std::wstring::npos);
  EXPECT_EQ(Read(L"D3").Data, (std::vector<uint8_t>{1, 2, 3}));
  // IDYES stores 16 in 4 bytes, and oldData is the number as shown, 197121.
  prompts.messageAnswers = {IDYES};
  EXPECT_EQ(d3->EditValue(oldData, newData), vcrDone);
  EXPECT_EQ(Read(L"D3").Data, (std::vector<uint8_t>{16, 0, 0, 0}));
  EXPECT_EQ(oldData, L"197121");
  EXPECT_EQ(newData, L"16");

  // A QWORD of 4 bytes opens as 1 with a notice; -1, once agreed to, is stored as 8 FF bytes.
  auto q4 = Row(L"Q4");
  editors.qwordAnswer = 1;
  EXPECT_EQ(q4->EditValue(oldData, newData), vcrUnchanged);
  EXPECT_NE(editors.shownNotice.find(L"REG_QWORD value holds 4 bytes, not 8"), std::wstring::npos);
  EXPECT_EQ(Read(L"Q4").Data, (std::vector<uint8_t>{1, 0, 0, 0}));
  editors.qwordAnswer = -1;
  prompts.messageAnswers = {IDYES};
  EXPECT_EQ(q4->EditValue(oldData, newData), vcrDone);
  EXPECT_NE(prompts.asked.back().text.find(L"from 4 to 8 bytes"), std::wstring::npos);
  EXPECT_EQ(Read(L"Q4").Data, std::vector<uint8_t>(8, 0xFF));

  // D5 holds more bytes than a DWORD, so the editor is not opened. One message names the value and
  // its size, and the result is vcrCancelled with the bytes kept.
  const size_t asked = prompts.asked.size();
  const int opened = editors.opened;
  EXPECT_EQ(Row(L"D5")->EditValue(oldData, newData), vcrCancelled);
  EXPECT_EQ(editors.opened, opened) << "not opened";
  ASSERT_EQ(prompts.asked.size(), asked + 1);
  EXPECT_NE(prompts.asked.back().text.find(L"\"D5\" cannot be shown as a number: it holds 5 bytes"),
            std::wstring::npos);
  EXPECT_EQ(Read(L"D5").Data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  // A value of its type's size: OK without an edit writes nothing either, and a change asks nothing.
  auto d4 = Row(L"D4");
  editors.dwordAnswer = 9;
  EXPECT_EQ(d4->EditValue(oldData, newData), vcrUnchanged);
  EXPECT_EQ(editors.shownNotice, L"");
  editors.dwordAnswer = 10;
  EXPECT_EQ(d4->EditValue(oldData, newData), vcrDone);
  EXPECT_EQ(prompts.asked.size(), asked + 1);
  EXPECT_EQ(Read(L"D4").Data, (std::vector<uint8_t>{10, 0, 0, 0}));
}

// The multi-string editor opens only values whose lines are the whole value; the others are refused in words, naming
// the value, and left to the hex pane. OK without an edit writes nothing.
TEST_F(ValueRows, AMultiStringEditorNeverLosesWhatItsLinesCannotHold) {
  // OddByte is a, NUL, NUL and one odd byte more; AfterTheEnd has a NUL past the list's end;
  // LineBreak holds CRLF inside a string. Splitting any of them into lines would lose bytes.
  const struct {
    const wchar_t* name;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {L"OddByte", {0x61, 0, 0, 0, 0, 0, 7}},
      {L"AfterTheEnd", {0x61, 0, 0, 0, 0, 0, 0, 0}},
      {L"LineBreak", Utf16Bytes(std::wstring(L"x\r\ny", 4), true)},
  };
  std::wstring oldData, newData;
  // Each refused value leaves the editor unopened even with an answer ready. It shows one message
  // quoting the name followed by whole, returns vcrCancelled and keeps the bytes.
  for (const auto& c : refused) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(c.name));
    Raw(c.name, REG_MULTI_SZ, c.bytes);
    const int opened = editors.opened;
    const size_t asked = prompts.asked.size();
    editors.linesAnswer = std::vector<std::wstring>{L"changed"};
    EXPECT_EQ(Row(c.name)->EditValue(oldData, newData), vcrCancelled);
    EXPECT_EQ(editors.opened, opened);
    ASSERT_EQ(prompts.asked.size(), asked + 1);
    EXPECT_NE(prompts.asked.back().text.find(L"\"" + std::wstring(c.name) + L"\" whole"), std::wstring::npos);
    EXPECT_EQ(Read(c.name).Data, c.bytes);
  }

  // Lines given back unchanged write nothing, even though the list's end is missing. A change
  // writes the lines with the full end: a 0 c 0 0.
  Raw(L"Open", REG_MULTI_SZ, {0x61, 0, 0, 0, 0x62, 0, 0, 0});  // a, NUL, b, NUL: the list's end missing
  auto row = Row(L"Open");
  editors.linesAnswer = std::vector<std::wstring>{L"a", L"b"};
  EXPECT_EQ(row->EditValue(oldData, newData), vcrUnchanged);
  EXPECT_EQ(Read(L"Open").Data, (std::vector<uint8_t>{0x61, 0, 0, 0, 0x62, 0, 0, 0}));
  editors.linesAnswer = std::vector<std::wstring>{L"a", L"c"};
  EXPECT_EQ(row->EditValue(oldData, newData), vcrDone);
  EXPECT_EQ(Read(L"Open").Data, Utf16Bytes(std::wstring(L"a\0c", 3), true));
}

// The row is filled through a reader destroyed at the block's end, before the key is deleted.
TEST_F(ValueRows, EditOfAValueWhoseKeyWasDeletedFailsWithoutRecreatingIt) {
  const std::wstring sub = UserPath() + L"\\Sub";
  WriteString(HKEY_CURRENT_USER, sub, L"S", L"x");
  auto row = std::make_unique<TRegistryValueListItem>();
  row->FKeyPath = L"\\" + sub;
  {
    TRegistryEnhanced registry(KEY_READ);
    registry.SetRootKey(kHkeyCurrentUser);
    ASSERT_TRUE(registry.OpenKey(row->FKeyPath, false));
    row->LoadFromRegistry(registry, L"S");
  }
  ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, sub.c_str()), ERROR_SUCCESS);
  editors.stringAnswer = L"y";
  std::wstring oldData, newData;
  // The edit fails with a last error set, and the write does not create the key again.
  EXPECT_EQ(row->EditValue(oldData, newData), vcrFailed);
  EXPECT_NE(::GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, sub));
}

// The question quotes the default value's empty name as "". IDNO keeps the value, IDYES deletes
// it, and a second delete of the value now gone fails.
TEST_F(ValueRows, DeleteAsksFirst) {
  WriteString(HKEY_CURRENT_USER, UserPath(), L"", L"default");
  auto row = Row(L"");
  prompts.messageAnswers = {IDNO};
  EXPECT_EQ(row->DeleteValue(), vcrCancelled);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].caption, L"Delete value");
  EXPECT_EQ(prompts.asked[0].text, L"Are you sure you want to delete the value \"\"?");
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, UserPath(), L""));
  prompts.messageAnswers = {IDYES};
  EXPECT_EQ(row->DeleteValue(), vcrDone);
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, UserPath(), L""));
  prompts.messageAnswers = {IDYES};
  EXPECT_EQ(row->DeleteValue(), vcrFailed);  // already gone
}

// A value of an unknown type number with 3 bytes shows that rename and duplicate carry the raw
// type and bytes over as they are.
TEST_F(ValueRows, RenameAndDuplicateKeepTheDataAndRecordTheChange) {
  Raw(L"Odd", 0x1234, {1, 2, 3});
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Other", L"replaced");
  auto row = Row(L"Odd");
  std::wstring oldName, newName;
  const int history = HistoryCount();

  // nullopt cancels the input, and typing the current name cancels as well. The prompt opens with
  // the current name filled in, and neither cancel records a change.
  prompts.inputAnswers = {std::nullopt, L"Odd"};
  EXPECT_EQ(row->Rename(oldName, newName), vcrCancelled);
  EXPECT_EQ(row->Rename(oldName, newName), vcrCancelled);  // the same name
  EXPECT_EQ(prompts.asked[0].caption, L"Rename registry value");
  EXPECT_EQ(prompts.asked[0].title, L"Please enter the new name:");
  EXPECT_EQ(prompts.asked[0].text, L"Odd");
  EXPECT_EQ(HistoryCount(), history);

  // A change of case only must not lose the value.
  prompts.inputAnswers = {L"ODD"};
  // Registry names compare without case, so reading odd finds the renamed value. The key then
  // holds only ODD and Other, and one change is recorded.
  EXPECT_EQ(row->Rename(oldName, newName), vcrDone);
  EXPECT_EQ(oldName, L"Odd");
  EXPECT_EQ(newName, L"ODD");
  EXPECT_EQ(row->caption, L"ODD");
  EXPECT_EQ(Read(L"odd"), (TRegRawValue{0x1234, {1, 2, 3}}));
  std::vector<std::wstring> names;
  {
    TRegistryEnhanced r(KEY_READ);
    r.SetRootKey(kHkeyCurrentUser);
    ASSERT_TRUE(r.OpenKey(L"\\" + UserPath(), false));
    names = r.GetValueNames();
  }
  EXPECT_EQ(names.size(), 2u);
  EXPECT_NE(std::find(names.begin(), names.end(), L"ODD"), names.end());
  EXPECT_EQ(HistoryCount(), history + 1);

  // Onto another value, in any case: refused, naming the value in the way, and nothing changes.
  for (const bool rename : {true, false}) {
    prompts.inputAnswers = {L"other"};
    ::SetLastError(ERROR_SUCCESS);
    // The last error is cleared first, so ERROR_ALREADY_EXISTS must come from this call, and
    // newName still reports the typed other.
    EXPECT_EQ(row->RenameOrDuplicate(rename, oldName, newName), vcrFailed);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(newName, L"other");
    EXPECT_EQ(Read(L"Other"), (TRegRawValue{REG_SZ, Utf16Bytes(L"replaced")}));
    EXPECT_EQ(Read(L"ODD"), (TRegRawValue{0x1234, {1, 2, 3}}));
  }
  EXPECT_EQ(HistoryCount(), history + 1);

  // A duplicate keeps the source and the row, raw type and all.
  prompts.inputAnswers = {L"Copy"};
  // The duplicate prompt has its own caption and title, and the history grows by one.
  EXPECT_EQ(row->RenameOrDuplicate(false, oldName, newName), vcrDone);
  EXPECT_EQ(prompts.asked.back().caption, L"Duplicate registry value");
  EXPECT_EQ(prompts.asked.back().title, L"Please enter the name for the copy:");
  EXPECT_EQ(row->caption, L"ODD");
  EXPECT_EQ(Read(L"Copy"), Read(L"ODD"));
  EXPECT_EQ(HistoryCount(), history + 2);

  // A key that is gone fails and writes nothing.
  row->FKeyPath = L"\\" + UserPath() + L"\\Gone";
  // Only the row's key path was changed; afterwards the missing subkey must still not exist.
  prompts.inputAnswers = {L"X"};
  EXPECT_EQ(row->Rename(oldName, newName), vcrFailed);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Gone"));
}
