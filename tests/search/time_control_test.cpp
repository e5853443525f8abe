// The clocks: planning a move from the clock, adapting the budget while the
// search deepens, the guards that keep the search running, and elapsed time
// across the wrap of the tick counter. "Now" is driven by hand.
#include "board/game.h"
#include "engine/engine.h"
#include "engine/engine_tables.h"
#include "eval/evaluation.h"
#include "notation/move_text.h"
#include "search/time_control.h"
#include "support/log_capture.h"
#include "support/test_setup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

// The tests move time by assigning to this variable. fakeTicks takes no arguments, so the current
// time has to live outside it, within reach of the fixture and the test bodies.
std::uint32_t fakeNow = 0;
std::uint32_t fakeTicks() {
    return fakeNow;
}

// Squares count from h1 = 0 towards the a-file, eight to a rank: e2 is 1 x 8 + 3 = 11 and d5 is 4
// x 8 + 4 = 36.
constexpr Square E2 = 11, E4 = 27, D5 = 36, C3 = 21, F6 = 42;
const Move E2E4 = Move::make(E2, E4, WHITE_PAWN, WHITE_PAWN, false);
const Move PAWN_TAKES_D5 = Move::make(E4, D5, WHITE_PAWN, WHITE_PAWN, true);
const Move KNIGHT_TAKES_D5 = Move::make(F6, D5, BLACK_KNIGHT, BLACK_KNIGHT, true);
const Move KNIGHT_TAKES_C3 = Move::make(D5, C3, BLACK_KNIGHT, BLACK_KNIGHT, true);
// Differs from KNIGHT_TAKES_C3 in the capture flag alone, the last argument, so the recapture test
// can tell a wrong square from a missing capture.
const Move KNIGHT_TO_C3 = Move::make(D5, C3, BLACK_KNIGHT, BLACK_KNIGHT, false);

// The log these tests read is named after this process; it goes when they end.
class RemoveLogFile : public ::testing::Environment {
  public:
    void TearDown() override {
        // Without the marker in the path nothing is removed, which protects the log of a program
        // running under another name.
        const std::string& path = programPath();
        if (path.find("vardel_notation_tests_") == std::string::npos) return;
        std::error_code error;
        // The error_code overload reports a failure instead of throwing, so a log that cannot be
        // removed does not disturb the end of the run.
        std::filesystem::remove(path + ".log", error);
    }
};
// The variable exists for its initialiser, which registers the environment before the tests run.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const removeLogFile = ::testing::AddGlobalTestEnvironment(new RemoveLogFile);

// Puts all three clocks back into their start state, driven by fakeTicks.
class TimeControlTest : public ::testing::Test {
  protected:
    // The engine is shared between tests, so whatever one test leaves in the clocks would leak
    // into the next.
    void SetUp() override {
        fakeNow = 1000;
        // The three clocks have different types, but a braced list in a range-for needs a single
        // one, hence the casts to the base pointer.
        for (TimeControl* clock : {static_cast<TimeControl*>(&testEngine().moveTimeControl),
                                   static_cast<TimeControl*>(&testEngine().infiniteTimeControl),
                                   static_cast<TimeControl*>(&testEngine().timeManager)}) {
            clock->tickSource = fakeTicks;
            clock->remaining = 5000;
            clock->pondering = false;
            // With the guard down, a test that fills the fields by hand can run out of time at
            // once; startMove raises it again.
            clock->firstIterationGuard = false;
            clock->startTick = 0;
        }
        testEngine().moveTimeControl.limit = 0;
        // Gives a reserve of 60,000 / 10 / 2 = 3,000 ms, on which the planned times expected below
        // are built.
        testEngine().timeManager.setLevel(10, 60000);
        testEngine().timeManager.nominal = 0;
        testEngine().timeManager.budget = 0;
        testEngine().timeManager.movesToGoField = 0;
        testEngine().timeManager.guessHit = false;
        // An empty expected reply equals an empty last move, so startMove counts it as guessed and
        // may halve the budget. Tests that want the plain plan set expectedReply to E2E4 first.
        testEngine().timeManager.expectedReply = Move{};
        testEngine().timeManager.previousBest = Move{};
        testEngine().timeManager.referenceScore = 0;
    }
    void TearDown() override {
        // Later tests in this process would otherwise read a clock that stands still.
        testEngine().moveTimeControl.tickSource = tickCount;
        testEngine().infiniteTimeControl.tickSource = tickCount;
        testEngine().timeManager.tickSource = tickCount;
    }

