// The developer program, run as a process: its fixed output formats, its
// answers to bad arguments, and FEN texts that are not positions.
#include "board/position.h"
#include "engine/engine.h"
#include "support/engine_process.h"
#include "support/test_setup.h"

#include <cinttypes>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vardel {
namespace {

using test::testEngine;

using Result = test::ProgramResult;

Result runTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> commandLine{VARDEL_TOOLS_BINARY};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    return test::runProgram(VARDEL_TOOLS_BINARY, commandLine);
}

// The node total of "bench" at its default depth: the engine's signature. A
// change that alters the search or the evaluation updates it and says why.
constexpr const char* BENCH_SIGNATURE = "Nodes searched: 5126849\n";

TEST(Tools, BenchGivesTheSignature) {
    const Result result = runTool({"bench"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(BENCH_SIGNATURE), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("position 18: "), std::string::npos);
    EXPECT_NE(result.out.find("Nodes/second: "), std::string::npos);
    EXPECT_EQ(runTool({"bench", "0"}).exitCode, 2);
    EXPECT_EQ(runTool({"bench", "x"}).exitCode, 2);
    for (const char* threads : {"0", "65", "2x"})
        EXPECT_EQ(runTool({"bench", "3", threads}).exitCode, 2) << threads;
    EXPECT_EQ(runTool({"bench", "3", "2", "1"}).exitCode, 2);
}

// With threads the totals vary: every position still gets a move.
TEST(Tools, BenchRunsWithSeveralThreads) {
    const Result result = runTool({"bench", "5", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("position 18: "), std::string::npos);
    EXPECT_EQ(result.out.find("(none)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Nodes searched: "), std::string::npos);
}

TEST(Tools, SearchPrintsTheEngineReports) {
    const Result result = runTool({"search", "3", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("score cp 30199 pv d1d8\nbestmove d1d8\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(runTool({"search", "3", "8/8/8/8/8/8/8/8 w - - 0 1"}).exitCode, 2);
}

constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST(Tools, PerftPrintsTheLeafCountAloneAndTimingOnStandardError) {
    struct Case {
        std::vector<std::string> arguments;
        const char* out;
    };
    const Case cases[] = {
        {{"perft", "3", "startpos"}, "8902\n"},
        {{"perft", "0", "startpos"}, "1\n"},
        {{"perft", "2", KIWIPETE}, "2039\n"},
        // The FEN may come as separate words.
        {{"perft", "2", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w", "KQkq", "-",
          "0", "1"},
         "2039\n"},
        {{"perft", "2", "6bk/8/8/3pP3/8/8/K7/8", "w", "-", "d6", "0", "2"}, "36\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[2]);
        const Result result = runTool(c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find("nodes per second"), std::string::npos) << result.err;
    }
}

// The deeper published counts, where no promotion arises within the depth,
// through the release path of the tool (every leaf made and unmade).
TEST(Tools, PerftMatchesThePublishedDeepCounts) {
    struct Case {
        const char* fen;
        const char* depth;
        const char* out;
    };
    const Case cases[] = {
        {"startpos", "5", "4865609\n"},
        {KIWIPETE, "3", "97862\n"},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "5", "674624\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const Result result = runTool({"perft", c.depth, c.fen});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.out);
    }
}

TEST(Tools, DivideListsTheLegalRootMovesInOrder) {
    // The root order: captures, then the quiet moves in the opening's order
    // (pawn double steps before knight moves, single steps last).
    const Result result = runTool({"divide", "2", "startpos"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.substr(0, 22), "h2h4 20\ng2g4 20\nf2f4 2");
    EXPECT_NE(result.out.find("\na2a3 20\ntotal 400\n"), std::string::npos) << result.out;

    // Chess960, told from the castling field: castling is the king taking its rook.
    const Result chess960 = runTool({"divide", "1", "4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1"});
    EXPECT_NE(chess960.out.find("\nb1a1 1\nb1f1 1\n"), std::string::npos) << chess960.out;
    EXPECT_EQ(runTool({"perft", "4", "1r2k1r1/8/8/8/8/8/8/RK3R2 w AFgb - 0 1"}).out, "32361\n");

    // Promotions carry their letter; only legal moves are listed.
    const Result promotions = runTool({"divide", "1", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1"});
    EXPECT_EQ(promotions.out,
              "e7e8q 1\ne7e8n 1\ne1f1 1\ne1d1 1\ne1f2 1\ne1e2 1\ne1d2 1\ntotal 7\n");
}

TEST(Tools, KeysPrintsBothKeysInHex) {
    for (const char* fen : {KIWIPETE, "4k3/8/8/8/8/8/8/4K3 b - - 0 1", START_FEN}) {
        SCOPED_TRACE(fen);
        test::loadFen(fen);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%016" PRIx64 " %016" PRIx64 "\n",
                      testEngine().position.hashKey, testEngine().position.pawnHashKey);
        EXPECT_EQ(runTool({"keys", fen}).out, expected);
    }
    // The side key alone tells the two sides to move apart.
    const std::string white = runTool({"keys", "4k3/8/8/8/8/8/8/4K3", "w", "-", "-", "0", "1"}).out;
    const std::string black = runTool({"keys", "4k3/8/8/8/8/8/8/4K3", "b", "-", "-", "0", "1"}).out;
    ASSERT_EQ(white.size(), 34u);
    ASSERT_EQ(black.size(), 34u);
    EXPECT_EQ(std::stoull(white.substr(0, 16), nullptr, 16) ^
                  std::stoull(black.substr(0, 16), nullptr, 16),
              0x37850456BC749D93ull);
    EXPECT_EQ(white.substr(16), black.substr(16));
}

TEST(Tools, GenallPrintsThePseudoLegalListInOrder) {
    EXPECT_EQ(runTool({"genall", "startpos"}).out,
              "g1h3\ng1f3\nb1c3\nb1a3\nh2h4\ng2g4\nf2f4\ne2e4\nd2d4\nc2c4\nb2b4\na2a4\n"
              "h2h3\ng2g3\nf2f3\ne2e3\nd2d3\nc2c3\nb2b3\na2a3\n");
    // Pseudo-legal: the pinned knight's moves are listed too.
    const Result pinned = runTool({"genall", "4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1"});
    EXPECT_NE(pinned.out.find("e2d4\n"), std::string::npos) << pinned.out;
}

TEST(Tools, BadArgumentsGiveUsageAndExitCode2) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"perft"},
        {"perft", "3"},
        {"perft", "x", "startpos"},
        {"perft", "-1", "startpos"},
        {"perft", "3x", "startpos"},
        {"perft", "", "startpos"},
        {"perft", "99", "startpos"},
        {"perft", "99999999999999999999", "startpos"},
        {"divide", "-2", "startpos"},
        {"divide"},
        {"keys"},
        {"genall"},
    };
    for (const auto& arguments : cases) {
        std::string joined;
        for (const auto& a : arguments)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const Result result = runTool(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage"), std::string::npos) << result.err;
    }
}

// Texts that are no playable position end with an answer, never a crash.
TEST(Tools, FenTextsThatAreNoPositionDoNotCrash) {
    const char* texts[] = {
        "garbage",
        "8/8/8/8/8/8/8/8 w KQkq - 0 1",
        "K7/8/8/8/8/8/8/7k w KQkq e3 0 1",
        "k7/8/8/8/8/8/8/KQQQQQQQ w - - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq h1 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - d6 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x",
        "pppppppp/pppppppp/pppppppp/pppppppp/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w - - 0 1",
        "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQkQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQKQQQ w - - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999999999999 1",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        for (const char* command : {"perft", "divide"}) {
            const Result result = runTool({command, "2", text});
            EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 2) << result.exitCode;
            if (result.exitCode == 2) {
                EXPECT_FALSE(result.err.empty());
            }
        }
        for (const char* command : {"keys", "genall"}) {
            const Result result = runTool({command, text});
            EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 2) << result.exitCode;
        }
    }
}

} // namespace
} // namespace vardel
