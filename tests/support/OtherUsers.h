// Other users and groups for the file ownership tests: numbers no account or
// group on the machine uses, and child processes that run as them. Switching
// identity needs root (CI runs as root); the tests skip otherwise.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <climits>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace zrxtest {

inline bool canSwitchUsers() { return ::geteuid() == 0; }

// The first id from `from` on that no account and no group uses (so it may
// serve as a user's and as a group's number alike).
inline unsigned unusedId(unsigned from) {
    for (unsigned id = from;; ++id)
        if (!::getpwuid(id) && !::getgrgid(id)) return id;
}

// A user of the machine that has no account: an unused user id, and an
// unused group id for the user's group.
struct OtherUser {
    uid_t uid = unusedId(61000);
    gid_t gid = unusedId(uid + 1);
};

// Makes a folder of that user's at path (their HOME, say); false when it
// could not be made or given to them.
inline bool makeFolderOf(const OtherUser& user, const std::string& path, mode_t mode) {
    return ::mkdir(path.c_str(), mode) == 0 && ::chown(path.c_str(), user.uid, user.gid) == 0;
}

// A run as root beside a user: in a folder anyone may pass, the user's home
// (theirs, 0755) and a home of root's own (0700), which stands for root's
// home: bound over root's account home for a program started as root
// (RootsHome.h), or set by setOwnHomeDir in the test's own process.
struct HomesOfRootAndUser {
    OtherUser user;
    TempDir dir;
    std::string home = dir.file("home"), own = dir.file("root");
    HomesOfRootAndUser() {
        ::chmod(dir.str().c_str(), 0755);
        makeFolderOf(user, home, 0755);
        ::mkdir(own.c_str(), 0700);
    }
};

// Real groups and accounts of the machine's account database, made for a
// case (groupadd, useradd) and removed when it ends, accounts first. Their
// numbers are taken from 64000 on, away from the unused ones above. The
// tools check that a number is free before they lock the database, so two
// runs could both be given one number: every change of ours is made under
// a lock all test programs share.
class MadeAccounts {
public:
    MadeAccounts() = default;
    MadeAccounts(const MadeAccounts&) = delete;
    MadeAccounts& operator=(const MadeAccounts&) = delete;
    ~MadeAccounts() {
        const Serialised lock;
        for (auto it = users_.rbegin(); it != users_.rend(); ++it) run({"/usr/sbin/userdel", *it});
        for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) run({"/usr/sbin/groupdel", *it});
    }
    // A group no account names yet; 0 (with a failure) when none was made.
    gid_t group() {
        const Serialised lock;
        return makeGroup();
    }
    // An account whose own group is `primary` (a private group made for it
    // by default), a member of `groups` besides.
    OtherUser account(gid_t primary = 0, const std::vector<gid_t>& groups = {}) {
        const Serialised lock;
        OtherUser made{0, primary ? primary : makeGroup()};
        std::string list;
        for (gid_t g : groups) list += (list.empty() ? "" : ",") + std::to_string(g);
        for (unsigned from = 64000, tries = 0; tries < 20; ++tries) {
            made.uid = unusedId(from);
            const std::string name = nextName("u");
            std::vector<std::string> args{
                "/usr/sbin/useradd",      "-M", "-N",           "-u", std::to_string(made.uid), "-g",
                std::to_string(made.gid), "-d", "/nonexistent", "-s", "/usr/sbin/nologin"};
            if (!list.empty()) args.insert(args.end(), {"-G", list});
            args.push_back(name);
            if (run(args)) {
                users_.push_back(name);
                return made;
            }
            from = made.uid + 1;
        }
        ADD_FAILURE() << "no account made";
        return made;
    }

