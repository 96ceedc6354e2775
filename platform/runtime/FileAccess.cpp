#include "platform/runtime/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/runtime/PathWalk.h"
#include "platform/runtime/TemporaryFiles.h"

using namespace zrx::files;
using Walk = TUserFolderRights::Walk;

namespace {

// open(2) of the walked path's last name, with the rights the walk took: a
// link there followed as its owner's step (unless making a new name), a
// name in an open folder judged as its owner's. -errno on failure.
int openWalked(Walk& w, int flags, mode_t mode) {
    int fd = -1;
    bool truncateLater = false;
    const auto look = [&](struct stat& st) {
        if (fd >= 0) ::close(fd);
        // Nothing is cut short before the name is judged.
        truncateLater = (flags & O_TRUNC) && w.judgesNames();
        fd = ::openat(w.dir, w.name.c_str(), (flags | O_NOFOLLOW | O_CLOEXEC) & ~(truncateLater ? O_TRUNC : 0), mode);
        if (fd < 0 && errno == ELOOP) {
            st = {};
            st.st_mode = S_IFLNK;  // a link at the name
            return 0;
        }
        if (fd < 0) return -errno;
        return ::fstat(fd, &st) == 0 ? 0 : -errno;
    };
    struct stat st {};
    int rc = w.reachLast((flags & O_EXCL) ? LastLink::Keep : LastLink::Follow, true, st, look);
    if (rc == kSystemsLink) {
        // A process not root's on its own paths: as the kernel follows it.
        const int through = ::openat(w.dir, w.name.c_str(), (flags | O_CLOEXEC) & ~O_CREAT, mode);
        return through >= 0 ? through : -errno;
    }
    if (rc == 0 && fd < 0) rc = -ELOOP;  // a link kept: no file to open through it
    if (rc == 0 && truncateLater && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) rc = -errno;
    if (rc == 0) return fd;
    if (fd >= 0) ::close(fd);
    return rc;
}

// A regular file only, opened without waiting: a FIFO or device at the name
// never holds the caller. The handle then blocks as usual.
int takeRegular(int fd) {
    if (fd < 0) return fd;
    struct stat st {};
    int rc = ::fstat(fd, &st) != 0 ? -errno : S_ISDIR(st.st_mode) ? -EISDIR : !S_ISREG(st.st_mode) ? kErrNotAFile : 0;
    if (rc == 0) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) rc = -errno;
    }
    if (rc == 0) return fd;
    ::close(fd);
    return rc;
}

}  // namespace

int openRegularFile(const char* path, int flags, unsigned mode) {
    if (!path || !*path) return -EINVAL;
    Walk w;
    if (const int rc = w.start(path)) return rc;
    const int fd = openWalked(w, flags | O_NONBLOCK | O_NOCTTY, static_cast<mode_t>(mode & 07777));
    // A FIFO opened for writing without a reader.
    return fd == -ENXIO ? kErrNotAFile : takeRegular(fd);
}

int createNewFile(const char* path, unsigned mode) { return openRegularFile(path, O_RDWR | O_CREAT | O_EXCL, mode); }

FILE* openFileStream(const char* path, const char* mode) {
    if (!path || !*path || !mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    const bool both = std::strchr(mode, '+') != nullptr;
    int flags = both ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    const int fd = openRegularFile(path, flags, 0666);
    if (fd < 0) {
        errno = -fd;
        return nullptr;
    }
    FILE* f = ::fdopen(fd, mode);
    if (!f) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}

int64_t writeFile(int handle, const void* data, size_t len) {
    if (handle < 0) return -EBADF;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::write(handle, p + done, len - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t readFile(int handle, void* data, size_t len) {
    if (handle < 0) return -EBADF;
    for (;;) {
        const ssize_t n = ::read(handle, data, len);
        if (n >= 0) return n;
        if (errno != EINTR) return -errno;
    }
}

int closeFile(int handle) {
    if (handle < 0) return -EBADF;
    const std::string temp = takeTemporaryName(handle);
    const int r = ::close(handle) == 0 ? 0 : -errno;
    if (!temp.empty()) removeFile(temp.c_str());
    return r;
}

int statFile(const char* path, struct stat& st) {
    Walk w;
    if (const int rc = w.start(path)) return rc;
    const int rc = w.reachLast(LastLink::Follow, false, st);
    if (rc == kSystemsLink) return ::fstatat(w.dir, w.name.c_str(), &st, 0) == 0 ? 0 : -errno;
    return rc;
}

int accessFile(const char* path, int mode) {
    Walk w;
    if (const int rc = w.start(path)) return rc;
    struct stat st {};
    const int rc = w.reachLast(LastLink::Follow, true, st);
    if (rc == kSystemsLink) return ::faccessat(w.dir, w.name.c_str(), mode, AT_EACCESS) == 0 ? 0 : -errno;
    if (rc < 0) return rc;
    // As the rights now are, not as the process's real user.
    return ::faccessat(w.dir, w.name.c_str(), mode, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

// Looked at as every path is walked (statFile), "name/" naming a folder only.
bool fileExists(const char* path) {
    struct stat st {};
    return path && *path && path[std::strlen(path) - 1] != '/' && statFile(path, st) == 0 && S_ISREG(st.st_mode);
}

bool dirExists(const char* path) {
    struct stat st {};
    return path && *path && statFile(path, st) == 0 && S_ISDIR(st.st_mode);
}

int64_t fileSize(const char* path) {
    struct stat st {};
    if (!path || !*path || statFile(path, st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int removeFile(const char* path) {
    if (!path || !*path) return -EINVAL;
    Walk w;
    if (const int rc = w.start(path)) return rc;
    struct stat st {};
    if (const int rc = w.reachLast(LastLink::Judge, true, st)) return rc;
    if (::unlinkat(w.dir, w.name.c_str(), 0) == 0) return 0;
    if (errno != EISDIR) return -errno;
    return ::unlinkat(w.dir, w.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : -errno;
}

int openFolderOf(const char* path, bool followLastLink) {
    Walk w;
    if (const int rc = w.start(path)) return rc;
    struct stat st {};
    if (followLastLink) {
        const int rc = w.reachLast(LastLink::Follow, false, st);
        if (rc < 0 && rc != -ENOENT) return rc;
    }
    const int fd = ::openat(w.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}
