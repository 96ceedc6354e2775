// Key containers end to end: generation by template, reload, requests
// checked by the openssl tool, update transactions, certificates, key
// change, analysis and sweeping.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/core/container/ContainerFile.h"
#include "platform/core/container/KeyStorage.h"
#include "platform/core/x509/CertsChain.h"
#include "platform/core/config/P12Template.h"
#include "platform/core/config/Profiles.h"
#include "platform/core/config/XmlNode.h"
#include "platform/x509api/BaseRequestParamMaker.h"
#include "platform/x509api/ZrX509Api.h"
#include "platform/core/x509/ZrXErrors.h"
#include "platform/runtime/Passwords.h"
#include "platform/x509api/ZrX509Csp.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include "support/ContainerSaves.h"
#include "support/OtherUsers.h"
#include "support/TempDir.h"

using namespace zrx;
using namespace zrx::container;

namespace {

// Exercises the key-container layer end to end through TZrX509Csp. Most tests build containers
// with the generate helper: load a template into a TCBaseRequestParamMaker, open an update, set
// name and password, generate keys, then end the update to write the file. They then reload the
// file with load and check keys, requests and certificates, often cross-checking DER output with
// the openssl command-line tool or with X509_REQ_verify. Later tests fork children or switch users
// to check concurrent saves, a stopped saver, symbolic links and file ownership. Process-wide
// state touched here includes the default KDF, the registered profile list, the password callback
// and the password policy.
const char kPw[] = "Пароль-12345";

// Constructed as a static object before any test runs, so containers encoded with the default KDF
// afterwards use scrypt with the small parameters (10, 1, 1), keeping every generate and reload
// quick.
struct FastKdf {
    FastKdf() { setDefaultKdf(KdfParams::scrypt(10, 1, 1)); }
} fastKdf;

// Wall-clock seconds as int64_t, the unit the validity bounds of mkSelfIssued take here; for
// example, now() + 86400 * 30 is thirty days ahead.
int64_t now() { return int64_t(std::time(nullptr)); }

// Discards the command's output and returns std::system's raw status, so 0 means the shell ran the
// command and it exited with 0; the tests only ever compare the result with 0.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// A template with one signature and one key-agreement set.
std::string writeTemplate(const zrxtest::TempDir& dir, const std::string& sign, const std::string& ka) {
    // Both params sets are marked default, so initCtxCryptoPars picks them without an explicit
    // choice. The algorithm strings are pasted in unescaped, so they must not contain quotes.
    std::string xml = "<cryptoTemplate version=\"1\"><sign><params name=\"s\" alg=\"" + sign +
                      "\" default=\"yes\"/></sign><keyAgreement><params name=\"k\" alg=\"" + ka +
                      "\" default=\"yes\"/></keyAgreement></cryptoTemplate>";
    // The name comes from a hash of the two algorithm strings, so each pair gets its own file.
    // Calling again with the same pair rewrites that file with the same content.
    std::string path = dir.file("tmpl-" + std::to_string(std::hash<std::string>{}(sign + ka)) + ".xcfg");
    zrxtest::writeFile(path, xml);
    return path;
}

// Profile shared by most tests: id 7 is checked later against key->profile(), and the flags ask
// for both signature and key-agreement keys.
TCXProfileDescriptor makeProfile() {
    TCXProfileDescriptor p;
    p.name = "test";
    p.id = 7;
    p.flags = PF_SIGN_KEYS | PF_KA_KEYS;
    p.caption = "Тест";
    return p;
}

// Generates keys into csp (a new container at path) inside an update.
KResult generate(TZrX509Csp& csp, const std::string& path, const std::string& tmpl, uint32_t kinds,
                 TCXProfileDescriptor* profile, bool newContainer = true, const char* cn = "Петренко Петро") {
    // The maker is bound to the profile and to csp. The template has to be loaded before
    // initCtxCryptoPars, which otherwise returns kErrNoCryptoParams, as the candidates test shows.
    TCBaseRequestParamMaker maker(profile, &csp);
    EXPECT_EQ(0u, loadP12Template(tmpl.c_str(), &maker.cryptoTemplate()));
    // A failure here returns before any update begins, so csp is left exactly as it came in.
    KResult rc = maker.initCtxCryptoPars(profile->id, 0, 0);
    if (failed(rc)) return rc;
    // This CN becomes the container's commonName after reload and the subject of its requests,
    // which the first and the added-key tests compare against.
    maker.nameList().addAttribute("CN", cn);
    maker.assignChallengePassword("фраза|вопрос");
    // prepareUpdate runs only for a new container. For a key change or for adding keys, the update
    // opens directly on the loaded content, and the file name and password stay as they are.
    if (newContainer) csp.prepareUpdate();
    csp.beginUpdate();
    // Name and password are set inside the update, so that cancelUpdate can bring back the
    // previous ones; the NewContainerOverOpenOne test relies on this.
    if (newContainer) {
        csp.setContainerName(path.c_str());
        csp.container()->setDp(kPw);
    }
    rc = maker.generateKeys(&csp, kinds, nullptr);
    // On failure the update is cancelled rather than ended, so nothing is written and the object
    // returns to its content from before beginUpdate.
    if (failed(rc)) {
        csp.container()->cancelUpdate();
        return rc;
    }
    // endUpdate(false) writes the file, and its result is the helper's result, so save refusals
    // such as kErrChangedElsewhere reach the caller unchanged.
    return csp.endUpdate(false);
}

// A new container at path holding signature keys only.
KResult makeSignatureContainer(const std::string& path, const std::string& tmpl, TCXProfileDescriptor& profile) {
    // A fresh object that is destroyed on return; callers work with the container by loading the
    // file again.
    TZrX509Csp maker;
    return generate(maker, path, tmpl, kGenSignKeys, &profile);
}

// len is in/out: it starts as the 0x4000-byte buffer size and on success holds the bytes written,
// to which the buffer is trimmed. Any failure yields an empty string, whether the object is
// missing (kErrObjectMissing) or too large for the buffer.
std::string requestDer(const TZrX509Csp& csp, int kind) {
    uint32_t len = 0x4000;
    std::string buf(len, '\0');
    if (failed(csp.ZrX_GetX509Object(buf.data(), &len, kind))) return {};
    buf.resize(len);
    return buf;
}

// Issues certificates for every request of the container to itself.
void certifyAll(TZrX509Csp& csp, int64_t from, int64_t to) {
    // Each pass certifies request 0, and addCertificate(..., true) takes that request out, so
    // reqCount drops by one per pass; the loop relies on that to end. The caller must already have
    // an update open.
    while (csp.reqCount() > 0) {
        TZrX509 cert;
        ASSERT_EQ(0u, cert.fromRequest(*csp.getReqAt(0)));
        // Fills the certificate's validity with [from, to] in seconds and issues it within the
        // container; later checks verify the key-agreement certificate against the signature one.
        ASSERT_EQ(0u, csp.mkSelfIssued(cert, from, to));
        ASSERT_TRUE(csp.addCertificate(&cert, true));
    }
}

// PEM text of one certificate, written to a file so that openssl cms can use it as -CAfile.
std::string pemOf(const TZrX509* cert) {
    TCString pem;
    EXPECT_EQ(0u, cert->toPem(pem));
    return pem.str();
}

}  // namespace

