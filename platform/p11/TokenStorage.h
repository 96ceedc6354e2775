#pragma once
// Key containers on PKCS#11 tokens ("$:" + token name, media type 36).
//
// What a token holds for one container:
//  - per key a key pair generated on the token: the private key private,
//    sensitive and not extractable, the public key public; both with
//    CKA_ID = the key identifier and CKA_LABEL "ZrX509". A content saved
//    onto the token with keys held in software (a file container) has them
//    imported the same way (C_CreateObject); a key the token cannot take
//    (Ed25519, or a type the module refuses) refuses the save
//    (kErrAlgorithm) and the keys imported by it are removed again;
//  - per certificate of the content an X.509 certificate object (public,
//    CKA_ID = the identifier of its public key, CKA_LABEL "ZrX509");
//  - a private data object (application "ZrX509", label "ZrX509 content")
//    with the serialised content: metadata, key records (public keys and
//    token references, never private keys), requests and certificates,
//    ending in a SHA-256 that a load checks (TokenContent.cpp);
//  - private data objects (label "ZrX509 pending") recording key pairs that
//    no content names yet, or names no more, until it does or they are gone
//    (TokenObjects.h): what a program killed half way leaves, the next load
//    or save removes;
//  - a public data object (label "ZrX509 container") with the container
//    name, so that a used token is seen without login;
//  - a public data object (label "ZrX509 PIN state") recording the PIN
//    changes this program made (TokenObjects.h).
// A save writes every new object first (imported keys, certificates, the
// name marker), then the new content copy, which carries a higher
// generation number: loading takes the newest copy, so that object is the
// switch (on a fresh token the PIN change is, and the marker follows it).
// A save through an object that loaded or saved the content is refused
// when the token's newest copy is no longer the one it saw. The new content
// is then read back through the module started anew, which reads the
// token's store and not the memory of the module that wrote it (a module
// may answer a write its full disk never kept); only then do the old copies
// and objects go, and the key pairs of keys the content dropped, in that
// same session under the same lock. A save that fails, or whose content is
// not read back (kErrNotKept), leaves by one way: it takes away what it
// made and gives a fresh token its starting PIN back, so the token holds
// what it held before: an update cancelled after a failed save matches the
// medium. A save whose token or module goes away before that is known (the
// content may stand) says its outcome is unknown (kErrSaveOutcomeUnknown);
// one whose PIN cannot be set back says so (kErrPinIsNewPassword).
// A token at its starting PIN holding only what this program left unsaved,
// half-made objects a killed program left among it, is still fresh (one
// rule: onlyOurUnsavedObjects, TokenObjects.h); one holding another
// program's objects refuses with kErrForeignObjects, never with a PIN
// refusal that no token made.
// Whatever cannot be read (an attribute, a search, a record) is the token's
// failure and stops the operation with its code: it is never taken for an
// answer, and no key is removed on it. A failed answer to a call that
// changes the token is "maybe done" (a reader may drop the reply of a call
// the token carried out): what a call is about to make is noted before it,
// and what stands is settled from what the token holds afterwards: a PIN
// change by the PIN that logs in, an object by looking for it; what a save
// brought goes only once its content copy is seen gone.
// A new container (keys generated or a content saved through an object
// that neither loaded nor saved one) goes only onto a token that holds
// none: a token another program gave a container meanwhile, or whose first
// container's PIN change a stopped program left under way, is refused
// (kErrTokenTaken) under the lock, before any login.
// Every operation on a token holds the lock that all programs of the user
// share on it (TokenLock.h), so two saves never both write the next
// generation and no program reads a token another one is writing.
//
// The device password is the token's user PIN. A freshly initialised token
// has the starting PIN (getCTXDef_p); keys generated on it under another
// password are made under the starting PIN, and only the first content
// saved makes that password the PIN, as the last step of the save, so a
// generation that is cancelled or fails (its keys removed again) leaves the
// token as it was. Every login counts toward the token's PIN lock-out, so no
// PIN known not to be the token's is tried: a token that shows the marker,
// or whose PIN record shows a change made and not set back, holds a saved
// container and its PIN is that container's password; one without either
// is tried with the starting PIN first; and an object whose password logged
// in before refuses (kErrChangedNotReread) without a login once the PIN
// record shows a change since (but a change back to the starting PIN: the
// container was cleaned away, and the token is fresh). Storage cleaning
// that leaves no content copy takes any marker left and sets the starting
// PIN back on a token that held a container of ours (a clean tried again
// after a failure finishes so, and so does the next load with the
// password; a clean that fails once it changed the container says so,
// kErrCleanUnfinished). It takes both halves of our key pairs of
// its purposes away, and records them as a save records keys it drops
// before the content stops naming them: a clean stopped after that leaves
// them to the next opening. A module started before another
// program changed the PIN may hold the old one in its memory: it is started
// anew before the login. Signing keys are OpenSSL keys whose signing
// operation runs C_Sign on the token (EC and RSA), under the token's lock.
#include <memory>
#include <string>

