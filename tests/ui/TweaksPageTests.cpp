// The tweaks page on documentation of its own (temporary databases and lists made in the test): the tree's
// nesting, orphans and kinds, cycles in the folder data, the filter, the selection it keeps, the documentation
// shown and "Open in browser".
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/sqlite/SQLiteDatabase.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "support/TempFolder.h"
#include "ui/Korvalith.UI.FrameTweaks.h"
#include "ui/SharedTestForm.h"

using platform::SQLiteParam;
using platform::win::TreeNode;

namespace {

// One row of the folders table; WriteDocumentation stores id and parent as text, and a parent that
// names no listed folder (0 or 99 in kFolders) puts the folder at the top of the tree.
struct Folder {
  int id, parent;
  std::string name;
};
// One row of the valuedoc table; folder is written as the row's folder id and kind as its
// entry_type text, while description and meanings have defaults so most test entries give only
// three fields.
struct Entry {
  std::string name, kind;
  int folder;
  std::string description = "<p>Does things.</p>";
  std::string meanings = "0=Off\r\n1=On";
};

// A documentation database with these rows, as the download has them.
void WriteDocumentation(const std::wstring& file, const std::vector<Folder>& folders, const std::vector<Entry>& entries) {
  platform::SQLiteDatabase db(file);
  // Every column is TEXT, ids included, so the loader has to read the folder ids back from text.
  db.ExecSQL("CREATE TABLE folders (folderid TEXT, parentid TEXT, foldername TEXT);");
  db.ExecSQL(
      "CREATE TABLE valuedoc (entryname TEXT, description TEXT, links TEXT, value_interpretations TEXT, "
      "rootkey TEXT, path TEXT, path_jump TEXT, value TEXT, value_jump TEXT, folderid TEXT, entry_type TEXT);");
  for (const Folder& f : folders)
    db.ExecSQL("INSERT INTO folders VALUES (:id, :parent, :name);",
               {SQLiteParam::Text(":id", std::to_string(f.id)), SQLiteParam::Text(":parent", std::to_string(f.parent)),
                SQLiteParam::Text(":name", f.name)});
  // Each entry gets root HKCU, the path "\Software\<name>\" in both path columns and "<name>Value"
  // in both value columns; for "Lost" that path is "\Software\Lost\", which the filter test
  // matches.
  for (const Entry& e : entries)
    db.ExecSQL(
        "INSERT INTO valuedoc VALUES (:name, :description, '', :meanings, 'HKCU', :path, :path, :value, :value, "
        ":folder, :kind);",
        {SQLiteParam::Text(":name", e.name), SQLiteParam::Text(":description", e.description),
         SQLiteParam::Text(":meanings", e.meanings), SQLiteParam::Text(":path", "\\Software\\" + e.name + "\\"),
         SQLiteParam::Text(":value", e.name + "Value"), SQLiteParam::Text(":folder", std::to_string(e.folder)),
         SQLiteParam::Text(":kind", e.kind)});
}

// The tree as a user reads it: one line per node, two spaces per level; an open folder ends in "/".
void Dump(const TreeNode& node, int level, std::vector<std::wstring>& lines) {
  // The reference cast throws std::bad_cast for a node that is not a TTweakTreeNode, so such a
  // node fails the test instead of being dumped.
  const auto& tweak = dynamic_cast<const TTweakTreeNode&>(node);
  // For example, "alpha" at level 2 gives "    alpha" and the open folder "Child" at level 1 gives
  // "  Child/"; a closed folder gets no slash, so the expected lists also check that folders are
  // open.
  lines.push_back(std::wstring(static_cast<size_t>(level) * 2, L' ') + node.Text() +
                  (tweak.FFolder && node.Expanded() ? L"/" : L""));
  for (const auto& child : node.Children()) Dump(*child, level + 1, lines);
}

// Each test gets its own temp folder from TempFolderTest, so the documentation file of one test
// never meets another.
class TweaksPage : public testsupport::TempFolderTest {
 protected:
  // The order matters: the file is written and loaded before the page is built on it, and OnGoTo
  // is hooked before the tree is filled and any button is pressed.
  void Load(const std::vector<Folder>& folders, const std::vector<Entry>& entries) {
    WriteDocumentation(temp.File(L"documentation.sqlite3"), folders, entries);
    documentation.LoadFromDatabase(temp.File(L"documentation.sqlite3"), {});
    page = std::make_unique<TFrameTweaks>(&testsupport::SharedTestForm(), documentation);
    // The recorded pointers point into documentation's entries, so they stay valid while the
    // fixture lives.
    page->OnGoTo = [this](TRegistryInformation& entry, bool createKey, bool createValue) {
      goTo.push_back(&entry);
      EXPECT_TRUE(createKey);
      EXPECT_TRUE(createValue);
    };
    page->FillDocumentationTree();
  }
  std::vector<std::wstring> Tree() const {
    std::vector<std::wstring> lines;
    for (const auto& root : page->tvFolders.Roots()) Dump(*root, 0, lines);
    return lines;
  }
  // Depth-first search with an explicit stack over every node; it returns the first node whose
  // text matches exactly, or nullptr for a value that the filter or its kind keeps out of the
  // tree.
  TTweakTreeNode* Node(const std::wstring& text) const {
    std::vector<const TreeNode*> walk;
    for (const auto& root : page->tvFolders.Roots()) walk.push_back(root.get());
    while (!walk.empty()) {
      const TreeNode* node = walk.back();
      walk.pop_back();
      // The const is cast away so the tests can pass the node to Select.
      if (node->Text() == text) return const_cast<TTweakTreeNode*>(dynamic_cast<const TTweakTreeNode*>(node));
      for (const auto& child : node->Children()) walk.push_back(child.get());
    }
    return nullptr;
  }
  // Reads the shown text by selecting all of it, which changes the selection in the html view.
  std::wstring ShownHtml() {
    page->htmlDocumentation.SelectAll();
    return page->htmlDocumentation.SelectedText();
  }

