#include "platform/win/Process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/runtime/ProgramFolders.h"
#include "platform/runtime/RootsDisplay.h"

extern char** environ;

namespace {

// The kernel's flag for close_range that marks the handles closed on exec
// instead of closing them.
constexpr unsigned kCloseRangeOnExec = 1u << 2;

// How the started program begins, settled before the fork: between the
// fork and the exec the child only makes system calls.
struct TBeginning {
    std::string folder;          // empty: the caller's
    int keep[3] = {-1, -1, -1};  // handles that stay open across the exec
};

TBeginning beginningOfAStart(int program) {
    TBeginning b;
    if (::geteuid() == 0) b.folder = ownHomeDir().str();
    b.keep[0] = program;
    b.keep[1] = displayKeyHandle();
    b.keep[2] = displayNameHandle();
    return b;
}

// In the child: the working folder, and every handle above the standard
// three closed on exec but those kept. False (errno) where no folder could
// be entered.
bool begin(const TBeginning& b) {
    if (!b.folder.empty() && ::chdir(b.folder.c_str()) != 0 && ::chdir("/") != 0) return false;
#ifdef SYS_close_range
    const bool marked = ::syscall(SYS_close_range, 3u, ~0u, kCloseRangeOnExec) == 0;
#else
    const bool marked = false;
#endif
    if (!marked) {
        // A kernel without it: each handle up to the limit.
        rlimit limit{};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 1u << 20) : 1024;
        for (rlim_t fd = 3; fd < last; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }
    for (const int fd : b.keep)
        if (fd >= 0) ::fcntl(fd, F_SETFD, 0);
    return true;
}

// Forks, begins the child as planned and runs exec there; the parent learns
// whether the exec succeeded through a pipe that closes on it (or carries
// the error number), and collects the child once it ends. 0, or the error.
template <class Exec> int startDetached(const TBeginning& b, Exec exec) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t pid = ::fork();
    const int forkError = errno;
    if (pid == 0) {
        if (begin(b)) exec();
        const int e = errno;
        if (::write(report[1], &e, sizeof e) < 0) ::_exit(126);
        ::_exit(127);
    }
    ::close(report[1]);
    int err = 0;
    if (pid < 0) {
        err = forkError;
    } else {
        int e = 0;
        ssize_t n;
        while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {}
        if (n == static_cast<ssize_t>(sizeof e)) err = e ? e : ENOEXEC;
    }
    ::close(report[0]);
    if (pid > 0)
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        }).detach();
    return err;
}

// The program a name leads to in PATH, as the shell finds it, but that an
// empty entry names no folder (the shell's would be the working folder);
// empty where none.
std::string programOnPath(const char* name) {
    if (std::strchr(name, '/')) return name;
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    for (size_t b = 0; b < folders.size();) {
        const size_t e = std::min(folders.find(':', b), folders.size());
        const std::string candidate = folders.substr(b, e - b) + "/" + name;
        struct stat st {};
        if (e > b && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        b = e + 1;
    }
    return std::string();
}

}  // namespace

int startDetachedProcess(int fd, const char* name, TCString& errorText) {
    errorText.clear();
    int err = 0;
    char head[2] = {};
    if (fd < 0) err = EBADF;
    else if (::pread(fd, head, sizeof head, 0) < 0) err = errno;
    if (!err) {
        // A script's interpreter reads it through /dev/fd/<fd>: the handle
        // stays open across the start there; a program needs nothing of it.
        const bool script = head[0] == '#' && head[1] == '!';
        TBeginning b = beginningOfAStart(script ? fd : -1);
        char* const argv[] = {const_cast<char*>(name && *name ? name : "update"), nullptr};
        err = startDetached(b, [&] { ::fexecve(fd, argv, environ); });
    }
    if (err) errorText = std::strerror(err);
    return err;
}

int startDetachedCommand(const char* name, const std::vector<std::string>& args) {
    if (!name || !*name || args.empty()) return EINVAL;
    const std::string program = programOnPath(name);
    if (program.empty()) return ENOENT;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return startDetached(beginningOfAStart(-1), [&] { ::execve(program.c_str(), argv.data(), environ); });
}
