// The evaluation report: exact bytes of its fixed lines, the pins and
// undefended-piece measures, and a last line that is the evaluation itself.
#include "board/board_text.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "eval/evaluation.h"
#include "eval/evaluation_report.h"
#include "notation/move_text.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// The value of the term line with the given label (label padded to 17).
int termValue(const std::string& report, const std::string& label) {
    std::string padded = label;
    padded.resize(17, ' ');
    const std::string key = "\r\n" + padded + ": ";
    const std::size_t at = report.find(key);
    EXPECT_NE(at, std::string::npos) << label;
    return at == std::string::npos ? 0 : std::stoi(report.substr(at + key.size()));
}

void setUp(const char* fen) {
    test::initTablesOnce();
    testEngine().setStartPosition();
    ASSERT_TRUE(testEngine().setPosition(fen, true)) << fen;
}

void play(const char* text) {
    Position& position = testEngine().position;
    Move move;
    ASSERT_TRUE(parseCoordinateMove(position, text, move));
    ASSERT_TRUE(position.isLegalMove(move));
    UndoRecord undo;
    ASSERT_TRUE(position.makeMove(move, undo));
    testEngine().game.storeUndo(undo);
}

TEST(EvaluationReport, StartPositionLinesByteForByte) {
    Position& position = testEngine().position;
    setUp(START_FEN);
    const std::string report = evaluationReport(position, engineEval());
    const std::string head = "Z\xFC"
                             "ge: \r\n"
                             "GamePhase: OPENING\r\n"
                             "Stellung bisher 1 mal erreicht\r\n" +
                             boardText(position) + "\r\n" +
                             "Bewertung f\xFC"
                             "r Weiss\r\n";
    ASSERT_EQ(report.substr(0, head.size()), head);

    const std::vector<std::string> lines = splitLines(report.substr(head.size()));
    const char* const labels[] = {
        "Pawns            : ", "Material         : ", "Bishops          : ", "Rooks            : ",
        "PieceKingDistance: ", "KingKingDistance : ", "KingProtection   : ", "Piece square     : ",
        "Pins             : ", "Attacks          : ", "Material win/loss: ", "GoodEndgameMoves : "};
    ASSERT_EQ(lines.size(), 14u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(lines[i].substr(0, 19), labels[i]) << i;
    EXPECT_EQ(lines[12], std::string(28, '='));
    EXPECT_EQ(lines[13], std::string(19, ' ') +
                             std::to_string(evaluate(position, engineEval(), -30200, 30200)));

    for (const char* label : {"Pawns", "Material", "Piece square", "Pins", "Material win/loss"})
        EXPECT_EQ(termValue(report, label), 0) << label;
}

TEST(EvaluationReport, MovesLineAndSideAfterOneMove) {
    setUp(START_FEN);
    play("e2e4");
    const std::string oneMove = "Z\xFC"
                                "ge: Pe2-e4 \r\n";
    std::string report = evaluationReport(testEngine().position, engineEval());
    EXPECT_EQ(report.substr(0, oneMove.size()), oneMove);
    EXPECT_NE(report.find("\r\nBewertung f\xFC"
                          "r Schwarz\r\n"),
              std::string::npos);

    play("e7e5");
    play("g1f3");
    const std::string threeMoves = "Z\xFC"
                                   "ge: Pe2-e4 pe7-e5 Ng1-f3 \r\n";
    report = evaluationReport(testEngine().position, engineEval());
    EXPECT_EQ(report.substr(0, threeMoves.size()), threeMoves);
}

// The set-up position has no entry of its own in the game, so its second
// return is its second counted occurrence.
TEST(EvaluationReport, RepetitionLineCountsEarlierVisits) {
    setUp(START_FEN);
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"})
        play(move);
    EXPECT_NE(evaluationReport(testEngine().position, engineEval())
                  .find("\r\nStellung bisher 2 mal erreicht\r\n"),
              std::string::npos);
}

TEST(EvaluationReport, PinsAndUndefendedPieces) {
    struct Case {
        const char* fen;
        int pins;
        int attacks;
    };
    const Case cases[] = {
        // Rook e1 pins the knight e7 to the king e8.
        {"4k3/4n3/8/8/8/8/8/K3R3 w - - 0 1", 20, 0},
        {"4k3/4n3/8/8/8/8/8/K3R3 b - - 0 1", -20, 0},
        // Two pieces between: no pin; the pawn e6 stands undefended.
        {"4k3/4n3/4p3/8/8/8/8/K3R3 w - - 0 1", 0, 8},
        // A queen pins along the rank.
        {"Q2nk3/8/8/8/8/8/8/K7 w - - 0 1", 20, 0},
        // Rook a8 along the rank, queen e2 along the file (rook e1 behind
        // the queen sees nothing of Black's); rooks a8 and h8 undefended.
        {"R2nk2r/4b3/8/8/8/8/4Q3/K3R3 w - - 0 1", 40, 0},
        // Diagonal pins are not seen.
        {"4k3/3n4/2B5/8/8/8/8/K7 w - - 0 1", 0, -8},
        // Undefended pawn a7 and king against an undefended rook.
        {"4k3/p3n3/8/8/8/8/8/K3R3 w - - 0 1", 20, 8},
        {"4k3/p3n3/8/8/8/8/8/K3R3 b - - 0 1", -20, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUp(c.fen);
        const std::string report = evaluationReport(testEngine().position, engineEval());
        EXPECT_EQ(termValue(report, "Pins"), c.pins);
        EXPECT_EQ(termValue(report, "Attacks"), c.attacks);
    }
}

// The last line is evaluate: the cached value when there is one (here a
// lazy exit under a narrow window), otherwise the full evaluation.
TEST(EvaluationReport, LastLineIsTheEvaluation) {
    Position& position = testEngine().position;
    const char* const fens[] = {
        START_FEN,
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9",
        "8/5k2/8/3K4/8/8/1P6/8 b - - 0 60",
        "4k3/8/8/8/8/8/8/3QK3 w - - 0 1",
        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 0 30",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        setUp(fen);
        std::string report = evaluationReport(position, engineEval());
        std::string last = report.substr(report.rfind("\r\n", report.size() - 3) + 2);
        EXPECT_EQ(last, std::string(19, ' ') +
                            std::to_string(evaluateFull(position, engineEval(), -30200, 30200)) +
                            "\r\n");

        position.cachedEvalValid = 0;
        const int lazy = evaluate(position, engineEval(), -1, 0);
        report = evaluationReport(position, engineEval());
        last = report.substr(report.rfind("\r\n", report.size() - 3) + 2);
        EXPECT_EQ(last, std::string(19, ' ') + std::to_string(lazy) + "\r\n");
    }
}

} // namespace
} // namespace vardel
