// The update settings fuzz target's seeds reach what the target is for: the
// sealed proxy passwords open under the target's fixed installation secret,
// a damaged block reads as a lost password, and the older scrambled ones are
// read and sealed into the file they came from. The settings are read where
// the target reads them (tests/fuzz/UpdateSettingsFuzz.h), for the whole
// program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/UpdateSettingsFuzz.h"
#include "support/TempDir.h"

TEST(UpdateSettingsFuzzSeeds, SealedPasswordsOpenAndScrambledOnesAreSealed) {
    int sealed = 0, scrambled = 0, damaged = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(ZRX_SOURCE_DIR) + "/tests/fuzz/corpus/update_settings")) {
        const std::string name = e.path().filename().string();
        const auto kind = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
        if (!kind("sealed-") && !kind("scrambled-") && !kind("damaged-")) continue;
        const std::string bytes = zrxtest::readFile(e.path().string());
        writeUpdateSettingsInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        TCUpdationConfig s;
        EXPECT_TRUE(s.read());
        EXPECT_FALSE(s.proxyUser.isEmpty()) << name;
        if (kind("damaged-")) {
            ++damaged;
            EXPECT_TRUE(s.proxyPasswordLost) << name;
            continue;
        }
        EXPECT_FALSE(s.proxyPassword.empty()) << name;
        EXPECT_FALSE(s.proxyPasswordLost) << name;
        if (kind("scrambled-")) {
            ++scrambled;
            EXPECT_NE(zrxtest::readFile(s.fileName.str()).find("proxy_bp=sealed:"), std::string::npos) << name;
        } else {
            ++sealed;
        }
    }
    EXPECT_GE(sealed, 2);
    EXPECT_GE(scrambled, 2);
    EXPECT_GE(damaged, 1);
}
