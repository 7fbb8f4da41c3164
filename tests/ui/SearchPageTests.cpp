// The search page against Wine's registry: every algorithm on a scratch tree, documented meanings in data texts,
// result groups and their reuse, the page's controls through a search, Stop, closing a page during a search, and
// a regular expression that does not compile.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/sqlite/SQLiteDatabase.h"
#include "platform/win/Application.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "support/MessagePump.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "ui/Korvalith.UI.FrameRegistrySearch.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/SharedTestForm.h"

using testsupport::PumpUntil;

namespace {

enum Algorithm { kSubstring, kWildcards, kBoolean, kRegExp, kPerlRegExp, kBoyerMoore, kIdentical, kStartingBytes };

class SearchPage : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // Alpha holds a value found by its name and one found by its data, Alpha\Beta numbers and bytes, NeedleKey a
    // path that matches and a value whose name and data both match.
    WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Alpha", L"Needle", L"plain text");
    WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Alpha", L"Other", L"has needle inside");
    WriteDword(HKEY_CURRENT_USER, UserPath() + L"\\Alpha\\Beta", L"Count", 42);
    const BYTE blob[] = {0x01, 0xAB};
    WriteValue(HKEY_CURRENT_USER, UserPath() + L"\\Alpha\\Beta", L"Blob", REG_BINARY, blob, sizeof blob);
    WriteString(HKEY_CURRENT_USER, UserPath() + L"\\NeedleKey", L"needle too", L"needle too");
    const wchar_t lines[] = L"one\0two\0";
    WriteValue(HKEY_CURRENT_USER, UserPath() + L"\\Gamma", L"Multi", REG_MULTI_SZ, lines, sizeof lines);
    page = std::make_unique<TFrameRegistrySearch>(&testsupport::SharedTestForm());
    page->FDocumentation = &documentation;
    page->Init(kHkeyCurrentUser, KeyPath(), rb64Bit);
  }
  void TearDown() override {
    page.reset();
    RegistryTest::TearDown();
  }

  std::wstring KeyPath() const { return L"\\" + UserPath() + L"\\"; }

  // A search as the user starts it: the term typed, the algorithm picked, the Search button clicked.
  void Search(const std::wstring& term, int algorithm) {
    page->editSearchTerm.SetText(term);
    page->cbSearchAlgo.SetItemIndex(algorithm);
    page->bnStartSearch.Click();
    ASSERT_TRUE(PumpUntil([&] { return !page->Running(); })) << "the search did not end";
  }

  // Each row as "key below the scratch key|value name|data" ("key|" for a key's own row), in list order.
  std::vector<std::wstring> Found() const {
    std::vector<std::wstring> found;
    for (const auto& item : page->lvSearchResults.Items()) {
      auto* row = dynamic_cast<TRegistryValueListItem*>(item.get());
      std::wstring key = row->FKeyPath.substr(std::min(row->FKeyPath.size(), KeyPath().size()));
      if (row->subItems.empty())
        found.push_back(key + L"|");
      else
        found.push_back(key + L"|" + row->FValueName + L"|" + row->ColumnText(3));
    }
    return found;
  }
  static std::vector<std::wstring> Sorted(std::vector<std::wstring> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  testsupport::ScriptedPrompts prompts;
  TRegistryDocumentation documentation;
  std::unique_ptr<TFrameRegistrySearch> page;
};

// A page below a tree without end (links back to its own top): a search there runs until it is stopped, so a
// search that missed its stop would never end.
class LongSearch : public testsupport::RegistryTest {
 protected:
  testsupport::ScriptedPrompts prompts;
  void SetUp() override {
    RegistryTest::SetUp();
    testsupport::TestApplication();
    loop = std::make_unique<testsupport::EndlessKeyTree>(HKEY_CURRENT_USER, UserPath() + L"\\Loop");
    page = std::make_unique<TFrameRegistrySearch>(&testsupport::SharedTestForm());
    page->FDocumentation = &documentation;
    page->Init(kHkeyCurrentUser, L"\\" + UserPath() + L"\\Loop\\", rb64Bit);
    page->editSearchTerm.SetText(L"L1");
    page->bnStartSearch.Click();
    ASSERT_TRUE(page->Running());
    ASSERT_TRUE(PumpUntil([&] { return page->lvSearchResults.Count() > 0; })) << "no result arrived";
  }
  void TearDown() override {
    page.reset();
    loop.reset();
    RegistryTest::TearDown();
  }

  TRegistryDocumentation documentation;
  std::unique_ptr<testsupport::EndlessKeyTree> loop;
  std::unique_ptr<TFrameRegistrySearch> page;
};

}  // namespace

