// Whether code waits on a FIFO planted where it expects a file.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zrxtest {

namespace fifowait {

inline std::string readSmallFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "re")) {
        char buf[512];
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        text.assign(buf, n);
        std::fclose(f);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

// Whether a thread of this process other than `except` is held by the FIFO:
// in its opening, which waits for the other end (the kernel names that wait
// wait_for_partner), or in a read or write of a handle on it.
inline bool aThreadWaitsOn(const std::string& fifo, pid_t except) {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return false;
    bool waits = false;
    while (const dirent* e = ::readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        if (tid <= 0 || tid == except) continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        const std::string wchan = readSmallFile(task + "/wchan");
        if (wchan == "wait_for_partner") waits = true;
        else if (wchan.find("pipe") != std::string::npos) {
            // "<call> <first argument> ...": the handle a read or write waits on.
            long call = -1;
            unsigned long fd = 0;
            if (std::sscanf(readSmallFile(task + "/syscall").c_str(), "%ld %lx", &call, &fd) == 2 &&
                (call == SYS_read || call == SYS_write || call == SYS_readv || call == SYS_writev ||
                 call == SYS_pread64 || call == SYS_pwrite64)) {
                char target[PATH_MAX];
                const ssize_t n =
                    ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
                waits = n > 0 && std::string(target, static_cast<size_t>(n)) == fifo;
            }
        }
        if (waits) break;
    }
    ::closedir(tasks);
    return waits;
}

// Ends a wait on the FIFO: opening it for both reading and writing ends a
// wait to open it either way, a byte written ends a read, and a read makes
// room for a write; the handle is closed again, so a reader then meets the
// end of the file.
inline void endWaitOn(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    char buf[65536];
    if (::write(fd, "", 1) < 0)
        while (::read(fd, buf, sizeof buf) > 0) {}
    ::close(fd);
}

}  // namespace fifowait

// Runs fn, which should never wait on the FIFO at path. A watch looks at the
// process's threads as fn runs: should one wait on the FIFO, the wait is
// ended (again, should it wait again) and the answer is true. A wait the
// watch cannot see (a kernel that hides where threads wait) is ended the
// same way once fn has taken far longer than it ever should, so that it
// cannot hold the run.
inline bool waitsOnFifo(const std::string& path, const std::function<void()>& fn) {
    char real[PATH_MAX];
    const std::string fifo = ::realpath(path.c_str(), real) ? std::string(real) : path;
    std::mutex m;
    std::condition_variable cv;
    bool done = false, waited = false;
    std::thread watch([&] {
        const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        std::unique_lock<std::mutex> g(m);
        while (!cv.wait_for(g, std::chrono::milliseconds(10), [&] { return done; })) {
            if (fifowait::aThreadWaitsOn(fifo, self) || std::chrono::steady_clock::now() > giveUp) {
                waited = true;
                fifowait::endWaitOn(path);
            }
        }
    });
    fn();
    {
        std::lock_guard<std::mutex> g(m);
        done = true;
    }
    cv.notify_all();
    watch.join();
    return waited;
}

}  // namespace zrxtest
