// Speed of the full evaluation over a fixed set of positions, with the pawn
// table entry of the position warm (found) and cold (filled on every call).
#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine_tables.h"
#include "eval/eval_params.h"
#include "eval/evaluation.h"
#include "eval/pawn_structure.h"

#include <benchmark/benchmark.h>
#include <iterator>

namespace {

using namespace vardel;

constexpr int WIDE = 30200;

const char* const benchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4r1k1/1p3ppp/p7/3R4/8/1P4P1/P4P1P/6K1 w - - 0 30",
    "8/5pk1/6p1/8/3P4/5K2/5P2/8 w - - 0 40",
    "8/8/1p3k2/p7/P4K2/8/1P6/8 b - - 0 50",
    "2r3k1/pp3ppp/4p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 b - - 0 25",
};

void initOnce() {
    initEngineTables();
}

// The evaluation state of the benchmark's board.
EvalState& benchEval() {
    static EvalState* const state = new EvalState;
    return *state;
}

// The benchmark's board and the record it records into.
Position& benchBoard() {
    static Game* const record = new Game;
    static Position* const board = new Position(emptyPosition(record));
    return *board;
}

// Puts the position on the board the way a set-up does, minus the game
// history and the tables.
void setUpPosition(const char* fen) {
    initOnce();
    Position& position = benchBoard();
    position.readFen(fen);
    position.recomputeDerived();
    const GamePhase phase = selectPhase(position);
    position.gamePhase = phase;
    position.evalParams = &evalParamSets[phase];
    position.computePieceSquareSum();
    setTradeReference(position, benchEval());
    clearPawnTable(benchEval().pawnTable);
}

void evaluateWarm(benchmark::State& state) {
    setUpPosition(benchPositions[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateFull(benchBoard(), benchEval(), -WIDE, WIDE));
}

void evaluateCold(benchmark::State& state) {
    setUpPosition(benchPositions[state.range(0)]);
    PawnEntry& entry =
        benchEval().pawnTable.entries[keyLow(benchBoard().pawnHashKey) & PAWN_TABLE_INDEX_MASK];
    for (auto _ : state) {
        entry.keyLow = 0xFFFFFFFFu; // forget the structure: the next probe misses
        benchmark::DoNotOptimize(evaluateFull(benchBoard(), benchEval(), -WIDE, WIDE));
    }
}

constexpr int POSITION_COUNT = static_cast<int>(std::size(benchPositions));

BENCHMARK(evaluateWarm)->DenseRange(0, POSITION_COUNT - 1);
BENCHMARK(evaluateCold)->DenseRange(0, POSITION_COUNT - 1);

} // namespace
