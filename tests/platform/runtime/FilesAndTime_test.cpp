#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/Abort.h"
#include "platform/runtime/FileFailure.h"
#include "platform/runtime/FileHandles.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/TCDirectoryNode.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/VersionInfo.h"
#include "support/OtherUsers.h"
#include "support/TempDir.h"

ZRX_DECLARE_FILE_VERSION("2.5.0.17");

namespace {
int64_t g_nowMs = 0;
int64_t fakeClock() { return g_nowMs; }
}  // namespace

TEST(Files, PathsAndNames) {
    EXPECT_EQ(makePathName("/a/b/", "/c.txt"), "/a/b/c.txt");
    EXPECT_EQ(makePathName("", "c.txt"), "c.txt");
    EXPECT_EQ(makePathName("/", "c"), "/c");
    EXPECT_EQ(extractFileName("/a/b/c.tar.gz"), "c.tar.gz");
    EXPECT_EQ(extractFilePath("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(getExt("/a.b/c"), "");
    EXPECT_EQ(getExt("/a/c.INI"), ".INI");
    EXPECT_EQ(getExt("/a/.hidden"), "");
    EXPECT_EQ(changeFileExt("/a/App.exe", ""), "/a/App");
    EXPECT_EQ(changeFileExt("/a/App", "ini"), "/a/App.ini");
    EXPECT_EQ(changeFileName("/a/cfg.xcfg", "printKeys.xcfg"), "/a/printKeys.xcfg");
}

TEST(Files, ModuleNameOverride) {
    EXPECT_FALSE(getModuleFileName().isEmpty());
    EXPECT_TRUE(dirExists(getModulePath().c_str()));
    setModuleFileName("ZrX509_ZERUvorido.exe");
    setModulePath("/opt/zoren");
    EXPECT_EQ(getModuleFileName(), "ZrX509_ZERUvorido.exe");
    EXPECT_EQ(getApplName(), "ZrX509_ZERUvorido");
    EXPECT_EQ(getModulePath(), "/opt/zoren");
    setModuleFileName("NoExtension");
    EXPECT_EQ(getApplName(), "NoExtension");
    setModuleFileName(nullptr);
    setModulePath(nullptr);
}

TEST(Files, HandlesAndWholeFiles) {
    zrxtest::TempDir dir;
    const std::string sub = dir.file("x/y/z");
    EXPECT_EQ(checkDir(sub.c_str(), 0, 0) < 0, true);
    EXPECT_EQ(checkDir(sub.c_str(), 1, 0), 0);
    EXPECT_EQ(makeDirectory(sub.c_str()), 0);

    const std::string f = dir.file("x/data.bin");
    const int h = openRegularFile(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(h, 0);
    EXPECT_EQ(writeFile(h, "hello", 5), 5);
    EXPECT_EQ(closeFile(h), 0);
    EXPECT_EQ(fileSize(f.c_str()), 5);
    EXPECT_LT(openRegularFile(dir.file("nope/a").c_str(), O_WRONLY | O_CREAT | O_TRUNC), 0);

    // The writability probe leaves nothing behind.
    const std::string probe = dir.file("x/ctx.tmp");
    const int t = createTemporaryFile(probe.c_str());
    ASSERT_GE(t, 0);
    EXPECT_TRUE(fileExists(probe.c_str()));
    closeFile(t);
    EXPECT_FALSE(fileExists(probe.c_str()));

    const std::string big(200000, 'q');
    ASSERT_EQ(writeBuff(f.c_str(), big.data(), big.size()), 0);
    size_t total = 0;
    auto feed = [](void* ctx, const void*, size_t len) {
        *static_cast<size_t*>(ctx) += len;
        return 0;
    };
    EXPECT_EQ(enumFileData(f.c_str(), feed, &total), 0);
    EXPECT_EQ(total, big.size());
    auto stop = [](void*, const void*, size_t) { return static_cast<int>(0xC080000Eu); };
    EXPECT_EQ(static_cast<uint32_t>(enumFileData(f.c_str(), stop, nullptr)), 0xC080000Eu);
    EXPECT_LT(enumFileData(dir.file("missing").c_str(), feed, &total), 0);

    EXPECT_EQ(copyFileTo(f.c_str(), sub.c_str()), 0);
    EXPECT_EQ(fileSize(makePathName(sub.c_str(), "data.bin").c_str()), static_cast<int64_t>(big.size()));
    EXPECT_LT(copyFileTo(f.c_str(), dir.file("absent").c_str()), 0);
    EXPECT_LT(copyFile(f.c_str(), makePathName(sub.c_str(), "data.bin").c_str(), true), 0);
}

// The one whole-file writer: links planted at a temporary name are never
// followed, the replaced file's mode stays, read-only files are refused and
// left alone, and temporaries left by killed writers go.
TEST(WholeFile, SafeAgainstPlantedLinksModesAndLeftovers) {
    zrxtest::TempDir dir;
    const std::string victim = dir.file("victim"), f = dir.file("list.txt");
    zrxtest::writeFile(victim, "keep me");
    ASSERT_EQ(0, ::symlink(victim.c_str(), (f + ".tmp~").c_str()));
    ASSERT_EQ(writeBuff(f.c_str(), "one", 3), 0);
    EXPECT_EQ(zrxtest::readFile(victim), "keep me");
    EXPECT_EQ(zrxtest::readFile(f), "one");

    struct stat st {};
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    ASSERT_EQ(writeBuff(f.c_str(), "two", 3), 0);
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    WholeFileWrite secret;
    secret.secret = true;
    ASSERT_EQ(writeWholeFile(f.c_str(), "key", 3, secret), 0);
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    EXPECT_EQ(writeBuff(f.c_str(), "three", 5), -EACCES);
    EXPECT_EQ(zrxtest::readFile(f), "key");
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0);

    // A writer killed before its rename leaves a temporary; an old one goes
    // with the next write to the folder, a recent one (maybe a live writer's)
    // stays.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WholeFileWrite killed;
        killed.beforeRename = [](const char*) { ::raise(SIGKILL); };
        writeWholeFile(f.c_str(), "lost", 4, killed);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(zrxtest::readFile(f), "key");
    auto temporaries = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().find(".zrxtmp-") != std::string::npos) out.push_back(e.path().string());
        return out;
    };
    const std::vector<std::string> left = temporaries();
    ASSERT_EQ(left.size(), 1u);
    const std::string recent = dir.file(".other.zrxtmp-recent");
    zrxtest::writeFile(recent, "x");
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, left[0].c_str(), old, 0), 0);
    ASSERT_EQ(writeBuff(f.c_str(), "four", 4), 0);
    EXPECT_EQ(temporaries(), std::vector<std::string>{recent});
}

