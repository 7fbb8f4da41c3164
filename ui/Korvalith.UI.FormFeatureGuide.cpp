// The feature guide: ten pages of a notebook with Previous/Next, a page chooser and the setting that keeps
// the guide from showing at the next start.
#include "ui/Korvalith.UI.FormFeatureGuide.h"

#include <utility>

#include "platform/win/WinUtil.h"
#include "registry/Registry.h"
#include "ui/EmbeddedFonts.h"
#include "ui/Korvalith.UI.FormMain.h"

using namespace platform::win;

// The program's one guide, which the main window's ShowGuide looks for. CreateWhenNeeded and
// CreateWindowAndControls set it, and the destructor resets it only while it still points at this
// object.
TFormFeatureGuide* FormFeatureGuide = nullptr;

namespace {

// Sizes at 96 dpi.
constexpr int kClientWidth = 689;
constexpr int kClientHeight = 530;
constexpr int kMargin = 12;
constexpr int kGap = 6;  // between the controls of a page
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;
constexpr int kPictureWidth = 280;

// Builds a font whose character height, not cell height, is the given pixel count after
// ScaleByDpi, since a negative lfHeight asks GDI for the character height. At most LF_FACESIZE - 1
// characters of the face are copied into the zeroed structure, so the name always keeps its
// terminating NUL.
FontPtr PixelFont(const wchar_t* face, int pixels) {
  LOGFONTW lf{};
  lf.lfHeight = -ScaleByDpi(pixels);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  std::wstring(face).copy(lf.lfFaceName, LF_FACESIZE - 1);
  return MakeFont(lf);
}

// The intro page's links and the pages they lead to.
const std::pair<const wchar_t*, const wchar_t*> kIntroLinks[] = {
    {L"\u25c6 Multiple Tabs", L"pageMultiTabs"},
    {L"\u25c6 Background Search", L"pageSearch"},
    {L"\u25c6 Hierarchical Live Bookmarks", L"pageBookmarks"},
    {L"\u25c6 Change History", L"pageChangeLog"},
    {L"\u25c6 Hive Manager", L"pageHiveManager"},
    {L"\u25c6 Snapshots", L"pageSnapshots"},
    {L"\u25c6 Tweaks Database", L"pageTweaks"},
    {L"\u25c6 Value Interpretation", L"pageValueInterpretation"},
    {L"\u25c6 Sticky Values", L"pageStickyValues"},
};

}  // namespace

TFormFeatureGuide::TFormFeatureGuide() = default;

TFormFeatureGuide::~TFormFeatureGuide() {
  if (FormFeatureGuide == this) FormFeatureGuide = nullptr;
}

// Only records what CreateWindowAndControls will need. No window is made here, so Handle() stays
// null until EnsureCreated runs.
void TFormFeatureGuide::CreateWhenNeeded(Form* owner, HMODULE module) {
  FormFeatureGuide = this;
  deferredOwner_ = owner;
  resources_ = module;
  deferred_ = true;
}

bool TFormFeatureGuide::EnsureCreated() {
  // The flag is cleared before building, so a second call does not build the window twice.
  if (deferred_) {
    deferred_ = false;
    CreateWindowAndControls(deferredOwner_, resources_);
  }
  // Also true for a window built directly by CreateWindowAndControls, as no deferred build is then
  // pending.
  return Handle() != nullptr;
}

