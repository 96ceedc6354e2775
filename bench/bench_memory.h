#pragma once
// The process's own memory figures, for benchmarks that measure what a step
// adds in a process of its own.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace benchmemory {

// A field of /proc/self/status in KB ("VmRSS:", "VmHWM:"); -1 when missing.
inline long StatusKb(const char* Field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(Field);
    while (std::getline(in, line))
        if (line.compare(0, n, Field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// Starts the peak (VmHWM) again from the present resident size.
inline void ResetPeak() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
}

}  // namespace benchmemory
