#include "platform/runtime/FileHandles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/runtime/FileAccess.h"

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // older headers: a copy may be started (kernels that know the choice ask for it)
#endif

TSealedCopy::~TSealedCopy() { reset(); }

void TSealedCopy::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    sourceMode_ = 0;
}

int TSealedCopy::take(int in, uint64_t maxSize, const Watch& watch) {
    reset();
    struct stat st {};
    if (in < 0) return -EBADF;
    if (::fstat(in, &st) != 0) return -errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? -EISDIR : kErrNotAFile;
    if (maxSize && static_cast<uint64_t>(st.st_size) > maxSize) return -EFBIG;
    // Only this process holds it; the copy may be started as a program,
    // where the system allows that (older kernels know no such choice).
    int fd = ::memfd_create("zrx-sealed-copy", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (fd < 0) fd = ::memfd_create("zrx-sealed-copy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -errno;
    std::vector<char> buf(1u << 20);
    uint64_t total = 0;
    int r = 0;
    for (;;) {
        const ssize_t n = ::pread(in, buf.data(), buf.size(), static_cast<off_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) r = -errno;
        if (n <= 0) break;
        total += static_cast<uint64_t>(n);
        // The file may grow while it is read.
        if (maxSize && total > maxSize) r = -EFBIG;
        if (r == 0 && watch) r = watch(buf.data(), static_cast<size_t>(n));
        const int64_t w = r == 0 ? writeFile(fd, buf.data(), static_cast<size_t>(n)) : 0;
        if (w < 0) r = static_cast<int>(w);
        if (r != 0) break;
    }
    if (r == 0 && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) r = -errno;
    if (r != 0) {
        ::close(fd);
        return r;
    }
    fd_ = fd;
    size_ = total;
    sourceMode_ = st.st_mode & 07777;
    return 0;
}

std::string TSealedCopy::head(size_t len) const {
    std::string out(len, '\0');
    const ssize_t n = fd_ >= 0 ? ::pread(fd_, out.data(), len, 0) : -1;
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

int TSealedCopy::readAll(std::string& out, size_t maxSize) const {
    if (fd_ < 0) return -EBADF;
    if (size_ > maxSize) return -EFBIG;
    std::string text(static_cast<size_t>(size_), '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pread(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -errno;
        if (n == 0) return -EIO;  // sealed: its size cannot change
        done += static_cast<size_t>(n);
    }
    out = std::move(text);
    return 0;
}
