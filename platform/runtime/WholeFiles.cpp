#include "platform/runtime/WholeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/runtime/FileAccess.h"
#include "platform/runtime/PathNames.h"
#include "platform/runtime/PathWalk.h"
#include "platform/runtime/TemporaryFiles.h"

using namespace zrx::files;

namespace {

// Whether the owner of the replaced file may still read and write the new
// one as far as they could the old one.
bool ownerKeepsAccess(const struct stat& old, const struct stat& now) {
    if (old.st_uid == 0 || old.st_uid == now.st_uid) return true;
    const mode_t had = (old.st_mode >> 6) & 06;
    const mode_t has = userInGroup(old.st_uid, now.st_gid) ? (now.st_mode >> 3) & 06 : now.st_mode & 06;
    return (had & ~has) == 0;
}

// Gives the new file the owner and group of the one it replaces as far as
// the writer may (root: both; a member of the group: the group), then its
// mode, which a change of owner could clear. kErrOwnerShutOut when the
// replaced file's owner could no longer open the new one.
int takeOverOwnership(int fd, const struct stat& old, mode_t mode) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither kept: whether that matters is judged by the owner's access below.
    }
    if (::fchmod(fd, mode) != 0) return -errno;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return -errno;
    return ownerKeepsAccess(old, now) ? 0 : kErrOwnerShutOut;
}

}  // namespace

int writeWholeFileWith(const char* path, const WholeFileWrite& how, const std::function<int(int)>& fill) {
    if (!path || !*path) return -EINVAL;
    const std::string target(path);
    if (target.back() == '/') return -EISDIR;
    TUserFolderRights::Walk w;
    if (const int rc = w.start(path)) return rc;
    mode_t mode = how.secret ? 0600 : static_cast<mode_t>(how.newFileMode & 07777);
    // A link at the name is replaced by the file, or what it names is,
    // reached as the link's owner's step.
    struct stat old {};
    const int found = w.reachLast(how.throughLinks ? LastLink::Follow : LastLink::Keep, true, old);
    // A link of the system's own a process not root's leaves to the kernel:
    // an open file, not a name to replace.
    if (found == kSystemsLink) return -ELOOP;
    if (found < 0 && found != -ENOENT) return found;
    const bool replacing = found == 0 && !S_ISLNK(old.st_mode);
    if (replacing) {
        if (!S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? -EISDIR : kErrNotAFile;
        // Root may write anything; the write bits still say read-only.
        if ((old.st_mode & 0222) == 0 || ::faccessat(w.dir, w.name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0)
            return -EACCES;
        if (!how.secret) mode = old.st_mode & 07777;
    }
    // A read-only handle for the folder's sync and its leftovers; work on
    // names goes through the walk's own handle.
    const int folder = ::openat(w.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) removeStaleTemporaries(folder);
    std::string tmp;
    const int fd = makeTemporary(w.dir, w.name, tmp);
    if (fd < 0) {
        if (folder >= 0) ::close(folder);
        return fd;
    }
    int r;
    if (replacing) r = takeOverOwnership(fd, old, mode);
    else r = ::fchmod(fd, mode) == 0 ? 0 : -errno;
    if (r == 0) r = fill(fd);
    if (r == 0 && ::fsync(fd) != 0) r = -errno;
    if (::close(fd) != 0 && r == 0) r = -errno;
    if (r == 0 && how.beforeRename) how.beforeRename(makePathName(w.dirPath.c_str(), tmp.c_str()).c_str());
    if (r == 0 && ::renameat(w.dir, tmp.c_str(), w.dir, w.name.c_str()) != 0) r = -errno;
    if (r != 0) ::unlinkat(w.dir, tmp.c_str(), 0);
    else if (folder >= 0) ::fsync(folder);
    if (folder >= 0) ::close(folder);
    return r;
}

int writeWholeFile(const char* path, const void* data, size_t len, const WholeFileWrite& how) {
    return writeWholeFileWith(path, how, [&](int fd) {
        const int64_t w = writeFile(fd, data, len);
        return w < 0 ? static_cast<int>(w) : 0;
    });
}

int writeBuff(const char* path, const void* data, size_t len) { return writeWholeFile(path, data, len); }

int readBuff(const char* path, std::string& out, size_t maxSize) {
    if (!path || !*path) return -EINVAL;
    const int fd = openRegularFile(path, O_RDONLY, 0);
    if (fd < 0) return fd;
    struct stat st {};
    int rc = ::fstat(fd, &st) != 0 ? -errno : 0;
    if (rc == 0 && static_cast<uint64_t>(st.st_size) > maxSize) rc = -EFBIG;
    std::string r;
    char buf[65536];
    while (rc == 0) {
        const int64_t n = readFile(fd, buf, sizeof buf);
        if (n < 0) rc = static_cast<int>(n);
        if (n <= 0) break;
        // The file may grow while it is read.
        if (r.size() + static_cast<size_t>(n) > maxSize) rc = -EFBIG;
        else r.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (rc == 0) out = std::move(r);
    return rc;
}

int enumFileData(const char* path, TEnumFileDataFunc fn, void* context) {
    if (!fn) return -EINVAL;
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0) return fd;
    char buf[65536];
    int r = 0;
    for (;;) {
        const int64_t n = readFile(fd, buf, sizeof buf);
        if (n < 0) {
            r = static_cast<int>(n);
            break;
        }
        if (n == 0) break;
        r = fn(context, buf, static_cast<size_t>(n));
        if (r != 0) break;
    }
    closeFile(fd);
    return r;
}