    static void startPosition() {
        initEngineTables();
        testEngine().setStartPosition();
    }
};

TEST_F(TimeControlTest, StartPositionWithOneMinute) {
    startPosition();
    ASSERT_EQ(evaluate(testEngine().position, engineEval(), -MATE_SCORE, MATE_SCORE), 0);
    ASSERT_EQ(testEngine().game.size(), 0);
    testEngine().timeManager.setRemaining(60000);
    // A value other than the 1000 from SetUp shows that startMove reads the tick source itself.
    fakeNow = 4242;

    test::LogCapture log;
    // The empty last move matches the empty expected reply: a guessed move.
    testEngine().timeManager.startMove(testEngine().position, engineEval(), Move{}, 0, 0);
    EXPECT_EQ(testEngine().timeManager.movesToGoField, 70);
    EXPECT_EQ(testEngine().timeManager.nominal, 1139u); // 57,000 / 70 = 814, x 1.4 in the opening
    EXPECT_EQ(testEngine().timeManager.budget, 569u);   // half of it; the cap 5,070 does not bite
    EXPECT_TRUE(testEngine().timeManager.guessHit);
    EXPECT_TRUE(testEngine().timeManager.firstIterationGuard);
    EXPECT_EQ(testEngine().timeManager.startTick, 4242u);
    EXPECT_EQ(testEngine().timeManager.elapsed(), 0u);
    // The first line logs the moves to go as passed in, 0 for none given; the second logs the
    // estimate used instead. The umlaut is the single byte FC, so a log written in UTF-8 would not
    // match.
    EXPECT_EQ(log.text(), "Z\xFC"
                          "ge bis clock-increase: 0\r\n"
                          "Expected moves to go: 70\r\n"
                          "Guessed this move: " +
                              longText(Move{}) +
                              "\r\n"
                              "Angestrebte Bedenkzeit: 569\r\n");
}

TEST_F(TimeControlTest, GuessedMoveRuleNeverTwiceInARow) {
    Position& position = testEngine().position;
    startPosition();
    testEngine().timeManager.setRemaining(60000);
    // Each call is a correct guess, yet a hit halves the time only if the move before was not one:
    // 1,139 / 2 = 569, then the full 1,139, and so on. guessHit carries that memory from call to
    // call.
    const std::uint32_t expected[] = {569, 1139, 569, 1139};
    for (std::uint32_t budget : expected) {
        testEngine().timeManager.startMove(position, engineEval(), Move{}, 0, 0);
        EXPECT_EQ(testEngine().timeManager.budget, budget);
        EXPECT_EQ(testEngine().timeManager.guessHit, budget == 569);
    }
    // A miss clears the hit, so the next guessed move counts again.
    testEngine().timeManager.expectedReply = E2E4;
    testEngine().timeManager.startMove(position, engineEval(), Move{}, 0, 0);
    EXPECT_EQ(testEngine().timeManager.budget, 1139u);
    testEngine().timeManager.startMove(position, engineEval(), E2E4, 0, 0);
    EXPECT_EQ(testEngine().timeManager.budget, 569u);
}

