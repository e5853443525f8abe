// The platform layer: parked threads, auto-reset events, the wrapping tick
// count, large blocks.
#include "platform/event.h"
#include "platform/large_block.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "platform/tick_count.h"

#include <atomic>
#include <cstdint>
#include <cstring>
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
    // Waiting here, instead of reading runs at once, gives a thread that started too early time to
    // show itself.
    EXPECT_FALSE(done.waitFor(50));
    EXPECT_EQ(runs.load(), 0);
    thread.resume();
    thread.resume(); // a second resume changes nothing
    done.wait();
    // The body uses runs and done by reference, so it must have ended before these locals go out
    // of scope.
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
            // The guard lasts to the end of the loop body, so finished is signalled with the lock
            // still held; the main thread may wake first and then waits at its own guard.
            MutexGuard guard(lock);
            ++shared;
            finished.signal();
        }
    });
    worker.resume();
    for (int turn = 1; turn <= 100; ++turn) {
        start.signal();
        // Signals do not add up, so each start must be answered before the next is sent, or turns
        // would be lost and shared would fall behind turn.
        finished.wait();
        MutexGuard guard(lock);
        ASSERT_EQ(shared, turn);
    }
    // Set before the signal, because the worker reads leave right after waking; the other way
    // round it could take another turn, wait again and never be joined.
    leave.store(true);
    start.signal();
    worker.join();
}

TEST(TickCount, ElapsedTimeSurvivesTheWrap) {
    // 0x100 ticks up to the wrap at zero and 0x100 after it make 0x200.
    EXPECT_EQ(ticksSince(0xFFFFFF00u, 0x00000100u), 0x200u);
    EXPECT_EQ(ticksSince(5u, 5u), 0u);
    std::uint32_t a = tickCount();
    std::uint32_t b = tickCount();
    EXPECT_LT(ticksSince(a, b), 1000u);
}

TEST(LargeBlock, IsWholeAlignedAndWritable) {
    EXPECT_EQ(allocateLargeBlock(0), nullptr);
    freeLargeBlock(nullptr, 0);
    // Not a multiple of any page size: the last byte must be there too.
    for (std::size_t bytes : {std::size_t{18}, (std::size_t{3} << 20) + 7}) {
        auto* block = static_cast<unsigned char*>(allocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 4096, 0u) << bytes;
        EXPECT_EQ(block[0], 0) << "a fresh block is all zero";
        EXPECT_EQ(block[bytes - 1], 0) << bytes;
        // Filling the whole block touches the pages between the two ends as well.
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        freeLargeBlock(block, bytes);
    }
}

} // namespace
} // namespace vardel
