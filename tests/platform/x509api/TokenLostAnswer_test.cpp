// Calls the token carried out while their answer was lost (a reader that
// drops the reply, a token pulled out as it answers), calls failing twice
// where a save reads its content back, and two first generations on one
// fresh token, judged by programs started afterwards over SoftHSM2: the
// password the user was told opens the container (or the token is fresh
// when the program said nothing changed), the logins the token refused,
// every key the container names on the token, and no key pair of ours
// that no container names.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/container/ContainerCodes.h"
#include "platform/p11/TestPrograms.h"
#include "platform/p11/TokenRecords.h"
#include "platform/p11/TokenStorage.h"
#include "platform/x509api/TokenFaultsFixture.h"

namespace {

using namespace zrx;
using namespace zrx::container;
using zrxtest::namedKeys;
using zrxtest::ourKeyPairs;
using zrxtest::P11FaultLayer;
using Report = zrxtest::TestPrograms::Report;

constexpr const char* kPassword = zrxtest::kTokenPassword;
constexpr const char* kNewPassword = "Новий-пароль-токена-2";
constexpr const char* kOtherPassword = "Пароль-іншої-програми-3";

bool failed(KResult rc) { return zrxtest::failedRc(rc); }

// The file container saved onto tokens: a cheap KDF.
struct FastKdf {
    FastKdf() { setDefaultKdf(KdfParams::scrypt(10, 1, 1)); }
} fastKdf;

const auto* const kHsmFolder = ::testing::AddGlobalTestEnvironment(new zrxtest::SoftHsmFolder);

// Lines "name=value" of a program's report, the values as numbers.
using Lines = std::map<std::string, unsigned long>;

class TokenLostAnswer : public zrxtest::TokenFaultFixture {
public:
    void SetUp() override {
        zrxtest::TokenFaultFixture::SetUp();
        file = hsm().dir().file("lost-answer.zrx");
    }

    // Runs body in a program of its own (the fault layer quiet in it until
    // body arms it): the lines it reported.
    Lines inProgram(const std::function<void(Report&)>& body) {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        zrxtest::TestPrograms programs;
        programs.add([&](Report& report) {
            zrxP11FaultReset();
            body(report);
            return 0;
        });
        EXPECT_EQ(std::vector<int>{0}, programs.run());
        Lines out;
        for (const std::string& l : programs.lines())
            if (size_t at = l.find('='); at != std::string::npos) out[l.substr(0, at)] = std::stoul(l.substr(at + 1));
        return out;
    }

    // The calls an operation makes without a fault, from the state the
    // token's files hold.
    std::vector<P11FaultLayer::Call> callsOf(const std::function<KResult()>& operation) {
        std::vector<P11FaultLayer::Call> calls;
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        faults->reset();
        faults->record(true);
        EXPECT_EQ(0u, operation());
        faults->record(false);
        calls = faults->recorded();
        faults->reset();
        return calls;
    }

    // The occurrence of a call the operation makes: the nth call of
    // function after the first call of `anchor` (0: that call itself; -1:
    // the last call of function before it), 0 when there is none.
    static long occurrenceOf(const std::vector<P11FaultLayer::Call>& calls, const char* anchor, const char* function,
                             long nth) {
        size_t at = 0;
        while (at < calls.size() && calls[at].function != anchor) ++at;
        if (at == calls.size()) return 0;
        if (nth == 0) return calls[at].occurrence;
        long seen = 0;
        if (nth < 0) {
            for (size_t i = at; i-- > 0;)
                if (calls[i].function == function && --seen == nth) return calls[i].occurrence;
            return 0;
        }
        for (size_t i = at + 1; i < calls.size(); ++i)
            if (calls[i].function == function && ++seen == nth) return calls[i].occurrence;
        return 0;
    }

    // ---- the operations, as the program runs them ----

    KResult firstGeneration(const char* password = kPassword) {
        TZrX509Csp csp;
        KResult rc = generate(csp, 0x30000, true, password);
        if (!failed(rc)) rc = csp.endUpdate(false);
        if (failed(rc) && csp.container()->inUpdate()) csp.container()->cancelUpdate();
        return rc;
    }
    // A first generation of signature keys with their certificate, issued
    // to itself: the first save makes a certificate object too.
    KResult firstCertifiedGeneration() {
        TZrX509Csp csp;
        KResult rc = generate(csp, 0x20000, true);
        const int64_t now = std::time(nullptr);
        TZrX509 cert;
        if (!failed(rc) && csp.reqCount() == 1) rc = cert.fromRequest(*csp.getReqAt(0));
        if (!failed(rc)) rc = csp.mkSelfIssued(cert, now - 60, now + 86400 * 365);
        if (!failed(rc) && !csp.addCertificate(&cert, true)) rc = container::kErrObjectMissing;
        if (!failed(rc)) rc = csp.endUpdate(false);
        if (failed(rc) && csp.container()->inUpdate()) csp.container()->cancelUpdate();
        return rc;
    }
    // Keys of the kinds generated into the saved container and saved.
    KResult generationInto(uint32_t kinds) {
        TZrX509Csp csp;
        if (KResult rc = csp.load(location.c_str(), kPassword); failed(rc)) return rc;
        KResult rc = generate(csp, kinds, false);
        if (!failed(rc)) rc = csp.endUpdate(false);
        if (failed(rc) && csp.container()->inUpdate()) csp.container()->cancelUpdate();
        return rc;
    }
    KResult userPinChange() {
        TZrX509Csp csp;
        if (KResult rc = csp.load(location.c_str(), kPassword); failed(rc)) return rc;
        return csp.container()->checkChangeDevPassword(csp.container()->fileName().c_str(), kNewPassword);
    }
    KResult saveAsFromFile() {
        TZrX509Csp csp;
        if (KResult rc = csp.load(file.c_str(), kPassword); failed(rc)) return rc;
        return csp.saveAs(location.c_str(), kPassword);
    }
    KResult clean() { return ZrX_CleanStorage(location.c_str(), kPassword); }
    // The key-agreement key deleted from the saved container.
    KResult deletion() {
        TZrX509Csp csp;
        if (KResult rc = csp.load(location.c_str(), kPassword); failed(rc)) return rc;
        csp.beginUpdate();
        KResult rc = csp.container()->deleteRequest(csp.container()->activeKey(kfKeyAgreement)->keyID(), true);
        if (!failed(rc)) rc = csp.endUpdate(false);
        if (failed(rc) && csp.container()->inUpdate()) csp.container()->cancelUpdate();
        return rc;
    }
    // The next signature key (certified) put into service: the active one
    // it replaces is destroyed.
    KResult nextKeyIntoService() {
        TZrX509Csp csp;
        if (KResult rc = csp.load(location.c_str(), kPassword); failed(rc)) return rc;
        const KResult rc = csp.ZrX_ActivateDefaultNewKeys(true);
        return rc == kInfoNewKeysActivated ? 0 : failed(rc) ? rc : container::kErrObjectMissing;
    }

