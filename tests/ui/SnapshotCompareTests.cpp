// The snapshot comparison: the walk over two fixture trees (what it reports, in which order, what it says when a
// key cannot be compared, and its stop), the page on a fixture hive mounted below HKEY_USERS with snapshots of
// it (the snapshot list, a comparison with its rows, groups and end state, a snapshot that does not mount, one
// the user mounted, stopping, closing the tab mid-walk) and the comparison tab that a browser page asks for.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Application.h"
#include "platform/win/Dispatcher.h"
#include "registry/HiveLoadHelpers.h"
#include "registry/Registry.Hives.List.h"
#include "store/SnapshotComments.h"
#include "support/HiveFixtures.h"
#include "support/MessagePump.h"
#include "support/ProgramSettings.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "ui/Korvalith.UI.FormMain.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.FrameCompareSnapshot.h"
#include "ui/Korvalith.UI.FrameHives.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/SharedTestForm.h"

using testsupport::LocalTime;
using testsupport::RegistryTest;

namespace {

void WriteRaw(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type, const void* data, DWORD size) {
  ASSERT_EQ(::RegSetKeyValueW(root, path.c_str(), name.c_str(), type, data, size), ERROR_SUCCESS);
}

void WriteQword(HKEY root, const std::wstring& path, const std::wstring& name, unsigned long long value) {
  WriteRaw(root, path, name, REG_QWORD, &value, sizeof value);
}

void WriteExpand(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text) {
  WriteRaw(root, path, name, REG_EXPAND_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// One line per finding, for comparing what was found and its order at a glance.
std::wstring Describe(const TRegistryCompareDifference& d, const std::wstring& base) {
  static const wchar_t* const kinds[] = {L"added", L"changed", L"removed", L"not compared"};
  std::wstring path = d.KeyPath.compare(0, base.size(), base) == 0 ? d.KeyPath.substr(base.size()) : d.KeyPath;
  std::wstring line = std::wstring(d.IsKey ? L"key " : L"value ") + kinds[d.Kind] + L" " + path;
  if (!d.IsKey) {
    line += d.ValueName + L": " + d.OldTypeText + L" " + d.OldDataText + L" -> " + d.TypeText + L" " + d.DataText;
  }
  return line;
}

// Runs a comparison on the test's thread and collects what it hands over.
struct CompareRun {
  std::vector<TRegistryCompareDifference> found;
  TRegistryCompareTotals totals;
  bool stopped = false;
};

CompareRun RunCompare(TRootKey root, const std::wstring& keyPath, const std::wstring& snapshotKeyPath,
                      bool stopFirst = false) {
  testsupport::TestApplication();
  platform::win::DispatchTarget target;
  TRegistryCompareThread thread;
  thread.FRootKey = root;
  thread.FKeyPath = keyPath;
  thread.FSnapshotKeyPath = snapshotKeyPath;
  thread.FBitness = rb64Bit;
  thread.FReports = target.Token();
  CompareRun run;
  thread.OnDifferences = [&run](TRegistryCompareThread&, const std::vector<TRegistryCompareDifference>& found) {
    run.found.insert(run.found.end(), found.begin(), found.end());
  };
  if (stopFirst) thread.Control()->Terminate();
  thread.Execute();
  platform::win::Dispatcher::Instance().Drain();
  run.totals = thread.Totals();
  run.stopped = thread.Stopped();
  return run;
}

std::vector<std::wstring> Lines(const CompareRun& run, const std::wstring& base) {
  std::vector<std::wstring> lines;
  for (const auto& d : run.found) lines.push_back(Describe(d, base));
  return lines;
}

// Two trees under the scratch key: "Current" as the registry has it now, "Snapshot" as it was.
class CompareWalk : public RegistryTest {
 protected:
  std::wstring Current() const { return UserPath() + L"\\Current"; }
  std::wstring Snapshot() const { return UserPath() + L"\\Snapshot"; }
  std::wstring CurrentBase() const { return L"\\" + Current() + L"\\"; }
  CompareRun Compare(bool stopFirst = false) {
    return RunCompare(kHkeyCurrentUser, L"\\" + Current(), L"\\" + Snapshot(), stopFirst);
  }
};

}  // namespace

TEST_F(CompareWalk, ReportsAddedChangedAndRemovedValuesAndKeysInTheirOrder) {
  const HKEY hkcu = HKEY_CURRENT_USER;
  const std::wstring s = Snapshot(), c = Current();
  // Made in the order the registry lists them (Wine sorts names; Windows keeps the order they were made in).
  // As it was:
  WriteString(hkcu, s, L"CASECHANGED", L"a");
  WriteString(hkcu, s, L"CaseSame", L"v");
  WriteString(hkcu, s, L"Changed", L"old");
  WriteString(hkcu, s, L"ExpandSame", L"x");
  WriteString(hkcu, s, L"Removed", L"gone");
  WriteString(hkcu, s, L"Same", L"same");
  WriteDword(hkcu, s, L"TypeChanged", 7);
  MakeKey(hkcu, s + L"\\Removed\\Child");
  WriteString(hkcu, s + L"\\Same", L"x", L"1");
  WriteString(hkcu, s + L"\\Sub\\L2\\L3\\L4", L"Deep", L"1");
  // As it is now:
  WriteDword(hkcu, c, L"Added", 5);
  WriteString(hkcu, c, L"CaseChanged", L"b");
  WriteString(hkcu, c, L"casesame", L"v");
  WriteString(hkcu, c, L"Changed", L"new");
  WriteExpand(hkcu, c, L"ExpandSame", L"x");
  WriteString(hkcu, c, L"Same", L"same");
  WriteQword(hkcu, c, L"TypeChanged", 7);
  WriteString(hkcu, c + L"\\Added\\Child", L"Inside", L"not listed");
  WriteString(hkcu, c + L"\\Same", L"x", L"1");
  WriteString(hkcu, c + L"\\SUB\\L2\\L3\\L4", L"Deep", L"2");

  const CompareRun run = Compare();
  // Current values from the last to the first, then the snapshot's own; then keys the same way, and deeper keys
  // breadth-first. Names match whatever their case; a type change is a difference even where the text stays.
  EXPECT_EQ(Lines(run, CurrentBase()),
            (std::vector<std::wstring>{
                L"value changed TypeChanged: REG_DWORD 0x00000007 (7) -> REG_QWORD 0x0000000000000007 (7)",
                L"value changed ExpandSame: REG_SZ x -> REG_EXPAND_SZ x",
                L"value changed Changed: REG_SZ old -> REG_SZ new",
                L"value changed CaseChanged: REG_SZ a -> REG_SZ b",
                L"value added Added:   -> REG_DWORD 0x00000005 (5)",
                L"value removed Removed: REG_SZ gone ->  ",
                L"key added Added\\",
                L"key removed Removed\\",
                L"value changed SUB\\L2\\L3\\L4\\Deep: REG_SZ 1 -> REG_SZ 2",
            }));
  EXPECT_EQ(run.totals.KeysCompared, 6) << "the start key, SUB, Same, L2, L3 and L4; added and removed keys are not "
                                           "descended into";
  EXPECT_EQ(run.totals.Differences, 9);
  EXPECT_EQ(run.totals.NotCompared, 0);
  EXPECT_FALSE(run.stopped);
  // Sizes of both sides go with the texts.
  const TRegistryCompareDifference& typeChanged = run.found.at(0);
  EXPECT_EQ(typeChanged.OldDataSize, 4);
  EXPECT_EQ(typeChanged.DataSize, 8);
}

TEST_F(CompareWalk, TheStartKeyItselfCanBeNewGoneOrNowhere) {
  struct Case {
    const char* name;
    bool current, snapshot;
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {"identical", true, true, {}},
      {"not in the snapshot", true, false, {L"key added "}},
      {"only in the snapshot", false, true, {L"key removed "}},
      {"nowhere", false, false, {L"key not compared "}},
  };
  for (const Case& c : cases) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, Current().c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, Current().c_str());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, Snapshot().c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, Snapshot().c_str());
    if (c.current) WriteString(HKEY_CURRENT_USER, Current() + L"\\Key", L"Value", L"same");
    if (c.snapshot) WriteString(HKEY_CURRENT_USER, Snapshot() + L"\\Key", L"Value", L"same");
    const CompareRun run = Compare();
    EXPECT_EQ(Lines(run, CurrentBase()), c.expected) << c.name;
    // An empty result means identical, and only then.
    EXPECT_EQ(run.totals.KeysCompared, c.current && c.snapshot ? 2 : 0) << c.name;
    EXPECT_EQ(run.totals.NotCompared, c.current || c.snapshot ? 0 : 1) << c.name;
    if (!c.current && !c.snapshot) {
      EXPECT_EQ(run.found.at(0).DataText, L"This key exists neither in the registry nor in the snapshot");
    }
  }
}

