// libFuzzer target for the FEN reader: any bytes, read as a FEN and set up,
// must leave a board with every square field in range and consistent derived
// data. Boards the engine would accept (one king a side, at most two pieces
// of a kind, at most eight pawns, none on the edge ranks, the side not to
// move not in check)
// then make and unmake every generated move, castling included,
// as standard chess or, for every other input length, as Chess960.
#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine_tables.h"
#include "eval/eval_params.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vardel;
    initEngineTables();
    // A scratch board of its own: the reader needs no engine.
    static Game record;
    static Position position = emptyPosition(&record);

    position.readFen(std::string_view(reinterpret_cast<const char*>(data), size));
    position.recomputeDerived();
    const int phase = size % PHASE_COUNT;
    position.gamePhase = phase;
    position.evalParams = &evalParamSets[phase];
    position.computePieceSquareSum();

    check(position.epSquare >= -1 && position.epSquare <= 63);
    check(position.sideToMove == WHITE || position.sideToMove == BLACK);
    for (int code = 0; code < PIECE_CODES; ++code)
        for (int slot = 0; slot < 2; ++slot) {
            const int s = position.PieceList[code][slot];
            check(pieceType(code) == PAWN ? s == PAWN_SLOT : s >= -1 && s <= 63);
        }
    check(position.halfmoveClock >= 0 && position.moveNumber >= 0);
    check(position.chess960 == 0 || position.chess960 == 1);
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int side = KINGSIDE; side <= QUEENSIDE; ++side)
            check(position.castlingRook[colour][side] >= 0 &&
                  position.castlingRook[colour][side] <= 63);
    check(position.isConsistent());

    bool playable = position.pieceCount[WHITE_KING] == 1 && position.pieceCount[BLACK_KING] == 1;
    for (int code = 0; code < PIECE_CODES; ++code)
        if (position.pieceCount[code] > (pieceType(code) == PAWN ? 8 : 2)) playable = false;
    // As the set-up's guard: no pawn on the first or last rank, and the side
    // to move cannot take the king.
    if ((position.pieces[WHITE_PAWN] | position.pieces[BLACK_PAWN]) & 0xFF000000000000FFull)
        playable = false;
    if (!playable || position.isAttacked(position.sideToMove ^ 1)) return 0;
    if (size % 2 == 1) position.chess960 = 1;
    // The set-up keeps an en-passant square only behind a pawn that can just
    // have made its double step; this board keeps none.
    position.epSquare = NO_SQUARE;
    position.computeKeys();
    record.clear();
    static MoveEntry moves[1024];
    MoveEntry* const end = generateAllInto(position, moves);
    check(end - moves <= 1024);
    for (MoveEntry* entry = moves; entry != end; ++entry) {
        Move move = entry->move;
        UndoRecord undo;
        if (position.makeMove(move, undo)) {
            check(position.isConsistent());
            position.unmakeMove(move, undo);
        }
        check(position.isConsistent());
        check(record.size() == 0);
    }
    return 0;
}
