// The key change monitor against Wine's registry: what it reports, how fast it stops, and that nothing
// reaches a page that stopped listening or went away.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/win/Application.h"
#include "platform/win/Dispatcher.h"
#include "registry/RegistryHelpers.h"
#include "tests/support/RegistryFixture.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.RegistryChangeMonitor.h"
#include "ui/SharedTestForm.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Stands in for the UI thread: workers hand it calls and wait; the test runs them with Pump, or detaches
// it the way a destroyed page does, which drops pending and later calls and releases their workers.
class FakeUiThread {
 public:
  bool Synchronize(const std::function<void()>& call) {
    auto item = std::make_shared<Item>();
    item->call = call;
    std::unique_lock lock(mutex_);
    if (detached_) return false;
    queue_.push_back(item);
    changed_.notify_all();
    changed_.wait(lock, [&] { return item->done; });
    return item->ran;
  }
  // Runs the calls that arrive within the time given, at most maxCalls; returns how many ran.
  int Pump(std::chrono::milliseconds within, int maxCalls = 1000) {
    int ran = 0;
    const auto until = Clock::now() + within;
    std::unique_lock lock(mutex_);
    while (ran < maxCalls) {
      if (!changed_.wait_until(lock, until, [&] { return !queue_.empty(); })) return ran;
      auto item = queue_.front();
      queue_.pop_front();
      lock.unlock();
      item->call();
      lock.lock();
      item->ran = item->done = true;
      ++ran;
      changed_.notify_all();
    }
    return ran;
  }
  // Waits until a call is pending, without running it.
  bool WaitPending(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, within, [&] { return !queue_.empty(); });
  }
  void Detach() {
    std::lock_guard lock(mutex_);
    detached_ = true;
    for (auto& item : queue_) item->done = true;
    queue_.clear();
    changed_.notify_all();
  }
  TRegistryChangeMonitorThread::TSynchronizer Synchronizer() {
    return [this](const std::function<void()>& call) { return Synchronize(call); };
  }

 private:
  struct Item {
    std::function<void()> call;
    bool done = false, ran = false;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Item>> queue_;
  bool detached_ = false;
};

class RegistryChangeMonitorTest : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Sub", L"Inner", L"x");
  }
  void TearDown() override {
    if (monitor_) {
      ui_.Detach();
      monitor_->Terminate();
      monitor_->WaitFor();
    }
    RegistryTest::TearDown();
  }
  // A monitor on the scratch key (or keyPath below HKEY_CURRENT_USER) that counts its reports and notices.
  void StartMonitor(const std::wstring& keyPath = L"") {
    monitor_ = std::make_unique<TRegistryChangeMonitorThread>();
    monitor_->FRootKey = kHkeyCurrentUser;
    monitor_->FKeyPath = keyPath.empty() ? L"\\" + UserPath() : keyPath;
    monitor_->FBitness = rb64Bit;
    monitor_->FOnNotify = [this](TRegistryChangeMonitorThread& sender) {
      EXPECT_EQ(&sender, monitor_.get());
      ++reports_;
    };
    monitor_->OnTerminate = [this](TRegistryChangeMonitorThread&) { ++notices_; };
    monitor_->Synchronize = ui_.Synchronizer();
    monitor_->Start();
    // The registration happens on the worker; give it the moment it needs before anything changes.
    Sleep(150);
  }
  void WaitForEnd() {
    ui_.Pump(300ms);
    monitor_->WaitFor();
  }

  FakeUiThread ui_;
  std::unique_ptr<TRegistryChangeMonitorThread> monitor_;
  int reports_ = 0;
  int notices_ = 0;
};

TEST(RegistryChangeMonitorEventTest, NameCarriesTheLongRootNameAndTheNumber) {
  EXPECT_EQ(TRegistryChangeMonitorThread::EventName(kHkeyCurrentUser, 4711), L"KorvalithNotify_HKEY_CURRENT_USER_4711");
  EXPECT_EQ(TRegistryChangeMonitorThread::EventName(kHkeyLocalMachine, 0), L"KorvalithNotify_HKEY_LOCAL_MACHINE_0");
}

