// The feature guide: its pages and page list, navigation, the intro links and the "show again" setting.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "platform/AppConfig.h"
#include "platform/win/Application.h"
#include "support/ProgramSettings.h"
#include "ui/SharedTestForm.h"
#include "ui/Korvalith.UI.FormFeatureGuide.h"
#include "ui/Korvalith.UI.FormMain.h"

using namespace platform::win;
using testsupport::ProgramSettings;

namespace {

// The program's pictures.
HMODULE ProgramResources() {
  static HMODULE program = LoadLibraryExW((platform::ProgramFolder() + KORVALITH_PROGRAM_EXE).c_str(), nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  return program;
}

// One guide for the whole program: a top-level window is slow to make under Wine.
TFormFeatureGuide& Guide() {
  static TFormFeatureGuide* guide = [] {
    auto* g = new TFormFeatureGuide;
    g->CreateWindowAndControls(&testsupport::SharedTestForm(), ProgramResources());
    return g;
  }();
  FormFeatureGuide = guide;
  return *guide;
}

std::optional<DWORD> StoredShowGuide(HKEY key) {
  DWORD value = 0, size = sizeof(value), type = 0;
  if (RegQueryValueExW(key, L"ShowGuideOnStart", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

void Pump() { Application::Instance().ProcessMessages(); }

}  // namespace

TEST(FeatureGuide, TenPagesListedByTheirHeaders) {
  TFormFeatureGuide& guide = Guide();
  const wchar_t* headers[] = {L"Welcome to Korvalith 2!", L"Multiple tabs",   L"Background search",
                              L"Live Hierarchical Bookmarks", L"Change Log",  L"Hive Manager",
                              L"Hive Snapshots",          L"Tweaks Database", L"Value Interpretation",
                              L"Sticky Values"};
  ASSERT_EQ(guide.cbPages.Count(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(guide.cbPages.ItemText(i), headers[i]);
    EXPECT_EQ(guide.PageTitle(i), headers[i]);
    EXPECT_GT(guide.Page(i).picture.PictureSize().cx, 0) << "page " << i << " has no picture";
  }
  EXPECT_EQ(guide.Page(2).texts.back()->Text(), L"\u25c6 Boolean Expressions");
}

TEST(FeatureGuide, NavigationFollowsThePage) {
  TFormFeatureGuide& guide = Guide();
  guide.ShowPage(0);
  EXPECT_FALSE(guide.bnPrevious.Enabled());
  EXPECT_TRUE(guide.bnNext.Enabled());

  guide.bnNext.Click();
  EXPECT_EQ(guide.nb.PageIndex(), 1);
  EXPECT_EQ(guide.cbPages.ItemIndex(), 1);
  EXPECT_TRUE(guide.bnPrevious.Enabled());

  guide.cbPages.SetItemIndex(6);  // as the user picks "Hive Snapshots"
  guide.cbPagesSelect();
  EXPECT_EQ(guide.nb.PageIndex(), 6);
  EXPECT_TRUE(guide.bnPrevious.Enabled());
  EXPECT_TRUE(guide.bnNext.Enabled());

  guide.ShowPage(9);
  EXPECT_FALSE(guide.bnNext.Enabled());
  guide.bnNext.Click();  // disabled: nothing moves
  EXPECT_EQ(guide.nb.PageIndex(), 9);
  guide.bnPrevious.Click();
  EXPECT_EQ(guide.nb.PageIndex(), 8);

  guide.ShowPage(0);
  guide.IntroLinkClick(L"\u25c6 Change History");
  EXPECT_EQ(guide.PageTitle(guide.nb.PageIndex()), L"Change Log");
  guide.IntroLinkClick(L"\u25c6 Sticky Values");
  EXPECT_EQ(guide.nb.PageIndex(), 9);
  EXPECT_EQ(guide.introLinks.size(), 9u);

  // Every showing starts on the first page.
  guide.Hide();
  guide.Show();
  Pump();
  EXPECT_EQ(guide.nb.PageIndex(), 0);
  guide.Hide();
}

TEST(FeatureGuide, CloseButtonAloneStoresTheSetting) {
  ProgramSettings settings;
  RegDeleteValueW(settings.Key(), L"ShowGuideOnStart");
  TFormFeatureGuide& guide = Guide();
  guide.cbShowAgain.SetChecked(false);
  guide.LoadShowGuideSetting();
  EXPECT_TRUE(guide.cbShowAgain.Checked()) << "a missing value counts as shown";

  // The close box after unchecking stores nothing.
  guide.cbShowAgain.SetChecked(false);
  guide.Close();
  Pump();
  EXPECT_FALSE(IsWindowVisible(guide.Handle()));
  EXPECT_FALSE(StoredShowGuide(settings.Key()).has_value());

  // The Close button stores the box.
  guide.Show();
  Pump();
  guide.cbShowAgain.SetChecked(false);
  guide.bnClose.Click();
  Pump();
  EXPECT_FALSE(IsWindowVisible(guide.Handle()));
  EXPECT_EQ(StoredShowGuide(settings.Key()), 0u);

  // At the next start the guide stays hidden; Help > Guide still shows it, on the first page, unchecked.
  TFormKorvalith2 window;
  guide.cbShowAgain.SetChecked(true);
  guide.ShowPage(4);
  window.ShowGuide(false);
  Pump();
  EXPECT_FALSE(IsWindowVisible(guide.Handle()));
  window.ShowGuide(true);
  Pump();
  EXPECT_TRUE(IsWindowVisible(guide.Handle()));
  EXPECT_EQ(guide.nb.PageIndex(), 0);
  EXPECT_FALSE(guide.cbShowAgain.Checked());
  guide.Hide();

  // A value of another type counts as shown.
  RegSetValueExW(settings.Key(), L"ShowGuideOnStart", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"no"), 6);
  guide.cbShowAgain.SetChecked(false);
  guide.LoadShowGuideSetting();
  EXPECT_TRUE(guide.cbShowAgain.Checked());
}

// The program's guide is left for later: a start whose setting hides it makes no window at all.
TEST(FeatureGuide, MadeOnlyWhenItIsToBeShown) {
  ProgramSettings settings;  // "ShowGuideOnStart" is 0
  {
    TFormFeatureGuide later;
    later.CreateWhenNeeded(&testsupport::SharedTestForm(), ProgramResources());
    TFormKorvalith2 window;
    window.ShowGuide(false);
    EXPECT_EQ(later.Handle(), nullptr);

    RegDeleteValueW(settings.Key(), L"ShowGuideOnStart");  // a first start
    window.ShowGuide(false);
    Pump();
    ASSERT_NE(later.Handle(), nullptr);
    EXPECT_TRUE(IsWindowVisible(later.Handle()));
    EXPECT_EQ(later.nb.PageIndex(), 0);
    EXPECT_TRUE(later.cbShowAgain.Checked());
    ASSERT_EQ(later.cbPages.Count(), 10);
    EXPECT_EQ(later.cbPages.ItemText(9), L"Sticky Values");
    later.cbPages.SetItemIndex(9);  // a page made when it is first shown
    later.cbPagesSelect();
    EXPECT_EQ(later.Page(9).header.Text(), L"Sticky Values");
    EXPECT_TRUE(IsWindowVisible(later.Page(9).texts.front()->Handle()));
    EXPECT_GT(later.Page(9).picture.PictureSize().cx, 0);
    later.Hide();
  }
  Guide();  // the shared guide is the program's guide again
}
