// A thread that is created parked and begins its work only when resume() is called.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vardel {

class Thread {
  public:
    // The body runs on the new thread once resume() has been called. The body
    // must return when asked to by its owner; the destructor joins it.
    explicit Thread(std::function<void()> body);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void resume();
    // Waits for the body to return. Call only after the owner told it to leave.
    void join();
    bool isStarted() const;

  private:
    std::function<void()> body_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    bool started_ = false;
};

// The number of processors the program may run on (at least 1).
int processorCount();

// Tells the processor that the caller is spinning on a flag another thread
// will set: it yields the core's shared resources for a moment (x86 "pause",
// ARM "yield", a hint that costs a few cycles and changes no state).
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#else
    std::this_thread::yield();
#endif
}

} // namespace vardel
