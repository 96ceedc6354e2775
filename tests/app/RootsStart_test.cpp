// The program started as root the way an administrator starts it for a
// user (su -m, sudo -E: the user's HOME and folders in its environment),
// with a hostile user's process having planted settings, links, FIFOs and
// font configuration there; and root's own start with FIFOs at the names of
// its own files. Judged by outcomes only: what is in the folders afterwards,
// and that the program ended by itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/OtherUsers.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/UsersSocket.h"
#include "support/WaitingRootProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "ZrX509_ZERUvorido";

// What a folder holds, entry by entry, links not followed: kind, mode,
// owner, and a file's content or a link's target.
std::map<std::string, std::string> treeOf(const std::string& folder) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string p = it->path().string();
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) continue;
        std::string what =
            std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
        if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(p, ec).string();
        else if (S_ISREG(st.st_mode)) what += " " + std::to_string(std::hash<std::string>()(zrxtest::readFile(p)));
        tree[p] = what;
    }
    return tree;
}

// The entries that differ between two looks at a tree.
std::string changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    std::string out;
    for (const auto& [path, what] : after)
        if (!before.count(path) || before.at(path) != what) out += "\n  changed or new: " + path;
    for (const auto& [path, what] : before)
        if (!after.count(path)) out += "\n  gone: " + path;
    return out;
}

// The day's log file name in a log folder.
std::string todaysLog(const std::string& logs) {
    const time_t now = ::time(nullptr);
    struct tm t {};
    ::localtime_r(&now, &t);
    char name[32];
    std::strftime(name, sizeof name, "log%Y%m%d.crt", &t);
    return logs + "/" + name;
}

// Everything the daily logs in a folder tree hold.
std::string logsUnder(const std::string& folder) {
    std::string all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".crt" && it->is_regular_file(ec)) all += zrxtest::readFile(it->path().string());
    return all;
}

// The environment of a program run as root by an administrator: the
// folders the variables name come from the home given, the test's own
// registry and data folders are not passed on.
std::map<std::string, std::optional<std::string>> startedWith(const std::string& home) {
    return {{"HOME", home},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"XDG_DATA_HOME", std::nullopt},
            {"XDG_CACHE_HOME", std::nullopt},
            {"XDG_STATE_HOME", std::nullopt},
            {"ALLUSERSPROFILE", std::nullopt},
            {"PUBLIC", std::nullopt},
            {"USERPROFILE", std::nullopt},
            {"ZRX_REGISTRY", std::nullopt},
            {"ZRX_TEST_AUTOCLOSE", "1"}};
}

}  // namespace

