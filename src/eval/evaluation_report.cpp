// The evaluation report.
#include "eval/evaluation_report.h"

#include "board/bitboard.h"
#include "board/board_text.h"
#include "board/game.h"
#include "board/position.h"
#include "eval/eval_terms.h"
#include "eval/evaluation.h"
#include "eval/pawn_structure.h"
#include "notation/move_text.h"

#include <algorithm>

namespace vardel {

namespace {

constexpr const char* LINE_END = "\r\n";
constexpr const char* PHASE_NAMES[PHASE_COUNT] = {"OPENING", "MIDDLEGAME", "EARLY_ENDGAME",
                                                  "ENDGAME"};

// Penalty per rook or queen that pins a piece against its king along a rank
// or file.
constexpr int PIN_PENALTY = -20;
// Per piece standing on a square its own side does not attack.
constexpr int UNDEFENDED_WEIGHT = 8;
constexpr int TRADE_LIMIT = 100;

Bitboard fileAttacksOf(const Position& p, Square s) {
    return fileAttacks[s][(p.occupiedRot90 >> (8 * (s & 7))) & 0xFF];
}

Bitboard rankAttacksOf(const Position& p, Square s) {
    return rankAttacks[s][(p.occupied >> (8 * (s >> 3))) & 0xFF];
}

// Rank and file pins against the king of colour by enemy rooks and queens:
// -20 for each line on which such a piece sees one of the pieces that stand
// first in line from the king. Diagonal pins are not looked at.
int pins(const Position& p, int colour) {
    const Square king = p.kingSquare(colour);
    if (king < 0) return 0;
    const Bitboard firstInLine =
        (fileAttacksOf(p, king) | rankAttacksOf(p, king)) & p.occupiedBy[colour];
    const int enemy = colour ^ 1;
    int result = 0;
    for (const int code : {ROOK + enemy, QUEEN + enemy}) {
        for (int slot = 0; slot < 2; ++slot) {
            const Square s = p.PieceList[code][slot];
            if (s < 0) continue;
            if (fileIndexOf(s) == fileIndexOf(king) && (fileAttacksOf(p, s) & firstInLine))
                result += PIN_PENALTY;
            if (rankOf(s) == rankOf(king) && (rankAttacksOf(p, s) & firstInLine))
                result += PIN_PENALTY;
        }
    }
    return result;
}

// 8 per piece of the other side on a square it does not attack, minus 8 per
// such piece of the side to move; kings and pawns count.
int undefendedPieces(Position& p) {
    const int side = p.sideToMove;
    const int other = side ^ 1;
    const int theirs = popCount(p.occupiedBy[other] & ~p.attacksBy(other));
    const int ours = popCount(p.occupiedBy[side] & ~p.attacksBy(side));
    return UNDEFENDED_WEIGHT * theirs - UNDEFENDED_WEIGHT * ours;
}

// The trade-down term as the evaluation adds it.
int tradeDownTerm(const Position& p, const EvalState& state) {
    const int traded = state.tradeReferenceCount - p.pieceTotal();
    if (traded <= 0) return 0;
    return std::clamp(state.tradeFactor[p.sideToMove] * traded, -TRADE_LIMIT, TRADE_LIMIT);
}

void addTermLine(std::string& text, const char* label, int value) {
    constexpr std::size_t LABEL_WIDTH = 17;
    std::string padded(label);
    if (padded.size() < LABEL_WIDTH) padded.append(LABEL_WIDTH - padded.size(), ' ');
    text += padded;
    text += ": ";
    text += std::to_string(value);
    text += LINE_END;
}

} // namespace

std::string evaluationReport(Position& p, EvalState& state) {
    const Game& record = *p.history;
    const int side = p.sideToMove;
    std::string text;

    text += "Z\xFCge: ";
    for (int k = record.size() - 1; k >= 0; --k) {
        text += longText(record.moveAt(k));
        text += ' ';
    }
    text += LINE_END;

    text += "GamePhase: ";
    text += p.gamePhase >= 0 && p.gamePhase < PHASE_COUNT ? PHASE_NAMES[p.gamePhase] : "?";
    text += LINE_END;

    text += "Stellung bisher ";
    text += std::to_string(record.repetitionCount(p));
    text += " mal erreicht";
    text += LINE_END;

    text += boardText(p);
    text += LINE_END;

    text += "Bewertung f\xFCr ";
    text += side == WHITE ? "Weiss" : "Schwarz";
    text += LINE_END;

    // The pawn term first: the piece terms read the pawn table entry it fills.
    addTermLine(text, "Pawns", pawnStructure(p, state.pawnTable));
    addTermLine(text, "Material", materialBalance(p));
    addTermLine(text, "Bishops", bishopTerm(p, state.pawnTable));
    addTermLine(text, "Rooks", rookTerm(p, state.pawnTable));
    addTermLine(text, "PieceKingDistance", pieceKingDistance(p, state.pawnTable));
    addTermLine(text, "KingKingDistance", kingKingDistance(p));
    addTermLine(text, "KingProtection", kingProtection(p, state.pawnTable));
    addTermLine(text, "Piece square", (side == WHITE ? p.pieceSquareSum : -p.pieceSquareSum) >> 1);
    addTermLine(text, "Pins", pins(p, side) - pins(p, side ^ 1));
    addTermLine(text, "Attacks", undefendedPieces(p));
    addTermLine(text, "Material win/loss", tradeDownTerm(p, state));
    addTermLine(text, "GoodEndgameMoves", kingEdgeTerm(p, state.lastScore));

    text += "============================";
    text += LINE_END;
    text += "                   ";
    text += std::to_string(evaluate(p, state, -MATE_SCORE, MATE_SCORE));
    text += LINE_END;
    return text;
}

} // namespace vardel
