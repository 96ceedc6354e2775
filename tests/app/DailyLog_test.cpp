#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DailyLog.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/TimeUtils.h"
#include "support/OtherUsers.h"
#include "support/ProgramLanguage.h"
#include "support/TempDir.h"

namespace {
int64_t g_nowMs = 0;
int64_t fakeClock() { return g_nowMs; }

// A clock at a local wall time.
void setNow(int year, int month, int day, int hour, int minute, int second) {
    TCDateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    g_nowMs = fromLocalTime(d) * 1000;
}

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> r;
    const std::string data = zrxtest::readFile(path);
    size_t b = 0;
    for (size_t e; (e = data.find('\n', b)) != std::string::npos; b = e + 1) r.push_back(data.substr(b, e - b));
    if (b < data.size()) r.push_back(data.substr(b));
    return r;
}

class DailyLog : public ::testing::Test {
protected:
    void SetUp() override {
        resetDailyLog();
        setTimeSource(&fakeClock);
        setNow(2026, 12, 10, 23, 59, 58);
        logDir = dir.file("logs");
        makeDirectory(logDir.c_str());
    }
    void TearDown() override {
        resetDailyLog();
        setTimeSource(nullptr);
    }
    zrxtest::TempDir dir;
};

std::vector<std::string> g_grabbed;
KV_HLogOutFunc g_prev = nullptr;
int grabber(uint32_t code, const char* text) {
    g_grabbed.emplace_back(text);
    return g_prev ? g_prev(code, text) : 0;
}
}  // namespace

TEST_F(DailyLog, LineFormatAndFileName) {
    ASSERT_EQ(openLogFile(), 0);
    EXPECT_EQ(csGetHLogOutFunc(), &writeLogLine);
    EXPECT_EQ(currentLogFileName(), makePathName(logDir.c_str(), "log20261210.crt"));
    KV_HLogFmtText(0, "Запуск %s", "программы");
    KV_HLogFmtText(0xC0800005u, "Ошибка");
    KV_HLogFmtText(0x4090000Eu, "строка 1\r\nстрока 2\rстрока 3\nконец");
    const auto l = lines(currentLogFileName().str());
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "2026-12-10 23:59:58.000 | 0x00000000 | Запуск программы");
    EXPECT_EQ(l[1], "2026-12-10 23:59:58.000 | 0xC0800005 | Ошибка");
    EXPECT_EQ(l[2], "2026-12-10 23:59:58.000 | 0x4090000E | строка 1 строка 2 строка 3 конец");
}

TEST_F(DailyLog, RolloverAtMidnight) {
    debugSwitch = 1;
    ASSERT_EQ(openLogFile(), 0);
    const TCString first = currentLogFileName();
    KV_HLogFmtText(0, "до полуночи");
    KV_HLogFmtText(0, "ещё до полуночи");
    EXPECT_EQ(lines(first.str()).size(), 2u);

    // Debug settings are made again at the reopening.
    csSetDbgOutMask(0);
    disableDebugLog();
    g_nowMs += 2000;  // 00:00:00 of the next day
    KV_HLogFmtText(0, "после полуночи");
    const TCString second = currentLogFileName();
    EXPECT_EQ(second, makePathName(logDir.c_str(), "log20261211.crt"));
    EXPECT_EQ(lines(first.str()).size(), 2u);
    const auto l = lines(second.str());
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "2026-12-11 00:00:00.000 | 0x00000000 | после полуночи");
    EXPECT_EQ(csGetDbgOutMask(), 0xB8014000u);
    EXPECT_EQ(getDebugLogFile().pos(logDir.c_str()), 0);
}

TEST_F(DailyLog, AppendsToTheDaysFile) {
    ASSERT_EQ(openLogFile(), 0);
    KV_HLogFmtText(0, "один");
    closeLogFile();
    EXPECT_EQ(logFile, nullptr);
    KV_HLogFmtText(0, "два");  // reopens and appends
    EXPECT_EQ(lines(currentLogFileName().str()).size(), 2u);
}

