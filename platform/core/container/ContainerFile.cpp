// Key container file format (see docs/container-format.md).
#include "platform/core/container/ContainerFile.h"
#include "platform/runtime/FileFailure.h"
#include "platform/runtime/FileUtils.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zrx {

// Clears n bytes through OPENSSL_cleanse, which the compiler may not drop as a dead store; a null
// pointer or a zero length does nothing.
void secureWipe(void* p, size_t n) {
    if (p && n) OPENSSL_cleanse(p, n);
}

}  // namespace zrx

namespace zrx::container {

namespace {

// ---- body record tags ----
enum : uint16_t {
    // Top-level record tags of the body; parseContent accepts them in any order but needs kTagMeta
    // exactly once. The 0x10, 0x20, 0x30 and 0x40 ranges below are the fields nested inside the
    // meta, key, request and certificate records.
    kTagMeta = 0x0001,
    kTagKey = 0x0002,
    kTagRequest = 0x0003,
    kTagCert = 0x0004,

    // These values are stored in container files, so changing one makes existing containers fail
    // to parse or read a field as another.
    kMetaName = 0x0010,
    kMetaOwner = 0x0011,
    kMetaMedia = 0x0012,
    kMetaLocation = 0x0013,
    kMetaProfile = 0x0014,
    kMetaFlags = 0x0015,
    kMetaUpdateTime = 0x0016,

    kKeyId = 0x0020,
    kKeyRole = 0x0021,
    kKeyPurpose = 0x0022,
    kKeyProfile = 0x0023,
    kKeyAlgorithm = 0x0024,
    kKeyCreated = 0x0025,
    kKeyNotBefore = 0x0026,
    kKeyNotAfter = 0x0027,
    kKeyPkcs8 = 0x0028,
    kKeyPublic = 0x0029,
    kKeyFlags = 0x002A,
    kKeySecret = 0x002B,
    kKeyHandle = 0x002C,

    kReqKeyId = 0x0030,
    kReqPurpose = 0x0031,
    kReqDer = 0x0032,
    kReqSigned = 0x0033,
    kReqProfile = 0x0034,
    kReqFlags = 0x0035,

