#include "platform/runtime/SocketPeer.h"

#include <sys/socket.h>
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

}  // namespace

long unixListenerUid(const TUnixName& at) {
    sockaddr_un a;
    socklen_t len = 0;
    if (!unixAddress(at, a, len)) return -1;
    // Non-blocking: a listener whose queue is full would hold the connect,
    // and the start with it, for as long as it likes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    long uid = -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0) {
        ucred who{};
        socklen_t n = sizeof who;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &n) == 0) uid = static_cast<long>(who.uid);
    }
    const int e = errno;
    ::close(fd);
    errno = e;
    return uid;
}

int holdUnixName(const TUnixName& at) {
    sockaddr_un a;
    socklen_t len = 0;
    if (!unixAddress(at, a, len)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), len) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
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
