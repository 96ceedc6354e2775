// Entry digests against libgcrypt, the cache rules, the update log, the
// cache clean-up and the information page.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/config/CfgMacros.h"
#include "platform/runtime/FileHandles.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/win/PrivateProfile.h"
#include "support/FifoWait.h"
#include "support/TempDir.h"
#include "update/UpdateCache.h"
#include "update/UpdateFixtures.h"
#include "update/UpdateLog.h"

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

// A file with its folders.
void put(const std::string& path, const std::string& bytes = "x") {
    fs::create_directories(fs::path(path).parent_path());
    zrxtest::writeFile(path, bytes);
}

void setHash(TCUPFileInfo& e, const std::string& hex) { TCString(hex).asBuffer(e.hash, sizeof e.hash); }

class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        records().clear();
        registerCFGMacro("APPL", "OpsApp");
        registerCFGMacro("APPLDATA", dir_.file("appdata").c_str());
        registerCFGMacro("UPDATES", dir_.file("updates").c_str());
        fs::create_directories(dir_.file("updates"));
        fs::create_directories(dir_.file("appdata"));
    }
    void TearDown() override {
        closeUpdateLog();
        csSetKV_HLogOutFunc(nullptr);
        for (const char* m : {"APPL", "APPLDATA", "UPDATES", "MODDIR"}) registerCFGMacro(m, "");
    }
    std::string folder() const { return dir_.file("updates"); }
    bool logged(uint32_t code, const std::string& part) const {
        for (const auto& r : records())
            if (r.first == code && r.second.find(part) != std::string::npos) return true;
        return false;
    }
    zrxtest::TempDir dir_;
};

TEST_F(FileOpsTest, DigestsOfPlainFilesAndXmlModules) {
    csSetKV_HLogOutFunc(capture);
    const std::string bytes = std::string(100000, 'U') + std::string("\0\x01", 2);
    zrxtest::writeFile(folder() + "/plain.bin", bytes);
    const std::string module =
        "<?xml version=\"1.0\"?>\n<module path=\"$MODDIR$/x\">\n  <item a='1' b=\"2\">text</item>\n</module>\n";
    zrxtest::writeFile(folder() + "/mod.xml", module);
    registerCFGMacro("MODDIR", "/would/change/the/text");

    TCUPFileInfo plain("plain.bin");
    setHash(plain, updfx::gostHex(bytes));
    EXPECT_EQ(plain.checkHash(folder().c_str(), false), 0u);

    TCUPFileInfo mod("mod.xml");
    mod.kind = UPF_KIND_XML;
    setHash(mod, updfx::gostHex(updfx::xmllintC14n(folder() + "/mod.xml")));
    EXPECT_EQ(mod.checkHash(folder().c_str(), false), 0u);

    // A wrong digest, quiet and not.
    setHash(plain, std::string(64, '0'));
    EXPECT_EQ(plain.checkHash(folder().c_str(), true), 0xC080000Eu);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(plain.checkHash(folder().c_str(), false), 0xC080000Eu);
    EXPECT_TRUE(logged(0xC080000Eu, "Контроль хеш-функции модуля 'plain.bin'."));
    // A module with a DOCTYPE is refused by the reader: no digest, no match.
    zrxtest::writeFile(folder() + "/dtd.xml", "<!DOCTYPE m [<!ENTITY e \"x\">]><m>&e;</m>");
    TCUPFileInfo dtd("dtd.xml");
    dtd.kind = UPF_KIND_XML;
    EXPECT_EQ(dtd.checkHash(folder().c_str(), false), XML_E_DTD);
    // A missing file is a runtime file error.
    TCUPFileInfo absent("absent.bin");
    EXPECT_EQ(absent.checkHash(folder().c_str(), false), 0xC0400002u);
    EXPECT_TRUE(logged(0xC0400002u, "Вычисление хеш-функции файла"));
    EXPECT_FALSE(absent.isCached(folder().c_str()));
}

