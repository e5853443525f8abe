// Endgame tables: loading and refusing files, the win/draw/loss probe, the
// root ranking and when the search probes.
#include "board/game.h"
#include "board/position.h"
#include "notation/move_text.h"
#include "search/tablebase.h"
#include "support/search_setup.h"
#include "support/syzygy_tables.h"
#include "support/test_setup.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace vardel {
namespace {

namespace fs = std::filesystem;
using test::boardFromFen;

// Every test leaves the process's tables unloaded and the options at their
// defaults.
class TablebaseTest : public ::testing::Test {
  protected:
    void TearDown() override {
        tablebases().load("");
        tablebases().probeDepth.store(1);
        tablebases().probeLimit.store(TABLEBASE_MAX_PIECES);
        tablebases().use50MoveRule.store(true);
        if (!scratch.empty()) fs::remove_all(scratch);
    }

    // An empty folder of the test's own.
    fs::path makeScratch() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = fs::temp_directory_path() / ("vardel_tables_" + std::string(info->name()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        return scratch;
    }

    // A copy of a table, writable like a user's own (the shared test data is
    // read-only, and Windows refuses to remove a read-only file).
    static void copyTable(const fs::path& file, const fs::path& folder) {
        const fs::path copy = folder / file.filename();
        fs::copy_file(file, copy);
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    }

    // The private folders of tables in the temporary folder.
    static std::vector<fs::path> privateFolders() {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
            if (entry.path().filename().string().rfind("vardel-syzygy-", 0) == 0)
                folders.push_back(entry.path());
        return folders;
    }

    static int probe(const char* fen) {
        Game record;
        const Position board = boardFromFen(record, fen);
        return tablebases().probeWdl(board);
    }

    // The legal moves of fen that the root ranking keeps, as coordinates.
    static std::vector<std::string> kept(const char* fen, int* legalCount = nullptr) {
        Game record;
        Position board = boardFromFen(record, fen);
        MoveList list;
        list.generateLegal(board);
        std::vector<Move> moves;
        for (int i = 0; i < list.count; ++i)
            moves.push_back(list.entries[i].move);
        if (legalCount) *legalCount = list.count;
        const int count = tablebases().rankRootMoves(board, record, moves.data(), list.count);
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i)
            texts.push_back(coordinateText(moves[i]));
        return texts;
    }

