// Several threads on one table: the moves a shared table can hand out, the
// busy positions the threads split their work by, and searches with helpers.
#include "board/game.h"
#include "board/move.h"
#include "board/position.h"
#include "engine/engine_tables.h"
#include "eval/eval_params.h"
#include "notation/move_text.h"
#include "search/brain.h"
#include "search/search_team.h"
#include "search/time_control.h"
#include "search/transposition_table.h"
#include "support/test_setup.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vardel {
namespace {

constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* ROOK_ENDING = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
// Promotions with and without capture, and an en-passant capture.
constexpr const char* PROMOTIONS = "1n2k3/P1P5/8/3pP3/8/8/5p2/4K1N1 w - d6 0 1";

// A worker with a table of its own, its board set up from a FEN.
struct Searcher {
    explicit Searcher(const char* fen, std::int32_t tableEntries = 1 << 16) {
        initEngineTables();
        table.resize(tableEntries);
        worker = std::make_unique<SearchWorker>(table);
        Game record;
        worker->setRoot(test::boardFromFen(record, fen));
        worker->activeTimeControl = &clock;
    }

    bool search(int depth, SearchResult& result) {
        worker->maxDepth = depth;
        clock.startMove(worker->pos, worker->eval, Move{}, 0, 0);
        return worker->searchBestMove(result);
    }

    bool isLegal(Move move) {
        MoveList legal;
        legal.generateLegal(worker->pos);
        return std::any_of(legal.entries, legal.entries + legal.count,
                           [&](const MoveEntry& e) { return e.move.sameMove(move); });
    }

    TranspositionTable table;
    InfiniteTimeControl clock;
    std::unique_ptr<SearchWorker> worker;
};

TEST(SharedTableMoves, EveryGeneratedMovePassesAndMalformedWordsAreRefused) {
    for (const char* fen :
         {KIWIPETE, ROOK_ENDING, PROMOTIONS, "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"}) {
        Searcher s(fen);
        MoveList all;
        all.generateAll(s.worker->pos);
        for (int i = 0; i < all.count; ++i)
            EXPECT_TRUE(s.worker->isPlayableTableMove(all.entries[i].move))
                << fen << ": " << coordinateText(all.entries[i].move);
    }

    // Each word is what a mix of two stores could leave: plausible fields
    // that do not make a move on this board.
    Searcher s(PROMOTIONS);
    auto word = [](Square from, Square to, int moving, int resulting, bool capture) {
        return Move::make(from, to, moving, resulting, capture);
    };
    // Squares count from h1 = 0 along the ranks.
    const Square a7 = 48 + 7, e5 = 32 + 3, e1 = 3, g1 = 1, b8 = 56 + 6;
    struct Case {
        const char* what;
        Move move;
    };
    const Case refused[] = {
        {"a pawn to the last rank without promoting",
         word(a7, a7 + 8, WHITE_PAWN, WHITE_PAWN, false)},
        {"a pawn promoting to a king", word(a7, a7 + 8, WHITE_PAWN, WHITE_KING, false)},
        {"a pawn promoting to a black queen", word(a7, a7 + 8, WHITE_PAWN, BLACK_QUEEN, false)},
        {"a pawn promoting before the last rank", word(e5, e5 + 8, WHITE_PAWN, WHITE_QUEEN, false)},
        {"a pawn stepping sideways", word(e5, e5 - 1, WHITE_PAWN, WHITE_PAWN, false)},
        {"a pawn stepping back", word(e5, e5 - 8, WHITE_PAWN, WHITE_PAWN, false)},
        {"a pawn capturing across the board", word(e5, b8, WHITE_PAWN, WHITE_QUEEN, true)},
        {"a pawn double step from the fifth rank",
         word(e5, e5 + 16, WHITE_PAWN, WHITE_PAWN, false)},
        {"a knight capturing like a bishop", word(g1, g1 + 9, WHITE_KNIGHT, WHITE_KNIGHT, true)},
        {"a knight turning into a queen", word(g1, g1 + 15, WHITE_KNIGHT, WHITE_QUEEN, false)},
        {"a king stepping three squares", word(e1, e1 + 24, WHITE_KING, WHITE_KING, false)},
        {"a piece code beyond the pieces",
         Move{Move::make(e1, e1 + 8, 0, 0, false).word | 12u << 12 | 12u << 16}},
    };
    for (const Case& c : refused) {
        // The quick test of stored moves lets each of them through.
        EXPECT_TRUE(s.worker->isPseudoLegal(c.move)) << c.what;
        EXPECT_FALSE(s.worker->isPlayableTableMove(c.move)) << c.what;
    }
}

// What two threads writing one slot can leave behind: entries whose key is
// right and whose move, value, depth and bound come from other stores. With
// the table marked as shared, a search over such a table plays only moves
// that fit the board (the board's own checks in make and unmake assert it in
// checked builds) and answers a legal move.
TEST(SharedTableMoves, MixedEntriesNeverBreakASearch) {
    Searcher s(KIWIPETE, 1 << 14);
    SearchResult result{};
    ASSERT_TRUE(s.search(5, result));

    std::mt19937 random(20261216);
    std::vector<std::uint32_t> moves;
    for (std::int32_t i = 0; i < s.table.count; ++i) {
        // Entries are packed: a field is copied, never bound to a reference.
        const std::uint32_t move = s.table.entries[i].move;
        if (s.table.entries[i].bound != BOUND_EMPTY) moves.push_back(move);
    }
    ASSERT_GT(moves.size(), 100u);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(moves.begin(), moves.end(), random);
        std::size_t next = 0;
        for (std::int32_t i = 0; i < s.table.count; ++i) {
            HashEntry& entry = s.table.entries[i];
            if (entry.bound == BOUND_EMPTY) continue;
            const std::uint32_t other = moves[next++ % moves.size()];
            // Another store's move, a word with random bits, or half of each.
            switch (random() % 3) {
            case 0:
                entry.move = other;
                break;
            case 1:
                entry.move = static_cast<std::uint32_t>(random());
                break;
            default:
                entry.move = (entry.move & 0xFFFFu) | (other & 0xFFFF0000u);
                break;
            }
            entry.value = static_cast<std::int16_t>(random());
            entry.depth = static_cast<std::int16_t>(random() % 2000);
            entry.bound = static_cast<std::uint8_t>(1 + random() % 3);
        }
        s.worker->tableShared = true;
        // searchBestMove decides tableShared itself: search below the root
        // the way it does, with the flag kept on.
        s.worker->maxDepth = 6;
        s.clock.startMove(s.worker->pos, s.worker->eval, Move{}, 0, 0);
        s.worker->iterate();
        const Move best = s.worker->frames[0].pv.moves[0];
        EXPECT_TRUE(s.isLegal(best)) << coordinateText(best);
    }
}

