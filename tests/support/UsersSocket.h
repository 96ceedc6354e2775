// A listening socket of a user's, unix or TCP: bound and listened on by a
// process running as that user (so the kernel names them as the one who
// listens; a TCP socket is also made by them, the owner its table shows),
// then held by the test, which takes the connections made to it and what
// each sent. Stands for a bus, a display server or any listener a user
// starts where root's run might connect.
#pragma once

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace zrxtest {

// Binds a socket of this process's at the abstract name without listening,
// as root's run holds a display's name: a connection there is refused, and
// no one else may bind the name while the handle is held. The handle, or
// -1. Only system calls: a child may call it between fork and exec.
inline int bindAbstractName(const std::string& name) noexcept {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (name.size() + 1 >= sizeof a.sun_path) return -1;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a),
                          static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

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
    // A TCP address ("127.0.0.1", "::1", "0.0.0.0", "::", or IPv4 in IPv6's
    // mapped form, "::ffff:127.0.0.1") and port (0: one the kernel gives,
    // port() tells which).
    struct Tcp {
        std::string address;
        int port = 0;
    };
    UsersSocket(uid_t uid, gid_t gid, const Tcp& at) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pair[0]);
            int fd = -1;
            if (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0) fd = tcpListener(at);
            ::_exit(fd >= 0 && sendHandle(pair[1], fd) ? 0 : 1);
        }
        ::close(pair[1]);
        int status = 1;
        if (child > 0) fd_ = receiveHandle(pair[0]);
        ::close(pair[0]);
        listening_ = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0 && fd_ >= 0;
        if (listening_) server_ = std::thread([this] { serve(); });
    }
    // A socket the user makes and binds at the abstract name without
    // listening (bindAbstractName as that user): its handle, held by the
    // test, or -1.
    static int boundOnly(uid_t uid, gid_t gid, const std::string& name) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pair[0]);
            int fd = -1;
            if (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0) fd = bindAbstractName(name);
            ::_exit(fd >= 0 && sendHandle(pair[1], fd) ? 0 : 1);
        }
        ::close(pair[1]);
        const int fd = child > 0 ? receiveHandle(pair[0]) : -1;
        ::close(pair[0]);
        if (child > 0) ::waitpid(child, nullptr, 0);
        return fd;
    }
    ~UsersSocket() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    UsersSocket(const UsersSocket&) = delete;
    UsersSocket& operator=(const UsersSocket&) = delete;

    bool listening() const { return listening_; }
    // The TCP port it listens at, else -1.
    int port() const {
        sockaddr_in6 a{};
        socklen_t len = sizeof a;
        if (!listening_ || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
            (a.sin6_family != AF_INET && a.sin6_family != AF_INET6))
            return -1;
        // The port lies at the same place in both families' addresses.
        return ntohs(a.sin6_port);
    }
    // Connections taken so far, and everything they sent.
    int connections() const {
        std::lock_guard<std::mutex> hold(lock_);
        return connections_;
    }
    std::string received() const {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }
    // Waits until `count` connections were taken (a connection that closes
    // at once is counted at once), for no longer than the bound, which only
    // keeps a connection that never comes from holding the test.
    bool waitForConnections(int count, std::chrono::seconds bound = std::chrono::seconds(120)) const {
        std::unique_lock<std::mutex> hold(lock_);
        return taken_.wait_for(hold, bound, [&] { return connections_ >= count; });
    }
    // Ends the serving once every connection waiting is taken.
    void stop() {
        stop_ = true;
        if (server_.joinable()) server_.join();
    }

private:
    static int tcpListener(const Tcp& at) {
        sockaddr_in a4{};
        sockaddr_in6 a6{};
        const bool v6 = at.address.find(':') != std::string::npos;
        a4.sin_family = AF_INET;
        a4.sin_port = htons(static_cast<uint16_t>(at.port));
        a6.sin6_family = AF_INET6;
        a6.sin6_port = a4.sin_port;
        if (::inet_pton(v6 ? AF_INET6 : AF_INET, at.address.c_str(),
                        v6 ? static_cast<void*>(&a6.sin6_addr) : static_cast<void*>(&a4.sin_addr)) != 1)
            return -1;
        const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // IPv6 only, but for the mapped form, which is IPv4 taken on IPv6.
        const int only6 = at.address.rfind("::ffff:", 0) != 0;
        if (fd < 0 || (v6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only6, sizeof only6) != 0) ||
            ::bind(fd, v6 ? reinterpret_cast<sockaddr*>(&a6) : reinterpret_cast<sockaddr*>(&a4),
                   v6 ? sizeof a6 : sizeof a4) != 0 ||
            ::listen(fd, 64) != 0)
            return -1;
        return fd;
    }
    // One byte that carries a handle (SCM_RIGHTS).
    struct HandleMessage {
        char byte = 0;
        alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
        iovec io{&byte, 1};
        msghdr m{};
        HandleMessage() {
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = space;
            m.msg_controllen = sizeof space;
        }
    };
    static bool sendHandle(int over, int fd) {
        HandleMessage h;
        cmsghdr* c = CMSG_FIRSTHDR(&h.m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
        return ::sendmsg(over, &h.m, 0) == 1;
    }
    static int receiveHandle(int over) {
        HandleMessage h;
        if (::recvmsg(over, &h.m, MSG_CMSG_CLOEXEC) != 1) return -1;
        const cmsghdr* c = CMSG_FIRSTHDR(&h.m);
        if (!c || c->cmsg_type != SCM_RIGHTS) return -1;
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
        return fd;
    }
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
            {
                std::lock_guard<std::mutex> hold(lock_);
                ++connections_;
                received_ += got;
            }
            taken_.notify_all();
        }
    }

    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::thread server_;
    mutable std::mutex lock_;
    mutable std::condition_variable taken_;
    int connections_ = 0;
    std::string received_;
};

}  // namespace zrxtest
