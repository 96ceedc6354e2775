// The common file dialogs as Qt shows them, not through the modal hook.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include "platform/framework/Dialogs.h"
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

// Root run for a user (that user's HOME, as sudo without -H leaves it) keeps
// Qt's own record of the file dialog (the folders it visited) in the user's
// configuration folder: the record is the user's, so that the user's own runs
// can still keep theirs.
TEST(FileDialog, QtsRecordInAUsersFolderIsTheUsers) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "giving files to other users needs root";
    ensureQtApp();
    const std::string record = QSettings(QSettings::UserScope, "QtProject").fileName().toStdString();
    const std::string folder = record.substr(0, record.rfind('/'));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST, true) << folder;
    struct stat before {};
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    const uid_t user = zrxtest::unusedId(61000);
    const gid_t group = zrxtest::unusedId(user + 1);
    zrxtest::TempDir visited;
    for (const bool inUsersFolder : {true, false}) {
        SCOPED_TRACE(inUsersFolder ? "the user's folder" : "root's folder");
        ::unlink(record.c_str());
        ASSERT_EQ(::chown(folder.c_str(), inUsersFolder ? user : 0, inUsersFolder ? group : 0), 0);
        TOpenDialog dialog(nullptr);
        dialog.SetInitialDir(visited.path().string());
        cancelWhenShown();
        EXPECT_FALSE(dialog.Execute());
        struct stat st {};
        ASSERT_EQ(::stat(record.c_str(), &st), 0) << "Qt kept no record in " << record;
        EXPECT_EQ(st.st_uid, inUsersFolder ? user : 0u);
        EXPECT_EQ(st.st_gid, inUsersFolder ? group : 0u);
    }
    ::unlink(record.c_str());
    ASSERT_EQ(::chown(folder.c_str(), before.st_uid, before.st_gid), 0);
}

// Where the user planted a link at the record's name (to a file of root's,
// or dangling into root's folder), or a hard link to root's file there,
// root's dialog writes nothing of root's.
TEST(FileDialog, QtsRecordOverWhatTheUserPlantedReachesNothingOfRoots) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    ensureQtApp();
    const std::string record = QSettings(QSettings::UserScope, "QtProject").fileName().toStdString();
    const std::string folder = record.substr(0, record.rfind('/'));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST, true) << folder;
    struct stat before {};
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    const zrxtest::OtherUser user;
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), user.uid, user.gid), 0);
    for (const char* plant : {"link", "dangling link", "hard link"}) {
        SCOPED_TRACE(plant);
        const zrxtest::RootsFolder roots(dir.file(std::string("roots ") + plant));
        ::unlink(record.c_str());
        if (std::string(plant) == "hard link") {
            ASSERT_EQ(::link(roots.file.c_str(), record.c_str()), 0);
        } else {
            const std::string target = std::string(plant) == "link" ? roots.file : roots.path + "/made";
            ASSERT_EQ(::symlink(target.c_str(), record.c_str()), 0);
            ::lchown(record.c_str(), user.uid, user.gid);
        }
        TOpenDialog dialog(nullptr);
        dialog.SetInitialDir(dir.str());
        cancelWhenShown();
        EXPECT_FALSE(dialog.Execute());
        EXPECT_TRUE(roots.untouched());
    }
    ::unlink(record.c_str());
    ASSERT_EQ(::chown(folder.c_str(), before.st_uid, before.st_gid), 0);
}
