// Saving a container onto a token: every new object first, then the
// content copy that switches to them, and only then do the old ones go.
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"
#include "platform/runtime/Log.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

namespace {

// One save onto a token at a time in this process; between processes a
// lock file keyed by the token holds the saves apart (and the other
// operations that write or read the token's objects: a module such as
// SoftHSM2 may show a token half written to a process beside the writer),
// and the content's generation then shows a save made since the load.
std::mutex g_saveLock;

// A folder of the user's own, that no one else can plant files in.
bool ownFolder(const std::string& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0;
}

// Where the token locks live: the user's runtime folder, else a folder of
// the user's own in /tmp. Empty when neither can be had.
std::string lockFolder() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && ownFolder(run)) return run;
    const std::string folder = "/tmp/zrx509-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    return ownFolder(folder) ? folder : std::string();
}

// The lock file of a token: its name (model and serial number) is what
// tells one token from another, whichever slot or module shows it.
std::string tokenLockFile(const std::string& tokenName) {
    const std::string folder = lockFolder();
    if (folder.empty()) return {};
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(tokenName.data()), tokenName.size(), md);
    return folder + "/zrx509-token-" + crypto::hexOf(std::string(reinterpret_cast<char*>(md), 16)) + ".lock";
}

}  // namespace

KResult TCTokenKeyStorage::holdToken(TCSaveLock& lock) const {
    const std::string file = tokenLockFile(tokenName_);
    const KResult rc = file.empty() ? kErrIo : lock.lock(file, false);
    if (rc == kErrSaveBusy) {
        message_ = containerCodeText(kErrSaveBusy);
        return rc;
    }
    // Without the lock the generation check still refuses most lost races.
    if (isFailure(rc))
        KV_HLogFmtText(rc, "Запись на токен '%s' без блокировки: файл блокировки '%s' недоступен", tokenName_.c_str(),
                       file.c_str());
    return 0;
}

