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
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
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
#include "support/OwnProcesses.h"
#include "support/PlantedDisplayInputs.h"
#include "support/PrivateMounts.h"
#include "support/RefusedPort.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/UsersSocket.h"
#include "support/UsersXClient.h"
#include "support/X11Display.h"
#include "support/WaitingRootProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "ZrX509_ZERUvorido";
// The tests' switch that answers the program's windows and closes it once
// running: on the command line, the one place root's run takes it from.
constexpr char kAutoClose[] = "-test-autoclose";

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
            {"ZRX_REGISTRY", std::nullopt}};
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
    ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS();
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
    const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, startedWith(home), 120, own);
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
    const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM, kAutoClose, "-dbg"}, startedWith(own));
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
    ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS();
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "HOME empty" : "HOME unset");
        zrxtest::TempDir dir;
        const std::string own = dir.file("root");
        ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
        auto env = startedWith(own);
        env["HOME"] = empty ? std::optional<std::string>("") : std::nullopt;
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, env, 120, own);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(fs::exists(todaysLog(own + "/.local/share/zoren/" + std::string(kName) + "/logs"))) << run.output;
        EXPECT_TRUE(fs::exists(own + "/.config/zoren/registry.sqlite")) << run.output;
    }
}

namespace {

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
    ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS();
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
        // Read by the libraries' own start, before the program's main: the
        // run sets the inherited environment aside before any of them, so
        // what its daily log names as dropped never acted.
        {"a profiling library of the user's for the OpenMP runtime",
         [](const Reproduction& r) {
             const std::string library = zrxtest::readFile(ZRX_PLANTED_PROFILING);
             return !library.empty() && r.plant([&] {
                 ::mkdir((r.homes.home + "/prof").c_str(), 0755);
                 zrxtest::writeFile(r.homes.home + "/prof/libprof.so", library);
                 return 0;
             });
         },
         [](const Reproduction& r) {
             return Env{{"ACC_PROFLIB", r.homes.home + "/prof/libprof.so"}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun&) {
             EXPECT_FALSE(fs::exists(r.homes.home + "/prof/loaded"))
                 << zrxtest::readFile(r.homes.home + "/prof/loaded");
             EXPECT_NE(logsUnder(r.homes.own).find("ACC_PROFLIB"), std::string::npos);
         }},
        {"the OpenMP runtime's table of its settings", [](const Reproduction&) { return true; },
         [](const Reproduction&) {
             return Env{{"OMP_DISPLAY_ENV", "true"}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun& run) {
             EXPECT_EQ(run.output.find("OPENMP DISPLAY ENVIRONMENT"), std::string::npos) << run.output;
             EXPECT_NE(logsUnder(r.homes.own).find("OMP_DISPLAY_ENV"), std::string::npos);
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
        // A name still missing in root's home, then ".." into the user's:
        // the run made the missing name and wrote its registry and logs
        // into the user's folder, files the user then owned.
        {"HOME and the configuration through a missing name in root's home into the user's",
         [](const Reproduction& r) { return r.plant([&] { return ::mkdir((r.homes.home + "/h").c_str(), 0755); }); },
         [](const Reproduction& r) {
             const std::string through = zrxtest::rootsAccountHome() + "/zz2/../.." + r.homes.home + "/h";
             return Env{{"HOME", through}, {"XDG_CONFIG_HOME", through + "/.config"}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun&) {
             EXPECT_TRUE(fs::is_empty(r.homes.home + "/h"));
             EXPECT_FALSE(fs::exists(r.homes.own + "/zz2"));
             const std::string logs = logsUnder(r.homes.own);
             EXPECT_NE(logs.find("HOME='" + zrxtest::rootsAccountHome() + "/zz2/../.."), std::string::npos) << logs;
             EXPECT_NE(logs.find("XDG_CONFIG_HOME='"), std::string::npos) << logs;
         }},
        // Names of processes: kept as text, the number could be the user's
        // by the time it is read; a free one left the run without its
        // registry and daily log.
        {"HOME a free process number's working folder, the configuration a descriptor not held",
         [](const Reproduction&) { return true; },
         [](const Reproduction&) {
             return Env{{"HOME", zrxtest::freeProcessPath() + "/cwd"}, {"XDG_CONFIG_HOME", "/proc/self/fd/57"}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun&) {
             const std::string logs = logsUnder(r.homes.own);
             EXPECT_NE(logs.find("HOME='/proc/"), std::string::npos) << logs;
             EXPECT_NE(logs.find("XDG_CONFIG_HOME='/proc/self/fd/57'"), std::string::npos) << logs;
             EXPECT_TRUE(fs::exists(r.homes.own + "/.config/zoren/registry.sqlite"));
         }},
        // Shown on root's terminal and in its log: a display refused and a
        // home left, each with a terminal's escape sequences in its value.
        {"control characters in values refused", [](const Reproduction&) { return true; },
         [](const Reproduction& r) {
             return Env{{"DISPLAY", "\x1b]52;c;ZWNobyBwd25lZAo=\a\x1b[2J:0"}, {"HOME", r.sticky + "/\x1b[2Jh\x9b"}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun& run) {
             const std::string logs = logsUnder(r.homes.own);
             for (const std::string& said : {run.output, logs}) {
                 EXPECT_EQ(said.find_first_of("\x1b\x07"), std::string::npos) << said;
                 EXPECT_NE(said.find("\\x1b]52;c;ZWNobyBwd25lZAo=\\x07\\x1b[2J:0"), std::string::npos) << said;
             }
             EXPECT_NE(logs.find("HOME='" + r.sticky + "/\\x1b[2Jh\\x9b'"), std::string::npos) << logs;
         }},
        // Where the system made root no runtime folder, the run makes one of
        // its own in root's home, never the libraries' fallback in /tmp.
        {"no runtime folder of the system's for root", [](const Reproduction&) { return true; },
         [](const Reproduction&) {
             return Env{{"XDG_RUNTIME_DIR", std::nullopt}};
         },
         [](const Reproduction& r, const zrxtest::ProgramRun& run) {
             struct stat st {};
             if (::lstat("/run/user/0", &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 077) == 0)
                 return;
             const std::string own = r.homes.own + "/.cache/zoren/runtime";
             ASSERT_EQ(::lstat(own.c_str(), &st), 0) << run.output;
             EXPECT_TRUE(S_ISDIR(st.st_mode));
             EXPECT_EQ(st.st_uid, 0u);
             EXPECT_EQ(st.st_mode & 07777, 0700u);
             EXPECT_EQ(run.output.find("/tmp/runtime-"), std::string::npos) << run.output;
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
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, env, 60, r.homes.own);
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
    ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS();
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
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, env, 60, r.homes.own);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
        EXPECT_EQ(listener.connections(), 0);
    }
    {
        SCOPED_TRACE("the user's display with root's own key");
        std::optional<zrxtest::UsersSocket> listener;
        const int display = zrxtest::firstBoundDisplay(listener, user.uid, user.gid);
        ASSERT_GE(display, 0);
        const std::string key = r.homes.own + "/root's key";
        zrxtest::writeFile(key, zrxtest::displayKeyFile(std::to_string(display), "ROOTS-OWN-COOKIE"));
        ::chmod(key.c_str(), 0600);
        auto env = startedWith(r.homes.home);
        env["QT_QPA_PLATFORM"] = "xcb";
        env["DISPLAY"] = ":" + std::to_string(display);
        env["XAUTHORITY"] = key;
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, env, 60, r.homes.own);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_EQ(listener->received().find("ROOTS-OWN-COOKIE"), std::string::npos);
    }
    {
        SCOPED_TRACE("the windows served over the network");
        // A port given to no other program, where the run could listen.
        const zrxtest::RefusedPort given(true);
        const int port = given.port();
        ASSERT_GT(port, 0);
        auto env = startedWith(r.homes.home);
        env["QT_QPA_PLATFORM"] = "vnc:port=" + std::to_string(port);
        env["DISPLAY"] = std::nullopt;
        std::atomic<bool> running{true}, seen{false};
        std::thread probe([&] {
            while (running && !seen) seen = served(port);
        });
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, env, 60, r.homes.own);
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
    ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS();
    zrxtest::TempDir dir;
    const std::string own = dir.file("root");
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    auto env = startedWith(own);
    env["LANG"] = "uk_UA.UTF-8";
    env["TZ"] = "Europe/Kyiv";
    env["TERM"] = "xterm-256color";
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/0/bus";
    const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, env, 120, own);
    EXPECT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
    const std::string logs = logsUnder(own);
    EXPECT_NE(logs.find("DBUS_SESSION_BUS_ADDRESS"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("/run/user/0/bus"), std::string::npos) << logs;
}

namespace {

// The processes a run leaves behind: this process becomes the one that
// takes the orphans of the processes it starts (a subreaper), so that a
// daemon a program starts and leaves running becomes its child again.
class Descendants {
public:
    Descendants() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Descendants() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    Descendants(const Descendants&) = delete;
    Descendants& operator=(const Descendants&) = delete;
    // The command lines of this process's running children but those
    // given, which are ended; the ended ones are reaped.
    std::string leftBehind(const std::vector<pid_t>& known) const {
        std::string left;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
            if (pid <= 0 || std::find(known.begin(), known.end(), pid) != known.end()) continue;
            const std::string stat = zrxtest::readFile(e.path().string() + "/stat");
            const size_t close = stat.rfind(')');
            char state = 0;
            int parent = 0;
            if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 ||
                parent != ::getpid())
                continue;
            if (state != 'Z') {
                std::string command = zrxtest::readFile(e.path().string() + "/cmdline");
                std::replace(command.begin(), command.end(), '\0', ' ');
                left += "\n  " + command;
                ::kill(pid, SIGKILL);
            }
            ::waitpid(pid, nullptr, 0);
        }
        return left;
    }
};

// The name of the selection through which the bus library's launcher,
// asked as root, looks for root's bus on a display.
std::string rootsBusSelection() {
    std::string id = zrxtest::readFile("/var/lib/dbus/machine-id");
    if (id.empty()) id = zrxtest::readFile("/etc/machine-id");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return "_DBUS_SESSION_BUS_SELECTION_root_" + id;
}

// A run that ended at its display refused: with its own reason on the
// terminal and in the daily log and its own code, before the windowing
// library tried the display (whose failure would end it through the
// abort, with the library's advice and the program's critical error).
void expectEndedAtTheRefusal(const zrxtest::ProgramRun& run, const std::string& logs, const std::string& reason) {
    EXPECT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const std::string& said : {run.output, logs}) EXPECT_NE(said.find(reason), std::string::npos) << said;
    for (const char* crash : {"platform plugin", "Критическая ошибка", "[main]"})
        EXPECT_EQ(run.output.find(crash), std::string::npos) << run.output;
}

// A run as root beside X servers of root's and of a user's, on displays of
// the case's own.
class RootsStartOnADisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "a run as root beside a user's display";
        ZRX_SKIP_WITHOUT_PRIVATE_DISPLAYS();
        ASSERT_TRUE(displays.made()) << displays.failure();
    }
    void TearDown() override {
        if (zrxtest::canSwitchUsers()) {
            EXPECT_TRUE(r.roots.untouched());
        }
    }
    const zrxtest::OtherUser& ownerOf(bool usersDisplay) const { return usersDisplay ? r.homes.user : root; }
    const std::string& homeOf(bool usersDisplay) const { return usersDisplay ? r.homes.home : r.homes.own; }
    // The environment of root's run on the display, the key left to be
    // found in the home.
    std::map<std::string, std::optional<std::string>> onDisplay(const std::string& home,
                                                                const std::string& display) const {
        auto env = startedWith(home);
        env["QT_QPA_PLATFORM"] = "xcb";
        env["DISPLAY"] = display;
        env["XAUTHORITY"] = std::nullopt;
        return env;
    }

    zrxtest::PrivateDisplays displays;
    const Reproduction r;
    const zrxtest::OtherUser& user = r.homes.user;
    const zrxtest::OtherUser root{0, 0};
};

}  // namespace

