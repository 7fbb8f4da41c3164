// The feature guide: a small window that introduces the program's main features on ten pages, shown at
// start-up until the user asks not to see it again.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/Button.h"
#include "platform/win/CheckBox.h"
#include "platform/win/ComboBox.h"
#include "platform/win/Form.h"
#include "platform/win/Label.h"
#include "platform/win/LinkLabel.h"
#include "platform/win/Notebook.h"
#include "platform/win/Panel.h"
#include "platform/win/Picture.h"

class TFormFeatureGuide : public platform::win::Form {
 public:
  TFormFeatureGuide();
  ~TFormFeatureGuide() override;

  // Builds the window, hidden, centred on owner when it is shown; the pictures come from the resources of
  // module (the program by default).
  void CreateWindowAndControls(platform::win::Form* owner, HMODULE module = nullptr);
  // Makes this the program's guide and leaves building the window to EnsureCreated, as the guide is seldom
  // shown once the first start is over, and every control costs Wine a round trip to its server.
  void CreateWhenNeeded(platform::win::Form* owner, HMODULE module = nullptr);
  // Builds a window that was left for later; false when there is none.
  bool EnsureCreated();

  // The setting "ShowGuideOnStart" into the check box; a missing or unreadable value checks it.
  void LoadShowGuideSetting();
  // The setting as LoadShowGuideSetting reads it; nothing when the settings key does not open.
  static std::optional<bool> ReadShowGuideSetting();
  void SaveShowGuideSetting();

  // The ten pages, in order, with the names the code knows them by. A page's controls are made when it is
  // first shown or asked for.
  struct GuidePage {
    std::wstring name;  // "pageIntro", ...
    std::wstring headerText;
    const wchar_t* pictureName = nullptr;  // resource
    std::vector<std::wstring> paragraphs;
    bool built = false;
    platform::win::Panel* panel = nullptr;   // the notebook page
    platform::win::Panel content;            // texts and links, left of the picture
    platform::win::Panel pictureColumn;
    platform::win::Label header;
    std::vector<std::unique_ptr<platform::win::Label>> texts;
    platform::win::Picture picture;
  };
  int PageCount() const { return static_cast<int>(pages_.size()); }
  GuidePage& Page(int index);
  std::wstring PageTitle(int index);
  void ShowPage(int index);

  void FormShow();
  void bnPreviousClick();
  void bnNextClick();
  void bnCloseClick();
  void cbPagesSelect();
  // The intro page's links: shows the page the link's text names.
  void IntroLinkClick(const std::wstring& linkText);

  platform::win::Notebook nb;
  platform::win::Panel panelButtons;
  platform::win::ComboBox cbPages;
  platform::win::Button bnPrevious, bnNext, bnClose;
  platform::win::CheckBox cbShowAgain;
  platform::win::Label labelIntroFooter;
  std::vector<std::unique_ptr<platform::win::LinkLabel>> introLinks;

  bool PreTranslateMessage(MSG& msg) override;

 private:
  GuidePage& AddPage(const std::wstring& name, const std::wstring& header, const wchar_t* picture,
                     const std::vector<std::wstring>& texts);
  void BuildPage(GuidePage& page);
  void BuildIntroControls(GuidePage& intro);
  void AddText(GuidePage& page, const std::wstring& text);
  static void CreateText(platform::win::Label& label, platform::win::Panel& parent, const std::wstring& text,
                         const platform::win::FontPtr& font, int topMargin);
  void FillPageList();
  void UpdateNavigation();

  std::vector<std::unique_ptr<GuidePage>> pages_;
  platform::win::Form* deferredOwner_ = nullptr;
  bool deferred_ = false;
  HMODULE resources_ = nullptr;
  platform::win::FontPtr headerFont_, textFont_;
};

extern TFormFeatureGuide* FormFeatureGuide;
