// The log replay of the developer program, run as a process: a conversation
// is logged by the engine, replayed from the log alone, and the engine's
// answers compared line by line with the logged ones.
#include "search/tablebase.h"
#include "support/engine_process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vardel {
namespace {

using test::EngineProcess;
namespace fs = std::filesystem;

using Result = test::ProgramResult;

// A fresh directory with copies of the engine and the tool side by side, as
// in a build directory: the replay's default engine is the copy, and the
// engine, started as "<dir>/vardel", keeps its log in "<dir>/vardel.log".
class Replay : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = fs::temp_directory_path() /
                    ("vardel_replay_" + std::to_string(::getpid()) + info->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
        fs::copy_file(VARDEL_BINARY, enginePath());
        fs::copy_file(VARDEL_TOOLS_BINARY, toolPath());
        for (const std::string& path : {enginePath(), toolPath()})
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string enginePath() const { return (directory / "vardel").string(); }
    std::string toolPath() const { return (directory / "vardel-tools").string(); }
    std::string logPath() const { return enginePath() + ".log"; }

    std::string readLog() const {
        std::ifstream in(logPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Result replay(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {toolPath(), "replay"});
        return test::runProgram(toolPath(), arguments);
    }

    fs::path directory;
};

// Sends each line; where the start of an answer is named, waits for that
// answer before the next line, as a GUI waits for the engine.
struct Say {
    const char* line;
    const char* until;
};

void converse(EngineProcess& engine, const std::vector<Say>& lines) {
    for (const Say& say : lines) {
        engine.send(say.line);
        if (say.until == nullptr) continue;
        std::string answer;
        do {
            ASSERT_TRUE(engine.readLine(answer, 60000)) << say.line;
        } while (answer.rfind(say.until, 0) != 0);
    }
    EXPECT_EQ(engine.waitForExit(), 0);
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool isNumber(std::string word) {
    if (!word.empty() && word[0] == '-') word.erase(0, 1);
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// An XBoard thinking line: depth, score, time, nodes, then the line.
bool isThinkingLine(const std::vector<std::string>& words) {
    return words.size() >= 4 && isNumber(words[0]) && isNumber(words[1]) && isNumber(words[2]) &&
           isNumber(words[3]);
}

// The answers in the text, labelled "out: " (the log and the replay's output
// alike), from the given offset on, with the clock readings blanked: the UCI
// "time" and "nps" values and the centiseconds of an XBoard thinking line.
// Blanks between words count as one.
std::vector<std::string> answersIn(const std::string& text, std::size_t from = 0) {
    std::vector<std::string> answers;
    std::istringstream in(text.substr(from));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("out: ", 0) != 0) continue;
        std::vector<std::string> words = wordsOf(line.substr(5));
        if (isThinkingLine(words)) words[2] = "_";
        std::string answer;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const bool clock = i > 0 && (words[i - 1] == "time" || words[i - 1] == "nps") &&
                               !words.empty() && words[0] == "info";
            answer += (i == 0 ? "" : " ") + (clock ? std::string("_") : words[i]);
        }
        answers.push_back(answer);
    }
    return answers;
}

// The answers split by the thread that sends them: the search's reports and
// moves in their order, the conversation's own answers in theirs. The log
// does not always show how the two threads' lines interleaved.
struct Answers {
    std::vector<std::string> search;
    std::vector<std::string> conversation;
    bool operator==(const Answers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answers& answers) {
    return out << testing::PrintToString(answers.search) << "\n"
               << testing::PrintToString(answers.conversation);
}

Answers byThread(const std::vector<std::string>& lines) {
    Answers answers;
    for (const std::string& line : lines) {
        const bool search = line.rfind("info ", 0) == 0 || line.rfind("bestmove ", 0) == 0 ||
                            line.rfind("move ", 0) == 0 || isThinkingLine(wordsOf(line));
        (search ? answers.search : answers.conversation).push_back(line);
    }
    return answers;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Two runs in one log: an earlier one that switched logging on with the
// option, then one started with -log. Only the last is replayed, by the
// engine beside the tool and with -log, as the start banner shows; the
// replay logs a third run with the same answers.
TEST_F(Replay, UciSearchesGiveTheLoggedAnswersAgain) {
    {
        EngineProcess earlier(VARDEL_BINARY, {enginePath()});
        converse(earlier, {{"uci", "uciok"},
                           {"setoption name Logfile value true", nullptr},
                           {"isready", "readyok"},
                           {"position startpos", nullptr},
                           {"go depth 3", "bestmove "},
                           {"quit", nullptr}});
    }
    const std::size_t lastRun = readLog().size();
    {
        EngineProcess logged(VARDEL_BINARY, {enginePath(), "-log"});
        converse(
            logged,
            {{"uci", "uciok"},
             {"setoption name Hash value 8", nullptr},
             {"isready", "readyok"},
             {"position startpos moves e2e4", nullptr},
             {"go depth 5", "bestmove "},
             {"isready", "readyok"},
             {"position fen r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
              nullptr},
             {"go depth 3", "bestmove "},
             {"isready", "readyok"},
             {"no such command", nullptr},
             {"quit", nullptr}});
    }
    const std::string log = readLog();
    const std::vector<std::string> logged = answersIn(log, lastRun);
    ASSERT_EQ(countOf(log, "bestmove"), 3u) << log;
    ASSERT_NE(std::find(logged.begin(), logged.end(), "bestmove h5f7"), logged.end());

    const Result result = replay({logPath()});
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    EXPECT_NE(result.err.find("replaying 11 lines of " + logPath() + " with: " + enginePath() +
                              " -log\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("\n in: no such command\n"), std::string::npos);
    EXPECT_NE(result.out.find("Moves: log 2, replay 2\nReplay matches the log\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(byThread(answersIn(result.out)), byThread(logged));
    EXPECT_EQ(byThread(answersIn(readLog(), log.size())), byThread(logged));
}

// The log's GUI lines without a search, and a search whose move the log
// then records: the default engine gets -xboard (and -log), an engine named
// after "--" exactly the arguments given.
TEST_F(Replay, XboardConversationWithTheInferredOrAGivenCommandLine) {
    {
        EngineProcess logged(VARDEL_BINARY, {enginePath(), "-xboard", "-log"});
        converse(logged, {{"xboard", nullptr},
                          {"protover 2", "feature setboard=1 colors=0"},
                          {"new", nullptr},
                          {"force", nullptr},
                          {"e2e4", nullptr},
                          {"e7e5", nullptr},
                          {"ping 1", "pong 1"},
                          {"e2e5", "Illegal move: e2e5"},
                          {"undo", nullptr},
                          {"ping 2", "pong 2"},
                          {"setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", nullptr},
                          {"go", "move d1d8"},
                          {"ping 3", "pong 3"},
                          {"quit", nullptr}});
    }
    const std::string log = readLog();
    const std::vector<std::string> logged = answersIn(log);
    // The feature lines (one more with the endgame-table prober), two
    // pongs, the illegal move, the engine's move and the last pong.
    ASSERT_EQ(logged.size(), Tablebases::builtIn() ? 13u : 12u) << log;

    const Result inferred = replay({logPath()});
    ASSERT_EQ(inferred.exitCode, 0) << inferred.err << inferred.out;
    EXPECT_NE(inferred.err.find(" with: " + enginePath() + " -xboard -log\n"), std::string::npos)
        << inferred.err;
    EXPECT_EQ(byThread(answersIn(inferred.out)), byThread(logged));
    EXPECT_NE(inferred.out.find("Replay matches the log\n"), std::string::npos);

    // The log was written to by the replay: its last run is now the
    // replay's, which gives the same answers once more.
    const std::size_t before = readLog().size();
    const Result given = replay({logPath(), "--", VARDEL_BINARY, "-xboard"});
    ASSERT_EQ(given.exitCode, 0) << given.err << given.out;
    EXPECT_NE(given.err.find(std::string(" with: ") + VARDEL_BINARY + " -xboard\n"),
              std::string::npos)
        << given.err;
    EXPECT_EQ(byThread(answersIn(given.out)), byThread(logged));
    EXPECT_EQ(readLog().size(), before) << "no -log given, no log written";
}

// A run opened by the option Logfile is replayed without -log; a log whose
// move the engine does not play again is reported, with exit code 1.
TEST_F(Replay, RunOpenedByTheLogfileOptionAndAMoveThatDiffers) {
    {
        EngineProcess logged(VARDEL_BINARY, {enginePath()});
        converse(logged, {{"uci", "uciok"},
                          {"setoption name Logfile value true", nullptr},
                          {"isready", "readyok"},
                          {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", nullptr},
                          {"go depth 2", "bestmove d1d8"},
                          {"quit", nullptr}});
    }
    const std::string log = readLog();
    const Result result = replay({logPath()});
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    EXPECT_NE(result.err.find("the lines before it are not in the log"), std::string::npos);
    EXPECT_NE(
        result.err.find("replaying 4 lines of " + logPath() + " with: " + enginePath() + "\n"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(byThread(answersIn(result.out)), byThread(answersIn(log)));
    EXPECT_EQ(readLog(), log) << "no -log, no log written";

    std::string changed = log;
    const std::size_t move = changed.find("out: bestmove d1d8");
    ASSERT_NE(move, std::string::npos);
    changed.replace(move, 18, "out: bestmove d1d7");
    std::ofstream(logPath(), std::ios::binary) << changed;
    const Result differs = replay({logPath()});
    EXPECT_EQ(differs.exitCode, 1);
    EXPECT_NE(differs.out.find("Replay differs at move 1: log \"bestmove d1d7\", replay "
                               "\"bestmove d1d8\"\n"),
              std::string::npos)
        << differs.out;
}

TEST_F(Replay, BadArgumentsMissingLogsAndEnginesThatCannotStart) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"--timeout", "0", "x.log"}, {"-x", "x.log"}}) {
        const Result result = replay(arguments);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("usage: vardel-tools replay"), std::string::npos);
    }
    const Result missing = replay({(directory / "none.log").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);

    // Nothing the GUI said: nothing to replay, and no engine started.
    const std::string quiet = (directory / "quiet.log").string();
    std::ofstream(quiet, std::ios::binary) << "out: bestmove e2e4\nBrainthread sleeping.\r\n";
    const Result nothing = replay({quiet});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_NE(nothing.err.find("holds no \" in: \" lines"), std::string::npos) << nothing.err;

    const std::string some = (directory / "some.log").string();
    std::ofstream(some, std::ios::binary) << " in: uci\r\n";
    const Result absent = replay({some, "--", (directory / "no-engine").string()});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_NE(absent.err.find("cannot start"), std::string::npos) << absent.err;
}

} // namespace
} // namespace vardel
