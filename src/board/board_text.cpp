// Board diagrams and bitboard grids for the log.
#include "board/board_text.h"

#include "board/position.h"
#include "platform/log_file.h"

namespace vardel {

namespace {

// Indexed by piece code, whose low bit is the colour, so White's capital comes just before Black's
// small letter for the same kind.
constexpr char PIECE_LETTER[PIECE_CODES + 1] = "PpNnBbQqKkRr";

// A square's place on the page: rank 8 on top, the a-file (file index 7) left.
constexpr Square squareAt(int line, int column) {
    return 8 * (7 - line) + (7 - column);
}

} // namespace

std::string boardText(const Position& pos) {
    char grid[64];
    for (char& c : grid)
        c = '.';
    // Clearing the lowest set bit each round visits every piece of the code, even a third one that
    // the two-slot piece lists cannot hold.
    for (int code = 0; code < PIECE_CODES; ++code)
        for (Bitboard b = pos.pieces[code]; b; b &= b - 1)
            grid[lowestSquare(b)] = PIECE_LETTER[code];

    std::string text;
    // Eight squares of two characters plus CR LF make 18 per line.
    text.reserve(8 * 18);
    for (int line = 0; line < 8; ++line) {
        for (int column = 0; column < 8; ++column) {
            text += grid[squareAt(line, column)];
            text += ' ';
        }
        text += "\r\n";
    }
    // Chess960: the files of the rooks that may still castle, as Shredder-FEN
    // writes them (upper case White, lower case Black; king's side first).
    if (pos.chess960) {
        std::string files;
        for (int colour = WHITE; colour <= BLACK; ++colour) {
            // Indexed by side first, then colour, the reverse of castlingRook.
            const int* const held[2] = {pos.castleKingside, pos.castleQueenside};
            for (int side = KINGSIDE; side <= QUEENSIDE; ++side) {
                if (!held[side][colour]) continue;
                // File index 0 is the h-file, so a rook on square 0 gives 'h' and one on square 7
                // gives 'a'.
                const char file = static_cast<char>('a' + 7 - (pos.castlingRook[colour][side] & 7));
                files += colour == WHITE ? static_cast<char>(file - 'a' + 'A') : file;
            }
        }
        text += "Castling rooks: " + (files.empty() ? std::string("-") : files) + "\r\n";
    }
    return text;
}

// The board is not const because inCheck may store its answer in checkState.
void logBoard(Position& pos) {
    if (!loggingEnabled) return;
    std::string text = boardText(pos);
    text += "Next to move: ";
    text += pos.sideToMove == WHITE ? "White" : "Black";
    if (pos.inCheck()) text += "(check)";
    text += "\r\n\r\n";
    logText(text);
}

void logBitboard(Bitboard b) {
    if (!loggingEnabled) return;
    std::string text;
    text.reserve(8 * 10 + 2);
    for (int line = 0; line < 8; ++line) {
        for (int column = 0; column < 8; ++column)
            text += (b >> squareAt(line, column)) & 1 ? '1' : '0';
        text += "\r\n";
    }
    text += "\r\n";
    logText(text);
}

void logPieceLists(const Position& pos) {
    if (!loggingEnabled) return;
    std::string text = "Felder:\r\n";
    // Starts at 2 because pawn codes 0 and 1 keep no squares in their lists; an empty slot prints
    // as -1.
    for (int code = 2; code < PIECE_CODES; ++code) {
        text += std::to_string(code);
        text += " : ";
        text += std::to_string(pos.PieceList[code][0]);
        text += ", ";
        text += std::to_string(pos.PieceList[code][1]);
        text += "\r\n";
    }
    logText(text);
}

} // namespace vardel