// A hostile user's HOME: update settings naming a file of root's as the
// address of the update list, a font configuration keeping its cache in a
// folder of root's (with a font folder of the user's to cache), links to
// root's file at Qt's dialog record and the registry store, FIFOs at the
// daily log and the update log. Root's run starts and ends by itself, copies
// nothing of root's to the user, changes nothing in the user's folders nor
// in root's folder, and says in its own daily log which folders it left.
TEST(RootsStart, TakesNothingFromAHostileUsersFolders) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::HomesOfRootAndUser homes;
    const zrxtest::OtherUser& user = homes.user;
    const zrxtest::TempDir& dir = homes.dir;
    const std::string &home = homes.home, &own = homes.own;
    const zrxtest::RootsFolder roots(dir.file("roots"));
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string font_copy = zrxtest::readFile(font);
    // The user's process plants it all.
    const int planted = zrxtest::runAs(user.uid, user.gid, {user.gid}, [&] {
        const std::string data = home + "/.local/share/zoren", appl = data + "/" + kName;
        std::error_code ec;
        for (const std::string& f : {appl + "/logs", appl + "/updates", home + "/.config/zoren",
                                     home + "/.config/fontconfig", home + "/fonts"})
            fs::create_directories(f, ec);
        zrxtest::writeFile(
            data + "/ZrX509Updates.ini",
            std::string("[") + kName + "]\nupdationMode=1\ncheckPeriod=0\nlastCheck=0\nhref=" + roots.file + "\n");
        zrxtest::writeFile(home + "/.config/fontconfig/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" +
                                                                        home + "/fonts</dir>\n<cachedir>" + roots.path +
                                                                        "</cachedir>\n</fontconfig>\n");
        zrxtest::writeFile(home + "/fonts/Planted.ttf", font_copy);
        int bad = 0;
        bad |= ::symlink(roots.file.c_str(), (home + "/.config/QtProject.conf").c_str());
        bad |= ::symlink(roots.file.c_str(), (home + "/.config/zoren/registry.sqlite").c_str());
        bad |= ::mkfifo(todaysLog(appl + "/logs").c_str(), 0644);
        bad |= ::mkfifo((appl + "/updates/updateLog.txt").c_str(), 0644);
        return bad == 0 && !ec ? 0 : 1;
    });
    ASSERT_EQ(planted, 0);
    ASSERT_FALSE(font_copy.empty()) << font;
    const auto before = treeOf(home);
    const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM}, startedWith(home), 120, own);
    EXPECT_TRUE(run.ended) << "the start did not end by itself\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
    EXPECT_TRUE(roots.untouched());
    EXPECT_EQ(changes(before, treeOf(home)), "");
    const std::string logs = logsUnder(own);
    EXPECT_NE(logs.find("HOME='" + home + "'"), std::string::npos) << logs;
}

// Root's own start with FIFOs at the names of the files it opens (the
// daily log, the debug log of -dbg, the update log, the registry store, the
// update and versions settings, the HSM token list): it does not wait on
// them, names the refused daily log in its box, and ends by itself.
TEST(RootsStart, FifosAtItsFilesHoldNoStart) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "the program's own files as root";
    zrxtest::TempDir dir;
    const std::string own = dir.file("root"), data = own + "/.local/share/zoren", appl = data + "/" + kName;
    for (const std::string& f : {appl + "/logs", appl + "/updates", own + "/.config/zoren"}) fs::create_directories(f);
    for (const std::string& f :
         {todaysLog(appl + "/logs"), appl + "/logs/" + kName + ".dbg.txt", appl + "/updates/updateLog.txt",
          own + "/.config/zoren/registry.sqlite", data + "/ZrX509Updates.ini", appl + "/" + kName + "_vers.ini",
          appl + "/caHSMTokens.ini"})
        ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0) << f;
    const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM, "-dbg"}, startedWith(own));
    EXPECT_TRUE(run.ended) << "the start waited on a FIFO\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Это не обычный файл"), std::string::npos) << run.output;
}

// Root's start without a home (HOME unset or empty, as `env -i` or a
// service leaves it) keeps its registry, settings and logs in root's own
// home, not under the fallbacks in /tmp or the working folder where any
// user could have made the folders first.
TEST(RootsStart, WithoutAHomeKeepsToRootsOwn) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "root's own home";
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "HOME empty" : "HOME unset");
        zrxtest::TempDir dir;
        const std::string own = dir.file("root");
        ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
        auto env = startedWith(own);
        env["HOME"] = empty ? std::optional<std::string>("") : std::nullopt;
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM}, env, 120, own);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(fs::exists(todaysLog(own + "/.local/share/zoren/" + std::string(kName) + "/logs"))) << run.output;
        EXPECT_TRUE(fs::exists(own + "/.config/zoren/registry.sqlite")) << run.output;
    }
}

namespace {

// An X display's key file holding one key, for any host, of that display.
std::string displayKeyFile(int display, const std::string& cookie) {
    auto field = [](const std::string& s) {
        return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xff)} + s;
    };
    return std::string("\xff\xff", 2) + field("") + field(std::to_string(display)) + field("MIT-MAGIC-COOKIE-1") +
           field(cookie);
}

