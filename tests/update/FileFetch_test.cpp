// The download client against servers on 127.0.0.1, and the local copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/config/CfgMacros.h"
#include "platform/net/TestServers.h"
#include "platform/runtime/Log.h"
#include "support/FifoWait.h"
#include "support/TempDir.h"
#include "update/FileFetch.h"
#include "update/HttpTexts.h"
#include "update/UpdationConfig.h"
#include "update/DownloadClient.h"

namespace {

// A function-local static, so every test and the capture callback share one list; SetUp empties
// it, and the case loops empty it again so that logged() sees only the current try.
std::vector<std::pair<uint32_t, std::string>>& records() {
    static std::vector<std::pair<uint32_t, std::string>> r;
    return r;
}
// Installed as the log output in SetUp: it keeps each record's code and text, storing an empty
// string for a null text so that logged() can search every entry alike. It always returns 0.
int capture(uint32_t code, const char* text) {
    records().emplace_back(code, text ? text : "");
    return 0;
}

// The download functions report failures as the negated number cast to KResult, so neg(404)
// compares equal to what they return for an HTTP 404.
KResult neg(int n) { return static_cast<KResult>(-n); }

// SetUp routes the log into capture and keeps the previous output function. TearDown puts that
// function back, unregisters HTTP_TIMEOUT and sets the update file cap to 0, undoing what single
// cases set. dir_ is a fresh folder for each case.
class FileFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        records().clear();
        // Kept so that TearDown can restore the log output exactly as it was.
        prev_ = csSetKV_HLogOutFunc(capture);
    }
    void TearDown() override {
        csSetKV_HLogOutFunc(prev_);
        unregisterGlobalIntValue("HTTP_TIMEOUT");
        setUpdateFileCap(0);
    }
    // Matches a substring of any record captured since records() was last cleared.
    bool logged(const std::string& part) const {
        for (const auto& r : records())
            if (r.second.find(part) != std::string::npos) return true;
        return false;
    }
    // Used after failed fetches to show that no partial or empty file was left behind.
    bool folderEmpty() const { return std::filesystem::is_empty(dir_.path()); }
    zrxtest::TempDir dir_;
    KV_HLogOutFunc prev_ = nullptr;
};

// The same 70000-byte body is sent once with a stated length and once chunked. The file takes its
// name from the link's last segment (file.bin, chunked.bin).
TEST_F(FileFetchTest, DownloadsExactLengthsAndChunkedBodies) {
    zrxtest::HttpServer srv;
    const std::string body(70000, 'z');
    srv.svr.Get("/upd/file.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    srv.svr.Get("/upd/chunked.bin", [&](const httplib::Request&, httplib::Response& res) {
        // The offset advances by what was written, so 70000 bytes go out in 70 pieces of 1000
        // bytes. At offset 70000 the provider ends the stream with done().
        res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
            if (offset < body.size()) sink.write(body.data() + offset, std::min<size_t>(1000, body.size() - offset));
            else sink.done();
            return true;
        });
    });
    srv.start();
    // A null settings pointer fetches directly, with no proxy and no account.
    EXPECT_EQ(fetchFile(srv.url("/upd/file.bin").c_str(), dir_.str().c_str(), nullptr), 0u);
    EXPECT_EQ(zrxtest::readFile(dir_.file("file.bin")), body);
    EXPECT_EQ(fetchFile(srv.url("/upd/chunked.bin").c_str(), dir_.str().c_str(), nullptr), 0u);
    EXPECT_EQ(zrxtest::readFile(dir_.file("chunked.bin")), body);
}

