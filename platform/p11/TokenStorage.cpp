// Key containers on PKCS#11 tokens: opening a session, loading, generating
// keys, signing through the token, finding and removing keys. Saving is in
// TokenStorageSave.cpp, importing software keys in TokenStorageImport.cpp.
// EC_KEY and RSA methods are the way OpenSSL 3 lets a key sign through
// outside code without a provider of our own; their declarations are
// marked deprecated, so the marks are switched off for this file.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "platform/p11/TokenStorage.h"
#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"
#include "platform/runtime/Log.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zrx {

using namespace container;
using namespace tokenstorage;

namespace {

CK_BBOOL kTrue = CK_TRUE;
CK_BBOOL kFalse = CK_FALSE;
// The purposes of the keys a container holds: signature and key agreement.
constexpr uint32_t kAllPurposes = crypto::kPurposeSign | crypto::kPurposeKA;

}  // namespace

namespace tokenstorage {

CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const void* value, size_t len) {
    return CK_ATTRIBUTE{type, const_cast<void*>(value), len};
}
CK_ATTRIBUTE attrText(CK_ATTRIBUTE_TYPE type, const char* text) { return attr(type, text, std::strlen(text)); }
CK_ATTRIBUTE attrBool(CK_ATTRIBUTE_TYPE type, bool v) { return attr(type, v ? &kTrue : &kFalse, sizeof(CK_BBOOL)); }

std::string derOfObject(int nid) {
    const ASN1_OBJECT* obj = OBJ_nid2obj(nid);
    if (!obj) return {};
    unsigned char* der = nullptr;
    const int len = i2d_ASN1_OBJECT(obj, &der);
    if (len <= 0) return {};
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(len));
    OPENSSL_free(der);
    return out;
}

uint64_t newestGeneration(const std::vector<ContentCopy>& copies) {
    uint64_t gen = 0;
    for (const ContentCopy& c : copies) gen = std::max(gen, c.generation);
    return gen;
}

KResult findOurData(TCP11Token& token, const char* label, std::vector<CK_OBJECT_HANDLE>& out) {
    CK_OBJECT_CLASS cls = CKO_DATA;
    return token.findObjects(
        {attr(CKA_CLASS, &cls, sizeof cls), attrText(CKA_APPLICATION, kOurApp), attrText(CKA_LABEL, label)}, out);
}

KResult findContent(TCP11Token& token, std::vector<ContentCopy>& copies, SecureBytes* newest) {
    copies.clear();
    std::vector<CK_OBJECT_HANDLE> objects;
    if (KResult rc = findOurData(token, kContentLabel, objects); isFailure(rc)) return rc;
    std::string best;
    uint64_t bestGen = 0;
    for (CK_OBJECT_HANDLE h : objects) {
        std::string v;
        if (KResult rc = token.readAttribute(h, CKA_VALUE, v); isFailure(rc)) {
            secureWipe(best.data(), best.size());
            copies.clear();
            return rc;
        }
        const uint64_t gen = generationOf(v);
        copies.push_back({h, gen});
        if (best.empty() || gen > bestGen) {
            secureWipe(best.data(), best.size());
            best = std::move(v);
            bestGen = gen;
        }
        secureWipe(v.data(), v.size());
    }
    if (newest) newest->assignBytes(best.data(), best.size());
    secureWipe(best.data(), best.size());
    return 0;
}

KResult findOurObjects(TCP11Token& token, CK_OBJECT_CLASS cls, const std::string& id,
                       std::vector<CK_OBJECT_HANDLE>& out) {
    std::vector<CK_ATTRIBUTE> t = {attr(CKA_CLASS, &cls, sizeof cls), attrText(CKA_LABEL, kOurLabel)};
    if (!id.empty()) t.push_back(attr(CKA_ID, id.data(), id.size()));
    return token.findObjects(t, out);
}

KResult hasMarker(TCP11Token& token, bool& marked) {
    std::vector<CK_OBJECT_HANDLE> markers;
    const KResult rc = findOurData(token, kMarkerLabel, markers);
    marked = !isFailure(rc) && !markers.empty();
    return rc;
}

KResult hasKeyValue(TCP11Token& token, CK_OBJECT_HANDLE h, bool& valued) {
    valued = false;
    for (CK_ATTRIBUTE_TYPE type : {CKA_VALUE, CKA_EC_POINT, CKA_MODULUS}) {
        std::string v;
        if (KResult rc = token.readAttribute(h, type, v); isFailure(rc)) return rc;
        valued = valued || !v.empty();
    }
    return 0;
}

