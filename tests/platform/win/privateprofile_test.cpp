/*
 * Tests the INI profile layer through its helper calls (profileRead, profileWrite,
 * profileWriteKeys, section listing and deleting) and through its Windows-style entry points
 * (Get/WritePrivateProfile*A). Each test works on files in its own TempDir. Files are seeded with
 * writeFile or by earlier writes, and readFile then compares the whole text byte for byte. Forked
 * children show that a write stopped by the commit hook leaves the old file, and that concurrent
 * writers lose no keys. Root-only tests plant links in another user's folder and require that
 * root's files stay untouched.
 */
#include "platform/win/PrivateProfile.h"
#include "platform/win/WinError.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/OtherUsers.h"
#include "support/TempDir.h"

using namespace zrx::win;

namespace {

// Mixes CRLF endings, comments starting with ';' and '#', a key above any header, padded section
// and key names, quoted values, a line without '=', an empty '[]' header and Cyrillic names. It
// ends without a newline, so the reader must also take a last line that has no terminator.
const char* const kHandWritten =
    "; settings written by hand\r\n"
    "top = above all headers\r\n"
    "\r\n"
    "[ Main ]\r\n"
    "  Name   =   \"  quoted value  \"  \r\n"
    "Single='x'\r\n"
    "Mixed=\"a'\r\n"
    "# another comment\r\n"
    "Empty=\r\n"
    "Ключ=Значение\r\n"
    "Bare line\r\n"
    "\r\n"
    "[]\r\n"
    "inEmpty=1\r\n"
    "[Последняя]\r\n"
    "last=value";

}  // namespace

// Reads match section and key names without regard to case, Cyrillic included, and strip outer
// blanks and one pair of matching quotes. The expected text after the writes shows the following.
// A rewritten key loses its padding and quotes but keeps its spelling (Name=new). Added keys go
// after the section's last key line, before its blank line. A new section is appended after a
// blank line. The file's CRLF endings are kept, and the once unterminated last line gets one.
TEST(PrivateProfile, ReadsAHandWrittenFileThenUpdatesItKeepingItsOtherLines) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("hand.ini");
    zrxtest::writeFile(f, kHandWritten);

    // A found of false means profileRead must return false; value is compared only for found keys.
    struct Case {
        const char* section;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"main", "NAME", true, "  quoted value  "},
        {"MAIN", "single", true, "x"},
        {"Main", "mixed", true, "\"a'"},
        {"Main", "empty", true, ""},
        {"Main", "КЛЮЧ", true, "Значение"},
        {"Main", "Bare line", true, ""},
        {"Main", "missing", false, ""},
        {"", "TOP", true, "above all headers"},  // keys above the first header form the empty section
        {"", "inEmpty", false, ""},              // the first section of a name wins
        {"ПОСЛЕДНЯЯ", "Last", true, "value"},
        {"Nowhere", "last", false, ""},
    };
    for (const Case& c : cases) {
        // Seeded with a sentinel so that a found key proves it was overwritten, even with an empty
        // value.
        std::string v = "unchanged";
        EXPECT_EQ(profileRead(f, c.section, c.key, v), c.found) << c.section << "/" << c.key;
        if (c.found) {
            EXPECT_EQ(v, c.value) << c.section << "/" << c.key;
        }
    }
    EXPECT_TRUE(profileSectionHasKeys(f, "MAIN"));
    EXPECT_TRUE(profileSectionHasKeys(f, ""));
    EXPECT_FALSE(profileSectionHasKeys(f, "none"));
    // Names come in file order with their spelling from the file, '[ Main ]' trimmed to 'Main'.
    // The later '[]' header adds no second empty name.
    EXPECT_EQ(profileSectionNames(f), (std::vector<std::string>{"", "Main", "Последняя"}));

    ASSERT_TRUE(profileWrite(f, "MAIN", "name", "new"));
    ASSERT_TRUE(profileWrite(f, "main", "Added", "2"));
    ASSERT_TRUE(profileWrite(f, "ПОСЛЕДНЯЯ", "more", "3"));
    ASSERT_TRUE(profileWrite(f, "New Section", "k", "v"));
    // profileDeleteKey matches without regard to case like the reads, so 'SINGLE' removes the
    // Single='x' line seen in the expected text.
    ASSERT_TRUE(profileDeleteKey(f, "main", "SINGLE"));
    // The empty section is the lines above the first header, so 'top' is rewritten in place there
    // and not under the later '[]' header.
    ASSERT_TRUE(profileWrite(f, "", "top", "changed"));
    EXPECT_EQ(zrxtest::readFile(f),
              "; settings written by hand\r\n"
              "top=changed\r\n"
              "\r\n"
              "[ Main ]\r\n"
              "Name=new\r\n"
              "Mixed=\"a'\r\n"
              "# another comment\r\n"
              "Empty=\r\n"
              "Ключ=Значение\r\n"
              "Bare line\r\n"
              "Added=2\r\n"
              "\r\n"
              "[]\r\n"
              "inEmpty=1\r\n"
              "[Последняя]\r\n"
              "last=value\r\n"
              "more=3\r\n"
              "\r\n"
              "[New Section]\r\n"
              "k=v\r\n");
    // Deleting 'main' removes '[ Main ]'. The Cyrillic section survives and is still found through
    // a differently cased name.
    ASSERT_TRUE(profileDeleteSection(f, "main"));
    EXPECT_FALSE(profileSectionExists(f, "Main"));
    EXPECT_TRUE(profileSectionExists(f, "последняя"));
}

