/*
 * Downloads one file over HTTP GET into a folder. download takes a plain file name from the URL;
 * connect parses the URL and builds the request options; receiveToFile streams the body through a
 * FileSink via sendRequest, which repeats the request after 401 or 407 challenges with
 * THttpCredentials. The credentials write into the client's options_ through friendship, and
 * lastStatus_, reply_ and lastError_ carry each step's result to the next. connect must run before
 * sendRequest, and receiveToFile deletes the opened file on every failure it reports.
 */
#include "update/DownloadClient.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Translation.h"
#include "update/HttpTexts.h"

namespace {

// Runtime error numbers, already negative, so they pass through runtimeCode unchanged rather than
// through negated.
constexpr int32_t kNoFileName = -250;
constexpr int32_t kSizeMismatch = -239;
constexpr int32_t kNotWritten = -238;

// A transport error or HTTP status n fails as -n; a runtime error number is already negative.
KResult negated(int32_t number) { return static_cast<KResult>(-number); }
// Keeps the sign: -EFBIG stays as it is, while negated(404) gives -404.
KResult runtimeCode(int32_t negErr) { return static_cast<KResult>(negErr); }

// Shared by every client: maxSize reads it, so a test's setUpdateFileCap affects every later
// connect.
uint64_t g_fileCap = 0;  // 0: the default

// The body of the 200 answer, streamed into the file as it arrives.
class FileSink : public THttpBodySink {
public:
    FileSink(const char* path, TDownloadObserver* observer) : path_(path), observer_(observer) {}
    ~FileSink() override { closeIt(); }
    // A body may begin again after an earlier attempt, so any open handle is closed first, and
    // O_TRUNC drops the bytes written before.
    bool begin(int64_t) override {
        closeIt();
        // A FIFO or device planted at the name is refused, never waited on.
        handle_ = openRegularFile(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        // A negative handle is the error number; it is kept so receiveToFile can log and return
        // it.
        if (handle_ < 0) {
            openError_ = handle_;
            return false;
        }
        // Stays true after closeIt, so discard still removes the file once the handle is closed.
        opened_ = true;
        if (observer_) observer_->restart();
        return true;
    }
    bool write(const void* data, size_t len) override {
        // A short write counts as a failure, and the observer is not shown those bytes.
        if (writeFile(handle_, data, len) != static_cast<int64_t>(len)) {
            writeFailed_ = true;
            return false;
        }
        if (observer_) observer_->data(data, len);
        return true;
    }
    void closeIt() {
        // Safe to call twice: the handle is reset to -1, and the destructor calls it again.
        if (handle_ >= 0) closeFile(handle_);
        handle_ = -1;
    }
    // Closes and deletes whatever was written.
    void discard() {
        closeIt();
        if (opened_) removeFile(path_.c_str());
    }
    int openError() const { return openError_; }
    bool writeFailed() const { return writeFailed_; }

private:
    TCString path_;
    TDownloadObserver* observer_;
    int handle_ = -1;
    int openError_ = 0;
    bool opened_ = false;
    bool writeFailed_ = false;
};

bool isPlainName(const TCString& name) {
    // Rejects anything that could leave the folder or name a stream, e.g. "..", "a:b" or "x?y".
    if (name.isEmpty() || name == "." || name == "..") return false;
    for (unsigned char c : name.str())
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '?') return false;
    return true;
}

}  // namespace

uint64_t updateFileCap() { return g_fileCap ? g_fileCap : kDefaultUpdateFileCap; }
void setUpdateFileCap(uint64_t bytes) { g_fileCap = bytes; }

TCString urlFileName(const char* link) {
    const TCString l(link ? link : "");
    TCString name;
    if (l.lastPos('/') >= 0) name = l.afterLast('/');
    else if (l.lastPos('\\') >= 0) name = l.afterLast('\\');
    else name = l;
    return isPlainName(name) ? name : TCString();
}

// ---------------------------------------------------------------- credentials

bool THttpCredentials::chooseScheme(TCWinHTTP& http, int& target) {
    // 1 (proxy) only after a 407 answer; any other status targets the server.
    target = http.lastStatus_ == 407 ? 1 : 0;
    // A scheme chosen earlier is kept without looking at what this answer offers.
    if (scheme) return true;
    const uint32_t offered = http.reply_.offeredSchemes;
    if (!offered) {
        http.fail("WinHttpQueryAuthSchemes", ERROR_WINHTTP_LOGIN_FAILURE);
        return false;
    }
    // A proxy record (one with a proxy name) only answers 407, and a server record only answers
    // 401. The mismatch records no error, so sendRequest then logs a login failure.
    if ((target == 1) != !proxyName.isEmpty()) return false;
    const uint32_t usable = offered & httpSupportedSchemes();
    for (uint32_t s : {HTTP_AUTH_NEGOTIATE, HTTP_AUTH_NTLM, HTTP_AUTH_PASSPORT, HTTP_AUTH_DIGEST, HTTP_AUTH_BASIC})
        if (usable & s) {
            scheme = s;
            return true;
        }
    // answerChallenge then fails in setCredentials, and sendRequest's 407 branch fails on the zero
    // scheme.
    return true;  // none of them: scheme stays 0
}

