// Every question the program puts to the user goes through one replaceable services object, so tests answer
// the questions a user would and check what was asked; SystemPrompts is the real, on-screen implementation.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::win {

enum class TaskIcon { None, Information, Warning, Error, Question, Shield };

struct TaskDialogButton {
  int id = 0;
  std::wstring text;
};

// A live task dialog, handed to TaskDialogArgs::onCreated so that a caller can drive the real dialog.
class TaskDialogControl {
 public:
  explicit TaskDialogControl(HWND hwnd) : hwnd_(hwnd) {}
  HWND Handle() const { return hwnd_; }
  void ClickButton(int id) const;
  void ClickVerification(bool checked) const;

 private:
  HWND hwnd_;
};

struct TaskDialogArgs {
  HWND owner = nullptr;  // nullptr: the active form of the application
  std::wstring caption;  // window caption; empty: the application title
  std::wstring title;    // main instruction
  std::wstring text;     // content
  TaskIcon mainIcon = TaskIcon::None;
  TASKDIALOG_COMMON_BUTTON_FLAGS commonButtons = 0;  // TDCBF_*
  std::vector<TaskDialogButton> buttons;             // custom buttons, shown in this order
  int defaultButton = 0;
  bool commandLinks = false;  // custom buttons as command links
  bool allowCancel = false;   // Escape and the close box cancel (result IDCANCEL)
  bool expandedByDefault = false;
  std::wstring verificationText;
  bool verificationChecked = false;
  std::wstring footer;
  TaskIcon footerIcon = TaskIcon::None;
  std::function<void(const TaskDialogControl&)> onCreated;  // real dialogs only
};

struct TaskDialogResult {
  bool shown = false;  // false: the dialog could not be shown, no choice was made
  int button = 0;      // the custom id, or IDOK, IDCANCEL, IDYES, IDNO, IDRETRY, IDCLOSE
  bool verificationChecked = false;
};

struct FileDialogArgs {
  HWND owner = nullptr;
  std::wstring title;        // empty: the system's own title
  std::wstring filter;       // "Registry files (*.reg)|*.reg|All files (*.*)|*.*"
  int filterIndex = 1;       // 1-based, as the dialogs count
  std::wstring defaultExt;   // ".reg" or "reg"
  std::wstring initialDir;
  std::wstring fileName;     // proposal in, choice out
  bool fileMustExist = false;
  bool overwritePrompt = true;  // save dialogs only
};

class Prompts {
 public:
  virtual ~Prompts() = default;
  virtual TaskDialogResult TaskDialog(const TaskDialogArgs& args) = 0;
  // MessageBoxW semantics: type is MB_* flags, the result IDOK, IDYES, ...
  virtual int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
  // A one-line text prompt; false when cancelled (value is then unchanged).
  virtual bool InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value) = 0;
  // The file dialogs; false when cancelled. A dialog that cannot be shown at all (its library does not load)
  // raises, for the command that asked to fail with the reason.
  virtual bool OpenFile(FileDialogArgs& args) = 0;
  virtual bool SaveFile(FileDialogArgs& args) = 0;
  // The directory's computer picker; false when nothing was chosen (computer is then empty).
  virtual bool SelectComputer(HWND owner, std::wstring& computer) = 0;
};

// The on-screen dialogs of the system.
class SystemPrompts : public Prompts {
 public:
  TaskDialogResult TaskDialog(const TaskDialogArgs& args) override;
  int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
  bool InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value) override;
  bool OpenFile(FileDialogArgs& args) override;
  bool SaveFile(FileDialogArgs& args) override;
  bool SelectComputer(HWND owner, std::wstring& computer) override;
};

// The services in use: the system's dialogs unless a test installed its own.
Prompts& CurrentPrompts();
// A message shortened so that its box fits the screen, as the system's dialogs show every message and question: a
// run of characters without a blank (a long name or path, with its quotes) wider than half the screen keeps as much
// of its start and of its end as fit, with an ellipsis between them; a message still longer than 3,000 characters
// or 40 lines keeps its start and its end, with a line holding an ellipsis between them.
std::wstring FitMessageForScreen(std::wstring_view text);
// The same with the width of a run and the widest a run may be, in any unit.
std::wstring FitMessageText(std::wstring_view text, const std::function<int(std::wstring_view)>& runWidth,
                            int widestRun);
// Installs services for the lifetime of the object and restores the previous ones afterwards.
class ScopedPrompts {
 public:
  explicit ScopedPrompts(Prompts& prompts);
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;
  ~ScopedPrompts();

 private:
  Prompts* previous_;
};

// The usual boxes of the program, all through CurrentPrompts().
enum class MessageKind { Error, Warning, Information, Confirmation };
// A box with the kind's icon and caption ("Error", "Warning", "Information", "Confirmation") and the given
// MB_* buttons; answers IDOK, IDYES, ...
int MessageDlg(const std::wstring& text, MessageKind kind, UINT buttons = MB_OK);
void ShowError(const std::wstring& text);         // error icon, OK
bool Confirm(const std::wstring& text);           // question with Yes and No; true for Yes
void ShowMessage(const std::wstring& text);       // plain box with the application title
bool InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value);

// Converts a "Text|*.ext|Text|*.ext" filter to the double-zero-terminated form of the file dialogs.
std::wstring FileDialogFilter(const std::wstring& filter);

}  // namespace platform::win