// The path's folders do not exist yet. Reads find nothing, and deleting a missing key succeeds
// without creating the file. The first write creates folders and file. A file made by these calls
// uses LF endings and opens the empty section with an explicit '[]' header.
TEST(PrivateProfile, EmptySectionNameAndMissingFileAndFolder) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("new/folder/app.ini");
    std::string v;
    EXPECT_FALSE(profileRead(f, "", "flags", v));
    EXPECT_FALSE(profileSectionHasKeys(f, ""));
    EXPECT_TRUE(profileDeleteKey(f, "", "flags"));  // nothing to delete; the file stays missing
    EXPECT_FALSE(std::filesystem::exists(f));
    ASSERT_TRUE(profileWrite(f, "", "flags", "128"));
    ASSERT_TRUE(profileWrite(f, "Other", "a", ""));
    // A second key of the empty section lands in the existing '[]' block, before the blank line
    // that precedes [Other], not at the end of the file.
    ASSERT_TRUE(profileWrite(f, "", "HSM", "host"));
    EXPECT_EQ(zrxtest::readFile(f), "[]\nflags=128\nHSM=host\n\n[Other]\na=\n");
    EXPECT_TRUE(profileRead(f, "", "hsm", v));
    EXPECT_EQ(v, "host");
    EXPECT_TRUE(profileSectionHasKeys(f, ""));
    // An empty value is a key that exists.
    v = "x";
    EXPECT_TRUE(profileRead(f, "other", "A", v));
    EXPECT_EQ(v, "");
}

// Each refused write returns false and changes nothing. Refused inputs are: a value with line
// breaks, a key with '=', a key starting with ';', an empty key, a section with ']' or a carriage
// return, and an empty path.
TEST(PrivateProfile, RefusesNamesAndValuesThatWouldBreakTheFile) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("safe.ini");
    ASSERT_TRUE(profileWrite(f, "S", "k", "v"));
    const std::string before = zrxtest::readFile(f);
    EXPECT_FALSE(profileWrite(f, "S", "k", "v\n[Injected]\nx=1"));
    EXPECT_FALSE(profileWrite(f, "S", "a=b", "v"));
    EXPECT_FALSE(profileWrite(f, "S", "", "v"));
    EXPECT_FALSE(profileWrite(f, "S", ";k", "v"));
    EXPECT_FALSE(profileWrite(f, "S]x", "k", "v"));
    EXPECT_FALSE(profileWrite(f, "S\r", "k", "v"));
    EXPECT_FALSE(profileWrite("", "S", "k", "v"));
    EXPECT_EQ(zrxtest::readFile(f), before);
    // Values that reading would trim or unquote are written so that they come back unchanged.
    for (const char* value : {" lead", "trail\t", "\"q\"", "'s'", "\"", "'a\"", "", "  "}) {
        // Every round trip overwrites the same key. Leading or trailing blanks and enclosing
        // quotes must survive the reader's trimming and unquoting.
        ASSERT_TRUE(profileWrite(f, "Q", "v", value));
        std::string back = "x";
        ASSERT_TRUE(profileRead(f, "Q", "v", back));
        EXPECT_EQ(back, value);
    }
    ASSERT_TRUE(profileWrite(f, "Q", "v", " x "));
    // Shows how padding is kept: a value with outer spaces is stored inside double quotes, which
    // the reader strips again.
    EXPECT_NE(zrxtest::readFile(f).find("v=\" x \"\n"), std::string::npos);
    // Long values of any length are kept whole.
    const std::string big(100000, 'z');
    // A 100000-character value must come back identical, read through differently cased section
    // and key names.
    ASSERT_TRUE(profileWrite(f, "S", "big", big));
    std::string v;
    ASSERT_TRUE(profileRead(f, "s", "BIG", v));
    EXPECT_EQ(v, big);
}