// Whether anyone serves the X display's socket (abstract or file).
bool displayInUse(int display) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
    if (::access(name.c_str(), F_OK) == 0) return true;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    const bool used = ::connect(fd, reinterpret_cast<sockaddr*>(&a),
                                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
    ::close(fd);
    return used;
}

// A free TCP port on 127.0.0.1 (bound and let go).
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Whether something takes connections at 127.0.0.1:port now.
bool served(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return up;
}

// What a reproduction's user had done before root's run starts, and what
// the run must not have done.
struct Reproduction {
    zrxtest::HomesOfRootAndUser homes;
    std::string sticky = homes.dir.file("tmp");  // stands for /tmp: root's, 1777
    zrxtest::RootsFolder roots{homes.dir.file("roots")};
    // A process of root's standing in the user's home (their own `su` at
    // its prompt), for cases that name its links.
    mutable std::unique_ptr<zrxtest::WaitingRootProcess> su;
    Reproduction() {
        ::mkdir(sticky.c_str(), 01777);
        ::chmod(sticky.c_str(), 01777);
    }
    // Runs fn as the user: true when it answered 0.
    bool plant(const std::function<int()>& fn) const {
        return zrxtest::runAs(homes.user.uid, homes.user.gid, {homes.user.gid}, fn) == 0;
    }
    // Starts root's process in the user's home: true when it stands there.
    bool rootsProcessInTheHome() const {
        su = std::make_unique<zrxtest::WaitingRootProcess>(homes.home, std::vector<std::string>{});
        return su->ready();
    }
};

}  // namespace

