// Starts a program as a child process with pipes on its standard streams, the
// way a GUI starts the engine, so tests can talk to the built binary.
#pragma once

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vardel::test {

#ifdef VARDEL_EMULATED_PROGRAMS
inline constexpr const char* EMULATED_PROGRAMS = VARDEL_EMULATED_PROGRAMS;
#else
inline constexpr const char* EMULATED_PROGRAMS = nullptr;
#endif

// The environment of a child program started under the given name: this
// process's. In a cross build the engine and the tools are launcher scripts
// (in the folder EMULATED_PROGRAMS) that run the real ones through an
// emulator; a script cannot see the name it was started under, so that name
// travels in VARDEL_ARGV0, for the log file's place, to a launcher only.
inline std::vector<std::string> childEnvironment(const std::string& program,
                                                 const std::string& name) {
    std::vector<std::string> environment;
    if (EMULATED_PROGRAMS && program.rfind(EMULATED_PROGRAMS, 0) == 0)
        environment.push_back("VARDEL_ARGV0=" + name);
    for (char** e = environ; *e != nullptr; ++e)
        if (!EMULATED_PROGRAMS || std::strncmp(*e, "VARDEL_ARGV0=", 13) != 0)
            environment.emplace_back(*e);
    return environment;
}

class EngineProcess {
  public:
    // Starts program with the given arguments (argument 0 included) in the
    // given working directory (empty: the current one).
    EngineProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDirectory = "") {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        std::vector<std::string> argumentCopy = arguments;
        if (argumentCopy.empty()) argumentCopy.push_back(program);
        std::vector<char*> argv;
        for (auto& a : argumentCopy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const char* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
        std::vector<std::string> environment = childEnvironment(program, argumentCopy[0]);
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            if (directory && chdir(directory) != 0) _exit(127);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input_ = in[1];
        output_ = out[0];
        error_ = err[0];
        signal(SIGPIPE, SIG_IGN);
    }

    ~EngineProcess() {
        closeInput();
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
        if (error_ >= 0) close(error_);
    }

    bool started() const { return pid_ > 0; }
    // The child's process id, for tests that send it signals.
    pid_t pid() const { return pid_; }

    void send(const std::string& text) {
        std::string data = text + "\n";
        sendRaw(data);
    }
    void sendRaw(const std::string& data) {
        const char* p = data.data();
        std::size_t left = data.size();
        while (left > 0 && input_ >= 0) {
            ssize_t n = write(input_, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    void closeInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    // The next line of standard output (without its line feed); false on
    // end of output or when nothing arrives within the timeout.
    bool readLine(std::string& line, int timeoutMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::size_t end = outputBuffer_.find('\n');
            if (end != std::string::npos) {
                line = outputBuffer_.substr(0, end);
                outputBuffer_.erase(0, end + 1);
                return true;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0 || !fill(output_, outputBuffer_, left)) return false;
        }
    }

    // Reads lines until one equals the expected text; collects the lines read.
    bool readUntil(const std::string& expected, std::vector<std::string>* lines = nullptr,
                   int timeoutMs = 10000) {
        std::string line;
        while (readLine(line, timeoutMs)) {
            if (lines) lines->push_back(line);
            if (line == expected) return true;
        }
        return false;
    }

    // Closes the input if still open and waits for the exit; returns the
    // exit code, or -1 when the process did not end within the timeout.
    int waitForExit(int timeoutMs = 10000) {
        closeInput();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            drain();
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                drain();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(2000);
        }
        return -1;
    }

    // Everything the process wrote to standard output and error so far.
    std::string allOutput() {
        drain();
        return outputBuffer_;
    }
    std::string allErrors() {
        drain();
        return errorBuffer_;
    }

  private:
    static bool fill(int fd, std::string& buffer, int timeoutMs) {
        if (fd < 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    void drain() {
        while (fill(output_, outputBuffer_, 0)) {
        }
        while (fill(error_, errorBuffer_, 0)) {
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    bool exited_ = false;
    std::string outputBuffer_;
    std::string errorBuffer_;
};

// A program run to its end: its exit code and everything it wrote.
struct ProgramResult {
    int exitCode;
    std::string out;
    std::string err;
};

inline ProgramResult runProgram(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const std::string& workingDirectory = "", int timeoutMs = 120000) {
    EngineProcess process(program, arguments, workingDirectory);
    const int code = process.waitForExit(timeoutMs);
    return ProgramResult{code, process.allOutput(), process.allErrors()};
}

} // namespace vardel::test
