// The test-suite runner: EPD records searched one by one, each from a fresh
// engine state, and checked against their "bm" (best move) and "am" (avoid
// move) operations.
//
// A record is the first four FEN fields (board, side, castling, en passant),
// optionally the two move counters, then operations ended by ";", such as
//   r1b2rk1/pp3ppp/... w - - bm Qg6 Qh5; am Bxh7+; id "WAC.003";
// Moves may be SAN (Qxf7+, exd5, O-O, e8=Q) or coordinate moves (e2e4);
// several moves after bm or am are alternatives. "hmvc" and "fmvn" set the
// counters; other operations are ignored. Lines starting with "#" and blank
// lines are skipped; a record that cannot be read is reported with its line
// number on standard error and left out of the count.
#include "board/move.h"
#include "board/position.h"
#include "commands.h"
#include "engine/engine.h"
#include "notation/move_text.h"
#include "notation/san_move.h"
#include "platform/tick_count.h"
#include "tool_search.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vardel {

namespace {

constexpr int DEFAULT_EPD_DEPTH = 6;

struct EpdLimit {
    int depth = DEFAULT_EPD_DEPTH;
    int moveTimeMs = 0; // 0: search to the depth
};

struct EpdRecord {
    std::string fen;
    std::string id;
    std::vector<std::string> bestTexts;
    std::vector<std::string> avoidTexts;
    std::vector<Move> best;
    std::vector<Move> avoid;

