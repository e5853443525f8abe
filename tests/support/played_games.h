// The games of a PGN file as a GUI saved them: players, results and the last
// comment of each game, which says how it ended.
#pragma once

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace vardel::test {

struct PlayedGame {
    std::string white;
    std::string black;
    std::string result;
    std::string ending;
};

inline std::string tagValue(const std::string& pgn, const std::string& tag, std::size_t before) {
    const std::string opening = "[" + tag + " \"";
    const std::size_t at = pgn.rfind(opening, before);
    if (at == std::string::npos) return {};
    const std::size_t from = at + opening.size();
    return pgn.substr(from, pgn.find('"', from) - from);
}

inline std::vector<PlayedGame> readGames(const std::string& pgn) {
    std::vector<PlayedGame> games;
    const std::string resultTag = "[Result \"";
    for (std::size_t at = pgn.find(resultTag); at != std::string::npos;
         at = pgn.find(resultTag, at + 1)) {
        PlayedGame played;
        const std::size_t valueFrom = at + resultTag.size();
        const std::size_t valueTo = pgn.find('"', valueFrom);
        if (valueTo == std::string::npos) break;
        played.result = pgn.substr(valueFrom, valueTo - valueFrom);
        played.white = tagValue(pgn, "White", at);
        played.black = tagValue(pgn, "Black", at);
        // The movetext runs up to the next tag section; its last comment
        // says how the game ended.
        const std::size_t from = pgn.find('\n', valueTo);
        std::size_t to =
            from == std::string::npos ? std::string::npos : pgn.find("\n[Event ", from);
        if (to == std::string::npos) to = pgn.size();
        const std::string moves = from == std::string::npos ? "" : pgn.substr(from, to - from);
        const std::size_t open = moves.rfind('{');
        const std::size_t close = moves.rfind('}');
        if (open != std::string::npos && close != std::string::npos && close > open)
            played.ending = moves.substr(open + 1, close - open - 1);
        games.push_back(played);
    }
    return games;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A game ended by the rules: a result, and no ending that tells of an illegal
// move, a lost connection, a crash or a time forfeit.
inline void expectEndedByTheRules(const PlayedGame& played) {
    SCOPED_TRACE(played.ending);
    EXPECT_TRUE(played.result == "1-0" || played.result == "0-1" || played.result == "1/2-1/2")
        << played.result;
    std::string ending = played.ending;
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* fault : {"illegal", "forfeit", "time", "crash", "exit", "false", "terminat",
                              "disconnect", "unknown", "abort"})
        EXPECT_EQ(ending.find(fault), std::string::npos) << fault;
}

// Debian's fairymax as the tests play it: started with a fixed memory
// layout, which keeps it from crashing (see opponents/fairymax).
inline std::string fairymaxPlayer() {
    return (std::filesystem::path(__FILE__).parent_path() / "opponents" / "fairymax")
        .lexically_normal()
        .string();
}

// The command line of a fast match under xboard without its window (run
// through xvfb-run): GAMES games of 3 seconds and 0.1 per move each, the
// first engine FIRST started in DIRECTORY, the games saved to PGN. Debian's
// xboard configuration needs the table, cache and sound overrides.
inline std::vector<std::string> headlessMatch(const std::string& first,
                                              const std::string& directory,
                                              const std::string& second, int games,
                                              const std::string& pgn) {
    return {"/usr/bin/xvfb-run",
            "-a",
            "/usr/games/xboard",
            "-noGUI",
            "-fcp",
            first,
            "-fd",
            directory,
            "-scp",
            second,
            "-mg",
            std::to_string(games),
            "-tc",
            "0:03",
            "-inc",
            "0.1",
            "-matchPause",
            "500",
            "-defaultHashSize",
            "16",
            "-defaultCacheSizeEGTB",
            "0",
            "-egtFormats",
            "",
            "-soundProgram",
            "",
            "-sgf",
            pgn,
            "-saveSettingsOnExit",
            "false",
            "-xexit"};
}

} // namespace vardel::test
