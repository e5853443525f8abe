// The mutex of the platform layer with its scoped guard.
#pragma once

#if defined(VARDEL_COOPERATIVE_THREADS)
#include "platform/turns.h"
#else
#include <mutex>
#endif

namespace vardel {

#if defined(VARDEL_COOPERATIVE_THREADS)

// Threads taking turns: a thread that finds the mutex held lets the others
// run until its holder has released it.
class Mutex {
  public:
    void lock() {
        if (locked_) waitTurnsUntil([this] { return !locked_; });
        locked_ = true;
    }
    void unlock() { locked_ = false; }
    bool tryLock() {
        if (locked_) return false;
        locked_ = true;
        return true;
    }

  private:
    bool locked_ = false;
};

#else

class Mutex {
  public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool tryLock() { return mutex_.try_lock(); }

  private:
    std::mutex mutex_;
};

#endif

class MutexGuard {
  public:
    explicit MutexGuard(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexGuard() { mutex_.unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

  private:
    Mutex& mutex_;
};

} // namespace vardel
