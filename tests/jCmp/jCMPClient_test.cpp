// The registration-service client against real HTTP servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>

#include "jCmp/LogCapture.h"
#include "jCmp/ZrX509jCMPClient.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/net/TestServers.h"
#include "support/RefusedPort.h"
#include "support/TempDir.h"

namespace {

// A service that records each request and answers with the configured reply.
class Service {
public:
    // Snapshot of the most recent request; each new request overwrites the previous one, so a test
    // must read it before its next call.
    struct Seen {
        std::string method, target, contentType, body;
    };

    Service() {
        // The server answers on its own thread, so the handler and the test's reply() and seen()
        // calls share lock_.
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> g(lock_);
            seen_ = Seen{req.method, req.target, req.get_header_value("Content-Type"), req.body};
            res.status = status_;
            // When the configured body is empty, no content is set and the reply has only a
            // status, which lets tests send an empty 200.
            if (!body_.empty()) res.set_content(body_, "application/json");
        };
        // Any path under /svc reaches the same handler for both GET and POST, so every client
        // operation can be checked against one service.
        server_.svr.Get(R"(/svc/.*)", handler);
        server_.svr.Post(R"(/svc/.*)", handler);
        server_.start();
    }
    // Sets the status and body for the next requests; it stays in force until it is called again.
    void reply(int status, std::string body) {
        std::lock_guard<std::mutex> g(lock_);
        status_ = status;
        body_ = std::move(body);
    }
    Seen seen() {
        std::lock_guard<std::mutex> g(lock_);
        return seen_;
    }
    std::string base() const { return server_.url("/svc"); }

private:
    zrxtest::HttpServer server_;
    std::mutex lock_;
    int status_ = 200;
    std::string body_;
    Seen seen_;
};

// Builds the success envelope; `more` must begin with a comma and adds sibling fields, e.g.
// ok(",\"a\":1") gives {"result":{...},"a":1}.
std::string ok(const std::string& more = "") { return "{\"result\":{\"code\":\"0\",\"message\":\"ok\"}" + more + "}"; }

// Encodes bytes the same way the client's replies are expected to carry them, so tests can compare
// the decoded output with the original bytes.
std::string b64(const std::vector<uint8_t>& bytes) {
    return TBase64Encoding(0, "").EncodeBytesToString(bytes.data(), bytes.size());
}

const char* const kJson = "application/json; charset=utf-8";

}  // namespace