// Two writers at once: a reader sees one whole file or the other, never a
// partial or empty one.
TEST(WholeFile, ConcurrentWritersNeverShowAPartialFile) {
    zrxtest::TempDir dir;
    const std::string f = dir.file("tokens.lst");
    const std::string a(100000, 'a'), b(150000, 'b');
    ASSERT_EQ(writeBuff(f.c_str(), a.data(), a.size()), 0);
    std::vector<pid_t> writers;
    for (const std::string* text : {&a, &b}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < 150; ++i) writeBuff(f.c_str(), text->data(), text->size());
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    int bad = 0;
    for (int i = 0; i < 400; ++i) {
        std::string now;
        if (readBuff(f.c_str(), now) != 0 || (now != a && now != b)) ++bad;
    }
    for (pid_t pid : writers) ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(bad, 0);
}

// A save keeps the owner and group of the file it replaces where the writer
// may set them; where the owner could no longer open the new file as before,
// it is refused and the file stays exactly as it was.
TEST(WholeFile, KeepsTheOwnerOrRefusesToShutThemOut) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "running as other users needs root";
    // A user and a group member without accounts, their shared group, and an
    // account ("nobody") whose groups the writer can look up.
    const uid_t own = zrxtest::unusedId(61000), mem = zrxtest::unusedId(own + 1);
    const gid_t grp = zrxtest::unusedId(mem + 1);
    const struct passwd* account = ::getpwnam("nobody");
    const uid_t acc = account ? account->pw_uid : 0;
    const gid_t accGrp = account ? account->pw_gid : 0;
    const int refused = kErrOwnerShutOut;
    struct Owned {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    struct Case {
        const char* what;
        Owned before;
        bool secret;
        uid_t saver;
        std::vector<gid_t> saverGroups;  // the first is the primary group
        int expected;
        Owned after;
    } cases[] = {
        {"root saves a user's secret", {own, grp, 0600}, true, 0, {0}, 0, {own, grp, 0600}},
        {"root saves a user's shared list", {own, grp, 0664}, false, 0, {0}, 0, {own, grp, 0664}},
        {"the owner saves a secret that was wider", {own, grp, 0640}, true, own, {own, grp}, 0, {own, grp, 0600}},
        {"a member saves the owner's secret", {own, grp, 0660}, true, mem, {mem, grp}, refused, {own, grp, 0660}},
        {"a member saves a list of a member", {acc, accGrp, 0660}, false, mem, {mem, accGrp}, 0, {mem, accGrp, 0660}},
        {"a member saves a list of an outsider", {acc, grp, 0660}, false, mem, {mem, grp}, refused, {acc, grp, 0660}},
        {"anyone saves a list everyone may write", {own, grp, 0666}, false, mem, {mem}, 0, {mem, mem, 0666}},
    };
    // The users save in a folder all may write; root in a folder of its own
    // (one all may write is refused to root: any user could change it).
    zrxtest::TempDir dir, roots;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0777), 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!account && c.before.uid == acc) {
            ADD_FAILURE() << "no account \"nobody\" to own the file";
            continue;
        }
        const std::string f = (c.saver == 0 ? roots : dir).file("file" + std::to_string(++n));
        zrxtest::writeFile(f, "before");
        ASSERT_EQ(::chown(f.c_str(), c.before.uid, c.before.gid), 0);
        ASSERT_EQ(::chmod(f.c_str(), c.before.mode), 0);
        WholeFileWrite how;
        how.secret = c.secret;
        const int rc = zrxtest::runAs(c.saver, c.saverGroups[0], c.saverGroups,
                                      [&] { return writeWholeFile(f.c_str(), "after", 5, how); });
        EXPECT_EQ(rc, c.expected);
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.after.uid);
        EXPECT_EQ(st.st_gid, c.after.gid);
        EXPECT_EQ(st.st_mode & 07777, c.after.mode);
        EXPECT_EQ(zrxtest::readFile(f), c.expected == 0 ? "after" : "before");
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".zrxtmp-"), std::string::npos) << e.path();
}

