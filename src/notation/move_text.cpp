// Reading and writing moves as text.
#include "notation/move_text.h"

#include "board/position.h"
#include "platform/log_file.h"

namespace vardel {

namespace {

bool isFileLetter(char c) {
    return c >= 'a' && c <= 'h';
}
bool isRankDigit(char c) {
    return c >= '1' && c <= '8';
}

// Square numbering runs from the h-file, so the file letter counts down.
Square squareFromText(char file, char rank) {
    return (rank - '1') * 8 + ('h' - file);
}

// The piece type named by a promotion letter of either case, or -1.
int promotionType(char c) {
    switch (c) {
    case 'B':
    case 'b':
        return BISHOP;
    case 'N':
    case 'n':
        return KNIGHT;
    case 'Q':
    case 'q':
        return QUEEN;
    case 'R':
    case 'r':
        return ROOK;
    default:
        return -1;
    }
}

} // namespace

std::string squareText(Square s) {
    std::string text(2, ' ');
    text[0] = static_cast<char>('h' - (s & 7));
    text[1] = static_cast<char>('1' + (s >> 3));
    return text;
}

std::string coordinateText(Move move) {
    std::string text = squareText(move.from()) + squareText(move.to());
    if (move.isPromotion()) {
        // Only the four promotion types have a letter; anything else adds nothing.
        switch (pieceType(move.resultingPiece())) {
        case KNIGHT:
            text += 'n';
            break;
        case BISHOP:
            text += 'b';
            break;
        case QUEEN:
            text += 'q';
            break;
        case ROOK:
            text += 'r';
            break;
        default:
            break;
        }
    }
    return text;
}

std::string castlingText(Move move) {
    return move.isKingsideRookCastle() ? "O-O" : "O-O-O";
}

std::string longText(Move move) {
    if (move.isRookCastle()) return castlingText(move);
    std::string text(1, PIECE_LETTERS[move.movingPiece() % PIECE_CODES]);
    text += squareText(move.from());
    text += move.captureFlag() ? 'x' : '-';
    text += squareText(move.to());
    if (move.isPromotion()) text += PIECE_LETTERS[move.resultingPiece() % PIECE_CODES];
    return text;
}

bool isCoordinateText(std::string_view text) {
    if (text.size() != 4 && text.size() != 5) return false;
    if (!isFileLetter(text[0]) || !isRankDigit(text[1])) return false;
    if (!isFileLetter(text[2]) || !isRankDigit(text[3])) return false;
    return text.size() == 4 || promotionType(text[4]) >= 0;
}

bool parseCoordinateMove(const Position& pos, std::string_view text, Move& move) {
    if (!isCoordinateText(text)) {
        logText(std::string(text) + " is no valid move-string !\r\n");
        return false;
    }
    const Square from = squareFromText(text[0], text[1]);
    const Square to = squareFromText(text[2], text[3]);
    const int side = pos.sideToMove;
    const int promotion = text.size() == 5 ? promotionType(text[4]) + side : -1;

    // The first piece code of the side to move, in code order, standing on from.
    int moving = -1;
    for (int code = side; code < PIECE_CODES; code += 2) {
        if (pos.pieces[code] & (Bitboard{1} << from)) {
            moving = code;
            break;
        }
    }
    if (moving < 0) return false;

    const bool enPassant = to == pos.epSquare && pieceType(moving) == PAWN;
    const bool capture = enPassant || (pos.occupiedBy[side ^ 1] & (Bitboard{1} << to)) != 0;
    move.setGenerated(Move::make(from, to, moving, promotion >= 0 ? promotion : moving, capture));
    // Chess960 castling: the king takes its own rook.
    if (pos.chess960 && pieceType(moving) == KING && promotion < 0 &&
        (pos.pieces[ROOK + side] & (Bitboard{1} << to)))
        move.word |= Move::ROOK_CASTLE_FLAG;
    return true;
}

} // namespace vardel
