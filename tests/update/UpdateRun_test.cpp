// The update run end to end: signed lists made at test time, files fetched
// from local folders or a server on 127.0.0.1, and a scripted message callback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/MessageView.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/framework/QtTestApp.h"
#include "platform/net/TestServers.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/win/PrivateProfile.h"
#include "support/OtherUsers.h"
#include "support/TempDir.h"
#include "update/UpdateFixtures.h"
#include "update/UpdateRun.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::pair<uint32_t, std::string>>& records() {
    static std::vector<std::pair<uint32_t, std::string>> r;
    return r;
}
int capture(uint32_t code, const char* text) {
    records().emplace_back(code, text ? text : "");
    return 0;
}
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}
void captureEvent(int32_t, const char* text) { events().push_back(text ? text : ""); }

// The scripted callback: answers and remembers the questions.
int g_answer = 6;
std::vector<std::string> g_questions;
int g_afterRuns = 0;
int scripted(TCUpdationCtx*, const char* text, uint32_t flags) {
    g_questions.push_back(text);
    return flags == 36 ? g_answer : 1;
}
void afterRun(TCUpdationCtx*) { ++g_afterRuns; }

struct Entry {
    std::string group;  // group attributes
    std::string name;
    std::string content;
    std::string revision = "2";
    std::string attrs = "";  // further attributes of the file element
};

class UpdateRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys_ = new zrxtest::TempDir;
        publisher_ = zrxtest::makePublisher(keys_->str(), "publisher");
    }
    static void TearDownTestSuite() {
        delete keys_;
        keys_ = nullptr;
    }
    void SetUp() override {
        updfx::testSigners().clear();
        updfx::testSigners().add(updfx::derBase64(publisher_.cert));
        records().clear();
        events().clear();
        g_questions.clear();
        g_answer = 6;
        g_afterRuns = 0;
        prevLog_ = csSetKV_HLogOutFunc(capture);
        prevEvents_ = csSetLogOutFunc(captureEvent);
        zoren_ = getAllUsersFolder().str() + "/zoren";
        fs::create_directories(zoren_);
    }
    void TearDown() override {
        SetModalHook(nullptr);
        setModuleFileName(nullptr);
        csSetKV_HLogOutFunc(prevLog_);
        csSetLogOutFunc(prevEvents_);
        fs::remove_all(zoren_);
        for (const char* m : {"APPL", "APPLDATA", "DATA", "XCFG", "PFT", "UPDATES", "PROGRAMDIR", "APPLFILENAME"})
            registerCFGMacro(m, "");
        setTimeSource(nullptr);
    }
    std::string updates() const { return zoren_ + "/RunApp/updates"; }
    std::string versions() const { return zoren_ + "/RunApp/RunApp_vers.ini"; }
    std::string ini() const { return zoren_ + "/ZrX509Updates.ini"; }

    // Publishes the entries in the server folder and signs the list there.
    std::string publish(const std::vector<Entry>& entries, const std::string& root, const std::string& server) {
        std::string xml = "<autoupdate xmlns=\"\" href=\"" + root + "\"><files>";
        std::string names;
        for (const Entry& e : entries) {
            zrxtest::writeFile(server + "/" + e.name, e.content);
            xml += "<g " + e.group + "><" + e.name + " revision=\"" + e.revision + "\" hesh=\"" +
                   updfx::gostHex(e.content) + "\" " + e.attrs + "/></g>";
            names += (names.empty() ? "" : ",") + e.name;
        }
        xml += "</files><applications><RunApp files=\"" + names + "\"/></applications></autoupdate>";
        const std::string list = server + "/upd.sxml";
        EXPECT_FALSE(zrxtest::writeSigned(publisher_, xml, list).empty());
        return list;
    }
    void settings(uint32_t mode, int period, int64_t lastCheck, const std::string& href) {
        zrxtest::writeFile(ini(), "[RunApp]\nupdationMode=" + std::to_string(mode) +
                                      "\ncheckPeriod=" + std::to_string(period) +
                                      "\nlastCheck=" + std::to_string(lastCheck) + "\nhref=" + href + "\n");
    }
    std::string stored(const char* key) const {
        std::string v;
        zrx::win::profileRead(ini(), "RunApp", key, v);
        return v;
    }
    bool logged(const std::string& part) const {
        for (const auto& r : records())
            if (r.second.find(part) != std::string::npos) return true;
        return false;
    }
    bool evented(const std::string& text) const {
        for (const auto& e : events())
            if (e == text) return true;
        return false;
    }
    // Waits until a program has written the file (it is there, not empty;
    // its folder is watched for writes closed and names moved in). The bound
    // only keeps a hang from holding the run.
    static bool waitFor(const std::string& path) {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0) return false;
        ::inotify_add_watch(watch, fs::path(path).parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        bool written = false;
        while (!(written = fs::exists(path) && !zrxtest::readFile(path).empty()) &&
               std::chrono::steady_clock::now() < giveUp) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 1000) == 1) {
                char events[4096];
                if (::read(watch, events, sizeof events) < 0 && errno != EINTR) break;
            }
        }
        ::close(watch);
        return written;
    }
    // Waits until every program this process started has ended (an
    // installer the run starts is a child of this process): what they were to
    // write is written then, and a marker still missing was never written.
    // The bound only keeps a hang from holding the run.
    static bool startedProgramsEnded() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
            if (pid < 0 && errno == ECHILD) return true;
            if (pid < 0 && errno != EINTR) return false;
            if (pid > 0) continue;
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a child still runs: look again
        }
    }
    std::string installer(const std::string& marker) const { return "#!/bin/sh\necho ran > '" + marker + "'\n"; }

    static zrxtest::TempDir* keys_;
    static zrxtest::Publisher publisher_;
    zrxtest::TempDir server_, dest_;
    std::string zoren_;
    KV_HLogOutFunc prevLog_ = nullptr;
    TCSLogOutFunc prevEvents_ = nullptr;
};

