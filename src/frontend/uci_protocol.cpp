// The UCI conversation: handshake, options, positions, searches and the
// answers the search sends back through the listener.
#include "frontend/uci_protocol.h"

#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "eval/evaluation.h"
#include "frontend/startup.h"
#include "notation/move_text.h"
#include "platform/log_file.h"
#include "search/brain.h"
#include "search/tablebase.h"
#include "search/time_control.h"
#include "search/transposition_table.h"

#include <algorithm>
#include <cstdlib>

namespace vardel {

namespace {

constexpr int MAX_GO_DEPTH = 99;
// "go mate N" searches at most the 2N - 1 plies of a mate in N and this many
// more, so that a mate the pruning hides at its own depth still shows.
constexpr int MATE_SEARCH_MARGIN = 2;

// The words of "go" that end a "searchmoves" list.
constexpr std::string_view GO_KEYWORDS[] = {"searchmoves", "ponder", "wtime",     "btime",
                                            "winc",        "binc",   "movestogo", "depth",
                                            "nodes",       "mate",   "movetime",  "infinite"};

bool isGoKeyword(std::string_view word) {
    return std::find(std::begin(GO_KEYWORDS), std::end(GO_KEYWORDS), word) != std::end(GO_KEYWORDS);
}

// A whole number of plain digits ("go nodes", "go mate"): no sign, nothing after.
bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Option names are compared without regard to letter case.
// The option's name as a whole, blanks included ("Clear Hash"): the text
// after "name " up to " value" or the end.
std::string_view fullOptionName(std::string_view arguments) {
    const std::size_t at = arguments.find("name ");
    if (at == std::string_view::npos) return {};
    std::string_view name = arguments.substr(at + 5);
    return name.substr(0, name.find(" value"));
}

bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The root moves after "searchmoves", read against the position to search,
// up to the next word of "go". Text that is no move of the side to move is
// logged and left out; the search ignores moves that are not legal.
void readSearchMoves(Engine& engine, std::string_view arguments) {
    engine.brain.searchMoveCount = 0;
    std::size_t from = 0;
    bool inList = false;
    while (from <= arguments.size()) {
        std::size_t end = arguments.find(' ', from);
        if (end == std::string_view::npos) end = arguments.size();
        const std::string_view word = arguments.substr(from, end - from);
        from = end + 1;
        if (word == "searchmoves") {
            inList = true;
            continue;
        }
        if (!inList || word.empty()) continue;
        if (isGoKeyword(word)) break;
        Move move;
        if (isCoordinateText(word) && parseCoordinateMove(engine.position, word, move)) {
            if (engine.brain.searchMoveCount < MOVE_LIST_CAPACITY)
                engine.brain.searchMoves[engine.brain.searchMoveCount++] = move;
        } else {
            logText("UCI: searchmoves ignores " + std::string(word) + "\r\n");
        }
    }
}

} // namespace

std::string getToken(std::string_view text, std::string_view key) {
    std::size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    // One separating blank is assumed and skipped.
    std::size_t start = at + key.size() + 1;
    if (start >= text.size()) return {};
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    return std::string(text.substr(start, end - start));
}

bool hasWord(std::string_view text, std::string_view word) {
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find(' ', from);
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(from, end - from) == word) return true;
        from = end + 1;
    }
    return false;
}

bool UciProtocol::handleLine(const std::string& line) {
    std::size_t blank = line.find(' ');
    std::string_view command = std::string_view(line).substr(0, blank);
    std::string_view arguments;
    if (blank != std::string::npos) arguments = std::string_view(line).substr(blank + 1);

    if (command == "uci") {
        handleUci();
    } else if (command == "setoption") {
        handleSetOption(arguments);
    } else if (command == "isready") {
        initEngine(engine_);
        sendLine("readyok");
    } else if (command == "position") {
        handlePosition(arguments);
    } else if (command == "go") {
        handleGo(arguments);
    } else if (command == "ponderhit") {
        handlePonderHit();
    } else if (command == "stop") {
        handleStop();
    } else if (command == "ucinewgame") {
        // A new game plays from a fresh seed: with the option Seed set, the
        // same game as the last time with that seed.
        engine_.brain.reseed();
    } else if (command == "quit") {
        return false;
    } else {
        logText("Unknown command ");
        logText(command);
        logText("\r\n");
    }
    return true;
}

