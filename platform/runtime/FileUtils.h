#pragma once
// Files, folders and the program's own name and folder.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>
#include <cstdint>
#include <string>

struct stat;

#include "platform/runtime/TCString.h"

// Paths ('/' separators).
TCString makePathName(const char* folder, const char* name);
TCString extractFileName(const char* path);
TCString extractFilePath(const char* path);  // folder without the final '/'
TCString getExt(const char* path);           // ".ext" or ""
// ext with or without its dot; empty removes the extension.
TCString changeFileExt(const char* path, const char* ext);
TCString changeFileName(const char* path, const char* newName);

// Looked at as statFile looks (below: root's look in another user's folder
// has that user's rights).
bool fileExists(const char* path);  // a file (not a folder)
bool dirExists(const char* path);
int64_t fileSize(const char* path);  // -1 when absent
// Root's file work on a path (explicit paths root is given in a user's
// folder, and whatever tests point into one): every function here that
// opens, makes, replaces or removes a file walks the path from "/" one
// step at a time, each step reached from a handle on the one before and
// judged as it is reached:
// - the first folder or link on the way that is not root's is its
//   owner's step: from there on root's thread works with that user's file
//   rights, so the kernel judges what follows as it would for the user,
//   and what is made there is the user's;
// - a link is that user's step too: what it names is reached with the
//   rights the walk has there, never resolved first and worked on as root;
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
//
// Errors beyond the system's: a folder more than one user may change on
// the way, and a file that is a FIFO, socket or device where a file is
// expected. rtlTextError names them (the first with refusedFolder()).
inline constexpr int kErrSharedFolder = -4097;
inline constexpr int kErrNotAFile = -4098;
// The folder of the calling thread's last kErrSharedFolder.
TCString refusedFolder();
// Creates the folder with its parents (those made get the mode, less the
// umask): 0, or a negative error number.
int makeDirectory(const char* path, unsigned mode = 0777);
// The same, each folder made taking the mode of the folder it is made in
// (its set-group-ID and sticky bits included, where its maker may set
// them); a folder that appeared at its name meanwhile is left as it is.
int makeDirectoryLikeParents(const char* path);
// A plain file of root's that is the only name of its file, in a folder of
// another user (one an older version left there), goes to that folder's
// owner and group; true when it was handed over. The folder is reached as
// its user and the file opened from it without following a link.
bool giveRootFileToFolderOwner(const char* path);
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
    // 0, or kErrSharedFolder: a folder on the way more than one user may
    // change. Nothing may be done on the path then.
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

    // The walk every function here takes (FileUtils.cpp).
    struct Walk;

private:
    Walk* walk_;
};
// The user whose rights the calling thread's file work has.
unsigned fileUserId();
// Who besides root may change what a path names, judged as above without
// working on it: the folder or link on the way of another user, a folder
// more than one user may change, or a sticky folder of root's that others
// may write (/tmp) which the path names itself or in which its next name
// is still missing (anyone may make names there); an entry of root's in
// such a folder stays root's. Empty folder: only root may.
struct TOthersStep {
    enum Kind { None, User, Shared, Open } kind = None;
    TCString folder;
    unsigned uid = 0;  // the user, for User
    explicit operator bool() const { return kind != None; }
    // Whose it is, in words of the interface language.
    TCString text() const;
};
TOthersStep othersStepOf(const char* path);
// Root's run loads no code or configuration from where another user
// controls it (a PKCS#11 module, its token configuration): the text naming
// the file and why, in the interface language; empty where only root
// controls the file or the run is not root's.
TCString refusedToRoot(const char* path);
// The home folder of the program's user's account (not $HOME, which root
// may have kept from another user); tests set another (null: the account's).
TCString ownHomeDir();
void setOwnHomeDir(const char* folder);
// 0 when the folder exists or (create != 0) was made; negative otherwise.
int checkDir(const char* path, int create = 1, int flags = 0);
// Removes the name (a link itself, not what it names; an empty folder).
int removeFile(const char* path);
// stat(2) and access(2) (with the rights the walk takes) of what the path
// names, links followed: 0 or a negative error number.
int statFile(const char* path, struct stat& st);
int accessFile(const char* path, int mode);
// A read-only handle on the folder holding what the path names (links at
// its last name followed or not), reached as the walk reaches it, for a
// lock (flock) shared by the programs writing there; or a negative error.
int openFolderOf(const char* path, bool followLastLink);
// True for an existing file owned by the current user or by root that no one
// else (group or others) may write: what a trust anchor's file must be.
bool isFileProtected(const char* path);
// The name of a user's account for messages, or the number where no
// account has it.
TCString accountName(unsigned uid);
// The account name of the owner of an existing file (not following a last
// link), for messages; empty when there is none.
TCString fileOwnerName(const char* path);

// Makes a new file (never through a link, never over an existing name)
// with the mode, less the umask: an open read-write handle, or a negative
// error number (-EEXIST when the name is taken).
int createNewFile(const char* path, unsigned mode);
// std::fopen, where a file that "w" or "a" makes is made as above.
// Existing names are opened without waiting (a FIFO or device never holds
// the caller) and only a regular file is taken (else errno is
// -kErrNotAFile, or EISDIR for a folder).
FILE* openFileStream(const char* path, const char* mode);

