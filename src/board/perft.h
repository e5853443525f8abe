// Perft: the number of leaf positions of the legal move tree of a
// position to a given depth. Every move of the tree is made and unmade with
// makeMove, the leaves included, so perft measures the same generation,
// make, unmake and legality work the search does. Used by the developer
// tools, the benchmarks and the tests.
#pragma once

#include <cstdint>

namespace vardel {

inline constexpr int MAX_PERFT_DEPTH = 20;

// Leaves of the tree to the depth (0..MAX_PERFT_DEPTH); depth 0 counts 1.
// Leaves the board as it found it.
struct Position;

std::uint64_t perft(Position& pos, int depth);

} // namespace vardel
