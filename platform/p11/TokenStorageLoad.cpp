// Loading a container from a token, and settling at every opening what a
// program killed in a save or generation left.
#include <cstring>

#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"
#include "platform/runtime/Log.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

KResult TCTokenKeyStorage::load(const char* password, ContainerImage& out) {
    if (!password) return kErrPassword;
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    TCP11Token token;
    bool onStartingPin = false;
    if (KResult rc = open(token, password, false, FreshToken::useStartingPin, &onStartingPin); isFailure(rc)) return rc;
    bool marked = false;
    if (KResult rc = hasMarker(token, marked); isFailure(rc)) return rc;
    // A fresh token holds no container. Without the marker, a content copy
    // read at the starting PIN is what a first save left when it stopped
    // before the PIN change: not saved either. Read under another PIN, the
    // PIN change was made and the copy is the saved container; its marker,
    // the save's last step, is put back.
    const bool fresh = onStartingPin || (!marked && std::strcmp(password, getCTXDef_p()) == 0);
    KResult found = 0;
    std::vector<ContentCopy> copies;
    ContainerImage image;
    // The keys the token's container names (none without a content); while
    // they are not known, no record removes a key.
    std::vector<std::string> namedIds;
    SettleKeys settle = SettleKeys::removeUnnamed;
    if (fresh) {
        found = kErrNoFile;
    } else {
        SecureBytes value;
        if (KResult rc = findContent(token, copies, &value); isFailure(rc)) return rc;
        if (copies.empty()) {
            found = kErrNoFile;
        } else if (KResult rc = decodeContentValue(value, image); isFailure(rc)) {
            message_ = containerCodeText(rc);
            found = rc;
            settle = SettleKeys::contentUnknown;
        } else {
            for (const KeyRecord& k : image.keys) namedIds.push_back(k.id);
            // Every key the content names must still be on the token.
            for (const KeyRecord& k : image.keys) {
                if (k.handle.empty()) continue;
                std::vector<CK_OBJECT_HANDLE> objs;
                if (KResult rc = findOurObjects(token, CKO_PRIVATE_KEY, k.id, objs); isFailure(rc)) return rc;
                if (objs.empty()) {
                    message_ = containerCodeText(kErrKeyMissing);
                    found = kErrKeyMissing;
                    settle = SettleKeys::contentUnknown;
                    break;
                }
            }
        }
    }
    // What a program killed in a save or generation left is settled at
    // every opening, also one that finds no container: records of keys to
    // remove, and the marker a first save stopped before.
    // (Records that cannot be looked up wait for the next opening.)
    std::vector<CK_OBJECT_HANDLE> pending;
    if (isFailure(findOurData(token, kPendingLabel, pending))) pending.clear();
    const bool markBack = !fresh && !marked && found == 0;
    if (markBack || !pending.empty()) {
        // A read-write session beside this one shares its login (logins are
        // per token): the PIN is not tried a second time in one opening,
        // where each refusal of the starting PIN counts toward a lock-out.
        TCP11Token rw;
        if (!isFailure(rw.startSession(token.slot(), true))) {
            CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
            if (markBack) createMarker(rw, image.meta.name, h);
            if (!pending.empty()) {
                std::vector<KeyLeft> stayed;
                settlePending(rw, settle, namedIds, stayed);
                // Named as left only when not seen gone on a second look.
                for (const KeyLeft& left : stayed) {
                    KResult unread = 0;
                    if (!seenGone(rw, left.id, unread))
                        KV_HLogFmtText(unread ? unread : left.why,
                                       "Ключ %s удалён из контейнера, но остался на носителе '%s'",
                                       crypto::hexOf(left.id).c_str(), location_.c_str());
                }
            }
        }
    }
    // No content copy on a token that shows a container of ours (its
    // marker, or its PIN changed from the starting one): a clean, or a
    // failed save taking away what it added, stopped after the content
    // went. It is finished now: the token is fresh again.
    if (found == kErrNoFile && !fresh && copies.empty() && (marked || pinSeen_.changedFromStart()))
        finishStoppedClean(token, password);
    if (isFailure(found)) return found;
    image.meta.mediaType = kTokenMediaType;
    image.meta.location = location_;
    seenGeneration_ = newestGeneration(copies);
    loaded_ = true;
    out = std::move(image);
    return 0;
}

}  // namespace zrx