    kCertRole = 0x0040,
    kCertDer = 0x0041,
    kCertFlags = 0x0042,
};

// encodeFile always writes a 16-byte salt while parseHeader accepts 8 to 64; the nonce is 12 bytes
// on both sides, the GCM tag 16, and the derived key 32 for AES-256.
constexpr size_t kSaltLen = 16;
constexpr size_t kNonceLen = 12;
constexpr size_t kTagLen = 16;
constexpr size_t kKeyLen = 32;
// magic(8) version(2) kdf(1) reserved(1) p1 p2 p3 (12) saltLen(1) salt nonceLen(1) nonce bodyLen(4)
constexpr size_t kFixedHeader = 8 + 2 + 1 + 1 + 12;

// Passed to each writeFileAtomic call; being atomic, it can be set while another thread writes
// without a lock. Null means no hook.
std::atomic<void (*)(const char*)> g_beforeRename{nullptr};
// Process-wide default, changed only through setDefaultKdf, which keeps it within bounds; it is a
// plain variable with no synchronisation.
KdfParams g_defaultKdf = KdfParams::scrypt();

// Writer of tag-length-value records into a growing buffer. The buffer may
// hold private keys, so it is a wiping one.
class Writer {
public:
    // Keeps a reference, so the buffer must outlive the Writer; every number is appended
    // big-endian.
    explicit Writer(SecureBytes& out) : out_(out) {}
    // Big-endian: 0x1234 is appended as 0x12 then 0x34.
    void u16(uint16_t v) {
        out_.push_back(uint8_t(v >> 8));
        out_.push_back(uint8_t(v));
    }
    void u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out_.push_back(uint8_t(v >> s));
    }
    void u64(uint64_t v) {
        for (int s = 56; s >= 0; s -= 8) out_.push_back(uint8_t(v >> s));
    }
    // Record layout: 2-byte tag, 4-byte length, then the n value bytes.
    void bytes(uint16_t tag, const void* p, size_t n) {
        u16(tag);
        u32(uint32_t(n));
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    // Empty values are not written at all, and the reader then leaves the field at its default, so
    // empty and absent read back the same.
    void str(uint16_t tag, const std::string& s) {
        if (!s.empty()) bytes(tag, s.data(), s.size());
    }
    void sec(uint16_t tag, const SecureBytes& s) {
        if (!s.empty()) bytes(tag, s.data(), s.size());
    }
    // Fixed-width numbers carry their length (4 here, 8 in num64), and asU32/asI64 refuse any
    // other length on read.
    void num32(uint16_t tag, uint32_t v) {
        u16(tag);
        u32(4);
        u32(v);
    }
    // Going through uint64_t keeps the bit pattern: -1 is written as eight 0xFF bytes and asI64
    // rebuilds -1.
    void num64(uint16_t tag, int64_t v) {
        u16(tag);
        u32(8);
        u64(uint64_t(v));
    }
    // Nested record: reserves the length and patches it at the end.
    size_t open(uint16_t tag) {
        // Returns the offset of the length placeholder; each open must be closed on that offset,
        // or the length stays zero and the record's content would be read as top-level records.
        u16(tag);
        size_t at = out_.size();
        u32(0);
        return at;
    }
    void close(size_t at) {
        // Example: tag at offsets 10-11, at = 12, placeholder 12-15; eight content bytes bring the
        // size to 24, so len = 24 - 12 - 4 = 8, stored big-endian at 12-15.
        uint32_t len = uint32_t(out_.size() - at - 4);
        for (int i = 0; i < 4; ++i) out_[at + i] = uint8_t(len >> (24 - 8 * i));
    }

private:
    SecureBytes& out_;
};

// Reader over a bounded range; every read is checked.
struct Cursor {
    // p is the next unread byte and n the bytes left; every read advances both and never goes past
    // the end.
    const uint8_t* p;
    size_t n;
    bool take(size_t k, const uint8_t*& at) {
        // Comparing k with n, instead of adding to the pointer, cannot overflow; on failure
        // nothing is consumed and `at` is untouched.
        if (k > n) return false;
        at = p;
        p += k;
        n -= k;
        return true;
    }
    bool u8(uint8_t& v) {
        const uint8_t* a;
        if (!take(1, a)) return false;
        v = a[0];
        return true;
    }
    bool u16(uint16_t& v) {
        const uint8_t* a;
        if (!take(2, a)) return false;
        v = uint16_t(a[0] << 8 | a[1]);
        return true;
    }
    bool u32(uint32_t& v) {
        const uint8_t* a;
        if (!take(4, a)) return false;
        v = uint32_t(a[0]) << 24 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 8 | a[3];
        return true;
    }
    // One record: tag, then its value range.
    bool record(uint16_t& tag, Cursor& value) {
        uint32_t len;
        const uint8_t* a;
        // A length beyond the remaining bytes fails instead of reading past the range; on success
        // the value covers exactly len bytes and this cursor has moved past them.
        if (!u16(tag) || !u32(len) || !take(len, a)) return false;
        value = {a, len};
        return true;
    }
};

// Number fields must have exactly their width: a 4-byte field of length 3 or 5 is refused and the
// caller's value is left unchanged.
bool asU32(const Cursor& v, uint32_t& out) {
    if (v.n != 4) return false;
    out = uint32_t(v.p[0]) << 24 | uint32_t(v.p[1]) << 16 | uint32_t(v.p[2]) << 8 | v.p[3];
    return true;
}
// Reads the 32 bits as two's complement: 0xFFFFFFFF gives -1, matching how the signed profile
// fields are written through num32.
bool asI32(const Cursor& v, int32_t& out) {
    uint32_t u;
    if (!asU32(v, u)) return false;
    out = int32_t(u);
    return true;
}
bool asI64(const Cursor& v, int64_t& out) {
    if (v.n != 8) return false;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = u << 8 | v.p[i];
    out = int64_t(u);
    return true;
}
// Copies the value bytes, embedded zeros included; an empty value gives an empty string.
std::string asStr(const Cursor& v) { return std::string(reinterpret_cast<const char*>(v.p), v.n); }

// Calls `field` (tag, value) for each record inside a nested record; false
// on a damaged record or when `field` refuses a value.
template <class F> bool eachField(Cursor c, F field) {
    // Loops until the range is used up exactly; a nested record whose length overruns its parent
    // fails here.
    while (c.n) {
        uint16_t tag;
        Cursor v{};
        if (!c.record(tag, v) || !field(tag, v)) return false;
    }
    return true;
}

// Fields may come in any order and a repeated field overwrites the earlier value; with skipUnknown
// false any unlisted tag fails the whole record.
bool parseMeta(Cursor c, MetaRecord& m, bool skipUnknown) {
    return eachField(c, [&m, skipUnknown](uint16_t tag, const Cursor& v) {
        switch (tag) {
        case kMetaName: m.name = asStr(v); return true;
        case kMetaOwner: m.owner = asStr(v); return true;
        case kMetaMedia: return asU32(v, m.mediaType);
        case kMetaLocation: m.location = asStr(v); return true;
        case kMetaProfile: return asI32(v, m.profile);
        case kMetaFlags: return asU32(v, m.flags);
        case kMetaUpdateTime: return asI64(v, m.updateTime);
        default: return skipUnknown;  // fields of later minor revisions
        }
    });
}

// Besides the field checks, a key needs a non-empty id and a role from kRoleActive to
// kRoleStorage; a record with no id field fails.
bool parseKey(Cursor c, KeyRecord& k, bool skipUnknown) {
    const bool ok = eachField(c, [&k, skipUnknown](uint16_t tag, const Cursor& v) {
        switch (tag) {
        case kKeyId: k.id = asStr(v); return true;
        case kKeyRole: return asU32(v, k.role);
        case kKeyPurpose: return asU32(v, k.purpose);
        case kKeyFlags: return asU32(v, k.flags);
        case kKeyProfile: return asI32(v, k.profile);
        case kKeyAlgorithm: k.algorithm = asStr(v); return true;
        case kKeyCreated: return asI64(v, k.created);
        case kKeyNotBefore: return asI64(v, k.notBefore);
        case kKeyNotAfter: return asI64(v, k.notAfter);
        // Private key material is copied into wiping storage rather than into a std::string.
        case kKeyPkcs8: k.pkcs8.assignBytes(v.p, v.n); return true;
        case kKeyPublic: k.publicKey = asStr(v); return true;
        case kKeySecret: k.secret.assignBytes(v.p, v.n); return true;
        case kKeyHandle: k.handle = asStr(v); return true;
        default: return skipUnknown;
        }
    });
    return ok && k.role >= kRoleActive && k.role <= kRoleStorage && !k.id.empty();
}

bool parseRequest(Cursor c, RequestRecord& r, bool skipUnknown) {
    const bool ok = eachField(c, [&r, skipUnknown](uint16_t tag, const Cursor& v) {
        switch (tag) {
        case kReqKeyId: r.keyId = asStr(v); return true;
        case kReqPurpose: return asU32(v, r.purpose);
        case kReqFlags: return asU32(v, r.flags);
        case kReqProfile: return asI32(v, r.profile);
        case kReqDer: r.der = asStr(v); return true;
        case kReqSigned: r.signedDer = asStr(v); return true;
        default: return skipUnknown;
        }
    });
    // A request is kept only if it carries its DER; the signed form and the other fields may be
    // absent.
    return ok && !r.der.empty();
}

bool parseCert(Cursor c, CertRecord& r, bool skipUnknown) {
    const bool ok = eachField(c, [&r, skipUnknown](uint16_t tag, const Cursor& v) {
        switch (tag) {
        case kCertRole: return asU32(v, r.role);
        case kCertFlags: return asU32(v, r.flags);
        case kCertDer: r.der = asStr(v); return true;
        default: return skipUnknown;
        }
    });
    // A certificate needs its DER and a role from kCertOwn to kCertChain, otherwise the whole body
    // is rejected.
    return ok && !r.der.empty() && r.role >= kCertOwn && r.role <= kCertChain;
}

// Fills key with 32 bytes derived from the password and returns 0, or kErrCrypto with the key
// wiped so no partial output remains.
KResult deriveKey(const char* pw, size_t pwLen, const uint8_t* salt, size_t saltLen, const KdfParams& kdf,
                  SecureBytes& key) {
    key.assign(kKeyLen, 0);
    int ok = 0;
    if (kdf.id == KdfId::Scrypt) {
        // scrypt gets N = 2^p1, r = p2 and parallelism p3: p1 = 15 gives N = 32768. The memory cap
        // passed to OpenSSL is 2^31 bytes, above the 256 MiB withinBounds permits.
        ok = EVP_PBE_scrypt(pw, pwLen, salt, saltLen, uint64_t(1) << kdf.p1, kdf.p2, kdf.p3, uint64_t(1) << 31,
                            key.data(), kKeyLen);
    } else {
        // PBKDF2 uses p1 as the iteration count with HMAC-SHA256; both callers check withinBounds
        // first, which caps p1 at ten million, so the int cast keeps the value.
        ok = PKCS5_PBKDF2_HMAC(pw, int(pwLen), salt, int(saltLen), int(kdf.p1), EVP_sha256(), int(kKeyLen), key.data());
    }
    if (ok != 1) {
        key.wipe();
        return kErrCrypto;
    }
    return 0;
}

// Owns one OpenSSL cipher context and frees it on every return path; the allocation can give null,
// which each user tests through ctx.c before any call.
struct CipherCtx {
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(c); }
};

// Parsed header; offsets point into the file bytes.
struct Header {
    // The pointer fields point into the caller's data and stay valid only as long as that buffer
    // does.
    uint16_t version = 0;
    KdfParams kdf;
    const uint8_t* salt = nullptr;
    size_t saltLen = 0;
    const uint8_t* nonce = nullptr;
    size_t nonceLen = 0;
    size_t headerLen = 0;  // bytes authenticated as associated data
    const uint8_t* body = nullptr;
    size_t bodyLen = 0;
    const uint8_t* tag = nullptr;
};

KResult parseHeader(const uint8_t* data, size_t size, Header& h) {
    // This size test covers magic and version, so the unchecked u16 below cannot fail.
    if (!data || size < sizeof(kMagic) + 2) return kErrFormat;
    if (std::memcmp(data, kMagic, sizeof(kMagic)) != 0) return kErrFormat;
    Cursor c{data + sizeof(kMagic), size - sizeof(kMagic)};
    c.u16(h.version);
    if (h.version == 0) return kErrFormat;
    // The version is judged before anything after it, so a newer format with a different layout
    // still yields kErrVersion rather than kErrFormat.
    if (h.version > kFormatVersion) return kErrVersion;
    uint8_t kdfId = 0, reserved = 0;
    if (!c.u8(kdfId) || !c.u8(reserved) || !c.u32(h.kdf.p1) || !c.u32(h.kdf.p2) || !c.u32(h.kdf.p3)) return kErrFormat;
    if (kdfId != uint8_t(KdfId::Scrypt) && kdfId != uint8_t(KdfId::Pbkdf2Sha256)) return kErrFormat;
    h.kdf.id = KdfId(kdfId);
    if (reserved != 0 || !h.kdf.withinBounds()) return kErrFormat;
    uint8_t len = 0;
    // A salt of 8 to 64 bytes is accepted, although encodeFile writes 16.
    if (!c.u8(len) || len < 8 || len > 64 || !c.take(len, h.salt)) return kErrFormat;
    h.saltLen = len;
    if (!c.u8(len) || len != kNonceLen || !c.take(len, h.nonce)) return kErrFormat;
    h.nonceLen = len;
    uint32_t bodyLen = 0;
    if (!c.u32(bodyLen)) return kErrFormat;
    // headerLen counts every byte from the magic through bodyLen; encodeFile feeds exactly these
    // to GCM as associated data, so a changed KDF parameter or salt fails the tag check. With an
    // 8-byte magic and 16-byte salt: 8+2+1+1+12+1+16+1+12+4 = 58.
    h.headerLen = size - c.n;
    if (c.n != size_t(bodyLen) + kTagLen) return kErrFormat;  // truncated or trailing bytes
    // Cannot fail after the exact-length check; body and tag now point into data.
    c.take(bodyLen, h.body);
    h.bodyLen = bodyLen;
    c.take(kTagLen, h.tag);
    return 0;
}

}  // namespace

