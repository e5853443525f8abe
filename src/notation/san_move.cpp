// Writing SAN from the legal moves of a board, and matching SAN texts against
// the generated moves: the text is read into a pattern (piece, target,
// optional origin file and rank, promotion piece or castling side), and every
// pseudo-legal move that fits the pattern is tried on the board.
#include "notation/san_move.h"

#include "board/position.h"
#include "notation/move_text.h"

#include <cstring>

namespace vardel {

namespace {

enum class Castling { NONE, KINGSIDE, QUEENSIDE };

inline constexpr int NO_TYPE = -1;

struct SanPattern {
    Castling castling = Castling::NONE;
    int pieceType = PAWN;
    Square to = NO_SQUARE;
    int fromFile = -1; // 0 = a-file, -1 = not given
    int fromRank = -1; // 0 = first rank, -1 = not given
    int promotionType = NO_TYPE;
};

int pieceTypeOfLetter(char c) {
    switch (c) {
    case 'P':
        return PAWN;
    case 'N':
        return KNIGHT;
    case 'B':
        return BISHOP;
    case 'R':
        return ROOK;
    case 'Q':
        return QUEEN;
    case 'K':
        return KING;
    default:
        return NO_TYPE;
    }
}

// Promotion letters may come in either case; "b" at the end of a move text
// cannot be a file, so it is the bishop.
int promotionTypeOfLetter(char c) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    const int type = pieceTypeOfLetter(upper);
    return type == PAWN || type == KING ? NO_TYPE : type;
}

bool isFileLetter(char c) {
    return c >= 'a' && c <= 'h';
}

bool isRankDigit(char c) {
    return c >= '1' && c <= '8';
}

// "O-O", "0-0", "o-o" and the long forms.
Castling castlingOf(std::string_view text) {
    if (text.size() != 3 && text.size() != 5) return Castling::NONE;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool fits = i % 2 == 1 ? c == '-' : (c == 'O' || c == '0' || c == 'o');
        if (!fits) return Castling::NONE;
    }
    return text.size() == 3 ? Castling::KINGSIDE : Castling::QUEENSIDE;
}

// Reads the text from its end: marks, promotion piece, target square; then
// from its start: piece letter, origin file, origin rank, capture mark.
bool parseSan(std::string_view text, SanPattern& pattern) {
    while (!text.empty() && std::strchr("+#!?", text.back()) != nullptr)
        text.remove_suffix(1);
    pattern.castling = castlingOf(text);
    if (pattern.castling != Castling::NONE) return true;

    if (!text.empty() && promotionTypeOfLetter(text.back()) != NO_TYPE) {
        pattern.promotionType = promotionTypeOfLetter(text.back());
        text.remove_suffix(1);
        if (!text.empty() && (text.back() == '=' || text.back() == '/')) text.remove_suffix(1);
    }
    if (text.size() < 2) return false;
    const char toFile = text[text.size() - 2];
    const char toRank = text[text.size() - 1];
    if (!isFileLetter(toFile) || !isRankDigit(toRank)) return false;
    pattern.to = (toRank - '1') * 8 + ('h' - toFile);
    text.remove_suffix(2);

    std::size_t i = 0;
    if (i < text.size() && pieceTypeOfLetter(text[i]) != NO_TYPE) {
        pattern.pieceType = pieceTypeOfLetter(text[i]);
        ++i;
    }
    if (i < text.size() && isFileLetter(text[i])) {
        pattern.fromFile = text[i] - 'a';
        ++i;
    }
    if (i < text.size() && isRankDigit(text[i])) {
        pattern.fromRank = text[i] - '1';
        ++i;
    }
    if (i < text.size() && (text[i] == 'x' || text[i] == ':' || text[i] == '-')) ++i;
    if (i != text.size()) return false;
    return pattern.promotionType == NO_TYPE || pattern.pieceType == PAWN;
}

// Castling is the king's move by two files: towards the h-file (lower
// square numbers) on the king side.
bool fits(const SanPattern& pattern, Move move) {
    const int type = pieceType(move.movingPiece());
    if (pattern.castling != Castling::NONE) {
        if (type != KING) return false;
        if (move.isRookCastle())
            return move.isKingsideRookCastle() == (pattern.castling == Castling::KINGSIDE);
        const int step = move.to() - move.from();
        return pattern.castling == Castling::KINGSIDE ? step == -2 : step == 2;
    }
    // A Chess960 castling is written O-O or O-O-O, never as the king's move.
    if (move.isRookCastle() || type != pattern.pieceType || move.to() != pattern.to) return false;
    // A pawn capture always names the file it comes from ("exd5", not "d5").
    if (type == PAWN && move.captureFlag() && pattern.fromFile < 0) return false;
    if (pattern.fromFile >= 0 && 7 - fileIndexOf(move.from()) != pattern.fromFile) return false;
    if (pattern.fromRank >= 0 && rankOf(move.from()) != pattern.fromRank) return false;
    if (!move.isPromotion()) return pattern.promotionType == NO_TYPE;
    const int wanted = pattern.promotionType == NO_TYPE ? QUEEN : pattern.promotionType;
    return pieceType(move.resultingPiece()) == wanted;
}

