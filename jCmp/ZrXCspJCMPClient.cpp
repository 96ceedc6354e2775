/*
 * Moves certificate requests, issued certificates and revocations between a key container (csp_,
 * which may be null) and a certificate service reached through TCjCMPClient. requestKinds turns
 * the request objects the container holds into JCMP_KIND bits. sendRequests splits those bits into
 * one sendRequestOfKind call per key kind; each call loads the request through loadRequest, then
 * either registers it with the service or, when the service's issuing restrictions allow, has it
 * issued at once and stores the reply through issueAndStore. loadCertificates fetches and saves
 * the chains of the container's pending requests, and makeRevocation signs a revocation request
 * and registers it.
 */
#include "jCmp/ZrXCspJCMPClient.h"

#include <memory>
#include <vector>

#include "platform/core/x509/CertsChain.h"
#include "platform/core/x509/Pkcs7.h"
#include "platform/core/x509/RevReq.h"
#include "platform/core/x509/ZrX509Req.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/TCStringList.h"
#include "platform/runtime/Translation.h"
#include "platform/x509api/ZrX509Api.h"
#include "platform/x509api/ZrX509Csp.h"

namespace {

constexpr KResult kNoRequest = KR_E_NOTFOUND;  // no container content, or the request is missing
constexpr KResult kNoOwnCertificate = KR_E_NOKEYS;
constexpr KResult kNothingIssued = KR_E_EMPTY;  // empty issued object, or the chain lacks the certificate
// Only passed to the log when a revocation request has been signed; it is never returned.
constexpr KResult kRevocationSigned = 0x40800014u;

// The kind being sent exists only in plain form.
bool plainOnly(unsigned kinds) {
    // KA takes precedence: with the KA bit set only KA_PLAIN counts. So KA|SIGN_PLAIN gives false,
    // and SIGN|SIGN_PLAIN gives true.
    return (kinds & JCMP_KIND_KA) ? (kinds & JCMP_KIND_KA_PLAIN) != 0 : (kinds & JCMP_KIND_SIGN_PLAIN) != 0;
}

}  // namespace

// The container pointer is stored as given and may be null; hasContent and the explicit checks
// below guard against that.
TZrXCspJCMPClient::TZrXCspJCMPClient(TZrX509Csp* container) : TCjCMPClient(""), csp_(container) {}

TZrXCspJCMPClient::~TZrXCspJCMPClient() { tag_ = 0; }

// False both for a null container and for an empty one; requestKinds, sendRequests,
// loadCertificates and makeRevocation return early on it.
bool TZrXCspJCMPClient::hasContent() const { return csp_ && !csp_->empty(); }

unsigned TZrXCspJCMPClient::requestKinds() const {
    if (!hasContent()) return 0;
    // Probes the object with no buffer and no length, so only the result code decides whether the
    // object is there.
    auto present = [this](int kind) { return !isFailure(csp_->ZrX_GetX509Object(nullptr, nullptr, kind)); };
    unsigned kinds = 0;
    // The signed form wins: a container holding both signed and plain sign requests yields SIGN
    // without SIGN_PLAIN. A container holding only a plain KA request yields KA|KA_PLAIN.
    if (present(kObjSignedSignRequest)) kinds |= JCMP_KIND_SIGN;
    else if (present(kObjSignRequest)) kinds |= JCMP_KIND_SIGN | JCMP_KIND_SIGN_PLAIN;
    if (present(kObjSignedKARequest)) kinds |= JCMP_KIND_KA;
    else if (present(kObjKARequest)) kinds |= JCMP_KIND_KA | JCMP_KIND_KA_PLAIN;
    return kinds;
}

