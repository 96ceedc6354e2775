// Key pairs generated on the token, recorded before they are made so that
// what a killed program leaves is found and removed.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

namespace {

// CKA_EC_POINT is a DER OCTET STRING; some modules give the bare point.
std::string unwrapPoint(const std::string& value) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value.data());
    ASN1_OCTET_STRING* os = d2i_ASN1_OCTET_STRING(nullptr, &p, static_cast<long>(value.size()));
    if (!os) return value;
    std::string out(reinterpret_cast<const char*>(ASN1_STRING_get0_data(os)), ASN1_STRING_length(os));
    ASN1_OCTET_STRING_free(os);
    return p == reinterpret_cast<const unsigned char*>(value.data()) + value.size() ? out : value;
}

crypto::PkeyPtr pkeyFromParams(const char* type, OSSL_PARAM_BLD* bld) {
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* key = nullptr;
    if (params && ctx && EVP_PKEY_fromdata_init(ctx) == 1) EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    return crypto::PkeyPtr(key);
}

// The public key of a key pair on the token as an OpenSSL key: a value
// that cannot be read is the token's failure, one that is no key of the
// algorithm kErrKeyGen.
KResult readPublicKey(TCP11Token& token, CK_OBJECT_HANDLE pub, const crypto::KeyAlgorithm& alg, crypto::PkeyPtr& key) {
    key.reset();
    std::string a, b;
    switch (alg.kind) {
    case crypto::KeyAlgorithm::EC:
    case crypto::KeyAlgorithm::ECDH: {
        if (KResult rc = token.readAttribute(pub, CKA_EC_POINT, a); isFailure(rc)) return rc;
        const std::string point = unwrapPoint(a);
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        const char* curve = OBJ_nid2sn(alg.curveNid);
        if (bld && curve && OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, curve, 0) == 1 &&
            OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) == 1)
            key = pkeyFromParams("EC", bld);
        OSSL_PARAM_BLD_free(bld);
        break;
    }
    case crypto::KeyAlgorithm::RSA: {
        if (KResult rc = token.readAttribute(pub, CKA_MODULUS, a); isFailure(rc)) return rc;
        if (KResult rc = token.readAttribute(pub, CKA_PUBLIC_EXPONENT, b); isFailure(rc)) return rc;
        BIGNUM* n = BN_bin2bn(reinterpret_cast<const unsigned char*>(a.data()), static_cast<int>(a.size()), nullptr);
        BIGNUM* e = BN_bin2bn(reinterpret_cast<const unsigned char*>(b.data()), static_cast<int>(b.size()), nullptr);
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        if (bld && n && e && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
            OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e) == 1)
            key = pkeyFromParams("RSA", bld);
        OSSL_PARAM_BLD_free(bld);
        BN_free(n);
        BN_free(e);
        break;
    }
    case crypto::KeyAlgorithm::X25519: {
        if (KResult rc = token.readAttribute(pub, CKA_EC_POINT, a); isFailure(rc)) return rc;
        const std::string raw = unwrapPoint(a);
        key.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
        break;
    }
    default: break;
    }
    return key ? 0 : kErrKeyGen;
}

}  // namespace

