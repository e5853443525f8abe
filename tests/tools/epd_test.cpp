// The test-suite runner of the developer program, run as a process: EPD
// records in the forms suites use, the verdict per position, records that
// cannot be read, and a small suite of mates in two.
#include "support/engine_process.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vardel {
namespace {

namespace fs = std::filesystem;

using Result = test::ProgramResult;

class EpdSuite : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory =
            fs::temp_directory_path() / ("vardel_epd_" + std::to_string(::getpid()) + info->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = (directory / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static Result run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {VARDEL_TOOLS_BINARY, "epd"});
        return test::runProgram(VARDEL_TOOLS_BINARY, arguments);
    }

    fs::path directory;
};

// The output line of a position, found by the id it starts with.
std::string lineOf(const std::string& out, const std::string& id) {
    std::size_t at = 0;
    while ((at = out.find(id + " ", at)) != std::string::npos) {
        if (at == 0 || out[at - 1] == '\n') return out.substr(at, out.find('\n', at) - at);
        ++at;
    }
    return {};
}

// Mates in two, checked with another engine: a quiet king move, two rook
// moves that both mate (given as coordinate moves), a queen sacrifice
// before a smothered mate, and one for Black.
constexpr const char* MATES_IN_TWO =
    "7k/8/5K2/8/8/8/8/6R1 w - - bm Kf7; id \"m2.king\";\n"
    "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1 bm a2a7 b1b7; id \"m2.ladder\";\n"
    "4r2k/6pp/1q6/3Q2N1/2B5/8/5PPP/6K1 w - - bm Qg8+; am Nf7+; id \"m2.smothered\";\n"
    "3r2k1/5ppp/8/8/3q4/1Q6/5PPP/3R2K1 b - - bm Qxd1+; id \"m2.backrank\";\n";

TEST_F(EpdSuite, SolvesTheMatesInTwoAtDepthThreeAndInAFixedTime) {
    const std::string file = write("mates.epd", MATES_IN_TWO);
    for (const std::vector<std::string>& limit : {std::vector<std::string>{"--depth", "3"},
                                                  std::vector<std::string>{"--movetime", "300"}}) {
        SCOPED_TRACE(limit[0]);
        std::vector<std::string> arguments = limit;
        arguments.push_back(file);
        const Result result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("\nSolved: 4/4\n"), std::string::npos) << result.out;
        for (const char* expected : {"m2.king          Kf7      solved     nodes ",
                                     "m2.smothered     Qg8+     solved     nodes ",
                                     "m2.backrank      Qxd1+    solved     nodes "})
            EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n"
                                                                    << result.out;
        EXPECT_NE(lineOf(result.out, "m2.ladder").find(" solved "), std::string::npos);
    }
    // Two plies are not enough to see the king's mate.
    const Result shallow = run({"--depth", "2", file});
    EXPECT_NE(lineOf(shallow.out, "m2.king").find(" not solved "), std::string::npos)
        << shallow.out;
    EXPECT_NE(shallow.out.find("\nSolved: 3/4\n"), std::string::npos) << shallow.out;
}

