// X displays for the tests of root's display: displays of the case's own,
// the first display number where a socket of the test's binds, a display
// no one serves, real X servers (Xvfb) of root's or of a user's that choose
// their own number, and a display's key file.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/OtherUsers.h"
#include "support/PrivateMounts.h"
#include "support/RefusedPort.h"
#include "support/TempDir.h"
#include "support/UsersSocket.h"

namespace zrxtest {

// Where the X library looks for a local display's socket (number appended),
// as a file and as the same name in the abstract space.
constexpr char kX11Sockets[] = "/tmp/.X11-unix/X";

// The displays of the case's own, in namespaces this thread enters (the
// threads it starts afterwards, and the processes it starts, are in them
// too): the X library's socket folder, root's, sticky and writable by all
// as the system makes it, on a fresh file system; and a network of the
// case's own, where the displays' abstract socket names and the loopback's
// ports are. The machine's displays are neither seen nor changed, and no
// one else's socket can stand at a display of the case's. Left again at
// the end, once no thread started meanwhile shares them.
class PrivateDisplays {
public:
    PrivateDisplays() {
        if (!namespaces_.made().ok()) {
            failure_ = namespaces_.made().text();
            return;
        }
        // Where the system has not made it yet, made as the system makes it.
        if (::mkdir("/tmp/.X11-unix", 0700) == 0) ::chmod("/tmp/.X11-unix", 01777);
        if (!loopbackUp()) failure_ = std::string("the loopback of the case's network: ") + std::strerror(errno);
        else if (::mount("tmpfs", "/tmp/.X11-unix", "tmpfs", 0, "mode=1777") != 0)
            failure_ = std::string("the X11 socket folder of the case's own: ") + std::strerror(errno);
    }
    PrivateDisplays(const PrivateDisplays&) = delete;
    PrivateDisplays& operator=(const PrivateDisplays&) = delete;

    bool made() const { return failure_.empty(); }
    // What went wrong where the case has no displays of its own.
    const std::string& failure() const { return failure_; }
    // A display number no socket of the case's has had: counted from 1000,
    // apart from the numbers X servers choose for themselves (from 0 up).
    int newNumber() { return next_++; }

private:
    // A new network's loopback is down until brought up.
    static bool loopbackUp() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq lo{};
        std::strcpy(lo.ifr_name, "lo");
        bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
        lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
        up = up && ::ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
        if (fd >= 0) ::close(fd);
        return up;
    }

    PrivateMountNamespace namespaces_{CLONE_NEWNET};
    std::string failure_;
    int next_ = 1000;
};

// A listener of the user's at the abstract name of the first display
// number where it binds (the bind decides, not a look before), trying
// numbers from 1000 up, held in `listener`: the number, or -1 where none
// bound.
inline int firstBoundDisplay(std::optional<UsersSocket>& listener, uid_t uid, gid_t gid) {
    for (int n = 1000; n < 1100; ++n)
        if (listener.emplace(uid, gid, kX11Sockets + std::to_string(n), true).listening()) return n;
    listener.reset();
    return -1;
}

// A display no one serves, held for the object's life: its TCP port is a
// RefusedPort, its number that port's, and its abstract name is bound by
// the test and never listened at (bindAbstractName), so that the X
// library's try there is refused and no server can take the number
// meanwhile.
class UnservedDisplay {
public:
    UnservedDisplay() {
        for (int attempt = 0; attempt < 100 && name_ < 0; ++attempt) {
            port_.emplace();
            if (port_->port() >= 0) name_ = bindAbstractName(kX11Sockets + std::to_string(port_->port() - 6000));
        }
    }
    ~UnservedDisplay() {
        if (name_ >= 0) ::close(name_);
    }
    UnservedDisplay(const UnservedDisplay&) = delete;
    UnservedDisplay& operator=(const UnservedDisplay&) = delete;

    // The display's number, or -1 where none could be held.
    int number() const { return name_ >= 0 ? port_->port() - 6000 : -1; }

private:
    std::optional<RefusedPort> port_;
    int name_ = -1;
};

// A display's key file holding one key, for any host: of the display
// numbered, or of every display where the number is empty (a server that
// chooses its number reads its key before it has one).
inline std::string displayKeyFile(const std::string& number, const std::string& cookie) {
    auto field = [](const std::string& s) {
        return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xff)} + s;
    };
    return std::string("\xff\xff", 2) + field("") + field(number) + field("MIT-MAGIC-COOKIE-1") + field(cookie);
}

// A key file with a key of the owner's for every display, the X server's
// -auth: the owner's home's .Xauthority; empty where it was not made.
inline std::string keyOfDisplay(const OtherUser& owner, const std::string& home, const std::string& cookie) {
    const std::string key = home + "/.Xauthority";
    writeFile(key, displayKeyFile("", cookie));
    if (::chown(key.c_str(), owner.uid, owner.gid) != 0 || ::chmod(key.c_str(), 0600) != 0) return std::string();
    return key;
}

// A real X server (Xvfb) running as the user, with the options given
// ("-nolisten local", "-listen tcp", "-auth FILE"), at the first display
// number where it can bind its sockets: it chooses the number and tells it
// once it is ready (-displayfd). Ended with the object.
class XServer {
public:
    XServer(uid_t uid, gid_t gid, const std::vector<std::string>& options) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", std::to_string(ready[1]), "-nolisten", "tcp",
                                      "-screen", "0", "640x480x24",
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

// Skips the case, naming why, where the system refuses it displays of its
// own (namespaces need CAP_SYS_ADMIN).
#define ZRX_SKIP_WITHOUT_PRIVATE_DISPLAYS() ZRX_SKIP_WITHOUT_NAMESPACES(CLONE_NEWNET)