// Example: p1 = 15, r = 8 needs 128 * 8 * 2^15 = 32 MiB and passes; p1 = 20, r = 8 needs 1 GiB and
// fails, while p1 = 20 allows r up to 2 (exactly 256 MiB).
bool KdfParams::withinBounds() const {
    // scrypt memory is 128 * r * N bytes: at most 256 MiB.
    if (id == KdfId::Scrypt)
        return p1 >= 10 && p1 <= 20 && p2 >= 1 && p2 <= 32 && p3 >= 1 && p3 <= 4 &&
               (uint64_t(128) * p2 << p1) <= (uint64_t(256) << 20);
    // PBKDF2 uses only p1; p2 and p3 must be zero so each parameter set has one encoding.
    if (id == KdfId::Pbkdf2Sha256) return p1 >= 10000 && p1 <= 10000000 && p2 == 0 && p3 == 0;
    return false;
}

// Returns a copy: a later setDefaultKdf does not change parameters already handed out.
KdfParams defaultKdf() { return g_defaultKdf; }
void setDefaultKdf(const KdfParams& p) {
    // Parameters out of bounds are ignored without notice and the previous default stays.
    if (p.withinBounds()) g_defaultKdf = p;
}

// Builds the body in a wiping buffer and returns its bytes as a string.
std::string serializeContent(const ContainerImage& image) {
    SecureBytes buf;
    serializeContentTo(image, buf);
    return std::string(buf.view());
}

