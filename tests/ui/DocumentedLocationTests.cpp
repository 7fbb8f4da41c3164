// Opening a documented location ("Open in browser" on the tweaks page): nothing is made in read-only mode or
// without the user's word, a cancelled editor takes back what was made, and what stays is in the change log.
#include <gtest/gtest.h>
#include <windows.h>

#include "store/Korvalith.ChangeLog.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/ScriptedValueEditors.h"
#include "ui/SharedTestForm.h"

namespace {

class DocumentedLocation : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    page = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
    log = std::make_unique<TRegistryChangeLog>(L"Korvalith", temp.File(L"changelog.sqlite3"));
    page->FChangeLog = log.get();
    entry.FEntryType = 3;
    entry.FInterpretations = {"1=On", "0=Off"};
  }
  void TearDown() override {
    page.reset();
    RegistryTest::TearDown();
  }
  // Opens the documented value Setting below the scratch key as the main window does for the tweaks page.
  void OpenDocumented(const std::wstring& below) {
    page->FDocumentationEntry = &entry;
    page->OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\" + below + L"\\", L"Setting", rbSystem, true, true);
  }
  const TRegistryKeyNodeData* Focused() const { return KeyNodeData(page->vstPath.Selected()); }
  std::vector<std::pair<TRegistryChangeEvent, std::wstring>> Logged() {
    log->Reload();
    std::vector<std::pair<TRegistryChangeEvent, std::wstring>> changes;
    for (const auto& change : log->Changes)
      changes.emplace_back(change->Event, change->ValueName.empty() ? change->KeyPath : change->ValueName);
    return changes;
  }

  testsupport::ScriptedPrompts prompts;
  testsupport::ScriptedValueEditors editors;
  testsupport::TempFolder temp;
  std::unique_ptr<TRegistryChangeLog> log;
  std::unique_ptr<TFrameRegistryBrowser> page;
  TRegistryInformation entry;
};

}  // namespace

TEST_F(DocumentedLocation, InReadOnlyModeNothingIsMadeAndNoEditorOpens) {
  page->SetReadOnly(true);
  OpenDocumented(L"Tweak");
  // Nothing is asked; the user learns that the key is missing and which key is shown instead.
  ASSERT_EQ(prompts.asked.size(), 1u);
  ASSERT_EQ(prompts.Errors().size(), 1u);
  EXPECT_EQ(prompts.Errors()[0].rfind(L"The registry key \"HKEY_CURRENT_USER\\" + UserPath() + L"\\Tweak\" does not exist.", 0),
            0u);
  EXPECT_TRUE(editors.asked.empty());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Tweak"));
  EXPECT_EQ(page->FDocumentationEntry, nullptr);

  // A documented value that exists is shown, selected, and not opened for editing either.
  WriteDword(HKEY_CURRENT_USER, UserPath() + L"\\Kept", L"Setting", 5);
  OpenDocumented(L"Kept");
  EXPECT_TRUE(editors.asked.empty());
  ASSERT_NE(page->lvValues.Selected(), nullptr);
  EXPECT_EQ(page->lvValues.Selected()->ColumnText(0), L"Setting");
  EXPECT_TRUE(Logged().empty());
}

TEST_F(DocumentedLocation, TheUserIsAskedFirstAndNoMakesNothing) {
  prompts.messageAnswers = {IDNO};
  OpenDocumented(L"Tweak\\Deeper");
  ASSERT_EQ(prompts.asked.size(), 1u);
  const std::wstring& question = prompts.asked[0].text;
  EXPECT_NE(question.find(L"HKEY_CURRENT_USER\\" + UserPath() + L"\\Tweak\\Deeper\" does not exist"), std::wstring::npos)
      << testsupport::ScriptedPrompts::Narrow(question);
  EXPECT_NE(question.find(L"\"Setting\" (REG_DWORD) with the data 1"), std::wstring::npos);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Tweak"));
  EXPECT_TRUE(editors.asked.empty());

  // In a key that exists only the value is asked about.
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\There");
  prompts.messageAnswers = {IDNO};
  OpenDocumented(L"There");
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_NE(prompts.asked[1].text.find(L"has no value \"Setting\""), std::wstring::npos);
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\There", L"Setting"));
  EXPECT_TRUE(Logged().empty());
}

TEST_F(DocumentedLocation, ACancelledEditorTakesBackTheKeysAndTheValueThatWereMade) {
  MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\Tweak");
  prompts.messageAnswers = {IDYES};
  editors.answers = {std::nullopt};
  OpenDocumented(L"Tweak\\New\\Deeper");
  ASSERT_EQ(editors.asked.size(), 1u);
  EXPECT_EQ(editors.asked[0].data, L"1") << "the value was there while the editor showed it";
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Tweak")) << "a key that was there stays";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Tweak\\New"));
  // The page shows the key that was there, without the keys that went.
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->KeyName, L"Tweak");
  EXPECT_TRUE(testsupport::ChildNames(*page->vstPath.Selected()).empty());
  EXPECT_EQ(page->FKeyPath, L"\\" + UserPath() + L"\\Tweak\\");

  // Only the value was made: only the value goes.
  prompts.messageAnswers = {IDYES};
  editors.answers = {std::nullopt};
  OpenDocumented(L"Tweak");
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\Tweak", L"Setting"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Tweak"));
  EXPECT_EQ(page->lvValues.Count(), 0);
  EXPECT_TRUE(Logged().empty()) << "nothing that was taken back is recorded";

  // A key that got something else meanwhile is not taken away with it.
  prompts.messageAnswers = {IDYES};
  editors.answers = {std::nullopt};
  editors.onAsked = [this] { MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\Other\\Sub\\Theirs"); };
  OpenDocumented(L"Other\\Sub");
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, UserPath() + L"\\Other\\Sub", L"Setting"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, UserPath() + L"\\Other\\Sub\\Theirs"));
}

TEST_F(DocumentedLocation, WhatTheUserKeepsIsRecordedAsAdded) {
  prompts.messageAnswers = {IDYES};
  editors.answers = {testsupport::ScriptedValueEditors::Answer{L"", L"0"}};
  OpenDocumented(L"Tweak\\New");
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, UserPath() + L"\\Tweak\\New", L"Setting", type, data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data, std::string(4, '\0'));
  // Newest first: the value with the data it was left with, then the keys from the innermost out.
  const auto changes = Logged();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], std::make_pair(rceValueAdded, std::wstring(L"Setting")));
  EXPECT_EQ(changes[1], std::make_pair(rceKeyAdded, L"\\" + UserPath() + L"\\Tweak\\New\\"));
  EXPECT_EQ(changes[2], std::make_pair(rceKeyAdded, L"\\" + UserPath() + L"\\Tweak\\"));
  ASSERT_NE(page->lvValues.Selected(), nullptr);
  EXPECT_EQ(log->Changes[0].DataHuman, page->lvValues.Selected()->ColumnText(3));
}
