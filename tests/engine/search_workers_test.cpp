// Search workers side by side: each owns its board, record, evaluation state
// and working memory and searches with a table of its own, so two of them in
// one process, one after the other or on two threads at once, find exactly
// the node count and move that the engine's own search finds alone.
#include "board/position.h"
#include "engine/engine.h"
#include "platform/thread.h"
#include "search/brain.h"
#include "search/time_control.h"
#include "search/transposition_table.h"
#include "support/search_setup.h"

#include <gtest/gtest.h>
#include <memory>

namespace vardel {
namespace {

using test::engineEval;
using test::searchToDepth;
using test::setUpFreshSearch;
using test::testEngine;

// A middlegame with both kings castled and a rook ending, searched deep
// enough that the table, the pawn table and the histories all matter.
constexpr const char* MIDDLEGAME =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
constexpr const char* ROOK_ENDING = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
constexpr int DEPTH = 7;

struct Outcome {
    bool found = false;
    Move move;
    int nodes = 0;
};

// What the engine's own worker finds for the position, searched alone.
Outcome loneSearch(const char* fen) {
    setUpFreshSearch(fen);
    const test::DepthSearch search = searchToDepth(DEPTH, nullptr);
    return {search.found, search.result.move, testEngine().brain.worker().stats.nodes};
}

// A worker of its own with a fresh table of the engine's size, holding the
// position as the engine's set-up leaves it (board, record and evaluation
// state copied); after this it reads nothing the engine owns.
struct OwnWorker {
    explicit OwnWorker(const char* fen) {
        table.resize(testEngine().transpositionTable.count);
        worker = std::make_unique<SearchWorker>(table);
        setUpFreshSearch(fen);
        worker->setRoot(testEngine().position);
        worker->eval = engineEval();
        worker->activeTimeControl = &clock;
        worker->maxDepth = DEPTH;
    }

    // The steps of the engine's turn between set-up and move.
    Outcome search() {
        clock.startMove(worker->pos, worker->eval, Move{}, 0, 0);
        SearchResult result{};
        const bool found = worker->searchBestMove(result);
        return {found, result.move, worker->stats.nodes};
    }

    TranspositionTable table;
    InfiniteTimeControl clock;
    std::unique_ptr<SearchWorker> worker;
};

void expectSame(const Outcome& got, const Outcome& alone) {
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.nodes, alone.nodes);
    EXPECT_TRUE(got.move.sameMove(alone.move))
        << coordinateText(got.move) << " instead of " << coordinateText(alone.move);
}

TEST(SearchWorkers, TwoWorkersMatchTheLoneSearchInTurnAndAtTheSameTime) {
    const Outcome aloneA = loneSearch(MIDDLEGAME);
    const Outcome aloneB = loneSearch(ROOK_ENDING);
    ASSERT_TRUE(aloneA.found && aloneB.found);
    ASSERT_FALSE(aloneA.move.sameMove(aloneB.move));

    {
        SCOPED_TRACE("one after the other");
        OwnWorker a(MIDDLEGAME);
        OwnWorker b(ROOK_ENDING);
        expectSame(a.search(), aloneA);
        expectSame(b.search(), aloneB);
    }
    {
        SCOPED_TRACE("at the same time on two threads");
        OwnWorker a(MIDDLEGAME);
        OwnWorker b(ROOK_ENDING);
        Outcome gotA;
        Outcome gotB;
        Thread first([&] { gotA = a.search(); });
        Thread second([&] { gotB = b.search(); });
        first.resume();
        second.resume();
        first.join();
        second.join();
        expectSame(gotA, aloneA);
        expectSame(gotB, aloneB);
    }
}

} // namespace
} // namespace vardel