bool THttpCredentials::setCredentials(TCWinHTTP& http, int target) {
    if (!scheme || user.isEmpty() || password.isEmpty()) return false;
    // A proxy record always fills proxyAuth, whatever target it was given.
    if (target == 0 && !proxyName.isEmpty()) target = 1;
    THttpAuth& auth = target == 1 ? http.options_.proxyAuth : http.options_.serverAuth;
    auth.scheme = scheme;
    auth.user = user.str();
    auth.password = password.str();
    return true;
}

bool THttpCredentials::answerChallenge(TCWinHTTP& http) {
    int target = 0;
    return chooseScheme(http, target) && setCredentials(http, target);
}

// ---------------------------------------------------------------- client

KResult TCWinHTTP::reportError(const char* step, int32_t number, const char* systemText) {
    // Zero is no error: nothing is logged and fail leaves lastError_ as it was.
    if (number == 0) return 0;
    const KResult code = negated(number);
    if (systemText && *systemText)
        KV_HLogFmtText(code, zrnTranslateString("Ошибка %d при выполнении функции '%s':'%s'(%s)!").c_str(), number,
                       step, systemText, winHttpErrorName(number));
    else
        KV_HLogFmtText(code, zrnTranslateString("Ошибка %d (%s) выполнения функции '%s'!").c_str(), number,
                       winHttpErrorName(number), step);
    return code;
}

bool TCWinHTTP::fail(const char* step, int32_t number, const char* systemText) {
    const KResult code = reportError(step, number, systemText);
    if (code) lastError_ = code;
    return false;
}

void TCWinHTTP::close(bool withSession) {
    secure_ = false;
    lastStatus_ = 0;
    lastError_ = 0;
    reply_ = THttpGetReply();
    if (withSession) options_ = THttpGetOptions();
}

uint64_t TCWinHTTP::maxSize() const {
    // Example: with maxSize_ 0 and the default cap, 128 MiB applies; setMaxSize(2 GiB) is clamped
    // to 1 GiB.
    const uint64_t cap = maxSize_ ? maxSize_ : updateFileCap();
    return cap < kMaxUpdateDownload ? cap : kMaxUpdateDownload;
}

bool TCWinHTTP::connect(const char* url, int port) {
    url_ = url ? url : "";
    if (!crackHttpUrl(url_.str(), parts_)) return fail("WinHttpCrackUrl", ERROR_WINHTTP_INVALID_URL);
    // An explicit port wins, then the URL's; a secure URL without one gets 443, a plain one keeps
    // 0.
    port_ = port ? port : parts_.port;
    if (!port_ && parts_.secure) port_ = 443;
    // Resetting options here drops credentials from any earlier request, and fixes maxBodySize, so
    // setMaxSize must come before connect.
    options_ = THttpGetOptions();
    options_.timeoutSeconds = timeout_;
    options_.maxBodySize = maxSize();
    if (!proxy_.proxyName.isEmpty()) options_.proxy = proxy_.proxyName.str();
    secure_ = parts_.secure;
    return true;
}

bool TCWinHTTP::sendRequest(THttpBodySink& sink) {
    int proxyAnswers = 0, serverAnswers = 0;
    for (;;) {
        // The proxy scheme is picked at a 407 answer, and its credentials are applied here at the
        // start of the next round.
        if (proxy_.scheme && !proxy_.setCredentials(*this, 1))
            return fail("SetProxyCredentials", ERROR_WINHTTP_LOGIN_FAILURE);
        const int previous = lastStatus_;
        const bool answered = httpGetToSink(url_.str(), options_, sink, reply_);
        lastStatus_ = reply_.status;
        if (!answered) {
            if (reply_.error)
                return fail(reply_.inBody ? "WinHttpReadData" : "WinHttpSendRequest", reply_.error,
                            reply_.errorText.c_str());
            // The transport reported no error, so lastError_ is left as it is.
            return false;  // the body broke a rule; receiveToFile says which
        }
        if (lastStatus_ == 200) return true;
        if (lastStatus_ == 401) {
            // Trace: a first 401 is answered (serverAnswers 1), a second is answered (2), and a
            // third in a row fails, so at most two answers are sent.
            if (previous == 401 && serverAnswers > 1)
                return fail("WinHttpReceiveResponse", ERROR_WINHTTP_LOGIN_FAILURE);
            if (!server_.answerChallenge(*this)) {
                // An error already recorded, such as no offered scheme, is kept instead of being
                // replaced.
                if (!isFailure(lastError_)) fail("SetServerCredentials", ERROR_WINHTTP_LOGIN_FAILURE);
                return false;
            }
            ++serverAnswers;
            continue;
        }
        if (lastStatus_ == 407) {
            if (previous == 407 && proxyAnswers > 1) return fail("WinHttpReceiveResponse", ERROR_WINHTTP_LOGIN_FAILURE);
            int target = 0;
            if (!proxy_.chooseScheme(*this, target) || !proxy_.scheme) {
                if (!isFailure(lastError_)) fail("WinHttpQueryAuthSchemes", ERROR_WINHTTP_LOGIN_FAILURE);
                return false;
            }
            ++proxyAnswers;
            continue;
        }
        // Any other status fails as its negation, e.g. 404 gives -404.
        lastError_ = negated(lastStatus_);
        KV_HLogFmtText(lastError_, zrnTranslateString("HTTP-запрос обработан с ошибкой %d: '%s'!").c_str(), lastStatus_,
                       httpStatusText(lastStatus_));
        return false;
    }
}

