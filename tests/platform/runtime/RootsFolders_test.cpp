// A run as root started with another user's environment (su -m, sudo -E, a
// sudo that keeps HOME) takes root's own folders instead of theirs, keeps
// only the variables the program knows, judged by value, and drops every
// other; root's own folders stay as the administrator gave them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/RootsBus.h"
#include "platform/runtime/RootsDisplay.h"
#include "platform/runtime/RootsFolders.h"
#include "support/OtherUsers.h"
#include "support/PrivateMounts.h"
#include "support/RootsHome.h"
#include "support/SavedEnvironment.h"
#include "support/TempDir.h"
#include "support/UsersSocket.h"
#include "support/X11Display.h"
#include "support/OwnProcesses.h"
#include "support/WaitingRootProcess.h"

extern char** environ;

namespace {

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
// user may change, in a folder anyone may make names in (a sticky folder of
// root's: /tmp) or at a name still missing there is left: HOME for root's
// own home (the case's folder stands for it), the others for their
// defaults under it. Root's own folders stay, a folder of root's inside the
// sticky folder too; the program's own files and a PKCS#11 module and its
// token configuration are judged the same way. The daily log's line names
// each one left and why, and then, in a sentence of its own, the other
// variables dropped.
TEST(RootsFolders, AnotherUsersFoldersAreLeftForRootsOwn) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::SavedEnvironment saved;
    const Machine m;
    const std::string rootsInSticky = m.sticky + "/roots";
    ASSERT_EQ(::mkdir(rootsInSticky.c_str(), 0700), 0);
    const struct Case {
        const char* variable;
        std::string value;
        std::string after;  // "(unset)" when gone
    } cases[] = {
        {"HOME", m.home, m.own},
        {"USERPROFILE", m.home, "(unset)"},
        {"XDG_CONFIG_HOME", m.sticky, "(unset)"},
        {"XDG_DATA_HOME", m.home + "/.local/share", "(unset)"},
        {"XDG_CACHE_HOME", m.shared + "/mallory/.cache", "(unset)"},
        {"XDG_STATE_HOME", m.sticky + "/not made yet", "(unset)"},
        {"ALLUSERSPROFILE", m.sticky + "/.", "(unset)"},
        {"PUBLIC", m.own + "/public", m.own + "/public"},
        {"TMPDIR", rootsInSticky, rootsInSticky},
        {"ZRX_REGISTRY", m.home + "/registry.sqlite", "(unset)"},
        {"ZRX_FONT_DIR", m.sticky, "(unset)"},
        {"ZRX_LANG_DIR", m.own + "/lang", m.own + "/lang"},
        {"SOFTHSM2_CONF", m.home + "/softhsm2.conf", "(unset)"},
        {"ZRX_PKCS11_MODULE", m.sticky + "/module.so", "(unset)"},
    };
    for (const Case& c : cases) ::setenv(c.variable, c.value.c_str(), 1);
    ::setenv("QT_PLUGIN_PATH", m.home.c_str(), 1);
    setOwnHomeDir(m.own.c_str());
    keepToRootsOwnFolders();
    EXPECT_EQ(ownHomeDir(), m.own.c_str());
    for (const Case& c : cases) EXPECT_EQ(env(c.variable), c.after) << c.variable;
    const std::string line = leftSettingsText().str();
    for (const std::string& named :
         std::vector<std::string>{"HOME='" + m.home + "'", "XDG_CACHE_HOME='", "'" + m.shared + "'", "XDG_STATE_HOME='",
                                  "XDG_CONFIG_HOME='" + m.sticky + "'", "'" + m.sticky + "'", m.own,
                                  "SOFTHSM2_CONF='" + m.home + "/softhsm2.conf'", "ZRX_PKCS11_MODULE='"})
        EXPECT_NE(line.find(named), std::string::npos) << named << " in " << line;
    EXPECT_NE(line.find(accountName(m.user.uid).str()), std::string::npos) << line;
    for (const char* kept : {"PUBLIC", "TMPDIR", "ZRX_LANG_DIR"})
        EXPECT_EQ(line.find(kept), std::string::npos) << kept << " in " << line;
    const size_t others = line.find("Программа запущена от имени root: из окружения");
    ASSERT_TRUE(others != std::string::npos && others >= 2) << line;
    EXPECT_EQ(line.substr(others - 2, 2), ". ") << line;
    EXPECT_EQ(line.back(), '.') << line;
}

