// The Brain's search thread and its turn: draw claims, the book, giving up,
// the search, playing the move on the game and announcing it.
#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "eval/evaluation.h"
#include "notation/opening_book.h"
#include "platform/log_file.h"
#include "platform/tick_count.h"
#include "search/brain.h"
#include "search/tablebase.h"
#include "search/transposition_table.h"

#include <algorithm>
#include <cstdint>

namespace vardel {

namespace {

constexpr int FIFTY_MOVE_PLIES = 100;
constexpr int REPETITION_DRAW = 3;
constexpr int HOPELESS_SCORE = -1500;
constexpr int HOPELESS_MAX_PAWNS = 2;

// Limited strength answers in a human rhythm: not before this share of the
// time the clock allots the move has passed, and never later than
// RHYTHM_MAX_MS, whatever the clock. A search without a clock (analysis,
// "go depth" or "go nodes" alone) and a ponder search answer as soon as
// they are done.
constexpr std::uint32_t RHYTHM_PERCENT = 50;
constexpr std::uint32_t RHYTHM_MAX_MS = 30'000;
constexpr std::uint32_t REST_STEP_MS = 10;

// A seed for a game without a seed of its own: the clock, mixed with the
// number of seeds drawn before, so that two games begun within the same
// millisecond differ all the same.
std::uint64_t clockSeed(std::uint64_t count) {
    SeededRandom mix;
    mix.seed((static_cast<std::uint64_t>(tickCount()) << 32) ^ count);
    return mix.next();
}

// Kings alone, or a king and a minor piece against a king: no series of
// legal moves can mate, so the draw can be claimed. A knight each is not such
// a case (a king cornered behind its own knight can be mated), and a GUI
// rejects the claim there.
bool insufficientMaterial(const Position& pos) {
    const int n = popCount(pos.occupied);
    if (n <= 2) return true;
    if (n == 3)
        return pos.pieceCount[WHITE_KNIGHT] + pos.pieceCount[BLACK_KNIGHT] +
                   pos.pieceCount[WHITE_BISHOP] + pos.pieceCount[BLACK_BISHOP] ==
               1;
    return false;
}

} // namespace

void Brain::think() {
    startTurn(false);
}

void Brain::analyse() {
    startTurn(true);
}

// The hand-over between the two threads goes by turn numbers, not by the
// state word alone. Each request takes the next number; the search thread,
// once awake, serves the newest number requested so far (signals that
// arrive while it is still busy merge into one wake-up) and, when that turn
// is over, publishes the number as finished. Only the protocol thread
// writes requestedTurn, only the search thread finishedTurn, so "a turn is
// owed" (the two differ) has one meaning for both threads at every moment:
// also while the search thread is still on its way back to sleep from the
// previous turn, or already awake but not yet holding the board. stop()
// waits until every turn requested before it is finished, so a board the
// protocol thread changes after stop() has returned is the one the next
// requested turn searches.
void Brain::startTurn(bool analysis) {
    worker_->stopRequested.store(false);
    cancelRequested.store(false);
    analysisTurn.store(analysis);
    // THINKING from here on, so that a stop that follows at once waits for
    // the turn instead of finding the thread not yet awake.
    state.store(THINKING);
    requestedTurn.fetch_add(1);
    wakeEvent.signal();
}

// With no turn running the request is left for nobody: the next turn
// starts with it cleared.
void Brain::cancel() {
    cancelRequested.store(true);
    stop();
}

bool Brain::turnOwed() const {
    return finishedTurn.load() != requestedTurn.load();
}

void Brain::stop() {
    if (!turnOwed()) {
        // A turn that has just ended may still be announcing its move.
        MutexGuard announced(announceLock);
        return;
    }
    // IDLE with a turn owed: the search thread has ended the turn and is
    // finishing it (announcing the move); there is nothing to stop.
    const bool searching = state.load() != IDLE;
    if (searching) {
        // Asked before the log says so: a report that checks for a stop
        // after this entry sees the request.
        worker_->stopRequested.store(true);
        logText("Trying to stop Brainthread.\r\n");
        restEvent.signal();
    }
    // An idle signal left over from an earlier turn must not end the wait:
    // only the finished number of the newest requested turn does.
    while (turnOwed())
        idleEvent.wait();
    MutexGuard announced(announceLock);
    if (searching) logText("Brainthread stopped.\r\n");
}

void Brain::start() {
    logText("Engine features: \r\n");
    logText(" * Aspiration\r\n");
    logText(" * Transposition Table\r\n");
    logText(" * Selective Extensions\r\n");
    logText(" * Null-Move\r\n");
    logText(" * Razoring\r\n");
    worker_->stats.plyTimeFactor = 4.0;
    state.store(IDLE);
    thread.resume();
}

void Brain::shutdown() {
    if (!thread.isStarted()) return;
    stop();
    leaving.store(true);
    wakeEvent.signal();
    thread.join();
}

void Brain::threadProcedure() {
    for (;;) {
        logText("Brainthread sleeping.\r\n");
        wakeEvent.wait();
        if (leaving.load()) return;
        logText("Brainthread waking up.\r\n");
        state.store(THINKING);
        // Read after the wake-up: the newest request, whose set-up (board,
        // flags, clock) the protocol thread finished before requesting it.
        const unsigned turn = requestedTurn.load();
        thinkJob();
        finishTurn(turn);
    }
}

// The turn searches a copy of the game's board, made while it holds
// positionLock, under the limits the front-end set for it.
void Brain::prepareWorker(SearchListener* reporter, TimeControl* clock) {
    SearchOrder order;
    order.listener = reporter;
    order.clock = clock;
    order.maxDepth = maxDepth.load();
    order.nodeLimit = nodeLimit.load();
    order.multiPv = multiPv.load();
    order.searchMoves = searchMoves;
    order.searchMoveCount = searchMoveCount;
    if (!analysisTurn.load()) order.level = strengthLevel(elo.load());
    if (reseedRequested.exchange(false)) {
        const std::int64_t chosen = seed.load();
        random_.seed(chosen != 0 ? static_cast<std::uint64_t>(chosen) : clockSeed(++seedCount_));
    }
    order.random = &random_;
    aimWorker(*worker_, position_, order);
}

void Brain::restBeforeMove(TimeControl& clock) {
    if (clock.isPondering()) return;
    const std::uint32_t target =
        std::min(static_cast<std::uint32_t>(std::uint64_t{clock.allotted()} * RHYTHM_PERCENT / 100),
                 RHYTHM_MAX_MS);
    for (;;) {
        const std::uint32_t elapsed = clock.elapsed();
        if (elapsed >= target || worker_->stopRequested.load() || clock.isPondering()) return;
        restEvent.waitFor(std::min(target - elapsed, REST_STEP_MS));
    }
}

// The search leaves its copy as it found it, apart from the phase chosen at
// the root and the caches; the game's board takes them over, as if it had
// been searched itself, and keeps recording into the game.
void Brain::adoptSearchedRoot() {
    position_.copyBoardFrom(worker_->pos);
}

void Brain::releasePosition() {
    table_.inUse.store(false);
    positionLock_.unlock();
}

// Tells the protocol thread the turn is over. The state word goes IDLE here
// (isThinking: the engine no longer owns the move), the turn counts as
// finished once thinkJob has returned (announcement included).
void Brain::endTurn() {
    state.store(IDLE);
}

void Brain::finishTurn(unsigned turn) {
    finishedTurn.store(turn);
    idleEvent.signal();
}

// One turn, on the search thread. The turn holds positionLock from start to
// end, so that the protocol thread never sees the game between the search
// and its move: the lock guards the game's board and record, which the turn
// copies for its worker at the start and plays its move on at the end. The
// worker's board is the search thread's alone. The position is released and the turn
// ended (IDLE, idle signal) before the move is announced, so that a GUI that
// answers the move at once finds the engine idle. The announcement runs
// under announceLock, taken before the turn ends: a stop() that returns has
// seen the move reach the GUI, so the answer to one search is never taken
// for the answer to the next. No listener operation may wait for the
// protocol thread.
//
// An analysis turn, and a turn cancelled by the protocol thread, skip the
// claims, the book and the resignation, and end after the search without a
// word: the game stays as the GUI has it.
void Brain::thinkJob() {
    SearchListener* const reporter = listener.load();
    TimeControl* const clock = activeTimeControl.load();

    // 1-2.
    positionLock_.lock();
    table_.inUse.store(true);
    prepareWorker(reporter, clock);
    SearchWorker& w = *worker_;
    const Move lastMove = game_.size() > 0 ? game_.moveAt(0) : Move{};
    clock->startMove(w.pos, w.eval, lastMove, reporter ? reporter->movesToGo() : 0,
                     reporter ? reporter->increment() : 0);
    adoptSearchedRoot();

    // A turn to be dropped that was stopped before it began: the protocol
    // thread has taken the board back (or is about to change it), so a
    // search here would only report lines of a board the GUI has left.
    if (turnDropped() && worker_->stopRequested.load()) {
        releasePosition();
        endTurn();
        return;
    }

    // 3. Draw by rule.
    if (!turnDropped() && (position_.halfmoveClock >= FIFTY_MOVE_PLIES ||
                           game_.repetitionCount(position_) >= REPETITION_DRAW)) {
        const ResultCode draw =
            position_.halfmoveClock >= FIFTY_MOVE_PLIES ? DRAW_FIFTY_MOVES : DRAW_REPETITION;
        if (reporter && reporter->gameResult(draw)) {
            releasePosition();
            endTurn();
            return;
        }
    }

    // 4. Book.
    if (!turnDropped() && position_.gamePhase == OPENING && book_.slotCount > 0 &&
        !position_.chess960) {
        Move bookMove = book_.chooseBookMove(position_);
        if (!bookMove.isNone()) {
            UndoRecord undo;
            position_.makeMove(bookMove, undo);
            game_.storeUndo(undo);
            PrincipalVariation line;
            line.moves[0] = bookMove;
            line.length = 1;
            line.score = position_.moveNumber;
            if (reporter) reporter->searchInfo(0, 1, 1, 0, 1, line);
            releasePosition();
            MutexGuard announcing(announceLock);
            endTurn();
            if (reporter) reporter->bestMove(bookMove, Move{});
            return;
        }
    }

    // 5. Hopeless; never where the endgame tables see a draw or a win, the
    // 50-move rule's draws among them.
    const int us = position_.sideToMove;
    const int* const lastScore = w.eval.lastScore;
    if (!turnDropped() && lastScore[us] > -WIN_BOUND && lastScore[us] < HOPELESS_SCORE &&
        position_.pieceCount[PAWN + us] <= HOPELESS_MAX_PAWNS &&
        tablebases().rootResult(position_, game_) <= WDL_LOSS) {
        if (reporter && reporter->gameResult(ENGINE_RESIGNS)) {
            releasePosition();
            endTurn();
            return;
        }
    }

    // 6.
    SearchResult result{};
    const bool found = w.searchBestMove(result);
    if (found && result.searched && w.level.active() && !turnDropped()) restBeforeMove(*clock);
    adoptSearchedRoot();
    if (turnDropped()) {
        releasePosition();
        endTurn();
        return;
    }

    // 7.
    if (insufficientMaterial(position_)) {
        if (reporter && reporter->gameResult(DRAW_MATERIAL)) {
            releasePosition();
            endTurn();
            return;
        }
    }

    // 8.
    if (!found) {
        const ResultCode end =
            position_.inCheck() ? static_cast<ResultCode>(position_.sideToMove) : STALEMATE;
        if (reporter) reporter->gameResult(end);
        releasePosition();
        MutexGuard announcing(announceLock);
        endTurn();
        // No move at all: the front-end still owes the GUI an answer
        // ("bestmove (none)" in UCI); the null move tells it so.
        if (reporter) reporter->bestMove(Move{}, Move{});
        return;
    }

    // 9.
    Move move = result.move;
    const PrincipalVariation& line = w.frames[0].pv;
    // A move answered unsearched (the only legal one) expects nothing: the
    // root line is the previous search's.
    const Move expectedReply = result.searched && line.length >= 2 ? line.moves[1] : Move{};
    UndoRecord undo;
    position_.makeMove(move, undo);
    game_.storeUndo(undo);
    releasePosition();
    MutexGuard announcing(announceLock);
    endTurn();
    if (reporter) reporter->bestMove(move, expectedReply);
    clock->moveDone(move, result.score, expectedReply);
}

} // namespace vardel
