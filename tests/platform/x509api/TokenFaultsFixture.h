#pragma once
// What the token fault tests share: a fresh SoftHSM2 token reached through
// the fault layer (P11FaultLayer.h), containers made on it the way the
// program makes them, what a container and the token hold, and copies of a
// token's files to put back, so that a loop over the points of an operation
// builds its starting state once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <initializer_list>
#include <set>
#include <string>

#include "platform/core/container/ContainerFile.h"
#include "platform/core/x509/ZrXErrors.h"
#include "platform/p11/P11FaultLayer.h"
#include "platform/p11/P11Support.h"
#include "platform/p11/SoftHsmFixture.h"
#include "platform/p11/TokenObjects.h"
#include "platform/x509api/BaseRequestParamMaker.h"
#include "platform/x509api/ZrX509Api.h"
#include "platform/x509api/ZrX509Csp.h"

namespace zrxtest {

inline constexpr const char* kTokenSoPin = "12345678";
inline constexpr const char* kTokenPassword = "Пароль-токена-1";

inline bool failedRc(KResult rc) { return rc >= 0xC0000000u; }

// The sanitizers make every point of a kill or fault loop several times
// dearer: there the loops take fewer of them (sanitized() tells).
inline bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The points a kill or fault loop takes: every step-th, from the first, as
// sampled() gives (neighbouring points take the same paths through the code
// they check); ZRX_KILL_STEP=1 takes every point (docs/testing.md), any
// other number that step.
inline long pointStep(long plain, long underSanitizers) {
    if (const char* v = std::getenv("ZRX_KILL_STEP"); v && std::atol(v) > 0) return std::atol(v);
    return sanitized() ? underSanitizers : plain;
}

// What a container holds, as reloading it shows.
struct Content {
    std::set<std::string> keys, certs, requests;
    bool operator==(const Content&) const = default;
};

inline Content contentOf(TZrX509Csp& csp) {
    Content c;
    TCBaseUserKeysContext* ctx = csp.container();
    for (const TCSBaseKeysList* list : {&ctx->ctx_ActKeysList, &ctx->ctx_NewKeysList, &ctx->ctx_PrevEncodeKeysList})
        for (int i = 0; i < list->count(); ++i) c.keys.insert(list->asPrivateKey(i)->getKeyIDStr().str());
    for (int i = 0; i < ctx->ctx_CertificatesList.count(); ++i)
        c.certs.insert(ctx->ctx_CertificatesList.asCertBuff(i)->object()->getSerialStr().str());
    for (int i = 0; i < ctx->ctx_RequestsList.count(); ++i)
        c.requests.insert(ctx->ctx_RequestsList.asReqCtx(i)->getKeyIDStr().str());
    return c;
}

// Identifiers (hex) of the keys a loaded container names.
inline std::set<std::string> namedKeys(TZrX509Csp& csp) {
    std::set<std::string> out;
    TCBaseUserKeysContext* ctx = csp.container();
    for (const TCSBaseKeysList* list : {&ctx->ctx_ActKeysList, &ctx->ctx_NewKeysList, &ctx->ctx_PrevEncodeKeysList})
        for (int i = 0; i < list->count(); ++i) out.insert(zrx::crypto::hexOf(list->asPrivateKey(i)->record().id));
    return out;
}

// Identifiers (hex) of this program's objects of the given classes on the
// token, seen through a module started anew and logged in with the PIN.
inline std::set<std::string> ourObjectIds(TCP11Slot* slot, const char* pin,
                                          std::initializer_list<CK_OBJECT_CLASS> classes) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    std::set<std::string> out;
    TCP11Token token;
    EXPECT_EQ(0u, token.startSession(slot, false));
    EXPECT_EQ(0u, token.login(pin, false));
    for (CK_OBJECT_CLASS cls : classes) {
        std::vector<CK_OBJECT_HANDLE> objs;
        EXPECT_EQ(0u, zrx::tokenstorage::findOurObjects(token, cls, {}, objs));
        for (CK_OBJECT_HANDLE h : objs) {
            std::string id;
            EXPECT_EQ(0u, token.getAttribute(h, CKA_ID, id));
            out.insert(zrx::crypto::hexOf(id));
        }
    }
    return out;
}

// This program's key pairs on the token, either half.
inline std::set<std::string> ourKeyPairs(TCP11Slot* slot, const char* password) {
    return ourObjectIds(slot, password, {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY});
}

// This program's certificate objects on the token.
inline std::set<std::string> ourCertificates(TCP11Slot* slot, const char* pin) {
    return ourObjectIds(slot, pin, {CKO_CERTIFICATE});
}

// The files of the test's tokens, copied aside once and put back as often
// as a loop needs the state they hold (the module is closed around both:
// SoftHSM2 reads a token's files when it starts).
class TokenFiles {
public:
    explicit TokenFiles(const std::string& name) : copy_(SoftHsmFolder::hsm->dir().file("copy-" + name)) {}
    void take() {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        std::filesystem::remove_all(copy_);
        std::filesystem::copy(tokens(), copy_, std::filesystem::copy_options::recursive);
    }
    void putBack() const {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        for (const auto& e : std::filesystem::directory_iterator(tokens())) std::filesystem::remove_all(e.path());
        std::filesystem::copy(copy_, tokens(), std::filesystem::copy_options::recursive);
    }

private:
    static std::string tokens() { return SoftHsmFolder::hsm->dir().file("tokens"); }
    std::string copy_;
};

