// A run as root on a display another user serves, with that user's key (as
// `sudo` keeps HOME and XAUTHORITY): the display's resources and its
// settings manager are the user's to write, and what they name leads the
// run's windows to no file of the user's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/OtherUsers.h"
#include "support/PlantedDisplayInputs.h"
#include "support/RunProgram.h"
#include "support/UsersXClient.h"
#include "support/X11Display.h"

// Each way the user names a file for root's run to open, alone: a cursor
// theme in the resources (which the cursor library reads), a file the
// resources include (read as the X library builds its resource database),
// a cursor theme the settings manager gives (which the windowing library
// hands the cursor library where no installed theme draws a cursor). The
// theme's cursors and index and the file are FIFOs: the run, whose windows
// take every cursor, ends by itself, having opened none of them.
TEST(DisplayResources, WhatAUsersDisplayNamesOpensNothingOfTheirs) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "a run as root on a user's display";
    ZRX_SKIP_WITHOUT_PRIVATE_DISPLAYS();
    const zrxtest::PrivateDisplays displays;
    ASSERT_TRUE(displays.made()) << displays.failure();
    const zrxtest::HomesOfRootAndUser homes;
    const zrxtest::OtherUser& user = homes.user;
    const zrxtest::PlantedDisplayInputs planted(user, homes.home);
    ASSERT_TRUE(planted.planted());
    const std::string key = zrxtest::keyOfDisplay(user, homes.home, "COOKIE");
    ASSERT_FALSE(key.empty());
    const zrxtest::XServer server(user.uid, user.gid, {"-auth", key});
    ASSERT_GE(server.display(), 0);
    const std::string name = ":" + std::to_string(server.display());
    const struct Case {
        const char* what;
        bool theme, include, settings;
    } cases[] = {
        {"a cursor theme in the resources", true, false, false},
        {"a file the resources include", false, true, false},
        {"a cursor theme of the settings manager", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<zrxtest::UsersXClient::Property> properties{planted.resourcesProperty(c.theme, c.include)};
        if (c.settings) properties.push_back(planted.settingsProperty());
        const zrxtest::UsersXClient client(user.uid, user.gid, name, key, properties,
                                           c.settings ? zrxtest::PlantedDisplayInputs::kSettingsSelection : "");
        ASSERT_TRUE(client.ready());
        const zrxtest::ProgramRun run = zrxtest::runProgram(
            {ZRX_CURSORS_CHILD},
            {{"HOME", homes.home}, {"DISPLAY", name}, {"XAUTHORITY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}}, 120,
            homes.own);
        EXPECT_TRUE(run.ended) << "the run opened a FIFO of the user's\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}
