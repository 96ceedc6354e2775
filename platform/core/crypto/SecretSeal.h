#pragma once
// Sealing of short stored secrets (passwords of a configuration) under an
// installation secret: 32 random bytes in a file of the owner's (mode 0600),
// made on first use. The key is HKDF-SHA256 of the installation secret; a
// sealed block is a version byte, a 12-byte nonce and the AES-256-GCM
// encryption of a length byte and the secret padded to a fixed size, with its
// 16-byte tag; the label (the name the block is stored under) is bound in as
// associated data, so a block moved to another name does not open.
// Version 1 pads to 32 bytes, version 2 to 128 bytes (32 characters of four
// bytes each); a secret that fits in 32 bytes is sealed as version 1, so
// blocks keep the size they always had.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/runtime/SecretString.h"

namespace zrx::crypto {

inline constexpr size_t kSealedSecretMax = 32;  // bytes, version 1
inline constexpr size_t kSealedSecretSize = 1 + 12 + 1 + kSealedSecretMax + 16;
inline constexpr size_t kSealedLongSecretMax = 128;  // bytes, version 2
inline constexpr size_t kSealedLongSecretSize = 1 + 12 + 1 + kSealedLongSecretMax + 16;

// What a save that is about to seal finds at the installation secret's path.
enum class InstallSecretState {
    Ready,     // the user's secret, read, or made where there was none
    Replaced,  // a damaged one, replaced by a fresh secret
    Refused,   // a symbolic link or another user's file: left for the user to remove
    Failed,    // could not be read, made or replaced (a folder missing, no permission)
};
// Makes the installation secret ready for sealing, for a save whose secrets
// are in hand. A damaged one (a file of another size than 32 bytes, a folder
// or another kind of entry in its place) can open nothing sealed before, so
// it is replaced by a fresh secret of mode 0600, and the replacement is
// logged: a file in one rename, anything else moved aside first to
// "<file>.damaged" (".damaged.2" and on while those are taken). A link or a
// file of another user is not replaced (it may be someone's deliberate
// arrangement): that is logged, asking the user to remove it.
InstallSecretState prepareInstallSecret(const char* secretFile);
// Seals a secret of at most kSealedLongSecretMax bytes into `sealed` (left as
// it was on failure), kSealedSecretSize or kSealedLongSecretSize bytes long.
// False when the installation secret cannot be read or made, or the secret
// is too long.
bool sealSecret(const char* secretFile, std::string_view label, std::string_view secret, std::string& sealed);
// Opens a block that sealSecret made under the same installation secret and
// label into `secret` (left as it was on failure). False when the
// installation secret cannot be read (a missing one is not made here: the
// block could not open under a fresh one), or the block is damaged, of
// another version, or sealed under another label or installation secret.
bool openSecret(const char* secretFile, std::string_view label, std::string_view sealed, TCSecretString& secret);

}  // namespace zrx::crypto
