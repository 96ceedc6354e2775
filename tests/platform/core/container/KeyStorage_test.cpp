// The file backend of key containers run as root on paths in a user's
// folder ("Сохранить как" or an open given there): a link there is the
// user's step, reached with the user's rights, never resolved first and
// then written or read as root. A save refused says why.
#include "platform/core/container/KeyStorage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/container/ContainerFile.h"
#include "platform/runtime/Messages.h"
#include "support/OtherUsers.h"
#include "support/TempDir.h"

using namespace zrx;
using namespace zrx::container;

namespace {

const char kPw[] = "correct horse 1";

ContainerImage image(const char* name) {
    ContainerImage img;
    img.meta.name = name;
    img.meta.profile = 2;
    return img;
}

// Saves are quick here; the default key derivation comes back afterwards.
struct QuickSaves {
    QuickSaves() { setDefaultKdf(KdfParams::scrypt(10, 1, 1)); }
    ~QuickSaves() { setDefaultKdf(KdfParams::scrypt()); }
};

std::string nameIn(const std::string& file) {
    ContainerImage img;
    const std::string bytes = zrxtest::readFile(file);
    if (decodeFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kPw, sizeof kPw - 1, img) != 0)
        return "(no container)";
    return img.meta.name;
}

}  // namespace

// Root saves a container onto names in a user's folder: the user's link to
// a container of root's, and one dangling into root's folder, reach
// nothing of root's (the save is refused, nothing is made); the user's
// link to the user's own container has that container replaced, as the
// user's, and stays a link; a link of root's own into the user's folder is
// followed as the user. Reading through the user's link to root's
// container reads nothing.
TEST(FileKeyStorage, RootsSaveAndReadThroughAUsersLinkReachOnlyWhatTheUserMay) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const QuickSaves quick;
    const zrxtest::HomesOfRootAndUser homes;
    const zrxtest::OtherUser& user = homes.user;
    const zrxtest::TempDir& dir = homes.dir;
    const std::string &home = homes.home, &own = homes.own;
    const zrxtest::RootsFolder roots(dir.file("roots"), {"root.pfx"});
    auto link = [&](const std::string& target, const std::string& at, bool users) {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
        if (users) {
            ASSERT_EQ(::lchown(at.c_str(), user.uid, user.gid), 0);
        }
    };
    const std::string mine = home + "/store/mine.pfx", theirs = home + "/theirs.pfx";
    ASSERT_TRUE(zrxtest::makeFolderOf(user, home + "/store", 0755));
    for (const std::string& f : {mine, theirs}) {
        TCFileKeyStorage made(f);
        ASSERT_EQ(made.save(kPw, image("the user's")), 0u);
        ASSERT_EQ(::chown(f.c_str(), user.uid, user.gid), 0);
    }
    link(roots.file, home + "/lnk2.pfx", true);
    link(roots.path + "/made.pfx", home + "/lnk3.pfx", true);
    link("store/mine.pfx", home + "/mine-link.pfx", true);
    link(theirs, own + "/to-theirs.pfx", false);
    for (const char* refused : {"/lnk2.pfx", "/lnk3.pfx"}) {
        SCOPED_TRACE(refused);
        TCFileKeyStorage s(home + refused);
        EXPECT_NE(s.save(kPw, image("root's save")), 0u);
    }
    for (const std::string& at : {home + "/mine-link.pfx", own + "/to-theirs.pfx"}) {
        SCOPED_TRACE(at);
        TCFileKeyStorage s(at);
        EXPECT_EQ(s.save(kPw, image("root's save")), 0u);
        struct stat st {};
        ASSERT_EQ(::lstat(at.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    for (const std::string& f : {mine, theirs}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(nameIn(f), "root's save");
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user.uid);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    std::string read;
    EXPECT_NE(readWholeFile(home + "/lnk2.pfx", read), 0u);
    EXPECT_EQ(read.find(roots.content), std::string::npos);
    EXPECT_TRUE(roots.untouched());
}

// A save whose folder cannot even be opened for its lock fails with the
// reason the write then meets, which is what the boxes say: a missing
// folder, and for root a folder all may write. Nothing is made there.
TEST(FileKeyStorage, ASaveWhoseFolderCannotBeLockedSaysWhy) {
    const QuickSaves quick;
    zrxtest::TempDir dir;
    const std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const struct Case {
        const char* what;
        bool rootOnly;  // a folder all may write refuses root's work alone
        std::string file, reason;
    } cases[] = {
        {"a missing folder", false, dir.file("missing/c.pfx"), "Нет такого файла или папки (-2)"},
        {"a folder all may write", true, shared + "/c.pfx",
         "папку '" + shared + "' могут изменять несколько пользователей"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && ::geteuid() != 0) continue;
        TCFileKeyStorage s(c.file);
        EXPECT_EQ(KRTL_GetTextMessage(s.save(kPw, image("refused"))).str(), c.reason);
    }
    EXPECT_TRUE(std::filesystem::is_empty(shared));
}
