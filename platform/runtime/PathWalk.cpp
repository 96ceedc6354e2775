#include "platform/runtime/PathWalk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/runtime/PathNames.h"

using namespace zrx::files;

TUserFolderRights::Walk::Walk(WalkFor purpose, mode_t makeMode)
    : judging_(purpose == WalkFor::Judging || ::geteuid() == 0), takeRights_(purpose != WalkFor::Judging),
      make_(purpose == WalkFor::MakingFolders || purpose == WalkFor::MakingFoldersLikeParents),
      parentsMode_(purpose == WalkFor::MakingFoldersLikeParents), makeMode_(makeMode) {}

TUserFolderRights::Walk::~Walk() {
    if (dir >= 0) ::close(dir);
}

bool TUserFolderRights::Walk::judgesNames() const { return open && judging_ && actingUser() == kNoUser; }

int TUserFolderRights::Walk::reachLast(LastLink link, bool judgeName, struct stat& st, const Look& look) {
    for (int round = 0; round < 2 * kMaxLinks; ++round) {
        int seen = 0;
        if (look) seen = look(st);
        else if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) seen = -errno;
        if (seen < 0) {
            // A missing name anyone may make.
            if (seen == -ENOENT && open && openAt.empty()) openAt = dirPath;
            return seen;
        }
        if (S_ISLNK(st.st_mode) && link != LastLink::Judge) {
            if (link == LastLink::Keep) return 0;
            const int rc = follow();
            if (rc < 0) reached = false;
            if (rc < 0 || rc == kSystemsLink) return rc;
            continue;  // at the folder of what it names, or no link any more
        }
        const int rc = judgeName ? ownersName(st) : 0;
        if (rc != 1) return rc;
    }
    return -ELOOP;
}

int TUserFolderRights::Walk::start(const char* path) {
    if (!path || !*path) return -EINVAL;
    std::string whole = path;
    if (whole[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return -errno;
        whole = makePathName(cwd, whole.c_str()).str();
    }
    push(whole);
    if (const int rc = restartAtRoot()) return rc;
    return walkFolders();
}

// Goes on through a link at the last name to what it names: 0 when the
// walk stands at the folder of that name, 1 when the name is no link
// (any more), kSystemsLink for a link of the system's own a walk that
// judges nothing leaves to the kernel (below), or a negative error.
int TUserFolderRights::Walk::follow() {
    const int fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) {
        ::close(fd);
        return 1;
    }
    const std::string at = stepPathName(dirPath.c_str(), name.c_str()).str();
    int rc;
    if (!amongSystemsLinks()) {
        rc = throughLink(fd, st, at);
        if (rc == 0) rc = walkFolders();
    } else {
        rc = judging_ ? throughSystemsLink(fd, st, name, at, false) : kSystemsLink;
    }
    ::close(fd);
    return rc;
}

// Steps into the last name as into a folder on the way (through a link
// there into what it names, to its end).
int TUserFolderRights::Walk::enterLast() {
    if (name != ".") todo_.push_back(name);
    name = ".";
    return walkInto(0);
}

// Judges what a name in an open folder turned out to be (a name there may
// have appeared at any moment: it is its owner's step; a second name of a
// file of root's is refused): 0 to go on, 1 when the rights changed and the
// work on it is to be done again, or a negative error.
int TUserFolderRights::Walk::ownersName(const struct stat& st) {
    if (!open || !judging_ || actingUser() != kNoUser) return 0;
    if (st.st_uid != 0) {
        const int rc = judge(st, stepPathName(dirPath.c_str(), name.c_str()).str(), S_ISDIR(st.st_mode));
        return rc < 0 ? rc : actingUser() != kNoUser ? 1 : 0;
    }
    // A second name of a file of root's that someone made here.
    if (!S_ISDIR(st.st_mode) && st.st_nlink > 1) return refuse(dirPath);
    return 0;
}

