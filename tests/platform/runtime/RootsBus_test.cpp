// Root's run gives its libraries root's own session bus where one listens
// in root's runtime folder, else an address that connects nowhere: never
// none, which would have the bus library start a bus of its own or read
// one from the display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/runtime/RootsBus.h"
#include "support/OtherUsers.h"
#include "support/SavedEnvironment.h"
#include "support/TempDir.h"
#include "support/UsersSocket.h"

// The socket counts only where root's folder no one else may enter holds a
// socket of root's at which a process of root's listens.
TEST(RootsBus, OnlyRootsOwnListeningBusIsTaken) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "another user's socket needs root";
    const zrxtest::OtherUser user;
    enum Socket { Listened, Stale, UsersFile, Link, Missing };
    const struct Case {
        const char* what;
        mode_t folderMode;
        Socket socket;
        bool taken;
    } cases[] = {
        {"root's listener in root's 0700 folder", 0700, Listened, true},
        {"root's listener in a folder others may enter", 0755, Listened, false},
        {"a socket no one listens at", 0700, Stale, false},
        {"a socket file of the user's", 0700, UsersFile, false},
        {"a link to root's listener", 0700, Link, false},
        {"no socket", 0700, Missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const zrxtest::TempDir dir;
        const std::string folder = dir.file("user 0"), bus = folder + "/bus", real = dir.file("real");
        ASSERT_EQ(::mkdir(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        std::optional<zrxtest::UsersSocket> listener;
        if (c.socket == Listened || c.socket == UsersFile) listener.emplace(0, 0, bus, false);
        if (c.socket == Link) listener.emplace(0, 0, real, false);
        if (listener) {
            ASSERT_TRUE(listener->listening());
        }
        if (c.socket == UsersFile) {
            ASSERT_EQ(::chown(bus.c_str(), user.uid, user.gid), 0);
        }
        if (c.socket == Link) {
            ASSERT_EQ(::symlink(real.c_str(), bus.c_str()), 0);
        }
        if (c.socket == Stale) {
            std::optional<zrxtest::UsersSocket> gone;
            gone.emplace(0, 0, bus, false);
            ASSERT_TRUE(gone->listening());
        }
        EXPECT_EQ(rootsBusAddress(bus.c_str()),
                  c.taken ? "unix:path=" + dir.str() + "/user%200/bus" : std::string(kNoBus));
    }
}

// The session bus is given an address whatever the environment held.
TEST(RootsBus, TheSessionBusIsAlwaysGivenAnAddress) {
    const zrxtest::SavedEnvironment saved;
    for (const char* given : {static_cast<const char*>(nullptr), "", "unix:path=/tmp/bus", "autolaunch:"}) {
        SCOPED_TRACE(given ? given : "(unset)");
        if (given) ::setenv("DBUS_SESSION_BUS_ADDRESS", given, 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        keepToRootsOwnBus();
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(std::string(session), rootsBusAddress());
    }
}
