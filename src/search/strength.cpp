// The strength levels: the table that turns an Elo into a node budget and a
// way of choosing among the best lines, and the choice itself.
#include "search/strength.h"

#include "board/types.h"

#include <algorithm>
#include <cmath>

namespace vardel {

namespace {

// The levels between which the others are interpolated, weakest first, each
// at the Elo its games against rated engines measured (see the README's
// calibration table): the points at 892 and 1129 are measured parameter sets
// between which 1000 and 1200 fall. The weakest level keeps no mates.
struct LevelPoint {
    int elo;
    NodeCount nodes;
    int lines;
    int temperature;
    int maxLoss;
};
constexpr LevelPoint LEVEL_POINTS[] = {
    {600, 600, 5, 110, 500},  {800, 1217, 5, 85, 345},  {892, 2217, 4, 64, 266},
    {1129, 4080, 4, 49, 208}, {1400, 7525, 3, 36, 155}, {1600, 54860, 2, 11, 62},
    {1700, 156595, 2, 6, 37}, {1800, 600000, 2, 2, 10},
};
constexpr int LEVEL_POINT_COUNT = static_cast<int>(std::size(LEVEL_POINTS));
static_assert(LEVEL_POINTS[0].elo == MIN_ELO);
static_assert(LEVEL_POINTS[LEVEL_POINT_COUNT - 1].elo < MAX_ELO);

// Scores are weighed within this range, so that a mate seen by the weakest
// level (which keeps none) weighs as a large material gain, not infinitely.
constexpr int WEIGHED_SCORE_LIMIT = 2000;

int interpolate(int low, int high, double share) {
    return static_cast<int>(std::lround(low + (high - low) * share));
}

} // namespace

StrengthLevel strengthLevel(int elo) {
    StrengthLevel level;
    level.elo = std::clamp(elo, MIN_ELO, MAX_ELO);
    if (level.elo == MAX_ELO) return level;
    int upper = 1;
    while (upper < LEVEL_POINT_COUNT && LEVEL_POINTS[upper].elo < level.elo)
        ++upper;
    const LevelPoint& low = LEVEL_POINTS[upper - 1];
    const LevelPoint& high = LEVEL_POINTS[std::min(upper, LEVEL_POINT_COUNT - 1)];
    const double share =
        high.elo == low.elo
            ? 0.0
            : std::clamp(static_cast<double>(level.elo - low.elo) / (high.elo - low.elo), 0.0, 1.0);
    level.nodes = static_cast<NodeCount>(std::llround(std::exp(
        std::log(static_cast<double>(low.nodes)) +
        (std::log(static_cast<double>(high.nodes)) - std::log(static_cast<double>(low.nodes))) *
            share)));
    level.lines = interpolate(low.lines, high.lines, share);
    level.temperature = std::max(1, interpolate(low.temperature, high.temperature, share));
    level.maxLoss = interpolate(low.maxLoss, high.maxLoss, share);
    level.keepsMates = level.elo > MIN_ELO;
    return level;
}

std::uint64_t SeededRandom::next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int chooseLine(const StrengthLevel& level, const int* scores, int count, SeededRandom& random) {
    if (count <= 1) return 0;
    if (level.keepsMates && scores[0] >= WIN_BOUND) return 0;
    const auto weighed = [](int score) {
        return std::clamp(score, -WEIGHED_SCORE_LIMIT, WEIGHED_SCORE_LIMIT);
    };
    const int best = weighed(scores[0]);
    double weights[MAX_CHOICE_LINES];
    double total = 0.0;
    for (int i = 0; i < count && i < MAX_CHOICE_LINES; ++i) {
        const int loss = best - weighed(scores[i]);
        weights[i] =
            loss > level.maxLoss ? 0.0 : std::exp(-static_cast<double>(loss) / level.temperature);
        total += weights[i];
    }
    double draw = random.unit() * total;
    for (int i = 0; i < count && i < MAX_CHOICE_LINES; ++i) {
        if (weights[i] == 0.0) continue;
        if (draw < weights[i]) return i;
        draw -= weights[i];
    }
    return 0;
}

} // namespace vardel
