// The parked thread of the platform layer. Where threads take turns on one
// processor, the thread's body runs on a coroutine (platform/javascript_host.cpp).
#include "platform/thread.h"

namespace vardel {

#if !defined(VARDEL_COOPERATIVE_THREADS)

Thread::Thread(std::function<void()> body) : body_(std::move(body)) {}

Thread::~Thread() {
    join();
}

void Thread::resume() {
    std::lock_guard guard(mutex_);
    // started_ is never cleared, so the body runs at most once, even after join().
    if (started_) return;
    started_ = true;
    thread_ = std::thread(body_);
}

void Thread::join() {
    // False when never resumed or already joined, so the destructor may follow join().
    if (thread_.joinable()) thread_.join();
}

int processorCount() {
    const unsigned count = std::thread::hardware_concurrency();
    // 0 means the number is unknown.
    return count == 0 ? 1 : static_cast<int>(count);
}

bool Thread::isStarted() const {
    std::lock_guard guard(mutex_);
    return started_;
}

#endif

} // namespace vardel