zrxtest::TempDir* UpdateRunTest::keys_ = nullptr;
zrxtest::Publisher UpdateRunTest::publisher_;

TEST_F(UpdateRunTest, ModesAndTheCheckPeriod) {
    const std::string list =
        publish({{"mode=\"copy\" dest=\"" + dest_.str() + "\"", "a.bin", "A"}}, server_.str(), server_.str());
    const int64_t recent = today();
    // At start with the period running: no check, lastCheck kept.
    settings(3, 7, recent, list);
    TCUpdationCtx ctx(scripted, 0, nullptr);
    EXPECT_EQ(runUpdation(UPD_MODE_START, &ctx, "RunApp", nullptr), 0x40800028u);
    EXPECT_FALSE(fs::exists(dest_.file("a.bin")));
    // Without the at-start bit nothing is due either, whatever the period.
    settings(2, 0, 0, list);
    EXPECT_EQ(runUpdation(UPD_MODE_START, &ctx, "RunApp", nullptr), 0x40800028u);
    // Mode 3 runs regardless and keeps lastCheck.
    settings(3, 7, recent, list);
    EXPECT_EQ(runUpdation(UPD_MODE_FORCED, &ctx, "RunApp", nullptr), 0u);
    EXPECT_EQ(zrxtest::readFile(dest_.file("a.bin")), "A");
    EXPECT_EQ(stored("lastCheck"), std::to_string(recent));
    // Mode 0 ignores the period and stores lastCheck even when nothing is due.
    settings(3, 7, recent - 86400, list);
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
    EXPECT_TRUE(evented("Обновления отсутствуют."));
    EXPECT_EQ(stored("lastCheck"), std::to_string(today()));
    // At start with the period run out: a check, and lastCheck is stamped.
    settings(1, 1, recent - 2 * 86400, list);
    events().clear();
    EXPECT_EQ(runUpdation(UPD_MODE_START, &ctx, "RunApp", nullptr), 0u);
    EXPECT_TRUE(evented("Проверка наличия обновлений программы..."));
    EXPECT_EQ(stored("lastCheck"), std::to_string(today()));
    EXPECT_TRUE(g_questions.empty());
}

TEST_F(UpdateRunTest, CopiesRecordRevisionsAndSetFlagsOnlyOnCommand) {
    const std::string group = "mode=\"copy\" exit=\"yes\" dest=\"" + dest_.str() + "\"";
    const std::string list = publish({{group, "prog.bin", "new program", "5"}}, server_.str(), server_.str());
    settings(1, 0, 0, list);
    TCUpdationCtx atStart(scripted, 0, nullptr);
    EXPECT_EQ(runUpdation(UPD_MODE_START, &atStart, "RunApp", nullptr), 0u);
    EXPECT_EQ(zrxtest::readFile(dest_.file("prog.bin")), "new program");
    EXPECT_EQ(atStart.flags.value(), 0u);  // at start the program keeps running
    std::string rev;
    ASSERT_TRUE(zrx::win::profileRead(versions(), "modules", "prog.bin", rev));
    EXPECT_EQ(rev, "5");

    // Installed: nothing more to do.
    fs::remove(dest_.file("prog.bin"));
    TCUpdationCtx again(scripted, 0, nullptr);
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &again, "RunApp", nullptr), 0u);
    EXPECT_FALSE(fs::exists(dest_.file("prog.bin")));

    // A newer revision on command: flags 1 and 4.
    publish({{group, "prog.bin", "newer program", "6"}}, server_.str(), server_.str());
    TCUpdationCtx onCommand(scripted, 0, nullptr);
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &onCommand, "RunApp", nullptr), 0u);
    EXPECT_EQ(onCommand.flags.value(), UPD_MUST_EXIT | UPD_FILES_REPLACED);
    EXPECT_EQ(zrxtest::readFile(dest_.file("prog.bin")), "newer program");
}

TEST_F(UpdateRunTest, InstallersWithTheExitFlag) {
    const std::string marker = dest_.file("ran");
    const std::string list =
        publish({{"mode=\"run\" exit=\"1\"", "setup.sh", installer(marker)}}, server_.str(), server_.str());
    settings(2, 0, 0, list);
    // No: refused, flags cleared, nothing started.
    g_answer = 7;
    TCUpdationCtx ctx(scripted, 0, afterRun);
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0xC0800024u);
    ASSERT_EQ(g_questions.size(), 1u);
    EXPECT_NE(g_questions[0].find("необходимо закрыть текущую программу.\nСделать это сейчас?"), std::string::npos);
    EXPECT_EQ(ctx.flags.value(), 0u);
    EXPECT_TRUE(logged("был отменен."));
    EXPECT_EQ(g_afterRuns, 0);
    ASSERT_TRUE(startedProgramsEnded());
    EXPECT_FALSE(fs::exists(marker));
    // Yes: started, afterRun called, flag 1 only.
    g_answer = 6;
    TCUpdationCtx yes(scripted, 0, afterRun);
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &yes, "RunApp", nullptr), 0u);
    EXPECT_TRUE(waitFor(marker));
    EXPECT_EQ(g_afterRuns, 1);
    EXPECT_EQ(yes.flags.value(), UPD_MUST_EXIT);
    EXPECT_TRUE(yes.mustExit());
    EXPECT_TRUE(logged("Запущено обновление 'setup.sh"));
    // Without a callback a newer revision starts without a question.
    publish({{"mode=\"run\" exit=\"1\"", "setup.sh", installer(marker), "3"}}, server_.str(), server_.str());
    fs::remove(marker);
    g_questions.clear();
    TCUpdationCtx silent;
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &silent, "RunApp", nullptr), 0u);
    EXPECT_TRUE(waitFor(marker));
    EXPECT_TRUE(g_questions.empty());
}

