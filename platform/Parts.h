// Work split into parts that run at once: the calling thread takes the first part, a thread of its own each of
// the others.
#pragma once
#include <functional>

namespace platform {

// Runs work(part) for every part from 0 to count - 1 and returns once all of them have ended: part 0 on the
// calling thread, each other part on a thread of its own. An exception never escapes a part's thread: once every
// part has ended, the exception of the lowest part that threw is thrown here. A part whose thread cannot be
// started runs on the calling thread after part 0.
void RunInParts(unsigned count, const std::function<void(unsigned part)>& work);

}  // namespace platform