// Several keys go in with one replacement of the file, all or none: one
// change that cannot be stored leaves the whole file as it was.
TEST(PrivateProfile, SeveralKeysAreWrittenTogetherOrNotAtAll) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("batch.ini");
    ASSERT_TRUE(profileWrite(f, "Config", "Address", "old"));
    ASSERT_TRUE(profileWrite(f, "Config", "Gone", "x"));
    const std::string before = zrxtest::readFile(f);
    // Each batch pairs a valid 'Address' change with one that must be refused: a value with a
    // newline, a key with '=', an empty key, or a bracketed key to delete. The valid change must
    // not land either.
    const std::vector<ProfileKeyChange> refused[] = {
        {{"Address", "new"}, {"Password", std::string("p\nAddress=evil")}},
        {{"Address", "new"}, {"a=b", std::string("v")}},
        {{"Address", "new"}, {"", std::string("v")}},
        {{"Address", "new"}, {"[Other]", std::nullopt}},
    };
    for (const auto& changes : refused) {
        EXPECT_FALSE(profileWriteKeys(f, "Config", changes));
        EXPECT_EQ(zrxtest::readFile(f), before);
    }
    // A section name containing ']' refuses the whole batch as well.
    EXPECT_FALSE(profileWriteKeys(f, "Con]fig", {{"Address", "new"}}));
    EXPECT_EQ(zrxtest::readFile(f), before);

    // Keys match without regard to case and keep their stored spelling (Address), and a nullopt
    // change deletes 'Gone'. New keys are appended in the order given, as the three values below
    // show. The padded Password value also round-trips.
    ASSERT_TRUE(profileWriteKeys(f, "config",
                                 {{"ADDRESS", "new"}, {"Password", " spaced "}, {"Gone", std::nullopt}, {"Last", ""}}));
    const auto values = profileSectionValues(f, "Config");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Address", "new"}));
    EXPECT_EQ(values[1], (std::pair<std::string, std::string>{"Password", " spaced "}));
    EXPECT_EQ(values[2], (std::pair<std::string, std::string>{"Last", ""}));
    // Into a section that is not there yet: one header, every key under it.
    ASSERT_TRUE(profileWriteKeys(f, "Новая", {{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(profileSectionValues(f, "Новая").size(), 2u);
    // Section names keep the spelling of their first write: 'Config', though the batch above named
    // it 'config'.
    EXPECT_EQ(profileSectionNames(f), (std::vector<std::string>{"Config", "Новая"}));
}

// WritePrivateProfileStructA stores the bytes as uppercase hex plus one checksum byte, the low
// byte of their sum: 0x00+0x7F+0x80+0xFF+0x10 = 0x20E, giving '0E'. Reading needs a size equal to
// the stored byte count, valid hex digits and a matching checksum.
TEST(PrivateProfile, StructBlocksNeedTheirSizeAndChecksum) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("struct.ini");
    const unsigned char data[5] = {0x00, 0x7F, 0x80, 0xFF, 0x10};
    ASSERT_TRUE(WritePrivateProfileStructA("Config", "blob", data, sizeof data, f.c_str()));
    std::string text;
    ASSERT_TRUE(profileRead(f, "Config", "blob", text));
    EXPECT_EQ(text, "007F80FF100E");  // sum 0x20E -> checksum 0E
    unsigned char back[5] = {};
    ASSERT_TRUE(GetPrivateProfileStructA("config", "BLOB", back, sizeof back, f.c_str()));
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);

    struct Case {
        const char* stored;
        uint32_t size;
    } refused[] = {
        {"007F80FF100E", 4},  // wrong size
        {"007F80FF100E", 6},
        {"007F80FF100F", 5},  // wrong checksum
        {"007F80FF1G0E", 5},  // not hexadecimal
        {"", 5},
    };
    for (const Case& c : refused) {
        ASSERT_TRUE(profileWrite(f, "Config", "bad", c.stored));
        unsigned char buf[6] = {1, 1, 1, 1, 1, 1};
        EXPECT_FALSE(GetPrivateProfileStructA("Config", "bad", buf, c.size, f.c_str())) << c.stored << "/" << c.size;
        // Only the first byte is checked: a refused read must not have begun filling the buffer.
        EXPECT_EQ(buf[0], 1) << "buffer untouched";
    }
    // Lowercase hex digits are accepted on reading, though writing produces uppercase.
    ASSERT_TRUE(profileWrite(f, "Config", "lower", "007f80ff100e"));
    EXPECT_TRUE(GetPrivateProfileStructA("Config", "lower", back, 5, f.c_str()));
    EXPECT_FALSE(GetPrivateProfileStructA("Config", "missing", back, 5, f.c_str()));
}

// The fixture has a padded ' 22 ' value, a comment line, and integers in forms that
// GetPrivateProfileIntA clamps or cuts short.
TEST(PrivateProfile, WindowsFunctionsBufferRules) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("win.ini");
    zrxtest::writeFile(f, "[A]\none=1\ntwo = 22 \n;c\n[B]\nn=-5\nbig=99999999999\nhex=0x10\n");
    char buf[64];
    // Padding around the value is trimmed, and the length returned excludes the terminator.
    EXPECT_EQ(GetPrivateProfileStringA("a", "TWO", "d", buf, sizeof buf, f.c_str()), 2u);
    EXPECT_STREQ(buf, "22");
    // The default loses its trailing spaces, so 'def' is copied and 3 returned.
    EXPECT_EQ(GetPrivateProfileStringA("a", "none", "def  ", buf, sizeof buf, f.c_str()), 3u);
    EXPECT_STREQ(buf, "def");
    // A null default gives an empty string and a count of 0.
    EXPECT_EQ(GetPrivateProfileStringA("a", "none", nullptr, buf, sizeof buf, f.c_str()), 0u);
    EXPECT_STREQ(buf, "");
    // A 2-byte buffer fits one character before the terminator, and the count is what was copied:
    // 1.
    EXPECT_EQ(GetPrivateProfileStringA("a", "two", "", buf, 2, f.c_str()), 1u);
    EXPECT_STREQ(buf, "2");
    // Key names and section names as double-terminated lists.
    EXPECT_EQ(GetPrivateProfileStringA("A", nullptr, "", buf, sizeof buf, f.c_str()), 8u);
    EXPECT_EQ(std::string(buf, 9), std::string("one\0two\0\0", 9));
    // With 6 bytes 'two' no longer fits after 'one\0', so the list stops at the whole names that
    // fit. The rest of the buffer ends as zeros, and here the count is the size minus two: 4.
    EXPECT_EQ(GetPrivateProfileStringA("A", nullptr, "", buf, 6, f.c_str()), 4u);
    EXPECT_EQ(std::string(buf, 6), std::string("one\0\0\0", 6));
    // A name that fills the buffer exactly leaves no room for the next one.
    char exact[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    // With size 5, 'one\0' and the list terminator fill it. The count is again the size minus two
    // (3), and the sixth byte, outside the size given, must still be 'x'.
    EXPECT_EQ(GetPrivateProfileStringA("A", nullptr, "", exact, 5, f.c_str()), 3u);
    EXPECT_EQ(std::string(exact, 6), std::string("one\0\0x", 6));
    // A missing section with a null key gives an empty list and a count of 0.
    EXPECT_EQ(GetPrivateProfileStringA("none", nullptr, "", buf, sizeof buf, f.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, f.c_str()), 4u);
    EXPECT_EQ(std::string(buf, 5), std::string("A\0B\0\0", 5));
    // Whole key=value lines are returned as written, with trailing spaces trimmed ('two = 22') and
    // the comment skipped. The count is 15: 'one=1\0' (6) plus 'two = 22\0' (9).
    EXPECT_EQ(GetPrivateProfileSectionA("A", buf, sizeof buf, f.c_str()), 15u);
    EXPECT_EQ(std::string(buf, 16), std::string("one=1\0two = 22\0\0", 16));
    // Integers.
    EXPECT_EQ(GetPrivateProfileIntA("A", "two", 7, f.c_str()), 22u);
    EXPECT_EQ(GetPrivateProfileIntA("A", "none", 7, f.c_str()), 7u);
    // A negative number gives 0 and a value past 32 bits gives 0xFFFFFFFF. '0x10' is not read as
    // hexadecimal, so parsing stops at the 'x' and gives 0.
    EXPECT_EQ(GetPrivateProfileIntA("B", "n", 7, f.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("B", "big", 7, f.c_str()), 0xFFFFFFFFu);
    EXPECT_EQ(GetPrivateProfileIntA("B", "hex", 7, f.c_str()), 0u);
    // Writes: a null value deletes the key, a null key the section.
    EXPECT_TRUE(WritePrivateProfileStringA("A", "one", nullptr, f.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, f.c_str()));
    EXPECT_EQ(zrxtest::readFile(f), "[A]\ntwo = 22 \n;c\n");
}

namespace {
// As the commit hook it ends the process with code 42. The parent checks that code to know the
// write stopped at the hook and did not finish or fail earlier.
void crashBeforeRename(const std::string&, const std::string&) { _exit(42); }
}  // namespace

// The write runs in a forked child, so that _exit in the hook ends only the child. The parent then
// finds the old content and can still write.
TEST(PrivateProfile, AWriteInterruptedBeforeItsRenameLeavesTheOldFile) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("atomic.ini");
    ASSERT_TRUE(profileWrite(f, "S", "k", "old"));
    const std::string before = zrxtest::readFile(f);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setProfileCommitHook(crashBeforeRename);
        profileWrite(f, "S", "k", "new value that never lands");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Exit code 42 proves the child died inside the hook, so the file read next is the state left
    // at that point.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(zrxtest::readFile(f), before);
    // The lock died with the writer: the next write goes through.
    ASSERT_TRUE(profileWrite(f, "S", "k", "next"));
    std::string v;
    ASSERT_TRUE(profileRead(f, "S", "k", v));
    EXPECT_EQ(v, "next");
}

// The first write of a file, stopped before its rename, leaves no file at
// all (never an empty one beside the record in its temporary file).
TEST(PrivateProfile, AFirstWriteInterruptedLeavesNoFile) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("new.ini");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setProfileCommitHook(crashBeforeRename);
        profileWrite(f, "S", "k", "never lands");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_FALSE(std::filesystem::exists(f));
    // The folder's lock died with the writer.
    ASSERT_TRUE(profileWrite(f, "S", "k", "first"));
    std::string v;
    ASSERT_TRUE(profileRead(f, "S", "k", v));
    EXPECT_EQ(v, "first");
}