TEST_F(SearchPage, EachAlgorithmFindsItsKeysNamesAndData) {
  const struct {
    int algorithm;
    const wchar_t* term;
    std::vector<std::wstring> found;
  } cases[] = {
      {kSubstring,
       L"NEEDLE",
       {L"Alpha\\|Needle|plain text", L"Alpha\\|Other|has needle inside", L"NeedleKey\\|",
        L"NeedleKey\\|needle too|needle too", L"NeedleKey\\|needle too|needle too"}},
      // Equal in any letter case: a value name, a data text, a key's name (never its whole path).
      {kIdentical, L"NEEDLE", {L"Alpha\\|Needle|plain text"}},
      {kIdentical, L"HAS NEEDLE INSIDE", {L"Alpha\\|Other|has needle inside"}},
      {kIdentical, L"needlekey", {L"NeedleKey\\|"}},
      {kWildcards, L"need?e", {L"Alpha\\|Needle|plain text"}},
      {kWildcards, L"*\\needlekey\\", {L"NeedleKey\\|"}},
      {kBoolean, L"needle AND inside", {L"Alpha\\|Other|has needle inside"}},
      {kBoolean, L"one two", {L"Gamma\\|Multi|one\ttwo"}},
      {kRegExp, L"^ne+dle$", {L"Alpha\\|Needle|plain text"}},
      {kPerlRegExp, L"needle\\s+inside", {L"Alpha\\|Other|has needle inside"}},
      {kPerlRegExp, L"^0x0+2A \\(42\\)$", {L"Alpha\\Beta\\|Count|0x0000002A (42)"}},
      {kBoyerMoore, L"01ab", {L"Alpha\\Beta\\|Blob|01AB"}},
      {kStartingBytes, L"has ", {L"Alpha\\|Other|has needle inside"}},
      {kSubstring, L"nothing like it", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::ScriptedPrompts::Narrow(c.term) + " with algorithm " + std::to_string(c.algorithm));
    Search(c.term, c.algorithm);
    EXPECT_EQ(Sorted(Found()), Sorted(c.found));
  }
  EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(SearchPage, ADocumentedMeaningIsFoundThroughTheDataText) {
  testsupport::TempFolder temp;
  const std::wstring file = temp.File(L"documentation.sqlite3");
  {
    platform::SQLiteDatabase db(file);
    db.ExecSQL("CREATE TABLE folders (folderid TEXT, parentid TEXT, foldername TEXT);");
    db.ExecSQL(
        "CREATE TABLE valuedoc (entryname TEXT, description TEXT, links TEXT, value_interpretations TEXT, "
        "rootkey TEXT, path TEXT, path_jump TEXT, value TEXT, value_jump TEXT, folderid TEXT, entry_type TEXT);");
    db.ExecSQL(
        "INSERT INTO valuedoc VALUES ('Count', '', '', :meanings, 'HKCU', :path, '', 'Count', '', '1', 'dword');",
        {platform::SQLiteParam::Text(":meanings", "42=The answer\r\n7=Seven"),
         platform::SQLiteParam::Text(":path", "<wc>*\\ALPHA\\BETA\\")});
  }
  documentation.LoadFromDatabase(file, {});
  ASSERT_EQ(documentation.FEntries.size(), 1u);

  Search(L"the answer", kSubstring);
  EXPECT_EQ(Found(), (std::vector<std::wstring>{L"Alpha\\Beta\\|Count|The answer - 0x0000002A (42)"}));
  Search(L"seven", kSubstring);
  EXPECT_TRUE(Found().empty()) << "only the meaning of the value's own data is part of its text";
}

TEST_F(SearchPage, ResultsAreGroupedByKeyAndViewAndGroupsAreReused) {
  Search(L"needle", kSubstring);
  const std::wstring root = L"HKEY_CURRENT_USER" + KeyPath();
  // A matching key shows as its group with one blank row; a value whose name and data match shows twice.
  EXPECT_EQ(page->lvSearchResults.DisplayedCaptions(),
            (std::vector<std::wstring>{root + L"Alpha\\ (64 bit)", L"Needle", L"Other", root + L"NeedleKey\\ (64 bit)",
                                       L"", L"needle too", L"needle too"}));
  EXPECT_EQ(page->FGroups.Entries(), (std::vector<std::wstring>{L"64" + root + L"Alpha\\", L"64" + root + L"NeedleKey\\"}));
  const auto& rows = page->lvSearchResults.Items();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1]->ColumnText(1), L"REG_SZ");
  EXPECT_EQ(rows[1]->ColumnText(2), std::to_wstring(sizeof(L"has needle inside")));

  // A second search clears the rows; a key found again lands in the group it had, shown in the order of the
  // groups.
  Search(L"0x0000002A", kSubstring);
  EXPECT_EQ(page->lvSearchResults.DisplayedCaptions(),
            (std::vector<std::wstring>{root + L"Alpha\\Beta\\ (64 bit)", L"Count"}));
  Search(L"inside OR too OR 0x0000002A OR two", kBoolean);
  EXPECT_EQ(page->FGroups.Entries().size(), 4u) << "Alpha, NeedleKey and Alpha\\Beta were known, Gamma is new";
  EXPECT_EQ(page->lvSearchResults.DisplayedCaptions(),
            (std::vector<std::wstring>{root + L"Alpha\\ (64 bit)", L"Other", root + L"NeedleKey\\ (64 bit)",
                                       L"needle too", L"needle too", root + L"Alpha\\Beta\\ (64 bit)", L"Count",
                                       root + L"Gamma\\ (64 bit)", L"Multi"}));
  for (const auto& item : page->lvSearchResults.Items()) {
    auto* row = dynamic_cast<TRegistryValueListItem*>(item.get());
    EXPECT_EQ(page->FGroups.Entries()[static_cast<size_t>(row->GroupId())], L"64HKEY_CURRENT_USER" + row->FKeyPath);
    EXPECT_EQ(row->FRootKey, kHkeyCurrentUser);
    EXPECT_EQ(row->FBitness, rb64Bit);
  }
}