// Root's run keeps only the variables it knows, each judged by its value,
// sets PATH to the system's secure path and drops every other variable,
// root's own values too: plugins, fonts, configuration, input methods,
// themes, buses, accessibility, proxies, the tests' switches. The program's
// own files are judged where they are read (a relative name from the
// working folder: standing in the user's folder they go, in root's own they
// stay, as the path the walk reached). The daily log's line names the
// dropped ones, without their values.
TEST(RootsFolders, OnlyTheVariablesTheProgramKnowsAreKept) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::SavedEnvironment saved;
    const Machine m;
    for (const std::string& f : {m.home + "/f", m.home + "/l"}) ASSERT_TRUE(zrxtest::makeFolderOf(m.user, f, 0755));
    for (const std::string& f : {m.own + "/plugins", m.own + "/f", m.own + "/l"})
        ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
    const std::string unset = "(unset)", secure = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    const std::string bus = "unix:path=" + m.sticky + "/bus,guid=secret-of-the-session", rootsBus = rootsBusAddress();
    const zrxtest::UnservedDisplay noOnes;
    ASSERT_GE(noOnes.number(), 0);
    const std::string unserved = std::to_string(noOnes.number());
    const struct Case {
        const char* variable;
        std::string value;
        std::string inUsers, inRoots;  // after, standing in the user's folder / in root's
    } cases[] = {
        // Dropped whatever they name.
        {"QT_PLUGIN_PATH", m.own + "/plugins", unset, unset},
        {"QT_QPA_GENERIC_PLUGINS", "evdevmouse", unset, unset},
        {"QT_QPA_PLATFORMTHEME", "gtk3", unset, unset},
        {"QT_IM_MODULE", "ibus", unset, unset},
        {"GTK_IM_MODULE", "ibus", unset, unset},
        {"FONTCONFIG_FILE", m.own + "/fonts.conf", unset, unset},
        {"FONTCONFIG_PATH", m.own, unset, unset},
        // The buses: root's own session bus or none, never the one given.
        {"DBUS_SESSION_BUS_ADDRESS", bus, rootsBus, rootsBus},
        {"AT_SPI_BUS_ADDRESS", "unix:abstract=/tmp/at-spi", unset, unset},
        {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", unset, unset},
        {"XDG_DATA_DIRS", "/usr/share", unset, unset},
        {"XDG_CONFIG_DIRS", "/etc/xdg", unset, unset},
        {"GCONV_PATH", m.own, unset, unset},
        {"LOCPATH", m.own, unset, unset},
        {"LD_LIBRARY_PATH", m.own, unset, unset},
        {"OPENSSL_CONF", m.own + "/openssl.cnf", unset, unset},
        {"http_proxy", "http://proxy:3128/", unset, unset},
        {"PKCS11_PROXY_SOCKET", "tcp://127.0.0.1:2345", unset, unset},
        {"PATH", m.sticky + ":/usr/bin:/bin", secure, secure},
        // The program's own files, where root's own, as the path reached
        // (a missing last name is made later in root's folder; a missing
        // name with more after it is no path walked to its end).
        {"ZRX_REGISTRY", "registry.sqlite", unset, m.own + "/registry.sqlite"},
        {"ZRX_REGISTRY", "zoren/registry.sqlite", unset, unset},
        {"ZRX_FONT_DIR", "f", unset, m.own + "/f"},
        {"ZRX_LANG_DIR", "./l/../l/.", unset, m.own + "/l"},
        // A PKCS#11 module and its token configuration, where root's own; a
        // bare module name is the system's to find.
        {"ZRX_PKCS11_MODULE", "./module.so", unset, m.own + "/module.so"},
        {"ZRX_PKCS11_MODULE", "libsofthsm2.so", "libsofthsm2.so", "libsofthsm2.so"},
        {"SOFTHSM2_CONF", "softhsm2.conf", unset, m.own + "/softhsm2.conf"},
        // The tests' switches: dropped whatever they name, root's own folders
        // too, and the one that would answer root's windows.
        {"ZRX_TEST_SNAPSHOTS", m.own + "/shots", unset, unset},
        {"ZRX_TEST_SNAPSHOTS", "f", unset, unset},
        {"ZRX_OWN_HOME", m.own, unset, unset},
        {"ZRX_TEST_AUTOCLOSE", "1", unset, unset},
        // The program's own values, which name nothing.
        {"ZRX_LANGUAGE", "uk", "uk", "uk"},
        // Locale names, plain; a name with a path is a folder of locale files.
        {"LANG", "uk_UA.UTF-8", "uk_UA.UTF-8", "uk_UA.UTF-8"},
        {"LC_ALL", "C", "C", "C"},
        {"LC_MESSAGES", m.sticky + "/uk", unset, unset},
        {"LC_TIME", "../../" + m.sticky, unset, unset},
        {"LANGUAGE", "uk:en", "uk:en", "uk:en"},
        {"LANGUAGE", "uk:" + m.sticky, unset, unset},
        {"TERM", "xterm-256color", "xterm-256color", "xterm-256color"},
        {"TERM", "../../x", unset, unset},
        // A zone's name, a file of root's in the zone folder.
        {"TZ", "Europe/Kyiv", "Europe/Kyiv", "Europe/Kyiv"},
        {"TZ", "UTC", "UTC", "UTC"},
        {"TZ", "/usr/share/zoneinfo/UTC", unset, unset},
        {"TZ", ":UTC", unset, unset},
        {"TZ", "Europe/../UTC", unset, unset},
        {"TZ", "Europe/../../../.." + m.sticky + "/fifo", unset, unset},
        {"TZ", "Nowhere/Zone", unset, unset},
        {"TZ", "Europe", unset, unset},
        // The platforms that draw on the local display only.
        {"QT_QPA_PLATFORM", "offscreen", "offscreen", "offscreen"},
        {"QT_QPA_PLATFORM", "xcb", "xcb", "xcb"},
        {"QT_QPA_PLATFORM", "vnc:port=5933", unset, unset},
        {"QT_QPA_PLATFORM", "vnc", unset, unset},
        {"QT_QPA_PLATFORM", "wayland;xcb", unset, unset},
        {"QT_QPA_PLATFORM", "xcb:display=host:0", unset, unset},
        // A local display only, one that is served (no one serves this one).
        {"DISPLAY", ":" + unserved, unset, unset},
        {"DISPLAY", ":" + unserved + ".0", unset, unset},
        {"DISPLAY", "localhost:" + unserved + ".0", unset, unset},
        {"DISPLAY", "host:0", unset, unset},
        {"DISPLAY", ":" + unserved + " ", unset, unset},
    };
    ASSERT_EQ(::mkfifo((m.sticky + "/fifo").c_str(), 0666), 0);
    setOwnHomeDir(m.own.c_str());
    for (const bool inUsers : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.variable) + "=" + c.value +
                         (inUsers ? ", standing in the user's folder" : ", standing in root's own folder"));
            ASSERT_EQ(::chdir((inUsers ? m.home : m.own).c_str()), 0);
            ::setenv(c.variable, c.value.c_str(), 1);
            ::setenv("HOME", m.own.c_str(), 1);
            keepToRootsOwnFolders();
            const std::string& after = inUsers ? c.inUsers : c.inRoots;
            EXPECT_EQ(env(c.variable), after);
            // Named unless kept: as it came, or as the path reached in root's folder.
            const bool kept = after == c.value || after.rfind(m.own + "/", 0) == 0;
            const std::string line = leftSettingsText().str();
            EXPECT_EQ(line.find(c.variable) == std::string::npos, kept) << line;
            EXPECT_EQ(line.find("secret-of-the-session"), std::string::npos) << line;
            EXPECT_EQ(env("PATH"), secure);
            ::unsetenv(c.variable);
        }
    }
    // Everything at once: what stays is the list, whatever else the
    // environment held.
    for (const Case& c : cases)
        if (c.inRoots != unset) ::setenv(c.variable, c.value.c_str(), 1);
    ::setenv("HOME", m.own.c_str(), 1);
    keepToRootsOwnFolders();
    std::vector<std::string> names;
    for (char** e = environ; e && *e; ++e) names.emplace_back(*e, std::strcspn(*e, "="));
    const std::vector<std::string> known{"HOME",
                                         "USERPROFILE",
                                         "XDG_CONFIG_HOME",
                                         "XDG_DATA_HOME",
                                         "XDG_CACHE_HOME",
                                         "XDG_STATE_HOME",
                                         "XDG_RUNTIME_DIR",
                                         "ALLUSERSPROFILE",
                                         "PUBLIC",
                                         "TMPDIR",
                                         "ZRX_REGISTRY",
                                         "ZRX_FONT_DIR",
                                         "ZRX_LANG_DIR",
                                         "ZRX_PKCS11_MODULE",
                                         "SOFTHSM2_CONF",
                                         "ZRX_LANGUAGE",
                                         "ZRX_KB_LAYOUT",
                                         "ZRX_DEFAULT_FONT",
                                         "DISPLAY",
                                         "XAUTHORITY",
                                         "TERM",
                                         "TZ",
                                         "QT_QPA_PLATFORM",
                                         "DBUS_SESSION_BUS_ADDRESS",
                                         "PATH",
                                         "LANG",
                                         "LANGUAGE"};
    for (const std::string& n : names)
        EXPECT_TRUE(std::find(known.begin(), known.end(), n) != known.end() || n.rfind("LC_", 0) == 0) << n;
}

