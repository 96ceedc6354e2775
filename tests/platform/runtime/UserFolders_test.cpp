// Root in a user's folders (run with that user's HOME): links, hard links and
// swapped folders the user plants reach nothing of root's, and what root
// makes there stays the user's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Messages.h"
#include "support/OtherUsers.h"
#include "support/TempDir.h"
#include "support/WaitingRootProcess.h"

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
         const int fd = openRegularFile(p.c_str(), O_WRONLY | O_CREAT | O_APPEND);
         if (fd >= 0) writeFile(fd, "user's", 6), closeFile(fd);
     }},
    {"a download made",
     [](const std::string& p) {
         const int fd = openRegularFile(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
         if (fd >= 0) writeFile(fd, "user's", 6), closeFile(fd);
     }},
    {"a file written in place",
     [](const std::string& p) {
         const int fd = openRegularFile(p.c_str(), O_RDWR | O_CREAT);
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

// A file of root's that an older version left in the user's folder is not
// root's run's to read or write there: its work has the user's rights, so a
// read and every writer in place are refused and the file stays root's with
// its mode and content; a whole file written there takes the name as a new
// file of the user's (as the user could), root's file never handed over.
TEST(RootInAUsersFolder, AFileOfRootsInTheUsersFolderIsNotRootsRunsThere) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const std::set<std::string> replacing = {"a whole file", "a secret whole file", "a copy"};
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.what);
        const UsersHome h;
        const std::string left = h.home + "/left.ini", second = h.dir.file("second name");
        zrxtest::writeFile(left, "root's leftover");
        ASSERT_EQ(::chmod(left.c_str(), 0600), 0);
        ASSERT_EQ(::link(left.c_str(), second.c_str()), 0);
        std::string out;
        EXPECT_EQ(readBuff(left.c_str(), out), -EACCES);
        w.write(left);
        struct stat st {};
        ASSERT_EQ(::lstat(left.c_str(), &st), 0);
        if (replacing.count(w.what)) {
            EXPECT_EQ(st.st_uid, h.user.uid);
            EXPECT_EQ(zrxtest::readFile(left), "user's");
        } else {
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(zrxtest::readFile(left), "root's leftover");
        }
        // Root's file, by its other name, as it was.
        ASSERT_EQ(::lstat(second.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(zrxtest::readFile(second), "root's leftover");
    }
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

namespace {

// The calling thread's supplementary groups.
std::vector<gid_t> threadGroups() {
    std::vector<gid_t> g(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    g.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(g.size()), g.data()), 0)));
    return g;
}

// A second user beside the home's user: the owner of a folder all may write.
zrxtest::OtherUser thirdUser(const zrxtest::OtherUser& user) {
    const uid_t uid = zrxtest::unusedId(std::max(user.uid, user.gid) + 1);
    return {uid, zrxtest::unusedId(uid + 1)};
}

// Root's own copy of a folder all may write (as /tmp is), inside the test's.
std::string rootsStickyFolder(const zrxtest::TempDir& dir) {
    const std::string sticky = dir.file("tmp");
    ::mkdir(sticky.c_str(), 0755);
    ::chmod(sticky.c_str(), 01777);
    return sticky;
}

}  // namespace

// The thread's groups are root's own again when the user's rights end, as
// its file identity is: a process it starts afterwards is root's whole.
TEST(RootInAUsersFolder, TheThreadsGroupsComeBackWithItsRights) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const UsersHome h;
    const std::vector<gid_t> saved = threadGroups();
    const std::vector<gid_t> roots{0, zrxtest::unusedId(h.user.gid + 1)};
    ASSERT_EQ(::setgroups(roots.size(), roots.data()), 0);
    {
        const TUserFolderRights users((h.home + "/x").c_str());
        ASSERT_TRUE(users.active());
        EXPECT_EQ(threadGroups(), std::vector<gid_t>{h.user.gid});
    }
    EXPECT_EQ(threadGroups(), roots);
    ASSERT_EQ(::setgroups(saved.size(), saved.data()), 0);
}

