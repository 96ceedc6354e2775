// The entries' digests, download, copy and display text, and the versions file.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/crypto/Digest.h"
#include "platform/runtime/FileHandles.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/Translation.h"
#include "platform/runtime/VersionInfo.h"
#include "platform/win/PrivateProfile.h"
#include "update/FileFetch.h"
#include "update/UpdateList.h"
#include "update/DownloadClient.h"

namespace {

constexpr KResult kMissing = 0xC0800005u;
constexpr KResult kDigestDiffers = 0xC080000Eu;
constexpr KResult kDownloaded = 0x40800021u;
constexpr KResult kCopied = 0x40800016u;
constexpr KResult kHashFailed = 0xC0800026u;

bool feedDigest(void* digest, const void* data, size_t len) {
    if (len == 0) return true;
    return !isFailure(static_cast<TZrXDigest*>(digest)->update(data, len));
}

// Update digests use the CryptoPro parameter set (docs/update-list.md).
const TGost28147SBox* updateDigestSBox() { return getGostR3411CryptoProSBlock(); }

// The digest of a plain file taken while it is received, so a wrong file
// needs no second reading to be refused.
class TReceivedDigest : public TDownloadObserver {
public:
    TReceivedDigest() : digest_(updateDigestSBox()) {}
    void restart() override {
        digest_.begin();
        began_ = true;
    }
    void data(const void* bytes, size_t len) override {
        if (len) digest_.update(bytes, len);
    }
    bool began() const { return began_; }
    void finish(uint8_t out[32]) {
        digest_.end();
        digest_.getHash(out, nullptr);
    }

private:
    TCG3411Hash digest_;
    bool began_ = false;
};

bool sameFolder(const char* a, const char* b) {
    std::error_code ec1, ec2;
    const auto pa = std::filesystem::weakly_canonical(a, ec1), pb = std::filesystem::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && pa.lexically_normal() == pb.lexically_normal();
}

// The mode a new installed file gets (a replaced one keeps its own): the
// checked file's, and in the program's folder a program or script (ELF or
// "#!" at its start) may run (a download arrives without execute bits).
int newFileMode(const TSealedCopy& checked, const TCString& destFolder) {
    int out = static_cast<int>(checked.sourceMode() & 07777);
    const std::string head = checked.head(4);
    const bool executable = head == std::string(
                                        "\x7f"
                                        "ELF",
                                        4) ||
                            head.rfind("#!", 0) == 0;
    if (executable && sameFolder(destFolder.c_str(), getModulePath().c_str())) out |= (out & 0444) >> 2;
    return out;
}

// Feeds the canonical form of a loaded XML module to the digest.
KResult feedXmlModule(const TCXMLNodeParser& parser, const TCString& path, TCG3411Hash& digest) {
    if (parser.getRoot()->calcHesh(feedDigest, &digest, "")) return 0;
    KV_HLogFmtText(kHashFailed, zrnTranslateString("Ошибка вычисления хеш-функции xml-модуля '%s'!").c_str(),
                   path.c_str());
    return kHashFailed;
}

// A file's digest that could not be computed.
KResult hashReadFailure(int error, const TCString& path) {
    const KResult code = systemResult(error);
    KV_HLogFmtText(code, zrnTranslateString("Вычисление хеш-функции файла '%s'.%s!").c_str(), path.c_str(),
                   KRTL_GetTextMessage(code).c_str());
    return code;
}

}  // namespace