TEST_F(UpdateRunTest, AnInstallerThatCannotStartKeepsTheProgramRunning) {
    const std::string list = publish({{"mode=\"run\" exit=\"1\"", "setup.bin", "neither a script nor a program"}},
                                     server_.str(), server_.str());
    settings(2, 0, 0, list);
    TCUpdationCtx ctx(scripted, 0, afterRun);
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0xC0800026u);
    ASSERT_EQ(g_questions.size(), 2u);  // the question, then the error
    EXPECT_NE(g_questions[1].find("Запуск обновления '"), std::string::npos);
    EXPECT_EQ(ctx.flags.value(), 0u);
    EXPECT_EQ(g_afterRuns, 0);
    // Not started, so not recorded: the next run offers it again.
    std::string rev;
    EXPECT_FALSE(zrx::win::profileRead(versions(), "modules", "setup.bin", rev));
}

TEST_F(UpdateRunTest, AnExclusiveInstallerEndsTheRunAndOthersWait) {
    const std::string marker = dest_.file("ran");
    const std::string list = publish({{"mode=\"copy\" dest=\"" + dest_.str() + "\"", "later.bin", "later"},
                                      {"mode=\"run\" exit=\"1\" exclusive=\"1\"", "setup.sh", installer(marker)}},
                                     server_.str(), server_.str());
    settings(2, 0, 0, list);
    TCUpdationCtx ctx(scripted, 0, afterRun);
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
    EXPECT_TRUE(waitFor(marker));
    EXPECT_EQ(g_afterRuns, 1);
    EXPECT_FALSE(fs::exists(dest_.file("later.bin")));
    EXPECT_FALSE(fs::exists(updates() + "/later.bin"));  // never fetched
}

TEST_F(UpdateRunTest, APlantedFileIsNeitherCopiedNorStarted) {
    const std::string marker = dest_.file("ran");
    const std::string list =
        publish({{"mode=\"copy\" dest=\"" + dest_.str() + "\" exclusive=\"1\"", "first.bin", "first"},
                 {"mode=\"run\"", "evil.sh", installer(marker)},
                 {"mode=\"copy\" dest=\"" + dest_.str() + "\"", "other.bin", "other"}},
                server_.str(), server_.str());
    settings(2, 0, 0, list);
    // Files of those names already wait in the updates folder, not the published ones.
    fs::create_directories(updates());
    zrxtest::writeFile(updates() + "/evil.sh", "#!/bin/sh\necho planted > '" + marker + "'\n");
    zrxtest::writeFile(updates() + "/other.bin", "planted");
    TCUpdationCtx ctx(scripted, 0, nullptr);
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
    EXPECT_EQ(zrxtest::readFile(dest_.file("first.bin")), "first");
    EXPECT_FALSE(fs::exists(dest_.file("other.bin")));
    ASSERT_TRUE(startedProgramsEnded());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(logged("не было загружено в этом сеансе"));
    // Only the copied entry is recorded: the others are offered again.
    std::string rev;
    EXPECT_TRUE(zrx::win::profileRead(versions(), "modules", "first.bin", rev));
    EXPECT_FALSE(zrx::win::profileRead(versions(), "modules", "other.bin", rev));
}

TEST_F(UpdateRunTest, NotifyAndUnknownActions) {
    const std::string list = publish({{"mode=\"notify\" description=\"Новое\"", "n.bin", "n"}, {"", "x.bin", "x"}},
                                     server_.str(), server_.str());
    settings(2, 0, 0, list);
    TCUpdationCtx ctx;
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
    bool notified = false;
    for (const auto& r : records())
        if (r.first == 0x40800022u && r.second.find("Доступно обновление  'Новое n.bin") == 0) notified = true;
    EXPECT_TRUE(notified);
    EXPECT_TRUE(logged("Не задано действие для обновляемого файла 'x.bin'!"));
}

TEST_F(UpdateRunTest, EndToEndOverHttp) {
    zrxtest::HttpServer srv;
    std::string served = server_.str();
    srv.svr.Get(R"(/upd/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string body = zrxtest::readFile(served + "/" + req.matches[1].str());
        if (body.empty()) res.status = 404;
        else res.set_content(body, "application/octet-stream");
    });
    srv.start();
    const std::string root = srv.url("/upd");
    publish({{"mode=\"copy\" dest=\"" + dest_.str() + "\"", "a.bin", "A1", "10"},
             {"mode=\"copy\" type=\"file\" dest=\"" + dest_.str() + "\"", "b.bin", "B1", "20"}},
            root, server_.str());
    settings(2, 0, 0, root + "/upd.sxml");
    TCUpdationCtx ctx;
    // First run installs and records the revisions.
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
    EXPECT_EQ(zrxtest::readFile(dest_.file("a.bin")), "A1");
    EXPECT_EQ(zrxtest::readFile(dest_.file("b.bin")), "B1");
    std::string rev;
    EXPECT_TRUE(zrx::win::profileRead(versions(), "modules", "b.bin", rev));
    EXPECT_EQ(rev, "20");
    // Second run: nothing to do.
    events().clear();
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
    EXPECT_TRUE(evented("Обновления отсутствуют."));
    // A tampered served file: refused and nothing installed.
    publish({{"mode=\"copy\" dest=\"" + dest_.str() + "\"", "a.bin", "A2", "11"}}, root, server_.str());
    zrxtest::writeFile(server_.file("a.bin"), "tampered");
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0xC080000Eu);
    EXPECT_EQ(zrxtest::readFile(dest_.file("a.bin")), "A1");
    EXPECT_FALSE(fs::exists(updates() + "/a.bin"));  // deleted at once
    // An altered list is refused.
    std::string text = zrxtest::readFile(server_.file("upd.sxml"));
    ASSERT_TRUE(zrxtest::replaceOnce(text, "revision=\"11\"", "revision=\"12\""));
    zrxtest::writeFile(server_.file("upd.sxml"), text);
    records().clear();
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0xC08000B1u);
    EXPECT_TRUE(logged("Загрузка и проверка реестра обновлений"));
    EXPECT_EQ(zrxtest::readFile(dest_.file("a.bin")), "A1");
}

