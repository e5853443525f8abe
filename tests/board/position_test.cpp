// The position: set-up fields, the lenient FEN reader and its error count,
// derived data and keys against slow recomputations, and the self-check.
#include "board/position.h"
#include "engine/engine.h"
#include "eval/eval_params.h"
#include "platform/log_file.h"
#include "support/test_setup.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace vardel {
namespace {

using test::initTablesOnce;
using test::loadFen;
using test::testEngine;

// Read during dynamic initialisation, before any test or set-up has run: the
// board must already point at a parameter set.
const bool initialSetIsOpening = testEngine().position.evalParams == &evalParamSets[OPENING];

// Counts the "FEN-ParseError" messages written while it lives. The log file is
// opened once per process, so all tests here append to one file.
class FenErrorCount {
  public:
    // The log's size is taken before logging is switched on, so whatever earlier tests left in the
    // shared log lies before start_ and is not counted. start_ needs path_, which works because
    // path_ is declared first.
    FenErrorCount() : path_(logPath()), start_(fileSize()) { loggingEnabled = true; }
    // Logging goes off unconditionally rather than back to its earlier value, so two live counters
    // would interfere: the first to die silences the other.
    ~FenErrorCount() { loggingEnabled = false; }
    FenErrorCount(const FenErrorCount&) = delete;
    FenErrorCount& operator=(const FenErrorCount&) = delete;

    // Opens the log afresh and reads from start_ to the end, so it can be called repeatedly while
    // the object lives. A log that does not exist yet reads as empty text and gives 0.
    int count() const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        const std::string text(std::istreambuf_iterator<char>(in), {});
        // Messages are written without a line break, so several run together on one line. Counting
        // occurrences of the text works where counting lines would not.
        int found = 0;
        for (std::size_t at = text.find(ERROR_TEXT); at != std::string::npos;
             at = text.find(ERROR_TEXT, at + 1))
            ++found;
        return found;
    }

    // Everything written, to check that the message is written bare.
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    static constexpr const char* ERROR_TEXT = "FEN-ParseError";

    // Fixes the path on the first call and returns the same one afterwards. A program path that is
    // already set is kept; otherwise one in the temporary directory is made up, with the process
    // id in it so that test processes running side by side do not share a log.
    static std::string logPath() {
        static const std::string path = [] {
            if (programPath().empty())
                setProgramPath((std::filesystem::temp_directory_path() /
                                ("vardel_board_tests_" + std::to_string(::getpid())))
                                   .string());
            return programPath() + ".log";
        }();
        return path;
    }
    std::uintmax_t fileSize() const {
        // The error_code overload reports a missing log instead of throwing. Size 0 then makes the
        // count start at the first byte, which is right for a log created by the first message.
        std::error_code error;
        const auto size = std::filesystem::file_size(path_, error);
        return error ? 0 : size;
    }

    // Declaration order matters: the constructor fills path_ first and then measures that path for
    // start_.
    std::string path_;
    std::uintmax_t start_;
};

// Every square-valued field in range: what the reader must guarantee for any text.
void expectSquaresInRange() {
    Position& position = testEngine().position;
    EXPECT_GE(position.epSquare, -1);
    EXPECT_LE(position.epSquare, 63);
    for (int code = 0; code < PIECE_CODES; ++code) {
        for (int slot = 0; slot < 2; ++slot) {
            // Pawns are not listed by square: both their slots hold the constant PAWN_SLOT. For
            // other pieces -1 marks an unused slot, so the allowed range starts there.
            const int s = position.PieceList[code][slot];
            if (pieceType(code) == PAWN)
                EXPECT_EQ(s, PAWN_SLOT);
            else
                EXPECT_TRUE(s >= -1 && s <= 63) << "code " << code << " slot " << slot;
        }
    }
    EXPECT_TRUE(position.sideToMove == WHITE || position.sideToMove == BLACK);
}

// Loads into the shared engine position and leaves it there. Callers rely on this: after a keyOf
// call they go on to check other fields of the same position.
HashKey keyOf(std::string_view fen) {
    loadFen(fen);
    return testEngine().position.hashKey;
}

TEST(Position, BoardPointsAtAParameterSetBeforeTheFirstSetUp) {
    EXPECT_TRUE(initialSetIsOpening);
}

