// Move ordering: capture and quiet-move scores, selection of the next move,
// the pseudo-legality test for stored moves, histories, killers and the
// static exchange evaluation.
#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "eval/eval_params.h"
#include "search/brain.h"

#include <algorithm>
#include <cstdint>

namespace vardel {

namespace {

// Attacker type by victim type (types are the piece code halved: pawn,
// knight, bishop, queen, king, rook): the victim's value less a small
// penalty for a more valuable attacker (pawn 0, knight 1, bishop 2, rook 3,
// queen 4, king 5).
constexpr int CaptureOrder[6][6] = {
    {100, 325, 325, 975, 0, 500}, // pawn
    {99, 324, 324, 974, -1, 499}, // knight
    {98, 323, 323, 973, -2, 498}, // bishop
    {96, 321, 321, 971, -4, 496}, // queen
    {95, 320, 320, 970, -5, 495}, // king
    {97, 322, 322, 972, -3, 497}, // rook
};
static_assert(CaptureOrder[0][3] == 975 && CaptureOrder[4][3] == 970 && CaptureOrder[3][0] == 96);

constexpr int RECAPTURE_BONUS = 150;
constexpr int PROMOTION_SCORE_PER_CODE = 1000;
constexpr int ROOK_LINE_BONUS = 10;
constexpr int CHECK_EVASION_BONUS = 1000;
constexpr int GLOBAL_HISTORY_SHIFT = 10;

// Back-rank masks of castling, White's; Black's are shifted by 56.
constexpr Bitboard KINGSIDE_EMPTY = 0x06;
constexpr Bitboard KINGSIDE_SAFE = 0x0E;
constexpr Bitboard QUEENSIDE_EMPTY = 0x70;
constexpr Bitboard QUEENSIDE_SAFE = 0x38;

bool onPieceList(const Position& pos, int code, Square s) {
    return pos.PieceList[code][0] == s || pos.PieceList[code][1] == s;
}

} // namespace

// Writes the victim into each capture (the first listed piece code of the
// opponent on the to-square, a pawn when none is listed: en passant and
// third pieces of a kind) and scores it; promotions get their piece code in
// thousands on top.
void SearchWorker::scoreCaptures(MoveList& list) {
    const int them = pos.sideToMove ^ 1;
    const Square lastTo = record.size() > 0 ? record.moveAt(0).to() : NO_SQUARE;
    for (int i = 0; i < list.count; ++i) {
        MoveEntry& entry = list.entries[i];
        Move& move = entry.move;
        int score = 0;
        if (move.captureFlag()) {
            const Square to = move.to();
            int victim = PAWN + them;
            for (int type : {KNIGHT, BISHOP, ROOK, QUEEN}) {
                if (onPieceList(pos, type + them, to)) {
                    victim = type + them;
                    break;
                }
            }
            move.setCapturedPiece(victim);
            score = CaptureOrder[move.movingPiece() >> 1][victim >> 1];
            if (to == lastTo) score += RECAPTURE_BONUS;
        }
        if (move.isPromotion()) score += move.resultingPiece() * PROMOTION_SCORE_PER_CODE;
        entry.score = score;
    }
}

void SearchWorker::scoreQuietMoves(MoveList& list, int ply) {
    const int them = pos.sideToMove ^ 1;
    const Square enemyKing = pos.kingSquare(them);
    const bool inCheck = pos.inCheck();
    const auto& pieceSquare = pos.evalParams->pieceSquare;
    const auto& history = frames[ply].plyHistory;
    for (int i = 0; i < list.count; ++i) {
        MoveEntry& entry = list.entries[i];
        const Move move = entry.move;
        const int piece = move.movingPiece();
        const Square from = move.from();
        const Square to = move.to();
        int score = history[from][to] + (globalHistory[piece][to] >> GLOBAL_HISTORY_SHIFT);
        const int type = pieceType(piece);
        if ((type == ROOK || type == QUEEN) &&
            (fileIndexOf(to) == fileIndexOf(enemyKing) || rankOf(to) == rankOf(enemyKing)))
            score += ROOK_LINE_BONUS;
        if (type == KING && inCheck) score += CHECK_EVASION_BONUS;
        score += pieceSquare[piece][to] - pieceSquare[piece][from];
        score -= squareDistance[enemyKing][to];
        entry.score = score;
    }
}

// The entry with the highest score from the cursor on (the nearest on a
// tie), swapped to the cursor; the cursor moves past it. Each entry becomes
// one 64-bit key, its score above the complement of its offset, so that a
// plain maximum without branches finds it.
MoveEntry* SearchWorker::pickNext(MoveList& list) {
    MoveEntry* const cursor = list.cursor;
    const int remaining = static_cast<int>(list.entries + list.count - cursor);
    if (remaining <= 0) return nullptr;
    std::int64_t top = INT64_MIN;
    for (int i = 0; i < remaining; ++i) {
        const std::int64_t key =
            static_cast<std::int64_t>(cursor[i].score) * (std::int64_t{1} << 32) +
            static_cast<std::uint32_t>(~i);
        top = std::max(top, key);
    }
    const int offset = static_cast<int>(~static_cast<std::uint32_t>(top));
    std::swap(cursor[offset], *cursor);
    return list.cursor++;
}

// Whether a stored move (PV move, killer) can be played here without
// generating: the piece is where the move says, the target fits the capture
// flag, sliders have a free line and castling its rights, empty squares and
// safe king path. Pawn, knight and plain king step shapes are not tested.
bool SearchWorker::isPseudoLegal(Move move) {
    if (move.isNone()) return false;
    const int us = pos.sideToMove;
    const int them = us ^ 1;
    const int piece = move.movingPiece();
    if (pieceColour(piece) != us) return false;
    if (piece >= PIECE_CODES) return true;
    const Square from = move.from();
    const Square to = move.to();
    const Bitboard toBit = squareBit[to];
    const bool targetFits =
        move.captureFlag() ? (pos.occupiedBy[them] & toBit) != 0 : (pos.occupied & toBit) == 0;
    switch (pieceType(piece)) {
    case PAWN: {
        if (!(pos.pieces[piece] & squareBit[from])) return false;
        if (move.captureFlag()) {
            if (to != pos.epSquare && !(pos.occupiedBy[them] & toBit)) return false;
        } else {
            if (pos.occupied & toBit) return false;
            const int step = to - from;
            if (step == (us == WHITE ? 16 : -16) && (pos.occupied & squareBit[(from + to) / 2]))
                return false;
        }
        if (move.isPromotion() && pos.pieceCount[move.resultingPiece()] >= 2) return false;
        return true;
    }
    case KNIGHT:
        return onPieceList(pos, piece, from) && targetFits;
    case BISHOP:
        return onPieceList(pos, piece, from) && (pos.bishopAttacks(from) & toBit) && targetFits;
    case ROOK:
        return onPieceList(pos, piece, from) && (pos.rookAttacks(from) & toBit) && targetFits;
    case QUEEN:
        return onPieceList(pos, piece, from) &&
               ((pos.bishopAttacks(from) | pos.rookAttacks(from)) & toBit) && targetFits;
    default: { // king
        if (from != pos.kingSquare(us)) return false;
        // Chess960 castling is only ever the king taking its own rook, which
        // must be the rook of a right it may use now.
        if (pos.chess960) {
            const int step = fileIndexOf(to) - fileIndexOf(from);
            if (!move.isRookCastle()) return targetFits && step != 2 && step != -2;
            const int side = move.isKingsideRookCastle() ? KINGSIDE : QUEENSIDE;
            return to == pos.castlingRook[us][side] && pos.canRookCastle(side);
        }
        if (move.isRookCastle()) return false;
        // A move of two files is castling.
        const int shift = us == WHITE ? 0 : 56;
        const int files = fileIndexOf(to) - fileIndexOf(from);
        if (files == -2) {
            if (!pos.castleKingside[us]) return false;
            if (pos.occupied & (KINGSIDE_EMPTY << shift)) return false;
            return !(pos.attacksBy(them) & (KINGSIDE_SAFE << shift));
        }
        if (files == 2) {
            if (!pos.castleQueenside[us]) return false;
            if (pos.occupied & (QUEENSIDE_EMPTY << shift)) return false;
            return !(pos.attacksBy(them) & (QUEENSIDE_SAFE << shift));
        }
        return targetFits;
    }
    }
}

bool SearchWorker::isPlayableTableMove(Move move) {
    const int piece = move.movingPiece();
    const int resulting = move.resultingPiece();
    if (piece >= PIECE_CODES || resulting >= PIECE_CODES) return false;
    if (!isPseudoLegal(move)) return false;
    const int us = pos.sideToMove;
    const Square from = move.from();
    const Square to = move.to();
    switch (pieceType(piece)) {
    case PAWN: {
        const int forward = us == WHITE ? 8 : -8;
        const int step = to - from;
        const int files = fileIndexOf(to) - fileIndexOf(from);
        const bool shapeFits =
            move.captureFlag()
                ? (step == forward + 1 || step == forward - 1) && (files == 1 || files == -1)
                : step == forward || (step == 2 * forward && rankOf(from) == (us == WHITE ? 1 : 6));
        if (!shapeFits) return false;
        if (rankOf(to) != (us == WHITE ? 7 : 0)) return !move.isPromotion();
        const int promoted = pieceType(resulting);
        return pieceColour(resulting) == us && promoted != PAWN && promoted != KING;
    }
    case KNIGHT:
        return !move.isPromotion() && (knightAttacks[from] & squareBit[to]);
    case KING:
        return !move.isPromotion() && ((kingAttacks[from] & squareBit[to]) || move.isRookCastle() ||
                                       to - from == 2 || to - from == -2);
    default: // sliders: isPseudoLegal has followed the line
        return !move.isPromotion();
    }
}

void SearchWorker::updateHistory(Move move, int bonus, int ply) {
    frames[ply].plyHistory[move.from()][move.to()] += bonus;
    globalHistory[move.movingPiece()][move.to()] += bonus;
}

void SearchWorker::updateKillers(Move move, int ply) {
    PlyFrame& frame = frames[ply];
    if (!move.sameMove(frame.killer1)) {
        frame.killer2 = frame.killer1;
        frame.killer1 = move;
    }
}

namespace {

// The board of the static exchange: pieces, occupancy and material only.
struct ExchangeBoard {
    Bitboard pieces[PIECE_CODES];
    Bitboard occupiedBy[2];
    Bitboard occupied;
    int material[2];
    int sideToMove;

