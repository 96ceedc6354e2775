/*
 * Creates and tracks temporary files. createTemporaryFile opens a new file exclusively and records
 * its handle and path in a map under one mutex; takeTemporaryName hands the path back once and
 * forgets it. makeTemporary creates randomly named hidden files in a folder, and
 * removeStaleTemporaries deletes such files older than five minutes.
 */
#include "platform/runtime/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/runtime/FileAccess.h"

namespace {

std::mutex g_lock;
std::map<int, std::string> g_tempFiles;  // handles whose file goes on close

constexpr char kTempMark[] = ".zrxtmp-";
constexpr time_t kStaleTempSeconds = 5 * 60;

}  // namespace

int createTemporaryFile(const char* path) {
    const int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return fd;
    std::lock_guard<std::mutex> g(g_lock);
    g_tempFiles[fd] = path;
    return fd;
}

namespace zrx::files {

std::string takeTemporaryName(int handle) {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_tempFiles.find(handle);
    if (it == g_tempFiles.end()) return std::string();
    std::string name = std::move(it->second);
    g_tempFiles.erase(it);
    return name;
}

void removeStaleTemporaries(int folder) {
    // fdopendir takes over the handle it is given and closedir closes it, so it works on a
    // duplicate and the caller's handle stays open.
    const int fd = ::dup(folder);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        // Only regular files, not links, with a leading dot and the mark, modified over 300
        // seconds ago, are removed.
        if (name[0] != '.' || !std::strstr(name, kTempMark)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime > kStaleTempSeconds) ::unlinkat(::dirfd(d), name, 0);
    }
    ::closedir(d);
}

int makeTemporary(int dir, const std::string& name, std::string& tmpName) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -EIO;
        tmpName = "." + name + kTempMark;
        // Each random byte picks one of the 62 letters.
        for (unsigned char c : random) tmpName += kLetters[c % (sizeof kLetters - 1)];
        const int fd = ::openat(dir, tmpName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name clash retries, up to 100 times; any other failure answers -errno at once.
        if (fd >= 0 || errno != EEXIST) return fd >= 0 ? fd : -errno;
    }
    return -EEXIST;
}

}  // namespace zrx::files