// A guessed reply that takes back on the square where the engine has just captured halves the
// budget twice: 1,139 / 2 = 569, 569 / 2 = 284. The engine's own move comes from the game record,
// so both moves must be recorded before startMove.
TEST_F(TimeControlTest, ExpectedRecaptureGetsAQuarter) {
    struct Case {
        const char* name;
        Move ours;  // the engine's move before the reply, or none
        Move reply; // the newest move of the game, as expected
        std::uint32_t budget;
    };
    // The reply as played carries its captured piece, the expected one does
    // not: the captured piece is no part of the comparison.
    const Case cases[] = {
        {"recapture on the same square", PAWN_TAKES_D5, KNIGHT_TAKES_D5, 284},
        {"captures on different squares", PAWN_TAKES_D5, KNIGHT_TAKES_C3, 569},
        {"reply is no capture", PAWN_TAKES_D5, KNIGHT_TO_C3, 569},
        {"our move is no capture", E2E4, KNIGHT_TAKES_D5, 569},
        {"only one move in the game", Move{}, KNIGHT_TAKES_D5, 569},
    };
    startPosition();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testEngine().game.clear();
        if (!c.ours.isNone()) testEngine().game.record(c.ours, 0);
        Move played = c.reply;
        if (played.captureFlag()) played.setCapturedPiece(WHITE_PAWN);
        testEngine().game.record(played, 0);
        // The row before ended with a hit, which would deny this one its reduction.
        testEngine().timeManager.guessHit = false;
        // The third argument becomes the expected reply that startMove compares with the move
        // played.
        testEngine().timeManager.moveDone(E2E4, 17, c.reply);
        testEngine().timeManager.setRemaining(60000);
        testEngine().timeManager.startMove(testEngine().position, engineEval(), played, 0, 0);
        EXPECT_TRUE(testEngine().timeManager.guessHit);
        // Guess and recapture shorten the budget but not the nominal time, from which restart()
        // later works out a new budget.
        EXPECT_EQ(testEngine().timeManager.nominal, 1139u);
        EXPECT_EQ(testEngine().timeManager.budget, c.budget);
    }
    // Leaves the shared engine without these made-up moves.
    testEngine().game.clear();
}

TEST_F(TimeControlTest, NominalTimeFromClockIncrementAndMovesToGo) {
    // Start position: the estimate is 70 and the opening adds 40 percent.
    // Below one and a half reserves (4,500 ms) the reserve is kept and the
    // divisor is the moves-to-go, not the smaller of it and the estimate.
    struct Case {
        int remaining;
        int movesToGo;
        int increment;
        std::uint32_t nominal;
    };
    // The opening bonus comes last and each step rounds down: 4,499 / 100 = 44, x 1.4 = 61. The
    // increment counts once per move to go, 10 x 500 = 5,000. Crossing the 4,500 border by one
    // millisecond lowers the result from 1,328 to 910, because the reserve is then held back.
    const Case cases[] = {
        {4499, 100, 0, 61},    // 4,499 / 100 = 44 (not / 70)
        {4500, 100, 0, 29},    // (4,500 - 3,000) / 70 = 21
        {4499, 10, 500, 1328}, // (5,000 + 4,499) / 10 = 949
        {4500, 10, 500, 910},  // (5,000 - 3,000 + 4,500) / 10 = 650
        {0, 40, 0, 0},
    };
    startPosition();
    testEngine().timeManager.expectedReply = E2E4; // no guessed move
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.remaining << " ms, " << c.movesToGo << " to go, +" << c.increment);
        testEngine().timeManager.setRemaining(c.remaining);
        testEngine().timeManager.startMove(testEngine().position, engineEval(), Move{}, c.movesToGo,
                                           c.increment);
        EXPECT_EQ(testEngine().timeManager.movesToGoField, c.movesToGo);
        EXPECT_EQ(testEngine().timeManager.nominal, c.nominal);
        // For 4,499 ms and 10 moves the cap is 4,499 / sqrt(20) = 1,005, below the nominal 1,328,
        // so the cap decides. One millisecond more and the nominal 910 fits under it.
        const auto cap = static_cast<std::uint32_t>(c.remaining / std::sqrt(2.0 * c.movesToGo));
        EXPECT_EQ(testEngine().timeManager.budget, std::min(c.nominal, cap));
    }
}

