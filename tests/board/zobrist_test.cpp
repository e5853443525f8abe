// The Zobrist keys: the pinned values a stored book depends on, and every
// table against the standard library's MT19937 loaded with our seeding.
#include "board/position.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>

namespace vardel {
namespace {

void initKeys() {
    static const bool done = [] {
        initZobristKeys();
        return true;
    }();
    (void)done;
}

TEST(Zobrist, PinnedKeys) {
    initKeys();
    EXPECT_EQ(zobristPiece[0][0], 0x4628FD814DA5FC87ull);
    EXPECT_EQ(zobristEnPassant[0], 0x001F940BD8A9A520ull);
    EXPECT_EQ(zobristSide, 0x37850456BC749D93ull);
}

// std::mt19937 seeds differently, but its text form is the raw state (and, in
// libstdc++, the index, 624 = twist on the next draw): feeding it the linear
// seeding (state[i] = 69069 * state[i - 1]) gives an independent generator to
// draw the tables again.
TEST(Zobrist, EveryKeyInDrawOrder) {
    initKeys();
    std::stringstream state;
    std::uint32_t word = 82328537u;
    for (int i = 0; i < 624; ++i) {
        state << word << ' ';
        word *= 69069u;
    }
    state << 624;
    std::mt19937 reference;
    state >> reference;
    ASSERT_FALSE(state.fail());
    auto nextKey = [&] {
        reference(); // dropped
        const std::uint64_t high = reference();
        return (high << 32) | reference();
    };

    std::set<HashKey> seen;
    for (int s = 0; s < 64; ++s) {
        for (int code = 0; code < PIECE_CODES; ++code) {
            ASSERT_EQ(zobristPiece[s][code], nextKey()) << "square " << s << " code " << code;
            seen.insert(zobristPiece[s][code]);
        }
        ASSERT_EQ(zobristEnPassant[s], nextKey()) << "square " << s;
        seen.insert(zobristEnPassant[s]);
    }
    EXPECT_EQ(zobristSide, nextKey());
    seen.insert(zobristSide);
    for (int right = 0; right < 4; ++right) {
        EXPECT_EQ(zobristCastle[right], nextKey()) << "right " << right;
        seen.insert(zobristCastle[right]);
    }
    // No two features share a key, and none is zero.
    EXPECT_EQ(seen.size(), 64u * 13u + 5u);
    EXPECT_EQ(seen.count(0), 0u);
}

// Drawing again gives the same tables: the generator keeps no state between runs.
TEST(Zobrist, DrawingTwiceGivesTheSameKeys) {
    initKeys();
    const HashKey last = zobristCastle[3];
    const HashKey middle = zobristPiece[37][7];
    initZobristKeys();
    EXPECT_EQ(zobristCastle[3], last);
    EXPECT_EQ(zobristPiece[37][7], middle);
}

} // namespace
} // namespace vardel
