// A notebook: pages without tabs, one shown at a time (the program switches them).
#pragma once
#include <memory>
#include <vector>

#include "platform/win/Panel.h"

namespace platform::win {

class Notebook : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Bounds bounds{0, 0, 300, 200};
    Align align = Align::None;
  };
  ~Notebook() override;
  HWND Create(const CreateArgs& args);
  Panel& AddPage();  // a new, empty page that fills the notebook
  int PageCount() const { return static_cast<int>(pages_.size()); }
  Panel* Page(int index) const;
  int PageIndex() const { return index_; }
  void SetPageIndex(int index);

 private:
  std::vector<std::unique_ptr<Panel>> pages_;
  int index_ = -1;
};

}  // namespace platform::win
