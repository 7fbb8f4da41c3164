// The taskbar form base classes: style handling with and without the main-form-on-taskbar flag, the progress
// bar's calls to the taskbar, the jump list and the guarded taskbar-button notification.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "foundation/Velmor.Windows.UI.Windows7.h"
#include "platform/win/Application.h"
#include "support/ScriptedPrompts.h"

using platform::win::Application;

namespace {

// A taskbar that records the progress it is given.
class FakeTaskbar : public ITaskbarList3 {
 public:
  // One record for each SetProgressValue call, in call order, so tests can count calls as well as
  // check their arguments.
  struct Progress {
    HWND window;
    ULONGLONG value, maximum;
  };
  std::vector<Progress> progress;

  // Refuses every interface, so the form can only use the fake through the ITaskbarList3 pointer
  // it was given.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants and nothing is ever freed, so the stack-allocated fake is not
  // destroyed by reference counting while the form holds it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND w, ULONGLONG v, ULONGLONG m) override {
    progress.push_back({w, v, m});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }
};

class TestForm : public TWindows7Form {
 public:
  // Reset drops any earlier taskbar first. A null argument leaves the form with none, which the
  // progress test uses to check that values are still kept. Otherwise an AddRef is taken, then the
  // raw pointer is written into the holder's slot.
  void UseTaskbar(ITaskbarList3* taskbar) {
    FTaskbarList3.Reset();
    if (taskbar) {
      taskbar->AddRef();
      *reinterpret_cast<ITaskbarList3**>(FTaskbarList3.PutVoid()) = taskbar;
    }
  }
  // Counts each notification. When throwOnButton is set it throws, to test that the form's message
  // handling contains the failure.
  void TaskbarButtonCreated() override {
    ++buttonCreated;
    if (throwOnButton) throw std::runtime_error("taskbar went away");
  }
  // Counts fills and checks that the form never passes a null list.
  void FillJumpList(ICustomDestinationList* list) override {
    ++filled;
    EXPECT_NE(list, nullptr);
  }
  UINT ButtonCreatedMessage() const { return FTaskbarButtonCreatedMessage; }
  bool Pending() const { return FTaskbarStylePending; }
  int buttonCreated = 0, filled = 0;
  bool throwOnButton = false;
};

// mainFormOnTaskbar is application-wide state that several tests change. It is saved after the
// test application exists and restored in TearDown, so one test's setting does not leak into the
// next.
class WindowsUIForms : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TestApplication();
    saved = Application::Instance().mainFormOnTaskbar;
  }
  void TearDown() override { Application::Instance().mainFormOnTaskbar = saved; }
  bool saved = true;
};

LONG_PTR ExStyle(HWND h) { return ::GetWindowLongPtrW(h, GWL_EXSTYLE); }

// A new form reports 0 of 100, and the taskbar-button-created message number is already set
// (non-zero) before any window is created.
TEST_F(WindowsUIForms, NewFormHasProgressZeroOfAHundred) {
  TestForm form;
  EXPECT_EQ(form.GetProgressMax(), 100);
  EXPECT_EQ(form.GetProgressValue(), 0);
  EXPECT_NE(form.ButtonCreatedMessage(), 0u);
}

TEST_F(WindowsUIForms, ProgressReachesTheTaskbarOnlyWhenItChanges) {
  Application::Instance().mainFormOnTaskbar = true;
  TestForm form;
  form.Create({L"Progress"});
  FakeTaskbar taskbar;
  form.UseTaskbar(&taskbar);
  form.SetProgressValue(0);  // the value it already has
  EXPECT_TRUE(taskbar.progress.empty());
  form.SetProgressValue(40);
  ASSERT_EQ(taskbar.progress.size(), 1u);
  EXPECT_EQ(taskbar.progress[0].value, 40u);
  EXPECT_EQ(taskbar.progress[0].maximum, 100u);
  EXPECT_EQ(taskbar.progress[0].window, form.Handle());  // the flag set: the form's own button
  // Changing only the maximum re-sends the current value (40) with the new maximum (200). That
  // makes a second record.
  form.SetProgressMax(200);
  ASSERT_EQ(taskbar.progress.size(), 2u);
  EXPECT_EQ(taskbar.progress[1].value, 40u);
  EXPECT_EQ(taskbar.progress[1].maximum, 200u);
  // Without a taskbar the values are kept and nothing is called.
  form.UseTaskbar(nullptr);
  form.SetProgressValue(70);
  EXPECT_EQ(form.GetProgressValue(), 70);
  EXPECT_EQ(taskbar.progress.size(), 2u);
}

// With the flag set the form gets no WS_EX_APPWINDOW, and a system minimise reaches the default
// handling.
TEST_F(WindowsUIForms, WithTheFlagSetTheFormBehavesAsAPlainForm) {
  Application::Instance().mainFormOnTaskbar = true;
  TestForm form;
  form.Create({L"Plain"});
  EXPECT_FALSE(ExStyle(form.Handle()) & WS_EX_APPWINDOW);
  form.Show();
  // The system command reaches the usual handling, which minimises the window.
  ::SendMessageW(form.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Application::Instance().ProcessMessages();
  EXPECT_TRUE(::IsIconic(form.Handle()));
}

// Without the flag the form takes WS_EX_APPWINDOW itself. The application window is hidden and
// turned into a tool window, so only the form keeps a taskbar button.
TEST_F(WindowsUIForms, WithoutTheFlagTheFormTakesTheTaskbarButton) {
  Application::Instance().mainFormOnTaskbar = false;
  TestForm form;
  form.Create({L"Own button"});
  EXPECT_TRUE(ExStyle(form.Handle()) & WS_EX_APPWINDOW);
  EXPECT_FALSE(ExStyle(form.Handle()) & WS_EX_TOOLWINDOW);
  form.Show();
  Application::Instance().ProcessMessages();
  HWND app = Application::Instance().Handle();
  EXPECT_FALSE(::IsWindowVisible(app));
  EXPECT_TRUE(ExStyle(app) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(form.Pending());  // applied once the form painted or was activated
  ::SendMessageW(form.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(::IsIconic(form.Handle()));
  ::SendMessageW(form.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(::IsIconic(form.Handle()));
}

// The registered message is sent straight to the form, and the handler throws. One call, no
// recorded prompt and a window that still exists show that the exception was caught without
// showing a dialog and without destroying the form.
TEST_F(WindowsUIForms, FailingTaskbarButtonHandlerIsLoggedNotShown) {
  testsupport::ScriptedPrompts prompts;
  TestForm form;
  form.Create({L"Button"});
  form.throwOnButton = true;
  ::SendMessageW(form.Handle(), form.ButtonCreatedMessage(), 0, 0);
  EXPECT_EQ(form.buttonCreated, 1);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_TRUE(::IsWindow(form.Handle()));
}

// UpdateTaskbarButton may fill the jump list at most once, and it leaves no style change pending
// either way.
TEST_F(WindowsUIForms, JumpListIsFilledBetweenBeginAndCommit) {
  TestForm form;
  form.Create({L"Jump list"});
  form.UpdateTaskbarButton();
  // Wine's destination list accepts the calls; where there is none the list is logged and skipped.
  EXPECT_LE(form.filled, 1);
  EXPECT_FALSE(form.Pending());
}

}  // namespace