void UciProtocol::handleUci() {
    givenUp = false;
    sendLine("id name Vardel " VARDEL_VERSION);
    sendLine("id author Pellwick");
    sendLine(loggingEnabled ? "option name Logfile type check default true"
                            : "option name Logfile type check default false");
    sendLine("option name Hash type spin default 16 min 1 max " +
             std::to_string(MAX_HASH_MEGABYTES));
    sendLine("option name Ponder type check default false");
    sendLine("option name MultiPV type spin default 1 min 1 max " + std::to_string(MAX_MULTI_PV));
    sendLine("option name Threads type spin default 1 min 1 max " +
             std::to_string(MAX_SEARCH_THREADS));
    sendLine("option name Clear Hash type button");
    sendLine("option name UCI_Chess960 type check default false");
    if (Tablebases::builtIn()) {
        sendLine("option name SyzygyPath type string default <empty>");
        sendLine("option name SyzygyProbeDepth type spin default 1 min 1 max " +
                 std::to_string(TABLEBASE_MAX_PROBE_DEPTH));
        sendLine("option name Syzygy50MoveRule type check default true");
        sendLine("option name SyzygyProbeLimit type spin default " +
                 std::to_string(TABLEBASE_MAX_PIECES) + " min 0 max " +
                 std::to_string(TABLEBASE_MAX_PIECES));
    }
    // The strength options come last: GUIs and pages that offer levels read
    // the Elo range from this line. Their defaults are what the command line
    // set, full strength without it.
    const int elo = engine_.brain.elo.load();
    if (elo < MAX_ELO) {
        limitStrength = true;
        eloOption = elo;
    }
    sendLine(limitStrength ? "option name UCI_LimitStrength type check default true"
                           : "option name UCI_LimitStrength type check default false");
    sendLine("option name UCI_Elo type spin default " + std::to_string(eloOption) + " min " +
             std::to_string(MIN_ELO) + " max " + std::to_string(MAX_ELO));
    sendLine("option name Seed type spin default " + std::to_string(engine_.brain.seed.load()) +
             " min 0 max " + std::to_string(MAX_SEED));
    sendLine("uciok");
}

