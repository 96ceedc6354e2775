/*
 * Tests the configuration macro table and its substitution into text: names match without regard
 * to case and with or without the surrounding dollar signs, an empty value removes a macro, and
 * the CFGM_BUILTIN flag lets built-in names such as $ALLUSERS$ resolve. Separate tests cover the
 * fallback chain for the shared data folder and the table of named 64-bit integers. Tests that
 * define entries clear the tables first, so earlier tests leave nothing behind.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/core/config/CfgMacros.h"
#include "support/TempDir.h"

TEST(CfgMacros, DefineReadRemoveWithoutCase) {
    clearCFGMacros();
    EXPECT_TRUE(registerCFGMacro("XCFG", "/data/xcfg"));
    EXPECT_EQ(getCFGMacroValue("xcfg").str(), "/data/xcfg");
    EXPECT_EQ(getCFGMacroValue("$XCFG$").str(), "/data/xcfg");
    EXPECT_TRUE(getCFGMacroValue("NOPE").isEmpty());
    EXPECT_FALSE(registerCFGMacro("", "x"));
    // An empty value removes the macro.
    EXPECT_TRUE(registerCFGMacro("XCFG", ""));
    EXPECT_FALSE(isCFGMacroDefined("XCFG"));
}

TEST(CfgMacros, SubstitutionTable) {
    clearCFGMacros();
    setenv("ALLUSERSPROFILE", "/shared", 1);
    registerCFGMacro("APPL", "ZrX");
    // LOOP's value is its own reference, so the last case shows that expansion runs once.
    registerCFGMacro("LOOP", "$LOOP$");
    // Each case gives the text after substitution and whether every reference resolved. For
    // example, "$UNKNOWN$ and $APPL$" expands only APPL, keeps the unknown name as written and
    // returns false. "$$" collapses to one "$".
    const struct {
        const char* in;
        unsigned flags;
        const char* out;
        bool ok;
    } cases[] = {
        {"no macros", CFGM_BUILTIN, "no macros", true},
        {"$ALLUSERS$/zoren/$APPL$", CFGM_BUILTIN, "/shared/zoren/ZrX", true},
        {"$ALLUSERS$/x", 0, "$ALLUSERS$/x", false},
        {"$appl$", CFGM_BUILTIN, "ZrX", true},
        {"cost $$5", CFGM_BUILTIN, "cost $5", true},
        {"$UNKNOWN$ and $APPL$", CFGM_BUILTIN, "$UNKNOWN$ and ZrX", false},
        {"$1F mask $APPL$", CFGM_BUILTIN, "$1F mask ZrX", false},
        {"tail $", CFGM_BUILTIN, "tail $", true},
        {"$LOOP$", CFGM_BUILTIN, "$LOOP$", true},  // expanded once, no recursion
    };
    for (const auto& c : cases) {
        TCString t(c.in);
        EXPECT_EQ(substCFGMacroValues(t, c.flags), c.ok) << c.in;
        EXPECT_EQ(t.str(), c.out) << c.in;
    }
}

// $ALLUSERS$ falls back on $XDG_DATA_HOME, then on ~/.local/share: $HOME's,
// else the account's home's (never a folder where others may make names).
TEST(CfgMacros, AllUsersFallsBackToXdgDataThenTheHome) {
    // ALLUSERSPROFILE is unset so that the XDG_DATA_HOME fallback is taken.
    const zrxtest::EnvSetting all("ALLUSERSPROFILE", nullptr), xdg("XDG_DATA_HOME", "/xdg"), home("HOME", "/home/u");
    EXPECT_EQ(getCFGMacroValue("ALLUSERS").str(), "/xdg");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(getAllUsersFolder().str(), "/home/u/.local/share");
    const struct passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    // An empty HOME and an unset one both fall back on the password database's home directory.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        const zrxtest::EnvSetting noHome("HOME", none);
        EXPECT_EQ(getAllUsersFolder().str(), std::string(account->pw_dir) + "/.local/share");
    }
}

TEST(CfgMacros, NamedIntegers) {
    clearCFGMacros();
    EXPECT_EQ(getGlobalIntValue("HTTP_TIMEOUT"), 0);
    EXPECT_EQ(getGlobalIntValue("HTTP_TIMEOUT", 7), 7);
    registerGlobalIntValue("HTTP_TIMEOUT", 30);
    EXPECT_EQ(getGlobalIntValue("http_timeout"), 30);
    // 2^40 does not fit in 32 bits, so this checks that values are stored as 64-bit integers.
    registerGlobalIntValue("big", int64_t(1) << 40);
    EXPECT_EQ(getGlobalIntValue("big"), int64_t(1) << 40);
    unregisterGlobalIntValue("HTTP_TIMEOUT");
    EXPECT_FALSE(isGlobalIntDefined("HTTP_TIMEOUT"));
}
