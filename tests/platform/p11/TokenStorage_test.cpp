#include "platform/p11/TokenStorage.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/p11/P11FaultLayer.h"
#include "platform/p11/SoftHsmFixture.h"
#include "platform/p11/TestPrograms.h"
#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"

namespace {

using namespace zrx;
using namespace zrx::container;

constexpr const char* kSoPin = "12345678";

bool failed(KResult rc) { return rc >= 0xC0000000u; }

class TokenStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hsm.initToken("Контейнер", kSoPin, getCTXDef_p()));
        TCP11ActiveToken storage;
        TCP11Slots* slots = storage.directory();
        ASSERT_TRUE(slots && slots->count() == 1);
        slot = slots->item(0);
        location = std::string("$:") + slot->getTokenName();
        registerTokenKeyStorage();
        std::unique_ptr<TCKeyStorage> s;
        ASSERT_EQ(openKeyStorage(location, s), 0u);
        ASSERT_FALSE(s->isFile());
        EXPECT_EQ(s->mediaType(), 36u);
        store.reset(static_cast<TCTokenKeyStorage*>(s.release()));
    }
    void TearDown() override {
        store.reset();
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    }

    // A PKCS#10 request for the key, signed on the token, checked by openssl.
    bool requestVerifies(const KeyRecord& rec, std::string* der = nullptr, const char* pin = getCTXDef_p()) {
        crypto::PkeyPtr signer = store->signingKey(rec, pin);
        crypto::PkeyPtr pub = crypto::publicKeyFromDer(rec.publicKey);
        if (!signer || !pub) return false;
        X509_NAME* name = X509_NAME_new();
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Токен"), -1, -1,
                                   0);
        std::string req;
        const KResult rc = crypto::makeRequest(pub.get(), signer.get(), name, nullptr, "", req);
        X509_NAME_free(name);
        if (failed(rc)) return false;
        if (der) *der = req;
        const std::string file = hsm.dir().file("req.der");
        zrxtest::writeFile(file, req);
        return zrxtest::SoftHsm::run("openssl req -verify -noout -inform DER -in " + file);
    }

    // Attributes of the private key with this identifier (user login).
    void privateKeyFlags(const std::string& id, bool& sensitive, bool& extractable, bool& found) {
        TCP11Token token;
        found = false;
        ASSERT_EQ(token.startSession(slot, false), 0u);
        ASSERT_EQ(token.login(getCTXDef_p(), false), 0u);
        CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
        std::vector<CK_OBJECT_HANDLE> objs;
        ASSERT_EQ(
            token.findObjects({{CKA_CLASS, &cls, sizeof cls}, {CKA_ID, const_cast<char*>(id.data()), id.size()}}, objs),
            0u);
        if (objs.size() != 1) return;
        found = true;
        ASSERT_EQ(token.getBool(objs[0], CKA_SENSITIVE, sensitive), 0u);
        ASSERT_EQ(token.getBool(objs[0], CKA_EXTRACTABLE, extractable), 0u);
    }

    zrxtest::SoftHsm hsm;
    TCP11Slot* slot = nullptr;
    std::string location;
    std::unique_ptr<TCTokenKeyStorage> store;
};

TEST_F(TokenStorageTest, KeysAreGeneratedOnTheTokenAndSignRequests) {
    const struct {
        const char* algorithm;
        uint32_t purpose;
    } cases[] = {{"EC:P-256", 0x20000}, {"EC:P-384", 0x20000}, {"RSA:2048", 0x20000}, {"ECDH:P-256", 0x10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        KeyRecord rec;
        ASSERT_EQ(store->generateKey(crypto::KeyAlgorithm::parse(c.algorithm), getCTXDef_p(), rec), 0u)
            << store->message();
        EXPECT_EQ(rec.purpose, c.purpose);
        EXPECT_TRUE(rec.pkcs8.empty());
        EXPECT_EQ(rec.id, crypto::keyIdOfSpki(rec.publicKey));
        EXPECT_EQ(rec.id.size(), 20u);
        bool sensitive = false, extractable = true, found = false;
        privateKeyFlags(rec.id, sensitive, extractable, found);
        ASSERT_TRUE(found);
        EXPECT_TRUE(sensitive);
        EXPECT_FALSE(extractable);
        if (c.purpose == 0x20000) {
            EXPECT_TRUE(requestVerifies(rec));
        }
    }
    // Ed25519 keys could not sign through the token here: refused up front.
    KeyRecord ed;
    EXPECT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("Ed25519"), getCTXDef_p(), ed), kErrAlgorithm);
    // Once a content is saved, a wrong PIN is a clear failure, and nothing
    // is generated.
    ASSERT_EQ(store->save(getCTXDef_p(), ContainerImage{}), 0u) << store->message();
    KeyRecord bad;
    EXPECT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), "11111111", bad),
              0xC0810000u | CKR_PIN_INCORRECT);
    EXPECT_EQ(store->message().find("11111111"), std::string::npos);
}