TEST(BusyPositions, AThreadClearsOnlyItsOwnMark) {
    auto busy = std::make_unique<BusyPositions>();
    const HashKey a = 0x123456789ABCDEF0ull;
    const HashKey b = a ^ 1; // the same slot
    EXPECT_FALSE(busy->contains(a));
    busy->enter(a);
    EXPECT_TRUE(busy->contains(a));
    EXPECT_FALSE(busy->contains(b));
    busy->enter(b); // pushes a out
    EXPECT_FALSE(busy->contains(a));
    busy->leave(a); // a's thread is done: b's mark stays
    EXPECT_TRUE(busy->contains(b));
    busy->leave(b);
    EXPECT_FALSE(busy->contains(b));
}

// A node's later moves that another thread is searching are put off, not
// dropped: with every child of the node marked busy, the search still finds
// the quiet mate and comes to the value it finds with nothing marked, and
// it leaves no mark of its own behind. Far from the root nothing is put
// off: a small subtree is not worth the marks.
TEST(BusyPositions, MovesPutOffAreSearchedAtTheEndOfTheNode) {
    constexpr const char* QUIET_MATE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
    auto busy = std::make_unique<BusyPositions>();
    MoveList legal;
    std::vector<HashKey> children;
    for (const int ply : {1, DEFER_MAX_PLY - 1, DEFER_MAX_PLY}) {
        const bool putsOff = ply < DEFER_MAX_PLY;
        int values[2] = {};
        for (const bool marked : {false, true}) {
            SCOPED_TRACE(testing::Message() << "ply " << ply << " marked " << marked);
            Searcher s(QUIET_MATE);
            SearchWorker& w = *s.worker;
            legal.generateLegal(w.pos);
            children.clear();
            for (int i = 0; i < legal.count; ++i)
                children.push_back(w.pos.keyAfterGuess(legal.entries[i].move));
            if (marked)
                for (const HashKey key : children)
                    busy->enter(key);
            w.tableShared = true;
            w.busy = busy.get();
            w.noPruning = true; // no table cut-offs: the value cannot depend on the order
            w.repetitionLimit = 3;
            w.rootAlpha = -MATE_SCORE;
            w.rootBeta = MATE_SCORE;
            w.deferred[ply].count = -1; // a node that puts off starts its list
            values[marked] = w.alphaBeta(DEFER_MIN_DEPTH + PLY, -MATE_SCORE, MATE_SCORE, ply);
            if (!putsOff) {
                EXPECT_EQ(w.deferred[ply].count, -1);
            } else if (marked) {
                EXPECT_GT(w.deferred[ply].count, 0);
                EXPECT_EQ(w.deferred[ply].next, w.deferred[ply].count);
            } else {
                EXPECT_EQ(w.deferred[ply].count, 0);
            }
            if (!marked) {
                for (const HashKey key : children)
                    EXPECT_FALSE(busy->contains(key));
            }
            for (const HashKey key : children)
                busy->leave(key);
        }
        EXPECT_EQ(values[0], MATE_SCORE - ply - 1);
        EXPECT_EQ(values[1], values[0]);
    }
}