// For each algorithm pair: generate, reload from disk, then check the algorithms, key sizes,
// profile id, common name and both requests.
TEST(Csp, GeneratesEveryAlgorithmAndReloads) {
    // signBits is what EVP_PKEY_get_bits must report for the signature key: the curve size for EC,
    // the modulus size for RSA, and the table value for Ed25519.
    struct Case {
        const char* sign;
        const char* ka;
        int signBits;
    } cases[] = {
        {"EC:P-256", "ECDH:P-256", 256}, {"EC:P-384", "ECDH:P-384", 384},  {"RSA:2048", "X25519", 2048},
        {"Ed25519", "X25519", 256},      {"RSA:3072", "ECDH:P-256", 3072},
    };
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sign) + " + " + c.ka);
        // Both algorithms go into the file name, so every case writes its own container in the
        // shared directory.
        std::string path = dir.file(std::string("c-") + c.sign + c.ka + ".zrx");
        TZrX509Csp csp;
        // The mask is the one most tests pass. The reload below shows what it yields here: one
        // active key per purpose and a request for each.
        ASSERT_EQ(0u, generate(csp, path, writeTemplate(dir, c.sign, c.ka), 0x30000, &profile));

        TZrX509Csp loaded;
        // A separate object loads from disk, so the checks see what was written, not what csp
        // holds in memory.
        ASSERT_EQ(0u, loaded.load(path.c_str(), kPw));
        TCBaseUserKeysContext* ctx = loaded.container();
        // No certificates have been issued yet, so both requests are still stored and reqCount is
        // 2.
        ASSERT_EQ(2, ctx->ctx_ActKeysList.count());
        TCPrivateEVPKey* sign = ctx->activeKey(kfSignature);
        TCPrivateEVPKey* ka = ctx->activeKey(kfKeyAgreement);
        ASSERT_TRUE(sign && ka);
        EXPECT_EQ(c.sign, sign->algorithm());
        EXPECT_EQ(c.ka, ka->algorithm());
        EXPECT_EQ(c.signBits, EVP_PKEY_get_bits(sign->publicKey()));
        EXPECT_TRUE(ka->checkFlags(kfKeyAgreementKey));
        // 7 is the id set by makeProfile; it is stored with each generated key.
        EXPECT_EQ(7, sign->profile());
        EXPECT_EQ("Петренко Петро", loaded.commonName().str());
        ASSERT_EQ(2, loaded.reqCount());

        // Plain requests: each verifies with openssl; an X25519 request is
        // signed by the signature key of its generation.
        std::string signReq = dir.file("s.p10"), kaReq = dir.file("k.p10");
        zrxtest::writeFile(signReq, requestDer(loaded, kObjSignRequest));
        zrxtest::writeFile(kaReq, requestDer(loaded, kObjKARequest));
        EXPECT_EQ(0, run("openssl req -inform DER -in " + signReq + " -verify -noout"));
        // An X25519 key cannot sign, so its request cannot pass openssl req -verify. Instead, the
        // stored request is verified against the public key of the signature key.
        if (std::string(c.ka) == "X25519") {
            TZrX509ReqCtx* r = ctx->findCertReq(ka->keyID());
            ASSERT_TRUE(r);
            EXPECT_EQ(1, X509_REQ_verify(r->request()->handle(), sign->publicKey()));
        } else {
            EXPECT_EQ(0, run("openssl req -inform DER -in " + kaReq + " -verify -noout"));
        }
        // No signed forms for the first keys of a container.
        uint32_t len = 0;
        // A null buffer with len 0 is the size-query form. It fails with kErrObjectMissing because
        // signed requests are only made for next keys, once keys in service can sign them.
        EXPECT_EQ(kErrObjectMissing, loaded.ZrX_GetX509Object(nullptr, &len, kObjSignedSignRequest));
    }
}

TEST(Csp, WrongPasswordAndDamageKeepLoadedContainer) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    std::string path = dir.file("c.zrx");
    TZrX509Csp csp;
    ASSERT_EQ(0u, generate(csp, path, writeTemplate(dir, "EC:P-256", "X25519"), 0x30000, &profile));
    TZrX509Csp other;
    // other holds a good container. Every failed load below must leave it exactly as it was: two
    // keys and the original file name.
    ASSERT_EQ(0u, other.load(path.c_str(), kPw));
    std::string bytes = zrxtest::readFile(path);
    std::string damaged = dir.file("d.zrx");
    // XOR with 0x20 changes one bit of the middle byte, damaging the file without changing its
    // length; the case table expects the same code as for a wrong password.
    bytes[bytes.size() / 2] ^= 0x20;
    zrxtest::writeFile(damaged, bytes);
    // The first 30 bytes only, which the case table expects to be rejected as kErrFormat rather
    // than as a password or decoding failure.
    zrxtest::writeFile(dir.file("short.zrx"), bytes.substr(0, 30));
    // Written by another tool under a password longer than the context holds.
    const std::string longPw(kCtxPasswordSize + 10, 'p');
    {
        // Decodes the good file with the real password and encodes the same image under longPw
        // with the default KDF. The result is a well-formed file whose password is too long for
        // the context, so loading it gives kErrPassword.
        std::string good = zrxtest::readFile(path), again;
        ContainerImage img;
        ASSERT_EQ(0u, decodeFile(reinterpret_cast<const uint8_t*>(good.data()), good.size(), kPw, strlen(kPw), img));
        ASSERT_EQ(0u, encodeFile(img, longPw.data(), longPw.size(), defaultKdf(), again));
        zrxtest::writeFile(dir.file("long.zrx"), again);
    }
    struct Case {
        std::string loc, pw;
        KResult rc;
    } cases[] = {
        {path, "wrong", kErrBadPasswordOrDamaged},
        {damaged, kPw, kErrBadPasswordOrDamaged},
        {dir.file("short.zrx"), kPw, kErrFormat},
        {dir.file("none.zrx"), kPw, kErrNoFile},
        {dir.path().string(), kPw, systemResult(-EISDIR)},  // a folder given as a container
        {"$:token", kPw, kErrNoDevice},
        {dir.file("long.zrx"), longPw, kErrPassword},
    };
    // After each failing load, the key count and fileName still describe the first container: a
    // failed load neither clears the open one nor partly replaces it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.rc, other.load(c.loc.c_str(), c.pw.c_str())) << c.loc;
        EXPECT_EQ(2, other.container()->ctx_ActKeysList.count());
        EXPECT_EQ(path, other.container()->fileName().str());
    }
}

TEST(Csp, CancelLeavesFileAsItWasAndEndWrites) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    std::string path = dir.file("c.zrx");
    std::string tmpl = writeTemplate(dir, "EC:P-256", "ECDH:P-256");
    TZrX509Csp csp;
    ASSERT_EQ(0u, generate(csp, path, tmpl, 0x30000, &profile));
    std::string before = zrxtest::readFile(path);
    // Saved so that the check below can show that a change inside an update moves updateTime
    // forward.
    int64_t t0 = csp.container()->updateTime();

    // The update opens on the existing container without prepareUpdate, so its content stays in
    // place.
    csp.beginUpdate();
    TZrX509 cert;
    ASSERT_EQ(0u, cert.fromRequest(*csp.getReqAt(0)));
    ASSERT_EQ(0u, csp.mkSelfIssued(cert, now() - 60, now() + 86400 * 365));
    ASSERT_TRUE(csp.addCertificate(&cert, true));
    // The certificate takes its request out in memory at once, so the two requests become one
    // before any write.
    EXPECT_EQ(1, csp.reqCount());
    EXPECT_GT(csp.container()->updateTime(), t0);
    // Cancelling brings back both requests and leaves the file byte for byte as before. With no
    // update open afterwards, endUpdate returns kErrNotInUpdate.
    csp.container()->cancelUpdate();
    EXPECT_FALSE(csp.inUpdate());  // cancelling ends the container's update too
    EXPECT_EQ(2, csp.reqCount());
    EXPECT_EQ(before, zrxtest::readFile(path));
    EXPECT_EQ(kErrNotInUpdate, csp.endUpdate(false));

    // The same certificate is added in a fresh update and written this time. A reload shows one
    // request left and one stored certificate.
    csp.beginUpdate();
    ASSERT_TRUE(csp.addCertificate(&cert, true));
    ASSERT_EQ(0u, csp.endUpdate(false));
    EXPECT_TRUE(csp.lastUpdateWritten());
    EXPECT_NE(before, zrxtest::readFile(path));
    TZrX509Csp loaded;
    ASSERT_EQ(0u, loaded.load(path.c_str(), kPw));
    EXPECT_EQ(1, loaded.reqCount());
    EXPECT_EQ(1, loaded.container()->ctx_CertificatesList.count());
}

