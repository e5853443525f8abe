// The auto-reset event of the platform layer.
#include "platform/event.h"

#include "platform/tick_count.h"
#include "platform/turns.h"

#include <chrono>

namespace vardel {

#if defined(VARDEL_COOPERATIVE_THREADS)

// Threads taking turns: a waiting thread lets the others run until the flag
// is set; nothing else runs between the test and the reset.
void AutoResetEvent::signal() {
    signalled_ = true;
}

void AutoResetEvent::wait() {
    waitTurnsUntil([this] { return signalled_; });
    signalled_ = false;
}

bool AutoResetEvent::waitFor(unsigned milliseconds) {
    const std::uint32_t start = tickCount();
    waitTurnsUntil([&] { return signalled_ || ticksSince(start, tickCount()) >= milliseconds; });
    const bool signalled = signalled_;
    signalled_ = false;
    return signalled;
}

#else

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
    if (!condition_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}

#endif

} // namespace vardel