KResult TZrXCspJCMPClient::loadRequest(unsigned kinds, void* buffer, size_t* length, TCString* kindText) {
    TCString text = tr("ЭП");
    // The KA branch below overwrites this choice. For example, SIGN|SIGN_PLAIN picks
    // kObjSignRequest, while KA alone picks kObjSignedKARequest.
    int kind = (kinds & JCMP_KIND_SIGN_PLAIN) ? kObjSignRequest : kObjSignedSignRequest;
    if (kinds & JCMP_KIND_KA) {
        text = tr("связи");
        kind = (kinds & JCMP_KIND_KA_PLAIN) ? kObjKARequest : kObjSignedKARequest;
    }
    if (kindText) *kindText = text;

    KResult rc = kNoRequest;
    // The container API takes a 32-bit length, so a larger capacity is clamped to UINT32_MAX. A
    // null length passes no length at all.
    uint32_t len = length && *length <= UINT32_MAX ? uint32_t(*length) : UINT32_MAX;
    // The plain flags are masked off before comparing with what the container holds. If kinds asks
    // for KA and the container only has sign requests, rc stays kNoRequest and is logged below.
    if ((kinds & ~(JCMP_KIND_SIGN_PLAIN | JCMP_KIND_KA_PLAIN)) & requestKinds()) {
        rc = csp_->ZrX_GetX509Object(buffer, length ? &len : nullptr, kind);
        // Hands back the length the container reported.
        if (length) *length = len;
    }
    // Every failure is logged here, including kNoRequest; the owner name is left empty when there
    // is no container.
    if (isFailure(rc))
        KV_HLogFmtText(rc, tr("Загрузка запроса на сертификат ключей %s, владелец \"%s\". %s!").c_str(), text.c_str(),
                       csp_ ? csp_->commonName().c_str() : "", kvdMessageByCode(rc).c_str());
    return rc;
}

KResult TZrXCspJCMPClient::sendRequest(const TCASN1OctetString& keyID, bool allowImmediate) {
    const TCString id = keyID.toHex(true);
    // Looks the request up by key ID in the container's keys context, not by kind as loadRequest
    // does.
    TZrX509ReqCtx* req = csp_ ? csp_->container()->findCertReq(keyID, true) : nullptr;
    if (!req) {
        KV_HLogFmtText(kNoRequest,
                       tr("В текущем контейнере отсутствует требуемый запрос на сертификат c ID ключа:%s!").c_str(),
                       id.c_str());
        return kNoRequest;
    }
    // length starts at the buffer's capacity, and only the first length bytes are used after
    // getReqData.
    std::vector<uint8_t> data(JCMP_REQUEST_BUFFER);
    size_t length = data.size();
    if (KResult rc = req->getReqData(data.data(), &length); isFailure(rc)) return rc;

    const int type = req->getType() != 0 ? JCMP_TYPE_SIGNED_REQUEST : JCMP_TYPE_REQUEST;
    // Immediate issue is tried only for a signed request, and only when the caller permits it and
    // the service's restrictions accept this request. Otherwise the request is registered for
    // later processing.
    if (allowImmediate && type == JCMP_TYPE_SIGNED_REQUEST && canIssueAtOnce(data.data(), length)) {
        const TCString text = TCString::format(tr(", ID ключа:%s,").c_str(), id.c_str());
        return issueAndStore(data.data(), length, text.c_str());
    }
    const uint32_t options = 0;
    const KResult rc = registerData(data.data(), length, type, &options);
    // Only success is logged here; a failure goes back to the caller. csp_ is non-null here
    // because the request was found through it.
    if (!isFailure(rc))
        KV_HLogFmtText(rc,
                       tr("Запрос на сертификат ключей владельца %s, ID:%s, успешно передан для дальнейшей "
                          "регистрации.")
                           .c_str(),
                       csp_->commonName().c_str(), id.c_str());
    return rc;
}

// Expects exactly one of SIGN or KA in kinds, together with the plain and ISSUE_AT_ONCE flags, as
// sendRequests passes them.
KResult TZrXCspJCMPClient::sendRequestOfKind(unsigned kinds) {
    std::vector<uint8_t> data(JCMP_REQUEST_BUFFER);
    size_t length = data.size();
    TCString kindText;
    if (KResult rc = loadRequest(kinds, data.data(), &length, &kindText); isFailure(rc)) return rc;

    // A signed request goes with type 8 even when the other kind is only plain.
    const int type = plainOnly(kinds) ? JCMP_TYPE_REQUEST : JCMP_TYPE_SIGNED_REQUEST;
    // Immediate issue is attempted only when the caller set ISSUE_AT_ONCE.
    if (type == JCMP_TYPE_SIGNED_REQUEST && (kinds & JCMP_KIND_ISSUE_AT_ONCE) && canIssueAtOnce(data.data(), length))
        return issueAndStore(data.data(), length, kindText.c_str());

    const uint32_t options = 0;
    const KResult rc = registerData(data.data(), length, type, &options);
    if (!isFailure(rc))
        KV_HLogFmtText(rc,
                       tr("Запрос на сертификат ключей  %s, владелец \"%s\", успешно отправлен на службу "
                          "сертификатов, расположенную по адресу: %s.")
                           .c_str(),
                       kindText.c_str(), csp_->commonName().c_str(), baseURL().c_str());
    return rc;
}

