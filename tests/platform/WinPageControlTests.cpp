// Page controls: adding, hiding, moving and activating tabs, the change event, freeing pages.
#include <gtest/gtest.h>

#include "platform/win/Application.h"
#include "platform/win/Button.h"
#include "platform/win/Form.h"
#include "platform/win/ImageList.h"
#include "platform/win/PageControl.h"
#include "platform/win/Panel.h"
#include "support/ScriptedPrompts.h"
#include "support/WindowCapture.h"

using namespace platform::win;

namespace {

// A sheet that owns a frame and reports when it goes.
class CountingSheet : public TabSheet {
 public:
  explicit CountingSheet(int* freed) : freed_(freed) {}
  ~CountingSheet() override { ++*freed_; }
  Frame frame;

 private:
  int* freed_;
};

class WinPageControl : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TestApplication();
    form.Create({L"Pages", 500, 300});
    pages.Create({&form, {}, Align::Client, nullptr, true});
    pages.onChange = [this] { ++changes; };
    for (const wchar_t* caption : {L"Bookmarks", L"Change Log", L"(64 bit) HKLM\\SOFTWARE\\"}) {
      auto& sheet = pages.AddPage<CountingSheet>(&freed);
      sheet.SetCaption(caption);
      sheet.frame.Create(&sheet);
      sheets.push_back(&sheet);
    }
    form.Show();
    Application::Instance().ProcessMessages();
  }
  // The captions of the tabs as the control shows them.
  std::vector<std::wstring> Tabs() {
    std::vector<std::wstring> r;
    for (int i = 0, n = TabCtrl_GetItemCount(pages.Handle()); i < n; ++i) {
      wchar_t text[128]{};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 128;
      TabCtrl_GetItem(pages.Handle(), i, &item);
      r.push_back(text);
    }
    return r;
  }
  int CurrentTab() { return TabCtrl_GetCurSel(pages.Handle()); }

  Form form;
  PageControl pages;
  std::vector<TabSheet*> sheets;
  int changes = 0, freed = 0;
};

TEST_F(WinPageControl, ActivatingWithAndWithoutTheChangeEvent) {
  EXPECT_EQ(pages.ActivePage(), sheets[0]);
  pages.SetActivePage(sheets[2]);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(CurrentTab(), 2);
  EXPECT_TRUE(sheets[2]->Visible());
  EXPECT_FALSE(sheets[0]->Visible());
  pages.SetActivePage(sheets[1], true);
  EXPECT_EQ(changes, 1);
  // The active sheet fills the control's display area, and its frame fills the sheet.
  RECT area{};
  ::GetClientRect(pages.Handle(), &area);
  TabCtrl_AdjustRect(pages.Handle(), FALSE, &area);
  RECT sheet = sheets[1]->BoundsInParent();
  EXPECT_EQ(sheet.left, area.left);
  EXPECT_EQ(sheet.right, area.right);
  RECT frame{};
  ::GetClientRect(static_cast<CountingSheet*>(sheets[1])->frame.Handle(), &frame);
  EXPECT_EQ(frame.right, sheet.right - sheet.left);
}

