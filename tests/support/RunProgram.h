// A program run by a test with an environment of its own, bounded by a
// generous time: one that does not end by then is killed and reported so
// (the bound only keeps a hang from holding the run; it judges no speed).
// A program started as root may be given a folder of the test's for root's
// home (RootsHome.h).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/RootsHome.h"

extern char** environ;

namespace zrxtest {

struct ProgramRun {
    bool ended = false;  // false: killed at the bound
    int exitCode = -1;   // -1 unless it exited
    std::string output;  // stdout and stderr together
};

// Starts argv[0] with the process's environment changed by `changes` (a
// value of nullopt removes the variable), its stdout and stderr into the
// handle `out` (closed here). With `rootsHome`, a folder of root's no one
// else may enter, the program finds that folder at root's account home, in
// a mount namespace of its own; a program that could not be given it does
// not run (a case that gives it one skips first where the system refuses
// such namespaces: ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS). The pid, or -1 with
// why in `failed`.
inline pid_t startProgram(const std::vector<std::string>& argv,
                          const std::map<std::string, std::optional<std::string>>& changes,
                          const std::string& rootsHome, int out, std::string& failed) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        const std::string v(*e);
        const size_t eq = v.find('=');
        if (eq != std::string::npos) vars[v.substr(0, eq)] = v.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) vars[name] = *value;
        else vars.erase(name);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : vars) envText.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText(argv);
    for (std::string& a : argText) args.push_back(a.data());
    args.push_back(nullptr);

    const std::string accountHome = rootsHome.empty() ? std::string() : rootsAccountHome();
    if (!rootsHome.empty() && (accountHome.empty() || !rootsOwnHomeFolder(rootsHome))) {
        failed = "no stand-in for root's home: " + rootsHome + " over '" + accountHome + "'";
        ::close(out);
        return -1;
    }
    // Only system calls between the fork and exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
        if (!rootsHome.empty() && standInForRootsHome(rootsHome.c_str(), accountHome.c_str()) != 0) {
            constexpr char kNoHome[] = "no mount namespace with the test's folder for root's home\n";
            (void)!::write(2, kNoHome, sizeof kNoHome - 1);
            ::_exit(127);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    return pid;
}

// Runs the program as startProgram starts it, until it ends or the bound
// passes.
inline ProgramRun runProgram(const std::vector<std::string>& argv,
                             const std::map<std::string, std::optional<std::string>>& changes, int boundSeconds = 120,
                             const std::string& rootsHome = std::string()) {
    ProgramRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    const pid_t pid = startProgram(argv, changes, rootsHome, out[1], run.output);
    if (pid < 0) {
        ::close(out[0]);
        return run;
    }
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
    bool open = true;
    while (open) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(bound - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) run.output.append(buf, static_cast<size_t>(n));
        else open = false;
    }
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        // Still running at the bound, or its output closed early: waited
        // for up to the bound, then ended.
        while (std::chrono::steady_clock::now() < bound && ::waitpid(pid, &status, WNOHANG) == 0) ::usleep(20000);
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
    }
    run.ended = true;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A program started as startProgram starts it that runs beside the test
// until the test ends it.
class StartedProgram {
public:
    StartedProgram(const std::vector<std::string>& argv,
                   const std::map<std::string, std::optional<std::string>>& changes,
                   const std::string& rootsHome = std::string()) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = startProgram(argv, changes, rootsHome, out[1], output_);
        if (pid_ < 0) {
            ::close(out[0]);
            return;
        }
        reader_ = std::thread([this, fd = out[0]] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) output_.append(buf, static_cast<size_t>(n));
            ::close(fd);
        });
    }
    ~StartedProgram() { end(); }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    bool started() const { return pid_ > 0; }
    // Ends it where it still runs, and answers everything it wrote.
    std::string end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
        return output_;
    }

private:
    pid_t pid_ = -1;
    std::string output_;
    std::thread reader_;
};

}  // namespace zrxtest
