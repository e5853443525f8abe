// Position set-up: move-number adjustment and phase, which tables survive,
// lastScore, the guard against boards the engine cannot work with, and a
// seeded random-FEN run through the whole set-up.
#include "board/game.h"
#include "board/move.h"
#include "board/position.h"
#include "engine/engine.h"
#include "eval/evaluation.h"
#include "eval/evaluation_report.h"
#include "eval/pawn_structure.h"
#include "notation/move_text.h"
#include "search/brain.h"
#include "search/transposition_table.h"
#include "support/log_capture.h"
#include "support/test_setup.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

// The tests share one engine, so each starts by building the tables if needed and putting that
// engine back to the start position. Scores, table entries and moves left by an earlier test would
// otherwise leak into the next.
class SetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::initTablesOnce();
        testEngine().setStartPosition();
    }
};

// Plays a coordinate move on the game as a GUI's move is played.
void playOnGame(const char* text) {
    // Making the move changes only the board. The undo record that makeMove fills must then be
    // stored in the game, or takeBack would have nothing to restore from. The assertions end this
    // helper only, so a failed move does not stop the calling test by itself.
    Position& position = testEngine().position;
    Move move;
    ASSERT_TRUE(parseCoordinateMove(position, text, move)) << text;
    ASSERT_TRUE(position.isLegalMove(move)) << text;
    UndoRecord undo;
    ASSERT_TRUE(position.makeMove(move, undo)) << text;
    testEngine().game.storeUndo(undo);
}

TEST_F(SetupTest, MoveNumberAdjustmentAndPhase) {
    Position& position = testEngine().position;
    struct Case {
        const char* fen;
        int moveNumber;
        GamePhase phase;
    };
    // The phase follows from both the move number and the material. The same 30-piece board gives
    // 14 and MIDDLEGAME when the text says move 1, but stays at 5 and OPENING when it says move 5.
    // A full board keeps move 1, while at move 13 it already counts as MIDDLEGAME.
    const Case cases[] = {
        // 30 pieces at move 1: a game under way.
        {"rnbqkb1r/pppppppp/8/8/8/8/PPPPPPPP/R1BQKBNR w KQkq - 0 1", 14, MIDDLEGAME},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, OPENING},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 13", 13, MIDDLEGAME},
        {"rnbqkb1r/pppppppp/8/8/8/8/PPPPPPPP/R1BQKBNR w KQkq - 0 5", 5, OPENING},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 14, EARLY_ENDGAME},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 14, ENDGAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(testEngine().setPosition(c.fen, true));
        EXPECT_EQ(position.moveNumber, c.moveNumber);
        EXPECT_EQ(position.gamePhase, c.phase);
        // Compares addresses, not weights: the position must point at the shared set of its phase,
        // so a copy with equal figures would fail.
        EXPECT_EQ(position.evalParams, &evalParamSets[c.phase]);
        EXPECT_TRUE(position.isConsistent());
        EXPECT_EQ(testEngine().game.size(), 0);
        // The reference count for trades starts from the pieces on the new board, so material
        // missing from the text does not count as traded.
        EXPECT_EQ(engineEval().tradeReferenceCount, position.pieceTotal());
    }
}