private:
    // Held while numbers are chosen and the database changed.
    class Serialised {
    public:
        Serialised() : fd_(::open("/tmp/zrx-test-accounts.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
            if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) ADD_FAILURE() << "the accounts' lock was not taken";
        }
        ~Serialised() {
            if (fd_ >= 0) ::close(fd_);
        }
        Serialised(const Serialised&) = delete;
        Serialised& operator=(const Serialised&) = delete;

    private:
        int fd_;
    };

    gid_t makeGroup() {
        for (unsigned from = 64000, tries = 0; tries < 20; ++tries) {
            const gid_t gid = unusedId(from);
            const std::string name = nextName("g");
            if (run({"/usr/sbin/groupadd", "-g", std::to_string(gid), name})) {
                groups_.push_back(name);
                return gid;
            }
            from = gid + 1;
        }
        ADD_FAILURE() << "no group made";
        return 0;
    }
    std::string nextName(const char* kind) {
        return "zrxt" + std::to_string(::getpid()) + kind + std::to_string(++made_);
    }
    // Runs the tool quietly: true when it succeeded.
    static bool run(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        return rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::vector<std::string> users_, groups_;
    int made_ = 0;
};

// Runs fn in a child process as the user with the primary group and the
// supplementary groups; answers what fn answered, or INT_MIN when the child
// could not switch or did not end normally.
inline int runAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int()>& fn) {
    int out[2];
    if (::pipe(out) != 0) return INT_MIN;
    const pid_t child = ::fork();
    if (child < 0) return INT_MIN;
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(1);
        const int answer = fn();
        ::_exit(::write(out[1], &answer, sizeof answer) == sizeof answer ? 0 : 1);
    }
    ::close(out[1]);
    int answer = INT_MIN;
    if (::read(out[0], &answer, sizeof answer) != sizeof answer) answer = INT_MIN;
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : INT_MIN;
}

// A process of that user that swaps two names of theirs back and forth
// (renameat2 with RENAME_EXCHANGE) as fast as it can until stopped: a
// folder of theirs and a link of theirs to a folder of root's, so that a
// path through the folder leads now to theirs and now to root's.
class FolderSwapper {
public:
    FolderSwapper(const OtherUser& user, const std::string& a, const std::string& b) : a_(a), b_(b) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(1);
        for (;;) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
    ~FolderSwapper() { stop(); }
    FolderSwapper(const FolderSwapper&) = delete;
    FolderSwapper& operator=(const FolderSwapper&) = delete;
    // Ends the loop and puts the names back as they were at the start.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        struct stat st {};
        if (::lstat(a_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
    }

private:
    std::string a_, b_;
    pid_t pid_ = -1;
};

// A folder of root's that no one else may enter, holding files of root's
// (by default one, "own"): what a user would like root's run to write, hand
// over or fill.
struct RootsFolder {
    std::string path, file;
    std::set<std::string> names;
    std::string content = "root's own";
    explicit RootsFolder(const std::string& at, const std::set<std::string>& files = {"own"})
        : path(at), file(at + "/" + *files.begin()), names(files) {
        ::mkdir(path.c_str(), 0700);
        for (const std::string& n : names) {
            writeFile(path + "/" + n, content);
            ::chmod((path + "/" + n).c_str(), 0600);
        }
    }
    // The folder still holds its files and no more, root's, 0600, as they were.
    ::testing::AssertionResult untouched() const {
        std::set<std::string> found;
        if (DIR* d = ::opendir(path.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") found.insert(e->d_name);
            ::closedir(d);
        }
        if (found != names) {
            std::string all;
            for (const std::string& n : found) all += " " + n;
            return ::testing::AssertionFailure() << path << " holds:" << all;
        }
        for (const std::string& n : names) {
            const std::string f = path + "/" + n;
            struct stat st {};
            if (::lstat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || st.st_gid != 0 ||
                (st.st_mode & 07777) != 0600)
                return ::testing::AssertionFailure() << f << " changed owner or mode";
            if (readFile(f) != content) return ::testing::AssertionFailure() << f << " changed content";
        }
        return ::testing::AssertionSuccess();
    }
};

}  // namespace zrxtest