// Appends to buf without clearing it; records go in as meta, keys, requests, certificates, and
// within each kind the vector order is kept, which parseContent preserves.
void serializeContentTo(const ContainerImage& image, SecureBytes& buf) {
    Writer w(buf);
    size_t at = w.open(kTagMeta);
    const MetaRecord& m = image.meta;
    w.str(kMetaName, m.name);
    w.str(kMetaOwner, m.owner);
    // Numbers are written even when zero, unlike strings, which are left out when empty.
    w.num32(kMetaMedia, m.mediaType);
    w.str(kMetaLocation, m.location);
    // profile is signed; it is cast here and read back through asI32, so negative values survive.
    w.num32(kMetaProfile, uint32_t(m.profile));
    w.num32(kMetaFlags, m.flags);
    w.num64(kMetaUpdateTime, m.updateTime);
    w.close(at);
    for (const KeyRecord& k : image.keys) {
        at = w.open(kTagKey);
        w.str(kKeyId, k.id);
        w.num32(kKeyRole, k.role);
        w.num32(kKeyPurpose, k.purpose);
        w.num32(kKeyFlags, k.flags);
        w.num32(kKeyProfile, uint32_t(k.profile));
        w.str(kKeyAlgorithm, k.algorithm);
        w.num64(kKeyCreated, k.created);
        w.num64(kKeyNotBefore, k.notBefore);
        w.num64(kKeyNotAfter, k.notAfter);
        w.sec(kKeyPkcs8, k.pkcs8);
        w.str(kKeyPublic, k.publicKey);
        w.sec(kKeySecret, k.secret);
        w.str(kKeyHandle, k.handle);
        w.close(at);
    }
    for (const RequestRecord& r : image.requests) {
        at = w.open(kTagRequest);
        w.str(kReqKeyId, r.keyId);
        w.num32(kReqPurpose, r.purpose);
        w.num32(kReqFlags, r.flags);
        w.num32(kReqProfile, uint32_t(r.profile));
        w.str(kReqDer, r.der);
        w.str(kReqSigned, r.signedDer);
        w.close(at);
    }
    for (const CertRecord& c : image.certs) {
        at = w.open(kTagCert);
        w.num32(kCertRole, c.role);
        w.num32(kCertFlags, c.flags);
        w.str(kCertDer, c.der);
        w.close(at);
    }
}