TEST_F(FileOpsTest, DownloadUsesTheCacheAndDeletesWrongFiles) {
    csSetKV_HLogOutFunc(capture);
    zrxtest::TempDir server;
    zrxtest::writeFile(server.file("f.bin"), "published");
    TCUpdationConfig settings;
    settings.href = server.file("upd.sxml");  // the entry's folder comes from it
    TCUPFileInfo e("f.bin");
    setHash(e, updfx::gostHex("published"));

    // A right file already there is not fetched again; the success line is logged all the same.
    zrxtest::writeFile(folder() + "/f.bin", "published");
    fs::remove(server.file("f.bin"));
    EXPECT_EQ(e.download(folder().c_str(), settings), 0u);
    EXPECT_TRUE(e.verified);
    EXPECT_TRUE(logged(0x40800021u, "Обновленный файл 'f.bin"));

    // A wrong file is fetched again; a wrong download is refused and deleted.
    zrxtest::writeFile(folder() + "/f.bin", "stale");
    zrxtest::writeFile(server.file("f.bin"), "tampered");
    EXPECT_EQ(e.download(folder().c_str(), settings), 0xC080000Eu);
    EXPECT_FALSE(e.verified);
    EXPECT_FALSE(fs::exists(folder() + "/f.bin"));

    // A copy needs a destination.
    records().clear();
    EXPECT_EQ(e.copyToDest(folder().c_str()), 0xC0800005u);
    EXPECT_TRUE(logged(0xC0800005u, "Не задана папка для записи обновленного файла 'f.bin'!"));
}