// A page gets its window when it is first shown or something is put into it: a tab that is never looked at costs
// none. While an update is open, pages made active are only marked so; the last one is shown when it ends.
TEST_F(WinPageControl, APageIsMadeWhenFirstShownAndPagesActiveOnlyDuringAnUpdateAreNeverShown) {
  TabSheet& waiting = pages.AddPage<TabSheet>();
  waiting.SetCaption(L"Waiting");
  EXPECT_EQ(waiting.Handle(), nullptr) << "a page not yet shown has a window";
  EXPECT_EQ(Tabs().back(), L"Waiting");

  pages.BeginUpdate();
  TabSheet& passed = pages.AddPage<TabSheet>();
  passed.SetCaption(L"Passed");
  pages.SetActivePage(&passed);
  TabSheet& shown = pages.AddPage<TabSheet>();
  shown.SetCaption(L"Shown");
  pages.SetActivePage(&shown, true);
  EXPECT_EQ(pages.ActivePage(), &shown);
  EXPECT_EQ(CurrentTab(), pages.PageCount() - 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(shown.Handle(), nullptr) << "shown before the update ended";
  EXPECT_TRUE(sheets[0]->Visible()) << "the page shown before hid before the update ended";
  pages.EndUpdate();

  EXPECT_EQ(passed.Handle(), nullptr) << "a page active only during the update was made";
  ASSERT_NE(shown.Handle(), nullptr);
  EXPECT_TRUE(::IsWindowVisible(shown.Handle()));
  EXPECT_FALSE(sheets[0]->Visible());
  RECT area{}, page{};
  ::GetClientRect(pages.Handle(), &area);
  TabCtrl_AdjustRect(pages.Handle(), FALSE, &area);
  ::GetWindowRect(shown.Handle(), &page);
  ::MapWindowPoints(nullptr, pages.Handle(), reinterpret_cast<POINT*>(&page), 2);
  EXPECT_TRUE(::EqualRect(&page, &area)) << "the page shown does not fill the display area";

  // Something put into a page that was never shown makes its window, which stays hidden.
  Panel inside;
  inside.Create({.parent = &waiting});
  ASSERT_NE(waiting.Handle(), nullptr);
  EXPECT_EQ(::GetParent(inside.Handle()), waiting.Handle());
  EXPECT_FALSE(waiting.Visible());
  pages.SetActivePage(&waiting);
  EXPECT_TRUE(::IsWindowVisible(inside.Handle()));
  EXPECT_FALSE(shown.Visible());
}

TEST_F(WinPageControl, ThePageStaysBelowTheRowsOfTabsAsTheirNumberChangesWithTheWidth) {
  for (int i = 0; i < 6; ++i) {
    auto& sheet = pages.AddPage<CountingSheet>(&freed);
    sheet.SetCaption(L"(64 bit) HKCU\\Software\\Some key " + std::to_wstring(i) + L"\\");
    sheet.frame.Create(&sheet);
  }
  pages.SetActivePage(pages.Page(pages.PageCount() - 1));
  // The sheet's top is where the control's display area starts, whatever the number of rows.
  const auto expectBelowTheTabs = [&](int width) {
    ::SetWindowPos(form.Handle(), nullptr, 0, 0, width, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Application::Instance().ProcessMessages();
    RECT area{};
    ::GetClientRect(pages.Handle(), &area);
    TabCtrl_AdjustRect(pages.Handle(), FALSE, &area);
    EXPECT_EQ(pages.ActivePage()->BoundsInParent().top, area.top)
        << width << " pixels wide, " << TabCtrl_GetRowCount(pages.Handle()) << " rows";
  };
  for (int width : {900, 420, 900, 300}) expectBelowTheTabs(width);
  // A larger font makes taller tabs.
  HFONT large = ::CreateFontW(-28, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  ::SendMessageW(pages.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(large), TRUE);
  expectBelowTheTabs(420);
  ::SendMessageW(pages.Handle(), WM_SETFONT, 0, TRUE);
  ::DeleteObject(large);
}

TEST_F(WinPageControl, HiddenTabsLeaveTheStripAndComeBack) {
  pages.SetActivePage(sheets[1]);
  sheets[1]->SetTabVisible(false);
  EXPECT_EQ(Tabs(), (std::vector<std::wstring>{L"Bookmarks", L"(64 bit) HKLM\\SOFTWARE\\"}));
  // Hiding the active tab activates a neighbour and says so.
  EXPECT_EQ(pages.ActivePage(), sheets[2]);
  EXPECT_EQ(changes, 1);
  sheets[1]->SetTabVisible(true);
  pages.SetActivePage(sheets[1]);
  EXPECT_EQ(Tabs().size(), 3u);
  EXPECT_EQ(CurrentTab(), 1);
  EXPECT_EQ(pages.PageCount(), 3);  // hidden or not, the page stays
}

TEST_F(WinPageControl, APageAddedAfterAHiddenTabTakesTheNextTabWithItsCaptionAndImage) {
  sheets[1]->SetTabVisible(false);
  auto& added = pages.AddPage<CountingSheet>(&freed);
  added.SetCaption(L"Search");
  added.SetImageIndex(2);
  EXPECT_EQ(Tabs(), (std::vector<std::wstring>{L"Bookmarks", L"(64 bit) HKLM\\SOFTWARE\\", L"Search"}));
  TCITEMW item{};
  item.mask = TCIF_IMAGE;
  TabCtrl_GetItem(pages.Handle(), 2, &item);
  EXPECT_EQ(item.iImage, 2);
  EXPECT_EQ(pages.ActivePage(), sheets[0]);
  EXPECT_EQ(CurrentTab(), 0);
  // The new tab is where the control shows it, and its page fills the room below the tabs once active.
  RECT tab{};
  TabCtrl_GetItemRect(pages.Handle(), 2, &tab);
  EXPECT_EQ(pages.PageAt({(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2}), &added);
  pages.SetActivePage(&added);
  RECT area{}, page{};
  ::GetClientRect(pages.Handle(), &area);
  TabCtrl_AdjustRect(pages.Handle(), FALSE, &area);
  ::GetWindowRect(added.Handle(), &page);
  ::MapWindowPoints(nullptr, pages.Handle(), reinterpret_cast<POINT*>(&page), 2);
  EXPECT_EQ(page.left, area.left);
  EXPECT_EQ(page.top, area.top);
  EXPECT_EQ(page.right, area.right);
  EXPECT_EQ(page.bottom, area.bottom);
  EXPECT_TRUE(::IsWindowVisible(added.Handle()));
}

// The strip is drawn flat: the active tab on the window colour and open towards its page, the others on the
// face colour with the frame's line below them; every tab shows its caption.
TEST_F(WinPageControl, TheActiveTabStandsOutJoinedToItsPageAndEveryTabShowsItsCaption) {
  pages.SetActivePage(sheets[1]);
  ::UpdateWindow(form.Handle());
  Application::Instance().ProcessMessages();
  RECT active{}, other{}, page{};
  TabCtrl_GetItemRect(pages.Handle(), 1, &active);
  TabCtrl_GetItemRect(pages.Handle(), 0, &other);
  ::GetClientRect(pages.Handle(), &page);
  TabCtrl_AdjustRect(pages.Handle(), FALSE, &page);
  testsupport::WindowCapture strip(pages.Handle());
  const COLORREF window = ::GetSysColor(COLOR_WINDOW), face = ::GetSysColor(COLOR_BTNFACE);
  ASSERT_NE(window, face);
  // A column just inside each tab's left side, clear of picture and caption, down to the page.
  const RECT underActive{active.left + 2, active.top + 2, active.left + 3, page.top};
  const RECT underOther{other.left + 2, other.top + 2, other.left + 3, page.top};
  EXPECT_EQ(strip.Count(underActive, window), underActive.bottom - underActive.top)
      << "the active tab is not on the window colour all the way to its page";
  EXPECT_GT(strip.Count(underOther, face), 0);
  EXPECT_LT(strip.Count(underOther, face) + strip.Count(underOther, window), underOther.bottom - underOther.top)
      << "no line between an inactive tab and the page";
  for (const RECT& tab : {active, other}) {
    const RECT caption{tab.left + 4, tab.top + 3, tab.right - 4, tab.bottom - 3};
    const int area = (caption.right - caption.left) * (caption.bottom - caption.top);
    EXPECT_LT(strip.Count(caption, window) + strip.Count(caption, face), area) << "a tab without its caption";
  }
  // The keyboard focus on the strip shows on the active tab.
  ::SetForegroundWindow(form.Handle());
  ::SetFocus(pages.Handle());
  ::SendMessageW(pages.Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  ::InvalidateRect(pages.Handle(), nullptr, TRUE);
  ::UpdateWindow(pages.Handle());
  testsupport::WindowCapture focused(pages.Handle());
  EXPECT_LT(focused.Count(underActive, window), strip.Count(underActive, window)) << "no focus mark on the tab";
}

TEST_F(WinPageControl, MovingATabKeepsTheActivePage) {
  pages.SetActivePage(sheets[1]);
  sheets[2]->SetPageIndex(0);
  EXPECT_EQ(Tabs(), (std::vector<std::wstring>{L"(64 bit) HKLM\\SOFTWARE\\", L"Bookmarks", L"Change Log"}));
  EXPECT_EQ(sheets[2]->PageIndex(), 0);
  EXPECT_EQ(pages.ActivePage(), sheets[1]);
  EXPECT_EQ(CurrentTab(), 2);
}

TEST_F(WinPageControl, DeletingAPageFreesItAndWhatItOwns) {
  pages.SetActivePage(sheets[2]);
  HWND frame = static_cast<CountingSheet*>(sheets[2])->frame.Handle();
  pages.DeletePage(sheets[2]);
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(::IsWindow(frame));
  EXPECT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(pages.ActivePage(), sheets[1]);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Tabs(), (std::vector<std::wstring>{L"Bookmarks", L"Change Log"}));
}

TEST_F(WinPageControl, CaptionAndImageChangesReachTheTab) {
  ImageList images(16);
  images.AddPicture(L"folder");
  sheets[0]->SetCaption(L"Search: run*");
  EXPECT_EQ(Tabs()[0], L"Search: run*");
  sheets[0]->SetImageIndex(4);
  TCITEMW item{};
  item.mask = TCIF_IMAGE;
  TabCtrl_GetItem(pages.Handle(), 0, &item);
  EXPECT_EQ(item.iImage, 4);
  POINT inFirstTab{5, 5};
  EXPECT_EQ(pages.PageAt(inFirstTab), sheets[0]);
}

TEST_F(WinPageControl, AHiddenPageGivesUpTheKeyboardFocusToThePageShown) {
  Button button;
  button.Create({.parent = &static_cast<CountingSheet*>(sheets[0])->frame, .caption = L"Open in browser"});
  const auto focusIsIn = [](TabSheet* sheet) {
    const HWND focus = ::GetFocus();
    return focus && (focus == sheet->Handle() || ::IsChild(sheet->Handle(), focus));
  };
  // Keys pressed after a page change that a command made would otherwise reach the hidden button.
  ::SetFocus(button.Handle());
  ASSERT_EQ(::GetFocus(), button.Handle());
  pages.SetActivePage(sheets[2], true);
  EXPECT_TRUE(focusIsIn(sheets[2]));
  // Focus outside the pages, on the tabs themselves, stays where it is.
  ::SetFocus(pages.Handle());
  pages.SetActivePage(sheets[1], true);
  EXPECT_EQ(::GetFocus(), pages.Handle());
}

}  // namespace
