// Long work that the user may stop: it runs on a thread of its own while the program's windows keep painting
// and answering; once it has taken a moment, a small window in front of them says how far it has got and offers
// Cancel.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "platform/win/Button.h"
#include "platform/win/Form.h"
#include "platform/win/Label.h"
#include "platform/win/Timer.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

// How far the work has got: a line of what it has done, and the item it is at (a path, shortened in its middle
// where it does not fit).
struct ProgressState {
  std::wstring text;
  std::wstring item;
};

struct ProgressWork {
  std::wstring caption;                  // the progress window's caption
  std::function<void()> work;            // runs on a thread of its own
  std::function<ProgressState()> state;  // asked on the calling thread while the work runs
  std::function<void()> cancel;          // asks the work to end early; called on the calling thread
};

// The window that shows the progress: modal over the program's windows, with Cancel (Escape and the close box
// do the same). It closes itself once the work's thread has ended, also after Cancel, which only asks the work
// to end.
class ProgressForm : public Form {
 public:
  ProgressForm(const ProgressWork& work, const LongWorkThread& thread);
  ~ProgressForm() override;

  Label labelText;
  Label labelItem;
  Button buttonCancel;
  // Whether Cancel was chosen.
  bool Cancelled() const { return cancelled_; }

 private:
  void Refresh();
  void Cancel();

  const ProgressWork& work_;
  const LongWorkThread& thread_;
  Timer timer_;
  bool cancelled_ = false;
};

// Runs args.work on a thread of its own and returns once it has ended, raising again what it raised. Meanwhile
// this thread keeps its windows painted and answers what other threads and programs send them; work that ends
// within a moment shows nothing more, longer work shows a ProgressForm until it ends.
void RunWithProgress(const ProgressWork& args);

}  // namespace platform::win
