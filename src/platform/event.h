// An auto-reset event: each signal() releases exactly one wait(), the event then
// resets itself. A signal with nobody waiting is kept until the next wait().
#pragma once

#include <condition_variable>
#include <mutex>

namespace vardel {

class AutoResetEvent {
  public:
    void signal();
    // Waits without limit until the event is signalled, then resets it.
    void wait();
    // Waits at most the given milliseconds; true when the event was signalled.
    bool waitFor(unsigned milliseconds);

  private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool signalled_ = false;
};

} // namespace vardel
