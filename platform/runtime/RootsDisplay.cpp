#include "platform/runtime/RootsDisplay.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/FileUtils.h"

namespace {

int g_key = -1;

// The display's key is small; a bigger file is not one.
constexpr size_t kMaxAuthority = 1u << 20;

// The uid of the process listening at the unix socket address, or -1.
long listenerAt(const std::string& path, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const size_t at = abstract ? 1 : 0;
    if (path.size() + at >= sizeof a.sun_path) {
        ::close(fd);
        return -1;
    }
    std::memcpy(a.sun_path + at, path.data(), path.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
    long uid = -1;
    // Non-blocking: a listener whose queue is full holds nothing up.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0) {
        ucred who{};
        socklen_t n = sizeof who;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &n) == 0) uid = static_cast<long>(who.uid);
    }
    ::close(fd);
    return uid;
}

void setKeyFile(int fd) {
    if (g_key >= 0 && g_key != fd) ::close(g_key);
    g_key = fd;
}

// A copy of the key file read as its user reads it, in a memory file.
bool copyKey(const std::string& from) {
    std::string key;
    if (readBuff(from.c_str(), key, kMaxAuthority) != 0) return false;
    const int fd = ::memfd_create("Xauthority", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
        ::close(fd);
        return false;
    }
    setKeyFile(fd);
    ::setenv("XAUTHORITY", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
    return true;
}

}  // namespace

int localDisplayNumber(const std::string& display) {
    // ":N" or ":N.S", digits only.
    if (display.size() < 2 || display[0] != ':') return -1;
    size_t i = 1;
    long n = 0;
    while (i < display.size() && display[i] >= '0' && display[i] <= '9' && n < 100000)
        n = n * 10 + (display[i++] - '0');
    if (i == 1 || n >= 100000) return -1;
    if (i < display.size()) {
        if (display[i] != '.' || i + 1 == display.size()) return -1;
        for (size_t s = i + 1; s < display.size(); ++s)
            if (display[s] < '0' || display[s] > '9' || s - i > 5) return -1;
    }
    return static_cast<int>(n);
}

long displayServer(int number) {
    if (number < 0) return -1;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    const long abstract = listenerAt(path, true);
    return abstract >= 0 ? abstract : listenerAt(path, false);
}

bool giveDisplayKey(const TDisplayKeySource& key, long server) {
    setKeyFile(-1);
    if (server >= 0 && key.owner == 0 && server == 0) {
        // Root's own key for root's own display: as it is named.
        if (key.file.empty()) ::unsetenv("XAUTHORITY");
        else ::setenv("XAUTHORITY", key.file.c_str(), 1);
        return true;
    }
    if (server >= 0 && key.owner > 0 && (server == key.owner || server == 0) && !key.file.empty() && copyKey(key.file))
        return true;
    ::setenv("XAUTHORITY", "/dev/null", 1);
    return false;
}

int displayKeyHandle() { return g_key; }
