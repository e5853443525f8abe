// The speed scripts, run as a user runs them: Vardel alone on the four
// positions with a short move time gives a speed on every row, and the
// thread-scaling script a speed for each thread count and their ratio.
#include "support/engine_process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace vardel {
namespace {

namespace fs = std::filesystem;

const char* const PYTHON = "/usr/bin/python3";

std::string scriptPath(const char* name = "search_speed.py") {
    return (fs::path(__FILE__).parent_path() / ".." / ".." / "scripts" / name)
        .lexically_normal()
        .string();
}

// The rows of the four positions, each without its name.
std::vector<std::string> positionRows(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        for (const char* name : {"start ", "italian ", "kiwipete ", "rook ending "}) {
            if (line.rfind(name, 0) == 0) rows.push_back(line.substr(12));
        }
    }
    return rows;
}

TEST(SearchSpeedScript, ReportsASpeedForEveryPosition) {
    if (!fs::exists(PYTHON)) GTEST_SKIP() << PYTHON << " not found";
    const test::ProgramResult result = test::runProgram(
        PYTHON, {PYTHON, scriptPath(), "--movetime", "100", "--peers", "none", VARDEL_BINARY});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> rows = positionRows(result.out);
    ASSERT_EQ(rows.size(), 4u) << result.out;
    for (const std::string& row : rows) {
        std::istringstream words(row);
        long long nps = 0;
        EXPECT_TRUE(words >> nps) << row;
        EXPECT_GT(nps, 0) << row;
    }
}

// The speeds come from the log of each search, which the script has the
// engine write into a directory of its own: every row needs a figure from
// it for one thread and for two.
TEST(ThreadScalingScript, SpeedOnlyGivesBothSpeedsAndTheirRatio) {
    if (!fs::exists(PYTHON)) GTEST_SKIP() << PYTHON << " not found";
    const test::ProgramResult result =
        test::runProgram(PYTHON, {PYTHON, scriptPath("thread_scaling.py"), "--speed-only",
                                  "--movetime", "100", "--rounds", "1", VARDEL_BINARY});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> rows = positionRows(result.out);
    ASSERT_EQ(rows.size(), 4u) << result.out;
    for (const std::string& row : rows) {
        std::istringstream words(row);
        long long one = 0;
        long long two = 0;
        double ratio = 0;
        EXPECT_TRUE(words >> one >> two >> ratio) << row;
        EXPECT_GT(one, 0) << row;
        EXPECT_GT(two, 0) << row;
        EXPECT_GT(ratio, 0.0) << row;
    }
    EXPECT_EQ(result.out.find("time to depth"), std::string::npos) << result.out;
}

TEST(SearchSpeedScript, RefusesAMissingEngine) {
    if (!fs::exists(PYTHON)) GTEST_SKIP() << PYTHON << " not found";
    const test::ProgramResult result =
        test::runProgram(PYTHON, {PYTHON, scriptPath(), "--peers", "none", "/nonexistent/vardel"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("no engine binary"), std::string::npos) << result.err;
}

} // namespace
} // namespace vardel