void TFormFeatureGuide::CreateWindowAndControls(Form* owner, HMODULE module) {
  FormFeatureGuide = this;
  deferred_ = false;
  // A null module falls back to the program's own module, where BuildPage looks up the PNG
  // pictures.
  resources_ = module ? module : ::GetModuleHandleW(nullptr);
  EnsureEmbeddedFontsLoaded();  // the heading's face is not among those the start registers
  // Both fonts are made before any page, as BuildPage and BuildIntroControls hand them to their
  // labels.
  headerFont_ = PixelFont(L"Work Sans SemiBold", 27);
  textFont_ = PixelFont(L"Work Sans", 16);

  Form::CreateArgs args;
  args.caption = L"Korvalith Feature Guide";
  args.clientWidth = kClientWidth;
  args.clientHeight = kClientHeight;
  args.position = FormPosition::MainFormCenter;
  args.sizeable = false;
  args.owner = owner;
  Create(args);
  position = FormPosition::MainFormCenter;
  SetColor(::GetSysColor(COLOR_WINDOW));
  SetFont(MakeFont(L"Work Sans", 9));

  Panel::CreateArgs buttons;
  buttons.parent = this;
  // At 96 dpi the height is 25 + 2 × 12 = 49. The padding of kMargin on every side leaves exactly
  // the button height for the row's controls.
  buttons.bounds = {0, 0, kClientWidth, kButtonHeight + 2 * kMargin};
  buttons.align = Align::Bottom;
  buttons.color = ::GetSysColor(COLOR_WINDOW);
  panelButtons.Create(buttons);
  panelButtons.SetPadding(Margins::All(ScaleByDpi(kMargin)));

  ComboBox::CreateArgs pages;
  pages.parent = &panelButtons;
  pages.bounds = {0, 0, 240, kButtonHeight};
  pages.align = Align::Left;
  cbPages.Create(pages);
  cbPages.onChange = [this] { cbPagesSelect(); };

  // Each button is aligned right and given a left margin of kGap, which keeps it apart from its
  // neighbour and from the page chooser aligned left.
  for (auto [button, caption] : {std::pair{&bnClose, L"&Close"}, std::pair{&bnNext, L"&Next >"},
                                 std::pair{&bnPrevious, L"< &Previous"}}) {
    Button::CreateArgs b;
    b.parent = &panelButtons;
    b.caption = caption;
    b.bounds = {0, 0, kButtonWidth, kButtonHeight};
    b.align = Align::Right;
    button->Create(b);
    button->SetMargins({ScaleByDpi(kGap), 0, 0, 0});
  }
  bnPrevious.onClick = [this] { bnPreviousClick(); };
  bnNext.onClick = [this] { bnNextClick(); };
  bnClose.onClick = [this] { bnCloseClick(); };

  Notebook::CreateArgs book;
  book.parent = this;
  book.align = Align::Client;
  nb.Create(book);
  // There is no bottom margin, because the button panel below brings its own padding.
  nb.SetMargins({ScaleByDpi(kMargin), ScaleByDpi(kMargin), ScaleByDpi(kMargin), 0});

  // Only the first page is made now: it holds the setting, and the guide always opens on it. The others are
  // made when they are first shown; every window costs Wine a round trip to its server.
  BuildPage(AddPage(L"pageIntro", L"Welcome to Korvalith 2!", L"GUIDE-INTRO",
                    {L"This quick guide introduces the key features of Korvalith to you."}));
  // The other nine pages only record their header, picture name and paragraphs here. Their panels
  // are notebook pages at once, but their labels and pictures wait for BuildPage.
  AddPage(L"pageMultiTabs", L"Multiple tabs", L"GUIDE-TABS",
          {L"To open multiple locations at the same time, just open new tabs, no need to start another instance of "
           L"Korvalith.",
           L"Tabs can be 32 bit or 64 bit (on 64 bit systems), so that you can view the registry just like a 32 bit "
           L"or 64 bit app, without having to remember where you have to use the WOW6432Node key."});
  AddPage(L"pageSearch", L"Background search", L"GUIDE-SEARCH",
          {L"Korvaliths search runs in the background, so that you can continue browsing and looking around while a "
           L"complex search may take place.",
           L"It supports various methods to search for content, including:", L"\u25c6 Substring",
           L"\u25c6 Wildcards", L"\u25c6 Regular Expressions", L"\u25c6 Boolean Expressions"});
  AddPage(L"pageBookmarks", L"Live Hierarchical Bookmarks", L"GUIDE-BOOKMARKS",
          {L"Bookmarks can be ordered in a hierarchical view.",
           L"Each bookmark shows a live preview of its content, allowing you to use bookmarks to keep track on certain "
           L"registry entries you might to watch."});
  AddPage(L"pageChangeLog", L"Change Log", L"GUIDE-CHANGELOG",
          {L"The Change Log tab allows you to view a list of changes over all sessions, to be able to track what "
           L"you've done to your computer.",
           L"\u25c7 In the future, this feature will allow you to undo changes.",
           L"\u25c7 In the future, this feature will allow you to clear the log."});
  AddPage(L"pageHiveManager", L"Hive Manager", L"GUIDE-HIVES",
          {L"This Hive Manager allows you to view where parts of the registry are stored on your disk.",
           L"It also allows you to open other registry parts not in use, for example those of other users, or on "
           L"other hard disks.",
           L"Run from an USB stick with a bootable Windows, this allows you to repair a systems registry without the "
           L"system itself running!"});
  AddPage(L"pageSnapshots", L"Hive Snapshots", L"GUIDE-SNAPSHOTS",
          {L"You can create snapshots of registry hives to be able to compare the current state to the snapshot "
           L"later.",
           L"This can help greatly for watching what kind of changes certain operations like software installations "
           L"apply."});
  AddPage(L"pageTweaks", L"Tweaks Database", L"GUIDE-TWEAKS",
          {L"The documentation database for registry entries can be browsed on a dedicated Tweaks page available "
           L"from the File menu.",
           L"It includes a built-in database from the authors of Korvalith.",
           L"To complement this, the available group policies are imported on program start, making them available "
           L"on any edition of Windows, even those who do not include the Group Policy Editor. "});
  AddPage(L"pageValueInterpretation", L"Value Interpretation", L"GUIDE-INTERPRETATION",
          {L"Thanks to our included documentation, we can interpret what certain registry entries stand for, so that "
           L"you don't have to remember what that 0x00000002 stands for exactly.",
           L"This feature is available in all lists showing value data as well as the editors for values."});
  AddPage(L"pageStickyValues", L"Sticky Values", L"GUIDE-STICKY",
          {L"Right-click a value in the browser and pick the option to add it as a favorite to have it stick to the "
           L"top of the list. In full keys, it helps you to keep track of the important values."});

  // This builds no page, because PageTitle falls back to the stored header of a page not built
  // yet.
  FillPageList();
  // Every show goes back to the first page through FormShow.
  onShow = [this] { FormShow(); };
  Realign();
}

