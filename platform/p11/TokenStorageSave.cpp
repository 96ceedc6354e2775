// Saving a container onto a token: every new object first, then the
// content copy that switches to them; the new content is read back from the
// token's store, and only then do the old objects go.
#include <algorithm>
#include <cstring>

#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Translation.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

namespace {

// What one save added to the token, known by what it is (a module started
// anew gives the objects other handles), so that a refused save takes it
// away again.
struct Additions {
    std::vector<std::string> keyIds;  // key pairs imported
    std::vector<std::string> certs;   // certificate values, one per object made
    bool marker = false;              // the marker naming the container
    uint64_t generation = 0;          // the content copy (0: none)
    std::string pending;              // the value of its record of keys brought or dropped
};

bool valueIs(TCP11Token& token, CK_OBJECT_HANDLE h, const std::string& value) {
    std::string v;
    return !isFailure(token.getAttribute(h, CKA_VALUE, v)) && v == value;
}

// Takes away what a save added, newest first, as far as the token lets it.
void takeAway(TCP11Token& token, const Additions& added, const std::string& name) {
    std::vector<ContentCopy> copies;
    if (added.generation && !isFailure(findContent(token, copies, nullptr)))
        for (const ContentCopy& c : copies)
            if (c.generation == added.generation) token.destroyObject(c.handle);
    std::vector<CK_OBJECT_HANDLE> objs;
    if (added.marker && !isFailure(findOurData(token, kMarkerLabel, objs)))
        for (CK_OBJECT_HANDLE h : objs)
            if (valueIs(token, h, name)) token.destroyObject(h);
    if (!added.certs.empty() && !isFailure(findOurObjects(token, CKO_CERTIFICATE, {}, objs))) {
        // Copies of one certificate are alike: which of them goes is all one.
        std::vector<std::string> left = added.certs;
        for (CK_OBJECT_HANDLE h : objs) {
            std::string v;
            if (isFailure(token.getAttribute(h, CKA_VALUE, v))) continue;
            for (auto it = left.begin(); it != left.end(); ++it)
                if (*it == v) {
                    token.destroyObject(h);
                    left.erase(it);
                    break;
                }
        }
    }
    for (const std::string& id : added.keyIds) removeKeyPair(token, id);
    // The record goes once the keys it names are gone; if they stay, it lets
    // the next load or save remove them.
    if (!added.pending.empty() && !isFailure(findOurData(token, kPendingLabel, objs)))
        for (CK_OBJECT_HANDLE h : objs)
            if (valueIs(token, h, added.pending)) {
                for (const std::string& id : added.keyIds) {
                    std::vector<CK_OBJECT_HANDLE> left;
                    if (isFailure(findOurObjects(token, CKO_PRIVATE_KEY, id, left)) || !left.empty()) return;
                }
                token.destroyObject(h);
            }
}

// After a save the token holds what its content names: older content
// copies, markers of another name and certificates the content does not
// hold go. One that stays behind (the token failing now) is harmless: an
// older content copy is never read, and the next save clears what is left.
void tidyAfterSave(TCP11Token& token, uint64_t generation, const ContainerImage& image) {
    std::vector<ContentCopy> copies;
    if (!isFailure(findContent(token, copies, nullptr)))
        for (const ContentCopy& c : copies)
            if (c.generation != generation) token.destroyObject(c.handle);
    std::vector<CK_OBJECT_HANDLE> objs;
    bool named = false;
    if (!isFailure(findOurData(token, kMarkerLabel, objs)))
        for (CK_OBJECT_HANDLE h : objs) {
            if (!named && valueIs(token, h, image.meta.name)) named = true;
            else token.destroyObject(h);
        }
    std::vector<std::string> wanted;
    for (const CertRecord& c : image.certs)
        if (!subjectOf(c.der, nullptr).empty()) wanted.push_back(c.der);
    if (!isFailure(findOurObjects(token, CKO_CERTIFICATE, {}, objs)))
        for (CK_OBJECT_HANDLE h : objs) {
            std::string v;
            if (isFailure(token.getAttribute(h, CKA_VALUE, v))) continue;
            auto it = std::find(wanted.begin(), wanted.end(), v);
            if (it != wanted.end()) wanted.erase(it);
            else token.destroyObject(h);
        }
}

// Whether the token shows, read now, that no content copy of that
// generation is on it (false also when it cannot be read).
bool generationGone(TCP11Token& token, uint64_t generation) {
    std::vector<ContentCopy> copies;
    if (!token.hasSession() || isFailure(findContent(token, copies, nullptr))) return false;
    return std::none_of(copies.begin(), copies.end(), [&](const ContentCopy& c) { return c.generation == generation; });
}

bool names(const ContainerImage& image, const std::string& id) {
    return std::any_of(image.keys.begin(), image.keys.end(), [&](const KeyRecord& k) { return k.id == id; });
}

// Takes the key pairs that no content names now off the token: those the
// saved content dropped, and those a save or generation killed half way
// left (their records tell). A pair counts as gone only when neither half
// is found any more; one that stays is named.
void removeDropped(TCP11Token& token, const ContainerImage& image, SaveWork& work) {
    std::vector<std::string> named, stayed;
    for (const KeyRecord& k : image.keys) named.push_back(k.id);
    settlePending(token, &named, stayed, work.stayedCode);
    for (const std::string& id : stayed) {
        auto it =
            std::find_if(work.removals.begin(), work.removals.end(), [&](const KeyRecord& k) { return k.id == id; });
        if (it != work.removals.end()) {
            work.stayed.push_back(*it);
        } else {
            KeyRecord left;
            left.id = id;
            work.stayed.push_back(std::move(left));
        }
    }
}

}  // namespace

