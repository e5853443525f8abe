// A real UCI client: polyglot, which speaks UCI to the engine and XBoard to its
// own caller, completes the handshake and names the engine, and plays whole
// games for xboard against fairymax, and Chess960 games against the engine
// speaking XBoard itself.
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

// Writes a polyglot configuration that starts the built engine over UCI;
// with a log file name, polyglot logs both conversations there.
void writePolyglotIni(const fs::path& ini, const std::string& logFile = "") {
    const fs::path engine = fs::absolute(VARDEL_BINARY);
    std::ofstream out(ini);
    out << "[PolyGlot]\nEngineDir = " << engine.parent_path().string() << "\nEngineCommand = ./"
        << engine.filename().string()
        << (logFile.empty() ? std::string("\nLog = false") : "\nLog = true\nLogFile = " + logFile)
        << "\nBook = false\n[Engine]\nHash = 32\nLogfile = false\n";
}

// The next "move M" line of an XBoard conversation: M, or empty when none comes.
std::string nextMove(test::EngineProcess& client) {
    std::string line;
    while (client.readLine(line, 60000))
        if (line.rfind("move ", 0) == 0) return line.substr(5);
    return {};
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

// Pondering as a GUI drives it: after "hard", polyglot switches the option
// Ponder on, ponders ("go ... ponder") on the reply the engine names in
// "bestmove X ponder Y", and turns that search into the real one with
// "ponderhit" when the opponent plays Y.
TEST(UciClient, PolyglotPondersOnTheReplyTheEngineNames) {
    if (!fs::exists(POLYGLOT)) GTEST_SKIP() << "polyglot is not installed";
    const fs::path directory =
        fs::temp_directory_path() / ("vardel_polyglot_ponder_" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    writePolyglotIni(directory / "vardel.ini", "polyglot.log");
    test::EngineProcess client(POLYGLOT, {POLYGLOT, "vardel.ini"}, directory.string());
    ASSERT_TRUE(client.started());
    for (const char* line : {"xboard", "protover 2"})
        client.send(line);
    ASSERT_TRUE(client.readUntil("feature done=1", nullptr, 20000));
    for (const char* line : {"new", "hard", "st 1", "go"})
        client.send(line);
    const std::string first = nextMove(client);
    ASSERT_FALSE(first.empty());

    const std::string named = "Engine->Adapter: bestmove " + first + " ponder ";
    std::string log = test::readFile((directory / "polyglot.log").string());
    const std::size_t at = log.find(named);
    ASSERT_NE(at, std::string::npos) << log;
    const std::size_t from = at + named.size();
    const std::string reply = log.substr(from, log.find_first_of(" \r\n", from) - from);
    client.send("usermove " + reply);
    EXPECT_FALSE(nextMove(client).empty());
    client.send("quit");
    EXPECT_EQ(client.waitForExit(20000), 0);

    log = test::readFile((directory / "polyglot.log").string());
    EXPECT_NE(log.find("Adapter->Engine: setoption name Ponder value true"), std::string::npos);
    EXPECT_NE(log.find("Adapter->Engine: position startpos moves " + first + " " + reply),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Adapter->Engine: ponderhit"), std::string::npos) << log;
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
                                                  directory.string(), test::fairymaxPlayer(), 2,
                                                  pgn),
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

// Chess960 under xboard without its window: two fast games of
// "variant fischerandom", each from the start array xboard shuffles, between
// the engine speaking XBoard itself (castling as O-O and O-O-O) and the
// engine behind polyglot (UCI_Chess960, castling as the king taking its
// rook); each game must end by the rules of chess.
TEST(UciClient, FischerandomGamesBetweenNativeAndPolyglot) {
    for (const char* program : {POLYGLOT, XBOARD, XVFB_RUN})
        if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed";
    if (test::SANITIZER_BUILD) GTEST_SKIP() << "too slow for fast games under a sanitizer";
    const fs::path directory =
        fs::temp_directory_path() / ("vardel_polyglot_960_" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    writePolyglotIni(directory / "vardel.ini");
    const std::string pgn = (directory / "games.pgn").string();

    std::vector<std::string> command =
        test::headlessMatch(std::string(POLYGLOT) + " vardel.ini", directory.string(),
                            fs::absolute(VARDEL_BINARY).string() + " -xboard", 2, pgn);
    command.insert(command.end() - 1, {"-variant", "fischerandom"});
    test::EngineProcess match(XVFB_RUN, command, directory.string());
    ASSERT_TRUE(match.started());
    ASSERT_EQ(match.waitForExit(240000), 0) << match.allErrors();
    EXPECT_NE(match.allErrors().find("final score"), std::string::npos) << match.allErrors();

    const std::string text = test::readFile(pgn);
    EXPECT_NE(text.find("[Variant \"fischerandom\"]"), std::string::npos) << text;
    const std::vector<test::PlayedGame> games = test::readGames(text);
    ASSERT_EQ(games.size(), 2u) << text;
    // Each game starts from its own array, given as a FEN tag.
    std::size_t tag = 0;
    for (const test::PlayedGame& played : games) {
        tag = text.find("[FEN \"", tag);
        ASSERT_NE(tag, std::string::npos) << text;
        tag += 6;
        std::cout << "Chess960 game from " << text.substr(tag, text.find('"', tag) - tag) << ", "
                  << played.white << " - " << played.black << ": " << played.result << " {"
                  << played.ending << "}\n";
        test::expectEndedByTheRules(played);
    }
    fs::remove_all(directory);
}

} // namespace
} // namespace vardel
