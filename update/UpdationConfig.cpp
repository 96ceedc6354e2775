#include "update/UpdationConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/config/CfgMacros.h"
#include "platform/core/crypto/Enlp.h"
#include "platform/core/crypto/SecretSeal.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/Translation.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/WinError.h"

namespace {

constexpr uint32_t kTextBuffer = 2048;
constexpr int64_t kSecondsPerDay = 86400;
constexpr uint32_t kExtCertRefused = KR_E_READ;       // the certificate cannot be read or trusted
constexpr uint32_t kProxyPasswordUnread = KR_E_READ;  // the key file cannot be read

TCString profileString(const char* section, const char* key, const char* file, uint32_t size = kTextBuffer) {
    TCString out;
    const uint32_t n = GetPrivateProfileStringA(section, key, "", out.allocate(size), size, file);
    out.setLength(n);
    return out;
}

TCString applName() { return getCFGMacroValue("APPL"); }

// The proxy password is stored sealed under the installation secret:
// "sealed:" and the Base64 of the block. Any other value is the older
// scrambled form, which is read once and replaced.
constexpr char kSealedMark[] = "sealed:";
constexpr char kPasswordLabel[] = "proxy_bp";

// The keys of the proxy account: a settings file that holds them is a secret
// one, readable and writable by its owner only after every write.
const std::vector<std::string>& accountKeys() {
    static const std::vector<std::string> keys = {"proxy_id", "proxy_bp"};
    return keys;
}

bool writeSettingsKeys(const char* file, const char* section, const std::vector<zrx::win::ProfileKeyChange>& changes) {
    return zrx::win::profileWriteKeys(file, section, changes, accountKeys());
}

// The account as which a file must be saved: its owner's.
bool sealProxyPassword(const TCSecretString& password, TCString& stored) {
    std::string block;
    if (!zrx::crypto::sealSecret(updatesSecretFileName().c_str(), kPasswordLabel,
                                 std::string_view(password.c_str(), password.length()), block))
        return false;
    stored = TCString(kSealedMark) + TCString::base64Of(block.data(), block.size());
    return true;
}

bool openProxyPassword(const TCString& stored, TCSecretString& password) {
    std::string block;
    return TCString(stored.c_str() + (sizeof kSealedMark - 1)).fromBase64(block) &&
           zrx::crypto::openSecret(updatesSecretFileName().c_str(), kPasswordLabel, block, password);
}

}  // namespace

TCString updatesIniFileName() {
    TCString name("$ALLUSERS$/zoren/ZrX509Updates.ini");
    substCFGMacroValues(name, CFGM_BUILTIN);
    return name;
}

TCString updatesSecretFileName() {
    TCString name("$ALLUSERS$/zoren/ZrX509Updates.key");
    substCFGMacroValues(name, CFGM_BUILTIN);
    return name;
}

TCString versionsFileName() {
    return makePathName(getCFGMacroValue("APPLDATA").c_str(),
                        TCString::format("%s_vers.ini", applName().c_str()).c_str());
}

TCUpdationConfig::TCUpdationConfig() { reset(); }

TCUpdationConfig::~TCUpdationConfig() = default;

void TCUpdationConfig::reset() {
    fileName.clear();
    checkPeriod = 1;
    lastCheck = static_cast<int64_t>(std::time(nullptr));
    href.clear();
    proxy.clear();
    proxyUser.clear();
    proxyPassword.wipe();
    updationMode = UPD_CHECK_BY_COMMAND;
    extCert.clear();
    proxyPasswordLost = false;
}

// A settings file there that cannot be opened is named with its owner and
// the system's reason: its settings, the proxy's among them, read empty.
static void reportUnreadable(const TCString& file) {
    const int fd = openRegularFile(file.c_str(), O_RDONLY);
    if (fd >= 0) closeFile(fd);
    if (fd >= 0 || fd == -ENOENT) return;
    KV_HLogFmtText(KR_E_READ, zrnTranslateString("Файл настроек '%s' не прочитан (владелец — %s): %s").c_str(),
                   file.c_str(), fileOwnerName(file.c_str()).c_str(), rtlTextError(fd).c_str());
}

