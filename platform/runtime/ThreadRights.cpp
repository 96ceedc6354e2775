#include "platform/runtime/ThreadRights.h"

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace zrx::files {

namespace {

thread_local uid_t t_actingUid = kNoUser;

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

// Scans of the account database share the one enumeration of the process.
std::mutex g_accountScan;

}  // namespace

uid_t actingUser() { return t_actingUid; }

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

bool userInGroup(uid_t uid, gid_t gid) {
    gid_t primary = 0;
    std::vector<gid_t> groups;
    return accountGroups(uid, primary, groups) && std::find(groups.begin(), groups.end(), gid) != groups.end();
}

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

bool ThreadRights::becomeUser(uid_t uid, gid_t stepGid) {
    if (changed_ || ::geteuid() != 0 || t_actingUid != kNoUser) return false;
    gid_t gid = stepGid;
    std::vector<gid_t> groups;
    if (!accountGroups(uid, gid, groups)) groups.assign(1, stepGid);
    const int n = ::getgroups(0, nullptr);
    if (n < 0) return false;
    oldGroups_.resize(static_cast<size_t>(n));
    if (::getgroups(n, oldGroups_.data()) != n || !setThreadGroups(groups)) return false;
    groupsChanged_ = true;
    oldGid_ = static_cast<gid_t>(::setfsgid(gid));
    oldUid_ = static_cast<uid_t>(::setfsuid(uid));
    oldActing_ = t_actingUid;
    t_actingUid = uid == 0 ? kNoUser : uid;
    changed_ = true;
    return true;
}

bool ThreadRights::user() const { return changed_ && t_actingUid != kNoUser; }

void ThreadRights::restore() {
    if (!changed_) return;
    ::setfsuid(oldUid_);
    ::setfsgid(oldGid_);
    if (groupsChanged_) setThreadGroups(oldGroups_);
    t_actingUid = oldActing_;
    changed_ = groupsChanged_ = false;
}

}  // namespace zrx::files
