#include "platform/runtime/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/runtime/FileAccess.h"
#include "platform/runtime/FileRights.h"
#include "platform/runtime/PathNames.h"
#include "platform/runtime/WholeFiles.h"

namespace {

// The copy from an open regular file, read from its start with pread (the
// handle's position stays as it was), in pieces: memory stays bounded
// whatever the file's size.
int copyFromHandle(int in, const char* to, const FileCopy& how) {
    struct stat st {};
    if (::fstat(in, &st) != 0) return -errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? -EISDIR : kErrNotAFile;
    if (how.maxSize && static_cast<uint64_t>(st.st_size) > how.maxSize) return -EFBIG;
    WholeFileWrite write;
    write.newFileMode = how.newFileMode >= 0 ? static_cast<unsigned>(how.newFileMode) : st.st_mode & 07777;
    return writeWholeFileWith(to, write, [&](int out) {
        std::vector<char> buf(1u << 20);
        uint64_t total = 0;
        for (;;) {
            const ssize_t n = ::pread(in, buf.data(), buf.size(), static_cast<off_t>(total));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? -errno : 0;
            total += static_cast<uint64_t>(n);
            // The file may grow while it is copied.
            if (how.maxSize && total > how.maxSize) return -EFBIG;
            const int64_t w = writeFile(out, buf.data(), static_cast<size_t>(n));
            if (w < 0) return static_cast<int>(w);
        }
    });
}

}  // namespace

int copyFile(const char* from, const char* to, bool failIfExists, const FileCopy& how) {
    if (!from || !to) return -EINVAL;
    // The rights the walk has at the folder receiving the copy, for all of
    // it, the source's opening included.
    std::unique_ptr<TUserFolderRights> receiver;
    if (how.readAsReceiver) {
        receiver = std::make_unique<TUserFolderRights>(to, false);
        if (receiver->refusal()) return receiver->refusal();
    }
    if (failIfExists && (fileExists(to) || dirExists(to))) return -EEXIST;
    const int in = openRegularFile(from, O_RDONLY, 0);
    if (in < 0) return in;
    const int r = copyFromHandle(in, to, how);
    ::close(in);
    return r;
}

int copyOpenFile(int from, const char* to, const FileCopy& how) {
    if (from < 0) return -EBADF;
    if (!to) return -EINVAL;
    return copyFromHandle(from, to, how);
}

int copyFileTo(const char* file, const char* folder, const FileCopy& how) {
    if (!file || !folder) return -EINVAL;
    struct stat st {};
    if (const int rc = statFile(folder, st)) return rc;
    if (!S_ISDIR(st.st_mode)) return -ENOENT;
    return copyFile(file, makePathName(folder, extractFileName(file).c_str()).c_str(), false, how);
}
