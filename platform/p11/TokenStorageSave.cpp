// Saving a container onto a token: every new object first, then the
// content copy that switches to them; the new content is read back from the
// token's store, and only then do the old objects go. A save that fails
// leaves by one way (saveFailed), which says what the token holds.
#include <algorithm>
#include <cstring>

#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenRecords.h"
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

// Whether an object's value is that one; a value that cannot be read is a
// failure, never "another value".
KResult valueIs(TCP11Token& token, CK_OBJECT_HANDLE h, const std::string& value, bool& same) {
    std::string v;
    const KResult rc = token.readAttribute(h, CKA_VALUE, v);
    same = !isFailure(rc) && v == value;
    return rc;
}

// Whether the token shows, read now, that no content copy of that
// generation is on it (false also when it cannot be read).
bool generationGone(TCP11Token& token, uint64_t generation) {
    std::vector<ContentCopy> copies;
    if (!token.hasSession() || isFailure(findContent(token, copies, nullptr))) return false;
    return std::none_of(copies.begin(), copies.end(), [&](const ContentCopy& c) { return c.generation == generation; });
}

// Takes away what a save added, as far as the token lets it; an object
// that cannot be read is left. Its content copy goes first, and the rest
// only once no copy of it is seen on the token: a content that stands
// names the keys, certificates and marker the save brought, and the record
// of the keys it brought and dropped lets the next load or save settle
// them. Answers whether all of it went (its record aside: left, it is ours
// alone, and the next load or save settles it).
bool takeAway(TCP11Token& token, const Additions& added, const std::string& name) {
    bool all = true;
    auto gone = [&all](KResult rc) {
        if (isFailure(rc)) all = false;
    };
    std::vector<ContentCopy> copies;
    if (added.generation) {
        if (KResult rc = findContent(token, copies, nullptr); isFailure(rc)) gone(rc);
        for (const ContentCopy& c : copies)
            if (c.generation == added.generation) gone(token.destroyObject(c.handle));
        if (!generationGone(token, added.generation)) return false;
    }
    std::vector<CK_OBJECT_HANDLE> objs;
    if (added.marker) {
        if (KResult rc = findOurData(token, kMarkerLabel, objs); isFailure(rc)) gone(rc);
        for (CK_OBJECT_HANDLE h : objs) {
            bool same = false;
            gone(valueIs(token, h, name, same));
            if (same) gone(token.destroyObject(h));
        }
    }
    if (!added.certs.empty()) {
        if (KResult rc = findOurObjects(token, CKO_CERTIFICATE, {}, objs); isFailure(rc)) gone(rc);
        // Copies of one certificate are alike: which of them goes is all one.
        // (One noted and not found was never made.)
        std::vector<std::string> left = added.certs;
        for (CK_OBJECT_HANDLE h : objs) {
            std::string v;
            if (KResult rc = token.readAttribute(h, CKA_VALUE, v); isFailure(rc)) {
                gone(rc);
                continue;
            }
            if (auto it = std::find(left.begin(), left.end(), v); it != left.end()) {
                gone(token.destroyObject(h));
                left.erase(it);
            }
        }
    }
    for (const std::string& id : added.keyIds) gone(removeKeyPair(token, id));
    // The record goes once the keys it names are gone; if they stay, it lets
    // the next load or save remove them.
    if (!added.pending.empty() && !isFailure(findOurData(token, kPendingLabel, objs)))
        for (CK_OBJECT_HANDLE h : objs) {
            bool same = false;
            if (isFailure(valueIs(token, h, added.pending, same)) || !same) continue;
            bool keysLeft = false;
            for (const std::string& id : added.keyIds) {
                bool present = true;
                keyPairPresent(token, id, present);
                keysLeft = keysLeft || present;
            }
            if (!keysLeft) token.destroyObject(h);
        }
    return all;
}

