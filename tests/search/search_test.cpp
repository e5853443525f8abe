// The search checked as a whole: the exact reports of depth-limited searches
// (node for node, as an independent reading of the engine's rules computed
// them), mates with their scores, the aspiration windows, the table's use in
// alpha-beta, and the reporting observer and statistics block.
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "search/brain.h"
#include "search/transposition_table.h"
#include "support/log_capture.h"
#include "support/reference_traces.h"
#include "support/search_setup.h"

#include <gtest/gtest.h>
#include <sstream>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

using test::RecordingListener;
using test::searchToDepth;
using test::setUpFreshSearch;

// Breaks the text at each line feed. A final line feed adds no empty entry and an empty text gives
// no lines, so the expected list has as many entries as the trace has lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each trace starts from a fresh engine, since entries or scores left by the trace before would
// change the node counts being compared.
TEST(SearchReports, MatchTheReferenceTracesLineForLine) {
    for (const test::ReferenceTrace& c : test::REFERENCE_TRACES) {
        SCOPED_TRACE(c.fen);
        setUpFreshSearch(c.fen);
        RecordingListener listener;
        const test::DepthSearch search = searchToDepth(c.depth, &listener);
        ASSERT_TRUE(search.found);
        // The best move is handed to the listener here, after the search has returned, so that the
        // recorded lines end with it before they are compared as a whole.
        listener.bestMove(search.result.move, Move{});
        EXPECT_EQ(listener.lines, splitLines(c.lines));
    }
}

// The second run starts on the engine the first one has used. A table entry, last score or other
// search state that outlived the reset would show up as a differing line.
TEST(SearchReports, RepeatAfterAReset) {
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
        setUpFreshSearch(fen);
        RecordingListener listener;
        searchToDepth(5, &listener);
        // The first run only supplies the expectation; the second is held against it.
        if (run == 0)
            first = listener.lines;
        else
            EXPECT_EQ(listener.lines, first);
    }
}

// Checks that a mate scores one point less for each ply it lies from the root, so that a shorter
// mate is preferred.
TEST(Search, FindsMatesWithTheirDistance) {
    struct Case {
        const char* fen;
        const char* move;
        int score;
        int completedDepth;
    };
    // A mate on the first ply scores MATE_SCORE - 1 = 30199. A mate in two falls on the third ply,
    // two plies later, and so scores 30197. The completed depths are those same plies, 1 and 3,
    // although depth 10 is asked for.
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 30199, 1}, // back rank
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "c6b6", 30197, 3},         // mate in two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUpFreshSearch(c.fen);
        const test::DepthSearch search = searchToDepth(10, nullptr);
        ASSERT_TRUE(search.found);
        EXPECT_EQ(coordinateText(search.result.move), c.move);
        EXPECT_EQ(search.result.score, c.score);
        // A mate ends the deepening.
        EXPECT_EQ(testEngine().brain.worker().stats.completedDepth, c.completedDepth);
    }
}

TEST(Search, NoLegalMoveFindsNothing) {
    setUpFreshSearch("7k/8/5KQ1/8/8/8/8/8 b - - 0 1"); // stalemate
    EXPECT_FALSE(searchToDepth(3, nullptr).found);
}

// The rooks hold the g-file, so h7 is the king's one square. The answer must come back with the
// score remembered for the side to move, no reported line and that score left as it was.
TEST(Search, SingleLegalMoveIsAnsweredWithoutSearching) {
    setUpFreshSearch("7k/8/8/8/8/8/6R1/K5R1 b - - 0 1");
    // An unlikely score is planted, so that finding it in the result shows it was taken from here
    // and not computed.
    engineEval().lastScore[BLACK] = -777;
    const std::uint8_t age = testEngine().transpositionTable.age;
    test::LogCapture log;
    RecordingListener listener;
    const test::DepthSearch search = searchToDepth(5, &listener);
    ASSERT_TRUE(search.found);
    EXPECT_EQ(coordinateText(search.result.move), "h8h7");
    EXPECT_EQ(search.result.score, -777);
    EXPECT_FALSE(search.result.searched);
    EXPECT_TRUE(listener.lines.empty());
    EXPECT_EQ(engineEval().lastScore[BLACK], -777);
    // The table's age moves on even though nothing is searched. The cast makes the expected value
    // wrap from 255 to 0 as the 8-bit field does.
    EXPECT_EQ(testEngine().transpositionTable.age, static_cast<std::uint8_t>(age + 1));
    EXPECT_EQ(log.text(), "Brainthread now thinking.\r\n"); // and no statistics block
}