TEST_F(FileFetchTest, HttpErrorStatusesAreNegatedAndLeaveNoFile) {
    zrxtest::HttpServer srv;
    srv.svr.Get("/404.bin", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    srv.svr.Get("/500.bin", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("server body", "text/plain");
    });
    srv.svr.Get("/401.bin", [](const httplib::Request&, httplib::Response& res) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"x\"");
    });
    srv.start();
    struct Case {
        const char* path;
        KResult code;
        const char* message;
    };
    // A 401 is not returned as neg(401): with no account to answer the challenge, it maps to the
    // login failure number.
    const Case cases[] = {
        {"/404.bin", neg(404), "HTTP-запрос обработан с ошибкой 404: 'Not Found'!"},
        {"/500.bin", neg(500), "HTTP-запрос обработан с ошибкой 500: 'Internal Server Error'!"},
        {"/401.bin", neg(12015), "ERROR_WINHTTP_LOGIN_FAILURE"},  // the server record has no account
    };
    for (const Case& c : cases) {
        records().clear();
        const std::string link = srv.url(c.path);
        // httpDownload is called directly here, where other cases use fetchFile, which also
        // handles local links.
        EXPECT_EQ(httpDownload(link.c_str(), dir_.str().c_str(), nullptr), c.code) << c.path;
        EXPECT_TRUE(logged(c.message)) << c.path;
        EXPECT_TRUE(logged("Ошибка загрузки файла обновления по сcылке: '" + link + "'")) << c.path;
        // The last record logged carries the very code that httpDownload returned.
        EXPECT_EQ(records().back().first, c.code) << c.path;
        EXPECT_TRUE(folderEmpty()) << c.path;
    }
}

TEST_F(FileFetchTest, BodiesThatBreakTheirLengthOrTheCapAreDeleted) {
    struct Case {
        const char* name;
        std::string reply;
        KResult code;
        const char* message;  // the reason logged
    };
    // With "Connection: close", a reply that states no length ends its body when the server closes
    // the connection.
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    const char* differs = "Размер полученных данных (299) отличается от исходного размера файла (300)!";
    // Tracing the cases: 299 bytes against a stated 300 gives neg(239) and logs both sizes.
    // Lengths beyond the cap, or too large for 64 bits, give neg(27). An empty body, with or
    // without a length, gives neg(239). A body with no length that ends at close succeeds with its
    // 50 bytes.
    const Case cases[] = {
        {"300 announced, 299 sent", head + "Content-Length: 300\r\n\r\n" + std::string(299, 'a'), neg(239), differs},
        {"huge length announced", head + "Content-Length: 99999999999999\r\n\r\n" + std::string(100, 'a'), neg(27),
         "превышает допустимый"},
        {"length past 64 bits", head + "Content-Length: 999999999999999999999999\r\n\r\nabc", neg(27),
         "превышает допустимый"},
        {"empty body", head + "Content-Length: 0\r\n\r\n", neg(239), "Сервер вернул пустой ответ на запрос файла"},
        {"empty body, no length", head + "\r\n", neg(239), "Сервер вернул пустой ответ на запрос файла"},
        {"no length, closed", head + "\r\n" + std::string(50, 'b'), 0, nullptr},
    };
    for (const Case& c : cases) {
        records().clear();
        zrxtest::RawServer srv(c.reply);
        const KResult r = httpDownload(srv.url("/f.bin").c_str(), dir_.str().c_str(), nullptr);
        EXPECT_EQ(r, c.code) << c.name;
        // The file exists exactly when the download succeeded, so every failure deletes what was
        // written.
        EXPECT_EQ(std::filesystem::exists(dir_.file("f.bin")), c.code == 0) << c.name;
        if (c.message) {
            EXPECT_TRUE(logged(c.message)) << c.name;
        }
        // No case reports a mismatch with 0 bytes received: empty bodies are logged by their own
        // message instead.
        EXPECT_FALSE(logged("(0) отличается от исходного размера файла")) << c.name;
        // Removed so that the next case starts from an empty folder.
        std::filesystem::remove(dir_.file("f.bin"));
    }
    // Bytes after the announced length are no part of the answer: the file
    // holds exactly what was announced.
    zrxtest::RawServer more(head + "Content-Length: 10\r\n\r\n" + std::string(20, 'a'));
    // The server sends 20 bytes but states 10, and only those 10 reach the file.
    EXPECT_EQ(httpDownload(more.url("/f.bin").c_str(), dir_.str().c_str(), nullptr), 0u);
    EXPECT_EQ(zrxtest::readFile(dir_.file("f.bin")), std::string(10, 'a'));
}