TEST(Position, StartPositionFields) {
    Position& position = testEngine().position;
    loadFen(START_FEN);
    EXPECT_EQ(position.pieceTotal(), 32);
    EXPECT_EQ(popCount(position.occupied), 32);
    // The sum of PIECE_VALUE over one side's men. The number is pinned here, so a change to the
    // value table has to change it too.
    EXPECT_EQ(position.material[WHITE], 4075);
    EXPECT_EQ(position.material[BLACK], 4075);
    EXPECT_EQ(position.castleKingside[WHITE], 1);
    EXPECT_EQ(position.castleQueenside[WHITE], 1);
    EXPECT_EQ(position.castleKingside[BLACK], 1);
    EXPECT_EQ(position.castleQueenside[BLACK], 1);
    EXPECT_EQ(position.epSquare, -1);
    EXPECT_EQ(position.sideToMove, WHITE);
    EXPECT_EQ(position.halfmoveClock, 0);
    EXPECT_EQ(position.moveNumber, 1);
    // Squares count from h1 = 0 leftwards and upwards, so a1 is 7 and h8 is 56. With two pieces of
    // a code, the lower square goes into slot 0.
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][0], 1); // g1
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][1], 6); // b1
    EXPECT_EQ(position.PieceList[WHITE_KING][0], 3);   // e1
    EXPECT_EQ(position.PieceList[WHITE_KING][1], -1);
    EXPECT_EQ(position.kingSquare(BLACK), 59); // e8
    EXPECT_EQ(position.PieceList[WHITE_PAWN][0], PAWN_SLOT);
    EXPECT_EQ(position.PieceList[BLACK_PAWN][1], PAWN_SLOT);
    // The second rank is squares 8 to 15, which are bits 8 to 15 of the set.
    EXPECT_EQ(position.pieces[WHITE_PAWN], 0x000000000000FF00ull);
    EXPECT_EQ(position.pieces[BLACK_ROOK], squareBit[56] | squareBit[63]);
    // One sum covers both colours, so in the mirrored start position the two sides' contributions
    // cancel out.
    EXPECT_EQ(position.pieceSquareSum, 0);
    EXPECT_NE(position.hashKey, 0u);
    EXPECT_TRUE(position.isConsistent());
}

