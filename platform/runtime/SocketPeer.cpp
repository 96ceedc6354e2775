#include "platform/runtime/SocketPeer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The address of a unix name, or false (errno ENAMETOOLONG) where it does
// not fit.
bool unixAddress(const TUnixName& at, sockaddr_un& a, socklen_t& len) {
    a = sockaddr_un{};
    a.sun_family = AF_UNIX;
    const size_t lead = at.abstract ? 1 : 0;
    if (at.name.empty() || at.name.size() + lead >= sizeof a.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(a.sun_path + lead, at.name.data(), at.name.size());
    // An abstract name is exactly its bytes; a file's ends with its NUL.
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + lead + at.name.size() + (at.abstract ? 0 : 1));
    return true;
}

// One line of /proc/net/tcp or tcp6: the local address in network order,
// its port, the state and the owner's uid.
struct TListening {
    unsigned char address[16];
    size_t size = 0;
    unsigned port = 0, state = 0;
    long uid = -1;
};

// The kernel writes each 32-bit word of the address as the hexadecimal of
// its value in the machine's own order: read back the same way, the bytes
// are in network order again.
bool readLine(const char* line, TListening& out) {
    char hex[33] = {};
    if (std::sscanf(line, " %*u: %32[0-9A-Fa-f]:%x %*[0-9A-Fa-f]:%*x %x %*x:%*x %*x:%*x %*x %ld", hex, &out.port,
                    &out.state, &out.uid) != 4)
        return false;
    const size_t digits = std::strlen(hex);
    if (digits != 8 && digits != 32) return false;
    out.size = digits / 2;
    for (size_t w = 0; w < digits / 8; ++w) {
        char word[9] = {};
        std::memcpy(word, hex + w * 8, 8);
        const auto value = static_cast<uint32_t>(std::strtoul(word, nullptr, 16));
        std::memcpy(out.address + w * 4, &value, 4);
    }
    return true;
}

constexpr unsigned kListen = 0x0A;

// Closes the handle, keeping errno as it was.
void closeKeepingError(int fd) {
    const int e = errno;
    ::close(fd);
    errno = e;
}

// The inodes of the unix sockets bound at the address that do not listen,
// as /proc/net/unix lists them (an abstract name with '@' for its leading
// NUL).
std::vector<unsigned long> unlistenedSocketsAt(const TUnixName& at) {
    // The kernel's flag of a listening socket in that table.
    constexpr unsigned kAcceptsConnections = 1u << 16;
    std::vector<unsigned long> inodes;
    const std::string path = (at.abstract ? "@" : "") + at.name;
    FILE* f = std::fopen("/proc/net/unix", "re");
    if (!f) return inodes;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned flags = 0;
        unsigned long inode = 0;
        int end = 0;
        if (std::sscanf(line, "%*s %*x %*x %x %*x %*x %lu %n", &flags, &inode, &end) != 2) continue;
        std::string named(line + end);
        while (!named.empty() && (named.back() == '\n' || named.back() == ' ')) named.pop_back();
        if (named == path && !(flags & kAcceptsConnections)) inodes.push_back(inode);
    }
    std::fclose(f);
    return inodes;
}

// Whether the handle is a socket root made, bound at the address without
// listening.
bool rootsUnlistenedSocket(int fd, const sockaddr_un& a, socklen_t len) {
    struct stat st {};
    sockaddr_un bound{};
    socklen_t boundLen = sizeof bound;
    int listening = 1;
    socklen_t n = sizeof listening;
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == 0 &&
           ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen) == 0 && boundLen == len &&
           !std::memcmp(&bound, &a, len) && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &n) == 0 &&
           !listening;
}