    bool hasTest() const { return !bestTexts.empty() || !avoidTexts.empty(); }
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The next blank-separated word of text, removed from it; a word in double
// quotes is returned without them and may hold blanks.
std::string_view nextWord(std::string_view& text) {
    text = trimmed(text);
    if (text.empty()) return {};
    std::size_t end = 0;
    std::string_view word;
    if (text.front() == '"') {
        end = text.find('"', 1);
        if (end == std::string_view::npos) end = text.size();
        word = text.substr(1, end - 1);
        ++end;
    } else {
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        word = text.substr(0, end);
    }
    text.remove_prefix(end < text.size() ? end : text.size());
    return word;
}

bool isNumber(std::string_view word) {
    if (word.empty() || word.size() > 9) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

// Splits the operations at the semicolons outside double quotes.
std::vector<std::string_view> operationsOf(std::string_view text) {
    std::vector<std::string_view> operations;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ';' && !quoted) {
            operations.push_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (!trimmed(text.substr(start)).empty()) operations.push_back(trimmed(text.substr(start)));
    return operations;
}

// The board field: eight ranks of pieces and empty-square digits, each
// eight squares wide.
bool isBoardField(std::string_view board) {
    int rank = 0;
    int width = 0;
    for (char c : board) {
        if (c == '/') {
            if (width != 8) return false;
            ++rank;
            width = 0;
        } else if (c >= '1' && c <= '8') {
            width += c - '0';
        } else if (c != '\0' && std::strchr("PNBRQKpnbrqk", c) != nullptr) {
            ++width;
        } else {
            return false;
        }
        if (width > 8) return false;
    }
    return rank == 7 && width == 8;
}

bool isCastlingField(std::string_view castling) {
    if (castling == "-") return true;
    if (castling.empty() || castling.size() > 4) return false;
    for (char c : castling)
        if (c == '\0' || std::strchr("KQkqABCDEFGHabcdefgh", c) == nullptr) return false;
    return true;
}

bool isEnPassantField(std::string_view square) {
    return square == "-" || (square.size() == 2 && square[0] >= 'a' && square[0] <= 'h' &&
                             (square[1] == '3' || square[1] == '6'));
}

// The four FEN fields of a record checked for their form; the set-up judges
// the position itself. Empty when they are well formed, else the reason.
std::string fenFieldError(const std::string (&fields)[4]) {
    if (!isBoardField(fields[0])) return "no board in the first field";
    if (fields[1] != "w" && fields[1] != "b") return "side to move is neither w nor b";
    if (!isCastlingField(fields[2])) return "bad castling field";
    if (!isEnPassantField(fields[3])) return "bad en-passant field";
    return {};
}

// Reads the record's text; false with a reason when it is no EPD record.
bool parseRecord(std::string_view line, EpdRecord& record, std::string& error) {
    std::string_view rest = line;
    std::string fields[4];
    for (std::string& field : fields) {
        field = std::string(nextWord(rest));
        if (field.empty()) {
            error = "fewer than four FEN fields";
            return false;
        }
    }
    error = fenFieldError(fields);
    if (!error.empty()) return false;
    std::string halfmoves = "0";
    std::string moveNumber = "1";
    // Some suites carry the two counters of a full FEN.
    std::string_view lookahead = rest;
    const std::string_view first = nextWord(lookahead);
    const std::string_view second = nextWord(lookahead);
    if (isNumber(first) && isNumber(second)) {
        halfmoves = std::string(first);
        moveNumber = std::string(second);
        rest = lookahead;
    }
    for (std::string_view operation : operationsOf(rest)) {
        const std::string_view opcode = nextWord(operation);
        if (opcode == "bm" || opcode == "am") {
            std::vector<std::string>& texts = opcode == "bm" ? record.bestTexts : record.avoidTexts;
            for (std::string_view word = nextWord(operation); !word.empty();
                 word = nextWord(operation))
                texts.emplace_back(word);
            if (texts.empty()) {
                error = std::string(opcode) + " without a move";
                return false;
            }
        } else if (opcode == "id") {
            record.id = std::string(nextWord(operation));
        } else if (opcode == "hmvc" || opcode == "fmvn") {
            const std::string_view value = nextWord(operation);
            if (!isNumber(value)) {
                error = std::string(opcode) + " needs a number";
                return false;
            }
            (opcode == "hmvc" ? halfmoves : moveNumber) = std::string(value);
        }
    }
    record.fen = fields[0] + ' ' + fields[1] + ' ' + fields[2] + ' ' + fields[3] + ' ' + halfmoves +
                 ' ' + moveNumber;
    return true;
}

// The legal move of the board whose coordinate text (e2e4, e7e8q,
// e1g1) is the text, promotion letter in either case.
bool findCoordinateMove(Position& board, std::string_view text, Move& move) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!isCoordinateText(lower)) return false;
    MoveList legal;
    legal.generateLegal(board);
    for (int i = 0; i < legal.count; ++i) {
        if (coordinateText(legal.entries[i].move) == lower) {
            move = legal.entries[i].move;
            return true;
        }
    }
    return false;
}

// Matches the move texts, coordinate or SAN, against the legal moves of the
// board.
bool matchMoves(Position& board, const std::vector<std::string>& texts, const char* opcode,
                std::vector<Move>& moves, std::string& error) {
    for (const std::string& text : texts) {
        Move move;
        if (findCoordinateMove(board, text, move)) {
            moves.push_back(move);
            continue;
        }
        const SanMatch match = findSanMove(board, text, move);
        if (match != SanMatch::LEGAL) {
            error = std::string(match == SanMatch::AMBIGUOUS ? "ambiguous" : "unknown") +
                    " move \"" + text + "\" in " + opcode;
            return false;
        }
        moves.push_back(move);
    }
    return true;
}

bool contains(const std::vector<Move>& moves, Move move) {
    for (Move m : moves)
        if (m.sameMove(move)) return true;
    return false;
}

// The SAN of a legal move of the board: the shortest text the
// matcher reads as this move alone, with "+" or "#" added.
std::string sanText(Position& board, Move move) {
    const std::string from = squareText(move.from());
    const std::string to = squareText(move.to());
    const int type = pieceType(move.movingPiece());
    std::string text;
    if (move.isRookCastle()) {
        text = castlingText(move);
    } else if (type == KING && (move.to() - move.from() == 2 || move.to() - move.from() == -2)) {
        text = move.to() < move.from() ? "O-O" : "O-O-O";
    } else if (type == PAWN) {
        text = move.captureFlag() ? from.substr(0, 1) + "x" + to : to;
        if (move.isPromotion())
            text += std::string("=") + PIECE_LETTERS[pieceType(move.resultingPiece())];
    } else {
        const std::string letter(1, PIECE_LETTERS[type]);
        const std::string target = (move.captureFlag() ? "x" : "") + to;
        for (const std::string& origin : {std::string(), from.substr(0, 1), from.substr(1), from}) {
            Move found;
            if (findSanMove(board, letter + origin + target, found) == SanMatch::LEGAL &&
                found.sameMove(move)) {
                text = letter + origin + target;
                break;
            }
        }
        if (text.empty()) return coordinateText(move);
    }
    Move played = move;
    UndoRecord undo;
    if (!board.makeMove(played, undo)) return coordinateText(move);
    if (board.inCheck()) {
        MoveList replies;
        replies.generateLegal(board);
        text += replies.count == 0 ? "#" : "+";
    }
    board.unmakeMove(played, undo);
    return text;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string result;
    for (const std::string& text : texts)
        result += (result.empty() ? "" : " ") + text;
    return result;
}

int epdUsage() {
    std::fprintf(stderr,
                 "usage: vardel-tools epd [--depth D | --movetime MS] FILE.epd "
                 "(D 1 to %d, default %d; MS 1 to 86400000)\n",
                 MAX_TOOL_DEPTH, DEFAULT_EPD_DEPTH);
    return TOOL_USAGE_ERROR;
}

} // namespace

