// Engines side by side: each owns its game, board, lock, table, clocks and
// Brain, so two of them in one process play their own turns at the same
// time, each exactly as the engine searching alone, and leave the other's
// game (and the test engine's) alone.
#include "board/position.h"
#include "engine/engine.h"
#include "engine/engine_tables.h"
#include "search/brain.h"
#include "support/search_setup.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace vardel {
namespace {

using test::searchToDepth;
using test::setUpFreshSearch;
using test::testEngine;

constexpr const char* MIDDLEGAME =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
constexpr const char* ROOK_ENDING = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
constexpr int DEPTH = 6;

struct Outcome {
    std::string move;
    int nodes = 0;
};

// The test engine's search of the position on the test's thread.
Outcome loneSearch(const char* fen) {
    setUpFreshSearch(fen);
    const test::DepthSearch search = searchToDepth(DEPTH, nullptr);
    EXPECT_TRUE(search.found);
    return {coordinateText(search.result.move), testEngine().brain.worker().stats.nodes};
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

    void waitForTurn() {
        while (engine->brain.isThinking())
            std::this_thread::yield();
        engine->brain.stop(); // returns once the move is announced
    }

    Outcome outcome() const {
        const std::string& last = listener.lines.empty() ? "" : listener.lines.back();
        return {last.rfind("bestmove ", 0) == 0 ? last.substr(9) : last,
                engine->brain.worker().stats.nodes};
    }

    test::RecordingListener listener;
    std::unique_ptr<Engine> engine;
};

TEST(Engines, TwoEnginesPlayTheirOwnTurnsAtTheSameTime) {
    initEngineTables();
    const Outcome aloneA = loneSearch(MIDDLEGAME);
    const Outcome aloneB = loneSearch(ROOK_ENDING);
    const HashKey testGameKey = testEngine().position.hashKey;

    OwnEngine a(MIDDLEGAME);
    OwnEngine b(ROOK_ENDING);
    a.engine->brain.think();
    b.engine->brain.think();
    a.waitForTurn();
    b.waitForTurn();

    for (const auto& [own, alone] : {std::pair{&a, aloneA}, std::pair{&b, aloneB}}) {
        const Outcome got = own->outcome();
        EXPECT_EQ(got.move, alone.move);
        EXPECT_EQ(got.nodes, alone.nodes);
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
