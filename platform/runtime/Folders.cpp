/*
 * Makes folders by setting a TUserFolderRights::Walk on the path with start() and letting
 * enterLast() finish it; a null or empty path gets -EINVAL before any walk.
 */
#include "platform/runtime/Folders.h"

#include <cerrno>

#include "platform/runtime/FileAccess.h"
#include "platform/runtime/PathWalk.h"

using namespace zrx::files;

int makeDirectory(const char* path, unsigned mode) {
    if (!path || !*path) return -EINVAL;
    // Only the permission, set-user-ID, set-group-ID and sticky bits of the mode reach the walk.
    TUserFolderRights::Walk w(WalkFor::MakingFolders, static_cast<mode_t>(mode & 07777));
    if (const int rc = w.start(path)) return rc;
    return w.enterLast();
}

int makeDirectoryLikeParents(const char* path) {
    if (!path || !*path) return -EINVAL;
    TUserFolderRights::Walk w(WalkFor::MakingFoldersLikeParents);
    if (const int rc = w.start(path)) return rc;
    return w.enterLast();
}

// An existing folder answers 0 without any walk, and the third argument is never read.
int checkDir(const char* path, int create, int) {
    if (dirExists(path)) return 0;
    if (!create) return -ENOENT;
    return makeDirectory(path);
}