TEST_F(TokenStorageTest, ContentSavesAndLoadsBackAndMarksTheToken) {
    EXPECT_FALSE(store->exists());
    EXPECT_EQ(isTokenEmpty(store->tokenName().c_str(), nullptr), 0u);
    ContainerImage image;
    EXPECT_EQ(store->load(getCTXDef_p(), image), kErrNoFile);

    KeyRecord sign, ka;
    ASSERT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), getCTXDef_p(), sign), 0u);
    ASSERT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("ECDH:P-256"), getCTXDef_p(), ka), 0u);
    std::string req;
    ASSERT_TRUE(requestVerifies(sign, &req));
    image.meta.name = "Контейнер 1";
    image.meta.owner = "Иванов";
    image.meta.updateTime = 4102444800LL;
    image.keys = {sign, ka};
    image.requests.push_back({sign.id, 0x20000, 0, 3, req, ""});
    // A certificate made by OpenSSL stands in for an issued one.
    const std::string key = hsm.dir().file("k.pem"), crt = hsm.dir().file("c.der");
    ASSERT_TRUE(zrxtest::SoftHsm::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                                      key + " -subj /CN=Issued -days 30 -outform DER -out " + crt));
    image.certs.push_back({kCertOwn, 0, zrxtest::readFile(crt)});
    ASSERT_EQ(store->save(getCTXDef_p(), image), 0u) << store->message();
    // Saving twice keeps one copy of everything.
    ASSERT_EQ(store->save(getCTXDef_p(), image), 0u);

    EXPECT_TRUE(store->exists());
    TCString info;
    EXPECT_EQ(isTokenEmpty(store->tokenName().c_str(), &info), P11_TOKEN_HOLDS_KEYS);
    EXPECT_GE(info.pos(crypto::hexOf(sign.id).c_str()), 0);
    std::vector<std::string> certs;
    ASSERT_EQ(loadTokenCerts(store->tokenName().c_str(), certs), 0u);
    ASSERT_EQ(certs.size(), 1u);
    EXPECT_EQ(certs[0], image.certs[0].der);

    ContainerImage back;
    EXPECT_EQ(store->load("00000000", back), 0xC0810000u | CKR_PIN_INCORRECT);
    ASSERT_EQ(store->load(getCTXDef_p(), back), 0u);
    EXPECT_EQ(back.meta.name, "Контейнер 1");
    EXPECT_EQ(back.meta.owner, "Иванов");
    EXPECT_EQ(back.meta.mediaType, 36u);
    EXPECT_EQ(back.meta.location, location);
    EXPECT_EQ(back.meta.updateTime, 4102444800LL);
    ASSERT_EQ(back.keys.size(), 2u);
    EXPECT_EQ(back.keys[0].id, sign.id);
    EXPECT_EQ(back.keys[0].publicKey, sign.publicKey);
    EXPECT_EQ(back.keys[0].handle, sign.handle);
    EXPECT_TRUE(back.keys[0].pkcs8.empty());
    EXPECT_EQ(back.keys[1].purpose, 0x10000u);
    ASSERT_EQ(back.requests.size(), 1u);
    EXPECT_EQ(back.requests[0].der, req);
    ASSERT_EQ(back.certs.size(), 1u);
    EXPECT_EQ(back.certs[0].der, image.certs[0].der);
    // The loaded key still signs through the token.
    EXPECT_TRUE(requestVerifies(back.keys[0]));

    std::string storage;
    EXPECT_EQ(store->findKeys(getCTXDef_p(), 0x20000, &storage), 0u);
    EXPECT_EQ(storage, store->tokenName());
    EXPECT_EQ(store->findKeys("", 0x10000, nullptr), 0u);
}

TEST_F(TokenStorageTest, CleanRemovesOnlyOurObjects) {
    KeyRecord sign, ka;
    ASSERT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), getCTXDef_p(), sign), 0u);
    ASSERT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("ECDH:P-256"), getCTXDef_p(), ka), 0u);
    ContainerImage image;
    image.meta.name = "c";
    image.keys = {sign, ka};
    image.requests.push_back({ka.id, 0x10000, 0, 3, "req", ""});
    ASSERT_EQ(store->save(getCTXDef_p(), image), 0u);

    // Someone else's object on the same token.
    {
        TCP11Token token;
        ASSERT_EQ(token.startSession(slot, true), 0u);
        ASSERT_EQ(token.login(getCTXDef_p(), false), 0u);
        CK_OBJECT_CLASS cls = CKO_DATA;
        CK_BBOOL yes = CK_TRUE;
        const char label[] = "other";
        std::vector<CK_ATTRIBUTE> t = {{CKA_CLASS, &cls, sizeof cls},
                                       {CKA_TOKEN, &yes, sizeof yes},
                                       {CKA_LABEL, const_cast<char*>(label), 5},
                                       {CKA_VALUE, const_cast<char*>(label), 5}};
        CK_OBJECT_HANDLE h;
        ASSERT_EQ(token.createObject(t, h), 0u);
    }

    // Key-agreement keys only: the signature key and its content stay.
    ASSERT_EQ(store->clean(getCTXDef_p(), 0x10000), 0u);
    EXPECT_EQ(store->findKeys(getCTXDef_p(), 0x10000, nullptr), kErrNotFound);
    EXPECT_EQ(store->findKeys(getCTXDef_p(), 0x20000, nullptr), 0u);
    ContainerImage back;
    ASSERT_EQ(store->load(getCTXDef_p(), back), 0u);
    ASSERT_EQ(back.keys.size(), 1u);
    EXPECT_EQ(back.keys[0].id, sign.id);
    EXPECT_TRUE(back.requests.empty());

    ASSERT_EQ(store->clean(getCTXDef_p(), 0x30000), 0u);
    EXPECT_FALSE(store->exists());
    EXPECT_EQ(store->load(getCTXDef_p(), back), kErrNoFile);
    TCP11Token token;
    ASSERT_EQ(token.startSession(slot, false), 0u);
    ASSERT_EQ(token.login(getCTXDef_p(), false), 0u);
    std::vector<CK_OBJECT_HANDLE> all;
    ASSERT_EQ(token.findObjects({}, all), 0u);
    ASSERT_EQ(all.size(), 1u);  // only the other program's object
    std::string label;
    ASSERT_EQ(token.getAttribute(all[0], CKA_LABEL, label), 0u);
    EXPECT_EQ(label, "other");
}