// Parses into a local image and moves it into out only on success, so out is unchanged on any
// failure; an empty range fails because it has no meta record.
KResult parseContent(const uint8_t* data, size_t size, ContainerImage& out, UnknownRecords unknown) {
    const bool skip = unknown == UnknownRecords::skip;
    ContainerImage img;
    Cursor c{data, size};
    bool haveMeta = false;
    while (c.n) {
        uint16_t tag;
        Cursor v{};
        if (!c.record(tag, v)) return kErrFormat;
        switch (tag) {
        case kTagMeta:
            // A second meta record counts as damage, not as an update of the first.
            if (haveMeta || !parseMeta(v, img.meta, skip)) return kErrFormat;
            haveMeta = true;
            break;
        case kTagKey: {
            KeyRecord k;
            if (!parseKey(v, k, skip)) return kErrFormat;
            img.keys.push_back(std::move(k));
            break;
        }
        case kTagRequest: {
            RequestRecord r;
            if (!parseRequest(v, r, skip)) return kErrFormat;
            img.requests.push_back(std::move(r));
            break;
        }
        case kTagCert: {
            CertRecord r;
            if (!parseCert(v, r, skip)) return kErrFormat;
            img.certs.push_back(std::move(r));
            break;
        }
        default:
            // With skip, unknown top-level records are dropped, so saving the image again does not
            // keep them.
            if (!skip) return kErrFormat;
            break;
        }
    }
    if (!haveMeta) return kErrFormat;
    out = std::move(img);
    return 0;
}

