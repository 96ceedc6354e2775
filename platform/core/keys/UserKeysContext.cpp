// The content of a key container.
#include "platform/core/keys/UserKeysContext.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/core/container/KeyCrypto.h"
#include "platform/core/x509/ZrX509.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Passwords.h"
#include "platform/runtime/Translation.h"

using namespace zrx;
using namespace zrx::container;

namespace {

// A device's refusal of the password: PKCS#11 CKR_PIN_INCORRECT as the
// token library reports it (facility 0x081).
constexpr KResult kPinRefused = 0xC08100A0;

// Wall-clock seconds since the epoch. touch, needChangeDefaultKeys and sweep compare the stored
// times against this value.
int64_t nowSeconds() { return int64_t(std::time(nullptr)); }

// Returns an empty identifier for a null string or for text that does not parse as hex. The
// callers treat that empty result as "not found", so input that cannot be parsed never matches an
// object.
TCASN1OctetString idOfHex(const char* hex) {
    std::string raw;
    if (!hex || !crypto::bytesOfHex(hex, raw)) return {};
    return TCASN1OctetString(raw.data(), raw.size());
}

// Gives the role under which a key from a given list is written into an image. Any list type other
// than the three named, including the active list, becomes the active role. fromImage and
// addPrivateKey apply the reverse mapping.
uint32_t roleOfList(int type) {
    switch (type) {
    case kltNextKeys: return kRoleNext;
    case kltPrevEncodeKeys: return kRolePrevious;
    case kltStorageKeys: return kRoleStorage;
    default: return kRoleActive;
    }
}

}  // namespace

// Each of the six lists calls objectsGoing before it removes an object. Watching views therefore
// hear of the removal while their pointers into the content are still valid.
TCBaseUserKeysContext::TCBaseUserKeysContext() {
    for (TCSBaseKeysList* l : {&ctx_ActKeysList, &ctx_NewKeysList, &ctx_PrevEncodeKeysList, &ctx_StorageKeysList,
                               &ctx_RequestsList, &ctx_CertificatesList})
        l->setBeforeRemoval([this] { objectsGoing(); });
}

TCBaseUserKeysContext::~TCBaseUserKeysContext() {
    // The views drop their pointers and watch nothing any more: they find
    // their watch without a content when they hear.
    const std::vector<TCContentWatch*> watches = std::move(watches_);
    watches_.clear();
    // Every watch loses its content before any callback runs. Even the first view to hear
    // therefore sees all the watches detached.
    for (TCContentWatch* w : watches) w->content_ = nullptr;
    for (TCContentWatch* w : watches)
        if (w->objectsGoing_) w->objectsGoing_();
    // The held password is wiped from memory together with the content.
    secureWipe(password_, sizeof password_);
}

void TCBaseUserKeysContext::objectsGoing() {
    // A view may stop watching while it hears: each is told once, while it still watches.
    const std::vector<TCContentWatch*> watches = watches_;
    for (TCContentWatch* w : watches)
        if (std::find(watches_.begin(), watches_.end(), w) != watches_.end() && w->objectsGoing_) w->objectsGoing_();
}

// ---------------------------------------------------------------- state

bool TCBaseUserKeysContext::isEmpty() const {
    // The content is empty only when all six lists are empty, including requests and certificates.
    return ctx_ActKeysList.isEmpty() && ctx_NewKeysList.isEmpty() && ctx_PrevEncodeKeysList.isEmpty() &&
           ctx_StorageKeysList.isEmpty() && ctx_RequestsList.isEmpty() && ctx_CertificatesList.isEmpty();
}

int TCBaseUserKeysContext::isFile() const {
    // An open storage decides the answer. Without one, the location text alone decides, through
    // isDeviceLocation. The result is an int: 1 for a file, 0 for a device.
    if (storage_) return storage_->isFile() ? 1 : 0;
    return isDeviceLocation(location_.str()) ? 0 : 1;
}

uint32_t TCBaseUserKeysContext::mediaType() const {
    // As with isFile: the open storage answers first, and otherwise the location string does.
    if (storage_) return storage_->mediaType();
    return mediaTypeOfLocation(location_.str());
}

void TCBaseUserKeysContext::setFileName(const char* location) {
    // A null location counts as empty.
    std::string loc = location ? location : "";
    // Only a real change of location drops the open storage and the device-password mark. The next
    // openStorage then opens the new place, while setting the same location again keeps the open
    // backend.
    if (loc != location_.str()) {
        storage_.reset();
        devicePasswordSet_ = false;
    }
    location_ = loc;
}

// Opens the storage lazily and keeps ownership of it. The pointer handed out stays valid until
// storage_ is reset by setFileName, startNew, load, save or cancelUpdate. With no open storage and
// an empty location it fails with kErrInvalidArg. The out argument is optional.
KResult TCBaseUserKeysContext::openStorage(TCKeyStorage** out) {
    if (!storage_) {
        if (location_.isEmpty()) return kErrInvalidArg;
        if (KResult rc = openKeyStorage(location_.str(), storage_)) return rc;
    }
    if (out) *out = storage_.get();
    return 0;
}

void TCBaseUserKeysContext::startNew(const char* location) {
    // Everything of the previous container goes: lists, metadata, names, backend and device mark.
    clearContent();
    meta_ = MetaRecord{};
    name_.clear();
    owner_.clear();
    storage_.reset();
    devicePasswordSet_ = false;
    location_ = location ? location : "";
    // Marks the fresh content as modified, so a later update or save writes it even while it is
    // still empty.
    touch();
}

bool TCBaseUserKeysContext::setDp(const char* password) {
    // The old password is wiped before the new one is copied in. A null password leaves the buffer
    // wiped and still returns true.
    secureWipe(password_, sizeof password_);
    if (!password) return true;
    const size_t n = std::strlen(password);
    // The password must fit together with its terminating byte. If the buffer holds N bytes, N-1
    // characters are accepted and N are refused, and a refused password leaves the buffer wiped.
    if (n >= sizeof password_) return false;
    std::memcpy(password_, password, n);
    return true;
}

bool TCBaseUserKeysContext::isActiveMode() const { return isFile() == 0; }

