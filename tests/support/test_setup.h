// Shared test set-up: fills the start-up tables once, gives the engine the
// in-process tests work on, and puts a FEN position on its board without
// going through the engine's protocol.
#pragma once

#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "engine/engine_tables.h"
#include "eval/eval_params.h"
#include "eval/evaluation.h"
#include "search/brain.h"

#include <string_view>

namespace vardel::test {

inline void initTablesOnce() {
    initEngineTables();
}

// The engine of the test program, as main makes one for the engine: made
// on first use and kept for the program's life (its table's allocation is
// paid once). Tests that need a fresh state ask for it (setUpFreshSearch:
// a fresh worker, a new game, the tables emptied) instead of a new engine.
// A board of the caller's own, recording into record, set up from the FEN
// with its phase's parameter set: for tests that need no engine.
inline Position boardFromFen(Game& record, std::string_view fen) {
    initTablesOnce();
    Position board = emptyPosition(&record);
    board.readFen(fen);
    board.recomputeDerived();
    board.evalParams = &evalParamSets[board.gamePhase];
    board.computePieceSquareSum();
    return board;
}

inline Engine& testEngine() {
    static Engine engine;
    return engine;
}

// The evaluation state of the engine: the Brain's worker's, which set-ups
// and the conversations use for the game's board.
inline EvalState& engineEval() {
    return testEngine().brain.worker().eval;
}

// Reads the FEN into the engine's board with an empty game history, the
// given phase and its parameter set, and all derived data rebuilt.
inline void loadFen(std::string_view fen, GamePhase phase = OPENING) {
    initTablesOnce();
    Position& position = testEngine().position;
    position.readFen(fen);
    testEngine().game.clear();
    position.recomputeDerived();
    position.gamePhase = phase;
    position.evalParams = &evalParamSets[phase];
    position.computePieceSquareSum();
}

} // namespace vardel::test
