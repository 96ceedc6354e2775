// A child process that sets itself up and then waits until the object
// ends: the skeleton of the tests' stand-ins for processes that wait (a
// user's `su` at its prompt, a user's process at a given number).
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <utility>

namespace zrxtest {

class WaitingChild {
public:
    // The child runs `setUp(reply)`, where `reply` is a pipe's end whose
    // other end read() reads, then waits. Only system calls in the set-up:
    // it follows a fork.
    template <class SetUp> explicit WaitingChild(SetUp&& setUp) {
        int reply[2], hold[2];
        if (::pipe2(reply, O_CLOEXEC) != 0) return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(reply[0]);
            ::close(reply[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(reply[0]);
            ::close(hold[1]);
            std::forward<SetUp>(setUp)(reply[1]);
            ::close(reply[1]);
            char c;
            while (::read(hold[0], &c, 1) < 0) {}
            ::_exit(0);
        }
        ::close(reply[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        if (pid_ > 0) reply_ = reply[0];
        else ::close(reply[0]);
    }
    ~WaitingChild() {
        for (const int fd : {reply_, hold_})
            if (fd >= 0) ::close(fd);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    // The child's number, or -1 where it could not be started.
    pid_t pid() const { return pid_; }
    // Reads `size` bytes the set-up wrote: whether they came whole.
    bool read(void* to, size_t size) const {
        return reply_ >= 0 && ::read(reply_, to, size) == static_cast<ssize_t>(size);
    }

private:
    pid_t pid_ = -1;
    int reply_ = -1;
    int hold_ = -1;
};

}  // namespace zrxtest
