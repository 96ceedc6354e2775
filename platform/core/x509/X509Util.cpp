/*
 * Shared helpers for the X.509 layer: they read and write whole files while recording the file
 * services' failure reason, recognise, encode and decode PEM text, and turn OpenSSL objects (ASN.1
 * strings, integers, object identifiers, keys, algorithms) into text or bytes. No function keeps
 * state. The OpenSSL-facing ones report failure by returning an empty result rather than an error
 * code, and several clear the OpenSSL error queue so that a failed conversion leaves no errors
 * behind for later callers. zrxPemDecode is built on zrxPemDecodeAll, and the request code uses
 * zrxKeyHash and zrxDefaultMd for key identifiers and signing.
 */
#include "platform/core/x509/X509Util.h"
#include "platform/core/container/ContainerCodes.h"
#include "platform/runtime/FileFailure.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Translation.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace zrx::x509;

// `bytes` is emptied before anything is checked, so the caller never sees stale data, even when
// the result is kErrInvalidArg.
KResult zrxReadFile(const char* fileName, std::string& bytes) {
    bytes.clear();
    noteFileFailure(0);
    if (!fileName || !*fileName) return kErrInvalidArg;
    // As the file services reach every name (a file chosen in another
    // user's folder: with that user's rights), a regular file only.
    const int rc = readBuff(fileName, bytes, kZrxMaxObjectFile);
    noteFileFailure(rc);
    // Every nonzero readBuff code, including a file larger than kZrxMaxObjectFile, becomes
    // kErrFileRead; the precise reason survives only through noteFileFailure.
    return rc == 0 ? 0 : kErrFileRead;
}

KResult zrxWriteFile(const char* fileName, const void* data, size_t len, bool secret) {
    noteFileFailure(0);
    if (!fileName || !*fileName) return kErrInvalidArg;
    WholeFileWrite how;
    how.secret = secret;
    const int rc = writeWholeFile(fileName, data, len, how);
    noteFileFailure(rc);
    // Only kErrOwnerShutOut gets its own result (the container code kErrOwnerNotKept). Every other
    // nonzero code from writeWholeFile becomes kErrFileWrite.
    return rc == 0 ? 0 : rc == kErrOwnerShutOut ? zrx::container::kErrOwnerNotKept : kErrFileWrite;
}

// This only sniffs the start of the data. Example: "\xEF\xBB\xBF \n-----BEGIN CERT" skips 3 BOM
// bytes and 2 blanks, then finds the 10-byte marker. The rest of the block is never checked.
bool zrxLooksLikePem(const void* data, size_t len) {
    const auto* p = static_cast<const char*>(data);
    size_t i = 0;
    // a UTF-8 byte order mark and leading blanks are allowed
    if (len >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        i = 3;
    while (i < len && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
    // i never exceeds len, so len - i cannot wrap. Fewer than 10 bytes left after the blanks means
    // the data is not PEM.
    return len - i >= 10 && memcmp(p + i, "-----BEGIN", 10) == 0;
}

// The block is written with an empty header string, so no Proc-Type/DEK-Info lines appear. Any
// failure (no memory BIO, a write error, empty output) returns an empty string.
TCString zrxPemEncode(const char* label, const void* der, size_t len) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return TCString();
    TCString out;
    if (PEM_write_bio(bio, label, "", static_cast<const unsigned char*>(der), static_cast<long>(len)) > 0) {
        char* p = nullptr;
        long n = BIO_get_mem_data(bio, &p);
        if (n > 0) out.assign(p, static_cast<size_t>(n));
    }
    BIO_free(bio);
    return out;
}

// Blocks are appended to `ders`, which is never cleared. The result is true whenever `ders` ends
// non-empty, including when it held entries before the call.
bool zrxPemDecodeAll(const void* data, size_t len, std::vector<std::vector<uint8_t>>& ders,
                     const std::function<bool(const char*)>& acceptLabel) {
    if (len > kZrxMaxObjectFile) return false;
    BIO* bio = BIO_new_mem_buf(data, static_cast<int>(len));
    if (!bio) return false;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* der = nullptr;
        long derLen = 0;
        // PEM_read_bio returns something other than 1 at the end of the data and on a damaged
        // block alike. Either ends the loop, and blocks read before it are kept.
        if (PEM_read_bio(bio, &name, &header, &der, &derLen) != 1) break;
        // A block whose label is refused, or whose body is empty, is skipped. Its buffers are
        // still freed below.
        if (name && acceptLabel(name) && der && derLen > 0) ders.emplace_back(der, der + derLen);
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(der);
    }
    // Reaching the end of the input leaves a "no start line" error on the queue, so the queue is
    // cleared on every exit.
    ERR_clear_error();
    BIO_free(bio);
    return !ders.empty();
}

