// The games of a PGN file as a GUI saved them: players, results and the last
// comment of each game, which says how it ended.
#pragma once

#include <cstddef>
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

} // namespace vardel::test