TEST_F(CompareWalk, AKeyThatCannotBeOpenedOnOneSideIsReportedNotSkipped) {
  WriteString(HKEY_CURRENT_USER, Current() + L"\\Locked", L"Value", L"now");
  WriteString(HKEY_CURRENT_USER, Snapshot() + L"\\Locked", L"Value", L"then");
  // Only the system may open the snapshot's key.
  SetKeyDacl(HKEY_CURRENT_USER, Snapshot() + L"\\Locked", L"D:P(A;;KA;;;SY)");
  HKEY probe = nullptr;
  const std::wstring locked = Snapshot() + L"\\Locked";
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, locked.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
    ::RegCloseKey(probe);
    GTEST_SKIP() << "this system lets the test open a key its DACL denies";
  }
  const CompareRun run = Compare();
  ASSERT_EQ(run.found.size(), 1u);
  EXPECT_EQ(run.found[0].Kind, ckNotCompared);
  EXPECT_EQ(run.found[0].KeyPath, CurrentBase() + L"Locked\\");
  EXPECT_EQ(run.found[0].DataText.rfind(L"This key could not be opened in the snapshot: ", 0), 0u)
      << testsupport::ScriptedPrompts::Narrow(run.found[0].DataText);
  EXPECT_EQ(run.totals.NotCompared, 1);
  EXPECT_EQ(CompareEndText(run.totals, false, L""), L"0 differences in 1 key compared; 1 key could not be compared");
  SetKeyDacl(HKEY_CURRENT_USER, locked, L"D:P(A;;KA;;;WD)");
}