// After a save the token holds what its content names: older content
// copies, markers of another name and certificates the content does not
// hold go. One that stays behind (the token failing now, or an object that
// cannot be read) is harmless: an older content copy is never read, and
// the next save clears what is left.
void tidyAfterSave(TCP11Token& token, uint64_t generation, const ContainerImage& image) {
    std::vector<ContentCopy> copies;
    if (!isFailure(findContent(token, copies, nullptr)))
        for (const ContentCopy& c : copies)
            if (c.generation != generation) token.destroyObject(c.handle);
    std::vector<CK_OBJECT_HANDLE> objs;
    bool named = false;
    if (!isFailure(findOurData(token, kMarkerLabel, objs)))
        for (CK_OBJECT_HANDLE h : objs) {
            bool same = false;
            if (isFailure(valueIs(token, h, image.meta.name, same))) continue;
            if (same && !named) named = true;
            else token.destroyObject(h);
        }
    std::vector<std::string> wanted;
    for (const CertRecord& c : image.certs)
        if (!subjectOf(c.der, nullptr).empty()) wanted.push_back(c.der);
    if (!isFailure(findOurObjects(token, CKO_CERTIFICATE, {}, objs)))
        for (CK_OBJECT_HANDLE h : objs) {
            std::string v;
            if (isFailure(token.readAttribute(h, CKA_VALUE, v))) continue;
            auto it = std::find(wanted.begin(), wanted.end(), v);
            if (it != wanted.end()) wanted.erase(it);
            else token.destroyObject(h);
        }
}

bool names(const ContainerImage& image, const std::string& id) {
    return std::any_of(image.keys.begin(), image.keys.end(), [&](const KeyRecord& k) { return k.id == id; });
}

// Takes the key pairs that no content names now off the token: those the
// saved content dropped, and those a save or generation killed half way
// left (their records tell). A pair is named as left only when the token,
// read after that, still shows either half, or cannot be read for it (then
// with that failure): one read and seen gone is never named.
void removeDropped(TCP11Token& token, const ContainerImage& image, SaveWork& work) {
    std::vector<std::string> named;
    for (const KeyRecord& k : image.keys) named.push_back(k.id);
    // Each key not seen gone, with the failure that may have kept it: those
    // settling refused or could not see go with their own failure.
    std::vector<KeyLeft> unsure;
    const KResult read = settlePending(token, SettleKeys::removeUnnamed, named, unsure);
    auto among = [&unsure](const std::string& id) {
        return std::any_of(unsure.begin(), unsure.end(), [&](const KeyLeft& k) { return k.id == id; });
    };
    // The records could not all be read: a key this save dropped may not
    // have been removed, for that failure.
    if (isFailure(read))
        for (const KeyRecord& k : work.removals)
            if (!k.id.empty() && !names(image, k.id) && !among(k.id)) unsure.push_back({k.id, read});
    for (const KeyLeft& left : unsure) {
        KResult unread = 0;
        if (seenGone(token, left.id, unread)) continue;
        work.stayedCode = unread ? unread : left.why;
        auto it = std::find_if(work.removals.begin(), work.removals.end(),
                               [&](const KeyRecord& k) { return k.id == left.id; });
        if (it != work.removals.end()) {
            work.stayed.push_back(*it);
        } else {
            KeyRecord kept;
            kept.id = left.id;
            work.stayed.push_back(std::move(kept));
        }
    }
}

}  // namespace

