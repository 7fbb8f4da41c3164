// One shown form that the window tests of this program put their controls on: creating and closing a shown
// top-level window costs Wine about two seconds without a window manager, a child window nothing.
#pragma once
#include <string>
#include <vector>

#include "platform/win/Form.h"
#include "platform/win/TreeView.h"
#include "support/ScriptedPrompts.h"

namespace testsupport {

inline platform::win::Form& SharedTestForm() {
  static platform::win::Form* form = [] {
    TestApplication();
    auto* f = new platform::win::Form;  // lives until the program ends, like a main window
    f->Create({L"Korvalith tests", 900, 600});
    f->Show();
    return f;
  }();
  return *form;
}

// The captions of a tree node's children, in tree order.
inline std::vector<std::wstring> ChildNames(const platform::win::TreeNode& node) {
  std::vector<std::wstring> names;
  for (const auto& child : node.Children()) names.push_back(child->Text());
  return names;
}

}  // namespace testsupport