TEST_F(UpdateRunTest, DestinationFoldersAreMadeWithTheModeOfTheirParent) {
    // A fresh installation: the application's data folder holds nothing yet.
    const std::string appData = zoren_ + "/RunApp";
    fs::create_directories(appData);
    chmod(appData.c_str(), 0750);
    const std::string list = publish({{"mode=\"copy\" dest=\"$APPLDATA$/doc/new\"", "a.bin", "A"},
                                      {"mode=\"copy\" dest=\"$APPLDATA$\\cfg\\win\"", "b.bin", "B"}},
                                     server_.str(), server_.str());
    settings(2, 0, 0, list);
    TCUpdationCtx ctx;
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
    EXPECT_EQ(zrxtest::readFile(appData + "/doc/new/a.bin"), "A");
    // Windows separators in a destination name nested folders.
    EXPECT_EQ(zrxtest::readFile(appData + "/cfg/win/b.bin"), "B");
    for (const char* d : {"/doc", "/doc/new", "/cfg", "/cfg/win"})
        EXPECT_EQ(fs::status(appData + d).permissions() & fs::perms::all, fs::perms(0750)) << d;
    // Both were recorded: the next run finds nothing to do.
    events().clear();
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
    EXPECT_TRUE(evented("Обновления отсутствуют."));
}

TEST_F(UpdateRunTest, ACopyThatFailsFailsTheRun) {
    zrxtest::writeFile(dest_.file("blocker"), "a file where a folder would be");
    const std::string list = publish({{"mode=\"copy\" dest=\"" + dest_.file("blocker") + "/sub\"", "a.bin", "A"},
                                      {"mode=\"copy\" dest=\"" + dest_.str() + "\"", "b.bin", "B"}},
                                     server_.str(), server_.str());
    settings(2, 0, 0, list);
    TCUpdationCtx ctx;
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0xC0400014u);  // ENOTDIR
    EXPECT_TRUE(logged("Создание папки '" + dest_.file("blocker") + "/sub' для обновленного файла 'a.bin'."));
    // The other entry still went in; only it is recorded.
    EXPECT_EQ(zrxtest::readFile(dest_.file("b.bin")), "B");
    std::string rev;
    EXPECT_TRUE(zrx::win::profileRead(versions(), "modules", "b.bin", rev));
    EXPECT_FALSE(zrx::win::profileRead(versions(), "modules", "a.bin", rev));
    // The next run tries again and fails the same way.
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0xC0400014u);
}

TEST_F(UpdateRunTest, AnInstallerRunsOncePerRevision) {
    const std::string marker = dest_.file("runs");
    const std::string script = "#!/bin/sh\necho run >> '" + marker + "'\n";
    const std::string list =
        publish({{"mode=\"run\" exit=\"1\"", "setup.sh", script, "7"}}, server_.str(), server_.str());
    settings(3, 0, 0, list);  // checked at every start
    TCUpdationCtx first(scripted, 0, afterRun);
    EXPECT_EQ(runUpdation(UPD_MODE_START, &first, "RunApp", nullptr), 0u);
    ASSERT_TRUE(waitFor(marker));
    EXPECT_EQ(g_questions.size(), 1u);
    std::string rev;
    ASSERT_TRUE(zrx::win::profileRead(versions(), "modules", "setup.sh", rev));
    EXPECT_EQ(rev, "7");
    // The next start neither asks nor starts it again.
    TCUpdationCtx second(scripted, 0, afterRun);
    EXPECT_EQ(runUpdation(UPD_MODE_START, &second, "RunApp", nullptr), 0u);
    EXPECT_EQ(g_questions.size(), 1u);
    EXPECT_FALSE(second.mustExit());
    EXPECT_EQ(g_afterRuns, 1);
    ASSERT_TRUE(startedProgramsEnded());
    EXPECT_EQ(zrxtest::readFile(marker), "run\n");
    // A newer revision is started once more.
    publish({{"mode=\"run\" exit=\"1\"", "setup.sh", script + "# 8\n", "8"}}, server_.str(), server_.str());
    TCUpdationCtx third(scripted, 0, afterRun);
    EXPECT_EQ(runUpdation(UPD_MODE_START, &third, "RunApp", nullptr), 0u);
    EXPECT_EQ(g_questions.size(), 2u);
    ASSERT_TRUE(startedProgramsEnded());
    EXPECT_EQ(zrxtest::readFile(marker), "run\nrun\n");
}

TEST_F(UpdateRunTest, ADownloadIsBoundByTheSizeTheListStates) {
    zrxtest::HttpServer srv;
    std::atomic<size_t> sent{0};
    // Whoever answers for the server sends far more than the list says.
    srv.svr.Get("/upd/big.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'x');
            if (sent > (64u << 20) || !sink.write(chunk.data(), chunk.size())) return false;
            sent += chunk.size();
            return true;
        });
    });
    std::string served = server_.str();
    srv.svr.Get(R"(/upd/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(zrxtest::readFile(served + "/" + req.matches[1].str()), "application/octet-stream");
    });
    srv.start();
    const std::string root = srv.url("/upd");
    publish({{"mode=\"copy\" dest=\"" + dest_.str() + "\"", "big.bin", std::string(1000, 'b'), "2", "size=\"1000\""}},
            root, server_.str());
    fs::remove(server_.file("big.bin"));  // served by the handler above
    settings(2, 0, 0, root + "/upd.sxml");
    TCUpdationCtx ctx;
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), static_cast<KResult>(-27));  // EFBIG
    EXPECT_TRUE(logged("превышает допустимый (1000 байт)"));
    EXPECT_LT(sent.load(), size_t(16) << 20);
    EXPECT_FALSE(fs::exists(updates() + "/big.bin"));
    EXPECT_FALSE(fs::exists(dest_.file("big.bin")));
}

