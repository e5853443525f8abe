// Perft from two positions: move generation, make, unmake and the legality
// test of every node, with no evaluation. Every leaf is made and unmade.
#include "board/bitboard.h"
#include "board/game.h"
#include "board/perft.h"
#include "board/position.h"
#include "engine/engine_tables.h"
#include "eval/eval_params.h"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

using namespace vardel;

// The benchmark's board and the record it records into.
Position& benchBoard() {
    static Game* const record = new Game;
    static Position* const board = new Position(emptyPosition(record));
    return *board;
}

void setUp(const char* fen) {
    initEngineTables();
    Position& position = benchBoard();
    position.readFen(fen);
    position.history->clear();
    position.recomputeDerived();
    position.gamePhase = MIDDLEGAME;
    position.evalParams = &evalParamSets[MIDDLEGAME];
    position.computePieceSquareSum();
}

void runPerft(benchmark::State& state, const char* fen, int depth, std::uint64_t expected) {
    setUp(fen);
    std::uint64_t nodes = 0;
    for (auto _ : state) {
        nodes = perft(benchBoard(), depth);
        benchmark::DoNotOptimize(nodes);
    }
    if (nodes != expected) {
        state.SkipWithError("wrong leaf count");
    }
    state.counters["leaves/s"] = benchmark::Counter(static_cast<double>(nodes),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PerftStart5(benchmark::State& state) {
    runPerft(state, START_FEN, 5, 4865609);
}

void BM_PerftKiwipete4(benchmark::State& state) {
    runPerft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4,
             4074405); // fewer than in standard chess: no bishop or rook promotions
}

} // namespace

BENCHMARK(BM_PerftStart5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerftKiwipete4)->Unit(benchmark::kMillisecond);
