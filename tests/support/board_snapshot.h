// Test helpers for playing moves by their coordinates and for comparing the
// test engine's board before and after make and unmake.
#pragma once

#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "support/test_setup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace vardel::test {

inline Square squareFromText(std::string_view text) {
    return (text[1] - '1') * 8 + ('h' - text[0]);
}

// The legal move with these coordinates ("e2e4", "e7e8n"), or the word 0.
inline Move findLegalMove(std::string_view text) {
    MoveList list;
    list.generateLegal(testEngine().position);
    const Square from = squareFromText(text.substr(0, 2));
    const Square to = squareFromText(text.substr(2, 2));
    for (int i = 0; i < list.count; ++i) {
        const Move move = list.entries[i].move;
        if (move.from() != from || move.to() != to) {
            continue;
        }
        if (text.size() == 5) {
            const char letter = text[4];
            const int type = pieceType(move.resultingPiece());
            const bool matches =
                (letter == 'q' && type == QUEEN) || (letter == 'n' && type == KNIGHT);
            if (!move.isPromotion() || !matches) {
                continue;
            }
        } else if (move.isPromotion()) {
            continue;
        }
        return move;
    }
    return Move{};
}

// Plays the moves on the game, as a front-end would; false at the first move
// that is not legal.
inline bool playMoves(std::initializer_list<std::string_view> moves) {
    for (std::string_view text : moves) {
        Move move = findLegalMove(text);
        UndoRecord undo;
        if (move.isNone() || !testEngine().position.makeMove(move, undo)) {
            return false;
        }
        testEngine().game.storeUndo(undo);
    }
    return true;
}

// Every field of the board but the caches (which make and unmake merely
// invalidate), the piece lists taken as sets of squares, and the length of
// the game history.
struct Snapshot {
    Position board;
    int historyLength;
};

inline Snapshot takeSnapshot() {
    return Snapshot{testEngine().position, testEngine().game.size()};
}

// The name of the first field that differs, or an empty text.
inline std::string snapshotDifference(const Snapshot& before, const Snapshot& after) {
    const Position& a = before.board;
    const Position& b = after.board;
    if (std::memcmp(a.pieces, b.pieces, sizeof a.pieces) != 0) return "pieces";
    if (std::memcmp(a.occupiedBy, b.occupiedBy, sizeof a.occupiedBy) != 0) return "occupiedBy";
    if (a.occupied != b.occupied) return "occupied";
    if (a.occupiedA1H8 != b.occupiedA1H8) return "occupiedA1H8";
    if (a.occupiedH1A8 != b.occupiedH1A8) return "occupiedH1A8";
    if (a.occupiedRot90 != b.occupiedRot90) return "occupiedRot90";
    if (a.sideToMove != b.sideToMove) return "sideToMove";
    if (a.material[0] != b.material[0] || a.material[1] != b.material[1]) return "material";
    if (a.evalParams != b.evalParams) return "evalParams";
    for (int code = 0; code < PIECE_CODES; ++code) {
        int first[2] = {a.PieceList[code][0], a.PieceList[code][1]};
        int second[2] = {b.PieceList[code][0], b.PieceList[code][1]};
        std::sort(first, first + 2);
        std::sort(second, second + 2);
        if (first[0] != second[0] || first[1] != second[1]) {
            return "PieceList of code " + std::to_string(code);
        }
        if (pieceType(code) == KING && a.PieceList[code][0] != b.PieceList[code][0]) {
            return "king slot 0 of code " + std::to_string(code);
        }
    }
    if (std::memcmp(a.pieceCount, b.pieceCount, sizeof a.pieceCount) != 0) return "pieceCount";
    if (a.epSquare != b.epSquare) return "epSquare";
    if (a.checkState != b.checkState) return "checkState";
    if (a.halfmoveClock != b.halfmoveClock) return "halfmoveClock";
    if (std::memcmp(a.castleQueenside, b.castleQueenside, sizeof a.castleQueenside) != 0)
        return "castleQueenside";
    if (std::memcmp(a.castleKingside, b.castleKingside, sizeof a.castleKingside) != 0)
        return "castleKingside";
    if (a.gamePhase != b.gamePhase) return "gamePhase";
    if (a.hashKey != b.hashKey) return "hashKey";
    if (a.pawnHashKey != b.pawnHashKey) return "pawnHashKey";
    if (a.pieceSquareSum != b.pieceSquareSum) return "pieceSquareSum";
    if (a.moveNumber != b.moveNumber) return "moveNumber";
    if (a.hasCastled[0] != b.hasCastled[0] || a.hasCastled[1] != b.hasCastled[1])
        return "hasCastled";
    if (before.historyLength != after.historyLength) return "history length";
    return "";
}

} // namespace vardel::test
