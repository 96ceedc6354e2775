// A run as root started with another user's folders in its environment
// (su -m, sudo -E, a sudo that keeps HOME) takes root's own instead, and
// drops what other variables name there; root's own folders stay as the
// administrator gave them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/RootsFolders.h"
#include "support/OtherUsers.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

// The process's environment, working folder and root's home, as they were
// when the case ends.
class SavedEnvironment {
public:
    SavedEnvironment() {
        for (char** e = environ; e && *e; ++e) saved_.emplace_back(*e);
    }
    ~SavedEnvironment() {
        ::clearenv();
        for (const std::string& v : saved_) {
            const size_t eq = v.find('=');
            ::setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
        }
        if (cwd_ >= 0 && ::fchdir(cwd_) != 0) ADD_FAILURE() << "the working folder is not back";
        if (cwd_ >= 0) ::close(cwd_);
        setOwnHomeDir(nullptr);
        resetLeftSettings();
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::vector<std::string> saved_;
    int cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
};

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

// A machine: root's home, a user's home, a third user's folder all may
// write holding a folder of the user's, and root's own folder all may write.
struct Machine : zrxtest::HomesOfRootAndUser {
    zrxtest::OtherUser third{zrxtest::unusedId(user.gid + 1), zrxtest::unusedId(user.gid + 2)};
    std::string shared = dir.file("shared"), sticky = dir.file("tmp");
    Machine() {
        zrxtest::makeFolderOf(third, shared, 01777);
        ::chmod(shared.c_str(), 01777);
        zrxtest::makeFolderOf(user, shared + "/mallory", 0755);
        ::mkdir(sticky.c_str(), 0755);
        ::chmod(sticky.c_str(), 01777);
    }
};

}  // namespace

// Each folder variable in another user's folder, in a folder more than one
// user may change, or at a name anyone may still make is left: HOME for
// root's own home (ZRX_OWN_HOME stands for it in tests), the others for
// their defaults under it. Root's own folders stay, other variables lose
// what lies in another user's folders (a list keeps the rest), those naming
// a PKCS#11 module or its configuration stay to be refused where they are
// loaded. The daily log's line names each one left and why.
TEST(RootsFolders, AnotherUsersFoldersAreLeftForRootsOwn) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const SavedEnvironment saved;
    const Machine m;
    const struct Case {
        const char* variable;
        std::string value;
        std::string after;  // "(unset)" when gone
    } cases[] = {
        {"HOME", m.home, m.own},
        {"USERPROFILE", m.home, "(unset)"},
        {"XDG_CONFIG_HOME", m.home + "/.config", "(unset)"},
        {"XDG_DATA_HOME", m.home + "/.local/share", "(unset)"},
        {"XDG_CACHE_HOME", m.shared + "/mallory/.cache", "(unset)"},
        {"XDG_STATE_HOME", m.sticky + "/not made yet", "(unset)"},
        {"ALLUSERSPROFILE", m.home, "(unset)"},
        {"PUBLIC", m.own + "/public", m.own + "/public"},
        {"TMPDIR", m.sticky, m.sticky},
        {"QT_PLUGIN_PATH", m.home + "/plugins:" + m.own + "/plugins", m.own + "/plugins"},
        {"FONTCONFIG_FILE", m.home + "/fonts.conf", "(unset)"},
        {"ZRX_REGISTRY", m.home + "/registry.sqlite", "(unset)"},
        {"ZRX_LANG_DIR", m.own + "/lang", m.own + "/lang"},
        {"SOFTHSM2_CONF", m.home + "/softhsm2.conf", m.home + "/softhsm2.conf"},
        {"ZRX_PKCS11_MODULE", m.home + "/module.so", m.home + "/module.so"},
    };
    for (const Case& c : cases) ::setenv(c.variable, c.value.c_str(), 1);
    ::setenv("ZRX_OWN_HOME", m.own.c_str(), 1);
    keepToRootsOwnFolders();
    EXPECT_EQ(ownHomeDir(), m.own.c_str());
    for (const Case& c : cases) EXPECT_EQ(env(c.variable), c.after) << c.variable;
    const std::string line = leftSettingsText().str();
    for (const std::string& named :
         std::vector<std::string>{"HOME='" + m.home + "'", "XDG_CACHE_HOME='", "'" + m.shared + "'", "XDG_STATE_HOME='",
                                  "'" + m.sticky + "'", "QT_PLUGIN_PATH='", m.own})
        EXPECT_NE(line.find(named), std::string::npos) << named << " in " << line;
    EXPECT_NE(line.find(accountName(m.user.uid).str()), std::string::npos) << line;
    EXPECT_EQ(line.find("PUBLIC"), std::string::npos) << line;
    EXPECT_EQ(line.find("SOFTHSM2_CONF"), std::string::npos) << line;
}

