// Position set-up: the one way start-up and the front-ends put a new game
// position on the engine's board, with the guard that keeps boards the
// engine cannot represent away from the search and the evaluation.
#include "board/bitboard.h"
#include "board/game.h"
#include "board/move.h"
#include "board/position.h"
#include "engine/engine.h"
#include "eval/evaluation.h"
#include "eval/pawn_structure.h"
#include "platform/log_file.h"
#include "search/brain.h"
#include "search/transposition_table.h"

#include <string>

namespace vardel {

namespace {

// A set-up that does not hold all pieces yet claims to be at move 1 is
// treated as a game already under way.
constexpr int FULL_BOARD_PIECES = 32;
constexpr int ADJUSTED_MOVE_NUMBER = 14;

constexpr int MAX_PIECES_OF_A_KIND = 2; // PieceList has two slots per code
constexpr int MAX_PAWNS_OF_A_COLOUR = 8;
constexpr Bitboard FIRST_AND_LAST_RANK = 0xFF000000000000FFull;

// Room for any board that passed the piece-count checks. With at most two
// pieces of a kind and eight pawns a side, a colour has at most 168 pseudo-
// legal moves (queens 2 x 27, rooks 2 x 14, bishops 2 x 13, knights 2 x 8,
// king 8, pawns 8 x 4, castling 2, en passant 2; a pawn on the seventh rank
// has only promotions, to queen and knight, and only while the side has fewer
// than two of that code, so fewer queens or knights lose more moves than the
// promotions they allow can add), so today the count cannot exceed a MoveList. It is counted
// all the same, into a buffer far larger than any such board needs, so that
// a change to the generators cannot turn into a write past a list.
constexpr int MOVE_COUNT_BUFFER = 1024;

constexpr const char* LOG_PREFIX = "Illegal position: ";

const char* const KING_FAULT[2] = {"White must have exactly one king",
                                   "Black must have exactly one king"};
const char* const PIECE_FAULT[PIECE_CODES] = {
    "",
    "",
    "more than two white knights",
    "more than two black knights",
    "more than two white bishops",
    "more than two black bishops",
    "more than two white queens",
    "more than two black queens",
    "",
    "",
    "more than two white rooks",
    "more than two black rooks",
};
const char* const PAWN_COUNT_FAULT[2] = {"more than eight white pawns",
                                         "more than eight black pawns"};
constexpr const char* PAWN_RANK_FAULT = "pawn on the first or last rank";
constexpr const char* CHECK_FAULT = "the side not to move is in check";
constexpr const char* CHESS960_FAULT = "Chess960 castling rights in a standard game";
const char* const MOVE_COUNT_FAULT[2] = {"White has more moves than a move list holds",
                                         "Black has more moves than a move list holds"};

// Every pseudo-legal move of the side to move, written into a buffer large
// enough for any board with at most two pieces of a kind.
int pseudoLegalMoveCount(Position& pos) {
    MoveEntry scratch[MOVE_COUNT_BUFFER];
    MoveEntry* end = generateAllInto(pos, scratch);
    return static_cast<int>(end - scratch);
}

// The fault of the freshly read board (derived data rebuilt), or nullptr
// when the engine can work with it. The checks run in an order in which each
// may rely on the ones before it: generators and attack tests need both
// kings and at most two pieces per piece-list code.
const char* boardFault(Position& pos) {
    for (int colour = WHITE; colour <= BLACK; ++colour)
        if (pos.pieceCount[KING + colour] != 1) return KING_FAULT[colour];
    for (int code = 0; code < PIECE_CODES; ++code) {
        const int type = pieceType(code);
        if (type != PAWN && type != KING && pos.pieceCount[code] > MAX_PIECES_OF_A_KIND)
            return PIECE_FAULT[code];
    }
    for (int colour = WHITE; colour <= BLACK; ++colour)
        if (pos.pieceCount[PAWN + colour] > MAX_PAWNS_OF_A_COLOUR) return PAWN_COUNT_FAULT[colour];
    if ((pos.pieces[WHITE_PAWN] | pos.pieces[BLACK_PAWN]) & FIRST_AND_LAST_RANK)
        return PAWN_RANK_FAULT;
    // The side to move could capture the king.
    if (pos.isAttacked(pos.sideToMove ^ 1)) return CHECK_FAULT;
    // Both colours: a null move at the root hands the move to the other side
    // on this very board.
    const int toMove = pos.sideToMove;
    const char* fault = nullptr;
    for (int colour = WHITE; colour <= BLACK && fault == nullptr; ++colour) {
        pos.sideToMove = colour;
        pos.checkState = CHECK_UNKNOWN;
        if (pseudoLegalMoveCount(pos) > MOVE_LIST_CAPACITY) fault = MOVE_COUNT_FAULT[colour];
    }
    pos.sideToMove = toMove;
    pos.checkState = CHECK_UNKNOWN;
    return fault;
}

// An en-passant square from FEN text is kept only where a pawn can just have
// stepped over it: the square empty, on the third rank with Black to move (or
// the sixth with White to move), and the pawn that made the double step in
// front of it. Any other square would make a capture onto it an en-passant
// capture of a pawn that is not there.
bool plausibleEnPassant(const Position& pos) {
    const Square ep = pos.epSquare;
    if (ep < 0 || ep > 63) return false;
    if (pos.occupied & squareBit[ep]) return false;
    if (pos.sideToMove == BLACK)
        return rankOf(ep) == 2 && (pos.pieces[WHITE_PAWN] & squareBit[ep + 8]);
    return rankOf(ep) == 5 && (pos.pieces[BLACK_PAWN] & squareBit[ep - 8]);
}

} // namespace

// Steps: read the FEN and rebuild the derived data; refuse a board the
// engine cannot work with; empty the tables if asked; empty the game; adjust
// the move number, choose and apply the phase and rebuild the piece-square
// sum; with emptied tables remember the new position's static value; record
// the trade-down reference. Nothing the previous position left behind is
// touched before the board has passed the guard.
void Engine::clearTables() {
    transpositionTable.clear();
    clearPawnTable(brain.worker().eval.pawnTable);
    brain.clearThreadTables();
}

bool Engine::setPosition(std::string_view fen, bool keepTables) {
    EvalState& eval = brain.worker().eval;
    const Position previous = position;
    const int previousGameCount = game.count;

    position.readFen(fen);
    position.recomputeDerived();
    if (variant == Variant::CHESS960) position.chess960 = 1;
    const char* fault = boardFault(position);
    if (fault == nullptr && variant == Variant::STANDARD && position.chess960)
        fault = CHESS960_FAULT;
    if (fault != nullptr) {
        position = previous;
        game.count = previousGameCount;
        lastRefusal_ = fault;
        logText(std::string(LOG_PREFIX) + fault + "\r\n");
        return false;
    }
    lastRefusal_ = "";
    if (position.epSquare != NO_SQUARE && !plausibleEnPassant(position)) {
        position.epSquare = NO_SQUARE;
        position.computeKeys();
    }

    if (!keepTables) clearTables();
    game.clear();

    if (position.pieceTotal() != FULL_BOARD_PIECES && position.moveNumber == 1)
        position.moveNumber = ADJUSTED_MOVE_NUMBER;
    updatePhase(position, eval.pawnTable);
    position.computePieceSquareSum();

    // Evaluated before the new trade-down reference is recorded, so the
    // trade-down term still measures against the previous set-up; the value
    // stays in the evaluation cache until the position changes.
    if (!keepTables) {
        const int value = evaluate(position, eval, -MATE_SCORE, MATE_SCORE);
        eval.lastScore[position.sideToMove] = value;
        eval.lastScore[position.sideToMove ^ 1] = -value;
    }
    setTradeReference(position, eval);
    return true;
}

void Engine::setStartPosition() {
    setPosition(START_FEN, false);
    EvalState& eval = brain.worker().eval;
    eval.lastScore[WHITE] = 0;
    eval.lastScore[BLACK] = 0;
}

} // namespace vardel
