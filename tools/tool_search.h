// Searching from the developer program: a position set up from a fresh
// engine state and searched on the program's own thread, so that a result
// depends only on the position and the limit, never on what was searched
// before in the same process.
#pragma once

#include "board/position.h"
#include "engine/engine.h"
#include "engine/setup.h"
#include "eval/evaluation.h"
#include "search/brain.h"
#include "search/search_listener.h"
#include "search/time_control.h"

#include <string>

namespace vardel {

// The deepest iteration a tool asks for.
inline constexpr int MAX_TOOL_DEPTH = 60;

// Hears nothing: for searches whose reports nobody reads.
class SilentListener : public SearchListener {
  public:
    void bestMove(Move, Move) override {}
    void infoString(std::string_view) override {}
    void currentMove(Move, int) override {}
    void searchInfo(int, int, int, int, int, const PrincipalVariation&) override {}
    bool gameResult(ResultCode) override { return false; }
    int movesToGo() override { return 0; }
    int increment() override { return 0; }
};

// A new game, then the position as a GUI would send it; false when the
// set-up refuses it (setupRefusalReason tells why).
inline bool setUpFresh(const std::string& fen) {
    brain.resetWorker();
    setStartPosition();
    if (!setPosition(fen, true)) return false;
    const int value = evaluate(position, brain.worker().eval, -MATE_SCORE, MATE_SCORE);
    brain.worker().eval.lastScore[position.sideToMove] = value;
    brain.worker().eval.lastScore[position.sideToMove ^ 1] = -value;
    return true;
}

struct SearchOutcome {
    bool found; // false when the side to move has no legal move
    SearchResult result;
};

// Searches the game's board with the Brain's worker to the depth, or until
// the clock (already given its level) runs out; the clock is started here.
// The board then holds what the search left at its root, as after a turn.
inline SearchOutcome searchWithClock(TimeControl& clock, int depth, SearchListener& listener) {
    SearchWorker& worker = brain.worker();
    worker.setRoot(position);
    worker.listener = &listener;
    worker.activeTimeControl = &clock;
    worker.maxDepth = depth;
    worker.stopRequested.store(false);
    clock.startMove(worker.pos, worker.eval, Move{}, 0, 0);
    SearchOutcome outcome{};
    outcome.found = worker.searchBestMove(outcome.result);
    worker.listener = nullptr;
    position.copyBoardFrom(worker.pos);
    return outcome;
}

// Searches to the depth with a clock that never runs out.
inline SearchOutcome searchToDepth(int depth, SearchListener& listener) {
    return searchWithClock(infiniteTimeControl, depth, listener);
}

// Searches for a fixed time in milliseconds, as "go movetime" does.
inline SearchOutcome searchForTime(int milliseconds, SearchListener& listener) {
    moveTimeControl.setLevel(1, milliseconds);
    return searchWithClock(moveTimeControl, MAX_TOOL_DEPTH, listener);
}

} // namespace vardel