KResult TCUPFileInfo::computeHash(const char* folder, uint8_t out[32]) const {
    TCG3411Hash digest(updateDigestSBox());
    digest.begin();
    const TCString path = makePathName(folder, c_str());
    if (kind == UPF_KIND_XML) {
        TCXMLNodeParser parser(true);
        parser.setMacroMode(0);  // the module as written
        KResult r = parser.load(path.c_str());
        if (r == 0) r = feedXmlModule(parser, path, digest);
        if (r != 0) return r;
    } else {
        // Never through a link, never waiting on a FIFO planted at the name.
        const int fd = openRegularFile(path.c_str(), O_RDONLY | O_NOFOLLOW);
        if (fd < 0) return hashReadFailure(fd, path);
        std::vector<char> buf(1u << 16);
        int64_t n;
        while ((n = readFile(fd, buf.data(), buf.size())) > 0) {
            if (isFailure(digest.update(buf.data(), static_cast<size_t>(n)))) {
                n = -EIO;
                break;
            }
        }
        closeFile(fd);
        if (n < 0) return hashReadFailure(static_cast<int>(n), path);
    }
    digest.end();
    digest.getHash(out, nullptr);
    return 0;
}

KResult TCUPFileInfo::checkHash(const char* folder, bool quiet) const {
    uint8_t actual[32];
    const KResult r = computeHash(folder, actual);
    if (r != 0) return r;
    return matchHash(actual, quiet);
}

KResult TCUPFileInfo::matchHash(const uint8_t actual[32], bool quiet) const {
    if (std::memcmp(actual, hash, sizeof hash) == 0) return 0;
    if (!quiet)
        KV_HLogFmtText(kDigestDiffers, zrnTranslateString("Контроль хеш-функции модуля '%s'.%s!").c_str(), c_str(),
                       KRTL_GetTextMessage(kDigestDiffers).c_str());
    return kDigestDiffers;
}

uint64_t TCUPFileInfo::downloadLimit() const {
    if (size == 0) return updateFileCap();
    return size < kMaxUpdateDownload ? size : kMaxUpdateDownload;
}

KResult TCUPFileInfo::takeChecked(const char* folder, TSealedCopy& out) const {
    const TCString path = makePathName(folder, c_str());
    TCG3411Hash digest(updateDigestSBox());
    digest.begin();
    // One opening, never through a link or of anything but a regular file;
    // everything after works on the private copy made from it.
    const int fd = openRegularFile(path.c_str(), O_RDONLY | O_NOFOLLOW);
    int r = fd;
    if (fd >= 0) {
        TSealedCopy::Watch watch;
        if (kind != UPF_KIND_XML)
            watch = [&digest](const void* data, size_t len) { return isFailure(digest.update(data, len)) ? -EIO : 0; };
        r = out.take(fd, downloadLimit(), watch);
        closeFile(fd);
    }
    if (r != 0) return hashReadFailure(r, path);
    if (kind == UPF_KIND_XML) {
        std::string text;
        r = out.readAll(text, TCXMLBaseParser::kMaxDocumentSize);
        if (r != 0) return hashReadFailure(r, path);
        TCXMLNodeParser parser(true);
        parser.setMacroMode(0);  // the module as written
        KResult loaded = parser.loadText(text.data(), text.size(), path.c_str());
        if (loaded == 0) loaded = feedXmlModule(parser, path, digest);
        if (loaded != 0) return loaded;
    }
    uint8_t actual[32];
    digest.end();
    digest.getHash(actual, nullptr);
    return matchHash(actual, false);
}

bool TCUPFileInfo::isCached(const char* folder) const {
    return fileExists(makePathName(folder, c_str()).c_str()) && checkHash(folder, true) == 0;
}

KResult TCUPFileInfo::download(const char* folder, const TCUpdationConfig& settings) {
    verified = false;
    TCString link = href;
    if (link.isEmpty()) link = settings.href.lastPos('/') >= 0 ? settings.href.beforeLast('/') : settings.href;
    if (!isCached(folder)) {
        const TCString path = makePathName(folder, c_str());
        removeFile(path.c_str());  // a stale file of that name is never used
        // Bounded by what the list says; a plain file is hashed as it arrives.
        TReceivedDigest received;
        TFetchLimits limits;
        limits.maxSize = downloadLimit();
        if (kind == UPF_KIND_FILE) limits.observer = &received;
        KResult r = fetchFile(TCString::format("%s/%s", link.c_str(), c_str()).c_str(), folder, &settings, &limits);
        if (r == 0 && received.began()) {
            uint8_t actual[32];
            received.finish(actual);
            r = matchHash(actual, false);
        } else if (r == 0) {
            r = checkHash(folder, false);
        }
        if (r != 0) {
            // Nothing unverified stays in the updates folder.
            removeFile(path.c_str());
            return r;
        }
    }
    verified = true;
    KV_HLogFmtText(kDownloaded, zrnTranslateString("Обновленный файл '%s' успешно загружен из '%s'.").c_str(),
                   displayText().c_str(), link.c_str());
    return 0;
}