TEST_F(UpdateRunTest, TheCommandShowsItsOutcome) {
    ensureQtApp();
    setModuleFileName("RunApp");  // the command runs for the program itself
    std::vector<std::string> shown;
    SetModalHook([&](TObject* w) {
        if (auto* m = dynamic_cast<TMessageViewForm*>(w)) shown.push_back(m->message());
        return mrNo;  // no restart now
    });
    auto outcome = [&] {
        shown.clear();
        checkUpdatesNow(nullptr);
        return shown.empty() ? std::string("<nothing shown>") : shown.front();
    };
    auto says = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
    // No address configured.
    settings(2, 0, 0, "");
    EXPECT_PRED2(says, outcome(), "Не задан адрес реестра обновлений");
    // The list refused: no publisher certificate names its key.
    const std::string copyGroup = "mode=\"copy\" dest=\"" + dest_.str() + "\"";
    const std::string list = publish({{copyGroup, "a.bin", "A"}}, server_.str(), server_.str());
    settings(2, 0, 0, list);
    updfx::testSigners().clear();
    EXPECT_PRED2(says, outcome(), "Нет доверенного сертификата подписчика с идентификатором ключа");
    updfx::testSigners().add(updfx::derBase64(publisher_.cert));
    // A copy that failed.
    zrxtest::writeFile(dest_.file("blocker"), "a file where a folder would be");
    publish({{"mode=\"copy\" dest=\"" + dest_.file("blocker") + "/sub\"", "a.bin", "A"}}, server_.str(), server_.str());
    EXPECT_PRED2(says, outcome(), "Создание папки '" + dest_.file("blocker") + "/sub' для обновленного файла 'a.bin'");
    // What was installed.
    publish({{copyGroup, "a.bin", "A"}}, server_.str(), server_.str());
    const std::string installed = outcome();
    EXPECT_PRED2(says, installed, "Обновленный файл 'a.bin");
    EXPECT_PRED2(says, installed, "успешно сохранен в папку '" + dest_.str() + "'");
    EXPECT_EQ(shown.size(), 1u);
    // Nothing left to do.
    EXPECT_PRED2(says, outcome(), "Обновления отсутствуют.");
}

TEST_F(UpdateRunTest, AnUpdatesFolderThatCannotBeMade) {
    // An updates folder that cannot be made.
    registerCFGMacro("APPLDATA_NAME", "");
    zrxtest::writeFile(zoren_ + "/Blocked", "a file where the folder would be");
    TCUpdationCtx ctx;
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "Blocked", nullptr), 0xC0800005u);
    EXPECT_TRUE(logged("Обновление программы производится не будет"));
}

}  // namespace

namespace {
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Serves the files of Folder under /upd/ on the started server.
void serveFolderAtUpd(zrxtest::HttpServer& srv, const std::string& folder) {
    srv.svr.Get(R"(/upd/(.+))", [folder](const httplib::Request& req, httplib::Response& res) {
        const std::string body = zrxtest::readFile(folder + "/" + req.matches[1].str());
        if (body.empty()) res.status = 404;
        else res.set_content(body, "application/octet-stream");
    });
    srv.start();
}
}  // namespace

// An update of the program's own files, over HTTP and from a local folder
// (where a download arrives 0644): a replaced file keeps the mode it had; a
// new program or script in the program's folder can run; a new plain file
// keeps the mode it arrived with.
TEST_F(UpdateRunTest, InstalledFilesKeepOrGetTheModesTheyNeed) {
    zrxtest::HttpServer srv;
    serveFolderAtUpd(srv, server_.str());
    setModulePath(dest_.str().c_str());
    const std::string elf = std::string(
                                "\x7f"
                                "ELF",
                                4) +
                            "program body";
    for (const std::string& root : {srv.url("/upd"), server_.str()}) {
        SCOPED_TRACE(root);
        for (const char* name : {"RunApp", "helper", "notes.txt", "secret.cfg", "tool", "run.sh", "data.bin"})
            fs::remove(dest_.file(name));
        zrxtest::writeFile(dest_.file("RunApp"), "old program");
        ::chmod(dest_.file("RunApp").c_str(), 0755);
        zrxtest::writeFile(dest_.file("secret.cfg"), "old");
        ::chmod(dest_.file("secret.cfg").c_str(), 0600);
        const std::string group = "mode=\"copy\" dest=\"" + dest_.str() + "\"";
        publish({{group, "RunApp", elf + root},
                 {group, "secret.cfg", "new" + root},
                 {group, "tool", elf},
                 {group, "run.sh", "#!/bin/sh\nexit 0\n"},
                 {group, "data.bin", "plain"}},
                root, server_.str());
        fs::remove_all(updates());
        ::unlink(versions().c_str());
        settings(2, 0, 0, root + "/upd.sxml");
        TCUpdationCtx ctx;
        ASSERT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
        EXPECT_EQ(zrxtest::readFile(dest_.file("RunApp")), elf + root);
        const struct {
            const char* name;
            unsigned mode;
        } expected[] = {{"RunApp", 0755}, {"secret.cfg", 0600}, {"tool", 0755}, {"run.sh", 0755}, {"data.bin", 0644}};
        for (const auto& e : expected) EXPECT_EQ(modeOf(dest_.file(e.name)) & 0777, e.mode) << e.name;
    }
    setModulePath(nullptr);
}

