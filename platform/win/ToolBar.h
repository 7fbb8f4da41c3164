// Tool bars whose buttons are bound to actions: caption, image, hint, enabled, checked and visible follow
// the action, and a click executes it.
#pragma once
#include <memory>
#include <vector>

#include "platform/win/Action.h"
#include "platform/win/Window.h"

namespace platform::win {

class ImageList;

class ToolBar : public Window {
 public:
  struct CreateArgs {
    Window* parent = nullptr;
    Align align = Align::Top;
    ImageList* images = nullptr;
    bool showCaptions = true;  // captions beside the images
  };
  ToolBar();
  ~ToolBar() override;
  HWND Create(const CreateArgs& args);
  // The button shows its own short caption when one is given (the action's caption stays its hint), else the
  // action's caption.
  void AddButton(Action& action, std::wstring caption = {});
  void AddSeparator();
  int ButtonCount() const;
  // The state a button shows (for tests and for the enabling rules' checks).
  bool ButtonEnabled(const Action& action) const;
  bool ButtonVisible(const Action& action) const;
  std::wstring ButtonCaption(const Action& action) const;
  // As if the user clicked the button of an action.
  void ClickButton(const Action& action);

 protected:
  bool OnCommand(WORD code, WORD id) override;
  bool OnNotify(NMHDR* header, LRESULT& result) override;
  int PreferredHeight(int width) override;

 private:
  struct Binding;
  Binding* Find(const Action& action) const;
  void Update(Binding& binding);
  std::vector<std::unique_ptr<Binding>> buttons_;
  bool showCaptions_ = true;
  int nextId_ = 1;
};

}  // namespace platform::win