// Without a home (HOME unset or empty) a run as root takes root's own home
// from the account database (in a mount namespace of the case's own, the
// case's folder is bound over it), and the folders of any user's run fall
// back on the home of their account: never on a folder where others may
// make names (/tmp) or the working folder.
TEST(RootsFolders, WithoutAHomeTheAccountsHomeIsTaken) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS();
    const zrxtest::SavedEnvironment saved;
    const Machine m;
    const std::string rootsHome = zrxtest::rootsAccountHome();
    ASSERT_FALSE(rootsHome.empty());
    zrxtest::writeFile(m.own + "/the case's", "");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "ALLUSERSPROFILE", "PUBLIC", "USERPROFILE"})
        ::unsetenv(name);
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "HOME empty" : "HOME unset");
        const int rc = zrxtest::runAs(0, 0, {0}, [&] {
            if (zrxtest::standInForRootsHome(m.own.c_str(), rootsHome.c_str()) != 0 ||
                ::access((rootsHome + "/the case's").c_str(), F_OK) != 0)
                return 2;
            if (empty) ::setenv("HOME", "", 1);
            else ::unsetenv("HOME");
            keepToRootsOwnFolders();
            return env("HOME") == rootsHome && getCommonDataDir() == (rootsHome + "/.local/share").c_str() ? 0 : 1;
        });
        ASSERT_NE(rc, 2) << "no mount namespace with the case's folder for root's home";
        EXPECT_EQ(rc, 0);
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
    const zrxtest::SavedEnvironment saved;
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
    setOwnHomeDir(m.own.c_str());
    ::setenv("PUBLIC", local.c_str(), 1);
    ::setenv("ALLUSERSPROFILE", grouped.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    keepToRootsOwnFolders();
    EXPECT_EQ(env("PUBLIC"), local);
    EXPECT_EQ(env("ALLUSERSPROFILE"), "(unset)");
    EXPECT_EQ(env("HOME"), m.own);
    std::vector<TLeftSetting> folders;
    for (const TLeftSetting& l : leftSettings())
        if (l.step) folders.push_back(l);
    ASSERT_EQ(folders.size(), 2u);
    for (const TLeftSetting& l : folders) {
        const bool shared = l.variable == "ALLUSERSPROFILE";
        EXPECT_EQ(l.step.kind, shared ? TOthersStep::Shared : TOthersStep::User) << l.variable.c_str();
        EXPECT_EQ(l.step.folder, (shared ? grouped : home).c_str());
    }
}