TEST(Csp, CertificatesTakeRequestsOutAndKeyChangeSignsRequests) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    for (auto [sign, ka] :
         {std::pair{"EC:P-256", "ECDH:P-256"}, std::pair{"Ed25519", "X25519"}, std::pair{"RSA:2048", "X25519"}}) {
        SCOPED_TRACE(sign);
        std::string path = dir.file(std::string("c-") + sign + ".zrx");
        std::string tmpl = writeTemplate(dir, sign, ka);
        TZrX509Csp csp;
        ASSERT_EQ(0u, generate(csp, path, tmpl, 0x30000, &profile));
        csp.beginUpdate();
        certifyAll(csp, now() - 86400, now() + 86400 * 30);
        ASSERT_EQ(0u, csp.endUpdate(false));
        ASSERT_EQ(0, csp.reqCount());
        // getSelfCrt is the signature certificate, and findEncodeKeyX509Object(false) is the
        // certificate of the key-agreement key in service, which reports isForKeyAgreement 1.
        TZrX509* own = csp.getSelfCrt();
        ASSERT_TRUE(own);
        TZrX509* kaCert = dynamic_cast<TZrX509*>(csp.container()->findEncodeKeyX509Object(false));
        ASSERT_TRUE(kaCert);
        EXPECT_EQ(1, kaCert->isForKeyAgreement());
        // The X25519 certificate is vouched for by the signature key.
        if (std::string(ka) == "X25519") {
            EXPECT_EQ(0u, kaCert->verify(*own));
        }

        // Key change: next keys, requests signed by the keys in service.
        ASSERT_EQ(0u, generate(csp, path, tmpl, 0x30000 | kGenKeyChange, &profile, false));
        // The next keys wait in ctx_NewKeysList, one per purpose, while ctx_ActKeysList still
        // holds the keys in service.
        EXPECT_EQ(2, csp.container()->ctx_NewKeysList.count());
        EXPECT_TRUE(csp.container()->alreadyGenerated(kfSignature, true));
        EXPECT_TRUE(csp.container()->markerNextObject(kfSignature));
        // OpenSSL 3.0 cannot sign CMS with Ed25519: no signed forms then.
        if (std::string(sign) == "Ed25519") {
            EXPECT_EQ(kErrObjectMissing, csp.ZrX_GetX509Object(nullptr, nullptr, kObjSignedSignRequest));
            continue;
        }
        // Each signed request is checked by openssl cms against the certificate of the key that
        // signed it. The signature certificate serves for the signature request, and also for the
        // key-agreement request when that key is X25519; otherwise the key-agreement certificate
        // is the anchor.
        for (int kind : {kObjSignedSignRequest, kObjSignedKARequest}) {
            // Signed by the key in service of the same purpose.
            std::string signer = dir.file("signer.pem");
            zrxtest::writeFile(signer,
                               pemOf(kind == kObjSignedSignRequest || std::string(ka) == "X25519" ? own : kaCert));
            std::string f = dir.file("r.rq7");
            zrxtest::writeFile(f, requestDer(csp, kind));
            // -purpose any lets a certificate without signing usages pass the chain check, and
            // -out writes the signed content so it can be compared with the plain request.
            EXPECT_EQ(0, run("openssl cms -verify -inform DER -in " + f + " -CAfile " + signer + " -purpose any -out " +
                             dir.file("content.der")))
                << "kind " << kind;
            // The signed content is the plain request.
            EXPECT_EQ(requestDer(csp, kind == kObjSignedSignRequest ? kObjSignRequest : kObjKARequest),
                      zrxtest::readFile(dir.file("content.der")));
        }
        // Certificates for the next keys; activation puts them into service.
        TZrX509 oldKA(*kaCert);
        csp.beginUpdate();
        certifyAll(csp, now() - 60, now() + 86400 * 365);
        ASSERT_EQ(0u, csp.endUpdate(false));
        ASSERT_TRUE(csp.getSelfNewCrt());
        // Activation puts the next keys into service: the new list empties, the active list stays
        // at two, and the old key-agreement key moves to ctx_PrevEncodeKeysList.
        EXPECT_EQ(kInfoNewKeysActivated, csp.ZrX_ActivateDefaultNewKeys(true));
        EXPECT_EQ(0, csp.container()->ctx_NewKeysList.count());
        EXPECT_EQ(2, csp.container()->ctx_ActKeysList.count());
        ASSERT_EQ(1, csp.container()->ctx_PrevEncodeKeysList.count());
        EXPECT_EQ(oldKA.keyID(), csp.container()->ctx_PrevEncodeKeysList.at(0)->keyID());
        ASSERT_TRUE(csp.getPrevX509Object());
        // A second activation, with no next keys left, returns 0 instead of kInfoNewKeysActivated.
        EXPECT_EQ(0u, csp.ZrX_ActivateDefaultNewKeys(true));
        TZrX509Csp loaded;
        // The reload shows that the previous key-agreement key was written to the file too, not
        // only kept in memory.
        ASSERT_EQ(0u, loaded.load(path.c_str(), kPw));
        EXPECT_EQ(1, loaded.container()->ctx_PrevEncodeKeysList.count());
    }
}

TEST(Csp, GetX509ObjectHonoursBufferSize) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    TZrX509Csp csp;
    ASSERT_EQ(0u, generate(csp, dir.file("c.zrx"), writeTemplate(dir, "EC:P-256", "X25519"), 0x30000, &profile));
    uint32_t len = 0;
    // Null buffer: only len is set, to the size the object needs.
    ASSERT_EQ(0u, csp.ZrX_GetX509Object(nullptr, &len, kObjSignRequest));
    ASSERT_GT(len, 0u);
    // A null len is accepted as well, and the call succeeds.
    EXPECT_EQ(0u, csp.ZrX_GetX509Object(nullptr, nullptr, kObjKARequest));
    // Buffer filled with a marker byte plus 8 spare bytes, so any write on failure, or past len on
    // success, shows up in the comparisons.
    std::string buf(len + 8, '\x5a');
    // One byte short: the call is refused, small is set to the size needed, and the buffer is left
    // untouched.
    uint32_t small = len - 1;
    EXPECT_EQ(kErrBufferTooSmall, csp.ZrX_GetX509Object(buf.data(), &small, kObjSignRequest));
    EXPECT_EQ(len, small);
    EXPECT_EQ(std::string(len + 8, '\x5a'), buf);  // nothing written
    uint32_t exact = len;
    // The exact size succeeds and adds no terminator: the byte at index len keeps its marker.
    EXPECT_EQ(0u, csp.ZrX_GetX509Object(buf.data(), &exact, kObjSignRequest));
    EXPECT_EQ('\x5a', buf[len]);
    // Object kind 3 is refused with kErrInvalidArg, even though the buffer is large enough.
    EXPECT_EQ(kErrInvalidArg, csp.ZrX_GetX509Object(buf.data(), &exact, 3));
}

TEST(Csp, SweepAndKeyChangeAnalysis) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    std::string tmpl = writeTemplate(dir, "EC:P-256", "ECDH:P-256");
    // Days left on the certificates → kinds due with 14 days' notice.
    struct Case {
        int64_t daysLeft;
        uint32_t due;
    } cases[] = {{60, 0}, {15, 0}, {13, 0x30000}, {1, 0x30000}, {-3, 0x30000}};
    // With 14 days' notice, 15 days left is outside the notice and gives flags 0, while 13 days
    // left is inside and gives 0x30000. Expired certificates (-3) are due as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.daysLeft);
        TZrX509Csp csp;
        std::string path = dir.file("a" + std::to_string(c.daysLeft) + ".zrx");
        ASSERT_EQ(0u, generate(csp, path, tmpl, 0x30000, &profile));
        csp.beginUpdate();
        // Validity starts 100 days back and ends daysLeft days from now, so -3 makes both
        // certificates already expired.
        certifyAll(csp, now() - 86400 * 100, now() + c.daysLeft * 86400);
        ASSERT_EQ(0u, csp.endUpdate(false));
        TZrNDefKeysChkInfo info;
        ASSERT_EQ(0u, csp.ZrX_NeedChangeDefaultKeys(14, &info));
        EXPECT_EQ(c.due, info.flags);
        EXPECT_EQ(0u, info.status);
        // sweep removes only expired material. While certificates are valid it removes nothing;
        // with both expired it counts each key and each certificate, 4 in all, and the container
        // is left empty.
        if (c.daysLeft > 0) {
            EXPECT_EQ(0, csp.sweep());
            EXPECT_EQ(2, csp.container()->ctx_ActKeysList.count());
        } else {
            EXPECT_EQ(4, csp.sweep());  // two keys, two certificates
            EXPECT_TRUE(csp.container()->isEmpty());
        }
    }
    // Start-up keys (made for a start certificate) are always due and say so.
    TZrX509Csp csp;
    {
        TCBaseRequestParamMaker maker(&profile, &csp);
        ASSERT_EQ(0u, loadP12Template(tmpl.c_str(), &maker.cryptoTemplate()));
        ASSERT_EQ(0u, maker.initCtxCryptoPars(profile.id, 0, 0));
        maker.nameList().addAttribute("CN", "Старт");
        // The generate steps are written out so this maker flag can be set before generateKeys.
        // The keys it makes carry kfStartup and are reported due with status kWarnStartupKeys.
        maker.flags().set(0x400);
        csp.prepareUpdate();
        csp.beginUpdate();
        csp.setContainerName(dir.file("start.zrx").c_str());
        csp.container()->setDp(kPw);
        ASSERT_EQ(0u, maker.generateKeys(&csp, 0x30000, nullptr));
        ASSERT_EQ(0u, csp.endUpdate(false));
    }
    // Both active keys are checked for the start-up mark.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(csp.container()->ctx_ActKeysList.at(i)->checkFlags(kfStartup));
    TZrNDefKeysChkInfo info;
    ASSERT_EQ(0u, csp.ZrX_NeedChangeDefaultKeys(14, &info));
    EXPECT_EQ(0x30000u, info.flags);
    EXPECT_EQ(kWarnStartupKeys, info.status);
}

