#include "platform/win/Process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/runtime/RootsDisplay.h"

extern char** environ;

namespace {

std::vector<pid_t>& started() {
    static std::vector<pid_t> pids;
    return pids;
}

// Our children that have ended are collected, so none lingers; others' are left alone.
void reapEnded() {
    auto& pids = started();
    for (size_t i = 0; i < pids.size();) {
        if (::waitpid(pids[i], nullptr, WNOHANG) != 0) pids.erase(pids.begin() + long(i));
        else ++i;
    }
}

}  // namespace

int startDetachedProcess(int fd, const char* name, TCString& errorText) {
    errorText.clear();
    reapEnded();
    int err = 0;
    char head[2] = {};
    int report[2] = {-1, -1};
    if (fd < 0) err = EBADF;
    else if (::pread(fd, head, sizeof head, 0) < 0 || ::pipe2(report, O_CLOEXEC) != 0) err = errno;
    if (!err) {
        // A script's interpreter reads it through /dev/fd/<fd>: the handle stays
        // open across the start there; a program needs nothing of it.
        const bool script = head[0] == '#' && head[1] == '!';
        char* const argv[] = {const_cast<char*>(name && *name ? name : "update"), nullptr};
        const pid_t pid = ::fork();
        const int forkError = errno;
        if (pid == 0) {
            if (script) ::fcntl(fd, F_SETFD, 0);
            // The display's key of root's run, which its XAUTHORITY names
            // (/proc/self/fd/N), and the display's name it holds: the started
            // program keeps them open.
            for (const int kept : {displayKeyHandle(), displayNameHandle()})
                if (kept >= 0) ::fcntl(kept, F_SETFD, 0);
            ::fexecve(fd, argv, environ);
            const int e = errno;
            if (::write(report[1], &e, sizeof e) < 0) ::_exit(126);
            ::_exit(127);
        }
        ::close(report[1]);
        if (pid < 0) {
            err = forkError;
        } else {
            // The report's end closes as the start succeeds; an error number
            // arrives when it failed.
            int e = 0;
            ssize_t n;
            while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {}
            if (n == static_cast<ssize_t>(sizeof e)) {
                err = e ? e : ENOEXEC;
                ::waitpid(pid, nullptr, 0);
            } else {
                started().push_back(pid);
            }
        }
        ::close(report[0]);
    }
    if (err) errorText = std::strerror(err);
    return err;
}