// The tests' switches that write files or choose folders, ZRX_OWN_HOME
// (the folder a test once gave for root's home) and ZRX_TEST_SNAPSHOTS
// (pictures of the windows written into a folder), are dropped by root's run
// whatever they name: another user's folder, a folder anyone may make names
// in (a sticky folder of root's, /tmp), a name still missing there, and
// root's own folders (as /etc or /root/.ssh are) alike; root's home stays
// the account's, and the daily log names both. A run that is not root's
// changes nothing, these switches included.
TEST(RootsFolders, OnlyRootsRunChangesAndOnlyToRootsOwn) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::SavedEnvironment saved;
    const Machine m;
    const std::string rootsInSticky = m.sticky + "/roots";
    ASSERT_EQ(::mkdir(rootsInSticky.c_str(), 0700), 0);
    // Root's home as the account database gives it (the run makes its
    // runtime folder there).
    setOwnHomeDir(m.own.c_str());
    const TCString account = ownHomeDir();
    for (const std::string& named : {m.home, m.sticky, m.sticky + "/not made yet", rootsInSticky, m.own}) {
        SCOPED_TRACE(named);
        ::setenv("ZRX_OWN_HOME", named.c_str(), 1);
        ::setenv("ZRX_TEST_SNAPSHOTS", named.c_str(), 1);
        keepToRootsOwnFolders();
        EXPECT_EQ(ownHomeDir(), account);
        EXPECT_EQ(env("ZRX_OWN_HOME"), "(unset)");
        EXPECT_EQ(env("ZRX_TEST_SNAPSHOTS"), "(unset)");
        for (const char* dropped : {"ZRX_OWN_HOME", "ZRX_TEST_SNAPSHOTS"})
            EXPECT_NE(leftSettingsText().pos(dropped), -1) << leftSettingsText().c_str();
    }

    ::setenv("ZRX_OWN_HOME", m.own.c_str(), 1);
    ::setenv("ZRX_TEST_SNAPSHOTS", (m.home + "/shots").c_str(), 1);
    ::setenv("HOME", m.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m.home + "/.config").c_str(), 1);
    ::setenv("QT_PLUGIN_PATH", (m.home + "/plugins").c_str(), 1);
    ::setenv("PATH", (m.home + "/bin:/usr/bin").c_str(), 1);
    const int rc = zrxtest::runAs(m.user.uid, m.user.gid, {m.user.gid}, [&] {
        keepToRootsOwnFolders();
        return env("HOME") == m.home && env("XDG_CONFIG_HOME") == m.home + "/.config" &&
                       env("QT_PLUGIN_PATH") == m.home + "/plugins" && env("PATH") == m.home + "/bin:/usr/bin" &&
                       env("ZRX_OWN_HOME") == m.own && env("ZRX_TEST_SNAPSHOTS") == m.home + "/shots" &&
                       leftSettings().empty()
                   ? 0
                   : 1;
    });
    EXPECT_EQ(rc, 0);
}