TEST_F(CompareWalk, AStopRequestEndsTheWalkBeforeTheNextKey) {
  WriteString(HKEY_CURRENT_USER, Current(), L"Value", L"now");
  WriteString(HKEY_CURRENT_USER, Snapshot(), L"Value", L"then");
  const CompareRun run = Compare(true);
  EXPECT_TRUE(run.stopped);
  EXPECT_TRUE(run.found.empty());
  EXPECT_EQ(run.totals.KeysCompared, 0);
  EXPECT_EQ(CompareEndText(run.totals, true, L""), L"Stopped after 0 keys: 0 differences so far");
}

TEST(CompareEnd, TheStatusTextSaysWhatTheListCannot) {
  struct Case {
    TRegistryCompareTotals totals;
    bool stopped;
    std::wstring failure, expected;
  };
  const Case cases[] = {
      {{120, 0, 0}, false, L"", L"No differences: 120 keys compared"},
      {{120, 1, 0}, false, L"", L"1 difference in 120 keys compared"},
      {{120, 7, 2}, false, L"", L"7 differences in 120 keys compared; 2 keys could not be compared"},
      {{3, 2, 0}, true, L"", L"Stopped after 3 keys: 2 differences so far"},
      {{3, 2, 0}, false, L"out of memory", L"The comparison ended early, after 3 keys (2 differences): out of memory"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareEndText(c.totals, c.stopped, c.failure), c.expected);
}

namespace {

// A hive mounted below HKEY_USERS that holds a tree, as the process-wide hive list's only hive, and snapshots of
// it taken at fixed times.
class CompareFixtureHive : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    testsupport::TestApplication();
    keyName = L"KorvalithCompare-" + std::to_wstring(::GetCurrentProcessId());
    hives = std::make_unique<TRegistryHives>(THiveSearchPlaces{});
    scope = std::make_unique<TScopedHiveList>(*hives);
    const std::wstring file = temp.File(L"Compare.hiv");
    testsupport::MakeHiveFile(file, 1);
    hive = &hives->AddHive(file, kHkeyUsers, keyName);
    ASSERT_EQ(hive->Load(), ERROR_SUCCESS);
    WriteString(HKEY_USERS, Tree(), L"Kept", L"same");
    WriteString(HKEY_USERS, Tree(), L"Edited", L"before");
    WriteString(HKEY_USERS, Tree() + L"\\Gone", L"Inside", L"x");
  }
  void TearDown() override {
    for (const auto& listed : hives->Items())
      if (HiveKeyExists(listed->FRootKey, listed->FKeyName)) listed->Unload();
    scope.reset();
    RegistryTest::TearDown();
  }
  std::wstring Tree() const { return keyName + L"\\Tree"; }
  // Saves the hive as it is now as a snapshot of that time, with a comment when one is given.
  std::wstring TakeSnapshot(const SYSTEMTIME& time, const std::wstring& comment = L"") {
    return TakeSnapshotOf(*hive, time, comment);
  }
  std::wstring TakeSnapshotOf(const TRegistryHive& of, const SYSTEMTIME& time, const std::wstring& comment = L"") {
    const std::wstring path = GetNewSnapshotFilePath(of, time);
    HKEY key = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_USERS, of.FKeyName.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(EnableHivePrivileges(), ERROR_SUCCESS);
    EXPECT_EQ(::RegSaveKeyExW(key, path.c_str(), nullptr, REG_LATEST_FORMAT), ERROR_SUCCESS);
    ::RegCloseKey(key);
    if (!comment.empty()) SetSnapshotComment(path, comment);
    return path;
  }
  // What changed since the snapshot.
  void ChangeTree() {
    WriteString(HKEY_USERS, Tree(), L"Edited", L"after");
    WriteDword(HKEY_USERS, Tree(), L"New", 1);
    ::RegDeleteTreeW(HKEY_USERS, (Tree() + L"\\Gone").c_str());
    ::RegDeleteKeyW(HKEY_USERS, (Tree() + L"\\Gone").c_str());
  }
  std::wstring SnapshotKey(const std::wstring& snapshotFile) const {
    return keyName + L"_Snap" + SnapshotTimeStamp(snapshotFile);
  }
  static bool Mounted(const std::wstring& key) { return HiveKeyExists(kHkeyUsers, key); }

  testsupport::TempFolder temp;
  testsupport::SnapshotFolderGuard snapshots;
  testsupport::ScriptedPrompts prompts;
  std::wstring keyName;
  std::unique_ptr<TRegistryHives> hives;
  std::unique_ptr<TScopedHiveList> scope;
  TRegistryHive* hive = nullptr;
};

class ComparePage : public CompareFixtureHive {
 protected:
  void SetUp() override {
    CompareFixtureHive::SetUp();
    if (HasFatalFailure()) return;
    page = std::make_unique<TFrameRegistrySnapshotCompare>(&testsupport::SharedTestForm());
    page->OnCompareStarted = [this](TFrameRegistrySnapshotCompare&) { ++started; };
    page->OnCompareFinished = [this](TFrameRegistrySnapshotCompare&) { ++finished; };
  }
  void TearDown() override {
    page.reset();
    CompareFixtureHive::TearDown();
  }
  void CompareAndWait() {
    page->bnStartSearch.Click();
    ASSERT_TRUE(testsupport::PumpUntil([this] { return !page->Running(); }));
  }
  std::vector<std::wstring> Texts(const platform::win::ListItem& row) const {
    std::vector<std::wstring> texts;
    for (int column = 0; column < 5; ++column) texts.push_back(row.ColumnText(column));
    return texts;
  }
  const TRegistrySnapshotValueListItem* Row(const std::wstring& name) const {
    for (const auto& item : page->lvSearchResults.Items())
      if (item->ColumnText(0) == name) return dynamic_cast<const TRegistrySnapshotValueListItem*>(item.get());
    return nullptr;
  }

