// Storage backends of key containers: registry and the file backend.
#include "platform/core/container/KeyStorage.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/runtime/FileUtils.h"

namespace zrx {

using namespace container;

namespace {

std::vector<MediaInfo>& mediaTable() {
    static std::vector<MediaInfo> table;
    return table;
}
std::mutex g_mediaLock;

size_t pwLen(const char* pw) { return pw ? strnlen(pw, 4096) : 0; }

std::string fingerprint(const std::string& bytes) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
    return std::string(reinterpret_cast<char*>(md), sizeof md);
}

constexpr int kDefaultSaveLockWait = 15000;
std::atomic<int> g_saveLockWait{kDefaultSaveLockWait};

}  // namespace

TCSaveLock::~TCSaveLock() {
    if (fd_ >= 0) ::close(fd_);
}

KResult TCSaveLock::lockFolderOf(const std::string& file) {
    if (fd_ >= 0) return 0;
    fd_ = openFolderOf(file.c_str(), true);
    if (fd_ < 0) return kErrIo;
    const KResult rc =
        flockUntil(fd_, LOCK_EX, std::chrono::steady_clock::now() + std::chrono::milliseconds(saveLockWait()));
    if (rc != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return rc;
}

void setSaveLockWait(int milliseconds) { g_saveLockWait = milliseconds < 0 ? kDefaultSaveLockWait : milliseconds; }
int saveLockWait() { return g_saveLockWait; }

KResult flockUntil(int fd, int operation, std::chrono::steady_clock::time_point deadline) {
    for (int pause = 2;; pause = std::min(pause * 2, 50)) {
        if (::flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return kErrSaveBusy;
        if (std::chrono::steady_clock::now() >= deadline) return kErrSaveBusy;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}

KResult TCKeyStorage::generateKey(const crypto::KeyAlgorithm& alg, const char*, KeyRecord& rec) {
    crypto::PkeyPtr key;
    if (KResult rc = crypto::generateKey(alg, key)) return rc;
    rec.algorithm = alg.text();
    rec.purpose = alg.purpose();
    rec.publicKey = crypto::publicKeyDer(key.get());
    rec.id = crypto::keyIdOfSpki(rec.publicKey);
    if (rec.id.empty() || !crypto::exportPkcs8(key.get(), rec.pkcs8)) return kErrKeyGen;
    return 0;
}

crypto::PkeyPtr TCKeyStorage::signingKey(const KeyRecord& rec, const char*, KResult* why) {
    crypto::PkeyPtr key = rec.pkcs8.empty() ? nullptr : crypto::importPkcs8(rec.pkcs8);
    if (!key && why) *why = kErrNoSigningKey;
    return key;
}

KResult TCKeyStorage::findKeys(const char*, uint32_t, std::string*) { return kErrNotFound; }
KResult TCKeyStorage::clean(const char*, uint32_t) { return 0; }
KResult TCKeyStorage::removeKey(const KeyRecord&, const char*) { return 0; }

KResult TCKeyStorage::saveWith(const char* password, const ContainerImage& in, SaveWork& work) {
    work.stayed.clear();
    work.stayedCode = 0;
    const KResult rc = save(password, in);
    if (failed(rc)) return rc;
    for (const KeyRecord& k : work.removals)
        if (KResult r = removeKey(k, password); failed(r)) {
            work.stayed.push_back(k);
            work.stayedCode = r;
        }
    work.storedKeys = in.keys;
    return rc;
}
KResult TCKeyStorage::changeDevicePassword(const char*, const char*) { return kErrNoDevice; }

void registerKeyStorage(const MediaInfo& media) {
    std::lock_guard<std::mutex> g(g_mediaLock);
    for (MediaInfo& m : mediaTable())
        if (m.prefix == media.prefix) {
            m = media;
            return;
        }
    mediaTable().push_back(media);
}

const std::vector<MediaInfo>& registeredMedia() { return mediaTable(); }

bool isDeviceLocation(const std::string& location) {
    // "c:name" where c is not a letter or digit ('$' for tokens); registered
    // prefixes count whatever they are.
    if (location.size() < 2 || location[1] != ':') return false;
    unsigned char c = static_cast<unsigned char>(location[0]);
    for (const MediaInfo& m : mediaTable())
        if (m.prefix == char(c)) return true;
    return !std::isalnum(c) && c != '.' && c != '/' && c != '~' && c != '_' && c != '-';
}

uint32_t mediaTypeOfLocation(const std::string& location) {
    if (!isDeviceLocation(location)) return 0;
    for (const MediaInfo& m : mediaTable())
        if (m.prefix == location[0]) return m.mediaType;
    // HSM tokens keep their code even before their backend is loaded.
    return location[0] == '$' ? 36u : kUnknownMedia;
}

KResult openKeyStorage(const std::string& location, std::unique_ptr<TCKeyStorage>& out) {
    if (location.empty()) return kErrInvalidArg;
    if (!isDeviceLocation(location)) {
        out = std::make_unique<TCFileKeyStorage>(location);
        return 0;
    }
    for (const MediaInfo& m : mediaTable())
        if (m.prefix == location[0] && m.factory) {
            out = m.factory(location);
            return out ? 0 : kErrNoDevice;
        }
    return kErrNoDevice;
}

bool TCFileKeyStorage::exists() const {
    struct stat st {};
    return statFile(path_.c_str(), st) == 0 && S_ISREG(st.st_mode);
}

KResult TCFileKeyStorage::load(const char* password, ContainerImage& out) {
    std::string bytes;
    if (KResult rc = readWholeFile(path_, bytes)) return rc;
    KResult rc =
        decodeFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), password, pwLen(password), out);
    if (!rc) seen_ = fingerprint(bytes);
    return rc;
}

KResult TCFileKeyStorage::save(const char* password, const ContainerImage& in) {
    std::string bytes;
    if (KResult rc = encodeFile(in, password, pwLen(password), defaultKdf(), bytes)) return rc;
    // Through a link the file behind it is replaced, and the link stays.
    // Each link is a step of its owner's, reached with their rights where
    // root works in another user's folder: never resolved first and then
    // written as root. The rename that replaces the file happens in its
    // folder: that is what every program saving it locks. A folder that
    // cannot be opened fails the write below on its own.
    TCSaveLock lock;
    if (lock.lockFolderOf(path_) == kErrSaveBusy) return kErrSaveBusy;
    if (!seen_.empty()) {
        // A file gone since is written again: nothing of anyone is lost.
        std::string now;
        KResult rc = readWholeFile(path_, now);
        if (rc == 0 && fingerprint(now) != seen_) return kErrChangedElsewhere;
        if (rc != 0 && rc != kErrNoFile) return rc;
    }
    if (KResult rc = writeFileAtomic(path_, bytes)) return rc;
    seen_ = fingerprint(bytes);
    return 0;
}

KResult TCFileKeyStorage::findKeys(const char* password, uint32_t purposeMask, std::string*) {
    if (!exists()) return kErrNotFound;
    ContainerImage img;
    if (KResult rc = load(password, img)) return rc;
    for (const KeyRecord& k : img.keys)
        if (k.role != kRoleStorage && (k.purpose & purposeMask)) return 0;
    return kErrNotFound;
}

KResult TCFileKeyStorage::clean(const char*, uint32_t) {
    // A file is replaced as a whole when the new container is saved.
    return 0;
}

}  // namespace zrx