// Three children write 40 keys each. Children 0 and 2 share S0 and child 1 uses S1, so S0 must end
// with 80 keys and S1 with 40, with no write lost to another.
TEST(PrivateProfile, ConcurrentWritersKeepEveryKey) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("shared.ini");
    constexpr int kKeys = 40;
    pid_t children[3];
    for (int c = 0; c < 3; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // The write is evaluated before '&& ok', so every write still runs after a failure.
            bool ok = true;
            for (int i = 0; i < kKeys; ++i)
                ok = profileWrite(f, "S" + std::to_string(c % 2), "k" + std::to_string(c) + "_" + std::to_string(i),
                                  "v") &&
                     ok;
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(profileSectionValues(f, "S0").size(), 2u * kKeys);
    EXPECT_EQ(profileSectionValues(f, "S1").size(), 1u * kKeys);
}

// A file the user may not write is refused with the access-denied code and
// left as it was, as the read-only attribute is.
TEST(PrivateProfile, ReadOnlyFileIsRefusedAndKept) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("locked.ini");
    zrxtest::writeFile(f, "[S]\nk=old\n");
    // With mode 0444 the write fails with ERROR_ACCESS_DENIED. A section delete is refused the
    // same way, and the content stays.
    ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "new", f.c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(WritePrivateProfileStringA("S", nullptr, nullptr, f.c_str()), 0);
    EXPECT_EQ(zrxtest::readFile(f), "[S]\nk=old\n");
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "new", f.c_str()), 1);
    // A successful write sets the last error back to 0.
    EXPECT_EQ(GetLastError(), 0u);
}

