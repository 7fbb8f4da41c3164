// The tweaks page: the documentation's folders and documented values as a filtered tree, the selected value's
// HTML, and "Open in browser".
#include "ui/Korvalith.UI.FrameTweaks.h"

#include <algorithm>
#include <unordered_map>

#include "platform/Utf8.h"
#include "platform/win/Action.h"
#include "platform/win/Handles.h"
#include "platform/win/WinUtil.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.Pictures.h"

using platform::win::Align;
using platform::win::Margins;
using platform::win::ScopeExit;
using platform::win::ScaleByDpi;

namespace {

constexpr int kFolderImage = 0;
constexpr int kValueImage = 1;
constexpr uint8_t kStringEntry = 2;
constexpr uint8_t kDWordEntry = 3;
// What the tree control spends on a row, in about microseconds: removing one shown row, emptying the tree (per row)
// and adding one (with the measuring of its text).
constexpr size_t kRemoveCost = 6;
constexpr size_t kEmptyCost = 1;
constexpr size_t kAddCost = 5;

std::string AsciiLowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Alphabetical, as the user's locale orders words, without regard to case.
bool TextLess(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                           b.c_str(), static_cast<int>(b.size()), nullptr, nullptr, 0) == CSTR_LESS_THAN;
}

}  // namespace

bool MatchesTweaksFilter(const TRegistryInformation& entry, const std::string& lowerCaseFilter) {
  return lowerCaseFilter.empty() || entry.MatchesFilter(lowerCaseFilter);
}

// Model ------------------------------------------------------------------------------------------------------

TTweaksTreeModel::TTweaksTreeModel(TRegistryDocumentation& documentation)
    : FFolderCount(documentation.FFolders.size()), FEntryCount(documentation.FEntries.size()) {
  const auto& folders = documentation.FFolders;
  FItems.reserve(folders.size() + documentation.FEntries.size());
  // A parent id names the first folder that has it.
  std::unordered_map<int32_t, int> folderIndex;
  for (size_t i = 0; i < folders.size(); ++i) {
    folderIndex.try_emplace(folders[i]->FFolderID, static_cast<int>(i));
    FItems.push_back({folders[i].get(), nullptr, platform::Utf8ToWide(folders[i]->FFolderName), -1});
  }
  auto folderOf = [&](int32_t id) {
    const auto found = folderIndex.find(id);
    return found == folderIndex.end() ? -1 : found->second;
  };
  for (Item& item : FItems) item.parent = folderOf(item.folder->FParentID);

  // A chain of parents that comes back on itself would make a folder its own ancestor: each cycle is broken at
  // its first folder in list order, which goes to the top level. One walk per folder chain, never repeated.
  enum : uint8_t { kUnseen, kOnPath, kDone };
  std::vector<uint8_t> state(FItems.size(), kUnseen);
  std::vector<int> path;
  for (size_t start = 0; start < FItems.size(); ++start) {
    path.clear();
    int current = static_cast<int>(start);
    while (current >= 0 && state[static_cast<size_t>(current)] == kUnseen) {
      state[static_cast<size_t>(current)] = kOnPath;
      path.push_back(current);
      current = FItems[static_cast<size_t>(current)].parent;
    }
    if (current >= 0 && state[static_cast<size_t>(current)] == kOnPath) {
      const auto cycle = std::find(path.begin(), path.end(), current);
      FItems[static_cast<size_t>(*std::min_element(cycle, path.end()))].parent = -1;
    }
    for (int walked : path) state[static_cast<size_t>(walked)] = kDone;
  }

  FFilterTexts.resize(FItems.size());
  for (const auto& entry : documentation.FEntries)
    if (entry->FEntryType == kStringEntry || entry->FEntryType == kDWordEntry) {
      FItems.push_back({nullptr, entry.get(), platform::Utf8ToWide(entry->FEntryName), folderOf(entry->FFolderID)});
      // Every keystroke looks through every entry: the texts it looks in are made once.
      FFilterTexts.push_back(entry->FilterText());
    }

  FSorted.resize(FItems.size());
  for (size_t i = 0; i < FSorted.size(); ++i) FSorted[i] = static_cast<int>(i);
  std::stable_sort(FSorted.begin(), FSorted.end(), [this](int a, int b) {
    return TextLess(FItems[static_cast<size_t>(a)].text, FItems[static_cast<size_t>(b)].text);
  });
}