void TUserFolderRights::Walk::push(const std::string& p) {
    std::vector<std::string> parts;
    size_t b = 0;
    while (b <= p.size()) {
        const size_t e = std::min(p.find('/', b), p.size());
        if (e > b) parts.push_back(p.substr(b, e - b));
        b = e + 1;
    }
    todo_.insert(todo_.end(), parts.rbegin(), parts.rend());
}

int TUserFolderRights::Walk::refuse(const std::string& folder) {
    setRefusedFolder(folder.c_str());
    sharedAt = folder;
    refusal = kErrSharedFolder;
    return kErrSharedFolder;
}

// A step reached: its owner's from here on when it is not root's, and
// refused when it is a folder more than one user may change, or a step
// of a second user after the first one's (that user's link leading into
// another's folder: each could change a step of the path).
int TUserFolderRights::Walk::judge(const struct stat& st, const std::string& at, bool folder) {
    if (!judging_) return 0;
    if (st.st_uid != 0 && !userAt.empty() && st.st_uid != userUid) return refuse(at);
    if (st.st_uid != 0 && userAt.empty()) {
        userAt = at;
        userUid = st.st_uid;
        if (takeRights_ && actingUser() == kNoUser && !rights.becomeUser(st.st_uid, st.st_gid)) return -EPERM;
    }
    if (folder && sharedFolder(st)) return refuse(at);
    return 0;
}

int TUserFolderRights::Walk::restartAtRoot() {
    if (dir >= 0) ::close(dir);
    dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -errno;
    dirPath = "/";
    struct stat st {};
    if (::fstat(dir, &st) != 0) return -errno;
    open = openFolderStat(st);
    return judge(st, dirPath, true);
}

// A link (open as fd) judged as its owner's step, and its text put
// before what is still to walk.
int TUserFolderRights::Walk::throughLink(int fd, const struct stat& st, const std::string& at) {
    if (const int rc = judge(st, at, false)) return rc;
    return takeLinkText(fd);
}

// The text of the link open as fd put before what is still to walk,
// from "/" again where it is a path.
int TUserFolderRights::Walk::takeLinkText(int fd) {
    if (++links_ > kMaxLinks) return -ELOOP;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(fd, "", target.data(), target.size());
    if (n < 0) return -errno;
    if (n == 0 || static_cast<size_t>(n) >= target.size()) return -ENOENT;
    target.resize(static_cast<size_t>(n));
    push(target);
    return target[0] == '/' ? restartAtRoot() : 0;
}

// Walks every name but the last one above `depth` in what is still to
// walk (the names below it are the path's beyond a link being followed).
int TUserFolderRights::Walk::walkFolders(size_t depth) {
    for (;;) {
        while (todo_.size() > depth && todo_.back() == ".") todo_.pop_back();
        if (todo_.size() == depth) {
            name = ".";
            return 0;
        }
        std::string part = todo_.back();
        todo_.pop_back();
        if (todo_.size() == depth && part != "..") {
            name = part;
            return 0;
        }
        if (const int rc = stepInto(part)) return stoppedOn(part, rc);
    }
}

// Steps into every name above `depth` in what is still to walk, the last
// one included.
int TUserFolderRights::Walk::walkInto(size_t depth) {
    while (todo_.size() > depth) {
        const std::string part = todo_.back();
        todo_.pop_back();
        if (part == ".") continue;
        if (const int rc = stepInto(part)) return stoppedOn(part, rc);
    }
    return 0;
}

// Notes the first name the walk could not step into (the innermost, where
// a link's text was being walked); answers rc.
int TUserFolderRights::Walk::stoppedOn(const std::string& part, int rc) {
    if (stoppedAt.empty()) stoppedAt = stepPathName(dirPath.c_str(), part.c_str()).str();
    return rc;
}

