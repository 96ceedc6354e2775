// The CA configuration fuzz target's seeds reach what the target is for:
// every secret of a sealed seed opens under the target's fixed installation
// secret, and blocks moved to another name or cut short open none. The
// configuration is loaded where the target loads it
// (tests/fuzz/CaConfigFuzz.h), for the whole program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/CaConfigFuzz.h"
#include "support/TempDir.h"

TEST(CaConfigFuzzSeeds, SealedSecretsOpen) {
    int sealed = 0, swapped = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(ZRX_SOURCE_DIR) + "/tests/fuzz/corpus/ca_config")) {
        const std::string name = e.path().filename().string();
        const bool isSealed = name.rfind("sealed-", 0) == 0, isSwapped = name.rfind("swapped-", 0) == 0;
        if (!isSealed && !isSwapped) continue;
        const std::string bytes = zrxtest::readFile(e.path().string());
        writeCaConfigInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        TZrxCaConfig c;
        EXPECT_TRUE(c.load()) << name;
        if (isSwapped) {
            ++swapped;
            EXPECT_TRUE(c.ldapPassword.empty()) << name;  // the mail password's block
            EXPECT_TRUE(c.dbPassword.empty()) << name;    // cut short
            EXPECT_FALSE(c.mailPassword.empty()) << name;
            continue;
        }
        ++sealed;
        for (const TCSecretString* s : {&c.ldapPassword, &c.ldapSecret2, &c.mailPassword, &c.dbPassword})
            EXPECT_FALSE(s->empty()) << name;
    }
    EXPECT_GE(sealed, 2);
    EXPECT_GE(swapped, 1);
}