KResult onlyOurUnsavedObjects(TCP11Token& token, const std::vector<std::string>* recorded, bool& only) {
    only = false;
    PinState pin;
    if (KResult rc = readPinState(token, pin); isFailure(rc)) return rc;
    if (pin.changedFromStart()) return 0;
    std::vector<CK_OBJECT_HANDLE> objs;
    if (KResult rc = token.findObjects({}, objs); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : objs) {
        std::string cls, label, id;
        for (auto [type, value] : {std::pair{CKA_CLASS, &cls}, {CKA_LABEL, &label}, {CKA_ID, &id}})
            if (KResult rc = token.readAttribute(h, type, *value); isFailure(rc)) return rc;
        if (cls.size() != sizeof(CK_OBJECT_CLASS)) continue;  // a remnant of no class
        CK_OBJECT_CLASS c = 0;
        std::memcpy(&c, cls.data(), sizeof c);
        if (label.empty()) {
            if (!id.empty()) {
                if (recorded && std::find(recorded->begin(), recorded->end(), id) != recorded->end()) continue;
                return 0;
            }
            // Neither label nor identifier: a remnant unless it has a value.
            bool valued = false;
            if (KResult rc = hasKeyValue(token, h, valued); isFailure(rc)) return rc;
            if (valued) return 0;
            continue;
        }
        // The module writes a key's label and identifier before its value:
        // a key of ours with a value has an identifier, and one without is
        // another program's.
        if (label == kOurLabel && c == CKO_PUBLIC_KEY && id.empty()) {
            bool valued = false;
            if (KResult rc = hasKeyValue(token, h, valued); isFailure(rc)) return rc;
            if (valued) return 0;
            continue;
        }
        if (label == kOurLabel && (c == CKO_PRIVATE_KEY || c == CKO_PUBLIC_KEY || c == CKO_CERTIFICATE)) continue;
        if (c == CKO_DATA && (label == kContentLabel || label == kPinStateLabel || label == kPendingLabel)) {
            std::string app;
            if (KResult rc = token.readAttribute(h, CKA_APPLICATION, app); isFailure(rc)) return rc;
            if (app == kOurApp) continue;
        }
        return 0;
    }
    only = true;
    return 0;
}

KResult removeKeyPair(TCP11Token& token, const std::string& id) {
    // An empty identifier would find every key pair of ours.
    if (id.empty()) return kErrInvalidArg;
    for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
        std::vector<CK_OBJECT_HANDLE> objs;
        if (KResult rc = findOurObjects(token, cls, id, objs); isFailure(rc)) return rc;
        for (CK_OBJECT_HANDLE h : objs)
            if (KResult rc = token.destroyObject(h); isFailure(rc)) return rc;
    }
    return 0;
}

KResult createPublicData(TCP11Token& token, const char* label, const std::string& value, CK_OBJECT_HANDLE& h) {
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    std::vector<CK_ATTRIBUTE> t = {attr(CKA_CLASS, &dataClass, sizeof dataClass),
                                   attrBool(CKA_TOKEN, true),
                                   attrBool(CKA_PRIVATE, false),
                                   attrText(CKA_APPLICATION, kOurApp),
                                   attrText(CKA_LABEL, label),
                                   attr(CKA_VALUE, value.data(), value.size())};
    return token.createObject(t, h);
}

KResult createMarker(TCP11Token& token, const std::string& name, CK_OBJECT_HANDLE& h) {
    return createPublicData(token, kMarkerLabel, name, h);
}

std::string subjectOf(const std::string& certDer, std::string* keyId) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(certDer.data());
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(certDer.size()));
    if (!x) return {};
    unsigned char* der = nullptr;
    const int len = i2d_X509_NAME(X509_get_subject_name(x), &der);
    std::string out = len > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<size_t>(len)) : std::string();
    OPENSSL_free(der);
    if (keyId) *keyId = crypto::keyIdOf(X509_get0_pubkey(x));
    X509_free(x);
    return out;
}

}  // namespace tokenstorage

namespace {

size_t pinLen(const char* pin) { return pin ? strnlen(pin, 4096) : 0; }

// Library failures of the token keep their own codes; a missing token is
// the containers' "no such device".
KResult deviceResult(KResult rc) { return rc == P11_E_NO_TOKEN ? kErrNoDevice : rc; }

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

// ---- signing through the token ----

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

// Drops the records whose key pairs are all gone (nothing is removed).
void dropSettledRecords(TCP11Token& token) {
    std::vector<KeyLeft> stayed;
    settlePending(token, SettleKeys::removeNone, {}, stayed);
}

}  // namespace

