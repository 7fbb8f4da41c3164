// Work split into parts that run at once.
#include "platform/Parts.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

void RunInParts(unsigned count, const std::function<void(unsigned part)>& work) {
  std::vector<std::exception_ptr> failures(count);
  const auto run = [&](unsigned part) noexcept {
    try {
      work(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<unsigned> notStarted;
  threads.reserve(count);
  notStarted.reserve(count);
  for (unsigned part = 1; part < count; ++part) {
    try {
      threads.emplace_back(run, part);
    } catch (const std::system_error&) {
      notStarted.push_back(part);  // the system has no thread to spare: the part still runs, later
    }
  }
  if (count > 0) run(0);
  for (const unsigned part : notStarted) run(part);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace platform
