// The auto-reset event of the platform layer.
#include "platform/event.h"

#include <chrono>

namespace vardel {

void AutoResetEvent::signal() {
    {
        std::lock_guard guard(mutex_);
        // A flag, not a count: two signals before a wait release only one.
        signalled_ = true;
    }
    condition_.notify_one();
}

void AutoResetEvent::wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and a signal that came before the wait.
    condition_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

bool AutoResetEvent::waitFor(unsigned milliseconds) {
    std::unique_lock lock(mutex_);
    // After a timeout the flag is still false.
    if (!condition_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}

} // namespace vardel