// ---- TCTokenKeyStorage ----

TCTokenKeyStorage::TCTokenKeyStorage(std::string location) : location_(std::move(location)) {
    tokenName_ = location_.size() > 2 && location_[0] == kTokenPrefix && location_[1] == ':' ? location_.substr(2)
                                                                                             : std::string();
}

KResult TCTokenKeyStorage::holdToken(TCTokenLock& lock, TCTokenLock::Mode mode) const {
    const KResult rc = lock.lock(tokenName_, mode);
    if (isFailure(rc)) {
        const char* text = containerCodeText(rc);
        message_ = text ? text : "";
    }
    return rc;
}

KResult TCTokenKeyStorage::openSession(TCP11Token& token, bool readWrite) const {
    if (tokenName_.empty()) return kErrInvalidArg;
    TCP11Slot* slot = nullptr;
    if (KResult rc = findTokenSlot(tokenName_.c_str(), &slot); isFailure(rc)) {
        message_ = p11ResultText(rc);
        return deviceResult(rc);
    }
    if (KResult rc = token.startSession(slot, readWrite); isFailure(rc)) {
        message_ = slot->message();
        return rc;
    }
    return 0;
}

KResult TCTokenKeyStorage::open(TCP11Token& token, const char* pin, bool readWrite, FreshToken fresh,
                                bool* onStartingPin) {
    if (onStartingPin) *onStartingPin = false;
    if (!pin) return kErrPassword;
    if (KResult rc = openSession(token, readWrite); isFailure(rc)) return rc;
    // Before any login: a PIN changed since this object's password last
    // logged in is not tried with that password. (A token that no longer
    // holds the record was set up anew or emptied: the fresh-token rule
    // below decides.)
    PinState pinState;
    if (KResult rc = readPinState(token, pinState); isFailure(rc)) {
        message_ = token.slot()->message();
        token.closeSession();
        return rc;
    }
    // (A change back to the starting PIN, a container cleaned away, is no
    // such change: the starting PIN is then the PIN, the record says so. A
    // new container's token that took a PIN meanwhile is told below.)
    if (pinKnown_ && fresh != FreshToken::required && pinState.present && !pinState.samePinAs(pinSeen_) &&
        !pinState.startingPin) {
        token.closeSession();
        message_ = containerCodeText(kErrChangedNotReread);
        return kErrChangedNotReread;
    }
    if (TCP11Lib* lib = token.slot()->lib(); moduleMayHoldOldPin(tokenName_, pinState, *lib)) {
        // Changed by another program since this program's module started:
        // the module started anew reads the PIN the token holds now.
        token.closeSession();
        lib->close();
        if (KResult rc = openSession(token, readWrite); isFailure(rc)) return rc;
        moduleHoldsPin(tokenName_, pinState, *lib);
    }
    TCP11Slot* slot = token.slot();
    const char* startingPin = getCTXDef_p();
    // The marker is public: a token showing it holds a saved container, and
    // its PIN is that container's password, never the starting PIN; so is
    // the PIN of a token whose record shows a change made and not set back
    // (a first save stopped before its marker). A lookup that fails tells
    // nothing: no PIN is guessed from it.
    bool saved = false;
    if (KResult rc = hasMarker(token, saved); isFailure(rc)) {
        message_ = slot->message();
        token.closeSession();
        return rc;
    }
    // A new container goes only onto a token that holds none: one that
    // another program gave a container meanwhile is told so before any
    // login (its PIN is that container's password), and nothing of it is
    // replaced.
    auto taken = [&] {
        token.closeSession();
        message_ = containerCodeText(kErrTokenTaken);
        return kErrTokenTaken;
    };
    if (fresh == FreshToken::required && (saved || pinState.changedFromStart())) return taken();
    KResult rc = 0;
    // Whether the starting PIN logged in where the password given was not
    // tried first.
    bool atStart = false;
    if (!saved && pinState.present && pinState.changing && std::strcmp(pin, startingPin) != 0) {
        // A PIN change recorded as under way and never as ended: a program
        // stopped between its PIN change and the record of its end.
        rc = loginAcrossChange(token, pin, readWrite, pinState, atStart);
    } else if (saved || pinState.changedFromStart() || std::strcmp(pin, startingPin) == 0) {
        rc = token.login(pin, false);
        // A change a stopped program left under way behind the marker (the
        // user's PIN change) is settled by the PIN that logged in: later
        // openings start no module anew for it.
        if (!isFailure(rc) && pinState.changing) settleChangeBehindMarker(token, pin, pinState);
    } else {
        // No container saved yet: most likely the starting PIN. Once it logs
        // in, the PIN given is known not to be the token's and is not tried.
        rc = token.login(startingPin, false);
        atStart = !isFailure(rc);
        if (rc == p11Result(CKR_PIN_INCORRECT)) {
            // A token set up elsewhere with a PIN of its own.
            rc = token.login(pin, false);
        }
    }
    // A change under way that went to this password: a first save's, whose
    // container stands.
    if (!isFailure(rc) && fresh == FreshToken::required && pinState.changedFromStart()) return taken();
    if (!isFailure(rc) && atStart) {
        // The reason is what the token holds, never a PIN refusal that
        // no token made: no saved container (a load finds none), or
        // another program's objects.
        std::vector<std::string> recorded;
        bool ours = false;
        rc = recordedKeyIds(token, recorded);
        if (!isFailure(rc)) rc = onlyOurUnsavedObjects(token, &recorded, ours);
        if (isFailure(rc)) {
            message_ = slot->message();
            token.closeSession();
            return rc;
        }
        if (!ours) {
            token.closeSession();
            message_ = containerCodeText(kErrForeignObjects);
            return kErrForeignObjects;
        }
        if (fresh != FreshToken::refuse) {
            if (onStartingPin) *onStartingPin = true;
            if (fresh == FreshToken::required) tookFresh_ = true;
        } else {
            token.closeSession();
            message_ = containerCodeText(kErrNoFile);
            return kErrNoFile;
        }
    }
    if (isFailure(rc)) {
        message_ = slot->message();
        token.closeSession();
        return rc;
    }
    pinSeen_ = pinState;
    pinKnown_ = true;
    return 0;
}

