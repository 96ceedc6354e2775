// A program a run as root starts (an installer, the desktop's opener of a
// link) gets the environment root's run kept, nothing more: the system's
// secure PATH, and a display key it can read; it begins in root's home with
// no handle but the standard three and those of the display it is meant to
// keep.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/RootsDisplay.h"
#include "platform/runtime/RootsFolders.h"
#include "platform/win/Process.h"
#include "platform/win/Shell.h"
#include "support/OtherUsers.h"
#include "support/SavedEnvironment.h"
#include "support/TempDir.h"
#include "support/UsersSocket.h"
#include "support/X11Display.h"

extern char** environ;

namespace {

// What a program writes into the FIFO, read once it has closed it (or
// empty should nothing come within a generous bound, which only keeps a
// failed start from holding the run).
std::string readFifo(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string text;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(bound - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        // Until a writer has come and gone, an empty FIFO reports nothing.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

void writeScript(const std::string& path, const std::string& text) {
    zrxtest::writeFile(path, text);
    ::chmod(path.c_str(), 0755);
}

// An environment's entries, as a set.
std::set<std::string> entriesOf(const std::string& block) {
    std::set<std::string> entries;
    for (size_t b = 0; b < block.size();) {
        const size_t e = std::min(block.find('\0', b), block.size());
        entries.insert(block.substr(b, e - b));
        b = e + 1;
    }
    return entries;
}

// The programs a run starts, each from a script of the test's: an
// installer in root's folder, and the desktop's opener (as a link of the
// about box starts it), found in bin.
struct ProgramStarter {
    const char* what;
    std::string program;
    std::function<int(const std::string&)> start;
};
std::vector<ProgramStarter> programsRootsRunStarts(const std::string& rootsFolder, const std::string& bin) {
    return {
        {"an installer", rootsFolder + "/installer",
         [](const std::string& program) {
             const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
             TCString error;
             const int rc = startDetachedProcess(fd, "installer", error);
             ::close(fd);
             return rc;
         }},
        {"the desktop's opener", bin + "/xdg-open",
         [](const std::string&) { return shellOpen("https://example.invalid/"); }},
    };
}

}  // namespace

// Run as root with a user's environment (sudo -E): their HOME with the
// display's key, their display, a PATH through a folder anyone may write
// holding the user's own `id`, a PKCS#11 module and token configuration in
// their home. Each program the run starts (an installer; the desktop's
// opener, as a link of the about box starts it) gets exactly the
// environment root's run kept, without the module's variables, reads the
// key root's run chose (a copy of the user's key, named /proc/self/fd/N,
// kept open for it) and runs the system's `id`, never the user's.
TEST(StartedProcess, GetsExactlyTheEnvironmentRootsRunKept) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "a run as root with a user's environment";
    const zrxtest::SavedEnvironment saved;
    const zrxtest::HomesOfRootAndUser homes;
    const zrxtest::OtherUser& user = homes.user;
    const std::string sticky = homes.dir.file("tmp"), ran = sticky + "/ran", bin = homes.own + "/bin";
    ASSERT_EQ(::mkdir(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const int planted = zrxtest::runAs(user.uid, user.gid, {user.gid}, [&] {
        zrxtest::writeFile(homes.home + "/.Xauthority", "the user's key");
        zrxtest::writeFile(homes.home + "/module.so", "");
        zrxtest::writeFile(homes.home + "/softhsm2.conf", "");
        writeScript(sticky + "/id", "#!/bin/sh\necho planted > '" + ran + "'\necho 4242\n");
        return ::chmod((homes.home + "/.Xauthority").c_str(), 0600);
    });
    ASSERT_EQ(planted, 0);
    // The user's display, served at its abstract name.
    std::optional<zrxtest::UsersSocket> server;
    const int display = zrxtest::firstBoundDisplay(server, user.uid, user.gid);
    ASSERT_GE(display, 0);
    ::setenv("HOME", homes.home.c_str(), 1);
    // Root's home, as the account database would give it (put back with the
    // environment).
    setOwnHomeDir(homes.own.c_str());
    ::setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    ::unsetenv("XAUTHORITY");
    ::setenv("PATH", (sticky + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("ZRX_PKCS11_MODULE", (homes.home + "/module.so").c_str(), 1);
    ::setenv("SOFTHSM2_CONF", (homes.home + "/softhsm2.conf").c_str(), 1);
    keepToRootsOwnFolders();
    ASSERT_GE(displayKeyHandle(), 0) << "root's run took no copy of the user's key";

    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    // The desktop's opener is found on the run's PATH: the test's own, in a
    // folder of root's put first.
    ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    const TShellOpener opener = setShellOpener(nullptr);
    for (const ProgramStarter& c : programsRootsRunStarts(homes.own, bin)) {
        SCOPED_TRACE(c.what);
        // It records the key it reads, the `id` it runs and the environment
        // it was started with.
        writeScript(c.program, "#!/bin/sh\n{ cat \"$XAUTHORITY\"; echo; id -u; cat /proc/$$/environ; } > '" +
                                   c.program + ".out'\n");
        ASSERT_EQ(::mkfifo((c.program + ".out").c_str(), 0600), 0);
        std::set<std::string> kept;
        for (char** e = environ; e && *e; ++e) kept.insert(*e);
        EXPECT_EQ(c.start(c.program), 0);
        const std::string out = readFifo(c.program + ".out");
        const size_t uidEnd = out.find('\n', out.find('\n') + 1);
        EXPECT_EQ(out.substr(0, uidEnd + 1), "the user's key\n0\n");
        const std::set<std::string> given =
            uidEnd == std::string::npos ? std::set<std::string>() : entriesOf(out.substr(uidEnd + 1));
        EXPECT_EQ(given, kept);
        for (const std::string& e : given)
            EXPECT_TRUE(e.rfind("ZRX_PKCS11_MODULE=", 0) != 0 && e.rfind("SOFTHSM2_CONF=", 0) != 0) << e;
    }
    setShellOpener(opener);
    EXPECT_NE(::access(ran.c_str(), F_OK), 0) << "the user's id ran";
}

// The display's name root's run holds (its X server serves the socket file
// only) stays held while a program it started lives (an installer; the
// desktop's opener, as a link of the about box starts it), after the run
// let it go: a user cannot take it from under that program's connection.
TEST(StartedProcess, KeepsTheDisplaysNameRootsRunHolds) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "another user's listener needs root";
    ZRX_SKIP_WITHOUT_PRIVATE_DISPLAYS();
    const zrxtest::SavedEnvironment saved;
    zrxtest::PrivateDisplays displays;
    ASSERT_TRUE(displays.made()) << displays.failure();
    const zrxtest::HomesOfRootAndUser homes;
    const std::string bin = homes.own + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    // The desktop's opener is found on the run's PATH: the test's own, in a
    // folder of root's put first.
    ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    const TShellOpener opener = setShellOpener(nullptr);
    for (const ProgramStarter& c : programsRootsRunStarts(homes.own, bin)) {
        SCOPED_TRACE(c.what);
        // A display of its own: the one before may still be held by the
        // program that case started, on its way out.
        const int display = displays.newNumber();
        const std::string socket = zrxtest::kX11Sockets + std::to_string(display);
        const zrxtest::UsersSocket server(0, 0, socket, false);
        ASSERT_TRUE(server.listening());
        ASSERT_TRUE(keepRootsDisplay(":" + std::to_string(display), TDisplayKeySource{"", 0}).keyGiven);
        ASSERT_GE(displayNameHandle(), 0);
        // It says it started, then waits until it is let go.
        const std::string started = c.program + ".started", release = c.program + ".release";
        ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
        writeScript(c.program, "#!/bin/sh\necho > '" + started + "'\nread line < '" + release + "'\n");
        EXPECT_EQ(c.start(c.program), 0);
        ASSERT_EQ(readFifo(started), "\n");
        forgetRootsDisplay();
        {
            const zrxtest::UsersSocket users(homes.user.uid, homes.user.gid, socket, true);
            EXPECT_FALSE(users.listening()) << "the user took the name from under the started program";
        }
        // The started program ends.
        const int end = ::open(release.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(end, 0);
        EXPECT_EQ(::write(end, "\n", 1), 1);
        ::close(end);
    }
    setShellOpener(opener);
}

namespace {

// The handles above the standard three a program recorded with
// `ls -l /proc/self/fd/`, by number, with what each leads to; the listing's
// own folder left out.
std::map<int, std::string> handlesListed(const std::string& listing) {
    std::map<int, std::string> handles;
    size_t b = 0;
    while (b < listing.size()) {
        const size_t e = std::min(listing.find('\n', b), listing.size());
        const std::string line = listing.substr(b, e - b);
        b = e + 1;
        const size_t arrow = line.find(" -> ");
        const size_t number = line.rfind(' ', arrow == std::string::npos ? 0 : arrow - 1);
        if (arrow == std::string::npos || number == std::string::npos) continue;
        const int fd = std::atoi(line.c_str() + number + 1);
        const std::string target = line.substr(arrow + 4);
        if (fd > 2 && target.rfind("/proc/", 0) != 0) handles[fd] = target;
    }
    return handles;
}

// What a handle of this process leads to.
std::string targetOf(int fd) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The working folder a case stands in, put back as it was.
class StandingIn {
public:
    explicit StandingIn(const std::string& folder) { ok_ = back_ >= 0 && ::chdir(folder.c_str()) == 0; }
    ~StandingIn() {
        if (back_ >= 0 && ::fchdir(back_) != 0) ADD_FAILURE() << "the working folder is not back";
        if (back_ >= 0) ::close(back_);
    }
    StandingIn(const StandingIn&) = delete;
    StandingIn& operator=(const StandingIn&) = delete;
    bool ok() const { return ok_; }

private:
    int back_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok_ = false;
};

}  // namespace

// A run that stands in the user's home and has itself inherited handles (a
// file of the user's, a pipe) starts its programs (an installer; the
// desktop's opener, as a link of the about box starts it), each a stand-in
// that records its uid, its working folder and its handles. Whatever the
// run, a started program gets none of the run's handles but the standard
// three and, in root's run, the display's it is meant to keep (the copy of
// the user's key its XAUTHORITY names, the display's name held), under
// their numbers; an installer that is a script also keeps its own file,
// which its interpreter reads. Root's run starts it in root's home, never
// in the folder it was started in; the user's own run in its own working
// folder, as ever.
TEST(StartedProcess, BeginsWithNoHandleOfTheRunsAndInRootsHomeForRoot) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "a run as root in a user's folder";
    ZRX_SKIP_WITHOUT_PRIVATE_DISPLAYS();
    const zrxtest::SavedEnvironment saved;
    zrxtest::PrivateDisplays displays;
    ASSERT_TRUE(displays.made()) << displays.failure();
    const zrxtest::HomesOfRootAndUser homes;
    const zrxtest::OtherUser& user = homes.user;
    const StandingIn standing(homes.home);
    ASSERT_TRUE(standing.ok());
    // Handles the run inherited: not closed on exec.
    zrxtest::writeFile(homes.home + "/inherited", "");
    const int file = ::open((homes.home + "/inherited").c_str(), O_RDONLY);
    int pipe[2];
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pipe(pipe), 0);
    const int planted = zrxtest::runAs(user.uid, user.gid, {user.gid}, [&] {
        zrxtest::writeFile(homes.home + "/.Xauthority", "the user's key");
        return ::mkdir((homes.home + "/bin").c_str(), 0755);
    });
    ASSERT_EQ(planted, 0);
    const TShellOpener opener = setShellOpener(nullptr);
    const std::string path = std::getenv("PATH");
    std::optional<zrxtest::UsersSocket> server;
    for (const bool roots : {false, true}) {
        SCOPED_TRACE(roots ? "root's run" : "the user's own run");
        const std::string bin = roots ? homes.own + "/bin" : homes.home + "/bin";
        std::map<int, std::string> displayHandles;
        if (roots) {
            ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
            // The user's display, served on its socket file only, with the
            // user's key in the home root's run leaves.
            const std::string socket = zrxtest::kX11Sockets + std::to_string(displays.newNumber());
            server.emplace(user.uid, user.gid, socket, false);
            ASSERT_TRUE(server->listening());
            ::setenv("HOME", homes.home.c_str(), 1);
            setOwnHomeDir(homes.own.c_str());
            ::setenv("DISPLAY", (":" + socket.substr(socket.rfind('X') + 1)).c_str(), 1);
            ::unsetenv("XAUTHORITY");
            keepToRootsOwnFolders();
            for (const int fd : {displayKeyHandle(), displayNameHandle()}) {
                ASSERT_GE(fd, 0);
                displayHandles[fd] = targetOf(fd);
            }
        }
        // The desktop's opener is found on the run's PATH: the test's own.
        ::setenv("PATH", (bin + ":" + path).c_str(), 1);
        for (const ProgramStarter& c : programsRootsRunStarts(bin, bin)) {
            SCOPED_TRACE(c.what);
            const std::string out = c.program + ".out";
            const auto place = [&] {
                writeScript(c.program, "#!/bin/sh\nexec > '" + out + "'\nid -u\npwd -P\nls -l /proc/self/fd/\n");
                return ::mkfifo(out.c_str(), 0600);
            };
            const auto start = [&] { return c.start(c.program); };
            ASSERT_EQ(roots ? place() : zrxtest::runAs(user.uid, user.gid, {user.gid}, place), 0);
            EXPECT_EQ(roots ? start() : zrxtest::runAs(user.uid, user.gid, {user.gid}, start), 0);
            const std::string said = readFifo(out);
            const size_t uidEnd = said.find('\n'), folderEnd = said.find('\n', uidEnd + 1);
            ASSERT_NE(folderEnd, std::string::npos) << said;
            EXPECT_EQ(said.substr(0, uidEnd), std::to_string(roots ? 0u : user.uid));
            char* standsIn = ::realpath((roots ? homes.own : homes.home).c_str(), nullptr);
            EXPECT_EQ(said.substr(uidEnd + 1, folderEnd - uidEnd - 1), standsIn ? standsIn : "");
            std::free(standsIn);
            std::map<int, std::string> expected = displayHandles;
            for (const auto& [fd, target] : handlesListed(said.substr(folderEnd + 1)))
                if (target == c.program) expected[fd] = target;  // the script's own file
            EXPECT_EQ(handlesListed(said.substr(folderEnd + 1)), expected) << said;
        }
    }
    setShellOpener(opener);
    ::close(file);
    ::close(pipe[0]);
    ::close(pipe[1]);
    forgetRootsDisplay();
}