KResult TCTokenKeyStorage::save(const char* password, const ContainerImage& in) {
    if (!password) return kErrPassword;
    std::lock_guard<std::mutex> serial(g_saveLock);
    // Held before the token is opened: whether it is fresh, and which content
    // it holds, are read under it.
    TCSaveLock across;
    if (KResult rc = holdToken(across); isFailure(rc)) return rc;
    TCP11Token token;
    bool onStartingPin = false;
    if (KResult rc = open(token, password, true, FreshToken::useStartingPin, &onStartingPin); isFailure(rc)) return rc;
    // What the token holds now: it stays until the new content stands.
    std::vector<ContentCopy> copies;
    if (KResult rc = findContent(token, copies, nullptr); isFailure(rc)) return rc;
    std::vector<CK_OBJECT_HANDLE> oldMarkers, oldCerts;
    if (KResult rc = findOurData(token, kMarkerLabel, oldMarkers); isFailure(rc)) return rc;
    if (KResult rc = findOurObjects(token, CKO_CERTIFICATE, {}, oldCerts); isFailure(rc)) return rc;
    // A content another save wrote since this object read or wrote it would
    // be lost under this one. (A token whose content is gone loses nothing.)
    if (loaded_ && !copies.empty() && newestGeneration(copies) != seenGeneration_) {
        message_ = containerCodeText(kErrChangedElsewhere);
        return kErrChangedElsewhere;
    }
    const uint64_t gen = newestGeneration(copies) + 1;

    ContainerImage image = in;
    image.meta.mediaType = kTokenMediaType;
    image.meta.location = location_;
    // Everything this save creates; a failure takes it away again, newest first.
    std::vector<CK_OBJECT_HANDLE> made;
    auto undo = [&](KResult rc, const char* text = nullptr) {
        message_ = text ? text : token.slot()->message();
        for (auto it = made.rbegin(); it != made.rend(); ++it) token.destroyObject(*it);
        return rc;
    };
    // Private keys held in software (a file container saved onto the token)
    // go onto the token as keys; the content never carries them. A key that
    // cannot be imported refuses the whole save.
    for (KeyRecord& k : image.keys) {
        if (k.role == kRoleStorage || k.pkcs8.empty()) continue;
        if (KResult rc = importKey(token, k, made); isFailure(rc)) return undo(rc, containerCodeText(rc));
        k.pkcs8.wipe();
        k.handle = crypto::hexOf(k.id);
    }

    // Certificate objects mirror the content's certificates; one already on
    // the token stays as it is.
    std::vector<bool> certKept(oldCerts.size(), false);
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE certType = CKC_X_509;
    for (const CertRecord& c : image.certs) {
        std::string id;
        const std::string subject = subjectOf(c.der, &id);
        if (subject.empty()) continue;
        bool present = false;
        for (size_t i = 0; i < oldCerts.size() && !present; ++i) {
            std::string value;
            if (!certKept[i] && !isFailure(token.getAttribute(oldCerts[i], CKA_VALUE, value)) && value == c.der)
                present = certKept[i] = true;
        }
        if (present) continue;
        std::vector<CK_ATTRIBUTE> t = {attr(CKA_CLASS, &certClass, sizeof certClass),
                                       attr(CKA_CERTIFICATE_TYPE, &certType, sizeof certType),
                                       attrBool(CKA_TOKEN, true),
                                       attrBool(CKA_PRIVATE, false),
                                       attrText(CKA_LABEL, kOurLabel),
                                       attr(CKA_SUBJECT, subject.data(), subject.size()),
                                       attr(CKA_ID, id.data(), id.size()),
                                       attr(CKA_VALUE, c.der.data(), c.der.size())};
        CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
        if (KResult rc = token.createObject(t, h); isFailure(rc)) return undo(rc);
        made.push_back(h);
    }

    // The public marker names the container; one with the same name stays.
    // On a fresh token it comes last, after the PIN change: a marker makes
    // the program log in with the container password, which only that
    // change makes the PIN.
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    const std::string& name = image.meta.name;
    std::vector<bool> markerKept(oldMarkers.size(), false);
    bool markerPresent = false;
    for (size_t i = 0; i < oldMarkers.size() && !markerPresent; ++i) {
        std::string value;
        if (!isFailure(token.getAttribute(oldMarkers[i], CKA_VALUE, value)) && value == name)
            markerPresent = markerKept[i] = true;
    }
    auto writeMarker = [&]() -> KResult {
        if (markerPresent) return 0;
        CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
        if (KResult rc = createMarker(token, name, h); isFailure(rc)) return rc;
        made.push_back(h);
        return 0;
    };
    if (!onStartingPin)
        if (KResult rc = writeMarker(); isFailure(rc)) return undo(rc);

    // The content last: once it stands, loading reads it.
    SecureBytes body;
    serializeContentTo(image, body);
    SecureBytes value;
    value.assignBytes(kContentMagic, 4);
    value.push_back(kContentVersion);
    for (int i = 7; i >= 0; --i) value.push_back(static_cast<uint8_t>(gen >> (8 * i)));
    value.insert(value.end(), body.begin(), body.end());
    std::vector<CK_ATTRIBUTE> content = {attr(CKA_CLASS, &dataClass, sizeof dataClass),
                                         attrBool(CKA_TOKEN, true),
                                         attrBool(CKA_PRIVATE, true),
                                         attrBool(CKA_MODIFIABLE, true),
                                         attrText(CKA_APPLICATION, kOurApp),
                                         attrText(CKA_LABEL, kContentLabel),
                                         attr(CKA_VALUE, value.data(), value.size())};
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    if (KResult rc = token.createObject(content, created); isFailure(rc)) return undo(rc);
    made.push_back(created);

    // A fresh token takes the container password as its PIN only now that
    // the content is written: this change is the switch of a first save. A
    // process stopped before it leaves the token at its starting PIN with
    // unsaved objects only (the content without a marker is not read at the
    // starting PIN); one stopped after it leaves the container readable
    // under its password. Refused, the save is undone whole.
    if (onStartingPin) {
        if (KResult rc = token.changeUserPin(getCTXDef_p(), password); isFailure(rc)) return undo(rc);
        if (KResult rc = writeMarker(); isFailure(rc)) {
            // The token gets its starting PIN back, so undone it is fresh again.
            if (isFailure(token.changeUserPin(password, getCTXDef_p()))) return rc;
            return undo(rc);
        }
    }
    seenGeneration_ = gen;
    loaded_ = true;

    // The old objects go. One that stays behind (the token failing now) is
    // harmless: an older content copy is never read, and the next save
    // clears what is left.
    for (const ContentCopy& c : copies) token.destroyObject(c.handle);
    for (size_t i = 0; i < oldMarkers.size(); ++i)
        if (!markerKept[i]) token.destroyObject(oldMarkers[i]);
    for (size_t i = 0; i < oldCerts.size(); ++i)
        if (!certKept[i]) token.destroyObject(oldCerts[i]);
    return 0;
}

}  // namespace zrx
