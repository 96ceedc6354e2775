// Importing software keys onto a token: a file container saved onto a
// token has its private keys written there as token keys.
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include "platform/p11/TokenObjects.h"

namespace zrx::tokenstorage {

using namespace container;

namespace {

// Reads a named big-number parameter of the key as big-endian bytes. A width of 0 gives the
// shortest encoding. A nonzero width left-pads with zeros to that many bytes, so a 32-byte EC
// scalar whose top byte is zero still gives 32 bytes. A parameter that is missing, or that does
// not fit the width, gives an empty string.
std::string bnParam(EVP_PKEY* key, const char* name, size_t width = 0) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1 || !bn) return {};
    const int n = width ? static_cast<int>(width) : BN_num_bytes(bn);
    std::string out(static_cast<size_t>(n), '\0');
    if (BN_bn2binpad(bn, reinterpret_cast<unsigned char*>(out.data()), n) != n) out.clear();
    // The number is wiped before it is freed, because private key parameters pass through here.
    BN_clear_free(bn);
    return out;
}

// A DER OCTET STRING around the bytes (CKA_EC_POINT).
std::string octetString(const std::string& bytes) {
    ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
    std::string out;
    unsigned char* der = nullptr;
    if (os && ASN1_OCTET_STRING_set(os, reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size())) == 1) {
        // With der null, i2d allocates the output buffer itself; that buffer is released with
        // OPENSSL_free below, whether or not encoding succeeded.
        const int len = i2d_ASN1_OCTET_STRING(os, &der);
        if (len > 0) out.assign(reinterpret_cast<char*>(der), static_cast<size_t>(len));
    }
    OPENSSL_free(der);
    ASN1_OCTET_STRING_free(os);
    return out;
}

}  // namespace