  std::unique_ptr<TFrameRegistrySnapshotCompare> page;
  int started = 0, finished = 0;
};

}  // namespace

TEST_F(ComparePage, ListsTheHivesSnapshotsNewestFirstWithTheirComments) {
  TakeSnapshot(LocalTime(2024, 1, 31, 23, 59, 59), L"first");
  const std::wstring newest = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  TakeSnapshot(LocalTime(2024, 2, 15, 8, 30, 0), L"middle");

  page->Init(kHkeyUsers, L"\\" + Tree(), rb64Bit);
  EXPECT_EQ(page->editKeyCurrent.Text(), L"HKEY_USERS\\" + Tree() + L"\\");
  ASSERT_EQ(page->cbSnapshot.Count(), 3);
  EXPECT_EQ(page->cbSnapshot.ItemText(0), L"2024-03-01 10:00:00 - n/a");
  EXPECT_EQ(page->cbSnapshot.ItemText(1), L"2024-02-15 08:30:00 - middle");
  EXPECT_EQ(page->cbSnapshot.ItemText(2), L"2024-01-31 23:59:59 - first");
  EXPECT_EQ(page->cbSnapshot.ItemIndex(), 0);
  EXPECT_EQ(page->editKeySnapshot.Text(), L"HKEY_USERS\\" + SnapshotKey(newest) + L"\\Tree\\");
  EXPECT_TRUE(page->bnStartSearch.Enabled());
  ASSERT_NE(page->FSnapshotHive, nullptr);
  EXPECT_TRUE(page->FSnapshotHive->FIsSnapshot);

  page->cbSnapshot.SetItemIndex(2);
  page->cbSnapshotChange();
  EXPECT_EQ(page->editKeySnapshot.Text(), L"HKEY_USERS\\" + SnapshotKey(page->FSnapshotFiles[2]) + L"\\Tree\\");
  EXPECT_EQ(SnapshotFileNameToDateText(page->FSnapshotFiles[2]), L"2024-01-31 23:59:59");
  EXPECT_TRUE(prompts.asked.empty());
}

// The list is read again each time it drops: snapshots taken and comments changed since show, removed ones go, and
// the snapshot the user chose stays chosen while it is there (else the newest is).
TEST_F(ComparePage, DroppingTheListReadsItAgainAndKeepsTheChosenSnapshot) {
  const std::wstring first = TakeSnapshot(LocalTime(2024, 1, 31, 23, 59, 59), L"first");
  const std::wstring middle = TakeSnapshot(LocalTime(2024, 2, 15, 8, 30, 0), L"middle");
  std::wstring newest;
  page->Init(kHkeyUsers, Tree(), rb64Bit);
  page->cbSnapshot.SetItemIndex(1);
  page->cbSnapshotChange();

  const struct {
    const char* what;
    std::function<void()> meanwhile;
    std::vector<std::wstring> listed;
    const std::wstring* chosen;  // nullptr: none
  } steps[] = {
      {"one taken and a comment changed",
       [&] {
         newest = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0), L"newest");
         SetSnapshotComment(first, L"first, described again");
       },
       {L"2024-03-01 10:00:00 - newest", L"2024-02-15 08:30:00 - middle",
        L"2024-01-31 23:59:59 - first, described again"},
       &first},
      {"another one removed",
       [&] { ::DeleteFileW(middle.c_str()); },
       {L"2024-03-01 10:00:00 - newest", L"2024-01-31 23:59:59 - first, described again"},
       &first},
      {"the chosen one removed", [&] { ::DeleteFileW(first.c_str()); }, {L"2024-03-01 10:00:00 - newest"}, &newest},
      {"the last one removed", [&] { ::DeleteFileW(newest.c_str()); }, {}, nullptr},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.meanwhile();
    ::SendMessageW(page->cbSnapshot.Handle(), CB_SHOWDROPDOWN, TRUE, 0);
    ::SendMessageW(page->cbSnapshot.Handle(), CB_SHOWDROPDOWN, FALSE, 0);
    std::vector<std::wstring> listed;
    for (int i = 0; i < page->cbSnapshot.Count(); ++i) listed.push_back(page->cbSnapshot.ItemText(i));
    EXPECT_EQ(listed, step.listed);
    const int index = page->cbSnapshot.ItemIndex();
    ASSERT_EQ(index >= 0, step.chosen != nullptr);
    // What a comparison would use follows the choice.
    if (step.chosen) {
      EXPECT_EQ(page->FSnapshotFiles.at(static_cast<size_t>(index)), *step.chosen);
      EXPECT_EQ(page->editKeySnapshot.Text(), L"HKEY_USERS\\" + SnapshotKey(*step.chosen) + L"\\Tree\\");
    } else {
      EXPECT_EQ(page->editKeySnapshot.Text(), L"");
    }
    EXPECT_EQ(page->bnStartSearch.Enabled(), step.chosen != nullptr);
  }
  EXPECT_TRUE(prompts.asked.empty());
}

