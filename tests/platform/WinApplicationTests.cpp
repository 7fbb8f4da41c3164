// The application object, the default error box, the prompt services and the UI-thread dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/AppConfig.h"
#include "platform/win/Application.h"
#include "platform/win/Dispatcher.h"
#include "platform/win/WorkerThread.h"
#include "platform/win/Form.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "support/MessagePump.h"
#include "support/ScriptedPrompts.h"

using namespace platform::win;
using testsupport::AskedPrompt;
using testsupport::PumpUntil;
using testsupport::ScriptedPrompts;

namespace {

constexpr UINT kThrowMessage = WM_APP + 100;

// A form whose window procedure throws, as a faulty handler would.
class ThrowingForm : public Form {
 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == kThrowMessage) throw std::runtime_error("Unable to open the registry key: Access is denied.");
    return Form::WndProc(msg, wp, lp);
  }
};

class WinApplication : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::TestApplication(); }
};

TEST_F(WinApplication, ExceptionInWindowProcedureBecomesTheDefaultErrorBox) {
  ScriptedPrompts prompts;
  ThrowingForm form;
  form.Create({L"Thrower"});
  // The exception must stop at the window procedure and turn into one error box.
  LRESULT r = ::SendMessageW(form.Handle(), kThrowMessage, 0, 0);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].kind, AskedPrompt::Kind::MessageBox);
  EXPECT_EQ(prompts.asked[0].text, L"Unable to open the registry key: Access is denied.");
  EXPECT_EQ(prompts.asked[0].caption, platform::ApplicationTitle());
  EXPECT_EQ(prompts.asked[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  // The window is still alive and answers the next message.
  EXPECT_TRUE(::IsWindow(form.Handle()));
}

TEST_F(WinApplication, WorkerThreadExceptionIsShownOnTheUiThread) {
  ScriptedPrompts prompts;
  std::thread worker([] { RunThreadGuarded(L"test worker", [] { throw std::runtime_error("worker failed"); }); });
  worker.join();
  // Nothing is shown from the worker itself; the box waits for the UI thread.
  EXPECT_TRUE(prompts.asked.empty());
  ASSERT_TRUE(PumpUntil([&] { return !prompts.asked.empty(); }));
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{L"worker failed"});
}

TEST_F(WinApplication, MessageDialogsGoThroughThePromptServices) {
  ScriptedPrompts prompts;
  prompts.messageAnswers = {IDYES, IDNO};
  EXPECT_TRUE(Confirm(L"Delete the key?"));
  EXPECT_FALSE(Confirm(L"Delete the value?"));
  ShowError(L"Unable to delete the registry key: x");
  ASSERT_EQ(prompts.asked.size(), 3u);
  EXPECT_EQ(prompts.asked[0].caption, L"Confirmation");
  EXPECT_EQ(prompts.asked[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(prompts.asked[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONQUESTION));
  EXPECT_EQ(prompts.asked[2].caption, L"Error");
  EXPECT_EQ(prompts.Errors(), std::vector<std::wstring>{L"Unable to delete the registry key: x"});

  prompts.inputAnswers = {std::wstring(L"HKLM\\SOFTWARE\\x"), std::nullopt};
  std::wstring value;
  EXPECT_TRUE(InputQuery(L"Go to registry location...", L"Please enter target location:", value));
  EXPECT_EQ(value, L"HKLM\\SOFTWARE\\x");
  std::wstring kept = L"kept";
  EXPECT_FALSE(InputQuery(L"New folder", L"Name:", kept));
  EXPECT_EQ(kept, L"kept");
  EXPECT_EQ(prompts.asked[3].caption, L"Go to registry location...");
  EXPECT_EQ(prompts.asked[3].title, L"Please enter target location:");
}

TEST_F(WinApplication, TaskDialogAnsweredThroughServicesReportsWhatWasAsked) {
  ScriptedPrompts prompts;
  prompts.AnswerTask(101, true);
  TaskDialogArgs args;
  args.title = L"How safe do you feel?";
  args.buttons = {{100, L"Continue without restrictions"}, {101, L"Continue in safe mode (read-only)"}};
  args.commandLinks = true;
  args.verificationText = L"Remember decision?";
  TaskDialogResult r = CurrentPrompts().TaskDialog(args);
  EXPECT_TRUE(r.shown);
  EXPECT_EQ(r.button, 101);
  EXPECT_TRUE(r.verificationChecked);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].task.buttons.size(), 2u);
  EXPECT_EQ(prompts.asked[0].task.verificationText, L"Remember decision?");
}

