#pragma once
// Files, folders and the program's own name and folder.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>
#include <cstdint>

#include "platform/runtime/TCString.h"

// Paths ('/' separators).
TCString makePathName(const char* folder, const char* name);
TCString extractFileName(const char* path);
TCString extractFilePath(const char* path);  // folder without the final '/'
TCString getExt(const char* path);           // ".ext" or ""
// ext with or without its dot; empty removes the extension.
TCString changeFileExt(const char* path, const char* ext);
TCString changeFileName(const char* path, const char* newName);

bool fileExists(const char* path);  // a file (not a folder)
bool dirExists(const char* path);
int64_t fileSize(const char* path);  // -1 when absent
// Root in another user's folders (running with that user's HOME, as `su`
// without '-' or `sudo` without -H leave it): every function here that
// opens, makes, replaces or removes a file does so with the rights of the
// user who owns the first folder or link on the way to it that is not
// root's (TUserFolderRights below). That user may swap, link and rename
// anything there, so root's work there reaches only what the user could
// reach, and what it makes is the user's.
//
// Creates the folder with its parents: 0, or a negative error number.
int makeDirectory(const char* path);
// A plain file of root's that is the only name of its file, in a folder of
// another user (one an older version left there), goes to that folder's
// owner and group; true when it was handed over. The folder is reached as
// its user and the file opened from it without following a link.
bool giveRootFileToFolderOwner(const char* path);
// For the file work of libraries (settings stores, printers) on a path:
// while it lives, the calling thread's file rights are those of the user
// described above, where root's thread works on a path of another user;
// elsewhere nothing changes. Inside such rights a thread keeps them until
// the outermost one ends. Other threads keep their own rights.
class TUserFolderRights {
public:
    explicit TUserFolderRights(const char* path);
    ~TUserFolderRights();
    TUserFolderRights(const TUserFolderRights&) = delete;
    TUserFolderRights& operator=(const TUserFolderRights&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
    unsigned oldUid_ = 0, oldGid_ = 0;
    std::vector<unsigned> oldGroups_;
};
// The user whose rights the calling thread's file work has.
unsigned fileUserId();
// Whether the path is one where root's thread would work with another
// user's rights (above).
bool inAnotherUsersFolder(const char* path);
// The home folder of the program's user's account (not $HOME, which root
// may have kept from another user); tests set another (null: the account's).
TCString ownHomeDir();
void setOwnHomeDir(const char* folder);
// 0 when the folder exists or (create != 0) was made; negative otherwise.
int checkDir(const char* path, int create = 1, int flags = 0);
int removeFile(const char* path);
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
FILE* openFileStream(const char* path, const char* mode);

// Handles: openFile answers a handle >= 0 or a negative error number.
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
inline constexpr int kErrOwnerShutOut = -4096;  // beyond the error numbers
struct WholeFileWrite {
    unsigned newFileMode = 0644;
    bool secret = false;
    // Test hook: called with the complete temporary file before the rename.
    std::function<void(const char* tempPath)> beforeRename;
};
int writeWholeFile(const char* path, const void* data, size_t len, const WholeFileWrite& how = {});
// Whole files: 0 or a negative error; writeBuff replaces atomically.
int writeBuff(const char* path, const void* data, size_t len);
// readBuff reads regular files only, opened without blocking (a FIFO or a
// device is refused with -EINVAL), and refuses a file over maxSize bytes
// with -EFBIG.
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
// (0: no limit) is refused with -EFBIG.
struct FileCopy {
    int newFileMode = -1;
    uint64_t maxSize = 0;
};
int copyFileTo(const char* file, const char* folder, const FileCopy& how = {});
int copyFile(const char* from, const char* to, bool failIfExists = false, const FileCopy& how = {});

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
// $XDG_DATA_HOME (default ~/.local/share); USERPROFILE, else $HOME.
TCString getCommonDataDir();
TCString getPublicDir();
TCString getUserProfileDir();
TCString getConfigDir();  // $XDG_CONFIG_HOME, default ~/.config
