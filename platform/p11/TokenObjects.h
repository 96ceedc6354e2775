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
inline constexpr unsigned char kContentVersion = 1;

CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const void* value, size_t len);
CK_ATTRIBUTE attrText(CK_ATTRIBUTE_TYPE type, const char* text);
CK_ATTRIBUTE attrBool(CK_ATTRIBUTE_TYPE type, bool v);

// The DER encoding of an object identifier (CKA_EC_PARAMS).
std::string derOfObject(int nid);

// ---- content object ----

struct ContentCopy {
    CK_OBJECT_HANDLE handle;
    uint64_t generation;
};

uint64_t newestGeneration(const std::vector<ContentCopy>& copies);
KResult findOurData(TCP11Token& token, const char* label, std::vector<CK_OBJECT_HANDLE>& out);
// Every content copy on the token; newest (may be null) gets the value of
// the copy with the highest generation.
KResult findContent(TCP11Token& token, std::vector<ContentCopy>& copies, SecureBytes* newest);
// Our objects of one class carrying an identifier (empty id: all of ours).
KResult findOurObjects(TCP11Token& token, CK_OBJECT_CLASS cls, const std::string& id,
                       std::vector<CK_OBJECT_HANDLE>& out);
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

// ---- the PIN's state, seen without a login ----

// A public data object records the PIN changes this program makes, so that
// a window or another program learns before it logs in that the password it
// knows may no longer be the PIN: each login with a wrong one counts toward
// the token's lock-out. A change is recorded as under way before the PIN
// changes and as done after it, with the moment it was done: a module
// started before that moment may still hold the old PIN in its memory.
inline constexpr char kPinStateLabel[] = "ZrX509 PIN state";

struct PinState {
    bool present = false;   // the token holds a record
    uint64_t changes = 0;   // PIN changes recorded
    bool changing = false;  // the last one is under way, or stopped half way
    TP11Moment done;        // when the last one was done
    // Whether a password that logged in under `before` is still the PIN.
    bool samePinAs(const PinState& before) const {
        return present == before.present && changes == before.changes && changing == before.changing;
    }
};

// The newest record on the token (present false when there is none).
KResult readPinState(TCP11Token& token, PinState& out);
// Writes the record as given (removes it when state is not present); the
// older record goes once the new one stands.
KResult writePinState(TCP11Token& token, const PinState& state);
// Changes the user PIN of a session logged in with oldPin and records the
// change around it. state is the record read before; it becomes the one
// written after. A change that cannot be recorded is not made.
KResult changePinRecorded(TCP11Token& token, const char* oldPin, const char* newPin, PinState& state);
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
// CKA_ID = the key identifier. A key already there is left as it is. The
// objects made are added to made, so that a failed save can remove them.
KResult importKey(TCP11Token& token, const container::KeyRecord& rec, std::vector<CK_OBJECT_HANDLE>& made);

}  // namespace zrx::tokenstorage