// A file over 16 MiB within the size the list states installs, copied in a
// stream, from a local folder and over HTTP.
TEST_F(UpdateRunTest, AFileOfTwentyMebibytesInstalls) {
    zrxtest::HttpServer srv;
    serveFolderAtUpd(srv, server_.str());
    std::string big(20u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919u) >> 3);
    for (const std::string& root : {server_.str(), srv.url("/upd")}) {
        SCOPED_TRACE(root);
        fs::remove(dest_.file("big.bin"));
        fs::remove_all(updates());
        ::unlink(versions().c_str());
        publish({{"mode=\"copy\" dest=\"" + dest_.str() + "\"", "big.bin", big, "3",
                  "size=\"" + std::to_string(big.size()) + "\""}},
                root, server_.str());
        settings(2, 0, 0, root + "/upd.sxml");
        TCUpdationCtx ctx;
        EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
        EXPECT_TRUE(zrxtest::readFile(dest_.file("big.bin")) == big) << "the file was not installed whole";
    }
}

// Entries of one name share one file in the updates folder: with different
// content the list is refused and nothing is installed; the same content
// for two folders installs in both.
TEST_F(UpdateRunTest, SameNamedEntriesWithDifferentContentAreRefused) {
    zrxtest::TempDir other;
    const std::string g1 = "mode=\"copy\" dest=\"" + dest_.str() + "\"";
    const std::string g2 = "mode=\"copy\" dest=\"" + other.str() + "\"";
    struct Row {
        const char* name;
        std::string second;
        bool installs;
    } rows[] = {{"different content", "second", false}, {"same content", "first", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(dest_.file("same.bin"));
        fs::remove(other.file("same.bin"));
        fs::remove_all(updates());
        ::unlink(versions().c_str());
        std::string xml = "<autoupdate xmlns=\"\" href=\"" + server_.str() + "\"><files><g " + g1 +
                          "><same.bin revision=\"2\" hesh=\"" + updfx::gostHex("first") + "\"/></g><g " + g2 +
                          "><same.bin revision=\"2\" hesh=\"" + updfx::gostHex(row.second) +
                          "\"/></g></files><applications><RunApp files=\"same.bin\"/></applications></autoupdate>";
        zrxtest::writeFile(server_.file("same.bin"), row.second);
        ASSERT_FALSE(zrxtest::writeSigned(publisher_, xml, server_.file("upd.sxml")).empty());
        settings(2, 0, 0, server_.file("upd.sxml"));
        TCUpdationCtx ctx;
        const KResult r = runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr);
        if (row.installs) {
            // The file served is the second entry's; the first entry's digest
            // is the same, so both install it.
            EXPECT_EQ(r, 0u);
            EXPECT_EQ(zrxtest::readFile(dest_.file("same.bin")), "first");
            EXPECT_EQ(zrxtest::readFile(other.file("same.bin")), "first");
        } else {
            EXPECT_TRUE(isFailure(r)) << std::hex << r;
            EXPECT_TRUE(logged("указан несколько раз с разным содержимым"));
            EXPECT_FALSE(fs::exists(dest_.file("same.bin")));
            EXPECT_FALSE(fs::exists(other.file("same.bin")));
        }
    }
}

namespace {
void slowCommit(const std::string&, const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }
}  // namespace

// An installer may end the program the moment it starts: its revision is
// already in the versions file when it runs (the write made slow shows the
// order), and a start that fails takes the record back.
TEST_F(UpdateRunTest, AnInstallerIsRecordedBeforeItStarts) {
    const std::string marker = dest_.file("seen");
    const std::string script = "#!/bin/sh\nif grep -q 'setup.sh' '" + versions() + "'; then echo recorded > '" +
                               marker + "'; else echo missing > '" + marker + "'; fi\n";
    const std::string list =
        publish({{"mode=\"run\" exit=\"1\"", "setup.sh", script, "7"}}, server_.str(), server_.str());
    settings(2, 0, 0, list);
    zrx::win::setProfileCommitHook(slowCommit);
    TCUpdationCtx ctx(scripted, 0, afterRun);
    const KResult r = runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr);
    zrx::win::setProfileCommitHook(nullptr);
    EXPECT_EQ(r, 0u);
    ASSERT_TRUE(waitFor(marker));
    EXPECT_EQ(zrxtest::readFile(marker), "recorded\n");

    // A start that fails: the earlier revision stays the one recorded.
    publish({{"mode=\"run\" exit=\"1\"", "setup.sh", "neither a script nor a program", "8"}}, server_.str(),
            server_.str());
    TCUpdationCtx failing(scripted, 0, afterRun);
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &failing, "RunApp", nullptr), 0xC0800026u);
    std::string rev;
    ASSERT_TRUE(zrx::win::profileRead(versions(), "modules", "setup.sh", rev));
    EXPECT_EQ(rev, "7");
}

