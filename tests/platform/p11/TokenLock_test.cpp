#include "platform/p11/TokenLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/container/ContainerCodes.h"
#include "platform/p11/TestPrograms.h"
#include "support/ContainerSaves.h"
#include "support/TempDir.h"

namespace {

using zrx::TCTokenLock;
using Mode = zrx::TCTokenLock::Mode;

// A token name of this test program alone.
std::string tokenName(const char* what) { return std::string("test#") + what + "-" + std::to_string(::getpid()); }

using zrxtest::EnvSetting;

// A program that takes the lock in its own environment and holds it until
// the test lets it go.
class Holder {
public:
    Holder(const std::string& token, Mode mode, const char* runtimeFolder, const char* home) {
        if (::pipe(held_) != 0 || ::pipe(release_) != 0) ADD_FAILURE() << "no pipes";
        pid_ = ::fork();
        if (pid_ != 0) return;
        if (runtimeFolder) setenv("XDG_RUNTIME_DIR", runtimeFolder, 1);
        else unsetenv("XDG_RUNTIME_DIR");
        setenv("HOME", home, 1);
        TCTokenLock lock;
        const char ok = lock.lock(token, mode) == 0 ? 'y' : 'n';
        if (::write(held_[1], &ok, 1) != 1) ::_exit(2);
        char c;
        if (::read(release_[0], &c, 1) < 0) ::_exit(3);
        lock.unlock();
        ::_exit(0);
    }
    ~Holder() {
        release();
        for (int fd : {held_[0], held_[1], release_[0], release_[1]}) ::close(fd);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool held() {
        char c = 'n';
        return ::read(held_[0], &c, 1) == 1 && c == 'y';
    }
    // Lets go and waits for the program's end.
    void release() {
        if (pid_ <= 0) return;
        const char c = 'r';
        if (::write(release_[1], &c, 1) != 1) ADD_FAILURE() << "the holder is gone";
        int status = 0;
        ::waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int held_[2] = {-1, -1};
    int release_[2] = {-1, -1};
};

// Programs of one user started in different environments (with and
// without a runtime folder, with another home) take the same lock on a
// token: one waits for the other. Shared holders let each other in and keep
// a writer out. The lock file goes with its last holder.
TEST(TokenLock, ProgramsOfOneUserShareItWhateverTheirEnvironment) {
    zrxtest::TempDir dir;
    const std::string runtime = dir.file("run"), home = dir.file("home");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    const zrxtest::ShortSaveLockWait shortWait(300);
    const struct {
        const char* name;
        Mode held;
        const char* holderRuntime;
        const char* waiterRuntime;
        Mode wanted;
        KResult answer;
    } rows[] = {
        {"runtime folder, then none", Mode::exclusive, runtime.c_str(), nullptr, Mode::exclusive,
         zrx::container::kErrSaveBusy},
        {"none, then runtime folder", Mode::exclusive, nullptr, runtime.c_str(), Mode::shared,
         zrx::container::kErrSaveBusy},
        {"readers side by side", Mode::shared, runtime.c_str(), nullptr, Mode::shared, 0},
        {"a writer behind a reader", Mode::shared, nullptr, runtime.c_str(), Mode::exclusive,
         zrx::container::kErrSaveBusy},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string token = tokenName(row.name);
        Holder holder(token, row.held, row.holderRuntime, home.c_str());
        ASSERT_TRUE(holder.held());
        {
            const EnvSetting run("XDG_RUNTIME_DIR", row.waiterRuntime);
            TCTokenLock lock;
            EXPECT_EQ(row.answer, lock.lock(token, row.wanted));
        }
        holder.release();
        TCTokenLock lock;
        EXPECT_EQ(0u, lock.lock(token, row.wanted)) << "still held after the holder let go";
        lock.unlock();
        EXPECT_FALSE(std::filesystem::exists(zrx::tokenLockFile(token))) << "the lock file stayed";
    }
}

// Programs taking the lock over and over, each writer changing a counter in
// two steps and each reader checking it never sees a step half done: no
// two writers, and no writer and reader, ever hold it at once, although
// every holder removes the file when it lets go.
TEST(TokenLock, RemovingFreeLockFilesNeverLetsTwoHoldersIn) {
    zrxtest::TempDir dir;
    const std::string counter = dir.file("counter"), token = tokenName("counter");
    zrxtest::writeFile(counter, "0");
    constexpr int kPrograms = 3, kRounds = 40;
    zrxtest::TestPrograms programs;
    for (int p = 0; p < kPrograms; ++p)
        programs.add([&, p](zrxtest::TestPrograms::Report& report) {
            for (int round = 0; round < kRounds; ++round) {
                const bool writer = (round + p) % 2 == 0;
                TCTokenLock lock;
                if (lock.lock(token, writer ? Mode::exclusive : Mode::shared) != 0) {
                    report.line("not locked");
                    continue;
                }
                const std::string seen = zrxtest::readFile(counter);
                if (seen.empty() || seen.find_first_not_of("0123456789") != std::string::npos) {
                    report.line("a reader or writer beside a writer");
                    continue;
                }
                if (!writer) continue;
                zrxtest::writeFile(counter, "busy");
                ::usleep(200);
                zrxtest::writeFile(counter, std::to_string(std::stoi(seen) + 1));
            }
            return 0;
        });
    ASSERT_EQ(programs.run(), std::vector<int>(kPrograms, 0));
    for (const std::string& line : programs.lines()) ADD_FAILURE() << line;
    EXPECT_EQ(std::to_string(kPrograms * kRounds / 2), zrxtest::readFile(counter));
    EXPECT_FALSE(std::filesystem::exists(zrx::tokenLockFile(token)));
}

// The token locks of this test in a folder of its own, that no other
// program of the user sweeps meanwhile.
class OwnLockFolder {
public:
    explicit OwnLockFolder(const std::string& folder) { zrx::setTokenLockFolder(folder); }
    ~OwnLockFolder() { zrx::setTokenLockFolder({}); }
    OwnLockFolder(const OwnLockFolder&) = delete;
    OwnLockFolder& operator=(const OwnLockFolder&) = delete;
};

// A program killed while it held a lock leaves its file; the next program
// to take a token lock removes it, and the file of a lock held stays.
TEST(TokenLock, AKilledHoldersFileGoesWithTheNextProgram) {
    zrxtest::TempDir dir;
    const OwnLockFolder own(dir.file("locks"));
    const std::string killed = tokenName("killed"), held = tokenName("held");
    {
        zrxtest::TestPrograms holderKilled;
        holderKilled.add([&](zrxtest::TestPrograms::Report&) {
            TCTokenLock lock;
            if (lock.lock(killed, Mode::exclusive) != 0) return 2;
            ::_exit(0);  // without letting go
        });
        ASSERT_EQ(holderKilled.run(), std::vector<int>{0});
    }
    ASSERT_TRUE(std::filesystem::exists(zrx::tokenLockFile(killed)));
    // Another program of the user takes a lock of its own meanwhile, and
    // sweeps the user's folder: not this test's.
    {
        zrxtest::TestPrograms other;
        other.add([&](zrxtest::TestPrograms::Report&) {
            zrx::setTokenLockFolder({});
            TCTokenLock lock;
            return lock.lock(tokenName("other"), Mode::shared) == 0 ? 0 : 2;
        });
        ASSERT_EQ(other.run(), std::vector<int>{0});
    }
    ASSERT_TRUE(std::filesystem::exists(zrx::tokenLockFile(killed)));
    Holder holder(held, Mode::shared, nullptr, dir.str().c_str());
    ASSERT_TRUE(holder.held());
    zrxtest::TestPrograms next;
    next.add([&](zrxtest::TestPrograms::Report&) {
        TCTokenLock lock;
        return lock.lock(tokenName("next"), Mode::shared) == 0 ? 0 : 2;
    });
    ASSERT_EQ(next.run(), std::vector<int>{0});
    EXPECT_FALSE(std::filesystem::exists(zrx::tokenLockFile(killed)));
    EXPECT_TRUE(std::filesystem::exists(zrx::tokenLockFile(held)));
    holder.release();
    EXPECT_FALSE(std::filesystem::exists(zrx::tokenLockFile(held)));
}

// One thread nests its locks on a token; a write inside its own read is
// refused, as the read could not keep what it saw.
TEST(TokenLock, LocksOfOneThreadNest) {
    const std::string token = tokenName("nested");
    TCTokenLock outer, inner, reader, writer;
    ASSERT_EQ(0u, outer.lock(token, Mode::exclusive));
    EXPECT_EQ(0u, inner.lock(token, Mode::exclusive));
    EXPECT_EQ(0u, reader.lock(token, Mode::shared));
    inner.unlock();
    reader.unlock();
    EXPECT_TRUE(std::filesystem::exists(zrx::tokenLockFile(token)));
    outer.unlock();
    EXPECT_FALSE(std::filesystem::exists(zrx::tokenLockFile(token)));
    ASSERT_EQ(0u, reader.lock(token, Mode::shared));
    EXPECT_EQ(zrx::container::kErrInvalidArg, writer.lock(token, Mode::exclusive));
}

}  // namespace