TEST(JcmpService, ExactRequestsOfAllOperations) {
    Service svc;
    // The constructor URL is empty here, and setBaseURL supplies the address that is actually
    // used.
    TCjCMPClient client("");
    client.setBaseURL(svc.base().c_str());
    zrxtest::LogCapture log;

    // The request body checked below carries these five bytes as "MAMCAQU=".
    const unsigned char der[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    svc.reply(200, ok());
    // Option bits 12 show up in the request body as both ignoreSimilar and sendImmediately set to
    // "true".
    const uint32_t options = 12;
    EXPECT_EQ(client.registerData(der, sizeof der, 3, &options), 0u);
    Service::Seen s = svc.seen();
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.target, "/svc/register");
    EXPECT_EQ(s.contentType, kJson);
    EXPECT_EQ(
        s.body,
        R"({"x509object":{"type":"3", "base64object" :"MAMCAQU=" },"options":{"ignoreSimilar":"true","sendImmediately":"true"}})");
    EXPECT_EQ(client.lastResultText().str(), "ok");

    const std::vector<uint8_t> cert = {0x30, 0x01, 0x00, 0xFF};
    svc.reply(200, ok(",\"x509object\":{\"type\":\"2\",\"base64object\":\"" + b64(cert) + "\"}"));
    TZrXMKCertPars pars;
    // flags = 1 shows up in the request body as fullChain set to "true".
    pars.flags = 1;
    int replyType = 0;
    unsigned char out[64];
    // outLen goes in as the buffer capacity and comes back as the decoded length.
    size_t outLen = sizeof out;
    EXPECT_EQ(client.issue(8, der, sizeof der, &replyType, out, &outLen, &pars), 0u);
    s = svc.seen();
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.target, "/svc/issue");
    EXPECT_EQ(s.contentType, kJson);
    EXPECT_EQ(s.body, R"({"x509object":{"type":"8", "base64object" :"MAMCAQU=" },"options":{"fullChain":"true"}})");
    EXPECT_EQ(replyType, 2);
    ASSERT_EQ(outLen, cert.size());
    EXPECT_EQ(std::vector<uint8_t>(out, out + outLen), cert);

    // The Cyrillic description checks that UTF-8 text in the reply reaches the caller intact.
    svc.reply(200, ok(",\"objInfo\":{\"status\":{\"value\":4104,\"description\":\"Издан\"}}"));
    int status = 0;
    TCString description;
    EXPECT_EQ(client.getStatus(8, "0A1B2C", &status, &description), 0u);
    s = svc.seen();
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.target, "/svc/status/8/0A1B2C");
    EXPECT_EQ(s.contentType, kJson);
    // GET operations send no body, yet the JSON content type is still expected.
    EXPECT_EQ(s.body, "");
    EXPECT_EQ(status, 4104);
    EXPECT_EQ(description.str(), "Издан");
    EXPECT_EQ(client.requestURL().str(), svc.base() + "/status/8/0A1B2C");

    svc.reply(200, ok(",\"x509object\":{\"base64object\":\"" + b64(cert) + "\"}"));
    // outLen was reduced by the previous call and has to be reset to the full capacity.
    outLen = sizeof out;
    EXPECT_EQ(client.load(3, "0A1B2C", out, &outLen), 0u);
    s = svc.seen();
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.target, "/svc/load/3/0A1B2C");
    EXPECT_EQ(outLen, cert.size());

    // A key identifier that is not hexadecimal cannot leave its path segment.
    client.load(3, "../x y", out, &outLen);
    // The slash and the space are percent-encoded, so the key stays one path segment.
    EXPECT_EQ(svc.seen().target, "/svc/load/3/..%2Fx%20y");

    svc.reply(200, R"({"enabled":"true","acceptStartConfirmed":true,"acceptSelfConfirmed":"false"})");
    // Bit 1 is not one of the restriction fields. It survives the call, which shows that only the
    // known bits are rewritten.
    TCFlags<unsigned int> restrictions(JCMP_IR_ACCEPT_SELF | JCMP_IR_ACCEPT_PRETERM | 1);
    EXPECT_EQ(client.getIssuingRestrictions(&restrictions), 0u);
    s = svc.seen();
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.target, "/svc/issuingRestrictions");
    // Both the string "true" and the JSON boolean true set their flag. acceptSelfConfirmed "false"
    // clears ACCEPT_SELF, and the absent pre-term field clears ACCEPT_PRETERM.
    EXPECT_EQ(restrictions.value(), JCMP_IR_ENABLED | JCMP_IR_ACCEPT_START | 1u);
    // A fully successful sequence produces no log record.
    EXPECT_TRUE(log.records().empty());
}

