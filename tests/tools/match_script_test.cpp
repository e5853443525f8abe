// The engine-pairing script, run as a user runs it: its usage on bad
// arguments, and a two-game match against fairymax under xboard from one
// opening, played with both colours, with its report.
#include "support/engine_process.h"
#include "support/played_games.h"
#include "support/sanitizer_build.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vardel {
namespace {

using test::EngineProcess;
namespace fs = std::filesystem;

// Drives a shell script as a child process and judges it by exit code, both output streams and the
// game file it writes. Each test gets a fresh temporary directory from the fixture, and runScript
// puts the shell and the script's path in front of the test's own arguments. The match test writes
// an opening file there, runs the script, then reads the games back and recounts the score to
// compare it with the printed report. Tests skip, not fail, when the script or an installed
// program they need is absent.
const char* const BASH = "/bin/bash";
const char* const XBOARD = "/usr/games/xboard";
const char* const FAIRYMAX = "/usr/games/fairymax";
const char* const XVFB_RUN = "/usr/bin/xvfb-run";

std::string scriptPath() {
    return (fs::path(__FILE__).parent_path() / ".." / ".." / "scripts" / "match.sh")
        .lexically_normal()
        .string();
}

using Result = test::ProgramResult;

// The vector is taken by value, so the insertion leaves the caller's list unchanged. BASH leads
// the list as the program's own name, argument zero, and the script's path follows as the first
// real argument.
Result runScript(std::vector<std::string> arguments, const std::string& directory,
                 int timeoutMs = 30000) {
    arguments.insert(arguments.begin(), {BASH, scriptPath()});
    return test::runProgram(BASH, arguments, directory, timeoutMs);
}

class MatchScript : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(scriptPath())) GTEST_SKIP() << scriptPath() << " not found";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep tests that run at the same time out of each other's
        // directories.
        directory = fs::temp_directory_path() /
                    ("vardel_match_" + std::to_string(::getpid()) + info->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override {
        // TearDown runs even after SetUp has skipped, and the path is then still empty.
        if (!directory.empty()) fs::remove_all(directory);
    }

    fs::path directory;
};

TEST_F(MatchScript, BadArgumentsGiveTheUsage) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"-n", "0", "fairymax"},
        {"-n", "x", "fairymax"},
        {"-t", "0", "fairymax"},
        {"-i", "fast", "fairymax"},
        {"-q", "fairymax"},
        {"-T", "0", "fairymax"},
        {"-O", "Threads=1", "fairymax"}, // a UCI option for an opponent that is not UCI
        {"-u", "-O", "Threads", "stockfish"},
        {"-L", "strong", "fairymax"},
    };
    for (const std::vector<std::string>& arguments : bad) {
        const Result result = runScript(arguments, directory.string());
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("usage: "), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    const Result noEngine =
        runScript({"-e", (directory / "none").string(), "fairymax"}, directory.string());
    EXPECT_EQ(noEngine.exitCode, 1);
    EXPECT_NE(noEngine.err.find("no engine binary"), std::string::npos) << noEngine.err;
}

// Two fast games, about half a minute: both from the one opening of the
// file, Vardel White in the first and Black in the second, and a report
// that adds up.
TEST_F(MatchScript, TwoGamesAgainstFairymaxFromOneOpening) {
    for (const char* program : {XBOARD, FAIRYMAX, XVFB_RUN})
        if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed";
    if (test::SANITIZER_BUILD) GTEST_SKIP() << "too slow for fast games under a sanitizer";
    const char* italian = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
    const std::string openings = (directory / "one.epd").string();
    // The temporary stream closes at the end of this statement, so the opening is fully on disk
    // before the script starts.
    std::ofstream(openings) << "# one opening\n" << italian << " id \"Italian\";\n";
    const std::string pgn = (directory / "games.pgn").string();

    const Result result =
        runScript({"-n", "2", "-t", "0:03", "-i", "0.1", "-o", openings, "-p", pgn, "-e",
                   fs::absolute(VARDEL_BINARY).string(), test::fairymaxPlayer()},
                  directory.string(), 240000);
    std::cout << result.out;
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;

    std::ifstream in(pgn);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<test::PlayedGame> games = test::readGames(text.str());
    // Must stay fatal: the checks below index games[0] and games[1].
    ASSERT_EQ(games.size(), 2u) << text.str();
    // The name the engine gives itself (feature myname), not its file name.
    EXPECT_EQ(games[0].white, "Vardel 0.6.34");
    EXPECT_EQ(games[1].black, "Vardel 0.6.34");
    EXPECT_EQ(games[0].black, games[1].white);
    // The opening has only the first four FEN fields, so the expected tag adds the move counters
    // "0 1".
    EXPECT_EQ(test::tagValue(text.str(), "FEN", text.str().size()), std::string(italian) + " 0 1");

    // The score counts each game once, from Vardel's side.
    int wins = 0, draws = 0, losses = 0;
    // Vardel is White only at index 0, so "0-1" is a loss in the first game and a win in the
    // second. Any other result, such as "*", is counted nowhere.
    for (std::size_t i = 0; i < games.size(); ++i) {
        const bool vardelWhite = i == 0;
        const std::string& r = games[i].result;
        if (r == "1/2-1/2")
            ++draws;
        else if (r == (vardelWhite ? "1-0" : "0-1"))
            ++wins;
        else if (r == (vardelWhite ? "0-1" : "1-0"))
            ++losses;
    }
    EXPECT_NE(result.out.find("Vardel vs fairymax: 2 of 2 games played\n"), std::string::npos);
    EXPECT_NE(result.out.find("Score: " + std::to_string(wins) + " wins, " + std::to_string(draws) +
                              " draws, " + std::to_string(losses) +
                              " losses (W/D/L from Vardel's view)"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nGames not ended by the rules: "), std::string::npos);
    EXPECT_NE(result.out.find("\nElo difference: "), std::string::npos);
    EXPECT_NE(result.out.find("game 1: Vardel White, "), std::string::npos);
    EXPECT_NE(result.out.find("game 2: Vardel Black, "), std::string::npos);
}

// Vardel at a limited level (its switch -elo), engines started afresh for
// each game: both games end by the rules, never on time or by an illegal
// move, although the level waits before it answers.
TEST_F(MatchScript, TwoGamesAtALimitedLevelEndByTheRules) {
    for (const char* program : {XBOARD, FAIRYMAX, XVFB_RUN})
        if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed";
    if (test::SANITIZER_BUILD) GTEST_SKIP() << "too slow for fast games under a sanitizer";
    const std::string pgn = (directory / "games.pgn").string();
    const Result result =
        runScript({"-n", "2", "-t", "0:03", "-i", "0.1", "-L", "1000", "-r", "-p", pgn, "-e",
                   fs::absolute(VARDEL_BINARY).string(), test::fairymaxPlayer()},
                  directory.string(), 240000);
    std::cout << result.out;
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    EXPECT_NE(result.out.find("Vardel vs fairymax: 2 of 2 games played\n"), std::string::npos);
    EXPECT_NE(result.out.find("\nGames not ended by the rules: 0\n"), std::string::npos)
        << result.out;
}

} // namespace
} // namespace vardel
