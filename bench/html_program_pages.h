// The program's own pages as its views make them: a certificate, a request,
// a chain and a CRL of many entries, over the tests' small PKI. Each is the
// HTML text the view gives (UTF-8).
#pragma once

#include <cstdlib>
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
    const std::vector<uint8_t> der = x509fx::revocationListDer(Pki(), 0x100001, Entries);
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
