// The pawn term of the evaluation and the table that caches it per pawn
// structure.
//
// A PawnEntry keeps what depends on the pawns alone (per-file ranks, pawns
// per square colour, doubled/isolated/chain/gap score, passed-pawn score and
// files). The per-file arrays are indexed by j = file index + 1, so j = 1 is
// the h-file and j = 8 the a-file; columns 0 and 9 are sentinels that let a
// term look at the neighbour of an edge file without a bounds test:
//
//     j:            0   1   2  ...  8   9
//     file:         -   h   g  ...  a   -
//     xxxHighest:  -1   .   .  ...  .  -1
//     xxxLowest:    8   .   .  ...  .   8
//
// One exception to "pawns alone": the rule-of-the-square bonus of a passed
// pawn is decided with the kings, pieces and side to move of the position
// that filled the entry, and reused for every later position with the same
// pawns until the entry is replaced or the table cleared.
#pragma once

#include "board/types.h"

#include <cstdint>

namespace vardel {

struct Position;

inline constexpr int PAWN_FILE_COLUMNS = 10;

struct PawnEntry {
    std::uint32_t keyLow;
    std::uint32_t keyHigh;
    int whiteHighest[PAWN_FILE_COLUMNS]; // rank of the highest white pawn, -1 if none
    int blackHighest[PAWN_FILE_COLUMNS]; // rank of the highest black pawn, -1 if none
    int whiteLowest[PAWN_FILE_COLUMNS];  // rank of the lowest white pawn, 8 if none
    int blackLowest[PAWN_FILE_COLUMNS];  // rank of the lowest black pawn, 8 if none
    int whitePawnsOnColour[2];           // square colour ((s >> 3) + s) & 1, h1 = 0
    int blackPawnsOnColour[2];
    std::int16_t passedScore[2];  // per colour, before the scaling by material
    std::int16_t structureScore;  // White minus Black; wraps at 16 bits
    std::uint16_t passedFiles[2]; // per colour, bit j set for a passed pawn on column j
};

inline constexpr int PAWN_TABLE_SIZE = 16384;
inline constexpr std::uint32_t PAWN_TABLE_INDEX_MASK = PAWN_TABLE_SIZE - 1;

// Owned by a search worker, like the board it evaluates.
struct PawnHashTable {
    PawnEntry entries[PAWN_TABLE_SIZE];
    std::uint32_t pawnHits;
    std::uint32_t pawnMisses;

    // Sets every entry empty; reads no other global.
    PawnHashTable();
};

// The entry of the table for the position's pawnHashKey. found tells whether it
// holds that structure; on a miss the entry is still returned, for the caller
// to fill. Counts a hit or a miss.
PawnEntry& probePawnTable(const Position& pos, PawnHashTable& table, bool& found);

// Empties all entries (keys all ones, sentinel columns set) and zeroes the
// counters. Needed whenever the active parameter set changes.
void clearPawnTable(PawnHashTable& table);

void resetPawnStatistics(PawnHashTable& table);

// The pawn term of the position from the side to move's view. Fills
// the pawn table entry on a miss, so the piece terms and the search's
// passed-pawn extension can read it afterwards.
int pawnStructure(const Position& pos, PawnHashTable& table);

} // namespace vardel
