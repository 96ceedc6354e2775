// The program started as root the way an administrator starts it for a
// user (su -m, sudo -E: the user's HOME and folders in its environment),
// with a hostile user's process having planted settings, links, FIFOs and
// font configuration there; and root's own start with FIFOs at the names of
// its own files. Judged by outcomes only: what is in the folders afterwards,
// and that the program ended by itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/OtherUsers.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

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
    auto env = startedWith(home);
    env["ZRX_OWN_HOME"] = own;
    const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM}, env);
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
        env["ZRX_OWN_HOME"] = own;
        const zrxtest::ProgramRun run = zrxtest::runProgram({ZRX_PROGRAM}, env);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(fs::exists(todaysLog(own + "/.local/share/zoren/" + std::string(kName) + "/logs"))) << run.output;
        EXPECT_TRUE(fs::exists(own + "/.config/zoren/registry.sqlite")) << run.output;
    }
}