KResult encodeFile(const ContainerImage& image, const char* password, size_t passwordLen, const KdfParams& kdf,
                   std::string& out) {
    // Returns 0 with out filled, or an error with out untouched; KDF parameters out of bounds are
    // refused rather than clamped.
    if (!password || passwordLen == 0) return kErrPassword;
    if (!kdf.withinBounds()) return kErrInvalidArg;
    uint8_t salt[kSaltLen], nonce[kNonceLen];
    // Fresh salt and nonce on each call, so saving the same image twice gives different bytes; a
    // failing random source stops the save.
    if (RAND_bytes(salt, sizeof salt) != 1 || RAND_bytes(nonce, sizeof nonce) != 1) return kErrCrypto;

    SecureBytes plain;
    serializeContentTo(image, plain);
    // The whole file must stay within what the reader accepts, or the saved
    // container could never be opened again.
    const size_t overhead = kFixedHeader + 1 + kSaltLen + 1 + kNonceLen + 4 + kTagLen;
    // The overhead is 24 + 1 + 16 + 1 + 12 + 4 + 16 = 74 bytes, so the body may be at most
    // kMaxFileSize - 74 bytes.
    if (plain.size() > kMaxFileSize - overhead) return kErrInvalidArg;

    // Bytes follow the layout in the kFixedHeader comment, each number big-endian as parseHeader
    // reads it.
    std::string file(kMagic, sizeof kMagic);
    auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) file.push_back(char(uint8_t(v >> s)));
    };
    file.push_back(char(kFormatVersion >> 8));
    file.push_back(char(kFormatVersion & 0xff));
    file.push_back(char(kdf.id));
    file.push_back(0);
    put32(kdf.p1);
    put32(kdf.p2);
    put32(kdf.p3);
    file.push_back(char(kSaltLen));
    file.append(reinterpret_cast<const char*>(salt), kSaltLen);
    file.push_back(char(kNonceLen));
    file.append(reinterpret_cast<const char*>(nonce), kNonceLen);
    // bodyLen is the plaintext size; GCM ciphertext has the same length, which parseHeader relies
    // on when it expects bodyLen plus 16 tag bytes to end the file.
    put32(uint32_t(plain.size()));

    SecureBytes key;
    if (KResult rc = deriveKey(password, passwordLen, salt, kSaltLen, kdf, key)) return rc;
    CipherCtx ctx;
    std::string body(plain.size(), '\0');
    uint8_t tag[kTagLen];
    int n = 0, fin = 0;
    // The update with null output passes the header as associated data and must come before the
    // body, since GCM takes associated data only before the text; the tag is fetched after Final.
    bool ok =
        ctx.c && EVP_EncryptInit_ex(ctx.c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_SET_IVLEN, int(kNonceLen), nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.c, nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(ctx.c, nullptr, &n, reinterpret_cast<const uint8_t*>(file.data()), int(file.size())) == 1 &&
        EVP_EncryptUpdate(ctx.c, reinterpret_cast<uint8_t*>(body.data()), &n, plain.data(), int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.c, reinterpret_cast<uint8_t*>(body.data()) + n, &fin) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_GET_TAG, int(kTagLen), tag) == 1;
    // The derived key is wiped whether or not encryption succeeded.
    key.wipe();
    if (!ok) return kErrCrypto;
    file += body;
    file.append(reinterpret_cast<const char*>(tag), kTagLen);
    out = std::move(file);
    return 0;
}