TEST(JcmpService, ErrorStatusWithAndWithoutJson) {
    Service svc;
    TCjCMPClient client(svc.base().c_str());
    client.setBaseURL(svc.base().c_str());
    zrxtest::LogCapture log;
    int status = 0;

    svc.reply(404, "<html>Not Found</html>");
    // A non-JSON error page still gives a distinct error code and a fixed message, and exactly one
    // log record.
    EXPECT_EQ(client.getStatus(8, "AB", &status, nullptr), 0xC0C00194u);
    EXPECT_EQ(client.lastResultText().str(), "Ресурс не найден");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].text, "Ошибка выполнения запроса 'Получить статус': Ресурс не найден");

    // The service says success but the status says otherwise: the status wins, and is reported.
    svc.reply(500, ok());
    // A 500 status with a success envelope still fails, so the HTTP status overrides the body's
    // result code.
    EXPECT_EQ(client.registerData("x", 1, 3, nullptr), 0xC0C001F4u);
    EXPECT_EQ(client.lastResult(), 0xC0C001F4u);
    EXPECT_EQ(log.records().size(), 2u);
    EXPECT_EQ(log.records().back().code, 0xC0C001F4u);

    // A failure from the service is passed on unchanged.
    svc.reply(400, "{\"result\":{\"code\":\"0xC0D00005\",\"message\":\"Запрос уже зарегистрирован\"}}");
    EXPECT_EQ(client.registerData("x", 1, 3, nullptr), 0xC0D00005u);
    EXPECT_EQ(client.lastResultText().str(), "Запрос уже зарегистрирован");
    EXPECT_EQ(log.records().back().text,
              "Ошибка выполнения запроса 'Зарегистрировать запрос': Запрос уже зарегистрирован");

    TCFlags<unsigned int> restrictions(JCMP_IR_ENABLED);
    svc.reply(503, "{\"enabled\":false}");
    // On failure the flags passed in are left as they were.
    EXPECT_EQ(client.getIssuingRestrictions(&restrictions), 0xC0C001F7u);
    EXPECT_EQ(client.lastResultText().str(), "Ошибка выполнения запроса на сервере");
    EXPECT_EQ(restrictions.value(), JCMP_IR_ENABLED);
    svc.reply(200, "");
    // An empty 200 body and a JSON array each give their own error, and neither changes the flags.
    EXPECT_EQ(client.getIssuingRestrictions(&restrictions), 0xC0C000C8u);
    svc.reply(200, "[true]");
    EXPECT_EQ(client.getIssuingRestrictions(&restrictions), 0xC0C00321u);
    EXPECT_EQ(restrictions.value(), JCMP_IR_ENABLED);
}

TEST(JcmpService, MissingAndBadReplyFields) {
    Service svc;
    TCjCMPClient client(svc.base().c_str());
    client.setBaseURL(svc.base().c_str());
    zrxtest::LogCapture log;
    unsigned char out[16];
    size_t len = sizeof out;
    int replyType = -1;

    svc.reply(200, ok(",\"x509object\":{\"base64object\":\"AAAA\"}"));
    // A missing x509object.type fails the call and still resets replyType to 0.
    EXPECT_EQ(client.issue(8, "x", 1, &replyType, out, &len, nullptr), 0xC0C00322u);
    EXPECT_EQ(replyType, 0);
    EXPECT_EQ(
        client.lastResultText().str(),
        "Обработка отклика издания сертификатата, id запроса:. Ошибка получения значения поля 'x509object.type'!!");
    // Invalid Base64 is a decoding error (0xC0C00321), which differs from the missing-field error
    // (0xC0C00322).
    svc.reply(200, ok(",\"x509object\":{\"type\":2,\"base64object\":\"!!not base64!!\"}"));
    EXPECT_EQ(client.issue(8, "x", 1, &replyType, out, &len, nullptr), 0xC0C00321u);
    svc.reply(200, ok(",\"x509object\":{\"type\":2}"));
    EXPECT_EQ(client.issue(8, "x", 1, &replyType, out, &len, nullptr), 0xC0C00322u);

    // An empty base64object counts as undecodable, not as missing.
    svc.reply(200, ok(",\"x509object\":{\"base64object\":\"\"}"));
    EXPECT_EQ(client.load(2, "AB", out, &len), 0xC0C00321u);
    EXPECT_EQ(client.lastResultText().str(), "Загрузка Сертификат,id:AB. Ошибка декодирования принятых данных!");
    svc.reply(200, ok());
    EXPECT_EQ(client.load(2, "AB", out, &len), 0xC0C00322u);

    int status = 7;
    // A status value of 0 is rejected.
    svc.reply(200, ok(",\"objInfo\":{\"status\":{\"value\":0}}"));
    EXPECT_EQ(client.getStatus(8, "AB", &status, nullptr), 0xC0C00322u);
    svc.reply(200, ok(",\"objInfo\":{\"status\":{\"value\":5}}"));
    TCString description;
    // A non-zero status without a description fails only when the caller asked for a description.
    // The status is still written before the failure, and with a null description pointer the same
    // reply succeeds.
    EXPECT_EQ(client.getStatus(8, "AB", &status, &description), 0xC0C00322u);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(client.getStatus(8, "AB", &status, nullptr), 0u);
}