// The X display's key goes only to a display its owner or root serves
// (found by who listens on the display's socket): root's own key (named,
// or the one in root's home the X library falls back on) to no display a
// user serves, nor a user's key to a display a third user serves; such a
// display is kept without a key, and a key that was given (named, or in
// the home left) and not sent is named as not taken. A user's key (named,
// or in the home root leaves) is read as its user reads it and given as a
// copy only this process reaches: the same key, named in the daily log as
// read as that user and never as not taken, or nothing where the user
// planted a link to a file of root's. A display no one serves yet, or one
// that is not local, goes with its key.
TEST(RootsFolders, TheDisplaysKeyGoesOnlyToItsOwnersOrRootsDisplay) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    ZRX_SKIP_WITHOUT_PRIVATE_DISPLAYS();
    const zrxtest::SavedEnvironment saved;
    zrxtest::PrivateDisplays displays;
    ASSERT_TRUE(displays.made()) << displays.failure();
    const Machine m;
    const zrxtest::OtherUser third{zrxtest::unusedId(m.third.gid + 1), zrxtest::unusedId(m.third.gid + 2)};
    const zrxtest::RootsFolder roots(m.dir.file("roots"));
    const std::string usersKey = m.home + "/.Xauthority", named = m.home + "/named", link = m.home + "/link";
    const std::string rootsKey = m.own + "/.Xauthority", rootsNamed = m.own + "/named";
    for (const std::string& f : {usersKey, named}) {
        zrxtest::writeFile(f, "the user's key");
        ASSERT_EQ(::chown(f.c_str(), m.user.uid, m.user.gid), 0);
        ASSERT_EQ(::chmod(f.c_str(), 0600), 0);
    }
    for (const std::string& f : {rootsKey, rootsNamed}) zrxtest::writeFile(f, "root's key");
    ASSERT_EQ(::symlink(roots.file.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), m.user.uid, m.user.gid), 0);
    setOwnHomeDir(m.own.c_str());
    const int display = displays.newNumber();
    const std::string socket = zrxtest::kX11Sockets + std::to_string(display);
    enum Server { Roots, Users, Thirds, Nobody };
    const struct Case {
        const char* what;
        Server server;
        std::string home;        // HOME the run is given
        const char* xauthority;  // null: unset
        const char* found;       // the key the run reads; null: none
        bool asNamed;            // the key stays as it is named
        bool kept;               // the display stays
        bool keyLeft;            // XAUTHORITY named as not taken
    } cases[] = {
        {"root's own key named, root's display", Roots, m.own, "roots named", "root's key", true, true, false},
        {"root's own key in its home, root's display", Roots, m.own, nullptr, "root's key", true, true, false},
        {"root's own key named, a user's display", Users, m.own, "roots named", nullptr, false, true, true},
        {"root's own key in its home, a user's display", Users, m.own, nullptr, nullptr, false, true, false},
        {"root's own key named, no one's display", Nobody, m.own, "roots named", nullptr, false, false, true},
        {"the user's key named, the user's display", Users, m.home, "named", "the user's key", false, true, false},
        {"the key in the user's home, the user's display", Users, m.home, nullptr, "the user's key", false, true,
         false},
        {"the user's key named, root's display", Roots, m.own, "named", "the user's key", false, true, false},
        {"the user's key named, a third user's display", Thirds, m.own, "named", nullptr, false, true, true},
        {"a link to root's file named, the user's display", Users, m.home, "link", nullptr, false, true, true},
        // A home left unwalked holds no key anyone gave: root's own goes.
        {"a home walked only in part, root's display", Roots, "/zrx-missing/.." + m.home, nullptr, "root's key", true,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<zrxtest::UsersSocket> server;
        if (c.server == Roots) server.emplace(0, 0, socket, true);
        if (c.server == Users) server.emplace(m.user.uid, m.user.gid, socket, true);
        if (c.server == Thirds) server.emplace(third.uid, third.gid, socket, true);
        if (server) {
            ASSERT_TRUE(server->listening());
        }
        const std::string xauthority = !c.xauthority                                ? std::string()
                                       : std::string(c.xauthority) == "roots named" ? rootsNamed
                                                                                    : m.home + "/" + c.xauthority;
        ::setenv("HOME", c.home.c_str(), 1);
        ::setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        if (c.xauthority) ::setenv("XAUTHORITY", xauthority.c_str(), 1);
        else ::unsetenv("XAUTHORITY");
        keepToRootsOwnFolders();
        EXPECT_EQ(leftSetting("XAUTHORITY") != nullptr, c.keyLeft) << leftSettingsText().c_str();
        if (!c.kept) {
            // The display goes, with its key.
            EXPECT_EQ(env("DISPLAY"), "(unset)");
            EXPECT_EQ(env("XAUTHORITY"), "(unset)");
            EXPECT_NE(leftSettingsText().pos("DISPLAY"), -1) << leftSettingsText().c_str();
            continue;
        }
        EXPECT_EQ(env("DISPLAY"), "unix:" + std::to_string(display));
        const char* now = std::getenv("XAUTHORITY");
        // What the X library reads: XAUTHORITY, else the home's.
        const std::string reads = now ? now : env("HOME") + "/.Xauthority";
        if (c.asNamed) {
            EXPECT_EQ(reads, c.xauthority ? xauthority : rootsKey);
        } else if (now) {
            EXPECT_NE(std::string(now).rfind(m.home, 0), 0u) << now;
        }
        EXPECT_EQ(zrxtest::readFile(reads), c.found ? c.found : "") << reads;
        // A user's key given is named, with its file and its user.
        const std::string given = displayKeyText().str();
        if (c.found && !c.asNamed) {
            EXPECT_NE(given.find("'" + (c.xauthority ? xauthority : usersKey) + "'"), std::string::npos) << given;
            EXPECT_NE(given.find(accountName(m.user.uid).str()), std::string::npos) << given;
        } else {
            EXPECT_EQ(given, "");
        }
    }
    // A display elsewhere goes, and its key with it.
    ::setenv("DISPLAY", "host.example:10.0", 1);
    ::setenv("XAUTHORITY", named.c_str(), 1);
    keepToRootsOwnFolders();
    EXPECT_EQ(env("DISPLAY"), "(unset)");
    EXPECT_EQ(env("XAUTHORITY"), "(unset)");
    EXPECT_TRUE(roots.untouched());
}

