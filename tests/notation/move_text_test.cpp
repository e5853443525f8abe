// Coordinate and long move text, read against the test engine's board.
#include "board/position.h"
#include "engine/engine.h"
#include "notation/move_text.h"
#include "support/log_capture.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace vardel {
namespace {

using test::testEngine;

// Squares count from h1 = 0 along the rank to a1 = 7, then up rank by rank, so a square is 8 *
// (rank - 1) plus its distance from the h-file. e4 is 8 * 3 + 3 = 27 and d6 is 8 * 5 + 4 = 44. The
// other tests here write their squares in this numbering.
TEST(MoveText, SquareTextCountsFilesFromTheHFile) {
    const struct {
        Square square;
        const char* text;
    } cases[] = {{0, "h1"}, {7, "a1"}, {11, "e2"}, {27, "e4"}, {44, "d6"}, {56, "h8"}, {63, "a8"}};
    for (const auto& c : cases)
        EXPECT_EQ(squareText(c.square), c.text) << c.square;
}

// A valid text is file, rank, file, rank in lower case, with at most one more letter out of q, r,
// b, n in either case. No board is consulted, so h8a1 passes although no particular piece is asked
// for.
TEST(MoveText, IsCoordinateTextChecksShapeOnly) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"e2e4", true},   {"a1h8", true},   {"h8a1", true},  {"a7a8Q", true},   {"a7a8q", true},
        {"a7a8n", true},  {"a7a8B", true},  {"a7a8r", true}, {"e2e3e", false},  {"e2e4k", false},
        {"e2e4K", false}, {"e9e4", false},  {"e0e4", false}, {"i2e4", false},   {"e2i4", false},
        {"E2E4", false},  {"e2e", false},   {"", false},     {"e2e4qq", false}, {"e2-e4", false},
        {"2e4e", false},  {"e2e4 ", false}, {"e2e9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isCoordinateText(c.text), c.valid) << c.text;
}

// One text and what parsing it must give. resulting differs from moving only in the promotion
// rows, and coordinate is what the writer gives back, which need not equal text: a7a8Q comes back
// as a7a8q.
struct ParseCase {
    const char* fen;
    const char* text;
    Square from;
    Square to;
    int moving;
    int resulting;
    bool capture;
    const char* coordinate;
    const char* longForm;
};