TEST(JcmpService, RefusedConnection) {
    TCjCMPClient client("");
    // A local port with no listener, so the connect attempt is refused.
    const zrxtest::RefusedPort refused;
    client.setBaseURL(("http://127.0.0.1:" + std::to_string(refused.port()) + "/svc").c_str());
    zrxtest::LogCapture log;
    EXPECT_EQ(client.registerData("x", 1, 3, nullptr), 0xC0C0274Du);
    // The refusal is reported in the socket-error wording, and jcmpErrorText maps the resulting
    // code to its own text.
    EXPECT_EQ(client.lastResultText().str(), "Socket Error # 10061. Connection refused.");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].code, 0xC0C0274Du);
    EXPECT_EQ(log.records()[0].text,
              "Ошибка выполнения запроса 'Зарегистрировать запрос': Socket Error # 10061. Connection refused.");
    EXPECT_EQ(jcmpErrorText(client.lastResult()).str(),
              "WSAECONNREFUSED:В соединении отказано (возможно, не загружен сервер)");
}

TEST(JcmpService, ConnectionClosedWithoutReply) {
    // The server reads the request and closes without answering, so the client sees a connection
    // failure and logs it once.
    zrxtest::RawServer server(zrxtest::RawServer::CloseAfterRequest);
    TCjCMPClient client("");
    client.setBaseURL(server.url("/svc").c_str());
    zrxtest::LogCapture log;
    int status = 0;
    EXPECT_EQ(client.getStatus(8, "AB", &status, nullptr), 0xC0C02746u);
    EXPECT_EQ(log.records().size(), 1u);
}

TEST(JcmpService, StalledReplyEndsByTheTimeout) {
    zrxtest::RawServer server(zrxtest::RawServer::Stall);
    // The value is process-wide and persists into later tests. Because 1 is below
    // JCMP_MIN_TIMEOUT_SEC, the measured wait is checked against that floor instead.
    registerGlobalIntValue("HTTP_TIMEOUT", 1);  // below the floor: the floor applies
    TCjCMPClient client("");
    client.setBaseURL(server.url("/svc").c_str());
    zrxtest::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.registerData("x", 1, 3, nullptr), 0xC0C0274Cu);
    const auto took = std::chrono::steady_clock::now() - start;
    // One second of slack below and three above leave room for timer granularity.
    EXPECT_GE(took, std::chrono::seconds(JCMP_MIN_TIMEOUT_SEC - 1));
    EXPECT_LT(took, std::chrono::seconds(JCMP_MIN_TIMEOUT_SEC + 3));
}

// A reply that trickles in, a byte now and then, ends by the time-out for
// the whole exchange, not only for idle reading.
TEST(JcmpService, TricklingReplyEndsByTheTimeout) {
    // The server keeps sending single bytes, so a per-read idle timeout would never fire; the call
    // has to end by the total deadline.
    zrxtest::RawServer server(zrxtest::RawServer::Trickle);
    registerGlobalIntValue("HTTP_TIMEOUT", JCMP_MIN_TIMEOUT_SEC);
    TCjCMPClient client("");
    client.setBaseURL(server.url("/svc").c_str());
    zrxtest::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.registerData("x", 1, 3, nullptr), 0xC0C0274Cu);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(JCMP_MIN_TIMEOUT_SEC + 2));
    // Resets the global time-out so later tests don't inherit it.
    registerGlobalIntValue("HTTP_TIMEOUT", 0);
}