// version is set even when parsing fails after it was read, so a caller given kErrVersion can show
// it; it stays 0 when the magic check fails. kdf is written only on success.
KResult readHeader(const uint8_t* data, size_t size, uint16_t& version, KdfParams& kdf) {
    Header h;
    KResult rc = parseHeader(data, size, h);
    version = h.version;
    if (rc == 0) kdf = h.kdf;
    return rc;
}

KResult decodeFile(const uint8_t* data, size_t size, const char* password, size_t passwordLen, ContainerImage& out) {
    // Checks go size limit, header, password, then derivation, so a file that is not a container
    // reports kErrFormat even when no password is given.
    if (size > kMaxFileSize) return kErrFormat;
    Header h;
    if (KResult rc = parseHeader(data, size, h)) return rc;
    if (!password || passwordLen == 0) return kErrPassword;

    SecureBytes key;
    if (KResult rc = deriveKey(password, passwordLen, h.salt, h.saltLen, h.kdf, key)) return rc;
    // The plaintext goes into wiping storage of the body's length, since GCM adds no padding.
    SecureBytes plain(h.bodyLen);
    CipherCtx ctx;
    int n = 0, fin = 0;
    bool ok = ctx.c && EVP_DecryptInit_ex(ctx.c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_SET_IVLEN, int(h.nonceLen), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.c, nullptr, nullptr, key.data(), h.nonce) == 1 &&
              EVP_DecryptUpdate(ctx.c, nullptr, &n, data, int(h.headerLen)) == 1 &&
              EVP_DecryptUpdate(ctx.c, plain.data(), &n, h.body, int(h.bodyLen)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_SET_TAG, int(kTagLen), const_cast<uint8_t*>(h.tag)) == 1;
    // The final step checks the tag; nothing decrypted is used before it passes.
    if (ok) ok = EVP_DecryptFinal_ex(ctx.c, plain.data() + n, &fin) == 1;
    key.wipe();
    // A wrong password and a changed byte anywhere in header, body or tag give the same code,
    // since the GCM tag check cannot tell them apart.
    if (!ok) return kErrBadPasswordOrDamaged;
    // A body that authenticates can still fail parsing, which is reported as kErrFormat.
    return parseContent(plain.data(), plain.size(), out);
}

// Takes effect for writes that start afterwards; null removes the hook.
void setBeforeRenameHook(void (*hook)(const char*)) { g_beforeRename = hook; }

KResult writeFileAtomic(const std::string& path, const std::string& bytes) {
    // An empty path is refused before any file access.
    if (path.empty()) return kErrInvalidArg;
    WholeFileWrite how;
    how.secret = true;
    how.throughLinks = true;
    // The hook is read once per write, so each write runs with the hook current when it began.
    if (auto hook = g_beforeRename.load()) how.beforeRename = hook;
    // The result maps as: 0 is success, kErrOwnerShutOut becomes kErrOwnerNotKept, negative values
    // go through systemResult, and any other value becomes kErrIo.
    const int rc = writeWholeFile(path.c_str(), bytes.data(), bytes.size(), how);
    // The system's reason (no space left, permission denied...) is what the
    // user can act on: it is what a failed write reports.
    return rc == 0 ? 0 : rc == kErrOwnerShutOut ? kErrOwnerNotKept : rc < 0 ? systemResult(rc) : kErrIo;
}

KResult readWholeFile(const std::string& path, std::string& out) {
    // As the file services reach every name (root in another user's folder:
    // with that user's rights), without waiting on a FIFO or device planted
    // at the path; only a regular file is read.
    std::string bytes;
    // The size limit is handed to readBuff; its -EFBIG for a larger file is reported as
    // kErrFormat, as decodeFile's own size test is.
    const int rc = readBuff(path.c_str(), bytes, kMaxFileSize);
    // The raw result is recorded before it is mapped to a container code.
    noteFileFailure(rc);
    if (rc == -ENOENT) return kErrNoFile;
    if (rc == -EFBIG) return kErrFormat;
    if (rc == kErrNotAFile) return kErrIo;
    if (rc != 0) return systemResult(rc);
    // out is replaced only on success.
    out = std::move(bytes);
    return 0;
}