// open(2) of a regular file (flags as open(2) takes them; a file made gets
// the mode, less the umask), walked as above and never waiting on a FIFO or
// device: a handle (closed on exec, blocking as usual once open) or a
// negative error number (kErrNotAFile, -EISDIR for anything else).
int openFileWith(const char* path, int flags, unsigned mode = 0666);

// Handles: openFile answers a handle >= 0 or a negative error number; it
// takes a regular file only, as openFileStream does (kErrNotAFile, -EISDIR).
constexpr int FO_READ = 0;          // read
constexpr int FO_WRITE = 1;         // write, create when missing, keep content
constexpr int FO_READWRITE = 2;     // read and write, create when missing
constexpr int FO_APPEND = 3;        // append, create when missing
constexpr int FO_TEMP_CREATE = 99;  // new file for writing, removed when closed
constexpr int FO_CREATE = 251;      // create or truncate for writing
int openFile(const char* path, int mode);
int64_t writeFile(int handle, const void* data, size_t len);  // bytes or negative
int64_t readFile(int handle, void* data, size_t len);
int closeFile(int handle);
// The one writer of whole files (0 or a negative error number). The data
// goes to a temporary file of its own in the same folder (".<name>.zrxtmp-*",
// created exclusively, never through a link), takes the mode of the file it
// replaces (a new file: newFileMode; secret: 0600 always), is synced,
// renamed over the file, and the folder is synced: a reader sees the old
// file or the new one. A file that may not be written (no write permission,
// as a read-only attribute) is refused with -EACCES and left as it is. The
// new file keeps the owner and group of the one it replaces where the writer
// may set them (root may; a member of the group may keep the group); where
// the owner could then no longer read or write it as before (a secret file
// of another user, which stays 0600), the write is refused with
// kErrOwnerShutOut and the file is left as it is.
// Temporaries of this naming older than a few minutes, left by killed
// writers, are removed from the folder.
// A link at the name is replaced by the file; with throughLinks the file
// it names is (reached as the link's owner's step, above), and it stays.
inline constexpr int kErrOwnerShutOut = -4096;  // beyond the error numbers
struct WholeFileWrite {
    unsigned newFileMode = 0644;
    bool secret = false;
    bool throughLinks = false;
    // Test hook: called with the complete temporary file before the rename.
    std::function<void(const char* tempPath)> beforeRename;
};
int writeWholeFile(const char* path, const void* data, size_t len, const WholeFileWrite& how = {});
// Whole files: 0 or a negative error; writeBuff replaces atomically.
int writeBuff(const char* path, const void* data, size_t len);
// readBuff reads regular files only, opened without blocking (a FIFO or a
// device is refused with kErrNotAFile), and refuses a file over maxSize
// bytes with -EFBIG.
inline constexpr size_t kMaxReadBuffSize = 16u << 20;
int readBuff(const char* path, std::string& out, size_t maxSize = kMaxReadBuffSize);
// Writes the 8-bit text as the whole file (atomically); false on failure.
bool saveStr(const char* path, const char* text);
// Feeds the file to the callback in pieces; negative on failure, else 0 (or
// the callback's first non-zero answer, which stops the feed).
using TEnumFileDataFunc = int (*)(void* context, const void* data, size_t len);
int enumFileData(const char* path, TEnumFileDataFunc fn, void* context);
// Copies a file: into a folder keeping its name / to a path. 0 or negative.
// The copy streams (memory stays bounded) and replaces the destination as
// writeWholeFile does: a replaced file keeps its own mode, a new one gets
// newFileMode (negative: the source's mode). A source over maxSize bytes
// (0: no limit) is refused with -EFBIG. With readAsReceiver the source too
// is looked at and read with the rights the walk takes on the destination's
// folder: a copy into another user's folder gives them only what they may
// read themselves.
struct FileCopy {
    int newFileMode = -1;
    uint64_t maxSize = 0;
    bool readAsReceiver = false;
};
int copyFileTo(const char* file, const char* folder, const FileCopy& how = {});
int copyFile(const char* from, const char* to, bool failIfExists = false, const FileCopy& how = {});
// The same from an open regular file (read from its start; the handle's
// position is left as it was): what was checked on the handle is what is
// copied, whatever a name of it leads to meanwhile.
int copyOpenFile(int from, const char* to, const FileCopy& how = {});

// The program: folder of the executable, its file name (with extension, if
// any), APPL (the name before its last '.'), and the full path.
TCString getModulePath();
TCString getMainPathName();
TCString getModuleFileName();
TCString getModuleFullName();
TCString getApplName();
// Tests set the program's name and folder (null: the real ones).
void setModuleFileName(const char* name);
void setModulePath(const char* folder);

// Folders of the platform: ALLUSERSPROFILE / PUBLIC when set, else
// $XDG_DATA_HOME (default ~/.local/share); USERPROFILE, else ~. Here "~"
// is $HOME, else the home of the user's account (ownHomeDir), never a
// folder where others may make names.
TCString getCommonDataDir();
TCString getPublicDir();
TCString getUserProfileDir();
TCString getConfigDir();  // $XDG_CONFIG_HOME, default ~/.config