// Sends the KA request first, then the sign request, stopping at the first failure.
KResult TZrXCspJCMPClient::sendRequests(unsigned kinds) {
    if (!hasContent()) return kNoRequest;
    const unsigned present = requestKinds();
    // With no kind bit, every kind the container holds is sent. For example, kinds ISSUE_AT_ONCE
    // with present SIGN|KA|KA_PLAIN becomes ISSUE_AT_ONCE|SIGN|KA|KA_PLAIN.
    if (!(kinds & (JCMP_KIND_SIGN | JCMP_KIND_KA))) kinds |= present;
    else
        // Whether a kind exists only in plain form is the container's fact,
        // not the caller's: keys that cannot sign their own successor's
        // request leave only the plain form.
        kinds |= present & (JCMP_KIND_SIGN_PLAIN | JCMP_KIND_KA_PLAIN);
    // Both plain flags go to both calls; plainOnly picks the one that matches the kind being sent.
    const unsigned others = kinds & ~(JCMP_KIND_SIGN | JCMP_KIND_KA);
    KResult rc = 0;
    if (kinds & JCMP_KIND_KA) rc = sendRequestOfKind(others | JCMP_KIND_KA);
    // If the caller asked only for SIGN and the container holds no sign request, the call still
    // runs and fails in loadRequest with kNoRequest.
    if (!isFailure(rc) && (kinds & JCMP_KIND_SIGN)) rc = sendRequestOfKind(others | JCMP_KIND_SIGN);
    return rc;
}

unsigned TZrXCspJCMPClient::getIssuingRestrictions() {
    // Zero means "not fetched yet", so a service that reports no restrictions is asked again on
    // every call.
    if (restrictions_.value() == 0) TCjCMPClient::getIssuingRestrictions(&restrictions_);
    return restrictions_.value();
}

bool TZrXCspJCMPClient::canIssueAtOnce(const void* data, size_t length) {
    const TCFlags<unsigned int> r = getIssuingRestrictions();
    if (!r.isSet(JCMP_IR_ENABLED)) return false;
    TZrXSignedReq req;
    if (!data || zrx::x509::failed(req.decode(data, length))) return false;
    // A request without attached certificates gets its list built from the container, through
    // getCspCertificateDefFunc with csp_ as context.
    if (req.numCert() == 0) req.initCertList(getCspCertificateDefFunc, csp_);
    if (!req.lastIssuer()) return false;
    const TZrXConfirmedMode mode = req.getConfirmedMode();
    // Every confirmation mode the request carries must be accepted. With ENABLED|ACCEPT_SELF, a
    // request confirmed only by self passes, but one also confirmed by start is refused.
    if (mode.confirmedByStart && !r.isSet(JCMP_IR_ACCEPT_START)) return false;
    if (mode.confirmedBySelf && !r.isSet(JCMP_IR_ACCEPT_SELF)) return false;
    if (mode.isPretermChanged && !r.isSet(JCMP_IR_ACCEPT_PRETERM)) return false;
    return true;
}

