// The search state: the Brain's worker, a worker's construction and root,
// principal variations, the reporting observer and the statistics block of
// a finished search.
#include "notation/move_text.h"
#include "platform/log_file.h"
#include "platform/tick_count.h"
#include "search/brain.h"
#include "search/tablebase.h"
#include "search/transposition_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vardel {

Brain::Brain(TranspositionTable& sharedTable, TimeControl& firstClock, Game& game,
             Position& gameBoard, Mutex& gameLock, OpeningBook& book)
    : activeTimeControl(&firstClock), table_(sharedTable), game_(game), position_(gameBoard),
      positionLock_(gameLock), book_(book), team_(sharedTable),
      worker_(std::make_unique<SearchWorker>(sharedTable)), thread([this] { threadProcedure(); }) {
    worker_->team = &team_;
}

Brain::~Brain() {
    shutdown();
}

// The new worker takes the old one's memory: tools and tests reset once per
// position, and fresh pages cost more than the search of a small one.
void Brain::resetWorker() {
    SearchWorker* const place = worker_.get();
    place->~SearchWorker();
    new (place) SearchWorker(table_);
    place->team = &team_;
}

void Brain::setThreadCount(int count) {
    team_.resize(count - 1);
}

// Frames, histories and counters start at zero; the root line tells the
// reporting observer of each change.
SearchWorker::SearchWorker(TranspositionTable& sharedTable)
    : pos(emptyPosition(&record)), table(sharedTable), frames{}, globalHistory{},
      infoObserver(*this) {
    stats.plyTimeFactor = 4.0;
    frames[0].pv.addObserver(&infoObserver);
}

void SearchWorker::setRoot(const Position& root) {
    record.copyFrom(*root.history);
    pos.copyBoardFrom(root);
}

void PrincipalVariation::update(int newScore, Move move, const PrincipalVariation& child) {
    moves[0] = move;
    const int childLength = child.length < MAX_PLY - 1 ? child.length : MAX_PLY - 1;
    for (int i = 0; i < childLength; ++i)
        moves[i + 1] = child.moves[i];
    length = childLength + 1;
    score = newScore;
    if (!muted) announce();
}

void PrincipalVariation::addObserver(LineObserver* observer) {
    if (observerCount < MAX_LINE_OBSERVERS) observers[observerCount++] = observer;
}

void PrincipalVariation::announce() const {
    for (int i = 0; i < observerCount; ++i)
        observers[i]->onPrincipalVariation(*this);
}

std::string PrincipalVariation::text() const {
    std::string result;
    for (int i = 0; i < length; ++i) {
        result += longText(moves[i]);
        result += ' ';
    }
    return result;
}

std::string PrincipalVariation::coordinateLine() const {
    std::string result;
    for (int i = 0; i < length; ++i) {
        if (i > 0) result += ' ';
        result += coordinateText(moves[i]);
    }
    return result;
}

void PrincipalVariation::copyMovesFrom(const PrincipalVariation& other) {
    std::copy(other.moves, other.moves + other.length, moves);
    length = other.length;
    score = other.score;
}

bool PrincipalVariation::sameLine(const PrincipalVariation& other) const {
    if (length != other.length || score != other.score) return false;
    for (int i = 0; i < length; ++i)
        if (!moves[i].sameMove(other.moves[i])) return false;
    return true;
}

namespace {

// Nodes per second of a search that has run for the given milliseconds; a
// search of 0 ms reports 0.
NodeCount nodesPerSecond(NodeCount nodes, std::uint32_t milliseconds) {
    if (milliseconds == 0) return 0;
    return static_cast<NodeCount>(static_cast<double>(nodes) * 1000.0 / milliseconds);
}

} // namespace

