// Searches from the developer program: one position to a fixed depth with
// the engine's own reports, and the bench whose node total is the engine's
// signature.
//
// Both search on the program's own thread with a clock that never runs out,
// each position from a fresh engine state (tool_search.h), so a count
// depends only on the position and the depth.
#include "commands.h"
#include "engine/engine.h"
#include "notation/move_text.h"
#include "platform/tick_count.h"
#include "search/brain.h"
#include "tool_search.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vardel {

namespace {

constexpr int DEFAULT_BENCH_DEPTH = 7;

// A position list that covers the four phases, tactics and pawn endings.
constexpr const char* BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkb1r/pp1p1ppp/4pn2/2pP4/2P5/8/PP2PPPP/RNBQKBNR w KQkq - 0 4",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "3r1rk1/p4ppp/1q2p3/2n5/4P3/1BN5/PPQ2PPP/3RR1K1 w - - 0 18",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 7",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 30",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 30",
    "2r3k1/pp3ppp/4p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 b - - 0 25",
    "8/8/1p3k2/p7/P4K2/8/1P6/8 b - - 0 50",
    "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 12 50",
    "8/3k4/8/8/8/8/3PK3/8 w - - 0 60",
    "8/8/4k3/3n4/8/2K5/8/4B3 w - - 0 60",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 45",
    "5rk1/1p3ppp/pq6/3Pn3/1P2r3/P3Q3/5PPP/2RR2K1 w - - 0 28",
};

// Writes the engine's reports as the UCI conversation would.
class PrintingListener : public SearchListener {
  public:
    explicit PrintingListener(bool verbose) : verbose_(verbose) {}
    void bestMove(Move, Move) override {}
    void infoString(std::string_view) override {}
    void currentMove(Move, int) override {}
    void searchInfo(int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                    NodeCount nodesPerSecond, const PrincipalVariation& line) override {
        if (!verbose_) return;
        std::printf("info time %d depth %d seldepth %d nodes %" PRId64 " nps %" PRId64
                    " score cp %d pv %s\n",
                    timeMs, depth, selectiveDepth, nodes, nodesPerSecond, line.score,
                    line.coordinateLine().c_str());
    }
    bool gameResult(ResultCode) override { return false; }
    int movesToGo() override { return 0; }
    int increment() override { return 0; }

  private:
    bool verbose_;
};

} // namespace

int searchCommand(Engine& engine, int argc, char** argv) {
    int depth = 0;
    if (argc < 2 || !parseNumber(argv[0], 1, MAX_TOOL_DEPTH, depth)) {
        std::fprintf(stderr, "usage: search DEPTH FEN|startpos (DEPTH 1 to %d)\n", MAX_TOOL_DEPTH);
        return TOOL_USAGE_ERROR;
    }
    const std::string fen = fenFromArguments(argc - 1, argv + 1);
    if (!engine.setUpFresh(fen)) {
        std::fprintf(stderr, "illegal position: %s\n", engine.setupRefusalReason());
        return TOOL_USAGE_ERROR;
    }
    PrintingListener listener(true);
    const SearchOutcome outcome = searchToDepth(engine, depth, listener);
    std::printf("bestmove %s\n",
                outcome.found ? coordinateText(outcome.result.move).c_str() : "(none)");
    return 0;
}

// With THREADS above 1 the node counts are those of all threads and vary
// from run to run: the signature is the count of one thread.
int benchCommand(Engine& engine, int argc, char** argv) {
    int depth = DEFAULT_BENCH_DEPTH;
    int threads = 1;
    if (argc > 2 || (argc >= 1 && !parseNumber(argv[0], 1, MAX_TOOL_DEPTH, depth)) ||
        (argc == 2 && !parseNumber(argv[1], 1, MAX_SEARCH_THREADS, threads))) {
        std::fprintf(stderr,
                     "usage: bench [DEPTH [THREADS]] (DEPTH 1 to %d, default %d; THREADS 1 to "
                     "%d, default 1)\n",
                     MAX_TOOL_DEPTH, DEFAULT_BENCH_DEPTH, MAX_SEARCH_THREADS);
        return TOOL_USAGE_ERROR;
    }
    engine.brain.setThreadCount(threads);
    PrintingListener listener(false);
    std::uint64_t total = 0;
    const std::uint32_t start = tickCount();
    int index = 0;
    for (const char* fen : BENCH_POSITIONS) {
        ++index;
        if (!engine.setUpFresh(fen)) {
            std::fprintf(stderr, "bench position %d refused: %s\n", index,
                         engine.setupRefusalReason());
            return 1;
        }
        const SearchOutcome outcome = searchToDepth(engine, depth, listener);
        const NodeCount nodes = engine.brain.worker().totalNodes();
        total += static_cast<std::uint64_t>(nodes);
        std::printf("position %2d: nodes %10" PRId64 "  bestmove %s\n", index, nodes,
                    outcome.found ? coordinateText(outcome.result.move).c_str() : "(none)");
    }
    const std::uint32_t elapsed = ticksSince(start, tickCount());
    std::printf("Nodes searched: %" PRIu64 "\n", total);
    std::printf("Nodes/second: %.0f\n", elapsed == 0 ? 0.0 : total * 1000.0 / elapsed);
    return 0;
}

} // namespace vardel