  // Declared before page, so it is destroyed after the page that was built on it.
  TRegistryDocumentation documentation;
  std::unique_ptr<TFrameTweaks> page;
  std::vector<TRegistryInformation*> goTo;
};

// "Child" (3) comes before its parent "Top" (1), and the parent 99 of "Orphan folder" names no
// folder.
const std::vector<Folder> kFolders = {{3, 1, "Child"}, {1, 0, "Top"}, {2, 99, "Orphan folder"}};
// The folder 42 of "Lost" does not exist, the kinds "key" and "Key" never show, and only "Beta"
// has the meanings 7 and 8, so the filter "eight" finds it alone.
const std::vector<Entry> kEntries = {
    {"Zeta", "dword", 3},   {"alpha", "string", 3, "<p>The first letter.</p>"},
    {"Key entry", "key", 3}, {"Capital Key", "Key", 1},
    {"Lost", "dword", 42},  {"Beta", "dword", 1, "<p>Second.</p>", "7=Seven\r\n8=Eight"}};

}  // namespace

TEST_F(TweaksPage, NestsFoldersWhateverTheirOrderWithTheValuesInThemSortedAndOpen) {
  // The roots show values and folders sorted together without regard to case ("Lost" between
  // "Group Policies" and "Orphan folder", "alpha" before "Zeta"); "Group Policies" comes from the
  // page, not from the rows.
  Load(kFolders, kEntries);
  // The folder listed before its parent is under it; a folder whose parent and a value whose folder does not
  // exist are at the top; key entries and entries of unknown kinds never show.
  EXPECT_EQ(Tree(), (std::vector<std::wstring>{L"Group Policies/", L"Lost", L"Orphan folder/", L"Top/", L"  Beta",
                                                L"  Child/", L"    alpha", L"    Zeta"}));
  // FindFolderNode looks a folder up by its id; 42 is only the missing folder of an entry, so it
  // finds nothing.
  ASSERT_NE(page->FindFolderNode(3), nullptr);
  EXPECT_EQ(page->FindFolderNode(3)->Text(), L"Child");
  EXPECT_EQ(page->FindFolderNode(3)->Parent(), page->FindFolderNode(1));
  EXPECT_EQ(page->FindFolderNode(42), nullptr);
  // Values use image 1 and folders image 0.
  EXPECT_EQ(Node(L"Zeta")->ImageIndex(), 1);
  EXPECT_EQ(Node(L"Child")->ImageIndex(), 0);
  EXPECT_FALSE(page->panelDetails.Visible()) << "until a value is selected";
}

