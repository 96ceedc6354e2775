#pragma once
// The objects this program keeps on a token, shared by the token storage's
// files: their labels, attribute templates, finding content copies, markers
// and key objects, and importing software keys.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/container/KeyStorage.h"
#include "platform/p11/P11Storage.h"

// PKCS#11 3.0 mechanism that older headers lack.
#ifndef CKM_EC_MONTGOMERY_KEY_PAIR_GEN
#define CKM_EC_MONTGOMERY_KEY_PAIR_GEN 0x1056UL
#endif
#ifndef CKK_EC_MONTGOMERY
#define CKK_EC_MONTGOMERY 0x41UL
#endif

namespace zrx::tokenstorage {

inline constexpr char kOurLabel[] = "ZrX509";
inline constexpr char kOurApp[] = "ZrX509";
inline constexpr char kContentLabel[] = "ZrX509 content";
inline constexpr char kMarkerLabel[] = "ZrX509 container";
inline constexpr char kContentMagic[] = "ZRXT";
// The form of the content value written now: it ends in a SHA-256 of all
// before it. Values of the first form (version 1) carry no check and are
// still read.
inline constexpr unsigned char kContentVersion = 2;
inline constexpr unsigned char kContentVersionUnchecked = 1;
inline constexpr char kPendingLabel[] = "ZrX509 pending";

CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const void* value, size_t len);
CK_ATTRIBUTE attrText(CK_ATTRIBUTE_TYPE type, const char* text);
CK_ATTRIBUTE attrBool(CK_ATTRIBUTE_TYPE type, bool v);

// The DER encoding of an object identifier (CKA_EC_PARAMS).
std::string derOfObject(int nid);

// ---- values that end in a check ----

// The values we keep in data objects end in a SHA-256 of all before it: a
// token keeps what it is given, and a damaged store hands back damaged bytes.
inline constexpr size_t kValueCheckSize = 32;
// Computes the check of size bytes into out; false when it cannot be made.
bool valueCheck(const void* data, size_t size, unsigned char out[kValueCheckSize]);
// Whether the value is at least a check long and ends in the check of all
// before it.
bool endsInItsCheck(const void* data, size_t size);

// ---- content object ----

// The value of a content copy: magic, version, generation (8 bytes), the
// serialised content and the SHA-256 of everything before it.
void encodeContentValue(uint64_t generation, const SecureBytes& body, SecureBytes& value);
// The generation a value carries (0 when it is no value of a known form).
uint64_t generationOf(const std::string& value);
// Checks a content value and parses its content: kErrContentDamaged for a
// value that is cut, extended, altered or does not parse, kErrVersion for
// one written in a newer form. The first form, which has no check, is read
// refusing any record its writers never wrote.
KResult decodeContentValue(const SecureBytes& value, container::ContainerImage& out);

struct ContentCopy {
    CK_OBJECT_HANDLE handle;
    uint64_t generation;
};

uint64_t newestGeneration(const std::vector<ContentCopy>& copies);
KResult findOurData(TCP11Token& token, const char* label, std::vector<CK_OBJECT_HANDLE>& out);
// Every content copy on the token; newest (may be null) gets the value of
// the copy with the highest generation. A copy whose value cannot be read
// fails the whole (it may be the newest).
KResult findContent(TCP11Token& token, std::vector<ContentCopy>& copies, SecureBytes* newest);
// Our objects of one class carrying an identifier (empty id: all of ours).
KResult findOurObjects(TCP11Token& token, CK_OBJECT_CLASS cls, const std::string& id,
                       std::vector<CK_OBJECT_HANDLE>& out);