// A comparison keeps the snapshot it started with: meanwhile the list is not read again (nor Compare offered), and
// afterwards it is, with the compared snapshot still chosen.
TEST_F(ComparePage, WhileAComparisonRunsTheListRests) {
  const testsupport::EndlessKeyTree loop(HKEY_USERS, Tree() + L"\\Loop");
  const std::wstring compared = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  page->Init(kHkeyUsers, Tree(), rb64Bit);
  page->bnStartSearch.Click();
  ASSERT_TRUE(page->Running());
  TakeSnapshot(LocalTime(2024, 3, 2, 10, 0, 0));
  page->RefreshSnapshots();
  EXPECT_EQ(page->cbSnapshot.Count(), 1);
  EXPECT_FALSE(page->bnStartSearch.Enabled());
  page->bnStopSearch.Click();
  ASSERT_TRUE(testsupport::PumpUntil([this] { return !page->Running(); }));
  page->RefreshSnapshots();
  ASSERT_EQ(page->cbSnapshot.Count(), 2);
  EXPECT_EQ(page->FSnapshotFiles.at(static_cast<size_t>(page->cbSnapshot.ItemIndex())), compared);
  EXPECT_TRUE(page->bnStartSearch.Enabled());
}

TEST_F(ComparePage, AKeyWithoutSnapshotsOffersNothingToCompare) {
  struct Case {
    const char* name;
    TRootKey root;
    std::wstring keyPath;
  };
  // A key of a hive that has no snapshot, and a key of no listed hive at all.
  const Case cases[] = {{"hive without snapshots", kHkeyUsers, Tree()}, {"no hive", kHkeyCurrentUser, UserPath()}};
  for (const Case& c : cases) {
    page->Init(c.root, c.keyPath, rb64Bit);
    EXPECT_EQ(page->cbSnapshot.Count(), 0) << c.name;
    EXPECT_FALSE(page->bnStartSearch.Enabled()) << c.name;
    EXPECT_EQ(page->editKeySnapshot.Text(), L"") << c.name;
  }
  page->StartCompare();
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{L"No or invalid snapshots found for this hive."});
  EXPECT_EQ(prompts.asked.at(0).caption, L"Compare to snapshot");
}

TEST_F(ComparePage, ComparesWithTheSnapshotMountedBesideTheHiveAndUnmountsItAfterwards) {
  const std::wstring snapshot = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  ChangeTree();
  page->Init(kHkeyUsers, Tree(), rb64Bit);
  CompareAndWait();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(Mounted(SnapshotKey(snapshot))) << "the page mounted it, so it unmounts it";
  ASSERT_NE(hives->FindByFileName(snapshot), nullptr) << "the snapshot's hive entry stays listed";
  EXPECT_FALSE(hives->FindByFileName(snapshot)->FLoaded);
  EXPECT_TRUE(prompts.asked.empty());

  // One group per key, headed by the key; header rows stand in for groups where the control has none.
  const std::wstring key = L"HKEY_USERS\\" + Tree() + L"\\";
  const auto captions = page->lvSearchResults.DisplayedCaptions();
  EXPECT_EQ(captions, (std::vector<std::wstring>{key + L" (64 bit)", L"New", L"Edited", key + L"Gone\\ (64 bit)",
                                                 L"...", L"This key was removed (only exists in snapshot)"}));
  EXPECT_EQ(Texts(*Row(L"New")), (std::vector<std::wstring>{L"New", L"REG_DWORD", L"4", L"0x00000001 (1)", L""}));
  EXPECT_EQ(Row(L"New")->ImageIndex(), ckAdded);
  EXPECT_EQ(Texts(*Row(L"Edited")), (std::vector<std::wstring>{L"Edited", L"REG_SZ", L"14 > 12", L"after", L"before"}));
  EXPECT_EQ(Row(L"Edited")->ImageIndex(), ckChanged);
  EXPECT_EQ(Row(L"Edited")->FKeyPath, L"\\" + Tree() + L"\\");
  EXPECT_EQ(Row(L"Edited")->FRootKey, kHkeyUsers);
  EXPECT_EQ(Row(L"...")->ImageIndex(), ckRemoved);

  // The end state stays in view; the parameters made room for the results and are back in use.
  EXPECT_TRUE(page->sbar.Visible());
  EXPECT_EQ(page->sbar.PanelText(0), L"3 differences in 1 key compared");
  EXPECT_FALSE(page->groupSearchParameters.Visible());
  EXPECT_EQ(page->bnToggle.Text(), L"Show");
  EXPECT_TRUE(page->cbSnapshot.Enabled());
  EXPECT_TRUE(page->bnStartSearch.Enabled());
  EXPECT_FALSE(page->bnStopSearch.Visible());

  // Again, against the same snapshot: its entry is reused and mounted again; the groups are the same.
  const size_t listed = hives->Count();
  const size_t groups = page->FGroups.Entries().size();
  CompareAndWait();
  EXPECT_EQ(hives->Count(), listed);
  EXPECT_EQ(page->FGroups.Entries().size(), groups);
  EXPECT_EQ(page->lvSearchResults.DisplayedCaptions(), captions);
  EXPECT_FALSE(Mounted(SnapshotKey(snapshot)));
}

