// Any file reads without harm, and writing one key changes that key only:
// every other section reads back exactly as before.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "platform/win/NameFold.h"
#include "platform/win/PrivateProfile.h"

using namespace zrx::win;

// The path is built once per process, so every input overwrites the same scratch file and each run
// starts from the bytes just written.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = fuzzScratchFolder() + "/fuzz.ini";
    fuzzWriteFile(file, data, size);
    const std::vector<std::string> names = profileSectionNames(file);
    std::vector<std::vector<std::pair<std::string, std::string>>> before;
    for (const std::string& n : names) {
        // Values are stored in the same order as names, so index i pairs a section with its own
        // snapshot in the check below.
        before.push_back(profileSectionValues(file, n));
        profileSectionHasKeys(file, n);
        // The 16-byte buffer and the 4-byte block are smaller than many values, so these readers
        // also run with output that does not fit. Their results are not checked; they only have to
        // return.
        char buf[16];
        GetPrivateProfileSectionA(n.c_str(), buf, sizeof buf, file.c_str());
        GetPrivateProfileStringA(n.c_str(), nullptr, "", buf, sizeof buf, file.c_str());
        unsigned char block[4];
        for (const auto& kv : before.back()) profileReadStruct(file, n, kv.first, block, sizeof block);
    }

    if (!profileWrite(file, "fuzz section", "fuzz key", "fuzz value")) std::abort();
    std::string v;
    // The read uses upper-case names, so the check also requires section and key lookup to ignore
    // case.
    if (!profileRead(file, "FUZZ SECTION", "FUZZ KEY", v) || v != "fuzz value") std::abort();
    for (size_t i = 0; i < names.size(); ++i) {
        // A section that sameName matches to the written one is the one that changed and is
        // skipped. Every other section must read back exactly as snapshotted.
        if (sameName(names[i], "fuzz section")) continue;
        if (profileSectionValues(file, names[i]) != before[i]) std::abort();
    }
    return 0;
}