// What is checked is what goes into place: between the check and the copy
// the file in the updates folder is written over in place, or a file of
// other bytes is renamed over its name; the destination gets the checked
// bytes all the same.
TEST_F(FileOpsTest, TheCheckedContentIsWhatIsInstalled) {
    csSetKV_HLogOutFunc(capture);
    const std::string cached = folder() + "/prog.bin", dest = dir_.file("dest");
    fs::create_directories(dest);
    const struct {
        const char* what;
        std::function<void()> change;
    } rows[] = {
        {"written over in place",
         [&] {
             const int fd = ::open(cached.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "another program", 15, 0), 15);
             ::close(fd);
         }},
        {"a file renamed over the name",
         [&] {
             zrxtest::writeFile(cached + ".new", "another program");
             ASSERT_EQ(::rename((cached + ".new").c_str(), cached.c_str()), 0);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(dest + "/prog.bin");
        zrxtest::writeFile(cached, "genuine program");
        TCUPFileInfo e("prog.bin");
        e.dest = dest.c_str();
        setHash(e, updfx::gostHex("genuine program"));
        TSealedCopy checked;
        ASSERT_EQ(e.takeChecked(folder().c_str(), checked), 0u);
        row.change();
        EXPECT_EQ(e.copyToDest(folder().c_str(), &checked), 0u);
        EXPECT_EQ(zrxtest::readFile(dest + "/prog.bin"), "genuine program");
    }
}

TEST_F(FileOpsTest, DisplayTexts) {
    TCUPFileInfo e("prog.exe");
    e.revisionKind = UPF_REVISION_VERSION;
    e.revision = 0x02010304;
    EXPECT_EQ(e.displayText(), "prog.exe версии 2.1.3.4");
    e.description = "Программа";
    e.revisionKind = UPF_REVISION_DATE;
    e.revision = 86400 * 365;
    EXPECT_EQ(e.displayText().str().rfind("Программа редакции от ", 0), 0u);
}

TEST_F(FileOpsTest, UpdateLogLines) {
    openUpdateLog();
    ASSERT_EQ(csGetHLogOutFunc(), updateLogOutput);
    KV_HLogText(0x40800021u, "Файл загружен");
    KV_HLogText(0xC080000Eu, "Хеш не совпал");
    closeUpdateLog();
    EXPECT_EQ(csGetHLogOutFunc(), nullptr);
    const std::string text = zrxtest::readFile(folder() + "/updateLog.txt");
    EXPECT_NE(text.find(" 40800021 Файл загружен.\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" Ошибка C080000E. Хеш не совпал.\n"), std::string::npos) << text;

    // With another output installed (the daily log) no update log is opened,
    // and closing leaves that output in place.
    fs::remove(folder() + "/updateLog.txt");
    csSetKV_HLogOutFunc(capture);
    openUpdateLog();
    KV_HLogText(0, "в дневной журнал");
    closeUpdateLog();
    EXPECT_EQ(csGetHLogOutFunc(), capture);
    EXPECT_FALSE(fs::exists(folder() + "/updateLog.txt"));
    EXPECT_TRUE(logged(0, "в дневной журнал"));
}

// A FIFO or a device at the update log's name is neither waited on nor
// written to: the log is refused, saying why, and nothing is installed as
// the log output.
TEST_F(FileOpsTest, AnUpdateLogThatIsNoRegularFileIsRefusedAtOnce) {
    static std::vector<std::string> events;
    struct EventLog {
        TCSLogOutFunc previous = csSetLogOutFunc([](int32_t, const char* text) { events.push_back(text); });
        ~EventLog() { csSetLogOutFunc(previous); }
    } eventLog;
    const std::string log = folder() + "/updateLog.txt";
    const struct {
        const char* name;
        std::function<void()> plant;
    } rows[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); }},
        {"a link to a device", [&] { ASSERT_EQ(::symlink("/dev/null", log.c_str()), 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        fs::remove(log);
        row.plant();
        EXPECT_FALSE(zrxtest::waitsOnFifo(log, [] { openUpdateLog(); })) << "the update log waited on its name";
        EXPECT_EQ(csGetHLogOutFunc(), nullptr);
        closeUpdateLog();
        EXPECT_EQ(events,
                  std::vector<std::string>{"Протокол обновлений '" + log + "' не ведется: это не обычный файл!"});
    }
    fs::remove(log);
}

// Everything goes but the update log at the top: sub-folders at any depth
// with their content (their own "updateLog.txt" too), empty ones, and links,
// which are deleted, never followed.
TEST_F(FileOpsTest, CleanUpEmptiesTheFolderButTheLog) {
    csSetKV_HLogOutFunc(capture);
    for (const char* f : {"a.bin", "upd.sxml", "UPDATELOG.TXT", "sub/b.bin", "sub/updateLog.txt", "sub/x/y/z/c.bin"})
        put(folder() + "/" + f);
    fs::create_directories(folder() + "/sub/empty");
    put(folder() + "/updateLog.txt", "log");
    put(dir_.file("outside/kept.bin"), "kept");
    fs::create_directory_symlink(dir_.file("outside"), folder() + "/sub/to-outside");
    int remaining = -1;
    EXPECT_TRUE(cleanUpdateCache(&remaining));
    EXPECT_EQ(remaining, 0);
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(folder())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"UPDATELOG.TXT", "updateLog.txt"}));  // names holding it in any case
    EXPECT_EQ(zrxtest::readFile(folder() + "/updateLog.txt"), "log");
    EXPECT_EQ(zrxtest::readFile(dir_.file("outside/kept.bin")), "kept");

    // No updates folder named: nothing is listed.
    registerCFGMacro("UPDATES", "");
    EXPECT_FALSE(cleanUpdateCache());
}