TEST(Position, KeysOfSpecialFields) {
    Position& position = testEngine().position;
    initTablesOnce();
    // An empty board with nothing else to key has key 0.
    loadFen("8/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ(position.hashKey, 0u);
    EXPECT_EQ(position.pawnHashKey, 0u);

    const char* board = "4k3/8/8/8/4P3/8/8/4K3 ";
    // The baseline: this board with White to move and no other rights. Each later key differs from
    // it in one field, so XOR with the baseline leaves exactly the keys of that field.
    const HashKey white = keyOf(std::string(board) + "w - - 0 1");
    EXPECT_EQ(keyOf(std::string(board) + "b - - 0 1"), white ^ zobristSide);
    // The en-passant key counts even with no pawn able to take.
    EXPECT_EQ(keyOf(std::string(board) + "w - e3 0 1"), white ^ zobristEnPassant[19]);
    EXPECT_EQ(position.epSquare, 19);
    EXPECT_EQ(keyOf(std::string(board) + "w KQkq - 0 1"),
              white ^ zobristCastle[0] ^ zobristCastle[1] ^ zobristCastle[2] ^ zobristCastle[3]);
    // The rights are checked by name here, because the case above uses all four and would still
    // pass if two of their keys were swapped.
    EXPECT_EQ(keyOf(std::string(board) + "w Qk - 0 1"),
              white ^ zobristCastle[CASTLE_WHITE_QUEENSIDE] ^ zobristCastle[CASTLE_BLACK_KINGSIDE]);
    // The pawn key sees pawns only.
    EXPECT_EQ(position.pawnHashKey, zobristPiece[27][WHITE_PAWN]);
}

TEST(Position, FlipSideKeepsTheKeyInStepButSetSideToMoveDoesNot) {
    Position& position = testEngine().position;
    loadFen(START_FEN);
    const HashKey key = position.hashKey;
    // XOR with the side key is its own inverse, so flipping twice must bring back the first key
    // exactly.
    position.flipSide();
    EXPECT_EQ(position.sideToMove, BLACK);
    EXPECT_EQ(position.hashKey, key ^ zobristSide);
    EXPECT_TRUE(position.isConsistent());
    position.flipSide();
    EXPECT_EQ(position.hashKey, key);

    position.setSideToMove(BLACK);
    EXPECT_EQ(position.sideToMove, BLACK);
    // The key still describes White to move although Black is on move. A caller of setSideToMove
    // has to bring the key up to date itself, for example through a full recomputation.
    EXPECT_EQ(position.hashKey, key);
    // Puts the side back, so the shared position matches its unchanged key again.
    position.setSideToMove(WHITE);
}

TEST(Position, ResetTouchesOnlyItsFields) {
    Position& position = testEngine().position;
    // Side, castling, en-passant square, both counters and the phase all differ from what a reset
    // gives or from the opening phase, so a field that was wrongly kept or wrongly cleared shows
    // up.
    loadFen("4k3/8/8/8/8/8/8/4K2R b K e3 7 30", ENDGAME);
    position.hasCastled[WHITE] = 1;
    const Position before = position;
    position.resetPosition();
    // The piece sets are emptied while the occupancy, material and key below keep their old
    // values. Between resetPosition and the recomputation the board therefore contradicts itself.
    for (Bitboard set : position.pieces)
        EXPECT_EQ(set, 0u);
    EXPECT_EQ(position.sideToMove, WHITE);
    EXPECT_EQ(position.epSquare, -1);
    EXPECT_EQ(position.halfmoveClock, 0);
    EXPECT_EQ(position.moveNumber, 1);
    // A reset grants all four rights rather than none. This is why a FEN whose reading stops
    // before the castling field ends up with mask 15 in the table of FEN cases.
    EXPECT_EQ(position.castleQueenside[WHITE] + position.castleQueenside[BLACK] +
                  position.castleKingside[WHITE] + position.castleKingside[BLACK],
              4);
    EXPECT_EQ(position.hasCastled[WHITE], 0);
    EXPECT_EQ(position.checkState, CHECK_UNKNOWN);
    // Derived data waits for recomputeDerived.
    EXPECT_EQ(position.occupied, before.occupied);
    EXPECT_EQ(position.material[WHITE], before.material[WHITE]);
    EXPECT_EQ(position.hashKey, before.hashKey);
    EXPECT_EQ(position.gamePhase, ENDGAME);
    EXPECT_EQ(position.evalParams, &evalParamSets[ENDGAME]);
}

// Castling rights as a mask: 1 K, 2 Q, 4 k, 8 q.
int castleMask() {
    Position& position = testEngine().position;
    // Relies on each right being stored as 0 or 1; a rook square or another nonzero value there
    // would spill into neighbouring bits. Black's two rights alone give 4 + 8 = 12.
    return position.castleKingside[WHITE] | position.castleQueenside[WHITE] << 1 |
           position.castleKingside[BLACK] << 2 | position.castleQueenside[BLACK] << 3;
}

struct FenCase {
    const char* name;
    // A std::string, not a C string, so that the case with an embedded NUL keeps the characters
    // behind it and the reader has to stop at the NUL by itself.
    std::string fen;
    // How many messages the reader is expected to log, not whether it failed: one bad character
    // can be reported again by each field that meets it.
    int errors;
    int pieces;
    int side;
    int castles;
    int ep;
    int halfmove;
    int moveNumber;
};

TEST(Position, FenReadingAndItsErrors) {
    Position& position = testEngine().position;
    initTablesOnce();
    using namespace std::string_literals;
    const std::string start = START_FEN;
    const std::string startBoard = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    // The counters show how far reading got. If the side is bad, the reset values 0 and 1 stay,
    // even when the text says "5 9". Once the side is read, a missing move number becomes 0. The
    // error counts add up by field: with "x" in front, the eight rows and then the side each log
    // once, giving 9; with "w" in front, the rows log 8 times and the side then reads well.
    // Squares follow 8 * rank + 7 - file, so c6 is 40 + 5 = 45.
    const std::vector<FenCase> cases = {
        {"start", start, 0, 32, WHITE, 15, -1, 0, 1},
        {"counters", "4k3/8/8/8/8/8/8/4K3 b kq c6 12 40", 0, 2, BLACK, 12, 45, 12, 40},
        {"ep a3", "4k3/8/8/8/8/8/8/4K3 w - a3 0 1", 0, 2, WHITE, 0, 23, 0, 1},
        {"empty full-move field", "4k3/8/8/8/8/8/8/4K3 w - - 12 ", 0, 2, WHITE, 0, -1, 12, 0},
        // Reading stops after the side to move; castling rights stay.
        {"bad side", "4k3/8/8/8/8/8/8/4K3 x - e3 5 9", 1, 2, WHITE, 15, -1, 0, 1},
        // One bad character in the first row: one message per row, then it
        // is read as the side to move.
        {"bad char in first row", "x" + start, 9, 0, WHITE, 15, -1, 0, 1},
        {"bad char read as side", "w KQ - 3 4", 8, 0, WHITE, 3, -1, 3, 4},
        {"bad char in last row", "4k3/8/8/8/8/8/8/4K2X w K - 0 1", 2, 2, WHITE, 15, -1, 0, 1},
        {"bad halfmove clock", "4k3/8/8/8/8/8/8/4K3 w - - 1x 5", 2, 2, WHITE, 0, -1, 1, 0},
        {"bad full-move number", "4k3/8/8/8/8/8/8/4K3 w - - 3 4x", 1, 2, WHITE, 0, -1, 3, 4},
        // The en-passant field starts at the bad castling character; "xq" is
        // no square, so it logs too.
        {"bad castling", "4k3/8/8/8/8/8/8/4K3 w KQxq - 0 1", 4, 2, WHITE, 3, -1, 0, 0},
        {"bad castling read as ep", "4k3/8/8/8/8/8/8/4K3 w Kd3 7 2", 1, 2, WHITE, 1, 20, 7, 2},
        // Texts that end early.
        {"empty text", "", 9, 0, WHITE, 15, -1, 0, 1},
        {"board only", startBoard, 2, 32, WHITE, 15, -1, 0, 1},
        {"ends after side", startBoard + " b", 0, 32, BLACK, 0, -1, 0, 0},
        {"four fields", startBoard + " w KQkq -", 0, 32, WHITE, 15, -1, 0, 0},
        {"ends in ep", startBoard + " w - e", 1, 32, WHITE, 0, -1, 0, 0},
        {"ends after halfmove", startBoard + " w - - 17", 0, 32, WHITE, 0, -1, 17, 0},
        {"embedded NUL ends the text", startBoard + " w KQ\0kq - 5 6"s, 0, 32, WHITE, 3, -1, 0, 0},
        // Off-board texts: nothing lands outside its row, no square off the board.
        {"nine pawns in a row", "ppppppppp/8/8/8/8/8/8/8 w - - 0 1", 1, 8, WHITE, 0, -1, 0, 1},
        {"ten kings in the last row", "8/8/8/8/8/8/8/KKKKKKKKKK w - - 0 1", 2, 8, WHITE, 0, -1, 0,
         1},
        {"row of 88", "88/8/8/8/8/8/8/7K w - - 0 1", 0, 1, WHITE, 0, -1, 0, 1},
        {"digit 9", "9/8/8/8/8/8/8/8 w - - 0 1", 9, 0, WHITE, 15, -1, 0, 1},
        {"digit 0", "0/8/8/8/8/8/8/8 w - - 0 1", 9, 0, WHITE, 15, -1, 0, 1},
        {"ep z9", "4k3/8/8/8/8/8/8/4K3 w - z9 3 4", 1, 2, WHITE, 0, -1, 3, 4},
        {"ep i2", "4k3/8/8/8/8/8/8/4K3 w - i2 3 4", 1, 2, WHITE, 0, -1, 3, 4},
        {"ep a0", "4k3/8/8/8/8/8/8/4K3 w - a0 3 4", 1, 2, WHITE, 0, -1, 3, 4},
        {"huge counters", "4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 123456789012", 0, 2,
         WHITE, 0, -1, 999999999, 999999999},
    };
    for (const FenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case and before the load, so its start offset leaves out the
        // messages of earlier cases.
        FenErrorCount log;
        loadFen(c.fen);
        EXPECT_EQ(log.count(), c.errors);
        EXPECT_EQ(position.pieceTotal(), c.pieces);
        EXPECT_EQ(position.sideToMove, c.side);
        EXPECT_EQ(castleMask(), c.castles);
        EXPECT_EQ(position.epSquare, c.ep);
        EXPECT_EQ(position.halfmoveClock, c.halfmove);
        EXPECT_EQ(position.moveNumber, c.moveNumber);
        expectSquaresInRange();
        // Holds for the rejected texts too: whatever part of the board was accepted, the derived
        // data must have been rebuilt from it.
        EXPECT_TRUE(position.isConsistent());
    }
}

TEST(Position, FenErrorIsLoggedBareAndOnlyWhileLoggingIsOn) {
    initTablesOnce();
    {
        FenErrorCount log;
        loadFen("4k3/8/8/8/8/8/8/4K3 x");
        // Compares the whole output, so a line break, time stamp or prefix added to the message
        // would fail here. The text ends at the bad side character, which keeps it to one message.
        EXPECT_EQ(log.text(), "FEN-ParseError");
    }
    FenErrorCount quiet;
    // The constructor has just switched logging on, so this has to come after it. The object is
    // used here merely for its start offset.
    loggingEnabled = false;
    loadFen("x");
    EXPECT_EQ(quiet.count(), 0);
}

TEST(Position, OverlongRowsKeepPiecesOnTheirRank) {
    Position& position = testEngine().position;
    // The surplus pawn is on the first row read and the surplus knights on the last. Without a
    // limit per row, the pawn would spill onto the seventh rank and the knights below square 0.
    loadFen("ppppppppp/8/8/8/8/8/8/NNNNNNNNNN w - - 0 1");
    EXPECT_EQ(position.pieces[BLACK_PAWN], rankMask[7]);
    EXPECT_EQ(position.pieces[WHITE_KNIGHT], rankMask[0]);
    // More than two pieces of a code: the lowest and the highest are listed.
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][0], 0);
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][1], 7);
    EXPECT_TRUE(position.isConsistent());
}