TEST_F(TokenStorageTest, FirstSavedContentReplacesTheStartingPin) {
    ContainerImage image;
    // Reading never changes a PIN, and says what the token holds: no
    // container (never a PIN refusal no token made).
    EXPECT_EQ(store->load("Пароль-1", image), kErrNoFile);
    // Keys generated and used before anything is saved leave the PIN alone.
    KeyRecord rec;
    ASSERT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), "Пароль-1", rec), 0u) << store->message();
    EXPECT_TRUE(requestVerifies(rec, nullptr, "Пароль-1"));
    auto logsIn = [&](const char* pin) {
        TCP11Token token;
        return token.startSession(slot, false) == 0u && token.login(pin, false) == 0u;
    };
    EXPECT_TRUE(logsIn(getCTXDef_p()));
    EXPECT_FALSE(logsIn("Пароль-1"));
    image.keys.push_back(rec);
    ASSERT_EQ(store->save("Пароль-1", image), 0u) << store->message();
    EXPECT_FALSE(logsIn(getCTXDef_p()));
    EXPECT_TRUE(logsIn("Пароль-1"));
    // The token is no longer fresh: another password is simply wrong.
    KeyRecord other;
    EXPECT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), "Пароль-2", other),
              0xC0810000u | CKR_PIN_INCORRECT);
    EXPECT_TRUE(requestVerifies(rec, nullptr, "Пароль-1"));
}

TEST_F(TokenStorageTest, DevicePasswordChangeReplacesTheUserPin) {
    EXPECT_TRUE(failed(store->changeDevicePassword("wrong-pin", "новый пароль")));
    ASSERT_EQ(store->changeDevicePassword(getCTXDef_p(), "новый пароль"), 0u);
    TCP11Token token;
    ASSERT_EQ(token.startSession(slot, false), 0u);
    EXPECT_TRUE(failed(token.login(getCTXDef_p(), false)));
    EXPECT_EQ(token.login("новый пароль", false), 0u);
}

// Signs a text through the token with the key and checks the signature with
// the key's public half.
bool signsThroughTheToken(TCTokenKeyStorage& st, const KeyRecord& rec, const char* pin) {
    crypto::PkeyPtr signer = st.signingKey(rec, pin);
    crypto::PkeyPtr pub = crypto::publicKeyFromDer(rec.publicKey);
    if (!signer || !pub) return false;
    const std::string data = "Підписаний текст";
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    unsigned char sig[512];
    size_t len = sizeof sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, signer.get()) == 1 &&
              EVP_DigestSign(ctx, sig, &len, bytes, data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    ctx = EVP_MD_CTX_new();
    ok = ok && ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pub.get()) == 1 &&
         EVP_DigestVerify(ctx, sig, len, bytes, data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

std::string codeText(KResult rc) {
    char code[16];
    std::snprintf(code, sizeof code, "%08X", rc);
    return code;
}

// Identifiers of this program's objects of a class on the token, seen by a
// module started anew (as a program started now would see them).
std::set<std::string> idsOnToken(const std::string& tokenName, CK_OBJECT_CLASS cls, const char* pin) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    std::set<std::string> ids;
    TCP11Slot* slot = nullptr;
    TCP11Token token;
    std::vector<CK_OBJECT_HANDLE> objs;
    if (isFailure(findTokenSlot(tokenName.c_str(), &slot)) || isFailure(token.startSession(slot, false)) ||
        isFailure(token.login(pin, false)) || isFailure(tokenstorage::findOurObjects(token, cls, {}, objs))) {
        ADD_FAILURE() << "the token cannot be read";
        return ids;
    }
    for (CK_OBJECT_HANDLE h : objs) {
        std::string id;
        token.getAttribute(h, CKA_ID, id);
        ids.insert(crypto::hexOf(id));
    }
    return ids;
}

// A container on the token holding one signature key.
KeyRecord saveOneKeyContainer(TCTokenKeyStorage& st, const char* pin) {
    KeyRecord first;
    EXPECT_EQ(st.generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), pin, first), 0u) << st.message();
    ContainerImage image;
    image.meta.name = "Спільний";
    image.keys = {first};
    EXPECT_EQ(st.save(pin, image), 0u) << st.message();
    return first;
}