TEST_F(WinApplication, RealTaskDialogDrivenThroughItsCallback) {
  SystemPrompts system;
  TaskDialogArgs args;
  args.caption = L"Korvalith";
  args.title = L"How safe do you feel with messing around in the registry?";
  args.text = L"\nPlease be aware that changing the registry can break things.";
  args.mainIcon = TaskIcon::Question;
  args.buttons = {{100, L"Continue without restrictions"}, {101, L"Continue in safe mode (read-only)"}};
  args.defaultButton = 100;
  args.commonButtons = TDCBF_CLOSE_BUTTON;
  args.commandLinks = true;
  args.allowCancel = true;
  args.verificationText = L"Remember decision?";
  args.footer = L"You can switch the mode later.";
  args.footerIcon = TaskIcon::Warning;
  bool created = false;
  args.onCreated = [&](const TaskDialogControl& dialog) {
    created = true;
    dialog.ClickVerification(true);
    dialog.ClickButton(101);
  };
  TaskDialogResult r = system.TaskDialog(args);
  ASSERT_TRUE(r.shown) << "task dialogs need the version 6 common controls";
  EXPECT_TRUE(created);
  EXPECT_EQ(r.button, 101);
  EXPECT_TRUE(r.verificationChecked);
}

TEST_F(WinApplication, RealInputPromptReturnsTheTypedText) {
  SystemPrompts system;
  // The dialog runs its own modal loop; a timer on this thread answers it as a user would.
  static std::wstring typed;
  typed = L"HKEY_CURRENT_USER\\Software\\Typed";
  UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = ::FindWindowW(L"#32770", L"Go to registry location...");
    if (!dlg) return;
    ::KillTimer(nullptr, id);
    HWND edit = ::FindWindowExW(dlg, nullptr, L"Edit", nullptr);
    ::SetWindowTextW(edit, typed.c_str());
    ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  });
  std::wstring value = L"proposal";
  bool ok = system.InputQuery(L"Go to registry location...", L"Please enter target location:", value);
  ::KillTimer(nullptr, timer);
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, typed);
}

