// A small file system of its own (a tmpfs, which needs root to mount) that a
// test fills up, to see what the program does when a disk is full. It is
// unmounted when the object goes.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace zrxtest {

class SmallDisk {
public:
    explicit SmallDisk(const char* size = "256k") {
        const std::string fs = dir_.file("fs");
        std::filesystem::create_directory(fs);
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tmpfs", fs.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
            return;
        }
        mounted_ = fs;
    }
    ~SmallDisk() {
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is mounted, else why it is not (tests skip then).
    const std::string& whyNot() const { return why_; }
    // Path of a name on the disk.
    std::string file(const std::string& name) const { return mounted_ + "/" + name; }

    // Fills the disk until at most `bytes` are left (whole pages); true
    // when that many are left.
    bool leave(size_t bytes) {
        empty();
        struct statvfs st {};
        if (::statvfs(mounted_.c_str(), &st) != 0) return false;
        const size_t available = static_cast<size_t>(st.f_bavail) * st.f_frsize;
        if (available > bytes) writeFile(file(kFill), std::string(available - bytes, '\0'));
        return ::statvfs(mounted_.c_str(), &st) == 0 && static_cast<size_t>(st.f_bavail) * st.f_frsize <= bytes;
    }
    // Takes the filling away again.
    void empty() { std::filesystem::remove(file(kFill)); }

private:
    static constexpr const char* kFill = ".fill";
    TempDir dir_;
    std::string mounted_, why_;
};

}  // namespace zrxtest
