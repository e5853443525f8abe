// The browser build's platform pieces (WebAssembly under a JavaScript host:
// a page's Web Worker, or Node). The conversation's input comes from the
// host, which hands over the lines its user posts (vardel_host_input); the
// output goes to the host's listeners, a write at a time. Where the host has
// shared memory the engine's threads are the host's threads (workers); where
// it has none they are coroutines taking turns on the one processor, and only
// the conversation's thread hands the processor back to the host, which
// delivers input only while the engine waits.
#if defined(__EMSCRIPTEN__)

#include "platform/console.h"
#include "platform/thread.h"
#include "platform/tick_count.h"
#include "platform/turns.h"

#include <cstdio>
#include <emscripten.h>
#include <string>

#if defined(VARDEL_COOPERATIVE_THREADS)
#include <emscripten/fiber.h>
#include <memory>
#include <vector>
#else
#include <condition_variable>
#include <mutex>
#endif

// The host's side (web/package): it receives the engine's output bytes, and
// it wakes the engine when input arrives or after it has let the host run.
// The copy is taken at once: the bytes are gone when the call returns.
// clang-format off
#if defined(VARDEL_COOPERATIVE_THREADS)
EM_JS(void, vardel_host_output, (const char* data, int size), {
    Module["vardelOutput"](HEAPU8.slice(data >>> 0, (data >>> 0) + size));
});
EM_JS(void, vardel_host_wait_for_input, (), {
    return Asyncify.handleSleep(function(wakeUp) { Module["vardelInputWaiter"] = wakeUp; });
});
EM_JS(void, vardel_host_yield, (), {
    return Asyncify.handleSleep(function(wakeUp) { Module["vardelYield"](wakeUp); });
});
#endif
// clang-format on

namespace vardel {

namespace {

// Input bytes handed over by the host and not read yet; ended: the host has
// no more (the engine then reads the end of its input).
struct HostInput {
    std::string bytes;
    std::size_t readAt = 0;
    bool ended = false;

    bool empty() const { return readAt == bytes.size(); }
    int take() {
        const int c = static_cast<unsigned char>(bytes[readAt++]);
        if (empty()) {
            bytes.clear();
            readAt = 0;
        }
        return c;
    }
};

HostInput input;

#if !defined(VARDEL_COOPERATIVE_THREADS)
std::mutex inputMutex; // the host's thread appends, the conversation's reads
std::condition_variable inputArrived;
#endif

} // namespace

void writeOutput(const char* data, std::size_t size) {
#if defined(VARDEL_COOPERATIVE_THREADS)
    vardel_host_output(data, static_cast<int>(size));
#else
    // The listeners live on the host's own thread: the write waits until
    // they have the bytes, so lines reach them in the order written.
    MAIN_THREAD_EM_ASM({ Module["vardelOutput"](HEAPU8.slice($0 >>> 0, ($0 >>> 0) + $1)); }, data,
                       static_cast<int>(size));
#endif
}

#if !defined(VARDEL_COOPERATIVE_THREADS)

int readInputByte() {
    std::unique_lock lock(inputMutex);
    inputArrived.wait(lock, [] { return !input.empty() || input.ended; });
    return input.empty() ? EOF : input.take();
}

#else

namespace {

// A coroutine's own stacks: the C stack of its frames in memory and the
// space into which its frames are saved while another one runs.
constexpr std::size_t C_STACK_BYTES = std::size_t{1} << 20;
constexpr std::size_t SAVED_FRAMES_BYTES = std::size_t{1} << 20;
// A search lets the others run after this many milliseconds of its own:
// "stop" and "isready" are answered within about this time.
constexpr std::uint32_t TURN_MILLISECONDS = 10;

struct Coroutine {
    emscripten_fiber_t fiber;
    std::unique_ptr<char[]> cStack;
    std::unique_ptr<char[]> savedFrames{new char[SAVED_FRAMES_BYTES]};
    const std::function<void()>* body = nullptr;
    const std::function<bool()>* waitingFor = nullptr; // none: ready to run
    bool finished = false;