TEST_F(SetupTest, KeepTablesDecidesWhatSurvives) {
    // Two MIDDLEGAME positions with different pawns, so no phase change
    // empties the pawn table on the way.
    const char* first = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4";
    const char* second = "r1bqkb1r/pppp1ppp/2n2n2/8/3pP3/2N2N2/PPP2PPP/R1BQKB1R w KQkq - 0 5";
    // Only the side effect of the pawnStructure call that follows matters: it leaves an entry for
    // these pawns in the pawn table, which the test looks up again later.
    ASSERT_TRUE(testEngine().setPosition(first, true));
    (void)pawnStructure(testEngine().position, engineEval().pawnTable);
    // Saved now because the next set-up replaces the position, and with it the key needed to find
    // this entry.
    const HashKey firstPawns = testEngine().position.pawnHashKey;
    // A bound written by hand marks the slot as used without running a search. Any value but
    // BOUND_EMPTY would do, since clearing is recognised by the return to BOUND_EMPTY.
    testEngine().transpositionTable.entries[123].bound = BOUND_EXACT;
    // The search thread's own table, as a search with helpers leaves it.
    TranspositionTable& own = testEngine().brain.worker().ownTable;
    // The table must have its entries before slot 45 can be written.
    own.resize(OWN_TABLE_ENTRIES);
    own.entries[45].bound = BOUND_LOWER;
    // Opposite figures for the two colours, in the form the engine keeps them, and unlikely to
    // equal a real static value by chance.
    engineEval().lastScore[WHITE] = 77;
    engineEval().lastScore[BLACK] = -77;

    // The masked low half of the key picks the slot, and other pawn placements can land on the
    // same one. Both halves are therefore compared before the entry counts as the first
    // position's.
    auto firstPawnsStored = [&] {
        const PawnEntry& e =
            engineEval().pawnTable.entries[keyLow(firstPawns) & PAWN_TABLE_INDEX_MASK];
        return e.keyLow == keyLow(firstPawns) && e.keyHigh == keyHigh(firstPawns);
    };

    ASSERT_TRUE(testEngine().setPosition(second, true));
    EXPECT_EQ(testEngine().transpositionTable.entries[123].bound, BOUND_EXACT);
    EXPECT_EQ(own.entries[45].bound, BOUND_LOWER);
    EXPECT_TRUE(firstPawnsStored());
    EXPECT_EQ(engineEval().lastScore[WHITE], 77);
    EXPECT_EQ(engineEval().lastScore[BLACK], -77);

    // The same position again, this time without keeping tables, so any difference from the checks
    // above comes from the flag and not from the board.
    ASSERT_TRUE(testEngine().setPosition(second, false));
    // Every slot is checked, not just the marked one, so clearing only part of the table would
    // fail. The assertion stops at the first leftover and prints its index.
    for (int i = 0; i < testEngine().transpositionTable.count; ++i)
        ASSERT_EQ(testEngine().transpositionTable.entries[i].bound, BOUND_EMPTY) << i;
    EXPECT_EQ(own.entries[45].bound, BOUND_EMPTY);
    EXPECT_FALSE(firstPawnsStored());
    // lastScore holds the new position's static value, for both colours.
    testEngine().position.cachedEvalValid = 0;
    // The window spans the whole score range, so the result is a value and not a bound. White is
    // to move in this position, which is why the value is compared with White's entry unchanged
    // and with Black's negated.
    const int value = evaluateFull(testEngine().position, engineEval(), -MATE_SCORE, MATE_SCORE);
    EXPECT_EQ(engineEval().lastScore[WHITE], value);
    EXPECT_EQ(engineEval().lastScore[BLACK], -value);
    // With a value of 0, the two checks above would also pass if lastScore had merely been zeroed.
    EXPECT_NE(value, 0);
}

TEST_F(SetupTest, StartPositionResetsGameScoresAndTables) {
    Position& position = testEngine().position;
    // A bare pawn ending differs from the start position in phase, piece count and move number.
    // With a move played, two scores set and a table slot marked, each check after
    // setStartPosition has something to undo.
    ASSERT_TRUE(testEngine().setPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false));
    playOnGame("e2e4");
    engineEval().lastScore[WHITE] = 300;
    engineEval().lastScore[BLACK] = -300;
    testEngine().transpositionTable.entries[7].bound = BOUND_LOWER;

    testEngine().setStartPosition();
    EXPECT_EQ(engineEval().lastScore[WHITE], 0);
    EXPECT_EQ(engineEval().lastScore[BLACK], 0);
    EXPECT_EQ(testEngine().game.size(), 0);
    EXPECT_EQ(position.gamePhase, OPENING);
    EXPECT_EQ(position.moveNumber, 1);
    EXPECT_EQ(testEngine().transpositionTable.entries[7].bound, BOUND_EMPTY);
    EXPECT_EQ(position.pieceTotal(), 32);
    EXPECT_TRUE(position.isConsistent());
}

