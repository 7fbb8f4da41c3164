// The key tree's nodes against Wine's registry: lazy loading, the subkey test, sorting, views, and the
// delete, rename and duplicate operations with their questions.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui/SharedTestForm.h"
#include "ui/RegistryKeyTree.h"

using platform::win::Align;
using platform::win::TreeNode;

using testsupport::ChildNames;

namespace {

class KeyTree : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    testsupport::TestApplication();
    tree.Create({.parent = &testsupport::SharedTestForm(), .align = Align::Client});
    // As the browser page does: an expansion loads the node's children.
    tree.onExpanding = [this](TreeNode& node, bool&) { FillNodeChildren(tree, &node); };
  }
  // A node for a key below the user scratch key ("" for the scratch key itself), as the tree makes them.
  TRegistryKeyNode& Node(const std::wstring& below, TRegistryBitness view = rb64Bit) {
    std::wstring path = L"\\" + UserPath() + L"\\";
    if (!below.empty()) path += below + L"\\";
    return AppendKeyNode(tree, nullptr, kKeyNodeUntested, kHkeyCurrentUser, path, below.empty() ? L"scratch" : below,
                         view);
  }
  std::wstring User(const std::wstring& below) const { return UserPath() + L"\\" + below; }

  testsupport::ScriptedPrompts prompts;
  TRegistryKeyTreeView tree;
};

TEST_F(KeyTree, ChildrenAreLoadedOnceSortedWithoutRegardToCaseAndNotYetAsked) {
  for (const wchar_t* name : {L"b", L"A", L"c"}) MakeKey(HKEY_CURRENT_USER, User(name));
  MakeKey(HKEY_CURRENT_USER, User(L"A\\deeper"));
  TRegistryKeyNode& node = Node(L"");
  FillNodeChildren(tree, &node);
  EXPECT_EQ(node.Data.Kind, kKeyNodeTested);
  ASSERT_EQ(ChildNames(node), (std::vector<std::wstring>{L"A", L"b", L"c"}));
  const auto* a = KeyNodeData(node.Children()[0].get());
  EXPECT_EQ(a->Kind, kKeyNodeUntested);
  EXPECT_FALSE(a->Tested);
  EXPECT_EQ(a->KeyPath, L"\\" + UserPath() + L"\\A\\");
  EXPECT_EQ(a->RootKey, kHkeyCurrentUser);
  EXPECT_EQ(a->Bitness, rb64Bit);

  // A second fill reads nothing: a key added meanwhile is not listed.
  MakeKey(HKEY_CURRENT_USER, User(L"d"));
  FillNodeChildren(tree, &node);
  EXPECT_EQ(node.Children().size(), 3u);
}

// The registry lists a key's subkeys in an order of its own (Wine's registry server by lower-cased names, where
// "[", "_" and "`" come before the letters; Windows by upper-cased ones): the tree shows them in that order.
TEST_F(KeyTree, ChildrenAreShownInTheOrderTheRegistryListsThem) {
  const std::vector<std::wstring> names = {L"b",   L"_under", L"A",      L"[bracket",   L"`grave",
                                           L"Zed", L"{brace", L"\u00e0", L"\u00c4rger", L"a_"};
  for (const std::wstring& name : names) MakeKey(HKEY_CURRENT_USER, User(name));
  LONG error = ERROR_SUCCESS;
  const std::vector<std::wstring> listed = EnumerateRegistryNames(UserKey(), false, error);
  ASSERT_EQ(error, ERROR_SUCCESS);
  ASSERT_EQ(listed.size(), names.size());
  TRegistryKeyNode& node = Node(L"");
  FillNodeChildren(tree, &node);
  EXPECT_EQ(ChildNames(node), listed);
}

