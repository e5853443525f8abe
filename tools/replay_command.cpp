// Replays a conversation from an engine log: the GUI's lines (the log's
// " in: " entries) are fed to a fresh engine process, so that a user's report
// can be reproduced from the log alone, and the engine's moves are compared
// with the moves the log recorded.
//
// The log is appended to by every run; the last run (from the last banner
// that opens one, or the whole file when there is none) is replayed, with
// the engine's command line taken from the tool's own arguments or, for the
// default engine, from what the log shows (-log, -xboard). Before each next
// line the replay waits, up to a timeout, until the engine has given as many
// of the answers that close a request ("uciok", "readyok", "bestmove",
// "move", "pong") as the log shows before that line; where the log shows a
// search still running when the next line came (a "go infinite" later
// stopped), it waits until the engine's search has reported as many nodes
// (the same search from the same state counts the same nodes).
//
// The engine is started directly with an argument vector, never through a
// shell, and its file name never comes from the log.
#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vardel {

namespace {

constexpr int DEFAULT_TIMEOUT_SECONDS = 60;
// A search that has reached the log's depth and then reports nothing for
// this long is taken as far enough.
constexpr int QUIET_MS = 2000;

// The first line of a run's start banner, written when the engine was started
// with -log: "Engine <version> start" after the asterisk and 24 blanks.
constexpr std::string_view BANNER_PREFIX = "*                        Engine ";
constexpr std::string_view BANNER_SUFFIX = " start";
// The banner of the UCI option "Logfile" switched on.
constexpr std::string_view LOGFILE_BANNER = "*                        Logging enabled";
constexpr std::string_view LOGFILE_SETOPTION = "setoption name Logfile ";

// The search thread's remark when a turn begins, and the first line of the
// statistics block that the search writes when it has ended, before its
// move is sent.
constexpr std::string_view TURN_START = "Brainthread now thinking.";
constexpr std::string_view STATISTICS_START = "Bewertung: ";

struct LogEntry {
    enum Kind { GUI, ENGINE, TURN_STARTED, SEARCH_ENDED } kind;
    std::string text; // of " in: " and "out: " entries
};

// How the run being replayed began.
enum class RunStart { LOG_OPTION, LOGFILE_OPTION, UNKNOWN };

struct LoggedRun {
    RunStart start = RunStart::UNKNOWN;
    std::vector<LogEntry> entries;
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isStartBanner(std::string_view line) {
    return startsWith(line, BANNER_PREFIX) && endsWith(line, BANNER_SUFFIX);
}

// The entry of a log line, if it holds one. " in: " entries end in CR LF and
// "out: " entries in LF; both are single writes, but one may follow a remark
// of the other thread that had not yet written its line end, so an entry
// label is also looked for inside a line.
bool entryOf(std::string_view line, LogEntry& entry) {
    if (startsWith(line, "out: ")) {
        entry = {LogEntry::ENGINE, std::string(line.substr(5))};
        return true;
    }
    const std::size_t in = line.find(" in: ");
    if (in != std::string_view::npos && endsWith(line, "\r")) {
        entry = {LogEntry::GUI, std::string(line.substr(in + 5, line.size() - in - 6))};
        return true;
    }
    const std::size_t out = line.find("out: ");
    if (out == std::string_view::npos) return false;
    entry = {LogEntry::ENGINE, std::string(line.substr(out + 5))};
    return true;
}

// The entries of the last run. Every run appends to the same file: a run
// started with -log opens with the start banner, one that switched the
// option "Logfile" on opens with its banner. That banner also follows a
// "setoption name Logfile" line within a run (logging switched off and on
// again, or on while already on), and then belongs to the run.
LoggedRun readLastRun(const std::string& log) {
    std::vector<std::string_view> lines;
    std::string_view rest = log;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    LoggedRun run;
    std::size_t first = 0;
    std::string lastGuiLine;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        LogEntry entry;
        if (entryOf(line, entry) && entry.kind == LogEntry::GUI) lastGuiLine = entry.text;
        if (endsWith(line, "\r")) line.remove_suffix(1);
        if (isStartBanner(line)) {
            first = i + 1;
            run.start = RunStart::LOG_OPTION;
        } else if (line == LOGFILE_BANNER && !startsWith(lastGuiLine, LOGFILE_SETOPTION)) {
            first = i + 1;
            run.start = RunStart::LOGFILE_OPTION;
        }
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (lines[i].find(TURN_START) != std::string_view::npos)
            run.entries.push_back({LogEntry::TURN_STARTED, {}});
        // A line of the other thread may follow the block's first words.
        if (startsWith(lines[i], STATISTICS_START))
            run.entries.push_back({LogEntry::SEARCH_ENDED, {}});
        LogEntry entry;
        if (entryOf(lines[i], entry)) run.entries.push_back(entry);
    }
    return run;
}

bool isMoveAnswer(std::string_view line) {
    return startsWith(line, "bestmove ") || startsWith(line, "move ");
}

// Answers that close a request: the replay waits for them.
bool isClosingAnswer(std::string_view line) {
    return isMoveAnswer(line) || line == "uciok" || line == "readyok" || startsWith(line, "pong");
}

bool isDigits(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

// How far a search has come, from its reports.
struct Progress {
    int depth = 0;
    long long nodes = 0;

    void add(const Progress& report) {
        if (report.depth > depth) depth = report.depth;
        if (report.nodes > nodes) nodes = report.nodes;
    }
};

long long numberOf(std::string_view word) {
    return isDigits(word) && word.size() < 16 ? std::atoll(std::string(word).c_str()) : -1;
}

// The value after a key word of a UCI "info" line; -1 when absent.
long long infoValue(std::string_view line, std::string_view key) {
    const std::size_t at = line.find(" " + std::string(key) + " ");
    if (at == std::string_view::npos) return -1;
    const std::string_view rest = line.substr(at + key.size() + 2);
    return numberOf(rest.substr(0, rest.find(' ')));
}

// A search report: UCI "info ... depth D ... nodes N ..." or an XBoard
// thinking line "depth score time nodes pv". False for other lines.
bool readReport(std::string_view line, Progress& report) {
    long long depth = -1;
    long long nodes = -1;
    if (startsWith(line, "info ")) {
        depth = infoValue(line, "depth");
        nodes = infoValue(line, "nodes");
    } else {
        std::string_view rest = line;
        long long fields[4];
        for (long long& field : fields) {
            const std::size_t blank = rest.find(' ');
            std::string_view word = rest.substr(0, blank);
            if (!word.empty() && word[0] == '-') word.remove_prefix(1); // the score may be negative
            field = numberOf(word);
            rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
        }
        if (fields[0] >= 0 && fields[1] >= 0 && fields[2] >= 0 && fields[3] >= 0) {
            depth = fields[0];
            nodes = fields[3];
        }
    }
    if (depth < 0 || depth > 999) return false;
    report.depth = static_cast<int>(depth);
    report.nodes = nodes < 0 ? 0 : nodes;
    return true;
}

// What the replay waits for after sending one line of the log.
struct Step {
    std::string line;
    int closingAnswers; // closing answers in the log before the next line, counted from the start
    std::size_t moves;  // move answers in the log before the next line
    Progress search;    // how far the search still running when the next line came had got
};

// The steps of the conversation and the log's move answers. A search's
// progress counts from its first report to its move answer, as the
// replay's listener counts it.
//
// The engine logs a line it sends just after sending it, so the GUI's answer
// to a move may be logged before the move. The search's statistics block is
// logged before the move is sent: a move answer that follows a block in the
// same turn counts from the block, and the GUI's lines logged after the
// block wait for the move.
std::vector<Step> planOf(const std::vector<LogEntry>& entries, std::vector<std::string>& logMoves) {
    std::vector<Step> steps;
    int closing = 0;
    Progress search;
    std::size_t searchEnd = 0; // the step of the last statistics block, plus one
    bool searchEnded = false;
    for (const LogEntry& entry : entries) {
        if (entry.kind == LogEntry::GUI) {
            steps.push_back({entry.text, closing, logMoves.size(), search});
            continue;
        }
        if (entry.kind == LogEntry::TURN_STARTED || entry.kind == LogEntry::SEARCH_ENDED) {
            searchEnd = steps.size();
            searchEnded = entry.kind == LogEntry::SEARCH_ENDED;
            continue;
        }
        Progress report;
        if (readReport(entry.text, report)) search.add(report);
        if (isClosingAnswer(entry.text)) ++closing;
        // The first step that waits for this entry.
        std::size_t first = steps.size() - (steps.empty() ? 0 : 1);
        if (isMoveAnswer(entry.text)) {
            logMoves.push_back(entry.text);
            search = Progress{};
            if (searchEnded && searchEnd > 0) first = std::min(first, searchEnd - 1);
            searchEnded = false;
        }
        for (std::size_t i = first; i < steps.size(); ++i) {
            if (isClosingAnswer(entry.text)) ++steps[i].closingAnswers;
            if (isMoveAnswer(entry.text)) {
                ++steps[i].moves;
                steps[i].search = Progress{};
            }
        }
        if (!steps.empty()) steps.back().search = search;
    }
    return steps;
}

// The engine as a child process with pipes on its standard input and output;
// its standard error stays the tool's.
class EngineChild {
  public:
    bool start(const std::vector<std::string>& arguments) {
        int in[2], out[2];
        if (pipe(in) != 0) return false;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<std::string> copy = arguments;
        std::vector<char*> argv;
        for (std::string& word : copy)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const int failure = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        if (failure != 0) {
            close(in[1]);
            close(out[0]);
            errno = failure;
            pid_ = -1;
            return false;
        }
        input_ = in[1];
        output_ = out[0];
        return true;
    }

    ~EngineChild() {
        closeInput();
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }

    bool send(const std::string& line) {
        const std::string data = line + "\n";
        std::size_t done = 0;
        while (done < data.size() && input_ >= 0) {
            const ssize_t n = write(input_, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return done == data.size();
    }

    void closeInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    // The next complete output line, waiting at most timeoutMs; false on a
    // timeout or at the end of the output (then atEnd() is true).
    bool readLine(std::string& line, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                buffer_.erase(0, end + 1);
                return true;
            }
            if (output_ < 0) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{output_, POLLIN, 0};
            const int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            char chunk[4096];
            const ssize_t n = read(output_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(output_);
                output_ = -1;
                if (!buffer_.empty()) {
                    line = buffer_;
                    buffer_.clear();
                    return true;
                }
                return false;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    bool atEnd() const { return output_ < 0 && buffer_.empty(); }

    // The exit status text once the process has ended within the timeout.
    std::string waitForExit(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
                return "killed by signal " + std::to_string(WTERMSIG(status));
            }
            if (std::chrono::steady_clock::now() >= deadline) return {};
            usleep(10000);
        }
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

// Reads the engine's answers, prints them and keeps the counts the plan
// waits for.
struct Listener {
    explicit Listener(EngineChild& child) : engine(child) {}

    EngineChild& engine;
    int closingAnswers = 0;
    Progress search; // the running search's reports
    std::vector<std::string> moves;
    std::chrono::steady_clock::time_point lastAnswer = std::chrono::steady_clock::now();

    // Handles the lines that arrive within timeoutMs; true when one came.
    bool take(int timeoutMs) {
        std::string line;
        if (!engine.readLine(line, timeoutMs)) return false;
        lastAnswer = std::chrono::steady_clock::now();
        std::printf("out: %s\n", line.c_str());
        std::fflush(stdout);
        if (isClosingAnswer(line)) ++closingAnswers;
        if (isMoveAnswer(line)) {
            moves.push_back(line);
            search = Progress{};
        }
        Progress report;
        if (readReport(line, report)) search.add(report);
        return true;
    }

    // A running search has got as far as the log's when it has searched as
    // many nodes (searches from the same state count the same nodes), or has
    // reached the depth and then gone quiet; a search that has already given
    // more moves than the log's is not waited for.
    bool searchReached(const Step& step) const {
        if (moves.size() > step.moves) return true;
        if (search.nodes >= step.search.nodes && search.depth >= step.search.depth) return true;
        return search.depth >= step.search.depth &&
               std::chrono::steady_clock::now() - lastAnswer > std::chrono::milliseconds(QUIET_MS);
    }

    // Waits until the step's answers are there; false after the timeout or
    // when the engine has ended.
    bool waitFor(const Step& step, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (closingAnswers < step.closingAnswers || !searchReached(step)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || engine.atEnd()) return false;
            take(static_cast<int>(std::min<long long>(left, QUIET_MS)));
        }
        return true;
    }
};

// The engine binary beside the tool's own binary.
std::string defaultEngine() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "vardel";
    const std::string self(path, static_cast<std::size_t>(length));
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "vardel";
}

int replayUsage() {
    std::fprintf(stderr,
                 "usage: vardel-tools replay [--timeout S] LOGFILE [-- [ENGINE_BINARY] [ARGS...]]\n"
                 "  (S: seconds to wait for an answer, default %d; the engine defaults to the\n"
                 "   vardel beside this program, with -xboard when the log is an XBoard one)\n",
                 DEFAULT_TIMEOUT_SECONDS);
    return TOOL_USAGE_ERROR;
}

} // namespace

int replayCommand(Engine&, int argc, char** argv) {
    int timeoutSeconds = DEFAULT_TIMEOUT_SECONDS;
    const char* logPath = nullptr;
    std::vector<std::string> engine;
    bool engineGiven = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            engineGiven = true;
            for (++i; i < argc; ++i)
                engine.emplace_back(argv[i]);
        } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc &&
                   parseNumber(argv[i + 1], 1, 86400, timeoutSeconds)) {
            ++i;
        } else if (logPath == nullptr && argv[i][0] != '-') {
            logPath = argv[i];
        } else {
            return replayUsage();
        }
    }
    if (logPath == nullptr) return replayUsage();

    std::ifstream in(logPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", logPath);
        return 1;
    }
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> logMoves;
    const LoggedRun run = readLastRun(log);
    const std::vector<Step> steps = planOf(run.entries, logMoves);
    if (steps.empty()) {
        std::fprintf(stderr, "%s holds no \" in: \" lines to replay\n", logPath);
        return 1;
    }
    if (run.start == RunStart::LOGFILE_OPTION)
        std::fprintf(stderr, "the run switched logging on with the option Logfile: the lines "
                             "before it are not in the log\n");

    // An engine argument list that starts with an option is for the default
    // binary. Without one, the command line is what the log tells of it: the
    // start banner comes from -log, an XBoard conversation needs -xboard. The
    // log does not tell -hash.
    if (engine.empty() || engine[0].empty() || engine[0][0] == '-')
        engine.insert(engine.begin(), defaultEngine());
    if (!engineGiven) {
        if (steps[0].line == "xboard" || startsWith(steps[0].line, "protover"))
            engine.emplace_back("-xboard");
        if (run.start == RunStart::LOG_OPTION) engine.emplace_back("-log");
    }
    std::string commandText;
    for (const std::string& word : engine)
        commandText += (commandText.empty() ? "" : " ") + word;
    std::fprintf(stderr, "replaying %zu lines of %s with: %s\n", steps.size(), logPath,
                 commandText.c_str());

    std::signal(SIGPIPE, SIG_IGN);
    EngineChild child;
    if (!child.start(engine)) {
        std::fprintf(stderr, "cannot start %s: %s\n", engine[0].c_str(), std::strerror(errno));
        return 1;
    }
    Listener listener(child);
    const int timeoutMs = timeoutSeconds * 1000;
    bool ended = false;
    for (std::size_t i = 0; i < steps.size() && !ended; ++i) {
        while (listener.take(0)) {
        }
        if (child.atEnd()) {
            std::fprintf(stderr, "the engine ended before line %zu: %s\n", i + 1,
                         steps[i].line.c_str());
            ended = true;
            break;
        }
        std::printf(" in: %s\n", steps[i].line.c_str());
        std::fflush(stdout);
        if (!child.send(steps[i].line)) {
            std::fprintf(stderr, "the engine does not read line %zu: %s\n", i + 1,
                         steps[i].line.c_str());
            ended = true;
            break;
        }
        if (!listener.waitFor(steps[i], timeoutMs) && !child.atEnd()) {
            std::fprintf(stderr, "no answer within %d s after line %zu: %s\n", timeoutSeconds,
                         i + 1, steps[i].line.c_str());
        }
    }
    // The end of the input ends the conversation when the log had no quit.
    child.closeInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!child.atEnd() && std::chrono::steady_clock::now() < deadline)
        listener.take(100);
    std::string status = child.waitForExit(2000);
    if (status.empty()) status = "still running after the input ended; killed";
    std::fprintf(stderr, "engine: %s\n", status.c_str());

    const std::vector<std::string>& replayed = listener.moves;
    std::size_t same = 0;
    while (same < logMoves.size() && same < replayed.size() && logMoves[same] == replayed[same])
        ++same;
    std::printf("Moves: log %zu, replay %zu\n", logMoves.size(), replayed.size());
    if (same == logMoves.size() && same == replayed.size()) {
        std::printf("Replay matches the log\n");
        return 0;
    }
    std::printf("Replay differs at move %zu: log \"%s\", replay \"%s\"\n", same + 1,
                same < logMoves.size() ? logMoves[same].c_str() : "(none)",
                same < replayed.size() ? replayed[same].c_str() : "(none)");
    return 1;
}

} // namespace vardel