// Whether an object shows a value (a data or certificate value, a public
// key's point or modulus); a private key's is never shown.
KResult hasKeyValue(TCP11Token& token, CK_OBJECT_HANDLE h, bool& valued);
// Whether the public marker naming a container is on the token (a search
// that fails is a failure, never "no marker").
KResult hasMarker(TCP11Token& token, bool& marked);
// The one rule of a fresh token's objects: whether everything the token
// shows (logged in at its starting PIN, or without a login) is what this
// program left unsaved on a token that holds no saved container, so that
// the token takes new keys. Not so when the PIN record shows a PIN change
// not set back (a saved container's token). Ours are our labelled keys and
// certificates, our content copies, PIN records and records of keys to
// remove; a program killed while the module wrote an object leaves it
// without the attributes not yet written (a key's label and identifier
// come before its value): one with no class, or with no label and neither
// identifier nor value, is such a remnant, and so is one with no label
// whose identifier a record of ours names (recorded: those identifiers,
// null where the private records cannot be seen), and a public key of our
// label with neither identifier nor value. Anything else is another
// program's. An object that cannot be read fails the whole.
KResult onlyOurUnsavedObjects(TCP11Token& token, const std::vector<std::string>* recorded, bool& only);
// Removes our key pair of that identifier (both halves).
KResult removeKeyPair(TCP11Token& token, const std::string& id);
// A public data object of this program (readable without a login) with
// that label and value.
KResult createPublicData(TCP11Token& token, const char* label, const std::string& value, CK_OBJECT_HANDLE& h);
// The public marker naming the container.
KResult createMarker(TCP11Token& token, const std::string& name, CK_OBJECT_HANDLE& h);
// The DER subject of a certificate (empty when it does not parse); keyId
// (may be null) gets the identifier of its public key.
std::string subjectOf(const std::string& certDer, std::string* keyId);

// ---- key pairs still to remove ----

// Key pairs that no content may name yet, or names no more, are recorded in
// a private data object (label "ZrX509 pending") before they are made or
// before the content that drops them is written, and the record goes once
// the content names them or their objects are gone. A program killed in
// between leaves the record, and the next load or save of the container
// finishes the removal: keys a save brought or dropped are removed when the
// content does not name them; keys a generation made only once the program
// that generated them is no longer running (it may still save them). Only
// our key pairs of the identifiers recorded are ever touched.
enum class PendingKind : unsigned char {
    save = 1,        // keys a save imports or drops: the save ended when anyone else reads this
    generation = 2,  // keys of a generation not saved yet: its program's until that program ends
};
// Records keys of this program (the owner is this process) before they
// are made or dropped. value (may be null) gets the record's value.
KResult writePending(TCP11Token& token, PendingKind kind, const std::vector<std::string>& ids, CK_OBJECT_HANDLE& h,
                     std::string* value = nullptr);
// What settling the records may do with the keys they name.
enum class SettleKeys {
    // The container's content is known (its keys given as named, none when
    // the token holds no content): keys no content names go.
    removeUnnamed,
    // The content could not be read: which keys it names is not known, so
    // no key goes.
    contentUnknown,
    // The caller removes no key now (it only tidies after removing keys
    // itself): no key goes.
    removeNone,
};
// A key pair a settling left on the token, with the failure that kept it.
struct KeyLeft {
    std::string id;
    KResult why = 0;
};
// Finishes what the records on the token still have to do, in a logged-in
// read-write session. named (read with SettleKeys::removeUnnamed only): the
// identifiers of the keys the container's content names. Records whose
// keys are all gone are dropped in every way. A key is removed only once it
// is read and known to be one no container names: what cannot be read
// stays, and its record with it, for the next load or save to settle. Keys
// whose removal the token refuses, or that cannot be seen gone, are added
// to stayed, each with its failure. Answers the first failure to read the
// records or the keys (0 when all was read).
KResult settlePending(TCP11Token& token, SettleKeys how, const std::vector<std::string>& named,
                      std::vector<KeyLeft>& stayed);
// Drops the records whose key pairs are all gone (no key is removed): for
// an operation that removed keys itself.
void dropSettledRecords(TCP11Token& token);
// Every identifier the records on the token name.
KResult recordedKeyIds(TCP11Token& token, std::vector<std::string>& out);
// Identifiers of the key pairs that generations of programs still running
// (this one too) made and have not saved yet: theirs to save, no one
// else's to remove. A program of another machine sharing the token counts
// as running.
KResult unsavedKeysOfRunningPrograms(TCP11Token& token, std::vector<std::string>& out);
// Whether either half of our key pair of that identifier is on the token.
KResult keyPairPresent(TCP11Token& token, const std::string& id, bool& present);
// Whether the token, read now, shows neither half of that key pair: false
// also when it cannot be read, and unread then gets that failure (0 when
// the pair is seen).
bool seenGone(TCP11Token& token, const std::string& id, KResult& unread);

// ---- the PIN's state, seen without a login ----