struct TCTokenKeyStorage::Save {
    Save(const char* pw, const ContainerImage& in, SaveWork& w) : password(pw), work(w), image(in) {}
    const char* password;
    SaveWork& work;
    ContainerImage image;
    TCP11Token token;
    // A fresh token, opened at its starting PIN: this save gives it its PIN.
    bool onStartingPin = false;
    PinState pinBefore;
    // What the token holds before: it stays until the new content stands.
    std::vector<ContentCopy> copies;
    std::vector<CK_OBJECT_HANDLE> oldMarkers, oldCerts;
    bool markerPresent = false;
    uint64_t generation = 0;  // of the new content copy
    SecureBytes value;        // the new content copy's value
    Additions added;
    bool pinChanged = false;  // the fresh token's PIN became the password
};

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
    Save s(password, in, work);
    if (KResult rc = beginSave(s); isFailure(rc)) return rc;
    KResult rc = writeNewObjects(s);
    if (!isFailure(rc)) rc = writeContent(s);
    if (!isFailure(rc) && s.onStartingPin) rc = takePin(s);
    // The module's word is not the store's: read back through the module
    // started anew, the content must be there.
    bool storeAtStartingPin = false;
    if (!isFailure(rc)) rc = confirmStored(s, storeAtStartingPin);
    if (isFailure(rc)) return saveFailed(s, rc, storeAtStartingPin);
    seenGeneration_ = s.generation;
    loaded_ = true;
    // Still logged in and under the save's lock: a password changed by
    // another program cannot come between the content and this removal.
    removeDropped(s.token, s.image, work);
    tidyAfterSave(s.token, s.generation, s.image);
    work.storedKeys = s.image.keys;
    return 0;
}

KResult TCTokenKeyStorage::beginSave(Save& s) {
    if (KResult rc = open(s.token, s.password, true, freshRule(true), &s.onStartingPin); isFailure(rc)) return rc;
    s.pinBefore = pinSeen_;
    if (KResult rc = findContent(s.token, s.copies, nullptr); isFailure(rc)) return rc;
    if (KResult rc = findOurData(s.token, kMarkerLabel, s.oldMarkers); isFailure(rc)) return rc;
    if (KResult rc = findOurObjects(s.token, CKO_CERTIFICATE, {}, s.oldCerts); isFailure(rc)) return rc;
    // A content another save wrote since this object read or wrote it would
    // be lost under this one; so would the keys of one that storage cleaning
    // took off the token since (its content gone with them).
    if (loaded_ && (s.copies.empty() ? seenGeneration_ != 0 : newestGeneration(s.copies) != seenGeneration_)) {
        message_ = containerCodeText(kErrChangedElsewhere);
        return kErrChangedElsewhere;
    }
    s.generation = newestGeneration(s.copies) + 1;
    s.image.meta.mediaType = kTokenMediaType;
    s.image.meta.location = location_;
    for (size_t i = 0; i < s.oldMarkers.size() && !s.markerPresent; ++i)
        if (KResult rc = valueIs(s.token, s.oldMarkers[i], s.image.meta.name, s.markerPresent); isFailure(rc))
            return rc;
    return 0;
}