    int pieceOn(Square s, int colour) const {
        for (int code = colour; code < PIECE_CODES; code += 2)
            if (pieces[code] & squareBit[s]) return code;
        return -1;
    }
    void remove(int code, Square s) {
        pieces[code] &= ~squareBit[s];
        occupiedBy[pieceColour(code)] &= ~squareBit[s];
        occupied &= ~squareBit[s];
    }
    void put(int code, Square s) {
        pieces[code] |= squareBit[s];
        occupiedBy[pieceColour(code)] |= squareBit[s];
        occupied |= squareBit[s];
    }
};

// Sliding attacks on the exchange board's own occupancy, by walking the rays.
bool rayReaches(const ExchangeBoard& board, Square from, Square target, int fileStep,
                int rankStep) {
    int file = fileIndexOf(from) + fileStep;
    int rank = rankOf(from) + rankStep;
    while (file >= 0 && file < 8 && rank >= 0 && rank < 8) {
        const Square s = rank * 8 + file;
        if (s == target) return true;
        if (board.occupied & squareBit[s]) return false;
        file += fileStep;
        rank += rankStep;
    }
    return false;
}

bool diagonalReaches(const ExchangeBoard& board, Square from, Square target) {
    return rayReaches(board, from, target, 1, 1) || rayReaches(board, from, target, 1, -1) ||
           rayReaches(board, from, target, -1, 1) || rayReaches(board, from, target, -1, -1);
}

bool straightReaches(const ExchangeBoard& board, Square from, Square target) {
    return rayReaches(board, from, target, 1, 0) || rayReaches(board, from, target, -1, 0) ||
           rayReaches(board, from, target, 0, 1) || rayReaches(board, from, target, 0, -1);
}

bool attacksSquare(const ExchangeBoard& board, int type, Square from, Square target) {
    switch (type) {
    case KNIGHT:
        return (knightAttacks[from] & squareBit[target]) != 0;
    case BISHOP:
        return diagonalReaches(board, from, target);
    case ROOK:
        return straightReaches(board, from, target);
    case QUEEN:
        return diagonalReaches(board, from, target) || straightReaches(board, from, target);
    default:
        return (kingAttacks[from] & squareBit[target]) != 0;
    }
}

// The least valuable attacker of the side to move on the square: pawns as
// they stand now (the one on the a-file side first), then knights, bishops,
// rooks, queens and the king, each kind looked at on its lowest and its
// highest square only. Sets from and code; false when none attacks.
bool leastValuableAttacker(const ExchangeBoard& board, Square target, Square& from, int& code) {
    const int us = board.sideToMove;
    const int pawn = PAWN + us;
    const int file = fileIndexOf(target);
    // A white pawn attacks from one rank below, a black pawn from one above;
    // file index + 1 is the neighbour toward the a-file.
    const int behind = us == WHITE ? -8 : 8;
    if (file < 7) {
        const Square s = target + behind + 1;
        if (s >= 0 && s < 64 && (board.pieces[pawn] & squareBit[s])) {
            from = s;
            code = pawn;
            return true;
        }
    }
    if (file > 0) {
        const Square s = target + behind - 1;
        if (s >= 0 && s < 64 && (board.pieces[pawn] & squareBit[s])) {
            from = s;
            code = pawn;
            return true;
        }
    }
    for (int type : {KNIGHT, BISHOP, ROOK, QUEEN, KING}) {
        const Bitboard set = board.pieces[type + us];
        if (!set) continue;
        const Square low = lowestSquare(set);
        const Square high = highestSquare(set);
        for (Square s : {low, high}) {
            if (attacksSquare(board, type, s, target)) {
                from = s;
                code = type + us;
                return true;
            }
        }
    }
    return false;
}

// The best the side to move can make of the exchange on the square: stop
// now (the material balance as it stands) or capture with the least
// valuable attacker and let the other side choose.
int exchange(ExchangeBoard& board, Square target) {
    const int us = board.sideToMove;
    const int them = us ^ 1;
    const int stand = board.material[us] - board.material[them];
    const int victim = board.pieceOn(target, them);
    if (victim < 0) return stand;
    Square from;
    int attacker;
    if (!leastValuableAttacker(board, target, from, attacker)) return stand;
    board.remove(attacker, from);
    board.remove(victim, target);
    board.material[them] -= PIECE_VALUE[victim];
    board.put(attacker, target);
    board.sideToMove = them;
    const int v = -exchange(board, target);
    return std::max(stand, v);
}

} // namespace

// The material the capture gains when both sides go on capturing on its
// square with their least valuable piece and either may stop.
int SearchWorker::staticExchange(Move move) {
    ExchangeBoard board;
    for (int code = 0; code < PIECE_CODES; ++code)
        board.pieces[code] = pos.pieces[code];
    board.occupiedBy[WHITE] = pos.occupiedBy[WHITE];
    board.occupiedBy[BLACK] = pos.occupiedBy[BLACK];
    board.occupied = pos.occupied;
    board.material[WHITE] = pos.material[WHITE];
    board.material[BLACK] = pos.material[BLACK];
    board.sideToMove = pos.sideToMove;

    const int us = pos.sideToMove;
    const int them = us ^ 1;
    const Square from = move.from();
    const Square to = move.to();
    const int mover = move.movingPiece();
    board.remove(mover, from);
    // En passant finds no piece on the to-square and removes nothing.
    const int victim = board.pieceOn(to, them);
    if (victim >= 0) {
        board.remove(victim, to);
        board.material[them] -= PIECE_VALUE[victim];
    }
    board.put(mover, to);
    board.sideToMove = them;

    const int n = exchange(board, to);
    const int balance = pos.material[us] - pos.material[them];
    return -(n + balance);
}

} // namespace vardel
