// The search-speed comparison script, run as a user runs it: Vardel alone on
// the four positions with a short move time gives a speed on every row.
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

std::string scriptPath() {
    return (fs::path(__FILE__).parent_path() / ".." / ".." / "scripts" / "search_speed.py")
        .lexically_normal()
        .string();
}

TEST(SearchSpeedScript, ReportsASpeedForEveryPosition) {
    if (!fs::exists(PYTHON)) GTEST_SKIP() << PYTHON << " not found";
    const test::ProgramResult result = test::runProgram(
        PYTHON, {PYTHON, scriptPath(), "--movetime", "100", "--peers", "none", VARDEL_BINARY});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        for (const char* name : {"start ", "italian ", "kiwipete ", "rook ending "}) {
            if (line.rfind(name, 0) == 0) rows.push_back(line);
        }
    }
    ASSERT_EQ(rows.size(), 4u) << result.out;
    for (const std::string& row : rows) {
        std::istringstream words(row.substr(12));
        long long nps = 0;
        EXPECT_TRUE(words >> nps) << row;
        EXPECT_GT(nps, 0) << row;
    }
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