// The links of the process's own file system (its working folder, its root
// folder, the files it holds open, under /proc/self or /dev/fd) are
// followed on root's own steps only. Root stands in a folder of its own
// inside one no one else may enter, and holds a file of that folder open:
// the user's links to them read nothing, show nothing and copy nothing for
// the user, nor does such a path once the work has the user's rights.
// Root's own reads through them stay.
TEST(RootInAUsersFolder, TheProcesssOwnLinksLeadNowhereWithAUsersRights) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const UsersHome h;
    const std::string privy = h.dir.file("privy"), work = privy + "/work", notes = work + "/notes.txt";
    ASSERT_EQ(::mkdir(privy.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    zrxtest::writeFile(notes, "root's notes");
    ASSERT_EQ(::chmod(notes.c_str(), 0644), 0);
    const int held = ::open(notes.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const int cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(cwd, 0);
    ASSERT_EQ(::chdir(work.c_str()), 0);
    const std::string fd = std::to_string(held);
    for (const std::string& target :
         {std::string("/proc/self/cwd/notes.txt"), "/proc/self/root" + notes, "/proc/self/fd/" + fd,
          "/proc/" + std::to_string(::getpid()) + "/fd/" + fd, "/dev/fd/" + fd}) {
        SCOPED_TRACE(target);
        const std::string link = h.home + "/link";
        ::unlink(link.c_str());
        h.link(target, link);
        std::string out;
        EXPECT_NE(readBuff(link.c_str(), out), 0);
        EXPECT_EQ(out, "");
        EXPECT_FALSE(fileExists(link.c_str()));
        FileCopy how;
        how.readAsReceiver = true;
        EXPECT_NE(copyFile(link.c_str(), (h.home + "/copied").c_str(), false, how), 0);
        struct stat st {};
        EXPECT_NE(::lstat((h.home + "/copied").c_str(), &st), 0);
        {
            const TUserFolderRights users((h.home + "/x").c_str());
            ASSERT_TRUE(users.active());
            EXPECT_NE(readBuff(target.c_str(), out), 0);
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(readBuff(target.c_str(), out), 0);
        EXPECT_EQ(out, "root's notes");
    }
    EXPECT_EQ(::fchdir(cwd), 0);
    ::close(cwd);
    ::close(held);
    EXPECT_TRUE(h.roots.untouched());
}

namespace {

// The test process stands in a folder while this lives.
class StandingIn {
public:
    explicit StandingIn(const std::string& folder) : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        ok_ = back_ >= 0 && ::chdir(folder.c_str()) == 0;
    }
    ~StandingIn() {
        if (back_ < 0) return;
        if (::fchdir(back_) != 0) ADD_FAILURE() << "the working folder was not put back";
        ::close(back_);
    }
    StandingIn(const StandingIn&) = delete;
    StandingIn& operator=(const StandingIn&) = delete;
    bool ok() const { return ok_; }

private:
    int back_;
    bool ok_ = false;
};

// The test process's standard input is a handle while this lives.
class InputFrom {
public:
    explicit InputFrom(int fd) : back_(::dup(0)) { ok_ = back_ >= 0 && ::dup2(fd, 0) == 0; }
    ~InputFrom() {
        if (back_ < 0) return;
        ::dup2(back_, 0);
        ::close(back_);
    }
    InputFrom(const InputFrom&) = delete;
    InputFrom& operator=(const InputFrom&) = delete;
    bool ok() const { return ok_; }

private:
    int back_;
    bool ok_ = false;
};

}  // namespace

// The system's links to what a process of root's holds in a user's folder
// (the user's own `su` waiting at its prompt there: its working folder, a
// file of the user's open) and to what the test process itself holds there
// (standing in that folder, the file its standard input) are judged where
// they lead, as the plain path is: the user's step, named where root's run
// refuses to load from it. Root's file work through them has the user's
// rights: a file of theirs only root could read or write (mode 0) is
// neither read, written nor replaced, and what is made there is the user's.
TEST(RootInAUsersFolder, TheSystemsLinksAreJudgedWhereTheyLead) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const UsersHome h;
    const std::string secret = h.home + "/secret";
    zrxtest::writeFile(secret, "user's secret");
    ASSERT_EQ(::chown(secret.c_str(), h.user.uid, h.user.gid), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    const zrxtest::WaitingRootProcess su(h.home, {secret});
    ASSERT_TRUE(su.ready());
    const int held = ::open(secret.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string fd = std::to_string(held);
    {
        const StandingIn standing(h.home);
        ASSERT_TRUE(standing.ok());
        const InputFrom input(held);
        ASSERT_TRUE(input.ok());
        const struct Form {
            std::string path, plain;
        } forms[] = {
            {su.cwd(), h.home},
            {"/proc/self/cwd", h.home},
            {"/proc/thread-self/cwd", h.home},
            {"/dev/fd/../cwd", h.home},
            {su.proc() + "/root" + h.home, h.home},
            {su.fd(0), secret},
            {"/proc/self/fd/" + fd, secret},
            {"/proc/thread-self/fd/" + fd, secret},
            {"/dev/fd/" + fd, secret},
            {"/dev/stdin", secret},
        };
        for (const Form& f : forms) {
            SCOPED_TRACE(f.path);
            const TOthersStep plain = othersStepOf(f.plain.c_str()), step = othersStepOf(f.path.c_str());
            ASSERT_EQ(plain.kind, TOthersStep::User);
            EXPECT_EQ(step.kind, plain.kind);
            EXPECT_EQ(step.folder, plain.folder);
            EXPECT_EQ(step.uid, plain.uid);
            EXPECT_NE(refusedToRoot(f.path.c_str()).str().find(h.home), std::string::npos);
            const bool folder = f.plain == h.home;
            const std::string file = folder ? f.path + "/secret" : f.path;
            std::string out;
            EXPECT_NE(readBuff(file.c_str(), out), 0);
            EXPECT_EQ(out, "");
            EXPECT_NE(accessFile(file.c_str(), R_OK), 0);
            const int appended = openRegularFile(file.c_str(), O_WRONLY | O_APPEND);
            if (appended >= 0) writeFile(appended, "root's", 6), closeFile(appended);
            EXPECT_LT(appended, 0);
            // Through the links (a whole file at /dev/stdin itself would
            // replace that link of root's).
            WholeFileWrite through;
            through.throughLinks = true;
            EXPECT_NE(writeWholeFile(file.c_str(), "root's", 6, through), 0);
            if (!folder) continue;
            const std::string made = h.home + "/made";
            EXPECT_EQ(writeBuff((f.path + "/made").c_str(), "x", 1), 0);
            struct stat st {};
            ASSERT_EQ(::lstat(made.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, h.user.uid);
            ::unlink(made.c_str());
        }
    }
    ::close(held);
    struct stat st {};
    ASSERT_EQ(::lstat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, h.user.uid);
    EXPECT_EQ(st.st_mode & 07777, 0u);
    EXPECT_EQ(zrxtest::readFile(secret), "user's secret");
    EXPECT_TRUE(h.roots.untouched());
}

// A system's link whose text is no path to what it names (a pipe, a socket,
// a memory file, a file or working folder no folder names any more, one
// whose text now names another file) has no step root's run could judge:
// it is not root's own, the refusal names the link, and the file services
// read nothing through it. Root's own links (its working folder and a file
// it holds, in a folder of its own) stay root's own and read as before.
TEST(RootInAUsersFolder, ASystemsLinkWithNoPathToWhatItNamesIsNotRootsOwn) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "the judgement of root's run";
    const UsersHome h;
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
    std::vector<int> handles;
    const auto held = [&](int fd) {
        handles.push_back(fd);
        return self + std::to_string(fd);
    };
    int pipeEnds[2], pair[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int memory = ::memfd_create("kept", MFD_CLOEXEC);
    ASSERT_EQ(::write(memory, "in memory", 9), 9);
    const std::string gone = h.roots.path + "/gone", named = h.roots.path + "/named";
    zrxtest::writeFile(gone, "no name");
    zrxtest::writeFile(named, "first");
    const int goneFd = ::open(gone.c_str(), O_RDONLY | O_CLOEXEC),
              namedFd = ::open(named.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(goneFd, 0);
    ASSERT_GE(namedFd, 0);
    ASSERT_EQ(::unlink(gone.c_str()), 0);
    // The name of the held file, gone, and what its text now names.
    ASSERT_EQ(::unlink(named.c_str()), 0);
    zrxtest::writeFile(named + " (deleted)", "another");
    const std::string left = h.dir.file("left");
    ASSERT_EQ(::mkdir(left.c_str(), 0755), 0);
    const zrxtest::WaitingRootProcess inLeft(left, {});
    ASSERT_TRUE(inLeft.ready());
    ASSERT_EQ(::rmdir(left.c_str()), 0);
    const std::string refused[] = {held(pipeEnds[0]), held(pair[0]), held(memory),
                                   held(goneFd),      held(namedFd), inLeft.cwd()};
    for (const std::string& link : refused) {
        SCOPED_TRACE(link);
        const TOthersStep step = othersStepOf(link.c_str());
        EXPECT_EQ(step.kind, TOthersStep::SystemLink);
        EXPECT_EQ(step.folder, link.c_str());
        EXPECT_NE(refusedToRoot(link.c_str()).str().find("'" + link + "'"), std::string::npos);
        std::string out;
        EXPECT_NE(readBuff(link.c_str(), out), 0);
        EXPECT_EQ(out, "");
        EXPECT_NE(makeDirectory((link + "/made").c_str()), 0);
        // Nor may a library work on it by name.
        EXPECT_EQ(TUserFolderRights(link.c_str()).refusal(), -EACCES);
    }
    EXPECT_FALSE(std::filesystem::exists(left + " (deleted)"));
    ::unlink((named + " (deleted)").c_str());
    for (int fd : {pipeEnds[1], pair[1]}) ::close(fd);
    for (int fd : handles) ::close(fd);

    const int own = ::open(h.roots.file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    {
        const StandingIn standing(h.roots.path);
        ASSERT_TRUE(standing.ok());
        for (const std::string& link : {std::string("/proc/self/cwd/own"), "/proc/self/fd/" + std::to_string(own),
                                        "/dev/fd/" + std::to_string(own)}) {
            SCOPED_TRACE(link);
            EXPECT_FALSE(othersStepOf(link.c_str()));
            std::string out;
            EXPECT_EQ(readBuff(link.c_str(), out), 0);
            EXPECT_EQ(out, h.roots.content);
        }
        EXPECT_FALSE(othersStepOf("/proc/self/cwd"));
    }
    ::close(own);
    EXPECT_TRUE(h.roots.untouched());
}

// Root's work in a user's folder has that user's own groups, those of
// their account, not the group their folder carries: the user's home of
// root's group gives no look at a file of root's group through the user's
// link, while a file of a group the user is in is read; a file made there
// has the user's own group; and the thread's groups are the account's.
TEST(RootInAUsersFolder, TheUsersRightsHaveTheGroupsOfTheirAccount) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    zrxtest::MadeAccounts accounts;
    const gid_t team = accounts.group();
    const zrxtest::OtherUser user = accounts.account(0, {team});
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    const std::string home = dir.file("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::chown(home.c_str(), user.uid, 0), 0);
    const struct Case {
        const char* what;
        gid_t gid;
        bool read;
    } cases[] = {{"root's group", 0, false}, {"a group the user is in", team, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file(std::to_string(c.gid)), file = folder + "/file";
        ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
        ASSERT_EQ(::chown(folder.c_str(), 0, c.gid), 0);
        zrxtest::writeFile(file, "the group's");
        ASSERT_EQ(::chown(file.c_str(), 0, c.gid), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        const std::string link = home + "/" + std::to_string(c.gid);
        ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), user.uid, user.gid), 0);
        std::string out;
        EXPECT_EQ(readBuff(link.c_str(), out) == 0, c.read);
        EXPECT_EQ(out, c.read ? "the group's" : "");
    }
    ASSERT_EQ(writeBuff((home + "/made").c_str(), "x", 1), 0);
    struct stat st {};
    ASSERT_EQ(::stat((home + "/made").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.uid);
    EXPECT_EQ(st.st_gid, user.gid);
    const TUserFolderRights users((home + "/x").c_str());
    ASSERT_TRUE(users.active());
    std::vector<gid_t> groups = threadGroups();
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<gid_t>{std::min(user.gid, team), std::max(user.gid, team)}));
}

// Root's looks through a user's folder have the user's rights, as its work
// there has: a link of theirs to a file of root's shows no file and no
// size, and a copy into their folder that reads with the receiver's rights
// hands them nothing of root's; what they may read themselves is there and
// is copied, as theirs.
TEST(RootInAUsersFolder, LooksAndCopiesForAUserHaveTheUsersRights) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const UsersHome h;
    const std::string toRoots = h.home + "/to root's", own = h.home + "/own";
    h.link(h.roots.file, toRoots);
    zrxtest::writeFile(own, "the user's");
    ASSERT_EQ(::chown(own.c_str(), h.user.uid, h.user.gid), 0);
    EXPECT_FALSE(fileExists(toRoots.c_str()));
    EXPECT_EQ(fileSize(toRoots.c_str()), -1);
    EXPECT_TRUE(fileExists(own.c_str()));
    EXPECT_EQ(fileSize(own.c_str()), 10);
    EXPECT_TRUE(dirExists(h.home.c_str()));
    const std::string received = h.dir.file("received");
    ASSERT_TRUE(zrxtest::makeFolderOf(h.user, received, 0755));
    FileCopy how;
    how.readAsReceiver = true;
    EXPECT_EQ(copyFileTo(h.roots.file.c_str(), received.c_str(), how), -EACCES);
    EXPECT_EQ(copyFileTo(toRoots.c_str(), received.c_str(), how), -EACCES);
    struct stat st {};
    EXPECT_NE(::lstat((received + "/own").c_str(), &st), 0);
    EXPECT_NE(::lstat((received + "/to root's").c_str(), &st), 0);
    EXPECT_EQ(copyFileTo(own.c_str(), received.c_str(), how), 0);
    ASSERT_EQ(::stat((received + "/own").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, h.user.uid);
    EXPECT_EQ(zrxtest::readFile(received + "/own"), "the user's");
    EXPECT_TRUE(h.roots.untouched());
}

// Removals in a user's folder are the user's: a link the user planted goes,
// not what it names; through a folder swapped for a link to root's folder,
// a name of root's there stays, also one a temporary file of the program's
// had (removed when it is closed).
TEST(RootInAUsersFolder, RemovalsReachNothingOfRoots) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::OtherUser user;
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    const std::string home = dir.file("home");
    ASSERT_TRUE(zrxtest::makeFolderOf(user, home, 0755));
    const zrxtest::RootsFolder roots(dir.file("roots"), {"own", "temp"});
    auto usersLink = [&](const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
        ASSERT_EQ(::lchown(at.c_str(), user.uid, user.gid), 0);
    };
    usersLink(roots.file, home + "/link");
    EXPECT_EQ(removeFile((home + "/link").c_str()), 0);
    usersLink(roots.path, home + "/swap");
    EXPECT_NE(removeFile((home + "/swap/own").c_str()), 0);
    // The program's temporary file, its folder swapped before it is closed.
    const std::string work = home + "/work";
    ASSERT_TRUE(zrxtest::makeFolderOf(user, work, 0755));
    const int fd = createTemporaryFile((work + "/temp").c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(zrxtest::runAs(user.uid, user.gid, {user.gid},
                             [&] {
                                 return ::rename(work.c_str(), (work + ".old").c_str()) == 0 &&
                                                ::symlink(roots.path.c_str(), work.c_str()) == 0
                                            ? 0
                                            : 1;
                             }),
              0);
    closeFile(fd);
    EXPECT_TRUE(roots.untouched());
}

// A folder that more than one user may change on the way (a third user's
// folder all may write, holding this user's home; a folder its group may
// write, the group having a member besides the third user) is refused,
// naming it: through the user's link to the third user's private file no
// writer reaches it, and nothing is made there. In a sticky folder of
// root's all may write, the user's folder is theirs as ever.
TEST(RootInAUsersFolder, AFolderMoreThanOneUserMayChangeIsRefusedNamingIt) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::OtherUser user;
    const zrxtest::OtherUser third = thirdUser(user);
    zrxtest::MadeAccounts accounts;
    const gid_t group = accounts.group();
    accounts.account(0, {group});
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    const std::string shared = dir.file("shared"), grouped = dir.file("grouped");
    ASSERT_TRUE(zrxtest::makeFolderOf(third, shared, 0755));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_TRUE(zrxtest::makeFolderOf(third, grouped, 0755));
    ASSERT_EQ(::chown(grouped.c_str(), third.uid, group), 0);
    ASSERT_EQ(::chmod(grouped.c_str(), 0775), 0);
    const std::string privy = dir.file("third's"), secret = privy + "/private";
    ASSERT_TRUE(zrxtest::makeFolderOf(third, privy, 0700));
    zrxtest::writeFile(secret, "third's own");
    ASSERT_EQ(::chown(secret.c_str(), third.uid, third.gid), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    for (const std::string& folder : {shared, grouped}) {
        SCOPED_TRACE(folder);
        const std::string home = folder + "/home";
        ASSERT_TRUE(zrxtest::makeFolderOf(user, home, 0755));
        const std::string planted = home + "/planted";
        ASSERT_EQ(::symlink(secret.c_str(), planted.c_str()), 0);
        ASSERT_EQ(::lchown(planted.c_str(), user.uid, user.gid), 0);
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(w.what);
            w.write(planted);
            w.write(home + "/new");
        }
        EXPECT_EQ(writeBuff((home + "/new").c_str(), "x", 1), kErrSharedFolder);
        EXPECT_EQ(refusedFolder(), folder.c_str());
        EXPECT_NE(rtlTextError(kErrSharedFolder).pos(folder.c_str()), -1);
        struct stat st {};
        EXPECT_NE(::lstat((home + "/new").c_str(), &st), 0);
        ASSERT_EQ(::stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, third.uid);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(zrxtest::readFile(secret), "third's own");
    }
    const std::string sticky = rootsStickyFolder(dir), home = sticky + "/home";
    ASSERT_TRUE(zrxtest::makeFolderOf(user, home, 0755));
    EXPECT_EQ(writeBuff((home + "/new").c_str(), "x", 1), 0);
    struct stat st {};
    ASSERT_EQ(::stat((home + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.uid);
}

// A path with steps of two users (the user's link into a third user's
// folder) is refused, naming the third user's step: the third user's link
// there to the user's private file reaches it with none of the writers,
// nor does a folder made there, though the user's own rights would.
TEST(RootInAUsersFolder, APathThroughTwoUsersStepsIsRefusedNamingTheSecond) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const UsersHome h;
    const zrxtest::OtherUser third = thirdUser(h.user);
    const std::string secret = h.home + "/secret", thirds = h.dir.file("third's");
    zrxtest::writeFile(secret, "user's own");
    ASSERT_EQ(::chown(secret.c_str(), h.user.uid, h.user.gid), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_TRUE(zrxtest::makeFolderOf(third, thirds, 0755));
    const std::string planted = thirds + "/planted";
    ASSERT_EQ(::symlink(secret.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), third.uid, third.gid), 0);
    h.link(thirds, h.home + "/shared");
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.what);
        w.write(h.home + "/shared/planted");
    }
    EXPECT_EQ(writeBuff((h.home + "/shared/new").c_str(), "x", 1), kErrSharedFolder);
    EXPECT_EQ(refusedFolder(), thirds.c_str());
    struct stat st {};
    EXPECT_NE(::lstat((thirds + "/new").c_str(), &st), 0);
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(zrxtest::readFile(secret), "user's own");
    // The user's own path to the same file is theirs, as ever.
    EXPECT_EQ(writeBuff(secret.c_str(), "x", 1), 0);
}

// A folder its group may write is one more than one user may change only
// where an account besides the folder's owner belongs to the group (named
// among its members, or with it as its own group): a user's folder of their
// private group (umask 002) is worked on as theirs, as is root's folder of
// a group no one is in (/var/local, root:staff 2775) as root's. The same
// judgement decides which folders a run as root leaves (othersStepOf).
TEST(RootInAUsersFolder, AFolderItsGroupMayWriteIsSharedOnlyWithAnotherMember) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    zrxtest::MadeAccounts accounts;
    const zrxtest::OtherUser owner = accounts.account();
    const gid_t listed = accounts.group(), own = accounts.group(), empty = accounts.group(),
                ownersOnly = accounts.group();
    accounts.account(0, {listed});
    accounts.account(own);
    const zrxtest::OtherUser member = accounts.account(0, {ownersOnly});
    const struct Case {
        const char* what;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool shared;
    } cases[] = {
        {"a user's folder of their private group", owner.uid, owner.gid, 0775, false},
        {"a user's folder of a group with a member besides", owner.uid, listed, 0775, true},
        {"a user's folder of another account's own group", owner.uid, own, 0770, true},
        {"a user's folder of a group only they are in", member.uid, ownersOnly, 02775, false},
        {"root's folder of a group no one is in", 0, empty, 02775, false},
        {"root's folder of a group with a member", 0, listed, 02775, true},
        {"root's folder of another account's own group", 0, own, 0775, true},
        {"a user's folder all may write of their private group", owner.uid, owner.gid, 0777, true},
    };
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file("f" + std::to_string(++n)), file = folder + "/new";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        const TOthersStep step = othersStepOf(file.c_str());
        struct stat st {};
        if (c.shared) {
            EXPECT_EQ(writeBuff(file.c_str(), "x", 1), kErrSharedFolder);
            EXPECT_EQ(refusedFolder(), folder.c_str());
            EXPECT_NE(::lstat(file.c_str(), &st), 0);
            EXPECT_EQ(step.kind, TOthersStep::Shared);
            EXPECT_EQ(step.folder, folder.c_str());
            continue;
        }
        EXPECT_EQ(writeBuff(file.c_str(), "x", 1), 0);
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(step.kind, c.uid == 0 ? TOthersStep::None : TOthersStep::User);
    }
}

