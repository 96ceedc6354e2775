// Processes in a pid namespace of a case's own, with a /proc of its own:
// the numbers there are the case's to give, so that the number a process
// had goes to the next process for certain (ns_last_pid). And the name in
// /proc of a number no process has.
#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>

#include "support/OtherUsers.h"
#include "support/PrivateMounts.h"
#include "support/WaitingChild.h"

namespace zrxtest {

// What inOwnProcesses answers where no such namespace could be made.
inline constexpr int kNoOwnProcesses = 125;

// Runs fn as the first process of a pid namespace of its own, in a mount
// namespace of its own (enterPrivateMounts, so also in a chroot) where
// /proc shows that pid namespace; answers what fn answered (0 to 124), or
// kNoOwnProcesses. A case skips first where the system refuses such
// namespaces: ZRX_SKIP_WITHOUT_OWN_PROCESSES.
inline int inOwnProcesses(const std::function<int()>& fn) {
    const auto exitCode = [](pid_t pid) {
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return kNoOwnProcesses;
        return WEXITSTATUS(status);
    };
    const pid_t child = ::fork();
    if (child != 0) return exitCode(child);
    // The child's mounts are its own at once; the processes it starts next
    // are in the new pid namespace.
    if (!enterPrivateMounts(CLONE_NEWPID).ok()) ::_exit(kNoOwnProcesses);
    const pid_t first = ::fork();
    if (first == 0) {
        if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) ::_exit(kNoOwnProcesses);
        ::_exit(fn());
    }
    ::_exit(exitCode(first));
}

// A process of the user's standing in `folder` until the object ends. In a
// pid namespace of the case's own, `number` (above 1) is the number it gets
// where no other process starts meanwhile.
class UsersWaitingProcess {
public:
    UsersWaitingProcess(const OtherUser& user, const std::string& folder, pid_t number = 0)
        : child_((nextNumber(number), [&user, &folder](int reply) {
              const char ok = ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0 &&
                                      ::chdir(folder.c_str()) == 0
                                  ? 'y'
                                  : 'n';
              if (::write(reply, &ok, 1) != 1) ::_exit(1);
          })) {
        char ok = 'n';
        ready_ = child_.read(&ok, 1) && ok == 'y';
    }

    bool ready() const { return ready_; }
    pid_t pid() const { return child_.pid(); }

private:
    // The number the next process is given, where it is above 1.
    static void nextNumber(pid_t number) {
        if (number <= 1) return;
        std::ofstream last("/proc/sys/kernel/ns_last_pid");
        last << number - 1;
    }

    WaitingChild child_;
    bool ready_ = false;
};

// "/proc/<N>" for a number no process or thread has now, counted down from
// the highest the system gives.
inline std::string freeProcessPath() {
    long highest = 32768;
    std::ifstream("/proc/sys/kernel/pid_max") >> highest;
    for (long n = highest - 1; n > 1; --n) {
        const std::string path = "/proc/" + std::to_string(n);
        if (::kill(static_cast<pid_t>(n), 0) != 0 && errno == ESRCH && ::access(path.c_str(), F_OK) != 0) return path;
    }
    return std::string();
}

}  // namespace zrxtest

// Skips the case, naming why, where the system refuses it a pid namespace
// with a /proc of its own (namespaces need CAP_SYS_ADMIN).
#define ZRX_SKIP_WITHOUT_OWN_PROCESSES() ZRX_SKIP_WITHOUT_NAMESPACES(CLONE_NEWPID)
