// Notebooks.
#include "platform/win/Notebook.h"

namespace platform::win {

Notebook::~Notebook() {
  // The pages, children of the notebook's window, are freed before that window is destroyed.
  pages_.clear();
  Destroy();
}

HWND Notebook::Create(const CreateArgs& args) {
  HWND h = CreateOwn(args.parent, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, L"", args.bounds.Scaled());
  SetAlign(args.align);
  return h;
}

Panel& Notebook::AddPage() {
  auto page = std::make_unique<Panel>();
  Panel::CreateArgs a;
  a.parent = this;
  a.align = Align::Client;
  page->Create(a);
  pages_.push_back(std::move(page));
  Panel& ref = *pages_.back();
  // Only the first page added becomes current and stays visible; each later one starts hidden, so
  // a third page is hidden while index_ stays 0.
  if (index_ < 0)
    index_ = 0;
  else
    ref.SetVisible(false);
  return ref;
}

Panel* Notebook::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)].get() : nullptr;
}

void Notebook::SetPageIndex(int index) {
  // An index out of range, such as 3 with three pages, leaves the shown page unchanged.
  if (index < 0 || index >= PageCount()) return;
  index_ = index;
  for (int i = 0; i < PageCount(); ++i) pages_[static_cast<size_t>(i)]->SetVisible(i == index);
  Realign();
}

}  // namespace platform::win