// The fields a refusal must leave as they were.
void expectSamePosition(const Position& a, const Position& b) {
    // The arrays are compared byte by byte, so the order inside the piece lists counts as well as
    // their contents. The checks do not stop at the first difference, so one run shows every field
    // that a refusal changed.
    EXPECT_EQ(std::memcmp(a.pieces, b.pieces, sizeof a.pieces), 0);
    EXPECT_EQ(std::memcmp(a.PieceList, b.PieceList, sizeof a.PieceList), 0);
    EXPECT_EQ(std::memcmp(a.pieceCount, b.pieceCount, sizeof a.pieceCount), 0);
    EXPECT_EQ(a.occupied, b.occupied);
    EXPECT_EQ(a.occupiedRot90, b.occupiedRot90);
    EXPECT_EQ(a.hashKey, b.hashKey);
    EXPECT_EQ(a.pawnHashKey, b.pawnHashKey);
    EXPECT_EQ(a.sideToMove, b.sideToMove);
    EXPECT_EQ(a.epSquare, b.epSquare);
    EXPECT_EQ(a.castleKingside[WHITE], b.castleKingside[WHITE]);
    EXPECT_EQ(a.castleQueenside[BLACK], b.castleQueenside[BLACK]);
    EXPECT_EQ(a.halfmoveClock, b.halfmoveClock);
    EXPECT_EQ(a.moveNumber, b.moveNumber);
    EXPECT_EQ(a.gamePhase, b.gamePhase);
    EXPECT_EQ(a.evalParams, b.evalParams);
    EXPECT_EQ(a.pieceSquareSum, b.pieceSquareSum);
    EXPECT_EQ(a.material[WHITE], b.material[WHITE]);
    EXPECT_EQ(a.material[BLACK], b.material[BLACK]);
    // The cached evaluation belongs to the old board and must outlive the refusal together with
    // it.
    EXPECT_EQ(a.cachedEvalValid, b.cachedEvalValid);
    EXPECT_EQ(a.cachedEval, b.cachedEval);
    EXPECT_EQ(a.checkState, b.checkState);
}

TEST_F(SetupTest, RefusedBoardsLeaveEverythingAsItWas) {
    struct Case {
        const char* fen;
        const char* reason;
    };
    // Each row breaks one rule, and its reason must match word for word. In the check rows the
    // king in danger belongs to the side that has just moved: the rook on e1 attacks e8 with White
    // to move, and the pawn on d2 attacks e1 with Black to move. A null reason marks a text that
    // must be accepted.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", "White must have exactly one king"},
        {"k3k3/8/8/8/8/8/8/4K3 w - - 0 1", "Black must have exactly one king"},
        {"4k3/8/8/8/8/8/8/KK6 b - - 0 1", "White must have exactly one king"},
        {"", "White must have exactly one king"},
        {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", "more than two white knights"},
        {"bbb1k3/8/8/8/8/8/8/4K3 w - - 0 1", "more than two black bishops"},
        {"4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", "more than two white queens"},
        {"rrr1k3/8/8/8/8/8/8/4K3 w - - 0 1", "more than two black rooks"},
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "more than eight white pawns"},
        {"4k3/pppppppp/7p/8/8/8/8/4K3 b - - 0 1", "more than eight black pawns"},
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/p3K3 b - - 0 1", "pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/4RK2 w - - 0 1", "the side not to move is in check"},
        {"4k3/8/8/8/8/8/3p4/4K3 b - - 0 1", "the side not to move is in check"},
        {"4k3/8/8/8/8/8/8/3K4 w - - 0 1 trailing", nullptr}, // lenient: accepted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        // Each case rebuilds the same base, so an accepted or refused board from the row before
        // has no influence. The bishop move gives the game one entry that a refusal could lose.
        ASSERT_TRUE(testEngine().setPosition(
            "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", true));
        playOnGame("f1b5");
        engineEval().lastScore[WHITE] = 41;
        engineEval().lastScore[BLACK] = -41;
        (void)evaluate(testEngine().position, engineEval(), -MATE_SCORE, MATE_SCORE);
        testEngine().transpositionTable.entries[99].bound = BOUND_UPPER;
        // A full copy taken after the move, the score changes and the evaluation, so it also holds
        // the cached value. Taken earlier, it would differ from the board even without a set-up.
        const Position before = testEngine().position;
        const int gameCount = testEngine().game.count;
        const GameEntry newest = testEngine().game.entries[0];
        const int reference = engineEval().tradeReferenceCount;

        // Capture has to begin before the set-up, since the refusal is logged during that call.
        // Being local to the loop body, it is new for each case.
        test::LogCapture log;
        // Asking not to keep the tables is the stricter choice: an accepted board would clear
        // them, so the mark surviving in slot 99 shows that the refusal came before any clearing.
        const bool accepted = testEngine().setPosition(c.fen, false);
        // An accepted board has replaced the old one, so the comparisons with the saved state
        // below do not apply and are skipped.
        if (c.reason == nullptr) {
            EXPECT_TRUE(accepted);
            EXPECT_STREQ(testEngine().setupRefusalReason(), "");
            continue;
        }
        EXPECT_FALSE(accepted);
        EXPECT_STREQ(testEngine().setupRefusalReason(), c.reason);
        EXPECT_NE(log.text().find(std::string("Illegal position: ") + c.reason + "\r\n"),
                  std::string::npos);
        expectSamePosition(testEngine().position, before);
        EXPECT_EQ(testEngine().game.count, gameCount);
        EXPECT_EQ(testEngine().game.entries[0].key, newest.key);
        EXPECT_EQ(testEngine().game.entries[0].move.word, newest.move.word);
        EXPECT_EQ(engineEval().lastScore[WHITE], 41);
        EXPECT_EQ(testEngine().transpositionTable.entries[99].bound, BOUND_UPPER);
        EXPECT_EQ(engineEval().tradeReferenceCount, reference);
        EXPECT_TRUE(testEngine().position.isConsistent());
        // The game goes on: the move can still be taken back.
        testEngine().game.takeBack(testEngine().position);
        // Reaching size 0 needs the undo record stored by playOnGame, so this fails if the refusal
        // damaged the history even though the board looked right.
        EXPECT_EQ(testEngine().game.size(), 0);
        EXPECT_TRUE(testEngine().position.isConsistent());
    }
}