#include "platform/core/container/KeyStorage.h"
#include "platform/p11/P11Storage.h"
#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"

namespace zrx {

inline constexpr char kTokenPrefix = '$';
inline constexpr uint32_t kTokenMediaType = 36;

class TCTokenKeyStorage : public TCKeyStorage {
public:
    explicit TCTokenKeyStorage(std::string location);

    bool isFile() const override { return false; }
    uint32_t mediaType() const override { return kTokenMediaType; }
    const std::string& location() const override { return location_; }
    bool exists() const override;
    KResult load(const char* password, container::ContainerImage& out) override;
    KResult save(const char* password, const container::ContainerImage& in) override;
    KResult saveWith(const char* password, const container::ContainerImage& in, SaveWork& work) override;
    KResult generateKey(const crypto::KeyAlgorithm& alg, const char* password, container::KeyRecord& rec) override;
    crypto::PkeyPtr signingKey(const container::KeyRecord& rec, const char* password, KResult* why = nullptr) override;
    KResult findKeys(const char* password, uint32_t purposeMask, std::string* storageName) override;
    KResult clean(const char* password, uint32_t purposeMask) override;
    KResult removeKey(const container::KeyRecord& rec, const char* password) override;
    KResult changeDevicePassword(const char* oldPassword, const char* newPassword) override;