void TCTokenKeyStorage::settleChangeBehindMarker(TCP11Token& token, const char* pin, PinState& pinState) {
    // Whichever PIN the stopped change left, the one given logged in: the
    // change counts as done (a window whose password logged in before it is
    // asked to open the container again, without a login). Written in a
    // read-write session beside this one, which shares its login; a record
    // that cannot be written stays under way for the next opening.
    TCP11Token rw;
    if (isFailure(rw.startSession(token.slot(), true))) return;
    PinState settled = pinState;
    settled.changing = false;
    settled.startingPin = std::strcmp(pin, getCTXDef_p()) == 0;
    settled.done = TP11Moment::now();
    if (isFailure(writePinState(rw, settled))) return;
    pinState = settled;
    moduleHoldsPin(tokenName_, pinState, *token.slot()->lib());
}

KResult TCTokenKeyStorage::loginAcrossChange(TCP11Token& token, const char* pin, bool readWrite, PinState& pinState,
                                             bool& atStart) {
    atStart = false;
    const char* startingPin = getCTXDef_p();
    // The PIN the change went to is tried first: a stop leaves it there
    // from the PIN change on, and a failed change sets its record back.
    // Only a stop at the PIN change itself leaves the old one, refused once:
    // the record written then tells every later opening which PIN stands.
    const bool toStart = pinState.startingPin;
    const char* to = toStart ? startingPin : pin;
    const char* from = toStart ? pin : startingPin;
    bool changed = true;
    KResult rc = token.login(to, false);
    if (rc == p11Result(CKR_PIN_INCORRECT)) {
        changed = false;
        rc = token.login(from, false);
    }
    if (isFailure(rc)) return rc;
    // The record is written in a read-write session beside this one, which
    // shares its login. A record that cannot be written stays under way:
    // the next opening settles it the same way.
    TCP11Token rw;
    if (isFailure(rw.startSession(token.slot(), true))) {
        atStart = changed == toStart;
        return 0;
    }
    PinState settled = pinState;
    settled.changing = false;
    settled.done = TP11Moment::now();
    if (changed) {
        // The change stands: finished.
        atStart = toStart;
    } else if (toStart) {
        // A clean stopped before it set the starting PIN back: the container
        // is gone (its content and marker went before the PIN change), so
        // the clean is finished; a token that still holds content keeps the
        // password, and the record says so.
        std::vector<CK_OBJECT_HANDLE> copies, markers;
        const bool held = isFailure(findOurData(rw, kContentLabel, copies)) ||
                          isFailure(findOurData(rw, kMarkerLabel, markers)) || !copies.empty() || !markers.empty();
        if (!held) {
            PinState state = settled;
            // The record of the stopped change counts as the one before.
            state.startingPin = false;
            const KResult back = changePinRecorded(rw, pin, startingPin, state, true);
            // (A change settled by a login of its own ended the module this
            // session belonged to: it opens again, sharing that login.)
            if (!token.hasSession())
                if (KResult rc = token.startSession(rw.slot(), readWrite); isFailure(rc)) return rc;
            if (!isFailure(back)) {
                // (A record of its end that could not be written leaves
                // this change under way, for the next opening to settle.)
                pinState = state;
                atStart = true;
                moduleHoldsPin(tokenName_, pinState, *token.slot()->lib());
                return 0;
            }
            // The PIN the change came from may be gone with it.
            if (back == kErrPinChangeOutcomeUnknown) return back;
        }
        settled.startingPin = false;
    } else {
        // A first save stopped before its PIN change: the token is at its
        // starting PIN, as the record now says.
        settled.startingPin = true;
        atStart = true;
    }
    if (!isFailure(writePinState(rw, settled))) {
        pinState = settled;
        moduleHoldsPin(tokenName_, pinState, *token.slot()->lib());
    }
    return 0;
}