// The legal moves of the board, with the captured piece filled in.
int legalMoves(Position& board, MoveEntry* out) {
    MoveEntry* const end = generateAllInto(board, out);
    int count = 0;
    for (MoveEntry* entry = out; entry != end; ++entry) {
        UndoRecord undo;
        Move move = entry->move;
        if (!board.makeMove(move, undo)) continue;
        board.unmakeMove(move, undo);
        out[count++].move = move;
    }
    return count;
}

// Longer lines are written up to this many moves.
constexpr int MAX_SAN_LINE = 128;

constexpr char SAN_PIECE_LETTER[] = "PPNNBBQQKKRR"; // by piece code, colour dropped

// Where another legal move of the same kind of piece goes to the same square:
// the origin file if that tells them apart, else the rank, else both.
std::string disambiguation(Move move, const MoveEntry* legal, int count) {
    bool clash = false, sameFile = false, sameRank = false;
    for (int i = 0; i < count; ++i) {
        const Move other = legal[i].move;
        if (other.to() != move.to() || other.from() == move.from() ||
            other.movingPiece() != move.movingPiece())
            continue;
        clash = true;
        sameFile = sameFile || fileIndexOf(other.from()) == fileIndexOf(move.from());
        sameRank = sameRank || rankOf(other.from()) == rankOf(move.from());
    }
    if (!clash) return {};
    const std::string from = squareText(move.from());
    if (!sameFile) return from.substr(0, 1);
    if (!sameRank) return from.substr(1, 1);
    return from;
}

// The move's text without its check mark; move is one of the legal moves.
std::string sanWithoutCheck(Move move, const MoveEntry* legal, int count) {
    const int type = pieceType(move.movingPiece());
    if (move.isRookCastle()) return castlingText(move);
    if (type == KING) {
        const int step = move.to() - move.from();
        if (step == -2) return "O-O";
        if (step == 2) return "O-O-O";
    }
    std::string text;
    if (type == PAWN) {
        if (move.captureFlag()) text = squareText(move.from()).substr(0, 1);
    } else {
        text = SAN_PIECE_LETTER[move.movingPiece()];
        text += disambiguation(move, legal, count);
    }
    if (move.captureFlag()) text += 'x';
    text += squareText(move.to());
    if (move.isPromotion()) {
        text += '=';
        text += SAN_PIECE_LETTER[move.resultingPiece()];
    }
    return text;
}

} // namespace

std::string sanLine(Position& board, const Move* moves, int count) {
    std::string text;
    UndoRecord undos[MAX_SAN_LINE];
    Move made[MAX_SAN_LINE];
    int madeCount = 0;
    MoveEntry legal[MOVE_LIST_CAPACITY];
    int legalCount = legalMoves(board, legal);
    for (int i = 0; i < count && madeCount < MAX_SAN_LINE; ++i) {
        int found = -1;
        for (int k = 0; k < legalCount && found < 0; ++k)
            if (legal[k].move.sameMove(moves[i])) found = k;
        if (found < 0) break;
        Move move = legal[found].move;
        std::string san = sanWithoutCheck(move, legal, legalCount);
        if (!board.makeMove(move, undos[madeCount])) break;
        made[madeCount++] = move;
        legalCount = legalMoves(board, legal);
        if (board.inCheck()) san += legalCount == 0 ? '#' : '+';
        if (!text.empty()) text += ' ';
        text += san;
    }
    while (madeCount > 0) {
        madeCount -= 1;
        board.unmakeMove(made[madeCount], undos[madeCount]);
    }
    return text;
}

SanMatch findSanMove(Position& board, std::string_view text, Move& move) {
    SanPattern pattern;
    if (!parseSan(text, pattern)) return SanMatch::ILLEGAL;
    MoveList list;
    list.generateAll(board);
    int legal = 0;
    for (int i = 0; i < list.count; ++i) {
        Move candidate = list.entries[i].move;
        if (!fits(pattern, candidate)) continue;
        UndoRecord undo;
        if (!board.makeMove(candidate, undo)) continue;
        board.unmakeMove(candidate, undo);
        if (legal == 0) move = candidate;
        ++legal;
    }
    if (legal == 0) return SanMatch::ILLEGAL;
    return legal == 1 ? SanMatch::LEGAL : SanMatch::AMBIGUOUS;
}

} // namespace vardel