KResult TCTokenKeyStorage::save(const char* password, const ContainerImage& in) {
    SaveWork work;
    return saveWith(password, in, work);
}

KResult TCTokenKeyStorage::saveWith(const char* password, const ContainerImage& in, SaveWork& work) {
    work.stayed.clear();
    work.stayedCode = 0;
    if (!password) return kErrPassword;
    // Held before the token is opened: whether it is fresh, and which content
    // it holds, are read under it.
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    TCP11Token token;
    bool onStartingPin = false;
    if (KResult rc = open(token, password, true, FreshToken::useStartingPin, &onStartingPin); isFailure(rc)) return rc;
    const PinState pinBefore = pinSeen_;
    // What the token holds now: it stays until the new content stands.
    std::vector<ContentCopy> copies;
    if (KResult rc = findContent(token, copies, nullptr); isFailure(rc)) return rc;
    std::vector<CK_OBJECT_HANDLE> oldMarkers, oldCerts;
    if (KResult rc = findOurData(token, kMarkerLabel, oldMarkers); isFailure(rc)) return rc;
    if (KResult rc = findOurObjects(token, CKO_CERTIFICATE, {}, oldCerts); isFailure(rc)) return rc;
    // A content another save wrote since this object read or wrote it would
    // be lost under this one; so would the keys of one that storage cleaning
    // took off the token since (its content gone with them).
    if (loaded_ && (copies.empty() ? seenGeneration_ != 0 : newestGeneration(copies) != seenGeneration_)) {
        message_ = containerCodeText(kErrChangedElsewhere);
        return kErrChangedElsewhere;
    }
    const uint64_t gen = newestGeneration(copies) + 1;

    ContainerImage image = in;
    image.meta.mediaType = kTokenMediaType;
    image.meta.location = location_;
    const std::string& name = image.meta.name;
    Additions added;
    auto refuse = [&](KResult rc, const char* text = nullptr) {
        message_ = text ? text : token.slot()->message();
        takeAway(token, added, name);
        return rc;
    };
    // Once the new content copy may stand, a failure means "nothing
    // changed" only when the token, read after what the save added was
    // taken away, shows no copy of this generation; a token or module gone
    // by then leaves the outcome unknown, and the next load shows what the
    // token holds.
    auto undone = [&](KResult rc, const char* text = nullptr) -> KResult {
        const std::string reason = text ? text : token.hasSession() ? token.slot()->message() : message_;
        if (token.hasSession()) refuse(rc, text);
        if (generationGone(token, gen)) {
            message_ = text ? text : reason;
            return rc;
        }
        KV_HLogFmtText(rc, "Запись контейнера на носитель '%s': %s", location_.c_str(),
                       (reason.empty() ? KRTL_GetTextMessage(rc) : zrnTranslateString(reason.c_str())).c_str());
        message_ = containerCodeText(kErrSaveOutcomeUnknown);
        return kErrSaveOutcomeUnknown;
    };
    // The keys this save brings onto the token and those it drops are
    // recorded first: a program killed before the new content stands, or
    // before the dropped keys go, leaves the record, by which the next load
    // or save takes off what no content names.
    std::vector<std::string> recorded;
    for (const KeyRecord& k : image.keys)
        if (k.role != kRoleStorage && !k.pkcs8.empty()) recorded.push_back(k.id);
    for (const KeyRecord& k : work.removals)
        if (!k.handle.empty() && !k.id.empty() && !names(image, k.id)) recorded.push_back(k.id);
    if (!recorded.empty()) {
        CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
        if (KResult rc = writePending(token, PendingKind::save, recorded, h, &added.pending); isFailure(rc))
            return refuse(rc);
    }
    // Private keys held in software (a file container saved onto the token)
    // go onto the token as keys; the content never carries them. A key that
    // cannot be imported refuses the whole save.
    for (KeyRecord& k : image.keys) {
        if (k.role == kRoleStorage || k.pkcs8.empty()) continue;
        std::vector<CK_OBJECT_HANDLE> made;
        const KResult rc = importKey(token, k, made);
        if (!made.empty()) added.keyIds.push_back(k.id);
        if (isFailure(rc)) return refuse(rc, containerCodeText(rc));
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
        for (size_t i = 0; i < oldCerts.size() && !present; ++i)
            if (!certKept[i] && valueIs(token, oldCerts[i], c.der)) present = certKept[i] = true;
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
        if (KResult rc = token.createObject(t, h); isFailure(rc)) return refuse(rc);
        added.certs.push_back(c.der);
    }

    // The public marker names the container; one with the same name stays.
    // On a fresh token it comes last, after the PIN change: a marker makes
    // the program log in with the container password, which only that
    // change makes the PIN.
    bool markerPresent = false;
    for (size_t i = 0; i < oldMarkers.size() && !markerPresent; ++i)
        markerPresent = valueIs(token, oldMarkers[i], name);
    auto writeMarker = [&]() -> KResult {
        if (markerPresent) return 0;
        CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
        if (KResult rc = createMarker(token, name, h); isFailure(rc)) return rc;
        added.marker = true;
        return 0;
    };
    if (!onStartingPin)
        if (KResult rc = writeMarker(); isFailure(rc)) return refuse(rc);

    // The content last: once it stands, loading reads it.
    SecureBytes body;
    serializeContentTo(image, body);
    SecureBytes value;
    encodeContentValue(gen, body, value);
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    std::vector<CK_ATTRIBUTE> content = {attr(CKA_CLASS, &dataClass, sizeof dataClass),
                                         attrBool(CKA_TOKEN, true),
                                         attrBool(CKA_PRIVATE, true),
                                         attrBool(CKA_MODIFIABLE, true),
                                         attrText(CKA_APPLICATION, kOurApp),
                                         attrText(CKA_LABEL, kContentLabel),
                                         attr(CKA_VALUE, value.data(), value.size())};
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    // Known before the call: a module may fail a write that stands.
    added.generation = gen;
    if (KResult rc = token.createObject(content, created); isFailure(rc)) return undone(rc);

    // A fresh token takes the container password as its PIN only now that
    // the content is written: this change is the switch of a first save. A
    // process stopped before it leaves the token at its starting PIN with
    // unsaved objects only (the content without a marker is not read at the
    // starting PIN); one stopped after it leaves the container readable
    // under its password. Refused, the save is undone whole.
    if (onStartingPin) {
        PinState state = pinSeen_;
        if (KResult rc = changePinRecorded(token, getCTXDef_p(), password, state); isFailure(rc)) return undone(rc);
        pinSeen_ = state;
        moduleHoldsPin(tokenName_, state, *token.slot()->lib());
        if (KResult rc = writeMarker(); isFailure(rc)) {
            // The token gets its starting PIN back, so undone it is fresh
            // again; a token left at the new PIN holds the content, which a
            // load reads (and puts the marker back).
            if (isFailure(backToStartingPin(token, password, pinBefore, false))) {
                KV_HLogFmtText(rc, "Запись контейнера на носитель '%s': %s", location_.c_str(),
                               zrnTranslateString(token.slot()->message()).c_str());
                message_ = containerCodeText(kErrSaveOutcomeUnknown);
                return kErrSaveOutcomeUnknown;
            }
            return undone(rc);
        }
    }

    bool storeAtStartingPin = false;
    if (KResult rc = confirmStored(token, password, value, gen, image, storeAtStartingPin); isFailure(rc)) {
        // The module's word is not the store's: what the save added goes
        // from wherever it got to, and the old content stays the container.
        // The store read back without the content is a save not kept; a
        // store that could not be read (the module or the token gone) is a
        // save whose outcome is not known.
        if (rc == kErrNotKept && token.hasSession() && onStartingPin)
            backToStartingPin(token, password, pinBefore, storeAtStartingPin);
        return undone(rc, rc == kErrNotKept ? containerCodeText(kErrNotKept) : nullptr);
    }
    seenGeneration_ = gen;
    loaded_ = true;
    // Still logged in and under the save's lock: a password changed by
    // another program cannot come between the content and this removal.
    removeDropped(token, image, work);
    tidyAfterSave(token, gen, image);
    work.storedKeys = image.keys;
    return 0;
}

