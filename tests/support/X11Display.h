// X displays for the tests of root's display: the X library's socket
// folder of the case's own, display numbers no one uses, real X servers
// (Xvfb) of root's or of a user's, and a display's key file.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/OtherUsers.h"
#include "support/TempDir.h"

extern char** environ;

namespace zrxtest {

// Where the X library looks for a local display's socket (number appended).
constexpr char kX11Sockets[] = "/tmp/.X11-unix/X";

// The X library's socket folder of the case's own: root's, sticky and
// writable by all, as the system makes it, on a fresh file system mounted in
// a mount namespace this thread enters (the threads it starts afterwards,
// and the processes it starts, are in it too); the machine's folder is
// neither seen nor changed. Left again at the end, once no thread started
// meanwhile shares it.
class PrivateX11Folder {
public:
    PrivateX11Folder() {
        // Where the system has not made it yet, made as the system makes it.
        if (::mkdir("/tmp/.X11-unix", 0700) == 0) ::chmod("/tmp/.X11-unix", 01777);
        ok_ = old_ >= 0 && ::unshare(CLONE_NEWNS) == 0 &&
              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              ::mount("tmpfs", "/tmp/.X11-unix", "tmpfs", 0, "mode=1777") == 0;
    }
    ~PrivateX11Folder() {
        if (old_ >= 0 && ::setns(old_, CLONE_NEWNS) != 0) ADD_FAILURE() << "the mount namespace is not back";
        if (old_ >= 0) ::close(old_);
    }
    PrivateX11Folder(const PrivateX11Folder&) = delete;
    PrivateX11Folder& operator=(const PrivateX11Folder&) = delete;
    bool ok() const { return ok_; }

private:
    int old_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    bool ok_ = false;
};

// Whether a connection to the unix socket (abstract or file) is taken.
inline bool unixServed(const std::string& name, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const size_t lead = abstract ? 1 : 0;
    std::memcpy(a.sun_path + lead, name.data(), name.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + lead + name.size() + (abstract ? 0 : 1));
    const bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 || errno == EAGAIN;
    ::close(fd);
    return taken;
}

// Binds the abstract name without listening, as root's run holds a
// display's name: the handle, or -1.
inline int bindAbstractName(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (fd < 0 || name.size() + 1 >= sizeof a.sun_path) return -1;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Whether the TCP port is bound on the loopback (IPv4 or IPv6).
inline bool portInUse(int port) {
    bool used = false;
    for (const int family : {AF_INET, AF_INET6}) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        sockaddr_storage s{};
        socklen_t len;
        if (family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&s);
            a->sin_family = AF_INET;
            a->sin_port = htons(static_cast<uint16_t>(port));
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&s);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(static_cast<uint16_t>(port));
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&s), len) != 0 && errno == EADDRINUSE) used = true;
        ::close(fd);
    }
    return used;
}

// A display number whose sockets (abstract, file, TCP port on the loopback)
// and lock file no one uses, starting from a number of this process's own.
inline int unusedDisplay(int from = 1000 + ::getpid() % 20000) {
    for (int n = from;; ++n) {
        const std::string name = kX11Sockets + std::to_string(n);
        if (!unixServed(name, true) && ::access(name.c_str(), F_OK) != 0 &&
            ::access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0 && !portInUse(6000 + n))
            return n;
    }
}

// A display's key file holding one key, for any host, of that display.
inline std::string displayKeyFile(int display, const std::string& cookie) {
    auto field = [](const std::string& s) {
        return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xff)} + s;
    };
    return std::string("\xff\xff", 2) + field("") + field(std::to_string(display)) + field("MIT-MAGIC-COOKIE-1") +
           field(cookie);
}

// A key file of the display's with a key of the owner's, the X server's
// -auth: the owner's home's .Xauthority; empty where it was not made.
inline std::string keyOfDisplay(const OtherUser& owner, const std::string& home, int display,
                                const std::string& cookie) {
    const std::string key = home + "/.Xauthority";
    writeFile(key, displayKeyFile(display, cookie));
    if (::chown(key.c_str(), owner.uid, owner.gid) != 0 || ::chmod(key.c_str(), 0600) != 0) return std::string();
    return key;
}

// A real X server (Xvfb) running as the user, on the display number given
// or on the first free one from it, with the options given ("-nolisten
// local", "-listen tcp", "-auth FILE"); ready once it has written its
// number (-displayfd). Ended with the object.
class XServer {
public:
    XServer(uid_t uid, gid_t gid, int from, const std::vector<std::string>& options) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        std::vector<std::string> args{"/usr/bin/Xvfb", ":" + std::to_string(from), "-displayfd",
                                      std::to_string(ready[1]), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                                      // A server that resets as its last client leaves refuses the
                                      // next one for a moment: cases in turn connect anew.
                                      "-noreset"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ready[1]);
        std::string number;
        char c;
        while (pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(ready[0]);
        if (!number.empty()) display_ = std::atoi(number.c_str());
    }
    ~XServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // The display's number once it serves, else -1.
    int display() const { return display_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int display_ = -1;
};

}  // namespace zrxtest