KResult TZrXCspJCMPClient::issueAndStore(const void* data, size_t length, const char* text) {
    // The request's own key: the reply must certify it to be stored.
    TZrXSignedReq signedRequest;
    // request stays null when there is no data or the decode fails; certified then stays false and
    // the reply is refused below.
    const TZrX509Req* request =
        data && !zrx::x509::failed(signedRequest.decode(data, length)) ? signedRequest.request() : nullptr;

    TZrXMKCertPars pars;
    pars.flags = 1;  // full chain
    pars.start = 0;
    pars.end = 0;
    std::vector<uint8_t> issued(JCMP_ISSUED_BUFFER);
    size_t issuedLength = issued.size();
    int replyType = 0;
    // issue reports the reply type and fills issued; issuedLength comes back as the reply size.
    KResult rc = issue(JCMP_TYPE_SIGNED_REQUEST, data, length, &replyType, issued.data(), &issuedLength, &pars);
    if (isFailure(rc)) return rc;
    // An empty reply is reported through report and nothing is stored.
    if (issuedLength == 0) return report(kNothingIssued, nullptr);

    // Only a reply that holds the certificate of this request's key goes
    // into the container: CA certificates alone, or a certificate of
    // another key, would sit there as if this request had been granted.
    const TCString owner = csp_->commonName();
    TZrX509 single;
    TCXCertsChain chain;
    bool certified = false;
    KResult stored;
    // A single certificate must itself certify the request's key. For a chain, any element that
    // does is enough, and the loop stops at the first match or at a decode failure.
    if (replyType == JCMP_TYPE_CERTIFICATE) {
        stored = single.decode(issued.data(), issuedLength);
        certified = !isFailure(stored) && request && single.certifiesKeyOf(*request);
    } else {
        stored = chain.fromBin(issued.data(), issuedLength);
        for (int i = 0; !isFailure(stored) && request && i < chain.count() && !certified; ++i)
            certified = chain.at(i) && chain.at(i)->certifiesKeyOf(*request);
    }
    // A decode failure skips this refusal and reaches the save-error log below with the decode's
    // code.
    if (!isFailure(stored) && !certified) {
        KV_HLogFmtText(kNothingIssued,
                       tr("Ответ службы сертификатов на запрос на сертификат ключей %s, владелец \"%s\", не содержит "
                          "сертификата этих ключей. Ничего не сохранено, запрос оставлен в контейнере.")
                           .c_str(),
                       text ? text : "", owner.c_str());
        return kNothingIssued;
    }
    // Stored first: the user is told it was granted only once it is in the container.
    if (!isFailure(stored))
        stored = replyType == JCMP_TYPE_CERTIFICATE ? csp_->putStorageCertificate(issued.data(), issuedLength)
                                                    : csp_->saveCrtChain(&chain, false);
    if (isFailure(stored)) {
        KV_HLogFmtText(stored, tr("Сохранение в контейнере сертификата ключей %s, владелец \"%s\". %s!").c_str(),
                       text ? text : "", owner.c_str(), kvdMessageByCode(stored).c_str());
        return stored;
    }
    // Logged with the issue result, while the save result is returned.
    KV_HLogFmtText(rc,
                   tr("Запрос на сертификат ключей  %s, владелец \"%s\",успешно удовлетворен на службе "
                      "сертификатов, расположенной по адресу: %s.")
                       .c_str(),
                   text ? text : "", owner.c_str(), baseURL().c_str());
    return stored;
}

KResult TZrXCspJCMPClient::loadCertificates(TZrXLoadCounters* counters, unsigned flags) {
    if (!hasContent()) return kNoRequest;
    TZrXLoadCounters count;
    TCStringList ids;
    // Only requests the keys context still resolves are processed and counted; unresolved IDs are
    // skipped silently.
    csp_->getReqsIDList(ids);
    KResult rc = 0;
    for (int i = 0; i < ids.count(); ++i) {
        const TCString id = ids.item(i);
        TZrX509ReqCtx* req = csp_->container()->getReq(id.c_str());
        if (!req) continue;
        // requests counts resolved requests and stored counts saved chains. Both reach the caller
        // only at the end, also after a break.
        ++count.requests;
        const TCString owner = req->request()->ownerName();
        const TCString kind = req->request()->getKindDescirption(false);
        // The request goes once its certificate is stored: what names it is kept.
        const TCString kindWord = req->request()->getKindDescirption(true);

        if (flags & JCMP_LOAD_ASK_STATUS) {
            int status = 0;
            TCString description;
            rc = getStatus(JCMP_TYPE_SIGNED_REQUEST, id.c_str(), &status, &description);
            // A failed status query stops the whole loop, leaving the remaining requests
            // unprocessed.
            if (isFailure(rc)) break;
            if (status != JCMP_STATUS_ISSUED) {
                // A request that is not yet issued is reported and skipped; the report's result
                // becomes rc.
                rc = reportf(rc,
                             "Запрос на сертификат ключа %s, владелец \"%s\", имеет статус \"%s\". Загрузка "
                             "сертификата будет пропущена.",
                             kind.c_str(), owner.c_str(), description.c_str());
                continue;
            }
        }
        TCXCertsChain chain;
        rc = loadChain(&chain, id.c_str());
        if (isFailure(rc)) break;
        // The chain must hold a certificate whose key ID equals the request's ID; otherwise that
        // request is skipped after a report.
        if (!chain.byKeyIDStr(id.c_str())) {
            rc = reportf(kNothingIssued, "В полученной цепочке отсутсвует требуемый сертификат с ID:%s.", id.c_str());
            continue;
        }
        rc = csp_->saveCrtChain(&chain, false);
        // A save failure stops the loop, so later requests stay pending.
        if (isFailure(rc)) {
            KV_HLogFmtText(rc, tr("Сохранение в контейнере цепочки сертификата с ID:%s, владелец \"%s\". %s!").c_str(),
                           id.c_str(), owner.c_str(), kvdMessageByCode(rc).c_str());
            break;
        }
        // What was stored is said: a run that went well is not a silent one.
        KV_HLogFmtText(rc,
                       tr("Сертификат ключа %s, владелец \"%s\", ID:%s, получен от службы регистрации и записан в "
                          "контейнер.")
                           .c_str(),
                       kindWord.c_str(), owner.c_str(), id.c_str());
        ++count.stored;
    }
    if (counters) *counters = count;
    // rc belongs to the last request handled, so a skipped last request returns its report code.
    // With no pending requests the method returns 0.
    return rc;
}