// Adds a key to the container as a generation does: loads the content,
// generates an EC key on the token (with `signFirst`, signs with it and
// counts a failed signature as kErrNoSigningKey) and saves the content with
// the key added. The key generated is left in `key`, its identifier empty
// where none was made.
KResult addGeneratedKey(TCTokenKeyStorage& st, const char* pin, KeyRecord& key, bool signFirst = false) {
    ContainerImage img;
    KResult rc = st.load(pin, img);
    if (!failed(rc)) rc = st.generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), pin, key);
    if (!failed(rc) && signFirst && !signsThroughTheToken(st, key, pin)) rc = kErrNoSigningKey;
    if (!failed(rc)) {
        img.keys.push_back(key);
        rc = st.save(pin, img);
    }
    return rc;
}

// Loads the container and gives the identifiers of the keys it names in
// `held`; false (the reason in st.message()) when it cannot be loaded.
bool keysInContainer(TCTokenKeyStorage& st, const char* pin, std::set<std::string>& held) {
    ContainerImage back;
    if (st.load(pin, back) != 0) return false;
    for (const KeyRecord& k : back.keys) held.insert(crypto::hexOf(k.id));
    return true;
}

// Two programs adding keys to one token container at the same time, one
// started with a runtime folder of its own and one without any (as from cron
// or a service), each loading, generating a key and saving in a loop: every
// save that reported success is in the container afterwards. A save that
// lost the race is refused (and its key taken away again), never silently
// dropped; the token holds only the saved keys, and no lock file stays.
TEST_F(TokenStorageTest, TwoProgramsAddingKeysLoseNoneWhateverTheirEnvironment) {
    const char* pin = getCTXDef_p();
    saveOneKeyContainer(*store, pin);
    store.reset();
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();

    const std::string runtime = hsm.dir().file("run");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    constexpr int kSaves = 10;
    zrxtest::TestPrograms programs;
    for (const bool withRuntimeFolder : {true, false}) {
        programs.add([&, withRuntimeFolder](zrxtest::TestPrograms::Report& report) {
            if (withRuntimeFolder) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            else unsetenv("XDG_RUNTIME_DIR");
            TCTokenKeyStorage st(location);
            // "S" and the key's identifier for a save, "F" and the code for
            // any failure other than the refusal of a lost race.
            for (int saved = 0, tries = 0; saved < kSaves; ++tries) {
                if (tries > 20 * kSaves) return 3;
                KeyRecord k;
                const KResult rc = addGeneratedKey(st, pin, k);
                if (rc == 0) {
                    report.line("S " + crypto::hexOf(k.id));
                    ++saved;
                    continue;
                }
                if (rc != kErrChangedElsewhere) report.line("F " + codeText(rc) + " " + st.message());
                if (!k.id.empty()) st.removeKey(k, pin);
            }
            return 0;
        });
    }
    ASSERT_EQ(programs.run(), (std::vector<int>{0, 0}));

    std::set<std::string> saved;
    for (const std::string& line : programs.lines()) {
        EXPECT_EQ(line[0], 'S') << "a failure beside the other program's work: " << line;
        if (line[0] == 'S') saved.insert(line.substr(2));
    }
    ASSERT_EQ(saved.size(), 2u * kSaves);
    TCTokenKeyStorage st(location);
    std::set<std::string> held;
    ASSERT_TRUE(keysInContainer(st, pin, held)) << st.message();
    for (const std::string& id : saved) EXPECT_TRUE(held.count(id)) << "key " << id << " reported saved, lost";
    EXPECT_EQ(held.size(), 1u + 2u * kSaves);
    EXPECT_EQ(idsOnToken(st.tokenName(), CKO_PRIVATE_KEY, pin), held) << "the token holds other keys";
    EXPECT_FALSE(std::filesystem::exists(tokenLockFile(st.tokenName()))) << "the lock file stayed";
}

// One program signing again and again with a key of the container while
// another saves new keys into it: every signature is made and verifies, and
// every save goes through; neither loses sight of the token.
TEST_F(TokenStorageTest, SigningBesideSavingOnOneToken) {
    const char* pin = getCTXDef_p();
    const KeyRecord signer = saveOneKeyContainer(*store, pin);
    store.reset();
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();

    constexpr int kSignatures = 40, kSaves = 10;
    zrxtest::TestPrograms programs;
    programs.add([&](zrxtest::TestPrograms::Report& report) {
        TCTokenKeyStorage st(location);
        for (int i = 0; i < kSignatures; ++i)
            if (!signsThroughTheToken(st, signer, pin))
                report.line("signature " + std::to_string(i) + ": " + st.message());
        return 0;
    });
    programs.add([&](zrxtest::TestPrograms::Report& report) {
        TCTokenKeyStorage st(location);
        for (int i = 0; i < kSaves; ++i) {
            KeyRecord k;
            const KResult rc = addGeneratedKey(st, pin, k);
            if (rc != 0) report.line("save " + std::to_string(i) + ": " + codeText(rc) + " " + st.message());
        }
        return 0;
    });
    ASSERT_EQ(programs.run(), (std::vector<int>{0, 0}));
    for (const std::string& line : programs.lines()) ADD_FAILURE() << line;
    TCTokenKeyStorage st(location);
    ContainerImage back;
    ASSERT_EQ(st.load(pin, back), 0u) << st.message();
    EXPECT_EQ(back.keys.size(), 1u + kSaves);
}