void UciProtocol::handleSetOption(std::string_view arguments) {
    std::string name = getToken(arguments, "name");
    if (name == "Logfile") {
        if (getToken(arguments, "value") == "true") {
            loggingEnabled = true;
            logText(LOGGING_ENABLED_BANNER);
        } else {
            loggingEnabled = false;
        }
    } else if (name == "Hash") {
        const std::int64_t megabytes = readWholeNumber64(getToken(arguments, "value"));
        // Sizes beyond the announced range cannot be meant: like a size the
        // machine cannot give, they are refused with the memory message.
        std::int64_t entries = 0;
        if (megabytes >= 0 && megabytes <= MAX_HASH_MEGABYTES)
            entries = entriesForOptionMegabytes(static_cast<std::uint64_t>(megabytes));
        // The search reads the table without a lock: never free it under one.
        endSearch();
        // The table comes out empty; a new size is had before the old table
        // goes, so that a size that cannot be had leaves the table as it was.
        TranspositionTable& table = engine_.transpositionTable;
        if (entries > 0 && entries == table.count) {
            table.clear();
        } else if (entries == 0 || !table.tryResize(entries)) {
            infoString("Not enough memory !\r\n");
            logText("Hash " + std::to_string(megabytes) + " MB cannot be had, the table keeps " +
                    std::to_string(table.count) + " entries\r\n");
        }
    } else if (name == "Clear" && fullOptionName(arguments) == "Clear Hash") {
        // A running search answers first, as for Hash.
        endSearch();
        MutexGuard guard(engine_.positionLock);
        engine_.clearTables();
    } else if (sameName(name, "Ponder")) {
        ponderOption = getToken(arguments, "value") == "true";
    } else if (sameName(name, "MultiPV")) {
        // Takes effect with the next search; values out of range are clamped.
        const std::string value = getToken(arguments, "value");
        const int lines = std::clamp(readWholeNumber(value), 1, MAX_MULTI_PV);
        if (std::to_string(lines) != value)
            logText("UCI: MultiPV " + value + " set to " + std::to_string(lines) + "\r\n");
        engine_.brain.multiPv.store(lines);
    } else if (sameName(name, "UCI_Chess960")) {
        // Takes effect with the next "position": castling is then written
        // as the king taking its own rook, and Chess960 FENs are accepted.
        endSearch();
        engine_.variant = getToken(arguments, "value") == "true" ? Engine::Variant::CHESS960
                                                                 : Engine::Variant::STANDARD;
    } else if (sameName(name, "Threads")) {
        // Values out of range are clamped; a running search ends first.
        const std::string value = getToken(arguments, "value");
        const int threads = std::clamp(readWholeNumber(value), 1, MAX_SEARCH_THREADS);
        if (std::to_string(threads) != value)
            logText("UCI: Threads " + value + " set to " + std::to_string(threads) + "\r\n");
        endSearch();
        engine_.brain.setThreadCount(threads);
    } else if (setStrengthOption(name, arguments)) {
    } else if (Tablebases::builtIn() && sameName(name, "SyzygyPath")) {
        // The path is the rest of the line: folders may hold blanks.
        const std::size_t at = arguments.find(" value ");
        std::string path =
            at == std::string_view::npos ? std::string() : std::string(arguments.substr(at + 7));
        if (path == "<empty>") path.clear();
        // Probes read the tables without a lock: never change them under one.
        endSearch();
        infoString(tablebaseLoadText(tablebases().load(path)));
    } else if (Tablebases::builtIn() && sameName(name, "SyzygyProbeDepth")) {
        const std::string value = getToken(arguments, "value");
        tablebases().probeDepth.store(
            std::clamp(readWholeNumber(value), 1, TABLEBASE_MAX_PROBE_DEPTH));
    } else if (Tablebases::builtIn() && sameName(name, "Syzygy50MoveRule")) {
        tablebases().use50MoveRule.store(getToken(arguments, "value") != "false");
    } else if (Tablebases::builtIn() && sameName(name, "SyzygyProbeLimit")) {
        const std::string value = getToken(arguments, "value");
        tablebases().probeLimit.store(std::clamp(readWholeNumber(value), 0, TABLEBASE_MAX_PIECES));
    }
}