// A server that sends without end, counting what it could hand over.
struct EndlessServer {
    // sent counts the bytes the sink accepted; it is atomic because the server's thread updates it
    // while the test reads it.
    zrxtest::HttpServer srv;
    std::atomic<size_t> sent{0};
    explicit EndlessServer(bool announceLength) {
        srv.svr.Get("/upd/big.bin", [this, announceLength](const httplib::Request&, httplib::Response& res) {
            const std::string chunk(64 * 1024, 'x');
            auto provide = [this, chunk](size_t, httplib::DataSink& sink) {
                // Stops the server after 512 MiB, so that a client that never stops cannot hold
                // the run forever.
                if (sent > (512u << 20)) return false;  // a bound for a client that never stops
                if (!sink.write(chunk.data(), chunk.size())) return false;
                sent += chunk.size();
                return true;
            };
            // With a length, the server states 400 MiB, well above the cap, so the client can
            // refuse at the header. Chunked, it states no length, so the cap has to be enforced
            // while reading.
            if (announceLength)
                res.set_content_provider(size_t(400) << 20, "application/octet-stream",
                                         [provide](size_t o, size_t, httplib::DataSink& s) { return provide(o, s); });
            else res.set_chunked_content_provider("application/octet-stream", provide);
        });
        srv.start();
    }
};

// The cap must hold whether or not the server states a size, and a limit given for one fetch must
// hold as well, for downloads and for local copies.
TEST_F(FileFetchTest, ADownloadStopsAtItsCap) {
    // Without a stated size the default cap holds; a small one stands in for it here.
    setUpdateFileCap(100000);
    for (const bool announced : {false, true}) {
        EndlessServer s(announced);
        records().clear();
        // Both ways end in neg(27) once 100000 bytes would be passed.
        EXPECT_EQ(httpDownload(s.srv.url("/upd/big.bin").c_str(), dir_.str().c_str(), nullptr), neg(27)) << announced;
        EXPECT_TRUE(logged("превышает допустимый (100000 байт)")) << announced;
        // Fewer than 16 MiB handed over, far below the server's 512 MiB bound, shows that the
        // client broke off early.
        EXPECT_LT(s.sent.load(), size_t(16) << 20) << announced;  // stopped, not run to the end
        EXPECT_TRUE(folderEmpty()) << announced;
    }
    // A size given for the one fetch bounds it whatever the default.
    setUpdateFileCap(0);
    EndlessServer s(false);
    // The limits apply only to the fetchFile call they are passed to.
    TFetchLimits limits;
    limits.maxSize = 5000;
    EXPECT_EQ(fetchFile(s.srv.url("/upd/big.bin").c_str(), dir_.str().c_str(), nullptr, &limits), neg(27));
    EXPECT_TRUE(logged("превышает допустимый (5000 байт)"));
    EXPECT_TRUE(folderEmpty());
    // A local file over the limit is not copied.
    zrxtest::TempDir src;
    zrxtest::writeFile(src.file("local.bin"), std::string(6000, 'l'));
    // A local 6000-byte file over the 5000-byte limit fails with a code of its own, not neg(27),
    // and is not copied.
    EXPECT_EQ(fetchFile(src.file("local.bin").c_str(), dir_.str().c_str(), nullptr, &limits), 0xC040001Bu);
    EXPECT_TRUE(folderEmpty());
}