KResult TZrXCspJCMPClient::sendRevocation(const TZrX509* certificate, int reason, int64_t time) {
    // A single time is given, so the second time passed to makeRev is zero.
    return makeRevocation(certificate, reason, time, 0);
}

KResult TZrXCspJCMPClient::makeRevocation(const TZrX509* certificate, int reason, int64_t time1, int64_t time2) {
    if (!hasContent()) return kNoRequest;
    TCBaseUserKeysContext* keys = csp_->container();
    // The container's own certificate is required even when another certificate is named, because
    // it is the default signer.
    const TZrX509* own = csp_->getSelfCrt();
    if (!own) {
        KV_HLogFmtText(kNoOwnCertificate,
                       tr("В контейнере ключей владельца \"%s\" отсутствует действующий сертификат!").c_str(),
                       csp_->commonName().c_str());
        return kNoOwnCertificate;
    }
    // With no certificate given, the container's own certificate is revoked.
    const TZrX509* target = certificate ? certificate : own;
    // Another certificate of the container signs its own revocation when its
    // key is held here and can sign.
    const TZrX509* signer = own;
    if (certificate && certificate->keyID() != own->keyID()) {
        const TCPrivateEVPKey* held = keys->findPrivateKeyOf(*certificate);
        // An X25519 key only does key agreement and cannot sign, so its certificate's revocation
        // stays signed by the own certificate.
        if (held && held->algorithm() != "X25519") signer = certificate;
    }

    const TCString owner = target->ownerName();
    const TCString serial = target->getSerialStr();
    TZrXRevReq req;
    // The entry is owned here; a null entry gives kErrEmptyObject below, even if the key was
    // obtained.
    const std::unique_ptr<TZrXRevokedCert> entry(target->makeRev(reason, time1, time2, true));
    if (entry) req.assign(*entry);
    req.assignCommonName(owner.c_str());
    // A key the token refuses to give (its PIN changed by another program,
    // the token gone) fails the signing for the token's reason.
    KResult why = zrx::container::kErrNoSigningKey;
    // why is preset so that a missing key with no reason given still yields kErrNoSigningKey.
    zrx::crypto::PkeyPtr key = keys->signingKey(keys->findPrivateKeyOf(*signer), &why);
    // The checks run in order: a missing entry, then a missing key, then the signing result.
    const KResult rc = !entry ? zrx::x509::kErrEmptyObject : key ? req.sign(*signer, key.get()) : why;
    if (isFailure(rc)) {
        KV_HLogFmtText(rc, tr("Удостоверение запроса на отмену сертификата ключей владельца \"%s\", SN:%s").c_str(),
                       owner.c_str(), serial.c_str());
        return rc;
    }
    KV_HLogFmtText(
        kRevocationSigned,
        tr("Удостоверен запрос на отмену сертификата ключей владельца \"%s\", SN:%s, код причины - %s").c_str(),
        owner.c_str(), serial.c_str(), getRevokedReason(reason).c_str());
    const uint32_t options = 0;
    // Registration happens only after signing succeeded; its result is returned without a log
    // here.
    return registerObject(&req, &options);
}