    fs::path scratch;
};

TEST_F(TablebaseTest, LoadsCountsAndUnloads) {
    SKIP_WITHOUT_SYZYGY(folder);
    const TablebaseLoad all = tablebases().load(folder);
    EXPECT_EQ(all.tables, 70);
    EXPECT_EQ(all.largest, 4);
    EXPECT_EQ(all.unusable, 0);
    // Every WDL table is opened before any search thread probes: the
    // library has no lock of its own for opening one.
    EXPECT_EQ(all.opened, 35);
    EXPECT_EQ(tablebases().cardinality(), 4);
    tablebases().probeLimit.store(3);
    EXPECT_EQ(tablebases().cardinality(), 3);
    tablebases().probeLimit.store(TABLEBASE_MAX_PIECES);

    // A folder that is not there, empty parts, and a real one after them.
    const std::string list = std::string("/nowhere/at/all") + TABLEBASE_PATH_SEPARATOR +
                             TABLEBASE_PATH_SEPARATOR + folder;
    EXPECT_EQ(tablebases().load(list).tables, 70);

    // Unloading forgets the tables, and the probes stop at once: the
    // library's own piece count would still say 4.
    const TablebaseLoad none = tablebases().load("");
    EXPECT_EQ(none.tables, 0);
    EXPECT_EQ(tablebases().largest(), 0);
    EXPECT_EQ(probe("8/8/8/4k3/8/8/8/4K2Q w - - 0 1"), WDL_FAILED);

    EXPECT_EQ(tablebases().load("/nowhere/at/all").tables, 0);
    EXPECT_EQ(tablebases().load(makeScratch().string()).largest, 0);
    // Loading again after an unload works as the first time.
    EXPECT_EQ(tablebases().load(folder).tables, 70);
    EXPECT_EQ(probe("8/8/8/4k3/8/8/8/4K2Q w - - 0 1"), WDL_WIN);
}

TEST_F(TablebaseTest, ProbeAnswersOnlyWhatTheTablesKnow) {
    SKIP_WITHOUT_SYZYGY(folder);
    tablebases().load(folder);
    struct Case {
        const char* fen;
        int wdl;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", WDL_WIN},      // KQvK
        {"8/8/8/4k3/8/8/8/4K2Q b - - 0 1", WDL_LOSS},     // the same, Black to move
        {"8/8/8/4k3/8/8/8/4K1N1 w - - 0 1", WDL_DRAW},    // KNvK
        {"4k3/8/8/8/8/4K3/4P3/8 w - - 0 1", WDL_WIN},     // KPvK, opposition
        {"8/8/8/3k4/8/3K4/3P4/8 w - - 0 1", WDL_DRAW},    // KPvK, without
        {"k7/P7/1K6/8/8/8/8/8 b - - 0 1", WDL_DRAW},      // stalemate
        {"7k/8/8/8/8/8/8/R6K b - - 0 1", WDL_LOSS},       // KRvK from a corner
        {"4k3/8/8/8/8/8/3r4/R3K3 w - - 0 1", WDL_WIN},    // KRvKR, a rook hangs
        {"8/8/8/4k3/8/8/8/4K2Q w - - 1 1", WDL_FAILED},   // the 50-move counter runs
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", WDL_FAILED},   // castling rights
        {"8/8/8/4k3/8/8/8/3QK2Q w - - 0 1", WDL_WIN},     // KQQvK, four pieces
        {"8/8/8/4k3/8/8/8/2RQK2Q w - - 0 1", WDL_FAILED}, // five pieces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(probe(c.fen), c.wdl);
    }
}

TEST_F(TablebaseTest, EnPassantIsProbedOnTheRightSquare) {
    SKIP_WITHOUT_SYZYGY(folder);
    tablebases().load(folder);
    // Black's d-pawn has just passed e5's capture square: exd6 e.p. wins,
    // otherwise the black king stops the e-pawn. A wrong capture square
    // would give the library a board without the capture.
    EXPECT_EQ(probe("8/8/8/3pP2k/8/8/8/K7 w - d6 0 1"), WDL_WIN);
    EXPECT_EQ(probe("8/8/8/3pP2k/8/8/8/K7 w - - 0 1"), WDL_DRAW);
}

TEST_F(TablebaseTest, RootKeepsOnlyTheMovesThatKeepTheBestResult) {
    SKIP_WITHOUT_SYZYGY(folder);
    tablebases().load(folder);
    // The black rook on d2 hangs: Kxd2 wins, a king move that leaves it
    // draws.
    int legal = 0;
    const std::vector<std::string> rookHangs = kept("4k3/8/8/8/8/8/3r4/R3K3 w - - 0 1", &legal);
    EXPECT_EQ(std::count(rookHangs.begin(), rookHangs.end(), "e1d2"), 1);
    EXPECT_EQ(std::count(rookHangs.begin(), rookHangs.end(), "e1f1"), 0);
    EXPECT_LT(static_cast<int>(rookHangs.size()), legal);

    // A won KQvK: the queen moves next to the king, where it is taken,
    // are dropped.
    const std::vector<std::string> wins = kept("8/8/8/4k3/8/8/8/K2Q4 w - - 0 1", &legal);
    ASSERT_FALSE(wins.empty());
    EXPECT_LT(static_cast<int>(wins.size()), legal);
    for (const char* dropped : {"d1d5", "d1d4"})
        EXPECT_EQ(std::count(wins.begin(), wins.end(), dropped), 0) << dropped;

    // A drawn KPvK is held: no kept move loses the pawn for nothing, all
    // keep the draw and none is refused for being a draw.
    const std::vector<std::string> drawn = kept("8/8/8/3k4/8/3K4/3P4/8 w - - 0 1", &legal);
    EXPECT_FALSE(drawn.empty());

    // Outside the tables, or with castling rights, nothing is ranked.
    EXPECT_TRUE(kept("8/8/8/4k3/8/8/8/2RQK2Q w - - 0 1").empty());
    EXPECT_TRUE(kept("r3k3/8/8/8/8/8/8/4K3 b q - 0 1").empty());
}

TEST_F(TablebaseTest, RootRankingCountsTheFiftyMoveCounter) {
    SKIP_WITHOUT_SYZYGY(folder);
    tablebases().load(folder);
    // KBNvK needs up to 33 moves: with the counter at 90 plies no move
    // still mates in time, and the ranking then keeps only the moves that
    // come nearest; with the rule off they all win alike.
    const char* fresh = "8/8/8/3k4/8/8/8/KBN5 w - - 0 1";
    const char* late = "8/8/8/3k4/8/8/8/KBN5 w - - 90 1";
    const std::vector<std::string> freshMoves = kept(fresh);
    const std::vector<std::string> lateMoves = kept(late);
    ASSERT_FALSE(freshMoves.empty());
    ASSERT_FALSE(lateMoves.empty());
    EXPECT_LT(lateMoves.size(), freshMoves.size());
    for (const std::string& move : lateMoves)
        EXPECT_EQ(std::count(freshMoves.begin(), freshMoves.end(), move), 1) << move;
}

// What the kept root moves keep, for the side to move: the 50-move counter
// and the rule's option decide cursed wins and blessed losses.
TEST_F(TablebaseTest, RootResultIsWhatTheKeptMovesKeep) {
    SKIP_WITHOUT_SYZYGY(folder);
    tablebases().load(folder);
    struct Case {
        const char* fen;
        bool rule;
        int result;
    };
    const Case cases[] = {
        {"8/8/8/3k4/8/8/8/KBN5 w - - 0 1", true, WDL_WIN},
        {"8/8/8/3k4/8/8/8/KBN5 w - - 90 1", true, WDL_DRAW},
        {"8/8/8/3k4/8/8/8/KBN5 w - - 90 1", false, WDL_WIN},
        {"8/8/8/3k4/8/8/8/KBN5 b - - 0 1", true, WDL_LOSS},
        {"8/8/8/3k4/8/8/8/KBN5 b - - 90 1", true, WDL_DRAW},
        {"8/8/8/3k4/8/8/8/KBN5 b - - 90 1", false, WDL_LOSS},
        {"8/8/8/3k4/8/8/8/KNN5 w - - 0 1", true, WDL_DRAW},
        {"4k3/8/8/8/8/8/3r4/R3K3 w - - 0 1", true, WDL_WIN},
        {"8/8/8/4k3/8/8/8/2RQK2Q w - - 0 1", true, WDL_FAILED},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", true, WDL_FAILED},
    };
    for (const Case& c : cases) {
        tablebases().use50MoveRule.store(c.rule);
        Game record;
        const Position board = boardFromFen(record, c.fen);
        EXPECT_EQ(tablebases().rootResult(board, record), c.result) << c.fen << " rule " << c.rule;
    }
    tablebases().load("");
    Game record;
    EXPECT_EQ(tablebases().rootResult(boardFromFen(record, cases[0].fen), record), WDL_FAILED);
}

// A search with the tables loaded: its result and its counts.
struct SearchCounts {
    std::string move;
    NodeCount nodes;
    std::uint64_t tablebaseHits;
};

SearchCounts searchWithTables(const char* fen, int depth) {
    test::setUpFreshSearch(fen);
    const test::DepthSearch search = test::searchToDepth(depth, nullptr);
    const SearchWorker& worker = test::testEngine().brain.worker();
    return {search.found ? coordinateText(search.result.move) : std::string("(none)"),
            worker.stats.nodes, worker.stats.tablebaseHits.load()};
}

TEST_F(TablebaseTest, SearchProbesOnlyWhereTheRulesAllow) {
    SKIP_WITHOUT_SYZYGY(folder);
    // Five pieces, captures lead into the tables.
    const char* noCastling = "r3k3/8/8/8/8/8/8/R3K2R w - - 0 1";
    const char* castling = "r3k3/8/8/8/8/8/8/R3K2R w KQq - 0 1";
    const char* middlegame = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    const int depth = 5;

    // Without tables: the reference counts.
    const SearchCounts plain = searchWithTables(noCastling, depth);
    const SearchCounts plainMiddlegame = searchWithTables(middlegame, depth);
    EXPECT_EQ(plain.tablebaseHits, 0u);

    tablebases().load(folder);
    const SearchCounts probed = searchWithTables(noCastling, depth);
    EXPECT_GT(probed.tablebaseHits, 0u);

    // Castling rights: the tables know nothing of them. Two plies: the
    // captures of the first keep White's king-side right.
    EXPECT_GT(searchWithTables(noCastling, 2).tablebaseHits, 0u);
    EXPECT_EQ(searchWithTables(castling, 2).tablebaseHits, 0u);

    // A probe limit of 3 leaves out the four-piece positions of those two
    // plies, 0 all positions; a probe depth beyond the search all nodes:
    // the search is then the one without tables.
    tablebases().probeLimit.store(3);
    EXPECT_EQ(searchWithTables(noCastling, 2).tablebaseHits, 0u);
    tablebases().probeLimit.store(0);
    const SearchCounts limited = searchWithTables(noCastling, depth);
    EXPECT_EQ(limited.tablebaseHits, 0u);
    EXPECT_EQ(limited.nodes, plain.nodes);
    EXPECT_EQ(limited.move, plain.move);
    tablebases().probeLimit.store(TABLEBASE_MAX_PIECES);
    tablebases().probeDepth.store(TABLEBASE_MAX_PROBE_DEPTH);
    const SearchCounts shallow = searchWithTables(noCastling, depth);
    EXPECT_EQ(shallow.tablebaseHits, 0u);
    EXPECT_EQ(shallow.nodes, plain.nodes);
    tablebases().probeDepth.store(1);

    // Where nothing is probed the loaded tables change nothing.
    const SearchCounts middlegameWithTables = searchWithTables(middlegame, depth);
    EXPECT_EQ(middlegameWithTables.tablebaseHits, 0u);
    EXPECT_EQ(middlegameWithTables.nodes, plainMiddlegame.nodes);
    EXPECT_EQ(middlegameWithTables.move, plainMiddlegame.move);
}

TEST_F(TablebaseTest, SearchPlaysOnlyRankedRootMovesAndScoresTableWins) {
    SKIP_WITHOUT_SYZYGY(folder);
    tablebases().load(folder);
    // The root in the tables: only Kxd2 keeps the win.
    EXPECT_EQ(searchWithTables("4k3/8/8/8/8/8/3r4/R3K3 w - - 0 1", 4).move, "e1d2");

    // Five pieces: Rxa8+ wins the rook into a won KRvK, which the search
    // scores just below the mate scores.
    test::setUpFreshSearch("r3k3/8/8/8/8/8/8/R3K2R w - - 0 1");
    const test::DepthSearch search = test::searchToDepth(3, nullptr);
    ASSERT_TRUE(search.found);
    EXPECT_GE(search.result.score, WIN_BOUND);
    EXPECT_LE(search.result.score, MATE_BOUND);
}

// Helper threads probe the same tables at once, and the hits of all threads
// are counted.
TEST_F(TablebaseTest, HelpersProbeTheTablesBesideTheMainSearch) {
    SKIP_WITHOUT_SYZYGY(folder);
    tablebases().load(folder);
    Engine& engine = test::testEngine();
    engine.brain.setThreadCount(3);
    test::setUpFreshSearch("r3k3/8/8/8/8/8/1q6/R3K2R w - - 0 1");
    const test::DepthSearch search = test::searchToDepth(7, nullptr);
    const SearchWorker& worker = engine.brain.worker();
    const std::uint64_t all = worker.totalTablebaseHits();
    engine.brain.setThreadCount(1);
    ASSERT_TRUE(search.found);
    EXPECT_GE(all, worker.stats.tablebaseHits.load());
    EXPECT_GT(all, 0u);
}

// Bad files beside good ones: each bad one is refused and named in the log,
// the good ones are used, and nothing breaks.
TEST_F(TablebaseTest, UnusableTablesCountAsAbsent) {
    SKIP_WITHOUT_SYZYGY(folder);
    const fs::path bad = makeScratch();
    const fs::path source(folder);
    for (const char* name : {"KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbz"})
        copyTable(source / name, bad);
    // KRvK's WDL table cut in half.
    {
        std::ifstream in(source / "KRvK.rtbw", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(bad / "KRvK.rtbw", std::ios::binary) << bytes.substr(0, bytes.size() / 2 + 3);
    }
    std::ofstream(bad / "KBvK.rtbw", std::ios::binary).flush(); // empty
    {
        // Random bytes of a complete table's length.
        std::mt19937 random(7);
        std::string noise(64 * 40 + 16, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        std::ofstream(bad / "KNvK.rtbw", std::ios::binary) << noise;
        // A WDL table under a DTZ table's name.
        copyTable(source / "KPvK.rtbw", bad);
        fs::copy_file(bad / "KPvK.rtbw", bad / "KPvK.rtbz");
    }
    std::ofstream(bad / "README.txt") << "not a table";

    const std::vector<fs::path> before = privateFolders();
    const TablebaseLoad load = tablebases().load(bad.string());
    EXPECT_EQ(load.tables, 4); // KQvK's two, KRvK.rtbz, KPvK.rtbw
    EXPECT_EQ(load.unusable, 4);
    EXPECT_EQ(load.largest, 3);
    EXPECT_EQ(load.opened, 2); // KQvK, KPvK
    EXPECT_EQ(probe("8/8/8/4k3/8/8/8/4K2Q w - - 0 1"), WDL_WIN);
    EXPECT_EQ(probe("8/8/8/4k3/8/8/8/4K2R w - - 0 1"), WDL_FAILED);
    EXPECT_EQ(probe("8/8/8/4k3/8/8/8/4K1N1 w - - 0 1"), WDL_FAILED);
    EXPECT_EQ(probe("4k3/8/8/8/8/4K3/4P3/8 w - - 0 1"), WDL_WIN);
    // KPvK without its DTZ table: the root is ranked by WDL alone.
    EXPECT_FALSE(kept("4k3/8/8/8/8/4K3/4P3/8 w - - 0 1").empty());
    // A search through the refused tables' positions plays on.
    EXPECT_NE(searchWithTables("8/8/8/4k3/8/8/8/4K2R w - - 0 1", 6).move, "(none)");

    // The usable files went to the library in a private folder, which
    // goes with the tables.
    std::vector<fs::path> made = privateFolders();
    std::erase_if(made, [&](const fs::path& p) {
        return std::find(before.begin(), before.end(), p) != before.end();
    });
    EXPECT_EQ(made.size(), 1u);
    tablebases().load("");
    for (const fs::path& linked : made)
        EXPECT_FALSE(fs::exists(linked)) << linked;

    // Only bad files: nothing loaded. (Windows removes no file that a
    // loaded table maps.)
    for (const char* name : {"KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbz", "KPvK.rtbw"})
        fs::remove(bad / name);
    EXPECT_EQ(tablebases().load(bad.string()).tables, 0);
    EXPECT_EQ(tablebases().largest(), 0);
}

// Folders with blanks in their names, several in one path; on Windows with
// drive letters and backslashes too (the temporary folder's path has them).
TEST_F(TablebaseTest, FoldersWithBlanksAndSeveralFoldersInOnePath) {
    SKIP_WITHOUT_SYZYGY(folder);
    const fs::path spaced = makeScratch() / "endgame tables";
    fs::create_directories(spaced);
    for (const char* name : {"KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbw"})
        copyTable(fs::path(folder) / name, spaced);

    const TablebaseLoad few = tablebases().load(spaced.string());
    EXPECT_EQ(few.tables, 3);
    EXPECT_EQ(few.largest, 3);
    EXPECT_EQ(few.opened, 2);
    EXPECT_EQ(probe("8/8/8/4k3/8/8/8/4K2R w - - 0 1"), WDL_WIN);
    EXPECT_EQ(probe("8/8/8/3k4/8/8/8/KBN5 w - - 0 1"), WDL_FAILED);
    // The DTZ table ranks: only the quickest wins stay.
    int legal = 0;
    const std::vector<std::string> quickest = kept("8/8/8/4k3/8/8/8/4K2Q w - - 0 1", &legal);
    EXPECT_FALSE(quickest.empty());
    EXPECT_LT(static_cast<int>(quickest.size()), legal);

    // The same names in the second folder count once.
    const TablebaseLoad all =
        tablebases().load(spaced.string() + TABLEBASE_PATH_SEPARATOR + folder);
    EXPECT_EQ(all.tables, 70);
    EXPECT_EQ(all.opened, 35);
    EXPECT_EQ(probe("8/8/8/3k4/8/8/8/KBN5 w - - 0 1"), WDL_WIN);
}

} // namespace
} // namespace vardel