// A request whose reply never came on a kept-alive connection is not sent
// again by the transport: the service sees it once, the client a failure.
TEST(JcmpService, RequestIsNeverSentTwice) {
    zrxtest::RawServer server(zrxtest::RawServer::KeepAliveThenClose);
    TCjCMPClient client("");
    client.setBaseURL(server.url("/svc").c_str());
    zrxtest::LogCapture log;
    int status = 0;
    // The first request succeeds and leaves its connection open for reuse; the server closes that
    // connection on the next request.
    client.getStatus(8, "AB", &status, nullptr);  // opens the kept-alive connection
    EXPECT_EQ(client.registerData("x", 1, 3, nullptr), 0xC0C02746u);
    // Two requests on one connection show the failed request was not retried on a fresh
    // connection.
    EXPECT_EQ(server.requests(), 2);
    EXPECT_EQ(server.connections(), 1);
}

TEST(JcmpService, LargeBase64Object) {
    Service svc;
    TCjCMPClient client(svc.base().c_str());
    client.setBaseURL(svc.base().c_str());
    zrxtest::LogCapture log;
    // 3 * 1024 * 1024 + 1 = 3145729 bytes, well beyond the 16384-byte buffer; the fixed seed keeps
    // the data reproducible.
    std::vector<uint8_t> object(3 * 1024 * 1024 + 1);
    std::mt19937 rnd(7);
    for (auto& b : object) b = uint8_t(rnd());
    svc.reply(200, ok(",\"x509object\":{\"base64object\":\"" + b64(object) + "\"}"));

    std::vector<uint8_t> small(16384, 0xAB);
    size_t len = small.size();
    // With a buffer that is too small, len reports the required size, the buffer stays untouched
    // and the message gives the size, 3145729.
    EXPECT_EQ(client.load(20, "AB", small.data(), &len), 0xC0C00324u);
    EXPECT_EQ(len, object.size());
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xAB), 16384);
    EXPECT_EQ(client.lastResultText().str(),
              "Загрузка Набор сертификатов,id:AB. Размер буфера данных меньше требуемого (3145729)!");

    std::vector<uint8_t> big(object.size());
    len = big.size();
    // With a buffer of exactly the required size, the whole object is decoded.
    EXPECT_EQ(client.load(20, "AB", big.data(), &len), 0u);
    EXPECT_EQ(big, object);
}

TEST(JcmpService, ExchangeDump) {
    Service svc;
    zrxtest::TempDir dir;
    const auto cwd = std::filesystem::current_path();
    // The dump file is expected in the current directory, so the test switches into a temporary
    // one.
    std::filesystem::current_path(dir.path());
    {
        // The inner block destroys the client and log capture before the directory is restored and
        // read back.
        TCjCMPClient client(svc.base().c_str());
        client.setBaseURL(svc.base().c_str());
        client.flags.set(TCjCMPClient::WRITE_DUMP);
        zrxtest::LogCapture log;
        svc.reply(200, ok());
        client.registerData("x", 1, 3, nullptr);
    }
    std::filesystem::current_path(cwd);
    std::string dump;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        // Every file in the directory must start with "jCMPDump".
        EXPECT_EQ(e.path().filename().string().rfind("jCMPDump", 0), 0u);
        dump = zrxtest::readFile(e.path().string());
    }
    EXPECT_EQ(dump.rfind("===================================", 0), 0u) << dump;
    // The dump records the full URL and then the request line, which gives the path relative to
    // the base URL.
    EXPECT_NE(dump.find("\n** URL:" + svc.base() + "/register\n** Request:\nPOST register\n"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("Content-Type: application/json; charset=utf-8\n"), std::string::npos);
    // The request body without options appears; "eA==" is the Base64 of the single byte "x".
    EXPECT_NE(dump.find("{\"x509object\":{\"type\":\"3\", \"base64object\" :\"eA==\" }}\n\n** Response:\n"),
              std::string::npos)
        << dump;
    // The response body is followed by the status line and a closing banner.
    EXPECT_NE(
        dump.find(ok() +
                  "\nHTTP/1.1 200 OK\n=================================End=================================\n \n"),
        std::string::npos)
        << dump;
}