TEST_F(KeyTree, TheSubkeyTestDecidesTheButtonOnceAndLeavesMissingKeysUntested) {
  MakeKey(HKEY_CURRENT_USER, User(L"parent\\child"));
  MakeKey(HKEY_CURRENT_USER, User(L"leaf"));
  TRegistryKeyNode& parent = Node(L"parent");
  TRegistryKeyNode& leaf = Node(L"leaf");
  TRegistryKeyNode& gone = Node(L"gone");
  for (TRegistryKeyNode* node : {&parent, &leaf, &gone}) TestNodeChildren(tree, node);

  EXPECT_TRUE(parent.HasChildren());
  EXPECT_TRUE(parent.Data.Tested);
  EXPECT_FALSE(leaf.HasChildren());
  EXPECT_TRUE(leaf.Data.Tested);
  EXPECT_EQ(leaf.Data.Kind, kKeyNodeTested);
  EXPECT_EQ(leaf.ImageIndex(), 0);
  // A key deleted behind the tree's back stays a node, asked but not tested, without a button.
  EXPECT_EQ(gone.Data.Kind, kKeyNodeTested);
  EXPECT_FALSE(gone.Data.Tested);
  EXPECT_FALSE(gone.HasChildren());

  // Asked once in a node's life: a subkey added later does not bring a button.
  MakeKey(HKEY_CURRENT_USER, User(L"leaf\\late"));
  TestNodeChildren(tree, &leaf);
  EXPECT_FALSE(leaf.HasChildren());
  // The key that was missing is asked again.
  MakeKey(HKEY_CURRENT_USER, User(L"gone\\now"));
  TestNodeChildren(tree, &gone);
  EXPECT_TRUE(gone.HasChildren());
}

TEST_F(KeyTree, NodesShownByTheControlAreAskedForSubkeys) {
  MakeKey(HKEY_CURRENT_USER, User(L"p\\with\\sub"));
  MakeKey(HKEY_CURRENT_USER, User(L"p\\without"));
  TRegistryKeyNode& p = Node(L"p");
  TestNodeChildren(tree, &p);
  p.Expand();
  tree.TestShownChildren(p);
  ASSERT_EQ(ChildNames(p), (std::vector<std::wstring>{L"with", L"without"}));
  EXPECT_TRUE(p.Children()[0]->HasChildren());
  EXPECT_FALSE(p.Children()[1]->HasChildren());
  EXPECT_TRUE(KeyNodeData(p.Children()[1].get())->Tested);
}

namespace {

// Whether a message that another thread sent was handled while a key was being read into the tree.
std::atomic<bool> filling{false}, answeredWhileFilling{false};

LRESULT CALLBACK AnsweringWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) answeredWhileFilling = filling.load();
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

