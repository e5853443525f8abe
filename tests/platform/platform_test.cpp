// The platform layer: parked threads, auto-reset events, the wrapping tick count.
#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "platform/tick_count.h"

#include <atomic>
#include <gtest/gtest.h>

namespace vardel {
namespace {

TEST(Thread, RunsOnlyAfterResume) {
    std::atomic<int> runs{0};
    AutoResetEvent done;
    Thread thread([&] {
        runs.fetch_add(1);
        done.signal();
    });
    EXPECT_FALSE(thread.isStarted());
    EXPECT_FALSE(done.waitFor(50));
    EXPECT_EQ(runs.load(), 0);
    thread.resume();
    thread.resume(); // a second resume changes nothing
    done.wait();
    thread.join();
    EXPECT_EQ(runs.load(), 1);
}

TEST(AutoResetEvent, OneSignalReleasesOneWait) {
    AutoResetEvent event;
    event.signal(); // kept until somebody waits
    EXPECT_TRUE(event.waitFor(0));
    EXPECT_FALSE(event.waitFor(10)); // reset by the wait
    event.signal();
    event.signal(); // signals do not add up
    EXPECT_TRUE(event.waitFor(0));
    EXPECT_FALSE(event.waitFor(10));
}

TEST(AutoResetEvent, HandsTurnsBetweenTwoThreads) {
    AutoResetEvent start;
    AutoResetEvent finished;
    Mutex lock;
    int shared = 0;
    std::atomic<bool> leave{false};
    Thread worker([&] {
        for (;;) {
            start.wait();
            if (leave.load()) return;
            MutexGuard guard(lock);
            ++shared;
            finished.signal();
        }
    });
    worker.resume();
    for (int turn = 1; turn <= 100; ++turn) {
        start.signal();
        finished.wait();
        MutexGuard guard(lock);
        ASSERT_EQ(shared, turn);
    }
    leave.store(true);
    start.signal();
    worker.join();
}

TEST(TickCount, ElapsedTimeSurvivesTheWrap) {
    EXPECT_EQ(ticksSince(0xFFFFFF00u, 0x00000100u), 0x200u);
    EXPECT_EQ(ticksSince(5u, 5u), 0u);
    std::uint32_t a = tickCount();
    std::uint32_t b = tickCount();
    EXPECT_LT(ticksSince(a, b), 1000u);
}

} // namespace
} // namespace vardel
