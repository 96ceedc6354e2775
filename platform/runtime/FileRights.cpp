/*
 * Wraps one Walk of a path in TUserFolderRights, which owns it until destruction, and names users
 * for messages. The constructor marks the walk reached only after start succeeds, then goes on to
 * the last name; folder() and openFolder() check reached, so a failed walk gives -1 and false. A
 * thread-local string holds the last refused folder.
 */
#include "platform/runtime/FileRights.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/runtime/PathWalk.h"
#include "platform/runtime/ThreadRights.h"

using namespace zrx::files;

namespace {

thread_local std::string t_refusedFolder;

}  // namespace

// A null folder clears the note.
void zrx::files::setRefusedFolder(const char* folder) { t_refusedFolder = folder ? folder : ""; }

TCString refusedFolder() { return TCString(t_refusedFolder); }

TUserFolderRights::TUserFolderRights(const char* path, bool followLastLink) : walk_(new Walk) {
    Walk& w = *walk_;
    if (w.start(path) != 0) return;
    w.reached = true;
    // The last name too, when it is there: through a link, as its owner's.
    struct stat st {};
    w.reachLast(followLastLink ? LastLink::Follow : LastLink::Judge, true, st);
}

TUserFolderRights::~TUserFolderRights() { delete walk_; }

bool TUserFolderRights::active() const { return walk_->rights.user(); }
int TUserFolderRights::refusal() const { return walk_->refusal; }
bool TUserFolderRights::openFolder() const { return walk_->reached && walk_->open; }
int TUserFolderRights::folder() const { return walk_->reached ? walk_->dir : -1; }
const char* TUserFolderRights::name() const { return walk_->name.c_str(); }

// Without an acting user, the thread's file rights are the process's effective user's.
unsigned fileUserId() { return actingUser() != kNoUser ? actingUser() : ::geteuid(); }

TCString accountName(unsigned uid) {
    std::vector<char> buf;
    struct passwd pw {};
    if (accountOf(uid, pw, buf) && pw.pw_name && *pw.pw_name) return TCString(pw.pw_name);
    // With no account, or an empty name, the decimal id stands instead.
    return TCString(std::to_string(uid));
}

TCString fileOwnerName(const char* path) {
    struct stat st {};
    if (!path || !*path || ::lstat(path, &st) != 0) return TCString();
    return accountName(st.st_uid);
}