// A key of thousands of subkeys takes a while to read: the window answers what other threads send meanwhile, and
// the node gets all the subkeys, in order, each as a node of its own.
TEST_F(KeyTree, AKeyOfThousandsOfSubkeysIsListedWholeWhileTheWindowAnswers) {
  // Read aside from fewer subkeys than a real key needs, to keep the test quick.
  constexpr int kSubkeys = 2500;
  tree.onExpanding = [this](TreeNode& node, bool&) { FillNodeChildren(tree, &node, kSubkeys); };
  HKEY many = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, User(L"many").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &many,
                            nullptr),
            ERROR_SUCCESS);
  std::vector<std::wstring> names;
  for (int i = 0; i < kSubkeys; ++i) {
    wchar_t name[16];
    swprintf(name, 16, L"k%04d", i);
    names.push_back(name);
  }
  for (auto name = names.rbegin(); name != names.rend(); ++name) {  // made last to first
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(many, name->c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  RegCloseKey(many);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = AnsweringWindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KorvalithAnsweringWindow";
  ::RegisterClassW(&windowClass);
  HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  // Sent (not posted) by another thread before the key is read: it waits for this thread to look at its messages.
  std::thread([window] { ::SendNotifyMessageW(window, WM_APP, 0, 0); }).join();

  TRegistryKeyNode& node = Node(L"many");
  filling = true;
  node.Expand();
  filling = false;
  testsupport::TestApplication().ProcessMessages();
  ::DestroyWindow(window);
  EXPECT_TRUE(answeredWhileFilling) << "the window did not answer while the key was read";
  EXPECT_TRUE(node.Expanded());
  ASSERT_EQ(ChildNames(node), names);
  const auto* last = KeyNodeData(node.Children().back().get());
  EXPECT_EQ(last->KeyPath, L"\\" + UserPath() + L"\\many\\" + names.back() + L"\\");
  EXPECT_EQ(last->Kind, kKeyNodeUntested);
  // The control holds every one of them, in the same order.
  size_t shown = 0;
  for (HTREEITEM item = TreeView_GetChild(tree.Handle(), node.Handle()); item;
       item = TreeView_GetNextSibling(tree.Handle(), item), ++shown)
    ASSERT_EQ(tree.NodeFromHandle(item), node.Children()[shown].get());
  EXPECT_EQ(shown, names.size());
}

TEST_F(KeyTree, ExpandingAndWalkingAHiddenTreeLeavesItHidden) {
  // A tree on a page in the background changes without being drawn, and must not show up over the page in
  // front.
  MakeKey(HKEY_CURRENT_USER, User(L"p\\q\\r"));
  tree.SetVisible(false);
  TRegistryKeyNode& p = Node(L"p");
  FillNodeChildren(tree, &p);
  TreeNode* q = p.Children()[0].get();
  FillNodeChildren(tree, q);
  q->Children()[0]->MakeVisible(true);
  EXPECT_TRUE(p.Expanded());
  EXPECT_TRUE(q->Expanded());
  tree.DeleteChildren(&p);
  EXPECT_FALSE(::IsWindowVisible(tree.Handle()));
  EXPECT_FALSE(::GetWindowLongPtrW(tree.Handle(), GWL_STYLE) & WS_VISIBLE);
  tree.SetVisible(true);
  EXPECT_TRUE(::GetWindowLongPtrW(tree.Handle(), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(KeyTree, ANameEndingInASlashKeepsItsPathAndFindsItsChildren) {
  MakeKey(HKEY_CURRENT_USER, User(L"odd/\\inner"));
  TRegistryKeyNode& node = Node(L"");
  FillNodeChildren(tree, &node);
  ASSERT_EQ(ChildNames(node), std::vector<std::wstring>{L"odd/"});
  TreeNode* odd = node.Children()[0].get();
  EXPECT_EQ(KeyNodeData(odd)->KeyPath, L"\\" + UserPath() + L"\\odd/\\");
  FillNodeChildren(tree, odd);
  EXPECT_EQ(ChildNames(*odd), std::vector<std::wstring>{L"inner"});
}

TEST_F(KeyTree, EachNodeReadsTheRegistryViewItWasMadeWith) {
  // HKLM\Software is redirected for 32-bit programs; give each view's copy of the scratch key its own child.
  const std::wstring path = MachinePath();
  MakeKey(HKEY_LOCAL_MACHINE, path + L"\\Only64", KEY_WOW64_64KEY);
  MakeKey(HKEY_LOCAL_MACHINE, path + L"\\Only32", KEY_WOW64_32KEY);
  for (TRegistryBitness view : {rb32Bit, rb64Bit}) {
    auto& node = AppendKeyNode(tree, nullptr, kKeyNodeUntested, kHkeyLocalMachine, L"\\" + path + L"\\", L"m", view);
    FillNodeChildren(tree, &node);
    EXPECT_EQ(ChildNames(node), std::vector<std::wstring>{view == rb32Bit ? L"Only32" : L"Only64"});
    EXPECT_EQ(KeyNodeData(node.Children()[0].get())->Bitness, view);
  }
}

TEST_F(KeyTree, DeletingAsksByTheWholePathAndReloadsTheParent) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\Sub"));
  MakeKey(HKEY_CURRENT_USER, User(L"Keep"));
  TRegistryKeyNode& parent = Node(L"");
  FillNodeChildren(tree, &parent);
  TreeNode* demo = parent.Children()[0].get();
  std::wstring deleted, parentPath;

  prompts.messageAnswers = {IDNO};
  EXPECT_FALSE(DeleteKeyNode(tree, demo, deleted, parentPath));
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].caption, L"Delete KEY");
  EXPECT_EQ(prompts.asked[0].text,
            L"Are you sure you want to delete the key \"HKEY_CURRENT_USER\\" + User(L"Demo") + L"\"?");
  EXPECT_EQ(prompts.asked[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONQUESTION));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Demo\\Sub")));

  prompts.messageAnswers = {IDYES};
  EXPECT_TRUE(DeleteKeyNode(tree, demo, deleted, parentPath));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Demo")));
  EXPECT_EQ(deleted, L"\\" + UserPath() + L"\\Demo");
  EXPECT_EQ(parentPath, L"\\" + UserPath() + L"\\");
  EXPECT_EQ(ChildNames(parent), std::vector<std::wstring>{L"Keep"});
  EXPECT_TRUE(prompts.Errors().empty());
}

TEST_F(KeyTree, ARootNodeIsNeverDeleted) {
  auto& root = AppendKeyNode(tree, nullptr, kKeyNodeRoot, kHkeyCurrentUser, L"\\", L"HKEY_CURRENT_USER", rb64Bit);
  std::wstring deleted, parentPath;
  EXPECT_FALSE(DeleteKeyNode(tree, &root, deleted, parentPath));
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, UserPath()));
}