TEST(MoveText, ParseFillsTheMoveAndBothWritersAgree) {
    const char* promotionFen = "8/P6k/8/8/8/8/8/K7 w - - 0 1";
    const char* blackPromotionFen = "k7/8/8/8/8/8/p6K/8 b - - 0 1";
    // The pawn on e5 and the knight on b5 both reach d6, so the same empty target square is tested
    // once as a capture and once as a quiet move.
    const char* enPassantFen = "rnbqkbnr/ppp1pppp/8/1N1pP3/8/8/PPPP1PPP/R1BQKBNR w KQkq d6 0 3";
    // With the a-file open between the rooks, this board serves the two castling rows and also the
    // plain capture a1a8.
    const char* castlingFen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* castlingBlackFen = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const char* knightFen = "rnbqkbnr/pppp1ppp/8/4p3/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 2";
    const ParseCase cases[] = {
        {START_FEN, "e2e4", 11, 27, WHITE_PAWN, WHITE_PAWN, false, "e2e4", "Pe2-e4"},
        {START_FEN, "g1f3", 1, 18, WHITE_KNIGHT, WHITE_KNIGHT, false, "g1f3", "Ng1-f3"},
        // Onto a piece of one's own side is no capture; legality is the caller's business.
        {START_FEN, "d1d2", 4, 12, WHITE_QUEEN, WHITE_QUEEN, false, "d1d2", "Qd1-d2"},
        {promotionFen, "a7a8Q", 55, 63, WHITE_PAWN, WHITE_QUEEN, false, "a7a8q", "Pa7-a8Q"},
        {promotionFen, "a7a8q", 55, 63, WHITE_PAWN, WHITE_QUEEN, false, "a7a8q", "Pa7-a8Q"},
        {promotionFen, "a7a8N", 55, 63, WHITE_PAWN, WHITE_KNIGHT, false, "a7a8n", "Pa7-a8N"},
        {promotionFen, "a7a8b", 55, 63, WHITE_PAWN, WHITE_BISHOP, false, "a7a8b", "Pa7-a8B"},
        {promotionFen, "a7a8R", 55, 63, WHITE_PAWN, WHITE_ROOK, false, "a7a8r", "Pa7-a8R"},
        // The promotion letter takes the colour of the side to move.
        {blackPromotionFen, "a2a1n", 15, 7, BLACK_PAWN, BLACK_KNIGHT, false, "a2a1n", "pa2-a1n"},
        {blackPromotionFen, "a2a1Q", 15, 7, BLACK_PAWN, BLACK_QUEEN, false, "a2a1q", "pa2-a1q"},
        // En passant: d6 is empty but is the en-passant square and a pawn moves there.
        {enPassantFen, "e5d6", 35, 44, WHITE_PAWN, WHITE_PAWN, true, "e5d6", "Pe5xd6"},
        // A knight onto the en-passant square captures nothing.
        {enPassantFen, "b5d6", 38, 44, WHITE_KNIGHT, WHITE_KNIGHT, false, "b5d6", "Nb5-d6"},
        {castlingFen, "e1g1", 3, 1, WHITE_KING, WHITE_KING, false, "e1g1", "Ke1-g1"},
        {castlingFen, "e1c1", 3, 5, WHITE_KING, WHITE_KING, false, "e1c1", "Ke1-c1"},
        {castlingBlackFen, "e8c8", 59, 61, BLACK_KING, BLACK_KING, false, "e8c8", "ke8-c8"},
        {knightFen, "f3e5", 18, 35, WHITE_KNIGHT, WHITE_KNIGHT, true, "f3e5", "Nf3xe5"},
        {castlingFen, "a1a8", 7, 63, WHITE_ROOK, WHITE_ROOK, true, "a1a8", "Ra1xa8"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        // The text holds no piece or colour, so the parser takes them from the board, which has to
        // be set up before each row.
        test::loadFen(c.fen);
        // Bits outside the generated fields (captured piece, bits 26-31) survive;
        // the rook-castling bit is written.
        Move move{0xFE000000u | (static_cast<std::uint32_t>(BLACK_ROOK) << 20) | 0x010FFFFFu};
        ASSERT_TRUE(parseCoordinateMove(testEngine().position, c.text, move));
        EXPECT_EQ(move.from(), c.from);
        EXPECT_EQ(move.to(), c.to);
        EXPECT_EQ(move.movingPiece(), c.moving);
        EXPECT_EQ(move.resultingPiece(), c.resulting);
        EXPECT_EQ(move.captureFlag(), c.capture);
        // The black rook was put in bits 20 to 23 beforehand and must still be there, even after a
        // quiet move: parsing sets the capture flag but leaves the captured piece to others.
        EXPECT_EQ(move.capturedPiece(), BLACK_ROOK);
        // The starting word has bits 25 to 31 set, and the mask picks out those seven. 0xFC000000
        // means that bit 25 was cleared and the six above it were kept.
        EXPECT_EQ(move.word & 0xFE000000u, 0xFC000000u);
        // Both writers see only the move word, not the board, so these two lines also show that
        // the parser stored enough in it.
        EXPECT_EQ(coordinateText(move), c.coordinate);
        EXPECT_EQ(longText(move), c.longForm);
    }
}

TEST(MoveText, PromotionLetterOnlyForPromotionTypes) {
    // A resulting piece that is no promotion type (here a king) adds no letter.
    const Move odd = Move::make(51, 59, WHITE_PAWN, WHITE_KING, false);
    EXPECT_EQ(coordinateText(odd), "e7e8");
    // 51 is e7 and 59 is e8. The long form does print the king as the resulting piece, so the two
    // writers differ here on purpose of the test.
    EXPECT_EQ(longText(odd), "Pe7-e8K");
}

// Parsing can fail in two ways: a text of the wrong shape is logged, while a well-formed text with
// no piece of the side to move on its from-square just returns false.
TEST(MoveText, BadTextIsLoggedAndMissingPieceIsSilent) {
    test::loadFen(START_FEN);
    const struct {
        const char* text;
        bool logged;
    } cases[] = {
        {"e2e4k", true}, {"e9e4", true}, {"", true},
        {"e2-e4", true}, {"%s%n", true}, {"e3e4", false}, // empty from-square
        {"e7e5", false},                                  // a piece, but not of the side to move
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::LogCapture log;
        Move move{0x12345678u};
        EXPECT_FALSE(parseCoordinateMove(testEngine().position, c.text, move));
        // The text must appear in the log exactly as given. For the row with %s%n this shows that
        // it is not used as a format string.
        EXPECT_EQ(log.text(),
                  c.logged ? std::string(c.text) + " is no valid move-string !\r\n" : "");
    }
}

// Round trip from generated move to text and back. The boards bring in castling, en passant and
// promotions for both sides, the cases where the from and to squares alone do not describe the
// move.
TEST(MoveText, EveryGeneratedMoveReadsBackFromItsText) {
    const char* fens[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq a3 0 1",
        "rnbqkbnr/ppp1pppp/8/1N1pP3/8/8/PPPP1PPP/R1BQKBNR w KQkq d6 0 3",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        test::loadFen(fen);
        MoveList list;
        list.generateAll(testEngine().position);
        // An empty list would let the loop below pass without testing anything.
        ASSERT_GT(list.count, 0);
        for (int i = 0; i < list.count; ++i) {
            const Move generated = list.entries[i].move;
            Move read{};
            ASSERT_TRUE(parseCoordinateMove(testEngine().position, coordinateText(generated), read))
                << longText(generated);
            EXPECT_TRUE(read.sameMove(generated))
                << longText(generated) << " read as " << longText(read);
        }
    }
}

TEST(MoveText, RandomTextNeverHarmsThePosition) {
    Position& position = testEngine().position;
    test::loadFen(START_FEN);
    const HashKey keyBefore = position.hashKey;
    const Bitboard occupiedBefore = position.occupied;
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    static const char letters[] = "abcdefghi012345789BNQRKbnqrk -\0\xff";
    // The length is passed because the alphabet contains a zero byte, at which a plain C string
    // would end. The - 1 drops just the terminating zero.
    const std::string alphabet(letters, sizeof letters - 1);
    for (int round = 0; round < 5000; ++round) {
        // Lengths run from 0 to 6, on both sides of the valid 4 and 5.
        std::string text(random() % 7, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        Move move{};
        if (parseCoordinateMove(position, text, move)) {
            EXPECT_TRUE(isCoordinateText(text));
            // Only the two squares are compared, as the promotion letter may come back in another
            // case.
            EXPECT_EQ(coordinateText(move).substr(0, 4), text.substr(0, 4));
        }
    }
    EXPECT_EQ(position.hashKey, keyBefore);
    EXPECT_EQ(position.occupied, occupiedBefore);
}

} // namespace
} // namespace vardel