TEST_F(TimeControlTest, OnlyOpeningAndMiddlegameThinkLonger) {
    struct Case {
        GamePhase phase;
        std::uint32_t nominal;
    };
    // (20 x 100 + 1,000) / 20 = 150 with the clock below the reserve rule.
    const Case cases[] = {{OPENING, 210}, {MIDDLEGAME, 210}, {EARLY_ENDGAME, 150}, {ENDGAME, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        // The position is the same in each row and the phase is handed in, so a different nominal
        // time can come from the phase alone: 150 x 1.4 = 210.
        test::loadFen("4k3/8/8/3p4/8/8/4R3/4K3 w - - 0 40", c.phase);
        testEngine().timeManager.expectedReply = E2E4;
        testEngine().timeManager.setRemaining(1000);
        testEngine().timeManager.startMove(testEngine().position, engineEval(), Move{}, 20, 100);
        EXPECT_EQ(testEngine().timeManager.nominal, c.nominal);
    }
}

TEST_F(TimeControlTest, EstimateNeverBelowEightMoves) {
    // Bare kings at move 900 put the estimate on its floor of eight. The endgame adds no bonus, so
    // the nominal time is 5,000 / 8 = 625.
    test::loadFen("4k3/8/8/8/8/8/8/4K3 w - - 0 900", ENDGAME);
    testEngine().timeManager.expectedReply = E2E4;
    testEngine().timeManager.setRemaining(8000);
    test::LogCapture log;
    testEngine().timeManager.startMove(testEngine().position, engineEval(), Move{}, 0, 0);
    EXPECT_EQ(testEngine().timeManager.movesToGoField, 8);
    EXPECT_EQ(testEngine().timeManager.nominal, (8000u - 3000u) / 8u);
    EXPECT_NE(log.text().find("Expected moves to go: 8\r\n"), std::string::npos);
}

TEST_F(TimeControlTest, OutOfRangeClockValuesAreClamped) {
    Position& position = testEngine().position;
    startPosition();
    testEngine().timeManager.expectedReply = E2E4;

    // Converted straight to unsigned milliseconds, -5 would read as more than 49 days.
    testEngine().timeManager.setRemaining(-5);
    EXPECT_EQ(testEngine().timeManager.remaining, 0u);
    testEngine().moveTimeControl.setLevel(1, -5);
    EXPECT_EQ(testEngine().moveTimeControl.limit, 0u);

    struct Level {
        int moves;
        int milliseconds;
        int reserve;
    };
    // The reserve is half the average time per move: 1,000 / 3 / 2 = 166. The rows with 0 moves
    // and with INT_MIN over -1 must be caught before dividing, since both divisions are undefined
    // in C++.
    const Level levels[] = {{10, 60000, 3000}, {3, 1000, 166}, {0, 60000, 0},
                            {-1, 60000, 0},    {40, -1, 0},    {-1, INT_MIN, 0}};
    for (const Level& level : levels) {
        testEngine().timeManager.setLevel(level.moves, level.milliseconds);
        EXPECT_EQ(testEngine().timeManager.reserve, level.reserve)
            << level.moves << " " << level.milliseconds;
    }
    // The last row left the reserve at 0, and the nominal time at the end of this test needs
    // 3,000.
    testEngine().timeManager.setLevel(10, 60000);

    // Negative moves to go read as none given; huge ones are capped.
    testEngine().timeManager.setRemaining(60000);
    testEngine().timeManager.startMove(position, engineEval(), Move{}, -7, 0);
    EXPECT_EQ(testEngine().timeManager.movesToGoField, 70);
    testEngine().timeManager.startMove(position, engineEval(), Move{}, INT_MAX, INT_MAX);
    EXPECT_EQ(testEngine().timeManager.movesToGoField, 1000);
    // An increment of INT_MAX times 1,000 moves exceeds 32 bits, so what is pinned here is the
    // upper bound, 60,000 / sqrt(2,000) = 1,341.
    EXPECT_LE(testEngine().timeManager.budget,
              static_cast<std::uint32_t>(60000 / std::sqrt(2000.0)));
    // A negative increment counts as none.
    testEngine().timeManager.startMove(position, engineEval(), Move{}, 40, -1000);
    // 57,000 / 40 = 1,425, x 1.4 = 1,995. Taken at face value, the increment would have cost 40 x
    // 1,000 ms first.
    EXPECT_EQ(testEngine().timeManager.nominal, (60000u - 3000u) / 40u * 140u / 100u);
}

// A time manager mid-search: the plan made, the clock started at 1000.
class TimeManagerIterationTest : public TimeControlTest {
  protected:
    // Fields are set directly instead of through startMove, so the numbers do not depend on a
    // position. The base SetUp has to run first, because it resets these same fields.
    void SetUp() override {
        TimeControlTest::SetUp();
        testEngine().timeManager.remaining = 10000000;
        testEngine().timeManager.movesToGoField = 50; // cap 1,000,000
        testEngine().timeManager.nominal = 1000;
        testEngine().timeManager.budget = 1001;
        testEngine().timeManager.startTick = 1000;
        testEngine().timeManager.firstIterationGuard = true;
        // Depths 1 to 4 leave the budget alone but record E2E4 and score 0, the baseline that the
        // tests below change.
        for (int depth = 1; depth <= 4; ++depth)
            testEngine().timeManager.iterationDone(depth, E2E4, 0);
        fakeNow = 1000 + 126; // past an eighth of the budget
    }
};

TEST_F(TimeManagerIterationTest, ShallowIterationsOnlyRecord) {
    EXPECT_EQ(testEngine().timeManager.budget, 1001u);
    EXPECT_EQ(testEngine().timeManager.previousBest.word, E2E4.word);
    EXPECT_EQ(testEngine().timeManager.referenceScore, 0);
    // Even a new best move with a jump of 500 points leaves the budget alone at depth 4; depth 5
    // is the first that may change it.
    testEngine().timeManager.iterationDone(4, KNIGHT_TO_C3, 500);
    EXPECT_EQ(testEngine().timeManager.budget, 1001u);
    EXPECT_EQ(testEngine().timeManager.referenceScore, 500);
}

TEST_F(TimeManagerIterationTest, NewBestMoveTriplesUpToSixNominal) {
    test::LogCapture log;
    testEngine().timeManager.iterationDone(5, KNIGHT_TO_C3, 0);
    EXPECT_EQ(testEngine().timeManager.budget, 3003u);
    // The eighth is taken from the current budget: 3,003 / 8 = 375, so 400 ms lets the next change
    // count. Tripling would give 9,009, but six times the nominal time is 6,000.
    fakeNow = 1000 + 400;
    testEngine().timeManager.iterationDone(6, E2E4, 0);
    EXPECT_EQ(testEngine().timeManager.budget, 6000u);
    // The captured piece is not part of the comparison: the same move.
    Move sameMove = E2E4;
    sameMove.setCapturedPiece(BLACK_QUEEN);
    fakeNow = 1000 + 5000;
    testEngine().timeManager.iterationDone(7, sameMove, 0);
    EXPECT_EQ(testEngine().timeManager.budget, 6000u);
    EXPECT_EQ(log.text(), "Angestrebte Bedenkzeit neu (PV-Change): 3003\r\n"
                          "Angestrebte Bedenkzeit neu (PV-Change): 6000\r\n");
}

TEST_F(TimeManagerIterationTest, NothingChangesBeforeAnEighthOfTheBudget) {
    fakeNow = 1000 + 125; // 1001 / 8 = 125, not yet exceeded
    testEngine().timeManager.iterationDone(5, KNIGHT_TO_C3, 300);
    EXPECT_EQ(testEngine().timeManager.budget, 1001u);
    // The move is recorded although it came too early, so it will not count as new later. The
    // reference score stays, so the score change still can.
    EXPECT_EQ(testEngine().timeManager.previousBest.word, KNIGHT_TO_C3.word);
    EXPECT_EQ(testEngine().timeManager.referenceScore, 0);
}

TEST_F(TimeManagerIterationTest, ScoreChangeLengthensAndMovesTheReference) {
    test::LogCapture log;
    struct Step {
        int score;
        std::uint32_t budget;
        int reference;
    };
    // The values fit a factor of 1 + change / 200, whichever way the score moves: 40 points give
    // 1.2, and the 60 from 40 down to -20 give 1.3. The last row, 2,020 points away, stops at six
    // times the nominal time.
    const Step steps[] = {
        {40, 1201, 40},   // 1,001 x 1.2
        {70, 1201, 40},   // 30 is not more than 30
        {-20, 1561, -20}, // 1,201 x 1.3
        {-20, 1561, -20}, // steady: nothing changes
        {2000, 6000, 2000},
    };
    int depth = 5;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.score);
        // Past an eighth of each budget in the table, so the size of the score change decides.
        fakeNow = 1000 + 2000;
        testEngine().timeManager.iterationDone(depth++, E2E4, step.score);
        EXPECT_EQ(testEngine().timeManager.budget, step.budget);
        EXPECT_EQ(testEngine().timeManager.referenceScore, step.reference);
    }
    EXPECT_EQ(log.text(), "Angestrebte Bedenkzeit neu (Score-Change): 1201\r\n"
                          "Angestrebte Bedenkzeit neu (Score-Change): 1561\r\n"
                          "Angestrebte Bedenkzeit neu (Score-Change): 6000\r\n");
}

