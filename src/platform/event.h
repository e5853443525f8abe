// An auto-reset event: each signal() releases exactly one wait(), the event then
// resets itself. A signal with nobody waiting is kept until the next wait().
#pragma once

#if !defined(VARDEL_COOPERATIVE_THREADS)
#include <condition_variable>
#include <mutex>
#endif

namespace vardel {

class AutoResetEvent {
  public:
    void signal();
    // Waits without limit until the event is signalled, then resets it.
    void wait();
    // Waits at most the given milliseconds; true when the event was signalled.
    bool waitFor(unsigned milliseconds);

  private:
#if !defined(VARDEL_COOPERATIVE_THREADS)
    std::mutex mutex_;
    std::condition_variable condition_;
#endif
    bool signalled_ = false;
};

} // namespace vardel
