// The helper threads of a search: with several threads, every thread
// searches the same root by iterative deepening on the shared transposition
// table, and the helpers' results reach the main search only through it.
// The main worker alone reports, keeps the clock and decides the move; when
// it ends, the helpers are stopped. Helpers skip some depths (each its own
// pattern), so that at any moment the threads work on different iterations
// and fill the table ahead of the main search instead of repeating it.
//
// Helpers and their workers are made when the thread count is set, never
// during a search.
#pragma once

#include "platform/event.h"
#include "platform/thread.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vardel {

class SearchWorker;
class TranspositionTable;
struct SearchStats;

inline constexpr int MAX_SEARCH_THREADS = 64;

// Whether helper number helper (1 for the first helper) leaves out
// iteration k: helper 1 searches the even iterations, helper 2 the odd
// ones, later helpers runs of two, three or four iterations at their own
// phase.
bool helperSkipsIteration(int helper, int k);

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

    // Main thread, at the start of its search: every helper searches a copy
    // of main's root under main's depth limit and root moves.
    void start(const SearchWorker& main);
    // Main thread, once its search has ended: stops the helpers and waits
    // until every one has returned.
    void stop();

    // The helpers' nodes of the running or last search (any thread).
    int nodes() const;
    // Adds the helpers' counters of the last search to total (after stop()).
    void addStatistics(SearchStats& total) const;

  private:
    struct Helper;
    TranspositionTable& table_;
    std::vector<std::unique_ptr<Helper>> helpers_;
};

} // namespace vardel
