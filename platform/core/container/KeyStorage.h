#pragma once
// Where a container's content lives: a file, or a device that a backend
// serves. The content object (TCBaseUserKeysContext) only talks to this
// interface, so a device backend plugs in without touching it.
//
// A backend:
//  - loads and saves the whole content (ContainerImage) under a password;
//  - generates key pairs in its medium (generateKey fills the record's
//    identifier, public key, and either the PKCS#8 private key for software
//    keys or a handle for keys that stay in the device);
//  - gives an EVP_PKEY that signs with EVP_DigestSign for a stored key
//    (a device backend may return a key of an OpenSSL provider);
//  - lists, cleans and removes stored keys of a purpose.
// Backends register a location prefix (the media character before ':',
// e.g. '$' for HSM tokens, media type 36) with registerKeyStorage. Plain
// paths are files.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/container/ContainerFile.h"
#include "platform/core/container/KeyCrypto.h"

namespace zrx {

// What a save does besides writing the content, and what it tells back.
struct SaveWork {
    // Keys the new content no longer names. A device removes their objects
    // once that content stands, within the same hold on the medium, so no
    // other program (a password change among them) comes in between.
    std::vector<container::KeyRecord> removals;
    // Out: those whose objects are still on the medium (no container names
    // them now), and the failure that kept them there.
    std::vector<container::KeyRecord> stayed;
    KResult stayedCode = 0;
    // Out: the key records as the medium keeps them (a device takes keys
    // held in software in and names them by handle).
    std::vector<container::KeyRecord> storedKeys;
};

class TCKeyStorage {
public:
    virtual ~TCKeyStorage() = default;
    virtual bool isFile() const = 0;
    virtual uint32_t mediaType() const = 0;
    // Location as given ("/path/c.zrx", "$:label").
    virtual const std::string& location() const = 0;
    // True when the medium already holds a container.
    virtual bool exists() const = 0;
    virtual KResult load(const char* password, container::ContainerImage& out) = 0;
    // Writes the content. Once this backend has loaded or saved the medium,
    // a save refuses (kErrChangedElsewhere) when someone else wrote it since:
    // two windows or programs on one container never silently drop what the
    // other saved. kErrSaveBusy when another program holds the medium's
    // lock past saveLockWait().
    virtual KResult save(const char* password, const container::ContainerImage& in) = 0;
    // A save that also takes work.removals off the medium (see SaveWork).
    // A key that stays is no failure of the save: the content is written.
    virtual KResult saveWith(const char* password, const container::ContainerImage& in, SaveWork& work);
    virtual KResult generateKey(const crypto::KeyAlgorithm& alg, const char* password, container::KeyRecord& rec);
    // Null when the key cannot sign; why (may be null) then gets the reason:
    // kErrNoSigningKey, or the medium's refusal (a device whose password
    // another program changed, a device gone).
    virtual crypto::PkeyPtr signingKey(const container::KeyRecord& rec, const char* password, KResult* why = nullptr);
    // Keys of the purposes (0x20000/0x10000 mask) stored in the medium: 0 when
    // some exist, kErrNotFound when none. storageName receives the medium's
    // storage name when the backend has one.
    virtual KResult findKeys(const char* password, uint32_t purposeMask, std::string* storageName);
    virtual KResult clean(const char* password, uint32_t purposeMask);
    // Called when a key leaves the content (devices remove their object).
    virtual KResult removeKey(const container::KeyRecord& rec, const char* password);
    // Changes the device password; files change it by saving again.
    virtual KResult changeDevicePassword(const char* oldPassword, const char* newPassword);
};

using KeyStorageFactory = std::unique_ptr<TCKeyStorage> (*)(const std::string& location);

struct MediaInfo {
    char prefix;         // the character before ':' in a location
    uint32_t mediaType;  // the media code
    std::string name;    // display name
    KeyStorageFactory factory;
    // Lists the attached devices as locations ("$:label"); may be null.
    int (*listDevices)(std::vector<std::string>& locations) = nullptr;
};

// Registers a device backend (replaces one of the same prefix).
void registerKeyStorage(const MediaInfo& media);
const std::vector<MediaInfo>& registeredMedia();

// Media type of a location: 0 for a file; for "c:name" the registered
// type of c; kUnknownMedia for a device prefix nobody serves.
inline constexpr uint32_t kUnknownMedia = 0xFFFFFFFF;
uint32_t mediaTypeOfLocation(const std::string& location);
bool isDeviceLocation(const std::string& location);

// Opens the backend of a location; kErrNoDevice for device locations
// without a registered backend.
KResult openKeyStorage(const std::string& location, std::unique_ptr<TCKeyStorage>& out);

// An exclusive lock (flock on a folder) for the time of one save, shared by
// the programs that save into that folder. A holder that does not let go
// within saveLockWait() (a stopped program, a hung network mount) makes
// lock() answer kErrSaveBusy instead of hanging the save and its window.
class TCSaveLock {
public:
    TCSaveLock() = default;
    ~TCSaveLock();
    TCSaveLock(const TCSaveLock&) = delete;
    TCSaveLock& operator=(const TCSaveLock&) = delete;
    // Locks the folder that holds the file a path names (links followed,
    // each reached as the file services reach it); kErrIo when the folder
    // cannot be opened.
    KResult lockFolderOf(const std::string& file);

private:
    int fd_ = -1;
};
// How long a save waits for another one, in milliseconds (15 s); a
// negative value restores that.
void setSaveLockWait(int milliseconds);
int saveLockWait();
// Takes a flock (LOCK_EX or LOCK_SH) on an open file, trying until the
// deadline: kErrSaveBusy when another holder keeps it past then.
KResult flockUntil(int fd, int operation, std::chrono::steady_clock::time_point deadline);

// The file backend. A save holds an exclusive lock (flock on the file's
// folder, so it also covers the rename) while it checks that the file is
// still the one this object loaded or saved, and writes. A path that is a
// symbolic link has its target written in place (atomically, in the
// target's folder), and the link stays.
class TCFileKeyStorage : public TCKeyStorage {
public:
    explicit TCFileKeyStorage(std::string path) : path_(std::move(path)) {}
    bool isFile() const override { return true; }
    uint32_t mediaType() const override { return 0; }
    const std::string& location() const override { return path_; }
    bool exists() const override;
    KResult load(const char* password, container::ContainerImage& out) override;
    KResult save(const char* password, const container::ContainerImage& in) override;
    KResult findKeys(const char* password, uint32_t purposeMask, std::string* storageName) override;
    KResult clean(const char* password, uint32_t purposeMask) override;

private:
    std::string path_;
    // SHA-256 of the bytes last loaded or saved; empty before either.
    std::string seen_;
};

}  // namespace zrx