// Root's own key named through a process's folder (/proc/<pid>/cwd of a
// process of root's standing in root's folder) is no path root's run keeps:
// by the time the X library reads it the number may be the user's, whose
// file (a FIFO) it would open. Root's own display stays, without a key,
// and the key is named with why.
TEST(RootsFolders, RootsKeyNamedThroughAProcessIsNotTaken) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "root's display needs root";
    const zrxtest::SavedEnvironment saved;
    const Machine m;
    zrxtest::writeFile(m.own + "/named", "root's key");
    const zrxtest::WaitingRootProcess roots(m.own, {});
    ASSERT_TRUE(roots.ready());
    // Root's display, served at its abstract name.
    std::optional<zrxtest::UsersSocket> server;
    const int display = zrxtest::firstBoundDisplay(server, 0, 0);
    ASSERT_GE(display, 0);
    setOwnHomeDir(m.own.c_str());
    ::setenv("HOME", m.own.c_str(), 1);
    ::setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    ::setenv("XAUTHORITY", (roots.cwd() + "/named").c_str(), 1);
    keepToRootsOwnFolders();
    EXPECT_EQ(env("DISPLAY"), "unix:" + std::to_string(display));
    EXPECT_EQ(env("XAUTHORITY"), "/dev/null");
    const TLeftSetting* left = leftSetting("XAUTHORITY");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->step.kind, TOthersStep::Process);
    EXPECT_EQ(left->step.folder, roots.cwd().c_str());
}