// A made-up position kept as a plain square array, with its FEN text.
struct RandomBoard {
    // Indexed by square in the board's own numbering, h1 = 0, so it compares directly with the
    // bits of the piece sets.
    int code[64]; // piece code or -1
    int side;
    // Same bit order as castleMask, so the two can be compared without conversion.
    int castles;
    int ep;
    int halfmove;
    int moveNumber;
    std::string fen;
};

// Makes positions that are well formed as text but need not be legal chess: pawns may stand on the
// end ranks, and rights may lack their rook. The reader and the derived data have to cope with
// both.
RandomBoard randomBoard(std::mt19937& rng) {
    RandomBoard b{};
    // Needed because code 0 is a white pawn: the zeroed array would otherwise be a board full of
    // pawns.
    for (int& c : b.code)
        c = -1;
    // Draws until it hits a free square. This ends because at most 2 kings and 30 other pieces go
    // onto 64 squares.
    auto emptySquare = [&] {
        for (;;) {
            const int s = static_cast<int>(rng() % 64);
            if (b.code[s] < 0) return s;
        }
    };
    b.code[emptySquare()] = WHITE_KING;
    b.code[emptySquare()] = BLACK_KING;
    const int extra = static_cast<int>(rng() % 31);
    for (int i = 0; i < extra; ++i) {
        int c = static_cast<int>(rng() % PIECE_CODES);
        // Subtracting KING keeps the colour, and it leaves exactly the two kings placed above, one
        // for each side.
        if (pieceType(c) == KING) c -= KING; // kings become pawns
        b.code[emptySquare()] = c;
    }
    b.side = static_cast<int>(rng() % 2);
    b.castles = static_cast<int>(rng() % 16);
    // About one position in three gets an en-passant square, on the rank behind a pawn the
    // opponent could just have advanced: 40 to 47 with White to move, 16 to 23 with Black. No such
    // pawn has to be there.
    b.ep = rng() % 3 ? -1 : (b.side == WHITE ? 40 : 16) + static_cast<int>(rng() % 8);
    b.halfmove = static_cast<int>(rng() % 100);
    b.moveNumber = 1 + static_cast<int>(rng() % 200);

    // Indexed by piece code, even for White and odd for Black. The order must follow the codes:
    // queen and king come before the rook.
    static const char letters[] = "PpNnBbQqKkRr";
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            // FEN runs from the a-file to the h-file while square numbers run the other way. For
            // file 0 on rank 7 this gives 56 + 7 = 63, which is a8.
            const int c = b.code[8 * rank + 7 - file];
            if (c < 0) {
                ++gap;
                continue;
            }
            // The run of empty squares is written before the piece that ends it. It is at most 7
            // here and 8 for an empty rank, so one digit is enough.
            if (gap) b.fen += static_cast<char>('0' + gap);
            gap = 0;
            b.fen += letters[c];
        }
        if (gap) b.fen += static_cast<char>('0' + gap);
        if (rank) b.fen += '/';
    }
    b.fen += b.side == WHITE ? " w " : " b ";
    if (!b.castles) b.fen += '-';
    if (b.castles & 1) b.fen += 'K';
    if (b.castles & 2) b.fen += 'Q';
    if (b.castles & 4) b.fen += 'k';
    if (b.castles & 8) b.fen += 'q';
    b.fen += ' ';
    if (b.ep < 0) {
        b.fen += '-';
    } else {
        // The inverse of the square numbering. Square 19 has 19 & 7 = 3, so the letter is 'a' + 4
        // = 'e', and 19 >> 3 = 2 gives the digit '3': e3.
        b.fen += static_cast<char>('a' + 7 - (b.ep & 7));
        b.fen += static_cast<char>('1' + (b.ep >> 3));
    }
    b.fen += ' ' + std::to_string(b.halfmove) + ' ' + std::to_string(b.moveNumber);
    return b;
}

