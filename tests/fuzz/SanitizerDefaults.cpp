// The sanitizers' defaults for every fuzz target, so that one input run by
// hand, a campaign and the seed runs of CTest behave alike: no leak check at
// exit (Qt and the libraries keep process-long allocations, which it would
// report as a finding). ASAN_OPTIONS set by the caller still take
// precedence.
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

// Whether the caller turned the sanitizer's leak check on: the last
// detect_leaks= of ASAN_OPTIONS or LSAN_OPTIONS that says 1 or true.
bool leakCheckAsked() {
    bool asked = false;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS"}) {
        const char* options = std::getenv(name);
        for (const char* at = options; at && (at = std::strstr(at, "detect_leaks=")) != nullptr;) {
            at += std::strlen("detect_leaks=");
            asked = std::strncmp(at, "1", 1) == 0 || std::strncmp(at, "true", 4) == 0;
        }
    }
    return asked;
}

}  // namespace

// libFuzzer has a leak check of its own: an input that leaves more
// allocations than it frees runs a second time, to be searched for leaks by
// the sanitizer. With the sanitizer's check off that second run finds
// nothing, yet every input of Qt and the libraries takes it: each runs
// twice, and its time is that of both runs. So libFuzzer's check follows
// the sanitizer's: off unless ASAN_OPTIONS or LSAN_OPTIONS turn that on.
// The flag goes first, so a -detect_leaks= on the command line still
// decides. (The plain builds' driver never calls this.)
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (leakCheckAsked() || *argc < 1) return 0;
    static char flag[] = "-detect_leaks=0";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag);
    args.push_back(nullptr);
    *argv = args.data();
    *argc = int(args.size()) - 1;
    return 0;
}
