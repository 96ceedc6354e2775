// Whether code waits on a FIFO planted where it expects a file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zrxtest {

// Runs fn, which should never wait on the FIFO at path. Should it wait all
// the same, the FIFO is opened for both reading and writing after some
// seconds, which ends a wait to open it either way, and the answer is true.
inline bool waitsOnFifo(const std::string& path, const std::function<void()>& fn) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, waited = false;
    int rescue = -1;
    std::thread watch([&] {
        std::unique_lock<std::mutex> g(m);
        if (cv.wait_for(g, std::chrono::seconds(10), [&] { return done; })) return;
        waited = true;
        rescue = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    });
    fn();
    {
        std::lock_guard<std::mutex> g(m);
        done = true;
    }
    cv.notify_all();
    watch.join();
    if (rescue >= 0) ::close(rescue);
    return waited;
}

}  // namespace zrxtest
