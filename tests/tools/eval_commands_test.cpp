// The eval and report commands of the developer program, run as a process:
// the set-up a GUI's "new" and "setboard" would cause, the report's raw
// bytes, and refused positions and moves.
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "eval/evaluation.h"
#include "eval/evaluation_report.h"
#include "notation/move_text.h"
#include "support/engine_process.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

ToolRun runEvalTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VARDEL_TOOLS_BINARY);
    test::EngineProcess process(VARDEL_TOOLS_BINARY, arguments);
    const int code = process.waitForExit(60000);
    return ToolRun{code, process.allOutput(), process.allErrors()};
}

// The same set-up in this process: a new game, then the FEN with the tables
// kept, then the moves as a GUI plays them.
void setUpLikeTheTool(const char* fen, const std::vector<const char*>& moves = {}) {
    test::initTablesOnce();
    testEngine().setStartPosition();
    ASSERT_TRUE(testEngine().setPosition(fen, true));
    for (const char* text : moves) {
        Move move;
        ASSERT_TRUE(parseCoordinateMove(testEngine().position, text, move));
        UndoRecord undo;
        ASSERT_TRUE(testEngine().position.makeMove(move, undo));
        testEngine().game.storeUndo(undo);
    }
}

const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9",
    "8/5k2/8/3K4/8/8/1P6/8 b - - 0 60",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 0 1",
};

TEST(EvalCommands, EvalPrintsTheEvaluationOfTheGuiSetUp) {
    for (const char* fen : FENS) {
        SCOPED_TRACE(fen);
        const ToolRun run = runEvalTool({"eval", fen});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        setUpLikeTheTool(fen);
        EXPECT_EQ(run.out, std::to_string(evaluate(testEngine().position, engineEval(), -MATE_SCORE,
                                                   MATE_SCORE)) +
                               "\n");
    }
    // King and bishop against king: drawn by material.
    EXPECT_EQ(runEvalTool({"eval", "8/8/4k3/8/8/2B5/8/4K3 w - - 0 1"}).out, "0\n");
    // The FEN may come as separate words, or as startpos.
    EXPECT_EQ(runEvalTool({"eval", "startpos"}).out,
              runEvalTool({"eval", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-",
                           "0", "1"})
                  .out);
}

TEST(EvalCommands, ReportWritesTheRawReportAfterTheMoves) {
    const ToolRun run = runEvalTool({"report", "startpos", "moves", "e2e4", "e7e5", "g1f3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    setUpLikeTheTool(FENS[0], {"e2e4", "e7e5", "g1f3"});
    EXPECT_EQ(run.out, evaluationReport(testEngine().position, engineEval()));
    const std::string moves = "Z\xFC"
                              "ge: Pe2-e4 pe7-e5 Ng1-f3 \r\n";
    EXPECT_EQ(run.out.substr(0, moves.size()), moves);

    const ToolRun plain = runEvalTool({"report", FENS[2]});
    EXPECT_EQ(plain.exitCode, 0);
    setUpLikeTheTool(FENS[2]);
    EXPECT_EQ(plain.out, evaluationReport(testEngine().position, engineEval()));
}

TEST(EvalCommands, RefusedPositionsAndMovesEndWithExitCode1) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {{"eval", "8/8/8/8/8/8/8/8 w - - 0 1"}, 1, "illegal position: White must"},
        {{"eval", "garbage"}, 1, "illegal position"},
        {{"report", "4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1"}, 1, "more than two white knights"},
        {{"report", "startpos", "moves", "e2e5"}, 1, "illegal move: e2e5"},
        {{"report", "startpos", "moves", "e2e4", "zz"}, 1, "illegal move: zz"},
        {{"report", "startpos", "moves", "e7e5"}, 1, "illegal move: e7e5"},
        // Promotion to a third queen: the engine would resign instead.
        {{"report", "3k4/P7/8/8/8/8/8/QQ2K3 w - - 0 1", "moves", "a7a8q"}, 1, "illegal move"},
        {{"eval"}, 2, "usage"},
        {{"report"}, 2, "usage"},
        {{"report", "moves", "e2e4"}, 2, "usage"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const ToolRun run = runEvalTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace vardel