// UCI_LimitStrength, UCI_Elo and Seed; false for any other name. They take
// effect with the next search. An Elo outside the range is clamped, and a
// value that is no number is refused; both are answered with a line.
bool UciProtocol::setStrengthOption(std::string_view name, std::string_view arguments) {
    const std::string value = getToken(arguments, "value");
    if (sameName(name, "UCI_LimitStrength")) {
        limitStrength = value == "true";
    } else if (sameName(name, "UCI_Elo")) {
        const bool number = isDigits(value) || (value.size() > 1 && value[0] == '-' &&
                                                isDigits(std::string_view(value).substr(1)));
        if (!number) {
            infoString("UCI_Elo needs a number from " + std::to_string(MIN_ELO) + " to " +
                       std::to_string(MAX_ELO) + ", not \"" + value + "\"");
            return true;
        }
        eloOption = std::clamp(readWholeNumber(value), MIN_ELO, MAX_ELO);
        if (std::to_string(eloOption) != value)
            infoString("UCI_Elo " + value + " set to " + std::to_string(eloOption));
    } else if (sameName(name, "Seed")) {
        const std::int64_t seed = isDigits(value) ? readWholeNumber64(value) : -1;
        if (seed < 0 || seed > MAX_SEED) {
            infoString("Seed needs a number from 0 to " + std::to_string(MAX_SEED) + ", not \"" +
                       value + "\"");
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

// position startpos|fen F [moves M1 M2 ...]
void UciProtocol::handlePosition(std::string_view arguments) {
    givenUp = false;
    initEngine(engine_);
    endSearch();
    MutexGuard guard(engine_.positionLock);
    bool accepted = true;
    if (arguments.find("startpos") != std::string_view::npos) {
        accepted = engine_.setPosition(START_FEN, true);
    } else if (!getToken(arguments, "fen").empty()) {
        accepted = engine_.setPosition(arguments.substr(arguments.find("fen") + 4), true);
    } else {
        logText("UCI protocol error: fen or startpos expected\r\n");
    }
    if (!accepted) {
        // The previous position stays on the board, but "go" must not
        // search it as if it were the one the GUI meant.
        positionValid = false;
        infoString(engine_.setupRefusalReason());
        return;
    }
    positionValid = true;
    const std::size_t moves = arguments.find("moves");
    if (moves != std::string_view::npos) {
        playMoveList(moves + 6 <= arguments.size() ? arguments.substr(moves + 6)
                                                   : std::string_view{});
    } else {
        engine_.rememberStaticScore();
    }
}

// Plays the GUI's moves word by word on the locked position. The GUI is
// trusted: only a move that leaves the own king attacked is refused. A blank
// at the end of the list costs no move.
void UciProtocol::playMoveList(std::string_view list) {
    while (!list.empty()) {
        const std::size_t blank = list.find(' ');
        const std::string_view word = list.substr(0, blank);
        list = blank == std::string_view::npos ? std::string_view{} : list.substr(blank + 1);

        if (!isCoordinateText(word)) logText(std::string(word) + " is no move !\r\n");
        Move move;
        if (!parseCoordinateMove(engine_.position, word, move)) {
            logText("UCI-Protocol error: Illegal move " + std::string(word) + "\r\n");
            continue;
        }
        if (move.isPromotion() && engine_.position.pieceCount[move.resultingPiece()] >= 2) {
            logText("UCI does not support giving up a game. Loosing on time.\r\n");
            infoString("Giving up !");
            givenUp = true;
            return;
        }
        UndoRecord undo;
        if (!engine_.position.makeMove(move, undo)) {
            logText("UCI-Protocol error: Illegal move " + std::string(word) + "\r\n");
            continue;
        }
    }
}

// go [wtime T] [btime T] [winc T] [binc T] [movestogo N] [depth N] [nodes N]
//    [movetime T] [infinite] [mate N] [ponder] [searchmoves M1 M2 ...]
void UciProtocol::handleGo(std::string_view arguments) {
    if (givenUp) return;
    initEngine(engine_);
    // A GUI that sends "go" while a search still runs, or while an answer is
    // held, gets that search's answer first; each "go" is answered once.
    endSearch();
    {
        MutexGuard guard(handOverLock);
        answerOwed = false;
        hasPending = false;
        pendingBestMove = Move{};
    }
    if (!positionValid) {
        sendLine("bestmove (none)");
        return;
    }

    const bool infiniteSearch = hasWord(arguments, "infinite");
    const bool moveTime = arguments.find("movetime") != std::string_view::npos;
    const bool white = engine_.position.sideToMove == WHITE;
    const std::string time = getToken(arguments, white ? "wtime" : "btime");
    const std::string depth = getToken(arguments, "depth");

    // A node budget: a bad one (no number, negative) is logged and ignored,
    // and the rest of the line is searched as if it had not been there.
    NodeCount nodeLimit = NO_NODE_LIMIT;
    bool nodesGiven = false;
    if (hasWord(arguments, "nodes")) {
        const std::string nodes = getToken(arguments, "nodes");
        nodesGiven = isDigits(nodes);
        if (nodesGiven)
            nodeLimit = readWholeNumber64(nodes);
        else
            logText("UCI: go nodes needs a number, not \"" + nodes + "\"\r\n");
    }
    // A mate search ends by itself at the depth that shows a mate in N; a
    // mate it finds ends it earlier. N below 1 or no number counts as 1.
    int mateDepth = MAX_GO_DEPTH;
    const bool mateGiven = hasWord(arguments, "mate");
    if (mateGiven) {
        const std::string moves = getToken(arguments, "mate");
        int mateMoves = isDigits(moves) ? readWholeNumber(moves) : 0;
        if (mateMoves < 1) {
            logText("UCI: go mate needs a number of moves from 1, not \"" + moves +
                    "\": searching a mate in 1\r\n");
            mateMoves = 1;
        }
        mateDepth =
            std::min(MAX_GO_DEPTH, std::min(mateMoves, MAX_GO_DEPTH) * 2 - 1 + MATE_SEARCH_MARGIN);
    }

    TimeControl* clock;
    if (infiniteSearch) {
        clock = &engine_.infiniteTimeControl;
    } else if (moveTime) {
        clock = &engine_.moveTimeControl;
        clock->setLevel(
            1, static_cast<int>(moveTimeLimit(readWholeNumber(getToken(arguments, "movetime")))));
    } else if ((!depth.empty() || nodesGiven || mateGiven) && time.empty()) {
        // A depth, node or mate limit without a clock searches to that limit,
        // however long it takes.
        clock = &engine_.infiniteTimeControl;
    } else {
        clock = &engine_.timeManager;
    }
    engine_.brain.activeTimeControl.store(clock);
    if (!time.empty()) clock->setRemaining(readWholeNumber(time));
    storedIncrement = readWholeNumber(getToken(arguments, white ? "winc" : "binc"));
    storedMovesToGo = readWholeNumber(getToken(arguments, "movestogo"));
    // Depths beyond the default limit could never complete, and a depth
    // below one would leave no searched move to answer with.
    const int depthLimit = depth.empty() ? MAX_GO_DEPTH : readWholeNumber(depth);
    engine_.brain.maxDepth.store(std::min(mateDepth, depthLimit < 1              ? 1
                                                     : depthLimit > MAX_GO_DEPTH ? MAX_GO_DEPTH
                                                                                 : depthLimit));
    engine_.brain.nodeLimit.store(nodeLimit);
    readSearchMoves(engine_, arguments);

    // "ponder" as the last word has no value after it; it still counts.
    const bool ponder = hasWord(arguments, "ponder");
    {
        MutexGuard guard(handOverLock);
        answerOwed = true;
        pondering = ponder;
        infinite = infiniteSearch;
        holdResult = ponder || infiniteSearch;
    }
    clock->setPondering(ponder);
    engine_.brain.think();
}

void UciProtocol::handlePonderHit() {
    MutexGuard guard(handOverLock);
    if (!answerOwed || !pondering) return;
    pondering = false;
    holdResult = infinite;
    if (hasPending && !holdResult) {
        sendBestMove(pendingBestMove, pendingPonderMove);
        return;
    }
    engine_.brain.activeTimeControl.load()->restart();
}

void UciProtocol::handleStop() {
    if (givenUp) return;
    endSearch();
}

// Ends the running search and answers the "go" that started it: a held
// answer (pondering, infinite analysis) is released, a running search is
// stopped and sends its move. Every command that must not leave a search
// running behind it ("stop", "go", "position", a new table size) comes here,
// so each "go" gets exactly one "bestmove" even when the GUI skips "stop".
void UciProtocol::endSearch() {
    {
        MutexGuard guard(handOverLock);
        pondering = false;
        holdResult = false;
        if (answerOwed && hasPending) sendBestMove(pendingBestMove, pendingPonderMove);
    }
    engine_.brain.activeTimeControl.load()->setPondering(false);
    engine_.brain.stop();
}

// Under handOverLock. The ponder move, when there is one, follows the move.
void UciProtocol::sendBestMove(Move move, Move ponderMove) {
    std::string line =
        move.isNone() ? std::string("bestmove (none)") : "bestmove " + coordinateText(move);
    if (!move.isNone() && !ponderMove.isNone()) line += " ponder " + coordinateText(ponderMove);
    sendLine(line);
    answerOwed = false;
    hasPending = false;
    pendingBestMove = Move{};
    pendingPonderMove = Move{};
}

// The search's answer: sent at once, or held while the GUI has not asked
// for it yet (pondering, infinite analysis). A null move means the position
// had no legal move. With the option Ponder on, the expected reply goes
// with it when it is legal on the board after the move (a line lengthened
// from the table may end in a move the board refuses).
void UciProtocol::bestMove(Move move, Move second) {
    Move ponderMove;
    if (ponderOption.load() && !move.isNone() && !second.isNone()) {
        MutexGuard board(engine_.positionLock);
        MoveList legal;
        legal.generateLegal(engine_.position);
        for (int i = 0; i < legal.count; ++i)
            if (legal.entries[i].move.sameMove(second)) ponderMove = legal.entries[i].move;
    }
    MutexGuard guard(handOverLock);
    if (!answerOwed) return;
    if (holdResult) {
        if (pondering) {
            const SearchStats& stats = engine_.brain.worker().stats;
            TimeControl* clock = engine_.brain.activeTimeControl.load();
            const std::uint32_t elapsed = clock->elapsed();
            const NodeCount nodes = engine_.brain.worker().totalNodes();
            const NodeCount nps =
                elapsed == 0 ? 0 : static_cast<NodeCount>(nodes * 1000.0 / elapsed);
            const SearchWorker& worker = engine_.brain.worker();
            PrincipalVariation spare;
            searchInfo(static_cast<int>(clock->elapsed()), stats.completedDepth + 1, stats.maxPly,
                       nodes, nps, worker.reportedLine(worker.frames[0].pv, spare));
        }
        pendingBestMove = move;
        pendingPonderMove = ponderMove;
        hasPending = true;
        return;
    }
    sendBestMove(move, ponderMove);
}

void UciProtocol::infoString(std::string_view text) {
    std::string line = "info string ";
    line.append(text);
    sendLine(line);
}

void UciProtocol::currentMove(Move move, int number) {
    sendLine("info currmove " + coordinateText(move) + " currmovenumber " + std::to_string(number));
}

// Composed without a length limit: a long line is sent whole.
void UciProtocol::searchInfo(int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                             NodeCount nodesPerSecond, const PrincipalVariation& line) {
    multiPvInfo(0, timeMs, depth, selectiveDepth, nodes, nodesPerSecond, line);
}

// Index 0: the single line, without a "multipv" field.
void UciProtocol::multiPvInfo(int index, int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                              NodeCount nodesPerSecond, const PrincipalVariation& line) {
    std::string text = "info time " + std::to_string(timeMs) + " depth " + std::to_string(depth);
    if (index > 0) text += " multipv " + std::to_string(index);
    text += " seldepth " + std::to_string(selectiveDepth) + " nodes " + std::to_string(nodes) +
            " nps " + std::to_string(nodesPerSecond);
    // Only with tables loaded, so that the lines stay as they were without.
    if (tablebases().largest() > 0)
        text += " tbhits " + std::to_string(engine_.brain.worker().totalTablebaseHits());
    text += " score cp " + std::to_string(line.score) + " pv " + line.coordinateLine();
    sendLine(text);
}

// "info depth D seldepth S nodes N nps X hashfull H [tbhits B] time T": the
// counts a GUI shows between the line reports of a long search.
void UciProtocol::searchProgress(const SearchProgress& progress) {
    std::string text = "info depth " + std::to_string(progress.depth) + " seldepth " +
                       std::to_string(progress.selectiveDepth) + " nodes " +
                       std::to_string(progress.nodes) + " nps " +
                       std::to_string(progress.nodesPerSecond) + " hashfull " +
                       std::to_string(progress.hashFull);
    if (tablebases().largest() > 0) text += " tbhits " + std::to_string(progress.tablebaseHits);
    text += " time " + std::to_string(progress.timeMs);
    sendLine(text);
}

bool UciProtocol::gameResult(ResultCode) {
    return false;
}

int UciProtocol::movesToGo() {
    return storedMovesToGo;
}

int UciProtocol::increment() {
    return storedIncrement;
}

} // namespace vardel
