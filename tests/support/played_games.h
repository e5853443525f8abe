// The games of a PGN file as a GUI saved them: players, results and the last
// comment of each game, which says how it ended.
#pragma once

#include <cstddef>
#include <regex>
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
    const std::regex resultTag(R"re(\[Result "([^"]*)"\])re");
    for (auto it = std::sregex_iterator(pgn.begin(), pgn.end(), resultTag);
         it != std::sregex_iterator(); ++it) {
        PlayedGame played;
        played.result = (*it)[1];
        const std::size_t position = static_cast<std::size_t>(it->position());
        played.white = tagValue(pgn, "White", position);
        played.black = tagValue(pgn, "Black", position);
        // The movetext runs up to the next tag section; its last comment
        // says how the game ended.
        const std::size_t from = static_cast<std::size_t>(it->position() + it->length());
        std::size_t to = pgn.find("\n[Event ", from);
        if (to == std::string::npos) to = pgn.size();
        const std::string moves = pgn.substr(from, to - from);
        const std::size_t open = moves.rfind('{');
        const std::size_t close = moves.rfind('}');
        if (open != std::string::npos && close != std::string::npos && close > open)
            played.ending = moves.substr(open + 1, close - open - 1);
        games.push_back(played);
    }
    return games;
}

} // namespace vardel::test
