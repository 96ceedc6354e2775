#pragma once
// Whole files: read at once, fed in pieces, and written so that a reader
// sees the old file or the new one.
#include <cstddef>
#include <functional>
#include <string>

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
// it names is (reached as the link owner's step, FileRights.h), and it stays.
inline constexpr int kErrOwnerShutOut = -4096;  // beyond the error numbers
struct WholeFileWrite {
    unsigned newFileMode = 0644;
    bool secret = false;
    bool throughLinks = false;
    // Test hook: called with the complete temporary file before the rename.
    std::function<void(const char* tempPath)> beforeRename;
};
// writeWholeFile with the content written by fill(fd), which answers 0 or a
// negative error (the copies of FileCopy.h stream through it).
int writeWholeFileWith(const char* path, const WholeFileWrite& how, const std::function<int(int fd)>& fill);
int writeWholeFile(const char* path, const void* data, size_t len, const WholeFileWrite& how = {});
// Whole files: 0 or a negative error; writeBuff replaces atomically.
int writeBuff(const char* path, const void* data, size_t len);
// readBuff reads regular files only, opened without blocking (a FIFO or a
// device is refused with kErrNotAFile), and refuses a file over maxSize
// bytes with -EFBIG.
inline constexpr size_t kMaxReadBuffSize = 16u << 20;
int readBuff(const char* path, std::string& out, size_t maxSize = kMaxReadBuffSize);
// Feeds the file to the callback in pieces; negative on failure, else 0 (or
// the callback's first non-zero answer, which stops the feed).
using TEnumFileDataFunc = int (*)(void* context, const void* data, size_t len);
int enumFileData(const char* path, TEnumFileDataFunc fn, void* context);