TFormFeatureGuide::GuidePage& TFormFeatureGuide::AddPage(const std::wstring& name, const std::wstring& header,
                                                         const wchar_t* picture,
                                                         const std::vector<std::wstring>& texts) {
  // Each page lives on the heap, so the reference returned here and those kept by callers stay
  // valid while pages_ grows.
  auto page = std::make_unique<GuidePage>();
  page->name = name;
  page->headerText = header;
  page->pictureName = picture;
  page->paragraphs = texts;
  // The notebook owns the panel; the page keeps only a pointer to it.
  page->panel = &nb.AddPage();
  page->panel->SetColor(::GetSysColor(COLOR_WINDOW));
  pages_.push_back(std::move(page));
  return *pages_.back();
}

void TFormFeatureGuide::BuildPage(GuidePage& page) {
  if (page.built) return;
  // The flag is set before the controls are made, so a call made again while building returns at
  // once.
  page.built = true;
  // The picture stands at the top of its own column, so long texts wrap beside it rather than under it.
  Panel::CreateArgs column;
  column.parent = page.panel;
  // The column is kPictureWidth + kMargin = 292 wide: the picture's left margin of 12 plus its 280
  // pixels fill it exactly.
  column.bounds = {0, 0, kPictureWidth + kMargin, 210};
  column.align = Align::Right;
  column.color = ::GetSysColor(COLOR_WINDOW);
  page.pictureColumn.Create(column);
  Picture::CreateArgs p;
  p.parent = &page.pictureColumn;
  p.bounds = {0, 0, kPictureWidth, 210};
  p.align = Align::Top;
  page.picture.Create(p);
  page.picture.SetColor(::GetSysColor(COLOR_WINDOW));
  page.picture.SetMargins({ScaleByDpi(kMargin), ScaleByDpi(kGap), 0, 0});
  page.picture.LoadPngResource(resources_, page.pictureName);

  Panel::CreateArgs content;
  content.parent = page.panel;
  content.align = Align::Client;
  content.color = ::GetSysColor(COLOR_WINDOW);
  page.content.Create(content);

  // The header becomes the content panel's first label, which PageTitle reads for a built page. It
  // gets no top margin, while each paragraph gets kGap.
  CreateText(page.header, page.content, page.headerText, headerFont_, 0);
  for (const std::wstring& text : page.paragraphs) AddText(page, text);
  // Only the intro page, found by its name, gets the links, the setting and the footer.
  if (page.name == L"pageIntro") BuildIntroControls(page);
  page.panel->Realign();
}