// What root makes in a user's folder (run with that user's HOME, as sudo
// without -H leaves it) is that user's: every way the program makes a file
// or a folder makes it with the user's rights, a level at a time. A file of
// root's that was already there keeps its owner, and in a folder of root's
// own nothing changes.
TEST(Files, WhatRootMakesInAUsersFolderIsTheUsers) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "giving files to other users needs root";
    const zrxtest::OtherUser other;
    const uid_t user = other.uid;
    const gid_t group = other.gid;
    zrxtest::TempDir dir;
    const std::string home = dir.file("home");
    ASSERT_TRUE(zrxtest::makeFolderOf(other, home, 0755));
    const std::string source = dir.file("source.txt");
    zrxtest::writeFile(source, "copied");
    const struct Maker {
        const char* what;
        const char* made;  // what is made, inside the folder the case is given
        std::function<bool(const std::string& made)> make;
    } makers[] = {
        {"folders, three levels", "a/b/c", [](const std::string& f) { return makeDirectory(f.c_str()) == 0; }},
        {"a whole file", "settings.ini", [](const std::string& f) { return writeBuff(f.c_str(), "x", 1) == 0; }},
        {"a secret whole file", "c.zrx",
         [](const std::string& f) {
             WholeFileWrite how;
             how.secret = true;
             return writeWholeFile(f.c_str(), "x", 1, how) == 0;
         }},
        {"a copy", "copy.txt", [&](const std::string& f) { return copyFile(source.c_str(), f.c_str()) == 0; }},
        {"a copy from a handle", "held.txt",
         [&](const std::string& f) {
             const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
             const bool copied = copyOpenFile(fd, f.c_str()) == 0;
             ::close(fd);
             return copied;
         }},
        {"folders like their parents, two levels", "p/q",
         [](const std::string& f) { return makeDirectoryLikeParents(f.c_str()) == 0; }},
        {"a log opened for appending", "day.log",
         [](const std::string& f) {
             const int fd = openRegularFile(f.c_str(), O_WRONLY | O_CREAT | O_APPEND);
             return fd >= 0 && closeFile(fd) == 0;
         }},
        {"a download", "file.bin",
         [](const std::string& f) {
             const int fd = openRegularFile(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
             return fd >= 0 && closeFile(fd) == 0;
         }},
        {"a stream", "events.dbg.txt",
         [](const std::string& f) {
             FILE* s = openFileStream(f.c_str(), "a+");
             return s && std::fclose(s) == 0;
         }},
        {"a new file of its own", "registry.sqlite",
         [](const std::string& f) {
             const int fd = createNewFile(f.c_str(), 0600);
             return fd >= 0 && closeFile(fd) == 0;
         }},
    };
    for (const Maker& m : makers) {
        SCOPED_TRACE(m.what);
        const std::string made = home + "/" + m.made;
        ASSERT_TRUE(m.make(made));
        // Every level made, up to the user's folder.
        for (std::string level = made; level != home; level = level.substr(0, level.rfind('/'))) {
            struct stat st {};
            ASSERT_EQ(::lstat(level.c_str(), &st), 0) << level;
            EXPECT_EQ(st.st_uid, user) << level;
            EXPECT_EQ(st.st_gid, group) << level;
        }
        // In root's own folder it stays root's.
        const std::string own = dir.file(m.made);
        ASSERT_TRUE(m.make(own));
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
    }
    // One of root's that was there is not root's run's to write there (it
    // has the user's rights): it keeps its owner and content.
    const std::string kept = home + "/kept.log";
    zrxtest::writeFile(kept, "root's");
    EXPECT_EQ(openRegularFile(kept.c_str(), O_WRONLY | O_CREAT | O_APPEND), -EACCES);
    EXPECT_EQ(openFileStream(kept.c_str(), "a"), nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(zrxtest::readFile(kept), "root's");
}

// Every open of a name the program did not just make takes a regular file
// only, and never waits on what else is there: a FIFO without a reader or
// writer (logs, settings and stores opened to read, write or append) and a
// device are refused with their own reason. Run in a child, so that an
// open that waits fails the case instead of holding it.
TEST(Files, AFifoOrDeviceIsRefusedWithoutWaiting) {
    zrxtest::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60);
        int wrong = 0;
        for (const char* at : {fifo.c_str(), "/dev/null"}) {
            for (int flags : {O_RDONLY, O_WRONLY | O_CREAT, O_RDWR | O_CREAT, O_WRONLY | O_CREAT | O_APPEND,
                              O_WRONLY | O_CREAT | O_TRUNC})
                if (openRegularFile(at, flags) != kErrNotAFile) wrong |= 1;
            for (const char* how : {"r", "w", "a", "a+"})
                if (openFileStream(at, how) || errno != -kErrNotAFile) wrong |= 2;
            std::string out;
            if (readBuff(at, out) != kErrNotAFile) wrong |= 4;
            if (copyFile(at, dir.file("copy").c_str()) != kErrNotAFile) wrong |= 8;
        }
        ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "an open waited on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: openRegularFile, 2: openFileStream, 4: readBuff, 8: copyFile";
    EXPECT_FALSE(std::filesystem::exists(dir.file("copy")));
}