// Reports a changed root line (or the same line at a new depth). The depth
// reported is the iteration in progress.
void SearchInfoObserver::onPrincipalVariation(const PrincipalVariation& line) {
    const SearchStats& stats = worker_.stats;
    if (line.sameLine(lastLine) && stats.completedDepth == lastDepth) return;
    if (SearchListener* listener = worker_.listener) {
        TimeControl* clock = worker_.activeTimeControl;
        const NodeCount nodes = worker_.totalNodes();
        const NodeCount nps = nodesPerSecond(nodes, clock->elapsed());
        PrincipalVariation spare;
        listener->searchInfo(static_cast<int>(clock->elapsed()), stats.completedDepth + 1,
                             stats.maxPly, nodes, nps, worker_.reportedLine(line, spare));
    }
    for (int i = 0; i < line.length; ++i)
        lastLine.moves[i] = line.moves[i];
    lastLine.length = line.length;
    lastLine.score = line.score;
    lastDepth = stats.completedDepth;
}

void SearchWorker::reportProgressWhenDue() {
    const std::uint32_t running = ticksSince(searchStartTick, tickCount());
    if (running < nextProgressMs) return;
    // About once a second, on the second: a late poll does not shift the
    // reports after it.
    nextProgressMs = (running / PROGRESS_INTERVAL_MS + 1) * PROGRESS_INTERVAL_MS;
    reportProgress();
}

// The time is the clock's, as in the line reports.
void SearchWorker::reportProgress() {
    if (listener == nullptr) return;
    const std::uint32_t elapsed = activeTimeControl->elapsed();
    SearchProgress progress;
    progress.timeMs = static_cast<int>(elapsed);
    progress.depth = stats.completedDepth + 1;
    progress.selectiveDepth = stats.maxPly;
    progress.nodes = totalNodes();
    progress.nodesPerSecond = nodesPerSecond(progress.nodes, elapsed);
    progress.hashFull = table.usedPermille();
    progress.tablebaseHits = totalTablebaseHits();
    listener->searchProgress(progress);
}

// MultiPV: the lines of the completed depth, one report each, best first,
// all with the same time and counts.
void SearchWorker::reportLines(int depth, int lineCount) {
    SearchListener* const reporter = listener;
    if (!reporter) return;
    const std::uint32_t elapsed = activeTimeControl->elapsed();
    const NodeCount nodes = totalNodes();
    const NodeCount nps = nodesPerSecond(nodes, elapsed);
    PrincipalVariation spare;
    if (lineCount == 1) {
        reporter->searchInfo(static_cast<int>(elapsed), depth, stats.maxPly, nodes, nps,
                             reportedLine(multiPvLines[0], spare));
        return;
    }
    for (int j = 0; j < lineCount; ++j)
        reporter->multiPvInfo(j + 1, static_cast<int>(elapsed), depth, stats.maxPly, nodes, nps,
                              reportedLine(multiPvLines[j], spare));
}

void SearchWorker::keepCandidates(int depth, int lineCount) {
    const PrincipalVariation* lines = lineCount > 1 ? multiPvLines : &frames[0].pv;
    candidateCount = std::min({lineCount, level.lines, MAX_CHOICE_LINES});
    for (int i = 0; i < candidateCount; ++i)
        candidates[i].copyMovesFrom(lines[i]);
    candidateDepth = depth;
}

// The line played is drawn among the candidates; when it is not the best,
// one more report shows it with its own score, so that the last line a GUI
// shows is the move that comes. A search stopped before its first depth was
// complete has no candidates and plays its best line.
void SearchWorker::playChosenLine() {
    if (candidateCount == 0 || random == nullptr) return;
    int scores[MAX_CHOICE_LINES];
    for (int i = 0; i < candidateCount; ++i)
        scores[i] = candidates[i].score;
    const int chosen = chooseLine(level, scores, candidateCount, *random);
    PrincipalVariation& line = frames[0].pv;
    const bool reported = line.length > 0 && line.moves[0].sameMove(candidates[chosen].moves[0]);
    line.copyMovesFrom(candidates[chosen]);
    if (reported || listener == nullptr) return;
    const std::uint32_t elapsed = activeTimeControl->elapsed();
    const NodeCount nodes = totalNodes();
    PrincipalVariation spare;
    listener->searchInfo(static_cast<int>(elapsed), candidateDepth, stats.maxPly, nodes,
                         nodesPerSecond(nodes, elapsed), reportedLine(line, spare));
}