// One program generating keys (each signing, as a request of a generation
// does) and saving them, while another takes keys out of the container and
// off the token: each change goes through or is refused because the other
// saved first. At the end the container holds every key saved and not taken
// out, and the token holds the key pairs the container names, no others.
TEST_F(TokenStorageTest, GeneratingBesideRemovingLosesNoKeyAndLeavesNoOrphan) {
    const char* pin = getCTXDef_p();
    const KeyRecord first = saveOneKeyContainer(*store, pin);
    store.reset();
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();

    constexpr int kGenerated = 10, kRemoved = 5;
    zrxtest::TestPrograms programs;
    // Lines: "S id" saved, "R id" taken out, "F ..." any other failure.
    programs.add([&](zrxtest::TestPrograms::Report& report) {
        TCTokenKeyStorage st(location);
        for (int saved = 0, tries = 0; saved < kGenerated; ++tries) {
            if (tries > 20 * kGenerated) return 3;
            KeyRecord k;
            const KResult rc = addGeneratedKey(st, pin, k, true);
            if (rc == 0) {
                report.line("S " + crypto::hexOf(k.id));
                ++saved;
                continue;
            }
            if (rc != kErrChangedElsewhere) report.line("F generation: " + codeText(rc) + " " + st.message());
            // The generation failed: its key pair goes.
            if (!k.id.empty())
                if (KResult r = st.removeKey(k, pin); failed(r)) report.line("F cancel: " + codeText(r));
        }
        return 0;
    });
    programs.add([&](zrxtest::TestPrograms::Report& report) {
        TCTokenKeyStorage st(location);
        for (int removed = 0, tries = 0; removed < kRemoved; ++tries) {
            if (tries > 400) return 3;
            ContainerImage img;
            if (KResult rc = st.load(pin, img); failed(rc)) {
                report.line("F load: " + codeText(rc) + " " + st.message());
                continue;
            }
            if (img.keys.size() < 2) {
                ::usleep(20000);
                continue;
            }
            const KeyRecord k = img.keys.back();
            img.keys.pop_back();
            // As a window does: the content that no longer names the key is
            // written first, then the key leaves the token.
            const KResult rc = st.save(pin, img);
            if (rc == 0) {
                if (KResult r = st.removeKey(k, pin); failed(r)) report.line("F removal: " + codeText(r));
                report.line("R " + crypto::hexOf(k.id));
                ++removed;
            } else if (rc != kErrChangedElsewhere) {
                report.line("F save: " + codeText(rc) + " " + st.message());
            }
        }
        return 0;
    });
    ASSERT_EQ(programs.run(), (std::vector<int>{0, 0}));

    std::set<std::string> expected = {crypto::hexOf(first.id)};
    for (const std::string& line : programs.lines()) {
        if (line[0] == 'S') expected.insert(line.substr(2));
        else if (line[0] == 'R') expected.erase(line.substr(2));
        else ADD_FAILURE() << line;
    }
    EXPECT_EQ(expected.size(), 1u + kGenerated - kRemoved);
    TCTokenKeyStorage st(location);
    std::set<std::string> held;
    ASSERT_TRUE(keysInContainer(st, pin, held)) << st.message();
    EXPECT_EQ(held, expected) << "keys lost or kept against what was reported";
    EXPECT_EQ(idsOnToken(st.tokenName(), CKO_PRIVATE_KEY, pin), held) << "orphan private keys";
    EXPECT_EQ(idsOnToken(st.tokenName(), CKO_PUBLIC_KEY, pin), held) << "orphan public keys";
}

// A token made by another program after this one started its module is
// found: a token that was not seen is looked up again.
TEST_F(TokenStorageTest, ATokenMadeAfterTheModuleStartedIsFound) {
    ASSERT_TRUE(slot->tokenInitialized());  // the module is running
    ASSERT_TRUE(hsm.initToken("Пізніший", kSoPin, getCTXDef_p()));
    const std::string name = hsm.tokenNameOf("Пізніший");
    ASSERT_FALSE(name.empty());
    TCTokenKeyStorage later("$:" + name);
    KeyRecord rec;
    ASSERT_EQ(later.generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), getCTXDef_p(), rec), 0u) << later.message();
    ContainerImage image;
    image.keys = {rec};
    ASSERT_EQ(later.save(getCTXDef_p(), image), 0u) << later.message();
    EXPECT_TRUE(later.exists());
}