// Root's run starts no bus and connects to none but root's own: on a
// display a user serves, whose client owns the selection that names root's
// bus there (with the address of a socket of the user's), nothing connects
// to that socket; on root's own display nothing of the bus library's is
// left running after the run. Both windows show: the user's display is
// taken as that of the key's owner, the user whose home root's run left
// (it gets no key: there is none to read in that home).
TEST_F(RootsStartOnADisplay, NoBusIsStartedOrReachedButRootsOwn) {
    for (const bool usersDisplay : {true, false}) {
        SCOPED_TRACE(usersDisplay ? "the user's display" : "root's own display");
        const zrxtest::OtherUser& owner = ownerOf(usersDisplay);
        // The user's display admits every client of the machine (no key
        // file), as the bus library's launcher, which cannot read the
        // copy of a key root's run holds, must be admitted to look there.
        const std::string key = usersDisplay ? std::string() : zrxtest::keyOfDisplay(owner, homeOf(false), "COOKIE");
        const zrxtest::XServer server(
            owner.uid, owner.gid, key.empty() ? std::vector<std::string>{} : std::vector<std::string>{"-auth", key});
        const int display = server.display();
        ASSERT_GE(display, 0);
        const std::string bus = r.sticky + (usersDisplay ? "/bus-of-the-users-display" : "/bus-of-roots-display");
        const zrxtest::UsersSocket usersBus(user.uid, user.gid, bus, false);
        ASSERT_TRUE(usersBus.listening());
        std::optional<zrxtest::UsersXClient> client;
        if (usersDisplay) {
            client.emplace(
                user.uid, user.gid, ":" + std::to_string(display), key,
                std::vector<zrxtest::UsersXClient::Property>{{"_DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus}},
                rootsBusSelection());
            ASSERT_TRUE(client->ready());
        }
        const Descendants descendants;
        const zrxtest::ProgramRun run =
            zrxtest::runProgram({ZRX_PROGRAM, kAutoClose},
                                onDisplay(homeOf(usersDisplay), ":" + std::to_string(display)), 120, r.homes.own);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
        EXPECT_EQ(descendants.leftBehind({server.pid(), client ? client->pid() : 0}), "");
        EXPECT_EQ(usersBus.connections(), 0);
    }
}

// Root's own X server listening on its socket file only ("-nolisten
// local"): a user binds the display's abstract name, which the X library
// tries first, as soon as root's run has judged the server (its look at the
// socket file is the sign). Root's key goes only to the socket judged: the
// user's name gets no connection, root's server the key. (The server here
// only records what it is sent: the run has no window to show.)
TEST_F(RootsStartOnADisplay, RootsDisplayKeyGoesOnlyToTheConnectionJudged) {
    const int display = displays.newNumber();
    const std::string socket = zrxtest::kX11Sockets + std::to_string(display);
    const zrxtest::UsersSocket roots(0, 0, socket, false);
    ASSERT_TRUE(roots.listening());
    ASSERT_FALSE(zrxtest::keyOfDisplay(root, r.homes.own, "ROOTS-OWN-COOKIE").empty());
    const auto env = onDisplay(r.homes.own, ":" + std::to_string(display));
    zrxtest::ProgramRun run;
    std::thread program([&] { run = zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, env, 120, r.homes.own); });
    std::optional<zrxtest::UsersSocket> users;
    if (roots.waitForConnections(1)) users.emplace(user.uid, user.gid, socket, true);
    program.join();
    EXPECT_TRUE(run.ended) << run.output;
    ASSERT_TRUE(users) << "root's run never looked at its display\n" << run.output;
    EXPECT_FALSE(users->listening()) << "the user took the display's name after the judgement";
    EXPECT_EQ(users->received().find("ROOTS-OWN-COOKIE"), std::string::npos);
    EXPECT_EQ(users->connections(), 0);
    users.reset();
    EXPECT_NE(roots.received().find("ROOTS-OWN-COOKIE"), std::string::npos) << run.output;
}

// Root's own X server listening on its socket file only ("-nolisten
// local"), and a user's X server, admitting every client, listening at the
// abstract name of that display, bound before root's run starts (the name
// root's run would hold, which the X library tries first). Root's run
// makes no window on the user's display (its user would see and drive
// root's windows), and ends at the display refused, with the reason.
TEST_F(RootsStartOnADisplay, ADisplayWhoseNameAUserTookIsRefused) {
    const std::string key = zrxtest::keyOfDisplay(root, r.homes.own, "ROOTS-OWN-COOKIE");
    ASSERT_FALSE(key.empty());
    const zrxtest::XServer roots(0, 0, {"-nolisten", "local", "-auth", key});
    ASSERT_GE(roots.display(), 0);
    // Each server takes the first number where it can bind what it listens
    // at: the user's, at the abstract name only, takes root's, whose server
    // holds no abstract name.
    const zrxtest::XServer users(user.uid, user.gid, {"-nolisten", "unix", "-ac"});
    ASSERT_EQ(users.display(), roots.display());
    const std::string name = ":" + std::to_string(roots.display());
    const zrxtest::UsersWindowCount windows(user.uid, user.gid, name, "");
    ASSERT_TRUE(windows.ready());
    const zrxtest::ProgramRun run =
        zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, onDisplay(r.homes.own, name), 120, r.homes.own);
    EXPECT_EQ(windows.made(), 0) << run.output;
    expectEndedAtTheRefusal(run, logsUnder(r.homes.own), "Дисплей '" + name + "' не взят: имя его сокета");
}

