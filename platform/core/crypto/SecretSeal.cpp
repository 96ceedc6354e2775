#include "platform/core/crypto/SecretSeal.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/ResultCodes.h"

namespace zrx::crypto {

namespace {

constexpr uint8_t kShortVersion = 1;
constexpr uint8_t kLongVersion = 2;
constexpr size_t kNonceLen = 12;
constexpr size_t kTagLen = 16;
constexpr size_t kPlainMax = 1 + kSealedLongSecretMax;
constexpr KResult kSecretReplaced = 0x80800026u;
static_assert(kSealedSecretSize == 1 + kNonceLen + 1 + kSealedSecretMax + kTagLen);
static_assert(kSealedLongSecretSize == 1 + kNonceLen + kPlainMax + kTagLen);
static_assert(kSealedLongSecretMax <= 255, "the length is one byte");

// Whose installation secret this program may use: its user's own; root's
// thread in another user's folder works with that user's rights (see
// TUserFolderRights) and uses that user's secret, since whatever root makes
// there is that user's as well.
bool usableOwner(uid_t owner) { return owner == fileUserId(); }

// A secret file's folder reached as the file services reach it (in another
// user's folder, as that user), and its name there: all work on the file is
// done from the folder's handle, never by the path again, and no link at
// the name is followed.
class SecretAt {
public:
    explicit SecretAt(const char* file) : at_(file, false), file_(file) {}
    bool reached() const { return at_.folder() >= 0 && at_.refusal() == 0; }
    int dir() const { return at_.folder(); }
    const char* name() const { return at_.name(); }
    const char* file() const { return file_; }
    std::string temp() const { return std::string(name()) + ".new" + std::to_string(::getpid()); }

private:
    TUserFolderRights at_;
    const char* file_;
};

// A fresh secret in a new file (mode 0600) named tmp in the folder, synced:
// the user's, or the folder's owner's where root makes it in another
// user's folder.
bool writeFreshSecret(const SecretAt& at, const std::string& tmp) {
    uint8_t fresh[32];
    if (RAND_bytes(fresh, sizeof fresh) != 1) return false;
    ::unlinkat(at.dir(), tmp.c_str(), 0);  // one a killed program of the same number left
    const int w = ::openat(at.dir(), tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = w >= 0;
    if (ok) {
        ok = ::write(w, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) && ::fsync(w) == 0;
        ::close(w);
        if (!ok) ::unlinkat(at.dir(), tmp.c_str(), 0);
    }
    OPENSSL_cleanse(fresh, sizeof fresh);
    return ok;
}

// Reads the installation secret; a missing one is made only for sealing:
// opening under a fresh secret could only fail, and would hide that the
// secret the block was sealed under is gone.
bool loadInstallSecret(const SecretAt& at, uint8_t secret[32], bool create) {
    if (!at.reached()) return false;
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::openat(at.dir(), at.name(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        const std::string tmp = at.temp();
        if (!writeFreshSecret(at, tmp)) return false;
        // A second name keeps a secret another process made meanwhile.
        const bool placed = ::linkat(at.dir(), tmp.c_str(), at.dir(), at.name(), 0) == 0 || errno == EEXIST;
        ::unlinkat(at.dir(), tmp.c_str(), 0);
        if (!placed) return false;
        fd = ::openat(at.dir(), at.name(), flags);
    }
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && usableOwner(st.st_uid) && st.st_size == 32;
    if (ok && (st.st_mode & 077)) ok = ::fchmod(fd, 0600) == 0;
    ok = ok && ::read(fd, secret, 32) == 32;
    ::close(fd);
    return ok;
}

bool installSecretReadable(const SecretAt& at) {
    uint8_t secret[32];
    const bool ok = loadInstallSecret(at, secret, true);
    OPENSSL_cleanse(secret, sizeof secret);
    return ok;
}

// A free name beside the file for what stood in its place: "<file>.damaged",
// then "<file>.damaged.2" and on.
bool moveAside(const SecretAt& at, std::string& aside) {
    for (int n = 1; n <= 100; ++n) {
        const std::string suffix = ".damaged" + (n > 1 ? "." + std::to_string(n) : std::string());
        const std::string name = at.name() + suffix;
        aside = at.file() + suffix;
        if (::renameat2(at.dir(), at.name(), at.dir(), name.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without the no-replace rename: the name is checked first.
        struct stat st {};
        if (::fstatat(at.dir(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        return ::renameat(at.dir(), at.name(), at.dir(), name.c_str()) == 0;
    }
    return false;
}

// Called with the folder locked and the secret found unusable.
InstallSecretState replaceDamagedSecret(const SecretAt& at) {
    const char* file = at.file();
    // Another program may have replaced it meanwhile.
    if (installSecretReadable(at)) return InstallSecretState::Ready;
    struct stat st {};
    // Missing and still not made: the folder is missing or not writable.
    if (::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return InstallSecretState::Failed;
    // Neither is removed or replaced: what was sealed under another user's
    // secret opens only with it, so that user is the one to save.
    if (S_ISLNK(st.st_mode)) {
        KV_HLogFmtText(KR_E_IO,
                       "Файл ключа '%s' не заменён: на его месте ссылка. Удалите ссылку и сохраните настройки ещё раз",
                       file);
        return InstallSecretState::Refused;
    }
    if (!usableOwner(st.st_uid)) {
        KV_HLogFmtText(KR_E_IO,
                       "Файл ключа '%s' не заменён: он принадлежит пользователю %s. Сохраните настройки от имени "
                       "этого пользователя",
                       file, accountName(st.st_uid).c_str());
        return InstallSecretState::Refused;
    }
    if (S_ISREG(st.st_mode)) {
        // Whole, yet unreadable for another reason: not ours to judge.
        if (st.st_size == 32) return InstallSecretState::Failed;
        const std::string tmp = at.temp();
        if (!writeFreshSecret(at, tmp)) return InstallSecretState::Failed;
        if (::renameat(at.dir(), tmp.c_str(), at.dir(), at.name()) != 0) {
            ::unlinkat(at.dir(), tmp.c_str(), 0);
            return InstallSecretState::Failed;
        }
        KV_HLogFmtText(kSecretReplaced, "Повреждённый файл ключа '%s' заменён новым", file);
        return InstallSecretState::Replaced;
    }
    // A folder (or another kind of entry) may hold what someone still
    // wants: it is moved aside, not removed.
    std::string aside;
    if (!moveAside(at, aside)) return InstallSecretState::Failed;
    if (!installSecretReadable(at)) return InstallSecretState::Failed;
    KV_HLogFmtText(kSecretReplaced,
                   "Повреждённый файл ключа '%s' заменён новым, а то, что было на его месте, перенесено в '%s'", file,
                   aside.c_str());
    return InstallSecretState::Replaced;
}

bool deriveKey(const uint8_t secret[32], uint8_t key[32]) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf) return false;
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (!ctx) return false;
    char digest[] = "SHA256";
    char salt[] = "ZrXCA configuration secrets";
    char info[] = "AES-256-GCM v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(secret), 32),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt, sizeof salt - 1),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info, sizeof info - 1),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = EVP_KDF_derive(ctx, key, 32, params) == 1;
    EVP_KDF_CTX_free(ctx);
    return ok;
}

// The key of the installation secret in the file; false when there is none.
bool installKey(const char* secretFile, uint8_t key[32], bool create) {
    if (!secretFile || !*secretFile) return false;
    const SecretAt at(secretFile);
    uint8_t secret[32];
    if (!loadInstallSecret(at, secret, create)) return false;
    const bool haveKey = deriveKey(secret, key);
    OPENSSL_cleanse(secret, sizeof secret);
    return haveKey;
}

bool gcm(bool encrypt, const uint8_t key[32], const uint8_t nonce[kNonceLen], std::string_view aad, const uint8_t* in,
         size_t len, uint8_t* out, uint8_t tag[kTagLen]) {
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    if (!c) return false;
    int n = 0;
    bool ok = EVP_CipherInit_ex(c, EVP_aes_256_gcm(), nullptr, key, nonce, encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(c, nullptr, &n, reinterpret_cast<const uint8_t*>(aad.data()),
                               static_cast<int>(aad.size())) == 1 &&
              EVP_CipherUpdate(c, out, &n, in, static_cast<int>(len)) == 1;
    if (ok && !encrypt) ok = EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, kTagLen, tag) == 1;
    ok = ok && EVP_CipherFinal_ex(c, out + n, &n) == 1;
    if (ok && encrypt) ok = EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, kTagLen, tag) == 1;
    EVP_CIPHER_CTX_free(c);
    return ok;
}

}  // namespace

InstallSecretState prepareInstallSecret(const char* secretFile) {
    if (!secretFile || !*secretFile) return InstallSecretState::Failed;
    const SecretAt at(secretFile);
    if (!at.reached()) return InstallSecretState::Failed;
    if (installSecretReadable(at)) return InstallSecretState::Ready;
    // Replacements are one at a time: two programs that both found the
    // secret damaged would otherwise each put their own in place, and the
    // first one's sealed blocks would not open.
    const int folder = ::openat(at.dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return InstallSecretState::Failed;
    ::flock(folder, LOCK_EX);  // without locks on the file system, the re-check inside narrows the race
    const InstallSecretState state = replaceDamagedSecret(at);
    if (state == InstallSecretState::Replaced) ::fsync(folder);
    ::close(folder);
    return state;
}

bool sealSecret(const char* secretFile, std::string_view label, std::string_view secret, std::string& sealed) {
    if (secret.size() > kSealedLongSecretMax) return false;
    uint8_t key[32];
    if (!installKey(secretFile, key, true)) return false;
    const bool isShort = secret.size() <= kSealedSecretMax;
    const size_t plainLen = 1 + (isShort ? kSealedSecretMax : kSealedLongSecretMax);
    uint8_t plain[kPlainMax] = {};
    plain[0] = static_cast<uint8_t>(secret.size());
    if (!secret.empty()) std::memcpy(plain + 1, secret.data(), secret.size());
    uint8_t out[kSealedLongSecretSize];
    const size_t outLen = 1 + kNonceLen + plainLen + kTagLen;
    out[0] = isShort ? kShortVersion : kLongVersion;
    const bool ok = RAND_bytes(out + 1, kNonceLen) == 1 && gcm(true, key, out + 1, label, plain, plainLen,
                                                               out + 1 + kNonceLen, out + 1 + kNonceLen + plainLen);
    if (ok) sealed.assign(reinterpret_cast<const char*>(out), outLen);
    OPENSSL_cleanse(plain, sizeof plain);
    OPENSSL_cleanse(key, sizeof key);
    return ok;
}

bool openSecret(const char* secretFile, std::string_view label, std::string_view sealed, TCSecretString& secret) {
    size_t secretMax = 0;
    if (sealed.size() == kSealedSecretSize && static_cast<uint8_t>(sealed[0]) == kShortVersion)
        secretMax = kSealedSecretMax;
    else if (sealed.size() == kSealedLongSecretSize && static_cast<uint8_t>(sealed[0]) == kLongVersion)
        secretMax = kSealedLongSecretMax;
    else return false;
    uint8_t key[32];
    if (!installKey(secretFile, key, false)) return false;
    const size_t plainLen = 1 + secretMax;
    uint8_t plain[kPlainMax] = {};
    const auto* b = reinterpret_cast<const uint8_t*>(sealed.data());
    uint8_t tag[kTagLen];
    std::memcpy(tag, b + 1 + kNonceLen + plainLen, kTagLen);
    const bool ok = gcm(false, key, b + 1, label, b + 1 + kNonceLen, plainLen, plain, tag) && plain[0] <= secretMax;
    if (ok) secret.assign(reinterpret_cast<const char*>(plain + 1), plain[0]);
    OPENSSL_cleanse(plain, sizeof plain);
    OPENSSL_cleanse(key, sizeof key);
    return ok;
}

}  // namespace zrx::crypto
