// Actions: one object per command (caption, hint, shortcut, image, enabled, checked, visible, execute) that
// menu items, tool buttons and keyboard shortcuts bind to; a change of state reaches every bound client.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/Prompts.h"

namespace platform::win {

class Action;
class ImageList;

// A keyboard shortcut: a virtual key with modifiers.
struct ShortCut {
  WORD key = 0;
  bool ctrl = false, shift = false, alt = false;
  static ShortCut Ctrl(WORD key) { return {key, true, false, false}; }
  static ShortCut Plain(WORD key) { return {key, false, false, false}; }
  bool Empty() const { return key == 0; }
  bool operator==(const ShortCut&) const = default;
  std::wstring Text() const;  // "Ctrl+G", "F5", "Del"
};

// The state of the modifier keys right now, with a virtual key: what a WM_KEYDOWN means as a shortcut.
ShortCut ShortCutFromKey(WORD key);

// Something that shows an action: told when the action changes and when it goes away.
class ActionClient {
 public:
  virtual void ActionChanged(Action& action) = 0;
  virtual void ActionDestroyed(Action& action) = 0;

 protected:
  ~ActionClient() = default;
};

class Action {
 public:
  Action() = default;
  explicit Action(std::wstring caption, int imageIndex = -1, ShortCut shortCut = {});
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;
  virtual ~Action();

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint);
  const ShortCut& GetShortCut() const { return shortCut_; }
  void SetShortCut(const ShortCut& shortCut);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool autoCheck) { autoCheck_ = autoCheck; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  const std::wstring& Category() const { return category_; }
  void SetCategory(const std::wstring& category) { category_ = category; }

  // The images the action's image index refers to (set by the action list it joins).
  ImageList* Images() const { return images_; }
  void SetImages(ImageList* images);

  // Runs the command, only while the action is enabled (an auto-check action toggles first). True when it ran.
  virtual bool Execute();
  std::function<void()> onExecute;
  // Runs before the command of any action that is executed: what the program gets ready only once the user
  // gives a first command. Empty by default.
  static std::function<void()> beforeAnyCommand;
  // Runs beforeAnyCommand: each action's command does, and so does what the user does without an action that
  // changes something (a drop, a button of a page's own).
  static void BeforeCommand();

  void AddClient(ActionClient* client);
  void RemoveClient(ActionClient* client);

 protected:
  void Changed();

 private:
  std::wstring caption_, hint_, category_;
  ShortCut shortCut_;
  int imageIndex_ = -1;
  bool enabled_ = true, checked_ = false, autoCheck_ = false, visible_ = true;
  ImageList* images_ = nullptr;
  std::vector<ActionClient*> clients_;
};

// Sets the state a page gives an action when it makes it.
void InitAction(Action& action, const wchar_t* caption, const wchar_t* category, int image, bool enabled,
                ShortCut shortCut = {});

// An action that first asks for a file name (open or save dialog, through the prompt services) and then
// hands the chosen name to onAccept; cancelling the dialog runs nothing.
class FileAction : public Action {
 public:
  enum class Kind { Open, Save };
  explicit FileAction(Kind kind, std::wstring caption = {}, int imageIndex = -1, ShortCut shortCut = {});
  FileDialogArgs dialog;
  // Runs before the dialog shows (the place to propose a file name).
  std::function<void()> onBeforeExecute;
  std::function<void(const std::wstring& fileName)> onAccept;
  bool Execute() override;

 private:
  Kind kind_;
};

// The actions of one form or page, with their images; the form takes shortcuts from its lists.
class ActionList {
 public:
  void Add(Action& action);
  void Add(std::initializer_list<Action*> actions);
  const std::vector<Action*>& Actions() const { return actions_; }
  void SetImages(ImageList* images);
  ImageList* Images() const { return images_; }
  // Executes the enabled, visible action with this shortcut; true when one ran.
  bool IsShortCut(const ShortCut& shortCut);

 private:
  std::vector<Action*> actions_;
  ImageList* images_ = nullptr;
};

}  // namespace platform::win