// Root's own X server listening on its socket file only ("-nolisten
// local"), whose abstract name root's run holds: a second run of root's
// comes up there while the first still runs, and while a program of root's
// holds the name after the run that started it has ended (a process of
// root's binding the name without listening stands for it). The second
// run shares that hold, shows its window and ends by itself.
TEST_F(RootsStartOnADisplay, ASecondRootRunComesUpBesideRootsHoldOfTheName) {
    for (const bool firstRunRuns : {true, false}) {
        SCOPED_TRACE(firstRunRuns ? "the first run still runs" : "a program of root's holds the name");
        const std::string key = zrxtest::keyOfDisplay(root, r.homes.own, "ROOTS-OWN-COOKIE");
        ASSERT_FALSE(key.empty());
        const zrxtest::XServer server(0, 0, {"-nolisten", "local", "-auth", key});
        const int display = server.display();
        ASSERT_GE(display, 0);
        const std::string name = ":" + std::to_string(display);
        const zrxtest::UsersWindowCount windows(0, 0, name, key);
        ASSERT_TRUE(windows.ready());
        std::optional<zrxtest::StartedProgram> first;
        int holder = -1;
        if (firstRunRuns) {
            // Without the tests' switch the first run stays on its windows.
            first.emplace(std::vector<std::string>{ZRX_PROGRAM}, onDisplay(r.homes.own, name), r.homes.own);
            ASSERT_TRUE(first->started());
            // Its first window: it judged its display and holds the name.
            ASSERT_GE(windows.made(1), 1) << first->end();
        } else {
            holder = zrxtest::bindAbstractName(zrxtest::kX11Sockets + std::to_string(display));
            ASSERT_GE(holder, 0);
        }
        const long before = windows.made();
        const zrxtest::ProgramRun run =
            zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, onDisplay(r.homes.own, name), 120, r.homes.own);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("не взят"), std::string::npos) << run.output;
        EXPECT_GT(windows.made(), before) << run.output;
        if (holder >= 0) ::close(holder);
    }
}