// In a sticky folder of root's all may write, names root's file work is
// about to make appear meanwhile: the user makes and removes a folder of
// theirs there with a link inside to root's folder, and plants and removes
// a link to root's file, as fast as they can, while root makes folders and
// appends a log at those names. Each name that appeared is the user's step,
// so nothing reaches root's folder (the kernel's guards off or on).
TEST(RootInAUsersFolder, NamesThatAppearMeanwhileAreTheirOwnersSteps) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::OtherUser user;
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    const zrxtest::RootsFolder roots(dir.file("roots"));
    const std::string sticky = rootsStickyFolder(dir);
    const std::string folder = sticky + "/home", log = sticky + "/made.log";
    const pid_t racer = ::fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(1);
        const std::string inside = folder + "/a";
        for (;;) {
            ::mkdir(folder.c_str(), 0755);
            ::symlink(roots.path.c_str(), inside.c_str());
            ::symlink(roots.file.c_str(), log.c_str());
            ::unlink(inside.c_str());
            ::rmdir(folder.c_str());
            ::unlink(log.c_str());
        }
    }
    // Root takes away what it made itself, so that the next round races again.
    auto clear = [&] {
        struct stat st {};
        for (const std::string& p : {folder + "/a/b/c", folder + "/a/b", folder + "/a", folder})
            if (::lstat(p.c_str(), &st) == 0 && st.st_uid == 0) ::rmdir(p.c_str());
        if (::lstat(log.c_str(), &st) == 0 && st.st_uid == 0) ::unlink(log.c_str());
    };
    const char* rounds = std::getenv("ZRX_SWAP_ROUNDS");
    for (int i = 0, n = rounds ? std::atoi(rounds) : 300; i < n; ++i) {
        makeDirectory((folder + "/a/b/c").c_str());
        const int fd = openRegularFile(log.c_str(), O_WRONLY | O_CREAT | O_APPEND);
        if (fd >= 0) writeFile(fd, "root's log\n", 11), closeFile(fd);
        clear();
    }
    ::kill(racer, SIGKILL);
    ::waitpid(racer, nullptr, 0);
    EXPECT_TRUE(roots.untouched());
}