bool TCTokenKeyStorage::exists() const {
    TCTokenLock lock;
    if (isFailure(holdToken(lock, TCTokenLock::Mode::shared))) return false;
    TCP11Token token;
    bool marked = false;
    return !isFailure(openSession(token, false)) && !isFailure(hasMarker(token, marked)) && marked;
}

KResult TCTokenKeyStorage::load(const char* password, ContainerImage& out) {
    if (!password) return kErrPassword;
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    TCP11Token token;
    bool onStartingPin = false;
    if (KResult rc = open(token, password, false, FreshToken::useStartingPin, &onStartingPin); isFailure(rc)) return rc;
    bool marked = false;
    if (KResult rc = hasMarker(token, marked); isFailure(rc)) return rc;
    // A fresh token holds no container. Without the marker, a content copy
    // read at the starting PIN is what a first save left when it stopped
    // before the PIN change: not saved either. Read under another PIN, the
    // PIN change was made and the copy is the saved container; its marker,
    // the save's last step, is put back.
    const bool fresh = onStartingPin || (!marked && std::strcmp(password, getCTXDef_p()) == 0);
    KResult found = 0;
    std::vector<ContentCopy> copies;
    ContainerImage image;
    // The keys the token's container names (none without a content); while
    // they are not known, no record removes a key.
    std::vector<std::string> namedIds;
    SettleKeys settle = SettleKeys::removeUnnamed;
    if (fresh) {
        found = kErrNoFile;
    } else {
        SecureBytes value;
        if (KResult rc = findContent(token, copies, &value); isFailure(rc)) return rc;
        if (copies.empty()) {
            found = kErrNoFile;
        } else if (KResult rc = decodeContentValue(value, image); isFailure(rc)) {
            message_ = containerCodeText(rc);
            found = rc;
            settle = SettleKeys::contentUnknown;
        } else {
            for (const KeyRecord& k : image.keys) namedIds.push_back(k.id);
            // Every key the content names must still be on the token.
            for (const KeyRecord& k : image.keys) {
                if (k.handle.empty()) continue;
                std::vector<CK_OBJECT_HANDLE> objs;
                if (KResult rc = findOurObjects(token, CKO_PRIVATE_KEY, k.id, objs); isFailure(rc)) return rc;
                if (objs.empty()) {
                    message_ = containerCodeText(kErrKeyMissing);
                    found = kErrKeyMissing;
                    settle = SettleKeys::contentUnknown;
                    break;
                }
            }
        }
    }
    // What a program killed in a save or generation left is settled at
    // every opening, also one that finds no container: records of keys to
    // remove, and the marker a first save stopped before.
    // (Records that cannot be looked up wait for the next opening.)
    std::vector<CK_OBJECT_HANDLE> pending;
    if (isFailure(findOurData(token, kPendingLabel, pending))) pending.clear();
    const bool markBack = !fresh && !marked && found == 0;
    if (markBack || !pending.empty()) {
        // A read-write session beside this one shares its login (logins are
        // per token): the PIN is not tried a second time in one opening,
        // where each refusal of the starting PIN counts toward a lock-out.
        TCP11Token rw;
        if (!isFailure(rw.startSession(token.slot(), true))) {
            CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
            if (markBack) createMarker(rw, image.meta.name, h);
            if (!pending.empty()) {
                std::vector<KeyLeft> stayed;
                settlePending(rw, settle, namedIds, stayed);
                // Named as left only when not seen gone on a second look.
                for (const KeyLeft& left : stayed) {
                    KResult unread = 0;
                    if (!seenGone(rw, left.id, unread))
                        KV_HLogFmtText(unread ? unread : left.why,
                                       "Ключ %s удалён из контейнера, но остался на носителе '%s'",
                                       crypto::hexOf(left.id).c_str(), location_.c_str());
                }
            }
        }
    }
    // No content copy on a token that shows a container of ours (its
    // marker, or its PIN changed from the starting one): a clean, or a
    // failed save taking away what it added, stopped after the content
    // went. It is finished now: the token is fresh again.
    if (found == kErrNoFile && !fresh && copies.empty() && (marked || pinSeen_.changedFromStart()))
        finishStoppedClean(token, password);
    if (isFailure(found)) return found;
    image.meta.mediaType = kTokenMediaType;
    image.meta.location = location_;
    seenGeneration_ = newestGeneration(copies);
    loaded_ = true;
    out = std::move(image);
    return 0;
}

