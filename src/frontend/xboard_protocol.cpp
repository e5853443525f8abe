// The XBoard conversation: the command table, the GUI's moves with their
// checks and diagnostics, and the answers the search sends back through the
// listener (the engine's move, thinking lines, game results).
#include "frontend/xboard_protocol.h"

#include "board/bitboard.h"
#include "board/board_text.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "eval/evaluation.h"
#include "eval/evaluation_report.h"
#include "frontend/startup.h"
#include "notation/move_text.h"
#include "notation/san_move.h"
#include "platform/console.h"
#include "platform/log_file.h"
#include "search/brain.h"
#include "search/tablebase.h"
#include "search/time_control.h"
#include "search/transposition_table.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>

namespace vardel {

namespace {

constexpr int MILLISECONDS_PER_CENTISECOND = 10;
constexpr int MILLISECONDS_PER_SECOND = 1000;
constexpr int SECONDS_PER_MINUTE = 60;
constexpr int MAX_PIECES_OF_A_CODE = 2; // a promotion to a third one is given up
constexpr std::string_view EMPTY_BOARD_PLACEMENT = "8/8/8/8/8/8/8/8";

// Texts of the game results, by ResultCode.
constexpr const char* RESULT_TEXT[] = {
    "0-1 {Black mates}",
    "1-0 {White mates}",
    "1/2-1/2 {Stalemate}",
    "1/2-1/2 {Draw by repetition}",
    "1/2-1/2 {Draw by 50-moves-rule}",
    "1/2-1/2 {Not enough material}",
    "resign",
};
constexpr int RESULT_COUNT = static_cast<int>(std::size(RESULT_TEXT));

// The piece sets written after a rejected move, in the order of the dump.
struct PieceSetLabel {
    const char* label;
    int code;
};
constexpr PieceSetLabel DUMP_ORDER[] = {
    {"black pawns:\r\n", BLACK_PAWN},     {"white pawns:\r\n", WHITE_PAWN},
    {"black knights:\r\n", BLACK_KNIGHT}, {"white knights:\r\n", WHITE_KNIGHT},
    {"black bishops:\r\n", BLACK_BISHOP}, {"white bishops:\r\n", WHITE_BISHOP},
    {"black queens:\r\n", BLACK_QUEEN},   {"white queens:\r\n", WHITE_QUEEN},
    {"black rooks:\r\n", BLACK_ROOK},     {"white rooks:\r\n", WHITE_ROOK},
    {"black kings:\r\n", BLACK_KING},     {"white kings:\r\n", WHITE_KING},
};

int clampToInt(long long value, long long low, long long high) {
    return static_cast<int>(std::clamp(value, low, high));
}

// The board and its piece sets, for a move the engine could not play.
void logRejectedMoveDiagnostics(Position& board) {
    logBoard(board);
    for (const PieceSetLabel& entry : DUMP_ORDER) {
        logText(entry.label);
        logBitboard(board.pieces[entry.code]);
    }
    logPieceLists(board);
}

// "O-O" (KINGSIDE) or "O-O-O" (QUEENSIDE), as xboard sends castling in
// Chess960; -1 for any other word.
int castlingSideOf(std::string_view word) {
    if (word == "O-O") return KINGSIDE;
    if (word == "O-O-O") return QUEENSIDE;
    return -1;
}

} // namespace

// Compared whole and case-sensitively, in this order; anything else is a move
// or an unknown command.
const XboardProtocol::Command XboardProtocol::COMMANDS[] = {
    {"xboard", &XboardProtocol::doNothing},   {"protover", &XboardProtocol::protover},
    {"accepted", &XboardProtocol::doNothing}, {"draw", &XboardProtocol::doNothing},
    {"otim", &XboardProtocol::doNothing},     {"rejected", &XboardProtocol::doNothing},
    {"random", &XboardProtocol::doNothing},   {"level", &XboardProtocol::level},
    {"time", &XboardProtocol::time},          {"ping", &XboardProtocol::ping},
    {"dump", &XboardProtocol::dump},          {"result", &XboardProtocol::result},
    {"easy", &XboardProtocol::doNothing},     {"hard", &XboardProtocol::doNothing},
    {"white", &XboardProtocol::white},        {"black", &XboardProtocol::black},
    {"setboard", &XboardProtocol::setboard},  {"?", &XboardProtocol::moveNow},
    {"new", &XboardProtocol::newGame},        {"analyze", &XboardProtocol::analyze},
    {".", &XboardProtocol::status},           {"undo", &XboardProtocol::undo},
    {"remove", &XboardProtocol::remove},      {"eval", &XboardProtocol::eval},
    {"exit", &XboardProtocol::exitAnalysis},  {"force", &XboardProtocol::force},
    {"hint", &XboardProtocol::hint},          {"go", &XboardProtocol::go},
    {"post", &XboardProtocol::postOn},        {"nopost", &XboardProtocol::postOff},
    {"variant", &XboardProtocol::variant},    {"quit", &XboardProtocol::quit},
    {"sd", &XboardProtocol::searchDepth},     {"st", &XboardProtocol::searchTime},
    {"option", &XboardProtocol::option},      {"cores", &XboardProtocol::cores},
    {"memory", &XboardProtocol::memory},      {"egtpath", &XboardProtocol::egtpath},
};

void XboardProtocol::run() {
    // xboard interrupts its engine before the opponent's moves unless the
    // engine asks it not to; the default action would end the process.
    // SIGTERM keeps its default: xboard uses it to end a hung engine.
    ignoreInterrupts();
    initEngine(engine_);
    Protocol::run();
}

bool XboardProtocol::handleLine(const std::string& line) {
    const std::size_t blank = line.find(' ');
    const std::string_view command = std::string_view(line).substr(0, blank);
    std::string_view arguments;
    if (blank != std::string::npos) arguments = std::string_view(line).substr(blank + 1);

    for (const Command& entry : COMMANDS)
        if (entry.word == command) return (this->*entry.handler)(arguments);
    if (isCoordinateText(command) || castlingSideOf(command) >= 0) return guiMove(command);
    sendLine("Error (unknown command): " + std::string(command));
    return true;
}

bool XboardProtocol::doNothing(std::string_view) {
    return true;
}

// "done=1" on a line of its own tells the GUI the feature list is complete,
// so it need not wait for its time-out before the game starts.
bool XboardProtocol::protover(std::string_view arguments) {
    if (arguments == "2") {
        sendLine("feature setboard=1 colors=0");
        // analyze=1 is the protocol's default, but pychess offers an engine
        // as an analyser only when it is said.
        sendLine("feature analyze=1 option=\"" + std::string(SAN_OPTION_NAME) + " -check 0\"");
        sendLine("feature smp=1 memory=1");
        sendLine("feature variants=\"normal,fischerandom\"");
        // GUIs show this name instead of the file name or "Computer".
        sendLine("feature myname=\"Vardel " VARDEL_VERSION "\"");
        if (Tablebases::builtIn()) sendLine("feature egt=\"syzygy\"");
        // The current settings are the defaults the GUI shows (-elo and
        // -seed on the command line set them).
        const int elo = engine_.brain.elo.load();
        if (elo < MAX_ELO) {
            limitStrength = true;
            eloOption = elo;
        }
        sendLine("feature option=\"" + std::string(LIMIT_OPTION_NAME) + " -check " +
                 (limitStrength ? "1" : "0") + "\" option=\"" + std::string(ELO_OPTION_NAME) +
                 " -spin " + std::to_string(eloOption) + " " + std::to_string(MIN_ELO) + " " +
                 std::to_string(MAX_ELO) + "\" option=\"" + std::string(SEED_OPTION_NAME) +
                 " -spin " + std::to_string(engine_.brain.seed.load()) + " 0 " +
                 std::to_string(MAX_SEED) + "\"");
        sendLine("feature done=1");
    }
    return true;
}

// level MPS BASE INC, BASE in minutes or minutes:seconds, INC in seconds.
// Missing parts read as 0; negative values as 0; fractions are dropped.
bool XboardProtocol::level(std::string_view arguments) {
    const std::size_t first = arguments.find(' ');
    const std::string_view movesText = arguments.substr(0, first);
    std::string_view baseText, incrementText;
    if (first != std::string_view::npos) {
        const std::string_view rest = arguments.substr(first + 1);
        const std::size_t second = rest.find(' ');
        baseText = rest.substr(0, second);
        if (second != std::string_view::npos) incrementText = rest.substr(second + 1);
    }

    const std::size_t colon = baseText.find(':');
    long long baseSeconds;
    if (colon != std::string_view::npos) {
        baseSeconds = static_cast<long long>(readWholeNumber(baseText.substr(0, colon))) *
                          SECONDS_PER_MINUTE +
                      readWholeNumber(baseText.substr(colon + 1));
    } else {
        baseSeconds = static_cast<long long>(readWholeNumber(baseText)) * SECONDS_PER_MINUTE;
    }
    const int baseMs = clampToInt(baseSeconds * MILLISECONDS_PER_SECOND, 0, INT_MAX);
    const int moves = std::max(0, readWholeNumber(movesText));

    levelMoves.store(moves);
    incrementMs.store(
        clampToInt(static_cast<long long>(readWholeNumber(incrementText)) * MILLISECONDS_PER_SECOND,
                   0, INT_MAX));
    levelStartMove.store(gameMoveNumber());
    clockFedByGui()->setLevel(moves, baseMs);
    clockSource.store(LEVEL_CLOCK);
    return true;
}

namespace {

// The whole number of a command that takes one: plain digits only.
bool readPlainNumber(std::string_view text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = readWholeNumber(text);
    return true;
}

} // namespace

// sd N: no search of the engine's own or analysis goes deeper than N plies
// from now on (the clock still applies), until "new".
bool XboardProtocol::searchDepth(std::string_view arguments) {
    int depth = 0;
    if (!readPlainNumber(arguments, depth) || depth < 1 || depth > MAX_SD_DEPTH) {
        logText("sd ignored, no depth from 1 to 99: " + std::string(arguments) + "\r\n");
        return true;
    }
    depthLimit.store(depth);
    return true;
}

void XboardProtocol::pauseForSettings() {
    if (analyzing.load())
        engine_.brain.cancel();
    else
        engine_.brain.stop();
}

// cores N: the number of search threads, from the next search on (1 to 64;
// more is taken as 64).
bool XboardProtocol::cores(std::string_view arguments) {
    int count = 0;
    if (!readPlainNumber(arguments, count) || count < 1) {
        logText("cores ignored, no number from 1 on: " + std::string(arguments) + "\r\n");
        return true;
    }
    if (count > MAX_SEARCH_THREADS) {
        logText("cores " + std::string(arguments) + " taken as " +
                std::to_string(MAX_SEARCH_THREADS) + "\r\n");
        count = MAX_SEARCH_THREADS;
    }
    if (count == engine_.brain.threadCount()) return true;
    pauseForSettings();
    engine_.brain.setThreadCount(count);
    resumeAnalysis();
    return true;
}

// memory N: the table gets N megabytes, counted as the UCI option Hash counts
// them. A size that cannot be had leaves the table as it is.
bool XboardProtocol::memory(std::string_view arguments) {
    int megabytes = 0;
    std::int64_t entries = 0;
    if (readPlainNumber(arguments, megabytes) && megabytes >= 1 && megabytes <= MAX_HASH_MEGABYTES)
        entries = entriesForOptionMegabytes(static_cast<std::uint64_t>(megabytes));
    if (entries > 0 && entries == engine_.transpositionTable.count) return true;
    pauseForSettings();
    if (entries <= 0 || !engine_.transpositionTable.tryResize(entries)) {
        logText("memory " + std::string(arguments) + " cannot be had, the table keeps " +
                std::to_string(engine_.transpositionTable.count) + " entries\r\n");
    }
    resumeAnalysis();
    return true;
}

// egtpath syzygy PATH: the folders of the Syzygy tables (the rest of the
// line, blanks included); other kinds of tables are not read.
bool XboardProtocol::egtpath(std::string_view arguments) {
    const std::size_t blank = arguments.find(' ');
    const std::string_view kind = arguments.substr(0, blank);
    if (kind != "syzygy" || !Tablebases::builtIn()) {
        logText("egtpath ignored, no tables of kind " + std::string(kind) + "\r\n");
        return true;
    }
    const std::string path(blank == std::string_view::npos ? std::string_view{}
                                                           : arguments.substr(blank + 1));
    // Probes read the tables without a lock: never change them under one.
    pauseForSettings();
    const std::string found = tablebaseLoadText(tablebases().load(path));
    logText(found + "\r\n");
    resumeAnalysis();
    return true;
}

// st N: N seconds for every move, until the next "level" (which "st" in
// turn replaces).
bool XboardProtocol::searchTime(std::string_view arguments) {
    int seconds = 0;
    if (!readPlainNumber(arguments, seconds) || seconds < 1 ||
        seconds > INT_MAX / MILLISECONDS_PER_SECOND) {
        logText("st ignored, no number of seconds: " + std::string(arguments) + "\r\n");
        return true;
    }
    secondsPerMove.store(seconds);
    clockSource.store(MOVE_TIME_CLOCK);
    return true;
}

// The clock that "level" and "time" feed: the active one, except that the
// fixed time per move of "st" and of the default stands in for the time
// manager, which keeps the GUI's clock for the next "level".
TimeControl* XboardProtocol::clockFedByGui() {
    TimeControl* const clock = engine_.brain.activeTimeControl.load();
    return clock == &engine_.moveTimeControl ? &engine_.timeManager : clock;
}

// time T: the engine's clock in centiseconds. Negative times read as 0.
bool XboardProtocol::time(std::string_view arguments) {
    const long long centiseconds = readWholeNumber(arguments);
    const int milliseconds = clampToInt(centiseconds * MILLISECONDS_PER_CENTISECOND, 0, INT_MAX);
    clockFedByGui()->setRemaining(milliseconds);
    guiRemainingMs.store(milliseconds);
    return true;
}

bool XboardProtocol::ping(std::string_view arguments) {
    sendLine("pong " + std::string(arguments));
    return true;
}

// A running analysis pauses for the board (its turn plays nothing) and
// goes on afterwards.
bool XboardProtocol::dump(std::string_view) {
    engine_.brain.stop();
    {
        MutexGuard guard(engine_.positionLock);
        logBoard(engine_.position);
    }
    resumeAnalysis();
    return true;
}

// The game is over: a search still running plays nothing.
bool XboardProtocol::result(std::string_view) {
    engine_.brain.cancel();
    return true;
}

bool XboardProtocol::white(std::string_view) {
    setSide(WHITE, "white");
    resumeAnalysis();
    return true;
}

bool XboardProtocol::black(std::string_view) {
    setSide(BLACK, "black");
    resumeAnalysis();
    return true;
}

// Hands the move to the colour. The keys change with the side, and an
// en-passant square belongs to the side that was to move, so it goes. A side
// that could capture the opponent's king is refused, as a set-up refuses it.
// The game history starts again from the changed position.
void XboardProtocol::setSide(int colour, std::string_view word) {
    engine_.brain.cancel();
    MutexGuard guard(engine_.positionLock);
    if (engine_.position.sideToMove == colour) return;
    if (engine_.position.isAttacked(colour ^ 1)) {
        sendLine("Error (the side not to move would be in check): " + std::string(word));
        return;
    }
    engine_.position.setSideToMove(colour);
    engine_.position.epSquare = NO_SQUARE;
    engine_.position.checkState = CHECK_UNKNOWN;
    engine_.position.invalidateCaches(); // the cached value is the other side's view
    engine_.position.computeKeys();
    // The moves played so far lead to the other side's turn: they can no
    // longer be taken back, and their positions no longer repeat this one.
    engine_.game.clear();
}

// A board the set-up refuses leaves the previous position; the GUI hears
// about it twice: a message for its user, and the reason as an error line.
// An empty board is what some GUIs (pychess) send after "exit" to stop an
// analysis for certain; their message then names that board, which is how
// such a GUI recognises the answer as its own and does not show it.
bool XboardProtocol::setboard(std::string_view arguments) {
    engine_.brain.cancel();
    {
        MutexGuard guard(engine_.positionLock);
        if (!engine_.setPosition(arguments, true)) {
            const std::string_view placement = arguments.substr(0, arguments.find(' '));
            if (placement == EMPTY_BOARD_PLACEMENT)
                sendLine("tellusererror Illegal position (empty board " +
                         std::string(EMPTY_BOARD_PLACEMENT) + ")");
            else
                sendLine("tellusererror Illegal position");
            sendLine("Error (" + std::string(engine_.setupRefusalReason()) + "): setboard");
        }
    }
    resumeAnalysis();
    return true;
}

// The engine moves at once with what it has found. An analysis has no move
// to play: it goes on.
bool XboardProtocol::moveNow(std::string_view) {
    if (!analyzing.load()) engine_.brain.stop();
    return true;
}

// A new game also drops the depth limit of "sd"; the time control stays.
bool XboardProtocol::newGame(std::string_view) {
    engine_.brain.cancel();
    depthLimit.store(0);
    engine_.brain.reseed();
    {
        MutexGuard guard(engine_.positionLock);
        engine_.variant = Engine::Variant::STANDARD;
        engine_.setStartPosition();
    }
    if (analyzing.load())
        resumeAnalysis();
    else
        forceMode.store(false);
    return true;
}

// Analyses the current board at once, without a time limit and with thinking
// lines; a search of the engine's own is dropped first.
bool XboardProtocol::analyze(std::string_view) {
    engine_.brain.cancel();
    analyzing.store(true);
    forceMode.store(true);
    engine_.brain.activeTimeControl.store(&engine_.infiniteTimeControl);
    startTurn(true);
    return true;
}

// stat01: elapsed centiseconds, nodes, completed depth, root moves left,
// root moves, the root move being searched. While a search runs, the Brain's
// fields belong to the search thread: the counters are read as they run, the
// root move as the search last reported it. Before any search everything is 0 and no move is named.
bool XboardProtocol::status(std::string_view) {
    unsigned elapsedCentiseconds = 0;
    NodeCount nodes = 0;
    int depth = 0, index = 0, count = 0;
    Move move;
    if (searchStarted) {
        elapsedCentiseconds = engine_.brain.activeTimeControl.load()->elapsed() /
                              static_cast<unsigned>(MILLISECONDS_PER_CENTISECOND);
        if (engine_.positionLock.tryLock()) {
            nodes = engine_.brain.worker().totalNodes();
            depth = engine_.brain.worker().stats.completedDepth;
            index = engine_.brain.worker().rootMoveIndex;
            count = engine_.brain.worker().frames[0].moves.count;
            if (index >= 0 && index < count)
                move = engine_.brain.worker().frames[0].moves.entries[index].move;
            engine_.positionLock.unlock();
        } else {
            // The counters are read as they run; the root list may be in the
            // middle of a sort, so its size and move are the last reported.
            nodes = engine_.brain.worker().totalNodes();
            depth = engine_.brain.worker().stats.completedDepth.load();
            index = reportedMoveIndex.load();
            count = reportedMoveCount.load();
            move = Move{reportedMove.load()};
        }
    }
    const bool inRange = index >= 0 && index < count;
    const int left = inRange ? count - index : 0;
    const std::string moveText = inRange && !move.isNone() ? longText(move) : std::string();
    char text[96];
    std::snprintf(text, sizeof text, "stat01: %u %" PRId64 " %d %d %d ", elapsedCentiseconds, nodes,
                  depth, left, count);
    sendLine(text + moveText);
    return true;
}

bool XboardProtocol::undo(std::string_view) {
    engine_.brain.cancel();
    {
        MutexGuard guard(engine_.positionLock);
        if (engine_.game.size() >= 1) engine_.game.takeBack(engine_.position);
    }
    resumeAnalysis();
    return true;
}

bool XboardProtocol::remove(std::string_view) {
    engine_.brain.cancel();
    {
        MutexGuard guard(engine_.positionLock);
        if (engine_.game.size() >= 2) {
            engine_.game.takeBack(engine_.position);
            engine_.game.takeBack(engine_.position);
        }
    }
    resumeAnalysis();
    return true;
}

// The report keeps its own CR LF line breaks and goes out in one write.
bool XboardProtocol::eval(std::string_view) {
    engine_.brain.stop();
    {
        MutexGuard guard(engine_.positionLock);
        sendLine(evaluationReport(engine_.position, engine_.brain.worker().eval));
    }
    resumeAnalysis();
    return true;
}

// The analysis ends without a move; force mode stays. Outside an analysis a
// running search goes on.
bool XboardProtocol::exitAnalysis(std::string_view) {
    if (analyzing.load()) engine_.brain.cancel();
    analyzing.store(false);
    engine_.brain.activeTimeControl.store(&engine_.timeManager);
    return true;
}

// Also ends an analysis's search; the analysis resumes with the next board.
bool XboardProtocol::force(std::string_view) {
    engine_.brain.cancel();
    forceMode.store(true);
    return true;
}

// The reply the engine expects: the second move of its line. While a search
// runs, the line is the one it last reported.
bool XboardProtocol::hint(std::string_view) {
    Move expected;
    if (engine_.positionLock.tryLock()) {
        const PrincipalVariation& line = engine_.brain.worker().frames[0].pv;
        if (line.length >= 2) expected = line.moves[1];
        engine_.positionLock.unlock();
    } else {
        expected = Move{reportedHint.load()};
    }
    if (!expected.isNone()) sendLine("Hint: " + longText(expected));
    return true;
}

// During an analysis, "go" ends it as "exit" does and plays from the board.
bool XboardProtocol::go(std::string_view) {
    if (analyzing.load()) {
        engine_.brain.cancel();
        analyzing.store(false);
        engine_.brain.activeTimeControl.store(&engine_.timeManager);
    } else {
        engine_.brain.stop();
    }
    forceMode.store(false);
    startTurn(false);
    return true;
}

bool XboardProtocol::postOn(std::string_view) {
    post.store(true);
    return true;
}

bool XboardProtocol::postOff(std::string_view) {
    post.store(false);
    return true;
}

// "variant fischerandom" (sent after "new") makes the game Chess960 until
// the next "new"; the board on hand is set up again as a Chess960 start.
bool XboardProtocol::variant(std::string_view arguments) {
    if (arguments != "fischerandom" && arguments != "normal") {
        sendLine("Error (Variant not supported): " + std::string(arguments));
        return true;
    }
    engine_.brain.cancel();
    {
        MutexGuard guard(engine_.positionLock);
        engine_.variant =
            arguments == "normal" ? Engine::Variant::STANDARD : Engine::Variant::CHESS960;
        engine_.setStartPosition();
    }
    if (analyzing.load()) resumeAnalysis();
    return true;
}

// option NAME=VALUE, for the options announced after "protover 2"; a check
// box takes 1 or 0 (true or false are understood too).
bool XboardProtocol::option(std::string_view arguments) {
    const std::size_t equals = arguments.find('=');
    const std::string_view name = arguments.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : arguments.substr(equals + 1);
    if (strengthOption(name, value)) return true;
    if (name != SAN_OPTION_NAME) {
        sendLine("Error (unknown option): " + std::string(name));
        return true;
    }
    if (value == "1" || value == "true")
        sanThinking.store(true);
    else if (value == "0" || value == "false")
        sanThinking.store(false);
    else
        sendLine("Error (option value must be 1 or 0): " + std::string(arguments));
    return true;
}

// Limit strength=1|0, Elo=N (clamped to its range), Seed=N (0: from the
// clock). They take effect with the engine's next move; analysis is always
// at full strength. A value that is no number is refused with an error line.
bool XboardProtocol::strengthOption(std::string_view name, std::string_view value) {
    const bool digits = !value.empty() && std::all_of(value.begin(), value.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    if (name == LIMIT_OPTION_NAME) {
        if (value == "1" || value == "true")
            limitStrength = true;
        else if (value == "0" || value == "false")
            limitStrength = false;
        else
            sendLine("Error (option value must be 1 or 0): " + std::string(name) + "=" +
                     std::string(value));
    } else if (name == ELO_OPTION_NAME) {
        if (!digits) {
            sendLine("Error (option value must be a number from " + std::to_string(MIN_ELO) +
                     " to " + std::to_string(MAX_ELO) + "): " + std::string(name) + "=" +
                     std::string(value));
            return true;
        }
        eloOption = std::clamp(readWholeNumber(value), MIN_ELO, MAX_ELO);
        if (std::to_string(eloOption) != value)
            logText("XBoard: Elo " + std::string(value) + " set to " + std::to_string(eloOption) +
                    "\r\n");
    } else if (name == SEED_OPTION_NAME) {
        const std::int64_t seed = digits ? readWholeNumber64(value) : -1;
        if (seed < 0 || seed > MAX_SEED) {
            sendLine("Error (option value must be a number from 0 to " + std::to_string(MAX_SEED) +
                     "): " + std::string(name) + "=" + std::string(value));
            return true;
        }
        engine_.brain.seed.store(seed);
        engine_.brain.reseed();
        return true;
    } else {
        return false;
    }
    engine_.brain.elo.store(limitStrength ? eloOption : MAX_ELO);
    return true;
}

bool XboardProtocol::quit(std::string_view) {
    return false;
}

// The GUI's move, checked in steps:
// 1. refused while the engine thinks on its own move; an analysis instead
//    drops its search, to go on from the new board;
// 2. the search stopped and the board taken;
// 3. read against the board; 4. a promotion to a third piece of one code is
//    more than the piece lists hold: the engine gives up the game;
// 5. the move must be legal; 6. made; 7. recorded so that it can be taken
//    back, and in analysis the score remembered;
// 8. the board released and, unless only recording, the search started;
// 9. a rejected move is answered and the board written to the log; an
//    analysis goes on from the unchanged board.
bool XboardProtocol::guiMove(std::string_view word) {
    if (analyzing.load()) {
        engine_.brain.cancel();
    } else if (engine_.brain.isThinking()) {
        sendLine("Error (it's not your turn to move ): " + std::string(word));
        return true;
    }
    engine_.brain.stop();
    bool played = false;
    {
        MutexGuard guard(engine_.positionLock);
        Move move;
        const int castlingSide = castlingSideOf(word);
        if (castlingSide >= 0) move = engine_.position.castlingMove(castlingSide);
        if (castlingSide >= 0 ? move.isNone()
                              : !parseCoordinateMove(engine_.position, word, move)) {
            logText("setFromString failed for >" + std::string(word) + "<\r\n");
        } else if (move.isPromotion() &&
                   engine_.position.pieceCount[move.resultingPiece()] >= MAX_PIECES_OF_A_CODE) {
            sendLine("resign");
            return false; // the guard releases the board before the program ends
        } else if (!engine_.position.isLegalMove(move)) {
            logText("Validity check failed for :" + longText(move) + "\r\n");
        } else {
            UndoRecord record;
            if (!engine_.position.makeMove(move, record)) {
                logText("Execution check failed for :" + longText(move) + "\r\n");
            } else {
                engine_.game.storeUndo(record);
                played = true;
                if (analyzing.load()) {
                    updatePhase(engine_.position, engine_.brain.worker().eval.pawnTable);
                    const int value = evaluate(engine_.position, engine_.brain.worker().eval,
                                               -MATE_SCORE, MATE_SCORE);
                    engine_.brain.worker().eval.lastScore[engine_.position.sideToMove] = value;
                    engine_.brain.worker().eval.lastScore[engine_.position.sideToMove ^ 1] = -value;
                }
            }
        }
        if (!played) {
            sendLine("Illegal move: " + std::string(word));
            logRejectedMoveDiagnostics(engine_.position);
        }
    }
    if (analyzing.load())
        startTurn(true);
    else if (played && !forceMode.load())
        startTurn(false);
    return true;
}

// Protocol thread, no search running.
void XboardProtocol::startTurn(bool analysis) {
    {
        MutexGuard guard(engine_.positionLock);
        searchMoveNumber.store(engine_.position.moveNumber);
    }
    reportedMoveIndex.store(0);
    reportedMoveCount.store(0);
    reportedMove.store(0);
    reportedHint.store(0);
    searchStarted = true;
    const int depth = depthLimit.load();
    engine_.brain.maxDepth.store(depth > 0 ? depth : UNLIMITED_DEPTH);
    if (analysis) {
        engine_.brain.analyse();
    } else {
        prepareClock();
        engine_.brain.think();
    }
}

// "level" plans with the time manager, as it always has; "st" and the
// default are a fixed time per move.
void XboardProtocol::prepareClock() {
    if (clockSource.load() == LEVEL_CLOCK) {
        engine_.brain.activeTimeControl.store(&engine_.timeManager);
        return;
    }
    int milliseconds = 0;
    if (clockSource.load() == MOVE_TIME_CLOCK) {
        milliseconds = secondsPerMove.load() * MILLISECONDS_PER_SECOND;
    } else {
        milliseconds = DEFAULT_MOVE_TIME_MS;
        const int remaining = guiRemainingMs.load();
        if (remaining >= 0)
            milliseconds = std::min(milliseconds, remaining / DEFAULT_MOVE_TIME_SHARE);
        logText("Bedenkzeit je Zug (kein level): ");
        logNumber(milliseconds);
        logText("\r\n");
    }
    engine_.moveTimeControl.setLevel(
        0, static_cast<int>(std::max<std::uint32_t>(1, moveTimeLimit(milliseconds))));
    engine_.brain.activeTimeControl.store(&engine_.moveTimeControl);
}

void XboardProtocol::resumeAnalysis() {
    if (analyzing.load()) startTurn(true);
}

// While a turn holds the board, the game position is the searched one.
int XboardProtocol::gameMoveNumber() {
    if (!engine_.positionLock.tryLock()) return searchMoveNumber.load();
    const int moveNumber = engine_.position.moveNumber;
    engine_.positionLock.unlock();
    return moveNumber;
}

// Search thread: a copy of the search's progress for the protocol thread.
void XboardProtocol::publishProgress(const PrincipalVariation* line) {
    const int index = engine_.brain.worker().rootMoveIndex;
    const int count = engine_.brain.worker().frames[0].moves.count;
    reportedMoveIndex.store(index);
    reportedMoveCount.store(count);
    reportedMove.store(index >= 0 && index < count
                           ? engine_.brain.worker().frames[0].moves.entries[index].move.word
                           : 0);
    if (line) reportedHint.store(line->length >= 2 ? line->moves[1].word : 0);
}

// A null move follows a game result: there is nothing to play.
void XboardProtocol::bestMove(Move move, Move) {
    if (move.isNone()) return;
    sendLine("move " + (move.isRookCastle() ? castlingText(move) : coordinateText(move)));
}

void XboardProtocol::infoString(std::string_view text) {
    if (post.load()) sendLine(text);
}

void XboardProtocol::currentMove(Move, int) {
    publishProgress(nullptr);
}

std::string thinkingLine(int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                         const PrincipalVariation& line) {
    char head[96];
    std::snprintf(head, sizeof head, "%2d %5d %6d %9" PRId64 " (%2d/%2d) ", depth, line.score,
                  timeMs / MILLISECONDS_PER_CENTISECOND, nodes, depth, selectiveDepth);
    return head + line.text();
}

std::string sanThinkingLine(int timeMs, int depth, NodeCount nodes, const PrincipalVariation& line,
                            Position& board) {
    const std::string moves = sanLine(board, line.moves, line.length);
    if (moves.empty() && line.length > 0) return {};
    char head[64];
    std::snprintf(head, sizeof head, "%d %d %d %" PRId64 " ", depth, line.score,
                  timeMs / MILLISECONDS_PER_CENTISECOND, nodes);
    return head + moves;
}

// The search reports with the board at its root, under the position lock;
// the SAN is written on a copy of it. A book move is reported after it has
// been played, so it has no SAN line and goes unreported in that form.
void XboardProtocol::searchInfo(int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                                NodeCount, const PrincipalVariation& line) {
    publishProgress(&line);
    if (!post.load() && !analyzing.load()) return;
    // A turn that is being dropped searches a board the GUI is leaving (its
    // next command is waiting for the turn to end): its lines would be taken
    // for the new board.
    if (engine_.brain.worker().stopRequested.load() && engine_.brain.turnDropped()) return;
    if (!sanThinking.load()) {
        sendLine(thinkingLine(timeMs, depth, selectiveDepth, nodes, line));
        return;
    }
    Position board = engine_.position;
    const std::string text = sanThinkingLine(timeMs, depth, nodes, line, board);
    if (!text.empty()) sendLine(text);
}

// True in every case: the turn ends without a move.
bool XboardProtocol::gameResult(ResultCode code) {
    if (code >= 0 && code < RESULT_COUNT) sendLine(RESULT_TEXT[code]);
    return true;
}

// Moves until the next time control, counted from the move at which "level"
// arrived; 0 when the whole game is one control.
int XboardProtocol::movesToGo() {
    const long long moves = levelMoves.load();
    if (moves <= 0) return 0;
    const long long played =
        static_cast<long long>(engine_.position.moveNumber) - levelStartMove.load();
    return static_cast<int>(moves - played % moves);
}

int XboardProtocol::increment() {
    return incrementMs.load();
}

} // namespace vardel