// In a sticky folder of root's all may write, a name that is there (as one
// that appeared meanwhile would be) is its owner's step: a user's file there
// is worked on with the user's rights, so root writes, reads and cuts short
// nothing of it the user could not; and a second name of a file of root's
// there (a hard link root made, standing in for a system that lets users
// link others' files) is refused, naming the folder.
TEST(RootInAUsersFolder, ANameInAStickyFolderIsItsOwnersStep) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::OtherUser user;
    const struct Case {
        const char* what;
        mode_t usersMode;  // the user's file planted at the name; 0: a hard link to root's file
        std::function<int(const std::string& at)> work;
        int expected;
    } cases[] = {
        {"a user's read-only file opened for writing", 0444,
         [](const std::string& at) {
             const int fd = openRegularFile(at.c_str(), O_WRONLY);
             if (fd >= 0) writeFile(fd, "root's", 6), closeFile(fd);
             return fd < 0 ? fd : 0;
         },
         -EACCES},
        {"a user's read-only file cut short", 0444,
         [](const std::string& at) {
             const int fd = openRegularFile(at.c_str(), O_WRONLY | O_TRUNC);
             if (fd >= 0) closeFile(fd);
             return fd < 0 ? fd : 0;
         },
         -EACCES},
        {"a user's write-only file read", 0200,
         [](const std::string& at) {
             std::string out;
             return readBuff(at.c_str(), out);
         },
         -EACCES},
        {"root's file appended through a second name", 0,
         [](const std::string& at) {
             const int fd = openRegularFile(at.c_str(), O_WRONLY | O_APPEND);
             if (fd >= 0) writeFile(fd, "planted", 7), closeFile(fd);
             return fd < 0 ? fd : 0;
         },
         kErrSharedFolder},
        {"root's file read through a second name", 0,
         [](const std::string& at) {
             std::string out;
             return readBuff(at.c_str(), out);
         },
         kErrSharedFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zrxtest::TempDir dir;
        ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
        const zrxtest::RootsFolder roots(dir.file("roots"));
        const std::string sticky = rootsStickyFolder(dir), at = sticky + "/name";
        if (c.usersMode) {
            zrxtest::writeFile(at, "the user's");
            ASSERT_EQ(::chown(at.c_str(), user.uid, user.gid), 0);
            ASSERT_EQ(::chmod(at.c_str(), c.usersMode), 0);
        } else {
            ASSERT_EQ(::link(roots.file.c_str(), at.c_str()), 0);
        }
        EXPECT_EQ(c.work(at), c.expected);
        if (c.expected == kErrSharedFolder) {
            EXPECT_EQ(refusedFolder().str(), sticky);
        }
        if (c.usersMode) {
            EXPECT_EQ(zrxtest::readFile(at), "the user's");
        }
        ::unlink(at.c_str());
        EXPECT_TRUE(roots.untouched());
    }
}