// Only the codes from 0xC0800060 on are listed; the codes taken from the runtime's shared block,
// like any unknown code, give null here.
const char* containerCodeText(KResult code) {
    switch (code) {
    case kErrBadPasswordOrDamaged: return "Неверный пароль контейнера или контейнер повреждён";
    case kErrFormat: return "Файл не является контейнером ключей или повреждён";
    case kErrVersion: return "Контейнер записан более новой версией формата";
    case kErrIo: return "Ошибка чтения или записи файла контейнера";
    case kErrNoFile: return "Файл контейнера не найден";
    case kErrBufferTooSmall: return "Объект не помещается в буфер";
    case kErrNoDevice: return "Носитель не найден";
    case kErrEmpty: return "Контейнер не загружен";
    case kErrNotInUpdate: return "Изменение контейнера вне режима обновления";
    case kErrKeyGen: return "Ошибка генерации ключей";
    case kErrAlgorithm: return "Алгоритм не поддерживается";
    case kErrPassword: return "Пароль не задан или недопустим";
    case kErrCrypto: return "Ошибка криптографической операции";
    case kErrNoSigningKey: return "Отсутствует ключ для подписи";
    case kErrInvalidArg: return "Недопустимый аргумент";
    case kErrCertNoKey: return "Сертификат не соответствует ключам контейнера";
    case kErrObjectMissing: return "Объект отсутствует в контейнере";
    case kErrKeysExist: return "Ключи этого назначения уже есть в контейнере";
    case kErrKeysNotCopyable: return "Личные ключи хранятся в устройстве и не могут быть скопированы";
    case kErrChangedElsewhere:
        return "Контейнер изменён другим окном или программой после загрузки; он перечитан, повторите изменение";
    case kErrSaveBusy: return "Контейнер сейчас записывает другая программа; повторите запись позже";
    case kErrChangedNotReread:
        return "Контейнер изменён другим окном или программой после загрузки, и его пароль больше не подходит; "
               "закройте контейнер и откройте его снова с текущим паролем";
    case kErrNotKept: return "Токен не сохранил записанное (возможно, на нём нет места); контейнер остался прежним";
    case kErrNoTokenLock: return "Файл блокировки токена недоступен; операция с токеном не выполнена";
    case kErrPinIsNewPassword:
        return "Контейнер на токен не записан, но пароль токена уже заменён введённым паролем и не возвращён к "
               "начальному; при следующей записи ключей на этот токен укажите тот же пароль";
    case kErrContentDamaged:
        return "Содержимое контейнера на токене повреждено (не сходится его контрольная сумма или строение); "
               "контейнер не открыт";
    case kErrKeyMissing: return "Личного ключа, указанного в контейнере, нет на токене; контейнер не открыт";
    case kErrForeignObjects:
        return "Токен с начальным паролем хранит объекты другой программы; ключи на него не записываются, пока "
               "он не инициализирован заново";
    case kErrTokenTaken:
        return "Токен, выбранный для нового контейнера, уже хранит контейнер (записанный тем временем другой "
               "программой или прерванной записью); он не заменён, новый контейнер на токен не записан";
    case kErrPinChangeOutcomeUnknown:
        return "Токен или его модуль PKCS#11 стал недоступен во время смены пароля токена, и узнать, сменён ли "
               "пароль, нельзя; откройте контейнер с новым паролем, а если он не подойдёт, с прежним";
    case kErrSaveOutcomeUnknown:
        return "Токен или его модуль PKCS#11 стал недоступен во время записи контейнера, и узнать, записаны ли "
               "изменения, нельзя; при следующем открытии контейнер покажет то, что хранит токен";
    case kErrOwnerNotKept:
        return "Файл принадлежит другому пользователю, и эта программа не может оставить его владельцем: после "
               "записи он не смог бы открыть файл. Файл не записан и остался прежним; сохраните его от имени "
               "владельца";
    case kErrCleanUnfinished:
        return "Ключи удалены из контейнера на токене, но очистка токена не завершена: токен ответил ошибкой. "
               "Её завершит следующее открытие токена с паролем контейнера";
    // Callers must handle the null they get for every unlisted code.
    default: return nullptr;
    }
}

}  // namespace zrx::container
