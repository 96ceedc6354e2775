// Key containers on PKCS#11 tokens: the storage object, its sessions and
// lock, and what it looks at without a login (a container's marker, our
// key pairs, another program's objects). Each operation has a file of its
// own: opening and settling what a stopped program left
// (TokenStorageOpen.cpp), loading (TokenStorageLoad.cpp), generating keys
// (TokenStorageGenerate.cpp), signing through the token
// (TokenStorageSign.cpp), saving (TokenStorageSave.cpp), cleaning
// (TokenStorageClean.cpp), removing a key (TokenStorageRemove.cpp) and the
// user's PIN change (TokenStoragePin.cpp).
#include <mutex>

#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

namespace {

// Library failures of the token keep their own codes; a missing token is
// the containers' "no such device".
KResult deviceResult(KResult rc) { return rc == P11_E_NO_TOKEN ? kErrNoDevice : rc; }

}  // namespace

// ---- TCTokenKeyStorage ----

TCTokenKeyStorage::TCTokenKeyStorage(std::string location) : location_(std::move(location)) {
    tokenName_ = location_.size() > 2 && location_[0] == kTokenPrefix && location_[1] == ':' ? location_.substr(2)
                                                                                             : std::string();
}

KResult TCTokenKeyStorage::holdToken(TCTokenLock& lock, TCTokenLock::Mode mode) const {
    const KResult rc = lock.lock(tokenName_, mode);
    if (isFailure(rc)) {
        const char* text = containerCodeText(rc);
        message_ = text ? text : "";
    }
    return rc;
}

KResult TCTokenKeyStorage::openSession(TCP11Token& token, bool readWrite) const {
    if (tokenName_.empty()) return kErrInvalidArg;
    TCP11Slot* slot = nullptr;
    if (KResult rc = findTokenSlot(tokenName_.c_str(), &slot); isFailure(rc)) {
        message_ = p11ResultText(rc);
        return deviceResult(rc);
    }
    if (KResult rc = token.startSession(slot, readWrite); isFailure(rc)) {
        message_ = slot->message();
        return rc;
    }
    return 0;
}

bool TCTokenKeyStorage::exists() const {
    TCTokenLock lock;
    if (isFailure(holdToken(lock, TCTokenLock::Mode::shared))) return false;
    TCP11Token token;
    bool marked = false;
    return !isFailure(openSession(token, false)) && !isFailure(hasMarker(token, marked)) && marked;
}

KResult TCTokenKeyStorage::findKeys(const char*, uint32_t purposeMask, std::string* storageName) {
    if (storageName) storageName->clear();
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::shared); isFailure(rc)) return rc;
    TCP11Token token;
    // Without a login: public key objects show every key pair, and a login
    // with the password typed for new keys would count toward the lock-out.
    if (KResult rc = openSession(token, false); isFailure(rc)) return rc;
    if (storageName) *storageName = tokenName_;
    const CK_OBJECT_CLASS cls = CKO_PUBLIC_KEY;
    for (uint32_t purpose : {crypto::kPurposeSign, crypto::kPurposeKA}) {
        if (!(purposeMask & purpose)) continue;
        const CK_ATTRIBUTE_TYPE use = purpose == crypto::kPurposeSign ? CKA_VERIFY : CKA_DERIVE;
        std::vector<CK_OBJECT_HANDLE> objs;
        // Only key pairs this program made or imported: another
        // application's keys on a shared token are not ours to report.
        if (KResult rc = token.findObjects(
                {attr(CKA_CLASS, &cls, sizeof cls), attrBool(use, true), attrText(CKA_LABEL, kOurLabel)}, objs);
            isFailure(rc))
            return rc;
        if (!objs.empty()) return 0;
    }
    return kErrNotFound;
}

ForeignObjects tokenForeignObjects(const std::string& tokenName) {
    TCTokenLock lock;
    if (isFailure(lock.lock(tokenName, TCTokenLock::Mode::shared))) return ForeignObjects::unknown;
    TCP11Slot* slot = nullptr;
    if (isFailure(findTokenSlot(tokenName.c_str(), &slot))) return ForeignObjects::unknown;
    TCP11Token token;
    if (isFailure(token.startSession(slot, false))) return ForeignObjects::unknown;
    std::vector<CK_OBJECT_HANDLE> objs;
    if (isFailure(token.findObjects({}, objs))) return ForeignObjects::unknown;
    // An object that cannot be read may be another program's: unless
    // another one is seen to be, whether there are any is not known.
    ForeignObjects seen = ForeignObjects::none;
    for (CK_OBJECT_HANDLE h : objs) {
        std::string label, app;
        if (isFailure(token.readAttribute(h, CKA_LABEL, label)) ||
            isFailure(token.readAttribute(h, CKA_APPLICATION, app))) {
            seen = ForeignObjects::unknown;
            continue;
        }
        if (label != kOurLabel && app != kOurApp) return ForeignObjects::present;
    }
    return seen;
}

std::unique_ptr<TCKeyStorage> makeTokenKeyStorage(const std::string& location) {
    return std::make_unique<TCTokenKeyStorage>(location);
}

void registerTokenKeyStorage() {
    static std::once_flag once;
    std::call_once(once, [] { registerKeyStorage({kTokenPrefix, kTokenMediaType, "HSM-токен", makeTokenKeyStorage}); });
}

}  // namespace zrx