TEST_F(ComparePage, AnIdenticalKeySaysSoAndAKeyMissingFromTheSnapshotIsARow) {
  TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  page->Init(kHkeyUsers, Tree(), rb64Bit);
  CompareAndWait();
  EXPECT_EQ(page->lvSearchResults.Count(), 0);
  EXPECT_EQ(page->sbar.PanelText(0), L"No differences: 2 keys compared");

  WriteString(HKEY_USERS, Tree() + L"\\Later", L"Value", L"x");
  page->Init(kHkeyUsers, Tree() + L"\\Later", rb64Bit);
  CompareAndWait();
  EXPECT_EQ(page->lvSearchResults.DisplayedCaptions(),
            (std::vector<std::wstring>{L"HKEY_USERS\\" + Tree() + L"\\Later\\ (64 bit)", L"...",
                                       L"This key was added (does not exist in snapshot)"}));
  EXPECT_EQ(page->sbar.PanelText(0), L"1 difference in 0 keys compared");
}

TEST_F(ComparePage, AKeyOfTheCurrentUserIsComparedWithASnapshotOfTheUsersHive) {
  // The user's own hive, listed under HKEY_USERS with the user's SID as the account search finds it.
  const std::wstring sid = testsupport::CurrentUserSidText();
  const TRegistryHive& user = hives->AddHive(temp.File(L"NTUSER.DAT"), kHkeyUsers, sid);
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Colour", L"blue");
  const std::wstring snapshot = TakeSnapshotOf(user, LocalTime(2024, 3, 1, 10, 0, 0));
  WriteString(HKEY_CURRENT_USER, UserPath(), L"Colour", L"green");

  page->Init(kHkeyCurrentUser, UserPath(), rb64Bit);
  ASSERT_EQ(page->cbSnapshot.Count(), 1);
  EXPECT_EQ(page->editKeyCurrent.Text(), L"HKEY_CURRENT_USER\\" + UserPath() + L"\\");
  EXPECT_EQ(page->editKeySnapshot.Text(), L"HKEY_USERS\\" + sid + L"_Snap20240301-100000\\" + UserPath() + L"\\");
  CompareAndWait();
  EXPECT_EQ(page->lvSearchResults.DisplayedCaptions(),
            (std::vector<std::wstring>{L"HKEY_CURRENT_USER\\" + UserPath() + L"\\ (64 bit)", L"Colour"}));
  EXPECT_EQ(Texts(*Row(L"Colour")), (std::vector<std::wstring>{L"Colour", L"REG_SZ", L"10 > 12", L"green", L"blue"}));
  EXPECT_EQ(Row(L"Colour")->FRootKey, kHkeyCurrentUser);
  EXPECT_FALSE(Mounted(sid + L"_Snap" + SnapshotTimeStamp(snapshot)));
}

TEST_F(ComparePage, ASnapshotThatDoesNotMountIsReportedAndNothingIsCompared) {
  const std::wstring snapshot = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  testsupport::TempFolder::WriteFile(snapshot, "this is no hive");
  page->Init(kHkeyUsers, Tree(), rb64Bit);
  page->bnStartSearch.Click();
  EXPECT_FALSE(page->Running());
  const auto errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"Unable to mount snapshot hive.", 0), 0u);
  EXPECT_EQ(prompts.asked.at(0).caption, L"Compare to snapshot");
  EXPECT_EQ(page->sbar.PanelText(0).rfind(L"The comparison did not start: the snapshot could not be mounted", 0), 0u);
  EXPECT_TRUE(page->sbar.Visible());
  EXPECT_EQ(page->lvSearchResults.Count(), 0);
  EXPECT_EQ(started, 0);
  EXPECT_FALSE(Mounted(SnapshotKey(snapshot)));
  EXPECT_TRUE(page->groupSearchParameters.Visible()) << "nothing started, nothing hidden";
}

TEST_F(ComparePage, ASnapshotTheUserMountedStaysMounted) {
  const std::wstring snapshot = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  ChangeTree();
  page->Init(kHkeyUsers, Tree(), rb64Bit);
  ASSERT_EQ(page->FSnapshotHive->Load(), ERROR_SUCCESS);
  CompareAndWait();
  EXPECT_EQ(page->lvSearchResults.Count(), 3);
  EXPECT_TRUE(Mounted(SnapshotKey(snapshot)));
  EXPECT_EQ(testsupport::MountedMarker(HKEY_USERS, SnapshotKey(snapshot)), 1);
}

TEST_F(ComparePage, StopEndsTheComparisonAndUnmountsTheSnapshot) {
  // A tree without end on both sides (the snapshot keeps the links, which lead back into the live tree): the
  // comparison runs until it is stopped.
  const testsupport::EndlessKeyTree loop(HKEY_USERS, Tree() + L"\\Loop");
  const std::wstring snapshot = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  page->Init(kHkeyUsers, Tree(), rb64Bit);
  page->bnStartSearch.Click();
  ASSERT_TRUE(page->bnStopSearch.Visible());
  // The user shows the parameters again to reach Stop: the snapshot and the start button rest, Stop takes input
  // (a window takes no mouse or keyboard input while any window it lies in is disabled).
  page->bnToggle.Click();
  ASSERT_TRUE(page->groupSearchParameters.Visible());
  EXPECT_FALSE(page->cbSnapshot.Enabled());
  EXPECT_FALSE(page->bnStartSearch.Enabled());
  for (HWND window = page->bnStopSearch.Handle(); window; window = ::GetParent(window))
    EXPECT_TRUE(::IsWindowEnabled(window)) << "a window that holds Stop is disabled";
  page->bnStopSearch.Click();
  ASSERT_TRUE(testsupport::PumpUntil([this] { return !page->Running(); })) << "Stop ends the comparison";
  const std::wstring status = page->sbar.PanelText(0);
  EXPECT_EQ(status.rfind(L"Stopped after ", 0), 0u) << testsupport::ScriptedPrompts::Narrow(status);
  EXPECT_FALSE(Mounted(SnapshotKey(snapshot)));
  EXPECT_EQ(finished, 1);
}