// The first windows are 35, 22 and then 10 points either side of the last
// score; a window that keeps failing low widens twice by 98 and then opens.
TEST(Search, AspirationWindows) {
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
    // Indexed by depth - 1; from the third depth on the half width stays at 10.
    const int halfWidths[] = {35, 22, 10, 10};
    int held = 0;
    for (int depth = 1; depth <= 4; ++depth) {
        SCOPED_TRACE(depth);
        setUpFreshSearch(fen);
        searchToDepth(depth, nullptr);
        // After a miss the bounds no longer lie evenly around the last score, so their distance
        // says nothing about the first width.
        if (testEngine().brain.worker().stats.aspirationMisses != 0) continue; // the window moved
        // The bounds left behind are those of the last iteration: 70 points apart at depth 1, 44
        // at depth 2 and 20 from depth 3 on.
        EXPECT_EQ(testEngine().brain.worker().rootBeta - testEngine().brain.worker().rootAlpha,
                  2 * halfWidths[depth - 1]);
        held += 1;
    }
    // Keeps the test from passing merely because the depths were skipped: at most one of the four
    // may have missed.
    EXPECT_GE(held, 3);

    // The window opens at 1965 to 2035. Each search fails low, so alpha drops to 1867, then 1769,
    // then to -MATE_SCORE, which makes three misses, while beta stays at 2000 + 35.
    setUpFreshSearch(fen);
    engineEval().lastScore[WHITE] = 2000; // far above what the position is worth
    engineEval().lastScore[BLACK] = -2000;
    searchToDepth(1, nullptr);
    EXPECT_EQ(testEngine().brain.worker().stats.aspirationMisses, 3);
    EXPECT_EQ(testEngine().brain.worker().rootAlpha, -MATE_SCORE);
    EXPECT_EQ(testEngine().brain.worker().rootBeta, 2035); // only the failing side moved
}

// A line is passed on when its depth or its score differs from the last report; an exact repeat is
// swallowed. The depth shown is the one in progress, completedDepth + 1, hence "depth 4" after
// three completed depths.
TEST(SearchInfoObserver, ReportsEachLineOncePerDepth) {
    setUpFreshSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    RecordingListener listener;
    testEngine().brain.worker().listener = &listener;
    PrincipalVariation line;
    // Squares count from h1 = 0, so 12 to 28 is d2 to d4.
    line.moves[0] = Move::make(12, 28, WHITE_PAWN, WHITE_PAWN, false);
    line.length = 1;
    line.score = 12;
    testEngine().brain.worker().stats.completedDepth = 2;
    testEngine().brain.worker().infoObserver.onPrincipalVariation(line);
    testEngine().brain.worker().infoObserver.onPrincipalVariation(line);
    EXPECT_EQ(listener.lines.size(), 1u);
    testEngine().brain.worker().stats.completedDepth = 3;
    testEngine().brain.worker().infoObserver.onPrincipalVariation(line);
    ASSERT_EQ(listener.lines.size(), 2u);
    EXPECT_NE(listener.lines[1].find("depth 4 "), std::string::npos);
    line.score = 13;
    testEngine().brain.worker().infoObserver.onPrincipalVariation(line);
    EXPECT_EQ(listener.lines.size(), 3u);
    // The worker belongs to the shared engine and would otherwise keep a pointer to a listener
    // that ends with this test.
    testEngine().brain.worker().listener = nullptr;
}

