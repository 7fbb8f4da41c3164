// Long work that the user may stop: on a thread of its own, a progress window with Cancel once it takes a
// moment, the program's windows answering all the while.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/win/Application.h"
#include "platform/win/ProgressForm.h"
#include "support/MessagePump.h"
#include "support/ModalAnswer.h"
#include "support/ScriptedPrompts.h"
#include "support/ThreadWindows.h"

using namespace platform::win;

namespace {

class WinProgress : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::TestApplication(); }
};

// Waits on the work's thread until it is asked to end, as work that checks between its steps does.
void WaitUntil(const std::atomic<bool>& flag) {
  for (int i = 0; i < 3000 && !flag.load(); ++i) ::Sleep(10);
}

}  // namespace

TEST_F(WinProgress, WorkThatEndsWithinAMomentShowsNothingAndItsErrorIsRaisedAgain) {
  int shown = 0;
  const ScopedModalHandler handler([&](Form&) {
    ++shown;
    return IDCANCEL;
  });
  DWORD workThread = 0;
  RunWithProgress({.caption = L"Quick", .work = [&] { workThread = ::GetCurrentThreadId(); }});
  EXPECT_NE(workThread, 0u);
  EXPECT_NE(workThread, ::GetCurrentThreadId());
  try {
    RunWithProgress({.caption = L"Quick", .work = [] { throw std::runtime_error("Unable to write the file"); }});
    ADD_FAILURE() << "the work's exception was not raised again";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unable to write the file");
  }
  EXPECT_EQ(shown, 0);
}

// Once the work takes a moment the window says how far it has got; Cancel asks the work to end and the call
// returns once it has.
TEST_F(WinProgress, LongWorkShowsHowFarItHasGotAndCancelAsksItToEnd) {
  std::atomic<bool> cancelled{false}, ended{false};
  int cancels = 0;
  std::wstring text, item, cancelling;
  const ScopedModalHandler handler(testsupport::Answer<ProgressForm>([&](ProgressForm& form) {
    EXPECT_EQ(form.Text(), L"Export key");
    text = form.labelText.Text();
    item = form.labelItem.Text();
    EXPECT_FALSE(ended.load()) << "the window shows while the work runs";
    form.buttonCancel.Click();
    cancelling = form.labelText.Text();
    EXPECT_FALSE(form.buttonCancel.Enabled());
    return 0;
  }));
  RunWithProgress({.caption = L"Export key",
                   .work =
                       [&] {
                         WaitUntil(cancelled);
                         ended = true;
                       },
                   .state =
                       [] {
                         return ProgressState{L"Exporting key 3 (0.1 MB written)", L"HKEY_CURRENT_USER\\Software"};
                       },
                   .cancel =
                       [&] {
                         ++cancels;
                         cancelled = true;
                       }});
  EXPECT_TRUE(ended.load()) << "it returns once the work has ended";
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(text, L"Exporting key 3 (0.1 MB written)");
  EXPECT_EQ(item, L"HKEY_CURRENT_USER\\Software");
  EXPECT_EQ(cancelling, L"Cancelling...");
}

// While the window shows, the program's windows answer what other programs send, and its close box cancels
// as the button does; it goes once the work has ended.
TEST_F(WinProgress, TheWindowsAnswerWhileTheWorkRunsAndTheCloseBoxCancels) {
  const DWORD uiThread = ::GetCurrentThreadId();
  std::atomic<bool> cancelled{false};
  bool answered = false;
  HWND progress = nullptr;
  RunWithProgress({.caption = L"Export key",
                   .work =
                       [&] {
                         progress = testsupport::WaitForThreadWindow(uiThread, L"Export key");
                         DWORD_PTR result = 0;
                         answered = progress && ::SendMessageTimeoutW(progress, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000,
                                                                      &result) != 0;
                         if (progress) ::PostMessageW(progress, WM_CLOSE, 0, 0);
                         WaitUntil(cancelled);
                       },
                   .cancel = [&] { cancelled = true; }});
  EXPECT_NE(progress, nullptr) << "the progress window showed";
  EXPECT_TRUE(answered) << "the window's thread did not answer while the work ran";
  EXPECT_TRUE(cancelled.load()) << "the close box cancels";
  EXPECT_FALSE(progress && ::IsWindowVisible(progress)) << "the window goes with the work";
}