    const std::string& tokenName() const { return tokenName_; }
    // The message text of the last token failure (never holds a PIN).
    const std::string& message() const { return message_; }

private:
    // How a PIN that is not yet the token's is treated on a fresh token (one
    // with the starting PIN and no content, at most key pairs of an unsaved
    // generation).
    enum class FreshToken {
        refuse,          // the PIN must be the token's
        useStartingPin,  // the session logs in with the starting PIN
        // A new container's (this object neither loaded nor saved one): the
        // token must hold no container of ours, seen before any login
        // (kErrTokenTaken otherwise, never a login with a password that
        // is not its PIN); a fresh one logs in with the starting PIN.
        required,
    };
    // How this object's operations take a fresh token: before it loaded or
    // saved a container, a generation and a save (writesNew) are a new
    // container's, and so is every operation once one took the token as
    // fresh; a key of a container it did not load may be signed with or
    // removed (the caller knows the container).
    FreshToken freshRule(bool writesNew) const {
        return !loaded_ && (writesNew || tookFresh_) ? FreshToken::required : FreshToken::useStartingPin;
    }
    // A session on the token without a login.
    KResult openSession(TCP11Token& token, bool readWrite) const;
    // A session logged in as user with the PIN. kErrChangedNotReread, with
    // no login tried, when the token's PIN changed since this object's
    // password last logged in. onStartingPin (may be null) tells whether the
    // session logged in with the starting PIN of a fresh token in place of
    // the PIN given.
    KResult open(TCP11Token& token, const char* pin, bool readWrite, FreshToken fresh = FreshToken::refuse,
                 bool* onStartingPin = nullptr);
    // Logs in on a token whose PIN record shows a change under way that no
    // record ended (a program stopped between the PIN change and that
    // record): the PIN the change went to first, then the one it came from;
    // the record then tells which stands, so that no later opening tries
    // blind (with both refused too: the starting PIN, one of them, is not
    // the PIN). A clean stopped before its PIN went back is finished.
    // pinState becomes the record written; atStart tells whether the
    // starting PIN logged in.
    KResult loginAcrossChange(TCP11Token& token, const char* pin, bool readWrite, tokenstorage::PinState& pinState,
                              bool& atStart);
    // Records, without a login, that a PIN change left under way ended
    // away from the starting PIN (pinState becomes that record): both the
    // PIN it went to and the one it came from were refused.
    void recordPinAwayFromStart(TCP11Token& token, tokenstorage::PinState& pinState);
    // Finishes a clean (or a failed save's taking away) stopped after the
    // token's content went, found by an opening logged in with the
    // password: the marker and our certificate objects go, and the starting
    // PIN is set back, recorded.
    void finishStoppedClean(TCP11Token& token, const char* password);
    // Records as done a PIN change left under way on a token that shows the
    // marker, once the PIN given logged in (pinState becomes that record).
    void settleChangeBehindMarker(TCP11Token& token, const char* pin, tokenstorage::PinState& pinState);
    // One save, step by step (TokenStorageSave.cpp): what it works on and
    // what it added so far.
    struct Save;
    // Opens the token for the save and reads what stands on it: the save
    // is refused (kErrChangedElsewhere) when another save wrote the content
    // since this object read or wrote it.
    KResult beginSave(Save& s);
    // Every new object before the content: the record of the keys brought
    // and dropped, keys held in software taken onto the token, certificate
    // objects, the marker (on a fresh token after the PIN change).
    KResult writeNewObjects(Save& s);
    // The new content copy: once it stands, loading reads it.
    KResult writeContent(Save& s);
    // A fresh token takes the password as its PIN, then the marker.
    KResult takePin(Save& s);
    // Reads a save's content back through the module started anew (the
    // session becomes one of it): kErrNotKept when the store lacks the
    // content of that generation and value, a key the content names or its
    // marker; a read that fails is that failure. onStartingPin tells
    // whether the store still has the token at its starting PIN.
    KResult confirmStored(Save& s, bool& onStartingPin);
    // The one way out of a save that failed: what it added goes, and a
    // fresh token gets its starting PIN back; then the failure is said as
    // it is. "Nothing changed" is said only when every object it added is
    // seen gone, and once the content copy may stand, when the token, read
    // after that, shows no copy of it; a token or module gone by then
    // leaves the outcome unknown (kErrSaveOutcomeUnknown), and a PIN that
    // cannot be set back is said so (kErrPinIsNewPassword).
    KResult saveFailed(Save& s, KResult rc, bool storeAtStartingPin);
    // Gives a token that a refused first save set to password its starting
    // PIN back, recorded (unless the session shows it at that PIN already),
    // and the record of its PIN the state before.
    KResult backToStartingPin(TCP11Token& token, const char* password, const tokenstorage::PinState& before,
                              bool atStartingPin);
    // Takes the lock that the programs using this token share for one
    // operation (TokenLock.h); a failure sets the message.
    KResult holdToken(TCTokenLock& lock, TCTokenLock::Mode mode) const;
    std::string location_;
    std::string tokenName_;
    mutable std::string message_;
    // Generation of the content last loaded or saved through this object.
    uint64_t seenGeneration_ = 0;
    bool loaded_ = false;
    // A new container's operation found the token fresh (FreshToken::required).
    bool tookFresh_ = false;
    // The record of the token's PIN changes when this object's password
    // last logged in.
    tokenstorage::PinState pinSeen_;
    bool pinKnown_ = false;
};

// The failure of the last signature this thread asked of a token (0 when it
// was made), and 0 from then on: OpenSSL tells only that a signature could
// not be made, and the token's own failure is the reason to report.
KResult takeTokenSignFailure();

// Whether the token shows (without a login) objects that are not this
// program's, so that initialising it would take another application's keys
// too: unknown when the token cannot be looked at, or an object's label or
// application cannot be read and no other object is seen to be another's.
enum class ForeignObjects { none, present, unknown };
ForeignObjects tokenForeignObjects(const std::string& tokenName);

// The backend for "$:" locations.
std::unique_ptr<TCKeyStorage> makeTokenKeyStorage(const std::string& location);
// Registers the backend (idempotent).
void registerTokenKeyStorage();

}  // namespace zrx
