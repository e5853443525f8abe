// The helper threads of a search.
#include "search/search_team.h"

#include "search/brain.h"

#include <algorithm>

namespace vardel {

namespace {

// Under MultiPV the helpers search on beyond the main search's depth limit:
// the main search needs all its lines of the last iteration, and a helper
// that finished that iteration first would otherwise sit idle.
constexpr int HELPER_DEPTH_LIMIT = 60;

// A stopped helper returns within a node or two: the main thread spins this
// many rounds for it before it sleeps on the helper's event (falling asleep
// and being woken costs a few hundred microseconds, on a virtual machine up
// to milliseconds, which short searches would feel).
constexpr int STOP_SPIN_ROUNDS = 1 << 14;

} // namespace

struct SearchTeam::Helper {
    Helper(SearchTeam& team, int index)
        : worker(std::make_unique<SearchWorker>(team.table_)), thread([this] { run(); }) {
        worker->helperIndex = index;
        worker->tableShared = true;
        worker->busy = &team.busy_;
        worker->team = &team;
        worker->clearFrames();
        thread.resume();
    }
    ~Helper() {
        leaving.store(true);
        wake.signal();
        thread.join();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // A search handed to the helper is ASKED until the helper takes it up
    // (SEARCHING) or the main thread takes it back (RESTING) because the search
    // ended before the helper's thread got a processor: on a busy or virtual
    // machine waking a thread can take milliseconds, and a short search need
    // not wait for a helper that never began.
    enum State : int { RESTING, ASKED, SEARCHING };

    void run() {
        for (;;) {
            wake.wait();
            if (leaving.load()) return;
            int expected = ASKED;
            if (!state.compare_exchange_strong(expected, SEARCHING)) continue; // taken back
            worker->helpSearch();
            // RESTING before the event: once the main thread has the event it
            // may hand out the next search, which must not be overwritten.
            state.store(RESTING);
            done.signal();
        }
    }

    std::unique_ptr<SearchWorker> worker;
    AutoResetEvent wake;
    AutoResetEvent done;
    std::atomic<int> state{RESTING};
    std::atomic<bool> leaving{false};
    Thread thread; // last: its body uses the members above
};

SearchTeam::SearchTeam(TranspositionTable& sharedTable)
    : table_(sharedTable), deepestLine_(std::make_unique<PrincipalVariation>()) {}

SearchTeam::~SearchTeam() = default;

void SearchTeam::resize(int count) {
    count = std::clamp(count, 0, MAX_SEARCH_THREADS - 1);
    while (size() > count)
        helpers_.pop_back();
    while (size() < count)
        helpers_.push_back(std::make_unique<Helper>(*this, size() + 1));
}

void SearchTeam::start(const SearchWorker& main) {
    lead_ = &main;
    deepestDepth_ = 0;
    deepestSelectiveDepth_ = 0;
    deepestLine_->length = 0;
    handOver_ = main.multiPv <= 1;
    finished_.store(false);
    for (const auto& helper : helpers_) {
        SearchWorker& w = *helper->worker;
        w.setRoot(main.pos);
        w.eval.lastScore[WHITE] = main.eval.lastScore[WHITE];
        w.eval.lastScore[BLACK] = main.eval.lastScore[BLACK];
        w.eval.tradeReferenceCount = main.eval.tradeReferenceCount;
        w.eval.tradeFactor[WHITE] = main.eval.tradeFactor[WHITE];
        w.eval.tradeFactor[BLACK] = main.eval.tradeFactor[BLACK];
        // A helper that completes the last iteration first ends the search.
        w.maxDepth = handOver_ ? main.maxDepth : std::max(main.maxDepth, HELPER_DEPTH_LIMIT);
        w.nodeLimit = main.nodeLimit;
        w.multiPv = 1;
        w.searchMoveCount = main.searchMoveCount;
        std::copy(main.searchMoves, main.searchMoves + main.searchMoveCount, w.searchMoves);
        w.tablebasePieces = main.tablebasePieces;
        w.tablebaseDepth = main.tablebaseDepth;
        w.tablebase50MoveRule = main.tablebase50MoveRule;
        w.tablebaseMoveCount = main.tablebaseMoveCount;
        std::copy(main.tablebaseMoves, main.tablebaseMoves + main.tablebaseMoveCount,
                  w.tablebaseMoves);
        w.activeTimeControl = &w.untimed;
        w.listener = nullptr;
        w.stopRequested.store(false);
        // Main's reports count the helpers' nodes from the first one on.
        w.stats.nodes = 0;
        w.stats.tablebaseHits.store(0);
        helper->state.store(Helper::ASKED);
        helper->wake.signal();
    }
}

void SearchTeam::stop() {
    for (const auto& helper : helpers_)
        helper->worker->stopRequested.store(true);
    for (const auto& helper : helpers_) {
        int expected = Helper::ASKED;
        if (helper->state.compare_exchange_strong(expected, Helper::RESTING)) {
            // Never began: nothing to wait for, and nothing it counted.
            helper->worker->forgetStatistics();
            continue;
        }
        for (int i = 0; i < STOP_SPIN_ROUNDS && helper->state.load() != Helper::RESTING; ++i)
            cpuRelax();
        helper->done.wait();
    }
}

void SearchTeam::iterationCompleted(const SearchWorker& worker, int depth,
                                    const PrincipalVariation& line, bool last) {
    MutexGuard guard(deepestLock_);
    if (depth <= deepestDepth_) return;
    deepestDepth_ = depth;
    deepestSelectiveDepth_ = worker.stats.maxPly;
    PrincipalVariation& kept = *deepestLine_;
    kept.length = 0;
    if (worker.helperIndex == 0 || !handOver_ || line.length == 0) return;
    kept.copyMovesFrom(line);
    if (last) finished_.store(true);
}

bool SearchTeam::deeperLine(int completedDepth, PrincipalVariation& line, int& depth,
                            int& selectiveDepth) const {
    MutexGuard guard(deepestLock_);
    const PrincipalVariation& kept = *deepestLine_;
    if (deepestDepth_ <= completedDepth || kept.length == 0) return false;
    line.copyMovesFrom(kept);
    depth = deepestDepth_;
    selectiveDepth = deepestSelectiveDepth_;
    return true;
}

void SearchTeam::clearTables() {
    for (const auto& helper : helpers_) {
        clearPawnTable(helper->worker->eval.pawnTable);
        helper->worker->ownTable.clear();
    }
}

NodeCount SearchTeam::allNodes() const {
    return lead_->stats.nodes.load() + nodes();
}

NodeCount SearchTeam::nodes() const {
    NodeCount sum = 0;
    for (const auto& helper : helpers_)
        sum += helper->worker->stats.nodes.load();
    return sum;
}

std::uint64_t SearchTeam::tablebaseHits() const {
    std::uint64_t sum = 0;
    for (const auto& helper : helpers_)
        sum += helper->worker->stats.tablebaseHits.load();
    return sum;
}

void SearchTeam::addStatistics(SearchStats& total) const {
    for (const auto& helper : helpers_) {
        const SearchStats& s = helper->worker->stats;
        total.nodes += s.nodes.load();
        total.quiescenceNodes += s.quiescenceNodes;
        total.evaluations += s.evaluations;
        total.razorings += s.razorings;
        total.extensions += s.extensions;
        total.failHighs += s.failHighs;
        total.failHighsFirst += s.failHighsFirst;
        total.maxQuiescencePly = std::max(total.maxQuiescencePly, s.maxQuiescencePly);
        total.aspirationHits += s.aspirationHits;
        total.aspirationMisses += s.aspirationMisses;
        total.table += s.table;
        total.tablebaseHits += s.tablebaseHits.load();
    }
}

} // namespace vardel
