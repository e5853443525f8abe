// libFuzzer target for the FEN reader: any bytes, read as a FEN and set up,
// must leave a board with every square field in range and consistent derived
// data.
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
    check(position.isConsistent());
    return 0;
}
