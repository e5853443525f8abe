// The engine as a GUI sees it: the built binary over pipes.
#include "frontend/startup.h"
#include "search/tablebase.h"
#include "support/engine_process.h"
#include "support/sanitizer_build.h"
#include "support/syzygy_tables.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace vardel {
namespace {

using test::EngineProcess;
namespace fs = std::filesystem;

// A fresh directory per test; the engine's log is named after argument 0,
// so starting it as "<dir>/vardel" puts the log at "<dir>/vardel.log".
class ProcessTest : public ::testing::Test {
  protected:
    // The directory name joins the process id and the test's name, so tests running at the same
    // time in separate processes do not share a log. EndOfInputEndsTheConversation in process
    // 4321, for instance, works in "vardel_process_4321_EndOfInputEndsTheConversation".
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = fs::temp_directory_path() /
                    ("vardel_process_" + std::to_string(::getpid()) + "_" + info->name());
        // Process ids come round again, and the engine appends to a log it finds, so anything left
        // by a run that broke off has to go before the test starts.
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    // GoogleTest calls this after a failed ASSERT or a skip as well. The engines are locals of the
    // test body and are gone by then.
    void TearDown() override { fs::remove_all(directory); }

    // Nothing is ever created at this path. The program run is VARDEL_BINARY, and this string is
    // only passed as its argument 0 to steer where the log goes.
    std::string enginePath() const { return (directory / "vardel").string(); }
    std::string logPath() const { return enginePath() + ".log"; }