TEST_F(KeyTree, RenamingAndDuplicatingCopyTheWholeTreeBesideTheKey) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\Sub"));
  WriteString(HKEY_CURRENT_USER, User(L"Demo\\Sub"), L"v", L"text");
  TRegistryKeyNode& demo = Node(L"Demo");
  const std::wstring base = L"\\" + UserPath() + L"\\";
  std::wstring oldPath, newPath;

  prompts.inputAnswers = {L"Demo2"};
  EXPECT_TRUE(RenameOrDuplicateKeyNode(tree, &demo, false, oldPath, newPath));
  EXPECT_EQ(prompts.asked[0].caption, L"Key name");
  EXPECT_EQ(prompts.asked[0].title, L"Please enter the new key name:");
  EXPECT_EQ(prompts.asked[0].text, L"Demo");
  EXPECT_EQ(oldPath, base + L"Demo");
  EXPECT_EQ(newPath, base + L"Demo2");
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Demo2\\Sub"), L"v"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Demo")));

  prompts.inputAnswers = {L"Moved"};
  EXPECT_TRUE(RenameKeyNode(tree, &demo, oldPath, newPath));
  EXPECT_EQ(newPath, base + L"Moved");
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"Moved\\Sub"), L"v"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Demo")));
}

TEST_F(KeyTree, ANameThatIsTheKeyItselfOrACancelledPromptChangesNothing) {
  MakeKey(HKEY_CURRENT_USER, User(L"Demo\\Sub"));
  TRegistryKeyNode& demo = Node(L"Demo");
  std::wstring oldPath, newPath;
  struct Case {
    std::optional<std::wstring> answer;
    bool move;
    const wchar_t* error;  // nullptr: nothing is said
  };
  // An empty name (or backslashes alone) would merge the key into its parent; a copy under the key's own name, in
  // any case, would be the key itself, and is refused as a name that is taken.
  for (const Case& c :
       {Case{std::nullopt, true, nullptr}, Case{L"Demo", true, nullptr}, Case{L"", true, nullptr},
        Case{L"\\", false, nullptr},
        Case{L"demo", false, L"Unable to duplicate the registry key: a key named \"demo\" exists already."}}) {
    prompts.asked.clear();
    prompts.inputAnswers = {c.answer};
    EXPECT_FALSE(RenameOrDuplicateKeyNode(tree, &demo, c.move, oldPath, newPath));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"Demo\\Sub")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"Sub")));
    EXPECT_EQ(prompts.Errors(), c.error ? std::vector<std::wstring>{c.error} : std::vector<std::wstring>{});
  }
}

// A new name that differs only in letter case renames the key, with all it holds.
TEST_F(KeyTree, ARenameByLetterCaseRenamesTheKey) {
  WriteString(HKEY_CURRENT_USER, User(L"Demo\\Sub"), L"v", L"text");
  TRegistryKeyNode& demo = Node(L"Demo");
  std::wstring oldPath, newPath;
  prompts.inputAnswers = {L"DEMO"};
  ASSERT_TRUE(RenameKeyNode(tree, &demo, oldPath, newPath));
  EXPECT_EQ(newPath, L"\\" + User(L"DEMO"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, User(L"DEMO\\Sub"), L"v"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserPath().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  wchar_t name[64];
  DWORD length = 64;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"DEMO");
  length = 64;
  EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(KeyTree, CopyingAKeyThatCannotBeOpenedAnswersFalse) {
  TRegistryKeyNode& gone = Node(L"gone");
  EXPECT_FALSE(CopyOrMoveKeyNode(tree, &gone, kHkeyCurrentUser, L"\\" + User(L"target"), false));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, User(L"target")));
  std::unique_ptr<TRegistryEnhanced> registry;
  EXPECT_FALSE(OpenKeyNodeRegistry(gone.Data, KEY_READ, false, registry));
  EXPECT_EQ(registry, nullptr);
  EXPECT_TRUE(OpenKeyNodeRegistry(gone.Data, KEY_ALL_ACCESS, true, registry));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, User(L"gone")));
}

}  // namespace