// Random boards and random text: every accepted board must survive the
// evaluation, the report and make/unmake of all its legal moves; every
// refused one must leave the previous board in place.
std::string randomFen(std::mt19937& rng) {
    static const char PIECES[] = "PpNnBbRrQqKk";
    std::uniform_int_distribution<int> percent(0, 99);
    std::string fen;
    // One density per board, from 5 to 29 percent, applied to each square. At 17 percent, about 11
    // of the 64 squares are filled, so the run mixes sparse and crowded boards.
    const int density = 5 + percent(rng) / 4;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            if (percent(rng) < density) {
                // A run of empty squares is written as one digit just before the next piece, or at
                // the end of the rank, and then counted afresh. A rank with only a pawn on its
                // third square becomes 2p5.
                if (empty) fen += static_cast<char>('0' + empty);
                empty = 0;
                fen += PIECES[percent(rng) % 12];
            } else {
                ++empty;
            }
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    fen += percent(rng) < 50 ? " w " : " b ";
    // The rights are drawn without looking at the board, so they often name a king or rook that is
    // not there. One choice also ends in an unknown letter.
    static const char* CASTLES[] = {"KQkq", "K", "q", "Kk", "KQkqx"};
    fen += percent(rng) < 66 ? "-" : CASTLES[percent(rng) % 5];
    // Mixes squares on the ranks a double step can pass with c4, which no double step passes over,
    // and z9, which is off the board.
    static const char* EN_PASSANT[] = {"e3", "d6", "a6", "h3", "c4", "z9"};
    fen += ' ';
    fen += percent(rng) < 66 ? "-" : EN_PASSANT[percent(rng) % 6];
    fen += ' ';
    fen += std::to_string(percent(rng));
    fen += ' ';
    // Move 1 comes up for about a third of the texts, which on these thin boards exercises the
    // move-number adjustment. The other draws run from 0 to 99, so move 0 also occurs.
    fen += std::to_string(percent(rng) % 3 == 0 ? 1 : percent(rng));
    // Some texts are mangled on top.
    if (percent(rng) < 15 && !fen.empty()) {
        // The 20 choices are the 19 characters written here plus the terminating zero, so zero
        // bytes can end up inside the text. Edits overwrite characters in place and leave the
        // length unchanged.
        static const char NOISE[] = "/ 12345678xKkQq-\0\xFFw";
        const int edits = 1 + percent(rng) % 4;
        for (int i = 0; i < edits; ++i)
            fen[static_cast<std::size_t>(percent(rng)) % fen.size()] = NOISE[percent(rng) % 20];
    }
    return fen;
}