// Every record form the runner reads: SAN with check and mate marks and long
// algebraic, coordinate moves, castling in three spellings, promotions,
// counters as fields and as operations, ids with blanks and semicolons in
// quotes, no id (the line number stands for it), and a record without bm or
// am (searched, not counted). Any of the am moves unread would leave the
// record out; a solved verdict shows they were all read and not played.
// The unreadable records follow, each reported by its line number.
TEST_F(EpdSuite, ReadsSanAndCoordinateMovesAndReportsUnreadableRecordsByLine) {
    const std::string file = write(
        "forms.epd", "# SAN with marks, coordinate moves, castling spellings, promotions\n"
                     "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; am Rd7 Rd1-d6; id \"back rank\";\n"
                     "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1 bm d1d8; am d1d7;\r\n"
                     "\n"
                     "4k3/R7/8/8/8/8/8/4K2R w K - bm Rh8+; am O-O 0-0 e1g1; id \"a; quoted id\";\n"
                     "r3k3/8/8/8/8/8/7r/4K3 b q - hmvc 12; fmvn 40; bm Ra1#; am O-O-O e8c8; id "
                     "castling.black;\n"
                     "8/4P1k1/8/8/8/8/8/4K3 w - - bm e8=Q e7e8Q; am e8N e7e8n; id promotion;\n"
                     "4k3/8/8/3q4/4P3/8/8/4K3 w - - id capture; bm exd5; am e5 e4e5 Ke2;\n"
                     "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Kf1; id \"missed\";\n"
                     "4k3/8/8/3q4/4P3/8/8/4K3 w - - id \"no test\";\n"
                     "not a record\n"
                     "8/8/8 w - - bm e4; id \"short board\";\n"
                     "4k3/8/8/8/8/8/8/4K3 x - - bm Kd2;\n"
                     "4k3/8/8/8/8/8/4K3/R6R w - - bm Rd1; id ambiguous;\n"
                     "4k3/8/8/8/8/8/8/4K3 w - - bm Ra9; id unknown;\n"
                     "4k3/8/8/8/8/8/8/K3K3 w - - bm Kb1; id \"two kings\";\n"
                     "4k3/8/8/8/8/8/8/4K3 w - - bm ; id \"empty bm\";\n"
                     "4k3/8/8/8/8/8/8/4K3 w - - hmvc x; bm Kd2;\n");
    const Result result = run({"--depth", "3", file});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    struct Expected {
        const char* id;
        const char* move;
        const char* verdict;
    };
    const Expected expected[] = {
        {"back rank", "Rd8#", "solved"},    {"line 3", "Rd8#", "solved"},
        {"a; quoted id", "Rh8#", "solved"}, {"castling.black", "Ra1#", "solved"},
        {"promotion", "e8=Q", "solved"},    {"capture", "exd5", "solved"},
        {"missed", "Rd8#", "not solved"},   {"no test", "exd5", "no test"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        const std::string line = lineOf(result.out, e.id);
        ASSERT_FALSE(line.empty()) << result.out;
        EXPECT_NE(line.find(std::string(" ") + e.move + " "), std::string::npos) << line;
        EXPECT_NE(line.find(std::string(" ") + e.verdict + " "), std::string::npos) << line;
        EXPECT_NE(line.find(" nodes "), std::string::npos) << line;
        EXPECT_NE(line.find(" ms"), std::string::npos) << line;
    }
    EXPECT_NE(result.out.find("\nSolved: 6/7\n"), std::string::npos) << result.out;

    const std::string prefix = file + ":";
    EXPECT_EQ(result.err, prefix + "11: fewer than four FEN fields; record skipped\n" + prefix +
                              "12: no board in the first field; record skipped\n" + prefix +
                              "13: side to move is neither w nor b; record skipped\n" + prefix +
                              "14: ambiguous move \"Rd1\" in bm; record skipped\n" + prefix +
                              "15: unknown move \"Ra9\" in bm; record skipped\n" + prefix +
                              "16: illegal position: White must have exactly one king; record "
                              "skipped\n" +
                              prefix + "17: bm without a move; record skipped\n" + prefix +
                              "18: hmvc needs a number; record skipped\n");
}

// Chess960 records, told from their castling fields (Shredder-FEN and
// X-FEN): castling is read as O-O-O or as the king taking its rook, and the
// found move is written O-O-O, never as the king's step onto the rook.
TEST_F(EpdSuite, Chess960RecordsAndTheirCastling) {
    const std::string file =
        write("c960.epd", "2rkr3/2p1p3/8/8/8/8/8/RK6 w A - bm O-O-O; id shredder;\n"
                          "2rkr3/2p1p3/8/8/8/8/8/RK6 w Q - bm b1a1; id xfen;\n"
                          "2rkr3/2p1p3/8/8/8/8/8/RK6 w A - bm Ka1; id \"king step\";\n");
    const Result result = run({"--depth", "3", file});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* id : {"shredder", "xfen"}) {
        SCOPED_TRACE(id);
        const std::string line = lineOf(result.out, id);
        EXPECT_NE(line.find(" O-O-O# "), std::string::npos) << line;
        EXPECT_NE(line.find(" solved "), std::string::npos) << line;
    }
    EXPECT_EQ(result.err, file + ":3: unknown move \"Ka1\" in bm; record skipped\n");
}

TEST_F(EpdSuite, BadArgumentsGiveUsageAndAMissingFileExitCode1) {
    const std::string file = write("one.epd", "7k/8/5K2/8/8/8/8/6R1 w - - bm Kf7;\n");
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--depth", "3"},
        {"--depth", "0", file},
        {"--depth", "61", file},
        {"--depth", "3x", file},
        {"--movetime", "0", file},
        {"--depth", "3", "--movetime", "100", file},
        {file, "--depth"},
        {file, file},
        {"--nodes", "100", file},
    };
    for (const std::vector<std::string>& arguments : bad) {
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("usage: vardel-tools epd"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    const Result missing = run({(directory / "none.epd").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
    const Result empty = run({write("empty.epd", "")});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_NE(empty.out.find("Solved: 0/0\n"), std::string::npos);
}

} // namespace
} // namespace vardel