// Into the folder (or through the link) of that name in `dir`.
int TUserFolderRights::Walk::stepInto(const std::string& part) {
    const std::string at = stepPathName(dirPath.c_str(), part.c_str()).str();
    for (int tries = 0; tries < 16; ++tries) {
        const int fd = ::openat(dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int e = errno;
            if (e == ENOENT && open && openAt.empty()) openAt = dirPath;
            // Made as the rights now are; one that appears meanwhile is
            // judged below as its owner's.
            if (e == ENOENT && make_ && systemsTexts_ == 0 && part != "..") {
                if (::mkdirat(dir, part.c_str(), makeMode_) == 0) {
                    if (const int rc = parentsMode_ ? takeParentsMode(part) : 0) return rc;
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
        if (S_ISLNK(st.st_mode) && amongSystemsLinks()) {
            const int rc = judging_ ? throughSystemsLink(fd, st, part, at, true) : followSystemsLink(part, at);
            ::close(fd);
            return rc;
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
int TUserFolderRights::Walk::takeParentsMode(const std::string& part) {
    struct stat parent {};
    struct stat st {};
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
int TUserFolderRights::Walk::stepTo(int fd, const struct stat& st, const std::string& at) {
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

// The links of the system's own file system of processes (/proc/<pid>/cwd,
// root, exe, fd/N, and /proc/self, which /dev/fd and /dev/stdin lead to):
// the kernel follows them to what a process holds (its working folder, its
// root folder, its program, an open file), whatever their text says.
bool TUserFolderRights::Walk::amongSystemsLinks() const {
    struct statfs fs {};
    return ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Such a link on the way of a walk that judges nothing (a thread of a
// process not root's, on its own paths): as the kernel follows it.
int TUserFolderRights::Walk::followSystemsLink(const std::string& part, const std::string& at) {
    const int to = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (to < 0) return -errno;
    struct stat st {};
    if (::fstat(to, &st) != 0) {
        const int e = errno;
        ::close(to);
        return -e;
    }
    return stepTo(to, st, at);
}

// A judging walk takes such a link (open as fd, at `part` in `dir`) as any
// link: judged as its owner's step, its text walked step by step from
// where it stands (from "/" for a path), each step judged, and only where
// that walk reaches the very object the kernel's following gives. A text
// that is no path to it (a pipe, a socket, a file or folder no folder names
// any more, a memory file, another namespace's path) or leads elsewhere is
// refused (-EACCES, the walk's refusal), the link named in systemLinkAt. Once the walk has
// reached a user's step (or the thread works as a user) it is refused
// too: the process's right to look at itself is no user's. A step on the
// way leaves the walk in the folder it names; the last name, at the folder
// of the text's last name.
int TUserFolderRights::Walk::throughSystemsLink(int fd, const struct stat& st, const std::string& part,
                                                const std::string& at, bool onTheWay) {
    if (const int rc = judge(st, at, false)) return rc;
    const bool refused = !userAt.empty() || actingUser() != kNoUser;
    const int rc = refused ? -EACCES : walkSystemsLink(fd, part, onTheWay);
    if (rc == 0 && processAt.empty()) processAt = at;
    if (rc == 0 || rc == kErrSharedFolder) return rc;
    if (systemLinkAt.empty()) systemLinkAt = at;
    if (refusal == 0) refusal = -EACCES;
    return -EACCES;
}

int TUserFolderRights::Walk::walkSystemsLink(int fd, const std::string& part, bool onTheWay) {
    const int to = ::openat(dir, part.c_str(), O_PATH | O_CLOEXEC | (onTheWay ? O_DIRECTORY : 0));
    if (to < 0) return -errno;
    struct stat followed {};
    const int seen = ::fstat(to, &followed) == 0 ? 0 : -errno;
    ::close(to);
    if (seen) return seen;
    const size_t depth = todo_.size();
    if (const int rc = takeLinkText(fd)) return rc;
    // Nothing is made on the way of a text: a missing step is no path to it.
    ++systemsTexts_;
    const int rc = onTheWay ? walkInto(depth) : walkFolders(depth);
    --systemsTexts_;
    if (rc) return rc;
    struct stat reached {};
    if (onTheWay || name == "." ? ::fstat(dir, &reached) != 0
                                : ::fstatat(dir, name.c_str(), &reached, AT_SYMLINK_NOFOLLOW) != 0)
        return -errno;
    return reached.st_dev == followed.st_dev && reached.st_ino == followed.st_ino ? 0 : -EACCES;
}
