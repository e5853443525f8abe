// A real UCI client: polyglot, which speaks UCI to the engine and XBoard to its
// own caller, completes the handshake and names the engine, and plays whole
// games for xboard against fairymax.
#include "support/engine_process.h"
#include "support/played_games.h"
#include "support/sanitizer_build.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace vardel {
namespace {

namespace fs = std::filesystem;

const char* const POLYGLOT = "/usr/games/polyglot";
const char* const XBOARD = "/usr/games/xboard";
const char* const FAIRYMAX = "/usr/games/fairymax";
const char* const XVFB_RUN = "/usr/bin/xvfb-run";

// Writes a polyglot configuration that starts the built engine over UCI.
void writePolyglotIni(const fs::path& ini) {
    const fs::path engine = fs::absolute(VARDEL_BINARY);
    std::ofstream out(ini);
    out << "[PolyGlot]\nEngineDir = " << engine.parent_path().string() << "\nEngineCommand = ./"
        << engine.filename().string()
        << "\nLog = false\nBook = false\n[Engine]\nHash = 32\nLogfile = false\n";
}

TEST(UciClient, PolyglotCompletesTheHandshake) {
    if (!fs::exists(POLYGLOT)) GTEST_SKIP() << "polyglot is not installed";
    fs::path directory =
        fs::temp_directory_path() / ("vardel_polyglot_" + std::to_string(::getpid()));
    fs::create_directories(directory);
    writePolyglotIni(directory / "vardel.ini");
    test::EngineProcess client(POLYGLOT, {POLYGLOT, "vardel.ini"}, directory.string());
    ASSERT_TRUE(client.started());
    client.send("xboard");
    client.send("protover 2");
    std::vector<std::string> lines;
    ASSERT_TRUE(client.readUntil("feature done=1", &lines, 20000));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "feature myname=\"Vardel 0.6.34\""),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "feature option=\"Logfile -check 0\""),
              lines.end());
    client.send("quit");
    EXPECT_EQ(client.waitForExit(20000), 0);
    fs::remove_all(directory);
}

// xboard without its window runs two fast games between polyglot, which
// drives the engine over UCI (clocks, increments, "stop" and "position" on
// every move), and fairymax; each game must end by the rules of chess.
TEST(UciClient, PolyglotPlaysTwoGamesForXboardAgainstFairymax) {
    for (const char* program : {POLYGLOT, XBOARD, FAIRYMAX, XVFB_RUN})
        if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed";
    if (test::SANITIZER_BUILD) GTEST_SKIP() << "too slow for fast games under a sanitizer";
    const fs::path directory =
        fs::temp_directory_path() / ("vardel_polyglot_match_" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    writePolyglotIni(directory / "vardel.ini");
    const std::string pgn = (directory / "games.pgn").string();

    test::EngineProcess match(XVFB_RUN,
                              test::headlessMatch(std::string(POLYGLOT) + " vardel.ini",
                                                  directory.string(), FAIRYMAX, 2, pgn),
                              directory.string());
    ASSERT_TRUE(match.started());
    ASSERT_EQ(match.waitForExit(240000), 0) << match.allErrors();
    EXPECT_NE(match.allErrors().find("final score"), std::string::npos) << match.allErrors();

    const std::string text = test::readFile(pgn);
    const std::vector<test::PlayedGame> games = test::readGames(text);
    ASSERT_EQ(games.size(), 2u) << text;
    for (const test::PlayedGame& played : games) {
        std::cout << "polyglot game, " << played.white << " - " << played.black << ": "
                  << played.result << " {" << played.ending << "}\n";
        EXPECT_TRUE(played.white.find("Vardel") != std::string::npos ||
                    played.black.find("Vardel") != std::string::npos)
            << played.white << " - " << played.black;
        test::expectEndedByTheRules(played);
    }
    fs::remove_all(directory);
}

} // namespace
} // namespace vardel
