// Board coordinates for tests that recompute tables the slow way: file 0 is
// the a-file, independent of the engine's square numbering.
#pragma once

#include "board/types.h"

namespace vardel::test {

constexpr Square at(int file, int rank) {
    return 8 * rank + (7 - file);
}
constexpr int fileOf(Square s) {
    return 7 - (s & 7);
}
constexpr bool onBoard(int file, int rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}
constexpr Bitboard bit(Square s) {
    return Bitboard{1} << s;
}

} // namespace vardel::test