TEST_F(SearchPage, TheControlsFollowTheSearch) {
  EXPECT_EQ(page->editSearchPath.Text(), L"HKEY_CURRENT_USER" + KeyPath());
  EXPECT_EQ(page->cbSearchAlgo.Count(), 8);
  EXPECT_EQ(page->cbSearchAlgo.ItemText(4), L"Perl Regular Expressions");
  EXPECT_EQ(page->cbSearchAlgo.ItemIndex(), 0);
  EXPECT_FALSE(page->bnStartSearch.Enabled());
  EXPECT_FALSE(page->bnStopSearch.Visible());
  EXPECT_TRUE(page->sbar.Visible());
  page->editSearchTerm.SetText(L"needle");
  EXPECT_TRUE(page->bnStartSearch.Enabled());

  std::vector<std::wstring> started;
  int finished = 0;
  page->OnSearchStarted = [&](const std::wstring& pattern) { started.push_back(pattern); };
  page->OnSearchFinished = [&](TFrameRegistrySearch& sender) {
    EXPECT_EQ(&sender, page.get());
    ++finished;
  };
  page->cbSearchAlgo.SetItemIndex(kWildcards);
  page->bnStartSearch.Click();
  // While it runs (its end reaches the page only through the message loop): the parameters are locked, Stop
  // is offered, the status bar shows the progress.
  ASSERT_TRUE(page->Running());
  EXPECT_FALSE(page->editSearchTerm.Enabled());
  EXPECT_FALSE(page->cbSearchAlgo.Enabled());
  EXPECT_FALSE(page->editSearchPath.Enabled());
  EXPECT_FALSE(page->bnStartSearch.Enabled());
  EXPECT_TRUE(page->bnStopSearch.Visible() && page->bnStopSearch.Enabled());
  EXPECT_TRUE(page->sbar.Visible());
  EXPECT_TRUE(page->timerProgress.Enabled());
  EXPECT_FALSE(page->groupSearchParameters.Visible()) << "the Search button makes room for the results";
  EXPECT_EQ(page->bnToggle.Text(), L"Show");
  ASSERT_TRUE(PumpUntil([&] { return !page->Running(); }));
  EXPECT_EQ(started, (std::vector<std::wstring>{L"<wc>needle"}));
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(page->editSearchTerm.Enabled());
  EXPECT_TRUE(page->bnStartSearch.Enabled());
  EXPECT_FALSE(page->bnStopSearch.Visible());
  EXPECT_FALSE(page->sbar.Visible());
  EXPECT_FALSE(page->timerProgress.Enabled());

  page->bnToggle.Click();
  EXPECT_TRUE(page->groupSearchParameters.Visible());
  EXPECT_EQ(page->bnToggle.Text(), L"Hide");

  // Hidden with the focus on their Search button, the parameters hand it to the button that shows them again:
  // Return would otherwise start the search again through a button no one sees.
  page->bnStartSearch.SetFocus();
  ASSERT_EQ(::GetFocus(), page->bnStartSearch.Handle());
  page->bnToggle.Click();
  EXPECT_EQ(::GetFocus(), page->bnToggle.Handle());
  page->bnToggle.Click();

  // Return in the term field starts a search, an empty term included: its pattern is the bare tag.
  page->editSearchTerm.SetText(L"");
  page->cbSearchAlgo.SetItemIndex(kStartingBytes);
  page->editSearchTerm.SetFocus();
  ::SendMessageW(page->editSearchTerm.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  ::SendMessageW(page->editSearchTerm.Handle(), WM_KEYUP, VK_RETURN, 0xC0000001);
  ASSERT_TRUE(PumpUntil([&] { return !page->Running(); }));
  EXPECT_EQ(started.back(), L"<start>");
  EXPECT_TRUE(page->groupSearchParameters.Visible()) << "only the button hides the parameters";
  EXPECT_EQ(Found().size(), 17u) << "every key, and every value twice (by its name and by its data)";
}

TEST_F(SearchPage, AnExpressionThatCannotBeReadIsShownWithWhereAndStartsNothing) {
  Search(L"needle", kSubstring);
  page->bnToggle.Click();
  const size_t rows = page->lvSearchResults.Items().size();
  int started = 0;
  page->OnSearchStarted = [&](const std::wstring&) { ++started; };
  const struct {
    Algorithm algorithm;
    const wchar_t* term;
    const wchar_t* message;
  } cases[] = {
      {kRegExp, L"(needle",
       L"The search term \"(needle\" cannot be read as a regular expression: at character 1, a \"(\" is not closed "
       L"by \")\"."},
      {kPerlRegExp, L"([",
       L"The search term \"([\" cannot be read as a regular expression: at character 2, a \"[\" is not closed by "
       L"\"]\"."},
      {kRegExp, L"ne)dle",
       L"The search term \"ne)dle\" cannot be read as a regular expression: at character 3, a \")\" closes no "
       L"\"(\"."},
      // Read as the words say, these would run and list hits of "AND" or "(".
      {kBoolean, L"AND OR ( NOT",
       L"The search term \"AND OR ( NOT\" cannot be read as a Boolean expression: at character 1, \"AND\" has no term "
       L"before it."},
      {kBoolean, L"needle AND NOT",
       L"The search term \"needle AND NOT\" cannot be read as a Boolean expression: at character 12, \"NOT\" has no "
       L"term after it."},
  };
  for (const auto& c : cases) {
    page->editSearchTerm.SetText(c.term);
    page->cbSearchAlgo.SetItemIndex(c.algorithm);
    page->bnStartSearch.Click();
    EXPECT_FALSE(page->Running());
  }
  EXPECT_EQ(started, 0);
  EXPECT_EQ(page->lvSearchResults.Items().size(), rows) << "the rows of the last search stay";
  EXPECT_TRUE(page->groupSearchParameters.Visible()) << "the parameters stay for the term to be mended";
  ASSERT_EQ(prompts.asked.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(prompts.asked[i].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(prompts.asked[i].text, cases[i].message) << testsupport::ScriptedPrompts::Narrow(prompts.asked[i].text);
  }
  const size_t asked = prompts.asked.size();

  // Return in the term field says so too; the Return that closes the message goes up in the term field,
  // which must not take it for a Return of its own and show the message again.
  page->editSearchTerm.SetFocus();
  ::SendMessageW(page->editSearchTerm.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  ::SendMessageW(page->editSearchTerm.Handle(), WM_KEYUP, VK_RETURN, 0xC0000001);
  EXPECT_EQ(prompts.asked.size(), asked + 1);
  ::SendMessageW(page->editSearchTerm.Handle(), WM_KEYUP, VK_RETURN, 0xC0000001);
  EXPECT_EQ(prompts.asked.size(), asked + 1);
  EXPECT_EQ(started, 0);
}

TEST_F(SearchPage, AStartKeyThatIsMissingIsNotCreated) {
  page->Init(kHkeyCurrentUser, KeyPath() + L"Missing\\", rb64Bit);
  Search(L"missing", kSubstring);
  EXPECT_EQ(Found(), (std::vector<std::wstring>{L"Missing\\|"})) << "only its own path can match";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Missing"));
}

// A root that is no predefined key, as a remote computer's is: here a key of the scratch tree, handed over as a tab
// that connected a computer hands it, and closed as that tab closes it when it goes.
TEST_F(SearchPage, AConnectedRootIsSearchedThroughTheHandleThePageKeeps) {
  HKEY connected = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, UserPath().c_str(), 0, KEY_READ, &connected), ERROR_SUCCESS);
  page->Init(RootKeyFromHandle(connected), L"\\", rb64Bit);
  ::RegCloseKey(connected);
  Search(L"needle", kSubstring);
  std::vector<std::wstring> found;
  for (const auto& item : page->lvSearchResults.Items()) {
    auto* row = dynamic_cast<TRegistryValueListItem*>(item.get());
    found.push_back(row->FKeyPath + L"|" + row->FValueName);
    EXPECT_EQ(row->FRootKey, RootKeyFromHandle(connected)) << "the rows name the root the page was given";
  }
  EXPECT_EQ(Sorted(found), Sorted({L"\\Alpha\\|Needle", L"\\Alpha\\|Other", L"\\NeedleKey\\|",
                                   L"\\NeedleKey\\|needle too", L"\\NeedleKey\\|needle too"}));
  EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(SearchPage, ARootThatCannotBeReachedStartsNothingAndSaysSo) {
  HKEY gone = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, UserPath().c_str(), 0, KEY_READ, &gone), ERROR_SUCCESS);
  ::RegCloseKey(gone);
  page->Init(RootKeyFromHandle(gone), L"\\", rb64Bit);
  int started = 0;
  page->OnSearchStarted = [&](const std::wstring&) { ++started; };
  page->editSearchTerm.SetText(L"needle");
  page->bnStartSearch.Click();
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(started, 0);
  EXPECT_TRUE(page->groupSearchParameters.Visible()) << "nothing started, nothing hidden";
  const std::vector<std::wstring> errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"The search cannot start: the registry of \"" + page->editSearchPath.Text() + L"\"", 0),
            0u)
      << testsupport::ScriptedPrompts::Narrow(errors[0]);
}