TCString TCBaseUserKeysContext::deviceText() const {
    if (isFile()) return TCString();
    // For a device location, the text after the first ':' is returned. A file location yields an
    // empty string.
    return location_.afterFirst(':');
}

void TCBaseUserKeysContext::touch() {
    modified_ = true;
    // The update time always moves forward, even when the clock repeats or goes back. With
    // updateTime 1000, a clock reading of 1000 gives 1001, and a reading of 900 also gives 1001.
    meta_.updateTime = std::max(nowSeconds(), meta_.updateTime + 1);
}

void TCBaseUserKeysContext::setModified(bool on) {
    // Setting the flag also advances the update time. Clearing it leaves the time alone.
    if (on) touch();
    else modified_ = false;
}

bool TCBaseUserKeysContext::copyDenied() const {
    // Looks for a private key in the active, next or previous list that carries no PKCS#8 bytes.
    // Such a key exists only on its device, so the content cannot be written to another medium.
    // The storage-key list is not examined.
    for (const TCSBaseKeysList* list : {&ctx_ActKeysList, &ctx_NewKeysList, &ctx_PrevEncodeKeysList})
        if (list->enumeratePrivateKeys([](TCPrivateEVPKey* k) { return k->record().pkcs8.empty(); })) return true;
    return false;
}

// ---------------------------------------------------------------- passwords

namespace {
// The password must be non-null, non-empty and shorter than kCtxPasswordSize, which leaves room
// for its terminator.
bool acceptablePassword(const char* pw) { return pw && *pw && std::strlen(pw) < kCtxPasswordSize; }
}  // namespace

int TCBaseUserKeysContext::needChangeStatupPassword() const {
    // Returns 1 when the metadata marks the password as a startup one. Otherwise it returns 1 only
    // when the held password equals the non-empty test password from getPassMinMax; the minimum
    // and maximum lengths it reports are not used here.
    if (meta_.flags & kMetaStartupPassword) return 1;
    int minLen = 0, maxLen = 0;
    const char* test = getPassMinMax(&minLen, &maxLen);
    return test && *test && std::strcmp(test, password_) == 0 ? 1 : 0;
}

KResult TCBaseUserKeysContext::changePassword(const char* oldPassword, const char* newPassword, uint32_t flags) {
    // The old password must match the held one exactly. A null old password is refused with
    // kErrPassword.
    if (!oldPassword || std::strcmp(oldPassword, password_) != 0) return kErrPassword;
    return setPassword(newPassword, flags);
}

bool TCBaseUserKeysContext::devicePasswordInUse() const {
    // File storage never uses a device password. A device uses one when a load, save or check has
    // already set it, or when any active, next or previous key is held on the device through a
    // handle.
    if (isFile()) return false;
    if (devicePasswordSet_) return true;
    for (const TCSBaseKeysList* list : {&ctx_ActKeysList, &ctx_NewKeysList, &ctx_PrevEncodeKeysList})
        if (list->enumeratePrivateKeys([](TCPrivateEVPKey* k) { return !k->record().handle.empty(); })) return true;
    return false;
}

KResult TCBaseUserKeysContext::changeDevicePin(TCKeyStorage* st, const char* newPassword) {
    // Changes the device password from the held password to the new one. Nothing is recorded when
    // this fails or when no update is open.
    KResult rc = st->changeDevicePassword(password_, newPassword);
    if (failed(rc) || !snapshot_) return rc;
    // Inside an update, only the first device changed is recorded, together with its password from
    // before the change. cancelUpdate needs that password to turn the device back.
    if (pinLocation_.empty()) {
        pinLocation_ = st->location();
        pinBefore_.assignBytes(password_, std::strlen(password_) + 1);
    }
    // Keeps the latest password given to the recorded device. A later change on another device is
    // not recorded.
    if (pinLocation_ == st->location()) pinAfter_.assignBytes(newPassword, std::strlen(newPassword) + 1);
    return rc;
}

KResult TCBaseUserKeysContext::setPassword(const char* newPassword, uint32_t flags) {
    if (!acceptablePassword(newPassword)) return kErrPassword;
    // The device checks the password itself (a token's user PIN): it must
    // change with the content's, or the next save and load are refused.
    if (std::strcmp(newPassword, password_) != 0 && devicePasswordInUse()) {
        TCKeyStorage* st = nullptr;
        if (KResult rc = openStorage(&st)) return rc;
        if (KResult rc = changeDevicePin(st, newPassword); failed(rc)) return rc;
    }
    setDp(newPassword);
    // Bit 1 of flags sets the startup-password mark in the metadata; without it the mark is
    // cleared.
    if (flags & 1) meta_.flags |= kMetaStartupPassword;
    else meta_.flags &= ~kMetaStartupPassword;
    touch();
    return 0;
}

// Changes a device's password for the content's own storage or for another location given by the
// caller.
KResult TCBaseUserKeysContext::checkChangeDevPassword(const char* location, const char* newPassword) {
    if (!acceptablePassword(newPassword)) return kErrPassword;
    std::unique_ptr<TCKeyStorage> other;
    TCKeyStorage* st = storage_.get();
    // A different location is opened in a temporary backend that goes when the call returns. Only
    // its device password changes; the content's password and the update records stay untouched.
    if (location && *location && location_.str() != location) {
        if (KResult rc = openKeyStorage(location, other)) return rc;
        st = other.get();
    }
    // With no backend open, the content's own location is opened and kept. An empty location fails
    // here through openKeyStorage.
    if (!st) {
        if (KResult rc = openKeyStorage(location_.str(), storage_)) return rc;
        st = storage_.get();
    }
    if (st != storage_.get()) return st->changeDevicePassword(password_, newPassword);
    // For the content's own device, the change goes through changeDevicePin so an open update can
    // undo it. On success the content adopts the new password and marks it as set on the device.
    KResult rc = changeDevicePin(st, newPassword);
    if (!failed(rc)) {
        setDp(newPassword);
        devicePasswordSet_ = true;
    }
    return rc;
}

// ---------------------------------------------------------------- image