bool zrxPemDecode(const void* data, size_t len, std::vector<uint8_t>& der,
                  const std::function<bool(const char*)>& acceptLabel) {
    std::vector<std::vector<uint8_t>> all;
    if (!zrxPemDecodeAll(data, len, all, acceptLabel)) return false;
    // zrxPemDecodeAll succeeded and `all` started empty, so front() exists and is the first
    // accepted block in file order.
    der = std::move(all.front());
    return true;
}

TCString zrxAsn1ToUtf8(const ASN1_STRING* s) {
    if (!s) return TCString();
    unsigned char* utf8 = nullptr;
    // n is the UTF-8 byte length. A negative value means the string could not be converted, and
    // the caller gets empty text with the queue cleared.
    int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0) {
        ERR_clear_error();
        return TCString();
    }
    TCString out(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
    OPENSSL_free(utf8);
    return out;
}

TCString zrxIntegerHex(const ASN1_INTEGER* i) {
    if (!i) return TCString();
    BIGNUM* bn = ASN1_INTEGER_to_BN(i, nullptr);
    if (!bn) return TCString();
    char* hex = BN_bn2hex(bn);
    // The OpenSSL buffer is copied into `out` before it is freed.
    TCString out(hex ? hex : "");
    OPENSSL_free(hex);
    BN_free(bn);
    // an even number of digits reads better as bytes
    bool neg = out.startsWith("-");
    TCString digits = neg ? out.sub(1) : out;
    if (digits.length() % 2) digits = TCString("0") + digits;
    return neg ? TCString("-") + digits : digits;
}

// The sign is dropped, so -1 and 1 both give {0x01}. A zero integer gives no bytes, because
// BN_num_bytes is 0.
std::vector<uint8_t> zrxIntegerBytes(const ASN1_INTEGER* i) {
    std::vector<uint8_t> out;
    BIGNUM* bn = i ? ASN1_INTEGER_to_BN(i, nullptr) : nullptr;
    if (bn) {
        out.resize(static_cast<size_t>(BN_num_bytes(bn)));
        BN_bn2bin(bn, out.data());
        BN_free(bn);
    }
    return out;
}

TCString zrxObjText(const ASN1_OBJECT* obj, bool dotted) {
    if (!obj) return TCString();
    if (!dotted) {
        int nid = OBJ_obj2nid(obj);
        // A known identifier gives its short name, for example "sha256WithRSAEncryption". An
        // unknown one, or a dotted request, falls through to numeric form.
        const char* sn = nid != NID_undef ? OBJ_nid2sn(nid) : nullptr;
        if (sn) return TCString(sn);
    }
    char buf[256];
    // OBJ_obj2txt returns the full text length even when it had to truncate. Clamping to 255 keeps
    // the copy inside buf.
    int n = OBJ_obj2txt(buf, sizeof(buf), obj, 1);
    if (n <= 0) return TCString();
    return TCString(buf, std::min<size_t>(static_cast<size_t>(n), sizeof(buf) - 1));
}