TEST_F(ComparePage, ClosingThePageMidWalkStopsItAndUnmountsTheSnapshot) {
  // A tree without end on both sides: the walk is still going when the page closes, and only a stop ends it.
  const testsupport::EndlessKeyTree loop(HKEY_USERS, Tree() + L"\\Loop");
  const std::wstring snapshot = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  page->Init(kHkeyUsers, Tree(), rb64Bit);
  page->bnStartSearch.Click();
  ASSERT_TRUE(page->Running());
  EXPECT_TRUE(Mounted(SnapshotKey(snapshot)));
  page.reset();
  // Whatever the thread still had to say went nowhere; the snapshot goes once the thread has let go of it.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return !Mounted(SnapshotKey(snapshot)); }, 5000));
  EXPECT_EQ(finished, 0);
}

TEST_F(ComparePage, AComparisonWithAnotherSnapshotKeepsNothingAnEarlierOneSaidOfAKey) {
  // Snapshot A: no "Later" key yet; snapshot B: "Later" with its value, which has changed since.
  TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  WriteString(HKEY_USERS, Tree() + L"\\Later", L"Value", L"then");
  TakeSnapshot(LocalTime(2024, 3, 2, 10, 0, 0));
  WriteString(HKEY_USERS, Tree() + L"\\Later", L"Value", L"now");
  page->Init(kHkeyUsers, Tree(), rb64Bit);
  ASSERT_EQ(page->cbSnapshot.Count(), 2);
  const std::wstring later = L"HKEY_USERS\\" + Tree() + L"\\Later\\ (64 bit)";

  page->cbSnapshot.SetItemIndex(1);  // A
  page->cbSnapshotChange();
  CompareAndWait();
  EXPECT_EQ(page->lvSearchResults.DisplayedCaptions(),
            (std::vector<std::wstring>{later, L"...", L"This key was added (does not exist in snapshot)"}));

  page->cbSnapshot.SetItemIndex(0);  // B: the key's group comes back with its changed value, and nothing else
  page->cbSnapshotChange();
  CompareAndWait();
  EXPECT_EQ(page->lvSearchResults.DisplayedCaptions(), (std::vector<std::wstring>{later, L"Value"}));
  EXPECT_EQ(Texts(*Row(L"Value")), (std::vector<std::wstring>{L"Value", L"REG_SZ", L"10 > 8", L"now", L"then"}));
}

TEST_F(CompareFixtureHive, ComparisonsShareAMountAndLeaveTheUsersOwn) {
  const std::wstring file = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  TRegistryHive& snapshot = hives->AddSnapshotHive(*hive, file);
  const std::wstring key = SnapshotKey(file);
  // Two comparisons of one snapshot: the first mounts it, the last unmounts it.
  ASSERT_EQ(AcquireSnapshotMount(snapshot), ERROR_SUCCESS);
  ASSERT_EQ(AcquireSnapshotMount(snapshot), ERROR_SUCCESS);
  ReleaseSnapshotMount(snapshot);
  EXPECT_TRUE(Mounted(key));
  ReleaseSnapshotMount(snapshot);
  EXPECT_FALSE(Mounted(key));
  // Mounted by the user before: left as it was.
  ASSERT_EQ(snapshot.Load(), ERROR_SUCCESS);
  ASSERT_EQ(AcquireSnapshotMount(snapshot), ERROR_SUCCESS);
  ReleaseSnapshotMount(snapshot);
  EXPECT_TRUE(Mounted(key));
}

namespace {

// In a 32-bit tab a key below HKEY_LOCAL_MACHINE\SOFTWARE is the one below its Wow6432Node; the snapshot of the
// hive, mounted where nothing is redirected, must be read in the same branch.
class CompareViews : public RegistryTest {};

}  // namespace

