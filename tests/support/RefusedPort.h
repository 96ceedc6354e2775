// A TCP port on the loopback where nothing listens, held for the object's
// life: the test binds it, on 127.0.0.1 and on ::1 (where the machine has
// IPv6), and never listens, so that a connection there is refused and no
// other program is given the port meanwhile (the kernel hands out no port
// in use, and a bind at it fails). Its number is one of an X display's
// ports (6000 and up), so that it can stand for a display no one serves.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zrxtest {

class RefusedPort {
public:
    // reusable: a program under test may still bind the port and listen
    // there (as one given the number would, setting SO_REUSEADDR as
    // servers do), and no one else may.
    explicit RefusedPort(bool reusable = false) {
        for (int attempt = 0; attempt < 100 && port_ < 0; ++attempt) {
            close();
            v4_ = bound(AF_INET, 0, reusable);
            const int port = portOf(v4_);
            if (port < 6000) continue;
            v6_ = bound(AF_INET6, port, reusable);
            if (v6_ >= 0 || errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT) port_ = port;
        }
    }
    ~RefusedPort() { close(); }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    // The port, or -1 where none could be held.
    int port() const { return port_; }

private:
    static int bound(int family, int port, bool reusable) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        const int on = 1;
        if (reusable) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a4{};
        sockaddr_in6 a6{};
        a4.sin_family = AF_INET;
        a4.sin_port = htons(static_cast<uint16_t>(port));
        a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a6.sin6_family = AF_INET6;
        a6.sin6_port = a4.sin_port;
        a6.sin6_addr = in6addr_loopback;
        const bool v6 = family == AF_INET6;
        if ((v6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) ||
            ::bind(fd, v6 ? reinterpret_cast<sockaddr*>(&a6) : reinterpret_cast<sockaddr*>(&a4),
                   v6 ? sizeof a6 : sizeof a4) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        return fd;
    }
    static int portOf(int fd) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
        return ntohs(a.sin_port);
    }
    void close() {
        for (int* fd : {&v4_, &v6_})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    int v4_ = -1, v6_ = -1;
    int port_ = -1;
};

}  // namespace zrxtest