KResult TCTokenKeyStorage::writeNewObjects(Save& s) {
    TCP11Token& token = s.token;
    // The keys this save brings onto the token and those it drops are
    // recorded first: a program killed before the new content stands, or
    // before the dropped keys go, leaves the record, by which the next load
    // or save takes off what no content names.
    std::vector<std::string> recorded;
    for (const KeyRecord& k : s.image.keys)
        if (k.role != kRoleStorage && !k.pkcs8.empty()) recorded.push_back(k.id);
    for (const KeyRecord& k : s.work.removals)
        if (!k.handle.empty() && !k.id.empty() && !names(s.image, k.id)) recorded.push_back(k.id);
    if (!recorded.empty()) {
        CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
        if (KResult rc = writePending(token, PendingKind::save, recorded, h, &s.added.pending); isFailure(rc))
            return rc;
    }
    // Private keys held in software (a file container saved onto the token)
    // go onto the token as keys; the content never carries them. A key that
    // cannot be imported refuses the whole save.
    for (KeyRecord& k : s.image.keys) {
        if (k.role == kRoleStorage || k.pkcs8.empty()) continue;
        bool written = false;
        const KResult rc = importKey(token, k, written);
        if (written) s.added.keyIds.push_back(k.id);
        if (isFailure(rc)) {
            if (const char* text = containerCodeText(rc)) message_ = text;
            return rc;
        }
        k.pkcs8.wipe();
        k.handle = crypto::hexOf(k.id);
    }
    // Certificate objects mirror the content's certificates; one already on
    // the token stays as it is.
    std::vector<bool> certKept(s.oldCerts.size(), false);
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE certType = CKC_X_509;
    for (const CertRecord& c : s.image.certs) {
        std::string id;
        const std::string subject = subjectOf(c.der, &id);
        if (subject.empty()) continue;
        bool present = false;
        for (size_t i = 0; i < s.oldCerts.size() && !present; ++i)
            if (!certKept[i]) {
                if (KResult rc = valueIs(token, s.oldCerts[i], c.der, present); isFailure(rc)) return rc;
                certKept[i] = present;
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
        // Noted before the call, as every object the save makes: a module
        // may fail a write that stands.
        s.added.certs.push_back(c.der);
        if (KResult rc = token.createObject(t, h); isFailure(rc)) return rc;
    }
    // The public marker names the container; one with the same name stays.
    // On a fresh token it comes last, after the PIN change: a marker makes
    // the program log in with the container password, which only that
    // change makes the PIN.
    if (s.onStartingPin || s.markerPresent) return 0;
    CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
    s.added.marker = true;
    return createMarker(token, s.image.meta.name, h);
}

KResult TCTokenKeyStorage::writeContent(Save& s) {
    SecureBytes body;
    serializeContentTo(s.image, body);
    encodeContentValue(s.generation, body, s.value);
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    std::vector<CK_ATTRIBUTE> content = {attr(CKA_CLASS, &dataClass, sizeof dataClass),
                                         attrBool(CKA_TOKEN, true),
                                         attrBool(CKA_PRIVATE, true),
                                         attrBool(CKA_MODIFIABLE, true),
                                         attrText(CKA_APPLICATION, kOurApp),
                                         attrText(CKA_LABEL, kContentLabel),
                                         attr(CKA_VALUE, s.value.data(), s.value.size())};
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    // Known before the call: a module may fail a write that stands.
    s.added.generation = s.generation;
    return s.token.createObject(content, created);
}

KResult TCTokenKeyStorage::takePin(Save& s) {
    // A fresh token takes the container password as its PIN only now that
    // the content is written: this change is the switch of a first save. A
    // process stopped before it leaves the token at its starting PIN with
    // unsaved objects only (the content without a marker is not read at the
    // starting PIN); one stopped after it leaves the container readable
    // under its password (the record of the change says so, and a load puts
    // the marker back).
    PinState state = pinSeen_;
    if (KResult rc = changePinRecorded(s.token, getCTXDef_p(), s.password, state); isFailure(rc)) {
        // A change whose outcome cannot be told may have been made: the
        // way out reads which PIN the store holds before it sets one back,
        // and the save's outcome is unknown.
        s.pinChanged = rc == kErrPinChangeOutcomeUnknown;
        return s.pinChanged ? kErrSaveOutcomeUnknown : rc;
    }
    s.pinChanged = true;
    pinSeen_ = state;
    moduleHoldsPin(tokenName_, state, *s.token.slot()->lib());
    CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
    if (s.markerPresent) return 0;
    s.added.marker = true;
    return createMarker(s.token, s.image.meta.name, h);
}

KResult TCTokenKeyStorage::confirmStored(Save& s, bool& onStartingPin) {
    onStartingPin = false;
    // A module may answer that it wrote an object its store never got (a
    // disk with no room left) and show it from its memory until it stops:
    // only a module started anew reads what the store holds.
    TCP11Token& token = s.token;
    TCP11Lib* lib = token.slot()->lib();
    token.closeSession();
    lib->close();
    // The password just logged in or became the PIN; the record of a first
    // save's PIN change may be what the store did not keep.
    pinKnown_ = false;
    if (KResult rc = open(token, s.password, true, FreshToken::useStartingPin, &onStartingPin); isFailure(rc))
        return rc;
    std::vector<ContentCopy> copies;
    SecureBytes newest;
    if (KResult rc = findContent(token, copies, &newest); isFailure(rc)) return rc;
    if (copies.empty() || newestGeneration(copies) != s.generation || newest != s.value) return kErrNotKept;
    for (const KeyRecord& k : s.image.keys) {
        if (k.handle.empty()) continue;
        std::vector<CK_OBJECT_HANDLE> objs;
        if (KResult rc = findOurObjects(token, CKO_PRIVATE_KEY, k.id, objs); isFailure(rc)) return rc;
        if (objs.empty()) return kErrNotKept;
    }
    std::vector<CK_OBJECT_HANDLE> markers;
    if (KResult rc = findOurData(token, kMarkerLabel, markers); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : markers) {
        bool same = false;
        if (KResult rc = valueIs(token, h, s.image.meta.name, same); isFailure(rc)) return rc;
        if (same) return 0;
    }
    return kErrNotKept;
}

KResult TCTokenKeyStorage::saveFailed(Save& s, KResult rc, bool storeAtStartingPin) {
    TCP11Token& token = s.token;
    const char* text = rc == kErrNotKept ? containerCodeText(kErrNotKept) : nullptr;
    const std::string reason = text ? text : token.hasSession() ? token.slot()->message() : message_;
    const bool written = s.added.generation != 0 || s.pinChanged;
    // The session may be gone with the module started anew: one more
    // opening (logged in with the PIN this save left) undoes what it can.
    if (written && !token.hasSession()) {
        pinKnown_ = false;
        open(token, s.password, true, FreshToken::useStartingPin, &storeAtStartingPin);
    }
    // What it added must be seen gone: an object left (the token gone
    // before it could be taken away) is a change.
    const bool added = written || s.added.marker || !s.added.certs.empty() || !s.added.keyIds.empty();
    const bool takenAway = token.hasSession() ? takeAway(token, s.added, s.image.meta.name) : !added;
    const bool contentGone = !written || generationGone(token, s.generation);
    const bool undone = takenAway && contentGone;
    // A fresh token's PIN goes back only once what the save added is gone:
    // undone, the token is fresh again. Set back while its content stays,
    // the container would stay under the starting PIN while its record
    // tells of the password, which every opening then has refused. (A store
    // that never kept the change gets its record of the PIN set right.)
    bool pinBack = !s.pinChanged;
    if (s.pinChanged && (undone || storeAtStartingPin))
        pinBack =
            token.hasSession() && !isFailure(backToStartingPin(token, s.password, s.pinBefore, storeAtStartingPin));
    if (undone && pinBack) {
        message_ = reason;
        return rc;
    }
    KV_HLogFmtText(rc, "Запись контейнера на носитель '%s': %s", location_.c_str(),
                   (reason.empty() ? KRTL_GetTextMessage(rc) : zrnTranslateString(reason.c_str())).c_str());
    // The content is gone, but the PIN stays the password: said so.
    if (contentGone && !pinBack) {
        message_ = containerCodeText(kErrPinIsNewPassword);
        return kErrPinIsNewPassword;
    }
    // The content may stand (under the password, where the PIN changed):
    // the next opening with the password shows what the token holds.
    message_ = containerCodeText(kErrSaveOutcomeUnknown);
    return kErrSaveOutcomeUnknown;
}

KResult TCTokenKeyStorage::backToStartingPin(TCP11Token& token, const char* password, const PinState& before,
                                             bool atStartingPin) {
    PinState now;
    if (KResult rc = readPinState(token, now); isFailure(rc)) return rc;
    // A token that takes no record of the change still gets its PIN back:
    // one left under way is settled by the next opening.
    if (!atStartingPin)
        if (KResult rc = changePinRecorded(token, password, getCTXDef_p(), now,
                                           {.toStartingPin = true, .recordRequired = false});
            isFailure(rc))
            return rc;
    // A token at its starting PIN is fresh, and so is its record: the one
    // of the state before, or none (never one telling of a PIN change).
    if (!now.samePinAs(before)) {
        if (!isFailure(writePinState(token, before, true))) now = before;
        else if (!isFailure(writePinState(token, PinState{}))) now = PinState{};
    }
    pinSeen_ = now;
    moduleHoldsPin(tokenName_, now, *token.slot()->lib());
    return 0;
}

}  // namespace zrx