TEST_F(CompareViews, EachViewIsComparedWithItsOwnBranchOfTheSnapshot) {
  testsupport::TestApplication();
  testsupport::TempFolder temp;
  testsupport::SnapshotFolderGuard snapshots;
  testsupport::ScriptedPrompts prompts;
  TRegistryHives hives{THiveSearchPlaces{}};
  const TScopedHiveList scope(hives);
  TRegistryHive& software = hives.AddHive(temp.File(L"SOFTWARE"), kHkeyLocalMachine, L"Software");
  software.FIsRunningSystem = software.FLoaded = true;
  const std::wstring below = MachinePath().substr(std::wstring(L"Software\\").size());  // KorvalithTests\<test>
  WriteString(HKEY_LOCAL_MACHINE, MachinePath(), L"Seen", L"64-bit branch", KEY_WOW64_64KEY);
  WriteString(HKEY_LOCAL_MACHINE, MachinePath(), L"Seen", L"32-bit branch", KEY_WOW64_32KEY);
  // The snapshot holds both branches as the hive does.
  const std::wstring source = UserPath() + L"\\Hive";
  WriteString(HKEY_CURRENT_USER, source + L"\\" + below, L"Seen", L"64-bit branch");
  WriteString(HKEY_CURRENT_USER, source + L"\\Wow6432Node\\" + below, L"Seen", L"32-bit branch");
  const std::wstring file = GetNewSnapshotFilePath(software, LocalTime(2024, 3, 1, 10, 0, 0));
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, source.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(EnableHivePrivileges(), ERROR_SUCCESS);
  const LONG saved = ::RegSaveKeyExW(key, file.c_str(), nullptr, REG_LATEST_FORMAT);
  ::RegCloseKey(key);
  ASSERT_EQ(saved, ERROR_SUCCESS);

  const struct {
    TRegistryBitness view;
    std::wstring branch;
  } cases[] = {{rb32Bit, L"Wow6432Node\\"}, {rb64Bit, L""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(TRegistryBitnessHelper::ToDisplayText(c.view)));
    TFrameRegistrySnapshotCompare page(&testsupport::SharedTestForm());
    page.Init(kHkeyLocalMachine, L"\\" + MachinePath(), c.view);
    EXPECT_EQ(page.editKeySnapshot.Text(),
              L"HKEY_LOCAL_MACHINE\\Software_Snap20240301-100000\\" + c.branch + below + L"\\");
    page.bnStartSearch.Click();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !page.Running(); }));
    EXPECT_EQ(page.sbar.PanelText(0), L"No differences: 1 key compared");
    EXPECT_EQ(page.lvSearchResults.Count(), 0);
  }
  EXPECT_TRUE(prompts.asked.empty());
}

namespace {

class CompareTab : public CompareFixtureHive {
 protected:
  void TearDown() override {
    if (form.Handle()) form.Destroy();
    CompareFixtureHive::TearDown();
  }
  testsupport::ProgramSettings settings;
  TFormKorvalith2 form;
};

}  // namespace

TEST_F(CompareTab, TheBrowsersCompareCommandOpensAComparisonOfItsKey) {
  TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  ChangeTree();
  form.CreateWindowAndControls();
  form.Show();
  platform::win::Application::Instance().ProcessMessages();
  TRegistryBrowserTabSheet* browser =
      form.OpenBrowserTab(kHkeyUsers, L"\\" + Tree(), L"", rb64Bit, false, false, nullptr);
  ASSERT_NE(browser, nullptr);
  browser->Frame().UpdateKeyActions();
  ASSERT_TRUE(browser->Frame().aKeyCompareSnapshot.Enabled());
  browser->Frame().aKeyCompareSnapshot.Execute();

  auto* tab = dynamic_cast<TRegistryCompareSnapshotTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->Caption(), L"Compare to snapshot");
  EXPECT_EQ(tab->ImageIndex(), 6);
  EXPECT_EQ(tab->FSourceTab, browser->TabId());
  TFrameRegistrySnapshotCompare& page = tab->Frame();
  EXPECT_EQ(page.editKeyCurrent.Text(), L"HKEY_USERS\\" + Tree() + L"\\");
  EXPECT_EQ(page.cbSnapshot.Count(), 1);
  page.bnStartSearch.Click();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !page.Running(); }));
  EXPECT_EQ(page.lvSearchResults.Count(), 3);

  // Closed with the window's command: the tab and its page go.
  form.aCloseTab.Execute();
  EXPECT_EQ(dynamic_cast<TRegistryCompareSnapshotTabSheet*>(form.pcMain.ActivePage()), nullptr);
}

// A snapshot taken on the hives page while a comparison tab is open is listed when the user comes back to the tab.
TEST_F(CompareTab, ASnapshotTakenOnTheHivesPageIsListedWhenTheComparisonTabIsShownAgain) {
  const std::wstring older = TakeSnapshot(LocalTime(2024, 3, 1, 10, 0, 0));
  form.CreateWindowAndControls();
  form.Show();
  platform::win::Application::Instance().ProcessMessages();
  TRegistryCompareSnapshotTabSheet* compare = form.CreateCompareTab(nullptr, kHkeyUsers, Tree(), rb64Bit);
  TFrameRegistrySnapshotCompare& page = compare->Frame();
  ASSERT_EQ(page.cbSnapshot.Count(), 1);

  form.ShowHivesTab();
  auto* hivesTab = dynamic_cast<TRegistryHivesTabSheet*>(form.pcMain.ActivePage());
  ASSERT_NE(hivesTab, nullptr);
  TFrameHiveList& hivesPage = hivesTab->Frame();
  TRegistryHiveListItem* row = hivesPage.FindHiveRow(*hive);
  ASSERT_NE(row, nullptr);
  hivesPage.lvHives.SelectItem(row);
  prompts.inputAnswers = {L"taken meanwhile"};
  hivesPage.aSaveSnapshot.Execute();
  ASSERT_EQ(ListSnapshotFiles(*hive).size(), 2u);
  EXPECT_TRUE(prompts.Errors().empty());

  form.pcMain.SetActivePage(compare, true);  // the user clicks the comparison tab
  ASSERT_EQ(page.cbSnapshot.Count(), 2);
  const std::wstring entry = page.cbSnapshot.ItemText(0);
  EXPECT_EQ(entry.substr(entry.size() - std::wstring(L" - taken meanwhile").size()), L" - taken meanwhile");
  EXPECT_EQ(page.cbSnapshot.ItemIndex(), 1) << "the snapshot chosen before stays chosen";
  EXPECT_EQ(page.FSnapshotFiles.at(1), older);
}
