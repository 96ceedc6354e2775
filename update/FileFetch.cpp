#include "update/FileFetch.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/core/config/CfgMacros.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Translation.h"
#include "update/UpdationConfig.h"
#include "update/DownloadClient.h"

namespace {
constexpr KResult kFetchFailed = 0xC0800026u;
}

KResult copyFailure(int error, const char* source, const char* folder) {
    const KResult code = systemResult(error);
    KV_HLogFmtText(code, zrnTranslateString("Копирование файла '%s' в  '%s'. %s!").c_str(), source ? source : "",
                   folder ? folder : "", KRTL_GetTextMessage(code).c_str());
    return code;
}

KResult copyUpdateFile(const char* link, const char* folder, uint64_t maxSize, int newFileMode) {
    // Windows separators in a link stand for ours.
    TCString path(link ? link : "");
    path.substChar('\\', '/');
    FileCopy how;
    how.maxSize = maxSize;
    how.newFileMode = newFileMode;
    // A copy that goes into another user's folder takes only what that user
    // may read: the file is looked at and opened with their rights (a name
    // of root's that their settings give hands them nothing of root's).
    // Elsewhere it is opened with the rights of the user whose folder its
    // own path is in, as any file named to the program.
    how.readAsReceiver = true;
    const int r = copyFileTo(path.c_str(), folder, how);
    if (r == -EFBIG) {
        const KResult code = systemResult(r);
        KV_HLogFmtText(code, zrnTranslateString("Размер файла '%s' превышает допустимый (%d байт)!").c_str(),
                       link ? link : "", static_cast<int>(maxSize));
        return code;
    }
    return r == 0 ? 0 : copyFailure(r, link, folder);
}

KResult httpDownload(const char* link, const char* folder, const TCUpdationConfig* settings,
                     const TFetchLimits* limits) {
    TCWinHTTP http;
    http.setTimeout(static_cast<int>(getGlobalIntValue("HTTP_TIMEOUT")));
    if (limits) {
        http.setMaxSize(limits->maxSize);
        http.setObserver(limits->observer);
    }
    if (settings) {
        if (!settings->proxy.isEmpty()) http.proxyCredentials().setProxyName(settings->proxy.c_str());
        if (!settings->proxyUser.isEmpty())
            http.proxyCredentials().setUserPassword(settings->proxyUser.c_str(), settings->proxyPassword.c_str());
    }
    if (http.download(link, folder)) return 0;
    // A failure that named no code of its own still fails.
    const KResult code = isFailure(http.lastError()) ? http.lastError() : kFetchFailed;
    KV_HLogFmtText(code, zrnTranslateString("Ошибка загрузки файла обновления по сcылке: '%s'").c_str(),
                   link ? link : "");
    return code;
}

KResult fetchFile(const char* link, const char* folder, const TCUpdationConfig* settings, const TFetchLimits* limits) {
    try {
        if (link && std::strncmp(link, "http", 4) == 0) return httpDownload(link, folder, settings, limits);
        const uint64_t cap = limits && limits->maxSize ? limits->maxSize : updateFileCap();
        return copyUpdateFile(link, folder, cap < kMaxUpdateDownload ? cap : kMaxUpdateDownload);
    } catch (const std::exception&) {
        KV_HLogFmtText(kFetchFailed,
                       zrnTranslateString("Получение файла по ссылке '%s'. Ошибка выполнения операции!").c_str(),
                       link ? link : "");
        return kFetchFailed;
    }
}