// Every entry of every other variable is judged where it is read, whatever
// its first character: an absolute one after an empty or relative first
// entry, and a relative one, read against the working folder (a name with
// a '/', any name of a variable named for files or of the program's own,
// a name something there has, an empty entry of such a list). Standing in
// the user's folder, those go; in root's own folder they stay, but not
// through the user's link there. Values that name nothing (a display, a
// language, a terminal) stay as they are, and one that is not a list of
// names alone (an address) goes whole rather than in pieces.
TEST(RootsFolders, EveryEntryIsJudgedWhereItIsRead) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const SavedEnvironment saved;
    const Machine m;
    for (const std::string& f : {m.home + "/plugins", m.home + "/fc", m.home + "/f"})
        ASSERT_TRUE(zrxtest::makeFolderOf(m.user, f, 0755));
    zrxtest::writeFile(m.home + "/fonts.conf", "<fontconfig/>");
    ASSERT_EQ(::chown((m.home + "/fonts.conf").c_str(), m.user.uid, m.user.gid), 0);
    ASSERT_EQ(::mkdir((m.own + "/plugins").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(m.home.c_str(), (m.own + "/linked").c_str()), 0);
    ASSERT_EQ(::lchown((m.own + "/linked").c_str(), m.user.uid, m.user.gid), 0);
    const std::string unset = "(unset)";
    const struct Case {
        const char* variable;
        std::string value;
        std::string inUsers, inRoots;  // after, standing in the user's folder / in root's
    } cases[] = {
        {"QT_PLUGIN_PATH", "x:" + m.home + "/plugins:" + m.own + "/plugins", m.own + "/plugins",
         "x:" + m.own + "/plugins"},
        {"FONTCONFIG_PATH", ":" + m.home + "/fc", unset, ""},
        {"FONTCONFIG_FILE", "fonts.conf", unset, "fonts.conf"},
        {"ZRX_REGISTRY", "zoren/registry.sqlite", unset, "zoren/registry.sqlite"},
        {"ZRX_FONT_DIR", "f", unset, "f"},
        {"ZRX_LANG_DIR", "l", unset, "l"},
        {"SSL_CERT_FILE", "linked/cert.pem", unset, unset},
        {"PATH", "/usr/bin::bin", "/usr/bin", "/usr/bin::bin"},
        {"GIO_EXTRA_MODULES", "plugins", unset, "plugins"},
        {"http_proxy", "http://proxy:3128/", unset, "http://proxy:3128/"},
        {"DISPLAY", ":0", ":0", ":0"},
        {"LANG", "C.UTF-8", "C.UTF-8", "C.UTF-8"},
        {"LANGUAGE", "uk:en", "uk:en", "uk:en"},
        {"TERM", "xterm-256color", "xterm-256color", "xterm-256color"},
        {"ZRX_LANGUAGE", "uk", "uk", "uk"},
    };
    for (const bool inUsers : {true, false}) {
        SCOPED_TRACE(inUsers ? "standing in the user's folder" : "standing in root's own folder");
        ASSERT_EQ(::chdir((inUsers ? m.home : m.own).c_str()), 0);
        for (const Case& c : cases) ::setenv(c.variable, c.value.c_str(), 1);
        ::setenv("ZRX_OWN_HOME", m.own.c_str(), 1);
        ::setenv("HOME", m.own.c_str(), 1);
        keepToRootsOwnFolders();
        for (const Case& c : cases) EXPECT_EQ(env(c.variable), inUsers ? c.inUsers : c.inRoots) << c.variable;
        const std::string line = leftSettingsText().str();
        EXPECT_NE(line.find("SSL_CERT_FILE='linked/cert.pem'"), std::string::npos) << line;
        EXPECT_EQ(line.find("DISPLAY"), std::string::npos) << line;
    }
}

