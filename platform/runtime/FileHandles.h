#pragma once
// Work on a file through one open handle, so that what was looked at is what
// is used, whatever its name leads to meanwhile.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/runtime/FileAccess.h"  // openRegularFile, which opens what is copied

// A private copy of what an open file holds: an unnamed file of this process
// that no other process can open, sealed once made, so that no one (this
// process included) can change it. What is checked on it is what is later
// read, installed or started from it.
class TSealedCopy {
public:
    TSealedCopy() = default;
    ~TSealedCopy();
    TSealedCopy(const TSealedCopy&) = delete;
    TSealedCopy& operator=(const TSealedCopy&) = delete;

    // Piece by piece as copied; a non-zero answer (a negative error number)
    // stops the copy with it.
    using Watch = std::function<int(const void* data, size_t len)>;
    // Copies the regular file the handle is open on, from its start (the
    // handle's position is left as it was); a file of more than maxSize bytes
    // (0: no limit) is refused with -EFBIG, also one that grows past it while
    // it is read; anything but a regular file with kErrNotAFile. 0 or a negative error number; a failed copy leaves none.
    int take(int fd, uint64_t maxSize = 0, const Watch& watch = {});

    bool valid() const { return fd_ >= 0; }
    int handle() const { return fd_; }
    uint64_t size() const { return size_; }
    // The permission bits of the file it was copied from.
    unsigned sourceMode() const { return sourceMode_; }
    // The first bytes (fewer when it is shorter), and the whole copy, which
    // must hold at most maxSize bytes: 0 or a negative error number.
    std::string head(size_t len) const;
    int readAll(std::string& out, size_t maxSize) const;

private:
    void reset();
    int fd_ = -1;
    uint64_t size_ = 0;
    unsigned sourceMode_ = 0;
};