TEST(TokenStorageLocation, UnknownTokenIsNoDevice) {
    zrxtest::SoftHsm hsm;
    ASSERT_TRUE(hsm.initToken("a", kSoPin, getCTXDef_p()));
    TCTokenKeyStorage store("$:SoftHSM_v2#0000000000000000");
    ContainerImage image;
    EXPECT_EQ(store.load(getCTXDef_p(), image), kErrNoDevice);
    EXPECT_FALSE(store.exists());
    TCTokenKeyStorage noName("$:");
    EXPECT_EQ(noName.load(getCTXDef_p(), image), kErrInvalidArg);
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
}

}  // namespace

// A token shared with another application (its key pair's public half is
// visible to all): its keys are not taken for ours, and the token is known
// to hold objects of others, so initialising it is not advised silently.
TEST_F(TokenStorageTest, AnotherApplicationsKeysAreNotOurs) {
    EXPECT_EQ(tokenForeignObjects(slot->getTokenName()), ForeignObjects::none);
    {
        TCP11Token token;
        ASSERT_EQ(token.startSession(slot, true), 0u);
        ASSERT_EQ(token.login(getCTXDef_p(), false), 0u);
        CK_OBJECT_CLASS cls = CKO_PUBLIC_KEY;
        CK_KEY_TYPE type = CKK_EC;
        CK_BBOOL yes = CK_TRUE;
        const unsigned char p256[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
        crypto::PkeyPtr key;
        ASSERT_EQ(crypto::generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), key), 0u);
        unsigned char point[100];
        size_t len = 0;
        ASSERT_EQ(EVP_PKEY_get_octet_string_param(key.get(), "encoded-pub-key", point + 2, sizeof point - 2, &len), 1);
        point[0] = 0x04;
        point[1] = static_cast<unsigned char>(len);
        const char label[] = "other";
        for (CK_ATTRIBUTE_TYPE use : {CKA_VERIFY, CKA_DERIVE}) {
            std::vector<CK_ATTRIBUTE> t = {{CKA_CLASS, &cls, sizeof cls},
                                           {CKA_KEY_TYPE, &type, sizeof type},
                                           {CKA_TOKEN, &yes, sizeof yes},
                                           {use, &yes, sizeof yes},
                                           {CKA_LABEL, const_cast<char*>(label), 5},
                                           {CKA_EC_PARAMS, const_cast<unsigned char*>(p256), sizeof p256},
                                           {CKA_EC_POINT, point, len + 2}};
            CK_OBJECT_HANDLE h;
            ASSERT_EQ(token.createObject(t, h), 0u);
        }
    }
    EXPECT_EQ(store->findKeys(getCTXDef_p(), 0x30000, nullptr), kErrNotFound);
    EXPECT_EQ(tokenForeignObjects(slot->getTokenName()), ForeignObjects::present);
    KeyRecord sign;
    ASSERT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), getCTXDef_p(), sign), 0u);
    EXPECT_EQ(store->findKeys(getCTXDef_p(), 0x20000, nullptr), 0u);
    EXPECT_EQ(store->findKeys(getCTXDef_p(), 0x10000, nullptr), kErrNotFound);
    // Under a container password of its own, a generation on this token at
    // its starting PIN is refused for the other application's objects,
    // never with a PIN refusal that no token made.
    KeyRecord refused;
    EXPECT_EQ(store->generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), "Пароль-1", refused), kErrForeignObjects);
    EXPECT_NE(std::string(containerCodeText(kErrForeignObjects)).find("другой программы"), std::string::npos);
}

// Another program's public data object on a fresh token, and a read of
// the token that fails once: what cannot be read may be another program's,
// so whether the token holds any is not known (the warning before it is
// initialised is never dropped for it); read, the object is another's.
TEST_F(TokenStorageTest, AnObjectThatCannotBeReadMayBeAnotherProgramsOne) {
    {
        TCP11Token token;
        ASSERT_EQ(token.startSession(slot, true), 0u);
        ASSERT_EQ(token.login(getCTXDef_p(), false), 0u);
        CK_OBJECT_CLASS cls = CKO_DATA;
        CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
        const char label[] = "other";
        std::vector<CK_ATTRIBUTE> t = {{CKA_CLASS, &cls, sizeof cls},
                                       {CKA_TOKEN, &yes, sizeof yes},
                                       {CKA_PRIVATE, &no, sizeof no},
                                       {CKA_LABEL, const_cast<char*>(label), 5},
                                       {CKA_VALUE, const_cast<char*>(label), 5}};
        CK_OBJECT_HANDLE h;
        ASSERT_EQ(token.createObject(t, h), 0u);
    }
    // (The slot forgets its token's name once the module stops.)
    const std::string name = slot->getTokenName();
    zrxtest::P11FaultLayer faults;
    const struct {
        const char* function;  // fails once at its first call
        ForeignObjects seen;
    } cases[] = {{nullptr, ForeignObjects::present},
                 {"C_GetAttributeValue", ForeignObjects::unknown},  // the label
                 {"C_FindObjectsInit", ForeignObjects::unknown},    // the search
                 {"C_OpenSession", ForeignObjects::unknown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function ? c.function : "no failure");
        faults.reset();
        if (c.function) faults.failCall(c.function, 1);
        EXPECT_EQ(tokenForeignObjects(name), c.seen);
    }
    // The label read, the application not: not known either.
    faults.reset();
    faults.failCall("C_GetAttributeValue", 2);
    EXPECT_EQ(tokenForeignObjects(name), ForeignObjects::unknown);
}