// Long names and paths are shortened in the middle to what fits, a message too long for the screen keeps its start
// and its end. Here a character is one unit wide, and a run may be 80.
TEST_F(WinApplication, MessagesAreShortenedToFitTheScreen) {
  const auto fit = [](std::wstring_view text) {
    return FitMessageText(
        text, [](std::wstring_view run) { return static_cast<int>(run.size()); }, 80);
  };
  const std::wstring ellipsis(1, L'\u2026');
  const std::wstring name(20000, L'A');
  const std::wstring path = L"HKEY_CURRENT_USER\\" + std::wstring(100, L'k') + L"\\Last";
  EXPECT_EQ(fit(L"Failed to set data for value \"" + name + L"\""),
            L"Failed to set data for value \"" + std::wstring(38, L'A') + ellipsis + std::wstring(38, L'A') + L"\"");
  EXPECT_EQ(fit(L"Unable to open \"" + path + L"\":\r\n\r\nAccess is denied."),
            L"Unable to open \"HKEY_CURRENT_USER\\" + std::wstring(20, L'k') + ellipsis + std::wstring(32, L'k') +
                L"\\Last\":\r\n\r\nAccess is denied.");
  // Short texts, and runs of exactly the widest, stay as they are.
  for (const std::wstring& kept : {std::wstring(L"Do you want to stop all searches?"), std::wstring(80, L'x'),
                                   std::wstring(L"a\r\n\tb  c"), std::wstring()})
    EXPECT_EQ(fit(kept), kept);
  // A character of two code units is never cut in two.
  std::wstring surrogates = L"x";
  for (int i = 0; i < 60; ++i) surrogates += L"\xD83D\xDE00";
  surrogates += L"y";
  EXPECT_EQ(fit(surrogates), surrogates.substr(0, 39) + ellipsis + surrogates.substr(surrogates.size() - 39));
  // A name with blanks in it, and a message of many lines: their start and end, within the screen.
  std::wstring words;
  for (int i = 0; i < 10000; ++i) words += L"ab ";
  std::wstring lines;
  for (int i = 1; i <= 100; ++i) lines += L"line " + std::to_wstring(i) + L"\r\n";
  for (const std::wstring& text : {L"Unable to add \"" + words + L"\": the reason.", lines}) {
    const std::wstring shown = fit(text);
    EXPECT_LE(shown.size(), 3010u);
    EXPECT_LE(std::count(shown.begin(), shown.end(), L'\n'), 42);
    EXPECT_EQ(shown.substr(0, 10), text.substr(0, 10));
    EXPECT_EQ(shown.substr(shown.size() - 10), text.substr(text.size() - 10));
    EXPECT_NE(shown.find(L"\r\n" + ellipsis + L"\r\n"), std::wstring::npos);
  }

  // On the screen, the box of a message about a long name, and about a name with blanks, fits the screen.
  static RECT box;
  box = RECT{};
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = ::FindWindowW(L"#32770", L"Error");
    if (!dlg) return;
    ::KillTimer(nullptr, id);
    ::GetWindowRect(dlg, &box);
    ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  });
  ShowError(L"Unable to add the registry value \"" + name + L"\": its name is too long. Nor \"" + words + L"\".");
  ::KillTimer(nullptr, timer);
  EXPECT_GT(box.right - box.left, 0) << "the box was shown";
  EXPECT_LE(box.right - box.left, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(box.bottom - box.top, ::GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(WinApplication, FileDialogFilterBecomesDoubleZeroTerminated) {
  std::wstring f = FileDialogFilter(L"Registry files (*.reg)|*.reg");
  EXPECT_EQ(f, std::wstring(L"Registry files (*.reg)\0*.reg\0\0", 30));
  EXPECT_TRUE(FileDialogFilter(L"").empty());
}

namespace {

constexpr UINT kCountedMessage = WM_APP + 101;

// A form that counts its paints and one posted message, as seen from any thread.
class CountingForm : public Form {
 public:
  std::atomic<int> paints{0};
  std::atomic<int> posted{0};

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_PAINT) ++paints;
    if (msg == kCountedMessage) {
      ++posted;
      return 0;
    }
    return Form::WndProc(msg, wp, lp);
  }
};

}  // namespace

TEST_F(WinApplication, LongWorkRunsOnAThreadOfItsOwnWhileTheWindowsOnlyRepaint) {
  CountingForm form;
  form.Create({L"Busy"});
  form.Show();
  ASSERT_TRUE(PumpUntil([&] { return form.paints.load() > 0; }));

  const int paintsBefore = form.paints.load();
  int postedDuringTheWork = -1;
  const DWORD workThread = RunWhileRepainting([&] {
    ::PostMessageW(form.Handle(), kCountedMessage, 0, 0);
    ::InvalidateRect(form.Handle(), nullptr, TRUE);
    for (int i = 0; i < 500 && form.paints.load() == paintsBefore; ++i) ::Sleep(10);
    postedDuringTheWork = form.posted.load();
    return ::GetCurrentThreadId();
  });
  EXPECT_NE(workThread, ::GetCurrentThreadId());
  EXPECT_GT(form.paints.load(), paintsBefore) << "the window was not painted while the work ran";
  EXPECT_EQ(postedDuringTheWork, 0) << "a posted message was handled while the work ran";
  EXPECT_EQ(form.posted.load(), 0);
  EXPECT_TRUE(PumpUntil([&] { return form.posted.load() == 1; })) << "the posted message was lost";

  try {
    RunWhileRepainting([] { throw std::runtime_error("Unable to delete the registry key: Access is denied."); });
    ADD_FAILURE() << "the work's exception was not raised again";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unable to delete the registry key: Access is denied.");
  }
}

