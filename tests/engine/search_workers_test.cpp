// Search workers side by side: each owns its board, record, evaluation state
// and working memory and searches with a table of its own, so two of them in
// one process, one after the other or on two threads at once, find exactly
// the node count and move that the engine's own search finds alone. So do
// two whole engines, each playing a turn on its own Brain's thread.
#include "board/position.h"
#include "engine/engine.h"
#include "platform/thread.h"
#include "search/brain.h"
#include "search/time_control.h"
#include "search/transposition_table.h"
#include "support/search_setup.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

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
    NodeCount nodes = 0;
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

// An engine of its own, in a new game at the position, whose Brain plays
// one turn to the depth on its own thread.
struct OwnEngine {
    explicit OwnEngine(const char* fen) : engine(std::make_unique<Engine>()) {
        EXPECT_TRUE(engine->setUpFresh(fen));
        engine->brain.listener.store(&listener);
        engine->brain.activeTimeControl.store(&engine->infiniteTimeControl);
        engine->brain.maxDepth.store(DEPTH);
        engine->brain.start();
    }

    // The turn's move as the listener heard it, and the worker's count.
    Outcome playTurn() {
        while (engine->brain.isThinking())
            std::this_thread::yield();
        engine->brain.stop(); // returns once the move is announced
        Outcome outcome;
        const std::string& last = listener.lines.empty() ? "" : listener.lines.back();
        for (const MoveEntry* entry = legal.entries; entry != legal.entries + legal.count; ++entry)
            if ("bestmove " + coordinateText(entry->move) == last) outcome.move = entry->move;
        outcome.found = !outcome.move.isNone();
        outcome.nodes = engine->brain.worker().stats.nodes;
        return outcome;
    }

    test::RecordingListener listener;
    std::unique_ptr<Engine> engine;
    MoveList legal; // of the position, to read the announced move back
};

TEST(SearchWorkers, TwoEnginesPlayTheirOwnTurnsAtTheSameTime) {
    const Outcome aloneA = loneSearch(MIDDLEGAME);
    const Outcome aloneB = loneSearch(ROOK_ENDING);
    const HashKey testGameKey = testEngine().position.hashKey;

    OwnEngine a(MIDDLEGAME);
    OwnEngine b(ROOK_ENDING);
    a.legal.generateLegal(a.engine->position);
    b.legal.generateLegal(b.engine->position);
    a.engine->brain.think();
    b.engine->brain.think();
    expectSame(a.playTurn(), aloneA);
    expectSame(b.playTurn(), aloneB);
    for (const OwnEngine* own : {&a, &b}) {
        // The move is played on this engine's game and on no other.
        EXPECT_EQ(own->engine->game.size(), 1);
        EXPECT_EQ(own->engine->position.sideToMove, BLACK);
        EXPECT_TRUE(own->engine->position.isConsistent());
    }
    EXPECT_EQ(testEngine().game.size(), 0);
    EXPECT_EQ(testEngine().position.hashKey, testGameKey);
}

} // namespace
} // namespace vardel
