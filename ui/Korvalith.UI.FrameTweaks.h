// The tweaks page: the registry documentation as a tree of folders and documented values, filtered by a typed
// text; the selected value's documentation as HTML, and a button that opens its location in a browser tab.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/html/HtmlPanel.h"
#include "platform/win/Button.h"
#include "platform/win/Edit.h"
#include "platform/win/ImageList.h"
#include "platform/win/Panel.h"
#include "platform/win/Splitter.h"
#include "platform/win/TreeView.h"

class TRegistryDocumentation;
class TRegistryInformation;
class TRegistryInformationFolder;

// Whether an entry shows for a filter already in lower case: every entry for an empty filter, else those whose
// name, description, path, value or meanings contain it.
bool MatchesTweaksFilter(const TRegistryInformation& entry, const std::string& lowerCaseFilter);

// The shape of the tweaks tree, worked out once for the documentation: the folders nested as their parent ids
// say, the documented string and DWORD values in their folders, each level sorted by text. A folder whose
// parent does not exist, and one whose parents lead back to itself (where the cycle is broken), sits at the top
// level; so does a value whose folder does not exist. Entries of other kinds never show.
class TTweaksTreeModel {
 public:
  struct Item {
    TRegistryInformationFolder* folder = nullptr;  // exactly one of the two is set
    TRegistryInformation* entry = nullptr;
    std::wstring text;
    int parent = -1;  // the folder item it belongs under; -1: the top level
  };
  // What shows for one filter: every folder and the matching values, as item indexes, each level in text order.
  struct Shape {
    std::vector<int> roots;
    std::vector<std::vector<int>> children;  // of each folder item (folder items come first)
  };

  explicit TTweaksTreeModel(TRegistryDocumentation& documentation);

  Shape ShownItems(const std::string& lowerCaseFilter) const;

  const std::vector<Item>& Items() const { return FItems; }
  // Whether the model was made from lists of these sizes (the documentation is only ever added to).
  bool MadeFrom(const TRegistryDocumentation& documentation) const;

 private:
  std::vector<Item> FItems;  // the folders in list order, then the shown kinds of entries in list order
  std::vector<std::string> FFilterTexts;  // of each item; empty for folders
  std::vector<int> FSorted;  // every item, by text
  size_t FFolderCount = 0;
  size_t FEntryCount = 0;    // of the documentation's list, all kinds
};

// A node of the tweaks tree: a folder or a documented value of the process-wide documentation (not owned).
class TTweakTreeNode : public platform::win::TreeNode {
 public:
  TRegistryInformation* FEntry = nullptr;
  TRegistryInformationFolder* FFolder = nullptr;
};

class TFrameTweaks : public platform::win::Frame {
 public:
  // Entry, create the key, create a missing value.
  using TGoToEvent = std::function<void(TRegistryInformation& entry, bool createKey, bool createValue)>;

  // Builds the page as a child of its owner (a tab sheet), over a documentation that outlives it.
  TFrameTweaks(platform::win::Window* owner, TRegistryDocumentation& documentation);
  ~TFrameTweaks() override;

  // Brings the tree to the current filter in one pass: the values that no longer match go, those that now
  // match are put in their places, the rest stays (with its selection) as it is.
  void FillDocumentationTree();
  bool MatchesFilterText(const TRegistryInformation& entry) const;
  // The node of the folder with that id (of the first, should several share it); nullptr when there is none.
  TTweakTreeNode* FindFolderNode(int32_t folderId) const;

  void tvFoldersSelectionChanged(platform::win::TreeNode* node);
  void bnGoToClick();

  TRegistryInformation* FSelectedEntry = nullptr;  // the entry last shown; kept across rebuilds
  TGoToEvent OnGoTo;

  platform::win::ImageList& ilTree;  // a folder, a documented value; shared by every page
  platform::win::Panel panelNav;
  platform::win::Edit editFilter;
  platform::win::TreeView tvFolders;
  platform::win::Splitter Splitter1;
  platform::win::Panel panelDetails;
  platform::win::Button bnGoTo;
  platform::html::HtmlPanel htmlDocumentation;

 private:
  TRegistryDocumentation& FDocumentation;
  std::unique_ptr<TTweaksTreeModel> FModel;  // made on the first fill, again when the documentation grew
  std::vector<TTweakTreeNode*> FItemNodes;    // the node of each item of the model; nullptr while it does not show
  std::unordered_map<int32_t, TTweakTreeNode*> FFolderNodes;  // folder id to its node
  bool FFilling = false;                      // the tree's own selection changes while it is brought up to date
};
