// The clocks the search consults: how long to think and when to stop.
//
// The Brain holds a pointer to one of three kinds: MoveTimeControl (a fixed
// limit per move), InfiniteTimeControl (never runs out: analysis, "go
// infinite") and TimeManager (plans a budget from the remaining clock, the
// expected length of the game, the position and the course of the search).
//
// All time arithmetic is unsigned 32-bit on the wrapping millisecond tick
// counter: elapsed time is always now - start. The protocol thread writes the
// clock settings and the pondering flag, the search thread plans and polls,
// so every field shared by the two is atomic.
#pragma once

#include "board/move.h"
#include "platform/tick_count.h"

#include <atomic>
#include <cstdint>

namespace vardel {

struct Position;
struct EvalState;

class TimeControl {
  public:
    using TickSource = std::uint32_t (*)();

    virtual ~TimeControl() = default;

    virtual void setLevel(int moves, int milliseconds) = 0;
    virtual void setRemaining(int milliseconds);
    // Ponderhit: timing starts afresh; clears the pondering flag.
    virtual void restart();
    // Plans the move about to be searched from pos (evaluated with eval);
    // starts the clock.
    virtual void startMove(Position& pos, EvalState& eval, Move lastMove, int movesToGo,
                           int increment);
    virtual void moveDone(Move best, int score, Move expectedReply);
    virtual void iterationDone(int depth, Move best, int score);
    // Polled by the search every 4096 nodes; true stops it.
    virtual bool timeUp() = 0;
    // Milliseconds since the clock started.
    virtual std::uint32_t elapsed();
    // The milliseconds the clock gives the move now: none without a limit.
    virtual std::uint32_t allotted() { return 0; }

    void setPondering(bool on) { pondering.store(on); }
    bool isPondering() const { return pondering.load(); }
    std::uint32_t now() const { return tickSource(); }

    std::atomic<std::uint32_t> remaining{5000}; // ms, as last given by setRemaining
    std::atomic<bool> pondering{false};
    std::atomic<bool> firstIterationGuard{false}; // TimeManager only
    std::atomic<std::uint32_t> startTick{0};
    // Where "now" comes from; tests replace it to drive the clock by hand.
    TickSource tickSource = tickCount;
};

// A fixed limit per move ("go movetime"); runs out also while pondering.
class MoveTimeControl : public TimeControl {
  public:
    void setLevel(int moves, int milliseconds) override;
    bool timeUp() override;
    std::uint32_t allotted() override { return limit.load(); }

    std::atomic<std::uint32_t> limit{0}; // ms
};

// Never runs out.
class InfiniteTimeControl : public TimeControl {
  public:
    void setLevel(int moves, int milliseconds) override;
    bool timeUp() override;
};

// Plans a thinking budget per move and adapts it while the search runs; its
// reasoning goes to the log.
class TimeManager : public TimeControl {
  public:
    void setLevel(int moves, int milliseconds) override;
    void restart() override;
    void startMove(Position& pos, EvalState& eval, Move lastMove, int movesToGo,
                   int increment) override;
    void moveDone(Move best, int score, Move expectedReply) override;
    void iterationDone(int depth, Move best, int score) override;
    bool timeUp() override;
    std::uint32_t allotted() override { return budget.load(); }

    std::atomic<int> levelMoves{10};
    std::atomic<int> levelTime{60000};     // ms
    std::atomic<std::uint32_t> nominal{0}; // planned time before the guess rule and caps
    std::atomic<std::uint32_t> budget{0};  // the target thinking time now in force
    int movesToGoField = 0;                // search thread
    std::atomic<int> reserve{3000};        // ms: levelTime / levelMoves / 2
    bool guessHit = false;                 // search thread
    Move expectedReply;                    // search thread
    Move previousBest;                     // search thread
    int referenceScore = 0;                // search thread
};

} // namespace vardel
