// Threads taking turns on one processor: the browser build for pages without
// shared memory, where the engine's threads are coroutines with stacks of
// their own. A thread runs until it waits (an event, a held mutex, the
// conversation's input) or until the search lets the others run
// (letOtherThreadsRun); the waiting thread is taken up again once its
// condition holds. Only the first thread, the conversation's, hands the
// processor to the host, so that the host can deliver input lines.
#pragma once

#if defined(VARDEL_COOPERATIVE_THREADS)

#include <functional>

namespace vardel {

// Lets the other threads run until ready() is true (at once when it is).
void waitTurnsUntil(const std::function<bool()>& ready);

} // namespace vardel

#endif
