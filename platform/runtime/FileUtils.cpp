#include "platform/runtime/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/random.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/Translation.h"

namespace {

std::mutex g_lock;
std::string g_moduleName, g_modulePath, g_ownHome;  // test overrides
std::map<int, std::string> g_tempFiles;             // handles whose file goes on close

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// $HOME, else the home of the account (never a folder others may make
// names in).
std::string homeDir() {
    std::string h = envOr("HOME");
    return h.empty() ? ownHomeDir().str() : h;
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

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (name == "..") return folderOf(folder);
    if (name == ".") return folder;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// ---- Whose rights root's file work is done with

// The thread's groups, as the kernel keeps them for this thread alone (the
// C library's setgroups changes every thread of the process).
bool setThreadGroups(const std::vector<gid_t>& groups) {
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

// An entry of the account database asked for by get(buf) (a getpwnam_r-like
// call), with a buffer grown until it holds it: 0 or the call's error.
template <typename Get> int lookUpEntry(std::vector<char>& buf, Get get) {
    if (buf.empty()) buf.resize(16384);
    int rc;
    while ((rc = get(buf)) == ERANGE && buf.size() < (1u << 24)) buf.resize(buf.size() * 2);
    return rc;
}

// The account entry of a user id (its texts kept in buf); false when the
// user has no account.
bool accountOf(uid_t uid, struct passwd& pw, std::vector<char>& buf) {
    struct passwd* found = nullptr;
    return lookUpEntry(buf, [&](std::vector<char>& b) { return ::getpwuid_r(uid, &pw, b.data(), b.size(), &found); }) ==
               0 &&
           found;
}

// The groups of a user's account: its own group (primary) and every group
// it is in (groups, the own one among them); false when the user has no
// account. A member list that cannot be read leaves the own group alone.
bool accountGroups(uid_t uid, gid_t& primary, std::vector<gid_t>& groups) {
    std::vector<char> buf;
    struct passwd pw {};
    if (!accountOf(uid, pw, buf)) return false;
    primary = pw.pw_gid;
    int count = 64;
    groups.resize(static_cast<size_t>(count));
    while (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        if (static_cast<size_t>(count) <= groups.size()) {
            count = 0;
            break;
        }
        groups.resize(static_cast<size_t>(count));
    }
    groups.resize(static_cast<size_t>(count));
    if (std::find(groups.begin(), groups.end(), primary) == groups.end()) groups.insert(groups.begin(), primary);
    return true;
}

thread_local uid_t t_actingUid = static_cast<uid_t>(-1);
thread_local std::string t_refusedFolder;

constexpr uid_t kNoUser = static_cast<uid_t>(-1);

// The calling thread's file identity for one piece of work. Every change of
// identity of the file services goes through here: root's thread takes a
// user's rights where a walk reaches that user's step (fsuid; the groups of
// the user's account as fsgid and the thread's groups, or, for a user with
// no account, the group of the step reached), and root's own again inside
// them to hand over a leftover of root's; both end with the object, groups
// included.
class ThreadRights {
public:
    ThreadRights() = default;
    ~ThreadRights() { restore(); }
    ThreadRights(const ThreadRights&) = delete;
    ThreadRights& operator=(const ThreadRights&) = delete;

    // Once, by root's thread not yet working as a user; stepGid is the group
    // of the step reached, taken only for a user with no account (a group
    // the step carries is not the user's for that).
    bool becomeUser(uid_t uid, gid_t stepGid) {
        if (changed_ || ::geteuid() != 0 || t_actingUid != kNoUser) return false;
        gid_t gid = stepGid;
        std::vector<gid_t> groups;
        if (!accountGroups(uid, gid, groups)) groups.assign(1, stepGid);
        return change(uid, gid, &groups);
    }
    // Root's own rights inside a user's (the groups need no change: root's
    // file rights pass every check they would make).
    bool becomeRoot() {
        if (changed_ || t_actingUid == kNoUser) return false;
        return change(0, 0, nullptr);
    }
    bool user() const { return changed_ && t_actingUid != kNoUser; }
    void restore() {
        if (!changed_) return;
        ::setfsuid(oldUid_);
        ::setfsgid(oldGid_);
        if (groupsChanged_) setThreadGroups(oldGroups_);
        t_actingUid = oldActing_;
        changed_ = groupsChanged_ = false;
    }

private:
    bool change(uid_t uid, gid_t gid, const std::vector<gid_t>* groups) {
        if (groups) {
            const int n = ::getgroups(0, nullptr);
            if (n < 0) return false;
            oldGroups_.resize(static_cast<size_t>(n));
            if (::getgroups(n, oldGroups_.data()) != n || !setThreadGroups(*groups)) return false;
            groupsChanged_ = true;
        }
        oldGid_ = static_cast<gid_t>(::setfsgid(gid));
        oldUid_ = static_cast<uid_t>(::setfsuid(uid));
        oldActing_ = t_actingUid;
        t_actingUid = uid == 0 ? kNoUser : uid;
        changed_ = true;
        return true;
    }

    bool changed_ = false, groupsChanged_ = false;
    uid_t oldUid_ = 0, oldActing_ = kNoUser;
    gid_t oldGid_ = 0;
    std::vector<gid_t> oldGroups_;
};

// Scans of the account database share the one enumeration of the process.
std::mutex g_accountScan;

// Whether an account other than the owner belongs to the group: named in
// its member list, or with it as the account's own group. A database that
// cannot be read counts as one naming another member.
bool groupHasOtherMember(gid_t gid, uid_t owner) {
    std::vector<char> buf, pwBuf;
    struct group gr {};
    struct group* group = nullptr;
    if (lookUpEntry(buf, [&](std::vector<char>& b) { return ::getgrgid_r(gid, &gr, b.data(), b.size(), &group); }))
        return true;
    for (char** m = group ? gr.gr_mem : nullptr; m && *m; ++m) {
        struct passwd pw {};
        struct passwd* who = nullptr;
        const char* name = *m;
        if (lookUpEntry(pwBuf,
                        [&](std::vector<char>& b) { return ::getpwnam_r(name, &pw, b.data(), b.size(), &who); }) ||
            !who || pw.pw_uid != owner)
            return true;
    }
    const std::lock_guard<std::mutex> lock(g_accountScan);
    ::setpwent();
    bool other = false;
    for (;;) {
        struct passwd pw {};
        struct passwd* who = nullptr;
        const int rc =
            lookUpEntry(pwBuf, [&](std::vector<char>& b) { return ::getpwent_r(&pw, b.data(), b.size(), &who); });
        if (rc == ENOENT || (rc == 0 && !who)) break;
        if (rc != 0 || (pw.pw_gid == gid && pw.pw_uid != owner)) {
            other = true;
            break;
        }
    }
    ::endpwent();
    return other;
}

// A folder more than one user may change: all may write it, or its group
// may and has a member besides the folder's owner (a private group of the
// owner's, or one of no one else's, is the owner's alone); and it is not a
// sticky folder of root's (where an entry is changed by its owner alone).
// The account database is asked only for folders a group may write.
bool sharedFolder(const struct stat& st) {
    if (st.st_uid == 0 && (st.st_mode & S_ISVTX)) return false;
    if (st.st_mode & S_IWOTH) return true;
    return (st.st_mode & S_IWGRP) && groupHasOtherMember(st.st_gid, st.st_uid);
}

// A sticky folder of root's that others may write: anyone may make a name
// in it at any moment.
bool openFolderStat(const struct stat& st) {
    return st.st_uid == 0 && (st.st_mode & S_ISVTX) && (st.st_mode & (S_IWGRP | S_IWOTH));
}

constexpr int kMaxLinks = 40;
constexpr int kKernelsLink = 2;  // Walk::follow: the kernel follows this link

}  // namespace

// One walk of a path from "/" to the folder that holds its last name, one
// step at a time, each reached from a handle on the one before and judged
// as it is reached (by root's thread; other threads walk as the kernel
// would): see FileUtils.h. The last name is left to the work; a link there
// is followed by follow(), as the link owner's step.
struct TUserFolderRights::Walk {
    ThreadRights rights;
    int dir = -1;         // O_PATH handle of the folder holding `name`
    std::string dirPath;  // its path as walked, for messages and hooks
    std::string name;     // the last name ("." where the path is a folder)
    bool open = false;    // anyone may make names in `dir`
    bool judging = ::geteuid() == 0;
    bool takeRights = true;  // false: judge only (othersStepOf)
    bool make = false;       // make missing folders on the way
    mode_t makeMode = 0777;
    bool parentsMode = false;  // each folder made takes the mode of the one it is made in
    int refusal = 0;
    bool reached = false;  // the walk got to the folder of the last name
    // What othersStepOf reports: the first step of another user, the folder
    // refused, a missing name in an open folder.
    std::string userAt, sharedAt, openAt;
    uid_t userUid = 0;

    Walk() = default;
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk() {
        if (dir >= 0) ::close(dir);
    }

    // Walks to the folder holding the last name: 0 or a negative error.
    int start(const char* path) {
        if (!path || !*path) return -EINVAL;
        std::string whole = path;
        if (whole[0] != '/') {
            char cwd[PATH_MAX];
            if (!::getcwd(cwd, sizeof cwd)) return -errno;
            whole = std::string(cwd) + "/" + whole;
        }
        push(whole);
        if (const int rc = restartAtRoot()) return rc;
        return walkFolders();
    }

    // Goes on through a link at the last name to what it names: 0 when the
    // walk stands at the folder of that name, 1 when the name is no link
    // (any more), kKernelsLink for a link of the system's own (below), or a
    // negative error.
    int follow() {
        const int fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -errno;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) {
            ::close(fd);
            return 1;
        }
        if (kernelsLinks()) {
            ::close(fd);
            int rc = judge(st, joinPath(dirPath, name), false);
            if (rc == 0) rc = kernelsLinkRefused();
            return rc < 0 ? rc : kKernelsLink;
        }
        const int rc = throughLink(fd, st, joinPath(dirPath, name));
        ::close(fd);
        if (rc < 0) return rc;
        return walkFolders();
    }

    // Steps into the last name as into a folder on the way (through a link
    // there into what it names, to its end).
    int enterLast() {
        if (name != ".") todo_.push_back(name);
        name = ".";
        for (;;) {
            while (!todo_.empty() && todo_.back() == ".") todo_.pop_back();
            if (todo_.empty()) return 0;
            const std::string part = todo_.back();
            todo_.pop_back();
            if (const int rc = stepInto(part)) return rc;
        }
    }

    // Judges what a name in an open folder turned out to be (see
    // ownersName): 0 to go on, 1 when the rights changed and the work on it
    // is to be done again, or a negative error.
    int ownersName(const struct stat& st) {
        if (!open || !judging || t_actingUid != kNoUser) return 0;
        if (st.st_uid != 0) {
            const int rc = judge(st, joinPath(dirPath, name), S_ISDIR(st.st_mode));
            return rc < 0 ? rc : t_actingUid != kNoUser ? 1 : 0;
        }
        // A second name of a file of root's that someone made here.
        if (!S_ISDIR(st.st_mode) && st.st_nlink > 1) return refuse(dirPath);
        return 0;
    }

private:
    std::vector<std::string> todo_;  // names still to walk, the next one last
    int links_ = 0;

    void push(const std::string& p) {
        std::vector<std::string> parts;
        size_t b = 0;
        while (b <= p.size()) {
            const size_t e = std::min(p.find('/', b), p.size());
            if (e > b) parts.push_back(p.substr(b, e - b));
            b = e + 1;
        }
        todo_.insert(todo_.end(), parts.rbegin(), parts.rend());
    }

    int refuse(const std::string& folder) {
        t_refusedFolder = folder;
        sharedAt = folder;
        refusal = kErrSharedFolder;
        return kErrSharedFolder;
    }

    // A step reached: its owner's from here on when it is not root's, and
    // refused when it is a folder more than one user may change, or a step
    // of a second user after the first one's (that user's link leading into
    // another's folder: each could change a step of the path).
    int judge(const struct stat& st, const std::string& at, bool folder) {
        if (!judging) return 0;
        if (st.st_uid != 0 && !userAt.empty() && st.st_uid != userUid) return refuse(at);
        if (st.st_uid != 0 && userAt.empty()) {
            userAt = at;
            userUid = st.st_uid;
            if (takeRights && t_actingUid == kNoUser && !rights.becomeUser(st.st_uid, st.st_gid)) return -EPERM;
        }
        if (folder && sharedFolder(st)) return refuse(at);
        return 0;
    }

    int restartAtRoot() {
        if (dir >= 0) ::close(dir);
        dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return -errno;
        dirPath = "/";
        struct stat st {};
        if (::fstat(dir, &st) != 0) return -errno;
        open = openFolderStat(st);
        return judge(st, dirPath, true);
    }

    // A link (open as fd) judged as its owner's step, read from its handle,
    // and its target put before what is still to walk.
    int throughLink(int fd, const struct stat& st, const std::string& at) {
        if (const int rc = judge(st, at, false)) return rc;
        if (++links_ > kMaxLinks) return -ELOOP;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(fd, "", target.data(), target.size());
        if (n < 0) return -errno;
        if (n == 0 || static_cast<size_t>(n) >= target.size()) return -ENOENT;
        target.resize(static_cast<size_t>(n));
        push(target);
        return target[0] == '/' ? restartAtRoot() : 0;
    }

    // Walks every name but the last.
    int walkFolders() {
        for (;;) {
            while (!todo_.empty() && todo_.back() == ".") todo_.pop_back();
            if (todo_.empty()) {
                name = ".";
                return 0;
            }
            std::string part = todo_.back();
            todo_.pop_back();
            if (todo_.empty() && part != "..") {
                name = part;
                return 0;
            }
            if (const int rc = stepInto(part)) return rc;
        }
    }

    // Into the folder (or through the link) of that name in `dir`.
    int stepInto(const std::string& part) {
        const std::string at = joinPath(dirPath, part);
        for (int tries = 0; tries < 16; ++tries) {
            const int fd = ::openat(dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                const int e = errno;
                if (e == ENOENT && open && openAt.empty()) openAt = dirPath;
                // Made as the rights now are; one that appears meanwhile is
                // judged below as its owner's.
                if (e == ENOENT && make && part != "..") {
                    if (::mkdirat(dir, part.c_str(), makeMode) == 0) {
                        if (const int rc = parentsMode ? takeParentsMode(part) : 0) return rc;
                        continue;
                    }
                    if (errno == EEXIST) continue;
                    return -errno;
                }
                return -e;
            }
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                const int e = errno;
                ::close(fd);
                return -e;
            }
            if (S_ISLNK(st.st_mode) && kernelsLinks()) {
                // Followed by the kernel, as judged: a handle on what it names.
                ::close(fd);
                if (const int rc = judge(st, at, false)) return rc;
                if (const int rc = kernelsLinkRefused()) return rc;
                const int to = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (to < 0) return -errno;
                if (::fstat(to, &st) != 0) {
                    const int e = errno;
                    ::close(to);
                    return -e;
                }
                return stepTo(to, st, at);
            }
            if (S_ISLNK(st.st_mode)) {
                const int rc = throughLink(fd, st, at);
                ::close(fd);
                return rc;
            }
            if (!S_ISDIR(st.st_mode)) {
                ::close(fd);
                return -ENOTDIR;
            }
            return stepTo(fd, st, at);
        }
        return -ELOOP;
    }