// Over many positions the reader places exactly the generated pieces and
// fields, and the derived data equals what slow recomputations give.
TEST(Position, DerivedDataOverRandomPositions) {
    Position& position = testEngine().position;
    initTablesOnce();
    // A fixed seed, and plain remainders instead of library distributions, make the same positions
    // on every run, so a failure can be repeated.
    std::mt19937 rng(20240531);
    for (int iteration = 0; iteration < 2000; ++iteration) {
        const RandomBoard b = randomBoard(rng);
        SCOPED_TRACE(b.fen);
        // Goes through the phases in turn, so the piece-square sums are checked with each phase's
        // parameter set.
        loadFen(b.fen, static_cast<GamePhase>(iteration % PHASE_COUNT));

        Bitboard expected[PIECE_CODES] = {};
        HashKey key = 0, pawnKey = 0;
        int material[2] = {0, 0}, sum = 0;
        Bitboard rot90 = 0, h1a8 = 0, a1h8 = 0;
        for (int s = 0; s < 64; ++s) {
            const int c = b.code[s];
            if (c < 0) continue;
            // The one has to be a Bitboard before the shift: a plain int would overflow for
            // squares above 31.
            expected[c] |= Bitboard{1} << s;
            key ^= zobristPiece[s][c];
            if (pieceType(c) == PAWN) pawnKey ^= zobristPiece[s][c];
            material[pieceColour(c)] += PIECE_VALUE[c];
            sum += position.evalParams->pieceSquare[c][s];
            // The rotated boards hold the same men with each square sent through an index table.
            // Building them bit by bit here checks the board's own versions without using its
            // code.
            rot90 |= Bitboard{1} << rotIndex90[s];
            h1a8 |= Bitboard{1} << rotIndexH1A8[s];
            a1h8 |= Bitboard{1} << rotIndexA1H8[s];
        }
        if (b.side == BLACK) key ^= zobristSide;
        for (int right = 0; right < 4; ++right) {
            // Mask bits K Q k q against key order K Q k q.
            if (b.castles & (1 << right)) key ^= zobristCastle[right];
        }
        if (b.ep >= 0) key ^= zobristEnPassant[b.ep];

        for (int c = 0; c < PIECE_CODES; ++c) {
            // Stops at the first wrong piece set, because counts, lists, material and keys all
            // follow from it and would only add noise.
            ASSERT_EQ(position.pieces[c], expected[c]) << "code " << c;
            EXPECT_EQ(position.pieceCount[c], popCount(expected[c]));
            if (pieceType(c) == PAWN) continue;
            const Square low = lowestSquare(expected[c]);
            const Square high = highestSquare(expected[c]);
            EXPECT_EQ(position.PieceList[c][0], low);
            // A lone piece is both the lowest and the highest, so slot 1 must stay empty. A king
            // on e1 gives 3 and -1, not 3 twice.
            EXPECT_EQ(position.PieceList[c][1], high == low ? -1 : high);
        }
        EXPECT_EQ(position.occupiedRot90, rot90);
        EXPECT_EQ(position.occupiedH1A8, h1a8);
        EXPECT_EQ(position.occupiedA1H8, a1h8);
        EXPECT_EQ(position.material[WHITE], material[WHITE]);
        EXPECT_EQ(position.material[BLACK], material[BLACK]);
        EXPECT_EQ(position.pieceSquareSum, sum);
        EXPECT_EQ(position.hashKey, key);
        EXPECT_EQ(position.pawnHashKey, pawnKey);
        EXPECT_EQ(position.sideToMove, b.side);
        EXPECT_EQ(castleMask(), b.castles);
        EXPECT_EQ(position.epSquare, b.ep);
        EXPECT_EQ(position.halfmoveClock, b.halfmove);
        EXPECT_EQ(position.moveNumber, b.moveNumber);
        EXPECT_EQ(position.checkState, CHECK_UNKNOWN);
        EXPECT_TRUE(position.isConsistent());
        // The EXPECT checks carry on after a failure. Leaving here limits the report to the first
        // bad position, which the trace names by its FEN.
        if (HasFailure()) return;
    }
}

