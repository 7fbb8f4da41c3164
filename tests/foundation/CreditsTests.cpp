/*
 * Tests the credits list. RegisterCredit keeps the first entry for each exact, case-sensitive
 * name, and RegisteredCredits returns entries in the order they were registered. The fixture saves
 * the global list and clears it before each test, then restores it afterwards, so each test starts
 * from an empty list.
 */
#include <gtest/gtest.h>

#include "foundation/LkJsonCreditEntry.h"
#include "foundation/SQLiteTable3CreditEntry.h"
#include "foundation/Velmor.Licenses.Credits.h"

namespace {

class CreditsTest : public testing::Test {
 protected:
  void SetUp() override {
    FSaved = RegisteredCredits();
    ClearCredits();
  }
  void TearDown() override {
    ClearCredits();
    // SecondNumber is passed before FirstNumber, the order RegisterCredit takes them.
    for (const TLicenseEntry& entry : FSaved)
      RegisterCredit(entry.Name, entry.Notice, entry.Address, entry.SecondNumber, entry.FirstNumber);
  }

 private:
  std::vector<TLicenseEntry> FSaved;
};

TEST_F(CreditsTest, TheFirstEntryOfANameStays) {
  RegisterCredit("SQLiteTable3", "first notice", "https://a.example/", 5, 1);
  RegisterCredit("SQLiteTable3", "second notice", "https://b.example/", 7, 8);
  // A name differing only in case counts as new.
  RegisterCredit("sqlitetable3", "other case", "", 0, 0);
  const std::vector<TLicenseEntry> credits = RegisteredCredits();
  ASSERT_EQ(2u, credits.size());
  EXPECT_EQ("SQLiteTable3", credits[0].Name);
  EXPECT_EQ(1, credits[0].FirstNumber);  // the numbers arrive second first
  EXPECT_EQ(5, credits[0].SecondNumber);
  EXPECT_EQ("first notice", credits[0].Notice);
  EXPECT_EQ("https://a.example/", credits[0].Address);
  EXPECT_EQ("sqlitetable3", credits[1].Name);
}

TEST_F(CreditsTest, TheDatabaseLayerAndJsonAreCredited) {
  RegisterSQLiteTable3Credit();
  RegisterLkJsonCredit();
  // The repeated call adds no entry.
  RegisterSQLiteTable3Credit();
  const std::vector<TLicenseEntry> credits = RegisteredCredits();
  ASSERT_EQ(2u, credits.size());
  EXPECT_EQ("SQLiteTable3", credits[0].Name);
  EXPECT_EQ(1, credits[0].FirstNumber);
  EXPECT_EQ(5, credits[0].SecondNumber);
  EXPECT_FALSE(credits[0].Notice.empty());
  EXPECT_FALSE(credits[0].Address.empty());
  EXPECT_EQ("uLkJSON", credits[1].Name);
}

TEST_F(CreditsTest, JsonCreditIsRegisteredOnce) {
  RegisterLkJsonCredit();
  RegisterLkJsonCredit();
  const std::vector<TLicenseEntry> credits = RegisteredCredits();
  ASSERT_EQ(1u, credits.size());
  EXPECT_EQ("uLkJSON", credits[0].Name);
  EXPECT_EQ(0, credits[0].FirstNumber);
  EXPECT_EQ(0, credits[0].SecondNumber);
}

}  // namespace
