// The installation secret of the targets whose files hold sealed secrets
// (platform/core/crypto/SecretSeal.h). Fixed, so that committed seeds carry
// blocks that open: fuzzing starts past a good block, where the reader takes
// the secret in. It is a test value that nothing of the program ever uses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzScratch.h"

inline constexpr uint8_t kFuzzInstallSecret[32] = {0x70, 0x6c, 0x48, 0x4a, 0x39, 0x4b, 0xb6, 0x2a, 0x2d, 0x54, 0x8e,
                                                   0xcf, 0xd2, 0x52, 0x0d, 0xf4, 0x50, 0x30, 0xe2, 0x52, 0xb6, 0x81,
                                                   0x6a, 0x68, 0xf2, 0xe6, 0x55, 0x2f, 0x31, 0xfc, 0x3e, 0x4b};

// Writes the secret's file as the program keeps it: the user's, mode 0600.
inline void writeFuzzInstallSecret(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fuzzWriteFile(path, kFuzzInstallSecret, sizeof kFuzzInstallSecret);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