TEST(RegistryChangeMonitorEventTest, NamesHeldByOthersAreNeverShared) {
  // Someone holds the first drawn name as an event and the second as a mutex.
  HANDLE squatted = CreateEventW(nullptr, TRUE, FALSE, L"KorvalithNotify_HKEY_CURRENT_USER_91001");
  HANDLE otherKind = CreateMutexW(nullptr, FALSE, L"KorvalithNotify_HKEY_CURRENT_USER_91002");
  ASSERT_TRUE(squatted && otherKind);
  unsigned next = 91001;
  std::wstring name;
  HANDLE event = TRegistryChangeMonitorThread::CreateUniqueEvent(kHkeyCurrentUser, name, [&] { return next++; });
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(name, L"KorvalithNotify_HKEY_CURRENT_USER_91003");
  // Manual reset, not signalled, and not the squatter's event.
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(squatted, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // When every draw is taken, no event is made rather than a shared one.
  EXPECT_EQ(TRegistryChangeMonitorThread::CreateUniqueEvent(kHkeyCurrentUser, name, [] { return 91001u; }), nullptr);
  EXPECT_EQ(name, L"KorvalithNotify_HKEY_CURRENT_USER_91001");
  CloseHandle(event);
  CloseHandle(squatted);
  CloseHandle(otherKind);
}

TEST_F(RegistryChangeMonitorTest, ReportsOnceForAChangeOfTheKeyItself) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"value written", [this] { WriteDword(HKEY_CURRENT_USER, UserPath(), L"V", 1); }},
      {"direct subkey added",
       [this] { WriteDword(HKEY_CURRENT_USER, UserPath() + L"\\New", L"V", 1); }},
      {"direct subkey deleted",
       [this] { RegDeleteTreeW(HKEY_CURRENT_USER, (UserPath() + L"\\Sub").c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports_ = notices_ = 0;
    StartMonitor();
    c.change();
    // Several writes in a row still end in a single report: the monitor reports once and ends.
    WriteDword(HKEY_CURRENT_USER, UserPath(), L"Again", 2);
    WaitForEnd();
    EXPECT_EQ(reports_, 1);
    EXPECT_EQ(notices_, 1);
    monitor_.reset();
  }
}

TEST_F(RegistryChangeMonitorTest, IgnoresChangesBelowTheKeyAndStopsQuicklyWithoutAReport) {
  StartMonitor();
  WriteDword(HKEY_CURRENT_USER, UserPath() + L"\\Sub", L"Deeper", 7);
  EXPECT_EQ(ui_.Pump(400ms), 0);

  monitor_->Terminate();
  // Within one wait slice on an idle machine; the bound leaves room for a busy one.
  EXPECT_EQ(ui_.Pump(1000ms, 1), 1);  // the termination notice
  monitor_->WaitFor();
  EXPECT_EQ(reports_, 0);
  EXPECT_EQ(notices_, 1);
}

TEST_F(RegistryChangeMonitorTest, MissingKeyEndsAtOnceWithoutAReport) {
  StartMonitor(L"\\" + UserPath() + L"\\Missing");
  WaitForEnd();
  EXPECT_EQ(reports_, 0);
  EXPECT_EQ(notices_, 1);
}

TEST_F(RegistryChangeMonitorTest, AReportThatWaitedWhileTheMonitorWasStoppedIsDropped) {
  StartMonitor();
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"V", 1);
  ASSERT_TRUE(ui_.WaitPending(2000ms));
  // The page replaced this monitor while its report was queued.
  monitor_->Terminate();
  WaitForEnd();
  EXPECT_EQ(reports_, 0);
  EXPECT_EQ(notices_, 1);
}