TEST_F(TimeManagerIterationTest, NewBestMoveWinsOverScoreChange) {
    // A single rule fires per iteration. The reference stays at 0, so the 100 points are still
    // there for the next iteration, once the move is steady.
    testEngine().timeManager.iterationDone(5, KNIGHT_TO_C3, 100);
    EXPECT_EQ(testEngine().timeManager.budget, 3003u);
    EXPECT_EQ(testEngine().timeManager.referenceScore, 0); // left for the score rule
    fakeNow = 1000 + 1000;
    testEngine().timeManager.iterationDone(6, KNIGHT_TO_C3, 100);
    EXPECT_EQ(testEngine().timeManager.budget, 4504u); // 3,003 x 1.5
    EXPECT_EQ(testEngine().timeManager.referenceScore, 100);
}

TEST_F(TimeManagerIterationTest, CapAppliesAfterEveryDeepIteration) {
    testEngine().timeManager.remaining = 20000; // 20,000 / sqrt(100) = 2,000
    testEngine().timeManager.iterationDone(5, KNIGHT_TO_C3, 0);
    EXPECT_EQ(testEngine().timeManager.budget, 2000u);
    testEngine().timeManager.remaining = 5000; // no rule fires, the cap still does
    // One millisecond is short of an eighth of 2,000, which keeps the other rules out; the cap is
    // 5,000 / sqrt(100) = 500.
    fakeNow = 1000 + 1;
    testEngine().timeManager.iterationDone(6, KNIGHT_TO_C3, 0);
    EXPECT_EQ(testEngine().timeManager.budget, 500u);
}

