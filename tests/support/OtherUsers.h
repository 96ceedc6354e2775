// Other users and groups for the file ownership tests: numbers no account or
// group on the machine uses, and child processes that run as them. Switching
// identity needs root (CI runs as root); the tests skip otherwise.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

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

}  // namespace zrxtest