TCString zrxKeyText(EVP_PKEY* key) {
    if (!key) return TCString();
    int id = EVP_PKEY_get_base_id(key);
    int bits = EVP_PKEY_get_bits(key);
    // For EC keys the curve name is read from the "group" parameter. If that lookup fails, only
    // the bit size is shown.
    if (id == EVP_PKEY_EC) {
        char curve[80] = {0};
        size_t clen = 0;
        if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof(curve), &clen) == 1)
            return TCString::format(zrnTranslateString("EC %s (%d бит)").c_str(), curve, bits);
        return TCString::format(zrnTranslateString("EC (%d бит)").c_str(), bits);
    }
    const char* name = OBJ_nid2sn(id);
    // Keys whose base id is NID_undef (for example keys held by a provider) are named by their
    // type name; "?" is the last fallback.
    if (!name || id == NID_undef) name = EVP_PKEY_get0_type_name(key);
    if (!name) name = "?";
    return TCString::format(zrnTranslateString("%s (%d бит)").c_str(), name, bits);
}

TCString zrxSigAlgText(const X509_ALGOR* alg) {
    if (!alg) return TCString();
    const ASN1_OBJECT* obj = nullptr;
    X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
    TCString sn = zrxObjText(obj);
    TCString dotted = zrxObjText(obj, true);
    // When the short name is unknown, zrxObjText already fell back to the dotted form, so both
    // strings match and the identifier is printed once instead of as "1.2.3 (1.2.3)".
    if (sn == dotted) return sn;
    return sn + " (" + dotted + ")";
}

std::vector<uint8_t> zrxKeyHash(X509_PUBKEY* pub) {
    std::vector<uint8_t> out;
    if (!pub) return out;
    const unsigned char* pk = nullptr;
    int pklen = 0;
    // Only the key's bit-string bytes are hashed, not the algorithm identifier. The result is 20
    // bytes, or empty when the key has no content.
    if (!X509_PUBKEY_get0_param(nullptr, &pk, &pklen, nullptr, pub) || !pk) return out;
    out.resize(SHA_DIGEST_LENGTH);
    SHA1(pk, static_cast<size_t>(pklen), out.data());
    return out;
}

TCString zrxBioText(const std::function<int(BIO*)>& print) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return TCString();
    TCString out;
    // `print` follows OpenSSL's convention of returning a positive value on success. Output
    // written before a failure is discarded.
    if (print(bio) > 0) {
        char* p = nullptr;
        long n = BIO_get_mem_data(bio, &p);
        if (n > 0) out.assign(p, static_cast<size_t>(n));
    }
    ERR_clear_error();
    BIO_free(bio);
    return out;
}

const EVP_MD* zrxDefaultMd(EVP_PKEY* key) {
    if (!key) return nullptr;
    int id = EVP_PKEY_get_base_id(key);
    // Ed25519 and Ed448 sign without a separate digest, so null is the value to pass to the
    // signing calls.
    if (id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448) return nullptr;
    // Example: a P-384 key (384 bits) gets SHA-384; P-256 and every RSA key get SHA-256.
    if (id == EVP_PKEY_EC && EVP_PKEY_get_bits(key) > 256) return EVP_sha384();
    return EVP_sha256();
}

ASN1_INTEGER* zrxRandomSerial() {
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof(raw)) != 1) return nullptr;
    // Clearing the top bit keeps the DER integer positive, and setting the next bit keeps the
    // first byte nonzero. Example: a first byte of 0xFF becomes 0x7F, and 0x00 becomes 0x40. The
    // serial is therefore always 16 content bytes with no padding byte.
    raw[0] &= 0x7F;
    raw[0] |= 0x40;  // positive and always 16 bytes long
    BIGNUM* bn = BN_bin2bn(raw, sizeof(raw), nullptr);
    if (!bn) return nullptr;
    ASN1_INTEGER* ai = BN_to_ASN1_INTEGER(bn, nullptr);
    BN_free(bn);
    return ai;
}
