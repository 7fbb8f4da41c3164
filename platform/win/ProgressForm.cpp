// Long work with a progress window and Cancel.
#include "platform/win/ProgressForm.h"

#include "platform/win/Handles.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

namespace {

// Work that ends sooner is over before a window could be read: it shows nothing.
constexpr DWORD kShowAfterMs = 300;
constexpr UINT kRefreshMs = 100;
// At 96 dpi.
constexpr int kClientWidth = 440;
constexpr int kMargin = 12;
constexpr int kLineHeight = 17;
constexpr int kLineGap = 4;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

}  // namespace

ProgressForm::ProgressForm(const ProgressWork& work, const LongWorkThread& thread)
    : work_(work), thread_(thread), timer_(kRefreshMs) {
  const int buttonTop = kMargin + 2 * kLineHeight + kLineGap + kMargin;
  Form::CreateArgs form;
  form.caption = work.caption;
  form.clientWidth = kClientWidth;
  form.clientHeight = buttonTop + kButtonHeight + kMargin;
  form.position = FormPosition::MainFormCenter;
  form.sizeable = false;
  form.dialog = true;
  Create(form);
  position = FormPosition::MainFormCenter;
  SetFont(DefaultFont());
  const int width = kClientWidth - 2 * kMargin;
  labelText.Create({.parent = this, .bounds = {kMargin, kMargin, width, kLineHeight}, .autoSize = false});
  labelItem.Create({.parent = this,
                    .bounds = {kMargin, kMargin + kLineHeight + kLineGap, width, kLineHeight},
                    .autoSize = false,
                    .pathEllipsis = true});
  buttonCancel.Create({.parent = this,
                       .caption = L"Cancel",
                       .bounds = {kClientWidth - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight},
                       .isDefault = true});
  buttonCancel.onClick = [this] { Cancel(); };
  cancelButton = &buttonCancel;
  // The close box asks the work to end as Cancel does; the window stays until it has.
  onCloseQuery = [this](bool& canClose) {
    Cancel();
    canClose = thread_.Ended();
  };
  timer_.onTimer = [this] { Refresh(); };
  Refresh();
  timer_.SetEnabled(true);
}

ProgressForm::~ProgressForm() {
  timer_.SetEnabled(false);
}

void ProgressForm::Refresh() {
  if (thread_.Ended()) {
    timer_.SetEnabled(false);
    SetModalResult(cancelled_ ? IDCANCEL : IDOK);
    return;
  }
  if (cancelled_ || !work_.state) return;
  const ProgressState state = work_.state();
  // Unchanged texts are not set again: each would repaint the label.
  if (labelText.Text() != state.text) labelText.SetCaption(state.text);
  if (labelItem.Text() != state.item) labelItem.SetCaption(state.item);
}

void ProgressForm::Cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  if (work_.cancel) work_.cancel();
  buttonCancel.SetEnabled(false);
  labelText.SetCaption(L"Cancelling...");
}

void RunWithProgress(const ProgressWork& args) {
  const LongWorkThread thread(args.work);
  if (!thread.Handle()) return;
  {
    // The work uses what the caller holds: nothing may leave here before it has ended. A window that went before
    // it (the program is closing) asks it to end as Cancel does.
    bool cancelled = false;
    ScopeExit waitForTheWork([&] {
      if (!cancelled && !thread.Ended() && args.cancel) args.cancel();
      WaitWhileRepainting(thread.Handle(), INFINITE);
    });
    if (!WaitWhileRepainting(thread.Handle(), kShowAfterMs)) {
      ProgressForm form(args, thread);
      form.ShowModal();
      cancelled = form.Cancelled();
    }
  }
  thread.RaiseFailure();
}

}  // namespace platform::win
