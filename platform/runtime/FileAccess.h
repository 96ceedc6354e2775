#pragma once
// Opening, looking at and removing files by path, each path walked and
// judged as FileRights.h says.
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct stat;

// A file that is a FIFO, socket or device where a regular file is expected
// (beyond the system's error numbers); rtlTextError names it.
inline constexpr int kErrNotAFile = -4098;

// The one way to open a file: open(2) of a regular file (flags as open(2)
// takes them; a file made gets the mode, less the umask), never waiting on a
// FIFO or device: a handle (closed on exec, blocking as usual once open) or
// a negative error number: -EINVAL for no path, kErrNotAFile for a FIFO,
// socket or device, -EISDIR for a folder, kErrSharedFolder, or the system's.
// A file made is never made through a link at the name when O_EXCL is given.
int openRegularFile(const char* path, int flags, unsigned mode = 0666);
// Makes a new file (never through a link, never over an existing name)
// with the mode, less the umask: an open read-write handle, or a negative
// error number as above (-EEXIST when the name is taken).
int createNewFile(const char* path, unsigned mode);
// std::fopen over openRegularFile: a file that "w" or "a" makes is made as
// there, and errno is the error it gave, made positive (-kErrNotAFile for a
// FIFO, socket or device, EISDIR for a folder).
FILE* openFileStream(const char* path, const char* mode);

int64_t writeFile(int handle, const void* data, size_t len);  // bytes or negative
int64_t readFile(int handle, void* data, size_t len);
// Closes the handle (a temporary file's removed, TemporaryFiles.h).
int closeFile(int handle);

// Looked at with the rights the walk takes, links followed: stat(2) and
// access(2) of what the path names, 0 or a negative error number.
int statFile(const char* path, struct stat& st);
int accessFile(const char* path, int mode);
bool fileExists(const char* path);  // a file (not a folder)
bool dirExists(const char* path);
int64_t fileSize(const char* path);  // -1 when absent
// Removes the name (a link itself, not what it names; an empty folder).
int removeFile(const char* path);
// A read-only handle on the folder holding what the path names (links at
// its last name followed or not), reached as the walk reaches it, for a
// lock (flock) shared by the programs writing there; or a negative error.
int openFolderOf(const char* path, bool followLastLink);
