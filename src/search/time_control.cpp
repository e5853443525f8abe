// The three clocks: a fixed limit per move, no limit, and the time manager
// that plans a budget per move and adapts it while the search deepens.
#include "search/time_control.h"

#include "board/game.h"
#include "board/position.h"
#include "board/types.h"
#include "eval/evaluation.h"
#include "notation/move_text.h"
#include "platform/log_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace vardel {

namespace {

// Moves to go beyond this are treated as this many: 2 x n and n x increment
// must stay far from overflowing, and no clock is split finer in practice.
constexpr int MAX_MOVES_TO_GO = 1000;

// The shortest game the estimate may predict, in moves.
constexpr int MIN_ESTIMATE = 8;

// Opening and middlegame moves get this many percent of the nominal time.
constexpr std::uint64_t EARLY_PHASE_PERCENT = 140;

// The adapted budget never exceeds this many nominal times.
constexpr std::uint64_t MAX_NOMINAL_FACTOR = 6;

// A change of the best move triples the budget.
constexpr double PV_CHANGE_FACTOR = 3.0;

// A score change larger than this many centipawns lengthens the budget by
// SCORE_CHANGE_RATE per centipawn of change.
constexpr int SCORE_CHANGE_THRESHOLD = 30;
constexpr double SCORE_CHANGE_RATE = 0.005;

// Milliseconds as the clock fields hold them; a negative time reads as none.
std::uint32_t nonNegative(int milliseconds) {
    return milliseconds < 0 ? 0u : static_cast<std::uint32_t>(milliseconds);
}

std::uint32_t saturate(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

std::uint32_t truncateToTicks(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= static_cast<double>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<std::uint32_t>(value);
}

// The most a single move may take: the remaining time over the square root
// of twice the moves to go. movesToGo is at least 1.
std::uint32_t budgetCap(std::uint32_t remaining, int movesToGo) {
    return truncateToTicks(static_cast<double>(remaining) / std::sqrt(2.0 * movesToGo));
}

void logUnsigned(std::uint32_t value) {
    if (value <= static_cast<std::uint32_t>(INT_MAX)) {
        logNumber(static_cast<int>(value));
    } else {
        logText(std::to_string(value));
    }
}

void logValueLine(const char* label, std::uint32_t value) {
    logText(label);
    logUnsigned(value);
    logText("\r\n");
}

// The newest two moves of the game are a capture and the recapture on the
// same square.
bool lastTwoMovesRecapture(const Game& game) {
    if (game.size() < 2) return false;
    const Move reply = game.moveAt(0);
    const Move ours = game.moveAt(1);
    return reply.captureFlag() && ours.captureFlag() && reply.to() == ours.to();
}

} // namespace

// ---------------------------------------------------------------------------
// Behaviour shared by all kinds

void TimeControl::setRemaining(int milliseconds) {
    remaining.store(nonNegative(milliseconds));
}

void TimeControl::restart() {
    pondering.store(false);
}

void TimeControl::startMove(Position&, EvalState&, Move, int, int) {
    startTick.store(now());
}

void TimeControl::moveDone(Move, int, Move) {}

void TimeControl::iterationDone(int, Move, int) {}

std::uint32_t TimeControl::elapsed() {
    return ticksSince(startTick.load(), now());
}

// ---------------------------------------------------------------------------
// Fixed time per move

void MoveTimeControl::setLevel(int, int milliseconds) {
    limit.store(nonNegative(milliseconds));
}

// The pondering flag is deliberately not consulted: a fixed limit runs out
// while pondering too.
bool MoveTimeControl::timeUp() {
    return elapsed() > limit.load();
}

// ---------------------------------------------------------------------------
// No limit

void InfiniteTimeControl::setLevel(int, int) {}

bool InfiniteTimeControl::timeUp() {
    return false;
}

// ---------------------------------------------------------------------------
// Time manager

// The reserve is half the average time per move of the level; a level
// without moves, or with a negative count or time, keeps no reserve.
void TimeManager::setLevel(int moves, int milliseconds) {
    levelMoves.store(moves);
    levelTime.store(milliseconds);
    reserve.store(moves <= 0 || milliseconds <= 0 ? 0 : milliseconds / moves / 2);
}

// Ponderhit: the opponent played the move pondered on, so half the nominal
// time from now is enough.
void TimeManager::restart() {
    startTick.store(now());
    budget.store(nominal.load() / 2);
    pondering.store(false);
}

// Plans the move about to be searched (search thread, on the board to search).
//  1. Moves to go: the protocol's value, else an estimate of the game's
//     remaining length from material, move number and how decided it is.
//  2. Nominal time: the remaining clock plus the increments over those moves,
//     less the reserve when the clock allows; longer in the early phases.
//  3. Budget: the nominal time, or half of it when the opponent played the
//     reply we expected (a quarter for an expected recapture), at most once
//     in a row; capped so no single move eats the clock.
//  4. Sets the first-iteration guard and starts the clock.
void TimeManager::startMove(Position& pos, EvalState& eval, Move lastMove, int movesToGo,
                            int increment) {
    previousBest = Move{};
    movesToGoField = std::clamp(movesToGo, 0, MAX_MOVES_TO_GO);
    logText("Z\xFC"
            "ge bis clock-increase: ");
    logNumber(movesToGoField);
    logText("\r\n");

    const int score = evaluate(pos, eval, -MATE_SCORE, MATE_SCORE);
    const int material = pos.material[WHITE] + pos.material[BLACK];
    const int estimate =
        std::max(MIN_ESTIMATE, 60 + material / 800 - pos.moveNumber / 10 - std::abs(score) / 15);
    if (movesToGoField == 0) movesToGoField = estimate;
    logText("Expected moves to go: ");
    logNumber(estimate);
    logText("\r\n");

    // n >= 1 from here on. A wider type keeps n x increment and the phase
    // factor from wrapping; within 32 bits the results are the same.
    const std::uint64_t n = static_cast<std::uint64_t>(movesToGoField);
    const std::uint32_t remainingTime = remaining.load();
    const std::uint64_t clock = remainingTime;
    const std::uint64_t safety = nonNegative(reserve.load());
    const std::uint64_t gain = n * nonNegative(increment);
    std::uint64_t planned;
    if (clock < 3 * safety / 2) {
        planned = (gain + clock) / n;
    } else {
        planned = (gain - safety + clock) / std::min<std::uint64_t>(n, estimate);
    }
    if (pos.gamePhase == OPENING || pos.gamePhase == MIDDLEGAME) {
        planned = planned * EARLY_PHASE_PERCENT / 100;
    }
    const std::uint32_t nominalTime = saturate(planned);
    nominal.store(nominalTime);

    std::uint32_t target = nominalTime;
    if (lastMove.sameMove(expectedReply) && !guessHit) {
        guessHit = true;
        logText("Guessed this move: ");
        logText(longText(lastMove));
        logText("\r\n");
        target = lastTwoMovesRecapture(*pos.history) ? nominalTime / 4 : nominalTime / 2;
    } else {
        guessHit = false;
    }
    target = std::min(target, budgetCap(remainingTime, movesToGoField));
    budget.store(target);
    logValueLine("Angestrebte Bedenkzeit: ", target);

    firstIterationGuard.store(true);
    startTick.store(now());
}

void TimeManager::moveDone(Move, int, Move reply) {
    expectedReply = reply;
}

// Adapts the budget after an iteration (search thread). Iterations 1 to 4
// only set the reference score and best move; from then on, once an eighth
// of the budget has passed, a new best move or a score that moved by more
// than the threshold lengthens the budget, up to six nominal times and the cap.
void TimeManager::iterationDone(int depth, Move best, int score) {
    if (depth > 1) firstIterationGuard.store(false);
    if (depth <= 4) {
        referenceScore = score;
        previousBest = best;
        return;
    }
    std::uint32_t target = budget.load();
    const std::uint64_t ceiling = MAX_NOMINAL_FACTOR * nominal.load();
    if (elapsed() > target / 8) {
        const long long change = std::llabs(static_cast<long long>(referenceScore) - score);
        if (!best.sameMove(previousBest)) {
            target = saturate(
                std::min<std::uint64_t>(ceiling, truncateToTicks(target * PV_CHANGE_FACTOR)));
            budget.store(target);
            logValueLine("Angestrebte Bedenkzeit neu (PV-Change): ", target);
        } else if (change > SCORE_CHANGE_THRESHOLD) {
            const double factor = 1.0 + SCORE_CHANGE_RATE * static_cast<double>(change);
            target = saturate(std::min<std::uint64_t>(ceiling, truncateToTicks(target * factor)));
            budget.store(target);
            logValueLine("Angestrebte Bedenkzeit neu (Score-Change): ", target);
            referenceScore = score;
        }
    }
    // Without a plan (no startMove yet) there is no moves-to-go to cap by.
    if (movesToGoField > 0) {
        budget.store(std::min(budget.load(), budgetCap(remaining.load(), movesToGoField)));
    }
    previousBest = best;
}

// The first two iterations always finish; while pondering the clock runs
// but never stops the search.
bool TimeManager::timeUp() {
    if (firstIterationGuard.load() || pondering.load()) return false;
    return elapsed() > budget.load();
}

} // namespace vardel