// A fresh token of its own per case, at the starting PIN, reached through
// the fault layer; containers of a profile with EC signature and ECDH
// key-agreement keys.
class TokenFaultFixture : public ::testing::Test {
public:
    void SetUp() override {
        faults = std::make_unique<P11FaultLayer>();
        ASSERT_EQ(0u, ZrX_Initalize(""));
        newToken();
        tmpl = SoftHsmFolder::hsm->dir().file("t.xcfg");
        writeFile(tmpl,
                  "<cryptoTemplate version=\"1\"><sign><params name=\"s\" alg=\"EC:P-256\"/></sign>"
                  "<keyAgreement><params name=\"k\" alg=\"ECDH:P-256\"/></keyAgreement>"
                  "</cryptoTemplate>");
        profile.name = "t";
        profile.id = 3;
        profile.flags = PF_SIGN_KEYS | PF_KA_KEYS;
    }
    void TearDown() override {
        faults.reset();
        doneP11Lib();
    }

    // A freshly initialised token of its own, at the starting PIN, the only
    // one of the test's folder (SoftHSM2 reads every token of its folder
    // whenever it starts); the module starts again to see it.
    void newToken() {
        static int serial = 0;
        const std::string label = "Збій " + std::to_string(++serial);
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        for (const auto& e : std::filesystem::directory_iterator(hsm().dir().file("tokens")))
            std::filesystem::remove_all(e.path());
        ASSERT_TRUE(hsm().initToken(label, kTokenSoPin, getCTXDef_p()));
        ASSERT_EQ(0u, initP11Lib());
        slot = nullptr;
        TCP11ActiveToken storage(P11_MEDIA_HSM);
        TCP11Slots* slots = storage.directory();
        ASSERT_TRUE(slots);
        for (int i = 0; i < slots->count(); ++i)
            if (label == slots->item(i)->getLabel()) slot = slots->item(i);
        ASSERT_TRUE(slot);
        location = std::string("$:") + slot->getTokenName();
    }

    // Keys of the kinds (0x20000, 0x10000) generated into the container
    // under an update the caller ends.
    KResult generate(TZrX509Csp& csp, uint32_t kinds, bool newContainer, const char* password = kTokenPassword) {
        TCBaseRequestParamMaker maker(&profile, &csp);
        if (KResult rc = loadP12Template(tmpl.c_str(), &maker.cryptoTemplate()); failedRc(rc)) return rc;
        if (KResult rc = maker.initCtxCryptoPars(profile.id, 0, 0); failedRc(rc)) return rc;
        maker.nameList().addAttribute("CN", "Токен Тест");
        if (newContainer) csp.prepareUpdate();
        csp.beginUpdate();
        if (newContainer) {
            csp.setContainerName(location.c_str());
            csp.container()->setDp(password);
        }
        return maker.generateKeys(&csp, kinds, nullptr);
    }

    // A saved container of the kinds: the signature key's certificate
    // issued to itself, the key-agreement request waiting.
    void makeContainer(uint32_t kinds = 0x30000) {
        TZrX509Csp csp;
        ASSERT_EQ(0u, generate(csp, kinds, true));
        const int64_t now = std::time(nullptr);
        for (int i = 0; i < csp.reqCount(); ++i) {
            if (!csp.getReqAt(i)->isForSign()) continue;
            TZrX509 cert;
            ASSERT_EQ(0u, cert.fromRequest(*csp.getReqAt(i)));
            ASSERT_EQ(0u, csp.mkSelfIssued(cert, now - 60, now + 86400 * 365));
            ASSERT_TRUE(csp.addCertificate(&cert, true));
            break;
        }
        ASSERT_EQ(0u, csp.endUpdate(false));
    }

    // A container held in software, in file, with keys of both kinds, to be
    // saved onto tokens.
    void makeFileContainer(const std::string& file) {
        TZrX509Csp soft;
        soft.prepareUpdate();
        soft.beginUpdate();
        soft.setContainerName(file.c_str());
        soft.container()->setDp(kTokenPassword);
        TCBaseRequestParamMaker maker(&profile, &soft);
        ASSERT_EQ(0u, loadP12Template(tmpl.c_str(), &maker.cryptoTemplate()));
        ASSERT_EQ(0u, maker.initCtxCryptoPars(profile.id, 0, 0));
        maker.nameList().addAttribute("CN", "Файл Тест");
        ASSERT_EQ(0u, maker.generateKeys(&soft, 0x30000, nullptr));
        ASSERT_EQ(0u, soft.endUpdate(false));
    }

    // The container as the token holds it now, read with the fault layer quiet.
    bool reload(Content& out, const char* password = kTokenPassword) {
        TZrX509Csp csp;
        const KResult rc = csp.load(location.c_str(), password);
        EXPECT_EQ(0u, rc) << std::hex << rc;
        if (failedRc(rc)) return false;
        out = contentOf(csp);
        return true;
    }

    SoftHsm& hsm() { return *SoftHsmFolder::hsm; }

    std::unique_ptr<P11FaultLayer> faults;
    TCP11Slot* slot = nullptr;
    std::string location, tmpl;
    TCXProfileDescriptor profile;
};

}  // namespace zrxtest