const PrincipalVariation& SearchWorker::reportedLine(const PrincipalVariation& line,
                                                     PrincipalVariation& spare) const {
    const int score = reportedScore(line.score);
    if (score == line.score) return line;
    spare.copyMovesFrom(line);
    spare.score = score;
    return spare;
}

namespace {

// A quotient of the block; a zero divisor prints 0.
double ratio(double numerator, double denominator) {
    return denominator == 0.0 ? 0.0 : numerator / denominator;
}

void logPercent(const char* label, double value) {
    logText(label);
    logReal(value);
    logText("%\r\n");
}

} // namespace

// The statistics block, in the log's German and code page 1252. Divisions
// by zero (no completed iteration, no time, no probes, no stores, no fail
// high) print 0.000000.
void SearchWorker::logStatistics() {
    const PrincipalVariation& line = frames[0].pv;
    SearchStats total = stats;
    if (helped.load()) team->addStatistics(total);
    logText("\r\nBewertung: ");
    logNumber(line.score);
    logText("\r\nVollst\xE4ndige Tiefe: ");
    logNumber(total.completedDepth);
    logText("\r\nBesuchte Knoten: ");
    logNumber(total.nodes);
    logText("\r\nBewertete Stellungen: ");
    logNumber(total.evaluations);
    logText("\r\nMax. erreichte Tiefe Quiescence: ");
    logNumber(total.maxQuiescencePly);
    logText("\r\nRazoring: ");
    logNumber(total.razorings);
    logText("\r\nExtensions: ");
    logNumber(total.extensions);
    logText("\r\nEffektiver Branching-Faktor: ");
    logReal(total.completedDepth == 0
                ? 0.0
                : std::pow(static_cast<double>(total.nodes), 1.0 / total.completedDepth));
    logText("\r\nPLY-Time-Faktor gesch\xE4tzt: ");
    logReal(total.plyTimeFactor);
    const double seconds = activeTimeControl->elapsed() * 0.001;
    logText("\r\nBen\xF6tigte Zeit : ");
    logReal(seconds);
    logText(" sek.\r\nStellungen pro sek: ");
    logReal(ratio(total.nodes, seconds));
    logText("\r\nBeste Zugfolge: ");
    logText(line.text());
    logText("\r\n");
    const TableCounters& counters = total.table;
    logPercent("Trefferrate Transpositiontable: ",
               ratio(counters.hits * 100.0, static_cast<double>(counters.hits) + counters.misses));
    const double stores = static_cast<double>(counters.writes) + counters.rejectedWrites;
    logPercent("Konflikterate Transpositiontable: ", ratio(counters.conflicts * 100.0, stores));
    logPercent("Erfolgreiche Schreibvorg\xE4nge Transpositiontable: ",
               ratio(counters.writes * 100.0, stores));
    logText("Treffer in AspirationSearch: ");
    logNumber(total.aspirationHits);
    logText("\r\nDaneben AspirationSearch: ");
    logNumber(total.aspirationMisses);
    logText("\r\n");
    logPercent("Fail High after 1 ratio: ",
               ratio(total.failHighsFirst * 100.0, static_cast<double>(total.failHighs)));
    // Only with endgame tables loaded, so that the block stays as it was
    // without them.
    if (tablebases().largest() > 0) {
        logText("Treffer Endspieltabellen: ");
        logText(std::to_string(total.tablebaseHits.load()));
        logText("\r\n");
    }
}

} // namespace vardel