int epdCommand(Engine& engine, int argc, char** argv) {
    EpdLimit limit;
    const char* file = nullptr;
    bool limitGiven = false;
    for (int i = 0; i < argc; ++i) {
        const bool depthOption = std::strcmp(argv[i], "--depth") == 0;
        const bool timeOption = std::strcmp(argv[i], "--movetime") == 0;
        if (depthOption || timeOption) {
            if (limitGiven || i + 1 >= argc) return epdUsage();
            const bool good = depthOption ? parseNumber(argv[i + 1], 1, MAX_TOOL_DEPTH, limit.depth)
                                          : parseNumber(argv[i + 1], 1, 86400000, limit.moveTimeMs);
            if (!good) return epdUsage();
            limitGiven = true;
            ++i;
        } else if (file == nullptr && argv[i][0] != '-') {
            file = argv[i];
        } else {
            return epdUsage();
        }
    }
    if (file == nullptr) return epdUsage();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }

    SilentListener listener;
    int tested = 0;
    int solved = 0;
    int lineNumber = 0;
    std::uint64_t totalNodes = 0;
    std::uint32_t totalTime = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        EpdRecord record;
        std::string error;
        bool good = parseRecord(text, record, error);
        if (good && !engine.setUpFresh(record.fen)) {
            error = std::string("illegal position: ") + engine.setupRefusalReason();
            good = false;
        }
        good = good && matchMoves(engine.position, record.bestTexts, "bm", record.best, error) &&
               matchMoves(engine.position, record.avoidTexts, "am", record.avoid, error);
        if (!good) {
            std::fprintf(stderr, "%s:%d: %s; record skipped\n", file, lineNumber, error.c_str());
            continue;
        }

        const std::uint32_t start = tickCount();
        const SearchOutcome outcome = limit.moveTimeMs > 0
                                          ? searchForTime(engine, limit.moveTimeMs, listener)
                                          : searchToDepth(engine, limit.depth, listener);
        const std::uint32_t elapsed = ticksSince(start, tickCount());
        const NodeCount nodes = engine.brain.worker().stats.nodes;
        totalNodes += static_cast<std::uint64_t>(nodes);
        totalTime += elapsed;

        const Move move = outcome.result.move;
        const std::string moveText = outcome.found ? sanText(engine.position, move) : "(none)";
        const char* verdict = "no test";
        if (record.hasTest()) {
            ++tested;
            const bool ok = outcome.found && (record.best.empty() || contains(record.best, move)) &&
                            !contains(record.avoid, move);
            if (ok) ++solved;
            verdict = ok ? "solved" : "not solved";
        }
        std::string expected;
        if (!record.bestTexts.empty()) expected += "bm " + joined(record.bestTexts);
        if (!record.avoidTexts.empty())
            expected += (expected.empty() ? "am " : "; am ") + joined(record.avoidTexts);
        const std::string id = record.id.empty() ? "line " + std::to_string(lineNumber) : record.id;
        std::printf("%-16s %-8s %-10s nodes %10" PRId64 "  time %7u ms%s%s%s\n", id.c_str(),
                    moveText.c_str(), verdict, nodes, elapsed, expected.empty() ? "" : "  (",
                    expected.c_str(), expected.empty() ? "" : ")");
        std::fflush(stdout);
    }
    std::printf("Nodes: %llu, time %u ms\n", static_cast<unsigned long long>(totalNodes),
                totalTime);
    std::printf("Solved: %d/%d\n", solved, tested);
    return 0;
}

} // namespace vardel