TEST_F(TweaksPage, CyclesInTheFolderDataLeaveEveryFolderShownOnce) {
  // Lists made in memory, as no load has broken the cycles before the page sees them.
  page = std::make_unique<TFrameTweaks>(&testsupport::SharedTestForm(), documentation);
  // A and B are each other's parent, "Self" is its own, and C, D and E form a three-folder ring;
  // in the expected tree each ring is cut at one folder that goes to the top, while the others
  // keep their parent.
  const Folder folders[] = {{1, 2, "A"}, {2, 1, "B"}, {3, 3, "Self"}, {4, 2, "Under B"}, {5, 6, "C"}, {6, 7, "D"},
                            {7, 5, "E"}};
  for (const Folder& f : folders) {
    auto folder = std::make_unique<TRegistryInformationFolder>();
    folder->FFolderID = f.id;
    folder->FParentID = f.parent;
    folder->FFolderName = f.name;
    documentation.FFolders.push_back(std::move(folder));
  }
  auto entry = std::make_unique<TRegistryInformation>();
  entry->FEntryName = "Value";
  // An entry type the tree shows, as the expected "Value" line proves.
  entry->FEntryType = 3;
  entry->FFolderID = 4;
  documentation.FEntries.push_back(std::move(entry));
  page->FillDocumentationTree();
  EXPECT_EQ(Tree(), (std::vector<std::wstring>{L"A/", L"  B/", L"    Under B/", L"      Value", L"C/", L"  E/",
                                                L"    D/", L"Self/"}));
}

TEST_F(TweaksPage, TheFilterHidesValuesInAnyCaseButNeverFolders) {
  Load(kFolders, kEntries);
  // The filter matches name, description, meanings and path without regard to case, and folders
  // stay even when nothing under them matches, as "Orphan folder" and "Child" do.
  const struct {
    const wchar_t* filter;
    std::vector<std::wstring> tree;
  } cases[] = {
      {L"ALPHA", {L"Group Policies/", L"Orphan folder/", L"Top/", L"  Child/", L"    alpha"}},
      {L"first letter", {L"Group Policies/", L"Orphan folder/", L"Top/", L"  Child/", L"    alpha"}},  // description
      {L"eight", {L"Group Policies/", L"Orphan folder/", L"Top/", L"  Beta", L"  Child/"}},  // meanings
      {L"\\software\\lost\\", {L"Group Policies/", L"Lost", L"Orphan folder/", L"Top/", L"  Child/"}},  // path
      {L"nothing like it", {L"Group Policies/", L"Orphan folder/", L"Top/", L"  Child/"}},
      {L"", {L"Group Policies/", L"Lost", L"Orphan folder/", L"Top/", L"  Beta", L"  Child/", L"    alpha",
             L"    Zeta"}},
  };
  for (const auto& c : cases) {
    page->editFilter.SetText(c.filter);  // as typing does: every change of the text
    EXPECT_EQ(Tree(), c.tree) << testsupport::ScriptedPrompts::Narrow(c.filter);
  }
  page->editFilter.SetText(L"ZeTa");
  // Looks an entry up by its name and throws for a name that is not there, so a typo fails the
  // test instead of reading a wrong entry.
  const auto entry = [this](const char* name) -> const TRegistryInformation& {
    for (const auto& e : documentation.FEntries)
      if (e->FEntryName == name) return *e;
    throw std::runtime_error(name);
  };
  EXPECT_TRUE(page->MatchesFilterText(entry("Zeta")));
  EXPECT_FALSE(page->MatchesFilterText(entry("alpha")));
  page->editFilter.SetText(L"KEY ENTRY");
  // The filter matches a key entry by its name, yet the tree still leaves the entry out.
  EXPECT_TRUE(page->MatchesFilterText(entry("Key entry"))) << "kinds are the tree's business, not the filter's";
  EXPECT_EQ(Node(L"Key entry"), nullptr);
}

TEST_F(TweaksPage, UpdatingTheTreeForEachKeystrokeGivesTheTreeAFreshFillGives) {
  std::vector<Folder> folders;
  std::vector<Entry> entries;
  // Folders 1 to 4 have parent 0, the top; 5 to 12 hang under f%4+1; as 7 and 12 share no factor,
  // the names are a mix of 0 to 11, such as f=1 giving "Folder 7".
  for (int f = 1; f <= 12; ++f) folders.push_back({f, f > 4 ? f % 4 + 1 : 0, "Folder " + std::to_string(f * 7 % 12)});
  // 37 and 300 share no factor, so the 300 names are distinct; folder e%13 is 0 for every
  // thirteenth entry, which leaves it at the top, and every fifth entry is a string.
  for (int e = 0; e < 300; ++e)
    entries.push_back({"Setting " + std::to_string(e * 37 % 300), e % 5 ? "dword" : "string", e % 13,
                       "<p>" + std::string(e % 2 ? "odd" : "even") + " " + std::to_string(e) + "</p>"});
  Load(folders, entries);
  // The filters grow, shrink, clear and come back, so the tree built by updates after each change
  // must equal the one a new page fills with the filter set beforehand.
  for (const wchar_t* filter : {L"e", L"ev", L"even 1", L"even", L"", L"odd 2", L"setting 2", L"SETTING", L"zzz",
                                L"odd", L"setting 1", L""}) {
    page->editFilter.SetText(filter);
    TFrameTweaks fresh(&testsupport::SharedTestForm(), documentation);
    fresh.editFilter.SetText(filter);
    fresh.FillDocumentationTree();
    std::vector<std::wstring> expected;
    for (const auto& root : fresh.tvFolders.Roots()) Dump(*root, 0, expected);
    EXPECT_EQ(Tree(), expected) << testsupport::ScriptedPrompts::Narrow(filter);
  }
}

