// Work split into parts that run at once: every part runs once, the first on the calling thread and the others
// on threads of their own that all run at the same time, and an exception of any part reaches the caller only
// once every part has ended.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/Parts.h"

namespace {

TEST(Parts, EveryPartRunsOnceTheFirstOnTheCallingThreadTheOthersAtOnce) {
  for (const unsigned count : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(count);
    std::vector<int> runs(count);
    std::vector<DWORD> threads(count);
    std::atomic<unsigned> arrived{0};
    std::atomic<bool> allAtOnce{true};
    platform::RunInParts(count, [&](unsigned part) {
      ++runs[part];
      threads[part] = ::GetCurrentThreadId();
      // Each part waits for all others to have begun: parts run one after another would never all arrive.
      ++arrived;
      const DWORD until = ::GetTickCount() + 10000;
      while (arrived < count && ::GetTickCount() < until) ::Sleep(1);
      if (arrived < count) allAtOnce = false;
    });
    EXPECT_EQ(runs, std::vector<int>(count, 1));
    EXPECT_TRUE(allAtOnce);
    if (count > 0) {
      EXPECT_EQ(threads[0], ::GetCurrentThreadId());
      EXPECT_EQ(std::set<DWORD>(threads.begin(), threads.end()).size(), count) << "a thread of its own for each";
    }
  }
}

TEST(Parts, AnExceptionReachesTheCallerOnceEveryPartHasEnded) {
  for (const unsigned throwing : {0u, 2u}) {
    SCOPED_TRACE(throwing);
    std::atomic<unsigned> ended{0};
    try {
      platform::RunInParts(4, [&](unsigned part) {
        if (part == 3) ::Sleep(50);  // the slowest part still ends before the caller hears of the failure
        ++ended;
        if (part == throwing || part == 3) throw std::runtime_error("part " + std::to_string(part));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "part " + std::to_string(throwing)) << "the lowest part's";
      EXPECT_EQ(ended, 4u);
    }
  }
}

}  // namespace