// What other programs send reaches the windows while long work runs. A close request among it (another program's
// WM_CLOSE, the end of the session) waits for the work to end: the close path, which saves, asks and stops what
// runs, must not run in the middle of the work.
TEST_F(WinApplication, ACloseSentDuringLongWorkIsHandledOnceTheWorkHasEnded) {
  Form form;
  form.Create({L"Closing"});
  form.Show();
  std::atomic<bool> working{false};
  int closeQueries = 0, closeQueriesDuringTheWork = 0;
  form.onCloseQuery = [&](bool&) {
    ++closeQueries;
    if (working) ++closeQueriesDuringTheWork;
  };
  RunWhileRepainting([&] {
    working = true;
    DWORD_PTR answer = 0;
    // As another program sends it: from another thread, handled by the window's thread meanwhile.
    EXPECT_NE(::SendMessageTimeoutW(form.Handle(), WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &answer), 0);
    ::Sleep(100);
    working = false;
  });
  EXPECT_EQ(closeQueriesDuringTheWork, 0) << "the close path ran in the middle of the work";
  EXPECT_EQ(closeQueries, 0);
  EXPECT_TRUE(form.Visible());
  EXPECT_TRUE(PumpUntil([&] { return closeQueries == 1; })) << "the close request was lost";
  EXPECT_FALSE(form.Visible());
}

// Dispatcher ------------------------------------------------------------------------------------------------

class WinDispatcher : public WinApplication {};

TEST_F(WinDispatcher, SynchronizeFromManyThreadsRunsEveryCallOnTheUiThread) {
  DispatchTarget target;
  const DWORD ui = ::GetCurrentThreadId();
  std::atomic<int> done{0};
  int counter = 0;  // touched only on the UI thread
  bool allOnUi = true;
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t) {
    workers.emplace_back([token = target.Token(), &done, &counter, &allOnUi, ui] {
      for (int i = 0; i < 50; ++i) {
        bool ran = token.Synchronize([&] {
          allOnUi = allOnUi && ::GetCurrentThreadId() == ui;
          ++counter;
        });
        EXPECT_TRUE(ran);
      }
      ++done;
    });
  }
  EXPECT_TRUE(PumpUntil([&] { return done.load() == 6; }));
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 300);
  EXPECT_TRUE(allOnUi);
}

