/*
 * Checks how sealSecret and openSecret protect a short text under a 32-byte installation secret
 * file and a label, and how prepareInstallSecret deals with that file before a save. The first
 * seal creates the key file, and later seals and opens reuse it. A sealed block has one of two
 * fixed sizes, chosen by the secret's byte length, and opens only under the same label and key
 * file while undamaged. Every refused call leaves its output argument as it was. The key file
 * counts only when it is a regular file of 32 bytes owned by the caller, and prepareInstallSecret
 * reports whether it was ready, replaced, refused or failed.
 */
#include "platform/core/crypto/SecretSeal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "support/TempDir.h"

namespace {

// Builds the string from c_str() plus length(), so a secret with an embedded NUL comes back whole
// instead of stopping at the first zero byte.
std::string text(const TCSecretString& s) { return std::string(s.c_str(), s.length()); }

// Concatenates unit n times, so repeat("ж", 32) gives 64 bytes, because each "ж" is two bytes in
// UTF-8.
std::string repeat(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

}  // namespace

using zrx::crypto::kSealedLongSecretSize;
using zrx::crypto::kSealedSecretSize;
using zrx::crypto::openSecret;
using zrx::crypto::sealSecret;

// The key file does not exist beforehand, so the first sealSecret must create it; the checks at
// the end confirm it was made with mode 0600 and 32 bytes.
TEST(SecretSeal, SecretsOpenAsSealedUnderAFreshInstallationSecret) {
    zrxtest::TempDir dir;
    const std::string key = dir.file("install.key");
    const std::string secrets[] = {
        "",
        "p",
        "12345678901234567890123456789012",  // the longest of the short form
        "второй",
        std::string("nul\0inside", 10),
        "123456789012345678901234567890123",  // 33 bytes: the long form
        repeat("ж", 32),                      // 32 characters of two bytes
        repeat("\xF0\x9F\x94\x91", 32),       // 32 characters of four bytes: the longest
    };
    for (const std::string& s : secrets) {
        SCOPED_TRACE(s);
        std::string a, b;
        ASSERT_TRUE(sealSecret(key.c_str(), "caIniData1", s, a));
        ASSERT_TRUE(sealSecret(key.c_str(), "caIniData1", s, b));
        // The form depends on bytes, not characters: a 33-byte ASCII text and 32 two-byte letters
        // (64 bytes) both take the long form, while exactly 32 bytes stays short.
        const bool isShort = s.size() <= 32;
        EXPECT_EQ(a.size(), isShort ? kSealedSecretSize : kSealedLongSecretSize);
        // The first byte marks the form: 1 for short blocks and 2 for long ones.
        EXPECT_EQ(a[0], isShort ? 1 : 2);
        EXPECT_NE(a, b);  // a fresh nonce each time
        // Only secrets of 4 bytes or more are searched for, because a one- or two-byte secret
        // could turn up among random sealed bytes by chance.
        if (s.size() >= 4) {
            EXPECT_EQ(a.find(s), std::string::npos);
        }
        for (const std::string* block : {&a, &b}) {
            // Seeded with "old" so opening must overwrite it completely; for the empty secret the
            // result has to come back empty.
            TCSecretString opened("old");
            EXPECT_TRUE(openSecret(key.c_str(), "caIniData1", *block, opened));
            EXPECT_EQ(text(opened), s);
        }
    }
    struct stat st {};
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST(SecretSeal, BlocksOpenOnlyUnderTheirLabelAndInstallationSecretAndUndamaged) {
    zrxtest::TempDir dir;
    const std::string key = dir.file("install.key");
    const std::string otherKey = dir.file("other.key");
    std::string good, longGood;
    ASSERT_TRUE(sealSecret(key.c_str(), "caIniData3", "mail-pass", good));
    ASSERT_TRUE(sealSecret(key.c_str(), "caIniData3", repeat("пароль", 5), longGood));

    // Returns a copy of block with the lowest bit flipped at offset at, so each case damages
    // exactly one byte.
    auto flipped = [&](size_t at, const std::string& block) {
        std::string b = block;
        b[at] = static_cast<char>(b[at] ^ 1);
        return b;
    };
    // The case names tell which field each offset hits: version at 0, nonce from 1, sealed length
    // at 13, text at 20, and the tag in the last byte. The label prefix case shows that a label is
    // compared in full.
    const struct {
        const char* what;
        std::string file;
        const char* label;
        std::string block;
    } cases[] = {
        {"another label", key, "caIniData4", good},
        {"a label's prefix", key, "caIniData", good},
        {"another installation", otherKey, "caIniData3", good},
        {"version", key, "caIniData3", flipped(0, good)},
        {"nonce", key, "caIniData3", flipped(1, good)},
        {"sealed length", key, "caIniData3", flipped(13, good)},
        {"sealed text", key, "caIniData3", flipped(20, good)},
        {"tag", key, "caIniData3", flipped(kSealedSecretSize - 1, good)},
        {"one byte short", key, "caIniData3", good.substr(0, kSealedSecretSize - 1)},
        {"one byte long", key, "caIniData3", good + "x"},
        {"long form: version", key, "caIniData3", flipped(0, longGood)},
        {"long form: sealed text", key, "caIniData3", flipped(100, longGood)},
        {"long form: tag", key, "caIniData3", flipped(kSealedLongSecretSize - 1, longGood)},
        {"long form: one byte short", key, "caIniData3", longGood.substr(0, kSealedLongSecretSize - 1)},
        {"long form under another label", key, "caIniData1", longGood},
        {"empty", key, "caIniData3", ""},
        {"no installation file name", "", "caIniData3", good},
        {"installation folder missing", dir.file("none/install.key"), "caIniData3", good},
    };
    // Every case must fail and leave opened holding its seed, so a failed open never hands back
    // partial plaintext.
    for (const auto& c : cases) {
        TCSecretString opened("unchanged");
        EXPECT_FALSE(openSecret(c.file.c_str(), c.label, c.block, opened)) << c.what;
        EXPECT_EQ(text(opened), "unchanged") << c.what;
    }
    // The untouched block still opens afterwards, so the failures above came from each case's
    // change and not from a broken key file.
    TCSecretString opened;
    EXPECT_TRUE(openSecret(key.c_str(), "caIniData3", good, opened));
    EXPECT_EQ(text(opened), "mail-pass");

    std::string sealed = "unchanged";
    // 129 bytes is one more than the longest secret accepted above (32 four-byte characters = 128
    // bytes), so sealing is refused and the output keeps its old value.
    EXPECT_FALSE(sealSecret(key.c_str(), "caIniData1", std::string(129, 'x'), sealed));  // 129 bytes
    EXPECT_EQ(sealed, "unchanged");
}

TEST(SecretSeal, OnlyAnOwnRegularFileOf32BytesIsAnInstallationSecret) {
    zrxtest::TempDir dir;
    const std::string key = dir.file("install.key");
    std::string block;
    ASSERT_TRUE(sealSecret(key.c_str(), "k", "v", block));

    // Readable by others: tightened, and still the same secret.
    ASSERT_EQ(chmod(key.c_str(), 0644), 0);
    TCSecretString opened;
    EXPECT_TRUE(openSecret(key.c_str(), "k", block, opened));
    EXPECT_EQ(text(opened), "v");
    struct stat st {};
    // Opening a block tightened the readable key file back to mode 0600.
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link to it, a file of another size, a folder: refused.
    const std::string link = dir.file("link.key");
    ASSERT_EQ(symlink(key.c_str(), link.c_str()), 0);
    const std::string shortFile = dir.file("short.key");
    zrxtest::writeFile(shortFile, std::string(31, 'x'));
    const std::string folder = dir.file("folder.key");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The link points at the valid key, yet it is refused like the 31-byte file and the folder, by
    // both open and seal, and neither output changes.
    for (const std::string& f : {link, shortFile, folder}) {
        TCSecretString opened("unchanged");
        std::string sealedOut = "unchanged";
        EXPECT_FALSE(openSecret(f.c_str(), "k", block, opened)) << f;
        EXPECT_FALSE(sealSecret(f.c_str(), "k", "v", sealedOut)) << f;
        EXPECT_EQ(text(opened), "unchanged") << f;
        EXPECT_EQ(sealedOut, "unchanged") << f;
    }
}

// Before a save seals: a good secret is used as it is and a missing one made;
// a damaged one is replaced by a fresh one of mode 0600 (a folder moved aside
// to a free name); a link or another user's file is refused and left as it
// is; a missing folder fails.
TEST(SecretSeal, ASaveReplacesOnlyADamagedInstallationSecret) {
    using zrx::crypto::InstallSecretState;
    // Each case prepares the key path with make, which returns false when the setup cannot be done
    // without root; aside names the suffix the displaced entry should move to.
    const struct {
        const char* what;
        bool (*make)(const std::string& key);  // false: cannot be made here
        InstallSecretState state;
        const char* aside;  // where what stood there went, or null
    } cases[] = {
        {"missing", [](const std::string&) { return true; }, InstallSecretState::Ready, nullptr},
        {"good", [](const std::string&) { return true; }, InstallSecretState::Ready, nullptr},
        {"33 bytes",
         [](const std::string& k) {
             zrxtest::writeFile(k, std::string(33, 'x'));
             return true;
         },
         InstallSecretState::Replaced, nullptr},
        {"a folder, with \".damaged\" taken",
         [](const std::string& k) {
             // ".damaged" already exists with "older" in it, so the folder has to move to the next
             // free name, ".damaged.2", and the older file must survive.
             zrxtest::writeFile(k + ".damaged", "older");
             return mkdir(k.c_str(), 0700) == 0;
         },
         InstallSecretState::Replaced, ".damaged.2"},
        {"a link to nowhere", [](const std::string& k) { return symlink("/nonexistent", k.c_str()) == 0; },
         InstallSecretState::Refused, nullptr},
        {"another user's file",
         [](const std::string& k) {
             zrxtest::writeFile(k, std::string(32, 'x'));
             return chown(k.c_str(), 65534, 65534) == 0;
         },
         InstallSecretState::Refused, nullptr},
        {"in a missing folder", [](const std::string&) { return true; }, InstallSecretState::Failed, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zrxtest::TempDir dir;
        const std::string what = c.what;
        // Only the missing-folder case places the key under a folder that does not exist.
        const std::string key = what == "in a missing folder" ? dir.file("none/install.key") : dir.file("install.key");
        std::string block;
        // The good case seals first, so a real key exists and block can later prove the same
        // secret was kept.
        if (what == "good") {
            ASSERT_TRUE(sealSecret(key.c_str(), "k", "v", block));
        }
        if (!c.make(key)) {
            std::cout << "[  SKIPPED ] " << c.what << ": cannot be made here (needs root)\n";
            continue;
        }
        struct stat before {};
        // The inode and mode from before the call let the checks tell whether the entry was
        // replaced or left alone.
        const bool existed = lstat(key.c_str(), &before) == 0;
        EXPECT_EQ(zrx::crypto::prepareInstallSecret(key.c_str()), c.state);
        struct stat st {};
        const bool exists = lstat(key.c_str(), &st) == 0;
        // Failed means nothing was created at the path.
        if (c.state == InstallSecretState::Failed) {
            EXPECT_FALSE(exists);
            continue;
        }
        // Refused means the same inode and mode remain, so the link or foreign file was not
        // touched.
        if (c.state == InstallSecretState::Refused) {
            ASSERT_TRUE(exists);
            EXPECT_EQ(st.st_ino, before.st_ino);
            EXPECT_EQ(st.st_mode, before.st_mode);
            continue;
        }
        ASSERT_TRUE(exists);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 32);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Replaced must hold exactly when an entry existed before and its inode changed. A missing
        // key gives Ready with a new file, and a good key keeps its inode.
        EXPECT_EQ(c.state == InstallSecretState::Replaced, existed && st.st_ino != before.st_ino);
        // Only the good case has a block, and it still opening shows the existing secret was not
        // rewritten.
        if (!block.empty()) {
            TCSecretString opened;
            EXPECT_TRUE(openSecret(key.c_str(), "k", block, opened));
        }
        // The moved entry keeps the inode of what stood at the key path, and the pre-existing
        // ".damaged" file still holds "older".
        if (c.aside) {
            struct stat moved {};
            ASSERT_EQ(lstat((key + c.aside).c_str(), &moved), 0);
            EXPECT_EQ(moved.st_ino, before.st_ino);
            EXPECT_EQ(zrxtest::readFile(key + ".damaged"), "older");
        }
    }
}
