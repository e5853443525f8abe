// Playing strength below the full engine: a level is a policy on top of the
// search, not a second search. It gives the search a node budget per move
// (the same on every machine and at every clock) and a number of best lines,
// and picks the move to play among those lines, weighted by their scores,
// with a seeded generator. At full strength the policy is off and the
// search runs exactly as without it.
//
//   Elo  -> nodes per move (geometric between the table's points)
//        -> lines searched, temperature, largest loss allowed (linear)
//   lines of the last completed depth, best first -> the line played
#pragma once

#include "search/search_listener.h"

#include <cstdint>

namespace vardel {

// The range of the UCI option UCI_Elo and of the XBoard option and switch.
// MAX_ELO is full strength: the policy is off.
inline constexpr int MIN_ELO = 600;
inline constexpr int MAX_ELO = 1900;
inline constexpr int DEFAULT_ELO = 1200;
// The largest value of the option Seed (0: from the clock).
inline constexpr std::int64_t MAX_SEED = 2'147'483'647;
// The most lines a level chooses among.
inline constexpr int MAX_CHOICE_LINES = 10;

// What a level asks of one search. lines 0 is full strength.
struct StrengthLevel {
    int elo = MAX_ELO;
    NodeCount nodes = 0;     // per move, after the first depth
    int lines = 0;           // best lines searched to choose among
    int temperature = 0;     // centipawns: a line this much worse is e times less likely
    int maxLoss = 0;         // centipawns: lines this much worse than the best are never played
    bool keepsMates = false; // a mate the search sees is always played

    bool active() const { return lines > 0; }
};

// The level of the given Elo (clamped to MIN_ELO..MAX_ELO); MAX_ELO gives
// full strength.
StrengthLevel strengthLevel(int elo);

// A small generator (SplitMix64): fast, seedable, the same sequence on every
// machine. Search thread only.
class SeededRandom {
  public:
    void seed(std::uint64_t value) { state_ = value; }
    std::uint64_t next();
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  private:
    std::uint64_t state_ = 0;
};

// The index of the line to play among count lines (count >= 1), whose
// scores stand best first: the best line when a mate is seen and the level
// keeps mates, otherwise a weighted draw among the lines within the level's
// largest loss, weight exp(-(best - score) / temperature).
int chooseLine(const StrengthLevel& level, const int* scores, int count, SeededRandom& random);

} // namespace vardel
