// Evaluation terms for pieces and kings.
#include "eval/eval_terms.h"

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/eval_params.h"
#include "eval/evaluation.h"
#include "eval/pawn_structure.h"

#include <cassert>

namespace vardel {

// clang-format off
const int kingShelterTable[64] = {
     0,   5,  40,  50,   5,  15,  50,  60,
     0, -10,  45,  35,  10,   0,  70,  45,
    30,  40,  25,  35,  40,  60,  35,  50,
    30,  30,  35,  10,  40,  45,  40,  20,
     0,  10,  45,  70, -10,   0,  35,  45,
     5,  -5,  40,  50,   0, -10,  25,  40,
    30,  40,  35,  40,  30,  45,  10,  20,
    50,  40,  30,  50,  40,  50,  50,  30,
};

// Symmetric between the files and between the ranks, so the rows read the
// same in square order (rank 1 first) as in a diagram.
const int kingEdgeTable[64] = {
    40, 20, 10, 10, 10, 10, 20, 40,
    20, 10,  5,  3,  3,  5, 10, 20,
    10,  5,  2,  1,  1,  2,  5, 10,
    10,  3,  1,  0,  0,  1,  3, 10,
    10,  3,  1,  0,  0,  1,  3, 10,
    10,  5,  2,  1,  1,  2,  5, 10,
    20, 10,  5,  3,  3,  5, 10, 20,
    40, 20, 10, 10, 10, 10, 20, 40,
};
// clang-format on

namespace {

// Added after the shelter difference has been scaled, so the phase's shelter weight does not
// affect it.
constexpr int ROOK_BESIDE_KING = 10;
// lastScore beyond which the king-edge term pulls one way or the other.
constexpr int KING_EDGE_SCORE_THRESHOLD = 200;
constexpr int ROOK_ON_SEVENTH = 10;
constexpr int BISHOP_TERM_SCALE = 3;
// Distances run 0..14; a piece at distance d from the enemy king earns
// (14 - d) times its weight.
constexpr int MAX_DISTANCE = 14;
// Narrows the gap between light and heavy pieces: values of 300 and 900 would give weights of 700
// and 1300, less than 2 to 1 instead of 3 to 1.
constexpr int DISTANCE_WEIGHT_EXTRA = 400;
// pieceKingDistance divides its sum by 256, so this is worth two points per rank.
constexpr int PAWN_NEAR_KING_WEIGHT = 512;

// Three pattern bits for the squares first, first + 1, first + 2, each
// counted only if it lies in the given set (already limited to real squares).
int threeBits(Bitboard set, int first) {
    int bits = 0;
    for (int i = 0; i < 3; ++i) {
        int s = first + i;
        // The range test must come first: near the board's edge s can be negative or above 63, and
        // shifting by such a count is undefined.
        if (s >= 0 && s < 64 && (set >> s & 1) != 0) bits |= 1 << i;
    }
    return bits;
}

// Builds a six-bit index into kingShelterTable. For a king on g1 (square 1), bits 0 to 2 are h2,
// g2, f2 and bits 3 to 5 are h3, g3, f3. Pawns on f2, g2, h2 give 7, worth 60; with the h-pawn on
// h3 the index is 14, worth 70. The mask has to drop squares that wrap round the board: for a king
// on h2, k + 7 is a2.
int whiteShelterPattern(const Position& pos, Square k) {
    const Bitboard pawns = pos.pieces[WHITE_PAWN];
    int pattern = threeBits(pawns & aheadSquares[k][WHITE], k + 7);
    // A king on the last rank has no square k + 8, and the lookup in aheadSquares would leave the
    // table.
    if (k + 8 < 64) pattern |= threeBits(pawns & aheadSquares[k + 8][WHITE], k + 15) << 3;
    return pattern;
}

// Counts down the board but keeps White's bit order, so both colours share one table: for a king
// on g8 (57), bit 0 is h7 (48) and bit 3 is h6 (40).
int blackShelterPattern(const Position& pos, Square k) {
    const Bitboard pawns = pos.pieces[BLACK_PAWN];
    int pattern = threeBits(pawns & aheadSquares[k][BLACK], k - 9);
    if (k - 8 >= 0) pattern |= threeBits(pawns & aheadSquares[k - 8][BLACK], k - 17) << 3;
    return pattern;
}

// The file next to the king's, on the side of the centre.
int fileTowardCentre(int fileIndex) {
    // The result stays within 1..6, so callers need no edge check: 0 gives 1, 3 gives 4, 4 gives 3
    // and 7 gives 6.
    return fileIndex > 3 ? fileIndex - 1 : fileIndex + 1;
}

bool rookOnFile(const Position& pos, int rookCode, int fileIndex) {
    for (int slot = 0; slot < 2; ++slot) {
        Square s = pos.PieceList[rookCode][slot];
        if (s != EMPTY_SLOT && fileIndexOf(s) == fileIndex) return true;
    }
    return false;
}

int pieceCountExactlyTwo(const Position& pos, int code) {
    return pos.pieceCount[code] == 2;
}

// Colour of a square as the pawn entry counts it, h1 = 0.
int squareColour(Square s) {
    // The rank is added because a step of 8 squares leaves the parity of s unchanged, though the
    // colour changes: h1 gives 0, g1 gives 1 and h2 (1 + 8) gives 1.
    return (rankOf(s) + s) & 1;
}

} // namespace

int kingProtection(const Position& pos, PawnHashTable& pawns) {
    const Square whiteKing = pos.kingSquare(WHITE);
    const Square blackKing = pos.kingSquare(BLACK);
    assert(whiteKing != NO_SQUARE && blackKing != NO_SQUARE);
    bool found = false;
    const PawnEntry& e = probePawnTable(pos, pawns, found);

    int v = kingShelterTable[whiteShelterPattern(pos, whiteKing)] -
            kingShelterTable[blackShelterPattern(pos, blackKing)];
    // The weight is in 128ths: a difference of 15 with a weight of 70 gives 1050 >> 7 = 8.
    v = (v * pos.evalParams->kingShelterWeight) >> 7;

    // Rewards a rook on the neighbouring file that still has a pawn of its own colour, such as
    // king g1, rook f1 and a pawn on the f-file. The pawn arrays are shifted by one column, and -1
    // marks a file without such a pawn.
    int g = fileTowardCentre(fileIndexOf(whiteKing));
    if (e.whiteHighest[g + 1] != -1 && rookOnFile(pos, WHITE_ROOK, g)) v += ROOK_BESIDE_KING;
    g = fileTowardCentre(fileIndexOf(blackKing));
    if (e.blackHighest[g + 1] != -1 && rookOnFile(pos, BLACK_ROOK, g)) v -= ROOK_BESIDE_KING;

    return pos.sideToMove == WHITE ? v : -v;
}

int bishopTerm(const Position& pos, PawnHashTable& pawns) {
    bool found = false;
    const PawnEntry& e = probePawnTable(pos, pawns, found);
    const EvalParams& params = *pos.evalParams;

    int b = 0;
    if (pieceCountExactlyTwo(pos, WHITE_BISHOP)) b += params.bishopPair;
    if (pieceCountExactlyTwo(pos, BLACK_BISHOP)) b -= params.bishopPair;
    for (int slot = 0; slot < 2; ++slot) {
        Square s = pos.PieceList[WHITE_BISHOP][slot];
        if (s == EMPTY_SLOT) continue;
        int c = squareColour(s);
        // Own pawns on the bishop's colour count double against it, enemy pawns once in its
        // favour. With four white and three black pawns on that colour the sum is 3 - 8 = -5, or
        // -15 after scaling.
        b += e.blackPawnsOnColour[c] - 2 * e.whitePawnsOnColour[c];
    }
    for (int slot = 0; slot < 2; ++slot) {
        Square s = pos.PieceList[BLACK_BISHOP][slot];
        if (s == EMPTY_SLOT) continue;
        int c = squareColour(s);
        b += 2 * e.blackPawnsOnColour[c] - e.whitePawnsOnColour[c];
    }
    // The pair weight is scaled too: a weight of 40 contributes 120.
    b *= BISHOP_TERM_SCALE;
    return pos.sideToMove == WHITE ? b : -b;
}

int rookTerm(const Position& pos, PawnHashTable& pawns) {
    bool found = false;
    const PawnEntry& e = probePawnTable(pos, pawns, found);
    const EvalParams& params = *pos.evalParams;
    const Square whiteKing = pos.kingSquare(WHITE);
    const Square blackKing = pos.kingSquare(BLACK);
    const bool openFilesCount = pos.gamePhase != ENDGAME;

    int r = 0;
    if (pieceCountExactlyTwo(pos, WHITE_ROOK)) r += params.rookPair;
    if (pieceCountExactlyTwo(pos, BLACK_ROOK)) r -= params.rookPair;

    for (int slot = 0; slot < 2; ++slot) {
        Square s = pos.PieceList[WHITE_ROOK][slot];
        if (s == EMPTY_SLOT) continue;
        int f = fileIndexOf(s);
        int k = rankOf(s);
        if (f == fileIndexOf(blackKing)) r += params.rookOnKingFile;
        // A file counts as soon as no own pawn stands ahead of the rook; pawns behind it do not
        // matter. The -1 of an empty file is below even rank 0, so a rook on its first rank needs
        // no special case.
        if (openFilesCount && e.whiteHighest[f + 1] < k)
            r += e.blackHighest[f + 1] < k ? params.rookOpenFile : params.rookHalfOpenFile;
        if (k == 6 && rankOf(blackKing) == 7) r += ROOK_ON_SEVENTH;
    }
    for (int slot = 0; slot < 2; ++slot) {
        Square s = pos.PieceList[BLACK_ROOK][slot];
        if (s == EMPTY_SLOT) continue;
        int f = fileIndexOf(s);
        int k = rankOf(s);
        if (f == fileIndexOf(whiteKing)) r -= params.rookOnKingFile;
        // Black looks down the board, so the lowest pawns decide, and the value 8 of an empty file
        // lies above any rank.
        if (openFilesCount && e.blackLowest[f + 1] > k)
            r -= e.whiteLowest[f + 1] > k ? params.rookOpenFile : params.rookHalfOpenFile;
        if (k == 1 && rankOf(whiteKing) == 0) r -= ROOK_ON_SEVENTH;
    }
    return pos.sideToMove == WHITE ? r : -r;
}

// Works from the remembered score of the side to move, not from the current material. The limits
// are exclusive: at exactly 200 or -200 the term is 0. With 201, an enemy king in a corner earns
// 40.
int kingEdgeTerm(const Position& pos, const int lastScore[2]) {
    const int side = pos.sideToMove;
    // Driving the defending king to the edge, or keeping one's own king
    // central when losing; already from the side to move's view.
    if (lastScore[side] > KING_EDGE_SCORE_THRESHOLD) return kingEdgeTable[pos.kingSquare(side ^ 1)];
    if (lastScore[side] < -KING_EDGE_SCORE_THRESHOLD) return -kingEdgeTable[pos.kingSquare(side)];
    return 0;
}

int pieceKingDistance(const Position& pos, PawnHashTable& pawns) {
    static constexpr int PIECE_CODES_BY_TYPE[4] = {KNIGHT, BISHOP, QUEEN, ROOK};
    const Square whiteKing = pos.kingSquare(WHITE);
    const Square blackKing = pos.kingSquare(BLACK);
    assert(whiteKing != NO_SQUARE && blackKing != NO_SQUARE);
    bool found = false;
    const PawnEntry& e = probePawnTable(pos, pawns, found);

    // Collected in 256ths of a point from White's view. A piece valued 300 at distance 4 adds 10 *
    // 700 = 7000, about 27 points after the final shift.
    int t = 0;
    for (int type : PIECE_CODES_BY_TYPE) {
        const int code = type + WHITE;
        for (int slot = 0; slot < 2; ++slot) {
            Square s = pos.PieceList[code][slot];
            if (s != EMPTY_SLOT)
                t += (MAX_DISTANCE - squareDistance[blackKing][s]) *
                     (PIECE_VALUE[code] + DISTANCE_WEIGHT_EXTRA);
        }
    }
    // White pawns on the files around Black's king; the sentinel columns
    // stand in for the missing neighbour of an edge file.
    int f = fileIndexOf(blackKing);
    // Column f + 1 is the king's own file, the other two its neighbours. A pawn on rank index 4
    // against a king on 7 gives 4 - 7 + 14 = 11, hence 22 points.
    for (int j : {f + 1, f + 2, f})
        if (e.whiteHighest[j] != -1)
            t += (e.whiteHighest[j] - rankOf(blackKing) + MAX_DISTANCE) * PAWN_NEAR_KING_WEIGHT;

    for (int type : PIECE_CODES_BY_TYPE) {
        const int code = type + BLACK;
        for (int slot = 0; slot < 2; ++slot) {
            Square s = pos.PieceList[code][slot];
            if (s != EMPTY_SLOT)
                t -= (MAX_DISTANCE - squareDistance[whiteKing][s]) *
                     (PIECE_VALUE[code] + DISTANCE_WEIGHT_EXTRA);
        }
    }
    f = fileIndexOf(whiteKing);
    // Mirror of White's pawn part. The bracket is already negative, which is why it is added: a
    // pawn on rank index 3 against a king on 0 gives -11.
    for (int j : {f + 1, f + 2, f})
        if (e.blackLowest[j] != 8)
            t += (e.blackLowest[j] - MAX_DISTANCE - rankOf(whiteKing)) * PAWN_NEAR_KING_WEIGHT;

    // The sign is turned before the shift, so rounding down happens from the side to move's view:
    // 300 becomes 1, -300 becomes -2.
    if (pos.sideToMove == BLACK) t = -t;
    return t >> 8;
}

// Not negated for Black: the nearer the kings, the more the side to move gets, whichever colour it
// is. Distance 2 gives 36, distance 14 gives 0.
int kingKingDistance(const Position& pos) {
    return 3 * (MAX_DISTANCE - squareDistance[pos.kingSquare(WHITE)][pos.kingSquare(BLACK)]);
}

} // namespace vardel