// Malformed status lines map to 12152. Redirects to non-HTTP schemes map to 12156 and are never
// reported as an unrecognized scheme.
TEST_F(FileFetchTest, BrokenStatusLinesAndRefusedRedirects) {
    struct Case {
        const char* name;
        std::string reply;
        int number;
        const char* errorName;
    };
    const Case cases[] = {
        {"no status line", "garbage\r\n\r\n", 12152, "ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
        {"status not a number", "HTTP/1.1 abc OK\r\nContent-Length: 2\r\n\r\nok", 12152,
         "ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
        {"unknown version", "HTTP/9.9 200 OK\r\nContent-Length: 2\r\n\r\nok", 12152,
         "ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
        {"redirect to ftp", "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/f.bin\r\nContent-Length: 0\r\n\r\n", 12156,
         "ERROR_WINHTTP_REDIRECT_FAILED"},
        {"redirect to a local file",
         "HTTP/1.1 301 Moved\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n", 12156,
         "ERROR_WINHTTP_REDIRECT_FAILED"},
    };
    for (const Case& c : cases) {
        records().clear();
        zrxtest::RawServer srv(c.reply);
        EXPECT_EQ(httpDownload(srv.url("/f.bin").c_str(), dir_.str().c_str(), nullptr), neg(c.number)) << c.name;
        EXPECT_TRUE(logged(c.errorName)) << c.name;
        EXPECT_FALSE(logged("ERROR_WINHTTP_UNRECOGNIZED_SCHEME")) << c.name;
        EXPECT_TRUE(folderEmpty()) << c.name;
    }
}

// The 10-second bound shows that the call ended by the set timeout and did not hang; TearDown
// unregisters the value afterwards.
TEST_F(FileFetchTest, AStalledServerEndsByTheTimeOut) {
    registerGlobalIntValue("HTTP_TIMEOUT", 1);
    zrxtest::RawServer srv(zrxtest::RawServer::Stall);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(httpDownload(srv.url("/f.bin").c_str(), dir_.str().c_str(), nullptr), neg(12002));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(logged("ERROR_WINHTTP_TIMEOUT"));
    EXPECT_TRUE(folderEmpty());
}

// Every link points at port 1, yet the expected code is the name failure and not a connection
// error, so the file name is checked before any connection. A trailing slash, "..", a colon and a
// query all fail.
TEST_F(FileFetchTest, NamesAndSchemesOfLinks) {
    struct Case {
        const char* link;
        KResult code;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/upd/", neg(250)},
        {"http://127.0.0.1:1/upd/..", neg(250)},
        {"http://127.0.0.1:1/a:b", neg(250)},
        {"http://127.0.0.1:1/a?x=1", neg(250)},
    };
    for (const Case& c : cases) {
        records().clear();
        EXPECT_EQ(httpDownload(c.link, dir_.str().c_str(), nullptr), c.code) << c.link;
        EXPECT_TRUE(logged("Ошибка определения имени файла из URL")) << c.link;
    }
    // Both "/" and "\\" separate segments, and a bare name is kept as it is. ".." and a control
    // character yield an empty name.
    EXPECT_EQ(urlFileName("http://h/x/upd.sxml"), "upd.sxml");
    EXPECT_EQ(urlFileName("C:\\upd\\list.sxml"), "list.sxml");
    EXPECT_EQ(urlFileName("list.sxml"), "list.sxml");
    EXPECT_TRUE(urlFileName("http://h/..").isEmpty());
    EXPECT_TRUE(urlFileName("http://h/a\x01").isEmpty());
    // "Http" is no download: the link is copied as a file name, and fails so.
    records().clear();
    // Scheme matching is case-sensitive: "Http" falls through to the local copy, which fails with
    // 0xC0400002.
    EXPECT_EQ(fetchFile("Http://127.0.0.1/x.bin", dir_.str().c_str(), nullptr), 0xC0400002u);
    EXPECT_TRUE(logged("Копирование файла 'Http://127.0.0.1/x.bin' в  '"));
    // A rejected URL has a definite code.
    EXPECT_EQ(httpDownload("http://bad host/f.bin", dir_.str().c_str(), nullptr), neg(12005));
}

// A link with no scheme is a local path and is copied under the same name.
TEST_F(FileFetchTest, LocalLinksAreCopied) {
    zrxtest::TempDir src;
    zrxtest::writeFile(src.file("local.bin"), "local");
    EXPECT_EQ(fetchFile(src.file("local.bin").c_str(), dir_.str().c_str(), nullptr), 0u);
    EXPECT_EQ(zrxtest::readFile(dir_.file("local.bin")), "local");
}

// A FIFO at the name a download or a copy would write is refused at once,
// never waited on, and left as it was.
TEST_F(FileFetchTest, AFifoAtTheNameIsRefusedAtOnce) {
    // The FIFO takes the name that both the download and the copy would write, x.bin.
    zrxtest::HttpServer srv;
    srv.svr.Get("/x.bin", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    srv.start();
    zrxtest::TempDir src;
    zrxtest::writeFile(src.file("x.bin"), "x");
    const std::string fifo = dir_.file("x.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One HTTP link and one local path, so both write paths are checked.
    for (const std::string& link : {srv.url("/x.bin"), src.file("x.bin")}) {
        SCOPED_TRACE(link);
        KResult r = 0;
        // waitsOnFifo returning false shows that fetchFile came back without blocking on an open
        // of the FIFO.
        EXPECT_FALSE(zrxtest::waitsOnFifo(fifo, [&] { r = fetchFile(link.c_str(), dir_.str().c_str(), nullptr); }));
        EXPECT_TRUE(isFailure(r)) << std::hex << r;
        struct stat st {};
        // The FIFO is neither replaced nor removed.
        EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

// The proxy answers only requests that carry the right credentials and sends 407 to all others.
// asked counts every request it gets.
TEST_F(FileFetchTest, ProxyAuthentication) {
    zrxtest::HttpServer proxy;
    int asked = 0;
    // ".*" matches every request that reaches the proxy, whatever its path.
    proxy.svr.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        ++asked;
        if (req.get_header_value("Proxy-Authorization") == "Basic dXNlcjpwYXNz") {  // user:pass
            res.set_content("through the proxy", "application/octet-stream");
            return;
        }
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
    });
    proxy.start();
    TCUpdationConfig settings;
    // The proxy's address uses the port the test server was given.
    settings.proxy = ("127.0.0.1:" + std::to_string(proxy.port())).c_str();
    settings.proxyUser = "user";
    settings.proxyPassword.assign("wrong");
    // The .invalid name never resolves, so any success must come through the proxy. A wrong
    // password ends in the login failure number.
    EXPECT_EQ(httpDownload("http://updates.invalid/p.bin", dir_.str().c_str(), &settings), neg(12015));
    // Three requests in all: the first plus two answers to the challenge, after which the client
    // gives up.
    EXPECT_EQ(asked, 3);  // refused three times: two answers, then the end
    EXPECT_TRUE(folderEmpty());

    // With the right password, the same request goes through the proxy and the file is written.
    settings.proxyPassword.assign("pass");
    EXPECT_EQ(httpDownload("http://updates.invalid/p.bin", dir_.str().c_str(), &settings), 0u);
    EXPECT_EQ(zrxtest::readFile(dir_.file("p.bin")), "through the proxy");

    // A proxy asking while the settings hold no account cannot be answered.
    settings.proxyUser.clear();
    // Removed so that the folder no longer holds the file from the successful try.
    std::filesystem::remove(dir_.file("p.bin"));
    EXPECT_EQ(httpDownload("http://updates.invalid/p.bin", dir_.str().c_str(), &settings), neg(12015));
}

// A redirect is followed to its target, a redirect loop is refused, and a 407 from a server that
// is not a proxy has no account to answer it.
TEST_F(FileFetchTest, RedirectsAndAStrayProxyChallenge) {
    zrxtest::HttpServer srv;
    srv.svr.Get("/moved.bin", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/real.bin"); });
    srv.svr.Get("/real.bin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("real", "application/octet-stream");
    });
    srv.svr.Get("/loop.bin", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop.bin"); });
    // A server that asks for proxy credentials though no proxy is used: the
    // challenge fits no record.
    srv.svr.Get("/stray.bin", [](const httplib::Request&, httplib::Response& res) {
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"x\"");
    });
    srv.start();
    EXPECT_EQ(httpDownload(srv.url("/moved.bin").c_str(), dir_.str().c_str(), nullptr), 0u);
    // The file is named after the link that was asked for, moved.bin, and not after the redirect's
    // target.
    EXPECT_EQ(zrxtest::readFile(dir_.file("moved.bin")), "real");  // named after the link
    // A page that redirects to itself ends in the redirect failure number, and nothing is written.
    EXPECT_EQ(httpDownload(srv.url("/loop.bin").c_str(), dir_.str().c_str(), nullptr), neg(12156));
    // The 407 ends in the login failure number, as with a proxy that has no account.
    EXPECT_EQ(httpDownload(srv.url("/stray.bin").c_str(), dir_.str().c_str(), nullptr), neg(12015));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("loop.bin")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("stray.bin")));
}

TEST_F(FileFetchTest, HttpsChecksThePeer) {
    // A TLS server whose self-signed certificate nobody trusts.
    zrxtest::TempDir keys;
    ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" +
                           keys.file("k.pem") + "' -out '" + keys.file("c.pem") +
                           "' -subj /CN=127.0.0.1 -days 1 >/dev/null 2>&1")
                              .c_str()),
              0);
    // Everything the child needs is made before the fork: it only execs.
    const std::string certFile = keys.file("c.pem"), keyFile = keys.file("k.pem");
    // Both ends are close-on-exec, but dup2 gives the child's standard output a copy without that
    // flag, so the server keeps its output pipe across the exec.
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(null, 2);
        // It binds a port the kernel gives and names it ("ACCEPT
        // 127.0.0.1:N") once it listens.
        ::execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", certFile.c_str(), "-key",
                 keyFile.c_str(), "-www", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    // Reads one byte at a time until a newline ends a line holding "ACCEPT ", then returns the
    // index just after that word. It returns npos on EOF or when 120 seconds pass with no byte.
    const size_t at = [&] {
        // The bound only keeps a server that never names its port from
        // holding the run.
        for (;;) {
            pollfd p{out[0], POLLIN, 0};
            char c;
            if (::poll(&p, 1, 120 * 1000) != 1 || ::read(out[0], &c, 1) != 1) return std::string::npos;
            said += c;
            // The search runs over everything read so far, and only counts once the line has
            // ended.
            const size_t line = said.rfind("ACCEPT ");
            if (c == '\n' && line != std::string::npos) return line + 7;
        }
    }();
    // The server is ended before the assertion below, which returns from the test on failure.
    if (at == std::string::npos) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    ASSERT_NE(at, std::string::npos) << "the server named no port\n" << said;
    const std::string accept = said.substr(at, said.size() - at - 1);
    const std::string link = "https://" + accept + "/upd.xml";
    records().clear();
    // The certificate is trusted by no one, so the TLS check fails with 12175 and no file is made.
    EXPECT_EQ(httpDownload(link.c_str(), dir_.str().c_str(), nullptr), neg(12175));
    EXPECT_TRUE(logged("ERROR_WINHTTP_SECURE_FAILURE"));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("upd.xml")));
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ::close(out[0]);
}

// Known numbers map to their texts. A status missing from the table falls back to "Unknown
// Status", and an error missing from it falls back to "Unkn".
TEST(HttpTexts, TablesAndFallbacks) {
    EXPECT_STREQ(httpStatusText(404), "Not Found");
    EXPECT_STREQ(httpStatusText(418), "I'm a teapot");
    EXPECT_STREQ(httpStatusText(299), "Unknown Status");
    EXPECT_STREQ(winHttpErrorName(12002), "ERROR_WINHTTP_TIMEOUT");
    EXPECT_STREQ(winHttpErrorName(12186), "ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY");
    EXPECT_STREQ(winHttpErrorName(12003), "Unkn");
}

}  // namespace