TEST(Csp, DeletionsAndLookups) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    std::string path = dir.file("c.zrx");
    TZrX509Csp csp;
    ASSERT_EQ(0u, generate(csp, path, writeTemplate(dir, "EC:P-256", "ECDH:P-256"), 0x30000, &profile));
    TCBaseUserKeysContext* ctx = csp.container();
    TCStringList ids;
    // With the selector 3, the ids of both keys come back.
    EXPECT_EQ(2, ctx->getPrivatesKeysIDList(ids, 3));
    TCStringList reqIds;
    EXPECT_EQ(2, csp.getReqsIDList(reqIds));
    TCPrivateEVPKey* ka = ctx->findPrivateKey(ids[1].c_str());
    ASSERT_TRUE(ka);
    // Lookup by textual id ignores case: the lower-cased id finds the same key object.
    EXPECT_EQ(ka, ctx->findPrivateKey(ids[1].toLower().c_str()));
    EXPECT_TRUE(ctx->findRelatedPKIObject(ka));
    EXPECT_TRUE(ctx->findEncodeKeyX509Object(true));  // the new key's request
    TCASN1OctetString id = ka->keyID();
    // deleteAllKeyData removes the key together with what belongs to it. Called again with the
    // same id, it finds nothing and returns kErrNotFound.
    ASSERT_EQ(0u, ctx->deleteAllKeyData(id));
    EXPECT_EQ(kErrNotFound, ctx->deleteAllKeyData(id));
    // The identifier may be the deleted object's own.
    TZrX509Csp other;
    ASSERT_EQ(0u, generate(other, dir.file("o.zrx"), writeTemplate(dir, "EC:P-256", "ECDH:P-256"), 0x30000, &profile));
    // Request 0 is deleted by its own keyID outside any update, then the key-agreement key's data
    // is removed; after both deletions no request remains.
    ASSERT_EQ(0u, other.container()->deleteRequest(other.getReqAt(0)->keyID(), false));
    TCPrivateEVPKey* key = other.container()->activeKey(kfKeyAgreement);
    ASSERT_TRUE(key);
    ASSERT_EQ(0u, other.container()->deleteAllKeyData(key->keyID()));
    EXPECT_EQ(0, other.reqCount());
    // The deletions on ctx happened outside an update, so update() writes them. The reload shows
    // one key, one request and no key-agreement key generated.
    ASSERT_EQ(0u, ctx->update());
    TZrX509Csp loaded;
    ASSERT_EQ(0u, loaded.load(path.c_str(), kPw));
    EXPECT_EQ(1, loaded.container()->ctx_ActKeysList.count());
    EXPECT_EQ(1, loaded.reqCount());
    EXPECT_FALSE(loaded.container()->alreadyGenerated(kfKeyAgreement, false));
}

TEST(Csp, PasswordChangeAndSaveAs) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    std::string path = dir.file("c.zrx");
    TZrX509Csp csp;
    ASSERT_EQ(0u, generate(csp, path, writeTemplate(dir, "EC:P-256", "X25519"), 0x30000, &profile));
    TCBaseUserKeysContext* ctx = csp.container();
    // changePassword checks the old password first and fails with kErrPassword on a mismatch.
    EXPECT_EQ(kErrPassword, ctx->changePassword("not the password", "new-password-1", 0));
    ASSERT_EQ(0u, ctx->changePassword(kPw, "new-password-1", 0));
    // changePassword changes only the context. save writes the file under the new dp, after which
    // the old password gets kErrBadPasswordOrDamaged.
    ASSERT_EQ(0u, ctx->save(ctx->fileName().c_str(), ctx->dp()));
    TZrX509Csp loaded;
    EXPECT_EQ(kErrBadPasswordOrDamaged, loaded.load(path.c_str(), kPw));
    ASSERT_EQ(0u, loaded.load(path.c_str(), "new-password-1"));
    std::string copy = dir.file("copy.zrx");
    // copyDenied is false, so saveAs may write a copy under its own password. The loaded object
    // then refers to the copy's path.
    EXPECT_FALSE(loaded.container()->copyDenied());
    ASSERT_EQ(0u, loaded.saveAs(copy.c_str(), "copy-password"));
    EXPECT_EQ(copy, loaded.container()->fileName().str());
    TZrX509Csp again;
    ASSERT_EQ(0u, again.load(copy.c_str(), "copy-password"));
    EXPECT_EQ(2, again.container()->ctx_ActKeysList.count());
}

TEST(Devices, FileAndTokenLocations) {
    zrxtest::TempDir dir;
    TCStringList media;
    // The media list holds the file medium at index 0, with object 0, and an entry whose object is
    // 36, the value ZrX_GetContainerType returns for "$:token".
    ZrX_GetSupportedDevices(media, true);
    ASSERT_GE(media.count(), 2);
    EXPECT_EQ(0u, media[0].object());
    EXPECT_GE(media.findObject(36), 0);
    // A plain path counts as a file container even before the file exists, while "$:token" does
    // not.
    EXPECT_EQ(1, ZrX_IsFileContainer(dir.file("c.zrx").c_str()));
    EXPECT_EQ(0, ZrX_IsFileContainer("$:token"));
    EXPECT_EQ(0u, ZrX_GetContainerType(dir.file("c.zrx").c_str()));
    EXPECT_EQ(36u, ZrX_GetContainerType("$:token"));
    TCString storage;
    // kErrNotFound until a file exists at the path. Afterwards even a one-byte file that is no
    // container counts as existing.
    EXPECT_EQ(kErrNotFound, ZrX_FileExistsEx(dir.file("c.zrx").c_str(), kPw, &storage));
    zrxtest::writeFile(dir.file("c.zrx"), "x");
    EXPECT_EQ(0u, ZrX_FileExistsEx(dir.file("c.zrx").c_str(), kPw, &storage));
    EXPECT_EQ(kErrNoDevice, ZrX_FileExistsEx("$:token", kPw, &storage));
    EXPECT_EQ(kErrNoDevice, ZrX_CleanStorage("$:token", kPw));
    // For the token location a default-password string comes back, and for a file path the result
    // is empty.
    EXPECT_EQ("40719385", ZrX_CheckDefPassword("$:token", 0).str());
    EXPECT_TRUE(ZrX_CheckDefPassword(dir.file("c.zrx").c_str(), 0).isEmpty());
    // An unknown medium name yields no descriptor rather than a fallback.
    EXPECT_EQ(nullptr, ZrX_GetTMediaDescriptor("no such medium"));
}

