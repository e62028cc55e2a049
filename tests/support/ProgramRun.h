// Runs a program for a test and collects what it printed: through pipes, or with a
// pseudo-terminal as its standard input, output and error.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;  // with a terminal: everything it wrote there
};

namespace program_run {

inline std::vector<char*> Argv(const std::string& program, std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

inline int Status(pid_t pid) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Whether a reader has read enough and closes its end; asked as reads come and about every 20 ms,
// so that it may say so on what came or on another state.
using Enough = std::function<bool(const std::string& read)>;

struct Source {
    int fd;
    std::string* text;
    Enough enough = nullptr;  // none: read to the end
};

// Reads every descriptor until all are closed, or have given enough; `whileRunning` runs about
// every 20 ms.
inline void Drain(std::vector<Source> sources, const std::function<void()>& whileRunning) {
    while (!sources.empty()) {
        std::vector<pollfd> polls;
        for (const Source& source : sources) polls.push_back({source.fd, POLLIN, 0});
        poll(polls.data(), polls.size(), 20);
        if (whileRunning) whileRunning();
        for (std::size_t i = polls.size(); i-- > 0;) {
            bool ended = false;
            if (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t got = read(polls[i].fd, buffer, sizeof buffer);
                if (got > 0)
                    sources[i].text->append(buffer, static_cast<std::size_t>(got));
                else
                    ended = true;
            }
            if (ended || (sources[i].enough && sources[i].enough(*sources[i].text))) {
                close(polls[i].fd);
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

}  // namespace program_run

// Through pipes, in folder `cwd` (empty: this process's); `input` is its standard input.
// `whileRunning(pid)` may signal it. Its standard output is read to the end, or until the reader
// has `enoughOutput` and closes it, as `head -1` does after a line.
inline ProgramRun RunProgram(const std::string& program, std::vector<std::string> args,
                             const std::string& input = "", const std::string& cwd = "",
                             const std::function<void(pid_t)>& whileRunning = nullptr,
                             const program_run::Enough& enoughOutput = nullptr) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const std::vector<char*> argv = program_run::Argv(program, args);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    ProgramRun run;
    program_run::Drain({{out[0], &run.out, enoughOutput}, {err[0], &run.err}},
                       whileRunning ? std::function<void()>([&] { whileRunning(pid); }) : nullptr);
    run.status = program_run::Status(pid);
    return run;
}

// Whether `signal`, sent to process `pid`, still waits to be taken by it (its handler has not
// begun): a test that must know the program heard a signal waits until this turns false.
inline bool SignalPending(pid_t pid, int signal) {
    const unsigned long long bit = 1ull << (signal - 1);
    const auto pending = [&](const std::filesystem::path& status, const std::string& field) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(field, 0) == 0) return (std::stoull(line.substr(field.size()), nullptr, 16) & bit) != 0;
        return false;
    };
    const std::filesystem::path process = "/proc/" + std::to_string(pid);
    if (pending(process / "status", "ShdPnd:")) return true;
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator(process / "task", gone))
        if (pending(task.path() / "status", "SigPnd:")) return true;
    return false;
}

// Whether a thread of process `pid` sleeps in the kernel function `where` (its wchan): in
// "wait_for_partner", say, opening a pipe that nobody writes.
inline bool WaitsIn(pid_t pid, const std::string& where) {
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(pid) + "/task", gone)) {
        std::ifstream in(task.path() / "wchan");
        std::string function;
        if (std::getline(in, function) && function == where) return true;
    }
    return false;
}

// Whether the main thread of process `pid` sleeps waiting for events (in poll): a program in
// its event loop.
inline bool WaitsForEvents(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    return (in >> call) && (call == SYS_poll || call == SYS_ppoll || call == SYS_epoll_wait ||
                            call == SYS_epoll_pwait);
}

// With a pseudo-terminal, of 100 columns and 30 rows unless told.
inline ProgramRun RunProgramOnTerminal(const std::string& program, std::vector<std::string> args,
                                       unsigned short columns = 100, unsigned short rows = 30) {
    const std::vector<char*> argv = program_run::Argv(program, args);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProgramRun run;
    program_run::Drain({{terminal, &run.err}}, nullptr);
    run.status = program_run::Status(pid);
    return run;
}