// Random and mutated texts: the reader never leaves the board, never leaves
// a square out of range, and the derived data stays consistent.
TEST(Position, FenReaderSurvivesRandomText) {
    initTablesOnce();
    std::mt19937 rng(7);
    static const char alphabet[] = "PpNnBbRrQqKkwb-/ 0123456789abcdefghxz";
    for (int iteration = 0; iteration < 30000; ++iteration) {
        std::string text;
        switch (iteration % 3) {
        case 0: { // random bytes, any value
            // Lengths run from 0 to 89, so the empty text is among them, and random bytes can put
            // a NUL anywhere.
            const int length = static_cast<int>(rng() % 90);
            for (int i = 0; i < length; ++i)
                text += static_cast<char>(rng() % 256);
            break;
        }
        case 1: { // random characters from the FEN alphabet
            // The index below is taken modulo sizeof alphabet - 1, which leaves out the
            // terminating NUL of the literal.
            const int length = static_cast<int>(rng() % 90);
            for (int i = 0; i < length; ++i)
                text += alphabet[rng() % (sizeof alphabet - 1)];
            break;
        }
        default: { // a real FEN with a few mutations
            text = randomBoard(rng).fen;
            const int edits = 1 + static_cast<int>(rng() % 4);
            // Erasing or cutting can leave nothing, and the next edit would then take a remainder
            // by zero; the test for empty text ends the edits first.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const std::size_t at = rng() % text.size();
                const char c = alphabet[rng() % (sizeof alphabet - 1)];
                switch (rng() % 4) {
                case 0:
                    text[at] = c;
                    break;
                case 1:
                    text.insert(at, 1, c);
                    break;
                case 2:
                    text.erase(at, 1);
                    break;
                default:
                    // Cuts the text off before position at, which may be 0. This gives FENs that
                    // end in the middle of a row or field.
                    text.resize(at);
                    break;
                }
            }
        }
        }
        // Prints the text with its unprintable bytes escaped, so a failing input can be read and
        // copied from the report.
        SCOPED_TRACE(testing::PrintToString(text));
        loadFen(text, static_cast<GamePhase>(iteration % PHASE_COUNT));
        expectSquaresInRange();
        ASSERT_TRUE(testEngine().position.isConsistent());
        // Failures inside expectSquaresInRange do not end the test by themselves. This stops at
        // the first bad text instead of repeating the failure thousands of times.
        ASSERT_FALSE(HasFailure());
    }
}