TEST(Callbacks, PasswordCallbackTooLongForBufferIsRefusedNotCut) {
    // These are static so the captureless lambda, which converts to a plain function pointer, can
    // reach them without capturing.
    static int calls = 0;
    static size_t length = 0;
    registerPCBK(
        nullptr, 0,
        [](void*, char* buf, int size) {
            ++calls;
            std::string pw(length, 'p');
            // strncpy copies at most size bytes. A 100-character password fills all 16 bytes with
            // no terminator, and askPassword must then fail and leave an empty string rather than
            // a cut password.
            std::strncpy(buf, pw.c_str(), size_t(size));
            return true;
        },
        nullptr);
    char buf[16];
    length = 100;
    EXPECT_FALSE(api::askPassword(buf, sizeof buf));
    EXPECT_EQ(0u, strlen(buf));
    // Fifteen characters plus the terminator fill the 16 bytes exactly, so the password is
    // accepted whole.
    length = 15;
    EXPECT_TRUE(api::askPassword(buf, sizeof buf));
    EXPECT_EQ(15u, strlen(buf));
    // With the callback unregistered, askPassword fails without calling anything, so the count
    // stays at the two earlier calls.
    registerPCBK(nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(api::askPassword(buf, sizeof buf));
    EXPECT_EQ(2, calls);
}

// The longest passwords the policy allows, in characters of two and four
// bytes, are kept whole: the container they made opens under them.
TEST(Csp, LongestPolicyPasswordsAreKeptWhole) {
    std::string cyrillic, fourByte;
    // Thirty-two characters each: 64 bytes of two-byte UTF-8 and 128 bytes of four-byte UTF-8.
    for (int i = 0; i < 32; ++i) cyrillic += "ж", fourByte += "\U0001F511";
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    const std::string tmpl = writeTemplate(dir, "EC:P-256", "X25519");
    for (const std::string& pw : {cyrillic, fourByte}) {
        SCOPED_TRACE(pw.size());
        std::string path = dir.file("c" + std::to_string(pw.size()) + ".zrx");
        TZrX509Csp csp;
        ASSERT_EQ(0u, generate(csp, path, tmpl, 0x30000, &profile));
        TCBaseUserKeysContext* ctx = csp.container();
        // setPassword stores the whole multi-byte string, and dp() returns it byte for byte.
        ASSERT_EQ(0u, ctx->setPassword(pw.c_str(), 0));
        EXPECT_EQ(pw, std::string(ctx->dp()));
        ASSERT_EQ(0u, ctx->save(path.c_str(), ctx->dp()));
        TZrX509Csp loaded;
        ASSERT_EQ(0u, loaded.load(path.c_str(), pw.c_str()));
        // A 63-byte prefix ends inside a character in both cases, since 63 is a multiple of
        // neither 2 nor 4, and it must not open the container.
        EXPECT_EQ(kErrBadPasswordOrDamaged, loaded.load(path.c_str(), pw.substr(0, 63).c_str()));
        // Set before generation, as a new container's password is.
        TZrX509Csp fresh;
        fresh.prepareUpdate();
        fresh.beginUpdate();
        fresh.setContainerName(dir.file("f.zrx").c_str());
        // setDp returns true when it takes the password, and the same bytes come back from dp().
        ASSERT_TRUE(fresh.container()->setDp(pw.c_str()));
        EXPECT_EQ(pw, std::string(fresh.container()->dp()));
        fresh.container()->cancelUpdate();
    }
    // A password of kCtxPasswordSize bytes is refused outright, and dp stays empty rather than
    // holding a truncated password.
    const std::string tooLong(kCtxPasswordSize, 'p');
    TZrX509Csp csp;
    EXPECT_FALSE(csp.container()->setDp(tooLong.c_str()));
    EXPECT_EQ('\0', csp.container()->dp()[0]);
}

TEST(Csp, NewContainerOverOpenOneAndCancelRestoresIt) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    std::string tmpl = writeTemplate(dir, "EC:P-256", "X25519");
    std::string first = dir.file("first.zrx");
    TZrX509Csp csp;
    ASSERT_EQ(0u, generate(csp, first, tmpl, 0x30000, &profile));
    TCStringList before;
    // Key ids before the attempt, joined with commas, for comparison after the cancel.
    csp.container()->getPrivatesKeysIDList(before, 1);

    // Creating a new container in the same object, then cancelling.
    csp.prepareUpdate();
    csp.beginUpdate();
    csp.setContainerName(dir.file("second.zrx").c_str());
    // Once setContainerName runs in a prepared update, the object reports empty: the first
    // container's content is set aside, not lost.
    EXPECT_EQ(1, csp.empty());
    ASSERT_EQ(0u, csp.container()->setPassword("other-password", 0));
    // Cancelling restores the first file name, password and keys, and no file is created at the
    // second path.
    csp.container()->cancelUpdate();
    EXPECT_EQ(first, csp.container()->fileName().str());
    EXPECT_STREQ(kPw, csp.container()->dp());
    TCStringList after;
    csp.container()->getPrivatesKeysIDList(after, 1);
    EXPECT_EQ(before.text(','), after.text(','));
    EXPECT_FALSE(std::filesystem::exists(dir.file("second.zrx")));

    // The start-up password is recognised until it is replaced.
    setPassMinMax(8, 32, "40719385");
    // setPassMinMax named this string as the start-up password. A container set to it reports that
    // the password needs changing, and after changePassword it no longer does.
    ASSERT_EQ(0u, csp.container()->setPassword("40719385", 0));
    EXPECT_EQ(1, csp.container()->needChangeStatupPassword());
    ASSERT_EQ(0u, csp.container()->changePassword("40719385", "owner-password", 0));
    EXPECT_EQ(0, csp.container()->needChangeStatupPassword());
}

// Every profile of the shipped configuration generates by its template's
// default choice; a key-agreement-only profile goes into a container that
// already has its signature key.
TEST(Csp, DefaultConfigurationProfiles) {
    // ZRX_SOURCE_DIR is a build-time definition pointing at the source tree, where the
    // configuration files are read from.
    std::string xcfg = std::string(ZRX_SOURCE_DIR) + "/app/data/xcfg/";
    // The configuration ships with the sources: a missing one is a fault.
    ASSERT_TRUE(std::filesystem::exists(xcfg + "ZrX509_ZERUvorido.xcfg")) << "no shipped configuration in " << xcfg;
    TCXMLNodeParser parser;
    parser.setMacroMode(0);
    ASSERT_EQ(0u, parser.load((xcfg + "ZrX509_ZERUvorido.xcfg").c_str()));
    TCXMLNode* profiles = parser.getRoot()->findNode("core\\profiles");
    ASSERT_TRUE(profiles);
    // The profile registry is process-wide. Clearing it before loading and again at the end keeps
    // these profiles out of other tests.
    clearXProfiles();
    for (int i = 0; i < profiles->nodesCount(); ++i) {
        auto* p = new TCXProfileDescriptor();
        // When initProfile returns 1 the descriptor goes to the registry; otherwise it is deleted
        // here.
        if (initProfile(p, profiles->at(i)) == 1) _registerXProfile(p);
        else delete p;
    }
    // At least two default profiles must come from the configuration for the loop below to cover
    // more than one case.
    ASSERT_GE(_getDefPFList().count(), 2);

    zrxtest::TempDir dir;
    // _getXProfileAt returns null past the last registered profile, which ends the loop.
    for (int i = 0; TCXProfileDescriptor* profile = _getXProfileAt(i); ++i) {
        SCOPED_TRACE(profile->name.str());
        std::string tmpl = xcfg + profile->templateFile.str();
        TZrXP12Template t;
        ASSERT_EQ(0u, loadP12Template(tmpl.c_str(), &t));
        std::string path = dir.file(profile->name.str() + ".zrx");
        TZrX509Csp csp;
        // A profile without signature keys needs a container that already has one. That container
        // is made first from a test template, and the profile's own generation then runs on it
        // with newContainer false.
        bool kaOnly = !profile->hasSignKeys();
        if (kaOnly) {
            TCXProfileDescriptor signer = makeProfile();
            ASSERT_EQ(0u, generate(csp, path, writeTemplate(dir, "EC:P-256", "X25519"), kGenSignKeys, &signer));
        }
        // Only the bits of the profile's flags under 0x30000 are passed as the kinds to generate.
        ASSERT_EQ(0u, generate(csp, path, tmpl, profile->flags & 0x30000, profile, !kaOnly));

        TZrX509Csp loaded;
        ASSERT_EQ(0u, loaded.load(path.c_str(), kPw));
        TCBaseUserKeysContext* ctx = loaded.container();
        for (bool ka : {false, true}) {
            if (!(profile->flags & (ka ? PF_KA_KEYS : PF_SIGN_KEYS))) continue;
            TCPrivateEVPKey* key = ctx->activeKey(ka ? kfKeyAgreement : kfSignature);
            ASSERT_TRUE(key);
            // Each key's algorithm must be the template's default params for this profile id and
            // purpose, and the key must carry the profile's id.
            EXPECT_EQ(t.defaultParams(profile->id, ka)->alg.str(), key->algorithm());
            EXPECT_EQ(profile->id, key->profile());
            TZrX509ReqCtx* req = ctx->findCertReq(key->keyID());
            ASSERT_TRUE(req);
            // isForKeyAgreement is 1 for the key-agreement request and 0 for the signature
            // request.
            EXPECT_EQ(ka ? 1 : 0, req->request()->isForKeyAgreement());
            std::string f = dir.file("r.p10");
            zrxtest::writeFile(f, req->plainDer());
            // As in the first test, an X25519 request is verified with the signature key's public
            // key, and any other request with openssl req -verify.
            if (key->algorithm() == "X25519")
                EXPECT_EQ(1, X509_REQ_verify(req->request()->handle(), ctx->activeKey(kfSignature)->publicKey()));
            else EXPECT_EQ(0, run("openssl req -inform DER -in " + f + " -verify -noout"));
        }
    }
    clearXProfiles();
}

TEST(Maker, SetFlagsValueAddsAndRemovesOneUsage) {
    TCXExtList list;
    // The two integers act as a value and a mask for the named usage: (1,1) and (3,2) set their
    // usages, (2,1) clears clientAuth because 2 & 1 is 0, and (0,1) clears it.
    ASSERT_EQ(0u, setFlagsValue(&list, "extendedKeyUsage", "clientAuth", 1, 1, "set", false));
    ASSERT_EQ(0u, setFlagsValue(&list, "extendedKeyUsage", "emailProtection", 3, 2, "set", false));
    TCXEditsEntry* eku = list.findByName("extendedKeyUsage");
    ASSERT_TRUE(eku);
    EXPECT_EQ("clientAuth,emailProtection", eku->getValue().str());
    // Setting again changes nothing; a cleared bit removes only its usage.
    ASSERT_EQ(0u, setFlagsValue(&list, "extendedKeyUsage", "clientAuth", 1, 1, "set", false));
    ASSERT_EQ(0u, setFlagsValue(&list, "extendedKeyUsage", "clientAuth", 2, 1, "set", false));
    EXPECT_EQ("emailProtection", list.findByName("extendedKeyUsage")->getValue().str());
    // Clearing a usage of a missing extension is no error and adds nothing.
    TCXExtList empty;
    EXPECT_EQ(0u, setFlagsValue(&empty, "extendedKeyUsage", "clientAuth", 0, 1, "set", false));
    EXPECT_EQ(0, empty.count());
    // A null extension list is rejected with kErrInvalidArg.
    EXPECT_EQ(kErrInvalidArg, setFlagsValue(nullptr, "extendedKeyUsage", "clientAuth", 1, 1, "set", false));
}

