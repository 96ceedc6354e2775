/*
 * Builds a small throwaway PKI at test time with OpenSSL, plus helpers that turn its certificates
 * and revocation lists into DER bytes. makeCert fills a certificate from a CertSpec, adds the
 * spec's extensions, a subject key identifier and an authority key identifier, then signs it with
 * the issuer's key, or with its own key when no issuer is given. Pki creates its four keys first
 * and then builds the root, intermediate, signature and key-agreement certificates in that order,
 * because each issuer must exist before anything it signs; the CRL comes last, from the
 * intermediate. Pki owns all these objects and its destructor frees them.
 */
#pragma once
// A small PKI made at test time with OpenSSL: root and intermediate
// authorities, a signature end-entity certificate with the maker's name
// attributes and extensions, a key-agreement certificate and a CRL.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/x509/ObjectRegistry.h"

namespace x509fx {

// Each call makes a new P-256 key pair, and the caller frees it with EVP_PKEY_free, as Pki's
// destructor does.
inline EVP_PKEY* newKey() { return EVP_EC_gen("P-256"); }

// Inputs for makeCert; the offsets are seconds relative to the current time.
struct CertSpec {
    // Each pair goes to X509_NAME_add_entry_by_txt, in this order.
    std::vector<std::pair<std::string, std::string>> subject;  // short name, UTF-8 value
    // Values use OpenSSL's extension configuration syntax, except certificate policies, which take
    // one dotted identifier.
    std::vector<std::pair<int, std::string>> exts;             // NID, configuration value
    // One day (86400 s) before now, so a certificate made with the defaults is already valid when
    // a test checks it.
    long notBeforeOffset = -86400;
    long notAfterOffset = 365L * 86400;
    long serial = 1;
};

// With issuer and issuerKey both null, the certificate is self-issued: its issuer name is its own
// subject and it is signed with key. The caller frees the returned X509.
inline X509* makeCert(const CertSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    // Registers the project's own objects first, so own short names in a spec, such as zorenUID,
    // can be found when they are added to the name.
    zrxRegisterObjects();
    X509* x = X509_new();
    X509_set_version(x, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(x), spec.serial);
    X509_NAME* name = X509_get_subject_name(x);
    // Length -1 takes the UTF-8 value up to its NUL, and location -1 appends, so entries keep the
    // spec's order.
    for (const auto& e : spec.subject)
        X509_NAME_add_entry_by_txt(name, e.first.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(e.second.c_str()), -1, -1, 0);
    // A self-issued certificate names itself as issuer.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509_gmtime_adj(X509_getm_notBefore(x), spec.notBeforeOffset);
    X509_gmtime_adj(X509_getm_notAfter(x), spec.notAfterOffset);
    // The public key must be set before the extensions, because the "hash" subject key identifier
    // is computed from it.
    X509_set_pubkey(x, key);
    X509V3_CTX ctx;
    // The context names the issuer, or the certificate itself, as the source for values that refer
    // to the issuer's key.
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    std::vector<std::pair<int, std::string>> exts = spec.exts;
    // Added to a copy, so the spec is left unchanged and every certificate gets a subject key
    // identifier.
    exts.emplace_back(NID_subject_key_identifier, "hash");
    for (const auto& e : exts) {
        X509_EXTENSION* ext = nullptr;
        if (e.first == NID_certificate_policies) {
            // one policy identifier (the text form needs a configuration database)
            CERTIFICATEPOLICIES* pols = CERTIFICATEPOLICIES_new();
            POLICYINFO* pi = POLICYINFO_new();
            // POLICYINFO_new comes with its own policy object, which is freed before it is
            // replaced.
            ASN1_OBJECT_free(pi->policyid);
            // The flag 1 makes OBJ_txt2obj accept only the numeric dotted form, never a name.
            pi->policyid = OBJ_txt2obj(e.second.c_str(), 1);
            sk_POLICYINFO_push(pols, pi);
            // X509V3_EXT_i2d encodes the stack into a new non-critical extension, so the stack can
            // be freed right after.
            ext = X509V3_EXT_i2d(NID_certificate_policies, 0, pols);
            CERTIFICATEPOLICIES_free(pols);
        } else {
            ext = X509V3_EXT_conf_nid(nullptr, &ctx, e.first, e.second.c_str());
        }
        // A value that the parser or encoder rejects yields null and is left out of the
        // certificate.
        if (ext) {
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
    }
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    // "keyid:always" takes the issuer's subject key identifier. For a self-issued certificate the
    // issuer is the certificate itself, so its own identifier from the loop must already be there;
    // this is why this step comes after the loop.
    X509_EXTENSION* aki = X509V3_EXT_conf_nid(nullptr, &ctx, NID_authority_key_identifier, "keyid:always");
    if (aki) {
        X509_add_ext(x, aki, -1);
        X509_EXTENSION_free(aki);
    }
    // A self-issued certificate is signed with its own key.
    X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256());
    return x;
}

// The member initializers make the four keys before the constructor body runs. Copying is deleted
// because a copy would share these pointers and free them a second time.
struct Pki {
    EVP_PKEY* rootKey = newKey();
    EVP_PKEY* interKey = newKey();
    EVP_PKEY* eeKey = newKey();
    EVP_PKEY* kaKey = newKey();
    X509* root = nullptr;
    X509* inter = nullptr;
    X509* ee = nullptr;
    X509* ka = nullptr;
    X509_CRL* crl = nullptr;