// A display the user serves and has opened to root by the server's own
// rule (as `xhost +si:localuser:root` does), root started by a plain
// `sudo` (root's HOME, no XAUTHORITY: root's own key, which goes to no
// display another user serves): root's run opens it without a key, shows
// its window there and ends by itself; so too on a display over TCP whose
// server lets every client in. The user's display not opened to root ends
// root's run at the display, with the reason naming the remedy, before the
// windowing library tries it: root's own key, which would open it, is not
// sent.
TEST_F(RootsStartOnADisplay, ADisplayTheUserOpenedToRootOpensWithoutAKey) {
    const struct Case {
        const char* what;
        bool tcp, letIn;
    } cases[] = {
        {"the user's display, root let in", false, true},
        {"the user's display over TCP, every client let in", true, true},
        {"the user's display, root not let in", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = zrxtest::keyOfDisplay(user, r.homes.home, "USERS-COOKIE");
        ASSERT_FALSE(key.empty());
        // Root's own key, in root's home, holds the very cookie the user's
        // server takes: sent, it would open the display without root being
        // let in.
        ASSERT_FALSE(zrxtest::keyOfDisplay(root, r.homes.own, "USERS-COOKIE").empty());
        const zrxtest::XServer server(
            user.uid, user.gid,
            c.tcp ? std::vector<std::string>{"-listen", "tcp", "-ac"} : std::vector<std::string>{"-auth", key});
        ASSERT_GE(server.display(), 0);
        const std::string number = std::to_string(server.display());
        const std::string name = c.tcp ? "localhost:" + number + ".0" : ":" + number;
        if (!c.tcp && c.letIn) {
            ASSERT_TRUE(zrxtest::letRootIn(user.uid, user.gid, name, key));
        }
        // The test's own client takes the address: a fresh root may have no
        // hosts file, where "localhost" resolves to nothing (the program
        // reads the name itself).
        const zrxtest::UsersWindowCount windows(user.uid, user.gid, c.tcp ? "127.0.0.1:" + number : name, key);
        ASSERT_TRUE(windows.ready());
        const zrxtest::ProgramRun run =
            zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, onDisplay(r.homes.own, name), 120, r.homes.own);
        if (c.letIn) {
            EXPECT_TRUE(run.ended) << run.output;
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
            EXPECT_GT(windows.made(), 0) << run.output;
        } else {
            expectEndedAtTheRefusal(run, logsUnder(r.homes.own), "не пускает root без ключа");
            EXPECT_NE(run.output.find("xhost +si:localuser:root"), std::string::npos) << run.output;
            EXPECT_EQ(windows.made(), 0) << run.output;
        }
    }
}