KResult TCUPFileInfo::copyToDest(const char* folder, const TSealedCopy* checked) {
    if (dest.isEmpty()) {
        KV_HLogFmtText(kMissing, zrnTranslateString("Не задана папка для записи обновленного файла '%s'!").c_str(),
                       c_str());
        return kMissing;
    }
    // What goes into place is the content just checked, never the file
    // opened again by its name in the updates folder.
    TSealedCopy own;
    if (!checked) {
        const KResult r = takeChecked(folder, own);
        if (r != 0) return r;
        checked = &own;
    }
    // On a new installation the destination does not exist yet: each level
    // is made as the user whose folder it is in, with the mode of the
    // folder it is made in.
    const int made = makeDirectoryLikeParents(dest.c_str());
    if (made != 0) {
        const KResult code = systemResult(made);
        KV_HLogFmtText(code, zrnTranslateString("Создание папки '%s' для обновленного файла '%s'. %s!").c_str(),
                       dest.c_str(), c_str(), KRTL_GetTextMessage(code).c_str());
        return code;
    }
    FileCopy how;
    how.newFileMode = newFileMode(*checked, dest);
    const int rc = copyOpenFile(checked->handle(), makePathName(dest.c_str(), c_str()).c_str(), how);
    if (rc != 0) return copyFailure(rc, makePathName(folder, c_str()).c_str(), dest.c_str());
    KV_HLogFmtText(kCopied, zrnTranslateString("Обновленный файл '%s' успешно сохранен в папку '%s'.").c_str(),
                   displayText().c_str(), dest.c_str());
    installed = revision;
    copied = true;
    return 0;
}

TCString TCUPFileInfo::displayText() const {
    TCString text = description.isEmpty() ? TCString(*this) : description;
    if (revisionKind == UPF_REVISION_VERSION)
        text.cat_printf(zrnTranslateString(" версии %s").c_str(), TCModuleVersionInfo(revision).asText().c_str());
    else text.cat_printf(zrnTranslateString(" редакции от %s").c_str(), dateTimeStr(revision, false).c_str());
    return text;
}

void TCUpdateFilesList::loadInstalledRevisions() {
    versionsFile = versionsFileName();
    for (int i = 0; i < count(); ++i) {
        TCUPFileInfo* e = at(i);
        char value[1024];
        const uint32_t n =
            GetPrivateProfileStringA("modules", e->c_str(), "", value, sizeof value, versionsFile.c_str());
        e->installed = n ? TCString(value, n).asUInt(16, 0) : 0;
    }
}

void TCUpdateFilesList::saveRevisions() {
    if (versionsFile.isEmpty()) versionsFile = versionsFileName();
    for (int i = 0; i < count(); ++i) {
        const TCUPFileInfo* e = at(i);
        if (!e->copied && !e->started) continue;  // what was not applied is offered again
        WritePrivateProfileStringA("modules", e->c_str(), TCString(int64_t(e->revision), 16).c_str(),
                                   versionsFile.c_str());
    }
}

void TCUpdateFilesList::restoreRevision(const TCUPFileInfo& entry) {
    if (versionsFile.isEmpty()) versionsFile = versionsFileName();
    WritePrivateProfileStringA("modules", entry.c_str(),
                               entry.installed ? TCString(int64_t(entry.installed), 16).c_str() : nullptr,
                               versionsFile.c_str());
}