bool TCUpdationConfig::read() {
    fileName = updatesIniFileName();
    // A file the user's own read cannot open is named.
    reportUnreadable(fileName);
    TCString section = applName();
    if (!fileExists(fileName.c_str()) || !zrx::win::profileSectionHasKeys(fileName.str(), section.str())) {
        fileName = versionsFileName();
        section.clear();
    }
    const char* sec = section.c_str();
    const char* file = fileName.c_str();

    const TCString mode = profileString(sec, "updationMode", file);
    int32_t bits = 0;
    if (!mode.isEmpty() && mode.asInt(&bits, 16)) updationMode = static_cast<uint32_t>(bits);
    else updationMode = GetPrivateProfileIntA(sec, "enabled", 0, file) ? 3u : 0u;

    checkPeriod = static_cast<int32_t>(GetPrivateProfileIntA(sec, "checkPeriod", 0, file));
    // Read as text: the stored seconds need 64 bits.
    lastCheck = profileString(sec, "lastCheck", file).asInt64(10, 0);

    href = profileString(sec, "href", file);
    extCert = profileString(sec, "extCert", file);
    proxy = profileString(sec, "proxy", file);
    proxyUser.clear();
    proxyPassword.wipe();
    proxyPasswordLost = false;
    if (!proxy.isEmpty()) {
        const TCString id = profileString(sec, "proxy_id", file);
        if (!id.isEmpty()) {
            enlp(proxyUser, proxy.c_str(), id.c_str(), 0);
            const TCString bp = profileString(sec, "proxy_bp", file);
            if (bp.startsWith(kSealedMark)) {
                // A block that does not open (another installation's, or the
                // key file gone, cut short or replaced) gives no password; the
                // record and the mark let the user type it again.
                if (!openProxyPassword(bp, proxyPassword)) {
                    proxyPassword.wipe();
                    proxyPasswordLost = true;
                    KV_HLogFmtText(kProxyPasswordUnread,
                                   zrnTranslateString("Сохранённый пароль прокси-сервера не прочитан: файл ключа '%s' "
                                                      "отсутствует, повреждён или заменён")
                                       .c_str(),
                                   updatesSecretFileName().c_str());
                }
            } else if (!bp.isEmpty()) {
                TCString plain;
                enlp(plain, proxyUser.c_str(), bp.c_str(), 0);
                proxyPassword.assign(plain.c_str(), plain.length());
                secretWipe(plain.data(), plain.length());
                // The scrambled form is read this once: the file gets the sealed one.
                TCString sealed;
                if (sealProxyPassword(proxyPassword, sealed))
                    writeSettingsKeys(file, sec, {{"proxy_bp", sealed.str()}});
            }
        }
    }
    return true;
}

