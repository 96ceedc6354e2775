// The scratch folder of a target that reads its input from files: one per
// process, in memory where the system offers it (/dev/shm: the writers
// under test sync every file they replace, which on a disk costs a large
// share of an input), else under /tmp; removed with everything in it
// (the files, and whatever an atomic writer leaves beside them) when the
// process ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& fuzzScratchFolder() {
    struct Folder {
        std::string dir;
        Folder() {
            for (const char* base : {"/dev/shm", "/tmp"}) {
                dir = std::string(base) + "/zrx-fuzz-XXXXXX";
                if (mkdtemp(dir.data())) return;
            }
            std::abort();
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const Folder folder;
    return folder.dir;
}

// The input as the whole content of a file (made or replaced).
inline void fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);  // data may be null when size is 0
    std::fclose(f);
}