// What cannot be deleted (folders the user may not write) is reported, not
// claimed deleted: each entry is logged, then what remains with the folder,
// and the caller learns how many are left; a folder that stays only because
// of what is in it is not counted again. Run in a child process, as a user
// other than root where the tests run as root (root deletes anything).
TEST_F(FileOpsTest, CleanUpReportsWhatItCouldNotDelete) {
    const struct {
        const char* name;
        std::vector<std::string> files;     // made in the cache
        std::vector<std::string> readOnly;  // folders (the cache is "") made read-only
        int remaining;
        std::vector<std::string> loggedFiles;  // relative to the cache
    } cases[] = {
        {"a read-only cache", {"a.bin", "b.sxml", "updateLog.txt"}, {""}, 2, {"a.bin", "b.sxml"}},
        {"a read-only sub-folder",
         {"a.bin", "sub/ro/c.bin", "sub/ok/d.bin", "updateLog.txt"},
         {"sub/ro"},
         1,
         {"sub/ro/c.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cache = "/tmp/zrx-cache-XXXXXX";
        ASSERT_TRUE(::mkdtemp(cache.data()));
        for (const std::string& f : c.files) put(cache + "/" + f);
        ::chmod(cache.c_str(), 0777);
        for (const auto& e : fs::recursive_directory_iterator(cache))
            if (e.is_directory()) ::chmod(e.path().c_str(), 0777);
        for (const std::string& f : c.readOnly) ASSERT_EQ(::chmod((cache + "/" + f).c_str(), 0555), 0);
        registerCFGMacro("UPDATES", cache.c_str());
        records().clear();
        csSetKV_HLogOutFunc(capture);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
            int remaining = -1;
            int wrong = 0;
            if (cleanUpdateCache(&remaining)) wrong |= 1;
            if (remaining != c.remaining) wrong |= 2;
            for (const std::string& f : c.loggedFiles)
                if (!logged(systemResult(-EACCES), "Файл '" + cache + "/" + f + "' не удален")) wrong |= 4;
            if (!logged(0xC0800004u, "Папка обновлений '" + cache +
                                         "' очищена не полностью: не удалено файлов: " + std::to_string(c.remaining)))
                wrong |= 8;
            if (records().size() != c.loggedFiles.size() + 1) wrong |= 16;
            ::_exit(wrong);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (const std::string& f : c.readOnly) ::chmod((cache + "/" + f).c_str(), 0755);
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(cache))
            if (!e.is_directory()) left.push_back(fs::relative(e.path(), cache).string());
        std::sort(left.begin(), left.end());
        fs::remove_all(cache);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "1: reported success, 2: wrong count, 4: a file not logged, 8: no summary, 16: other records";
        std::vector<std::string> expected = c.loggedFiles;
        expected.push_back("updateLog.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
    }
}

TEST_F(FileOpsTest, InformationPage) {
    const std::string vers = dir_.file("appdata") + "/OpsApp_vers.ini";
    TCString page("unchanged");
    updateInfoHtml(page);  // no versions file
    EXPECT_NE(page.str().find("color=red"), std::string::npos);
    zrxtest::writeFile(vers, "[modules]\nprog.exe=02010304\n");
    updateInfoHtml(page);  // no lastUpdated: the red text whatever [modules] holds
    EXPECT_NE(page.str().find("Информация о обновлениях отсутсвует!"), std::string::npos);

    zrxtest::writeFile(vers,
                       "lastUpdated=1700000000\n[modules]\nprog.exe=02010304\nconf.xml=65A0C000\nodd.dat=zz\n"
                       "small.dll=00000010\n<b>x</b>.exe=01000000\n");
    updateInfoHtml(page);
    const std::string html = page.str();
    EXPECT_NE(html.find("<table width = 80%>"), std::string::npos);  // widths as written
    EXPECT_EQ(html.find("%s"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>prog.exe</td><td>2.1.3.4</td></tr>"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr><td>conf.xml</td><td>12.01.2024</td></tr>"), std::string::npos) << html;
    EXPECT_EQ(html.find("odd.dat"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>small.dll</td><td>00000010</td></tr>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>&lt;b&gt;x&lt;/b&gt;.exe</td><td>1.0.0.0</td></tr>"), std::string::npos);
    EXPECT_EQ(html.find("<b>x</b>"), std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 12), "</table></p>");
}

}  // namespace