TEST_F(RegistryChangeMonitorTest, APageGoneWhileAReportIsPendingIsNeverReached) {
  StartMonitor();
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"V", 1);
  ASSERT_TRUE(ui_.WaitPending(2000ms));
  monitor_->Terminate();
  ui_.Detach();
  // The worker is released from its wait and ends; neither the report nor the notice runs.
  monitor_->WaitFor();
  EXPECT_EQ(ui_.Pump(100ms), 0);
  EXPECT_EQ(reports_, 0);
  EXPECT_EQ(notices_, 0);
}

TEST_F(RegistryChangeMonitorTest, ASelfFreeingMonitorEndsAfterItsNotice) {
  auto* monitor = new TRegistryChangeMonitorThread();
  monitor->FRootKey = kHkeyCurrentUser;
  monitor->FKeyPath = L"\\" + UserPath();
  monitor->FBitness = rb64Bit;
  monitor->FreeOnTerminate = true;
  monitor->FOnNotify = [this](TRegistryChangeMonitorThread&) { ++reports_; };
  monitor->OnTerminate = [&](TRegistryChangeMonitorThread& sender) {
    EXPECT_EQ(&sender, monitor);
    ++notices_;
  };
  monitor->Synchronize = ui_.Synchronizer();
  const std::shared_ptr<void> ended = monitor->EndedEvent();
  monitor->Start();
  Sleep(150);
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"V", 1);
  ui_.Pump(1000ms);
  EXPECT_EQ(reports_, 1);
  EXPECT_EQ(notices_, 1);
  // Its end is signalled after it freed itself.
  EXPECT_EQ(WaitForSingleObject(ended.get(), 1000), static_cast<DWORD>(WAIT_OBJECT_0));
}

// The browser page's side: its value list is reloaded once per change of the shown key, through the real
// dispatcher, and nothing reaches a page from a monitor it replaced or after it went away.
class BrowserPageMonitorTest : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Sub", L"Inner", L"x");
    page_ = std::make_unique<TFrameRegistryBrowser>(&testsupport::SharedTestForm());
  }
  void TearDown() override {
    page_.reset();
    Pump(100ms);
    RegistryTest::TearDown();
  }
  void Open(const std::wstring& below = L"") {
    page_->OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\" + (below.empty() ? L"" : below + L"\\"), L"",
                        rb64Bit, false, false);
    ASSERT_NE(page_->FMonitor, nullptr);
    Sleep(150);  // the monitor registers on its own thread
  }
  // A row that any reload of the value list removes.
  void Mark() { page_->lvValues.AddItem(L"marker"); }
  bool Marked() const {
    for (const auto& item : page_->lvValues.Items())
      if (item->caption == L"marker") return true;
    return false;
  }
  // Runs the UI thread's messages, and with them the monitors' calls, until done holds or the time is up.
  static bool Pump(std::chrono::milliseconds within, const std::function<bool()>& done = {}) {
    const auto until = Clock::now() + within;
    for (;;) {
      platform::win::Application::Instance().ProcessMessages();
      if (done && done()) return true;
      if (Clock::now() >= until) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  static bool Signalled(const std::shared_ptr<void>& event) {
    return WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0;
  }
  // Waits, without running the UI thread's calls, until a worker's call waits for it.
  static bool WaitForPendingCall() {
    const auto until = Clock::now() + 2000ms;
    while (platform::win::Dispatcher::Instance().PendingCount() == 0)
      if (Clock::now() >= until) return false;
      else Sleep(10);
    return true;
  }

  std::unique_ptr<TFrameRegistryBrowser> page_;
};

TEST_F(BrowserPageMonitorTest, EachChangeOfTheShownKeyReloadsTheValuesOnceAndChangesBelowItNothing) {
  Open();
  Mark();
  WriteDword(HKEY_CURRENT_USER, UserPath() + L"\\Sub", L"Deeper", 7);
  EXPECT_FALSE(Pump(500ms, [&] { return !Marked(); }));

  for (int change = 0; change < 2; ++change) {
    SCOPED_TRACE(change);
    WriteDword(HKEY_CURRENT_USER, UserPath(), L"V", change);
    WriteDword(HKEY_CURRENT_USER, UserPath(), L"W", change);
    EXPECT_TRUE(Pump(2000ms, [&] { return !Marked(); }));
    // The page watches again, and the burst of writes gave one reload only.
    ASSERT_NE(page_->FMonitor, nullptr);
    Mark();
    Sleep(150);
    EXPECT_FALSE(Pump(400ms, [&] { return !Marked(); }));
  }
}

TEST_F(BrowserPageMonitorTest, OpeningAnotherLocationStopsTheMonitorQuicklyAndSilently) {
  Open();
  const std::shared_ptr<void> ended = page_->FMonitor->EndedEvent();
  Open(L"Sub");
  // The old monitor notices the stop within one wait slice; the bound is loose so that a busy machine does
  // not fail it, yet a monitor that waits for a change that never comes does.
  EXPECT_TRUE(Pump(2000ms, [&] { return Signalled(ended); }));
  Mark();
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"V", 1);
  EXPECT_FALSE(Pump(400ms, [&] { return !Marked(); }));

  // Stopping leaves the page without a monitor, and a stopped monitor ends the same way.
  const std::shared_ptr<void> current = page_->FMonitor->EndedEvent();
  page_->StopMonitor();
  EXPECT_EQ(page_->FMonitor, nullptr);
  EXPECT_TRUE(Pump(1000ms, [&] { return Signalled(current); }));
}

