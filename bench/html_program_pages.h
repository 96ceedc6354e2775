// The program's own pages as its views make them: a certificate, a request,
// a chain and a CRL of many entries, over the tests' small PKI. Each is the
// HTML text the view gives (UTF-8).
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/core/x509/Crl.h"
#include "platform/core/x509/Pkcs7.h"
#include "platform/core/x509/X509Fixtures.h"
#include "platform/core/x509/ZrX509.h"
#include "platform/core/x509/ZrX509Req.h"

namespace htmlpages {

inline x509fx::Pki& Pki() {
    static x509fx::Pki pki;
    return pki;
}

inline std::string CrlView(int Entries) {
    x509fx::Pki& pki = Pki();
    X509_CRL* crl = X509_CRL_new();
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(pki.inter));
    ASN1_TIME* now = ASN1_TIME_adj(nullptr, time(nullptr), 0, 0);
    X509_CRL_set1_lastUpdate(crl, now);
    for (long sn = 1; sn <= Entries; ++sn) {
        X509_REVOKED* rv = X509_REVOKED_new();
        ASN1_INTEGER* s = ASN1_INTEGER_new();
        ASN1_INTEGER_set(s, 0x100000 + sn);
        X509_REVOKED_set_serialNumber(rv, s);
        X509_REVOKED_set_revocationDate(rv, now);
        ASN1_INTEGER_free(s);
        X509_CRL_add0_revoked(crl, rv);
    }
    ASN1_TIME_free(now);
    X509_CRL_sign(crl, pki.interKey, EVP_sha256());
    const std::vector<uint8_t> der = x509fx::der(crl);
    X509_CRL_free(crl);
    TZrXCrl view;
    if (view.decode(der.data(), der.size()) != 0) std::abort();
    TCString html;
    view.htmlView(html, false);  // the screen form with every entry
    return html.str();
}

inline std::string CertificateView() {
    TCString html;
    TZrX509(Pki().ee).htmlView(html, 0);
    return html.str();
}

inline std::string RequestView() {
    x509fx::Pki& pki = Pki();
    X509_REQ* req = X509_REQ_new();
    X509_REQ_set_version(req, 0);
    X509_REQ_set_subject_name(req, X509_get_subject_name(pki.ee));
    X509_REQ_set_pubkey(req, pki.eeKey);
    X509_REQ_sign(req, pki.eeKey, EVP_sha256());
    TCString html;
    TZrX509Req(req, true).htmlView(html, 0);
    return html.str();
}

inline std::string ChainView() {
    x509fx::Pki& pki = Pki();
    TZrXPkcs7 chain;
    for (X509* x : {pki.root, pki.inter, pki.ee}) chain.addCert(TZrX509(x));
    TCString html;
    chain.htmlView(html, 0);
    return html.str();
}

}  // namespace htmlpages
