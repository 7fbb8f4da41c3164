// The key tree's drop rules: what is taken, what a drop runs, and the drops that would act on their own source.
#include <gtest/gtest.h>

#include "ui/Korvalith.UI.KeyDrop.h"

namespace {

using Source = TKeyTreeDragSource;
using Action = TKeyTreeDropAction;

// The table covers every pairing of source with target kinds 0 to 3 used below: a value-list drag
// is accepted only on kind 2, a key-tree drag on kinds 1 and 2, and an Other drag on neither of
// the kinds it is tried with.
TEST(KeyTreeDragRulesTest, AcceptsValuesOnKeysAndKeysOnRootsAndKeys) {
  struct Case {
    Source source;
    std::int32_t kind;
    bool accepted;
  };
  const Case cases[] = {
      {Source::ValueList, 0, false}, {Source::ValueList, 1, false}, {Source::ValueList, 2, true},
      {Source::ValueList, 3, false}, {Source::KeyTree, 0, false},   {Source::KeyTree, 1, true},
      {Source::KeyTree, 2, true},    {Source::KeyTree, 3, false},   {Source::Other, 1, false},
      {Source::Other, 2, false},
  };
  for (const Case& c : cases) {
    // The source and kind are streamed because the table has no description column, so a failure
    // names its row this way.
    EXPECT_EQ(KeyTreeAcceptsDrag(c.source, c.kind), c.accepted)
        << "source " << static_cast<int>(c.source) << ", kind " << c.kind;
  }
}

TEST(KeyTreeDropRulesTest, DecidesCopyOrMoveAndRefusesDropsOntoTheirOwnSource) {
  // Each key item's path ends in a backslash and includes its own name, so the rows below can use
  // "\\Software\\" as the parent of key and "\\" as the parent of topKey.
  const TKeyTreeDragItem key{Source::KeyTree, kHkeyCurrentUser, L"\\Software\\Demo\\", L"Demo"};
  const TKeyTreeDragItem topKey{Source::KeyTree, kHkeyCurrentUser, L"\\Top\\", L"Top"};
  // The root node's path is "\\", so it has no parent to leave; the rows expect it refused even
  // with Ctrl on another root.
  const TKeyTreeDragItem rootNode{Source::KeyTree, kHkeyCurrentUser, L"\\", L"HKEY_CURRENT_USER"};
  const TKeyTreeDragItem value{Source::ValueList, kHkeyCurrentUser, L"\\Software\\Demo\\", L""};
  struct Case {
    const char* what;
    TKeyTreeDragItem item;
    bool ctrl;
    std::int32_t kind;
    TRootKey root;
    const wchar_t* target;
    Action action;
  };
  // Ctrl chooses copy over move, but never rescues a refused drop. Paths compare
  // case-insensitively and by whole elements ("Demo2" is not below "Demo"), only on the same root.
  // A key is refused onto itself, its subtree or its direct parent; a value is refused onto its
  // own key or a root.
  const Case cases[] = {
      {"key onto a sibling, Ctrl", key, true, 2, kHkeyCurrentUser, L"\\Software\\Other\\", Action::CopyKey},
      {"key onto a sibling", key, false, 2, kHkeyCurrentUser, L"\\Software\\Other\\", Action::MoveKey},
      {"key onto a root", key, false, 1, kHkeyCurrentUser, L"\\", Action::MoveKey},
      {"key onto another root's same path", key, false, 2, kHkeyLocalMachine, L"\\Software\\Demo\\",
       Action::MoveKey},
      {"key onto a name that only starts like it", key, false, 2, kHkeyCurrentUser, L"\\Software\\Demo2\\",
       Action::MoveKey},
      {"key onto an untested node", key, false, 3, kHkeyCurrentUser, L"\\Software\\Other\\", Action::Refuse},
      {"key onto no node", key, true, 0, kHkeyCurrentUser, L"", Action::Refuse},
      {"key onto itself", key, false, 2, kHkeyCurrentUser, L"\\Software\\Demo\\", Action::Refuse},
      {"key onto itself, Ctrl", key, true, 2, kHkeyCurrentUser, L"\\Software\\Demo\\", Action::Refuse},
      {"key into its subtree, other case", key, false, 2, kHkeyCurrentUser, L"\\SOFTWARE\\demo\\Sub\\",
       Action::Refuse},
      {"key onto its own parent", key, false, 2, kHkeyCurrentUser, L"\\Software\\", Action::Refuse},
      {"key onto its own parent, Ctrl", key, true, 2, kHkeyCurrentUser, L"\\Software\\", Action::Refuse},
      {"top key onto its own root", topKey, false, 1, kHkeyCurrentUser, L"\\", Action::Refuse},
      {"root node anywhere", rootNode, true, 2, kHkeyLocalMachine, L"\\Software\\", Action::Refuse},
      {"value onto another key, Ctrl", value, true, 2, kHkeyCurrentUser, L"\\Software\\Other\\",
       Action::CopyValue},
      {"value onto another key", value, false, 2, kHkeyCurrentUser, L"\\Software\\Demo\\Sub\\",
       Action::MoveValue},
      {"value onto a root", value, false, 1, kHkeyCurrentUser, L"\\", Action::Refuse},
      {"value onto its own key", value, false, 2, kHkeyCurrentUser, L"\\software\\DEMO\\", Action::Refuse},
      {"value onto its own key, Ctrl", value, true, 2, kHkeyCurrentUser, L"\\Software\\Demo\\", Action::Refuse},
      {"anything else", {Source::Other, kHkeyCurrentUser, L"\\A\\", L"A"}, true, 2, kHkeyCurrentUser, L"\\B\\",
       Action::Refuse},
  };
  for (const Case& c : cases) {
    // The case's description is streamed so that a failure names the row.
    EXPECT_EQ(KeyTreeDropAction(c.item, c.ctrl, c.kind, c.root, c.target), c.action) << c.what;
  }
}

// The target keeps its trailing backslash as separator and the result gets none: "\\" plus "Demo"
// gives "\\Demo".
TEST(KeyTreeDropRulesTest, DroppedKeyGoesBelowTheTarget) {
  EXPECT_EQ(DroppedKeyPath(L"\\", L"Demo"), L"\\Demo");
  EXPECT_EQ(DroppedKeyPath(L"\\Software\\Other\\", L"Demo"), L"\\Software\\Other\\Demo");
}

}  // namespace