// Root's runtime folder is always root's own, whatever was given (a folder
// of the user's, the runtime folder of a user who has none yet, none, an
// empty one): the system's /run/user/0 only where that is root's own folder
// no one else may enter, else one the run makes for itself in root's home,
// root's and 0700 however it was found (never the libraries' fallback in
// /tmp, a name anyone may make first). No other user's runtime folder is
// made, and a value given that is not root's own is named in the daily
// log. (In a mount namespace of the case's own, a fresh /run stands for the
// system's.)
TEST(RootsFolders, RootsRuntimeFolderIsOnlyItsOwn) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS();
    const zrxtest::SavedEnvironment saved;
    const Machine m;
    const struct Case {
        const char* what;
        mode_t mode;
        bool users, link;
        bool taken;
    } cases[] = {
        {"root's 0700 folder", 0700, false, false, true},
        {"root's 0755 folder", 0755, false, false, false},
        {"the user's 0700 folder", 0700, true, false, false},
        {"a link to root's 0700 folder", 0700, false, true, false},
        {"none", 0, false, false, false},
    };
    const std::string usersRuntime = "/run/user/" + std::to_string(m.user.uid);
    const std::string own = m.own + "/.cache/zoren/runtime";
    // Found wider than it may be.
    ASSERT_EQ(makeDirectory(own.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    const std::optional<std::string> given[] = {m.home, usersRuntime, "/run/user/0", std::nullopt, std::string()};
    enum Outcome { System = 1, Own, Elsewhere, UsersMade, NotNamed, NoPrivateRun };
    for (const Case& c : cases) {
        for (const std::optional<std::string>& g : given) {
            SCOPED_TRACE(std::string(c.what) + ", given " + (g ? "'" + *g + "'" : "none"));
            const int rc = zrxtest::runAs(0, 0, {0}, [&] {
                if (!zrxtest::enterPrivateMounts().ok() || ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0 ||
                    ::mkdir("/run/user", 0755) != 0)
                    return static_cast<int>(NoPrivateRun);
                if (c.mode) {
                    const char* folder = c.link ? "/run/user/real0" : "/run/user/0";
                    if (::mkdir(folder, c.mode) != 0 || ::chmod(folder, c.mode) != 0) return 0;
                    if (c.users && ::chown(folder, m.user.uid, m.user.gid) != 0) return 0;
                    if (c.link && ::symlink("real0", "/run/user/0") != 0) return 0;
                }
                setOwnHomeDir(m.own.c_str());
                ::setenv("HOME", m.own.c_str(), 1);
                if (g) ::setenv("XDG_RUNTIME_DIR", g->c_str(), 1);
                else ::unsetenv("XDG_RUNTIME_DIR");
                keepToRootsOwnFolders();
                if (::access(usersRuntime.c_str(), F_OK) == 0) return static_cast<int>(UsersMade);
                const std::string now = env("XDG_RUNTIME_DIR");
                if (g && !g->empty() && *g != now && !leftSetting("XDG_RUNTIME_DIR")) return static_cast<int>(NotNamed);
                struct stat st {};
                if (now == own && ::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
                    (st.st_mode & 07777) == 0700)
                    return static_cast<int>(Own);
                return static_cast<int>(now == "/run/user/0" ? System : Elsewhere);
            });
            ASSERT_NE(rc, NoPrivateRun) << "no mount namespace of the case's own with a fresh /run";
            EXPECT_EQ(rc, c.taken ? System : Own);
        }
    }
}

// A folder value its walk does not reach to its end is left, and named with
// where the walk stopped: a name still missing in root's home with ".."
// after it that would lead into the user's folder (root's run would make
// the missing name and go on into the user's), or a process whose number
// is free. So is one that names a process (/proc/<pid>, /proc/self,
// /dev/fd), even of root's own in root's own folder: its number may be
// another's by the time the value is read. HOME left is root's own home, so
// the registry and the daily log stay at hand. What is kept is the path the
// walk reached, with no "..", no link, no relative name.
TEST(RootsFolders, AValueJudgedOnlyInPartOrNamingAProcessIsLeft) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::SavedEnvironment saved;
    const Machine m;
    for (const std::string& f : {m.own + "/a", m.own + "/data", m.own + "/.config"})
        ASSERT_EQ(::mkdir(f.c_str(), 0700), 0);
    ASSERT_EQ(::symlink("data", (m.own + "/link").c_str()), 0);
    const zrxtest::WaitingRootProcess roots(m.own, {});
    ASSERT_TRUE(roots.ready());
    int freeFd = 3;
    while (::fcntl(freeFd, F_GETFD) != -1) ++freeFd;
    const std::string free = zrxtest::freeProcessPath();
    ASSERT_FALSE(free.empty());
    // From root's home ("/root/zz2/../../home/<user>"), here m.own and m.home
    // side by side.
    const std::string intoTheUsers = m.own + "/zz2/../../" + extractFileName(m.home.c_str()).str();
    const std::string unset = "(unset)";
    const struct Case {
        const char* variable;
        std::string value, after;
        TOthersStep::Kind why;  // None: kept
        std::string named;      // in the reason
    } cases[] = {
        {"HOME", intoTheUsers + "/h", m.own, TOthersStep::Unwalked, m.own + "/zz2"},
        {"XDG_CONFIG_HOME", intoTheUsers + "/.config", unset, TOthersStep::Unwalked, m.own + "/zz2"},
        {"XDG_STATE_HOME", intoTheUsers + "/.local/state", unset, TOthersStep::Unwalked, m.own + "/zz2"},
        {"XDG_DATA_HOME", intoTheUsers + "/.local/share", unset, TOthersStep::Unwalked, m.own + "/zz2"},
        {"HOME", free + "/cwd", m.own, TOthersStep::Process, free},
        {"HOME", "/proc/self/fd/" + std::to_string(freeFd), m.own, TOthersStep::Process, "/proc/self"},
        {"XDG_CACHE_HOME", "/dev/fd/" + std::to_string(freeFd), unset, TOthersStep::Process, "/proc/self"},
        {"XDG_CONFIG_HOME", roots.cwd() + "/.config", unset, TOthersStep::Process, roots.cwd()},
        {"HOME", roots.cwd(), m.own, TOthersStep::Process, roots.cwd()},
        {"USERPROFILE", "/proc/self/cwd", unset, TOthersStep::Process, "/proc/self"},
        {"ZRX_FONT_DIR", "/proc/thread-self/cwd/a", unset, TOthersStep::Process, "/proc/thread-self"},
        {"PUBLIC", roots.proc(), unset, TOthersStep::Process, roots.proc()},
        // Kept: the path reached.
        {"XDG_CONFIG_HOME", m.own + "/a/../.config/", m.own + "/.config", TOthersStep::None, ""},
        {"XDG_DATA_HOME", m.own + "/link", m.own + "/data", TOthersStep::None, ""},
        {"XDG_STATE_HOME", "a/../state", m.own + "/state", TOthersStep::None, ""},
    };
    setOwnHomeDir(m.own.c_str());
    ASSERT_EQ(::chdir(m.own.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        ::setenv("HOME", m.own.c_str(), 1);
        ::setenv(c.variable, c.value.c_str(), 1);
        keepToRootsOwnFolders();
        EXPECT_EQ(env(c.variable), c.after);
        const TLeftSetting* left = leftSetting(c.variable);
        const std::string line = leftSettingsText().str();
        if (c.why == TOthersStep::None) {
            EXPECT_EQ(left, nullptr) << line;
        } else {
            ASSERT_NE(left, nullptr) << line;
            EXPECT_EQ(left->step.kind, c.why);
            EXPECT_EQ(left->step.folder, c.named.c_str());
            EXPECT_NE(line.find(std::string(c.variable) + "='" + c.value + "': "), std::string::npos) << line;
        }
        ::unsetenv(c.variable);
    }
    // Nothing was made on the way.
    EXPECT_FALSE(std::filesystem::exists(m.own + "/zz2"));
    EXPECT_TRUE(std::filesystem::is_empty(m.home));
}

// The working folder of a process of root's standing in root's own folder
// (/proc/<pid>/cwd) is left, though at the start it leads to root's own:
// the process ends, and a process of the user's standing in their home
// takes its number (in a pid namespace of the case's own, with its own
// /proc, where the next number is set), after which the same text leads
// into the user's home. Root's home and configuration then lead nowhere
// near it.
TEST(RootsFolders, AProcessesFolderIsLeftThoughItsNumberPassesToTheUser) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' processes need root";
    ZRX_SKIP_WITHOUT_OWN_PROCESSES();
    const zrxtest::SavedEnvironment saved;
    const Machine m;
    ASSERT_EQ(::mkdir((m.own + "/.config").c_str(), 0700), 0);
    enum Outcome { Apart = 1, IntoTheUsers, NotReused, NoNamespace };
    const int rc = zrxtest::inOwnProcesses([&]() -> int {
        std::optional<zrxtest::WaitingRootProcess> roots(std::in_place, m.own, std::vector<std::string>{});
        if (!roots->ready()) return NotReused;
        const std::string cwd = roots->cwd();
        ::setenv("HOME", cwd.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (cwd + "/.config").c_str(), 1);
        setOwnHomeDir(m.own.c_str());
        keepToRootsOwnFolders();
        const pid_t number = roots->pid();
        roots.reset();
        const zrxtest::UsersWaitingProcess users(m.user, m.home, number);
        if (!users.ready() || users.pid() != number) return NotReused;
        struct stat home {
        }, config{}, usersHome{};
        if (::stat(m.home.c_str(), &usersHome) != 0) return NotReused;
        const bool into = (::stat(env("HOME").c_str(), &home) == 0 && home.st_ino == usersHome.st_ino &&
                           home.st_dev == usersHome.st_dev) ||
                          (::stat(getConfigDir().c_str(), &config) == 0 && config.st_ino == usersHome.st_ino);
        return into || env("HOME") != m.own ? IntoTheUsers : Apart;
    });
    ASSERT_NE(rc, zrxtest::kNoOwnProcesses) << "no pid namespace with a /proc of the case's own";
    EXPECT_EQ(rc, Apart);
}