// Every kind of damage to the incrementally kept fields is caught.
TEST(Position, IsConsistentCatchesEachDamagedField) {
    Position& position = testEngine().position;
    initTablesOnce();
    struct Damage {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing and get the
        // board as an argument.
        void (*apply)(Position&);
    };
    // Every entry is a contradiction in the start position. Square 35 is empty there, so a queen
    // or an occupancy bit on it has no partner. Square 12 holds a white pawn, so Black cannot own
    // it. Square 1 holds a knight, not a rook. Swapping the king's slots moves the -1 into slot 0.
    const Damage damages[] = {
        {"piece without occupancy", [](Position& p) { p.pieces[WHITE_QUEEN] |= squareBit[35]; }},
        {"occupancy without piece", [](Position& p) { p.occupied |= squareBit[35]; }},
        {"colour set", [](Position& p) { p.occupiedBy[BLACK] |= squareBit[12]; }},
        {"rotated file board", [](Position& p) { p.occupiedRot90 ^= 1; }},
        {"rotated h1-a8 board", [](Position& p) { p.occupiedH1A8 ^= squareBit[40]; }},
        {"rotated a1-h8 board", [](Position& p) { p.occupiedA1H8 ^= squareBit[40]; }},
        {"count", [](Position& p) { p.pieceCount[BLACK_KNIGHT]++; }},
        {"material", [](Position& p) { p.material[WHITE] -= 100; }},
        {"key", [](Position& p) { p.hashKey ^= zobristSide; }},
        {"pawn key", [](Position& p) { p.pawnHashKey ^= 1; }},
        {"piece-square sum", [](Position& p) { p.pieceSquareSum += 1; }},
        {"list names a wrong square", [](Position& p) { p.PieceList[WHITE_ROOK][1] = 1; }},
        {"list misses a piece", [](Position& p) { p.PieceList[BLACK_BISHOP][1] = -1; }},
        {"list names a square twice",
         [](Position& p) { p.PieceList[WHITE_ROOK][1] = p.PieceList[WHITE_ROOK][0]; }},
        {"king out of slot 0",
         [](Position& p) { std::swap(p.PieceList[WHITE_KING][0], p.PieceList[WHITE_KING][1]); }},
        {"pawn slot", [](Position& p) { p.PieceList[WHITE_PAWN][0] = 8; }},
        {"en-passant square off the board", [](Position& p) { p.epSquare = 64; }},
    };
    loadFen(START_FEN);
    const Position good = position;
    ASSERT_TRUE(position.isConsistent());
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Starts each case from the intact board. Otherwise the first damage would stay and every
        // later case would pass because of it.
        position = good;
        damage.apply(position);
        EXPECT_FALSE(position.isConsistent());
    }
    position = good;
    // The slot order of two pieces carries no meaning.
    std::swap(position.PieceList[WHITE_ROOK][0], position.PieceList[WHITE_ROOK][1]);
    // Guards against too strict a check: the lists may hold two pieces in either order, and only a
    // missing, wrong or repeated square counts as damage.
    EXPECT_TRUE(position.isConsistent());
    position = good;
}

