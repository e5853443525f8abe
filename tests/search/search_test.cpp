// The search checked as a whole: the exact reports of depth-limited searches
// (node for node, as an independent reading of the engine's rules computed
// them), mates with their scores, the aspiration windows, the table's use in
// alpha-beta, and the reporting observer and statistics block.
#include "board/position.h"
#include "engine/game.h"
#include "search/brain.h"
#include "search/transposition_table.h"
#include "support/log_capture.h"
#include "support/search_setup.h"

#include <gtest/gtest.h>
#include <sstream>

namespace vardel {
namespace {

using test::RecordingListener;
using test::searchToDepth;
using test::setUpFreshSearch;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every line a fresh engine sends after "position fen F" and "go depth N",
// time and nodes per second masked.
const char* const ITALIAN_D5 = R"(info time T depth 1 seldepth 2 nodes 246 nps X score cp 20 pv b1c3
info time T depth 2 seldepth 4 nodes 797 nps X score cp -4 pv b1c3 d7d6
info time T depth 3 seldepth 4 nodes 1243 nps X score cp 6 pv b1c3 d7d6
info time T depth 4 seldepth 6 nodes 4855 nps X score cp -2 pv e1g1 f8d6 b1c3 e8g8
info currmove e1g1 currmovenumber 1
info time T depth 5 seldepth 9 nodes 8901 nps X score cp 1 pv e1g1 f6e4 b1c3 e4c3 d2c3
info currmove d2d4 currmovenumber 2
info currmove e1f1 currmovenumber 3
info currmove b1a3 currmovenumber 4
info currmove c4b5 currmovenumber 5
info currmove h1f1 currmovenumber 6
info currmove h1g1 currmovenumber 7
info currmove c2c3 currmovenumber 8
info currmove g2g3 currmovenumber 9
info currmove b2b3 currmovenumber 10
info currmove h2h3 currmovenumber 11
info currmove c4e2 currmovenumber 12
info currmove a2a3 currmovenumber 13
info currmove h2h4 currmovenumber 14
info currmove a2a4 currmovenumber 15
info currmove c4b3 currmovenumber 16
info currmove b2b4 currmovenumber 17
info currmove g2g4 currmovenumber 18
info currmove c4d5 currmovenumber 19
info currmove f3h4 currmovenumber 20
info currmove c4f1 currmovenumber 21
info currmove f3g1 currmovenumber 22
info currmove e1e2 currmovenumber 23
info currmove f3d4 currmovenumber 24
info currmove c4a6 currmovenumber 25
info currmove c4e6 currmovenumber 26
info currmove c4f7 currmovenumber 27
info currmove f3e5 currmovenumber 28
info currmove c4d3 currmovenumber 29
info currmove f3g5 currmovenumber 30
info currmove e1g1 currmovenumber 1
info currmove d2d4 currmovenumber 2
info currmove e1f1 currmovenumber 3
info currmove b1a3 currmovenumber 4
info currmove c4b5 currmovenumber 5
info currmove h1f1 currmovenumber 6
info currmove h1g1 currmovenumber 7
info currmove c2c3 currmovenumber 8
info currmove g2g3 currmovenumber 9
info currmove b2b3 currmovenumber 10
info currmove h2h3 currmovenumber 11
info currmove c4e2 currmovenumber 12
info currmove a2a3 currmovenumber 13
info currmove h2h4 currmovenumber 14
info currmove a2a4 currmovenumber 15
info currmove c4b3 currmovenumber 16
info currmove b2b4 currmovenumber 17
info currmove g2g4 currmovenumber 18
info currmove c4d5 currmovenumber 19
info currmove f3h4 currmovenumber 20
info currmove c4f1 currmovenumber 21
info currmove f3g1 currmovenumber 22
info currmove e1e2 currmovenumber 23
info currmove f3d4 currmovenumber 24
info currmove c4a6 currmovenumber 25
info currmove c4e6 currmovenumber 26
info currmove c4f7 currmovenumber 27
info currmove f3e5 currmovenumber 28
info currmove c4d3 currmovenumber 29
info currmove f3g5 currmovenumber 30
info time T depth 5 seldepth 9 nodes 25191 nps X score cp 30 pv f3g5 d7d5 e4d5 f6d5 e1g1 d8g5 c4d5
info currmove b1c3 currmovenumber 31
info currmove d2d3 currmovenumber 32
info currmove d1e2 currmovenumber 33
bestmove f3g5)";
const char* const KIWIPETE_D4 =
    R"(info time T depth 1 seldepth 1 nodes 7024 nps X score cp 152 pv e2a6 b4c3
info time T depth 2 seldepth 2 nodes 7202 nps X score cp 152 pv e2a6 b4c3
info time T depth 3 seldepth 4 nodes 12951 nps X score cp 109 pv e2a6 b4c3 d2c3 h3g2 f3g2 e6d5
info time T depth 4 seldepth 5 nodes 16020 nps X score cp 109 pv e2a6 b4c3 d2c3 h3g2 f3g2 e6d5
bestmove e2a6)";
const char* const ENDGAME_D6 =
    R"(info time T depth 1 seldepth 2 nodes 39 nps X score cp 77 pv b4f4 h4g5
