// The common file dialogs as Qt shows them, not through the modal hook.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "platform/framework/Dialogs.h"
#include "platform/runtime/FileUtils.h"
#include "support/OtherUsers.h"
#include "support/TempDir.h"
#include "QtTestApp.h"

namespace {

// Closes the file dialog as soon as it is shown, as a user's Cancel would.
void cancelWhenShown() {
    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
        else cancelWhenShown();
    });
}

}  // namespace

// Qt's record of the file dialog (the folders it visited), where Qt keeps it
// in the configuration folder.
std::string qtRecord() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/QtProject.conf").toStdString();
}

// Root run for a user (that user's HOME, as sudo without -H leaves it) keeps
// Qt's record of the file dialog in root's own home, not in the user's
// configuration folder: links the user planted at the record's name (to a
// file of root's, dangling into root's folder, or a hard link to root's
// file) reach nothing, and nothing is made there. With a configuration
// folder of root's own, the record stays there.
TEST(FileDialog, RootKeepsQtsRecordInItsOwnHomeBesideAUsersFolder) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    ensureQtApp();
    const std::string record = qtRecord();
    const std::string folder = record.substr(0, record.rfind('/'));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST, true) << folder;
    struct stat before {};
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    const zrxtest::OtherUser user;
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    setOwnHomeDir(dir.file("root's home").c_str());
    const std::string ownRecord = dir.file("root's home") + "/.config/QtProject.conf";
    for (const char* plant : {"nothing", "link", "dangling link", "hard link", "root's own folder"}) {
        SCOPED_TRACE(plant);
        const std::string p = plant;
        const zrxtest::RootsFolder roots(dir.file("roots " + p));
        ::unlink(record.c_str());
        ::unlink(ownRecord.c_str());
        const bool usersFolder = p != "root's own folder";
        ASSERT_EQ(::chown(folder.c_str(), usersFolder ? user.uid : 0, usersFolder ? user.gid : 0), 0);
        if (p == "hard link") {
            ASSERT_EQ(::link(roots.file.c_str(), record.c_str()), 0);
        } else if (p == "link" || p == "dangling link") {
            const std::string target = p == "link" ? roots.file : roots.path + "/made";
            ASSERT_EQ(::symlink(target.c_str(), record.c_str()), 0);
            ::lchown(record.c_str(), user.uid, user.gid);
        }
        TOpenDialog dialog(nullptr);
        dialog.SetInitialDir(dir.str());
        cancelWhenShown();
        EXPECT_FALSE(dialog.Execute());
        EXPECT_TRUE(roots.untouched());
        struct stat st {};
        // In the user's folder only what the user planted is there.
        EXPECT_EQ(::lstat(record.c_str(), &st) == 0, !usersFolder || p != "nothing");
        ASSERT_EQ(::stat((usersFolder ? ownRecord : record).c_str(), &st), 0) << "Qt kept no record";
        EXPECT_EQ(st.st_uid, 0u);
    }
    ::unlink(record.c_str());
    setOwnHomeDir(nullptr);
    ASSERT_EQ(::chown(folder.c_str(), before.st_uid, before.st_gid), 0);
}