    // Gives the folder just made at that name in `dir` the mode of `dir`,
    // when it is still one of the rights the walk has (one that took its
    // place meanwhile is left as its owner made it).
    int takeParentsMode(const std::string& part) {
        struct stat parent {
        }, st{};
        if (::fstat(dir, &parent) != 0) return -errno;
        const mode_t mode = parent.st_mode & 07777;
        const int fd = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -errno;
        int r = ::fstat(fd, &st) != 0 ? -errno : 0;
        if (r == 0 && st.st_uid == fileUserId() && (st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) r = -errno;
        ::close(fd);
        return r;
    }

    // Into the folder open as fd, judged.
    int stepTo(int fd, const struct stat& st, const std::string& at) {
        if (const int rc = judge(st, at, true)) {
            ::close(fd);
            return rc;
        }
        ::close(dir);
        dir = fd;
        dirPath = at;
        open = openFolderStat(st);
        return 0;
    }

    // The links of the system's own file system of processes (/proc/self,
    // /proc/self/fd/N) name open files, not paths: the kernel follows them
    // itself. They are the process's own, reached only with its rights.
    bool kernelsLinks() const {
        struct statfs fs {};
        return ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
    }
    // Such links are followed on root's own steps only: a user's rights
    // take nothing from the process's right to look at itself, so its
    // working folder, root folder and open files would lead past them to
    // root's files. Once the walk has reached a user's step (or the thread
    // works as a user), -EACCES.
    int kernelsLinkRefused() const { return judging && (!userAt.empty() || t_actingUid != kNoUser) ? -EACCES : 0; }
};

namespace {

using Walk = TUserFolderRights::Walk;

// open(2) of the walked path's last name, with the rights the walk took: a
// link there followed as its owner's step (unless not asked, or making a
// new name), a name in an open folder judged as its owner's. -errno on
// failure.
int openWalked(Walk& w, int flags, mode_t mode, bool followLast = true) {
    for (int round = 0; round < 2 * kMaxLinks; ++round) {
        int f = flags | O_NOFOLLOW | O_CLOEXEC;
        // Nothing is cut short before the name is judged.
        const bool judgeName = w.open && w.judging && t_actingUid == kNoUser;
        if (judgeName) f &= ~O_TRUNC;
        const int fd = ::openat(w.dir, w.name.c_str(), f, mode);
        if (fd < 0) {
            const int e = errno;
            if (e == ELOOP && followLast && !(flags & O_EXCL)) {
                const int rc = w.follow();
                if (rc < 0) return rc;
                if (rc == kKernelsLink) {
                    const int through = ::openat(w.dir, w.name.c_str(), (flags | O_CLOEXEC) & ~O_CREAT, mode);
                    return through >= 0 ? through : -errno;
                }
                continue;
            }
            return -e;
        }
        if (judgeName) {
            struct stat st {};
            int rc = ::fstat(fd, &st) == 0 ? w.ownersName(st) : -errno;
            if (rc == 0 && (flags & O_TRUNC) && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) rc = -errno;
            if (rc != 0) ::close(fd);
            if (rc == 1) continue;
            if (rc < 0) return rc;
        }
        return fd;
    }
    return -ELOOP;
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

int openFileWith(const char* path, int flags, unsigned mode) {
    if (!path || !*path) return -EINVAL;
    Walk w;
    if (const int rc = w.start(path)) return rc;
    const int fd = openWalked(w, flags | O_NONBLOCK, static_cast<mode_t>(mode & 07777));
    // A FIFO opened for writing without a reader.
    return fd == -ENXIO ? kErrNotAFile : takeRegular(fd);
}

TUserFolderRights::TUserFolderRights(const char* path, bool followLastLink) : walk_(new Walk) {
    Walk& w = *walk_;
    if (w.start(path) != 0) return;
    w.reached = true;
    // The last name too, when it is there: through a link, as its owner's.
    for (int round = 0; round < kMaxLinks; ++round) {
        struct stat st {};
        if (::fstatat(w.dir, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISLNK(st.st_mode) && followLastLink) {
            const int rc = w.follow();
            if (rc < 0) w.reached = false;
            if (rc < 0 || rc == kKernelsLink) return;
            continue;
        }
        if (w.ownersName(st) != 1) return;
    }
}

TUserFolderRights::~TUserFolderRights() { delete walk_; }

bool TUserFolderRights::active() const { return walk_->rights.user(); }
int TUserFolderRights::refusal() const { return walk_->refusal; }
bool TUserFolderRights::openFolder() const { return walk_->reached && walk_->open; }
int TUserFolderRights::folder() const { return walk_->reached ? walk_->dir : -1; }
const char* TUserFolderRights::name() const { return walk_->name.c_str(); }

unsigned fileUserId() { return t_actingUid != kNoUser ? t_actingUid : ::geteuid(); }

TCString refusedFolder() { return TCString(t_refusedFolder); }

TOthersStep othersStepOf(const char* path) {
    Walk w;
    w.judging = true;
    w.takeRights = false;
    if (w.start(path) == 0) {
        for (int round = 0; round < kMaxLinks; ++round) {
            struct stat st {};
            if (::fstatat(w.dir, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // A missing name anyone may make.
                if (errno == ENOENT && w.open && w.openAt.empty()) w.openAt = w.dirPath;
                break;
            }
            if (S_ISLNK(st.st_mode)) {
                if (w.follow() != 0) break;
                continue;
            }
            // A folder anyone may make names in (a sticky folder of root's
            // all may write: /tmp) is no folder to look things up in.
            if (S_ISDIR(st.st_mode)) {
                if (w.enterLast() == 0 && w.open && w.openAt.empty()) w.openAt = w.dirPath;
            } else if (w.open) {
                w.ownersName(st);
            }
            break;
        }
    }
    TOthersStep r;
    if (!w.sharedAt.empty()) {
        r.kind = TOthersStep::Shared;
        r.folder = TCString(w.sharedAt);
    } else if (!w.userAt.empty()) {
        r.kind = TOthersStep::User;
        r.folder = TCString(w.userAt);
        r.uid = w.userUid;
    } else if (!w.openAt.empty()) {
        r.kind = TOthersStep::Open;
        r.folder = TCString(w.openAt);
    }
    return r;
}

int makeDirectory(const char* path, unsigned mode) {
    if (!path || !*path) return -EINVAL;
    Walk w;
    w.make = true;
    w.makeMode = static_cast<mode_t>(mode & 07777);
    if (const int rc = w.start(path)) return rc;
    return w.enterLast();
}

int makeDirectoryLikeParents(const char* path) {
    if (!path || !*path) return -EINVAL;
    Walk w;
    w.make = true;
    w.parentsMode = true;
    if (const int rc = w.start(path)) return rc;
    return w.enterLast();
}

bool giveRootFileToFolderOwner(const char* path) {
    if (!path || !*path || ::geteuid() != 0) return false;
    // The folder as its user reaches it: a swap to a folder of root's
    // gives one of root's, or none.
    Walk w;
    if (w.start(path) != 0 || fileUserId() == 0 || w.name == "." || w.name == "..") return false;
    struct stat folder {
    }, st{};
    if (::fstat(w.dir, &folder) != 0 || folder.st_uid == 0) return false;
    bool given = false;
    ThreadRights root;
    if (!root.becomeRoot()) return false;
    const int fd = ::openat(w.dir, w.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // One link only: a second name may be a file of root's elsewhere.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1)
        given = ::fchown(fd, folder.st_uid, folder.st_gid) == 0;
    if (fd >= 0) ::close(fd);
    return given;
}

int createNewFile(const char* path, unsigned mode) {
    if (!path || !*path) return -EINVAL;
    Walk w;
    if (const int rc = w.start(path)) return rc;
    return openWalked(w, O_RDWR | O_CREAT | O_EXCL, mode & 07777, false);
}

FILE* openFileStream(const char* path, const char* mode) {
    if (!path || !*path || !mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    const bool both = std::strchr(mode, '+') != nullptr;
    int flags = both ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    const int fd = openFileWith(path, flags, 0666);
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

int checkDir(const char* path, int create, int) {
    if (dirExists(path)) return 0;
    if (!create) return -ENOENT;
    return makeDirectory(path);
}

int removeFile(const char* path) {
    if (!path || !*path) return -EINVAL;
    Walk w;
    if (const int rc = w.start(path)) return rc;
    for (int round = 0; round < 2; ++round) {
        struct stat st {};
        if (::fstatat(w.dir, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
        const int rc = w.ownersName(st);
        if (rc < 0) return rc;
        if (rc == 0) break;
    }
    if (::unlinkat(w.dir, w.name.c_str(), 0) == 0) return 0;
    if (errno != EISDIR) return -errno;
    return ::unlinkat(w.dir, w.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : -errno;
}

int statFile(const char* path, struct stat& st) {
    Walk w;
    if (const int rc = w.start(path)) return rc;
    for (int round = 0; round < kMaxLinks; ++round) {
        if (::fstatat(w.dir, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        const int rc = w.follow();
        if (rc < 0) return rc;
        if (rc == kKernelsLink) return ::fstatat(w.dir, w.name.c_str(), &st, 0) == 0 ? 0 : -errno;
    }
    return -ELOOP;
}

int accessFile(const char* path, int mode) {
    Walk w;
    if (const int rc = w.start(path)) return rc;
    for (int round = 0; round < kMaxLinks; ++round) {
        struct stat st {};
        if (::fstatat(w.dir, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
        if (S_ISLNK(st.st_mode)) {
            const int rc = w.follow();
            if (rc < 0) return rc;
            if (rc == kKernelsLink) return ::faccessat(w.dir, w.name.c_str(), mode, AT_EACCESS) == 0 ? 0 : -errno;
            continue;
        }
        const int rc = w.ownersName(st);
        if (rc < 0) return rc;
        if (rc == 1) continue;
        // As the rights now are, not as the process's real user.
        return ::faccessat(w.dir, w.name.c_str(), mode, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
    }
    return -ELOOP;
}

int openFolderOf(const char* path, bool followLastLink) {
    Walk w;
    if (const int rc = w.start(path)) return rc;
    for (int round = 0; followLastLink && round < kMaxLinks; ++round) {
        const int rc = w.follow();
        if (rc < 0 && rc != -ENOENT) return rc;
        if (rc != 0) break;
    }
    const int fd = ::openat(w.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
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
    const int fd = openFileWith(path, flags, 0666);
    if (fd < 0) return fd;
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
    if (!temp.empty()) removeFile(temp.c_str());
    return r;
}

namespace {

constexpr char kTempMark[] = ".zrxtmp-";
constexpr time_t kStaleTempSeconds = 5 * 60;

// Temporaries of ours that a killed writer left in the folder (a handle
// on it, read-only).
void removeStaleTemporaries(int folder) {
    const int fd = ::dup(folder);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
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

// A new temporary file of ours beside the name (".<name>.zrxtmp-XXXXXX"),
// made exclusively: a planted file or link at its name fails the attempt.
int makeTemporary(int dir, const std::string& name, std::string& tmpName) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -EIO;
        tmpName = "." + name + kTempMark;
        for (unsigned char c : random) tmpName += kLetters[c % (sizeof kLetters - 1)];
        const int fd = ::openat(dir, tmpName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd >= 0 ? fd : -errno;
    }
    return -EEXIST;
}

// Whether the user belongs to the group, as the primary group of their
// account or a supplementary one. A user without an account belongs to none.
bool userInGroup(uid_t uid, gid_t gid) {
    gid_t primary = 0;
    std::vector<gid_t> groups;
    return accountGroups(uid, primary, groups) && std::find(groups.begin(), groups.end(), gid) != groups.end();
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
    Walk w;
    if (const int rc = w.start(path)) return rc;
    mode_t mode = how.secret ? 0600 : static_cast<mode_t>(how.newFileMode & 07777);
    struct stat old {};
    bool replacing = false;
    for (int round = 0;; ++round) {
        if (round > kMaxLinks) return -ELOOP;
        if (::fstatat(w.dir, w.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return -errno;
            break;
        }
        if (S_ISLNK(old.st_mode)) {
            // Replaced by the file, or what it names is, reached as the
            // link's owner's step.
            if (!how.throughLinks) break;
            const int rc = w.follow();
            if (rc < 0) return rc;
            if (rc == kKernelsLink) return -ELOOP;  // an open file, not a name to replace
            continue;
        }
        const int rc = w.ownersName(old);
        if (rc < 0) return rc;
        if (rc == 1) continue;
        replacing = true;
        break;
    }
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
    if (r == 0 && how.beforeRename) how.beforeRename(joinPath(w.dirPath, tmp).c_str());
    if (r == 0 && ::renameat(w.dir, tmp.c_str(), w.dir, w.name.c_str()) != 0) r = -errno;
    if (r != 0) ::unlinkat(w.dir, tmp.c_str(), 0);
    else if (folder >= 0) ::fsync(folder);
    if (folder >= 0) ::close(folder);
    return r;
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
    const int fd = openFileWith(path, O_RDONLY, 0);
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

namespace {

// The copy from an open regular file, read from its start with pread (the
// handle's position stays as it was), in pieces: memory stays bounded
// whatever the file's size.
int copyFromHandle(int in, const char* to, const FileCopy& how) {
    struct stat st {};
    if (::fstat(in, &st) != 0) return -errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? -EISDIR : kErrNotAFile;
    if (how.maxSize && static_cast<uint64_t>(st.st_size) > how.maxSize) return -EFBIG;
    WholeFileWrite write;
    write.newFileMode = how.newFileMode >= 0 ? static_cast<unsigned>(how.newFileMode) : st.st_mode & 07777;
    return writeWholeFileWith(to, write, [&](int out) {
        std::vector<char> buf(1u << 20);
        uint64_t total = 0;
        for (;;) {
            const ssize_t n = ::pread(in, buf.data(), buf.size(), static_cast<off_t>(total));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? -errno : 0;
            total += static_cast<uint64_t>(n);
            // The file may grow while it is copied.
            if (how.maxSize && total > how.maxSize) return -EFBIG;
            const int64_t w = writeFile(out, buf.data(), static_cast<size_t>(n));
            if (w < 0) return static_cast<int>(w);
        }
    });
}

}  // namespace

int copyFile(const char* from, const char* to, bool failIfExists, const FileCopy& how) {
    if (!from || !to) return -EINVAL;
    // The rights the walk has at the folder receiving the copy, for all of
    // it, the source's opening included.
    std::unique_ptr<TUserFolderRights> receiver;
    if (how.readAsReceiver) {
        receiver = std::make_unique<TUserFolderRights>(to, false);
        if (receiver->refusal()) return receiver->refusal();
    }
    if (failIfExists && (fileExists(to) || dirExists(to))) return -EEXIST;
    const int in = openFileWith(from, O_RDONLY, 0);
    if (in < 0) return in;
    const int r = copyFromHandle(in, to, how);
    ::close(in);
    return r;
}

int copyOpenFile(int from, const char* to, const FileCopy& how) {
    if (from < 0) return -EBADF;
    if (!to) return -EINVAL;
    return copyFromHandle(from, to, how);
}

int copyFileTo(const char* file, const char* folder, const FileCopy& how) {
    if (!file || !folder) return -EINVAL;
    struct stat st {};
    if (const int rc = statFile(folder, st)) return rc;
    if (!S_ISDIR(st.st_mode)) return -ENOENT;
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

TCString TOthersStep::text() const {
    switch (kind) {
    case User:
        return TCString::format(zrnTranslateString("папкой '%s' распоряжается пользователь %s").c_str(), folder.c_str(),
                                accountName(uid).c_str());
    case Shared:
        return TCString::format(zrnTranslateString("папку '%s' могут изменять несколько пользователей").c_str(),
                                folder.c_str());
    case Open:
        return TCString::format(zrnTranslateString("имя в папке '%s' может создать любой пользователь").c_str(),
                                folder.c_str());
    default: return TCString();
    }
}

TCString refusedToRoot(const char* path) {
    if (::geteuid() != 0 || !path || !*path) return TCString();
    const TOthersStep step = othersStepOf(path);
    if (!step) return TCString();
    return TCString::format(
        zrnTranslateString(
            "запущенная от имени root программа не берёт файл '%s' оттуда, где распоряжается не только root: %s")
            .c_str(),
        path, step.text().c_str());
}
