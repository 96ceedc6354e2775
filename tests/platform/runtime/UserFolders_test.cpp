// Root in a user's folders (run with that user's HOME): links, hard links and
// swapped folders the user plants reach nothing of root's, and what root
// makes there stays the user's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "platform/runtime/FileUtils.h"
#include "support/OtherUsers.h"
#include "support/TempDir.h"

namespace {

// Every way the file services write, make or fill a file at a path.
struct Writer {
    const char* what;
    std::function<void(const std::string& path)> write;
};

const Writer kWriters[] = {
    {"a whole file", [](const std::string& p) { writeBuff(p.c_str(), "user's", 6); }},
    {"a secret whole file",
     [](const std::string& p) {
         WholeFileWrite how;
         how.secret = true;
         writeWholeFile(p.c_str(), "user's", 6, how);
     }},
    {"a copy",
     [](const std::string& p) {
         zrxtest::TempDir src;
         zrxtest::writeFile(src.file("from"), "user's");
         copyFile(src.file("from").c_str(), p.c_str());
     }},
    {"a log appended",
     [](const std::string& p) {
         const int fd = openFile(p.c_str(), FO_APPEND);
         if (fd >= 0) writeFile(fd, "user's", 6), closeFile(fd);
     }},
    {"a download made",
     [](const std::string& p) {
         const int fd = openFile(p.c_str(), FO_CREATE);
         if (fd >= 0) writeFile(fd, "user's", 6), closeFile(fd);
     }},
    {"a file written in place",
     [](const std::string& p) {
         const int fd = openFile(p.c_str(), FO_READWRITE);
         if (fd >= 0) writeFile(fd, "user's", 6), closeFile(fd);
     }},
    {"a stream appended",
     [](const std::string& p) {
         if (FILE* f = openFileStream(p.c_str(), "a")) std::fputs("user's", f), std::fclose(f);
     }},
    {"a stream written",
     [](const std::string& p) {
         if (FILE* f = openFileStream(p.c_str(), "w")) std::fputs("user's", f), std::fclose(f);
     }},
    {"a new file of its own",
     [](const std::string& p) {
         const int fd = createNewFile(p.c_str(), 0600);
         if (fd >= 0) closeFile(fd);
     }},
    {"folders", [](const std::string& p) { makeDirectory((p + "/a/b").c_str()); }},
};

// A user's home beside a folder of root's, in a folder anyone may pass.
struct UsersHome {
    zrxtest::OtherUser user;
    zrxtest::TempDir dir;
    std::string home = dir.file("home");
    zrxtest::RootsFolder roots{dir.file("roots")};
    UsersHome() {
        ::chmod(dir.str().c_str(), 0755);
        zrxtest::makeFolderOf(user, home, 0755);
    }
    // A link of the user's at path.
    void link(const std::string& target, const std::string& path) const {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0);
    }
};

}  // namespace

// Each writer at a name where the user planted a link to root's file, a
// dangling link into root's folder, or a hard link to root's file (made by
// root here, standing in for a system that lets users link others' files):
// root's file and folder stay as they were.
TEST(RootInAUsersFolder, PlantedLinksReachNothingOfRoots) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const struct Plant {
        const char* what;
        std::function<void(const UsersHome&, const std::string& at)> plant;
    } plants[] = {
        {"a link to root's file", [](const UsersHome& h, const std::string& at) { h.link(h.roots.file, at); }},
        {"a dangling link into root's folder",
         [](const UsersHome& h, const std::string& at) { h.link(h.roots.path + "/made", at); }},
        {"a hard link to root's file",
         [](const UsersHome& h, const std::string& at) { ASSERT_EQ(::link(h.roots.file.c_str(), at.c_str()), 0); }},
    };
    for (const Plant& p : plants) {
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(std::string(p.what) + ", " + w.what);
            const UsersHome h;
            const std::string at = h.home + "/planted";
            p.plant(h, at);
            w.write(at);
            EXPECT_TRUE(h.roots.untouched());
        }
    }
}

// The user swaps a folder of theirs with a link to root's folder as fast as
// they can while root writes into it in every way: nothing appears in
// root's folder and nothing there changes; all root made is the user's.
TEST(RootInAUsersFolder, ASwappedFolderLetsNothingIntoRoots) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const UsersHome h;
    const std::string zoren = h.home + "/zoren";
    ASSERT_TRUE(zrxtest::makeFolderOf(h.user, zoren, 0755));
    h.link(h.roots.path, h.home + "/swap");
    zrxtest::FolderSwapper swapper(h.user, zoren, h.home + "/swap");
    for (int round = 0; round < 30; ++round)
        for (const Writer& w : kWriters) w.write(zoren + "/" + std::to_string(round % 3));
    swapper.stop();
    EXPECT_TRUE(h.roots.untouched());
    for (const auto& e : std::filesystem::recursive_directory_iterator(zoren)) {
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, h.user.uid) << e.path();
    }
}

// A file of root's that an older version left in the user's folder goes to
// the user; root's files elsewhere, second names of them and links never do.
TEST(RootInAUsersFolder, OnlyRootsLeftoversAreHandedOver) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const UsersHome h;
    const std::string left = h.home + "/left.ini";
    zrxtest::writeFile(left, "root's leftover");
    EXPECT_TRUE(giveRootFileToFolderOwner(left.c_str()));
    struct stat st {};
    ASSERT_EQ(::stat(left.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, h.user.uid);
    EXPECT_EQ(st.st_gid, h.user.gid);

    const std::string hard = h.home + "/hard", soft = h.home + "/soft";
    ASSERT_EQ(::link(h.roots.file.c_str(), hard.c_str()), 0);
    h.link(h.roots.file, soft);
    for (const std::string& p : {hard, soft, h.roots.file}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(giveRootFileToFolderOwner(p.c_str()));
    }
    // A folder swapped for a link to root's is reached as the user: not at all.
    h.link(h.roots.path, h.home + "/swap");
    EXPECT_FALSE(giveRootFileToFolderOwner((h.home + "/swap/own").c_str()));
    EXPECT_TRUE(h.roots.untouched());
}

// Only the calling thread works with the user's rights, and only while the
// rights live; a path of root's keeps root's rights.
TEST(RootInAUsersFolder, TheUsersRightsAreTheThreadsAndEnd) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const UsersHome h;
    {
        const TUserFolderRights own(h.roots.file.c_str());
        EXPECT_FALSE(own.active());
        EXPECT_EQ(fileUserId(), 0u);
    }
    auto opensRootsFile = [&h] {
        const int fd = ::open(h.roots.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    };
    std::promise<void> go;
    std::future<bool> otherOpened = std::async(std::launch::async, [&] {
        go.get_future().wait();
        return opensRootsFile();
    });
    {
        const TUserFolderRights users((h.home + "/x").c_str());
        EXPECT_TRUE(users.active());
        EXPECT_EQ(fileUserId(), h.user.uid);
        EXPECT_FALSE(opensRootsFile());
        go.set_value();
        EXPECT_TRUE(otherOpened.get());
    }
    EXPECT_EQ(fileUserId(), 0u);
    EXPECT_TRUE(opensRootsFile());
}