TEST_F(TweaksPage, ASelectedValueShowsItsDocumentationWhichAFolderOrAFilterKeeps) {
  Load(kFolders, kEntries);
  page->tvFolders.Select(Node(L"alpha"));
  EXPECT_TRUE(page->panelDetails.Visible());
  ASSERT_NE(page->FSelectedEntry, nullptr);
  EXPECT_EQ(page->FSelectedEntry->FEntryName, "alpha");
  // Kept to compare with what is still shown after the filter hides the value.
  const std::wstring html = ShownHtml();
  EXPECT_NE(html.find(L"Location"), std::wstring::npos);
  EXPECT_NE(html.find(L"\\Software\\alpha\\"), std::wstring::npos);
  EXPECT_NE(html.find(L"The first letter."), std::wstring::npos);

  // A folder keeps the value's documentation and the button's target.
  page->tvFolders.Select(Node(L"Top"));
  EXPECT_EQ(page->FSelectedEntry->FEntryName, "alpha");
  page->bnGoTo.Click();
  ASSERT_EQ(goTo.size(), 1u);
  EXPECT_EQ(goTo[0]->FEntryName, "alpha");

  // A filter that keeps the value keeps it selected; one that hides it keeps its documentation and target.
  page->tvFolders.Select(Node(L"alpha"));
  page->editFilter.SetText(L"alp");
  ASSERT_NE(page->tvFolders.Selected(), nullptr);
  EXPECT_EQ(page->tvFolders.Selected(), Node(L"alpha"));
  // "zeta" hides alpha, so no node is selected, yet its documentation stays shown.
  page->editFilter.SetText(L"zeta");
  EXPECT_EQ(Node(L"alpha"), nullptr);
  EXPECT_EQ(page->tvFolders.Selected(), nullptr);
  EXPECT_TRUE(page->panelDetails.Visible());
  EXPECT_EQ(ShownHtml(), html);
  page->bnGoTo.Click();
  ASSERT_EQ(goTo.size(), 2u);
  EXPECT_EQ(goTo[1]->FEntryName, "alpha");

  // Another value takes over.
  page->tvFolders.Select(Node(L"Zeta"));
  EXPECT_EQ(page->FSelectedEntry->FEntryName, "Zeta");
  // Zeta's kind dword shows as REG_DWORD.
  EXPECT_NE(ShownHtml().find(L"REG_DWORD"), std::wstring::npos);
}

TEST_F(TweaksPage, WithoutASelectedValueTheButtonDoesNothing) {
  Load(kFolders, kEntries);
  page->bnGoTo.Click();
  EXPECT_TRUE(goTo.empty());
}

// A documentation database that cannot be read leaves no silent empty page: the page says why.
TEST_F(TweaksPage, ADocumentationThatCannotBeReadSaysWhy) {
  // 4096 bytes of 'x' carry no SQLite header, so the load fails with "the file is not a database".
  testsupport::TempFolder::WriteFile(temp.File(L"documentation.sqlite3"), std::string(4096, 'x'));
  documentation.LoadFromDatabase(temp.File(L"documentation.sqlite3"), {});
  page = std::make_unique<TFrameTweaks>(&testsupport::SharedTestForm(), documentation);
  page->FillDocumentationTree();
  EXPECT_TRUE(Tree().empty());
  EXPECT_TRUE(page->panelDetails.Visible());
  EXPECT_FALSE(page->bnGoTo.Visible());
  EXPECT_EQ(ShownHtml(), L"The documentation database \"" + temp.File(L"documentation.sqlite3") +
                             L"\" could not be read: the file is not a database.\r\n");
}