// Writes the record's PKCS#8 key onto the token as a private and a public key object, both
// carrying our label and the record's identifier. written tells the caller whether any object
// creation was tried, so it can tell a skipped import from one that may have left objects behind.
KResult importKey(TCP11Token& token, const KeyRecord& rec, bool& written) {
    written = false;
    crypto::PkeyPtr key = crypto::importPkcs8(rec.pkcs8);
    if (!key) return kErrFormat;
    // The record must describe the key it carries.
    if (rec.id.empty() || crypto::keyIdOf(key.get()) != rec.id) return kErrFormat;
    std::vector<CK_OBJECT_HANDLE> existing;
    if (KResult rc = findOurObjects(token, CKO_PRIVATE_KEY, rec.id, existing); isFailure(rc)) return rc;
    // A private key already under this identifier ends the import with success and written left
    // false, which makes a repeated import a no-op.
    if (!existing.empty()) return 0;

    // Only a purpose of exactly sign gives CKA_SIGN and CKA_VERIFY. Any other purpose value,
    // including a combined mask, gives CKA_DERIVE.
    const bool sign = rec.purpose == crypto::kPurposeSign;
    CK_OBJECT_CLASS privClass = CKO_PRIVATE_KEY, pubClass = CKO_PUBLIC_KEY;
    CK_KEY_TYPE type = 0;
    // Values the templates point to live here until the objects are made.
    SecureBytes secrets[6];
    std::string pubValues[2], params;
    std::vector<CK_ATTRIBUTE> priv, pub;
    // Copies a secret value into secure storage and wipes the temporary string. It returns false
    // for an empty value, which is what bnParam gives for a missing parameter.
    auto secret = [&](int i, std::string v) {
        secrets[i].assignBytes(v.data(), v.size());
        secureWipe(v.data(), v.size());
        return !secrets[i].empty();
    };
    auto secretAttr = [&](CK_ATTRIBUTE_TYPE t, int i) { return attr(t, secrets[i].data(), secrets[i].size()); };
    switch (EVP_PKEY_get_base_id(key.get())) {
    case EVP_PKEY_EC: {
        char group[80] = {};
        size_t glen = 0;
        if (EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &glen) != 1)
            return kErrAlgorithm;
        int nid = OBJ_sn2nid(group);
        // A NIST name that OBJ_sn2nid does not know (for example "P-256") is mapped here. A name
        // known by neither lookup is rejected through the params.empty() check below.
        if (nid == NID_undef) nid = EC_curve_nist2nid(group);
        params = derOfObject(nid);
        unsigned char point[200];
        size_t plen = 0;
        if (params.empty() || EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point,
                                                              sizeof point, &plen) != 1)
            return kErrAlgorithm;
        pubValues[0] = octetString(std::string(reinterpret_cast<char*>(point), plen));
        // Rounds the curve's bit size up to whole bytes, so the private scalar keeps a fixed
        // length. For example, 256 bits gives (256+7)/8 = 32 and 521 bits gives 66.
        const size_t width = (static_cast<size_t>(EVP_PKEY_get_bits(key.get())) + 7) / 8;
        if (!secret(0, bnParam(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, width)) || pubValues[0].empty()) return kErrCrypto;
        type = CKK_EC;
        priv = {attr(CKA_EC_PARAMS, params.data(), params.size()), secretAttr(CKA_VALUE, 0)};
        pub = {attr(CKA_EC_PARAMS, params.data(), params.size()),
               attr(CKA_EC_POINT, pubValues[0].data(), pubValues[0].size())};
        break;
    }
    case EVP_PKEY_RSA: {
        pubValues[0] = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_N);
        pubValues[1] = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_E);
        const char* names[] = {OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                               OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                               OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
        // The six values fill secrets 0 to 5 in the order the private template below reads them:
        // d, p, q, dP, dQ, qInv.
        for (int i = 0; i < 6; ++i)
            if (!secret(i, bnParam(key.get(), names[i]))) return kErrCrypto;
        if (pubValues[0].empty() || pubValues[1].empty()) return kErrCrypto;
        type = CKK_RSA;
        priv = {attr(CKA_MODULUS, pubValues[0].data(), pubValues[0].size()),
                attr(CKA_PUBLIC_EXPONENT, pubValues[1].data(), pubValues[1].size()),
                secretAttr(CKA_PRIVATE_EXPONENT, 0),
                secretAttr(CKA_PRIME_1, 1),
                secretAttr(CKA_PRIME_2, 2),
                secretAttr(CKA_EXPONENT_1, 3),
                secretAttr(CKA_EXPONENT_2, 4),
                secretAttr(CKA_COEFFICIENT, 5)};
        pub = {attr(CKA_MODULUS, pubValues[0].data(), pubValues[0].size()),
               attr(CKA_PUBLIC_EXPONENT, pubValues[1].data(), pubValues[1].size())};
        break;
    }
    case EVP_PKEY_X25519: {
        unsigned char raw[32];
        size_t len = sizeof raw;
        if (EVP_PKEY_get_raw_public_key(key.get(), raw, &len) != 1) return kErrCrypto;
        // The raw buffer is reused for the private half, so len is reset first: the previous call
        // overwrote it with the public key's length.
        pubValues[0] = octetString(std::string(reinterpret_cast<char*>(raw), len));
        len = sizeof raw;
        if (EVP_PKEY_get_raw_private_key(key.get(), raw, &len) != 1) return kErrCrypto;
        // The private bytes are copied directly here, not through secret(), and the buffer is
        // cleansed right away.
        secrets[0].assignBytes(raw, len);
        OPENSSL_cleanse(raw, sizeof raw);
        params = derOfObject(NID_X25519);
        type = CKK_EC_MONTGOMERY;
        priv = {attr(CKA_EC_PARAMS, params.data(), params.size()), secretAttr(CKA_VALUE, 0)};
        pub = {attr(CKA_EC_PARAMS, params.data(), params.size()),
               attr(CKA_EC_POINT, pubValues[0].data(), pubValues[0].size())};
        break;
    }
    default:
        // Ed25519 and other keys could not sign through the token here.
        return kErrAlgorithm;
    }
    // Every template entry points into locals (type, the class values, params, secrets) or into
    // rec.id. These must stay alive until both createObject calls return.
    std::vector<CK_ATTRIBUTE> common = {attr(CKA_KEY_TYPE, &type, sizeof type), attrBool(CKA_TOKEN, true),
                                        attrText(CKA_LABEL, kOurLabel), attr(CKA_ID, rec.id.data(), rec.id.size())};
    priv.insert(priv.end(), common.begin(), common.end());
    pub.insert(pub.end(), common.begin(), common.end());
    priv.insert(priv.end(), {attr(CKA_CLASS, &privClass, sizeof privClass), attrBool(CKA_PRIVATE, true),
                             attrBool(CKA_SENSITIVE, true), attrBool(CKA_EXTRACTABLE, false),
                             attrBool(sign ? CKA_SIGN : CKA_DERIVE, true)});
    pub.insert(pub.end(), {attr(CKA_CLASS, &pubClass, sizeof pubClass), attrBool(CKA_PRIVATE, false),
                           attrBool(sign ? CKA_VERIFY : CKA_DERIVE, true)});
    CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
    // Set before the first creation because a failed call may still have left an object on the
    // token.
    written = true;
    if (KResult rc = token.createObject(priv, h); isFailure(rc)) {
        // A module that does not know the key type says so through the
        // template (SoftHSM2 and X25519).
        for (CK_RV rv : {CKR_ATTRIBUTE_VALUE_INVALID, CKR_ATTRIBUTE_TYPE_INVALID, CKR_KEY_TYPE_INCONSISTENT,
                         CKR_TEMPLATE_INCONSISTENT})
            if (rc == p11Result(rv)) return kErrAlgorithm;
        return rc;
    }
    // The public object is made after the private one. Its result is returned as is, with written
    // already true.
    return token.createObject(pub, h);
}

}  // namespace zrx::tokenstorage
