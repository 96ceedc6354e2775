/*
 * Implements the coding paths shared by the ASN.1 objects. Every output form (an OpenSSL buffer,
 * the caller's buffer, PEM text or a file) starts from the subclass's encode into a DER vector.
 * Every input form (memory or file) goes through decodeAny, which removes PEM armour when present
 * and passes the DER to the subclass's decode. It also builds the kind caption of X.509 objects
 * and keeps the certificates attached as signers.
 */
#include "platform/core/x509/Asn1Base.h"
#include "platform/runtime/FileFailure.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/x509/X509Util.h"
#include "platform/core/x509/ZrX509.h"
#include "platform/runtime/Translation.h"

using namespace zrx::x509;

// An empty encoding counts as failure, the same as an encode error, so a caller never gets a
// zero-length OpenSSL buffer.
int TCASN1Base::i2d(unsigned char** out) const {
    if (!out) return -1;
    *out = nullptr;
    std::vector<uint8_t> der;
    if (failed(encode(der)) || der.empty()) return -1;
    auto* buf = static_cast<unsigned char*>(OPENSSL_malloc(der.size()));
    if (!buf) return -1;
    memcpy(buf, der.data(), der.size());
    *out = buf;
    return static_cast<int>(der.size());
}

KResult TCASN1Base::copyTo(void* buf, size_t* len) const {
    if (!len) return kErrInvalidArg;
    std::vector<uint8_t> der;
    KResult rc = encode(der);
    if (failed(rc)) return rc;
    // The buffer size is kept before *len is overwritten, so a size query works. For example, with
    // buf null and a 300-byte DER, *len becomes 300 and the answer is kErrBufferTooSmall.
    size_t room = *len;
    *len = der.size();
    if (!buf || der.size() > room) return kErrBufferTooSmall;
    memcpy(buf, der.data(), der.size());
    return 0;
}

KResult TCASN1Base::toPem(TCString& out) const {
    std::vector<uint8_t> der;
    KResult rc = encode(der);
    if (failed(rc)) return rc;
    out = zrxPemEncode(pemLabel(), der.data(), der.size());
    // An empty PEM text is reported as an encoding failure.
    return out.isEmpty() ? kErrDerEncode : 0;
}

bool TCASN1Base::acceptsPemLabel(const char* label) const { return strcmp(label, pemLabel()) == 0; }

KResult TCASN1Base::decodeAny(const void* data, size_t len) {
    // Empty input clears the object, so it never keeps its previous content after a failed decode.
    if (!data || len == 0) {
        clear();
        return kErrDerDecode;
    }
    if (zrxLooksLikePem(data, len)) {
        std::vector<uint8_t> der;
        // Only labels that acceptsPemLabel takes are decoded. The base accepts exactly pemLabel(),
        // and subclasses may widen this.
        bool ok = zrxPemDecode(data, len, der, [this](const char* label) { return acceptsPemLabel(label); });
        if (!ok) {
            clear();
            return kErrDerDecode;
        }
        return decode(der.data(), der.size());
    }
    return decode(data, len);
}

KResult TCASN1Base::readFile(const char* fileName) {
    std::string bytes;
    KResult rc = zrxReadFile(fileName, bytes);
    // A read failure also clears the object, which gives the same empty state as a failed decode.
    if (failed(rc)) {
        clear();
        return rc;
    }
    return decodeAny(bytes.data(), bytes.size());
}

KResult TCASN1Base::writeFile(const char* fileName, bool pem) const {
    // An encoding that fails is no file's failure: no earlier reason stands.
    noteFileFailure(0);
    std::vector<uint8_t> der;
    KResult rc = encode(der);
    if (failed(rc)) return rc;
    // The same secret flag applies to both the PEM and the DER form.
    const bool secret = holdsSecret();
    if (pem) {
        TCString text = zrxPemEncode(pemLabel(), der.data(), der.size());
        return zrxWriteFile(fileName, text.c_str(), text.length(), secret);
    }
    return zrxWriteFile(fileName, der.data(), der.size(), secret);
}

TCString TZrX509Base::getKindDescirption(bool withoutBlank) const {
    // When both signature and key-agreement bits are set, the combined text is used. When neither
    // is set, the result is an empty string, with no leading blank.
    uint32_t f = keyFlags();
    const char* text = nullptr;
    if ((f & zfSignature) && (f & zfKeyAgreement)) text = "ЭП и связи";
    else if (f & zfSignature) text = "ЭП";
    else if (f & zfKeyAgreement) text = "связи";
    if (!text) return TCString();
    TCString t = zrnTranslateString(text);
    return withoutBlank ? t : TCString(" ") + t;
}

const TZrX509* TZrX509Base::getSigner(int index) const {
    // An index outside the attached list gives null.
    return index >= 0 && index < static_cast<int>(attached_.size()) ? attached_[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

KResult TZrX509Base::attachSigner(const TZrX509& issuer) {
    if (issuer.isEmpty() || isEmpty()) return kErrEmptyObject;
    // The signature check comes before the duplicate check, so a certificate that did not sign the
    // object is refused even when an equal one is already attached.
    KResult rc = verifySigner(issuer);
    if (failed(rc)) return rc;
    // Attaching an equal certificate (by X509_cmp) again answers 0 and stores no second copy.
    for (const auto& a : attached_)
        if (X509_cmp(a->handle(), issuer.handle()) == 0) return 0;
    attached_.push_back(std::make_shared<const TZrX509>(issuer));
    return 0;
}