TEST_F(WinDispatcher, QueuedCallsRunInOrder) {
  DispatchTarget target;
  std::vector<int> order;
  std::thread worker([token = target.Token(), &order] {
    for (int i = 0; i < 20; ++i) token.Queue([&order, i] { order.push_back(i); });
  });
  worker.join();
  EXPECT_TRUE(PumpUntil([&] { return order.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(WinDispatcher, DestroyedPageGetsNoPendingReportsAndReleasesItsWorker) {
  std::atomic<int> reached{0};
  std::atomic<bool> blockedReturned{false};
  std::atomic<bool> blockedResult{true};
  std::thread queuer, blocker;
  {
    DispatchTarget page;
    queuer = std::thread([token = page.Token(), &reached] {
      for (int i = 0; i < 10; ++i) token.Queue([&reached] { ++reached; });
    });
    queuer.join();
    blocker = std::thread([token = page.Token(), &reached, &blockedReturned, &blockedResult] {
      blockedResult = token.Synchronize([&reached] { ++reached; });
      blockedReturned = true;
    });
    // Wait until the blocking call is queued behind the ten reports, without pumping.
    DWORD start = ::GetTickCount();
    while (Dispatcher::Instance().PendingCount() < 11 && ::GetTickCount() - start < 5000) ::Sleep(1);
    ASSERT_EQ(Dispatcher::Instance().PendingCount(), 11u);
    // The page goes away with everything still pending.
  }
  blocker.join();  // released without the UI thread having run anything
  EXPECT_TRUE(blockedReturned);
  EXPECT_FALSE(blockedResult);
  Application::Instance().ProcessMessages();
  EXPECT_EQ(reached.load(), 0);
  EXPECT_EQ(Dispatcher::Instance().PendingCount(), 0u);
}

TEST_F(WinDispatcher, ReportsAfterDetachAreRefused) {
  DispatchTarget page;
  DispatchToken token = page.Token();
  page.Detach();
  bool ran = false;
  std::thread worker([&] {
    EXPECT_FALSE(token.Synchronize([&] { ran = true; }));
    EXPECT_FALSE(token.Queue([&] { ran = true; }));
    EXPECT_FALSE(token.Alive());
  });
  worker.join();
  Application::Instance().ProcessMessages();
  EXPECT_FALSE(ran);
}

TEST_F(WinDispatcher, ExceptionOfASynchronizedCallReachesTheWorker) {
  DispatchTarget target;
  std::atomic<bool> finished{false};
  std::string caught;
  std::thread worker([&, token = target.Token()] {
    try {
      token.Synchronize([] { throw std::runtime_error("documentation lookup failed"); });
    } catch (const std::exception& e) {
      caught = e.what();
    }
    finished = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_EQ(caught, "documentation lookup failed");
}

TEST_F(WinDispatcher, SynchronizeOnTheUiThreadRunsAtOnce) {
  DispatchTarget target;
  bool ran = false;
  EXPECT_TRUE(target.Token().Synchronize([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

}  // namespace

// Page workers ---------------------------------------------------------------------------------------------

namespace {

// A worker that reports the numbers up to a limit in batches, one step at a time, until it is asked to stop.
class CountingWorker : public WorkerThread {
 public:
  int limit = 0;
  std::function<void(const std::vector<int>&)> onNumbers;
  std::function<void(CountingWorker&)> onTerminate;

 protected:
  void Execute() override {
    for (int i = 0; i < limit && !Control()->Terminated(); ++i) {
      numbers_.Add(i);
      Control()->SetProgress(std::to_wstring(i));
      if (numbers_.Due(false)) numbers_.Post(*this, onNumbers);
    }
  }
  void Finish() override {
    if (numbers_.Due(true)) numbers_.Post(*this, onNumbers);
  }
  void Terminated() override {
    if (onTerminate) onTerminate(*this);
  }
  const wchar_t* Name() const override { return L"CountingWorker"; }

 private:
  ReportBatches<int> numbers_{std::chrono::milliseconds(0)};
};

}  // namespace

TEST_F(WinDispatcher, AWorkerReportsInBatchesEndsOnTheUiThreadAndFreesItself) {
  DispatchTarget page;
  auto* worker = new CountingWorker;
  worker->limit = 500;
  worker->FReports = page.Token();
  std::vector<int> numbers;
  bool ended = false;
  worker->onNumbers = [&](const std::vector<int>& batch) { numbers.insert(numbers.end(), batch.begin(), batch.end()); };
  worker->onTerminate = [&](CountingWorker& sender) {
    EXPECT_TRUE(sender.Failure().empty());
    ended = true;
  };
  const std::shared_ptr<WorkerControl> control = worker->Control();
  worker->Start();
  EXPECT_TRUE(PumpUntil([&] { return ended; }));
  EXPECT_TRUE(control->WaitForEnd(5000));
  ASSERT_EQ(numbers.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(numbers[static_cast<size_t>(i)], i);
  EXPECT_EQ(control->Progress(), L"499");
}

TEST_F(WinDispatcher, AWorkerWhosePageIsGoneStopsAndLeavesItsLastWorkToItsEnd) {
  auto* worker = new CountingWorker;
  worker->limit = 1 << 30;  // would run for minutes
  worker->onNumbers = [](const std::vector<int>&) { ADD_FAILURE() << "a report reached a page that is gone"; };
  worker->onTerminate = [](CountingWorker&) { ADD_FAILURE() << "the end reached a page that is gone"; };
  std::atomic<bool> released{false};
  const std::shared_ptr<WorkerControl> control = worker->Control();
  {
    DispatchTarget page;
    worker->FReports = page.Token();
    worker->Start();
    // What must wait for the worker's end (unmounting what it reads) is left to it when the page goes first.
    control->WhenEnded([&released] { released = true; });
  }
  // Its next report finds nobody listening: the worker stops by itself.
  EXPECT_TRUE(control->WaitForEnd(10000));
  EXPECT_TRUE(control->Terminated());
  EXPECT_TRUE(released);
  // Work handed over after the end runs at once.
  bool late = false;
  control->WhenEnded([&late] { late = true; });
  EXPECT_TRUE(late);
  Application::Instance().ProcessMessages();
}