TEST_F(SearchPage, ResultsOpenWhereTheyLive) {
  Search(L"needle", kSubstring);
  std::vector<std::wstring> opened;
  page->OnOpenResult = [&](TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                           TRegistryBitness view) {
    EXPECT_EQ(root, kHkeyCurrentUser);
    EXPECT_EQ(view, rb64Bit);
    opened.push_back(keyPath + L"|" + valueName);
  };
  for (const auto& item : page->lvSearchResults.Items()) {
    page->lvSearchResults.SelectItem(item.get());
    page->lvSearchResultsDblClick();
  }
  page->lvSearchResults.SelectItem(nullptr);
  page->lvSearchResultsDblClick();  // nothing selected: nothing opens
  EXPECT_EQ(opened, (std::vector<std::wstring>{KeyPath() + L"Alpha\\|Needle", KeyPath() + L"Alpha\\|Other",
                                               KeyPath() + L"NeedleKey\\|", KeyPath() + L"NeedleKey\\|needle too",
                                               KeyPath() + L"NeedleKey\\|needle too"}));
}

TEST_F(LongSearch, StopKeepsTheRowsFoundSoFar) {
  page->bnToggle.Click();  // the parameters are shown again to reach Stop
  page->bnStopSearch.Click();
  ASSERT_TRUE(PumpUntil([&] { return !page->Running(); }, 5000)) << "Stop ends the search after the current key";
  const size_t rows = page->lvSearchResults.Items().size();
  EXPECT_GT(rows, 0u);
  EXPECT_FALSE(page->bnStopSearch.Visible());
  EXPECT_FALSE(page->sbar.Visible());
  EXPECT_TRUE(page->editSearchTerm.Enabled());
  // Nothing more arrives once the search ended.
  ::Sleep(100);
  platform::win::Application::Instance().ProcessMessages();
  EXPECT_EQ(page->lvSearchResults.Items().size(), rows);
}

TEST_F(LongSearch, TheStatusBarShowsTheKeyBeingSearched) {
  ASSERT_TRUE(page->timerProgress.Enabled());
  EXPECT_EQ(page->timerProgress.Interval(), 500u);
  page->timerProgress.onTimer();  // a tick, without waiting half a second for it
  EXPECT_EQ(page->sbar.PanelText(0).rfind(L"HKEY_CURRENT_USER\\" + UserPath() + L"\\Loop\\", 0), 0u)
      << testsupport::ScriptedPrompts::Narrow(page->sbar.PanelText(0));
  EXPECT_EQ(page->FProgressText, page->sbar.PanelText(0));
  page->StopSearch();
  ASSERT_TRUE(PumpUntil([&] { return !page->Running(); }, 5000));
}

TEST_F(LongSearch, ClosingThePageEndsItsSearch) {
  ASSERT_NE(page->FSearchThread, nullptr);
  const std::shared_ptr<TRegistrySearchThread::TControl> control = page->FSearchThread->Control();
  page.reset();
  EXPECT_TRUE(control->WaitForEnd(5000)) << "the thread ended";
  // Whatever it still had to report went nowhere.
  platform::win::Application::Instance().ProcessMessages();
}