// A display the user serves, whose key root's run gives (the user's key in
// the user's home, as `sudo` keeps HOME and XAUTHORITY): the user's client
// names a cursor theme of the user's in the display's resources and a
// settings manager of the user's names it too, and the resources include a
// file of the user's; the theme's cursors, its index and the file are
// FIFOs. Root's run shows its window there and ends by itself: it opened
// nothing of the user's.
TEST_F(RootsStartOnADisplay, WhatAUsersDisplayNamesOpensNothingOfTheirs) {
    const zrxtest::PlantedDisplayInputs planted(user, r.homes.home);
    ASSERT_TRUE(planted.planted());
    const std::string key = zrxtest::keyOfDisplay(user, r.homes.home, "COOKIE");
    ASSERT_FALSE(key.empty());
    const zrxtest::XServer server(user.uid, user.gid, {"-auth", key});
    ASSERT_GE(server.display(), 0);
    const std::string name = ":" + std::to_string(server.display());
    const zrxtest::UsersXClient client(
        user.uid, user.gid, name, key,
        std::vector<zrxtest::UsersXClient::Property>{planted.resourcesProperty(true, true), planted.settingsProperty()},
        zrxtest::PlantedDisplayInputs::kSettingsSelection);
    ASSERT_TRUE(client.ready());
    const zrxtest::ProgramRun run =
        zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, onDisplay(r.homes.home, name), 120, r.homes.own);
    EXPECT_TRUE(run.ended) << "the run opened a FIFO of the user's\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
}

