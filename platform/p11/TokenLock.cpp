// The token lock shared by the programs of one user (TokenLock.h).
#include "platform/p11/TokenLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/container/KeyCrypto.h"
#include "platform/core/container/KeyStorage.h"
#include "platform/runtime/Log.h"

namespace zrx {

using namespace container;

namespace {

// A folder of the user's own, that no one else can plant files in.
bool ownFolder(const std::string& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0;
}

// The user's home folder as the password database names it (HOME may be
// another one in a program started from elsewhere).
std::string homeFolder() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir) return {};
    return pw.pw_dir;
}

std::string& folderForTests() {
    static std::string folder;
    return folder;
}

// Where the token locks live. Both places are the same for every program
// of the user whatever its environment, and every program chooses the same
// one: the first is taken unless another user made a folder of that name.
std::string lockFolder() {
    if (const std::string& own = folderForTests(); !own.empty()) {
        ::mkdir(own.c_str(), 0700);
        return ownFolder(own) ? own : std::string();
    }
    const std::string tmp = "/tmp/zrx509-" + std::to_string(::geteuid());
    ::mkdir(tmp.c_str(), 0700);
    if (ownFolder(tmp)) return tmp;
    const std::string home = homeFolder();
    if (home.empty()) return {};
    const std::string inHome = home + "/.zrx509-locks";
    ::mkdir(inHome.c_str(), 0700);
    return ownFolder(inHome) ? inHome : std::string();
}

constexpr char kLockPrefix[] = "zrx509-token-";
constexpr char kLockSuffix[] = ".lock";

// True when the name still shows the file open at fd.
bool nameShows(const std::string& path, int fd) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// A program killed while it held a lock leaves its file until the token is
// used again: the first lock of each program takes away every lock file
// that nobody holds. (One that a program opened and has not locked yet is
// safe to take too: that program finds its name gone and locks again.)
void removeFreeLockFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind(kLockPrefix, 0) != 0 || name.size() <= sizeof kLockSuffix ||
            name.compare(name.size() - (sizeof kLockSuffix - 1), std::string::npos, kLockSuffix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && nameShows(path, fd)) ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Locks the file at path; the lock holds only while the name still shows
// the file locked (a holder letting go removes it).
KResult lockFile(const std::string& path, bool exclusive, int& fdOut) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(saveLockWait());
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A folder cleaner may have taken the empty folder away.
            if (errno == ENOENT && std::chrono::steady_clock::now() < deadline && !lockFolder().empty()) continue;
            return kErrNoTokenLock;
        }
        if (KResult rc = flockUntil(fd, exclusive ? LOCK_EX : LOCK_SH, deadline); rc != 0) {
            ::close(fd);
            return rc;
        }
        if (nameShows(path, fd)) {
            fdOut = fd;
            return 0;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) return kErrSaveBusy;
    }
}

// Lets go; the file goes while this program is its only holder. Taking the
// lock exclusively first drops a shared one: nothing is held either way
// once the file is closed.
void releaseFile(const std::string& path, int fd, bool exclusive) {
    if (exclusive || ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
}

struct HeldFile {
    std::string path;
    int fd = -1;
    int depth = 0;
    bool exclusive = false;
};

// Operations on tokens run one at a time in this process; a thread nests
// its own.
std::recursive_mutex& tokenOps() {
    static std::recursive_mutex m;
    return m;
}
std::map<std::string, HeldFile>& heldFiles() {
    static std::map<std::string, HeldFile> held;
    return held;
}

}  // namespace

void setTokenLockFolder(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> g(tokenOps());
    folderForTests() = folder;
}

std::string tokenLockFile(const std::string& tokenName) {
    const std::string folder = lockFolder();
    if (folder.empty()) return {};
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(tokenName.data()), tokenName.size(), md);
    return folder + "/" + kLockPrefix + crypto::hexOf(std::string(reinterpret_cast<char*>(md), 16)) + kLockSuffix;
}

KResult TCTokenLock::lock(const std::string& tokenName, Mode mode) {
    if (held_) return 0;
    const bool exclusive = mode == Mode::exclusive;
    tokenOps().lock();
    HeldFile& h = heldFiles()[tokenName];
    KResult rc = 0;
    if (h.depth == 0) {
        h.path = tokenLockFile(tokenName);
        // Once per program (a forked child is one of its own).
        static pid_t sweptBy = 0;
        if (!h.path.empty() && sweptBy != ::getpid()) {
            sweptBy = ::getpid();
            removeFreeLockFiles(lockFolder());
        }
        rc = h.path.empty() ? kErrNoTokenLock : lockFile(h.path, exclusive, h.fd);
        if (rc == kErrNoTokenLock)
            KV_HLogFmtText(rc, "Файл блокировки токена '%s' недоступен: '%s'", tokenName.c_str(), h.path.c_str());
        h.exclusive = exclusive;
    } else if (exclusive && !h.exclusive) {
        rc = kErrInvalidArg;
    }
    if (rc != 0) {
        if (h.depth == 0) heldFiles().erase(tokenName);
        tokenOps().unlock();
        return rc;
    }
    ++h.depth;
    tokenName_ = tokenName;
    held_ = true;
    return 0;
}

void TCTokenLock::unlock() {
    if (!held_) return;
    auto it = heldFiles().find(tokenName_);
    if (it != heldFiles().end() && --it->second.depth == 0) {
        releaseFile(it->second.path, it->second.fd, it->second.exclusive);
        heldFiles().erase(it);
    }
    held_ = false;
    tokenOps().unlock();
}

}  // namespace zrx
