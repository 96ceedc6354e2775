// Storage cleaning: our key pairs of the purposes taken off the token, with
// their requests and certificates; a container left with nothing goes
// whole, and the token gets its starting PIN back. A clean stopped after
// the content went is finished by the next opening (finishStoppedClean).
#include <algorithm>
#include <cstring>

#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"
#include "platform/runtime/Log.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

namespace {

// The purposes of the keys a container holds: signature and key agreement.
constexpr uint32_t kAllPurposes = crypto::kPurposeSign | crypto::kPurposeKA;

}  // namespace

KResult TCTokenKeyStorage::clean(const char* password, uint32_t purposeMask) {
    if (!password) return kErrPassword;
    // One lock for the whole: the load and the save inside nest in it.
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    ContainerImage image;
    const KResult loaded = load(password, image);
    // A damaged content is no reason to keep keys the user wants gone.
    if (isFailure(loaded) && loaded != kErrNoFile && loaded != kErrFormat && loaded != kErrContentDamaged &&
        loaded != kErrKeyMissing)
        return loaded;
    TCP11Token token;
    bool onStartingPin = false;
    if (KResult rc = open(token, password, true, FreshToken::useStartingPin, &onStartingPin); isFailure(rc)) return rc;

    // Our keys of the purposes go, with their requests and certificates;
    // keys a program still running generated and has not saved yet stay
    // (that program's save would otherwise lose them). Both halves are
    // looked at: a clean stopped between the halves of a pair left a public
    // key alone, which is still ours to remove. A key whose purpose or
    // identifier cannot be read fails the clean: nothing is removed on a
    // guess, nor kept unnamed.
    std::vector<std::string> gone, running;
    auto among = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    if (KResult rc = unsavedKeysOfRunningPrograms(token, running); isFailure(rc)) return rc;
    for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
        std::vector<CK_OBJECT_HANDLE> keys;
        if (KResult rc = findOurObjects(token, cls, {}, keys); isFailure(rc)) return rc;
        const CK_ATTRIBUTE_TYPE signs = cls == CKO_PRIVATE_KEY ? CKA_SIGN : CKA_VERIFY;
        for (CK_OBJECT_HANDLE h : keys) {
            std::string canSign, canDerive, id;
            for (auto [type, value] : {std::pair{signs, &canSign}, {CKA_DERIVE, &canDerive}, {CKA_ID, &id}})
                if (KResult rc = token.readAttribute(h, type, *value); isFailure(rc)) return rc;
            auto yes = [](const std::string& v) { return v.size() == sizeof(CK_BBOOL) && v[0]; };
            const bool match = ((purposeMask & crypto::kPurposeSign) && yes(canSign)) ||
                               ((purposeMask & crypto::kPurposeKA) && yes(canDerive));
            if (match && !id.empty() && !among(running, id) && !among(gone, id)) gone.push_back(id);
        }
    }
    auto isGone = [&](const std::string& id) { return among(gone, id); };
    // The keys to remove are recorded before the content stops naming them:
    // a clean stopped after that leaves the record, and the next opening
    // (which finds no content naming them) finishes the removal.
    if (!gone.empty()) {
        CK_OBJECT_HANDLE record = CK_INVALID_HANDLE;
        if (KResult rc = writePending(token, PendingKind::save, gone, record); isFailure(rc)) {
            message_ = token.slot()->message();
            return rc;
        }
    }
    // Their certificate objects go before the content: the content is what
    // names them, and a save makes any it still names again.
    std::vector<CK_OBJECT_HANDLE> certs;
    if (KResult rc = findOurObjects(token, CKO_CERTIFICATE, {}, certs); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : certs) {
        std::string id;
        if (KResult rc = token.readAttribute(h, CKA_ID, id); isFailure(rc)) return rc;
        if (isGone(id))
            if (KResult rc = token.destroyObject(h); isFailure(rc)) return rc;
    }
    // The content that no longer names them is written next: a failure
    // here leaves the keys and the content as they were. A content that
    // cannot be read (damaged, or naming a key gone) names nothing a clean
    // of every purpose keeps.
    bool contentGoes = loaded != kErrNoFile && (purposeMask & kAllPurposes) == kAllPurposes;
    bool rewritten = false;
    if (!isFailure(loaded)) {
        std::erase_if(image.keys, [&](const KeyRecord& k) { return (k.purpose & purposeMask) || isGone(k.id); });
        std::erase_if(image.requests,
                      [&](const RequestRecord& r) { return (r.purpose & purposeMask) || isGone(r.keyId); });
        std::erase_if(image.certs, [&](const CertRecord& c) {
            std::string id;
            subjectOf(c.der, &id);
            return isGone(id);
        });
        contentGoes = image.keys.empty() && image.certs.empty() && image.requests.empty();
        if (!contentGoes) {
            token.closeSession();
            if (KResult rc = save(password, image); isFailure(rc)) return rc;
            rewritten = true;
        }
    }
    // From here the container has changed (its content goes, or was written
    // without the keys): a failure no longer leaves it as it was, and says
    // so. The next opening with the password finishes the clean.
    const bool changes = contentGoes || rewritten;
    auto unfinished = [&](KResult rc) {
        if (!changes) return rc;
        KV_HLogFmtText(rc, "Очистка носителя '%s' не завершена", location_.c_str());
        // (A PIN change whose outcome cannot be told says that.)
        const KResult told = rc == kErrPinChangeOutcomeUnknown ? rc : kErrCleanUnfinished;
        message_ = containerCodeText(told);
        return told;
    };
    if (rewritten)
        if (KResult rc = open(token, password, true); isFailure(rc)) return unfinished(rc);
    if (contentGoes) {
        // Nothing of the container is left: its content copies go (and
        // its marker below, with every other one left). A removal that
        // fails may have been carried out: what the token shows then
        // tells whether the container went.
        std::vector<CK_OBJECT_HANDLE> copies;
        if (KResult rc = findOurData(token, kContentLabel, copies); isFailure(rc)) return rc;
        for (CK_OBJECT_HANDLE h : copies)
            if (KResult rc = token.destroyObject(h); isFailure(rc)) {
                std::vector<CK_OBJECT_HANDLE> left;
                return !isFailure(findOurData(token, kContentLabel, left)) && left.empty() ? unfinished(rc) : rc;
            }
    }
    for (const std::string& id : gone)
        if (KResult rc = removeKeyPair(token, id); isFailure(rc)) return unfinished(rc);
    dropSettledRecords(token);
    // Whether the token holds a container is what it holds now, not what
    // the load found: a clean stopped by a failure after the content went
    // leaves a marker or the PIN, and this one, tried again, finishes it.
    std::vector<CK_OBJECT_HANDLE> copies;
    if (KResult rc = findOurData(token, kContentLabel, copies); isFailure(rc)) return unfinished(rc);
    if (!copies.empty()) return 0;
    std::vector<CK_OBJECT_HANDLE> markers;
    if (KResult rc = findOurData(token, kMarkerLabel, markers); isFailure(rc)) return unfinished(rc);
    for (CK_OBJECT_HANDLE h : markers)
        if (KResult rc = token.destroyObject(h); isFailure(rc)) return unfinished(rc);
    // A token that holds no container is at its starting PIN: the next
    // program opens it so, without a login refused. That is so for one that
    // held a container of ours (the load read it, its marker was left, or
    // the PIN record shows the PIN changed from the starting one); a token
    // set up elsewhere with a PIN of its own keeps it. The PIN is the
    // password that logged in (none is guessed); it goes back recorded: the
    // record tells the programs that knew the old PIN (their modules may
    // hold it) that the starting PIN is the PIN now.
    const bool held = !isFailure(loaded) || !markers.empty() || pinSeen_.changedFromStart();
    if (held && !onStartingPin && std::strcmp(password, getCTXDef_p()) != 0) {
        PinState state = pinSeen_;
        if (KResult rc = changePinRecorded(token, password, getCTXDef_p(), state, {.toStartingPin = true});
            isFailure(rc))
            return unfinished(rc);
        pinSeen_ = state;
        moduleHoldsPin(tokenName_, state, *token.slot()->lib());
    }
    return 0;
}

