#include "platform/runtime/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_lock;
std::string g_moduleName, g_modulePath, g_ownHome;  // test overrides
std::map<int, std::string> g_tempFiles;             // handles whose file goes on close

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeDir() {
    std::string h = envOr("HOME");
    return h.empty() ? std::string("/tmp") : h;
}

std::string realExe() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

TCString makePathName(const char* folder, const char* name) {
    std::string f = folder ? folder : "";
    std::string n = name ? name : "";
    if (f.empty()) return TCString(n);
    if (n.empty()) return TCString(f);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    size_t b = 0;
    while (b < n.size() && n[b] == '/') ++b;
    if (f == "/") return TCString("/" + n.substr(b));
    return TCString(f + "/" + n.substr(b));
}

TCString extractFileName(const char* path) {
    const std::string p = path ? path : "";
    const size_t s = p.rfind('/');
    return TCString(s == std::string::npos ? p : p.substr(s + 1));
}

TCString extractFilePath(const char* path) {
    const std::string p = path ? path : "";
    const size_t s = p.rfind('/');
    if (s == std::string::npos) return TCString();
    if (s == 0) return TCString("/");
    return TCString(p.substr(0, s));
}

TCString getExt(const char* path) {
    const TCString name = extractFileName(path);
    const int d = name.lastPos('.');
    return d <= 0 ? TCString() : name.sub(static_cast<size_t>(d));
}

TCString changeFileExt(const char* path, const char* ext) {
    std::string p = path ? path : "";
    const TCString cur = getExt(path);
    p.resize(p.size() - cur.length());
    std::string e = ext ? ext : "";
    if (!e.empty() && e[0] != '.') e.insert(0, ".");
    return TCString(p + e);
}

TCString changeFileName(const char* path, const char* newName) {
    const std::string p = path ? path : "";
    const size_t s = p.rfind('/');
    if (s == std::string::npos) return TCString(newName);
    return TCString(p.substr(0, s + 1) + (newName ? newName : ""));
}

bool fileExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool dirExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t fileSize(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whose rights root's file work on a path is done with: the owner of the
// first folder or link on the way to it (links followed) that is not root's.
// Everything before it is root's, in folders that no one else may change,
// so the answer cannot be changed under us; from there on that user may
// rename, swap and link anything, so root works there as that user would,
// and the kernel judges every step. False: the path is root's own.
// A file of another user in a folder of root's is no such step: root
// replaces it keeping its owner, as ever.
bool controllerOf(const char* path, uid_t& uid, gid_t& gid) {
    std::string whole = path ? path : "";
    if (whole.empty()) return false;
    if (whole[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        whole = std::string(cwd) + "/" + whole;
    }
    // Components still to walk, the next one last.
    std::vector<std::string> todo;
    auto push = [&todo](const std::string& p) {
        std::vector<std::string> parts;
        size_t b = 0;
        while (b <= p.size()) {
            const size_t e = std::min(p.find('/', b), p.size());
            if (e > b) parts.push_back(p.substr(b, e - b));
            b = e + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    push(whole);
    std::string at = "/";
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.back();
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            at = folderOf(at);
            continue;
        }
        const std::string next = at == "/" ? "/" + part : at + "/" + part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) return false;  // missing: only root may make it here
        if (st.st_uid != 0 && (!S_ISREG(st.st_mode) || !todo.empty())) {
            uid = st.st_uid;
            gid = st.st_gid;
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlink(next.c_str(), target, sizeof target);
            if (n <= 0 || static_cast<size_t>(n) >= sizeof target || ++links > 40) return false;
            if (target[0] == '/') at = "/";
            push(std::string(target, static_cast<size_t>(n)));
            continue;
        }
        at = next;
    }
    return false;
}

// The thread's groups, as the kernel keeps them for this thread alone (the
// C library's setgroups changes every thread of the process).
bool setThreadGroups(const std::vector<gid_t>& groups) {
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

thread_local uid_t t_actingUid = static_cast<uid_t>(-1);

}  // namespace

TUserFolderRights::TUserFolderRights(const char* path) {
    // Inside another's rights the thread stays in them: a link of theirs
    // into a third user's folder must not lend that user's rights.
    if (::geteuid() != 0 || t_actingUid != static_cast<uid_t>(-1)) return;
    uid_t uid = 0;
    gid_t gid = 0;
    if (!controllerOf(path, uid, gid)) return;
    const int n = ::getgroups(0, nullptr);
    if (n < 0) return;
    oldGroups_.resize(static_cast<size_t>(n));
    if (::getgroups(n, oldGroups_.data()) != n || !setThreadGroups({gid})) return;
    oldGid_ = static_cast<gid_t>(::setfsgid(gid));
    oldUid_ = static_cast<uid_t>(::setfsuid(uid));
    t_actingUid = uid;
    active_ = true;
}

TUserFolderRights::~TUserFolderRights() {
    if (!active_) return;
    ::setfsuid(oldUid_);
    ::setfsgid(oldGid_);
    setThreadGroups(oldGroups_);
    t_actingUid = static_cast<uid_t>(-1);
}

bool inAnotherUsersFolder(const char* path) {
    uid_t uid = 0;
    gid_t gid = 0;
    return ::geteuid() == 0 && controllerOf(path, uid, gid);
}

unsigned fileUserId() { return t_actingUid != static_cast<uid_t>(-1) ? t_actingUid : ::geteuid(); }

int makeDirectory(const char* path) {
    if (!path || !*path) return -EINVAL;
    TUserFolderRights as(path);
    if (dirExists(path)) return 0;
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        if (mkdir(p.substr(0, i).c_str(), 0777) != 0 && errno != EEXIST) return -errno;
    }
    return dirExists(path) ? 0 : -ENOTDIR;
}