// The main worker with helpers answers a legal move, counts their nodes in
// its reports, stops them when it ends, and all of them together keep a
// node limit: each thread counts all threads' nodes every few hundred nodes
// of its own, so the limit holds however the threads are scheduled.
TEST(SearchTeam, HelpersSearchBesideTheMainWorkerAndStopWithIt) {
    for (const int helpers : {1, 3}) {
        SCOPED_TRACE(helpers);
        Searcher s(ROOK_ENDING);
        SearchTeam team(s.table);
        team.resize(helpers);
        EXPECT_EQ(team.size(), helpers);
        s.worker->team = &team;
        SearchResult result{};
        ASSERT_TRUE(s.search(10, result));
        EXPECT_TRUE(s.isLegal(result.move)) << coordinateText(result.move);
        EXPECT_GT(team.nodes(), 0);
        EXPECT_EQ(s.worker->totalNodes(), s.worker->stats.nodes + team.nodes());

        constexpr int LIMIT = 30000;
        s.worker->nodeLimit = LIMIT;
        ASSERT_TRUE(s.search(60, result));
        EXPECT_TRUE(s.isLegal(result.move));
        const int total = s.worker->totalNodes();
        EXPECT_GE(total, LIMIT);
        EXPECT_LT(total, LIMIT + (helpers + 1) * 2000) << total;
        // (On a busy machine the main worker may have searched them all.)
        EXPECT_EQ(total, s.worker->stats.nodes + team.nodes());
    }
}

// With helpers the horizon's entries go to each thread's own table, the
// deeper ones to the shared table; alone, a search keeps everything in the
// one table and never allocates a table of its own.
TEST(SearchTeam, HorizonEntriesStayInEachThreadsOwnTable) {
    const auto entries = [](const TranspositionTable& table, bool shallow) {
        int count = 0;
        for (std::int64_t i = 0; i < table.count; ++i) {
            const HashEntry& e = table.entries[i];
            if (e.bound != BOUND_EMPTY && (e.depth < OWN_TABLE_DEPTH) == shallow) count += 1;
        }
        return count;
    };
    // (Razoring sends nodes of one ply straight to the horizon, and they
    // keep the table they began with: depth 0 may reach the shared table.)
    const auto belowTheHorizon = [](const TranspositionTable& table) {
        int count = 0;
        for (std::int64_t i = 0; i < table.count; ++i)
            if (table.entries[i].bound != BOUND_EMPTY && table.entries[i].depth < 0) count += 1;
        return count;
    };
    SearchResult result{};

    Searcher alone(ROOK_ENDING);
    ASSERT_TRUE(alone.search(8, result));
    EXPECT_GT(belowTheHorizon(alone.table), 0);
    EXPECT_FALSE(alone.worker->ownTable.hasStorage());

    Searcher s(ROOK_ENDING);
    SearchTeam team(s.table);
    team.resize(1);
    s.worker->team = &team;
    ASSERT_TRUE(s.search(8, result));
    EXPECT_TRUE(s.isLegal(result.move));
    EXPECT_EQ(belowTheHorizon(s.table), 0);
    EXPECT_GT(entries(s.table, false), 0);
    ASSERT_TRUE(s.worker->ownTable.hasStorage());
    EXPECT_EQ(s.worker->ownTable.count, OWN_TABLE_ENTRIES);
    EXPECT_GT(entries(s.worker->ownTable, true), 0);
    EXPECT_EQ(entries(s.worker->ownTable, false), 0);
}

} // namespace
} // namespace vardel