    // ---- the states before ----

    // A saved container with a next signature key whose certificate is
    // valid: the next activation puts it into service.
    void makeContainerWithACertifiedNextKey() {
        ASSERT_NO_FATAL_FAILURE(makeContainer(0x20000));
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        ASSERT_EQ(0u, generate(csp, 0x20000 | kGenKeyChange, false));
        const int64_t now = std::time(nullptr);
        bool certified = false;
        for (int i = 0; i < csp.reqCount() && !certified; ++i) {
            TZrX509Req* req = csp.getReqAt(i);
            const TCASN1OctetString id = req->keyID();
            const bool next = csp.container()->ctx_NewKeysList.enumeratePrivateKeys(
                                  [&](TCPrivateEVPKey* k) { return k->keyID() == id; }) != nullptr;
            if (!req->isForSign() || !next) continue;
            TZrX509 cert;
            ASSERT_EQ(0u, cert.fromRequest(*req));
            ASSERT_EQ(0u, csp.mkSelfIssued(cert, now - 60, now + 86400 * 365));
            ASSERT_TRUE(csp.addCertificate(&cert, true));
            certified = true;
        }
        ASSERT_TRUE(certified);
        ASSERT_EQ(0u, csp.endUpdate(false));
    }

    // ---- judging ----

    // The container as a program started now opens it with the password:
    // its result, the logins refused, and whether our key pairs on the
    // token are exactly the ones it names (none without a container).
    struct Opening {
        KResult rc = 0;
        long refusals = 0;
        bool pairsNamed = false;
        size_t keys = 0;
    };
    Opening openWith(const char* password) {
        Lines l = inProgram([&](Report& r) {
            TZrX509Csp csp;
            const KResult rc = csp.load(location.c_str(), password);
            r.line("rc=" + std::to_string(rc));
            r.line("refusals=" + std::to_string(zrxP11FaultPinRefusals()));
            std::set<std::string> named;
            if (!failed(rc)) named = namedKeys(csp);
            r.line("keys=" + std::to_string(named.size()));
            r.line("named=" + std::to_string(ourKeyPairs(slot, failed(rc) ? getCTXDef_p() : password) == named));
        });
        return {static_cast<KResult>(l["rc"]), static_cast<long>(l["refusals"]), l["named"] == 1, l["keys"]};
    }
    // A fresh token: the empty-token check finds it empty, and a first
    // generation under a password of another program opens it with no
    // login refused and goes through, its container naming every key pair
    // of ours on the token.
    void expectFresh() {
        const std::string name = location.substr(2);
        Lines l = inProgram([&](Report& r) {
            r.line("empty=" + std::to_string(isTokenEmpty(name.c_str(), nullptr)));
            r.line("generation=" + std::to_string(firstGeneration(kOtherPassword)));
            r.line("refusals=" + std::to_string(zrxP11FaultPinRefusals()));
        });
        EXPECT_EQ(0u, l["empty"]) << "the empty-token check: " << std::hex << l["empty"];
        EXPECT_EQ(0u, l["generation"]) << "the next first generation: " << std::hex << l["generation"];
        EXPECT_EQ(0u, l["refusals"]) << "the next first generation had a login refused";
        const Opening o = openWith(kOtherPassword);
        EXPECT_EQ(0u, o.rc) << std::hex << o.rc;
        EXPECT_TRUE(o.pairsNamed) << "key pairs of ours that no container names";
    }