// The fault layer loses an answer and then another: the token carries out
// both calls, and the program gets a failure for each (the tests of a lost
// answer that a second fault follows rely on it).
TEST_F(TokenStorageTest, TheFaultLayerLosesAnAnswerAndThenAnother) {
    // (The slot forgets its token's name once the module stops.)
    const std::string name = slot->getTokenName();
    zrxtest::P11FaultLayer faults;
    TCP11Slot* faulty = nullptr;
    ASSERT_EQ(findTokenSlot(name.c_str(), &faulty), 0u);
    // A public object: a session without a login makes and removes it.
    TCP11Token token;
    ASSERT_EQ(token.startSession(faulty, true), 0u);
    CK_OBJECT_CLASS cls = CKO_DATA;
    CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
    const char label[] = "lost";
    std::vector<CK_ATTRIBUTE> t = {{CKA_CLASS, &cls, sizeof cls},
                                   {CKA_TOKEN, &yes, sizeof yes},
                                   {CKA_PRIVATE, &no, sizeof no},
                                   {CKA_LABEL, const_cast<char*>(label), 4}};
    auto objects = [&] {
        std::vector<CK_OBJECT_HANDLE> found;
        EXPECT_EQ(token.findObjects({t[0], t[3]}, found), 0u);
        return found;
    };
    faults.loseAnswerAt("C_CreateObject", 1);
    faults.thenLoseAnswerAt("C_DestroyObject", 1);
    CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
    EXPECT_EQ(token.createObject(t, h), p11Result(CKR_DEVICE_ERROR));
    const auto made = objects();
    ASSERT_EQ(made.size(), 1u) << "the first call was not carried out";
    EXPECT_EQ(token.destroyObject(made[0]), p11Result(CKR_DEVICE_ERROR));
    EXPECT_TRUE(objects().empty()) << "the second call was not carried out";
    EXPECT_TRUE(faults.fired());
}