info time T depth 2 seldepth 4 nodes 95 nps X score cp 87 pv b4f4 h4g3 f4f7
info time T depth 3 seldepth 6 nodes 783 nps X score cp 48 pv b4f4 h4g3 f4f7 c7c5
info time T depth 4 seldepth 7 nodes 1569 nps X score cp 49 pv b4f4 h4g3 f4f7 c7c5 f7d7
info currmove b4f4 currmovenumber 1
info currmove e2e4 currmovenumber 2
info currmove e2e3 currmovenumber 3
info currmove b4b2 currmovenumber 4
info currmove b4b1 currmovenumber 5
info currmove a5a4 currmovenumber 6
info currmove b4b3 currmovenumber 7
info currmove a5a6 currmovenumber 8
info currmove b4e4 currmovenumber 9
info currmove b4d4 currmovenumber 10
info currmove b4c4 currmovenumber 11
info currmove b4a4 currmovenumber 12
info currmove g2g3 currmovenumber 13
info currmove g2g4 currmovenumber 14
info currmove b4f4 currmovenumber 1
info time T depth 5 seldepth 9 nodes 12989 nps X score cp -28 pv b4f4 h4g3 f4f6 g3g2 f6g6 g2f2 e2e4
info currmove e2e4 currmovenumber 2
info currmove e2e3 currmovenumber 3
info currmove b4b2 currmovenumber 4
info currmove b4b1 currmovenumber 5
info currmove a5a4 currmovenumber 6
info currmove b4b3 currmovenumber 7
info currmove a5a6 currmovenumber 8
info currmove b4e4 currmovenumber 9
info currmove b4d4 currmovenumber 10
info currmove b4c4 currmovenumber 11
info currmove b4a4 currmovenumber 12
info currmove g2g3 currmovenumber 13
info currmove g2g4 currmovenumber 14
info currmove b4f4 currmovenumber 1
info time T depth 6 seldepth 10 nodes 24853 nps X score cp -24 pv b4f4 h4g3 e2e3 c7c6 a5b6 c6b5 b6c6
info currmove e2e4 currmovenumber 2
info currmove e2e3 currmovenumber 3
info currmove b4b2 currmovenumber 4
info currmove b4b1 currmovenumber 5
info currmove a5a4 currmovenumber 6
info currmove b4b3 currmovenumber 7
info currmove a5a6 currmovenumber 8
info currmove b4e4 currmovenumber 9
info currmove b4d4 currmovenumber 10
info currmove b4c4 currmovenumber 11
info currmove b4f4 currmovenumber 1
info currmove e2e4 currmovenumber 2
info currmove e2e3 currmovenumber 3
info currmove b4b2 currmovenumber 4
info currmove b4b1 currmovenumber 5
info currmove a5a4 currmovenumber 6
info currmove b4b3 currmovenumber 7
info currmove a5a6 currmovenumber 8
info currmove b4e4 currmovenumber 9
info currmove b4d4 currmovenumber 10
info currmove b4c4 currmovenumber 11
info time T depth 6 seldepth 11 nodes 39368 nps X score cp -18 pv b4c4 h5c5 c4f4 h4g3 f4f7 g3g2 e2e4
info currmove b4a4 currmovenumber 12
info currmove g2g3 currmovenumber 13
info currmove g2g4 currmovenumber 14
bestmove b4c4)";

TEST(SearchReports, MatchTheReferenceTracesLineForLine) {
    struct Case {
        const char* fen;
        int depth;
        const char* expected;
    };
    const Case cases[] = {
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 5, ITALIAN_D5},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, KIWIPETE_D4},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, ENDGAME_D6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUpFreshSearch(c.fen);
        RecordingListener listener;
        const test::DepthSearch search = searchToDepth(c.depth, &listener);
        ASSERT_TRUE(search.found);
        listener.bestMove(search.result.move, Move{});
        EXPECT_EQ(listener.lines, splitLines(c.expected));
    }
}

TEST(SearchReports, RepeatAfterAReset) {
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
        setUpFreshSearch(fen);
        RecordingListener listener;
        searchToDepth(5, &listener);
        if (run == 0)
            first = listener.lines;
        else
            EXPECT_EQ(listener.lines, first);
    }
}

TEST(Search, FindsMatesWithTheirDistance) {
    struct Case {
        const char* fen;
        const char* move;
        int score;
        int completedDepth;
    };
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
        EXPECT_EQ(brain.stats.completedDepth, c.completedDepth);
    }
}

