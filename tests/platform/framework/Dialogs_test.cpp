// The common file dialogs as Qt shows them, not through the modal hook.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/OtherUsers.h"
#include "support/PrivateMounts.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

// Root run with a user's folders in its environment (sudo -E, su -m) keeps
// Qt's record of its dialogs ("QtProject.conf", which Qt's own file dialog
// writes, the print dialog's "…" included) in root's own home: a link the
// user planted at the record's name, to a file of root's or dangling into
// root's folder, reaches nothing, and nothing is made in the user's folders.
TEST(FileDialog, ARootRunKeepsQtsRecordInItsOwnHome) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS();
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
            {ZRX_QT_RECORD_CHILD}, {{"HOME", home}, {"XDG_CONFIG_HOME", config}, {"QT_QPA_PLATFORM", "offscreen"}}, 120,
            own);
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

// Qt's record of its dialogs is read and written only where it is a regular
// file (or still missing): a FIFO at its name, or a link (to a FIFO, to a
// file, or to nothing yet), holds no file dialog and stays as it was, and
// nothing is read or written through the link; a regular record is kept by
// Qt as before. So for the program's save dialog and for the print dialog's
// own file chooser ("…"), each driven in a process of its own, so that a
// dialog waiting on the record cannot hold this run.
TEST(FileDialog, QtsRecordIsUsedOnlyWhereItIsARegularFile) {
    const struct Case {
        const char* what;
        bool regular;  // Qt writes its record there
    } cases[] = {{"a FIFO", false},          {"a link to a FIFO", false}, {"a link to a file", false},
                 {"a dangling link", false}, {"a regular file", true},    {"nothing yet", true}};
    for (const char* dialog : {"file-dialog", "print-chooser"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dialog) + ", " + c.what);
            zrxtest::TempDir dir;
            const std::string config = dir.file("config"), record = config + "/QtProject.conf", fifo = dir.file("fifo"),
                              file = dir.file("file"), nothing = dir.file("nothing");
            ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            zrxtest::writeFile(file, "[Other]\nkept=1\n");
            const std::string what = c.what;
            int planted = 0;
            if (what == "a FIFO") planted = ::mkfifo(record.c_str(), 0600);
            if (what == "a link to a FIFO") planted = ::symlink(fifo.c_str(), record.c_str());
            if (what == "a link to a file") planted = ::symlink(file.c_str(), record.c_str());
            if (what == "a dangling link") planted = ::symlink(nothing.c_str(), record.c_str());
            if (what == "a regular file") zrxtest::writeFile(record, "");
            ASSERT_EQ(planted, 0);
            struct stat before {};
            ::lstat(record.c_str(), &before);
            const zrxtest::ProgramRun run = zrxtest::runProgram(
                {ZRX_DIALOGS_CHILD, dialog}, {{"XDG_CONFIG_HOME", config}, {"QT_QPA_PLATFORM", "offscreen"}}, 60);
            ASSERT_TRUE(run.ended) << "the dialog waited on Qt's record\n" << run.output;
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("cancelled"), std::string::npos) << run.output;
            if (std::string(dialog) == "print-chooser") {
                EXPECT_NE(run.output.find("chooser shown"), std::string::npos) << run.output;
            }
            struct stat after {};
            ASSERT_EQ(::lstat(record.c_str(), &after), 0);
            if (c.regular) {
                EXPECT_TRUE(S_ISREG(after.st_mode));
                EXPECT_NE(zrxtest::readFile(record).find("FileDialog"), std::string::npos) << "Qt kept no record";
            } else {
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
            }
            EXPECT_EQ(zrxtest::readFile(file), "[Other]\nkept=1\n");
            EXPECT_FALSE(std::filesystem::exists(nothing));
        }
}
