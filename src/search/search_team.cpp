// The helper threads of a search.
#include "search/search_team.h"

#include "search/brain.h"

#include <algorithm>

namespace vardel {

namespace {

// Helpers search on beyond the main search's depth limit: when one of them
// finishes the last iteration first it would otherwise sit idle.
constexpr int HELPER_DEPTH_LIMIT = 60;

} // namespace

struct SearchTeam::Helper {
    Helper(SearchTeam& team, int index)
        : worker(std::make_unique<SearchWorker>(team.table_)), thread([this] { run(); }) {
        worker->helperIndex = index;
        worker->tableShared = true;
        worker->busy = &team.busy_;
        worker->team = &team;
        thread.resume();
    }
    ~Helper() {
        leaving.store(true);
        wake.signal();
        thread.join();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    void run() {
        for (;;) {
            wake.wait();
            if (leaving.load()) return;
            worker->helpSearch();
            done.signal();
        }
    }

    std::unique_ptr<SearchWorker> worker;
    AutoResetEvent wake;
    AutoResetEvent done;
    std::atomic<bool> leaving{false};
    Thread thread; // last: its body uses the members above
};

SearchTeam::SearchTeam(TranspositionTable& sharedTable) : table_(sharedTable) {}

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
    for (const auto& helper : helpers_) {
        SearchWorker& w = *helper->worker;
        w.setRoot(main.pos);
        w.eval.lastScore[WHITE] = main.eval.lastScore[WHITE];
        w.eval.lastScore[BLACK] = main.eval.lastScore[BLACK];
        w.eval.tradeReferenceCount = main.eval.tradeReferenceCount;
        w.eval.tradeFactor[WHITE] = main.eval.tradeFactor[WHITE];
        w.eval.tradeFactor[BLACK] = main.eval.tradeFactor[BLACK];
        w.maxDepth = std::max(main.maxDepth, HELPER_DEPTH_LIMIT);
        w.nodeLimit = main.nodeLimit;
        w.multiPv = 1;
        w.searchMoveCount = main.searchMoveCount;
        std::copy(main.searchMoves, main.searchMoves + main.searchMoveCount, w.searchMoves);
        w.activeTimeControl = &w.untimed;
        w.listener = nullptr;
        w.stopRequested.store(false);
        // Main's reports count the helpers' nodes from the first one on.
        w.stats.nodes = 0;
        helper->wake.signal();
    }
}

void SearchTeam::stop() {
    for (const auto& helper : helpers_)
        helper->worker->stopRequested.store(true);
    for (const auto& helper : helpers_)
        helper->done.wait();
}

int SearchTeam::allNodes() const {
    return lead_->stats.nodes.load() + nodes();
}

int SearchTeam::nodes() const {
    int sum = 0;
    for (const auto& helper : helpers_)
        sum += helper->worker->stats.nodes.load();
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
    }
}

} // namespace vardel
