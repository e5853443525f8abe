// Pawn structure term and the pawn hash table.
#include "eval/pawn_structure.h"

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/eval_params.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>

namespace vardel {

namespace {

constexpr Bitboard H_FILE = 0x0101010101010101ULL;
constexpr Bitboard A_FILE = H_FILE << 7;

// Squares whose colour ((s >> 3) + s) & 1 is 1; h1 has colour 0.
constexpr Bitboard colourOneSquares() {
    Bitboard b = 0;
    for (int s = 0; s < 64; ++s)
        if ((((s >> 3) + s) & 1) != 0) b |= Bitboard{1} << s;
    return b;
}
constexpr Bitboard COLOUR_ONE = colourOneSquares();
static_assert((COLOUR_ONE & 1) == 0, "h1 has colour 0");
static_assert((COLOUR_ONE >> 1 & 1) == 1, "g1 has colour 1");

// A passed pawn that the defending king cannot catch in a pawn ending.
constexpr int UNSTOPPABLE_PAWN = 875;
constexpr int PAWN_GAP_PENALTY = 5;
// Passed pawns in the endgame want their own king close.
constexpr int KING_PASSER_DISTANCE_WEIGHT = 8;

constexpr Square pawnSquare(int rank, int column) {
    return 8 * rank + column - 1;
}

int chebyshevDistance(Square a, Square b) {
    return std::max(std::abs(rankOf(a) - rankOf(b)), std::abs(fileIndexOf(a) - fileIndexOf(b)));
}

// Writes one entry's empty state.
void clearEntry(PawnEntry& entry) {
    entry.keyLow = 0xFFFFFFFFu;
    entry.keyHigh = 0xFFFFFFFFu;
    for (int j : {0, PAWN_FILE_COLUMNS - 1}) {
        entry.whiteHighest[j] = -1;
        entry.blackHighest[j] = -1;
        entry.whiteLowest[j] = 8;
        entry.blackLowest[j] = 8;
    }
}

// 16-bit stored scores wrap, as the entry's fields do.
void addTo(std::int16_t& field, int amount) {
    field = static_cast<std::int16_t>(field + amount);
}

// The rule of the square for the white pawn in column j on rank h: true when
// Black's king cannot catch it. Only asked when Black has no piece.
bool whitePawnOutrunsKing(const Position& pos, int j, int h) {
    Square pawn = pawnSquare(h, j);
    Square defender = pos.kingSquare(BLACK);
    Square attacker = pos.kingSquare(WHITE);
    int d = h < rankOf(defender) ? std::abs(fileIndexOf(pawn) - fileIndexOf(defender))
                                 : chebyshevDistance(pawn, defender);
    if (pos.sideToMove == BLACK) --d;
    if (fileIndexOf(attacker) == fileIndexOf(pawn) && rankOf(attacker) > h) --d;
    return d > 7 - h;
}

bool blackPawnOutrunsKing(const Position& pos, int j, int l) {
    Square pawn = pawnSquare(l, j);
    Square defender = pos.kingSquare(WHITE);
    Square attacker = pos.kingSquare(BLACK);
    int d = l > rankOf(defender) ? std::abs(fileIndexOf(pawn) - fileIndexOf(defender))
                                 : chebyshevDistance(pawn, defender);
    if (pos.sideToMove == WHITE) --d;
    if (fileIndexOf(attacker) == fileIndexOf(pawn) && rankOf(attacker) < l) --d;
    return d > l;
}

bool hasPieces(const Position& pos, int colour) {
    return (pos.pieces[KNIGHT + colour] | pos.pieces[BISHOP + colour] | pos.pieces[ROOK + colour] |
            pos.pieces[QUEEN + colour]) != 0;
}

// Fills the entry for the current pawns (the probe reported a miss).
void fillEntry(const Position& pos, PawnEntry& e) {
    const EvalParams& params = *pos.evalParams;
    const Bitboard white = pos.pieces[WHITE_PAWN];
    const Bitboard black = pos.pieces[BLACK_PAWN];

    e.passedScore[WHITE] = 0;
    e.passedScore[BLACK] = 0;

    e.whitePawnsOnColour[1] = popCount(white & COLOUR_ONE);
    e.whitePawnsOnColour[0] = popCount(white & ~COLOUR_ONE);
    e.blackPawnsOnColour[1] = popCount(black & COLOUR_ONE);
    e.blackPawnsOnColour[0] = popCount(black & ~COLOUR_ONE);

    // A pawn counts once for every own pawn that defends it.
    int chainWhite =
        popCount(white & ((white & ~A_FILE) << 9)) + popCount(white & ((white & ~H_FILE) << 7));
    int chainBlack =
        popCount(black & ((black & ~H_FILE) >> 9)) + popCount(black & ((black & ~A_FILE) >> 7));
    e.structureScore = static_cast<std::int16_t>((chainWhite - chainBlack) * params.pawnChain);

    for (int i = 0; i < 8; ++i) {
        int j = i + 1;
        unsigned whiteByte = fileByte(white, i);
        unsigned blackByte = fileByte(black, i);
        e.whiteHighest[j] = whiteByte ? 31 - std::countl_zero(whiteByte) : -1;
        e.blackHighest[j] = blackByte ? 31 - std::countl_zero(blackByte) : -1;
        e.whiteLowest[j] = whiteByte ? std::countr_zero(whiteByte) : 8;
        e.blackLowest[j] = blackByte ? std::countr_zero(blackByte) : 8;
    }

    e.passedFiles[WHITE] = 0;
    e.passedFiles[BLACK] = 0;
    const bool blackHasPieces = hasPieces(pos, BLACK);
    const bool whiteHasPieces = hasPieces(pos, WHITE);

    for (int j = 1; j <= 8; ++j) {
        // Doubled: once per file however many pawns.
        if (e.whiteHighest[j] != -1 && e.whiteHighest[j] != e.whiteLowest[j])
            addTo(e.structureScore, -params.doubledPawn);
        if (e.blackHighest[j] != -1 && e.blackHighest[j] != e.blackLowest[j])
            addTo(e.structureScore, params.doubledPawn);

        // White's front pawn with no black pawn ahead on its file.
        int h = e.whiteHighest[j];
        if (h > e.blackHighest[j]) {
            if (h < e.blackHighest[j - 1] || h < e.blackHighest[j + 1]) {
                addTo(e.passedScore[WHITE], params.candidatePawn);
            } else {
                e.passedFiles[WHITE] = static_cast<std::uint16_t>(e.passedFiles[WHITE] | 1u << j);
                if (!blackHasPieces && whitePawnOutrunsKing(pos, j, h)) {
                    addTo(e.passedScore[WHITE], UNSTOPPABLE_PAWN);
                } else {
                    int rankPart = params.passedPawnRank * h;
                    if (e.whiteHighest[j - 1] == -1 && e.whiteHighest[j + 1] == -1) rankPart >>= 1;
                    addTo(e.passedScore[WHITE], params.passedPawnBase + rankPart);
                }
            }
        }

        // Black's front pawn with no white pawn ahead on its file.
        int l = e.blackLowest[j];
        if (l < e.whiteLowest[j]) {
            if (l > e.whiteLowest[j - 1] || l > e.whiteLowest[j + 1]) {
                addTo(e.passedScore[BLACK], params.candidatePawn);
            } else {
                e.passedFiles[BLACK] = static_cast<std::uint16_t>(e.passedFiles[BLACK] | 1u << j);
                if (!whiteHasPieces && blackPawnOutrunsKing(pos, j, l)) {
                    addTo(e.passedScore[BLACK], UNSTOPPABLE_PAWN);
                } else {
                    int rankPart = params.passedPawnRank * (7 - l);
                    if (e.blackHighest[j - 1] == -1 && e.blackHighest[j + 1] == -1) rankPart >>= 1;
                    addTo(e.passedScore[BLACK], params.passedPawnBase + rankPart);
                }
            }
        }

        // Isolated.
        if (e.whiteHighest[j - 1] == -1 && e.whiteHighest[j] != -1 && e.whiteHighest[j + 1] == -1)
            addTo(e.structureScore, -params.isolatedPawn);
        if (e.blackHighest[j - 1] == -1 && e.blackHighest[j] != -1 && e.blackHighest[j + 1] == -1)
            addTo(e.structureScore, params.isolatedPawn);

        // Gap to the neighbouring file toward the h-file. For both colours the
        // highest pawn of that file meets the lowest pawn of this one, so the
        // term is not a mirror image between the colours.
        if (e.whiteHighest[j - 1] != -1 && e.whiteHighest[j] != -1 &&
            std::abs(e.whiteHighest[j - 1] - e.whiteLowest[j]) > 1)
            addTo(e.structureScore, -PAWN_GAP_PENALTY);
        if (e.blackHighest[j - 1] != -1 && e.blackHighest[j] != -1 &&
            std::abs(e.blackHighest[j - 1] - e.blackLowest[j]) > 1)
            addTo(e.structureScore, PAWN_GAP_PENALTY);
    }

    e.keyLow = keyLow(pos.pawnHashKey);
    e.keyHigh = keyHigh(pos.pawnHashKey);
}

} // namespace

PawnHashTable::PawnHashTable() : entries{}, pawnHits(0), pawnMisses(0) {
    for (PawnEntry& entry : entries)
        clearEntry(entry);
}

PawnEntry& probePawnTable(const Position& pos, PawnHashTable& table, bool& found) {
    const HashKey key = pos.pawnHashKey;
    PawnEntry& entry = table.entries[keyLow(key) & PAWN_TABLE_INDEX_MASK];
    found = entry.keyLow == keyLow(key) && entry.keyHigh == keyHigh(key);
    if (found)
        ++table.pawnHits;
    else
        ++table.pawnMisses;
    return entry;
}

void clearPawnTable(PawnHashTable& table) {
    for (PawnEntry& entry : table.entries)
        clearEntry(entry);
    resetPawnStatistics(table);
}

void resetPawnStatistics(PawnHashTable& table) {
    table.pawnHits = 0;
    table.pawnMisses = 0;
}

int pawnStructure(const Position& pos, PawnHashTable& table) {
    bool found = false;
    PawnEntry& e = probePawnTable(pos, table, found);
    if (!found) fillEntry(pos, e);

    const Square whiteKing = pos.kingSquare(WHITE);
    const Square blackKing = pos.kingSquare(BLACK);
    assert(whiteKing != NO_SQUARE && blackKing != NO_SQUARE);

    int passedWhite = e.passedScore[WHITE];
    int passedBlack = e.passedScore[BLACK];
    const int materialWhite = pos.material[WHITE];
    const int materialBlack = pos.material[BLACK];
    // Passed pawns count more as material comes off, and more for the side
    // with more pieces.
    const int fewerPieces = 1024 - ((materialWhite + materialBlack) >> 3);
    const int pieceBalance = (materialWhite - 100 * pos.pieceCount[WHITE_PAWN]) -
                             (materialBlack - 100 * pos.pieceCount[BLACK_PAWN]);
    const bool endgame = pos.gamePhase >= EARLY_ENDGAME;

    if (passedWhite != 0) {
        if (endgame) {
            for (int j = 1; j <= 8; ++j)
                if (e.whiteHighest[j] > e.blackHighest[j])
                    passedWhite -= KING_PASSER_DISTANCE_WEIGHT *
                                   chebyshevDistance(whiteKing, pawnSquare(e.whiteHighest[j], j));
        }
        passedWhite = (passedWhite * std::max(pieceBalance + fewerPieces, 100)) >> 10;
    }
    if (passedBlack != 0) {
        if (endgame) {
            for (int j = 1; j <= 8; ++j)
                if (e.blackLowest[j] < e.whiteLowest[j])
                    passedBlack -= KING_PASSER_DISTANCE_WEIGHT *
                                   chebyshevDistance(blackKing, pawnSquare(e.blackLowest[j], j));
        }
        passedBlack = (passedBlack * std::max(fewerPieces - pieceBalance, 100)) >> 10;
    }

    const int structure = e.structureScore;
    return pos.sideToMove == WHITE ? structure + passedWhite - passedBlack
                                   : passedBlack - structure - passedWhite;
}

} // namespace vardel