TEST(Maker, CandidatesFollowTheTemplateAndChoice) {
    zrxtest::TempDir dir;
    std::string tmpl = dir.file("t.xcfg");
    zrxtest::writeFile(tmpl,
                       "<cryptoTemplate version=\"1\"><sign>"
                       "<params name=\"a\" alg=\"EC:P-256\"/><params name=\"b\" alg=\"RSA:2048\" default=\"yes\"/>"
                       "</sign><keyAgreement><params name=\"k\" alg=\"X25519\"/></keyAgreement></cryptoTemplate>");
    TCXProfileDescriptor profile = makeProfile();
    TZrX509Csp csp;
    TCBaseRequestParamMaker maker(&profile, &csp);
    EXPECT_EQ(kErrNoCryptoParams, maker.initCtxCryptoPars(profile.id, 0, 0));  // nothing loaded yet
    ASSERT_EQ(0u, loadP12Template(tmpl.c_str(), &maker.cryptoTemplate()));
    ASSERT_EQ(0u, maker.initCtxCryptoPars(profile.id, 0, 0));
    // Both sign sets of the template are candidates, and the OpenSSL algorithm stack holds the
    // same two entries.
    EXPECT_EQ(2, maker.signCandidateCount());
    EXPECT_EQ(2, sk_X509_ALGOR_num(maker.signCandidateStack()));
    // Index 1 because the second sign set is marked default; the single key-agreement set has no
    // default mark and sits at index 0.
    EXPECT_EQ(1, maker.signParamsIndex());
    EXPECT_EQ(0, maker.kaParamsIndex());
    // Index 0 selects the first sign set, and index 5, beyond the two candidates, is refused.
    EXPECT_TRUE(maker.selectSignPars(0));
    EXPECT_EQ("EC:P-256", maker.signParams()->algorithm().str());
    EXPECT_FALSE(maker.selectSignPars(5));
    // -1 deselects key agreement. The call is accepted and kaParams is then null.
    EXPECT_TRUE(maker.selectKAPars(-1));
    EXPECT_EQ(nullptr, maker.kaParams());
    // Without a chosen key-agreement set, asking for those keys fails cleanly.
    csp.prepareUpdate();
    csp.beginUpdate();
    csp.setContainerName(dir.file("c.zrx").c_str());
    csp.container()->setDp(kPw);
    // With no key-agreement params chosen, generateKeys fails with kErrNoCryptoParams; after the
    // cancel, no file exists at the path.
    EXPECT_EQ(kErrNoCryptoParams, maker.generateKeys(&csp, 0x30000, nullptr));
    csp.container()->cancelUpdate();
    EXPECT_FALSE(std::filesystem::exists(dir.file("c.zrx")));
}

// Certificates issued by an outside authority (made by the openssl tool)
// come back through the registration-service entry points.
TEST(Csp, IssuedCertificateAndChainFromAuthority) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    std::string path = dir.file("c.zrx");
    std::string tmpl = writeTemplate(dir, "EC:P-384", "ECDH:P-384");
    TZrX509Csp csp;
    ASSERT_EQ(0u, generate(csp, path, tmpl, kGenSignKeys, &profile));
    std::string req = dir.file("r.p10"), ca = dir.file("ca.pem"), caKey = dir.file("ca.key");
    zrxtest::writeFile(req, requestDer(csp, kObjSignRequest));
    // openssl makes a self-signed P-256 authority certificate and key. The next command signs the
    // container's request with them, copying its extensions.
    ASSERT_EQ(0, run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=CA -days 30"
                     " -keyout " +
                     caKey + " -out " + ca));
    ASSERT_EQ(0, run("openssl x509 -req -inform DER -in " + req + " -CA " + ca + " -CAkey " + caKey +
                     " -CAcreateserial -days 30 -copy_extensions copy -outform DER -out " + dir.file("own.der")));
    std::string own = zrxtest::readFile(dir.file("own.der"));
    // The issued certificate takes the signature request out (reqCount 0) and becomes the
    // container's own certificate.
    ASSERT_EQ(0u, csp.putStorageCertificate(own.data(), own.size()));  // written at once
    EXPECT_EQ(0, csp.reqCount());
    ASSERT_TRUE(csp.getSelfCrt());

    TCXCertsChain chain;
    TZrX509 caCert;
    ASSERT_EQ(0u, caCert.readFile(ca.c_str()));
    chain.add(caCert);
    chain.add(*csp.getSelfCrt());
    // The chain holds the authority certificate and the container's own; the reload shows two
    // certificates in all.
    ASSERT_EQ(0u, csp.saveCrtChain(&chain, false));
    TZrX509Csp loaded;
    ASSERT_EQ(0u, loaded.load(path.c_str(), kPw));
    EXPECT_EQ(2, loaded.container()->ctx_CertificatesList.count());  // the own one is not stored twice
    // The returned object is held in a unique_ptr; the lookup is by the authority certificate's
    // keyID.
    std::unique_ptr<TZrX509> found(getCspCertificateDefFunc(&loaded, caCert.keyID(), nullptr, nullptr));
    ASSERT_TRUE(found);
    EXPECT_EQ(caCert.ownerName().str(), found->ownerName().str());
    EXPECT_EQ(0u, loaded.getSelfCrt()->verify(*found));

    // Key-agreement keys added later: their request is vouched for by the
    // signature key in service.
    TZrXP12Template t;
    ASSERT_EQ(0u, loadP12Template(tmpl.c_str(), &t));
    // addEncodeKeys adds key-agreement keys to a container that has only a signature key and
    // writes them. A second call finds them and returns kErrKeysExist.
    ASSERT_EQ(0u, loaded.addEncodeKeys(nullptr, nullptr, &t));
    EXPECT_EQ(kErrKeysExist, loaded.addEncodeKeys(nullptr, nullptr, &t));
    TZrX509Csp again;
    ASSERT_EQ(0u, again.load(path.c_str(), kPw));
    TCPrivateEVPKey* ka = again.container()->activeKey(kfKeyAgreement);
    ASSERT_TRUE(ka);
    EXPECT_EQ("ECDH:P-384", ka->algorithm());
    TZrX509ReqCtx* kaReq = again.container()->findCertReq(ka->keyID());
    ASSERT_TRUE(kaReq);
    // The new key-agreement request names the same owner as the container's commonName.
    EXPECT_EQ(loaded.commonName().str(), kaReq->request()->ownerName().str());
    std::string signedReq = dir.file("ka.rq7");
    zrxtest::writeFile(signedReq, requestDer(again, kObjSignedKARequest));
    // The signed key-agreement request verifies with the authority certificate as anchor, since
    // its signer holds a certificate from that authority.
    EXPECT_EQ(
        0, run("openssl cms -verify -inform DER -in " + signedReq + " -CAfile " + ca + " -purpose any -out /dev/null"));
}