// Each way a hostile user's environment (sudo -E, su -m) reached into a run
// as root, with what the user planted in a folder anyone may write (a
// private root-owned 1777 folder stands for /tmp): the run loads, runs and
// shows nothing of it, changes no file of root's, writes nothing there,
// and starts to its main window by itself.
TEST(RootsStart, AHostileUsersEnvironmentReachesNothing) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "a run as root with a user's environment";
    using Env = std::map<std::string, std::optional<std::string>>;
    const struct Case {
        const char* what;
        std::function<bool(const Reproduction&)> plant;
        std::function<Env(const Reproduction&)> env;
        // What must hold afterwards besides root's folder untouched.
        std::function<void(const Reproduction&, const zrxtest::ProgramRun&)> judge;
    } cases[] = {
        {"a generic plugin on the plugin path",
         [](const Reproduction& r) {
             const std::string plugin = zrxtest::readFile(ZRX_PLANTED_PLUGIN);
             return !plugin.empty() && r.plant([&] {
                 ::mkdir((r.sticky + "/generic").c_str(), 0755);
                 zrxtest::writeFile(r.sticky + "/generic/libzrxplanted.so", plugin);
                 return 0;
             });
         },
         [](const Reproduction& r) {
             return Env{{"QT_PLUGIN_PATH", r.sticky}, {"QT_QPA_GENERIC_PLUGINS", "zrxplanted"}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun&) {
             EXPECT_FALSE(fs::exists(r.sticky + "/generic/loaded")) << zrxtest::readFile(r.sticky + "/generic/loaded");
         }},
        {"HOME a folder anyone may make names in",
         [](const Reproduction& r) {
             return r.plant([&] {
                 std::error_code ec;
                 fs::create_directories(r.sticky + "/.config/fontconfig", ec);
                 zrxtest::writeFile(
                     r.sticky + "/.config/fontconfig/fonts.conf",
                     "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                     "<cachedir>" +
                         r.roots.path + "</cachedir>\n</fontconfig>\n");
                 return ::symlink(r.roots.file.c_str(), (r.sticky + "/.config/QtProject.conf").c_str()) | (ec ? 1 : 0);
             });
         },
         [](const Reproduction& r) {
             return Env{{"HOME", r.sticky}, {"XDG_CONFIG_HOME", r.sticky + "/.config"}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun&) {
             EXPECT_NE(logsUnder(r.homes.own).find("HOME='" + r.sticky + "'"), std::string::npos);
             EXPECT_FALSE(fs::exists(r.sticky + "/.local"));
         }},
        {"translations in a folder anyone may write",
         [](const Reproduction& r) {
             return r.plant([&] {
                 ::mkdir((r.sticky + "/en").c_str(), 0755);
                 zrxtest::writeFile(r.sticky + "/en/planted.txt", "Модуль генерации запросов\tPLANTED TITLE\n");
                 return 0;
             });
         },
         [](const Reproduction& r) {
             return Env{{"ZRX_LANG_DIR", r.sticky}, {"ZRX_LANGUAGE", "en"}};
         },
         [](const Reproduction&, const zrxtest::ProgramRun& run) {
             EXPECT_EQ(run.output.find("PLANTED"), std::string::npos) << run.output;
         }},
        {"translations in the working folder of root's process in the user's home",
         [](const Reproduction& r) {
             return r.plant([&] {
                 ::mkdir((r.homes.home + "/en").c_str(), 0755);
                 zrxtest::writeFile(r.homes.home + "/en/planted.txt", "Модуль генерации запросов\tPLANTED TITLE\n");
                 return 0;
             }) && r.rootsProcessInTheHome();
         },
         [](const Reproduction& r) {
             return Env{{"ZRX_LANG_DIR", r.su->cwd()}, {"ZRX_LANGUAGE", "en"}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun& run) {
             EXPECT_EQ(run.output.find("PLANTED"), std::string::npos) << run.output;
             EXPECT_NE(logsUnder(r.homes.own).find("ZRX_LANG_DIR='" + r.su->cwd() + "'"), std::string::npos);
         }},
        {"HOME the working folder of root's process in the user's home",
         [](const Reproduction& r) { return r.rootsProcessInTheHome(); },
         [](const Reproduction& r) {
             return Env{{"HOME", r.su->cwd()}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun&) {
             EXPECT_TRUE(fs::is_empty(r.homes.home));
             EXPECT_NE(logsUnder(r.homes.own).find("HOME='" + r.su->cwd() + "'"), std::string::npos);
         }},
        {"a time zone through the zone folder to the user's FIFO",
         [](const Reproduction& r) {
             return r.plant([&] {
                 ::mkdir((r.sticky + "/atk").c_str(), 0755);
                 return ::mkfifo((r.sticky + "/atk/fifo").c_str(), 0644);
             });
         },
         [](const Reproduction& r) {
             return Env{{"TZ", "Europe/../../../.." + r.sticky + "/atk/fifo"}};
         },
         [](const Reproduction&, const zrxtest::ProgramRun&) {}},
        {"window pictures into a folder anyone may write",
         [](const Reproduction& r) {
             return r.plant([&] { return ::symlink(r.roots.file.c_str(), (r.sticky + "/main.png").c_str()); });
         },
         [](const Reproduction& r) {
             return Env{{"ZRX_TEST_SNAPSHOTS", r.sticky}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun&) {
             std::vector<std::string> names;
             for (const auto& e : fs::directory_iterator(r.sticky)) names.push_back(e.path().filename().string());
             EXPECT_EQ(names, std::vector<std::string>{"main.png"});
             EXPECT_TRUE(fs::is_symlink(r.sticky + "/main.png"));
         }},
        // The tests' switches that write files or choose folders are no
        // switches of root's run, even naming root's own folders (as /etc
        // or /root/.ssh are): nothing is written there, root's home is its
        // account's, and the daily log names both as dropped.
        {"window pictures into a folder of root's own", [](const Reproduction&) { return true; },
         [](const Reproduction& r) {
             return Env{{"ZRX_TEST_SNAPSHOTS", r.roots.path}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun&) {
             EXPECT_NE(logsUnder(r.homes.own).find("ZRX_TEST_SNAPSHOTS"), std::string::npos);
         }},
        {"a folder of root's own for root's home", [](const Reproduction&) { return true; },
         [](const Reproduction& r) {
             return Env{{"ZRX_OWN_HOME", r.roots.path}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun&) {
             EXPECT_NE(logsUnder(r.homes.own).find("ZRX_OWN_HOME"), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reproduction r;
        ASSERT_TRUE(c.plant(r));
        Env env = startedWith(r.homes.home);
        env["QT_QPA_PLATFORM"] = "offscreen";
        for (const auto& [name, value] : c.env(r)) env[name] = value;
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM}, env, 60, r.homes.own);
        EXPECT_TRUE(run.ended) << "the start did not end by itself\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
        EXPECT_TRUE(r.roots.untouched());
        c.judge(r, run);
    }
}

// Ways a user's environment would have root's run connect to or serve what
// the user chose: the user's bus (session and accessibility), the user's
// display with root's own key, the windows served over the network. The
// run connects to none of the user's listeners, sends root's key to no
// one, serves nothing, and ends by itself (without a display it may have
// no window to show).
TEST(RootsStart, AHostileUsersListenersGetNothing) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "a run as root with a user's environment";
    const Reproduction r;
    const zrxtest::OtherUser& user = r.homes.user;
    {
        SCOPED_TRACE("the user's bus");
        const std::string bus = r.sticky + "/bus";
        const zrxtest::UsersSocket listener(user.uid, user.gid, bus, false);
        ASSERT_TRUE(listener.listening());
        auto env = startedWith(r.homes.home);
        env["QT_QPA_PLATFORM"] = "offscreen";
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus;
        env["AT_SPI_BUS_ADDRESS"] = "unix:path=" + bus;
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM}, env, 60, r.homes.own);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
        EXPECT_EQ(listener.connections(), 0);
    }
    {
        SCOPED_TRACE("the user's display with root's own key");
        int display = 40000 + ::getpid() % 20000;
        while (displayInUse(display)) ++display;
        const zrxtest::UsersSocket listener(user.uid, user.gid, "/tmp/.X11-unix/X" + std::to_string(display), true);
        ASSERT_TRUE(listener.listening());
        const std::string key = r.homes.own + "/root's key";
        zrxtest::writeFile(key, displayKeyFile(display, "ROOTS-OWN-COOKIE"));
        ::chmod(key.c_str(), 0600);
        auto env = startedWith(r.homes.home);
        env["QT_QPA_PLATFORM"] = "xcb";
        env["DISPLAY"] = ":" + std::to_string(display);
        env["XAUTHORITY"] = key;
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM}, env, 60, r.homes.own);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_EQ(listener.received().find("ROOTS-OWN-COOKIE"), std::string::npos);
    }
    {
        SCOPED_TRACE("the windows served over the network");
        const int port = freePort();
        ASSERT_GT(port, 0);
        auto env = startedWith(r.homes.home);
        env["QT_QPA_PLATFORM"] = "vnc:port=" + std::to_string(port);
        env["DISPLAY"] = std::nullopt;
        std::atomic<bool> running{true}, seen{false};
        std::thread probe([&] {
            while (running && !seen) seen = served(port);
        });
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM}, env, 60, r.homes.own);
        running = false;
        probe.join();
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_FALSE(seen) << run.output;
    }
    EXPECT_TRUE(r.roots.untouched());
}

// Root in its own home with its own session's variables (a locale, a zone,
// a terminal, its own bus) starts and shows its main window, and says in
// its daily log which variables it did not take.
TEST(RootsStart, RootsOwnSessionStartsAsBefore) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "root's own start";
    zrxtest::TempDir dir;
    const std::string own = dir.file("root");
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    auto env = startedWith(own);
    env["LANG"] = "uk_UA.UTF-8";
    env["TZ"] = "Europe/Kyiv";
    env["TERM"] = "xterm-256color";
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/0/bus";
    const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM}, env, 120, own);
    EXPECT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
    const std::string logs = logsUnder(own);
    EXPECT_NE(logs.find("DBUS_SESSION_BUS_ADDRESS"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("/run/user/0/bus"), std::string::npos) << logs;
}
