#pragma once
// Inside the file services: whose file rights the calling thread's work on
// files has, and the account database they are judged by.
#include <pwd.h>
#include <sys/types.h>

#include <vector>

namespace zrx::files {

// The account entry of a user id (its texts kept in buf); false when the
// user has no account.
bool accountOf(uid_t uid, struct passwd& pw, std::vector<char>& buf);
// The groups of a user's account: its own group (primary) and every group
// it is in (groups, the own one among them); false when the user has no
// account. A member list that cannot be read leaves the own group alone.
bool accountGroups(uid_t uid, gid_t& primary, std::vector<gid_t>& groups);
// Whether the user belongs to the group, as the primary group of their
// account or a supplementary one. A user without an account belongs to none.
bool userInGroup(uid_t uid, gid_t gid);
// Whether an account other than the owner belongs to the group: named in
// its member list, or with it as the account's own group. A database that
// cannot be read counts as one naming another member.
bool groupHasOtherMember(gid_t gid, uid_t owner);

inline constexpr uid_t kNoUser = static_cast<uid_t>(-1);
// The user whose rights the calling thread works with (kNoUser: its own).
uid_t actingUser();

// The calling thread's file identity for one piece of work. Every change of
// identity of the file services goes through here: root's thread takes a
// user's rights where a walk reaches that user's step (fsuid; the groups of
// the user's account as fsgid and the thread's groups, or, for a user with
// no account, the group of the step reached); they end with the object,
// groups included.
class ThreadRights {
public:
    ThreadRights() = default;
    ~ThreadRights() { restore(); }
    ThreadRights(const ThreadRights&) = delete;
    ThreadRights& operator=(const ThreadRights&) = delete;

    // Once, by root's thread not yet working as a user; stepGid is the group
    // of the step reached, taken only for a user with no account (a group
    // the step carries is not the user's for that).
    bool becomeUser(uid_t uid, gid_t stepGid);
    bool user() const;
    void restore();

private:
    bool changed_ = false, groupsChanged_ = false;
    uid_t oldUid_ = 0, oldActing_ = kNoUser;
    gid_t oldGid_ = 0;
    std::vector<gid_t> oldGroups_;
};

}  // namespace zrx::files