// Puts one king of each colour on empty squares of an otherwise random board,
// so that a good share of the random boards gets past the guard.
std::string withKings(std::mt19937& rng) {
    std::uniform_int_distribution<int> square(0, 63);
    for (;;) {
        std::string fen = randomFen(rng);
        char board[64];
        std::memset(board, '.', sizeof board);
        std::size_t i = 0;
        int s = 0;
        // Here s counts squares in the order of the text, from a8 at 0 to h1 at 63, unlike the
        // engine's Square. Kings already present are skipped as empty squares, so the two placed
        // below are the only ones. A digit can carry s past 64, which ends the loop before
        // anything is written there.
        while (i < fen.size() && fen[i] != ' ' && s < 64) {
            const char c = fen[i++];
            if (c == '/') continue;
            if (c >= '1' && c <= '8')
                s += c - '0';
            else if (c != 'K' && c != 'k')
                board[s++] = c;
            else
                ++s;
        }
        if (s != 64) return fen; // mangled text: hand it over as it is
        const int whiteKing = square(rng);
        const int blackKing = square(rng);
        // Both kings on one square would leave only one, so a whole new text is drawn.
        if (whiteKing == blackKing) continue;
        // A piece already standing on the drawn square is replaced, so the kings never fail for
        // lack of room.
        board[whiteKing] = 'K';
        board[blackKing] = 'k';
        std::string placement;
        for (int rank = 0; rank < 8; ++rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = board[8 * rank + file];
                if (c == '.') {
                    ++empty;
                    continue;
                }
                if (empty) placement += static_cast<char>('0' + empty);
                empty = 0;
                placement += c;
            }
            if (empty) placement += static_cast<char>('0' + empty);
            if (rank < 7) placement += '/';
        }
        // When the count reached 64, i stood just behind the placement, so the rest still begins
        // with its space and carries side, rights and counters over unchanged.
        return placement + fen.substr(i);
    }
}

TEST_F(SetupTest, EnPassantSquareIsKeptOnlyBehindTheDoubleStep) {
    struct Case {
        const char* fen;
        Square epSquare;
    };
    // Squares count from h1 at 0 towards the a-file, so e3 is 8 * 2 + 3 = 19 and d6 is 8 * 5 + 4 =
    // 44. The first row has no black pawn at all, which shows that the square depends on the
    // double step and not on a possible capture.
    const Case cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", 19},          // kept, even with no capturer
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", 44},         // kept
        {"4k3/8/8/8/4P3/4N3/8/4K3 b - e3 0 1", NO_SQUARE}, // square occupied
        {"4k3/8/8/8/8/8/8/4K3 b - e3 0 1", NO_SQUARE},     // no pawn stepped over it
        {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", NO_SQUARE},   // wrong side to move
        {"4k3/8/8/4p3/8/8/8/4K3 b - e4 0 1", NO_SQUARE},   // wrong rank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(testEngine().setPosition(c.fen, true));
        EXPECT_EQ(testEngine().position.epSquare, c.epSquare);
        EXPECT_TRUE(testEngine().position.isConsistent()); // keys follow the square kept
    }
}

TEST_F(SetupTest, RandomFenNeverBreaksTheEngine) {
    Position& position = testEngine().position;
    // A fixed seed makes a failure repeatable with the same standard library. Another library may
    // map the same generator to different draws, so the totals at the end are lower limits, not
    // exact counts.
    std::mt19937 rng(20240611);
    int accepted = 0;
    int played = 0;
    // The board is not reset between rounds: a refused text is checked against whatever the last
    // accepted one left. One round in four uses a raw random text and the others get kings. Odd
    // rounds also clear the tables.
    for (int round = 0; round < 5000; ++round) {
        const std::string fen = round % 4 == 0 ? randomFen(rng) : withKings(rng);
        SCOPED_TRACE(fen);
        const HashKey keyBefore = position.hashKey;
        const int countBefore = testEngine().game.count;
        if (!testEngine().setPosition(fen, round % 2 == 0)) {
            ASSERT_EQ(position.hashKey, keyBefore);
            ASSERT_EQ(testEngine().game.count, countBefore);
            ASSERT_TRUE(position.isConsistent());
            continue;
        }
        ++accepted;
        ASSERT_TRUE(position.isConsistent());
        (void)evaluate(position, engineEval(), -MATE_SCORE, MATE_SCORE);
        (void)evaluationReport(position, engineEval());
        ++played;
        const HashKey key = position.hashKey;
        MoveList list;
        list.generateLegal(position);
        for (int i = 0; i < list.count; ++i) {
            // Works on a copy, so nothing done to the move can alter the list being walked.
            Move move = list.entries[i].move;
            UndoRecord undo;
            ASSERT_TRUE(position.makeMove(move, undo));
            (void)evaluate(position, engineEval(), -MATE_SCORE, MATE_SCORE);
            position.unmakeMove(move, undo);
            // The key is a cheap check after each move and names the text at fault through the
            // trace. The full consistency check waits until all moves have been undone.
            ASSERT_EQ(position.hashKey, key);
        }
        ASSERT_TRUE(position.isConsistent());
    }
    // The run must exercise the accepting path too.
    EXPECT_GT(accepted, 300);
    // Counts boards that came through evaluation and report, one for each board and not one for
    // each move.
    EXPECT_GT(played, 200);
}

} // namespace
} // namespace vardel