TEST_F(TimeControlTest, FirstTwoIterationsAlwaysFinish) {
    startPosition();
    testEngine().timeManager.setRemaining(100);
    testEngine().timeManager.startMove(testEngine().position, engineEval(), Move{}, 0, 0);
    // Far beyond any budget that 100 ms allow, so the guard alone holds the search. It falls when
    // iteration 2 is reported.
    fakeNow += 100000;
    EXPECT_FALSE(testEngine().timeManager.timeUp());
    testEngine().timeManager.iterationDone(1, E2E4, 0);
    EXPECT_FALSE(testEngine().timeManager.timeUp());
    testEngine().timeManager.iterationDone(2, E2E4, 0);
    EXPECT_TRUE(testEngine().timeManager.timeUp());
}

TEST_F(TimeControlTest, PonderingHoldsTheTimeManagerUntilPonderhit) {
    // The guard is down after SetUp, so pondering is the one thing that keeps timeUp false with
    // 5,000 ms gone against 300.
    testEngine().timeManager.nominal = 1000;
    testEngine().timeManager.budget = 300;
    testEngine().timeManager.startTick = fakeNow;
    testEngine().timeManager.setPondering(true);
    fakeNow += 5000;
    EXPECT_FALSE(testEngine().timeManager.timeUp());

    // Ponderhit: half the nominal time from now.
    testEngine().timeManager.restart();
    EXPECT_FALSE(testEngine().timeManager.isPondering());
    EXPECT_EQ(testEngine().timeManager.budget, 500u);
    EXPECT_EQ(testEngine().timeManager.elapsed(), 0u);
    fakeNow += 500;
    // Time is up strictly after the budget: 500 ms still belong to the move, 501 do not.
    EXPECT_FALSE(testEngine().timeManager.timeUp());
    fakeNow += 1;
    EXPECT_TRUE(testEngine().timeManager.timeUp());
}