// Key-agreement keys added before the signature certificate came: their
// request names the owner the signature request names. A container whose
// signature request is gone names nobody, and nothing is added to it.
TEST(Csp, AddedKeyAgreementRequestNamesTheOwnerOfTheSignatureRequest) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    const std::string tmpl = writeTemplate(dir, "EC:P-256", "ECDH:P-256");
    TZrXP12Template t;
    ASSERT_EQ(0u, loadP12Template(tmpl.c_str(), &t));
    for (const bool requestKept : {true, false}) {
        SCOPED_TRACE(requestKept ? "signature request" : "no signature request");
        const std::string path = dir.file(requestKept ? "kept.zrx" : "gone.zrx");
        {
            // made lives only in this block, so csp below starts from the file on disk.
            TZrX509Csp made;
            ASSERT_EQ(0u, generate(made, path, tmpl, kGenSignKeys, &profile, true, "Коваль Олена"));
        }
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(path.c_str(), kPw));
        // No certificate yet: the owner's name is available only from the signature request.
        ASSERT_EQ(nullptr, csp.getSelfCrt());
        TZrX509ReqCtx* sign = csp.container()->getSelfReqBuff();
        ASSERT_NE(nullptr, sign);
        // The subject is duplicated because the request it comes from is deleted in the second
        // pass. The copy is freed at the end of each pass.
        X509_NAME* owner = X509_NAME_dup(sign->request()->getSubject()->handle());
        if (!requestKept) {
            csp.beginUpdate();
            ASSERT_EQ(0u, csp.container()->deleteRequest(sign->request()->keyID(), false));
            ASSERT_EQ(0u, csp.endUpdate(false));
        }
        // With the signature request present, the new key-agreement request copies its subject.
        // Without it, addEncodeKeys returns kErrNotFound and no key is stored.
        EXPECT_EQ(requestKept ? 0u : kErrNotFound, csp.addEncodeKeys(nullptr, nullptr, &t));
        TZrX509Csp again;
        ASSERT_EQ(0u, again.load(path.c_str(), kPw));
        TCPrivateEVPKey* ka = again.container()->activeKey(kfKeyAgreement);
        EXPECT_EQ(requestKept, ka != nullptr);
        if (ka) {
            TZrX509ReqCtx* kaReq = again.container()->findCertReq(ka->keyID());
            ASSERT_NE(nullptr, kaReq);
            EXPECT_EQ(0, X509_NAME_cmp(owner, kaReq->request()->getSubject()->handle()));
        }
        X509_NAME_free(owner);
    }
}

// Two windows on one container: a save never drops what the other wrote.
// The later save is refused, its content becomes the file's again (so a
// retry or a cancel cannot write the old one), and a change made after that
// keeps both windows' keys.
TEST(Csp, SaveRefusedWhenAnotherWindowWroteTheFile) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    const std::string path = dir.file("c.zrx");
    const std::string tmpl = writeTemplate(dir, "EC:P-256", "ECDH:P-256");
    // A signature-only container, so each window afterwards has key-agreement keys to add.
    ASSERT_EQ(0u, makeSignatureContainer(path, tmpl, profile));
    TZrX509Csp first, second;
    ASSERT_EQ(0u, first.load(path.c_str(), kPw));
    ASSERT_EQ(0u, second.load(path.c_str(), kPw));
    // first adds key-agreement keys and writes them, while second still holds the one-key content
    // it loaded.
    ASSERT_EQ(0u, generate(first, path, tmpl, kGenKAKeys, &profile, false));

    // The refusal also loads the file's content into second, which now shows both keys.
    EXPECT_EQ(kErrChangedElsewhere, zrxtest::renameAndSave(second, "Другое окно"));
    EXPECT_EQ(2, second.container()->ctx_ActKeysList.count()) << "the content was not read again";
    // A retry writes what the file holds, not the old content.
    EXPECT_EQ(0u, second.endUpdate(true));
    {
        TZrX509Csp check;
        ASSERT_EQ(0u, check.load(path.c_str(), kPw));
        EXPECT_EQ(2, check.container()->ctx_ActKeysList.count());
    }

    // A change made after the refusal goes through and keeps both keys alongside the new name.
    ASSERT_EQ(0u, zrxtest::renameAndSave(second, "Другое окно"));
    TZrX509Csp check;
    ASSERT_EQ(0u, check.load(path.c_str(), kPw));
    EXPECT_EQ(2, check.container()->ctx_ActKeysList.count());
    EXPECT_EQ("Другое окно", check.container()->containerName().str());
}

// Two programs saving one container at the same moment (each holds the file
// open past its check while the other waits): one save goes through, the
// other is refused, and the file holds what the one that succeeded wrote.
TEST(Csp, TwoProcessesSavingAtOnceNeverBothSucceed) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    const std::string path = dir.file("c.zrx");
    const std::string tmpl = writeTemplate(dir, "EC:P-256", "ECDH:P-256");
    ASSERT_EQ(0u, makeSignatureContainer(path, tmpl, profile));
    // go is a start barrier. Each child blocks in read until the parent closes the write end, then
    // read returns 0 in both children at once.
    int go[2];
    ASSERT_EQ(0, ::pipe(go));
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        // In the child: the child's copy of the write end is closed first, otherwise the pipe
        // could never reach end of file.
        if (child == 0) {
            ::close(go[1]);
            TZrX509Csp csp;
            // Exit codes: 0 saved, 1 refused with kErrChangedElsewhere, 2 any other failure, 3
            // load failed, 4 the barrier returned data.
            if (failed(csp.load(path.c_str(), kPw))) ::_exit(3);
            char c;
            if (::read(go[0], &c, 1) != 0) ::_exit(4);  // both start once the pipe closes
            // The window between the check and the rename, held open.
            setBeforeRenameHook([](const char*) { ::usleep(300 * 1000); });
            // The hook sleeps 300 ms before the rename, so both children are inside their saves at
            // the same time.
            const KResult rc = generate(csp, path, tmpl, kGenKAKeys, &profile, false);
            ::_exit(rc == 0 ? 0 : rc == kErrChangedElsewhere ? 1 : 2);
        }
    }
    ::close(go[0]);
    ::usleep(200 * 1000);
    ::close(go[1]);
    // The parent gave the children 200 ms to load and block before releasing them. results counts
    // exit codes 0 to 2; higher codes stop at the ASSERT.
    int results[3] = {};
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_LT(WEXITSTATUS(status), 3) << "the child could not load the container";
        ++results[WEXITSTATUS(status)];
    }
    EXPECT_EQ(1, results[0]) << "saves that succeeded";
    EXPECT_EQ(1, results[1]) << "saves refused";
    TZrX509Csp check;
    ASSERT_EQ(0u, check.load(path.c_str(), kPw));
    // The winner added key-agreement keys, so the file holds two active keys.
    EXPECT_EQ(2, check.container()->ctx_ActKeysList.count());
}

// Two windows on one container, the first changing its password: nothing
// the second window knows opens the file now, so its save is refused saying
// so and what to do (never that the container was read again), as often as
// it is tried, and the file keeps the first window's work. Opened again with
// the current password, the container saves.
TEST(Csp, ASecondWindowAfterAPasswordChangeIsToldToOpenItAgain) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    const std::string path = dir.file("c.zrx");
    ASSERT_EQ(0u, makeSignatureContainer(path, writeTemplate(dir, "EC:P-256", "ECDH:P-256"), profile));
    const char kNewPw[] = "Новий-пароль-987";
    TZrX509Csp first, second;
    ASSERT_EQ(0u, first.load(path.c_str(), kPw));
    ASSERT_EQ(0u, second.load(path.c_str(), kPw));
    first.beginUpdate();
    ASSERT_EQ(0u, first.container()->changePassword(kPw, kNewPw, 0));
    first.container()->setContainerName("Перше вікно");
    ASSERT_EQ(0u, first.endUpdate(false));
    const std::string written = zrxtest::readFile(path);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const KResult rc = zrxtest::renameAndSave(second, "Друге вікно", attempt > 0);
        EXPECT_EQ(kErrChangedNotReread, rc);
        const std::string text = ZrXGetErrorText(rc).str();
        EXPECT_EQ(text.find("перечитан,"), std::string::npos) << text;
        EXPECT_NE(text.find("откройте его снова"), std::string::npos) << text;
        second.container()->cancelUpdate();
        EXPECT_EQ(written, zrxtest::readFile(path)) << "the other window's save was overwritten";
    }

    TZrX509Csp reopened;
    ASSERT_EQ(0u, reopened.load(path.c_str(), kNewPw));
    EXPECT_EQ("Перше вікно", reopened.container()->containerName().str());
    ASSERT_EQ(0u, zrxtest::renameAndSave(reopened, "Друге вікно"));
    TZrX509Csp check;
    ASSERT_EQ(0u, check.load(path.c_str(), kNewPw));
    EXPECT_EQ("Друге вікно", check.container()->containerName().str());
}