    Pki() {
        CertSpec r;
        r.subject = {{"C", "UA"}, {"O", "Тест ЦСК"}, {"CN", "Корневой ЦСК"}, {"serialNumber", "UA-0001"}};
        // Both extensions are critical; the root signs certificates and revocation lists.
        r.exts = {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign,cRLSign"}};
        r.serial = 100;
        root = makeCert(r, rootKey, nullptr, nullptr);
        CertSpec i;
        i.subject = {{"C", "UA"}, {"O", "Тест ЦСК"}, {"CN", "Промежуточный ЦСК"}, {"serialNumber", "UA-0002"}};
        // pathlen:0 lets the intermediate sign only end-entity certificates.
        i.exts = {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                  {NID_key_usage, "critical,keyCertSign,cRLSign"}};
        i.serial = 200;
        inter = makeCert(i, interKey, root, rootKey);
        CertSpec e;
        e.subject = {{"C", "UA"},
                     {"CN", "Петренко Иван"},
                     {"zorenUID", "U-42"},
                     {"zorenProfileID", "user"},
                     {"emailAddress", "ivan@example.ua"}};
        // tempCertificate is an own usage; the tests read it back as the start-up flag.
        e.exts = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"},
                  {NID_ext_key_usage, "clientAuth,tempCertificate"},
                  {NID_subject_alt_name, "email:ivan@example.ua"},
                  {NID_certificate_policies, "1.2.804.2.1.1.1.2.2"}};
        e.serial = 0x1234;
        ee = makeCert(e, eeKey, inter, interKey);
        CertSpec k;
        k.subject = {{"C", "UA"}, {"CN", "Петренко Иван"}};
        // Key agreement only, so this certificate is not a signature certificate.
        k.exts = {{NID_key_usage, "critical,keyAgreement"}};
        // This serial is the one the CRL revokes.
        k.serial = 0x1235;
        ka = makeCert(k, kaKey, inter, interKey);

        crl = X509_CRL_new();
        // The stored value is the version minus one, so 1 makes this a version 2 list.
        X509_CRL_set_version(crl, 1);
        X509_CRL_set_issuer_name(crl, X509_get_subject_name(inter));
        ASN1_TIME* now = ASN1_TIME_adj(nullptr, time(nullptr), 0, 0);
        // The next update is 7 days after now.
        ASN1_TIME* next = ASN1_TIME_adj(nullptr, time(nullptr), 7, 0);
        X509_CRL_set1_lastUpdate(crl, now);
        X509_CRL_set1_nextUpdate(crl, next);
        // Revokes the key-agreement certificate and one serial, 0x77, that no fixture certificate
        // carries.
        for (long sn : {0x1235L, 0x77L}) {
            X509_REVOKED* rv = X509_REVOKED_new();
            ASN1_INTEGER* s = ASN1_INTEGER_new();
            ASN1_INTEGER_set(s, sn);
            X509_REVOKED_set_serialNumber(rv, s);
            X509_REVOKED_set_revocationDate(rv, now);
            ASN1_ENUMERATED* reason = ASN1_ENUMERATED_new();
            // Reason code 1, which RFC 5280 defines as key compromise.
            ASN1_ENUMERATED_set(reason, 1);
            // The extension is encoded from the value, so the enumerated value is freed right
            // after.
            X509_REVOKED_add1_ext_i2d(rv, NID_crl_reason, reason, 0, 0);
            ASN1_ENUMERATED_free(reason);
            ASN1_INTEGER_free(s);
            // add0 passes ownership of the entry to the list.
            X509_CRL_add0_revoked(crl, rv);
        }
        ASN1_TIME_free(now);
        ASN1_TIME_free(next);
        // Sorts the entries by serial before the list is signed.
        X509_CRL_sort(crl);
        X509_CRL_sign(crl, interKey, EVP_sha256());
    }
    ~Pki() {
        // Certificates are freed first, then the list, then the keys.
        for (X509* x : {root, inter, ee, ka}) X509_free(x);
        X509_CRL_free(crl);
        for (EVP_PKEY* k : {rootKey, interKey, eeKey, kaKey}) EVP_PKEY_free(k);
    }
    Pki(const Pki&) = delete;
    Pki& operator=(const Pki&) = delete;
};

// First call with null returns the size; the second call writes into the vector and moves p past
// what it wrote.
inline std::vector<uint8_t> der(X509* x) {
    std::vector<uint8_t> out(static_cast<size_t>(i2d_X509(x, nullptr)));
    unsigned char* p = out.data();
    i2d_X509(x, &p);
    return out;
}

inline std::vector<uint8_t> der(X509_CRL* c) {
    std::vector<uint8_t> out(static_cast<size_t>(i2d_X509_CRL(c, nullptr)));
    unsigned char* p = out.data();
    i2d_X509_CRL(c, &p);
    return out;
}

// A revocation list of the intermediate authority, made now and signed by
// it, revoking `count` serial numbers from `first` up (no reasons given),
// as DER; a version 2 list, or with `v2` false one without a version.
inline std::vector<uint8_t> revocationListDer(const Pki& pki, long first, int count, bool v2 = true) {
    X509_CRL* crl = X509_CRL_new();
    // Without v2 the version field stays absent.
    if (v2) X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(pki.inter));
    ASN1_TIME* now = ASN1_TIME_adj(nullptr, time(nullptr), 0, 0);
    X509_CRL_set1_lastUpdate(crl, now);
    for (int i = 0; i < count; ++i) {
        X509_REVOKED* rv = X509_REVOKED_new();
        ASN1_INTEGER* s = ASN1_INTEGER_new();
        // Serials run up from first: first 0x100001 with count 1001 ends at 0x100001 + 1000 =
        // 0x1003E9.
        ASN1_INTEGER_set(s, first + i);
        X509_REVOKED_set_serialNumber(rv, s);
        X509_REVOKED_set_revocationDate(rv, now);
        ASN1_INTEGER_free(s);
        X509_CRL_add0_revoked(crl, rv);
    }
    ASN1_TIME_free(now);
    X509_CRL_sort(crl);
    X509_CRL_sign(crl, pki.interKey, EVP_sha256());
    std::vector<uint8_t> out = der(crl);
    X509_CRL_free(crl);
    return out;
}

}  // namespace x509fx