// The castling field names each right's rook: KQkq the outermost rook on
// that side of the king (X-FEN), a file letter that rook (Shredder-FEN).
// Rooks and kings away from their standard squares make the board Chess960;
// the standard start keeps its key whichever way its rights are written.
TEST(Position, CastlingRooksFromXFenAndShredderFen) {
    struct Case {
        const char* fen;
        int chess960;
        int rooks[4]; // White king-side, queen-side, Black king-side, queen-side; -1 = no right
    };
    // In the third case White's row is 3RKR2, so the rooks are on d1 = 4 and f1 = 2 around the
    // king on e1 = 3. K finds 2 and Q finds 4, and the letters F and D name the same two. Black's
    // rooks on 56 and 63 are standard, yet the flag is set, as it belongs to the whole board.
    const Case cases[] = {
        {START_FEN, 0, {0, 7, 56, 63}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 0, {0, 7, 56, 63}},
        {"r5kr/8/8/8/8/8/8/3RKR2 w KQkq - 0 1", 1, {2, 4, 56, 63}},
        {"r5kr/8/8/8/8/8/8/3RKR2 w FDha - 0 1", 1, {2, 4, 56, 63}},
        // Double Fischer Random: the files differ between the colours.
        {"bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/RKRBBNQN w CAfd - 0 1", 1, {5, 7, 58, 60}},
        // An inner rook needs its letter; K names the outer one.
        {"4k3/8/8/8/8/8/8/3K2RR w G - 0 1", 1, {1, -1, -1, -1}},
        {"4k3/8/8/8/8/8/8/3K2RR w K - 0 1", 1, {0, -1, -1, -1}},
        // A right with no rook on its side stays a standard one, unused.
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", 0, {0, 7, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        loadFen(c.fen);
        const Position& position = testEngine().position;
        EXPECT_EQ(position.chess960, c.chess960);
        // Listed in the order of the rooks array, so that i / 2 gives the colour and i % 2 the
        // side: i = 3 is Black's queen-side.
        const int held[4] = {position.castleKingside[WHITE], position.castleQueenside[WHITE],
                             position.castleKingside[BLACK], position.castleQueenside[BLACK]};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(held[i], c.rooks[i] >= 0 ? 1 : 0);
            // Without the right, the castlingRook entry is left unchecked: the expected -1 means
            // "no right" and is not a value the board has to store.
            if (c.rooks[i] >= 0) {
                EXPECT_EQ(position.castlingRook[i / 2][i % 2], c.rooks[i]);
            }
        }
    }
    loadFen(START_FEN);
    const HashKey standard = testEngine().position.hashKey;
    loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    // The same position written with file letters must get the same key, or positions loaded from
    // the two notations would not match each other.
    EXPECT_EQ(testEngine().position.hashKey, standard);
}

} // namespace
} // namespace vardel