// A handle of the socket with the inode, taken from a process that holds
// it and checked to be root's socket bound at the address without
// listening; -1 where none is found.
int takeSocketOfAnyProcess(unsigned long inode, const sockaddr_un& a, socklen_t len) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
    const std::string link = "socket:[" + std::to_string(inode) + "]";
    DIR* procs = ::opendir("/proc");
    if (!procs) return -1;
    int taken = -1;
    while (taken < 0) {
        const dirent* p = ::readdir(procs);
        if (!p) break;
        char* end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        DIR* fds = ::opendir(("/proc/" + std::string(p->d_name) + "/fd").c_str());
        if (!fds) continue;
        while (taken < 0) {
            const dirent* d = ::readdir(fds);
            if (!d) break;
            char target[64];
            const ssize_t n = ::readlinkat(::dirfd(fds), d->d_name, target, sizeof target);
            if (n <= 0 || link.compare(0, std::string::npos, target, static_cast<size_t>(n)) != 0) continue;
            // The pid may have gone, or been given to another process, since
            // it was listed: the handle taken is judged by itself.
            const int process = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
            if (process < 0) break;
            const int fd = static_cast<int>(::syscall(SYS_pidfd_getfd, process, std::atoi(d->d_name), 0));
            ::close(process);
            if (fd >= 0 && rootsUnlistenedSocket(fd, a, len)) taken = fd;
            else if (fd >= 0) ::close(fd);
        }
        ::closedir(fds);
    }
    ::closedir(procs);
    return taken;
#else
    (void)inode;
    (void)a;
    (void)len;
    return -1;
#endif
}

}  // namespace

int connectUnix(const TUnixName& at) {
    sockaddr_un a;
    socklen_t len = 0;
    if (!unixAddress(at, a, len)) return -1;
    // Non-blocking: a listener whose queue is full would hold the connect,
    // and the start with it, for as long as it likes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0) return fd;
    closeKeepingError(fd);
    return -1;
}

int connectTcp(const std::string& address, int port) {
    sockaddr_storage s{};
    socklen_t len = 0;
    if (address.size() == 4) {
        auto* a = reinterpret_cast<sockaddr_in*>(&s);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&a->sin_addr, address.data(), 4);
        len = sizeof *a;
    } else if (address.size() == 16) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&s);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&a->sin6_addr, address.data(), 16);
        len = sizeof *a;
    }
    if (!len || port <= 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::socket(s.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // On its way is as good: the caller waits for it as it needs.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&s), len) == 0 || errno == EINPROGRESS) return fd;
    closeKeepingError(fd);
    return -1;
}

long unixListenerUid(const TUnixName& at) {
    const int fd = connectUnix(at);
    if (fd < 0) return -1;
    long uid = -1;
    ucred who{};
    socklen_t n = sizeof who;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &n) == 0) uid = static_cast<long>(who.uid);
    closeKeepingError(fd);
    return uid;
}

int shareRootsHold(const TUnixName& at) {
    sockaddr_un a;
    socklen_t len = 0;
    if (!at.abstract || !unixAddress(at, a, len)) return -1;
    for (const unsigned long inode : unlistenedSocketsAt(at))
        if (const int fd = takeSocketOfAnyProcess(inode, a, len); fd >= 0) return fd;
    return -1;
}

int holdUnixName(const TUnixName& at) {
    sockaddr_un a;
    socklen_t len = 0;
    if (!unixAddress(at, a, len)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), len) != 0) {
        closeKeepingError(fd);
        return -1;
    }
    return fd;
}

std::vector<long> tcpListenerUids(const std::string& address, int port) {
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const bool v4 = address.size() == 4;
    std::vector<long> uids;
    if ((!v4 && address.size() != 16) || port <= 0 || port > 65535) return uids;
    const unsigned char any[16] = {};
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        FILE* f = std::fopen(table, "re");
        if (!f) continue;
        const bool table6 = table[std::strlen(table) - 1] == '6';
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            TListening l;
            if (!readLine(line, l) || l.state != kListen || l.port != static_cast<unsigned>(port)) continue;
            // IPv4 in its own table, bound to it or to any address; in IPv6's
            // only as the mapped form. IPv6 in its own table only.
            const bool own = v4 != table6 && l.size == address.size();
            const bool reaches =
                own ? !std::memcmp(l.address, address.data(), l.size) || !std::memcmp(l.address, any, l.size)
                    : v4 && l.size == 16 && !std::memcmp(l.address, kMappedPrefix, 12) &&
                          !std::memcmp(l.address + 12, address.data(), 4);
            if (reaches) uids.push_back(l.uid);
        }
        std::fclose(f);
    }
    return uids;
}
