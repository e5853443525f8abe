// Searching from the developer program: a position set up from a fresh
// engine state and searched on the program's own thread, so that a result
// depends only on the position and the limit, never on what was searched
// before in the same process.
#pragma once

#include "board/position.h"
#include "engine/engine.h"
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
    void searchInfo(int, int, int, NodeCount, NodeCount, const PrincipalVariation&) override {}
    bool gameResult(ResultCode) override { return false; }
    int movesToGo() override { return 0; }
    int increment() override { return 0; }
};

// Searches the engine's game board to the depth with a clock that never
// runs out.
inline SearchOutcome searchToDepth(Engine& engine, int depth, SearchListener& listener) {
    return engine.searchGameBoard(engine.infiniteTimeControl, depth, &listener);
}

// Searches for a fixed time in milliseconds, as "go movetime" does.
inline SearchOutcome searchForTime(Engine& engine, int milliseconds, SearchListener& listener) {
    engine.moveTimeControl.setLevel(1, milliseconds);
    return engine.searchGameBoard(engine.moveTimeControl, MAX_TOOL_DEPTH, &listener);
}

} // namespace vardel