// Opening a location reloads its values, which would watch the key, and watches it at its end: one monitor is
// started for both, so an opening costs one thread rather than one more that is stopped at once.
TEST_F(BrowserPageMonitorTest, OpeningALocationStartsOneMonitor) {
  const auto threads = [] {
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{sizeof(entry)};
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
      count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
  };
  Open();
  page_->StopMonitor();
  Pump(300ms);  // the stopped monitor ends within a wait slice
  const int before = threads();
  page_->OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\Sub\\", L"", rb64Bit, false, false);
  EXPECT_EQ(threads(), before + 1);
  ASSERT_NE(page_->FMonitor, nullptr);
  // It is the monitor that watches the new location.
  Sleep(150);
  Mark();
  WriteDword(HKEY_CURRENT_USER, UserPath() + L"\\Sub", L"V", 1);
  EXPECT_TRUE(Pump(2000ms, [&] { return !Marked(); }));
}

TEST_F(BrowserPageMonitorTest, ReportsAndNoticesOfAnotherMonitorAreIgnored) {
  Open();
  TRegistryChangeMonitorThread* current = page_->FMonitor;
  TRegistryChangeMonitorThread stranger;
  Mark();
  page_->MonitorNotified(stranger);
  page_->MonitorTerminated(stranger);
  EXPECT_TRUE(Marked());
  EXPECT_EQ(page_->FMonitor, current);

  // A report that waited while the page replaced its monitor (as a reload does) is stale.
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"V", 1);
  ASSERT_TRUE(WaitForPendingCall());
  page_->StartMonitor();
  TRegistryChangeMonitorThread* replacement = page_->FMonitor;
  ASSERT_NE(replacement, current);
  EXPECT_FALSE(Pump(400ms, [&] { return !Marked(); }));
  // The replaced monitor's end did not make the page forget the new one.
  EXPECT_EQ(page_->FMonitor, replacement);
}

TEST_F(BrowserPageMonitorTest, APageDestroyedWhileAReportIsPendingIsNeverReached) {
  Open();
  const std::shared_ptr<void> ended = page_->FMonitor->EndedEvent();
  WriteDword(HKEY_CURRENT_USER, UserPath(), L"V", 1);
  ASSERT_TRUE(WaitForPendingCall());
  const auto destroyed = Clock::now();
  page_.reset();
  EXPECT_LT(Clock::now() - destroyed, 1000ms);
  // The waiting worker was released, dropped its report and notice, and freed itself.
  EXPECT_TRUE(Pump(1000ms, [&] { return Signalled(ended); }));
  EXPECT_EQ(platform::win::Dispatcher::Instance().PendingCount(), 0u);
}

}  // namespace
