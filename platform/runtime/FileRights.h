#pragma once
// Whose rights root's file work on a path has. Every function of the file
// services that opens, makes, replaces or removes a file (FileAccess.h,
// WholeFiles.h, FileCopy.h, Folders.h) walks the path from "/" one step at a
// time, each step reached from a handle on the one before and judged as it is
// reached (PathWalk.h):
// - the first folder or link on the way that is not root's is its
//   owner's step: from there on root's thread works with that user's file
//   rights, so the kernel judges what follows as it would for the user,
//   and what is made there is the user's;
// - a link is that user's step too: what it names is reached with the
//   rights the walk has there, never resolved first and worked on as root;
//   a link of the system's own (/proc/<pid>/cwd, fd/N) is walked by its
//   text the same way, and refused where that text is no path to what the
//   kernel follows it to;
// - a folder others may write that is not a sticky folder of root's
//   (another user's folder all may write; a folder its group may write
//   where an account besides the folder's owner is in the group, as a
//   member or by its own group) is one more than one user may change: the
//   work is refused with kErrSharedFolder, naming it (refusedFolder()); a
//   user's folder of their private group, or root's of a group no one is
//   in, is its owner's alone; so is a path with steps of two users (one
//   user's link into another's folder), refused naming the second's step;
// - in a sticky folder of root's that all may write (/tmp) a name may
//   appear at any moment: one that did counts as its owner's, and a second
//   name of a file of root's there is refused as above;
// - folders are made one level at a time, each judged as it is reached.
// Other users' threads walk as the kernel would; nothing changes for them.
#include "platform/runtime/TCString.h"

// A folder more than one user may change on the way (beyond the system's
// error numbers); rtlTextError names it with refusedFolder().
inline constexpr int kErrSharedFolder = -4097;
// The folder of the calling thread's last kErrSharedFolder.
TCString refusedFolder();

// For the file work of libraries (settings stores) on a path, and for
// work on names of its folder by handle: while it lives, the calling
// thread's file rights are those the walk above takes on the path (a link
// at the last name followed, unless followLastLink is false); elsewhere
// nothing changes. Inside such rights a thread keeps them until the
// outermost one ends. Other threads keep their own rights.
class TUserFolderRights {
public:
    explicit TUserFolderRights(const char* path, bool followLastLink = true);
    ~TUserFolderRights();
    TUserFolderRights(const TUserFolderRights&) = delete;
    TUserFolderRights& operator=(const TUserFolderRights&) = delete;
    // The thread works with another user's rights.
    bool active() const;
    // 0, kErrSharedFolder (a folder on the way more than one user may
    // change), or -EACCES (a link of the system's own, /proc/<pid>/fd/N,
    // whose text is no path to what it names). Nothing may be done on the
    // path then.
    int refusal() const;
    // Names in the path's folder may be made by anyone (a sticky folder of
    // root's that all may write): libraries that make files beside the
    // path by name (journals) would follow what was planted there.
    bool openFolder() const;
    // A handle on the folder holding the last name, reached as judged (-1
    // when the walk did not get there), and that name: work on it by
    // handle (openat, renameat, linkat, unlinkat) without following links.
    int folder() const;
    const char* name() const;

    // The walk every function of the file services takes (PathWalk.h).
    struct Walk;

private:
    Walk* walk_;
};
// The user whose rights the calling thread's file work has.
unsigned fileUserId();

// The name of a user's account for messages, or the number where no
// account has it.
TCString accountName(unsigned uid);
// The account name of the owner of an existing file (not following a last
// link), for messages; empty when there is none.
TCString fileOwnerName(const char* path);