bool TTweaksTreeModel::MadeFrom(const TRegistryDocumentation& documentation) const {
  return FFolderCount == documentation.FFolders.size() && FEntryCount == documentation.FEntries.size();
}

TTweaksTreeModel::Shape TTweaksTreeModel::ShownItems(const std::string& lowerCaseFilter) const {
  // Taking the items in text order puts every level's children in text order.
  Shape shape;
  shape.children.resize(FFolderCount);
  for (int index : FSorted) {
    const Item& item = FItems[static_cast<size_t>(index)];
    if (item.entry && !lowerCaseFilter.empty() &&
        !TRegistryInformation::MatchesFilterText(FFilterTexts[static_cast<size_t>(index)], lowerCaseFilter))
      continue;
    (item.parent >= 0 ? shape.children[static_cast<size_t>(item.parent)] : shape.roots).push_back(index);
  }
  return shape;
}

// Page -------------------------------------------------------------------------------------------------------

TFrameTweaks::TFrameTweaks(platform::win::Window* owner, TRegistryDocumentation& documentation)
    : ilTree(PictureList(TPictureList::TweakTree, 16)), FDocumentation(documentation) {
  Create(owner);
  SetFont(platform::win::MakeFont(L"Work Sans", 9));
  const Margins spacing = Margins::All(ScaleByDpi(6));

  // The page is in the window colour throughout, as the tree and the documentation are.
  const COLORREF page = ::GetSysColor(COLOR_WINDOW);
  panelNav.Create({.parent = this, .bounds = {0, 0, 250, 400}, .align = Align::Left, .color = page});
  panelNav.SetWidth(ScaleByDpi(250));
  panelNav.SetPadding(spacing);
  editFilter.Create({.parent = &panelNav, .align = Align::Top});
  editFilter.onChange = [this] { FillDocumentationTree(); };
  tvFolders.Create({.parent = &panelNav, .align = Align::Client, .images = &ilTree, .linesAtRoot = false,
                    .border = false});
  tvFolders.SetMargins({0, ScaleByDpi(6), 0, 0});
  tvFolders.onSelectionChanged = [this](platform::win::TreeNode* node) { tvFoldersSelectionChanged(node); };

  Splitter1.Create({.parent = this, .align = Align::Left});

  panelDetails.Create({.parent = this, .align = Align::Client, .color = page});
  panelDetails.SetPadding(spacing);
  bnGoTo.Create({.parent = &panelDetails, .caption = L"Open in browser", .align = Align::Top});
  bnGoTo.onClick = [this] { bnGoToClick(); };
  platform::html::HtmlPanel::CreateArgs html;
  html.parent = &panelDetails;
  html.align = Align::Client;
  html.fonts.face = L"Work Sans";
  html.fonts.fixedFace = L"Courier New";
  html.fonts.pointSize = 11;
  htmlDocumentation.Create(html);
  htmlDocumentation.SetMargins({0, ScaleByDpi(6), 0, 0});
  // Until a value is selected; a documentation that could not be read says why at once, with no value to open.
  const std::string failure = documentation.LoadFailureHtml();
  panelDetails.SetVisible(!failure.empty());
  if (!failure.empty()) {
    bnGoTo.SetVisible(false);
    htmlDocumentation.LoadHtmlBytes(failure);
  }
  Realign();
}

TFrameTweaks::~TFrameTweaks() = default;

bool TFrameTweaks::MatchesFilterText(const TRegistryInformation& entry) const {
  return MatchesTweaksFilter(entry, AsciiLowerCase(platform::WideToUtf8(editFilter.Text())));
}

TTweakTreeNode* TFrameTweaks::FindFolderNode(int32_t folderId) const {
  const auto found = FFolderNodes.find(folderId);
  return found == FFolderNodes.end() ? nullptr : found->second;
}