// Root's run with a user's folders (the shared data folder in the user's
// HOME, as `sudo` without -H leaves it): the updates folder, the settings
// and the versions file are the user's, who may plant, swap and link
// anything there while the run works.
namespace {

// The user's moves land in a gap of the run: the program's commit of the
// record named by g_moveTrigger waits until the user's process says it has
// moved (or has ended).
int g_moveReport = -1;
std::string g_moveTrigger;
bool g_moved = false;
void waitForTheUsersMove(const std::string&, const std::string& target) {
    if (g_moveReport < 0 || target.find(g_moveTrigger) == std::string::npos) return;
    pollfd p{g_moveReport, POLLIN, 0};
    char c = 0;
    g_moved = ::poll(&p, 1, 10000) == 1 && ::read(g_moveReport, &c, 1) == 1;
    g_moveReport = -1;  // once
}

// A process of the user's that watches a folder of theirs (inotify) and,
// the moment the program has written there a file whose name holds
// `trigger` (the settings' last check, stamped once the files are fetched
// and checked; the versions file, written once an installer is checked and
// before it starts), does `act` as the user, tells the program's side, and
// then does `after` (which may wait on the program). The program's commit
// of that record waits for the word, so the move lands in that gap however
// the two are scheduled.
class UserMove {
public:
    UserMove(const zrxtest::OtherUser& user, const std::string& folder, const std::string& trigger,
             const std::function<void()>& act, const std::function<void()>& after = {}) {
        int report[2], ready[2];
        if (::pipe(report) != 0 || ::pipe(ready) != 0) return;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            ::close(ready[0]);
            std::signal(SIGPIPE, SIG_IGN);
            if (::setgroups(1, &user.gid) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(1);
            const int in = ::inotify_init1(IN_CLOEXEC);
            if (in < 0 || ::inotify_add_watch(in, folder.c_str(), IN_CLOSE_WRITE) < 0) ::_exit(2);
            if (::write(ready[1], "r", 1) != 1) ::_exit(3);
            alignas(inotify_event) char buf[4096];
            for (;;) {
                const ssize_t n = ::read(in, buf, sizeof buf);
                if (n <= 0) ::_exit(4);
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                    if (e->len && std::string(e->name).find(trigger) != std::string::npos) {
                        act();
                        if (::write(report[1], "m", 1) != 1) ::_exit(5);
                        if (after) after();
                        ::_exit(0);
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
        }
        ::close(report[1]);
        ::close(ready[1]);
        char c = 0;
        pollfd p{ready[0], POLLIN, 0};
        const bool watching = pid > 0 && ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        pid_ = pid;
        report_ = report[0];
        if (!watching) return;
        g_moveReport = report_;
        g_moveTrigger = trigger;
        g_moved = false;
        zrx::win::setProfileCommitHook(waitForTheUsersMove);
    }
    ~UserMove() {
        zrx::win::setProfileCommitHook(nullptr);
        g_moveReport = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0) ::close(report_);
    }
    UserMove(const UserMove&) = delete;
    UserMove& operator=(const UserMove&) = delete;
    // The user moved in the gap.
    bool moved() const { return g_moved; }

private:
    pid_t pid_ = -1;
    int report_ = -1;
};

class UpdateRunForUserTest : public UpdateRunTest {
protected:
    void SetUp() override {
        UpdateRunTest::SetUp();
        if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "running as other users needs root";
        data_ = getAllUsersFolder().str();
        chownAll(data_, user_.uid, user_.gid);
    }
    void TearDown() override {
        if (!data_.empty()) chownAll(data_, 0, 0);
        UpdateRunTest::TearDown();
    }
    static void chownAll(const std::string& folder, uid_t uid, gid_t gid) {
        ::lchown(folder.c_str(), uid, gid);
        for (const auto& e : fs::recursive_directory_iterator(folder)) ::lchown(e.path().c_str(), uid, gid);
    }
    // The user's settings, planted by the user.
    void usersSettings(uint32_t mode, const std::string& href) {
        settings(mode, 0, 0, href);
        ASSERT_EQ(::chown(ini().c_str(), user_.uid, user_.gid), 0);
    }
    std::string appData() const { return zoren_ + "/RunApp"; }
    // Makes a folder of the user's (with the folders above it in the data folder).
    void usersFolder(const std::string& path, mode_t mode = 0755) {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        chownAll(data_, user_.uid, user_.gid);
    }
    // Whether any file in the user's folders holds the text.
    bool usersFoldersHold(const std::string& text) const {
        for (const auto& e : fs::recursive_directory_iterator(data_))
            if (e.is_regular_file() && zrxtest::readFile(e.path().string()).find(text) != std::string::npos)
                return true;
        return false;
    }
    zrxtest::OtherUser user_;
    std::string data_;
};

// Whatever the user's settings name as the list's address is copied into
// their updates folder with their own rights: a file of root's gives them
// nothing of it, however its folder is open; a list anyone may read still
// serves the run.
TEST_F(UpdateRunForUserTest, ALocalAddressGivesTheUserOnlyWhatTheyMayRead) {
    const zrxtest::RootsFolder hidden(dest_.file("hidden"));
    const std::string open = dest_.file("open");
    fs::create_directory(open);
    ::chmod(open.c_str(), 0755);
    zrxtest::writeFile(open + "/shadow", "root's secret");
    ::chmod((open + "/shadow").c_str(), 0600);
    const std::string list =
        publish({{"mode=\"copy\" dest=\"$APPLDATA$/doc\"", "a.bin", "A"}}, server_.str(), server_.str());
    const struct {
        std::string href;
        bool runs;
    } rows[] = {{hidden.file, false}, {open + "/shadow", false}, {list, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.href);
        usersSettings(1, row.href);
        TCUpdationCtx ctx;
        const KResult r = runUpdation(UPD_MODE_START, &ctx, "RunApp", nullptr);
        EXPECT_FALSE(usersFoldersHold("root's")) << "root's content reached the user's folders";
        if (row.runs) {
            EXPECT_EQ(r, 0u);
            EXPECT_EQ(zrxtest::readFile(appData() + "/doc/a.bin"), "A");
        } else {
            EXPECT_TRUE(isFailure(r)) << std::hex << r;
        }
    }
    EXPECT_TRUE(hidden.untouched());
}

// The user swaps the checked installer, the moment its revision is recorded
// (after its check, before its start), for a script of theirs or a link to
// a file of root's: the installer that was checked runs, theirs never does,
// and root's file stays as it was.
TEST_F(UpdateRunForUserTest, AnInstallerStartsAsItWasChecked) {
    const zrxtest::RootsFolder roots(dest_.file("roots"));
    const std::string genuine = dest_.file("genuine"), evil = dest_.file("evil");
    const std::string list = publish({{"mode=\"run\"", "setup.sh", installer(genuine)}}, server_.str(), server_.str());
    const std::string cached = updates() + "/setup.sh";
    const std::string script = "#!/bin/sh\necho evil > '" + evil + "'\n";
    const struct {
        const char* name;
        std::function<void()> swap;
    } rows[] = {
        {"a script of the user's",
         [&] {
             zrxtest::writeFile(cached + ".new", script);
             ::chmod((cached + ".new").c_str(), 0755);
             ::rename((cached + ".new").c_str(), cached.c_str());
         }},
        {"a link to a file of root's",
         [&] {
             ::symlink(roots.file.c_str(), (cached + ".new").c_str());
             ::rename((cached + ".new").c_str(), cached.c_str());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& f : {genuine, evil, cached, versions()}) fs::remove(f);
        usersSettings(2, list);
        usersFolder(appData());
        UserMove move(user_, appData(), "RunApp_vers.ini", row.swap);
        TCUpdationCtx ctx;
        EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), 0u);
        EXPECT_TRUE(move.moved()) << "the user's swap did not happen between the check and the start";
        EXPECT_TRUE(waitFor(genuine));
        EXPECT_FALSE(fs::exists(evil));
        EXPECT_TRUE(roots.untouched());
    }
}

// Once the files are fetched and checked, the user puts a FIFO at the
// checked file's name; as the program reads it, the user renames a file of
// theirs over the name and feeds the program the genuine bytes. Nothing of
// the user's goes into the program's folder.
TEST_F(UpdateRunForUserTest, AnUpdateInstallsWhatWasChecked) {
    const std::string list = publish({{"mode=\"copy\" dest=\"" + dest_.str() + "\"", "prog.bin", "genuine program"}},
                                     server_.str(), server_.str());
    zrxtest::writeFile(dest_.file("prog.bin"), "old program");
    usersSettings(2, list);
    const std::string cached = updates() + "/prog.bin";
    UserMove move(
        user_, zoren_, "ZrX509Updates.ini",
        [&] {
            ::mkfifo((cached + ".fifo").c_str(), 0644);
            ::rename((cached + ".fifo").c_str(), cached.c_str());
        },
        [&] {
            const int fifo = ::open(cached.c_str(), O_WRONLY);  // as the program reads it
            zrxtest::writeFile(cached + ".new", "the user's program");
            ::rename((cached + ".new").c_str(), cached.c_str());
            const std::string bytes = "genuine program";
            if (fifo >= 0 && ::write(fifo, bytes.data(), bytes.size()) < 0) ::_exit(6);
            ::close(fifo);
        });
    TCUpdationCtx ctx;
    runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr);
    EXPECT_TRUE(move.moved()) << "the user's FIFO was not put in place after the files were fetched";
    const std::string installed = zrxtest::readFile(dest_.file("prog.bin"));
    EXPECT_TRUE(installed == "old program" || installed == "genuine program") << installed;
}