void TCTokenKeyStorage::finishStoppedClean(TCP11Token& token, const char* password) {
    // In a read-write session beside the opening's, which shares its login.
    TCP11Token rw;
    if (isFailure(rw.startSession(token.slot(), true))) return;
    // The marker and the certificate objects no content names go; then the
    // starting PIN is set back from the password that logged in, recorded.
    // What cannot go leaves the PIN as it is, for the next opening to try
    // again.
    for (CK_OBJECT_CLASS cls : {CKO_DATA, CKO_CERTIFICATE}) {
        std::vector<CK_OBJECT_HANDLE> objs;
        const KResult found =
            cls == CKO_DATA ? findOurData(rw, kMarkerLabel, objs) : findOurObjects(rw, CKO_CERTIFICATE, {}, objs);
        if (isFailure(found)) return;
        for (CK_OBJECT_HANDLE h : objs)
            if (isFailure(rw.destroyObject(h))) return;
    }
    if (std::strcmp(password, getCTXDef_p()) == 0) return;
    PinState state = pinSeen_;
    if (KResult rc = changePinRecorded(rw, password, getCTXDef_p(), state, true); isFailure(rc)) {
        KV_HLogFmtText(rc, "Пароль токена '%s' не возвращён к начальному", location_.c_str());
        return;
    }
    pinSeen_ = state;
    moduleHoldsPin(tokenName_, state, *rw.slot()->lib());
}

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

KResult TCTokenKeyStorage::findKeys(const char*, uint32_t purposeMask, std::string* storageName) {
    if (storageName) storageName->clear();
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::shared); isFailure(rc)) return rc;
    TCP11Token token;
    // Without a login: public key objects show every key pair, and a login
    // with the password typed for new keys would count toward the lock-out.
    if (KResult rc = openSession(token, false); isFailure(rc)) return rc;
    if (storageName) *storageName = tokenName_;
    const CK_OBJECT_CLASS cls = CKO_PUBLIC_KEY;
    for (uint32_t purpose : {crypto::kPurposeSign, crypto::kPurposeKA}) {
        if (!(purposeMask & purpose)) continue;
        const CK_ATTRIBUTE_TYPE use = purpose == crypto::kPurposeSign ? CKA_VERIFY : CKA_DERIVE;
        std::vector<CK_OBJECT_HANDLE> objs;
        // Only key pairs this program made or imported: another
        // application's keys on a shared token are not ours to report.
        if (KResult rc = token.findObjects(
                {attr(CKA_CLASS, &cls, sizeof cls), attrBool(use, true), attrText(CKA_LABEL, kOurLabel)}, objs);
            isFailure(rc))
            return rc;
        if (!objs.empty()) return 0;
    }
    return kErrNotFound;
}

