// Page controls: tabs over sheets, one sheet shown at a time. Tabs have images, can be hidden and moved, and
// the active page can be set with or without the change event.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace platform::win {

class ImageList;
class PageControl;

// One page. A sheet owns what it shows (a derived sheet keeps its frame as a member).
class TabSheet : public Window {
 public:
  TabSheet() = default;
  ~TabSheet() override;

  PageControl* Pages() const { return owner_; }
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool visible);
  int PageIndex() const;            // position among all pages, hidden ones included
  void SetPageIndex(int index);     // moves the tab
  // The page's window is made when the page is first shown or something is put into it.
  void EnsureWindow() override;

 protected:
  // The sheet has just been shown as the active page: a sheet that builds its content only when it is first
  // seen builds it here.
  virtual void Shown() {}

 private:
  friend class PageControl;
  HWND CreateSheet(PageControl* owner);
  PageControl* owner_ = nullptr;
  std::wstring caption_;
  int imageIndex_ = -1;
  bool tabVisible_ = true;
};

class PageControl : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds{0, 0, 300, 200};
    Align align = Align::None;
    ImageList* images = nullptr;
    bool multiLine = false;  // tabs in several rows
  };
  ~PageControl() override;
  HWND Create(const CreateArgs& args);

  // Adds a page at the end; the control owns it. Its window is made when it is first shown (or something is put
  // into it): a page of a tab that is never looked at costs no window.
  TabSheet& AddPage(std::unique_ptr<TabSheet> sheet, const std::wstring& caption = {}, int imageIndex = -1);
  template <typename T, typename... Args>
  T& AddPage(Args&&... args) {
    auto sheet = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *sheet;
    AddPage(std::move(sheet));
    return ref;
  }
  // Frees a page (and what it owns). Another page becomes active when it was the active one.
  void DeletePage(TabSheet* sheet);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TabSheet* Page(int index) const;
  const std::vector<std::unique_ptr<TabSheet>>& PagesList() const { return pages_; }
  int IndexOf(const TabSheet* sheet) const;

  TabSheet* ActivePage() const { return active_; }
  // Shows a page; raises onChange only when notify is set (as a user's click does).
  void SetActivePage(TabSheet* sheet, bool notify = false);
  // While an update is open, a page made active is only marked so and its tab selected: the page active when the
  // last update ends is shown then, and a page that was active only on the way is never shown (nor made).
  void BeginUpdate();
  void EndUpdate();
  // The page whose tab is at a point (client coordinates), or nullptr.
  TabSheet* PageAt(POINT client) const;

  std::function<void(bool& allow)> onChanging;  // a user's click is about to change the page
  std::function<void()> onChange;               // the active page changed (click, or SetActivePage with notify)

 protected:
  bool OnNotify(NMHDR* header, LRESULT& result) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void AlignControls(RECT area) override;

 private:
  friend class TabSheet;
  void RebuildTabs();
  int TabIndexOf(const TabSheet* sheet) const;  // position among the visible tabs, -1 when hidden
  TabSheet* SheetOfTab(int tab) const;
  void ShowActive();
  void ActivateNeighbour(int formerIndex);
  void PaintTabs(HDC dc);
  void InsertTab(int tab, TabSheet& sheet);  // the sheet's caption and picture as the control's tab `tab`

  std::vector<std::unique_ptr<TabSheet>> pages_;
  TabSheet* active_ = nullptr;
  bool destroying_ = false;
  int updating_ = 0;
};

}  // namespace platform::win
