#pragma once
// The process's own memory figures, for benchmarks that measure what a step
// adds in a process of its own.
#include <cstdio>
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

// What a page's child process (`Self --memory-child Index`) printed: the
// peak and the held memory it added, in KB, and one figure of its own
// (seconds or ms); all -1 when the child failed.
struct ChildFigures {
    long PeakKb = -1, HeldKb = -1;
    double Figure = -1;
};

inline ChildFigures RunMemoryChild(const char* Self, size_t Index) {
    ChildFigures f;
    const std::string cmd = std::string("'") + Self + "' --memory-child " + std::to_string(Index);
    if (FILE* out = popen(cmd.c_str(), "r")) {
        if (std::fscanf(out, "%ld %ld %lf", &f.PeakKb, &f.HeldKb, &f.Figure) != 3) f = ChildFigures();
        pclose(out);
    }
    return f;
}

}  // namespace benchmemory