KResult TCTokenKeyStorage::generateKey(const crypto::KeyAlgorithm& alg, const char* password, KeyRecord& rec) {
    if (!password) return kErrPassword;
    CK_MECHANISM mech{0, nullptr, 0};
    std::string params;
    CK_ULONG bits = 0;
    const unsigned char rsaExponent[] = {0x01, 0x00, 0x01};
    switch (alg.kind) {
    case crypto::KeyAlgorithm::EC:
    case crypto::KeyAlgorithm::ECDH:
        mech.mechanism = CKM_EC_KEY_PAIR_GEN;
        params = derOfObject(alg.curveNid);
        break;
    case crypto::KeyAlgorithm::RSA:
        mech.mechanism = CKM_RSA_PKCS_KEY_PAIR_GEN;
        bits = static_cast<CK_ULONG>(alg.bits);
        break;
    case crypto::KeyAlgorithm::X25519:
        mech.mechanism = CKM_EC_MONTGOMERY_KEY_PAIR_GEN;
        params = derOfObject(NID_X25519);
        break;
    default:
        // Ed25519 keys on a token could not sign through OpenSSL here.
        return kErrAlgorithm;
    }
    const bool sign = alg.canSign();
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    TCP11Token token;
    if (KResult rc = open(token, password, true, freshRule(true)); isFailure(rc)) return rc;

    // A random identifier until the key identifier is known.
    unsigned char tmpId[20];
    if (RAND_bytes(tmpId, sizeof tmpId) != 1) return kErrKeyGen;
    // Recorded before the key pair is made: no content names it until the
    // generation is saved, and a program killed before then leaves the
    // record, by which the key pair is found and removed.
    std::vector<std::string> recorded = {std::string(reinterpret_cast<const char*>(tmpId), sizeof tmpId)};
    CK_OBJECT_HANDLE record = CK_INVALID_HANDLE;
    if (KResult rc = writePending(token, PendingKind::generation, recorded, record); isFailure(rc)) {
        message_ = token.slot()->message();
        return rc;
    }
    std::vector<CK_ATTRIBUTE> pub = {attrBool(CKA_TOKEN, true), attrBool(CKA_PRIVATE, false),
                                     attrText(CKA_LABEL, kOurLabel), attr(CKA_ID, tmpId, sizeof tmpId)};
    std::vector<CK_ATTRIBUTE> priv = {attrBool(CKA_TOKEN, true),
                                      attrBool(CKA_PRIVATE, true),
                                      attrBool(CKA_SENSITIVE, true),
                                      attrBool(CKA_EXTRACTABLE, false),
                                      attrText(CKA_LABEL, kOurLabel),
                                      attr(CKA_ID, tmpId, sizeof tmpId),
                                      attrBool(sign ? CKA_SIGN : CKA_DERIVE, true)};
    pub.push_back(attrBool(sign ? CKA_VERIFY : CKA_DERIVE, true));
    if (!params.empty()) pub.push_back(attr(CKA_EC_PARAMS, params.data(), params.size()));
    if (bits) {
        pub.push_back(attr(CKA_MODULUS_BITS, &bits, sizeof bits));
        pub.push_back(attr(CKA_PUBLIC_EXPONENT, rsaExponent, sizeof rsaExponent));
    }
    CK_OBJECT_HANDLE hPub, hPriv;
    if (KResult rc = token.generateKeyPair(mech, pub, priv, hPub, hPriv); isFailure(rc)) {
        message_ = token.slot()->message();
        // A pair the token made while its answer was lost carries the
        // random identifier: it goes, and the record goes only once it is
        // seen gone (else the next opening, once this program ended, takes
        // it off).
        const std::string first = recorded.front();
        removeKeyPair(token, first);
        KResult unread = 0;
        if (seenGone(token, first, unread)) token.destroyObject(record);
        return rc;
    }
    crypto::PkeyPtr key;
    KResult rc = readPublicKey(token, hPub, alg, key);
    const std::string spki = key ? crypto::publicKeyDer(key.get()) : std::string();
    const std::string id = spki.empty() ? std::string() : crypto::keyIdOfSpki(spki);
    if (!isFailure(rc) && id.empty()) rc = kErrKeyGen;
    // The record names the key identifier too before the key pair takes it
    // (a token keeps a data object's value as it was made: a new record
    // replaces the first).
    CK_OBJECT_HANDLE renamed = CK_INVALID_HANDLE;
    if (!id.empty()) recorded.push_back(id);
    if (!isFailure(rc)) rc = writePending(token, PendingKind::generation, recorded, renamed);
    if (!isFailure(rc)) rc = token.destroyObject(record);
    if (!isFailure(rc)) rc = token.setAttribute(hPub, CKA_ID, id);
    if (!isFailure(rc)) rc = token.setAttribute(hPriv, CKA_ID, id);
    if (isFailure(rc)) {
        // The token's failure is the reason. The records go only with the
        // key pair: a pair that stays is settled by the next opening.
        message_ = token.slot()->message();
        const bool pubGone = !isFailure(token.destroyObject(hPub));
        const bool privGone = !isFailure(token.destroyObject(hPriv));
        if (pubGone && privGone)
            for (CK_OBJECT_HANDLE h : {record, renamed})
                if (h != CK_INVALID_HANDLE) token.destroyObject(h);
        return rc;
    }
    rec.algorithm = alg.text();
    rec.purpose = alg.purpose();
    rec.publicKey = spki;
    rec.id = id;
    rec.pkcs8.wipe();
    rec.handle = crypto::hexOf(id);
    return 0;
}

}  // namespace zrx
