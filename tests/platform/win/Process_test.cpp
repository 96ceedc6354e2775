// A program a run as root starts (an installer, say) gets the environment
// root's run chose: the system's secure PATH, and a display key it can read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/RootsDisplay.h"
#include "platform/runtime/RootsFolders.h"
#include "platform/win/Process.h"
#include "support/OtherUsers.h"
#include "support/SavedEnvironment.h"
#include "support/TempDir.h"
#include "support/UsersSocket.h"
#include "support/X11Display.h"

extern char** environ;

namespace {

// The file once it is there (the started program renames it into place when
// complete), or empty when it did not come within a generous bound.
std::string waitForFile(const std::string& path) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < bound) {
        if (::access(path.c_str(), F_OK) == 0) return zrxtest::readFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

void writeScript(const std::string& path, const std::string& text) {
    zrxtest::writeFile(path, text);
    ::chmod(path.c_str(), 0755);
}

}  // namespace

// Run as root with a user's environment (sudo -E): their HOME with the
// display's key, their display, a PATH through a folder anyone may write
// holding the user's own `id`. The started program reads the key root's run
// chose (a copy of the user's key, named /proc/self/fd/N) and runs the
// system's `id`, never the user's.
TEST(StartedProcess, GetsTheEnvironmentRootsRunChose) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "a run as root with a user's environment";
    const zrxtest::SavedEnvironment saved;
    const zrxtest::HomesOfRootAndUser homes;
    const zrxtest::OtherUser& user = homes.user;
    const std::string sticky = homes.dir.file("tmp"), out = homes.own + "/out", ran = sticky + "/ran";
    ASSERT_EQ(::mkdir(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const int planted = zrxtest::runAs(user.uid, user.gid, {user.gid}, [&] {
        zrxtest::writeFile(homes.home + "/.Xauthority", "the user's key");
        writeScript(sticky + "/id", "#!/bin/sh\necho planted > '" + ran + "'\necho 4242\n");
        return ::chmod((homes.home + "/.Xauthority").c_str(), 0600);
    });
    ASSERT_EQ(planted, 0);
    const int display = zrxtest::unusedDisplay();
    const zrxtest::UsersSocket server(user.uid, user.gid, "/tmp/.X11-unix/X" + std::to_string(display), true);
    ASSERT_TRUE(server.listening());
    ::setenv("HOME", homes.home.c_str(), 1);
    // Root's home, as the account database would give it (put back with the
    // environment).
    setOwnHomeDir(homes.own.c_str());
    ::setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    ::unsetenv("XAUTHORITY");
    ::setenv("PATH", (sticky + ":/usr/bin:/bin").c_str(), 1);
    keepToRootsOwnFolders();
    ASSERT_GE(displayKeyHandle(), 0) << "root's run took no copy of the user's key";

    const std::string program = homes.own + "/installer";
    writeScript(program, "#!/bin/sh\n{ cat \"$XAUTHORITY\"; echo; id -u; } > '" + out + ".part'\nmv '" + out +
                             ".part' '" + out + "'\n");
    const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TCString error;
    EXPECT_EQ(startDetachedProcess(fd, "installer", error), 0) << error.c_str();
    ::close(fd);
    EXPECT_EQ(waitForFile(out), "the user's key\n0\n");
    EXPECT_NE(::access(ran.c_str(), F_OK), 0) << "the user's id ran";
}

// The display's name root's run holds (its X server serves the socket file
// only) stays held while a program it started lives, after the run let it
// go: a user cannot take it from under that program's connection.
TEST(StartedProcess, KeepsTheDisplaysNameRootsRunHolds) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "another user's listener needs root";
    const zrxtest::SavedEnvironment saved;
    const zrxtest::PrivateX11Folder folder;
    ASSERT_TRUE(folder.ok()) << "no X11 socket folder of the case's own";
    const zrxtest::HomesOfRootAndUser homes;
    const int display = zrxtest::unusedDisplay();
    const std::string socket = zrxtest::kX11Sockets + std::to_string(display);
    const zrxtest::UsersSocket server(0, 0, socket, false);
    ASSERT_TRUE(server.listening());
    ASSERT_TRUE(keepRootsDisplay(":" + std::to_string(display), TDisplayKeySource{"", 0}).keyGiven);
    ASSERT_GE(displayNameHandle(), 0);

    const std::string started = homes.own + "/started", release = homes.own + "/release";
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    const std::string program = homes.own + "/installer";
    writeScript(program, "#!/bin/sh\necho > '" + started + "'\nread line < '" + release + "'\n");
    const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TCString error;
    EXPECT_EQ(startDetachedProcess(fd, "installer", error), 0) << error.c_str();
    ::close(fd);
    ASSERT_EQ(waitForFile(started), "\n");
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
