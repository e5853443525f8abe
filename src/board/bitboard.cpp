// The bit tables, masks, leaper attacks and the rotated-occupancy slider tables.
//
// Slider attacks are looked up by (square, occupancy byte of the square's line).
// Each of the four line kinds is read from its own occupancy layout:
//
//   rank       occupied       >> 8 * rank         bit k = file index k
//   file       occupiedRot90  >> 8 * file index   bit k = rank k
//   h1-a8 diag occupiedH1A8   >> byte of square   bit k = file index k
//   a1-h8 diag occupiedA1H8   >> byte of square   bit k = file index k
//
// A diagonal byte may hold two short diagonals in disjoint bits; the diagonal
// tables mask off the other one themselves, so lookups pass the whole byte.
#include "board/bitboard.h"

namespace vardel {

Bitboard squareBit[64];
std::uint8_t popCount16[65536];
int squareDistance[64][64];
Bitboard rankMask[8];
Bitboard fileMask[8];
Bitboard kingAttacks[64];
Bitboard knightAttacks[64];
Bitboard aheadSquares[64][2];
Bitboard rankAttacks[64][256];
Bitboard fileAttacks[64][256];
Bitboard diagAttacksH1A8[64][256];
Bitboard diagAttacksA1H8[64][256];
Bitboard rotateChunkH1A8[4][65536];
Bitboard rotateChunkA1H8[4][65536];

// Bit index of each square in occupiedRot90: 8 * file index + rank.
extern const int rotIndex90[64] = {
    0, 8,  16, 24, 32, 40, 48, 56, //
    1, 9,  17, 25, 33, 41, 49, 57, //
    2, 10, 18, 26, 34, 42, 50, 58, //
    3, 11, 19, 27, 35, 43, 51, 59, //
    4, 12, 20, 28, 36, 44, 52, 60, //
    5, 13, 21, 29, 37, 45, 53, 61, //
    6, 14, 22, 30, 38, 46, 54, 62, //
    7, 15, 23, 31, 39, 47, 55, 63, //
};

// Bit index of each square in occupiedH1A8: 8 * ((rank - file index) mod 8) + file index.
extern const int rotIndexH1A8[64] = {
    0,  57, 50, 43, 36, 29, 22, 15, //
    8,  1,  58, 51, 44, 37, 30, 23, //
    16, 9,  2,  59, 52, 45, 38, 31, //
    24, 17, 10, 3,  60, 53, 46, 39, //
    32, 25, 18, 11, 4,  61, 54, 47, //
    40, 33, 26, 19, 12, 5,  62, 55, //
    48, 41, 34, 27, 20, 13, 6,  63, //
    56, 49, 42, 35, 28, 21, 14, 7,  //
};

// Bit index of each square in occupiedA1H8: 8 * ((file index + rank + 1) mod 8) + file index.
extern const int rotIndexA1H8[64] = {
    8,  17, 26, 35, 44, 53, 62, 7,  //
    16, 25, 34, 43, 52, 61, 6,  15, //
    24, 33, 42, 51, 60, 5,  14, 23, //
    32, 41, 50, 59, 4,  13, 22, 31, //
    40, 49, 58, 3,  12, 21, 30, 39, //
    48, 57, 2,  11, 20, 29, 38, 47, //
    56, 1,  10, 19, 28, 37, 46, 55, //
    0,  9,  18, 27, 36, 45, 54, 63, //
};

// Constructed before main; initAttackTables has nothing more to do for it.

namespace {

// Positions reachable from p on a line of eight for an occupancy byte: the
// walk in each direction stops on (and includes) the first occupied position.
// p itself is never included and its own bit is ignored.
std::uint8_t lineAttacks[8][256];

int absolute(int x) {
    return x < 0 ? -x : x;
}

void initLineAttacks() {
    for (int p = 0; p < 8; ++p) {
        for (int occupancy = 0; occupancy < 256; ++occupancy) {
            int reach = 0;
            for (int q = p + 1; q < 8; ++q) {
                reach |= 1 << q;
                if (occupancy & (1 << q)) break;
            }
            for (int q = p - 1; q >= 0; --q) {
                reach |= 1 << q;
                if (occupancy & (1 << q)) break;
            }
            lineAttacks[p][occupancy] = static_cast<std::uint8_t>(reach);
        }
    }
}

// The file indices that exist on the diagonal whose squares satisfy
// (file index - rank = e) or (file index + rank - 7 = e).
int diagonalMask(int e) {
    return e >= 0 ? (0xFF << e) & 0xFF : 0xFF >> -e;
}

} // namespace

void initBitTables() {
    for (int s = 0; s < 64; ++s)
        squareBit[s] = Bitboard{1} << s;
    popCount16[0] = 0;
    for (int v = 1; v < 65536; ++v)
        popCount16[v] = static_cast<std::uint8_t>(popCount16[v >> 1] + (v & 1));
}

void initAttackTables() {
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            squareDistance[a][b] = absolute((b >> 3) - (a >> 3)) + absolute((b & 7) - (a & 7));

    for (int r = 0; r < 8; ++r)
        rankMask[r] = Bitboard{0xFF} << (8 * r);
    for (int f = 0; f < 8; ++f)
        fileMask[f] = Bitboard{0x0101010101010101} << f;

    // Neighbours: file index 7 is the a-file, so +1 and +9 leave the board there,
    // and file index 0 is the h-file, where -1 and -9 leave it.
    for (int s = 0; s < 64; ++s) {
        const int f = s & 7;
        Bitboard b = 0;
        if (s < 56) b |= squareBit[s + 8];
        if (s >= 8) b |= squareBit[s - 8];
        if (f != 7) {
            if (s < 63) b |= squareBit[s + 1];
            if (s < 55) b |= squareBit[s + 9];
            if (s >= 8) b |= squareBit[s - 7];
        }
        if (f != 0) {
            if (s > 0) b |= squareBit[s - 1];
            if (s < 57) b |= squareBit[s + 7];
            if (s >= 8) b |= squareBit[s - 9];
        }
        kingAttacks[s] = b;
    }

    static constexpr int KNIGHT_STEPS[8] = {-17, -15, -6, 10, 17, 15, 6, -10};
    for (int s = 0; s < 64; ++s) {
        Bitboard b = 0;
        for (int step : KNIGHT_STEPS) {
            const int t = s + step;
            if (t < 0 || t >= 64) continue;
            if (absolute((t & 7) - (s & 7)) > 2 || absolute((t >> 3) - (s >> 3)) > 2) continue;
            b |= squareBit[t];
        }
        knightAttacks[s] = b;
    }

    initLineAttacks();

    for (int s = 0; s < 64; ++s) {
        const int rank = s >> 3;
        const int fileIndex = s & 7;
        for (int occupancy = 0; occupancy < 256; ++occupancy) {
            rankAttacks[s][occupancy] = Bitboard{lineAttacks[fileIndex][occupancy]} << (8 * rank);
            const int along = lineAttacks[rank][occupancy];
            Bitboard onFile = 0;
            for (int k = 0; k < 8; ++k)
                if (along & (1 << k)) onFile |= squareBit[fileIndex + 8 * k];
            fileAttacks[s][occupancy] = onFile;
        }
    }

    // h1-a8 diagonals: the square of file index k on diagonal e is 9k - 8e.
    for (int s = 0; s < 64; ++s) {
        const int g = s & 7;
        const int e = g - (s >> 3);
        const int mask = diagonalMask(e);
        for (int occupancy = 0; occupancy < 256; ++occupancy) {
            const int along = lineAttacks[g][occupancy & mask];
            Bitboard b = 0;
            for (int k = 0; k < 8; ++k) {
                const int t = 9 * k - 8 * e;
                if ((along & (1 << k)) && t >= 0 && t < 64) b |= squareBit[t];
            }
            diagAttacksH1A8[s][occupancy] = b;
        }
    }

    // a1-h8 diagonals: the square of file index k on diagonal e is 8e + 56 - 7k.
    for (int s = 0; s < 64; ++s) {
        const int g = s & 7;
        const int e = g + (s >> 3) - 7;
        const int mask = diagonalMask(e);
        for (int occupancy = 0; occupancy < 256; ++occupancy) {
            const int along = lineAttacks[g][occupancy & mask];
            Bitboard b = 0;
            for (int k = 0; k < 8; ++k) {
                const int t = 8 * e + 56 - 7 * k;
                if ((along & (1 << k)) && t >= 0 && t < 64) b |= squareBit[t];
            }
            diagAttacksA1H8[s][occupancy] = b;
        }
    }

    // Each entry is the entry without its lowest bit plus that bit's image,
    // which is the same set as walking every bit of the value.
    for (int k = 0; k < 4; ++k) {
        rotateChunkH1A8[k][0] = 0;
        rotateChunkA1H8[k][0] = 0;
        for (int v = 1; v < 65536; ++v) {
            const int i = lowestSquare(static_cast<Bitboard>(v));
            const int q = 16 * k + i;
            const int rest = v & (v - 1);
            rotateChunkH1A8[k][v] = rotateChunkH1A8[k][rest] | squareBit[rotIndexH1A8[q]];
            rotateChunkA1H8[k][v] = rotateChunkA1H8[k][rest] | squareBit[rotIndexA1H8[q]];
        }
    }

    for (int s = 0; s < 64; ++s) {
        const int rank = s >> 3;
        const int f = s & 7;
        Bitboard up = 0;
        Bitboard down = 0;
        if (rank < 7) {
            up = squareBit[s + 8];
            if (f != 0) up |= squareBit[s + 7];
            if (f != 7) up |= squareBit[s + 9];
        }
        if (rank > 0) {
            down = squareBit[s - 8];
            if (f != 0) down |= squareBit[s - 9];
            if (f != 7) down |= squareBit[s - 7];
        }
        aheadSquares[s][0] = up;
        aheadSquares[s][1] = down;
    }
}

std::uint8_t fileByte(Bitboard b, int fileIndex) {
    // Gathers bits 0, 8, ..., 56 of the shifted file into the top byte: the
    // multiplier moves bit 8k to 56 + k, and no two partial products collide.
    const Bitboard file = (b >> fileIndex) & Bitboard{0x0101010101010101};
    return static_cast<std::uint8_t>((file * Bitboard{0x0102040810204080}) >> 56);
}

} // namespace vardel