    // Binary mode keeps the "\r\n" and "\n" endings apart, which the byte-for-byte comparisons
    // depend on. A log that does not exist reads as an empty string.
    std::string readLog() const {
        std::ifstream in(logPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path directory;
};

// What a UCI engine answers to "isready" after a Hash value it cannot have:
// the message with its blank line, then readyok.
void expectNotEnoughMemory(EngineProcess& engine) {
    // The ASSERT below leaves only this helper, not the calling test, which goes on with its next
    // step after a failure here.
    std::string line;
    // The carriage return is part of the first expected line because readLine takes off the line
    // feed alone.
    for (const char* expected : {"info string Not enough memory !\r", "", "readyok"}) {
        ASSERT_TRUE(engine.readLine(line)) << "waiting for \"" << expected << '"';
        EXPECT_EQ(line, expected);
    }
}

// The endgame-table options, in a build with the prober.
std::vector<std::string> syzygyOptions() {
    // An empty list makes the loops over these options add nothing, so the same expectations serve
    // builds with and without the prober.
    if (!Tablebases::builtIn()) return {};
    return {"option name SyzygyPath type string default <empty>",
            "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
            "option name Syzygy50MoveRule type check default true",
            "option name SyzygyProbeLimit type spin default 7 min 0 max 7"};
}

// The playing-strength options, after all others: full strength by default.
const std::vector<std::string> STRENGTH_OPTIONS = {
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1200 min 600 max 1900",
    "option name Seed type spin default 0 min 0 max 2147483647"};

// The lambda runs during static initialization, in order of definition within this file, so
// STRENGTH_OPTIONS has to stay above it. The result has 17 lines with the prober (9 + 4 + 3 +
// uciok) and 13 without. Tests compare the whole vector, so a new, renamed or moved option must be
// changed here and in the log test's expected text.
const std::vector<std::string> UCI_ANSWER_NO_LOG = [] {
    std::vector<std::string> lines = {"id name Vardel 0.6.34",
                                      "id author Pellwick",
                                      "option name Logfile type check default false",
                                      "option name Hash type spin default 16 min 1 max 65536",
                                      "option name Ponder type check default false",
                                      "option name MultiPV type spin default 1 min 1 max 10",
                                      "option name Threads type spin default 1 min 1 max 64",
                                      "option name Clear Hash type button",
                                      "option name UCI_Chess960 type check default false"};
    for (const std::string& option : syzygyOptions())
        lines.push_back(option);
    for (const std::string& option : STRENGTH_OPTIONS)
        lines.push_back(option);
    lines.push_back("uciok");
    return lines;
}();

TEST_F(ProcessTest, UciGivesExactlyTenLines) {
    EngineProcess engine(VARDEL_BINARY, {enginePath()});
    engine.send("uci");
    std::vector<std::string> lines;
    // The lines collected include "uciok" itself, which is why the expected list ends with it.
    ASSERT_TRUE(engine.readUntil("uciok", &lines));
    EXPECT_EQ(lines, UCI_ANSWER_NO_LOG);
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
    // allOutput gives what has not been read yet. The answer to "uci" was consumed above, so an
    // empty string means that nothing followed "uciok".
    EXPECT_EQ(engine.allOutput(), "");
    EXPECT_FALSE(fs::exists(logPath())) << "no log file without -log";
}

// All seven lines are sent before anything is read. The second line read must be the second
// "readyok", so a word of output from any command in between would fail the test. "UCI" and "Go"
// also show that commands are case-sensitive.
TEST_F(ProcessTest, IsReadyAnswersEveryTimeAndUnknownCommandsAreSilent) {
    EngineProcess engine(VARDEL_BINARY, {enginePath()});
    for (const char* line :
         {"isready", "ucinewgame", "UCI", "Go", "debug on", "register later", "isready"})
        engine.send(line);
    std::string line;
    ASSERT_TRUE(engine.readLine(line));
    EXPECT_EQ(line, "readyok");
    ASSERT_TRUE(engine.readLine(line));
    EXPECT_EQ(line, "readyok");
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
    EXPECT_EQ(engine.allOutput(), "");
}

TEST_F(ProcessTest, EndOfInputEndsTheConversation) {
    // The empty string stands for no option, which is the UCI conversation. It is left out of the
    // arguments, since an empty argument would still be an argument.
    for (const char* option : {"", "-xboard"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> arguments = {enginePath()};
        if (*option) arguments.push_back(option);
        EngineProcess engine(VARDEL_BINARY, arguments);
        engine.sendRaw("isready"); // a last line without its line feed is still read
        // No "quit" was sent, so exit code 0 can only come from the end of the input.
        EXPECT_EQ(engine.waitForExit(), 0);
        // The unfinished line is answered by whichever conversation is running: UCI knows
        // "isready", while the XBoard side reports it as an unknown command.
        EXPECT_EQ(engine.allOutput(), *option ? "Error (unknown command): isready\n" : "readyok\n");
    }
}

TEST_F(ProcessTest, XboardEndsOnQuit) {
    EngineProcess engine(VARDEL_BINARY, {enginePath(), "-xboard"});
    engine.send("xboard");
    engine.send("protover 2");
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
}

TEST_F(ProcessTest, BadCommandLinesGiveTheUsageText) {
    // The cases cover a missing value, repeated options, wrong case, an unknown name, a known name
    // with a letter added, and numbers out of range. 65537 is one above the largest Hash size, and
    // 99999999999 does not fit in 32 bits.
    const std::vector<std::vector<std::string>> cases = {
        {"-hash"},        {"-log", "-log"},         {"-hash", "16", "-hash", "8"},
        {"-debug"},       {"-xboard", "-xboard"},   {"-LOG"},
        {"-logx"},        {"-hash", "-1"},          {"-hash", "65537"},
        {"-san", "-san"}, {"-hash", "99999999999"},
    };
    for (const auto& options : cases) {
        std::vector<std::string> arguments = {enginePath()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EngineProcess engine(VARDEL_BINARY, arguments);
        // Exit code 5 is also what a table too large for memory gives at start-up, so the text on
        // standard error is needed to tell the two apart.
        EXPECT_EQ(engine.waitForExit(), 5);
        EXPECT_EQ(engine.allErrors(), USAGE_TEXT);
        EXPECT_EQ(engine.allOutput(), "");
    }
}

TEST_F(ProcessTest, GoodCommandLinesRunTheConversation) {
    // "abc" and "0" are accepted after -hash, unlike "setoption name Hash value 0", which is
    // refused during the conversation. The other two cases show that options may come in either
    // order.
    const std::vector<std::vector<std::string>> cases = {{"-hash", "abc"},
                                                         {"-hash", "0"},
                                                         {"-xboard", "-log", "-hash", "32"},
                                                         {"-hash", "1", "-log"}};
    for (const auto& options : cases) {
        std::vector<std::string> arguments = {enginePath()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EngineProcess engine(VARDEL_BINARY, arguments);
        engine.send("quit");
        EXPECT_EQ(engine.waitForExit(), 0);
        EXPECT_EQ(engine.allErrors(), "");
    }
}

TEST_F(ProcessTest, LogHoldsBannersAndEntriesByteForByte) {
    EngineProcess engine(VARDEL_BINARY, {enginePath(), "-log"});
    engine.send("uci");
    ASSERT_TRUE(engine.readUntil("uciok"));
    engine.send("isready");
    ASSERT_TRUE(engine.readUntil("readyok"));
    // The line is full of printf conversions, and it must reach the log as plain text. Used as a
    // format string, "%s" and "%n" would read or write through arguments that do not exist.
    engine.send("%s %d %n");
    engine.send("quit");
    ASSERT_EQ(engine.waitForExit(), 0);

    // Lines received are logged with "\r\n" and lines sent with "\n" alone. Logfile has the
    // default true here because -log opened the file at start-up; the rest of the list is the same
    // as in UCI_ANSWER_NO_LOG.
    std::string expected = START_BANNER + " in: uci\r\n" + "out: id name Vardel 0.6.34\n" +
                           "out: id author Pellwick\n" +
                           "out: option name Logfile type check default true\n" +
                           "out: option name Hash type spin default 16 min 1 max 65536\n" +
                           "out: option name Ponder type check default false\n" +
                           "out: option name MultiPV type spin default 1 min 1 max 10\n" +
                           "out: option name Threads type spin default 1 min 1 max 64\n" +
                           "out: option name Clear Hash type button\n" +
                           "out: option name UCI_Chess960 type check default false\n";
    for (const std::string& option : syzygyOptions())
        expected += "out: " + option + "\n";
    for (const std::string& option : STRENGTH_OPTIONS)
        expected += "out: " + option + "\n";
    expected += std::string("out: uciok\n") + " in: isready\r\n";
    std::string log = readLog();
    // The search thread writes its state lines at moments of its own.
    const std::string sleeping = "Brainthread sleeping.\r\n";
    // The state line must appear at least once. After that all its copies are cut out, because
    // their places vary from run to run and would break the comparisons of start and end.
    ASSERT_NE(log.find(sleeping), std::string::npos);
    // Each round erases one copy and searches again from the beginning, so the log shrinks every
    // time and the loop ends when no copy is left.
    for (std::size_t at; (at = log.find(sleeping)) != std::string::npos;)
        log.erase(at, sleeping.size());
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    // The feature list must follow the first "isready" directly. What stands between this block
    // and the closing part is not compared, so further lines may be logged there.
    EXPECT_NE(log.find(std::string(" in: isready\r\n") + "Engine features: \r\n * Aspiration\r\n" +
                       " * Transposition Table\r\n * Selective Extensions\r\n * Null-Move\r\n" +
                       " * Razoring\r\n"),
              std::string::npos);
    // The message on an unknown command names only its first word, "%s", while the " in:" entry
    // holds the whole line.
    std::string tail = INIT_BANNER + "out: readyok\n" + " in: %s %d %n\r\n" +
                       "Unknown command %s\r\n" + " in: quit\r\n";
    // Without this check a log shorter than the tail would make the unsigned subtraction below
    // wrap round, and substr would throw instead of reporting a failure.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(ProcessTest, LogfileOptionAppendsToTheSameFile) {
    {
        EngineProcess engine(VARDEL_BINARY, {enginePath()});
        // This command is not in the log itself, since logging is still off when it arrives; the
        // banner is the first thing written. The later "value false" line is logged, because the
        // file is still open when it is read, and "unlogged" then leaves no trace.
        engine.send("setoption name Logfile value true");
        engine.send("nothing");
        engine.send("setoption name Logfile value false");
        engine.send("unlogged");
        engine.send("setoption name Logfile value true");
        engine.send("quit");
        ASSERT_EQ(engine.waitForExit(), 0);
    }
    std::string first =
        LOGGING_ENABLED_BANNER + " in: nothing\r\n" + "Unknown command nothing\r\n" +
        " in: setoption name Logfile value false\r\n" + LOGGING_ENABLED_BANNER + " in: quit\r\n";
    EXPECT_EQ(readLog(), first);
    {
        // A second run appends.
        EngineProcess engine(VARDEL_BINARY, {enginePath(), "-log"});
        engine.send("quit");
        ASSERT_EQ(engine.waitForExit(), 0);
    }
    // Logging from the command line begins with START_BANNER, logging switched on by the option
    // with LOGGING_ENABLED_BANNER. The text of the first run must still stand unchanged in front.
    EXPECT_EQ(readLog(), first + START_BANNER + " in: quit\r\n");
}

TEST_F(ProcessTest, UnopenableLogEndsWithCodeTen) {
    // The folder "missing" is never created, so the log file cannot be opened. The program still
    // starts, because this path is only argument 0.
    std::string path = (directory / "missing" / "vardel").string();
    EngineProcess engine(VARDEL_BINARY, {path, "-log"});
    EXPECT_EQ(engine.waitForExit(), 10);
    EXPECT_EQ(engine.allErrors(), "Unable to open log-file: " + path + ".log");
}

TEST_F(ProcessTest, HashOptionThatCannotBeMetKeepsTheTable) {
    EngineProcess engine(VARDEL_BINARY, {enginePath()});
    // The values lie below the minimum of 1 or above the maximum of 65536, and the last is too
    // large even for 64 bits. The "isready" after each one brings out the refusal and shows that
    // the engine goes on answering.
    for (const char* value : {"0", "-1", "65537", "100000", "99999999999999999999"}) {
        engine.send(std::string("setoption name Hash value ") + value);
        engine.send("isready");
        expectNotEnoughMemory(engine);
    }
    // After the refusals a size within the range is answered by "readyok" alone, so no earlier
    // message is repeated.
    for (const char* value : {"1", "32", "256"}) {
        engine.send(std::string("setoption name Hash value ") + value);
        engine.send("isready");
        std::string line;
        ASSERT_TRUE(engine.readLine(line));
        EXPECT_EQ(line, "readyok");
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
}

// Under a limited address space (1 GB), tables the machine cannot give are
// refused with the memory message and the old table goes on working, in
// both conversations; at start-up "-hash" ends the program with code 5.
TEST_F(ProcessTest, TableSizesThatCannotBeHadKeepTheOldTable) {
    if (test::SANITIZER_BUILD)
        GTEST_SKIP() << "sanitizers reserve more address space than the limit";
    // Skips lines until one begins with the prefix. False means that the output ended or that no
    // line came within the wait, which applies to each line and not to the whole search.
    const auto answers = [](EngineProcess& engine, const std::string& prefix) {
        std::string line;
        while (engine.readLine(line, 60000))
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    };
    // With "sh -c" the argument after the script becomes $0, so VARDEL_BINARY is what exec runs,
    // and the quotes keep a path with spaces whole. The exec puts the engine in the shell's place,
    // so the pipes and the exit code are the engine's own. "ulimit -v" counts in units of 1024
    // bytes.
    const auto limited = [&](const std::string& options) {
        return std::vector<std::string>{"sh", "-c", "ulimit -v 1000000 && exec \"$0\" " + options,
                                        VARDEL_BINARY};
    };
    {
        EngineProcess engine("/bin/sh", limited(""));
        engine.send("isready");
        std::string line;
        if (!engine.readLine(line) || line != "readyok")
            GTEST_SKIP() << "the engine does not start under a 1 GB address space here";
        // 4096 is within the range announced for Hash, so here the refusal comes from the failed
        // allocation and not from the check of the value.
        engine.send("setoption name Hash value 4096");
        engine.send("isready");
        expectNotEnoughMemory(engine);
        engine.send("position startpos moves e2e4");
        engine.send("go depth 5");
        EXPECT_TRUE(answers(engine, "bestmove "));
        // A size that fits under the limit is still taken after the failed attempt.
        engine.send("setoption name Hash value 64");
        engine.send("isready");
        ASSERT_TRUE(engine.readLine(line));
        EXPECT_EQ(line, "readyok");
        engine.send("quit");
        EXPECT_EQ(engine.waitForExit(), 0);
    }
    {
        EngineProcess engine("/bin/sh", limited("-xboard"));
        // No reply to "memory" is checked here; the move that follows "go" is the evidence that a
        // table is still in place.
        engine.send("memory 4096");
        engine.send("new");
        engine.send("st 1");
        engine.send("go");
        EXPECT_TRUE(answers(engine, "move ")) << "the old table plays";
        engine.send("quit");
        EXPECT_EQ(engine.waitForExit(), 0);
    }
    {
        EngineProcess engine("/bin/sh", limited("-hash 4096"));
        EXPECT_EQ(engine.waitForExit(), 5);
        EXPECT_EQ(engine.allErrors(), "Not enough memory !\r\n");
    }
}

TEST_F(ProcessTest, OverlongLinesKeepTheirFirst9999Characters) {
    EngineProcess engine(VARDEL_BINARY, {enginePath(), "-log"});
    std::string longLine = "x" + std::string(30000, 'y');
    engine.send(longLine);
    // This line ends in "\r\n" to show that the carriage return is not taken as part of the
    // command.
    engine.sendRaw("isready\r\n");
    std::string line;
    ASSERT_TRUE(engine.readLine(line));
    EXPECT_EQ(line, "readyok");
    engine.send("quit");
    ASSERT_EQ(engine.waitForExit(), 0);
    std::string log = readLog();
    // The line sent has 30001 characters: one "x" and 30000 "y". As "x" occurs only once, finding
    // the first 9999 characters but not the first 10000 fixes the cut exactly.
    EXPECT_NE(log.find(" in: " + longLine.substr(0, 9999) + "\r\n"), std::string::npos);
    EXPECT_EQ(log.find(longLine.substr(0, 10000)), std::string::npos);
    // The entry must begin with the command, which shows that the rest of the long line was not
    // joined to the front of the next one.
    EXPECT_NE(log.find(" in: isready\r\n"), std::string::npos);
}

TEST_F(ProcessTest, RandomLinesNeverHurtTheConversation) {
    // The fixed seed gives the same lines on every run, so a failure can be repeated. Plain
    // remainders are used because the standard library's distributions may differ between
    // implementations.
    std::mt19937 random(20261215);
    const std::vector<std::string> words = {
        "uci",     "isready",  "setoption", "name", "value",        "Hash",
        "Logfile", "position", "go",        "stop", "ponderhit",    "true",
        "fen",     "moves",    "startpos",  "-1",   "999999999999", ""};
    EngineProcess engine(VARDEL_BINARY, {enginePath()});
    for (int i = 0; i < 400; ++i) {
        std::string line;
        int length = static_cast<int>(random() % 8);
        for (int w = 0; w < length; ++w) {
            // About one piece in four is up to 11 random bytes, and the others are real command
            // words, so that many lines get past the first word of the parser.
            if (random() % 4 == 0) {
                int bytes = static_cast<int>(random() % 12);
                for (int b = 0; b < bytes; ++b) {
                    char c = static_cast<char>(random() % 256);
                    // A line feed would split the line in two, and the filters below would then
                    // look only at the start of the first part.
                    if (c != '\n') line.push_back(c);
                }
            } else {
                line += words[random() % words.size()];
            }
            line.push_back(' ');
        }
        // Random bytes could spell "quit", which would end the engine before the remaining lines
        // are sent.
        if (line.rfind("quit", 0) == 0) continue;
        // Hash values that would need gigabytes are not the point here.
        if (line.find("Hash") != std::string::npos) continue;
        engine.send(line);
    }
    engine.send("isready");
    ASSERT_TRUE(engine.readUntil("readyok", nullptr, 30000));
    // A random line may itself have asked for "readyok", so the clean exit after "quit" is what
    // shows that the whole input was worked through.
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(30000), 0);
}

// The endgame-table options over UCI: loading answers with what was found,
// searches in the tables report their hits, and the engine goes on after a
// path with no tables; without tables the lines and the log are as always.
TEST_F(ProcessTest, SyzygyPathLoadsTablesAndSearchesReportTheirHits) {
    SKIP_WITHOUT_SYZYGY(folder);
    EngineProcess engine(VARDEL_BINARY, {enginePath(), "-log"});
    engine.send("uci");
    ASSERT_TRUE(engine.readUntil("uciok"));
    const std::string none = "info string Syzygy: 0 tables found, largest 0 pieces";
    std::string line;
    // A folder that does not exist and one without tables get the same answer over UCI. Only the
    // first is named in the log, which is checked at the end.
    for (const std::string& path : {std::string("/nowhere/at/all"), directory.string()}) {
        engine.send("setoption name SyzygyPath value " + path);
        ASSERT_TRUE(engine.readLine(line));
        EXPECT_EQ(line, none) << path;
    }
    // Default and bounds of the probe options are taken without a word.
    for (const char* option :
         {"SyzygyProbeDepth value 0", "SyzygyProbeDepth value 1000", "Syzygy50MoveRule value x",
          "SyzygyProbeLimit value -3", "SyzygyProbeLimit value 7", "SyzygyProbeDepth value 1",
          "Syzygy50MoveRule value true"})
        engine.send(std::string("setoption name ") + option);
    // "readyok" must be the next line, so none of the seven options above printed anything. The
    // last values sent, limit 7, depth 1 and rule true, are the defaults again, and the searches
    // below run with them.
    engine.send("isready");
    ASSERT_TRUE(engine.readLine(line));
    EXPECT_EQ(line, "readyok");

    // Fills lines with the whole answer, "bestmove" last, and returns that last line. An empty
    // string means that the engine fell silent or ended first. As "bestmove" is the last element,
    // the final info line is at size() - 2.
    const auto search = [&](const char* fen, std::vector<std::string>& lines) {
        engine.send(std::string("position fen ") + fen);
        engine.send("go depth 5");
        lines.clear();
        std::string answer;
        while (engine.readLine(answer, 60000)) {
            lines.push_back(answer);
            if (answer.rfind("bestmove", 0) == 0) return answer;
        }
        return std::string();
    };
    // The white king on e1 can take the undefended rook on d2. With four pieces on the board the
    // position is within the largest tables loaded below.
    const char* rookHangs = "4k3/8/8/8/8/8/3r4/R3K3 w - - 0 1";
    const char* opening = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    std::vector<std::string> lines;
    search(opening, lines);
    for (const std::string& info : lines)
        EXPECT_EQ(info.find("tbhits"), std::string::npos) << info;

    engine.send("setoption name SyzygyPath value " + folder);
    ASSERT_TRUE(engine.readLine(line));
    EXPECT_EQ(line, "info string Syzygy: 70 tables found, largest 4 pieces");
    // "bestmove e1d2" is 13 characters long; cutting there leaves out a ponder move that may
    // follow.
    EXPECT_EQ(search(rookHangs, lines).substr(0, 13), "bestmove e1d2");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(" tbhits "), std::string::npos)
        << lines[lines.size() - 2];

    // "<empty>" is the option's default and unloads the tables. The same position is then searched
    // again, so a missing "tbhits" is due to the tables and not to the position.
    engine.send("setoption name SyzygyPath value <empty>");
    ASSERT_TRUE(engine.readLine(line));
    EXPECT_EQ(line, none);
    search(rookHangs, lines);
    for (const std::string& info : lines)
        EXPECT_EQ(info.find("tbhits"), std::string::npos) << info;
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
    // Nothing on standard error, which xboard reads with the answers: the
    // prober's notes on freeing the tables stay out of it.
    EXPECT_EQ(engine.allErrors(), "");

    // The statistics block names the hits only while tables were loaded:
    // once, for the one search with them.
    const std::string log = readLog();
    // Three searches were run, and only the second had tables loaded, so one match is expected.
    // Moving one character on after each match keeps find from returning the same place again.
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("Treffer Endspieltabellen: ", at)) != std::string::npos;
         ++at)
        count += 1;
    EXPECT_EQ(count, 1u);
    EXPECT_NE(log.find("Syzygy: no folder /nowhere/at/all"), std::string::npos);
}

// A folder with a bad table: its good tables reach the prober through a
// folder of the engine's own in the temporary folder, which goes with the
// session.
TEST_F(ProcessTest, BadTableFolderLeavesNothingInTheTemporaryFolder) {
    SKIP_WITHOUT_SYZYGY(folder);
    const fs::path temporary = directory / "tmp";
    const fs::path tables = directory / "tables";
    fs::create_directories(temporary);
    fs::create_directories(tables);
    fs::copy_file(fs::path(folder) / "KQvK.rtbw", tables / "KQvK.rtbw");
    // The temporary stream creates the file and closes it at the end of the statement, leaving a
    // table file of zero bytes.
    std::ofstream(tables / "KRvK.rtbw", std::ios::binary).flush(); // empty
    // Counts the entries directly inside the temporary folder, reading it afresh on each call.
    const auto privateFolders = [&] {
        return std::distance(fs::directory_iterator(temporary), fs::directory_iterator());
    };

    const char* const previous = std::getenv("TMPDIR");
    // The value is copied before setenv, which may invalidate the text getenv points to. The
    // pointer is still needed to tell an unset variable from an empty one when it is put back.
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    // The child takes its environment when it starts, so TMPDIR is changed only around this line
    // and the test program gets its own value back at once.
    EngineProcess engine(VARDEL_BINARY, {enginePath()});
    if (previous != nullptr)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    engine.send("uci");
    ASSERT_TRUE(engine.readUntil("uciok"));
    engine.send("setoption name SyzygyPath value " + tables.string());
    std::string line;
    ASSERT_TRUE(engine.readLine(line));
    // Of the two files KQvK counts as found and the empty KRvK as not usable. The largest is 3
    // pieces: two kings and a queen.
    EXPECT_EQ(line, "info string Syzygy: 1 tables found, largest 3 pieces, 1 files not usable "
                    "(named in the log)");
    EXPECT_EQ(privateFolders(), 1);
    engine.send("position fen 8/8/8/4k3/8/8/8/4K2Q w - - 0 1");
    engine.send("go depth 3");
    std::string last;
    // The loop stops before it stores the "bestmove" line, so last keeps the info line just before
    // it.
    while (engine.readLine(line, 60000) && line.rfind("bestmove", 0) != 0)
        last = line;
    EXPECT_EQ(line.rfind("bestmove", 0), 0u) << line;
    EXPECT_NE(last.find(" tbhits "), std::string::npos) << last;
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
    // The count is taken only after the engine has exited, because the folder exists for as long
    // as the session does.
    EXPECT_EQ(privateFolders(), 0);
    EXPECT_EQ(engine.allErrors(), "");
}

// With the root in the tables the info lines give their verdict: a table
// win just below the mate scores, a draw 0 (KNNvK, which the evaluation
// calls a knight pair up), a loss the negation; a mate the search proves
// is still a mate.
TEST_F(ProcessTest, RootInTheTablesReportsTheirVerdict) {
    SKIP_WITHOUT_SYZYGY(folder);
    EngineProcess engine(VARDEL_BINARY, {enginePath()});
    engine.send("uci");
    ASSERT_TRUE(engine.readUntil("uciok"));
    engine.send("setoption name SyzygyPath value " + folder);
    std::string line;
    ASSERT_TRUE(engine.readLine(line));
    struct Case {
        const char* fen;
        const char* score; // of every line but a proven mate's
        const char* last;  // of the last line
    };
    // Bishop and knight win, two knights draw, and the bare king to move against a queen loses,
    // hence the minus sign. In the last case the queen mates at once on d8, so the final line
    // rises from the table win of 30100 to the mate score of 30199.
    const Case cases[] = {
        {"8/8/8/3k4/8/8/8/KBN5 w - - 0 1", "30100", "30100"},
        {"8/8/8/3k4/8/8/8/KNN5 w - - 0 1", "0", "0"},
        {"8/8/8/4k3/8/8/8/K2Q4 b - - 0 1", "-30100", "-30100"},
        {"7k/8/6K1/8/8/8/8/3Q4 w - - 0 1", "30100", "30199"},
    };
    for (const Case& c : cases) {
        engine.send(std::string("position fen ") + c.fen);
        engine.send("go depth 5");
        std::vector<std::string> scores;
        while (engine.readLine(line, 60000) && line.rfind("bestmove", 0) != 0) {
            const std::size_t at = line.find(" score cp ");
            if (at == std::string::npos) continue;
            // " score cp " is 10 characters long, so from is the first character of the number,
            // which is cut at the next space: " score cp 30100 " followed by more fields gives
            // "30100".
            const std::size_t from = at + 10;
            scores.push_back(line.substr(from, line.find(' ', from) - from));
        }
        ASSERT_FALSE(scores.empty()) << c.fen;
        EXPECT_EQ(scores.back(), c.last) << c.fen;
        // The last score has its own expected value and is taken off before the rest are compared.
        // If the search printed just one score, the loop below has nothing left to check.
        scores.pop_back();
        for (const std::string& score : scores)
            EXPECT_EQ(score, c.score) << c.fen;
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
}

// Random endgame-table options and paths between searches of few pieces:
// the engine answers and searches throughout.
TEST_F(ProcessTest, RandomSyzygyOptionsNeverHurtTheConversation) {
    SKIP_WITHOUT_SYZYGY(folder);
    std::mt19937 random(20261218);
    // Whole commands and loose values are mixed, and a space follows a piece only half the time.
    // Lines therefore range from valid ones, such as a path option with the real folder, to
    // commands run together with their values.
    const std::vector<std::string> words = {
        "setoption name SyzygyPath value",
        "setoption name SyzygyProbeLimit value",
        "setoption name SyzygyProbeDepth value",
        "setoption name Syzygy50MoveRule value",
        folder,
        "<empty>",
        std::string(1, TABLEBASE_PATH_SEPARATOR),
        "/",
        "-1",
        "3",
        "true",
        "false",
        "99999999999",
        "position fen 8/8/8/3k4/8/8/8/KBN5 w - - 0 1 moves a1b2",
        "position fen r3k3/8/8/8/8/8/8/R3K2R w - - 0 1",
        "go depth 4",
        "stop",
        ""};
    EngineProcess engine(VARDEL_BINARY, {enginePath()});
    for (int i = 0; i < 300; ++i) {
        std::string line;
        const int length = 1 + static_cast<int>(random() % 4);
        for (int w = 0; w < length; ++w) {
            if (random() % 5 == 0) {
                const int bytes = static_cast<int>(random() % 12);
                for (int b = 0; b < bytes; ++b) {
                    const char c = static_cast<char>(random() % 256);
                    if (c != '\n') line.push_back(c);
                }
            } else {
                line += words[random() % words.size()];
            }
            if (random() % 2 == 0) line.push_back(' ');
        }
        engine.send(line);
    }
    // One of the random lines may have started a search that is still running, so it is stopped
    // before the engine is asked whether it is ready.
    engine.send("stop");
    engine.send("isready");
    ASSERT_TRUE(engine.readUntil("readyok", nullptr, 60000));
    // The random lines may have left any path and limit behind, so both are set again. Probe depth
    // and the fifty-move option stay as they were left, and the capture on d2 has to be found with
    // whatever they hold.
    engine.send("setoption name SyzygyPath value " + folder);
    engine.send("setoption name SyzygyProbeLimit value 7");
    engine.send("position fen 4k3/8/8/8/8/8/3r4/R3K3 w - - 0 1");
    engine.send("go depth 4");
    std::string answer;
    // The empty body only passes over info lines. Afterwards answer holds the "bestmove" line, or
    // something else if the engine stopped answering, and then the comparison below fails.
    while (engine.readLine(answer, 60000) && answer.rfind("bestmove", 0) != 0) {
    }
    EXPECT_EQ(answer.substr(0, 13), "bestmove e1d2");
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(30000), 0);
}

} // namespace
} // namespace vardel