TEST_F(TimeControlTest, MoveTimeRunsOutWhilePonderingInfiniteNever) {
    testEngine().moveTimeControl.setLevel(1, 500);
    // Pondering is on for the clock that must expire and off for the one that must not, so neither
    // result can come from that flag.
    testEngine().moveTimeControl.setPondering(true);
    testEngine().moveTimeControl.startMove(testEngine().position, engineEval(), E2E4, 40, 1000);
    testEngine().infiniteTimeControl.setPondering(false);
    testEngine().infiniteTimeControl.startMove(testEngine().position, engineEval(), E2E4, 40, 1000);
    fakeNow += 500;
    EXPECT_FALSE(testEngine().moveTimeControl.timeUp());
    fakeNow += 1;
    EXPECT_TRUE(testEngine().moveTimeControl.timeUp());
    // Takes the elapsed time past 2^31 ms, where a signed 32-bit difference would turn negative.
    fakeNow += 0x7FFFFFFF;
    EXPECT_FALSE(testEngine().infiniteTimeControl.timeUp());
    EXPECT_EQ(testEngine().infiniteTimeControl.elapsed(), 501u + 0x7FFFFFFFu);

    // Restart only ends pondering; the clock keeps its start.
    testEngine().moveTimeControl.restart();
    EXPECT_FALSE(testEngine().moveTimeControl.isPondering());
    EXPECT_TRUE(testEngine().moveTimeControl.timeUp());
}

TEST_F(TimeControlTest, ElapsedSurvivesTheWrap) {
    startPosition();
    testEngine().timeManager.setRemaining(60000);
    // The counter wraps to 0 after 256 more ticks. Unsigned subtraction still gives the true span:
    // 0x100 - 0xFFFFFF00 = 0x200.
    fakeNow = 0xFFFFFF00u;
    testEngine().moveTimeControl.setLevel(1, 600);
    testEngine().moveTimeControl.startMove(testEngine().position, engineEval(), Move{}, 0, 0);
    testEngine().timeManager.startMove(testEngine().position, engineEval(), Move{}, 0,
                                       0); // budget 569
    // Takes the guard down; otherwise timeUp would stay false at 570 ms.
    testEngine().timeManager.iterationDone(2, E2E4, 0);

    fakeNow = 0x100; // 0x200 = 512 ms after the start
    EXPECT_EQ(testEngine().moveTimeControl.elapsed(), 512u);
    EXPECT_EQ(testEngine().timeManager.elapsed(), 512u);
    EXPECT_FALSE(testEngine().moveTimeControl.timeUp());
    EXPECT_FALSE(testEngine().timeManager.timeUp());

    // Between the two limits, 569 and 600, so the clocks must disagree.
    fakeNow = 0x100 + 58; // 570 ms
    EXPECT_FALSE(testEngine().moveTimeControl.timeUp());
    EXPECT_TRUE(testEngine().timeManager.timeUp());
    fakeNow = 0x100 + 89; // 601 ms
    EXPECT_TRUE(testEngine().moveTimeControl.timeUp());
}

} // namespace
} // namespace vardel
