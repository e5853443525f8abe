// Matching SAN texts against the generated moves: the text is read into a
// pattern (piece, target, optional origin file and rank, promotion piece or
// castling side), and every pseudo-legal move that fits the pattern is tried
// on the board.
#include "san_move.h"

#include "board/position.h"
#include "engine/engine.h"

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
        const int step = move.to() - move.from();
        return pattern.castling == Castling::KINGSIDE ? step == -2 : step == 2;
    }
    if (type != pattern.pieceType || move.to() != pattern.to) return false;
    // A pawn capture always names the file it comes from ("exd5", not "d5").
    if (type == PAWN && move.captureFlag() && pattern.fromFile < 0) return false;
    if (pattern.fromFile >= 0 && 7 - fileIndexOf(move.from()) != pattern.fromFile) return false;
    if (pattern.fromRank >= 0 && rankOf(move.from()) != pattern.fromRank) return false;
    if (!move.isPromotion()) return pattern.promotionType == NO_TYPE;
    const int wanted = pattern.promotionType == NO_TYPE ? QUEEN : pattern.promotionType;
    return pieceType(move.resultingPiece()) == wanted;
}

} // namespace

SanMatch findSanMove(std::string_view text, Move& move) {
    SanPattern pattern;
    if (!parseSan(text, pattern)) return SanMatch::ILLEGAL;
    MoveList list;
    list.generateAll(position);
    int legal = 0;
    for (int i = 0; i < list.count; ++i) {
        Move candidate = list.entries[i].move;
        if (!fits(pattern, candidate)) continue;
        UndoRecord undo;
        if (!position.makeMove(candidate, undo)) continue;
        position.unmakeMove(candidate, undo);
        if (legal == 0) move = candidate;
        ++legal;
    }
    if (legal == 0) return SanMatch::ILLEGAL;
    return legal == 1 ? SanMatch::LEGAL : SanMatch::AMBIGUOUS;
}

} // namespace vardel