namespace {

// A token store on a small file system of its own (a tmpfs, which needs
// root to mount), that the test fills up to a few KiB.
class SmallTokenStore {
public:
    SmallTokenStore() {
        const std::string fs = hsm_.dir().file("fs");
        std::filesystem::create_directory(fs);
        if (::mount("tmpfs", fs.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
            why_ = std::string("no tmpfs for the token store can be mounted here: ") + std::strerror(errno);
            return;
        }
        mounted_ = fs;
        std::filesystem::create_directory(fs + "/tokens");
        const std::string conf = hsm_.dir().file("small.conf");
        zrxtest::writeFile(conf, "directories.tokendir = " + fs +
                                     "/tokens\nobjectstore.backend = file\n"
                                     "log.level = ERROR\nslots.removable = false\n");
        setenv("SOFTHSM2_CONF", conf.c_str(), 1);
        // The module reads its configuration when it starts.
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    }
    ~SmallTokenStore() {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    }
    SmallTokenStore(const SmallTokenStore&) = delete;
    SmallTokenStore& operator=(const SmallTokenStore&) = delete;

    // Empty when the store is ready, else why it is not.
    const std::string& whyNot() const { return why_; }
    zrxtest::SoftHsm& hsm() { return hsm_; }

    // Fills the file system until `bytes` are left (whole pages).
    void leave(size_t bytes) {
        free();
        struct statvfs st {};
        ASSERT_EQ(::statvfs(mounted_.c_str(), &st), 0);
        const size_t available = static_cast<size_t>(st.f_bavail) * st.f_frsize;
        ASSERT_GT(available, bytes);
        zrxtest::writeFile(mounted_ + "/fill", std::string(available - bytes, '\0'));
        ASSERT_EQ(::statvfs(mounted_.c_str(), &st), 0);
        ASSERT_LE(static_cast<size_t>(st.f_bavail) * st.f_frsize, bytes);
    }
    void free() { std::filesystem::remove(mounted_ + "/fill"); }

private:
    zrxtest::SoftHsm hsm_;
    std::string mounted_, why_;
};

// A save onto a token whose store has a few KiB left: the module may answer
// that it wrote the content while its file is not there. Such a save is
// refused and the container keeps what it held: a program started after
// space is freed reads the old content; a save that reports success is read
// back whole by that program.
TEST(TokenStorageDisk, ASaveTheStoreCannotKeepIsRefusedAndTheContainerStays) {
    SmallTokenStore store;
    if (!store.whyNot().empty()) GTEST_SKIP() << store.whyNot();
    const char* pin = getCTXDef_p();
    ASSERT_TRUE(store.hsm().initToken("Майже повний", kSoPin, pin));
    registerTokenKeyStorage();
    const std::string location = "$:" + store.hsm().tokenNameOf("Майже повний");
    ASSERT_GT(location.size(), 2u);
    ContainerImage before;
    {
        TCTokenKeyStorage st(location);
        before.meta.name = "Перед";
        for (const char* alg : {"EC:P-256", "ECDH:P-256"}) {
            KeyRecord k;
            ASSERT_EQ(st.generateKey(crypto::KeyAlgorithm::parse(alg), pin, k), 0u) << st.message();
            before.keys.push_back(k);
        }
        ASSERT_EQ(st.save(pin, before), 0u) << st.message();
    }
    int refused = 0;
    // Space left, and the size of a request that makes the content larger:
    // a content a little larger than the space left is what the module
    // reports written and loses.
    const struct { size_t left, request; } rows[] = {{4096, 3500}, {4096, 4500}, {8192, 7500}, {8192, 9000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.left << " bytes left, request of " << row.request);
        ContainerImage bigger = before;
        bigger.requests.push_back({before.keys[0].id, 0x20000, 0, 3, std::string(row.request, 'r'), ""});
        KResult rc;
        {
            TCTokenKeyStorage st(location);
            ContainerImage loaded;
            ASSERT_EQ(st.load(pin, loaded), 0u) << st.message();
            store.leave(row.left);
            rc = st.save(pin, bigger);
            store.free();
        }
        // A program started now.
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCTokenKeyStorage later(location);
        ContainerImage back;
        ASSERT_EQ(later.load(pin, back), 0u) << "the container is gone after a save answered " << codeText(rc);
        const ContainerImage& expected = failed(rc) ? before : bigger;
        EXPECT_EQ(back.requests.size(), expected.requests.size()) << codeText(rc);
        ASSERT_EQ(back.keys.size(), 2u);
        refused += failed(rc);
        if (!failed(rc)) {
            // Back as it was for the next row.
            ASSERT_EQ(later.save(pin, before), 0u) << later.message();
        }
    }
    EXPECT_GT(refused, 0) << "the store never ran short: the rows do not reach the fault";
    // With room again the larger content is saved, and nothing of the
    // refused saves is left beside it.
    ContainerImage bigger = before;
    bigger.requests.push_back({before.keys[0].id, 0x20000, 0, 3, std::string(9000, 'r'), ""});
    {
        TCTokenKeyStorage st(location);
        ContainerImage loaded;
        ASSERT_EQ(st.load(pin, loaded), 0u) << st.message();
        ASSERT_EQ(st.save(pin, bigger), 0u) << st.message();
    }
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TCTokenKeyStorage later(location);
    ContainerImage back;
    ASSERT_EQ(later.load(pin, back), 0u) << later.message();
    EXPECT_EQ(back.requests.size(), 1u);
    TCP11Token token;
    TCP11Slot* slot = nullptr;
    ASSERT_EQ(findTokenSlot(later.tokenName().c_str(), &slot), 0u);
    ASSERT_EQ(token.startSession(slot, false), 0u);
    ASSERT_EQ(token.login(pin, false), 0u);
    std::vector<CK_OBJECT_HANDLE> all;
    ASSERT_EQ(token.findObjects({}, all), 0u);
    // Two key pairs, the content and its marker.
    EXPECT_EQ(all.size(), 6u);
    token.closeSession();
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
}

// The first save onto a fresh token, with a few KiB left in the store: a
// save that reports success is read back by a program started later; one
// refused leaves the token fresh (its keys of the generation kept), and
// with room again the same save goes through.
TEST(TokenStorageDisk, AFirstSaveTheStoreCannotKeepLeavesTheTokenFresh) {
    SmallTokenStore store;
    if (!store.whyNot().empty()) GTEST_SKIP() << store.whyNot();
    const char* password = "Пароль-1";
    const size_t rows[][2] = {{4096, 3500}, {8192, 7500}};
    int refused = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row[0] << " bytes left, request of " << row[1]);
        const std::string label = "Свіжий " + std::to_string(row[0]);
        ASSERT_TRUE(store.hsm().initToken(label, kSoPin, getCTXDef_p()));
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        registerTokenKeyStorage();
        const std::string location = "$:" + store.hsm().tokenNameOf(label);
        ASSERT_GT(location.size(), 2u);
        ContainerImage image;
        image.meta.name = "Перший";
        KResult rc;
        {
            TCTokenKeyStorage st(location);
            KeyRecord k;
            ASSERT_EQ(st.generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), password, k), 0u) << st.message();
            image.keys = {k};
            image.requests.push_back({k.id, 0x20000, 0, 3, std::string(row[1], 'r'), ""});
            store.leave(row[0]);
            rc = st.save(password, image);
            store.free();
        }
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCTokenKeyStorage later(location);
        ContainerImage back;
        if (!failed(rc)) {
            ASSERT_EQ(later.load(password, back), 0u) << "a save reported done is not there: " << later.message();
            EXPECT_EQ(back.requests.size(), 1u);
            continue;
        }
        ++refused;
        EXPECT_EQ(rc, kErrNotKept);
        EXPECT_TRUE(failed(later.load(password, back))) << "a refused first save opens";
        ASSERT_EQ(later.save(password, image), 0u) << later.message();
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCTokenKeyStorage again(location);
        ASSERT_EQ(again.load(password, back), 0u) << again.message();
        EXPECT_EQ(back.keys.size(), 1u);
    }
    EXPECT_GT(refused, 0) << "the store never ran short: the rows do not reach the fault";
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
}

}  // namespace
