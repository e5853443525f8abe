// The board diagram and the log dumps, byte for byte.
#include "board/board_text.h"
#include "board/position.h"
#include "engine/engine.h"
#include "platform/log_file.h"
#include "support/test_setup.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace vardel {
namespace {

using test::loadFen;
using test::testEngine;

// The log file stays open for the whole process once written, so this test
// program keeps whatever path was set first and reads what each test appends.
class LogTail {
  public:
    // The initialiser order matters: path_ is declared before start_, so size() already has a path
    // to measure. Logging is switched on only in the body, after the starting length has been
    // taken.
    LogTail() : path_(logPath()), start_(size()) { loggingEnabled = true; }
    // Logging is off again when the scope ends, so a test without a LogTail of its own starts with
    // it off.
    ~LogTail() { loggingEnabled = false; }
    LogTail(const LogTail&) = delete;
    LogTail& operator=(const LogTail&) = delete;

    // Opens the file afresh on each call and returns the bytes from start_ to the current end.
    // Binary mode keeps each "\r\n" intact for the comparison. If the file does not exist, the
    // result is an empty string.
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    // Removes the log at exit when this program chose its name.
    struct OwnLog {
        // Stays empty when the program path was already set, and the destructor then leaves that
        // log alone.
        std::string path;
        ~OwnLog() {
            // The error_code overload reports a failed removal, such as a missing file, without
            // throwing out of the destructor.
            std::error_code error;
            if (!path.empty()) std::filesystem::remove(path, error);
        }
    };

    // The first call may choose the program path; later calls find it set and return the same
    // name. The process id keeps test programs running at the same time from sharing a log.
    static std::string logPath() {
        static OwnLog own;
        if (programPath().empty()) {
            setProgramPath((std::filesystem::temp_directory_path() /
                            ("vardel_board_tests_" + std::to_string(::getpid())))
                               .string());
            own.path = programPath() + ".log";
        }
        return programPath() + ".log";
    }
    // A log that has not been written yet counts as length 0, so text() then reads from the
    // beginning.
    std::uintmax_t size() const {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(path_, error);
        return error ? 0 : bytes;
    }

    std::string path_;
    std::uintmax_t start_;
};

const char* const START_DIAGRAM = "r n b q k b n r \r\n"
                                  "p p p p p p p p \r\n"
                                  ". . . . . . . . \r\n"
                                  ". . . . . . . . \r\n"
                                  ". . . . . . . . \r\n"
                                  ". . . . . . . . \r\n"
                                  "P P P P P P P P \r\n"
                                  "R N B Q K B N R \r\n";

TEST(BoardText, DiagramHasRankEightFirstAndTheAFileLeft) {
    Position& position = testEngine().position;
    loadFen(START_FEN);
    EXPECT_EQ(boardText(position), START_DIAGRAM);

    // Each corner and each letter in its place.
    loadFen("k6K/8/8/8/8/8/8/q6Q b - - 0 1");
    EXPECT_EQ(boardText(position), "k . . . . . . K \r\n"
                                   ". . . . . . . . \r\n"
                                   ". . . . . . . . \r\n"
                                   ". . . . . . . . \r\n"
                                   ". . . . . . . . \r\n"
                                   ". . . . . . . . \r\n"
                                   ". . . . . . . . \r\n"
                                   "q . . . . . . Q \r\n");
    loadFen("8/8/8/2k5/8/8/8/7K w - - 0 1");
    // A row is eight squares of two characters plus "\r\n", 18 in all. Rank 5 is the fourth row
    // from the top, so it starts at 3 * 18 = 54.
    EXPECT_EQ(boardText(position).substr(3 * 18, 18), ". . k . . . . . \r\n");
}

TEST(BoardText, LogBoardAddsTheSideToMoveAndCheck) {
    struct Case {
        const char* fen;
        std::string tail;
    };
    const Case cases[] = {
        {START_FEN, "Next to move: White\r\n\r\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "Next to move: Black\r\n\r\n"},
        {"4k3/8/8/8/8/8/4R3/4K3 b - - 0 1", "Next to move: Black(check)\r\n\r\n"},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "Next to move: White(check)\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        loadFen(c.fen);
        // A new LogTail for each case starts where the previous case's output ended, so text()
        // holds this board alone.
        LogTail log;
        logBoard(testEngine().position);
        EXPECT_EQ(log.text(), boardText(testEngine().position) + c.tail);
    }
}

TEST(BoardText, LogBitboardPrintsAGridWithAnEmptyLineAfter) {
    LogTail log;
    // Bit 0 is h1 and bit 7 is a1, while the grid starts with bit 63, a8. Bit 7 therefore shows as
    // the first digit of the last row.
    logBitboard(Bitboard{1} << 7);   // a1 alone
    logBitboard(0x8000000000000001); // a8 and h1
    const std::string zeros = "00000000\r\n";
    EXPECT_EQ(log.text(), zeros + zeros + zeros + zeros + zeros + zeros + zeros +
                              "10000000\r\n\r\n" + "10000000\r\n" + zeros + zeros + zeros + zeros +
                              zeros + zeros + "00000001\r\n\r\n");
}

TEST(BoardText, LogPieceListsWritesBothSlotsOfEveryCode) {
    loadFen(START_FEN);
    LogTail log;
    logPieceLists(testEngine().position);
    // The even codes are White's and the odd ones Black's, with pawns left out. Squares count from
    // h1 = 0, so "2 : 1, 6" is the knights on g1 and b1. A lone queen or king leaves -1 in its
    // second slot.
    EXPECT_EQ(log.text(), "Felder:\r\n"
                          "2 : 1, 6\r\n"
                          "3 : 57, 62\r\n"
                          "4 : 2, 5\r\n"
                          "5 : 58, 61\r\n"
                          "6 : 4, -1\r\n"
                          "7 : 60, -1\r\n"
                          "8 : 3, -1\r\n"
                          "9 : 59, -1\r\n"
                          "10 : 0, 7\r\n"
                          "11 : 56, 63\r\n");
}

TEST(BoardText, NothingIsWrittenWhileLoggingIsOff) {
    loadFen(START_FEN);
    {
        LogTail log;
        // This must follow the LogTail, whose constructor switches logging on.
        loggingEnabled = false;
        logBoard(testEngine().position);
        logBitboard(~Bitboard{0});
        logPieceLists(testEngine().position);
        EXPECT_EQ(log.text(), "");
    }
}

} // namespace
} // namespace vardel