    std::string file;
};

// How the call is made to fail.
enum class Fault {
    lost,             // carried out, its answer lost
    lostThenRemoved,  // carried out, and the token pulled out as it answers
    failedTwice,      // that call fails, and the next call of `then`
    lostThenFailed,   // carried out, its answer lost, and the next call of `then` fails
    lostTwice,        // carried out, its answer lost, and so is the next call of `then`'s
};

struct Case {
    const char* what;
    // The state before: a fresh token, a saved container, ...
    std::function<void(TokenLostAnswer&)> before;
    std::function<KResult(TokenLostAnswer&)> run;
    // The call: the nth call of function after the first call of `after`
    // (0: that call itself; -1: the last call of function before it).
    const char* after;
    const char* function;
    long nth;
    Fault fault = Fault::lost;
    const char* then = nullptr;
    // The password that opens the container once the operation is done;
    // the one before it when it failed (null: the token was fresh).
    const char* passwordDone = kPassword;
    const char* passwordBefore = kPassword;
    // The answers the program may give (0 among them where it may be done).
    std::vector<KResult> told = {};
    // Logins the operation itself may have refused: one where the lost
    // answer is a PIN change's, told by the PIN that logs in.
    long refusals = 0;
    // An outcome said unknown may leave the token fresh.
    bool freshMayStay = false;
};

void freshToken(TokenLostAnswer&) {}
void savedContainer(TokenLostAnswer& t) { t.makeContainer(); }
void fileContainer(TokenLostAnswer& t) { t.makeFileContainer(t.file); }

// The state before the case on a token of its own, kept in files, and the
// calls the operation makes from it without a fault.
void prepare(TokenLostAnswer& t, const Case& c, zrxtest::TokenFiles& files, std::vector<P11FaultLayer::Call>& calls) {
    t.newToken();
    ASSERT_NO_FATAL_FAILURE(c.before(t));
    files.take();
    calls = t.callsOf([&] { return c.run(t); });
}

// The operation run in a program of its own, from the state the files
// hold, with the fault armed at its call; then judged: what it told holds,
// for programs started afterwards. told gets what the program said.
void runAt(TokenLostAnswer& t, const Case& c, const zrxtest::TokenFiles& files,
           const std::vector<P11FaultLayer::Call>& calls, KResult* toldOut = nullptr) {
    SCOPED_TRACE(c.what);
    const long occurrence = TokenLostAnswer::occurrenceOf(calls, c.after, c.function, c.nth);
    ASSERT_GT(occurrence, 0) << "no such call";
    files.putBack();
    Lines l = t.inProgram([&](Report& r) {
        switch (c.fault) {
        case Fault::lost: t.faults->loseAnswerAt(c.function, occurrence); break;
        case Fault::lostThenRemoved: t.faults->loseAnswerAt(c.function, occurrence, zrxFaultLostThenRemoved); break;
        case Fault::failedTwice:
            t.faults->failCall(c.function, occurrence);
            t.faults->thenFailCall(c.then, 1);
            break;
        case Fault::lostThenFailed:
            t.faults->loseAnswerAt(c.function, occurrence);
            t.faults->thenFailCall(c.then, 1);
            break;
        case Fault::lostTwice:
            t.faults->loseAnswerAt(c.function, occurrence);
            t.faults->thenLoseAnswerAt(c.then, 1);
            break;
        }
        r.line("rc=" + std::to_string(c.run(t)));
        r.line("fired=" + std::to_string(t.faults->fired()));
        r.line("refusals=" + std::to_string(zrxP11FaultPinRefusals()));
    });
    const auto told = static_cast<KResult>(l["rc"]);
    if (toldOut) *toldOut = told;
    ASSERT_EQ(1u, l["fired"]) << "the fault never fired";
    EXPECT_LE(static_cast<long>(l["refusals"]), c.refusals) << "the operation had a login refused";
    EXPECT_TRUE(std::find(c.told.begin(), c.told.end(), told) != c.told.end()) << "told " << std::hex << told;
    const bool done = !failed(told);
    const bool unknown = told == container::kErrSaveOutcomeUnknown || told == container::kErrPinChangeOutcomeUnknown;
    // Told done, or unknown: the password it went to opens the container
    // (an unknown outcome may also have left the one before it).
    const char* password = done || unknown ? c.passwordDone : c.passwordBefore;
    if (!password) {
        ASSERT_NO_FATAL_FAILURE(t.expectFresh());
        return;
    }
    TokenLostAnswer::Opening o = t.openWith(password);
    if (unknown && failed(o.rc) && c.passwordBefore) o = t.openWith(c.passwordBefore);
    // An unknown outcome of a change that went back to a fresh token (a
    // clean's change back) may leave it so.
    if (unknown && o.rc == container::kErrNoFile && c.freshMayStay) {
        EXPECT_TRUE(o.pairsNamed) << "key pairs of ours that no container names";
        ASSERT_NO_FATAL_FAILURE(t.expectFresh());
        return;
    }
    EXPECT_EQ(0u, o.rc) << "the container does not open with the password the user was told: " << std::hex << o.rc;
    if (!unknown) {
        EXPECT_EQ(0, o.refusals) << "the opening had a login refused";
    }
    EXPECT_TRUE(o.pairsNamed) << "our key pairs on the token are not the ones the container names";
    // A second opening has no login refused.
    EXPECT_EQ(0, t.openWith(o.rc == 0 ? password : c.passwordBefore).refusals);
}

void runCase(TokenLostAnswer& t, const Case& c) {
    zrxtest::TokenFiles files("case");
    std::vector<P11FaultLayer::Call> calls;
    ASSERT_NO_FATAL_FAILURE(prepare(t, c, files, calls));
    ASSERT_NO_FATAL_FAILURE(runAt(t, c, files, calls));
}

// A PIN change the token carried out while its answer was lost is settled
// by the PIN that logs in, in the same operation: the user's PIN change, a
// first generation's and a Save as's PIN change, a clean's change back to
// the starting PIN. The program says what the token did, and the password
// it tells opens the container; a token pulled out as it answered says the
// change's outcome cannot be known, in words of a PIN change.
TEST_F(TokenLostAnswer, APinChangeWhoseAnswerWasLostIsSettledByThePinThatLogsIn) {
    const KResult changeUnknown = container::kErrPinChangeOutcomeUnknown;
    const Case cases[] = {
        {.what = "the user's PIN change",
         .before = savedContainer,
         .run = &TokenLostAnswer::userPinChange,
         .after = "C_SetPIN",
         .function = "C_SetPIN",
         .nth = 0,
         .passwordDone = kNewPassword,
         .told = {0},
         .refusals = 1},
        {.what = "the user's PIN change, the token pulled out as it answered",
         .before = savedContainer,
         .run = &TokenLostAnswer::userPinChange,
         .after = "C_SetPIN",
         .function = "C_SetPIN",
         .nth = 0,
         .fault = Fault::lostThenRemoved,
         .passwordDone = kNewPassword,
         .told = {changeUnknown}},
        {.what = "a first generation",
         .before = freshToken,
         .run = [](TokenLostAnswer& t) { return t.firstGeneration(); },
         .after = "C_SetPIN",
         .function = "C_SetPIN",
         .nth = 0,
         .passwordBefore = nullptr,
         .told = {0},
         .refusals = 1},
        {.what = "a Save as from a file",
         .before = fileContainer,
         .run = &TokenLostAnswer::saveAsFromFile,
         .after = "C_SetPIN",
         .function = "C_SetPIN",
         .nth = 0,
         .passwordBefore = nullptr,
         .told = {0},
         .refusals = 1},
        {.what = "a clean",
         .before = savedContainer,
         .run = &TokenLostAnswer::clean,
         .after = "C_SetPIN",
         .function = "C_SetPIN",
         .nth = 0,
         .passwordDone = nullptr,
         .told = {0},
         .refusals = 1},
    };
    for (const Case& c : cases) ASSERT_NO_FATAL_FAILURE(runCase(*this, c));
    EXPECT_NE(nullptr, std::strstr(container::containerCodeText(changeUnknown), "смены пароля"));
}

// The marker a first save writes after its PIN change, or the record of a
// PIN change under way, made by the token while the answer was lost: the
// save takes it away with the rest and sets the starting PIN back, so
// "nothing changed" is true and the token is fresh for the next program.
TEST_F(TokenLostAnswer, AMarkerOrPinRecordWhoseAnswerWasLostIsFound) {
    const auto nothing = p11Result(CKR_DEVICE_ERROR);
    const Case cases[] = {
        {.what = "a first generation's marker",
         .before = freshToken,
         .run = [](TokenLostAnswer& t) { return t.firstGeneration(); },
         .after = "C_SetPIN",
         .function = "C_CreateObject",
         .nth = 2,
         .passwordBefore = nullptr,
         .told = {nothing}},
        {.what = "a Save as's marker",
         .before = fileContainer,
         .run = &TokenLostAnswer::saveAsFromFile,
         .after = "C_SetPIN",
         .function = "C_CreateObject",
         .nth = 2,
         .passwordBefore = nullptr,
         .told = {nothing}},
        {.what = "a first generation's record of its PIN change under way",
         .before = freshToken,
         .run = [](TokenLostAnswer& t) { return t.firstGeneration(); },
         .after = "C_SetPIN",
         .function = "C_CreateObject",
         .nth = -1,
         .passwordBefore = nullptr,
         .told = {nothing}},
    };
    for (const Case& c : cases) ASSERT_NO_FATAL_FAILURE(runCase(*this, c));
}

// A key pair the token generated, or a file container's private key it
// took in, while the answer was lost: the operation fails, and the pair is
// taken off the token (or stays recorded for the next opening), never left
// where no container or record names it.
TEST_F(TokenLostAnswer, AKeyMadeWhileItsAnswerWasLostNeverStaysUnnamed) {
    const auto lost = p11Result(CKR_DEVICE_ERROR);
    const Case cases[] = {
        {.what = "a first generation's key pair",
         .before = freshToken,
         .run = [](TokenLostAnswer& t) { return t.firstGeneration(); },
         .after = "C_GenerateKeyPair",
         .function = "C_GenerateKeyPair",
         .nth = 0,
         .passwordBefore = nullptr,
         .told = {lost}},
        {.what = "key-agreement keys added",
         .before = [](TokenLostAnswer& t) { t.makeContainer(0x20000); },
         .run = [](TokenLostAnswer& t) { return t.generationInto(0x10000); },
         .after = "C_GenerateKeyPair",
         .function = "C_GenerateKeyPair",
         .nth = 0,
         .told = {lost}},
        {.what = "a key change",
         .before = savedContainer,
         .run = [](TokenLostAnswer& t) { return t.generationInto(0x20000 | kGenKeyChange); },
         .after = "C_GenerateKeyPair",
         .function = "C_GenerateKeyPair",
         .nth = 0,
         .told = {lost}},
        // The save's record first, then the first private key.
        {.what = "a Save as's private key",
         .before = fileContainer,
         .run = &TokenLostAnswer::saveAsFromFile,
         .after = "C_CreateObject",
         .function = "C_CreateObject",
         .nth = 1,
         .passwordBefore = nullptr,
         .told = {lost}},
    };
    for (const Case& c : cases) ASSERT_NO_FATAL_FAILURE(runCase(*this, c));
}

// A save whose content copy stands although it failed (two calls failing
// where it marks the token or reads its content back, so that it cannot
// take the copy away) keeps what that content names, and the record of the
// keys it drops: a Save as from a file keeps the keys it took in (the
// container opens with all of them), a deletion and a next key put into
// service leave the key they drop recorded, and the next opening takes it
// off. Each pair of failures is tried from the read-back's first attribute
// on.
TEST_F(TokenLostAnswer, WhatASaveBroughtOrDroppedStaysWithTheContentThatNamesIt) {
    const KResult unknown = container::kErrSaveOutcomeUnknown;
    const std::vector<KResult> toldFailed = {p11Result(CKR_DEVICE_ERROR), unknown};
    // Past the read-back the save stands, and failed reads leave it done.
    const std::vector<KResult> toldAny = {0, p11Result(CKR_DEVICE_ERROR), unknown};
    const Case marker = {.what = "a Save as's marker and the next look-up failing",
                         .before = fileContainer,
                         .run = &TokenLostAnswer::saveAsFromFile,
                         .after = "C_SetPIN",
                         .function = "C_CreateObject",
                         .nth = 2,
                         .fault = Fault::failedTwice,
                         .then = "C_FindObjectsInit",
                         .passwordBefore = nullptr,
                         .told = toldFailed};
    ASSERT_NO_FATAL_FAILURE(runCase(*this, marker));
    const Case readBacks[] = {
        {.what = "a Save as from a file",
         .before = fileContainer,
         .run = &TokenLostAnswer::saveAsFromFile,
         .after = "C_Finalize",
         .function = "C_GetAttributeValue",
         .nth = 0,
         .fault = Fault::failedTwice,
         .then = "C_GetAttributeValue",
         .passwordBefore = nullptr,
         .told = toldAny},
        {.what = "a deletion",
         .before = savedContainer,
         .run = &TokenLostAnswer::deletion,
         .after = "C_Finalize",
         .function = "C_GetAttributeValue",
         .nth = 0,
         .fault = Fault::failedTwice,
         .then = "C_GetAttributeValue",
         .told = toldAny},
        {.what = "a next key put into service",
         .before = [](TokenLostAnswer& t) { t.makeContainerWithACertifiedNextKey(); },
         .run = &TokenLostAnswer::nextKeyIntoService,
         .after = "C_Finalize",
         .function = "C_GetAttributeValue",
         .nth = 0,
         .fault = Fault::failedTwice,
         .then = "C_GetAttributeValue",
         .told = toldAny},
    };
    for (const Case& c : readBacks) {
        // From the read-back's first attribute read (once the module started
        // anew) on, until the save stands whatever fails.
        zrxtest::TokenFiles files("read-back");
        std::vector<P11FaultLayer::Call> calls;
        ASSERT_NO_FATAL_FAILURE(prepare(*this, c, files, calls));
        // (Under the sanitizers, which make each run several times dearer,
        // every other read.)
        const long step = zrxtest::sanitized() ? 2 : 1;
        KResult told = 0;
        long n = 1 - step;
        do {
            n += step;
            SCOPED_TRACE(::testing::Message() << "the read-back's attribute read " << n << " and the next failing");
            ASSERT_LT(n, 40) << "the save never stood";
            Case at = c;
            at.nth = n;
            ASSERT_NO_FATAL_FAILURE(runAt(*this, at, files, calls, &told));
        } while (failed(told));
        EXPECT_GT(n, 1) << "no read-back failed the save";
    }
}

}  // namespace

