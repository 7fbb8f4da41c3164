// Forms: top-level windows, modal or modeless, with caption, client size, centring, show and close events,
// a menu bar, keyboard shortcuts from the form's and the visible pages' action lists, and dialog keys.
#pragma once
#include <functional>
#include <string>

#include "platform/win/Action.h"
#include "platform/win/Window.h"

namespace platform::win {

class Button;
class MainMenu;

enum class FormPosition { Default, ScreenCenter, MainFormCenter, OwnerFormCenter };
// What closing does: nothing, hide the form, destroy its window (the main form: end the program), minimise.
enum class CloseAction { None, Hide, Free, Minimize };

class Form;

// Answers modal forms in place of a user: called with the shown form, it sets fields, clicks buttons and
// returns the modal result (0: whatever the form's ModalResult is then).
using ModalHandler = std::function<int(Form&)>;
class ScopedModalHandler {
 public:
  explicit ScopedModalHandler(ModalHandler handler);
  ScopedModalHandler(const ScopedModalHandler&) = delete;
  ScopedModalHandler& operator=(const ScopedModalHandler&) = delete;
  ~ScopedModalHandler();

 private:
  ModalHandler handler_;
  ModalHandler* previous_;
};

class Form : public Window {
 public:
  struct CreateArgs {
    std::wstring caption;
    int clientWidth = 400;  // at 96 dpi
    int clientHeight = 300;
    FormPosition position = FormPosition::ScreenCenter;
    bool sizeable = true;
    bool dialog = false;   // a dialog frame without minimise and maximise buttons
    Form* owner = nullptr;  // stays above its owner and is centred on it
    // The menu bar, given to the window as it is made: a bar set afterwards makes the window lay out its frame
    // and be sized again.
    MainMenu* menu = nullptr;
  };
  Form();
  ~Form() override;
  HWND Create(const CreateArgs& args);

  void Show();
  void Hide();
  // Shows the form modally (its owner and the other forms disabled) until ModalResult is set or it closes;
  // answers ModalResult (IDCANCEL when closed otherwise).
  int ShowModal();
  bool Modal() const { return modal_; }
  void SetModalResult(int result) { modalResult_ = result; }
  int ModalResult() const { return modalResult_; }
  // Asks to close, as the close box does: close query, close event, then the close action.
  void Close();

  void SetClientSize(int width, int height);  // device pixels
  FormPosition position = FormPosition::ScreenCenter;
  // Hide for an ordinary form, Free for the main form.
  CloseAction DefaultCloseAction() const;

  void SetMenu(MainMenu* menu);
  MainMenu* Menu() const { return menu_; }
  Button* defaultButton = nullptr;  // Enter clicks it
  Button* cancelButton = nullptr;   // Escape clicks it

  std::function<void()> onFirstShow;  // once, before the form first shows
  std::function<void()> onShow;       // every time it is shown
  std::function<void()> onActivate;
  std::function<void(bool& canClose)> onCloseQuery;
  std::function<void(CloseAction& action)> onClose;

  // Runs the shortcut of a key in the form's action lists and then in those of its visible descendants.
  bool IsShortCut(const ShortCut& shortCut);
  bool PreTranslateMessage(MSG& msg) override;
  virtual bool CloseQuery();

 protected:
  // Window styles before creation; derived forms adjust them.
  virtual void CreateParams(DWORD& style, DWORD& exStyle);
  virtual void DoShow();
  virtual void Activate();
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  bool OnMenuCommand(WORD id) override;

 private:
  void PlaceOnScreen();
  bool HandleDialogKey(MSG& msg);
  // A close request that arrives inside a loop that must end first is posted again; true when it was.
  bool PutOffCloseRequest();

  MainMenu* menu_ = nullptr;
  Form* owner_ = nullptr;
  bool shownOnce_ = false;
  bool modal_ = false;
  int modalResult_ = 0;
  HWND lastFocus_ = nullptr;
  bool closeAfterMenu_ = false;  // a close request ended a menu and waits for its loop to go
};

}  // namespace platform::win
