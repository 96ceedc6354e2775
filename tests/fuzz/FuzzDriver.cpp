// Runs a libFuzzer-style target over files, for compilers without libFuzzer:
// every argument is a file or a folder whose files are fed one by one.
// A file that cannot be read, or no input at all, fails the run: a corpus
// that went missing must not pass as tested. "-timeout=N", as libFuzzer
// takes it, limits each input to N seconds: one that runs longer ends the
// run with a failure that names it.
#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

unsigned timeLimit = 0;  // seconds per input, 0: none
char current[4096];      // the input running, for the time-out report

void timedOut(int) {
    const char head[] = "time-out: the input ran longer than its limit: ";
    (void)!write(2, head, sizeof head - 1);
    (void)!write(2, current, std::strlen(current));
    (void)!write(2, "\n", 1);
    _exit(70);
}

bool runFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.string().c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::snprintf(current, sizeof current, "%s", p.string().c_str());
    alarm(timeLimit);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    alarm(0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 0;
    bool ok = true;
    std::signal(SIGALRM, timedOut);
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("-timeout=", 0) == 0) {
            timeLimit = unsigned(std::strtoul(option.c_str() + 9, nullptr, 10));
            continue;
        }
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(arg)) {
                if (!e.is_regular_file()) continue;
                if (runFile(e.path())) ++count;
                else ok = false;
            }
        } else if (runFile(arg)) {
            ++count;
        } else {
            ok = false;
        }
    }
    std::printf("%d inputs run\n", count);
    return ok && count > 0 ? 0 : 1;
}