bool TCUpdationConfig::write(TCUpdationWriteFailure* failure) {
    const TCString file = updatesIniFileName();
    const std::string f = file.str();
    if (failure) *failure = {file, false, TCString(), TCString()};
    using Change = zrx::win::ProfileKeyChange;
    auto text = [](const TCString& v) { return v.isEmpty() ? std::nullopt : std::optional<std::string>(v.str()); };
    // A cleared text removes its key, so the next read gives what was saved.
    std::vector<Change> changes = {{"updationMode", TCString(int64_t(updationMode), 16).str()},
                                   {"checkPeriod", TCString(int64_t(checkPeriod), 10).str()},
                                   {"lastCheck", TCString(lastCheck, 10).str()},
                                   {"href", href.str()},
                                   {"extCert", text(extCert)},
                                   {"proxy", text(proxy)}};
    const bool account = !proxy.isEmpty() && !proxyUser.isEmpty();
    if (account) {
        // The key file and the settings file share the folder.
        makeDirectory(extractFilePath(f.c_str()).c_str());
        TCString id, bp;
        enlp(id, proxy.c_str(), proxyUser.c_str(), 1);
        // Never a weaker form: a password that cannot be sealed stops the
        // whole save before anything is written, and the key file is named.
        if (!proxyPassword.empty()) {
            const TCString keyFile = updatesSecretFileName();
            const auto key = zrx::crypto::prepareInstallSecret(keyFile.c_str());
            const bool ready =
                key == zrx::crypto::InstallSecretState::Ready || key == zrx::crypto::InstallSecretState::Replaced;
            if (!ready || !sealProxyPassword(proxyPassword, bp)) {
                if (failure) {
                    failure->file = keyFile;
                    failure->keyFileRefused = key == zrx::crypto::InstallSecretState::Refused;
                    // A link is the user's to remove; another user's key
                    // seals what only that user opens.
                    struct stat st {};
                    if (failure->keyFileRefused && ::lstat(keyFile.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
                        failure->owner = accountName(st.st_uid);
                }
                return false;
            }
        }
        changes.push_back({"proxy_id", id.str()});
        changes.push_back({"proxy_bp", text(bp)});
    } else {
        changes.push_back({"proxy_id", std::nullopt});
        changes.push_back({"proxy_bp", std::nullopt});
    }
    // Every key in one replacement of the file: all of them or none. The
    // file is 0600 while it holds an account, or the save is refused.
    if (writeSettingsKeys(f.c_str(), applName().c_str(), changes)) return true;
    if (failure && zrx::win::GetLastError() == static_cast<uint32_t>(ERROR_INVALID_OWNER)) {
        failure->owner = fileOwnerName(file.c_str());
    } else if (failure) {
        // One that this user may not write is named with whose it is.
        if (const int rc = accessFile(f.c_str(), W_OK); rc != 0 && rc != -ENOENT) {
            failure->reason = rtlTextError(rc);
            failure->owner = fileOwnerName(file.c_str());
        }
    }
    return false;
}

void TCUpdationConfig::writeLastCheck() {
    writeSettingsKeys(updatesIniFileName().c_str(), applName().c_str(), {{"lastCheck", TCString(lastCheck, 10).str()}});
}

void TCUpdationConfig::touchLastCheck() {
    lastCheck = today();
    writeLastCheck();
}

bool TCUpdationConfig::periodRunning() const {
    return today() - lastCheck < static_cast<int64_t>(checkPeriod) * kSecondsPerDay;
}

uint32_t getUpdationMode() {
    TCUpdationConfig settings;
    if (!settings.read()) return 0;
    return settings.updationMode;
}

TCString extCertFileName(TCUpdationConfig& settings) {
    // The file that names it: the one the settings came from.
    TCString source = settings.fileName.isEmpty() ? updatesIniFileName() : settings.fileName;
    TCString name = settings.extCert;
    if (name.isEmpty()) {
        source = versionsFileName();
        name = profileString("", "extCert", source.c_str(), 260);
        if (name.isEmpty()) return TCString();
        settings.extCert = name;
    }
    TCString path = TCString::format("$ALLUSERS$/zoren/%s", name.c_str());
    substCFGMacroValues(path, CFGM_BUILTIN);
    // A file that is not there cannot be read; it is refused so, before the
    // rule for files others may write is asked.
    if (!fileExists(path.c_str())) {
        KV_HLogFmtText(kExtCertRefused,
                       zrnTranslateString("Ошибка чтения сертификата для проверки обновлений из файла '%s'!").c_str(),
                       path.c_str());
        return TCString();
    }
    if (!isFileProtected(path.c_str()) || !isFileProtected(source.c_str())) {
        KV_HLogFmtText(kExtCertRefused,
                       zrnTranslateString("Сертификат для проверки обновлений '%s' отклонен: он или файл параметров "
                                          "'%s' доступен для записи другим пользователям!")
                           .c_str(),
                       path.c_str(), source.c_str());
        return TCString();
    }
    return path;
}