// Without a home (HOME unset or empty) a run as root takes root's own, and
// the folders of any user's run fall back on the home of their account:
// never on a folder where others may make names (/tmp) or the working
// folder.
TEST(RootsFolders, WithoutAHomeTheAccountsHomeIsTaken) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const SavedEnvironment saved;
    const Machine m;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "ALLUSERSPROFILE", "PUBLIC", "USERPROFILE"})
        ::unsetenv(name);
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "HOME empty" : "HOME unset");
        if (empty) ::setenv("HOME", "", 1);
        else ::unsetenv("HOME");
        ::setenv("ZRX_OWN_HOME", m.own.c_str(), 1);
        keepToRootsOwnFolders();
        EXPECT_EQ(env("HOME"), m.own);
        EXPECT_EQ(getCommonDataDir(), (m.own + "/.local/share").c_str());
    }
    // A user's own run, their account's home at "/nonexistent".
    zrxtest::MadeAccounts accounts;
    const zrxtest::OtherUser account = accounts.account();
    const int rc = zrxtest::runAs(account.uid, account.gid, {account.gid}, [] {
        setOwnHomeDir(nullptr);
        ::unsetenv("HOME");
        keepToRootsOwnFolders();
        return std::getenv("HOME") == nullptr && getCommonDataDir() == "/nonexistent/.local/share" &&
                       getPublicDir() == "/nonexistent/.local/share" && getConfigDir() == "/nonexistent/.config" &&
                       getUserProfileDir() == "/nonexistent"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(rc, 0);
}

// Folders a group may write are judged as the file services judge them:
// root's folder of a group no one is in (/var/local, root:staff 2775)
// stays root's, one whose group has a member is left as more than one
// user's, and a user's folder of their private group (umask 002) is left
// as that user's.
TEST(RootsFolders, AFolderItsGroupMayWriteIsLeftOnlyWhereOthersMayChangeIt) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const SavedEnvironment saved;
    const Machine m;
    zrxtest::MadeAccounts accounts;
    const zrxtest::OtherUser owner = accounts.account();
    const gid_t empty = accounts.group(), members = accounts.group();
    accounts.account(0, {members});
    const std::string local = m.dir.file("local"), grouped = m.dir.file("grouped"), home = m.dir.file("umask 002");
    for (const auto& [folder, uid, gid] :
         {std::tuple{local, 0u, empty}, std::tuple{grouped, 0u, members}, std::tuple{home, owner.uid, owner.gid}}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), folder == home ? 0775 : 02775), 0);
    }
    ::setenv("ZRX_OWN_HOME", m.own.c_str(), 1);
    ::setenv("PUBLIC", local.c_str(), 1);
    ::setenv("ALLUSERSPROFILE", grouped.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    keepToRootsOwnFolders();
    EXPECT_EQ(env("PUBLIC"), local);
    EXPECT_EQ(env("ALLUSERSPROFILE"), "(unset)");
    EXPECT_EQ(env("HOME"), m.own);
    ASSERT_EQ(leftSettings().size(), 2u);
    for (const TLeftSetting& l : leftSettings()) {
        const bool shared = l.variable == "ALLUSERSPROFILE";
        EXPECT_EQ(l.step.kind, shared ? TOthersStep::Shared : TOthersStep::User) << l.variable.c_str();
        EXPECT_EQ(l.step.folder, (shared ? grouped : home).c_str());
    }
}

// A test's ZRX_OWN_HOME in another user's folder is refused as HOME would
// be: root's home stays the account's. A run that is not root's changes
// nothing.
TEST(RootsFolders, OnlyRootsRunChangesAndOnlyToRootsOwn) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const SavedEnvironment saved;
    const Machine m;
    ::setenv("ZRX_OWN_HOME", m.home.c_str(), 1);
    ::setenv("HOME", m.home.c_str(), 1);
    keepToRootsOwnFolders();
    EXPECT_NE(ownHomeDir(), m.home.c_str());
    EXPECT_NE(env("HOME"), m.home);
    EXPECT_NE(leftSettingsText().pos("ZRX_OWN_HOME"), -1);

    ::setenv("HOME", m.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m.home + "/.config").c_str(), 1);
    const int rc = zrxtest::runAs(m.user.uid, m.user.gid, {m.user.gid}, [&] {
        keepToRootsOwnFolders();
        return env("HOME") == m.home && env("XDG_CONFIG_HOME") == m.home + "/.config" && leftSettings().empty() ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

// The X display's key in the home root leaves (or named by XAUTHORITY) is
// read as its user reads it, and the libraries get a copy only this process
// reaches: the same key, or nothing where the user planted a link to a file
// of root's there.
TEST(RootsFolders, TheDisplaysKeyIsReadAsItsUserReadsIt) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const SavedEnvironment saved;
    const Machine m;
    const zrxtest::RootsFolder roots(m.dir.file("roots"));
    const std::string key = m.home + "/.Xauthority", named = m.home + "/named";
    for (const std::string& f : {key, named}) {
        zrxtest::writeFile(f, "the user's key");
        ASSERT_EQ(::chown(f.c_str(), m.user.uid, m.user.gid), 0);
        ASSERT_EQ(::chmod(f.c_str(), 0600), 0);
    }
    const struct Case {
        const char* what;
        const char* xauthority;  // null: unset
        bool link;
        const char* found;  // null: none
    } cases[] = {
        {"the home's key", nullptr, false, "the user's key"},
        {"the key named", "named", false, "the user's key"},
        {"a link to root's file as the home's key", nullptr, true, nullptr},
        {"a link to root's file named", "named", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = c.xauthority ? m.home + "/" + c.xauthority : key;
        if (c.link) {
            ::unlink(at.c_str());
            ASSERT_EQ(::symlink(roots.file.c_str(), at.c_str()), 0);
            ASSERT_EQ(::lchown(at.c_str(), m.user.uid, m.user.gid), 0);
        }
        ::setenv("HOME", m.home.c_str(), 1);
        ::setenv("ZRX_OWN_HOME", m.own.c_str(), 1);
        if (c.xauthority) ::setenv("XAUTHORITY", at.c_str(), 1);
        else ::unsetenv("XAUTHORITY");
        keepToRootsOwnFolders();
        const char* now = std::getenv("XAUTHORITY");
        if (c.found) {
            ASSERT_NE(now, nullptr);
            EXPECT_NE(std::string(now).rfind(m.home, 0), 0u) << now;
            EXPECT_EQ(zrxtest::readFile(now), c.found);
        } else {
            EXPECT_TRUE(!now || zrxtest::readFile(now).find(roots.content) == std::string::npos);
        }
    }
    EXPECT_TRUE(roots.untouched());
}