// The reason a layer notes for its box is the noting thread's own: a read
// failing on another thread meanwhile (a worker's, say) neither replaces it
// nor gives a thread that noted nothing a reason for its box.
TEST(Files, EachThreadNotesItsOwnFailureReason) {
    zrxtest::TempDir dir;
    std::string out;
    const int missing = readBuff(dir.file("missing").c_str(), out);
    ASSERT_EQ(missing, -ENOENT);
    noteFileFailure(missing);
    std::string otherLine, quietLine;
    std::thread([&] {
        std::string bytes;
        const int folder = readBuff(dir.str().c_str(), bytes);
        noteFileFailure(folder);
        otherLine = lastFileFailureLine().str();
    }).join();
    std::thread([&] { quietLine = lastFileFailureLine().str(); }).join();
    EXPECT_EQ(lastFileFailureLine().str(), "\n" + rtlTextError(-ENOENT).str());
    EXPECT_EQ(otherLine, "\n" + rtlTextError(-EISDIR).str());
    EXPECT_EQ(quietLine, "");
    noteFileFailure(0);
}

// Folders are made one level at a time, links on the way and at the last
// name followed to what they name; a file in the way is no folder.
TEST(Files, FoldersAreMadeLevelByLevelThroughLinks) {
    zrxtest::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("real", dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink("made", dir.file("dangling").c_str()), 0);
    zrxtest::writeFile(dir.file("file"), "x");
    EXPECT_EQ(makeDirectory(dir.file("link/a/b").c_str()), 0);
    EXPECT_TRUE(dirExists(dir.file("real/a/b").c_str()));
    EXPECT_EQ(makeDirectory(dir.file("link").c_str()), 0);
    EXPECT_EQ(makeDirectory(dir.file("dangling").c_str()), 0);
    EXPECT_TRUE(dirExists(dir.file("made").c_str()));
    EXPECT_EQ(makeDirectory(dir.file("file").c_str()), -ENOTDIR);
    EXPECT_EQ(makeDirectory(dir.file("file/x").c_str()), -ENOTDIR);
    EXPECT_EQ(makeDirectory((dir.file("real") + "/./c/../d/").c_str()), 0);
    EXPECT_TRUE(dirExists(dir.file("real/d").c_str()));
}

