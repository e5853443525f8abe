// Reading a position from FEN text.
//
// The reader is lenient: every fault logs "FEN-ParseError" and reading goes on,
// so a faulty text gives a partly set position rather than none. The text is
// read once, left to right, without lookahead. Whatever the text, nothing is
// written outside the board and no field is left with a square outside 0..63
// (or -1 for none).
#include "board/position.h"
#include "platform/log_file.h"

#include <cstddef>

namespace vardel {

namespace {

constexpr const char* FEN_ERROR = "FEN-ParseError";

// Counters above this are held at it, so a long run of digits cannot overflow.
constexpr int FEN_NUMBER_LIMIT = 999999999;

// A cursor over the text that reads a NUL past the end, so the end of the
// text (or an embedded NUL) behaves like the terminator of a C string.
class FenCursor {
  public:
    explicit FenCursor(std::string_view text) : text_(text) {}
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool atEnd() const { return peek() == '\0'; }
    // Steps over one character; never past the end.
    void skip() {
        if (!atEnd()) ++pos_;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

int pieceCodeOf(char c) {
    switch (c) {
    case 'P':
        return WHITE_PAWN;
    case 'p':
        return BLACK_PAWN;
    case 'N':
        return WHITE_KNIGHT;
    case 'n':
        return BLACK_KNIGHT;
    case 'B':
        return WHITE_BISHOP;
    case 'b':
        return BLACK_BISHOP;
    case 'Q':
        return WHITE_QUEEN;
    case 'q':
        return BLACK_QUEEN;
    case 'K':
        return WHITE_KING;
    case 'k':
        return BLACK_KING;
    case 'R':
        return WHITE_ROOK;
    case 'r':
        return BLACK_ROOK;
    default:
        return -1;
    }
}

// The back-rank square of colour on a file (0 = the a-file).
Square backRankSquare(int colour, int file) {
    return (colour == WHITE ? 0 : 56) + 7 - file;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads decimal digits into value until a space or the end of the text.
// Returns false (cursor on the offending character) for anything else.
bool readCounter(FenCursor& cursor, int& value) {
    for (;;) {
        const char c = cursor.peek();
        if (c == '\0') return true;
        if (c == ' ') {
            cursor.skip();
            return true;
        }
        if (!isDigit(c)) return false;
        const int digit = c - '0';
        value = value > (FEN_NUMBER_LIMIT - digit) / 10 ? FEN_NUMBER_LIMIT : value * 10 + digit;
        cursor.skip();
    }
}

} // namespace

void Position::readFen(std::string_view fen) {
    resetPosition();
    FenCursor cursor(fen);

    // 1. Board: rank 8 first; each row starts on its a-file square and walks
    // toward the h-file. A bad character ends the row and is met again by the
    // next row, so it logs once per remaining row.
    for (int rank = 7; rank >= 0; --rank) {
        const Square rowEnd = 8 * rank; // the h-file square
        Square s = rowEnd + 7;
        for (;;) {
            const char c = cursor.peek();
            if (c >= '1' && c <= '8') {
                // Rows longer than eight squares only move the cursor further
                // off the row; it is held just beyond the h-file.
                s -= c - '0';
                if (s < rowEnd - 1) s = rowEnd - 1;
                cursor.skip();
            } else if (const int code = pieceCodeOf(c); code >= 0) {
                // A piece beyond the row's eighth square is dropped rather than
                // spilling into the rank below.
                if (s >= rowEnd) {
                    pieces[code] |= Bitboard{1} << s;
                    --s;
                } else {
                    logText(FEN_ERROR);
                }
                cursor.skip();
            } else if (c == '/' || c == ' ') {
                cursor.skip();
                break;
            } else {
                logText(FEN_ERROR);
                break;
            }
        }
    }

    // 2. Side to move. Anything else stops reading with the reset values.
    const char side = cursor.peek();
    if (side != 'w' && side != 'b') {
        logText(FEN_ERROR);
        return;
    }
    sideToMove = side == 'w' ? WHITE : BLACK;
    cursor.skip();
    cursor.skip(); // the separating space, whatever it is
    castleKingside[WHITE] = castleKingside[BLACK] = 0;
    castleQueenside[WHITE] = castleQueenside[BLACK] = 0;
    // From here on a text that ends early leaves the counters at 0.
    moveNumber = 0;

    // 3. Castling rights, up to the next space: KQkq (X-FEN: the outermost
    // rook on that side) or the castling rooks' files (Shredder-FEN: A-H for
    // White, a-h for Black). A bad character is read again as the start of
    // the en-passant field.
    int namedFile[2][2] = {{-1, -1}, {-1, -1}};
    bool textEnded = false;
    for (;;) {
        const char c = cursor.peek();
        if (c == '\0') {
            textEnded = true;
            break;
        }
        if (c == ' ') {
            cursor.skip();
            break;
        }
        if (c == 'K')
            castleKingside[WHITE] = 1;
        else if (c == 'Q')
            castleQueenside[WHITE] = 1;
        else if (c == 'k')
            castleKingside[BLACK] = 1;
        else if (c == 'q')
            castleQueenside[BLACK] = 1;
        else if (c >= 'A' && c <= 'H' && nameCastlingRook(WHITE, c - 'A', namedFile))
            ;
        else if (c >= 'a' && c <= 'h' && nameCastlingRook(BLACK, c - 'a', namedFile))
            ;
        else if (c != '-') {
            logText(FEN_ERROR);
            break;
        }
        cursor.skip();
    }
    placeCastlingRooks(namedFile);
    if (textEnded) return;

    // 4. En-passant square: "-" or a file letter and a rank digit. Anything
    // else would name a square off the board, so it gives none and logs.
    const char file = cursor.peek();
    if (file == '\0') return;
    if (file == '-') {
        cursor.skip();
    } else {
        cursor.skip();
        const char digit = cursor.peek();
        if (file >= 'a' && file <= 'h' && digit >= '1' && digit <= '8')
            epSquare = 8 * (digit - '1') + 7 - (file - 'a');
        else
            logText(FEN_ERROR);
        cursor.skip();
    }
    cursor.skip(); // the separating space

    // 5. Halfmove clock, then the full-move number. A bad character in the
    // clock is read again as the start of the full-move field.
    if (!readCounter(cursor, halfmoveClock)) logText(FEN_ERROR);
    if (!readCounter(cursor, moveNumber)) logText(FEN_ERROR);
}

// A file letter of Shredder-FEN: the rook on that file of the back rank, on
// the side of the king it stands on. Kept aside until the whole field is read.
// False, and nothing named, when no such rook and king stand there: the
// letter is then a bad character like any other.
bool Position::nameCastlingRook(int colour, int file, int (&namedFile)[2][2]) {
    const Bitboard king = pieces[KING + colour] & (colour == WHITE ? RANK_ONE : RANK_EIGHT);
    const Square rook = backRankSquare(colour, file);
    if (king == 0 || !(pieces[ROOK + colour] & squareBit[rook])) return false;
    namedFile[colour][rook < lowestSquare(king) ? KINGSIDE : QUEENSIDE] = file;
    return true;
}

// Gives every right its rook. A named file stands; KQkq take the outermost
// rook on that side of the king. A right without a king on the back rank or
// without a rook on its side keeps the corner (and castling is never
// generated for it). Any rook other than a corner with the king on the
// e-file makes the position Chess960.
void Position::placeCastlingRooks(const int (&namedFile)[2][2]) {
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        const Bitboard backRank = colour == WHITE ? RANK_ONE : RANK_EIGHT;
        const Bitboard king = pieces[KING + colour] & backRank;
        const Bitboard rooks = pieces[ROOK + colour] & backRank;
        int* const held[2] = {&castleKingside[colour], &castleQueenside[colour]};
        for (int side = KINGSIDE; side <= QUEENSIDE; ++side) {
            Square rook = STANDARD_CASTLING_ROOK[colour][side];
            bool found = false;
            if (namedFile[colour][side] >= 0) {
                *held[side] = 1;
                rook = backRankSquare(colour, namedFile[colour][side]);
                found = true;
            } else if (*held[side] && king) {
                const Bitboard kingBit = king & (0 - king); // the lowest, should there be two
                const Bitboard beyond =
                    side == KINGSIDE ? rooks & (kingBit - 1) : rooks & ~(kingBit | (kingBit - 1));
                if (beyond) {
                    rook = side == KINGSIDE ? lowestSquare(beyond) : highestSquare(beyond);
                    found = true;
                }
            }
            castlingRook[colour][side] = rook;
            if (*held[side] && found &&
                (rook != STANDARD_CASTLING_ROOK[colour][side] ||
                 !(king & squareBit[STANDARD_KING_SQUARE[colour]])))
                chess960 = 1;
        }
    }
}

} // namespace vardel