// Folders a user's environment names through the system's links to what a
// process holds in the user's home: the run's own working folder (started
// standing there: /proc/self/cwd, /proc/thread-self/cwd, /dev/fd/../cwd)
// and that of a process of root's standing there (the user's own `su` at
// its prompt: /proc/<pid>/cwd) are the user's home, left as its plain path
// is, and named with it in the daily log's line.
TEST(RootsFolders, TheSystemsLinksIntoAUsersHomeAreLeft) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::SavedEnvironment saved;
    const Machine m;
    const zrxtest::WaitingRootProcess su(m.home, {});
    ASSERT_TRUE(su.ready());
    ASSERT_EQ(::chdir(m.home.c_str()), 0);
    const struct Case {
        const char* variable;
        std::string value, after;
    } cases[] = {
        {"HOME", "/proc/self/cwd", m.own},
        {"USERPROFILE", "/dev/fd/../cwd", "(unset)"},
        {"XDG_STATE_HOME", "/proc/thread-self/cwd", "(unset)"},
        {"XDG_CONFIG_HOME", su.cwd(), "(unset)"},
        {"ZRX_FONT_DIR", su.cwd(), "(unset)"},
    };
    for (const Case& c : cases) ::setenv(c.variable, c.value.c_str(), 1);
    setOwnHomeDir(m.own.c_str());
    keepToRootsOwnFolders();
    const std::string line = leftSettingsText().str();
    for (const Case& c : cases) {
        EXPECT_EQ(env(c.variable), c.after) << c.variable;
        EXPECT_NE(line.find(std::string(c.variable) + "='" + c.value + "': "), std::string::npos)
            << c.variable << " in " << line;
    }
    EXPECT_NE(line.find(m.home), std::string::npos) << line;
}
