// The helper threads of a search: with several threads, every thread
// searches the same root by iterative deepening on the shared transposition
// table, and the helpers' results reach the main search through it. The
// main worker alone reports and keeps the clock; when it ends, the helpers
// are stopped. All threads search the same depths; they keep out of each
// other's way by the busy positions below: a node's later moves that another
// thread is searching are put off, so the threads split the moves of a node
// between them, and each finds the other's results in the table when it
// comes to the moves it put off.
//
// A helper that completes an iteration deeper than any the main search has
// completed leaves its line with the team. When the search ends, the main
// search answers with the deepest completed line of all threads, reported
// as that depth's; and when a helper completes the search's last iteration
// first (the depth limit, or a mate found), the search ends there.
//
// Helpers and their workers are made when the thread count is set, never
// during a search.
#pragma once

#include "board/types.h"
#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "search/search_listener.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vardel {

class SearchWorker;
class TranspositionTable;
struct PrincipalVariation;
struct SearchStats;

// One where the platform's threads only take turns on one processor.
inline constexpr int MAX_SEARCH_THREADS = THREADS_RUN_IN_PARALLEL ? 64 : 1;

// The positions some thread is searching at this moment, as a small lossy
// table of keys (a key may push out another). A thread that meets one of
// them among the later moves of a node puts it off to the end of the node's
// move list: by then the other thread has usually stored its value in the
// transposition table, and the two threads work on different moves instead
// of the same ones.
class BusyPositions {
  public:
    bool contains(HashKey key) const {
        return slots_[slot(key)].load(std::memory_order_relaxed) == key;
    }
    void enter(HashKey key) { slots_[slot(key)].store(key, std::memory_order_relaxed); }
    void leave(HashKey key) {
        HashKey expected = key;
        slots_[slot(key)].compare_exchange_strong(expected, 0, std::memory_order_relaxed);
    }

  private:
    static constexpr int SLOTS = 1 << 15;
    // The table of positions uses the key's low bits: these use high ones.
    static int slot(HashKey key) { return static_cast<int>(key >> 49); }
    std::array<std::atomic<HashKey>, SLOTS> slots_{};
};

class SearchTeam {
  public:
    explicit SearchTeam(TranspositionTable& sharedTable);
    ~SearchTeam();
    SearchTeam(const SearchTeam&) = delete;
    SearchTeam& operator=(const SearchTeam&) = delete;

    // Makes or ends helpers until there are count of them (0 ..
    // MAX_SEARCH_THREADS - 1). Only while no search runs.
    void resize(int count);
    int size() const { return static_cast<int>(helpers_.size()); }
    // Empties every helper's pawn table and own table. Only while no search
    // runs.
    void clearTables();

    // Main thread, at the start of its search: every helper searches a copy
    // of main's root with main's root moves; a node limit is one for all
    // threads together, which each of them keeps.
    void start(const SearchWorker& main);
    // Main thread, once its search has ended: stops the helpers and waits
    // until every one has returned; a helper whose thread has not taken up
    // the search yet is told to skip it instead.
    void stop();

    // The helpers' nodes of the running or last search (any thread).
    NodeCount nodes() const;
    // The helpers' endgame-table hits of the running or last search.
    std::uint64_t tablebaseHits() const;
    // The nodes of the main worker and the helpers together (any thread,
    // once a search has started).
    NodeCount allNodes() const;
    // Adds the helpers' counters of the last search to total (after stop()).
    void addStatistics(SearchStats& total) const;

    // Any thread of the search, once it has completed iteration depth with
    // the root line line. last: the worker's final iteration (its depth
    // limit, or a mate score). A helper's line deeper than every completed
    // iteration so far is kept; if it is the helper's last, the search is
    // finished.
    void iterationCompleted(const SearchWorker& worker, int depth, const PrincipalVariation& line,
                            bool last);
    // A helper has completed the search's last iteration before the main
    // search: every thread stops (any thread, while the search runs).
    bool finished() const { return finished_.load(std::memory_order_relaxed); }
    // Main thread, after stop(): when a helper completed a deeper iteration
    // than completedDepth, line takes its moves and value (its observers
    // stay), depth its depth and selectiveDepth its deepest ply; false
    // otherwise.
    bool deeperLine(int completedDepth, PrincipalVariation& line, int& depth,
                    int& selectiveDepth) const;

    BusyPositions& busy() { return busy_; }

  private:
    struct Helper;
    TranspositionTable& table_;
    BusyPositions busy_;
    const SearchWorker* lead_ = nullptr; // the main worker of the last search
    // The deepest completed iteration of the running search, and the line of
    // the helper that completed it (length 0 when it was the main search's).
    // Helpers hand over their line only when the main search plays one line
    // (no MultiPV): handOver_.
    mutable Mutex deepestLock_;
    int deepestDepth_ = 0;
    int deepestSelectiveDepth_ = 0;
    std::unique_ptr<PrincipalVariation> deepestLine_; // moves, length, score
    bool handOver_ = false;
    std::atomic<bool> finished_{false};
    std::vector<std::unique_ptr<Helper>> helpers_;
};

} // namespace vardel