bool giveRootFileToFolderOwner(const char* path) {
    if (!path || !*path || ::geteuid() != 0) return false;
    const std::string p(path);
    const size_t slash = p.rfind('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    int dir;
    {
        // The folder as its user reaches it: a swap to a folder of root's
        // gives one of root's, or none.
        TUserFolderRights as(path);
        if (fileUserId() == 0) return false;
        dir = ::open(folderOf(p).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (dir < 0) return false;
    struct stat folder {
    }, st{};
    bool given = false;
    // Root's own rights for the file, also inside a caller's user rights.
    const uid_t was = static_cast<uid_t>(::setfsuid(0));
    if (::fstat(dir, &folder) == 0 && folder.st_uid != 0) {
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // One link only: a second name may be a file of root's elsewhere.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1)
            given = ::fchown(fd, folder.st_uid, folder.st_gid) == 0;
        if (fd >= 0) ::close(fd);
    }
    ::setfsuid(was);
    ::close(dir);
    return given;
}

namespace {

// open(2) with the rights of the path's user (above): -1 with errno on failure.
int openAsFolderUser(const char* path, int flags, mode_t mode) {
    int fd, e;
    {
        TUserFolderRights as(path);
        fd = ::open(path, flags, mode);
        e = errno;
    }
    errno = e;
    return fd;
}

}  // namespace

int createNewFile(const char* path, unsigned mode) {
    if (!path || !*path) return -EINVAL;
    const int fd = openAsFolderUser(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    return fd >= 0 ? fd : -errno;
}

FILE* openFileStream(const char* path, const char* mode) {
    if (!path || !*path || !mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    const bool both = std::strchr(mode, '+') != nullptr;
    int flags = O_CLOEXEC | (both ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    const int fd = openAsFolderUser(path, flags, 0666);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}

int checkDir(const char* path, int create, int) {
    if (dirExists(path)) return 0;
    if (!create) return -ENOENT;
    return makeDirectory(path);
}

int removeFile(const char* path) {
    if (!path) return -EINVAL;
    TUserFolderRights as(path);
    return std::remove(path) == 0 ? 0 : -errno;
}

int openFile(const char* path, int mode) {
    if (!path || !*path) return -EINVAL;
    int flags;
    switch (mode) {
    case FO_READ: flags = O_RDONLY; break;
    case FO_WRITE: flags = O_WRONLY | O_CREAT; break;
    case FO_READWRITE: flags = O_RDWR | O_CREAT; break;
    case FO_APPEND: flags = O_WRONLY | O_CREAT | O_APPEND; break;
    case FO_TEMP_CREATE: flags = O_WRONLY | O_CREAT | O_EXCL; break;
    case FO_CREATE: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    default: return -EINVAL;
    }
    const int fd = openAsFolderUser(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) return -errno;
    if (mode == FO_TEMP_CREATE) {
        std::lock_guard<std::mutex> g(g_lock);
        g_tempFiles[fd] = path;
    }
    return fd;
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
    std::string temp;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_tempFiles.find(handle);
        if (it != g_tempFiles.end()) {
            temp = it->second;
            g_tempFiles.erase(it);
        }
    }
    const int r = ::close(handle) == 0 ? 0 : -errno;
    if (!temp.empty()) ::unlink(temp.c_str());
    return r;
}

namespace {

constexpr char kTempMark[] = ".zrxtmp-";
constexpr time_t kStaleTempSeconds = 5 * 60;

// Temporaries of ours that a killed writer left in the folder.
void removeStaleTemporaries(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (name[0] != '.' || !std::strstr(name, kTempMark)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime > kStaleTempSeconds) ::unlinkat(::dirfd(d), name, 0);
    }
    ::closedir(d);
}

// The account entry of a user id (its texts kept in buf); false when the
// user has no account.
bool accountOf(uid_t uid, struct passwd& pw, std::vector<char>& buf) {
    buf.resize(16384);
    struct passwd* found = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    return rc == 0 && found;
}

// Whether the user belongs to the group, as the primary group of their
// account or a supplementary one. A user without an account belongs to none.
bool userInGroup(uid_t uid, gid_t gid) {
    std::vector<char> buf;
    struct passwd pw {};
    if (!accountOf(uid, pw, buf)) return false;
    if (pw.pw_gid == gid) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    while (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        if (static_cast<size_t>(count) <= groups.size()) return false;
        groups.resize(static_cast<size_t>(count));
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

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

namespace {

// writeWholeFile with the content written by fill(fd), which answers 0 or a
// negative error.
int writeWholeFileWith(const char* path, const WholeFileWrite& how, const std::function<int(int)>& fill) {
    if (!path || !*path) return -EINVAL;
    const std::string target(path);
    if (target.back() == '/') return -EISDIR;
    TUserFolderRights as(path);
    const std::string folder = folderOf(target);
    mode_t mode = how.secret ? 0600 : static_cast<mode_t>(how.newFileMode & 07777);
    struct stat old {};
    const bool replacing = ::stat(path, &old) == 0;
    if (replacing) {
        if (!S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? -EISDIR : -EINVAL;
        // Root may write anything; the write bits still say read-only.
        if ((old.st_mode & 0222) == 0 || ::access(path, W_OK) != 0) return -EACCES;
        if (!how.secret) mode = old.st_mode & 07777;
    }
    removeStaleTemporaries(folder);
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmp = (folder == "." && slash == std::string::npos ? std::string() : folder + "/") + "." + name +
                      kTempMark + "XXXXXX";
    // mkostemp creates exclusively: a planted file or link at the name fails.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return -errno;
    int r;
    if (replacing) r = takeOverOwnership(fd, old, mode);
    else r = ::fchmod(fd, mode) == 0 ? 0 : -errno;
    if (r == 0) r = fill(fd);
    if (r == 0 && ::fsync(fd) != 0) r = -errno;
    if (::close(fd) != 0 && r == 0) r = -errno;
    if (r == 0 && how.beforeRename) how.beforeRename(tmp.c_str());
    if (r == 0 && ::rename(tmp.c_str(), path) != 0) r = -errno;
    if (r != 0) {
        ::unlink(tmp.c_str());
        return r;
    }
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

}  // namespace

int writeWholeFile(const char* path, const void* data, size_t len, const WholeFileWrite& how) {
    return writeWholeFileWith(path, how, [&](int fd) {
        const int64_t w = writeFile(fd, data, len);
        return w < 0 ? static_cast<int>(w) : 0;
    });
}

int writeBuff(const char* path, const void* data, size_t len) { return writeWholeFile(path, data, len); }

int readBuff(const char* path, std::string& out, size_t maxSize) {
    if (!path || !*path) return -EINVAL;
    const int fd = openAsFolderUser(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return -errno;
    struct stat st {};
    int rc = ::fstat(fd, &st) != 0 ? -errno : !S_ISREG(st.st_mode) ? -EINVAL : 0;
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
    const int fd = openFile(path, FO_READ);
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

int copyFile(const char* from, const char* to, bool failIfExists, const FileCopy& how) {
    if (!from || !to) return -EINVAL;
    if (failIfExists && (fileExists(to) || dirExists(to))) return -EEXIST;
    const int in = openAsFolderUser(from, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (in < 0) return -errno;
    struct stat st {};
    int r = ::fstat(in, &st) != 0 ? -errno : !S_ISREG(st.st_mode) ? -EINVAL : 0;
    if (r == 0 && how.maxSize && static_cast<uint64_t>(st.st_size) > how.maxSize) r = -EFBIG;
    if (r == 0) {
        WholeFileWrite write;
        write.newFileMode = how.newFileMode >= 0 ? static_cast<unsigned>(how.newFileMode) : st.st_mode & 07777;
        // In pieces: memory stays bounded whatever the file's size.
        r = writeWholeFileWith(to, write, [&](int out) {
            std::vector<char> buf(1u << 20);
            uint64_t total = 0;
            for (;;) {
                const int64_t n = readFile(in, buf.data(), buf.size());
                if (n <= 0) return static_cast<int>(n);
                total += static_cast<uint64_t>(n);
                // The file may grow while it is copied.
                if (how.maxSize && total > how.maxSize) return -EFBIG;
                const int64_t w = writeFile(out, buf.data(), static_cast<size_t>(n));
                if (w < 0) return static_cast<int>(w);
            }
        });
    }
    ::close(in);
    return r;
}

int copyFileTo(const char* file, const char* folder, const FileCopy& how) {
    if (!file || !folder) return -EINVAL;
    if (!dirExists(folder)) return -ENOENT;
    return copyFile(file, makePathName(folder, extractFileName(file).c_str()).c_str(), false, how);
}

TCString getModuleFullName() {
    std::lock_guard<std::mutex> g(g_lock);
    const std::string exe = realExe();
    const size_t s = exe.rfind('/');
    const std::string dir =
        !g_modulePath.empty() ? g_modulePath : (s == std::string::npos ? std::string(".") : exe.substr(0, s));
    const std::string name = !g_moduleName.empty() ? g_moduleName : (s == std::string::npos ? exe : exe.substr(s + 1));
    return makePathName(dir.c_str(), name.c_str());
}

TCString getModulePath() { return extractFilePath(getModuleFullName().c_str()); }
TCString getMainPathName() { return getModulePath(); }
TCString getModuleFileName() { return extractFileName(getModuleFullName().c_str()); }

TCString ownHomeDir() {
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_ownHome.empty()) return TCString(g_ownHome);
    }
    std::vector<char> buf;
    struct passwd pw {};
    if (accountOf(::geteuid(), pw, buf) && pw.pw_dir && *pw.pw_dir) return TCString(pw.pw_dir);
    return TCString("/");
}

void setOwnHomeDir(const char* folder) {
    std::lock_guard<std::mutex> g(g_lock);
    g_ownHome = folder ? folder : "";
}

TCString getApplName() {
    const TCString n = getModuleFileName();
    const int d = n.lastPos('.');
    return d <= 0 ? n : n.sub(0, static_cast<size_t>(d));
}

void setModuleFileName(const char* name) {
    std::lock_guard<std::mutex> g(g_lock);
    g_moduleName = name ? name : "";
}

void setModulePath(const char* folder) {
    std::lock_guard<std::mutex> g(g_lock);
    g_modulePath = folder ? folder : "";
}

TCString getCommonDataDir() {
    std::string d = envOr("ALLUSERSPROFILE");
    if (d.empty()) d = envOr("XDG_DATA_HOME");
    if (d.empty()) d = homeDir() + "/.local/share";
    return TCString(d);
}

TCString getPublicDir() {
    std::string d = envOr("PUBLIC");
    if (d.empty()) d = envOr("XDG_DATA_HOME");
    if (d.empty()) d = homeDir() + "/.local/share";
    return TCString(d);
}

TCString getUserProfileDir() {
    std::string d = envOr("USERPROFILE");
    if (d.empty()) d = homeDir();
    return TCString(d);
}

TCString getConfigDir() {
    std::string d = envOr("XDG_CONFIG_HOME");
    if (d.empty()) d = homeDir() + "/.config";
    return TCString(d);
}

bool isFileProtected(const char* path) {
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

TCString accountName(unsigned uid) {
    std::vector<char> buf;
    struct passwd pw {};
    if (accountOf(uid, pw, buf) && pw.pw_name && *pw.pw_name) return TCString(pw.pw_name);
    return TCString(std::to_string(uid));
}

TCString fileOwnerName(const char* path) {
    struct stat st {};
    if (!path || !*path || ::lstat(path, &st) != 0) return TCString();
    return accountName(st.st_uid);
}

bool saveStr(const char* path, const char* text) {
    if (!path || !*path) return false;
    const std::string_view t(text ? text : "");
    return writeBuff(path, t.data(), t.size()) == 0;
}
