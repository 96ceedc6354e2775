// Root's home for a program a test starts as root. A run as root takes its
// home from the account database (getpwuid(0)), never from its environment;
// a test gives the started process a folder of its own there by binding that
// folder over root's account home in a mount namespace of the process's
// own, so that the machine's real home of root is neither read nor written.
#pragma once

#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "support/PrivateMounts.h"

namespace zrxtest {

// Root's home by the account database ("/root"); read before a fork.
inline std::string rootsAccountHome() {
    const passwd* pw = ::getpwuid(0);
    return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : std::string();
}

// Whether the folder may stand for root's home: root's own, no one else may
// enter it (as HomesOfRootAndUser makes it).
inline bool rootsOwnHomeFolder(const std::string& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 077) == 0;
}

// In a child between fork and exec (system calls only, safe after a fork
// of a process with threads): a mount namespace of its own, whose mounts
// reach no other process, in which `folder` is root's account home.
// Answers 0, or the errno of the step that failed.
inline int standInForRootsHome(const char* folder, const char* accountHome) noexcept {
    const MountsMade made = enterPrivateMounts();
    if (!made.ok()) return made.error;
    if (::mount(folder, accountHome, nullptr, MS_BIND, nullptr) != 0) return errno;
    return 0;
}

}  // namespace zrxtest