ContainerImage TCBaseUserKeysContext::toImage() const {
    ContainerImage img;
    img.meta = meta_;
    // Name, owner and location come from the fields, overriding whatever meta_ holds. An unknown
    // media type is written as 0.
    img.meta.name = name_.str();
    img.meta.owner = owner_.str();
    img.meta.location = location_.str();
    img.meta.mediaType = mediaType() == kUnknownMedia ? 0 : mediaType();
    for (const TCSBaseKeysList* list : {&ctx_ActKeysList, &ctx_NewKeysList, &ctx_PrevEncodeKeysList}) {
        for (int i = 0; i < list->count(); ++i) {
            TCPrivateEVPKey* k = list->asPrivateKey(i);
            if (!k) continue;
            // Each key syncs its record before the record is copied, so the image holds the key's
            // current state.
            k->syncRecord();
            KeyRecord rec = k->record();
            // The role comes from the list that holds the key, not from the record. Moving a key
            // between lists therefore changes the role that is saved.
            rec.role = roleOfList(list->getType());
            img.keys.push_back(std::move(rec));
        }
    }
    for (int i = 0; i < ctx_StorageKeysList.count(); ++i)
        if (TCSymmetricKey* k = ctx_StorageKeysList.asGOSTKey(i)) {
            KeyRecord rec = k->record();
            rec.role = kRoleStorage;
            // Storage keys take their flags from the object, overriding the flags in their record.
            rec.flags = k->flags();
            img.keys.push_back(std::move(rec));
        }
    for (int i = 0; i < ctx_RequestsList.count(); ++i)
        if (TZrX509ReqCtx* r = ctx_RequestsList.asReqCtx(i)) {
            r->syncRecord();
            img.requests.push_back(r->record());
        }
    for (int i = 0; i < ctx_CertificatesList.count(); ++i)
        if (TCCertBuff* c = ctx_CertificatesList.asCertBuff(i)) {
            CertRecord rec;
            rec.role = c->role();
            // The purpose bits are stripped from a certificate's flags before they are saved.
            rec.flags = c->flags() & ~kfPurposeMask;
            rec.der = c->der();
            img.certs.push_back(std::move(rec));
        }
    return img;
}

void TCBaseUserKeysContext::clearContent() {
    for (TCSBaseKeysList* l : {&ctx_ActKeysList, &ctx_NewKeysList, &ctx_PrevEncodeKeysList, &ctx_StorageKeysList,
                               &ctx_RequestsList, &ctx_CertificatesList})
        l->clear();
}

void TCBaseUserKeysContext::fromImage(const ContainerImage& img) {
    // The reverse of toImage. The location is not taken from the image; load,
    // reloadAfterForeignSave and cancelUpdate set location_ themselves.
    clearContent();
    meta_ = img.meta;
    name_ = img.meta.name;
    owner_ = img.meta.owner;
    for (const KeyRecord& k : img.keys) {
        switch (k.role) {
        case kRoleStorage: ctx_StorageKeysList.add(std::make_unique<TCSymmetricKey>(k)); break;
        case kRoleNext: ctx_NewKeysList.add(std::make_unique<TCPrivateEVPKey>(k)); break;
        case kRolePrevious: ctx_PrevEncodeKeysList.add(std::make_unique<TCPrivateEVPKey>(k)); break;
        // A key whose role is none of storage, next or previous goes to the active list, mirroring
        // roleOfList.
        default: ctx_ActKeysList.add(std::make_unique<TCPrivateEVPKey>(k)); break;
        }
    }
    for (const RequestRecord& r : img.requests) ctx_RequestsList.add(std::make_unique<TZrX509ReqCtx>(r));
    for (const CertRecord& c : img.certs) {
        TZrX509 cert;
        // A certificate that fails to decode is skipped silently. The callers check images with
        // validateImage first.
        if (failed(cert.decode(c.der.data(), c.der.size()))) continue;
        ctx_CertificatesList.add(std::make_unique<TCCertBuff>(cert, c.role, c.flags));
    }
}