void TFormFeatureGuide::BuildIntroControls(GuidePage& intro) {
  for (const auto& [text, page] : kIntroLinks) {
    auto link = std::make_unique<LinkLabel>();
    LinkLabel::CreateArgs l;
    l.parent = &intro.content;
    // The whole text is one link, so a click on any part of it counts.
    l.markup = std::wstring(L"<a>") + text + L"</a>";
    l.bounds = {0, 0, 300, 22};
    l.align = Align::Top;
    link->Create(l);
    link->SetFont(textFont_);
    link->SetMargins({0, ScaleByDpi(2), 0, 0});
    // The lambda captures the label's own text, and IntroLinkClick maps that text back to a page
    // through kIntroLinks.
    link->onLinkClick = [this, label = std::wstring(text)](const std::wstring&) { IntroLinkClick(label); };
    introLinks.push_back(std::move(link));
  }
  CheckBox::CreateArgs check;
  check.parent = &intro.content;
  check.caption = L"&Show again on next program start";
  check.bounds = {0, 0, 300, 24};
  // The check box and footer are aligned bottom, so they stay at the foot of the page below the
  // links whatever the text's length. The box starts checked until LoadShowGuideSetting reads the
  // stored setting.
  check.align = Align::Bottom;
  check.checked = true;
  cbShowAgain.Create(check);
  Label::CreateArgs footer;
  footer.parent = &intro.content;
  footer.caption = L"You can open this guide any time later by choosing Guide from the Help menu.";
  footer.align = Align::Bottom;
  footer.wordWrap = true;
  labelIntroFooter.Create(footer);
  labelIntroFooter.SetFont(textFont_);
  labelIntroFooter.SetMargins({0, ScaleByDpi(kGap), 0, ScaleByDpi(kGap)});
}

TFormFeatureGuide::GuidePage& TFormFeatureGuide::Page(int index) {
  // The index must lie in 0 to PageCount() - 1, and the page asked for is built on the way.
  GuidePage& page = *pages_[static_cast<size_t>(index)];
  BuildPage(page);
  return page;
}

void TFormFeatureGuide::CreateText(Label& label, Panel& parent, const std::wstring& text, const FontPtr& font,
                                   int topMargin) {
  Label::CreateArgs args;
  args.parent = &parent;
  args.caption = text;
  args.align = Align::Top;
  args.wordWrap = true;
  label.Create(args);
  label.SetFont(font);
  label.SetMargins({0, ScaleByDpi(topMargin), 0, 0});
}

void TFormFeatureGuide::AddText(GuidePage& page, const std::wstring& text) {
  page.texts.push_back(std::make_unique<Label>());
  CreateText(*page.texts.back(), page.content, text, textFont_, kGap);
}

std::wstring TFormFeatureGuide::PageTitle(int index) {
  // A page not made yet will start with its header.
  const GuidePage& unbuilt = *pages_[static_cast<size_t>(index)];
  if (!unbuilt.built) return unbuilt.headerText.empty() ? unbuilt.name : unbuilt.headerText;
  // The first label of the page, in control order; the page's name when it has none.
  for (Window* child : Page(index).content.Children())
    if (auto* label = dynamic_cast<Label*>(child)) return label->Text();
  return Page(index).name;
}

