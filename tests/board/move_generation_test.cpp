// Move generation: perft counts, generation order, the legal list, the
// legal-move test and count, and a comparison with a slow, independent move
// lister that follows the engine's rules (queen and knight promotions only,
// never to a third piece of a code).
#include "board/game.h"
#include "board/perft.h"
#include "board/position.h"
#include "engine/engine.h"
#include "support/board_snapshot.h"
#include "support/sanitizer_build.h"
#include "support/test_setup.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace vardel {
namespace {

using test::loadFen;
using test::squareFromText;
using test::testEngine;

constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* ENDGAME_ROOKS = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";

std::string moveText(Move move) {
    auto square = [](Square s) {
        return std::string{static_cast<char>('h' - (s & 7)), static_cast<char>('1' + (s >> 3))};
    };
    std::string text = square(move.from()) + square(move.to());
    if (move.isPromotion()) {
        text += pieceType(move.resultingPiece()) == QUEEN ? "q" : "n";
    }
    return text;
}

std::vector<std::string> listText(const MoveList& list, int first = 0) {
    std::vector<std::string> texts;
    for (int i = first; i < list.count; ++i) {
        texts.push_back(moveText(list.entries[i].move));
    }
    return texts;
}

// Published counts, at depths where no promotion can arise, plus the
// en-passant position whose capture would expose the king along a diagonal.
TEST(MoveGeneration, PerftCounts) {
    struct Case {
        const char* fen;
        int depth;
        std::uint64_t nodes;
    };
    const Case cases[] = {
        {START_FEN, 1, 20},
        {START_FEN, 2, 400},
        {START_FEN, 3, 8902},
        {START_FEN, 4, 197281},
        {KIWIPETE, 1, 48},
        {KIWIPETE, 2, 2039},
        {KIWIPETE, 3, 97862},
        {ENDGAME_ROOKS, 1, 14},
        {ENDGAME_ROOKS, 2, 191},
        {ENDGAME_ROOKS, 3, 2812},
        {ENDGAME_ROOKS, 4, 43238},
        {"6bk/8/8/3pP3/8/8/K7/8 w - d6 0 2", 1, 6},
        {"6bk/8/8/3pP3/8/8/K7/8 w - d6 0 2", 2, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " depth " + std::to_string(c.depth));
        loadFen(c.fen, MIDDLEGAME);
        EXPECT_EQ(perft(testEngine().position, c.depth), c.nodes);
        EXPECT_EQ(testEngine().game.size(), 0);
    }
}

TEST(MoveGeneration, StartPositionOrder) {
    loadFen(START_FEN);
    MoveList list;
    list.generateAll(testEngine().position);
    const std::vector<std::string> expected = {
        "g1h3", "g1f3", "b1c3", "b1a3", "h2h4", "g2g4", "f2f4", "e2e4", "d2d4", "c2c4",
        "b2b4", "a2a4", "h2h3", "g2g3", "f2f3", "e2e3", "d2d3", "c2c3", "b2b3", "a2a3"};
    EXPECT_EQ(listText(list), expected);
    EXPECT_EQ(list.cursor, list.entries);
    EXPECT_EQ(testEngine().position.countLegalMoves(), 20);
}

TEST(MoveGeneration, CaptureOrders) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<std::string> captures;
    };
    const Case cases[] = {
        {"promotions: queen captures toward a, toward h, push, then the knight",
         "3r1r2/4P3/8/8/8/8/8/K6k w - - 0 1",
         {"e7d8q", "e7f8q", "e7e8q", "e7d8n", "e7f8n", "e7e8n"}},
        {"two queens already: knight promotions only",
         "6k1/P7/8/8/8/8/8/QQ2K3 w - - 0 1",
         {"a7a8n"}},
        {"two black knights already: queen promotions only",
         "K7/8/8/8/8/8/p7/2n2n1k b - - 0 1",
         {"a2a1q"}},
        {"en passant from both sides, lower file index first",
         "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 2",
         {"f5e6", "d5e6"}},
        {"black en passant", "4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 2", {"f4e3", "d4e3"}},
        {"pawn captures before pieces, kind 0 before kind 1",
         "4k3/8/8/2p1p3/3P4/8/4K3/R6r w - - 0 1",
         {"d4c5", "d4e5", "a1h1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadFen(c.fen, MIDDLEGAME);
        MoveList list;
        list.generateCaptures(testEngine().position);
        EXPECT_EQ(listText(list), c.captures);
        EXPECT_EQ(list.cursor, list.entries);
    }
}

TEST(MoveGeneration, CastlingNeedsEmptyAndSafeSquares) {
    Position& position = testEngine().position;
    struct Case {
        const char* fen;
        const char* castle;
        bool generated;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
        {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1", false}, // through attacked f1
        {"4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1g1", false}, // out of check
        {"4k3/8/8/8/8/8/6r1/4K2R w K - 0 1", "e1g1", false}, // into check
        {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", "e1g1", false},  // f1 occupied
        {"4k3/8/8/8/8/8/1r6/R3K3 w Q - 0 1", "e1c1", true},  // attacked b1 is allowed
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", false},  // b1 occupied
        {"4k3/8/8/8/8/8/2r5/R3K3 w Q - 0 1", "e1c1", false}, // c1 attacked
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", true},
        {"r3k3/8/8/8/8/8/8/3RK3 b q - 0 1", "e8c8", false}, // d8 attacked
        // Rights from FEN text without the rook or the king in place.
        {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", "e1g1", false},
        {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", "e1g1", false},
        {"4k3/8/8/8/8/8/8/RK5R w KQ - 0 1", "e1c1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        loadFen(c.fen, MIDDLEGAME);
        MoveList list;
        list.generateAll(position);
        const std::vector<std::string> texts = listText(list);
        const bool found = std::find(texts.begin(), texts.end(), c.castle) != texts.end();
        EXPECT_EQ(found, c.generated);
    }
    // Both sides: queen-side first, right after the captures.
    loadFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", MIDDLEGAME);
    MoveList captures;
    captures.generateCaptures(position);
    MoveList list;
    list.generateAll(position);
    ASSERT_GE(list.count, captures.count + 2);
    EXPECT_EQ(moveText(list.entries[captures.count].move), "e1c1");
    EXPECT_EQ(moveText(list.entries[captures.count + 1].move), "e1g1");
}

// The kind of a quiet move, for checking the order of the groups.
char quietKind(Move move) {
    const int delta = move.to() - move.from();
    switch (pieceType(move.movingPiece())) {
    case KING:
        return delta == 2 || delta == -2 ? 'C' : 'K';
    case PAWN:
        return delta == 16 || delta == -16 ? 'D' : 'P';
    case KNIGHT:
        return 'N';
    case BISHOP:
        return 'B';
    case ROOK:
        return 'R';
    default:
        return 'Q';
    }
}

std::string kindSequence(const MoveList& list, int first) {
    std::string kinds;
    for (int i = first; i < list.count; ++i) {
        const char kind = quietKind(list.entries[i].move);
        if (kinds.empty() || kinds.back() != kind) {
            kinds += kind;
        }
    }
    return kinds;
}

// C castling, D pawn doubles, P pawn pushes, N B R Q K the pieces.
TEST(MoveGeneration, QuietOrderByPhaseAndInGenerateAll) {
    Position& position = testEngine().position;
    const char* fen = "r3k2r/8/8/8/3p4/8/P7/RNBQK2R w KQkq - 0 1";
    struct Case {
        GamePhase phase;
        const char* order;
    };
    const Case cases[] = {
        {OPENING, "CDNBQRKP"},
        {MIDDLEGAME, "CNBRQDPK"},
        {EARLY_ENDGAME, "NBRQDPKC"},
        {ENDGAME, "PKQRNBDC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        loadFen(fen, c.phase);
        MoveList list;
        list.generateCaptures(position);
        const int captures = list.count;
        MoveEntry* cursor = list.cursor;
        list.generateQuiets(position);
        EXPECT_EQ(kindSequence(list, captures), c.order);
        EXPECT_EQ(list.cursor, cursor);

        MoveList all;
        all.generateAll(position);
        EXPECT_EQ(kindSequence(all, captures), "CNBDRQPK");
        EXPECT_EQ(all.count, list.count);
    }
}

TEST(MoveGeneration, GeneratorsKeepTheOtherBitsOfASlot) {
    loadFen(START_FEN);
    MoveList list;
    for (MoveEntry& entry : list.entries) {
        entry.move.word = 0xFE000000u | (5u << 20);
        entry.score = 1234;
    }
    list.generateAll(testEngine().position);
    for (int i = 0; i < list.count; ++i) {
        EXPECT_EQ(list.entries[i].move.word & ~Move::GENERATED_MASK, 0xFC000000u | (5u << 20));
        EXPECT_FALSE(list.entries[i].move.isRookCastle());
        EXPECT_EQ(list.entries[i].score, 1234);
    }
}

TEST(MoveGeneration, LegalListAndCounts) {
    Position& position = testEngine().position;
    struct Case {
        const char* fen;
        int legal;
        bool inCheck;
    };
    const Case cases[] = {
        {START_FEN, 20, false},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 0, true}, // mate
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0, false},   // stalemate
        {"4k3/8/8/8/8/8/4q3/R3K3 w Q - 0 1", 1, true},  // only Kxe2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        loadFen(c.fen, MIDDLEGAME);
        const test::Snapshot before = test::takeSnapshot();
        MoveList list;
        list.generateLegal(position);
        EXPECT_EQ(list.count, c.legal);
        EXPECT_EQ(position.countLegalMoves(), c.legal);
        EXPECT_EQ(position.inCheck(), c.inCheck);
        for (int i = 0; i < list.count; ++i) {
            EXPECT_EQ(list.entries[i].score, 0);
        }
        position.checkState = before.board.checkState;
        EXPECT_EQ(test::snapshotDifference(before, test::takeSnapshot()), "");
    }
}

TEST(MoveGeneration, IsLegalMove) {
    Position& position = testEngine().position;
    loadFen("4k3/4P3/8/8/8/8/8/K7 w - - 0 1", MIDDLEGAME);
    EXPECT_FALSE(position.isLegalMove(Move::make(51, 59, WHITE_PAWN, WHITE_ROOK, false)));
    loadFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1", MIDDLEGAME);
    EXPECT_TRUE(position.isLegalMove(Move::make(51, 59, WHITE_PAWN, WHITE_ROOK, false)));
    EXPECT_TRUE(position.isLegalMove(Move::make(51, 59, WHITE_PAWN, WHITE_BISHOP, false)));
    EXPECT_TRUE(position.isLegalMove(Move::make(51, 59, WHITE_PAWN, WHITE_QUEEN, false)));
    EXPECT_TRUE(position.isLegalMove(Move::make(51, 59, WHITE_PAWN, WHITE_KNIGHT, false)));
    EXPECT_FALSE(position.isLegalMove(Move::make(51, 59, WHITE_PAWN, WHITE_QUEEN, true)));
    EXPECT_FALSE(position.isLegalMove(Move::make(51, 59, WHITE_PAWN, WHITE_PAWN, false)));

    loadFen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", MIDDLEGAME);
    const test::Snapshot before = test::takeSnapshot();
    const Square e4 = squareFromText("e4");
    const Square d5 = squareFromText("d5");
    EXPECT_TRUE(position.isLegalMove(Move::make(e4, d5, WHITE_PAWN, WHITE_PAWN, true)));
    EXPECT_FALSE(position.isLegalMove(Move::make(e4, d5, WHITE_PAWN, WHITE_PAWN, false)));
    // The captured-piece field does not take part in the comparison.
    Move withCaptured = Move::make(e4, d5, WHITE_PAWN, WHITE_PAWN, true);
    withCaptured.setCapturedPiece(WHITE_QUEEN);
    EXPECT_TRUE(position.isLegalMove(withCaptured));
    position.checkState = before.board.checkState;
    EXPECT_EQ(test::snapshotDifference(before, test::takeSnapshot()), "");

    // A pseudo-legal but illegal move: the pinned knight.
    loadFen("4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", MIDDLEGAME);
    EXPECT_FALSE(position.isLegalMove(Move::make(11, 28, WHITE_KNIGHT, WHITE_KNIGHT, false)));
}

// An en-passant square from FEN text that does not fit (no pawn passed it)
// gives no capture.
TEST(MoveGeneration, EnPassantSquareWithoutItsPawnGivesNoCapture) {
    for (const char* fen : {"4k3/8/8/8/3p4/8/8/4K3 b - e3 0 1", "4k3/8/8/8/3pN3/8/8/4K3 b - e3 0 1",
                            "4k3/8/8/8/8/8/8/4K3 w - a1 0 1", "4k3/8/8/8/8/8/8/4K3 b - h8 0 1"}) {
        SCOPED_TRACE(fen);
        loadFen(fen, MIDDLEGAME);
        MoveList list;
        list.generateCaptures(testEngine().position);
        EXPECT_EQ(list.count, 0);
    }
}

// --- the independent lister ---------------------------------------------

// A plain square-array board with its own move rules, sharing nothing with
// the engine's generators, attack tables or make/unmake.
struct SlowBoard {
    int square[64]; // piece code or -1
    int side;
    bool kingside[2];
    bool queenside[2];
    int ep;
};

struct SlowMove {
    int from, to, moving, resulting;
    bool capture;
    bool operator<(const SlowMove& o) const {
        return std::tie(from, to, moving, resulting, capture) <
               std::tie(o.from, o.to, o.moving, o.resulting, o.capture);
    }
    bool operator==(const SlowMove& o) const = default;
};

void PrintTo(const SlowMove& m, std::ostream* os) {
    *os << m.from << "-" << m.to << " piece " << m.moving << " to " << m.resulting
        << (m.capture ? " capture" : "");
}

SlowBoard slowFromPosition() {
    Position& position = testEngine().position;
    SlowBoard b{};
    for (int s = 0; s < 64; ++s) {
        b.square[s] = -1;
        for (int code = 0; code < PIECE_CODES; ++code) {
            if (position.pieces[code] & (Bitboard{1} << s)) b.square[s] = code;
        }
    }
    b.side = position.sideToMove;
    for (int c = 0; c < 2; ++c) {
        b.kingside[c] = position.castleKingside[c] != 0;
        b.queenside[c] = position.castleQueenside[c] != 0;
    }
    b.ep = position.epSquare;
    return b;
}

bool onBoard(int rank, int file) {
    return rank >= 0 && rank < 8 && file >= 0 && file < 8;
}
int at(int rank, int file) {
    return 8 * rank + file;
}

// Is the square attacked by a piece of colour by? (file here = file index)
bool slowAttacked(const SlowBoard& b, int sq, int by) {
    const int r = sq >> 3, f = sq & 7;
    const int pawnRank = by == WHITE ? r - 1 : r + 1;
    for (int df : {-1, 1}) {
        if (onBoard(pawnRank, f + df) && b.square[at(pawnRank, f + df)] == PAWN + by) return true;
    }
    static const int knightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                          {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (const auto& step : knightSteps) {
        if (onBoard(r + step[0], f + step[1]) &&
            b.square[at(r + step[0], f + step[1])] == KNIGHT + by)
            return true;
    }
    for (int dr = -1; dr <= 1; ++dr) {
        for (int df = -1; df <= 1; ++df) {
            if ((dr || df) && onBoard(r + dr, f + df) && b.square[at(r + dr, f + df)] == KING + by)
                return true;
        }
    }
    for (int dr = -1; dr <= 1; ++dr) {
        for (int df = -1; df <= 1; ++df) {
            if (!dr && !df) continue;
            const bool diagonal = dr && df;
            for (int rr = r + dr, ff = f + df; onBoard(rr, ff); rr += dr, ff += df) {
                const int piece = b.square[at(rr, ff)];
                if (piece < 0) continue;
                if (piece == QUEEN + by || piece == (diagonal ? BISHOP : ROOK) + by) return true;
                break;
            }
        }
    }
    return false;
}

int slowCount(const SlowBoard& b, int code) {
    int n = 0;
    for (int piece : b.square)
        n += piece == code;
    return n;
}

std::vector<SlowMove> slowPseudoMoves(const SlowBoard& b) {
    std::vector<SlowMove> moves;
    const int us = b.side, them = us ^ 1;
    auto isEnemy = [&](int sq) { return b.square[sq] >= 0 && (b.square[sq] & 1) == them; };
    for (int sq = 0; sq < 64; ++sq) {
        const int piece = b.square[sq];
        if (piece < 0 || (piece & 1) != us) continue;
        const int r = sq >> 3, f = sq & 7;
        const int type = pieceType(piece);
        if (type == PAWN) {
            const int dir = us == WHITE ? 1 : -1;
            const int lastRank = us == WHITE ? 7 : 0;
            const int startRank = us == WHITE ? 1 : 6;
            auto add = [&](int to, bool capture) {
                if ((to >> 3) == lastRank) {
                    for (int promoted : {QUEEN + us, KNIGHT + us}) {
                        if (slowCount(b, promoted) < 2)
                            moves.push_back({sq, to, piece, promoted, capture});
                    }
                } else {
                    moves.push_back({sq, to, piece, piece, capture});
                }
            };
            if (!onBoard(r + dir, f)) continue;
            const int ahead = at(r + dir, f);
            if (b.square[ahead] < 0) {
                add(ahead, false);
                if (r == startRank && b.square[at(r + 2 * dir, f)] < 0) {
                    moves.push_back({sq, at(r + 2 * dir, f), piece, piece, false});
                }
            }
            for (int df : {-1, 1}) {
                if (!onBoard(r + dir, f + df)) continue;
                const int to = at(r + dir, f + df);
                if (isEnemy(to)) add(to, true);
                if (to == b.ep) moves.push_back({sq, to, piece, piece, true});
            }
            continue;
        }
        auto addStep = [&](int rr, int ff) {
            if (!onBoard(rr, ff)) return false;
            const int to = at(rr, ff);
            if (b.square[to] < 0) {
                moves.push_back({sq, to, piece, piece, false});
                return true;
            }
            if (isEnemy(to)) moves.push_back({sq, to, piece, piece, true});
            return false;
        };
        if (type == KNIGHT) {
            for (auto [dr, df] :
                 {std::pair{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}})
                addStep(r + dr, f + df);
            continue;
        }
        if (type == KING) {
            for (int dr = -1; dr <= 1; ++dr)
                for (int df = -1; df <= 1; ++df)
                    if (dr || df) addStep(r + dr, f + df);
            continue;
        }
        for (int dr = -1; dr <= 1; ++dr) {
            for (int df = -1; df <= 1; ++df) {
                if (!dr && !df) continue;
                const bool diagonal = dr && df;
                if (type == BISHOP && !diagonal) continue;
                if (type == ROOK && diagonal) continue;
                for (int rr = r + dr, ff = f + df; addStep(rr, ff); rr += dr, ff += df) {
                }
            }
        }
    }
    // Castling: file index 3 is the e-file.
    const int back = us == WHITE ? 0 : 7;
    const int king = at(back, 3);
    auto empty = [&](int file) { return b.square[at(back, file)] < 0; };
    auto safe = [&](int file) { return !slowAttacked(b, at(back, file), them); };
    if (b.queenside[us] && empty(4) && empty(5) && empty(6) && safe(3) && safe(4) && safe(5)) {
        moves.push_back({king, king + 2, KING + us, KING + us, false});
    }
    if (b.kingside[us] && empty(2) && empty(1) && safe(3) && safe(2) && safe(1)) {
        moves.push_back({king, king - 2, KING + us, KING + us, false});
    }
    return moves;
}

SlowBoard slowMake(const SlowBoard& b, const SlowMove& m) {
    SlowBoard n = b;
    const int us = b.side;
    n.ep = -1;
    if (pieceType(m.moving) == PAWN && m.to == b.ep && m.capture) {
        n.square[us == WHITE ? m.to - 8 : m.to + 8] = -1;
    }
    n.square[m.from] = -1;
    n.square[m.to] = m.resulting;
    if (pieceType(m.moving) == PAWN && (m.to - m.from == 16 || m.from - m.to == 16)) {
        n.ep = (m.from + m.to) / 2;
    }
    if (pieceType(m.moving) == KING) {
        n.kingside[us] = n.queenside[us] = false;
        if (m.to - m.from == -2) {
            n.square[m.from - 1] = n.square[m.from - 3];
            n.square[m.from - 3] = -1;
        } else if (m.to - m.from == 2) {
            n.square[m.from + 1] = n.square[m.from + 4];
            n.square[m.from + 4] = -1;
        }
    }
    for (int c = 0; c < 2; ++c) {
        const int kingsideCorner = c == WHITE ? 0 : 56;
        const int queensideCorner = c == WHITE ? 7 : 63;
        if (m.from == kingsideCorner || m.to == kingsideCorner) n.kingside[c] = false;
        if (m.from == queensideCorner || m.to == queensideCorner) n.queenside[c] = false;
    }
    n.side = us ^ 1;
    return n;
}

int slowKing(const SlowBoard& b, int colour) {
    for (int s = 0; s < 64; ++s)
        if (b.square[s] == KING + colour) return s;
    return -1;
}

std::vector<SlowMove> slowLegalMoves(const SlowBoard& b) {
    std::vector<SlowMove> legal;
    for (const SlowMove& m : slowPseudoMoves(b)) {
        const SlowBoard after = slowMake(b, m);
        if (!slowAttacked(after, slowKing(after, b.side), b.side ^ 1)) legal.push_back(m);
    }
    std::sort(legal.begin(), legal.end());
    return legal;
}

// Walks both trees side by side, comparing the legal move sets at every node
// and the boards after every move; returns the leaf count.
std::uint64_t compareTrees(const SlowBoard& slow, int depth, std::string& path) {
    Position& position = testEngine().position;
    const std::vector<SlowMove> expected = slowLegalMoves(slow);
    MoveList list;
    list.generateLegal(position);
    std::vector<SlowMove> actual;
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.entries[i].move;
        actual.push_back({m.from(), m.to(), m.movingPiece(), m.resultingPiece(), m.captureFlag()});
    }
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected) << "at" << path;
    if (actual != expected) return 0;
    if (depth == 1) return actual.size();
    std::uint64_t leaves = 0;
    for (int i = 0; i < list.count; ++i) {
        Move move = list.entries[i].move;
        const SlowMove slowMove{move.from(), move.to(), move.movingPiece(), move.resultingPiece(),
                                move.captureFlag()};
        UndoRecord undo;
        EXPECT_TRUE(position.makeMove(move, undo));
        const std::size_t length = path.size();
        path += " " + moveText(move);
        const SlowBoard next = slowMake(slow, slowMove);
        const SlowBoard mirror = slowFromPosition();
        EXPECT_TRUE(
            std::equal(std::begin(next.square), std::end(next.square), std::begin(mirror.square)) &&
            next.ep == mirror.ep && next.kingside[0] == mirror.kingside[0] &&
            next.kingside[1] == mirror.kingside[1] && next.queenside[0] == mirror.queenside[0] &&
            next.queenside[1] == mirror.queenside[1])
            << "board differs after" << path;
        leaves += compareTrees(next, depth - 1, path);
        path.resize(length);
        position.unmakeMove(move, undo);
    }
    return leaves;
}

// Positions where promotions arise: the engine's counts differ from standard
// chess there, so the slow lister is the reference.
TEST(MoveGeneration, AgreesWithTheSlowListerWherePromotionsArise) {
    struct Case {
        const char* fen;
        int depth;
    };
    const Case cases[] = {
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2},
        {"8/P1k5/K7/8/8/8/6p1/8 w - - 0 1", 4},
        {"r3k2r/8/8/8/3pPp2/8/8/R3K2R b KQkq e3 0 1", 3},
        {KIWIPETE, 2},
        {"4k3/1P6/8/8/8/8/8/QQ2K3 w - - 0 1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        loadFen(c.fen, MIDDLEGAME);
        std::string path;
        const std::uint64_t leaves = compareTrees(slowFromPosition(), c.depth, path);
        EXPECT_EQ(perft(testEngine().position, c.depth), leaves);
    }
}

// Counted by hand: White to move, pawn a7, king a6 against king c7 and a
// pawn g2. a8=Q, a8=N, Ka5, Kb5 (b6 and b7 touch the king on c7) = 4 moves.
TEST(MoveGeneration, HandCountedPromotionPosition) {
    loadFen("8/P1k5/K7/8/8/8/6p1/8 w - - 0 1", MIDDLEGAME);
    EXPECT_EQ(perft(testEngine().position, 1), 4u);
}

// Chess960 positions of our own, counted by an independent engine: Double
// Fischer Random (different files for the two colours), the king on b or g,
// rooks already on their targets, a king in check from the back rank, the
// same board in Shredder-FEN and X-FEN, and a rook that shields its own king
// from a rook on the back rank (castling would leave the king attacked).
TEST(Chess960, PerftCountsOfOwnPositions) {
    struct Case {
        const char* fen;
        int depth;
        std::uint64_t nodes;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/rR2K1N1 w Q - 0 1", 1, 11},
        {"4k3/8/8/8/8/8/8/rR2K1N1 w Q - 0 1", 4, 34391},
        {"bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/RKRBBNQN w CAfd - 0 1", 3, 8154},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/RK3R2 w AFgb - 0 1", 3, 14031},
        {"1r2k1r1/8/8/8/8/8/8/RK3R2 w AFgb - 0 1", 4, 32361},
        {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/3RKR2 w FDha - 0 1", 3, 12534},
        {"r5kr/8/8/8/8/8/8/3RKR2 b FDha - 0 1", 3, 10493},
        {"r5kr/8/8/8/8/8/8/3RKR2 b KQkq - 0 1", 3, 10493},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " depth " + std::to_string(c.depth));
        loadFen(c.fen, MIDDLEGAME);
        EXPECT_EQ(testEngine().position.chess960, 1);
        EXPECT_EQ(perft(testEngine().position, c.depth), c.nodes);
    }
}

// The shielding rook: b1 stands between the black rook on a1 and the king's
// path, but once it has gone to d1 the king on c1 would be attacked.
TEST(Chess960, CastlingMovesAreGeneratedOnlyWhenAllowed) {
    struct Case {
        const char* fen;
        std::vector<std::string> castling; // king square + rook square
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/rR2K1N1 w Q - 0 1", {}},
        {"4k3/8/8/8/8/8/8/1R2K1N1 w Q - 0 1", {"e1b1"}},
        // King on b: long castling keeps the king's path short; the short
        // one walks to g1 past the f1 rook, which stays.
        {"4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1", {"b1a1", "b1f1"}},
        // A piece between king and target, then an attacked transit square.
        {"4k3/8/8/8/8/8/8/RK2NR2 w AF - 0 1", {"b1a1"}},
        {"4k3/8/8/8/8/4r3/8/RK3R2 w AF - 0 1", {"b1a1"}},
        // The king already on g1 castles short by moving the rook alone.
        {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", {"g1a1", "g1h1"}},
        // King and rook swap squares (f8 and g8) on Black's side.
        {"5kr1/8/8/8/8/8/8/4K3 b g - 0 1", {"f8g8"}},
        // The king in check castles neither way.
        {"1r2k1r1/8/8/8/8/8/8/RK3R2 w AF - 0 1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        loadFen(c.fen, MIDDLEGAME);
        MoveList list;
        list.generateLegal(testEngine().position);
        std::vector<std::string> castling;
        for (int i = 0; i < list.count; ++i)
            if (list.entries[i].move.isRookCastle())
                castling.push_back(moveText(list.entries[i].move));
        EXPECT_EQ(castling, c.castling);
    }
}

// Whether a promotion can occur within depth plies: a pawn close enough to
// its last rank. Our generators make queen and knight promotions only, so
// published counts hold only where none can arise.
bool promotionWithin(const Position& pos, int depth) {
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        for (Bitboard pawns = pos.pieces[PAWN + colour]; pawns; pawns &= pawns - 1) {
            const int rank = lowestSquare(pawns) >> 3;
            const int steps = colour == WHITE ? 7 - rank : rank;
            const int moves = steps == 6 ? 5 : steps; // a double step first
            const int ply = 2 * moves - (colour == pos.sideToMove ? 1 : 0);
            if (ply <= depth) return true;
        }
    }
    return false;
}

// The published Chess960 perft counts: every position at a shallow depth, a
// sample deeper; positions where a promotion could arise within the depth
// are left out (see promotionWithin).
TEST(Chess960, PerftMatchesThePublishedCounts) {
    const std::string path = std::string(VARDEL_SHARED_DATA) + "/chess960.perft";
    std::ifstream file(path);
    if (!file) GTEST_SKIP() << "no " << path << ": published Chess960 counts not checked";
    struct Record {
        std::string fen;
        std::uint64_t nodes[7] = {};
    };
    std::vector<Record> records;
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("epd ", 0) == 0) {
            records.push_back(Record{line.substr(4)});
        } else if (line.rfind("perft ", 0) == 0 && !records.empty()) {
            const int depth = std::stoi(line.substr(6, 1));
            if (depth >= 1 && depth <= 6) records.back().nodes[depth] = std::stoull(line.substr(8));
        }
    }
    ASSERT_EQ(records.size(), 960u);
    // Sanitizer builds are many times slower: a sixteenth of the positions,
    // at the shallow depth only.
    const int sample = test::SANITIZER_BUILD ? 16 : 1;
    int compared = 0;
    for (std::size_t i = 0; i < records.size(); i += sample) {
        const Record& record = records[i];
        int depth = 3;
        if (i % 32 == 0 && !test::SANITIZER_BUILD) depth = 4;
        if (i % 480 == 0 && !test::SANITIZER_BUILD) depth = 5;
        SCOPED_TRACE(record.fen + " depth " + std::to_string(depth));
        loadFen(record.fen, MIDDLEGAME);
        if (promotionWithin(testEngine().position, depth)) continue;
        EXPECT_EQ(perft(testEngine().position, depth), record.nodes[depth]);
        ++compared;
    }
    EXPECT_GT(compared, static_cast<int>(records.size() / sample / 2));
}

} // namespace
} // namespace vardel