KResult TCTokenKeyStorage::clean(const char* password, uint32_t purposeMask) {
    if (!password) return kErrPassword;
    // One lock for the whole: the load and the save inside nest in it.
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    ContainerImage image;
    const KResult loaded = load(password, image);
    // A damaged content is no reason to keep keys the user wants gone.
    if (isFailure(loaded) && loaded != kErrNoFile && loaded != kErrFormat && loaded != kErrContentDamaged &&
        loaded != kErrKeyMissing)
        return loaded;
    TCP11Token token;
    bool onStartingPin = false;
    if (KResult rc = open(token, password, true, FreshToken::useStartingPin, &onStartingPin); isFailure(rc)) return rc;

    // Our keys of the purposes go, with their requests and certificates;
    // keys a program still running generated and has not saved yet stay
    // (that program's save would otherwise lose them). Both halves are
    // looked at: a clean stopped between the halves of a pair left a public
    // key alone, which is still ours to remove. A key whose purpose or
    // identifier cannot be read fails the clean: nothing is removed on a
    // guess, nor kept unnamed.
    std::vector<std::string> gone, running;
    auto among = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    if (KResult rc = unsavedKeysOfRunningPrograms(token, running); isFailure(rc)) return rc;
    for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
        std::vector<CK_OBJECT_HANDLE> keys;
        if (KResult rc = findOurObjects(token, cls, {}, keys); isFailure(rc)) return rc;
        const CK_ATTRIBUTE_TYPE signs = cls == CKO_PRIVATE_KEY ? CKA_SIGN : CKA_VERIFY;
        for (CK_OBJECT_HANDLE h : keys) {
            std::string canSign, canDerive, id;
            for (auto [type, value] : {std::pair{signs, &canSign}, {CKA_DERIVE, &canDerive}, {CKA_ID, &id}})
                if (KResult rc = token.readAttribute(h, type, *value); isFailure(rc)) return rc;
            auto yes = [](const std::string& v) { return v.size() == sizeof(CK_BBOOL) && v[0]; };
            const bool match = ((purposeMask & crypto::kPurposeSign) && yes(canSign)) ||
                               ((purposeMask & crypto::kPurposeKA) && yes(canDerive));
            if (match && !id.empty() && !among(running, id) && !among(gone, id)) gone.push_back(id);
        }
    }
    auto isGone = [&](const std::string& id) { return among(gone, id); };
    // The keys to remove are recorded before the content stops naming them:
    // a clean stopped after that leaves the record, and the next opening
    // (which finds no content naming them) finishes the removal.
    if (!gone.empty()) {
        CK_OBJECT_HANDLE record = CK_INVALID_HANDLE;
        if (KResult rc = writePending(token, PendingKind::save, gone, record); isFailure(rc)) {
            message_ = token.slot()->message();
            return rc;
        }
    }
    // Their certificate objects go before the content: the content is what
    // names them, and a save makes any it still names again.
    std::vector<CK_OBJECT_HANDLE> certs;
    if (KResult rc = findOurObjects(token, CKO_CERTIFICATE, {}, certs); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : certs) {
        std::string id;
        if (KResult rc = token.readAttribute(h, CKA_ID, id); isFailure(rc)) return rc;
        if (isGone(id))
            if (KResult rc = token.destroyObject(h); isFailure(rc)) return rc;
    }
    // The content that no longer names them is written next: a failure
    // here leaves the keys and the content as they were. A content that
    // cannot be read (damaged, or naming a key gone) names nothing a clean
    // of every purpose keeps.
    bool contentGoes = loaded != kErrNoFile && (purposeMask & kAllPurposes) == kAllPurposes;
    if (!isFailure(loaded)) {
        std::erase_if(image.keys, [&](const KeyRecord& k) { return (k.purpose & purposeMask) || isGone(k.id); });
        std::erase_if(image.requests,
                      [&](const RequestRecord& r) { return (r.purpose & purposeMask) || isGone(r.keyId); });
        std::erase_if(image.certs, [&](const CertRecord& c) {
            std::string id;
            subjectOf(c.der, &id);
            return isGone(id);
        });
        contentGoes = image.keys.empty() && image.certs.empty() && image.requests.empty();
        if (!contentGoes) {
            token.closeSession();
            if (KResult rc = save(password, image); isFailure(rc)) return rc;
            if (KResult rc = open(token, password, true); isFailure(rc)) return rc;
        }
    }
    if (contentGoes) {
        // Nothing of the container is left: its content copies go (and
        // its marker below, with every other one left).
        std::vector<CK_OBJECT_HANDLE> copies;
        if (KResult rc = findOurData(token, kContentLabel, copies); isFailure(rc)) return rc;
        for (CK_OBJECT_HANDLE h : copies)
            if (KResult rc = token.destroyObject(h); isFailure(rc)) return rc;
    }
    for (const std::string& id : gone)
        if (KResult rc = removeKeyPair(token, id); isFailure(rc)) return rc;
    dropSettledRecords(token);
    // Whether the token holds a container is what it holds now, not what
    // the load found: a clean stopped by a failure after the content went
    // leaves a marker or the PIN, and this one, tried again, finishes it.
    std::vector<CK_OBJECT_HANDLE> copies;
    if (KResult rc = findOurData(token, kContentLabel, copies); isFailure(rc)) return rc;
    if (!copies.empty()) return 0;
    std::vector<CK_OBJECT_HANDLE> markers;
    if (KResult rc = findOurData(token, kMarkerLabel, markers); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : markers)
        if (KResult rc = token.destroyObject(h); isFailure(rc)) return rc;
    // A token that holds no container is at its starting PIN: the next
    // program opens it so, without a login refused. That is so for one that
    // held a container of ours (the load read it, its marker was left, or
    // the PIN record shows the PIN changed from the starting one); a token
    // set up elsewhere with a PIN of its own keeps it. The PIN is the
    // password that logged in (none is guessed); it goes back recorded: the
    // record tells the programs that knew the old PIN (their modules may
    // hold it) that the starting PIN is the PIN now.
    const bool held = !isFailure(loaded) || !markers.empty() || pinSeen_.changedFromStart();
    if (held && !onStartingPin && std::strcmp(password, getCTXDef_p()) != 0) {
        PinState state = pinSeen_;
        if (KResult rc = changePinRecorded(token, password, getCTXDef_p(), state, true); isFailure(rc)) {
            message_ = token.slot()->message();
            return rc;
        }
        pinSeen_ = state;
        moduleHoldsPin(tokenName_, state, *token.slot()->lib());
    }
    return 0;
}