void TFormFeatureGuide::FillPageList() {
  cbPages.Clear();
  for (int i = 0; i < PageCount(); ++i) cbPages.AddItem(PageTitle(i));
}

void TFormFeatureGuide::ShowPage(int index) {
  // The page gets its controls before the notebook switches to it. Then both its panel and its
  // content are realigned, so the labels wrap to the page's size.
  if (index >= 0 && index < PageCount()) BuildPage(*pages_[static_cast<size_t>(index)]);
  nb.SetPageIndex(index);
  Page(nb.PageIndex()).panel->Realign();
  Page(nb.PageIndex()).content.Realign();
  UpdateNavigation();
}

void TFormFeatureGuide::UpdateNavigation() {
  const int index = nb.PageIndex();
  // For example, on page 9 of 10 Next is disabled, and on page 0 Previous is. The chooser shows
  // the same page.
  cbPages.SetItemIndex(index);
  bnPrevious.SetEnabled(index > 0);
  bnNext.SetEnabled(index < nb.PageCount() - 1);
}

void TFormFeatureGuide::FormShow() {
  // The guide opens on the intro page each time it is shown, with focus on Next.
  ShowPage(0);
  bnNext.SetFocus();
}

// Next and Previous move one page each, and UpdateNavigation disables either one at the ends.
void TFormFeatureGuide::bnNextClick() { ShowPage(nb.PageIndex() + 1); }

void TFormFeatureGuide::bnPreviousClick() { ShowPage(nb.PageIndex() - 1); }

void TFormFeatureGuide::cbPagesSelect() {
  // ItemIndex is -1 while nothing is chosen, and that case is ignored.
  if (cbPages.ItemIndex() >= 0) ShowPage(cbPages.ItemIndex());
}

void TFormFeatureGuide::IntroLinkClick(const std::wstring& linkText) {
  // For example, "◆ Snapshots" names pageSnapshots, which is page 6 in the order AddPage added
  // them.
  for (const auto& [text, page] : kIntroLinks) {
    if (linkText != text) continue;
    for (int i = 0; i < PageCount(); ++i)
      if (Page(i).name == page) ShowPage(i);
  }
}

void TFormFeatureGuide::bnCloseClick() {
  // The setting is stored before the window closes.
  SaveShowGuideSetting();
  Close();
}

bool TFormFeatureGuide::PreTranslateMessage(MSG& msg) {
  // Escape closes like the close box: the setting is stored only by the Close button.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    Close();
    // Returning true keeps the key from going any further.
    return true;
  }
  return Form::PreTranslateMessage(msg);
}

std::optional<bool> TFormFeatureGuide::ReadShowGuideSetting() {
  TRegistry registry;
  registry.SetRootKey(kHkeyCurrentUser);
  // The key is opened without creating it, so a missing key gives no value and the check box keeps
  // its state.
  if (!registry.OpenKey(kKorvalithSettingsKey, false)) return std::nullopt;
  try {
    return registry.ReadBool(L"ShowGuideOnStart");
  } catch (const std::exception&) {
    return true;  // missing or of another type counts as shown
  }
}

void TFormFeatureGuide::LoadShowGuideSetting() {
  // This needs the intro page's check box, which CreateWindowAndControls always builds. When
  // nothing is read, the box stays as it is.
  if (const std::optional<bool> show = ReadShowGuideSetting()) cbShowAgain.SetChecked(*show);
}

void TFormFeatureGuide::SaveShowGuideSetting() {
  TRegistry registry;
  registry.SetRootKey(kHkeyCurrentUser);
  // Unlike the read, this creates the key when it is missing.
  if (!registry.OpenKey(kKorvalithSettingsKey, true)) return;
  try {
    registry.WriteBool(L"ShowGuideOnStart", cbShowAgain.Checked());
  } catch (const std::exception&) {
    // A setting that cannot be stored is lost; the guide shows again next time.
  }
}