KResult TCTokenKeyStorage::confirmStored(TCP11Token& token, const char* password, const SecureBytes& value,
                                         uint64_t gen, const ContainerImage& image, bool& onStartingPin) {
    // A module may answer that it wrote an object its store never got (a
    // disk with no room left) and show it from its memory until it stops:
    // only a module started anew reads what the store holds.
    TCP11Lib* lib = token.slot()->lib();
    token.closeSession();
    lib->close();
    // The password just logged in or became the PIN; the record of a first
    // save's PIN change may be what the store did not keep.
    pinKnown_ = false;
    if (KResult rc = open(token, password, true, FreshToken::useStartingPin, &onStartingPin); isFailure(rc)) return rc;
    std::vector<ContentCopy> copies;
    SecureBytes newest;
    if (KResult rc = findContent(token, copies, &newest); isFailure(rc)) return rc;
    if (copies.empty() || newestGeneration(copies) != gen || newest != value) return kErrNotKept;
    for (const KeyRecord& k : image.keys) {
        if (k.handle.empty()) continue;
        std::vector<CK_OBJECT_HANDLE> objs;
        if (KResult rc = findOurObjects(token, CKO_PRIVATE_KEY, k.id, objs); isFailure(rc)) return rc;
        if (objs.empty()) return kErrNotKept;
    }
    std::vector<CK_OBJECT_HANDLE> markers;
    if (KResult rc = findOurData(token, kMarkerLabel, markers); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : markers)
        if (valueIs(token, h, image.meta.name)) return 0;
    return kErrNotKept;
}

KResult TCTokenKeyStorage::backToStartingPin(TCP11Token& token, const char* password, const PinState& before,
                                             bool atStartingPin) {
    // A token at its starting PIN is fresh, and so is its record.
    if (!atStartingPin)
        if (KResult rc = token.changeUserPin(password, getCTXDef_p()); isFailure(rc)) return rc;
    PinState now;
    if (isFailure(readPinState(token, now)) || !now.samePinAs(before)) writePinState(token, before);
    pinSeen_ = before;
    moduleHoldsPin(tokenName_, before, *token.slot()->lib());
    return 0;
}

}  // namespace zrx