KResult TCTokenKeyStorage::removeKey(const KeyRecord& rec, const char* password) {
    if (rec.handle.empty() || rec.id.empty()) return 0;
    if (!password) return kErrPassword;
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    TCP11Token token;
    if (KResult rc = open(token, password, true, freshRule(false)); isFailure(rc)) return rc;
    if (KResult rc = removeKeyPair(token, rec.id); isFailure(rc)) return rc;
    dropSettledRecords(token);
    return 0;
}

KResult TCTokenKeyStorage::changeDevicePassword(const char* oldPassword, const char* newPassword) {
    if (!oldPassword || !pinLen(newPassword)) return kErrPassword;
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    TCP11Token token;
    bool onStartingPin = false;
    if (KResult rc = open(token, oldPassword, true, FreshToken::useStartingPin, &onStartingPin); isFailure(rc))
        return rc;
    if (onStartingPin) {
        // A fresh token takes its PIN with the first content saved: nothing
        // to change before that, when it holds keys of that generation.
        std::vector<CK_OBJECT_HANDLE> keys;
        if (KResult rc = token.findObjects({}, keys); isFailure(rc)) return rc;
        return !keys.empty() ? 0 : p11Result(CKR_PIN_INCORRECT);
    }
    // Recorded, so that the other windows and programs on the token learn of
    // the change before they log in with the old password.
    PinState state = pinSeen_;
    if (KResult rc = changePinRecorded(token, oldPassword, newPassword, state); isFailure(rc)) {
        message_ = token.slot()->message();
        return rc;
    }
    pinSeen_ = state;
    moduleHoldsPin(tokenName_, state, *token.slot()->lib());
    return 0;
}

KResult takeTokenSignFailure() {
    const KResult rc = t_signFailure;
    t_signFailure = 0;
    return rc;
}

ForeignObjects tokenForeignObjects(const std::string& tokenName) {
    TCTokenLock lock;
    if (isFailure(lock.lock(tokenName, TCTokenLock::Mode::shared))) return ForeignObjects::unknown;
    TCP11Slot* slot = nullptr;
    if (isFailure(findTokenSlot(tokenName.c_str(), &slot))) return ForeignObjects::unknown;
    TCP11Token token;
    if (isFailure(token.startSession(slot, false))) return ForeignObjects::unknown;
    std::vector<CK_OBJECT_HANDLE> objs;
    if (isFailure(token.findObjects({}, objs))) return ForeignObjects::unknown;
    // An object that cannot be read may be another program's: unless
    // another one is seen to be, whether there are any is not known.
    ForeignObjects seen = ForeignObjects::none;
    for (CK_OBJECT_HANDLE h : objs) {
        std::string label, app;
        if (isFailure(token.readAttribute(h, CKA_LABEL, label)) ||
            isFailure(token.readAttribute(h, CKA_APPLICATION, app))) {
            seen = ForeignObjects::unknown;
            continue;
        }
        if (label != kOurLabel && app != kOurApp) return ForeignObjects::present;
    }
    return seen;
}

std::unique_ptr<TCKeyStorage> makeTokenKeyStorage(const std::string& location) {
    return std::make_unique<TCTokenKeyStorage>(location);
}

void registerTokenKeyStorage() {
    static std::once_flag once;
    std::call_once(once, [] { registerKeyStorage({kTokenPrefix, kTokenMediaType, "HSM-токен", makeTokenKeyStorage}); });
}

}  // namespace zrx
