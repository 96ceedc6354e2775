#pragma once
// Result codes of key containers and key generation (facility 0x080).
#include <cstdint>

#include "platform/runtime/ResultCodes.h"

namespace zrx::container {

// Codes of the facility's shared block the application relies on (their
// texts are the runtime's).
inline constexpr KResult kInfoNewKeysActivated = KR_I_NEWKEYS;  // next keys went into service
inline constexpr KResult kWarnStartupKeys = KR_W_STARTKEYS;     // the container holds start-up keys
inline constexpr KResult kErrNoCryptoParams = KR_E_INVALIDARG;  // no crypto parameters for a key kind
inline constexpr KResult kErrRequestNotFound = KR_E_NOTFOUND;
inline constexpr KResult kErrNotFound = KR_E_NOKEYS;  // no keys / no certificate of that kind
inline constexpr KResult kErrCancelled = KR_E_CANCELLED;
inline constexpr KResult kErrNoMatchingKey = KR_E_EMPTY;
inline constexpr KResult kErrNoProfile = KR_E_NOPROFILE;

// Container file and key handling.
inline constexpr KResult kErrBadPasswordOrDamaged = 0xC0800060;  // authentication of the body failed
inline constexpr KResult kErrFormat = 0xC0800061;                // not a container, truncated or damaged structure
inline constexpr KResult kErrVersion = 0xC0800062;               // written by a newer format version
inline constexpr KResult kErrIo = 0xC0800063;                    // no regular file (the system's reasons: systemResult)
inline constexpr KResult kErrNoFile = 0xC0800064;                // container file does not exist
inline constexpr KResult kErrBufferTooSmall = 0xC0800065;        // object does not fit the caller's buffer
inline constexpr KResult kErrNoDevice = 0xC0800066;              // no such device
inline constexpr KResult kErrEmpty = 0xC0800067;                 // no container loaded
inline constexpr KResult kErrNotInUpdate = 0xC0800068;           // change outside beginUpdate/endUpdate
inline constexpr KResult kErrKeyGen = 0xC0800069;                // key generation failed
inline constexpr KResult kErrAlgorithm = 0xC080006A;             // unsupported algorithm
inline constexpr KResult kErrPassword = 0xC080006B;              // missing or unacceptable password
inline constexpr KResult kErrCrypto = 0xC080006C;                // a cryptographic operation failed
inline constexpr KResult kErrNoSigningKey = 0xC080006D;          // no key to sign with
inline constexpr KResult kErrInvalidArg = 0xC080006E;
inline constexpr KResult kErrCertNoKey = 0xC080006F;         // certificate matches no key or request
inline constexpr KResult kErrObjectMissing = 0xC0800070;     // requested object is not in the container
inline constexpr KResult kErrKeysExist = 0xC0800071;         // keys of that kind are already in the container
inline constexpr KResult kErrKeysNotCopyable = 0xC0800072;   // the keys stay in their device
inline constexpr KResult kErrChangedElsewhere = 0xC0800073;  // the medium was written by another save since the load
inline constexpr KResult kErrSaveBusy = 0xC0800074;          // another program's save held the medium too long
inline constexpr KResult kErrChangedNotReread = 0xC0800075;  // written elsewhere, and its password no longer opens it
inline constexpr KResult kErrNotKept = 0xC0800076;           // the device answered a write it did not keep
inline constexpr KResult kErrNoTokenLock = 0xC0800077;       // the token's lock file cannot be had
// A first save onto a fresh token was not made, but the token's PIN stays
// the password it was given (it could not be set back to the starting one).
inline constexpr KResult kErrPinIsNewPassword = 0xC0800078;
// A token that a new container's keys were generated for as a fresh one
// holds a container now (another program saved one meanwhile): it is not
// replaced.
inline constexpr KResult kErrTokenTaken = 0xC0800079;
inline constexpr KResult kErrContentDamaged = 0xC080007A;  // the content stored on a device fails its check
inline constexpr KResult kErrKeyMissing = 0xC080007B;      // a key the content names is not on its device
// The device went away before a change of its password was known made or not.
inline constexpr KResult kErrPinChangeOutcomeUnknown = 0xC080007C;
inline constexpr KResult kErrForeignObjects =
    0xC080007D;  // a token at its starting PIN holds another program's objects
inline constexpr KResult kErrSaveOutcomeUnknown =
    0xC080007E;                                          // the device went away before a save was known kept or undone
inline constexpr KResult kErrOwnerNotKept = 0xC080007F;  // the file's owner could not open it after the write
// The containers' second block (0xD0 on).
// A storage cleaning changed the container (its content gone, or written
// without the keys) and then failed: the next opening finishes it.
inline constexpr KResult kErrCleanUnfinished = 0xC08000D0;

inline bool failed(KResult r) { return r >= 0xC0000000u; }

// Text of one of the codes above, or null for others.
const char* containerCodeText(KResult code);

}  // namespace zrx::container