void TCTokenKeyStorage::finishStoppedClean(TCP11Token& token, const char* password) {
    // In a read-write session beside the opening's, which shares its login.
    TCP11Token rw;
    if (isFailure(rw.startSession(token.slot(), true))) return;
    // The marker and the certificate objects no content names go; then the
    // starting PIN is set back from the password that logged in, recorded.
    // What cannot go leaves the PIN as it is, for the next opening to try
    // again.
    for (CK_OBJECT_CLASS cls : {CKO_DATA, CKO_CERTIFICATE}) {
        std::vector<CK_OBJECT_HANDLE> objs;
        const KResult found =
            cls == CKO_DATA ? findOurData(rw, kMarkerLabel, objs) : findOurObjects(rw, CKO_CERTIFICATE, {}, objs);
        if (isFailure(found)) return;
        for (CK_OBJECT_HANDLE h : objs)
            if (isFailure(rw.destroyObject(h))) return;
    }
    if (std::strcmp(password, getCTXDef_p()) == 0) return;
    PinState state = pinSeen_;
    if (KResult rc = changePinRecorded(rw, password, getCTXDef_p(), state, {.toStartingPin = true}); isFailure(rc)) {
        KV_HLogFmtText(rc, "Пароль токена '%s' не возвращён к начальному", location_.c_str());
        return;
    }
    pinSeen_ = state;
    moduleHoldsPin(tokenName_, state, *rw.slot()->lib());
}

}  // namespace zrx
