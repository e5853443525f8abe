// A thread that is created parked and begins its work only when resume() is called.
#pragma once

#include <functional>
#include <memory>

#if !defined(VARDEL_COOPERATIVE_THREADS)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace vardel {

// Whether the platform runs threads side by side. The browser build for pages
// without shared memory has one processor only: its threads take turns on
// it, each giving it up where it waits or at letOtherThreadsRun(), and the
// search runs one thread.
#if defined(VARDEL_COOPERATIVE_THREADS)
inline constexpr bool THREADS_RUN_IN_PARALLEL = false;
#else
inline constexpr bool THREADS_RUN_IN_PARALLEL = true;
#endif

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
#if defined(VARDEL_COOPERATIVE_THREADS)
    struct Turns; // the thread's own stacks and its place among the threads taking turns
    std::unique_ptr<Turns> turns_;
#else
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    bool started_ = false;
#endif
};

// The number of processors the program may run on (at least 1).
int processorCount();

// Where threads take turns, a long computation (the search, at its polling
// points) calls this: after a few milliseconds of its own it lets the other
// threads and the host (the conversation's input) have the processor.
// Nothing where threads run side by side.
#if defined(VARDEL_COOPERATIVE_THREADS)
void letOtherThreadsRun();
#else
inline void letOtherThreadsRun() {}
#endif

// Tells the processor that the caller is spinning on a flag another thread
// will set: it yields the core's shared resources for a moment (x86 "pause",
// ARM "yield", a hint that costs a few cycles and changes no state).
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#elif defined(VARDEL_COOPERATIVE_THREADS)
    letOtherThreadsRun();
#else
    std::this_thread::yield();
#endif
}

} // namespace vardel
