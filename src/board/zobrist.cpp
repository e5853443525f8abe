// Zobrist key tables and the generator that draws them.
//
// The keys come from the 1998 Mersenne Twister (MT19937) with its original
// linear seeding, drawn in a fixed order. The opening book stores positions by
// their keys, so seed, generator and order must never change.
#include "board/position.h"

#include <cstdint>

namespace vardel {

HashKey zobristPiece[64][PIECE_CODES];
HashKey zobristEnPassant[64];
HashKey zobristSide;
HashKey zobristCastle[4];

namespace {

// MT19937 as published in 1998. std::mt19937 seeds with a different rule, so
// the state is filled here by hand: state[i] = 69069 * state[i - 1] mod 2^32.
class KeyGenerator {
  public:
    explicit KeyGenerator(std::uint32_t seed) {
        state[0] = seed;
        for (int i = 1; i < STATE_SIZE; ++i)
            state[i] = 69069u * state[i - 1];
        index = STATE_SIZE; // the first draw twists the whole state
    }

    std::uint32_t next() {
        if (index >= STATE_SIZE) twist();
        std::uint32_t y = state[index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }

    // One key from three draws: the first is dropped, then high half, low half.
    HashKey nextKey() {
        (void)next();
        const HashKey high = next();
        const HashKey low = next();
        return (high << 32) | low;
    }

  private:
    static constexpr int STATE_SIZE = 624;
    static constexpr int SHIFT_SIZE = 397;
    static constexpr std::uint32_t MATRIX_A = 0x9908B0DFu;
    static constexpr std::uint32_t UPPER_MASK = 0x80000000u;
    static constexpr std::uint32_t LOWER_MASK = 0x7FFFFFFFu;

    void twist() {
        for (int i = 0; i < STATE_SIZE; ++i) {
            const std::uint32_t y =
                (state[i] & UPPER_MASK) | (state[(i + 1) % STATE_SIZE] & LOWER_MASK);
            state[i] = state[(i + SHIFT_SIZE) % STATE_SIZE] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
        }
        index = 0;
    }

    std::uint32_t state[STATE_SIZE];
    int index;
};

constexpr std::uint32_t ZOBRIST_SEED = 82328537u; // 0x04E83BD9

} // namespace

void initZobristKeys() {
    KeyGenerator generator(ZOBRIST_SEED);
    for (Square s = 0; s < 64; ++s) {
        for (int code = 0; code < PIECE_CODES; ++code)
            zobristPiece[s][code] = generator.nextKey();
        zobristEnPassant[s] = generator.nextKey();
    }
    zobristSide = generator.nextKey();
    for (HashKey& key : zobristCastle)
        key = generator.nextKey();
}

} // namespace vardel
