// The common file dialogs as Qt shows them, not through the modal hook.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/OtherUsers.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

// Root run with a user's folders in its environment (sudo -E, su -m) keeps
// Qt's record of its dialogs ("QtProject.conf", which Qt's own file dialog
// writes, the print dialog's "…" included) in root's own home: a link the
// user planted at the record's name, to a file of root's or dangling into
// root's folder, reaches nothing, and nothing is made in the user's folders.
TEST(FileDialog, ARootRunKeepsQtsRecordInItsOwnHome) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::HomesOfRootAndUser homes;
    const zrxtest::OtherUser& user = homes.user;
    const std::string &home = homes.home, &own = homes.own, config = home + "/.config";
    ASSERT_TRUE(zrxtest::makeFolderOf(user, config, 0755));
    const std::string record = config + "/QtProject.conf", ownRecord = own + "/.config/QtProject.conf";
    for (const char* plant : {"a link to root's file", "a dangling link into root's folder"}) {
        SCOPED_TRACE(plant);
        const zrxtest::RootsFolder roots(homes.dir.file(std::string("roots, ") + plant));
        const std::string target =
            std::string(plant).find("dangling") != std::string::npos ? roots.path + "/made" : roots.file;
        ::unlink(record.c_str());
        ::unlink(ownRecord.c_str());
        ASSERT_EQ(::symlink(target.c_str(), record.c_str()), 0);
        ASSERT_EQ(::lchown(record.c_str(), user.uid, user.gid), 0);
        const zrxtest::ProgramRun run = zrxtest::runProgram(
            {ZRX_QT_RECORD_CHILD},
            {{"HOME", home}, {"XDG_CONFIG_HOME", config}, {"ZRX_OWN_HOME", own}, {"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_TRUE(run.ended && run.exitCode == 0) << run.output;
        EXPECT_TRUE(roots.untouched());
        char read[4096] = {};
        ASSERT_GT(::readlink(record.c_str(), read, sizeof read - 1), 0) << "the user's link is gone";
        EXPECT_EQ(target, read);
        struct stat st {};
        ASSERT_EQ(::stat(ownRecord.c_str(), &st), 0) << "Qt kept no record in root's home";
        EXPECT_EQ(st.st_uid, 0u);
    }
}
