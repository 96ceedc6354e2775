// A process of root's whose working folder is in a user's folder and which
// holds files of that user's open: what a user's own `su` is while it waits
// at its password prompt. Its links under /proc/<pid> (cwd, fd/N) lead into
// the user's folder, though the process and its links are root's.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <vector>

namespace zrxtest {

class WaitingRootProcess {
public:
    // Stands in `folder`, holding `files` open for reading; it waits on a
    // pipe until the object ends.
    WaitingRootProcess(const std::string& folder, const std::vector<std::string>& files) {
        int ready[2], hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls between the fork and the end.
            ::close(ready[0]);
            ::close(hold[1]);
            int ok = ::chdir(folder.c_str()) == 0 ? 1 : 0;
            for (const std::string& f : files) {
                const int fd = ok ? ::open(f.c_str(), O_RDONLY | O_NOFOLLOW) : -1;
                if (fd < 0) ok = 0;
                if (::write(ready[1], &fd, sizeof fd) != sizeof fd) ::_exit(1);
            }
            if (::write(ready[1], &ok, sizeof ok) != sizeof ok) ::_exit(1);
            char c;
            while (::read(hold[0], &c, 1) < 0) {}
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        int ok = 0;
        for (size_t i = 0; pid_ > 0 && i < files.size(); ++i) {
            int fd = -1;
            if (::read(ready[0], &fd, sizeof fd) == sizeof fd) fds_.push_back(fd);
        }
        if (pid_ > 0 && (::read(ready[0], &ok, sizeof ok) != sizeof ok || fds_.size() != files.size())) ok = 0;
        ::close(ready[0]);
        ready_ = ok == 1;
    }
    ~WaitingRootProcess() {
        if (hold_ >= 0) ::close(hold_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    WaitingRootProcess(const WaitingRootProcess&) = delete;
    WaitingRootProcess& operator=(const WaitingRootProcess&) = delete;

    // Stands in the folder with every file open.
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    std::string proc() const { return "/proc/" + std::to_string(pid_); }
    std::string cwd() const { return proc() + "/cwd"; }
    // The link of the i-th file it holds.
    std::string fd(size_t i) const { return proc() + "/fd/" + std::to_string(i < fds_.size() ? fds_[i] : -1); }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    std::vector<int> fds_;
    bool ready_ = false;
};

}  // namespace zrxtest