// Readers and writers of profiles take regular files only: a FIFO does not
// hang them, /dev/zero and oversized files do not exhaust memory.
TEST(PrivateProfile, NonRegularAndOversizedFilesAreRefusedWithoutHanging) {
    zrxtest::TempDir dir;
    const std::string fifo = dir.file("fifo.ini"), big = dir.file("big.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // 5 MiB of ';' after a valid key. The reader must refuse the file as oversized instead of
    // finding k=v, so the default comes back.
    zrxtest::writeFile(big, "[S]\nk=v\n" + std::string(5u << 20, ';'));
    for (const std::string& f : {fifo, std::string("/dev/zero"), big}) {
        SCOPED_TRACE(f);
        char buf[16] = "x";
        EXPECT_EQ(GetPrivateProfileStringA("S", "k", "def", buf, sizeof buf, f.c_str()), 3u);
        EXPECT_STREQ(buf, "def");
        EXPECT_TRUE(profileSectionNames(f).empty());
    }
    // Writing through a FIFO is refused too, returning 0.
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", fifo.c_str()), 0);
}

// A small buffer cuts a value between characters, never inside one.
TEST(PrivateProfile, SmallBuffersCutAtCharacterBoundaries) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("utf8.ini");
    // 'ж' takes two bytes in UTF-8, so 'жжжж' is 8 bytes. An odd number of free bytes leaves one
    // that cannot hold a whole character.
    zrxtest::writeFile(f, "[S]\nk=жжжж\nжжж=1\n");
    // Size 5 leaves 4 bytes before the terminator, room for two 'ж'. Size 6 leaves 5, still two,
    // since a third needs two more bytes. Size 2 leaves one byte, so nothing is copied and 0 is
    // returned.
    const struct {
        uint32_t size;
        uint32_t copied;
        const char* text;
    } cases[] = {{4, 2, "ж"}, {5, 4, "жж"}, {6, 4, "жж"}, {2, 0, ""}, {9, 8, "жжжж"}};
    for (const auto& c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buf, c.size, f.c_str()), c.copied) << c.size;
        EXPECT_STREQ(buf, c.text) << c.size;
    }
    char names[8];
    std::memset(names, 'x', sizeof names);
    // The key-name list is cut between whole names. 'k\0' and 'ж\0' fit with the list terminator
    // in 6 bytes, 'жжж' is left out, and the count is the size minus two: 4.
    EXPECT_EQ(GetPrivateProfileStringA("S", nullptr, "", names, 6, f.c_str()), 4u);
    EXPECT_EQ(std::string(names, 6), std::string("k\0ж\0\0", 6));
}

