// A listening unix socket of a user's: bound and listened on by a process
// running as that user (so the kernel names them as the one who listens),
// then held by the test, which takes the connections made to it and what
// each sent. Stands for a bus, a display server or any listener a user
// starts where root's run might connect.
#pragma once

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace zrxtest {

class UsersSocket {
public:
    // name: a file, or (abstract) a name in the abstract space.
    UsersSocket(uid_t uid, gid_t gid, const std::string& name, bool abstract) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const size_t at = abstract ? 1 : 0;
        if (fd_ < 0 || name.size() + at >= sizeof a.sun_path) return;
        std::memcpy(a.sun_path + at, name.data(), name.size());
        const auto len =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + name.size() + (abstract ? 0 : 1));
        const pid_t child = ::fork();
        if (child == 0) {
            const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
                            ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), len) == 0 && ::listen(fd_, 64) == 0;
            ::_exit(ok ? 0 : 1);
        }
        int status = 1;
        listening_ =
            child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (listening_) server_ = std::thread([this] { serve(); });
    }
    ~UsersSocket() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    UsersSocket(const UsersSocket&) = delete;
    UsersSocket& operator=(const UsersSocket&) = delete;

    bool listening() const { return listening_; }
    // Connections taken so far, and everything they sent.
    int connections() const {
        std::lock_guard<std::mutex> hold(lock_);
        return connections_;
    }
    std::string received() const {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }
    // Ends the serving once every connection waiting is taken.
    void stop() {
        stop_ = true;
        if (server_.joinable()) server_.join();
    }

private:
    // Takes each connection, reads what it sends until it stops for a
    // moment (a client waiting on an answer), and closes it: a client that
    // waits for an answer gets none and ends.
    void serve() {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready <= 0) {
                if (stop_) return;
                continue;
            }
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string got;
            char buf[4096];
            for (;;) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 500) <= 0) break;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            }
            ::close(c);
            std::lock_guard<std::mutex> hold(lock_);
            ++connections_;
            received_ += got;
        }
    }

    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::thread server_;
    mutable std::mutex lock_;
    int connections_ = 0;
    std::string received_;
};

}  // namespace zrxtest
