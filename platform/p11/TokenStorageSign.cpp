// Signing keys whose signatures the token makes (C_Sign), under the
// token's lock. EC_KEY and RSA methods are the way OpenSSL 3 lets a key
// sign through outside code without a provider of our own; their
// declarations are marked deprecated, so the marks are switched off for
// this file.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstring>

#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

namespace {

thread_local KResult t_signFailure = 0;

struct SignContext {
    std::string tokenName;
    std::unique_ptr<TCP11Token> token;
    CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;

    // Signs under the token's lock, shared: the session logged in when the
    // key was made, and signing writes nothing.
    KResult sign(CK_MECHANISM& mech, const std::string& data, std::string& signature) {
        TCTokenLock lock;
        KResult rc = lock.lock(tokenName, TCTokenLock::Mode::shared);
        if (!isFailure(rc)) rc = token->sign(key, mech, data, signature);
        t_signFailure = isFailure(rc) ? rc : 0;
        return rc;
    }
};

void freeSignContext(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<SignContext*>(ptr); }

int ecIndex() {
    static const int index = EC_KEY_get_ex_new_index(0, nullptr, nullptr, nullptr, freeSignContext);
    return index;
}
int rsaIndex() {
    static const int index = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, freeSignContext);
    return index;
}

// ECDSA on the token; the raw r||s signature becomes an ECDSA_SIG, which
// OpenSSL then writes in its DER form.
ECDSA_SIG* tokenEcdsaSign(const unsigned char* dgst, int dlen, const BIGNUM*, const BIGNUM*, EC_KEY* ec) {
    auto* ctx = static_cast<SignContext*>(EC_KEY_get_ex_data(ec, ecIndex()));
    if (!ctx || !ctx->token || dlen < 0) return nullptr;
    CK_MECHANISM mech{CKM_ECDSA, nullptr, 0};
    std::string sig;
    if (isFailure(ctx->sign(mech, std::string(reinterpret_cast<const char*>(dgst), dlen), sig)) || sig.empty() ||
        sig.size() % 2)
        return nullptr;
    const int half = static_cast<int>(sig.size() / 2);
    const auto* raw = reinterpret_cast<const unsigned char*>(sig.data());
    BIGNUM* r = BN_bin2bn(raw, half, nullptr);
    BIGNUM* s = BN_bin2bn(raw + half, half, nullptr);
    ECDSA_SIG* out = ECDSA_SIG_new();
    if (!r || !s || !out || ECDSA_SIG_set0(out, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(out);
        return nullptr;
    }
    return out;
}

const EC_KEY_METHOD* tokenEcMethod() {
    static EC_KEY_METHOD* method = [] {
        EC_KEY_METHOD* m = EC_KEY_METHOD_new(EC_KEY_OpenSSL());
        int (*sign)(int, const unsigned char*, int, unsigned char*, unsigned int*, const BIGNUM*, const BIGNUM*,
                    EC_KEY*) = nullptr;
        int (*setup)(EC_KEY*, BN_CTX*, BIGNUM**, BIGNUM**) = nullptr;
        EC_KEY_METHOD_get_sign(m, &sign, &setup, nullptr);
        EC_KEY_METHOD_set_sign(m, sign, setup, tokenEcdsaSign);
        return m;
    }();
    return method;
}

// RSA PKCS#1 v1.5: OpenSSL builds the DigestInfo, the token pads and signs.
int tokenRsaPrivEnc(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
    auto* ctx = static_cast<SignContext*>(RSA_get_ex_data(rsa, rsaIndex()));
    if (!ctx || !ctx->token || padding != RSA_PKCS1_PADDING || flen < 0) return -1;
    CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
    std::string sig;
    if (isFailure(ctx->sign(mech, std::string(reinterpret_cast<const char*>(from), flen), sig)) ||
        sig.size() > static_cast<size_t>(RSA_size(rsa)))
        return -1;
    std::memcpy(to, sig.data(), sig.size());
    return static_cast<int>(sig.size());
}

const RSA_METHOD* tokenRsaMethod() {
    static RSA_METHOD* method = [] {
        RSA_METHOD* m = RSA_meth_dup(RSA_PKCS1_OpenSSL());
        RSA_meth_set1_name(m, "ZrX509 PKCS#11 token");
        RSA_meth_set_priv_enc(m, tokenRsaPrivEnc);
        return m;
    }();
    return method;
}

}  // namespace

crypto::PkeyPtr TCTokenKeyStorage::signingKey(const KeyRecord& rec, const char* password, KResult* why) {
    // Keys kept in software (none are made here, but content may hold them).
    if (!rec.pkcs8.empty()) return TCKeyStorage::signingKey(rec, password, why);
    // The token's refusal is the reason, not a missing key: a PIN another
    // program changed asks for the container to be opened again.
    if (why) *why = kErrNoSigningKey;
    auto refused = [why](KResult rc) {
        if (why) *why = rc;
        return crypto::PkeyPtr();
    };
    if (!password) return refused(kErrPassword);
    if (rec.id.empty()) return nullptr;
    crypto::PkeyPtr pub = crypto::publicKeyFromDer(rec.publicKey);
    if (!pub) return nullptr;
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return refused(rc);
    auto ctx = std::make_unique<SignContext>();
    ctx->tokenName = tokenName_;
    ctx->token = std::make_unique<TCP11Token>();
    if (KResult rc = open(*ctx->token, password, false, freshRule(false)); isFailure(rc)) return refused(rc);
    std::vector<CK_OBJECT_HANDLE> objs;
    if (KResult rc = findOurObjects(*ctx->token, CKO_PRIVATE_KEY, rec.id, objs); isFailure(rc)) return refused(rc);
    if (objs.empty()) return nullptr;
    ctx->key = objs[0];

    crypto::PkeyPtr out(EVP_PKEY_new());
    if (!out) return nullptr;
    switch (EVP_PKEY_get_base_id(pub.get())) {
    case EVP_PKEY_EC: {
        EC_KEY* ec = EVP_PKEY_get1_EC_KEY(pub.get());
        if (!ec || EC_KEY_set_method(ec, tokenEcMethod()) != 1 || EC_KEY_set_ex_data(ec, ecIndex(), ctx.get()) != 1) {
            EC_KEY_free(ec);
            return nullptr;
        }
        ctx.release();  // the key owns it now
        if (EVP_PKEY_assign_EC_KEY(out.get(), ec) != 1) {
            EC_KEY_free(ec);
            return nullptr;
        }
        return out;
    }
    case EVP_PKEY_RSA: {
        RSA* rsa = EVP_PKEY_get1_RSA(pub.get());
        if (!rsa || RSA_set_method(rsa, tokenRsaMethod()) != 1 || RSA_set_ex_data(rsa, rsaIndex(), ctx.get()) != 1) {
            RSA_free(rsa);
            return nullptr;
        }
        ctx.release();
        if (EVP_PKEY_assign_RSA(out.get(), rsa) != 1) {
            RSA_free(rsa);
            return nullptr;
        }
        return out;
    }
    default: return nullptr;
    }
}

KResult takeTokenSignFailure() {
    const KResult rc = t_signFailure;
    t_signFailure = 0;
    return rc;
}

}  // namespace zrx