void TFrameTweaks::FillDocumentationTree() {
  FFilling = true;
  const ScopeExit filled([this] { FFilling = false; });
  const bool remade = !FModel || !FModel->MadeFrom(FDocumentation);
  if (remade) {
    FModel = std::make_unique<TTweaksTreeModel>(FDocumentation);
    FItemNodes.assign(FModel->Items().size(), nullptr);
  }
  const auto& items = FModel->Items();
  const TTweaksTreeModel::Shape shape = FModel->ShownItems(AsciiLowerCase(platform::WideToUtf8(editFilter.Text())));

  std::vector<bool> shown(items.size(), false);
  size_t shownCount = 0, current = 0, coming = 0;
  const auto show = [&](const std::vector<int>& level) {
    for (int index : level) {
      shown[static_cast<size_t>(index)] = true;
      coming += FItemNodes[static_cast<size_t>(index)] == nullptr;
    }
    shownCount += level.size();
  };
  show(shape.roots);
  for (const auto& children : shape.children) show(children);
  // The values that no longer show go; a selected one leaves nothing selected.
  std::vector<platform::win::TreeNode*> going;
  const platform::win::TreeNode* selectedNode = tvFolders.Selected();
  int selected = -1;
  for (size_t index = 0; index < items.size(); ++index) {
    if (!FItemNodes[index]) continue;
    ++current;
    if (FItemNodes[index] == selectedNode) selected = static_cast<int>(index);
    if (!shown[index]) going.push_back(FItemNodes[index]);
  }
  if (!remade && going.empty() && coming == 0) return;  // the keystroke changed nothing that shows

  tvFolders.BeginUpdate();
  const ScopeExit updated([this] { tvFolders.EndUpdate(); });
  if (selected >= 0 && !shown[static_cast<size_t>(selected)]) {
    tvFolders.Select(nullptr);
    selected = -1;
  }
  if (remade || going.size() * kRemoveCost > current * kEmptyCost + shownCount * kAddCost) {
    // When most of the tree goes, it is quicker to empty it and make it anew (what was selected is selected
    // again).
    tvFolders.Clear();
    FFolderNodes.clear();
    FItemNodes.assign(items.size(), nullptr);
  } else {
    tvFolders.Delete(going);
    for (size_t index = 0; index < items.size(); ++index)
      if (!shown[index]) FItemNodes[index] = nullptr;
    selected = -1;  // it stays selected
  }

  // What stays keeps its place in each level's text order; what now shows goes in between, parents first.
  struct Level {
    platform::win::TreeNode* parent;
    const std::vector<int>* items;
    size_t next = 0;
  };
  std::vector<Level> levels{{nullptr, &shape.roots}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.items->size()) {
      levels.pop_back();
      continue;
    }
    const size_t position = level.next++;
    platform::win::TreeNode* parent = level.parent;  // the level may move when a deeper one is added
    const int index = (*level.items)[position];
    const TTweaksTreeModel::Item& item = items[static_cast<size_t>(index)];
    TTweakTreeNode*& node = FItemNodes[static_cast<size_t>(index)];
    if (!node) {
      auto made = std::make_unique<TTweakTreeNode>();
      made->text = item.text;
      made->imageIndex = made->selectedImageIndex = item.folder ? kFolderImage : kValueImage;
      made->FFolder = item.folder;
      made->FEntry = item.entry;
      made->insertExpanded = item.folder != nullptr;  // every folder shows open
      node = &static_cast<TTweakTreeNode&>(tvFolders.Insert(parent, position, std::move(made)));
      if (item.folder) FFolderNodes.try_emplace(item.folder->FFolderID, node);
    }
    if (item.folder) levels.push_back({node, &shape.children[static_cast<size_t>(index)]});
  }
  if (selected >= 0) {
    tvFolders.Select(FItemNodes[static_cast<size_t>(selected)]);
    FItemNodes[static_cast<size_t>(selected)]->MakeVisible();
  }
}

void TFrameTweaks::tvFoldersSelectionChanged(platform::win::TreeNode* node) {
  auto* tweak = dynamic_cast<TTweakTreeNode*>(node);
  if (FFilling || !tweak || !tweak->FEntry) return;  // a folder keeps the last value's documentation
  if (!panelDetails.Visible()) {
    panelDetails.SetVisible(true);
    Realign();
  }
  if (tweak->FEntry == FSelectedEntry) return;  // shown already (the same value selected again after a rebuild)
  FSelectedEntry = tweak->FEntry;
  htmlDocumentation.LoadHtmlBytes(FSelectedEntry->GetHTML(true));
}

void TFrameTweaks::bnGoToClick() {
  if (!OnGoTo || !FSelectedEntry) return;
  // The button creates the documented key and value without a command: what a command readies first is readied
  // here too.
  platform::win::Action::BeforeCommand();
  OnGoTo(*FSelectedEntry, true, true);
}