TEST_F(DailyLog, FailedOpenKeepsGrabberChain) {
    logDir = dir.file("missing/folder");
    EXPECT_EQ(openLogFile(), -1);
    EXPECT_EQ(lastRunDay, 0);
    EXPECT_EQ(csGetHLogOutFunc(), &writeLogLine);

    g_prev = csSetKV_HLogOutFunc(&grabber);
    EXPECT_EQ(g_prev, &writeLogLine);
    KV_HLogFmtText(0, "первая");  // the daily log retries the open and drops the record
    KV_HLogFmtText(0, "вторая");
    // The grabber stays installed in front of the daily log.
    EXPECT_EQ(csGetHLogOutFunc(), &grabber);
    EXPECT_EQ(g_grabbed.size(), 2u);

    // Once the folder exists, the next record opens the file.
    makeDirectory(logDir.c_str());
    KV_HLogFmtText(0, "третья");
    EXPECT_NE(logFile, nullptr);
    EXPECT_NE(lastRunDay, 0);
    const auto l = lines(currentLogFileName().str());
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find("третья"), std::string::npos);
    csSetKV_HLogOutFunc(g_prev);
}

// Root's start-ups with a user's HOME while the user swaps the folder the
// logs go in with a link to a folder of root's: no log appears in root's
// folder and nothing there changes; every log made is the user's. Then a
// day's file the user cannot open (one an older version left root's) is
// named with whose it is and the system's reason.
TEST_F(DailyLog, RootsStartUpsBesideASwappedFolderAndALogLeftRoots) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    const zrxtest::OtherUser user;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    const std::string home = dir.file("home");
    ASSERT_TRUE(zrxtest::makeFolderOf(user, home, 0755));
    const zrxtest::RootsFolder roots(dir.file("roots"));
    const std::string zoren = home + "/zoren", swap = home + "/swap";
    ASSERT_TRUE(zrxtest::makeFolderOf(user, zoren, 0755));
    ASSERT_EQ(::symlink(roots.path.c_str(), swap.c_str()), 0);
    ASSERT_EQ(::lchown(swap.c_str(), user.uid, user.gid), 0);
    logDir = zoren.c_str();
    // ZRX_SWAP_ROUNDS sets a longer run by hand (docs/testing.md).
    const char* rounds = std::getenv("ZRX_SWAP_ROUNDS");
    {
        zrxtest::FolderSwapper swapper(user, zoren, swap);
        for (int i = 0, n = rounds ? std::atoi(rounds) : 40; i < n; ++i) {
            setNow(2026, 12, 1 + i % 28, 12, 0, 0);  // a new day's file each start
            if (openLogFile() == 0) KV_HLogFmtText(0, "started");
            closeLogFile();
        }
    }
    EXPECT_TRUE(roots.untouched());
    for (const auto& e : std::filesystem::directory_iterator(zoren)) {
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user.uid) << e.path();
    }

    setNow(2026, 12, 29, 12, 0, 0);
    const std::string day = currentLogFileName().str();
    zrxtest::writeFile(day, "root's\n");
    ASSERT_EQ(::chmod(day.c_str(), 0600), 0);
    // The reason in the interface language, as every box gives it.
    for (const zrxtest::LanguageText& l : zrxtest::kPermissionDenied) {
        const int rc = zrxtest::runAs(user.uid, user.gid, {user.gid}, [&] {
            zrxtest::ProgramLanguage language(l.language);
            if (openLogFile() == 0) return 1;
            const std::string text = logOpenFailureText(errno).str();
            return text.find(day) != std::string::npos && text.find("root") != std::string::npos &&
                           text.find(l.text) != std::string::npos
                       ? 0
                       : 2;
        });
        EXPECT_EQ(rc, 0) << l.text << " 1: opened, 2: not named with its owner and reason";
    }
}
