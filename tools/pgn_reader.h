// A streaming reader of PGN game files as real collections and GUIs write
// them. It hands over one game at a time and holds nothing else of the file:
// a small read buffer and the game being read.
//
// What it understands: tag pairs ([Name "value"], with \" and \\ escapes),
// move numbers ("1.", "1...", also glued to the move as in "1.e4"), move
// texts, annotation glyphs (!, ?, !!, ??, !?, ?!, $n and symbols such as
// +- or =), comments in braces and from ";" to the end of the line, escape
// lines starting with "%", variations in parentheses (skipped, any depth) and
// the termination markers 1-0, 0-1, 1/2-1/2 and *. Line ends may be LF or
// CR LF. The reader does not look at a board: move texts are passed on as
// written, check marks and glyphs included.
//
// Where one game ends and the next begins: at the termination marker; else
// at a tag that follows moves, or a tag whose name the current tag section
// already holds (an empty game without a marker before the next one); else
// at the end of the input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vardel {

struct PgnGame {
    bool hasFen = false;
    std::string fen;       // value of the FEN tag
    std::string resultTag; // value of the Result tag, empty without one
    std::string white;     // values of the White and Black tags
    std::string black;
    std::string termination; // the marker that ended the moves, empty without one
    // The first moves of the main line (up to the reader's move limit), as
    // written; moveCount counts them all.
    std::vector<std::string> moves;
    long long moveCount = 0;

    // The termination marker, or the Result tag when the moves had none.
    std::string_view result() const;
};

class PgnReader {
  public:
    // Reads from file, which stays the caller's; keeps at most moveLimit
    // moves of each game.
    PgnReader(std::FILE* file, std::size_t moveLimit);

    // Fills game with the next game; false when the input holds no further
    // game or a read error stopped it (see failed).
    bool readGame(PgnGame& game);

    // True after a read error of the file.
    bool failed() const { return failed_; }

  private:
    static constexpr int END = -1;
    static constexpr std::size_t BUFFER_BYTES = 1 << 16;

    int next();
    int peek();
    bool fill();
    void skipLine();
    void skipComment();
    void readTag();
    void readSymbol(int first);
    void applyTag(PgnGame& game);
    bool tagSeen(std::string_view name) const;

    std::FILE* file_;
    std::size_t moveLimit_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t size_ = 0;
    bool failed_ = false;
    bool atLineStart_ = true;

    // The tag just read, and whether it belongs to the next game.
    std::string tagName_;
    std::string tagValue_;
    bool tagPending_ = false;
    std::vector<std::string> tagNames_; // names in the current tag section
    std::string symbol_;
};

} // namespace vardel