namespace {

// Every object of an image must decode before the image replaces a content.
KResult validateImage(const ContainerImage& img) {
    for (const KeyRecord& k : img.keys) {
        // Storage-role keys are not checked here. Every other key must carry a public key that
        // parses from DER.
        if (k.role == kRoleStorage) continue;
        if (!crypto::publicKeyFromDer(k.publicKey)) return kErrFormat;
    }
    for (const RequestRecord& r : img.requests) {
        TZrX509Req req;
        if (failed(req.decode(r.der.data(), r.der.size()))) return kErrFormat;
    }
    for (const CertRecord& c : img.certs) {
        TZrX509 cert;
        if (failed(cert.decode(c.der.data(), c.der.size()))) return kErrFormat;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- load / save

KResult TCBaseUserKeysContext::load(const char* location, const char* password) {
    // A null or empty location is refused before anything is opened.
    if (!location || !*location) return kErrInvalidArg;
    // A password the context cannot hold whole would be cut short and the
    // next save would lock the container under that shorter one.
    if (password && std::strlen(password) >= kCtxPasswordSize) return kErrPassword;
    // The new backend is opened on the side. The content changes only after the image has been
    // read and validated, so any failure up to that point leaves the current content and backend
    // intact.
    std::unique_ptr<TCKeyStorage> st;
    if (KResult rc = openKeyStorage(location, st)) return rc;
    ContainerImage img;
    if (KResult rc = st->load(password, img)) return rc;
    if (KResult rc = validateImage(img)) return rc;
    // The loaded container replaces everything. An open update is dropped with its pin records,
    // and queued device removals and leftover-key reports of the old content are forgotten.
    commitUpdate();
    pendingRemovals_.clear();
    keysLeft_.clear();
    keysLeftCode_ = 0;
    fromImage(img);
    location_ = location;
    // A null password leaves the held one empty.
    setDp(password);
    storage_ = std::move(st);
    devicePasswordSet_ = true;
    modified_ = false;
    return 0;
}

KResult TCBaseUserKeysContext::save(const char* location, const char* password) {
    // Saving needs a location and a password that acceptablePassword allows; an empty password is
    // refused.
    if (!location || !*location) return kErrInvalidArg;
    if (!acceptablePassword(password)) return kErrPassword;
    std::unique_ptr<TCKeyStorage> st;
    // The open backend is reused when the target is its own location. It is moved out, so the
    // failure path below decides whether it comes back.
    if (storage_ && storage_->location() == location) {
        st = std::move(storage_);
    } else {
        // Keys held by a device cannot follow the content elsewhere.
        if (copyDenied() && !location_.isEmpty() && location_.str() != location) return kErrKeysNotCopyable;
        if (KResult rc = openKeyStorage(location, st)) return rc;
    }
    ContainerImage img = toImage();
    // The target backend, not the old location, decides the media type written into the image.
    img.meta.location = location;
    img.meta.mediaType = st->mediaType();
    keysLeft_.clear();
    keysLeftCode_ = 0;
    // The keys taken out of the content leave its device within the save
    // itself (a content written elsewhere leaves the old medium as it is).
    SaveWork work;
    // Tells whether a key id is still named in the image being written. A key removed and then
    // re-added with the same id therefore keeps its objects on the device.
    auto named = [&](const KeyRecord& k) {
        return std::any_of(img.keys.begin(), img.keys.end(), [&](const KeyRecord& n) { return n.id == k.id; });
    };
    // Queued device removals are applied only when writing to the content's own location.
    if (st->location() == location_.str())
        for (const KeyRecord& k : pendingRemovals_)
            if (!named(k)) work.removals.push_back(k);
    KResult rc = st->saveWith(password, img, work);
    // The flag is remembered for dropUnsavedDeviceKeys. When it is unknown whether the write
    // landed, device keys made in the update are not removed, since the stored container may name
    // them.
    saveOutcomeUnknown_ = rc == kErrSaveOutcomeUnknown;
    if (failed(rc)) {
        // The backend is kept only when it belongs to the content's location and storage_ is
        // empty, which is the case when it was moved out above or newly opened there. A backend
        // opened for another location is dropped.
        if (!storage_ && st->location() == location_.str()) {
            // When another save changed the medium, the content is replaced by what the medium
            // holds. The caller gets kErrChangedElsewhere, or the reason the re-read failed.
            if (rc == kErrChangedElsewhere) rc = reloadAfterForeignSave(*st, location);
            storage_ = std::move(st);
        }
        return rc;
    }
    // The content is written; a key whose objects stayed is named to the
    // caller, since no container names it any more.
    keysLeft_ = work.stayed;
    keysLeftCode_ = work.stayedCode;
    // Each key whose objects stayed on the medium is logged under the code the backend reported.
    for (const KeyRecord& k : keysLeft_)
        KV_HLogFmtText(keysLeftCode_, "Ключ %s удалён из контейнера, но остался на носителе '%s'",
                       crypto::hexOf(k.id).c_str(), location);
    pendingRemovals_.clear();
    // The queued removals are done, so an update still open starts counting from zero again.
    snapshotRemovals_ = 0;
    storage_ = std::move(st);
    location_ = location;
    // update passes password_ itself. setDp wipes the buffer before copying, so calling it with
    // the same pointer would erase the password it is given.
    if (password != password_) setDp(password);
    devicePasswordSet_ = true;
    // On a device, keys now stored there switch from PKCS#8 bytes to device handles.
    if (!storage_->isFile()) syncDeviceKeys(work.storedKeys);
    modified_ = false;
    return rc;
}

KResult TCBaseUserKeysContext::reloadAfterForeignSave(TCKeyStorage& st, const char* location) {
    // The medium holds what the other save wrote, under the password the
    // content had before this update; a device whose password this update
    // changed already holds the new one, and a login with the old one would
    // only spend a try toward its lock-out.
    const char* password = password_;
    // Outside an update, the held password is used to read the medium.
    if (snapshot_)
        password =
            reinterpret_cast<const char*>(pinLocation_ == st.location() ? pinAfter_.data() : snapshotPassword_.data());
    ContainerImage fresh;
    KResult rc = st.load(password, fresh);
    // The fresh image must pass validateImage before it replaces the content.
    if (!failed(rc)) rc = validateImage(fresh);
    // The other save changed the password: only opening the container again
    // with the current one reads it.
    if (rc == kErrBadPasswordOrDamaged || rc == kPinRefused || rc == kErrChangedNotReread) return kErrChangedNotReread;
    // Another program cleaned the device's container away: read again, it
    // holds nothing, and this window's keys went with it.
    if (rc == kErrNoFile && !st.isFile()) {
        // A device whose container is gone is read as an empty image of that device's media type.
        fresh = ContainerImage();
        fresh.meta.mediaType = st.mediaType();
        rc = 0;
    }
    // Nothing was read: the failure says why, never "read again".
    if (failed(rc)) return rc;
    fresh.meta.location = location;
    // The device keys made in this update are removed while the snapshot still holds the old
    // content to compare with. After that the snapshot becomes the medium's content, so a cancel
    // returns to what the medium now holds.
    if (snapshot_) {
        dropUnsavedDeviceKeys();
        *snapshot_ = fresh;
        snapshotModified_ = false;
    }
    fromImage(fresh);
    modified_ = false;
    // Success is reported as kErrChangedElsewhere, telling the caller the content was replaced
    // from the medium.
    return kErrChangedElsewhere;
}

// After a device save, a key that still holds PKCS#8 bytes takes the handle of the stored record
// with the same id, but only when that record has a handle and no bytes. The key's bytes are then
// wiped. Keys without bytes are skipped, and the first matching record wins.
void TCBaseUserKeysContext::syncDeviceKeys(const std::vector<KeyRecord>& stored) {
    const TCSBaseKeysList* lists[] = {&ctx_ActKeysList, &ctx_NewKeysList, &ctx_PrevEncodeKeysList};
    for (const TCSBaseKeysList* list : lists)
        for (int i = 0; i < list->count(); ++i) {
            TCPrivateEVPKey* k = list->asPrivateKey(i);
            if (!k || k->record().pkcs8.empty()) continue;
            for (const KeyRecord& r : stored)
                if (r.id == k->record().id && r.pkcs8.empty() && !r.handle.empty()) {
                    k->record().pkcs8.wipe();
                    k->record().handle = r.handle;
                    break;
                }
        }
}

KResult TCBaseUserKeysContext::update() {
    // Saves to the current location under the held password. Without a location it fails with
    // kErrInvalidArg.
    if (location_.isEmpty()) return kErrInvalidArg;
    return save(location_.c_str(), password_);
}

void TCBaseUserKeysContext::beginUpdate() {
    // Nested calls do nothing; the first snapshot stands until commitUpdate or cancelUpdate.
    if (snapshot_) return;
    snapshot_ = std::make_unique<ContainerImage>(toImage());
    snapshotModified_ = modified_;
    // The whole password buffer is copied so cancelUpdate can restore it byte for byte.
    snapshotPassword_.assignBytes(password_, sizeof password_);
    snapshotDevicePasswordSet_ = devicePasswordSet_;
    // Only the count of queued device removals is kept. A cancel truncates the queue back to this
    // length, dropping removals queued during the update.
    snapshotRemovals_ = pendingRemovals_.size();
}

void TCBaseUserKeysContext::commitUpdate() {
    // Ends the update and keeps its changes. The snapshot and every password copy taken for the
    // update are wiped.
    saveOutcomeUnknown_ = false;
    snapshot_.reset();
    snapshotPassword_.wipe();
    pinLocation_.clear();
    pinBefore_.wipe();
    pinAfter_.wipe();
}

// Must be called with a snapshot open, since it compares against snapshot_. Device keys in the
// current content whose id the snapshot does not know are removed from the device.
void TCBaseUserKeysContext::dropUnsavedDeviceKeys() {
    if (saveOutcomeUnknown_) return;
    const ContainerImage now = toImage();
    auto saved = [&](const KeyRecord& k) {
        return std::any_of(snapshot_->keys.begin(), snapshot_->keys.end(),
                           [&](const KeyRecord& s) { return s.id == k.id; });
    };
    TCKeyStorage* st = nullptr;
    for (const KeyRecord& k : now.keys) {
        if (k.handle.empty() || saved(k)) continue;
        // The backend is opened only when a key needs removing. If it cannot be opened, the rest
        // is abandoned.
        if (!st && failed(openStorage(&st))) return;
        // A failed removal is logged and the loop continues with the next key.
        if (KResult rc = st->removeKey(k, password_); failed(rc))
            KV_HLogFmtText(rc, "Ключ %s не удалён с носителя '%s'", crypto::hexOf(k.id).c_str(), location_.c_str());
    }
}

void TCBaseUserKeysContext::cancelUpdate() {
    if (snapshot_) {
        // Keys made on a device in this update go with it.
        dropUnsavedDeviceKeys();
        // The device gets back the password the restored content has, through
        // the content's own backend when it is that device's: the backend
        // then knows the change as its own, not as another window's.
        if (!pinLocation_.empty()) {
            std::unique_ptr<TCKeyStorage> other;
            // The content's own backend is used when it is at the recorded device's location.
            // Otherwise a temporary backend is opened just for this change.
            TCKeyStorage* st = storage_ && storage_->location() == pinLocation_ ? storage_.get() : nullptr;
            KResult rc = st ? 0 : openKeyStorage(pinLocation_, other);
            if (!st) st = other.get();
            // The device goes from the password set during the update back to the one it had
            // before the update. A failure is only logged.
            if (!rc)
                rc = st->changeDevicePassword(reinterpret_cast<const char*>(pinAfter_.data()),
                                              reinterpret_cast<const char*>(pinBefore_.data()));
            if (failed(rc))
                KV_HLogFmtText(rc, "Пароль носителя '%s' не восстановлен при отмене изменений", pinLocation_.c_str());
        }
        devicePasswordSet_ = snapshotDevicePasswordSet_;
        // Removals queued during the update are dropped, which keeps those keys on the device.
        if (pendingRemovals_.size() > snapshotRemovals_)
            pendingRemovals_.erase(pendingRemovals_.begin() + snapshotRemovals_, pendingRemovals_.end());
        // The backend is dropped when the restored location differs, so the next openStorage opens
        // the restored one.
        if (snapshot_->meta.location != location_.str()) storage_.reset();
        fromImage(*snapshot_);
        location_ = snapshot_->meta.location;
        modified_ = snapshotModified_;
        std::memcpy(password_, snapshotPassword_.data(), sizeof password_);
        // Ends the update and wipes its password copies.
        commitUpdate();
    }
    // The csp_ object is told of the cancel even when no update was open.
    if (csp_) csp_->updateCancelled();
}

// ---------------------------------------------------------------- look-ups

TCPrivateEVPKey* TCBaseUserKeysContext::findPrivateKey(const TCASN1OctetString& keyId) const {
    // Searches the active, next and previous lists in that order and returns the first key with
    // the id. Storage keys are never returned.
    for (const TCSBaseKeysList* list : {&ctx_ActKeysList, &ctx_NewKeysList, &ctx_PrevEncodeKeysList})
        if (TCPrivateEVPKey* k = list->enumeratePrivateKeys([&](TCPrivateEVPKey* p) { return p->keyID() == keyId; }))
            return k;
    return nullptr;
}

TCPrivateEVPKey* TCBaseUserKeysContext::findPrivateKey(const char* keyIdHex) const {
    TCASN1OctetString id = idOfHex(keyIdHex);
    // Hex that does not parse yields null without a search.
    return id.isEmpty() ? nullptr : findPrivateKey(id);
}

TCPrivateEVPKey* TCBaseUserKeysContext::findPrivateKeyOf(const TZrX509& cert) const {
    EVP_PKEY* pub = cert.publicKey();
    if (!pub) return nullptr;
    // The id is computed from the certificate's public key.
    const std::string id = crypto::keyIdOf(pub);
    TCPrivateEVPKey* k = findPrivateKey(TCASN1OctetString(id.data(), id.size()));
    // The key must also match that public key, so a key that merely shares the id is not returned.
    return k && k->matches(pub) ? k : nullptr;
}

TCPrivateEVPKey* TCBaseUserKeysContext::activeKey(uint32_t purpose) const {
    // Returns the first active key whose purpose equals the argument exactly.
    return ctx_ActKeysList.enumeratePrivateKeys([&](TCPrivateEVPKey* k) { return k->purpose() == purpose; });
}

TCPrivateEVPKey* TCBaseUserKeysContext::nextKey(uint32_t purpose) const {
    // Returns the first next key whose purpose equals the argument exactly.
    return ctx_NewKeysList.enumeratePrivateKeys([&](TCPrivateEVPKey* k) { return k->purpose() == purpose; });
}

TCCertBuff* TCBaseUserKeysContext::findCertBuff(const TCASN1OctetString& keyId) const {
    // The newest certificate of the key (a renewed certificate replaces an older one).
    TCCertBuff* best = nullptr;
    for (int i = 0; i < ctx_CertificatesList.count(); ++i) {
        TCCertBuff* c = ctx_CertificatesList.asCertBuff(i);
        if (!c || c->keyID() != keyId) continue;
        // The certificate with the latest notAfter wins. On a tie, the one found first stays.
        if (!best || c->object()->getNotAfter_time() > best->object()->getNotAfter_time()) best = c;
    }
    return best;
}

TZrX509* TCBaseUserKeysContext::findCert(const TCASN1OctetString& keyId) const {
    TCCertBuff* c = findCertBuff(keyId);
    if (c) return c->object();
    // Certificates of other issuers may carry a subject key identifier of
    // their own making: look at those too.
    for (int i = 0; i < ctx_CertificatesList.count(); ++i)
        if (TZrX509* x = ctx_CertificatesList.asX509(i); x && x->keyID() == keyId) return x;
    return nullptr;
}

TZrX509* TCBaseUserKeysContext::findCert(const char* keyIdHex) const {
    TCASN1OctetString id = idOfHex(keyIdHex);
    return id.isEmpty() ? nullptr : findCert(id);
}

TZrX509ReqCtx* TCBaseUserKeysContext::findCertReq(const TCASN1OctetString& keyId, bool) const {
    // The list is searched from the end, so the most recently added request for the id is
    // returned. The bool argument is not used.
    for (int i = ctx_RequestsList.count() - 1; i >= 0; --i)
        if (TZrX509ReqCtx* r = ctx_RequestsList.asReqCtx(i); r && r->keyID() == keyId) return r;
    return nullptr;
}

TZrX509ReqCtx* TCBaseUserKeysContext::findCertReq(const char* keyIdHex, bool withSigned) const {
    TCASN1OctetString id = idOfHex(keyIdHex);
    return id.isEmpty() ? nullptr : findCertReq(id, withSigned);
}

TZrX509* TCBaseUserKeysContext::certOfKey(const TCPrivateEVPKey* key, TCCertBuff** buff) const {
    TCCertBuff* c = key ? findCertBuff(key->keyID()) : nullptr;
    // The out buffer pointer is set even when no certificate is found, and then it is null.
    if (buff) *buff = c;
    return c ? c->object() : nullptr;
}

TZrX509Base* TCBaseUserKeysContext::findRelatedPKIObject(const TCPrivateEVPKey* key) const {
    if (!key) return nullptr;
    // A key's certificate comes before its request.
    if (TZrX509* c = certOfKey(key)) return c;
    if (TZrX509ReqCtx* r = findCertReq(key->keyID())) return r->request();
    return nullptr;
}

TZrX509Base* TCBaseUserKeysContext::findEncodeKeyX509Object(bool next) const {
    TCPrivateEVPKey* active = activeKey(kfKeyAgreement);
    // With next false, only the active key-agreement key's certificate is returned.
    if (!next) return certOfKey(active);
    if (TCPrivateEVPKey* k = nextKey(kfKeyAgreement)) return findRelatedPKIObject(k);
    // A new key-agreement key waiting for its first certificate.
    if (active && !certOfKey(active))
        if (TZrX509ReqCtx* r = findCertReq(active->keyID())) return r->request();
    return nullptr;
}

TCCertBuff* TCBaseUserKeysContext::getSelfActCrtBuff() const {
    TCCertBuff* c = nullptr;
    // Returns the certificate entry of the active signature key, or null.
    certOfKey(activeKey(kfSignature), &c);
    return c;
}

TCCertBuff* TCBaseUserKeysContext::getSelfNewCrtBuff() const {
    TCCertBuff* c = nullptr;
    // Returns the certificate entry of the next signature key, or null.
    certOfKey(nextKey(kfSignature), &c);
    return c;
}

TZrX509ReqCtx* TCBaseUserKeysContext::getSelfReqBuff() const {
    // A next signature key's request comes first. Otherwise the request of an active signature key
    // that has no certificate yet is returned.
    if (TCPrivateEVPKey* k = nextKey(kfSignature)) return findCertReq(k->keyID());
    TCPrivateEVPKey* a = activeKey(kfSignature);
    if (a && !certOfKey(a)) return findCertReq(a->keyID());
    return nullptr;
}

TZrX509* TCBaseUserKeysContext::getPrevX509Object() const {
    TZrX509* best = nullptr;
    for (int i = 0; i < ctx_CertificatesList.count(); ++i) {
        TCCertBuff* c = ctx_CertificatesList.asCertBuff(i);
        if (!c || c->role() != kCertPrevious) continue;
        // Among certificates with the previous role, the one with the latest notAfter wins.
        if (!best || c->object()->getNotAfter_time() > best->getNotAfter_time()) best = c->object();
    }
    return best;
}

int TCBaseUserKeysContext::getPrivatesKeysIDList(TCStringList& list, uint32_t flags) const {
    auto addAll = [&](const TCSBaseKeysList& l) {
        for (int i = 0; i < l.count(); ++i)
            if (TCPrivateEVPKey* k = l.asPrivateKey(i); k && list.find(k->getKeyIDStr()) < 0)
                list.add(k->getKeyIDStr());
    };
    // Bit 1 adds active keys, bit 2 next keys and bit 4 previous keys.
    if (flags & 1) addAll(ctx_ActKeysList);
    if (flags & 2) addAll(ctx_NewKeysList);
    if (flags & 4) addAll(ctx_PrevEncodeKeysList);
    return list.count();
}

bool TCBaseUserKeysContext::markerNextObject(uint32_t kind) const {
    TCPrivateEVPKey* k = nextKey(kind);
    // True when a next key of the given kind exists and already has a certificate or a request.
    return k && findRelatedPKIObject(k) != nullptr;
}

bool TCBaseUserKeysContext::alreadyGenerated(uint32_t kind, bool pendingOnly) const {
    // Only the purpose bits count; a kind with none of them answers false.
    kind &= kfPurposeMask;
    if (!kind) return false;
    for (uint32_t p : {uint32_t(kfSignature), uint32_t(kfKeyAgreement)}) {
        if (!(kind & p)) continue;
        if (nextKey(p)) return true;
        TCPrivateEVPKey* a = activeKey(p);
        // With pendingOnly, an active key counts only while a request for it is pending. For
        // example, with an active signature key that has a certificate, no request and no next
        // key, the answer is true normally and false with pendingOnly.
        if (a && (!pendingOnly || findCertReq(a->keyID()))) return true;
    }
    return false;
}

// ---------------------------------------------------------------- changes

TCPrivateEVPKey* TCBaseUserKeysContext::addPrivateKey(KeyRecord rec) {
    // A storage-role record becomes a symmetric key, and the call then returns null.
    if (rec.role == kRoleStorage) {
        auto k = std::make_unique<TCSymmetricKey>(std::move(rec));
        ctx_StorageKeysList.add(std::move(k));
        touch();
        return nullptr;
    }
    // Role 0 makes the key the next one of its purpose when an active key of that purpose exists,
    // and the active one otherwise.
    if (rec.role == 0) rec.role = activeKey(rec.purpose & kfPurposeMask) ? kRoleNext : kRoleActive;
    auto k = std::make_unique<TCPrivateEVPKey>(std::move(rec));
    TCPrivateEVPKey* p = k.get();
    switch (p->record().role) {
    case kRoleNext: ctx_NewKeysList.add(std::move(k)); break;
    case kRolePrevious: ctx_PrevEncodeKeysList.add(std::move(k)); break;
    default: ctx_ActKeysList.add(std::move(k)); break;
    }
    touch();
    return p;
}

TZrX509ReqCtx* TCBaseUserKeysContext::addRequest(RequestRecord rec) {
    auto r = std::make_unique<TZrX509ReqCtx>(std::move(rec));
    // A record whose request is empty is refused with null. The record was moved into the object,
    // so it is consumed either way.
    if (r->request()->isEmpty()) return nullptr;
    TZrX509ReqCtx* p = r.get();
    ctx_RequestsList.add(std::move(r));
    touch();
    return p;
}

KResult TCBaseUserKeysContext::addCertificate(const TZrX509& cert, uint32_t otherRole) {
    if (cert.isEmpty()) return kErrInvalidArg;
    std::vector<uint8_t> der;
    if (failed(cert.encode(der))) return kErrInvalidArg;
    // A certificate byte-identical to one already held succeeds without being added again.
    for (int i = 0; i < ctx_CertificatesList.count(); ++i)
        if (TCCertBuff* c = ctx_CertificatesList.asCertBuff(i)) {
            std::string have = c->der();
            if (have.size() == der.size() && std::memcmp(have.data(), der.data(), der.size()) == 0) return 0;
        }
    std::string id = crypto::keyIdOf(cert.publicKey());
    TCASN1OctetString keyId(id.data(), id.size());
    uint32_t role = otherRole;
    // A certificate for a key held here takes its role from that key's list, and any otherRole is
    // ignored. A certificate for an unknown key takes otherRole.
    if (TCPrivateEVPKey* k = findPrivateKey(keyId)) {
        role = ctx_NewKeysList.indexOf(k) >= 0          ? kCertOwnNext
               : ctx_PrevEncodeKeysList.indexOf(k) >= 0 ? kCertPrevious
                                                        : kCertOwn;
        k->setUsagePeriod(cert.getNotBefore_time(), cert.getNotAfter_time());
        // The key's certificate found so far is demoted to previous before the new one is added,
        // so later lookups find the new one.
        if (TCCertBuff* old = findCertBuff(keyId); old && old->role() != kCertPrevious) old->setRole(kCertPrevious);
        while (TZrX509ReqCtx* r = findCertReq(keyId)) ctx_RequestsList.remove(r);
    }
    ctx_CertificatesList.add(std::make_unique<TCCertBuff>(cert, role, 0));
    touch();
    return 0;
}

KResult TCBaseUserKeysContext::activateNewKeys() {
    bool any = false;
    for (uint32_t kind : {uint32_t(kfSignature), uint32_t(kfKeyAgreement)}) {
        TCPrivateEVPKey* next = nextKey(kind);
        TCCertBuff* nextCert = nullptr;
        // A next key moves up only when it has a certificate and that certificate's checkDate
        // returns 0.
        if (!next || !certOfKey(next, &nextCert) || nextCert->object()->checkDate() != 0) continue;
        if (TCPrivateEVPKey* old = activeKey(kind)) {
            TCCertBuff* oldCert = nullptr;
            if (certOfKey(old, &oldCert)) oldCert->setRole(kCertPrevious);
            // An old key-agreement key moves to the previous list, where findPrivateKey still
            // finds it. An old signature key is dropped, and if it is held on a device, its record
            // is queued for removal there.
            if (kind == kfKeyAgreement) {
                ctx_PrevEncodeKeysList.add(ctx_ActKeysList.take(old));
            } else {
                checkPKeyDeletion(old);
                ctx_ActKeysList.remove(old);
            }
        }
        ctx_ActKeysList.add(ctx_NewKeysList.take(next));
        nextCert->setRole(kCertOwn);
        any = true;
    }
    if (!any) return 0;
    touch();
    // Returns kInfoNewKeysActivated when any key moved up, and 0 when none did.
    return kInfoNewKeysActivated;
}

KResult TCBaseUserKeysContext::needChangeDefaultKeys(int days, TZrNDefKeysChkInfo* info) const {
    if (!info) return kErrInvalidArg;
    *info = TZrNDefKeysChkInfo{};
    int64_t now = nowSeconds();
    for (uint32_t kind : {uint32_t(kfSignature), uint32_t(kfKeyAgreement)}) {
        TCPrivateEVPKey* k = activeKey(kind);
        // Each purpose is checked only when it has an active key and no next key yet.
        if (!k || nextKey(kind)) continue;  // none, or already being changed
        const TCString kindWord = zrnTranslateString(kind == kfSignature ? "ЭП" : "связи");
        const char* kindText = kindWord.c_str();
        TZrX509* cert = certOfKey(k);
        // Startup keys, or keys whose certificate is a start certificate, are always due for
        // change, whatever the number of days.
        if (k->isStartup() || (cert && cert->isStart())) {
            info->flags |= kind;
            info->status = kWarnStartupKeys;
            KV_HLogFmtText(kWarnStartupKeys, "Стартовые ключи %s владельца \"%s\" подлежат смене", kindText,
                           owner_.c_str());
            continue;
        }
        if (!cert) continue;
        int64_t notAfter = cert->getNotAfter_time();
        // A certificate is due when it ends within the given number of days.
        if (notAfter - int64_t(days) * 86400 > now) continue;
        info->flags |= kind;
        // The days left are rounded up. With notAfter now + 10 days + 1 second, (864001 + 86399) /
        // 86400 gives 11.
        if (notAfter <= now)
            KV_HLogFmtText(0x80800002, "Срок действия сертификата ключа %s владельца \"%s\" истек", kindText,
                           owner_.c_str());
        else
            KV_HLogFmtText(0x80800002, "Срок действия сертификата ключа %s владельца \"%s\" истекает через %lld дн.",
                           kindText, owner_.c_str(), static_cast<long long>((notAfter - now + 86399) / 86400));
    }
    // Always returns 0; the result is in info's flags and status.
    return 0;
}

int TCBaseUserKeysContext::sweep(int64_t now) {
    // A negative time means the current time.
    if (now < 0) now = nowSeconds();
    int removed = 0;
    auto expiredKey = [&](TCPrivateEVPKey* k) {
        TZrX509* c = certOfKey(k);
        if (c) return c->getNotAfter_time() < now;
        // Without a certificate, the key's own notAfter decides, and 0 means no limit.
        return k->notAfter() != 0 && k->notAfter() < now;
    };
    for (TCSBaseKeysList* list : {&ctx_ActKeysList, &ctx_NewKeysList, &ctx_PrevEncodeKeysList}) {
        // The lists are walked from the end so removeAt does not shift entries not yet visited.
        for (int i = list->count() - 1; i >= 0; --i) {
            TCPrivateEVPKey* k = list->asPrivateKey(i);
            if (!k || !expiredKey(k)) continue;
            TCASN1OctetString id = k->keyID();
            while (TZrX509ReqCtx* r = findCertReq(id)) {
                ctx_RequestsList.remove(r);
                ++removed;
            }
            // A device-held key is queued for removal from the device before it leaves the list.
            checkPKeyDeletion(k);
            list->removeAt(i);
            ++removed;
        }
    }
    // The certificates are swept after the keys. A certificate that has expired and names no key
    // left is removed, including certificates of keys removed just above.
    for (int i = ctx_CertificatesList.count() - 1; i >= 0; --i) {
        TCCertBuff* c = ctx_CertificatesList.asCertBuff(i);
        if (c && c->object()->getNotAfter_time() < now && !findPrivateKey(c->keyID())) {
            ctx_CertificatesList.removeAt(i);
            ++removed;
        }
    }
    if (removed) touch();
    // The count covers removed keys, requests and certificates. Only a non-zero count touches the
    // content.
    return removed;
}

KResult TCBaseUserKeysContext::checkPKeyDeletion(TCPrivateEVPKey* key) {
    if (!key) return kErrInvalidArg;
    // A key without a device handle needs nothing. Nothing is removed from a list here; the caller
    // does that.
    if (key->record().handle.empty()) return 0;
    // Removed now, the key would be lost to a cancelled update, and the
    // content still on the device would name a key that is gone.
    pendingRemovals_.push_back(key->record());
    return 0;
}

// The deletions work on a copy of the identifier: the caller's may belong to
// an object that goes with the first removal.
KResult TCBaseUserKeysContext::deleteCertificate(const TCASN1OctetString& keyIdRef) {
    // Every certificate entry with the id is removed, walking from the end.
    const TCASN1OctetString keyId = keyIdRef;
    int n = 0;
    for (int i = ctx_CertificatesList.count() - 1; i >= 0; --i)
        if (TCSBaseBuff* c = ctx_CertificatesList.at(i); c && c->keyID() == keyId) {
            ctx_CertificatesList.removeAt(i);
            ++n;
        }
    // Finding nothing returns kErrNotFound and leaves the modified flag and time as they were.
    if (!n) return kErrNotFound;
    touch();
    return 0;
}

KResult TCBaseUserKeysContext::deleteRequest(const TCASN1OctetString& keyIdRef, bool withKey) {
    const TCASN1OctetString keyId = keyIdRef;
    int n = 0;
    while (TZrX509ReqCtx* r = findCertReq(keyId)) {
        ctx_RequestsList.remove(r);
        ++n;
    }
    // With withKey, each key with the id is queued for device removal and then taken out of all
    // three lists, until none remains.
    if (withKey)
        while (TCPrivateEVPKey* k = findPrivateKey(keyId)) {
            checkPKeyDeletion(k);
            for (TCSBaseKeysList* l : {&ctx_ActKeysList, &ctx_NewKeysList, &ctx_PrevEncodeKeysList}) l->remove(k);
            ++n;
        }
    if (!n) return kErrNotFound;
    touch();
    return 0;
}

KResult TCBaseUserKeysContext::deleteAllKeyData(const TCASN1OctetString& keyIdRef) {
    const TCASN1OctetString keyId = keyIdRef;
    KResult a = deleteRequest(keyId, true);
    KResult b = deleteCertificate(keyId);
    // Succeeds when either the requests and keys or the certificates were found.
    return (failed(a) && failed(b)) ? kErrNotFound : 0;
}

crypto::PkeyPtr TCBaseUserKeysContext::signingKey(const TCPrivateEVPKey* key, KResult* why) {
    // The reason defaults to kErrNoSigningKey and changes only when the backend fails to open.
    if (why) *why = kErrNoSigningKey;
    if (!key) return nullptr;
    // A key whose PKCS#8 bytes are in the content is imported directly, without the backend.
    if (!key->record().pkcs8.empty()) return crypto::importPkcs8(key->record().pkcs8);
    TCKeyStorage* st = nullptr;
    if (KResult rc = openStorage(&st); failed(rc) || !st) {
        if (why && failed(rc)) *why = rc;
        return nullptr;
    }
    // A device-held key is fetched through the backend under the held password. The backend may
    // set the reason.
    return st->signingKey(key->record(), password_, why);
}