// Folders made like their parents take, level by level, the mode of the
// folder each is made in, whatever the umask; one already there keeps its
// own.
TEST(Files, FoldersMadeLikeTheirParentsTakeTheirModes) {
    zrxtest::TempDir dir;
    const std::string top = dir.file("top");
    ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(top.c_str(), 02751), 0);
    ASSERT_EQ(::mkdir((top + "/kept").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((top + "/kept").c_str(), 0700), 0);
    const mode_t umask = ::umask(0077);
    EXPECT_EQ(makeDirectoryLikeParents((top + "/a/b").c_str()), 0);
    EXPECT_EQ(makeDirectoryLikeParents((top + "/kept/c/").c_str()), 0);
    ::umask(umask);
    for (const char* made : {"/a", "/a/b", "/kept/c"}) {
        struct stat st {};
        ASSERT_EQ(::stat((top + made).c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 07777, std::string(made) == "/kept/c" ? 0700u : 02751u) << made;
    }
    struct stat st {};
    ASSERT_EQ(::stat((top + "/kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    zrxtest::writeFile(dir.file("file"), "x");
    EXPECT_EQ(makeDirectoryLikeParents(dir.file("file/x").c_str()), -ENOTDIR);
}

// A copy from an open file takes what the handle holds, from its start,
// whatever its name leads to by then, and leaves the handle where it was;
// it is bound by the size given, and a handle on anything but a regular
// file is refused.
TEST(Files, ACopyFromAHandleTakesWhatTheHandleHolds) {
    zrxtest::TempDir dir;
    const std::string file = dir.file("checked"), to = dir.file("copy");
    zrxtest::writeFile(file, "what was checked");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char head[4];
    ASSERT_EQ(::read(fd, head, sizeof head), 4);
    zrxtest::writeFile(dir.file("planted"), "planted");
    ASSERT_EQ(::rename(dir.file("planted").c_str(), file.c_str()), 0);
    FileCopy how;
    how.newFileMode = 0640;
    EXPECT_EQ(copyOpenFile(fd, to.c_str(), how), 0);
    EXPECT_EQ(zrxtest::readFile(to), "what was checked");
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4);
    struct stat st {};
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    how.maxSize = 8;
    EXPECT_EQ(copyOpenFile(fd, dir.file("too big").c_str(), how), -EFBIG);
    EXPECT_FALSE(std::filesystem::exists(dir.file("too big")));
    ::close(fd);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    EXPECT_EQ(copyOpenFile(pipe[0], dir.file("piped").c_str()), kErrNotAFile);
    EXPECT_EQ(copyOpenFile(-1, dir.file("none").c_str()), -EBADF);
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_FALSE(std::filesystem::exists(dir.file("piped")));
}

// A sealed copy holds what the file held when it was taken: the file
// written over in place afterwards leaves it as it was, and nothing, this
// process included, can write, cut or grow it. Anything but a regular file
// is refused with its own error.
TEST(Files, ASealedCopyHoldsWhatWasTakenAndCannotChange) {
    zrxtest::TempDir dir;
    const std::string file = dir.file("update.bin");
    zrxtest::writeFile(file, "checked bytes");
    const int fd = openRegularFile(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    TSealedCopy copy;
    ASSERT_EQ(copy.take(fd), 0);
    ASSERT_EQ(::pwrite(fd, "changed", 7, 0), 7);
    ::close(fd);
    std::string held;
    ASSERT_EQ(copy.readAll(held, 100), 0);
    EXPECT_EQ(held, "checked bytes");
    EXPECT_LT(::pwrite(copy.handle(), "x", 1, 0), 0);
    EXPECT_NE(::ftruncate(copy.handle(), 0), 0);
    EXPECT_NE(::ftruncate(copy.handle(), 4096), 0);
    ASSERT_EQ(copy.readAll(held, 100), 0);
    EXPECT_EQ(held, "checked bytes");
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    TSealedCopy piped;
    EXPECT_EQ(piped.take(pipe[0]), kErrNotAFile);
    EXPECT_FALSE(piped.valid());
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// A file the process holds open is reached by the name the system gives it
// (/proc/self/fd/N, /dev/fd/N, /dev/stdin) through the path that name's text
// gives. One that no folder names any more has no such path: a process not
// root's reaches it as the kernel does, as its user would; root's run has
// no step to it to judge and refuses it (a user's own process as before).
TEST(Files, AnOpenFileIsReachedByItsProcessName) {
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    const std::string file = dir.file("held");
    zrxtest::writeFile(file, "held open");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::vector<std::string> names{"/proc/self/fd/" + std::to_string(fd), "/dev/fd/" + std::to_string(fd),
                                         "/dev/stdin"};
    const int input = ::dup(0);
    ASSERT_EQ(::dup2(fd, 0), 0);
    // 0 when every name reads what the file holds, copied and looked at.
    const auto reached = [&] {
        int missed = 0;
        for (const std::string& name : names) {
            std::string out;
            struct stat st {};
            if (readBuff(name.c_str(), out) != 0 || out != "held open") missed |= 1;
            if (statFile(name.c_str(), st) != 0 || st.st_size != 9) missed |= 2;
        }
        return missed;
    };
    EXPECT_EQ(reached(), 0);
    EXPECT_EQ(copyFile(names[0].c_str(), dir.file("copy").c_str()), 0);
    EXPECT_EQ(zrxtest::readFile(dir.file("copy")), "held open");
    ASSERT_EQ(::unlink(file.c_str()), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(reached(), 0);
    } else {
        for (const std::string& name : names) {
            std::string out;
            EXPECT_NE(readBuff(name.c_str(), out), 0) << name;
            EXPECT_EQ(out, "") << name;
        }
        EXPECT_NE(copyFile(names[0].c_str(), dir.file("copied").c_str()), 0);
        const zrxtest::OtherUser user;
        EXPECT_EQ(zrxtest::runAs(user.uid, user.gid, {user.gid}, reached), 0);
    }
    ::dup2(input, 0);
    ::close(input);
    ::close(fd);
}

TEST(Files, DirectoryTree) {
    zrxtest::TempDir dir;
    zrxtest::writeFile(dir.file("b.txt"), "1");
    zrxtest::writeFile(dir.file("a"), "1");
    makeDirectory(dir.file("sub").c_str());
    zrxtest::writeFile(dir.file("sub/c.txt"), "1");
    zrxtest::writeFile(dir.file("update.log"), "1");

    TCDirectoryNode n;
    auto skipLog = [](const char* p, bool, void*) { return getExt(p) != ".log"; };
    ASSERT_TRUE(n.buildTree(makePathName(dir.str().c_str(), "*.*").c_str(), false, false, skipLog, nullptr));
    ASSERT_EQ(n.count(), 2);
    EXPECT_EQ(*n.at(0), makePathName(dir.str().c_str(), "a"));
    EXPECT_EQ(*n.at(1), makePathName(dir.str().c_str(), "b.txt"));

    ASSERT_TRUE(n.buildTree(makePathName(dir.str().c_str(), "*.txt").c_str(), true, false));
    ASSERT_EQ(n.count(), 2);  // b.txt and the folder holding c.txt
    EXPECT_TRUE(n.at(1)->isDir());
    EXPECT_EQ(n.at(1)->count(), 1);
    EXPECT_FALSE(n.buildTree(dir.file("missing/*.*").c_str(), false, false));
}

TEST(Files, VersionInfo) {
    TCModuleVersionInfo v(0x02050011u);
    EXPECT_EQ(v.asText(), "2.5.0.17");
    TCModuleVersionInfo file;
    ASSERT_TRUE(getFileVerInfo(getModuleFullName().c_str(), file));
    EXPECT_EQ(file.asText(), "2.5.0.17");
    zrxtest::TempDir dir;
    zrxtest::writeFile(dir.file("plain"), "no marker");
    EXPECT_FALSE(getFileVerInfo(dir.file("plain").c_str(), file));
    EXPECT_FALSE(getFileVerInfo(dir.file("absent").c_str(), file));
}

TEST(Time, ClockDaysAndTexts) {
    setenv("TZ", "Europe/Kyiv", 1);
    tzset();
    // 2026-03-28 23:59:59.500 local (before the switch to summer time).
    TCDateTime d;
    d.year = 2026;
    d.month = 3;
    d.day = 28;
    d.hour = 23;
    d.minute = 59;
    d.second = 59;
    const int64_t t = fromLocalTime(d);
    g_nowMs = t * 1000 + 500;
    setTimeSource(&fakeClock);
    EXPECT_EQ(u_time(), t);
    const int64_t day1 = today();
    EXPECT_EQ(localTimeOf(day1).hour, 0);
    EXPECT_EQ(currentTime(), "2026-03-28 23:59:59.500");
    EXPECT_EQ(dateTimeStr(t, false), "28.03.2026");
    EXPECT_EQ(dateTimeStr(t, true), "28.03.2026 23:59:59");
    EXPECT_EQ(fileNameFromDate("log", "/l", "crt"), "/l/log20260328.crt");

    g_nowMs += 1000;  // midnight
    EXPECT_NE(today(), day1);
    EXPECT_EQ(fileNameFromDate("log", "/l", "crt"), "/l/log20260329.crt");
    // A calendar day across the DST change keeps the wall time.
    const int64_t next = incDays(t, 1);
    EXPECT_EQ(dateTimeStr(next, true), "29.03.2026 23:59:59");
    EXPECT_EQ(next - t, 23 * 3600);
    EXPECT_EQ(daysBetween(t, incDays(t, 366)), 366);
    EXPECT_EQ(dateTimeStr(0), "");

    // Times beyond 2038 work (64-bit).
    d.year = 2100;
    d.month = 1;
    d.day = 1;
    d.hour = d.minute = d.second = 0;
    const int64_t far = fromGmTime(d);
    EXPECT_GT(far, int64_t(4102444799));
    EXPECT_EQ(gmCompactStr(far), "21000101000000");
    int64_t back = 0;
    ASSERT_TRUE(parseGmCompact("21000101000000", back));
    EXPECT_EQ(back, far);
    EXPECT_FALSE(parseGmCompact("2100010100000x", back));
    EXPECT_FALSE(parseGmCompact("21001301000000", back));
    setTimeSource(nullptr);
}

namespace {
std::string g_order;
void hookA(int* flags, void*) {
    g_order += "A";
    (void)flags;
}
void hookB(int* flags, void*) {
    g_order += "B";
    *flags = 0;
}
}  // namespace

TEST(Abort, HooksRunLastFirst) {
    addAbortHook(&hookA);
    addAbortHook(&hookB);
    setAbortring(1);
    EXPECT_TRUE(isAborting());
    int flags = 1;
    doOnAnbort(&flags);
    EXPECT_EQ(g_order, "BA");
    EXPECT_EQ(flags, 0);
    removeAbortHook(&hookB);
    doOnAnbort(nullptr);
    EXPECT_EQ(g_order, "BAA");
    setAbortring(0);
    EXPECT_FALSE(isAborting());
}

// A process that switched core dumps off writes no core file: no size left
// for one, and not dumpable.
TEST(Abort, CoreDumpsAreSwitchedOff) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!disableCoreDumps()) ::_exit(1);
        rlimit r{};
        if (::getrlimit(RLIMIT_CORE, &r) != 0 || r.rlim_cur != 0 || r.rlim_max != 0) ::_exit(2);
        ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