    bool runnable() const { return !finished && (waitingFor == nullptr || (*waitingFor)()); }
};

// All coroutines, the conversation's (the program's first context) first.
std::vector<Coroutine*> coroutines;
Coroutine* current = nullptr;
std::uint32_t turnStart = 0;

Coroutine& conversation() {
    if (coroutines.empty()) {
        static Coroutine first;
        emscripten_fiber_init_from_current_context(&first.fiber, first.savedFrames.get(),
                                                   SAVED_FRAMES_BYTES);
        coroutines.push_back(&first);
        current = &first;
    }
    return *coroutines.front();
}

// Gives the processor to the next coroutine after the current one that can
// run; false when there is none. Returns when the caller has it back.
bool switchToNext() {
    const std::size_t n = coroutines.size();
    std::size_t at = 0;
    while (coroutines[at] != current)
        ++at;
    for (std::size_t step = 1; step < n; ++step) {
        Coroutine* next = coroutines[(at + step) % n];
        if (!next->runnable()) continue;
        Coroutine* from = current;
        current = next;
        turnStart = tickCount();
        emscripten_fiber_swap(&from->fiber, &next->fiber);
        return true;
    }
    return false;
}

bool othersRunnable() {
    for (const Coroutine* c : coroutines)
        if (c != current && c->runnable()) return true;
    return false;
}

void runCoroutine(void* argument) {
    Coroutine& self = *static_cast<Coroutine*>(argument);
    (*self.body)();
    self.finished = true;
    // Never taken up again: the conversation, at least, is waiting for it.
    for (;;) {
        if (!switchToNext()) current = &conversation();
    }
}

} // namespace

struct Thread::Turns : Coroutine {};

Thread::Thread(std::function<void()> body) : body_(std::move(body)) {}

Thread::~Thread() {
    join();
    if (turns_) std::erase(coroutines, turns_.get());
}

void Thread::resume() {
    if (turns_) return;
    conversation();
    turns_ = std::make_unique<Turns>();
    turns_->cStack.reset(new char[C_STACK_BYTES]);
    turns_->body = &body_;
    emscripten_fiber_init(&turns_->fiber, runCoroutine, static_cast<Coroutine*>(turns_.get()),
                          turns_->cStack.get(), C_STACK_BYTES, turns_->savedFrames.get(),
                          SAVED_FRAMES_BYTES);
    coroutines.push_back(turns_.get());
}

void Thread::join() {
    if (turns_) waitTurnsUntil([this] { return turns_->finished; });
}

bool Thread::isStarted() const {
    return turns_ != nullptr;
}

int processorCount() {
    return 1;
}

void waitTurnsUntil(const std::function<bool()>& ready) {
    if (ready()) return;
    Coroutine& self = current ? *current : conversation();
    self.waitingFor = &ready;
    while (!ready()) {
        if (switchToNext()) continue;
        // Nobody else can run: only the host can change that (a timed wait).
        if (&self == &conversation()) vardel_host_yield();
    }
    self.waitingFor = nullptr;
}

void letOtherThreadsRun() {
    if (current == nullptr || current == &conversation()) return;
    if (ticksSince(turnStart, tickCount()) < TURN_MILLISECONDS) return;
    switchToNext();
}

// The conversation's thread: while the input is empty it lets the others
// run, handing the processor to the host between their turns so that the
// host can deliver lines; with nobody else to run it sleeps until the host
// has input.
int readInputByte() {
    conversation();
    while (input.empty() && !input.ended) {
        if (othersRunnable()) {
            vardel_host_yield();
            if (input.empty() && !input.ended) switchToNext();
        } else {
            vardel_host_wait_for_input();
        }
    }
    return input.empty() ? EOF : input.take();
}

#endif

} // namespace vardel

using namespace vardel;

// The host hands over input bytes; a negative size ends the input.
extern "C" EMSCRIPTEN_KEEPALIVE void vardel_host_input(const char* data, int size) {
#if !defined(VARDEL_COOPERATIVE_THREADS)
    {
        std::lock_guard guard(inputMutex);
        if (size < 0)
            input.ended = true;
        else
            input.bytes.append(data, static_cast<std::size_t>(size));
    }
    inputArrived.notify_one();
#else
    if (size < 0)
        input.ended = true;
    else
        input.bytes.append(data, static_cast<std::size_t>(size));
#endif
}

#endif