TEST(Search, NoLegalMoveFindsNothing) {
    setUpFreshSearch("7k/8/5KQ1/8/8/8/8/8 b - - 0 1"); // stalemate
    EXPECT_FALSE(searchToDepth(3, nullptr).found);
}

TEST(Search, SingleLegalMoveIsAnsweredWithoutSearching) {
    setUpFreshSearch("7k/8/8/8/8/8/6R1/K5R1 b - - 0 1");
    lastScore[BLACK] = -777;
    const std::uint8_t age = transpositionTable.age;
    test::LogCapture log;
    RecordingListener listener;
    const test::DepthSearch search = searchToDepth(5, &listener);
    ASSERT_TRUE(search.found);
    EXPECT_EQ(coordinateText(search.result.move), "h8h7");
    EXPECT_EQ(search.result.score, -777);
    EXPECT_FALSE(search.result.searched);
    EXPECT_TRUE(listener.lines.empty());
    EXPECT_EQ(lastScore[BLACK], -777);
    EXPECT_EQ(transpositionTable.age, static_cast<std::uint8_t>(age + 1));
    EXPECT_EQ(log.text(), "Brainthread now thinking.\r\n"); // and no statistics block
}

// The first windows are 35, 22 and then 10 points either side of the last
// score; a window that keeps failing low widens twice by 98 and then opens.
TEST(Search, AspirationWindows) {
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
    const int halfWidths[] = {35, 22, 10, 10};
    int held = 0;
    for (int depth = 1; depth <= 4; ++depth) {
        SCOPED_TRACE(depth);
        setUpFreshSearch(fen);
        searchToDepth(depth, nullptr);
        if (brain.stats.aspirationMisses != 0) continue; // the window moved
        EXPECT_EQ(brain.rootBeta - brain.rootAlpha, 2 * halfWidths[depth - 1]);
        held += 1;
    }
    EXPECT_GE(held, 3);

    setUpFreshSearch(fen);
    lastScore[WHITE] = 2000; // far above what the position is worth
    lastScore[BLACK] = -2000;
    searchToDepth(1, nullptr);
    EXPECT_EQ(brain.stats.aspirationMisses, 3);
    EXPECT_EQ(brain.rootAlpha, -MATE_SCORE);
    EXPECT_EQ(brain.rootBeta, 2035); // only the failing side moved
}

TEST(SearchInfoObserver, ReportsEachLineOncePerDepth) {
    setUpFreshSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    RecordingListener listener;
    brain.listener.store(&listener);
    PrincipalVariation line;
    line.moves[0] = Move::make(12, 28, WHITE_PAWN, WHITE_PAWN, false);
    line.length = 1;
    line.score = 12;
    brain.stats.completedDepth = 2;
    brain.infoObserver.onPrincipalVariation(line);
    brain.infoObserver.onPrincipalVariation(line);
    EXPECT_EQ(listener.lines.size(), 1u);
    brain.stats.completedDepth = 3;
    brain.infoObserver.onPrincipalVariation(line);
    ASSERT_EQ(listener.lines.size(), 2u);
    EXPECT_NE(listener.lines[1].find("depth 4 "), std::string::npos);
    line.score = 13;
    brain.infoObserver.onPrincipalVariation(line);
    EXPECT_EQ(listener.lines.size(), 3u);
    brain.listener.store(nullptr);
}

TEST(SearchStatistics, BlockIsWrittenByteForByte) {
    setUpFreshSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    brain.frames[0].pv.length = 0;
    brain.frames[0].pv.score = 25;
    brain.stats.completedDepth = 3;
    brain.stats.nodes = 1000;
    brain.stats.evaluations = 700;
    brain.stats.maxQuiescencePly = 9;
    brain.stats.razorings = 4;
    brain.stats.extensions = 30;
    brain.stats.failHighs = 8;
    brain.stats.failHighsFirst = 6;
    brain.stats.aspirationHits = 2;
    brain.stats.aspirationMisses = 1;
    brain.stats.plyTimeFactor = 3.8;
    transpositionTable.resetStatistics();
    transpositionTable.hits = 1;
    transpositionTable.misses = 3;
    transpositionTable.conflicts = 1;
    transpositionTable.writes = 4;
    transpositionTable.rejectedWrites = 4;
    // A clock that has not moved: no time, and 0 nodes per second.
    static std::uint32_t frozen = 5000;
    moveTimeControl.tickSource = [] { return frozen; };
    moveTimeControl.startMove(Move{}, 0, 0);
    brain.activeTimeControl.store(&moveTimeControl);
    test::LogCapture log;
    brain.logStatistics();
    moveTimeControl.tickSource = tickCount;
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