namespace {

// Two programs generate the first container on one fresh token, each
// having found it fresh: the second to reach the token after the first
// saved (its whole generation after that save, or its second key pair
// only) finds under the token's lock that the token holds a container now
// and says so, with no login refused, with the same password and with
// another one. The first container stands whole under its password, and
// the second program's keys go with the next opening once it ended.
TEST_F(TokenLostAnswer, TwoFirstGenerationsOnOneFreshTokenNeverReplaceEachOther) {
    struct Row {
        const char* what;
        const char* password;  // the second program's
        bool halfBefore;       // its first key pair made before the first program saved
    };
    const Row rows[] = {
        {"the same password, the second generation after the first save", kPassword, false},
        {"another password, the second generation after the first save", kOtherPassword, false},
        {"the same password, the second generation half made before the first save", kPassword, true},
        {"another password, the second generation half made before the first save", kOtherPassword, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        newToken();
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        int go[2], said[2];
        ASSERT_EQ(0, ::pipe(go));
        ASSERT_EQ(0, ::pipe(said));
        const pid_t second = ::fork();
        ASSERT_GE(second, 0);
        if (second == 0) {
            ::close(go[1]);
            ::close(said[0]);
            zrxP11FaultReset();
            auto say = [&](const std::string& line) {
                const std::string l = line + "\n";
                if (::write(said[1], l.data(), l.size()) != static_cast<ssize_t>(l.size())) ::_exit(3);
            };
            TZrX509Csp csp;
            KResult rc = 0;
            if (row.halfBefore) rc = generate(csp, 0x20000, true, row.password);
            say("half " + std::to_string(rc));
            char c;
            if (::read(go[0], &c, 1) != 0) ::_exit(4);  // on with the pipe closed
            if (!failed(rc))
                rc = row.halfBefore ? generate(csp, 0x10000, false) : generate(csp, 0x30000, true, row.password);
            if (!failed(rc)) rc = csp.endUpdate(false);
            if (failed(rc) && csp.container()->inUpdate()) csp.container()->cancelUpdate();
            say("told " + std::to_string(rc) + " " + std::to_string(zrxP11FaultPinRefusals()));
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(said[1]);
        FILE* from = ::fdopen(said[0], "r");
        ASSERT_TRUE(from);
        char line[128] = {};
        unsigned long half = 1;
        ASSERT_TRUE(std::fgets(line, sizeof line, from));
        ASSERT_EQ(1, std::sscanf(line, "half %lu", &half));
        ASSERT_EQ(0u, half) << "the second program's first key pair";
        // The first program, while the second one waits.
        Lines first = inProgram([&](Report& r) { r.line("told=" + std::to_string(firstGeneration())); });
        ASSERT_EQ(0u, first["told"]) << std::hex << first["told"];
        zrxtest::Content saved;
        ASSERT_TRUE(reload(saved));
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        ::close(go[1]);
        unsigned long told = 0;
        long refusals = -1;
        ASSERT_TRUE(std::fgets(line, sizeof line, from));
        ASSERT_EQ(2, std::sscanf(line, "told %lu %ld", &told, &refusals));
        std::fclose(from);
        int status = 0;
        ASSERT_EQ(second, ::waitpid(second, &status, 0));
        EXPECT_EQ(kErrTokenTaken, told) << std::hex << told;
        EXPECT_EQ(0, refusals) << "the second program had a login refused";
        // The first container, whole; the second program's keys gone.
        const Opening o = openWith(kPassword);
        EXPECT_EQ(0u, o.rc) << std::hex << o.rc;
        EXPECT_EQ(0, o.refusals);
        EXPECT_TRUE(o.pairsNamed) << "key pairs of ours that no container names";
        zrxtest::Content now;
        ASSERT_TRUE(reload(now));
        EXPECT_TRUE(saved == now) << "the first container changed";
    }
}

// A Save as from a file onto a token that holds a container (under the
// same password) makes a new container: it is refused, saying the token is
// taken, before any login, and the container on the token stays whole,
// every key pair of ours named by it.
TEST_F(TokenLostAnswer, ASaveAsOntoATokenThatHoldsAContainerReplacesNothing) {
    ASSERT_NO_FATAL_FAILURE(makeContainer());
    ASSERT_NO_FATAL_FAILURE(makeFileContainer(file));
    zrxtest::Content before;
    ASSERT_TRUE(reload(before));
    Lines l = inProgram([&](Report& r) {
        r.line("told=" + std::to_string(saveAsFromFile()));
        r.line("refusals=" + std::to_string(zrxP11FaultPinRefusals()));
    });
    EXPECT_EQ(kErrTokenTaken, l["told"]) << std::hex << l["told"];
    EXPECT_EQ(0u, l["refusals"]);
    const Opening o = openWith(kPassword);
    EXPECT_EQ(0u, o.rc) << std::hex << o.rc;
    EXPECT_EQ(0, o.refusals);
    EXPECT_TRUE(o.pairsNamed) << "key pairs of ours that no container names";
    zrxtest::Content now;
    ASSERT_TRUE(reload(now));
    EXPECT_TRUE(before == now) << "the container on the token changed";
}

// A first generation made its key pair on a fresh token, and another
// program then saved a container there under its own password: the first
// one, signing its request, is told the token is taken, with no login (its
// password is not that container's PIN).
TEST_F(TokenLostAnswer, AFirstGenerationWhoseTokenWasTakenBeforeItSignsSpendsNoLogin) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    int go[2], said[2];
    ASSERT_EQ(0, ::pipe(go));
    ASSERT_EQ(0, ::pipe(said));
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ::close(go[1]);
        ::close(said[0]);
        zrxP11FaultReset();
        auto say = [&](const std::string& line) {
            const std::string l = line + "\n";
            if (::write(said[1], l.data(), l.size()) != static_cast<ssize_t>(l.size())) ::_exit(3);
        };
        const std::unique_ptr<TCKeyStorage> storage = makeTokenKeyStorage(location);
        KeyRecord key;
        say("made " +
            std::to_string(storage->generateKey(crypto::KeyAlgorithm::parse("EC:P-256"), kOtherPassword, key)));
        char c;
        if (::read(go[0], &c, 1) != 0) ::_exit(4);  // on with the pipe closed
        KResult why = 0;
        const bool signs = storage->signingKey(key, kOtherPassword, &why) != nullptr;
        say("signed " + std::to_string(signs) + " " + std::to_string(why) + " " +
            std::to_string(zrxP11FaultPinRefusals()));
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(said[1]);
    FILE* from = ::fdopen(said[0], "r");
    ASSERT_TRUE(from);
    char line[128] = {};
    unsigned long made = 1;
    ASSERT_TRUE(std::fgets(line, sizeof line, from));
    ASSERT_EQ(1, std::sscanf(line, "made %lu", &made));
    ASSERT_EQ(0u, made) << "the first program's key pair";
    // The other program saves its container while the first one waits.
    Lines other = inProgram([&](Report& r) { r.line("told=" + std::to_string(firstGeneration())); });
    ASSERT_EQ(0u, other["told"]) << std::hex << other["told"];
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    ::close(go[1]);
    unsigned long signs = 1, why = 0;
    long refusals = -1;
    ASSERT_TRUE(std::fgets(line, sizeof line, from));
    ASSERT_EQ(3, std::sscanf(line, "signed %lu %lu %ld", &signs, &why, &refusals));
    std::fclose(from);
    int status = 0;
    ASSERT_EQ(first, ::waitpid(first, &status, 0));
    EXPECT_EQ(0u, signs);
    EXPECT_EQ(kErrTokenTaken, why) << std::hex << why;
    EXPECT_EQ(0, refusals) << "the first program had a login refused";
    // The other program's container, whole; the first one's key pair gone
    // with the next opening.
    const Opening o = openWith(kPassword);
    EXPECT_EQ(0u, o.rc) << std::hex << o.rc;
    EXPECT_TRUE(o.pairsNamed) << "key pairs of ours that no container names";
}

}  // namespace

namespace {

// How an operation is stopped at a call.
enum class Stop {
    killed,       // the process ends before the call reaches the token
    pulledOut,    // the token is pulled out from that call on
    failedTwice,  // that call fails, and the next call of its function
    lost,         // the token carries that call out, and its answer is lost
};

// Runs the operation in a program of its own, stopped at that call: what
// it answered (0 when it was killed).
KResult runStopped(TokenLostAnswer& t, const std::function<KResult()>& operation, Stop stop,
                   const std::string& function, long occurrence) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    zrxtest::TestPrograms programs;
    programs.add([&](Report& report) {
        zrxP11FaultReset();
        switch (stop) {
        case Stop::killed: t.faults->killAt(function.c_str(), occurrence); break;
        case Stop::pulledOut: t.faults->removeTokenAt(function.c_str(), occurrence); break;
        case Stop::failedTwice:
            t.faults->failCall(function.c_str(), occurrence);
            t.faults->thenFailCall(function.c_str(), 1);
            break;
        case Stop::lost: t.faults->loseAnswerAt(function.c_str(), occurrence); break;
        }
        report.line(std::to_string(operation()));
        return 0;
    });
    const std::vector<int> codes = programs.run();
    EXPECT_TRUE(codes[0] == 0 || codes[0] == kZrxP11FaultExitCode) << codes[0];
    return programs.lines().empty() ? 0 : static_cast<KResult>(std::stoul(programs.lines()[0]));
}

// The token after a stop, as the next opening with the password finds it:
// no login refused; the container whole (its key pairs on the token, and
// none of ours besides), or none, the token then fresh for another program.
void expectSettledByTheNextOpening(TokenLostAnswer& t) {
    const TokenLostAnswer::Opening o = t.openWith(kPassword);
    EXPECT_EQ(0, o.refusals) << "the next opening had a login refused";
    EXPECT_TRUE(o.rc == 0 || o.rc == kErrNoFile) << std::hex << o.rc;
    EXPECT_TRUE(o.pairsNamed) << "key pairs of ours that no container names";
    if (o.rc != kErrNoFile) return;
    EXPECT_EQ(std::set<std::string>(), zrxtest::ourCertificates(t.slot, getCTXDef_p()))
        << "certificate objects of the container gone";
    t.expectFresh();
}

// The changes a window of recorded calls makes: the objects it creates and
// destroys.
std::vector<P11FaultLayer::Call> changesIn(const std::vector<P11FaultLayer::Call>& calls, size_t from, size_t to) {
    std::vector<P11FaultLayer::Call> out;
    for (size_t i = from; i < to && i < calls.size(); ++i)
        if (calls[i].function == "C_CreateObject" || calls[i].function == "C_DestroyObject") out.push_back(calls[i]);
    return out;
}

// A clean stopped (killed, the token pulled out, a call failing twice) at
// each object it removes or makes before its PIN change, also between
// removing the content and recording its PIN change under way: the next
// opening finishes it (the token then fresh, its starting PIN back) or
// finds the container whole, with no login refused.
TEST_F(TokenLostAnswer, ACleanStoppedBeforeItsPinChangeIsFinishedByTheNextOpening) {
    ASSERT_NO_FATAL_FAILURE(makeContainer());
    zrxtest::TokenFiles files("clean");
    files.take();
    const auto calls = callsOf([&] { return clean(); });
    size_t from = 0, to = 0;
    while (from < calls.size() && calls[from].function != "C_DestroyObject") ++from;
    while (to < calls.size() && calls[to].function != "C_SetPIN") ++to;
    const auto points = changesIn(calls, from, to);
    ASSERT_FALSE(points.empty());
    // (Under the sanitizers, which make each run several times dearer, the
    // token pulled out is left to the sweeps.)
    std::vector<Stop> stops = {Stop::killed, Stop::failedTwice};
    if (!zrxtest::sanitized()) stops.push_back(Stop::pulledOut);
    for (const P11FaultLayer::Call& c : points)
        for (const Stop stop : stops) {
            SCOPED_TRACE(::testing::Message() << c.function << " #" << c.occurrence << ", stop " << int(stop));
            std::cerr << c.function << " #" << c.occurrence << " stop " << int(stop) << "\n";
            files.putBack();
            runStopped(
                *this, [&] { return clean(); }, stop, c.function, c.occurrence);
            ASSERT_NO_FATAL_FAILURE(expectSettledByTheNextOpening(*this));
        }
}

// A clean that fails after the container's content went (a call failing
// twice, the token pulled out, or an answer lost at a removal or at the
// record it makes) says so, never "nothing changed": the container is gone,
// and the next opening with the password finds none, with no login
// refused, and finishes the clean (the token then fresh for another
// program). A clean that leaves the container says it failed. Tried from
// its first removal to its PIN change: at every call that changes the
// token, and at the first call of each other way there.
TEST_F(TokenLostAnswer, ACleanThatFailsAfterItsContentWentSaysSo) {
    ASSERT_NO_FATAL_FAILURE(makeContainer());
    zrxtest::TokenFiles files("clean");
    files.take();
    const auto calls = callsOf([&] { return clean(); });
    size_t from = 0, to = 0;
    while (from < calls.size() && calls[from].function != "C_DestroyObject") ++from;
    while (to < calls.size() && calls[to].function != "C_SetPIN") ++to;
    ASSERT_LT(to, calls.size()) << "the clean sets no PIN back";
    std::set<std::pair<std::string, unsigned long>> ways;
    int saidUnfinished = 0;
    for (size_t i = from; i <= to; ++i) {
        const P11FaultLayer::Call& c = calls[i];
        const bool changes = c.function == "C_DestroyObject" || c.function == "C_CreateObject";
        // (A search is tried at its start: the token pulled out there is
        // the token pulled out at the change after it, and under the
        // sanitizers, which make each run several times dearer, the token
        // pulled out is left to the sweeps.)
        std::vector<Stop> stops = {Stop::failedTwice};
        if (changes || c.function == "C_SetPIN") {
            if (!zrxtest::sanitized()) stops.push_back(Stop::pulledOut);
            if (changes) stops.push_back(Stop::lost);
        } else if (c.function.rfind("C_FindObjects", 0) == 0 && c.function != "C_FindObjectsInit") {
            continue;
        }
        if (!ways.insert({c.function, c.site}).second && stops.size() == 1) continue;
        for (const Stop stop : stops) {
            SCOPED_TRACE(::testing::Message() << c.function << " #" << c.occurrence << ", stop " << int(stop));
            files.putBack();
            const KResult told = runStopped(
                *this, [&] { return clean(); }, stop, c.function, c.occurrence);
            const Opening o = openWith(kPassword);
            if (o.rc == 0) {
                EXPECT_TRUE(failed(told)) << "the container stands, and the clean said it was done";
                continue;
            }
            EXPECT_EQ(kErrNoFile, o.rc) << std::hex << o.rc;
            EXPECT_TRUE(told == 0 || told == kErrCleanUnfinished || told == kErrPinChangeOutcomeUnknown)
                << "the container went, and the clean said " << std::hex << told;
            saidUnfinished += told == kErrCleanUnfinished ? 1 : 0;
            // (A change back whose outcome was not known costs the next
            // opening the one guess.)
            EXPECT_LE(o.refusals, told == kErrPinChangeOutcomeUnknown ? 1 : 0) << "the next opening's logins refused";
            EXPECT_TRUE(o.pairsNamed) << "key pairs of ours that no container names";
            ASSERT_NO_FATAL_FAILURE(expectFresh());
        }
    }
    EXPECT_GT(saidUnfinished, 0) << "no clean failed after its content went";
}

// A first save whose read-back fails takes away what it added (its content,
// marker and certificate objects) and sets the starting PIN back; killed at
// each object it removes or makes on the way to that PIN change, it leaves
// a token the next opening settles with no login refused, its certificate
// objects gone with the container.
TEST_F(TokenLostAnswer, AFailedFirstSaveKilledBeforeItsPinGoesBackCostsNoLogin) {
    zrxtest::TokenFiles files("fresh");
    files.take();
    const auto plain = callsOf([&] { return firstCertifiedGeneration(); });
    const long readBack = occurrenceOf(plain, "C_Finalize", "C_GetAttributeValue", 1);
    ASSERT_GT(readBack, 0);
    files.putBack();
    const auto calls = callsOf([&] {
        faults->failCall("C_GetAttributeValue", readBack);
        return firstCertifiedGeneration() == 0 ? p11Result(CKR_GENERAL_ERROR) : 0;
    });
    // From the read-back's module started anew to the PIN going back.
    size_t from = 0;
    while (from < calls.size() && calls[from].function != "C_Finalize") ++from;
    size_t to = from;
    while (to < calls.size() && calls[to].function != "C_SetPIN") ++to;
    ASSERT_LT(to, calls.size()) << "the PIN never went back";
    const auto points = changesIn(calls, from, to);
    ASSERT_FALSE(points.empty());
    for (const P11FaultLayer::Call& c : points) {
        SCOPED_TRACE(::testing::Message() << c.function << " #" << c.occurrence);
        files.putBack();
        runStopped(
            *this,
            [&] {
                faults->failCall("C_GetAttributeValue", readBack);
                return firstCertifiedGeneration();
            },
            Stop::killed, c.function, c.occurrence);
        ASSERT_NO_FATAL_FAILURE(expectSettledByTheNextOpening(*this));
    }
}

// A clean stopped at its PIN change, before the token carried it out: its
// content and marker gone, its change back recorded under way.
void cleanStoppedAtItsPinChange(TokenLostAnswer& t) {
    t.makeContainer();
    zrxtest::TokenFiles saved("saved");
    saved.take();
    const auto calls = t.callsOf([&] { return t.clean(); });
    saved.putBack();
    const long change = TokenLostAnswer::occurrenceOf(calls, "C_SetPIN", "C_SetPIN", 0);
    ASSERT_GT(change, 0);
    runStopped(
        t, [&] { return t.clean(); }, Stop::killed, "C_SetPIN", change);
}

// An opening with the password, which finishes that clean: no container is
// what it finds.
KResult openingThatFinishesIt(TokenLostAnswer& t) {
    TZrX509Csp csp;
    const KResult rc = csp.load(t.location.c_str(), kPassword);
    return rc == kErrNoFile ? 0 : rc;
}

// A call carried out with its answer lost, and then a second fault: the
// login that was to tell the PIN failing, or a second answer lost. What the
// program says holds for the programs started afterwards. A PIN change
// whose outcome that login could not tell says so, and keeps its record
// under way (a first save then opens the token anew, which tells the PIN,
// and takes away what it made). An opening that finishes a stopped clean
// opens its session again once the set-back was settled by a login of its
// own (the module started anew), and says the set-back's outcome is
// unknown when that login fails. A record of a PIN change under way whose
// making and taking back both lost their answers is gone.
TEST_F(TokenLostAnswer, ALostAnswerThatASecondFaultFollowsIsSettledFromWhatTheTokenHolds) {
    const KResult changeUnknown = kErrPinChangeOutcomeUnknown;
    const auto firstGeneration = [](TokenLostAnswer& t) { return t.firstGeneration(); };
    const Case cases[] = {
        {.what = "the user's PIN change, the login that tells it failing",
         .before = savedContainer,
         .run = &TokenLostAnswer::userPinChange,
         .after = "C_SetPIN",
         .function = "C_SetPIN",
         .nth = 0,
         .fault = Fault::lostThenFailed,
         .then = "C_Login",
         .passwordDone = kNewPassword,
         .told = {changeUnknown}},
        {.what = "a first generation's PIN change, the login that tells it failing",
         .before = freshToken,
         .run = firstGeneration,
         .after = "C_SetPIN",
         .function = "C_SetPIN",
         .nth = 0,
         .fault = Fault::lostThenFailed,
         .then = "C_Login",
         .passwordDone = nullptr,
         .passwordBefore = nullptr,
         .told = {kErrSaveOutcomeUnknown}},
        {.what = "an opening finishing a clean stopped at its PIN change, the set-back's answer lost",
         .before = cleanStoppedAtItsPinChange,
         .run = openingThatFinishesIt,
         .after = "C_SetPIN",
         .function = "C_SetPIN",
         .nth = 0,
         .passwordDone = nullptr,
         .passwordBefore = nullptr,
         .told = {0},
         // The starting PIN tried first, and the password once the set-back
         // was made.
         .refusals = 2},
        {.what = "the same, the login that tells the set-back failing",
         .before = cleanStoppedAtItsPinChange,
         .run = openingThatFinishesIt,
         .after = "C_SetPIN",
         .function = "C_SetPIN",
         .nth = 0,
         .fault = Fault::lostThenFailed,
         .then = "C_Login",
         .passwordBefore = nullptr,
         .told = {changeUnknown},
         .refusals = 1,
         .freshMayStay = true},
        {.what = "a first generation's record of its PIN change under way, made and taken back unanswered",
         .before = freshToken,
         .run = firstGeneration,
         .after = "C_SetPIN",
         .function = "C_CreateObject",
         .nth = -1,
         .fault = Fault::lostTwice,
         .then = "C_DestroyObject",
         .passwordBefore = nullptr,
         .told = {p11Result(CKR_DEVICE_ERROR)}},
    };
    for (const Case& c : cases) ASSERT_NO_FATAL_FAILURE(runCase(*this, c));
}

}  // namespace
