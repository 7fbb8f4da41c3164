// Libraries bound at the first call of one of their functions: a call that cannot be bound fails with the
// library named, as often as it is made, and the program goes on.
#include <gtest/gtest.h>
#include <windows.h>
// shlwapi.h needs windows.h first.
#include <shlwapi.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/DelayLoad.h"
#include "platform/win/Form.h"
#include "support/ScriptedPrompts.h"

// Bound at their first call (tests/platform/fixtures): the first in a library that does not exist, the second a
// function that kernel32.dll lacks.
extern "C" __declspec(dllimport) int WINAPI KorvalithAbsentFunction(int value);
extern "C" __declspec(dllimport) int WINAPI KorvalithMissingFunction(int value);

using platform::LibraryBindingError;
using testsupport::ScriptedPrompts;

namespace {

constexpr UINT kCallAbsentFunction = WM_APP + 7;

// A window whose message handler needs a library that cannot be loaded, as a command of the program may.
class BindingForm : public platform::win::Form {
 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == kCallAbsentFunction) return KorvalithAbsentFunction(1);
    return Form::WndProc(msg, wp, lp);
  }
};

}  // namespace

TEST(LibraryBinding, ACallThatCannotBeBoundFailsNamingTheLibraryEveryTimeItIsMade) {
  const struct {
    const char* what;
    std::function<int()> call;
    std::string library;
    std::string function;
    std::string message;  // what the error box starts with
    std::wstring reason;
  } cases[] = {
      {"no library", [] { return KorvalithAbsentFunction(1); }, "korvalith-absent-library.dll", "",
       "Unable to load the library \"korvalith-absent-library.dll\": ",
       L"the library \"korvalith-absent-library.dll\" cannot be loaded"},
      {"no function", [] { return KorvalithMissingFunction(1); }, "kernel32.dll", "KorvalithMissingFunction",
       "Unable to find the function \"KorvalithMissingFunction\" in the library \"kernel32.dll\": ",
       L"the library \"kernel32.dll\" has no function \"KorvalithMissingFunction\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing of the first failure stays behind: the second call is bound anew, and fails the same way.
    for (int call = 1; call <= 2; ++call) {
      SCOPED_TRACE(call);
      try {
        c.call();
        ADD_FAILURE() << "the call was bound";
      } catch (const LibraryBindingError& error) {
        EXPECT_EQ(error.Library(), c.library);
        EXPECT_EQ(error.Function(), c.function);
        EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        EXPECT_EQ(error.Reason(), c.reason);
      }
    }
  }
  // The libraries that load are bound as before.
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>("x"), 1);
  ASSERT_NE(stream, nullptr);
  stream->Release();
}

// The failure ends in the default error box of whatever the program was doing, and the window goes on.
TEST(LibraryBinding, AMessageHandlerThatNeedsALibraryThatCannotBeLoadedShowsWhichOne) {
  testsupport::TestApplication();
  ScriptedPrompts prompts;
  BindingForm form;
  form.Create({L"Binding"});
  EXPECT_EQ(::SendMessageW(form.Handle(), kCallAbsentFunction, 0, 0), 0);
  const std::vector<std::wstring> errors = prompts.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"Unable to load the library \"korvalith-absent-library.dll\": ", 0), 0u)
      << ScriptedPrompts::Narrow(errors[0]);
  EXPECT_TRUE(::IsWindow(form.Handle()));
  form.Destroy();
}

// Threads that call an import that cannot be bound all at once each fail naming it, and so does every call after
// them: whatever the order of the threads, the import never keeps another thread's failure.
TEST(LibraryBinding, ThreadsFailingToBindOneImportAtOnceEachNameIt) {
  const struct {
    const char* what;
    int (*call)(int);
    std::string library;
    std::string function;
  } cases[] = {
      {"no function", [](int value) { return KorvalithMissingFunction(value); }, "kernel32.dll",
       "KorvalithMissingFunction"},
      {"no library", [](int value) { return KorvalithAbsentFunction(value); }, "korvalith-absent-library.dll", ""},
  };
  constexpr int kThreads = 4;
  constexpr int kCalls = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> waiting{kThreads};
    std::mutex mutex;
    std::vector<std::string> wrong;  // what a call gave instead of its own failure
    const auto failsNamingIt = [&c](std::string& instead) {
      try {
        c.call(1);
        instead = "the call was bound";
      } catch (const LibraryBindingError& error) {
        if (error.Library() != c.library || error.Function() != c.function) instead = error.what();
      } catch (const std::exception& error) {
        instead = error.what();
      }
      return instead.empty();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        for (int call = 0; call < kCalls; ++call) {
          std::string instead;
          if (failsNamingIt(instead)) continue;
          std::lock_guard lock(mutex);
          wrong.push_back(instead);
        }
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " calls of " << kThreads * kCalls << ", the first: " << wrong.front();
    std::string instead;
    EXPECT_TRUE(failsNamingIt(instead)) << "a call after them: " << instead;
  }
}
