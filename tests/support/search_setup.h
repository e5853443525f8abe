// Searches in the test process: a fresh engine state for a position (as a
// newly started engine that was sent "position fen F"), a listener that
// records what a conversation would send, and a search to a fixed depth on
// the test's own thread with a clock that never runs out.
#pragma once

#include "board/position.h"
#include "engine/engine.h"
#include "engine/engine_tables.h"
#include "eval/evaluation.h"
#include "notation/move_text.h"
#include "search/brain.h"
#include "search/time_control.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace vardel::test {

// Records reports as UCI lines, with time and nodes per second masked as
// "T" and "X" so that runs compare exactly.
class RecordingListener : public SearchListener {
  public:
    void bestMove(Move move, Move) override {
        lines.push_back("bestmove " +
                        (move.isNone() ? std::string("(none)") : coordinateText(move)));
    }
    void infoString(std::string_view text) override {
        lines.push_back("info string " + std::string(text));
    }
    void currentMove(Move move, int number) override {
        lines.push_back("info currmove " + coordinateText(move) + " currmovenumber " +
                        std::to_string(number));
    }
    void searchInfo(int, int depth, int selectiveDepth, NodeCount nodes, NodeCount,
                    const PrincipalVariation& line) override {
        lines.push_back("info time T depth " + std::to_string(depth) + " seldepth " +
                        std::to_string(selectiveDepth) + " nodes " + std::to_string(nodes) +
                        " nps X score cp " + std::to_string(line.score) + " pv " +
                        line.coordinateLine());
    }
    bool gameResult(ResultCode result) override {
        results.push_back(result);
        return false;
    }
    int movesToGo() override { return 0; }
    int increment() override { return 0; }

    std::vector<std::string> lines;
    std::vector<ResultCode> results;
};

// A fresh worker, a new game, then the position with the tables kept and
// lastScore from the static evaluation, on the test engine; the worker's
// board is a copy of the game's board.
inline void setUpFreshSearch(std::string_view fen) {
    initEngineTables();
    Engine& engine = testEngine();
    if (!engine.setUpFresh(fen)) {
        ADD_FAILURE() << "position refused: " << engine.setupRefusalReason() << " in " << fen;
        return;
    }
    engine.brain.worker().setRoot(engine.position);
}

using DepthSearch = SearchOutcome;

// The Brain's worker searches a copy of the test engine's board to the
// depth, reporting to the listener; the board then holds what the search
// left at its root, as after a turn.
inline DepthSearch searchToDepth(int depth, SearchListener* listener) {
    Engine& engine = testEngine();
    return engine.searchGameBoard(engine.infiniteTimeControl, depth, listener);
}

} // namespace vardel::test
