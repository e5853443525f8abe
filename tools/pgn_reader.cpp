// Streaming PGN reader: a byte scanner over a fixed buffer that splits the
// input into games, keeping only the tags and moves the callers look at.
#include "pgn_reader.h"

#include <cstring>

namespace vardel {

namespace {

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

bool isLetterOrDigit(int c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters of move texts, move numbers, results and glyphs such as "+-".
bool isSymbolChar(int c) {
    return isLetterOrDigit(c) || (c > 0 && std::strchr("_+#=:-/.!?", c) != nullptr);
}

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool isTermination(std::string_view text) {
    return text == "1-0" || text == "0-1" || text == "1/2-1/2";
}

// "12." and "12..." number moves; a bare number is taken as one too.
// Returns the text after the number (the move of "1.e4"), or the whole text.
std::string_view afterMoveNumber(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && isDigit(text[digits]))
        ++digits;
    if (digits == 0) return text;
    if (digits == text.size()) return {};
    if (text[digits] != '.') return text; // "0-0", "1-0", "1/2-1/2"
    std::size_t end = digits;
    while (end < text.size() && text[end] == '.')
        ++end;
    return text.substr(end);
}

// Glyphs written without "$": "!?", "+-", "=", "+/-"... Everything without
// a letter or digit, except the null move "--", which is a move text.
bool isGlyph(std::string_view text) {
    if (text == "--") return false;
    for (char c : text) {
        if (isLetterOrDigit(c)) return false;
    }
    return true;
}

} // namespace

std::string_view PgnGame::result() const {
    return termination.empty() ? std::string_view(resultTag) : std::string_view(termination);
}

PgnReader::PgnReader(std::FILE* file, std::size_t moveLimit)
    : file_(file), moveLimit_(moveLimit), buffer_(BUFFER_BYTES) {}

bool PgnReader::fill() {
    if (failed_) return false;
    size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    position_ = 0;
    if (size_ == 0 && std::ferror(file_)) failed_ = true;
    return size_ > 0;
}

int PgnReader::next() {
    if (position_ == size_ && !fill()) return END;
    const int c = static_cast<unsigned char>(buffer_[position_++]);
    atLineStart_ = c == '\n';
    return c;
}

int PgnReader::peek() {
    if (position_ == size_ && !fill()) return END;
    return static_cast<unsigned char>(buffer_[position_]);
}

void PgnReader::skipLine() {
    for (int c = next(); c != END && c != '\n'; c = next()) {
    }
}

// Brace comments do not nest and may span lines; an unclosed one runs to the
// end of the input.
void PgnReader::skipComment() {
    for (int c = next(); c != END && c != '}'; c = next()) {
    }
}

// After the "[": the name, the quoted value and the closing bracket. A broken
// tag ends at the end of its line, so that it cannot swallow the games after it.
void PgnReader::readTag() {
    tagName_.clear();
    tagValue_.clear();
    int c = peek();
    while (isBlank(c)) {
        next();
        c = peek();
    }
    while (c != END && c != '\n' && c != '"' && c != ']' && !isBlank(c)) {
        tagName_ += static_cast<char>(next());
        c = peek();
    }
    while (isBlank(c)) {
        next();
        c = peek();
    }
    if (c == '"') {
        next();
        for (c = peek(); c != END && c != '\n' && c != '"'; c = peek()) {
            next();
            if (c == '\\' && (peek() == '"' || peek() == '\\')) c = next();
            tagValue_ += static_cast<char>(c);
        }
        if (c == '"') next();
    }
    for (c = peek(); c != END && c != '\n' && c != ']'; c = peek())
        next();
    if (c == ']') next();
}

void PgnReader::readSymbol(int first) {
    symbol_.clear();
    symbol_ += static_cast<char>(first);
    while (isSymbolChar(peek()))
        symbol_ += static_cast<char>(next());
}

bool PgnReader::tagSeen(std::string_view name) const {
    for (const std::string& seen : tagNames_) {
        if (seen == name) return true;
    }
    return false;
}

void PgnReader::applyTag(PgnGame& game) {
    tagNames_.push_back(tagName_);
    if (tagName_ == "FEN") {
        game.hasFen = true;
        game.fen = tagValue_;
    } else if (tagName_ == "Result") {
        game.resultTag = tagValue_;
    } else if (tagName_ == "White") {
        game.white = tagValue_;
    } else if (tagName_ == "Black") {
        game.black = tagValue_;
    }
}

// One pass over the bytes of a game:
//   1. a tag read before (the one that ended the previous game) opens it;
//   2. blanks, comments, escape lines and numeric glyphs are passed over;
//   3. a tag after moves, or a second tag of the same name, belongs to the
//      next game: it is kept and ends this one;
//   4. variations are counted in and out, everything inside them skipped;
//   5. on the main line, move numbers and glyphs are dropped, a termination
//      marker ends the game and any other text is a move.
bool PgnReader::readGame(PgnGame& game) {
    game.hasFen = false;
    game.fen.clear();
    game.resultTag.clear();
    game.white.clear();
    game.black.clear();
    game.termination.clear();
    game.moves.clear();
    game.moveCount = 0;
    tagNames_.clear();

    bool started = false;
    bool inMoves = false;
    long long variationDepth = 0;
    if (tagPending_) {
        applyTag(game);
        tagPending_ = false;
        started = true;
    }
    for (;;) {
        const bool lineStart = atLineStart_;
        const int c = next();
        if (c == END) return started && !failed_;
        if (c == '\n' || isBlank(c)) continue;
        if (c == '%' && lineStart) {
            skipLine();
        } else if (c == ';') {
            skipLine();
        } else if (c == '{') {
            skipComment();
        } else if (c == '[') {
            readTag();
            if (inMoves || (started && tagSeen(tagName_))) {
                tagPending_ = true;
                return true;
            }
            applyTag(game);
            started = true;
        } else if (c == '(') {
            ++variationDepth;
            started = inMoves = true;
        } else if (c == ')') {
            if (variationDepth > 0) --variationDepth;
        } else if (c == '$') {
            while (isDigit(peek()))
                next();
            started = inMoves = true;
        } else if (c == '*') {
            if (variationDepth == 0) {
                game.termination = "*";
                return true;
            }
        } else if (isSymbolChar(c)) {
            readSymbol(c);
            started = inMoves = true;
            if (variationDepth > 0) continue;
            const std::string_view text = afterMoveNumber(symbol_);
            if (text.empty() || isGlyph(text) || text == "e.p.") continue;
            if (isTermination(text)) {
                game.termination = text;
                return true;
            }
            if (game.moves.size() < moveLimit_) game.moves.emplace_back(text);
            ++game.moveCount;
        }
        // Anything else ("<", ">", stray quotes, bytes beyond ASCII) is noise.
    }
}

} // namespace vardel