// The user's own run in their own folders, as the program runs (no core
// dumps, so its /proc entries are root's): it installs and starts what it
// checked as before.
TEST_F(UpdateRunForUserTest, TheUsersOwnRunWorksAsBefore) {
    const std::string ran = appData() + "/ran";
    const std::string list =
        publish({{"mode=\"copy\" dest=\"$APPLDATA$/doc\"", "a.bin", "A"}, {"mode=\"run\"", "setup.sh", installer(ran)}},
                server_.str(), server_.str());
    usersSettings(2, list);
    const int rc = zrxtest::runAs(user_.uid, user_.gid, {user_.gid}, [] {
        if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return -1;
        TCUpdationCtx ctx;
        return static_cast<int>(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr));
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(zrxtest::readFile(appData() + "/doc/a.bin"), "A");
    EXPECT_TRUE(waitFor(ran));
}

// Destination folders an update makes in the user's folders are made as
// the user, each with the mode of the folder it is made in; a link of the
// user's on the way to one leads root nowhere the user could not go.
TEST_F(UpdateRunForUserTest, DestinationFoldersAreTheUsersAndReachNoFurther) {
    const zrxtest::RootsFolder roots(dest_.file("roots"));
    usersFolder(appData(), 0750);
    ASSERT_EQ(::symlink(roots.path.c_str(), (appData() + "/lnk").c_str()), 0);
    ASSERT_EQ(::lchown((appData() + "/lnk").c_str(), user_.uid, user_.gid), 0);
    const std::string list = publish({{"mode=\"copy\" dest=\"$APPLDATA$/lnk/sub\"", "a.bin", "A"},
                                      {"mode=\"copy\" dest=\"$APPLDATA$/doc/new\"", "b.bin", "B"}},
                                     server_.str(), server_.str());
    usersSettings(2, list);
    TCUpdationCtx ctx;
    EXPECT_EQ(runUpdation(UPD_MODE_COMMAND, &ctx, "RunApp", nullptr), systemResult(-EACCES));
    EXPECT_TRUE(logged("Создание папки '" + appData() + "/lnk/sub' для обновленного файла 'a.bin'."));
    EXPECT_TRUE(roots.untouched());
    EXPECT_EQ(zrxtest::readFile(appData() + "/doc/new/b.bin"), "B");
    for (const char* f : {"/doc", "/doc/new", "/doc/new/b.bin"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((appData() + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_uid, user_.uid) << f;
        if (S_ISDIR(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 07777, 0750u) << f;
        }
    }
}

}  // namespace