bool TCWinHTTP::receiveToFile(const char* path) {
    FileSink sink(path, observer_);
    const bool sent = sendRequest(sink);
    const THttpGetReply& r = reply_;
    // Every refusal deletes whatever was written and records the code.
    auto refuse = [&](KResult code) {
        sink.discard();
        lastError_ = code;
        return false;
    };
    // Checked first: a failed open also makes sendRequest return false, and the open error is the
    // more precise one.
    if (sink.openError() < 0) {
        KV_HLogFmtText(runtimeCode(sink.openError()),
                       zrnTranslateString("Открытие файла '%s' при скачивании. %s!").c_str(), path,
                       rtlTextError(sink.openError()).c_str());
        return refuse(runtimeCode(sink.openError()));
    }
    if (sink.writeFailed()) {
        KV_HLogFmtText(runtimeCode(kNotWritten),
                       zrnTranslateString("Сохранение файла '%s' при скачивании. %s!").c_str(), path,
                       rtlTextError(kNotWritten).c_str());
        return refuse(runtimeCode(kNotWritten));
    }
    if (r.tooLarge) {
        KV_HLogFmtText(runtimeCode(-EFBIG),
                       zrnTranslateString("Размер файла '%s' превышает допустимый (%d байт)!").c_str(), path,
                       static_cast<int>(options_.maxBodySize));
        return refuse(runtimeCode(-EFBIG));
    }
    // A 200 answer without a byte is no file: said so, not as a size mismatch.
    if (sent && r.received == 0) {
        KV_HLogFmtText(runtimeCode(kSizeMismatch),
                       zrnTranslateString("Сервер вернул пустой ответ на запрос файла '%s'!").c_str(), url_.c_str());
        return refuse(runtimeCode(kSizeMismatch));
    }
    // A body cut short by the peer is a size mismatch, like one that ran over.
    const bool cut = !sent && r.status == 200 && r.error == ERROR_WINHTTP_CONNECTION_ERROR && r.contentLength >= 0 &&
                     r.received < static_cast<uint64_t>(r.contentLength);
    // A negative contentLength means the length is unknown and is not compared. Example: length
    // 1000 and 900 received is a mismatch.
    if (r.overrun || cut || (sent && r.contentLength >= 0 && r.received != static_cast<uint64_t>(r.contentLength))) {
        KV_HLogFmtText(
            runtimeCode(kSizeMismatch),
            zrnTranslateString("Размер полученных данных (%d) отличается от исходного размера файла (%d)!").c_str(),
            static_cast<int>(r.received), static_cast<int>(r.contentLength));
        return refuse(runtimeCode(kSizeMismatch));
    }
    // Any other failure keeps the code sendRequest recorded, or falls back to an internal error.
    if (!sent) return refuse(isFailure(lastError_) ? lastError_ : negated(ERROR_WINHTTP_INTERNAL_ERROR));
    // Closes without discard, so the complete file stays.
    sink.closeIt();
    return true;
}

bool TCWinHTTP::download(const char* url, const char* folder) {
    const TCString name = urlFileName(url);
    // The URL must hold a '/': "file.zip" yields a name from urlFileName but is still refused
    // here.
    if (name.isEmpty() || TCString(url ? url : "").lastPos('/') < 0) {
        lastError_ = runtimeCode(kNoFileName);
        KV_HLogFmtText(lastError_, zrnTranslateString("Ошибка определения имени файла из URL '%s'!").c_str(),
                       url ? url : "");
        return false;
    }
    const TCString path = makePathName(folder, name.c_str());
    return connect(url, 0) && receiveToFile(path.c_str());
}