// A display over TCP on the loopback, as `ssh -X` gives it
// (localhost:N.0): one root's X server serves, with root's key, and one a
// user's serves, with the user's key in the home root's run left, open
// with the run's window. One no one serves is refused, with the reason on
// the terminal and in the daily log, and the run ends there.
TEST_F(RootsStartOnADisplay, ALocalTcpDisplayOpensOrIsRefusedWithItsReason) {
    for (const bool usersDisplay : {false, true}) {
        SCOPED_TRACE(usersDisplay ? "the user's display" : "root's display");
        const zrxtest::OtherUser& owner = ownerOf(usersDisplay);
        const std::string key = zrxtest::keyOfDisplay(owner, homeOf(usersDisplay), "COOKIE");
        ASSERT_FALSE(key.empty());
        const zrxtest::XServer server(owner.uid, owner.gid, {"-listen", "tcp", "-auth", key});
        ASSERT_GE(server.display(), 0);
        const zrxtest::ProgramRun run = zrxtest::runProgram(
            {ZRX_PROGRAM, kAutoClose},
            onDisplay(homeOf(usersDisplay), "localhost:" + std::to_string(server.display()) + ".0"), 120, r.homes.own);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[main]"), std::string::npos) << run.output;
    }
    SCOPED_TRACE("no one's display");
    const std::string display = "localhost:" + std::to_string(displays.newNumber()) + ".0";
    const zrxtest::ProgramRun run =
        zrxtest::runProgram({ZRX_PROGRAM, kAutoClose}, onDisplay(r.homes.own, display), 120, r.homes.own);
    expectEndedAtTheRefusal(run, logsUnder(r.homes.own), "Дисплей '" + display + "' не взят: его никто не обслуживает");
}