// A program stopped in the middle of a save (a debugger, SIGSTOP, a hung
// mount) holds the folder's lock: another save waits a bounded time, is
// refused saying another program is saving, leaves the file alone, and
// goes through once the holder is gone.
TEST(Csp, ASaveBehindAStoppedProgramIsRefusedInBoundedTime) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    const std::string path = dir.file("c.zrx");
    ASSERT_EQ(0u, makeSignatureContainer(path, writeTemplate(dir, "EC:P-256", "ECDH:P-256"), profile));
    TZrX509Csp mine;
    ASSERT_EQ(0u, mine.load(path.c_str(), kPw));
    const std::string before = zrxtest::readFile(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TZrX509Csp other;
        if (failed(other.load(path.c_str(), kPw))) ::_exit(2);
        // The child stops itself just before its rename, holding the folder's lock in the middle
        // of a save.
        setBeforeRenameHook([](const char*) { ::raise(SIGSTOP); });
        ::_exit(failed(zrxtest::renameAndSave(other, "Зупинена програма")) ? 1 : 0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return once the child stops, so the parent saves only after the lock
    // is held.
    ASSERT_EQ(child, ::waitpid(child, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    // Sets how long a save waits for the lock to 400 ms for this scope; the timing checks below
    // are measured against it.
    const zrxtest::ShortSaveLockWait shortWait(400);
    const auto start = std::chrono::steady_clock::now();
    const KResult rc = zrxtest::renameAndSave(mine, "Моє вікно");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(kErrSaveBusy, rc);
    EXPECT_GE(waited, std::chrono::milliseconds(400));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_NE(ZrXGetErrorText(rc).str().find("записывает другая программа"), std::string::npos);
    // The refused save left the file byte for byte as it was before.
    EXPECT_EQ(before, zrxtest::readFile(path));

    ::kill(child, SIGKILL);
    // The killed child is reaped, releasing the lock. endUpdate(true) then retries the save, which
    // goes through.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_EQ(0u, mine.endUpdate(true));
    TZrX509Csp check;
    ASSERT_EQ(0u, check.load(path.c_str(), kPw));
    EXPECT_EQ("Моє вікно", check.container()->containerName().str());
}

// A container opened through a symbolic link (relative or absolute, to a
// file in another folder): saves write the link's target in place and the
// link stays a link, so the two never drift apart.
TEST(Csp, SavingThroughASymbolicLinkWritesTheTargetAndKeepsTheLink) {
    zrxtest::TempDir dir;
    TCXProfileDescriptor profile = makeProfile();
    const std::string tmpl = writeTemplate(dir, "EC:P-256", "ECDH:P-256");
    std::filesystem::create_directories(dir.file("disk"));
    std::filesystem::create_directories(dir.file("links"));
    struct Link {
        const char* name;
        std::string target;
    } links[] = {{"relative.zrx", "../disk/relative.zrx"}, {"absolute.zrx", dir.file("disk/absolute.zrx")}};
    // The relative target is resolved from the links folder and points into disk, and the absolute
    // target names the same kind of file directly.
    for (const Link& l : links) {
        SCOPED_TRACE(l.name);
        const std::string real = dir.file(std::string("disk/") + l.name);
        const std::string link = dir.file(std::string("links/") + l.name);
        ASSERT_EQ(0u, makeSignatureContainer(real, tmpl, profile));
        // create_symlink stores the target text exactly as given, which read_symlink is compared
        // with after each save.
        std::filesystem::create_symlink(l.target, link);
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(link.c_str(), kPw));
        for (const char* name : {"Перший запис", "Другий запис"}) {
            ASSERT_EQ(0u, zrxtest::renameAndSave(csp, name));
            // After each save, the link is still a link with the same target text, and the real
            // file holds the new name.
            ASSERT_TRUE(std::filesystem::is_symlink(link));
            EXPECT_EQ(l.target, std::filesystem::read_symlink(link).string());
            TZrX509Csp check;
            ASSERT_EQ(0u, check.load(real.c_str(), kPw));
            EXPECT_EQ(name, check.container()->containerName().str());
        }
    }
    // Nothing else was left in either folder.
    size_t entries = 0;
    for (const char* folder : {"disk", "links"})
        for (auto it = std::filesystem::directory_iterator(dir.file(folder));
             it != std::filesystem::directory_iterator(); ++it)
            ++entries;
    // Two containers and two links: no temporary or backup file is left in either folder.
    EXPECT_EQ(4u, entries);
}

// A user's container saved by root, by a member of a group it is shared
// with, and by its owner: it stays its owner's (owner and group kept, never
// wider than 0600), and a save that would leave the owner unable to open it
// is refused saying why, leaving the file as it was.
TEST(Csp, ASaveKeepsTheContainerItsOwners) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "running as other users needs root";
    // unusedId picks ids not in use, each search starting above the previous id, so owner, member
    // and group differ.
    const uid_t owner = zrxtest::unusedId(61000), member = zrxtest::unusedId(owner + 1);
    const gid_t shared = zrxtest::unusedId(member + 1);
    // The directory is made writable by everyone with the sticky bit set.
    zrxtest::TempDir dir;
    // All may write the folder; it is sticky, as /tmp is (root's work in a
    // folder others may change otherwise is refused).
    ASSERT_EQ(::chmod(dir.str().c_str(), 01777), 0);
    TCXProfileDescriptor profile = makeProfile();
    const std::string path = dir.file("c.zrx");
    ASSERT_EQ(0u, makeSignatureContainer(path, writeTemplate(dir, "EC:P-256", "ECDH:P-256"), profile));
    // The container belongs to owner, with the shared group as its group.
    ASSERT_EQ(::chown(path.c_str(), owner, shared), 0);
    // 0 when its owner opens the container and finds the name, -1 for
    // another name, else the code the open failed with.
    auto ownerOpens = [&](const std::string& name) {
        // Runs as owner, whose groups include the shared one.
        return zrxtest::runAs(owner, owner, {owner, shared}, [&] {
            TZrX509Csp csp;
            if (KResult rc = csp.load(path.c_str(), kPw)) return int(rc);
            return csp.container()->containerName().str() == name ? 0 : -1;
        });
    };
    // Each case sets the file mode its saver needs for writing. The member can write only through
    // the group bit of 0660, and that save is expected to be refused with kErrOwnerNotKept.
    struct Save {
        const char* who;
        uid_t uid;
        std::vector<gid_t> groups;  // the first is the primary group
        mode_t mode;
        KResult expected;
    } saves[] = {
        {"root", 0, {0}, 0600, 0},
        {"a member of the group it is shared with", member, {member, shared}, 0660, kErrOwnerNotKept},
        {"its owner", owner, {owner, shared}, 0600, 0},
    };
    std::string name;
    {
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(path.c_str(), kPw));
        name = csp.container()->containerName().str();
    }
    for (const Save& s : saves) {
        SCOPED_TRACE(s.who);
        ASSERT_EQ(::chmod(path.c_str(), s.mode), 0);
        const std::string before = zrxtest::readFile(path);
        const std::string saved = std::string("Збережено: ") + s.who;
        const int rc = zrxtest::runAs(s.uid, s.groups[0], s.groups, [&] {
            TZrX509Csp csp;
            if (KResult loaded = csp.load(path.c_str(), kPw)) return int(loaded);
            return int(zrxtest::renameAndSave(csp, saved.c_str()));
        });
        EXPECT_EQ(int(s.expected), rc);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Owner and group stay the same after every case. A successful save leaves 0600, and a
        // refused one leaves the mode and content as they were.
        EXPECT_EQ(owner, st.st_uid);
        EXPECT_EQ(shared, st.st_gid);
        if (s.expected == 0) {
            name = saved;
            EXPECT_EQ(0600u, st.st_mode & 07777);
        } else {
            EXPECT_EQ(before, zrxtest::readFile(path));
            EXPECT_EQ(s.mode, st.st_mode & 07777);
            const std::string why = ZrXGetErrorText(s.expected).str();
            EXPECT_NE(why.find("принадлежит другому пользователю"), std::string::npos) << why;
        }
        // name follows the last successful save, so the owner must still open the file and find
        // that name.
        EXPECT_EQ(0, ownerOpens(name));
    }
}

// A new container that root makes in a user's folder (run with the user's
// HOME, as sudo without -H leaves it) is the user's, who opens it afterwards.
TEST(Csp, AContainerRootMakesInAUsersFolderIsTheUsers) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "running as other users needs root";
    // A user account other than root, whose uid and gid the checks below use.
    const zrxtest::OtherUser other;
    const uid_t user = other.uid;
    const gid_t group = other.gid;
    zrxtest::TempDir dir;
    const std::string home = dir.file("home");
    // The home folder belongs to the user with mode 0700.
    ASSERT_TRUE(zrxtest::makeFolderOf(other, home, 0700));
    TCXProfileDescriptor profile = makeProfile();
    const std::string path = home + "/new.zrx";
    // The container is made by the test process, which is root here, inside the user's folder.
    ASSERT_EQ(0u, makeSignatureContainer(path, writeTemplate(dir, "EC:P-256", "ECDH:P-256"), profile));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The new file belongs to the user and the user's group, with mode 0600.
    EXPECT_EQ(user, st.st_uid);
    EXPECT_EQ(group, st.st_gid);
    EXPECT_EQ(0600u, st.st_mode & 07777);
    // Running as that user, the container opens with the password.
    EXPECT_EQ(0, zrxtest::runAs(user, group, {group}, [&] {
                  TZrX509Csp csp;
                  return int(csp.load(path.c_str(), kPw));
              }));
}
