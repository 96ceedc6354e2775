// The objects this program keeps on a token (TokenObjects.h): attribute
// templates, finding our objects, the one rule of a fresh token's objects,
// key pairs and the public data objects.
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

#include "platform/p11/TokenObjects.h"

namespace zrx::tokenstorage {

using namespace container;

namespace {

CK_BBOOL kTrue = CK_TRUE;
CK_BBOOL kFalse = CK_FALSE;

}  // namespace

// The value is not copied: the entry points at the caller's bytes, which must stay alive until the
// template has been used.
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const void* value, size_t len) {
    return CK_ATTRIBUTE{type, const_cast<void*>(value), len};
}
// The length is the text's strlen, so no terminating zero is stored: "ZrX509" gives a 6-byte
// attribute.
CK_ATTRIBUTE attrText(CK_ATTRIBUTE_TYPE type, const char* text) { return attr(type, text, std::strlen(text)); }
// The entry points at kTrue or kFalse, which live for the whole program, so the template may
// outlive this call.
CK_ATTRIBUTE attrBool(CK_ATTRIBUTE_TYPE type, bool v) { return attr(type, v ? &kTrue : &kFalse, sizeof(CK_BBOOL)); }

// Answers empty when OpenSSL knows no object for nid or the encoding fails; i2d_ASN1_OBJECT
// allocates der itself, which is freed once copied.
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

// 0 for an empty list.
uint64_t newestGeneration(const std::vector<ContentCopy>& copies) {
    uint64_t gen = 0;
    for (const ContentCopy& c : copies) gen = std::max(gen, c.generation);
    return gen;
}

// All three attributes must match, so another program's data object with our label but another
// application is not found.
KResult findOurData(TCP11Token& token, const char* label, std::vector<CK_OBJECT_HANDLE>& out) {
    CK_OBJECT_CLASS cls = CKO_DATA;
    return token.findObjects(
        {attr(CKA_CLASS, &cls, sizeof cls), attrText(CKA_APPLICATION, kOurApp), attrText(CKA_LABEL, label)}, out);
}

// On any read failure copies is cleared, best is wiped and newest is left untouched. The first
// copy read is always taken, and later ones replace it only with a strictly higher generation:
// generations 3, 5, 5 keep the first copy of generation 5. With no copies, newest gets empty
// bytes.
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
        // Wipes v when it was not moved into best.
        secureWipe(v.data(), v.size());
    }
    if (newest) newest->assignBytes(best.data(), best.size());
    secureWipe(best.data(), best.size());
    return 0;
}

KResult findOurObjects(TCP11Token& token, CK_OBJECT_CLASS cls, const std::string& id,
                       std::vector<CK_OBJECT_HANDLE>& out) {
    // Matches on our label, not on the application; an empty id adds no CKA_ID, so every object of
    // ours of that class matches.
    std::vector<CK_ATTRIBUTE> t = {attr(CKA_CLASS, &cls, sizeof cls), attrText(CKA_LABEL, kOurLabel)};
    if (!id.empty()) t.push_back(attr(CKA_ID, id.data(), id.size()));
    return token.findObjects(t, out);
}

KResult hasMarker(TCP11Token& token, bool& marked) {
    std::vector<CK_OBJECT_HANDLE> markers;
    const KResult rc = findOurData(token, kMarkerLabel, markers);
    // marked is false whenever the search fails.
    marked = !isFailure(rc) && !markers.empty();
    return rc;
}

KResult hasKeyValue(TCP11Token& token, CK_OBJECT_HANDLE h, bool& valued) {
    valued = false;
    // All three are read and any non-empty one sets valued; the first read failure is answered.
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
    // A PIN changed from the start answers 0 with only still false, since only is set true only
    // after every object has passed.
    if (pin.changedFromStart()) return 0;
    std::vector<CK_OBJECT_HANDLE> objs;
    // An empty template finds every object the session can see.
    if (KResult rc = token.findObjects({}, objs); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : objs) {
        std::string cls, label, id;
        // Class, label and identifier are all read before deciding, and one unreadable attribute
        // fails the whole.
        for (auto [type, value] : {std::pair{CKA_CLASS, &cls}, {CKA_LABEL, &label}, {CKA_ID, &id}})
            if (KResult rc = token.readAttribute(h, type, *value); isFailure(rc)) return rc;
        if (cls.size() != sizeof(CK_OBJECT_CLASS)) continue;  // a remnant of no class
        CK_OBJECT_CLASS c = 0;
        std::memcpy(&c, cls.data(), sizeof c);
        if (label.empty()) {
            if (!id.empty()) {
                // With recorded null, no unlabelled object with an identifier counts as ours.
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
        // Our labelled private keys and certificates pass here with or without an identifier.
        if (label == kOurLabel && (c == CKO_PRIVATE_KEY || c == CKO_PUBLIC_KEY || c == CKO_CERTIFICATE)) continue;
        // A data object counts as ours only with one of these labels and our application; anything
        // else ends the walk with only false.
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
    // Private halves go first, and the first failure stops the walk, which can leave a public half
    // after its private one is gone.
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
    // CKA_PRIVATE false makes the object readable without a login; CKA_TOKEN true keeps it on the
    // token past the session.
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
    // d2i_X509 advances p; on a parse failure the answer is empty and keyId is left unchanged.
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(certDer.size()));
    if (!x) return {};
    unsigned char* der = nullptr;
    const int len = i2d_X509_NAME(X509_get_subject_name(x), &der);
    // A subject that cannot be encoded gives an empty answer, yet keyId is still filled.
    std::string out = len > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<size_t>(len)) : std::string();
    OPENSSL_free(der);
    if (keyId) *keyId = crypto::keyIdOf(X509_get0_pubkey(x));
    X509_free(x);
    return out;
}

}  // namespace zrx::tokenstorage