// The counters are filled in by hand, without a search, and chosen so that each derived figure
// comes out round.
TEST(SearchStatistics, BlockIsWrittenByteForByte) {
    setUpFreshSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // With no moves in the line, the block still writes its heading for the best line, followed by
    // nothing.
    testEngine().brain.worker().frames[0].pv.length = 0;
    testEngine().brain.worker().frames[0].pv.score = 25;
    // The branching factor is the root of the node count by this depth: the cube root of 1000 is
    // 10.
    testEngine().brain.worker().stats.completedDepth = 3;
    testEngine().brain.worker().stats.nodes = 1000;
    testEngine().brain.worker().stats.evaluations = 700;
    testEngine().brain.worker().stats.maxQuiescencePly = 9;
    testEngine().brain.worker().stats.razorings = 4;
    testEngine().brain.worker().stats.extensions = 30;
    // 6 of 8 fail-highs came on the first move, which gives the 75% of the last line.
    testEngine().brain.worker().stats.failHighs = 8;
    testEngine().brain.worker().stats.failHighsFirst = 6;
    testEngine().brain.worker().stats.aspirationHits = 2;
    testEngine().brain.worker().stats.aspirationMisses = 1;
    testEngine().brain.worker().stats.plyTimeFactor = 3.8;
    // 1 hit in 4 probes gives 25%. Of 4 + 4 = 8 attempted writes, 4 succeeded, giving 50%, and 1
    // conflict among them gives 12.5%.
    testEngine().brain.worker().stats.table = {
        .hits = 1, .misses = 3, .conflicts = 1, .rejectedWrites = 4, .writes = 4};
    // A clock that has not moved: no time, and 0 nodes per second.
    static std::uint32_t frozen = 5000;
    // The lambda captures nothing and can read frozen only because it is static. It is set before
    // startMove, so that the start time comes from the same frozen clock and the elapsed time is
    // exactly 0.
    testEngine().moveTimeControl.tickSource = [] { return frozen; };
    testEngine().moveTimeControl.startMove(testEngine().position, engineEval(), Move{}, 0, 0);
    testEngine().brain.worker().activeTimeControl = &testEngine().moveTimeControl;
    test::LogCapture log;
    testEngine().brain.worker().logStatistics();
    // The engine is shared with other tests, which need the real clock back.
    testEngine().moveTimeControl.tickSource = tickCount;
    // The umlauts are single Latin-1 bytes, E4 and F6, and not UTF-8 pairs; lines end in a
    // carriage return and a line feed.
    EXPECT_EQ(log.text(), "\r\nBewertung: 25\r\n"
                          "Vollst\xE4ndige Tiefe: 3\r\n"
                          "Besuchte Knoten: 1000\r\n"
                          "Bewertete Stellungen: 700\r\n"
                          "Max. erreichte Tiefe Quiescence: 9\r\n"
                          "Razoring: 4\r\n"
                          "Extensions: 30\r\n"
                          "Effektiver Branching-Faktor: 10.000000\r\n"
                          "PLY-Time-Faktor gesch\xE4tzt: 3.800000\r\n"
                          "Ben\xF6tigte Zeit : 0.000000 sek.\r\n"
                          "Stellungen pro sek: 0.000000\r\n"
                          "Beste Zugfolge: \r\n"
                          "Trefferrate Transpositiontable: 25.000000%\r\n"
                          "Konflikterate Transpositiontable: 12.500000%\r\n"
                          "Erfolgreiche Schreibvorg\xE4nge Transpositiontable: 50.000000%\r\n"
                          "Treffer in AspirationSearch: 2\r\n"
                          "Daneben AspirationSearch: 1\r\n"
                          "Fail High after 1 ratio: 75.000000%\r\n");
}

} // namespace
} // namespace vardel
