// Mount namespaces of a case's own, for cases that mount what they need
// over the machine's paths (root's home, the X library's socket folder,
// /run, /etc/machine-id). What such a namespace mounts reaches no other
// namespace, and goes when the namespace does: nothing is left in the
// machine's mount table, whatever becomes of the case.
//
// A new namespace starts with copies of the machine's mounts, and a copy of
// a shared mount passes what is mounted on it on to the machine's. Where
// the root folder is a mount point, every copy is made private. In a chroot
// it is not: the mount that holds it lies outside, can be neither named
// nor changed, and may well be shared. There the namespace builds a root of
// its own instead: a copy of the whole tree, attached on a private scratch
// mount and made private, which the thread then takes as its root.
//
// Where the system refuses a mount namespace (no CAP_SYS_ADMIN, a
// container's filter), the cases that need one are skipped with the reason.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace zrxtest {

// How making a namespace went: the step that failed, with its errno, or
// none.
struct MountsMade {
    const char* step = nullptr;
    int error = 0;
    bool entered = false;  // the thread is in a namespace of its own (to leave again)

    bool ok() const { return step == nullptr; }
    // The system refused it, as opposed to a step going wrong.
    bool refused() const { return error == EPERM || error == EACCES; }
    std::string text() const { return ok() ? std::string() : std::string(step) + ": " + std::strerror(error); }
};

// The calling thread enters a new mount namespace (`extra`: further
// namespaces to unshare with it, such as CLONE_NEWNET, or CLONE_NEWPID,
// which only the processes it starts afterwards enter) whose mounts pass
// nothing on; the threads and processes it starts afterwards share it.
// Only system calls: a child may call it between fork and exec.
inline MountsMade enterPrivateMounts(int extra = 0) noexcept {
    MountsMade made;
    auto failed = [&made](const char* step) {
        made.step = step;
        made.error = errno;
        return made;
    };
    // The working folder, to stand in again in a root of the namespace's own.
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) std::strcpy(cwd, "/");
    if (::unshare(CLONE_NEWNS | extra) != 0) return failed("unshare");
    made.entered = true;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return made;
    if (errno != EINVAL) return failed("making the mounts private");
    // A chroot. /proc, a mount point in any root the tests run in, is made
    // private in this namespace and a scratch tmpfs laid over it; the copy
    // of the root tree is attached there, and the copy's own /proc has the
    // scratch mount taken off again.
    constexpr char kScratch[] = "/proc", kCopy[] = "/proc/root";
    if (::mount(nullptr, kScratch, nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making /proc private in a chroot");
    if (::mount("tmpfs", kScratch, "tmpfs", 0, "mode=0700") != 0) return failed("a scratch mount over /proc");
    if (::mkdir(kCopy, 0700) != 0) return failed("a folder for the root's copy");
    if (::mount("/", kCopy, nullptr, MS_BIND | MS_REC, nullptr) != 0) return failed("a copy of the root tree");
    if (::mount(nullptr, kCopy, nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("making the copy private");
    if (::chroot(kCopy) != 0) return failed("taking the copy as the root");
    if (::umount2(kScratch, MNT_DETACH) != 0) return failed("the copy's /proc");
    if (::chdir(cwd) != 0 && ::chdir("/") != 0) return failed("the working folder in the copy");
    return made;
}

// The calling thread in a mount namespace of its own for the object's
// life (the threads it starts meanwhile must have ended by then); its root
// and working folder are put back as they were.
class PrivateMountNamespace {
public:
    explicit PrivateMountNamespace(int extra = 0) : extra_(extra) {
        if (mountNs_ < 0 || root_ < 0 || cwd_ < 0 || ((extra & CLONE_NEWNET) && netNs_ < 0)) {
            made_ = MountsMade{"keeping the thread's own namespaces and folders", errno, false};
            return;
        }
        made_ = enterPrivateMounts(extra);
    }
    ~PrivateMountNamespace() {
        if (made_.entered) {
            // Entering a mount namespace moves the thread to its root, which
            // for a chroot's thread lies outside the chroot.
            const bool back = ::setns(mountNs_, CLONE_NEWNS) == 0 && ::fchdir(root_) == 0 && ::chroot(".") == 0 &&
                              ::fchdir(cwd_) == 0 && (!(extra_ & CLONE_NEWNET) || ::setns(netNs_, CLONE_NEWNET) == 0);
            if (!back)
                ADD_FAILURE() << "the thread's own namespaces and folders are not back: " << std::strerror(errno);
        }
        for (const int fd : {mountNs_, netNs_, root_, cwd_})
            if (fd >= 0) ::close(fd);
    }
    PrivateMountNamespace(const PrivateMountNamespace&) = delete;
    PrivateMountNamespace& operator=(const PrivateMountNamespace&) = delete;

    const MountsMade& made() const { return made_; }

private:
    int extra_;
    int mountNs_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    int netNs_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    int root_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    int cwd_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    MountsMade made_;
};

// Why the system refuses this process a mount namespace of its own (with
// `extra` namespaces besides), in words; empty where it does not. Tried
// once for each `extra`, in a child, which leaves this process as it was.
inline std::string privateMountsRefused(int extra = 0) {
    static std::map<int, std::string> known;
    if (const auto found = known.find(extra); found != known.end()) return found->second;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::string();
    const pid_t child = ::fork();
    if (child == 0) {
        const MountsMade made = enterPrivateMounts(extra);
        ::_exit(::write(out[1], &made, sizeof made) == sizeof made ? 0 : 1);
    }
    ::close(out[1]);
    // The child is this program's copy: the step it names is ours too.
    MountsMade made;
    const bool read = child > 0 && ::read(out[0], &made, sizeof made) == sizeof made;
    ::close(out[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return known[extra] = read && made.refused()
                              ? "the system refuses the case a namespace of its own (" + made.text() +
                                    "; that takes CAP_SYS_ADMIN), and the case mounts over the machine's paths "
                                    "only in one"
                              : std::string();
}

}  // namespace zrxtest

// Skips the case, naming why, where the system refuses this process a mount
// namespace of its own (with `extra` namespaces besides); a case that was
// given one and fails to use it fails.
#define ZRX_SKIP_WITHOUT_NAMESPACES(extra)                                                            \
    do {                                                                                              \
        if (const std::string zrxWhyNot = ::zrxtest::privateMountsRefused(extra); !zrxWhyNot.empty()) \
            GTEST_SKIP() << zrxWhyNot;                                                                \
    } while (0)

#define ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS() ZRX_SKIP_WITHOUT_NAMESPACES(0)