// A public data object records the PIN changes this program makes, so that
// a window or another program learns before it logs in that the password it
// knows may no longer be the PIN: each login with a wrong one counts toward
// the token's lock-out. A change is recorded as under way before the PIN
// changes (beside the records before) and as done after it, with the
// moment it was done: a module started before that moment may still hold
// the old PIN in its memory. A record left under way (a program stopped
// around the change) tells no PIN: the next opening settles it by the PIN
// that logs in (TCTokenKeyStorage::loginAcrossChange).
inline constexpr char kPinStateLabel[] = "ZrX509 PIN state";

struct PinState {
    bool present = false;      // the token holds a record
    uint64_t changes = 0;      // PIN changes recorded
    bool changing = false;     // the last one is under way, or stopped half way
    bool startingPin = false;  // the last one set the starting PIN back
    TP11Moment done;           // when the last one was done
    // Whether a password that logged in under `before` is still the PIN.
    bool samePinAs(const PinState& before) const {
        return present == before.present && changes == before.changes && changing == before.changing;
    }
    // Whether the PIN is known not to be the starting PIN: a change made
    // (by a save, or by the user) and not set back.
    bool changedFromStart() const { return present && changes > 0 && !changing && !startingPin; }
};

// The newest record on the token (present false when there is none); a
// record whose value cannot be read fails the whole.
KResult readPinState(TCP11Token& token, PinState& out);
// Writes the record as given (removes it when state is not present); the
// records before go once the new one stands. A record that goes back to an
// older state (older), or none, is written only once those are gone: a
// failure otherwise.
KResult writePinState(TCP11Token& token, const PinState& state, bool older = false);
// Adds the record of a PIN change under way beside the records before
// (they go with the record of its end). A record the token may have kept
// although it answered a failure is taken away again where the token lets
// it: left under way with the PIN unchanged, it would cost the next opening
// a login refused.
KResult addPinChangeUnderWay(TCP11Token& token, const PinState& underWay);
// Changes the user PIN of a session logged in with oldPin. A failure that
// does not refuse the change (the token failing, or carrying the change out
// with its answer lost) is settled by the PIN that logs in, through the
// module started anew (the session becomes one of it, logged in): oldPin
// first, so a change the token never carried out costs no login refused,
// and one it carried out costs that one. Answers 0 for a change made, else
// the token's failure; outcome unknown when neither PIN could be tried (the
// session is then closed).
enum class PinChange { made, notMade, unknown };
KResult changePinSettled(TCP11Token& token, const char* oldPin, const char* newPin, PinChange& outcome);
// How a PIN change is recorded around it.
struct PinChangeWay {
    bool toStartingPin = false;  // newPin is the starting PIN set back
    // A change whose record under way the token does not take is not made
    // (else it is made all the same: a failed first save's PIN goes back
    // to the starting one whatever the token records).
    bool recordRequired = true;
};
// The one way this program changes a token's PIN: the user PIN of a
// session logged in with oldPin is changed (changePinSettled) between the
// record of the change under way and the record of its end. state is the
// record read before; it becomes the one written after. A change that is
// not made sets its record back; one whose outcome cannot be told, or
// whose record the token does not take back, leaves it under way
// (kErrPinChangeOutcomeUnknown), for the next opening to settle by the PIN
// that logs in. The session may be one of the module started anew
// afterwards (changePinSettled).
KResult changePinRecorded(TCP11Token& token, const char* oldPin, const char* newPin, PinState& state,
                          const PinChangeWay& way = {});
// Whether this program's module may hold an older PIN of the token than the
// record tells: a change done after the module started, or one whose end is
// unknown, that the module has not been told of.
bool moduleMayHoldOldPin(const std::string& tokenName, const PinState& state, const TCP11Lib& lib);
// Tells that the module holds the PIN the record tells (it started anew, or
// made the change itself).
void moduleHoldsPin(const std::string& tokenName, const PinState& state, const TCP11Lib& lib);

// ---- importing software keys ----

// Writes a key record's PKCS#8 private key onto the token as a key pair of
// our objects: the private key sensitive and not extractable, both with
// CKA_ID = the key identifier. A key already there is left as it is.
// written tells whether objects may have been made (set before the first
// is asked for: a module may fail a write that stands), so that a failed
// save removes them.
KResult importKey(TCP11Token& token, const container::KeyRecord& rec, bool& written);

}  // namespace zrx::tokenstorage