// An INI file in a user's folder written by root (run with the user's HOME)
// where the user planted a link to a root-only file (a copy of the account
// list, say), a dangling link into root's folder or a hard link to root's
// file: root's file keeps content and mode, nothing appears beside it, and
// the settings are not written anywhere of root's. A link of the user's to
// a file of their own is still written through, as ever.
TEST(PrivateProfile, RootWritesNothingOfRootsThroughAUsersLinks) {
    // Needs root. For each kind of plant, a fresh home of the user gets the link at the INI path
    // before root writes there.
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::OtherUser user;
    for (const char* plant : {"link", "dangling link", "hard link"}) {
        SCOPED_TRACE(plant);
        const std::string p = plant;
        zrxtest::TempDir dir;
        ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
        const zrxtest::RootsFolder roots(dir.file("roots"));
        const std::string home = dir.file("home");
        ASSERT_TRUE(zrxtest::makeFolderOf(user, home, 0755));
        const std::string ini = home + "/ZrX509Updates.ini";
        if (p == "hard link") {
            ASSERT_EQ(::link(roots.file.c_str(), ini.c_str()), 0);
        } else {
            ASSERT_EQ(::symlink((p == "link" ? roots.file : roots.path + "/made").c_str(), ini.c_str()), 0);
            // The symbolic link is given to the user so it counts as theirs. A hard link shares
            // root's inode, so it is not chowned.
            ASSERT_EQ(::lchown(ini.c_str(), user.uid, user.gid), 0);
        }
        // The return value is not checked: whether the write is refused or goes elsewhere, the
        // test only requires roots.untouched().
        WritePrivateProfileStringA("UpdApp", "href", "http://upd/list.sxml", ini.c_str());
        EXPECT_TRUE(roots.untouched());
    }
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    const std::string home = dir.file("home");
    ASSERT_TRUE(zrxtest::makeFolderOf(user, home, 0755));
    const std::string own = home + "/own.ini", link = home + "/link.ini";
    zrxtest::writeFile(own, "[S]\nk=old\n");
    ASSERT_EQ(::chown(own.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), user.uid, user.gid), 0);
    // A user-owned link to the user's own file is written through. The target gets the new value,
    // and the link stays a link instead of becoming a regular file.
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "new", link.c_str()), 1);
    EXPECT_EQ(zrxtest::readFile(own), "[S]\nk=new\n");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}
