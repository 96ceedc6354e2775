// One failing PKCS#11 call at each point of the five operations on a token
// (the first generation onto a fresh token, key-agreement keys added, a
// save, a key's deletion, a PIN change), each run as the program runs it,
// also its cancel after a failure, by a program that then ends. Whatever
// call fails, the next opening finds every key a container names; a failure
// reported as one that changed nothing leaves the PIN, the objects and the
// marker as they were; no login is refused beyond those of a run without
// the fault; and the failure is the token's own, never a cause made up from
// a read that failed (another program's objects, a password that no longer
// fits, a change by another program, no room).
//
// The calls come from a run without faults, each with the way the program
// came to it: the sweep fails the first call of each way (calls of one loop
// behave alike); ZRX_TOKEN_SWEEP=all fails every call (docs/testing.md).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/container/ContainerCodes.h"
#include "platform/x509api/TokenFaultsFixture.h"
#include "support/ContainerSaves.h"

namespace {

using namespace zrx;
using namespace zrx::container;
using zrxtest::contentOf;
using zrxtest::failedRc;
using zrxtest::kTokenPassword;
using zrxtest::namedKeys;
using zrxtest::ourKeyPairs;

const auto* const kHsmFolder = ::testing::AddGlobalTestEnvironment(new zrxtest::SoftHsmFolder);

constexpr const char* kNewPassword = "Новий-пароль-токена-2";

// What the program's run of an operation told, as the child reports it.
struct Told {
    KResult rc = 0;
    long refusals = 0;  // logins the token refused
    KResult leftCode = 0;
    std::vector<std::string> left;  // keys (hex) named as left on the token
    std::vector<zrxtest::P11FaultLayer::Call> calls;
};

// What an opening shows of the token.
struct Shape {
    bool container = false;
    size_t keys = 0, certs = 0, requests = 0;
    std::string name;
    bool operator==(const Shape&) const = default;
};
struct State {
    KResult rc = 0;     // the opening's result
    long refusals = 0;  // its logins the token refused
    Shape shape;
    // Our key pairs on the token are the ones the container names (none
    // without a container).
    bool pairsNamed = false;
    // Every object a login shows, but the records of keys still to remove
    // and of the PIN (their class, label, application, identifier and
    // value).
    std::multiset<std::string> objects;
};

std::string describe(TCP11Token& token, CK_OBJECT_HANDLE h) {
    std::string out;
    for (CK_ATTRIBUTE_TYPE t : {CKA_CLASS, CKA_LABEL, CKA_APPLICATION, CKA_ID, CKA_VALUE}) {
        std::string v;
        token.getAttribute(h, t, v);
        out += std::to_string(std::hash<std::string>()(v)) + " ";
    }
    return out;
}

// The failure is the token's own (its code, or the module's), or the
// outcome said (unknown, or a clean that failed once it changed the
// container); never a cause made up from a read that failed.
bool theTokensOwn(KResult rc, bool removed) {
    if (rc == kErrSaveOutcomeUnknown || rc == kErrPinChangeOutcomeUnknown || rc == kErrPinIsNewPassword ||
        rc == kErrCleanUnfinished)
        return true;
    if (removed && rc == kErrNoDevice) return true;
    return ((rc >> 16) & 0xFFF) == P11_FACILITY && rc != p11Result(CKR_PIN_INCORRECT) &&
           rc != p11Result(CKR_PIN_LOCKED);
}

bool sweepsEveryCall() {
    const char* v = std::getenv("ZRX_TOKEN_SWEEP");
    return v && std::strcmp(v, "all") == 0;
}

// The modes in which the token carries the call out and its answer is lost.
bool answerLost(ZrxP11FaultMode mode) {
    return mode == zrxFaultLostAnswer || mode == zrxFaultLostThenFromThere || mode == zrxFaultLostThenRemoved;
}

// Calls that change the token or log in, between which a token that stops
// answering, or is pulled out, leaves a state of its own.
bool changesTheToken(const std::string& function) {
    for (const char* f : {"C_Initialize", "C_Login", "C_SetPIN", "C_CreateObject", "C_DestroyObject",
                          "C_SetAttributeValue", "C_GenerateKeyPair", "C_Sign"})
        if (function == f) return true;
    return false;
}

using Call = zrxtest::P11FaultLayer::Call;
using Calls = std::function<bool(const Call&)>;

bool everyCall(const Call&) { return true; }

// The points to fail among the calls `wanted` takes: the first call of each
// way the program came to a function, and in every window between two
// calls that change the token where none of those falls, the call that
// closes it (a loop's later rounds change other objects: a clean stopped at
// its second key pair leaves another token than one stopped at its first);
// every call with ZRX_TOKEN_SWEEP=all. Under the sanitizers, which make
// each point several times dearer, every fourth of those. C_Finalize never
// fails.
std::vector<Call> pointsOf(const std::vector<Call>& calls, const Calls& wanted) {
    std::vector<Call> out;
    std::set<std::pair<std::string, unsigned long>> seen;
    const size_t step = sweepsEveryCall() || !zrxtest::sanitized() ? 1 : 4;
    size_t ways = 0;
    bool windowTaken = false;
    for (const Call& c : calls) {
        const bool closesWindow = changesTheToken(c.function);
        if (c.function != "C_Finalize" && wanted(c)) {
            const bool newWay = seen.insert({c.function, c.site}).second;
            if (sweepsEveryCall() || newWay || (closesWindow && !windowTaken)) {
                windowTaken = true;
                if (ways++ % step == 0) out.push_back(c);
            }
        }
        if (closesWindow) windowTaken = false;
    }
    return out;
}

class TokenFaultSweep : public zrxtest::TokenFaultFixture {
public:
    struct Operation {
        const char* name;
        bool onFreshToken;
        // The token's state before the operation.
        std::function<void(TokenFaultSweep&)> before;
        // The operation as the program runs it (its cancel after a failure
        // too).
        std::function<KResult(TokenFaultSweep&, TZrX509Csp&)> run;
        // The container's password once the operation is done.
        const char* passwordAfter = kTokenPassword;
    };

    // Runs the operation in a program of its own that ends with it, from the
    // state the token's files hold; arm sets its fault before it starts.
    Told runInChild(const Operation& op, const std::function<void()>& arm, bool record) {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        int report[2];
        EXPECT_EQ(0, ::pipe(report));
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            faults->reset();
            faults->record(record);
            arm();
            TZrX509Csp csp;
            const KResult rc = op.run(*this, csp);
            faults->record(false);
            std::ostringstream out;
            const auto& left = csp.container()->keysLeftOnDevice();
            out << std::hex << rc << std::dec << " " << faults->pinRefusals() << " " << std::hex
                << csp.container()->keysLeftCode() << std::dec << " " << left.size();
            for (const KeyRecord& k : left) out << " " << crypto::hexOf(k.id);
            out << "\n";
            if (record)
                for (const auto& c : faults->recorded())
                    out << c.function << " " << c.occurrence << " " << c.site << " " << c.attribute << "\n";
            const std::string text = out.str();
            for (size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(report[1], text.data() + at, text.size() - at);
                if (n <= 0) ::_exit(3);
                at += static_cast<size_t>(n);
            }
            ::_exit(0);
        }
        ::close(report[1]);
        std::string all;
        char buf[65536];
        for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
        ::close(report[0]);
        int status = 0;
        EXPECT_EQ(child, ::waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program did not end normally";
        Told told;
        std::istringstream in(all);
        size_t left = 0;
        in >> std::hex >> told.rc >> std::dec >> told.refusals >> std::hex >> told.leftCode >> std::dec >> left;
        told.left.resize(left);
        for (std::string& id : told.left) in >> id;
        zrxtest::P11FaultLayer::Call c;
        while (in >> c.function >> c.occurrence >> c.site >> c.attribute) told.calls.push_back(c);
        return told;
    }

    // A saved container, and then what `more` does in a session logged in
    // with its password (as another program, or an earlier version, did).
    void savedAndThen(const std::function<void(TCP11Token&)>& more) {
        ASSERT_NO_FATAL_FAILURE(makeContainer());
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Token token;
        ASSERT_EQ(0u, token.startSession(slot, true));
        ASSERT_EQ(0u, token.login(kTokenPassword, false));
        more(token);
    }

    // The token as the next opening with the password finds it (a token
    // without a container is looked at with its starting PIN).
    State stateAt(const char* password) {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        faults->reset();
        State st;
        std::set<std::string> named;
        {
            TZrX509Csp csp;
            st.rc = csp.load(location.c_str(), password);
            st.refusals = faults->pinRefusals();
            if (!failedRc(st.rc)) {
                const zrxtest::Content c = contentOf(csp);
                st.shape = {true, c.keys.size(), c.certs.size(), c.requests.size(),
                            csp.container()->containerName().str()};
                named = namedKeys(csp);
            }
        }
        const char* pin = failedRc(st.rc) ? getCTXDef_p() : password;
        st.pairsNamed = ourKeyPairs(slot, pin) == named;
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Token token;
        EXPECT_EQ(0u, token.startSession(slot, false));
        EXPECT_EQ(0u, token.login(pin, false)) << "the token's PIN is no longer the one its state tells";
        std::vector<CK_OBJECT_HANDLE> objs;
        EXPECT_EQ(0u, token.findObjects({}, objs));
        for (CK_OBJECT_HANDLE h : objs) {
            std::string label;
            token.getAttribute(h, CKA_LABEL, label);
            // (The PIN's records tell the PIN that logs in, which is
            // checked above: a record of a change under way that the token
            // kept while it answered a failure, and that the next opening
            // settles, changes no PIN.)
            if (label != tokenstorage::kPendingLabel && label != tokenstorage::kPinStateLabel)
                st.objects.insert(describe(token, h));
        }
        return st;
    }

    // Whether the password logs in now (through a module started anew).
    bool logsIn(const char* password) {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Token token;
        return !failedRc(token.startSession(slot, false)) && !failedRc(token.login(password, false));
    }

    // Fails each point of the operation in turn (mode and code as given),
    // among the calls `wanted` takes.
    void sweep(const Operation& op, ZrxP11FaultMode mode = zrxFaultOnce, const Calls& wanted = everyCall,
               CK_RV rv = CKR_DEVICE_ERROR) {
        newToken();
        ASSERT_NO_FATAL_FAILURE(op.before(*this));
        zrxtest::TokenFiles files("sweep");
        files.take();
        const State before = stateAt(kTokenPassword);
        ASSERT_EQ(op.onFreshToken ? kErrNoFile : 0u, before.rc);
        files.putBack();
        const Told base = runInChild(
            op, [] {}, true);
        ASSERT_EQ(0u, base.rc) << "the operation fails without a fault";
        const State after = stateAt(op.passwordAfter);
        ASSERT_EQ(0u, after.rc);
        ASSERT_EQ(0, after.refusals);
        ASSERT_TRUE(after.pairsNamed);
        // One call failing is tried everywhere; a token that stops answering
        // and an answer lost where the token changes (the full sweep: an
        // answer lost anywhere).
        const bool everywhere = mode == zrxFaultOnce || (answerLost(mode) && sweepsEveryCall());
        const auto points = pointsOf(
            base.calls, [&](const Call& c) { return wanted(c) && (everywhere || changesTheToken(c.function)); });
        ASSERT_FALSE(points.empty()) << "no call to fail";
        const bool removed = mode == zrxFaultRemoved || mode == zrxFaultLostThenRemoved;
        int failures = 0;
        for (const auto& point : points) {
            SCOPED_TRACE(::testing::Message() << op.name << ": " << point.function << " #" << point.occurrence);
            files.putBack();
            const Told told = runInChild(
                op, [&] { faults->failCall(point.function.c_str(), point.occurrence, rv, mode); }, false);
            const bool done = !failedRc(told.rc),
                       unknown = told.rc == kErrSaveOutcomeUnknown || told.rc == kErrPinChangeOutcomeUnknown;
            // A PIN change carried out with its answer lost is told by the
            // PIN that logs in: the one it came from, refused.
            const long guess = answerLost(mode) && point.function == "C_SetPIN" ? 1 : 0;
            EXPECT_LE(told.refusals, base.refusals + guess) << "a login refused";
            if (!done) {
                EXPECT_TRUE(theTokensOwn(told.rc, removed)) << "a cause made up: " << std::hex << told.rc;
            }
            if (!told.left.empty()) {
                EXPECT_TRUE(theTokensOwn(told.leftCode, removed)) << std::hex << told.leftCode;
                // A key named as left is on the token (with one call failed,
                // each key's state can be read): one known gone is never named.
                if (mode == zrxFaultOnce || mode == zrxFaultLostAnswer) {
                    const auto pairs = ourKeyPairs(slot, done ? op.passwordAfter : kTokenPassword);
                    for (const std::string& id : told.left)
                        EXPECT_EQ(1u, pairs.count(id)) << "named as left, gone: " << id;
                }
            }
            // An outcome said unknown on a saved container: the password
            // that logs in shows which one stands.
            const char* password = done ? op.passwordAfter : kTokenPassword;
            if (unknown && !op.onFreshToken && !logsIn(kTokenPassword)) password = op.passwordAfter;
            State now = stateAt(password);
            if (!unknown) {
                EXPECT_EQ(0, now.refusals) << "the next opening had a login refused";
            }
            EXPECT_TRUE(now.pairsNamed) << "the token's key pairs are not the ones the container names";
            if (done) {
                EXPECT_EQ(after.rc, now.rc) << std::hex << now.rc;
                EXPECT_TRUE(after.shape == now.shape) << "reported done, the container is not the one saved";
            } else if (!unknown) {
                EXPECT_EQ(before.rc, now.rc) << std::hex << now.rc;
                EXPECT_TRUE(before.shape == now.shape) << "reported unchanged, the container changed";
                EXPECT_TRUE(before.objects == now.objects) << "reported unchanged, the token's objects changed";
            } else {
                EXPECT_TRUE(now.rc == before.rc || now.rc == after.rc) << std::hex << now.rc;
                EXPECT_TRUE(now.shape == before.shape || now.shape == after.shape);
            }
            if (HasFailure() && ++failures >= 40) break;
        }
    }
};

// A saved container's keys added to, saved, deleted from and its PIN
// changed, as the program does each, its cancel after a failure included.
KResult cancelledAfterAFailure(TZrX509Csp& csp, KResult rc) {
    if (failedRc(rc) && csp.container()->inUpdate()) csp.container()->cancelUpdate();
    return rc;
}

const TokenFaultSweep::Operation kFirstGeneration = {"first generation", true, [](TokenFaultSweep&) {},
                                                     [](TokenFaultSweep& t, TZrX509Csp& csp) {
                                                         KResult rc = t.generate(csp, 0x30000, true);
                                                         return cancelledAfterAFailure(
                                                             csp, failedRc(rc) ? rc : csp.endUpdate(false));
                                                     }};

const TokenFaultSweep::Operation kKeyAgreementAdded = {
    "key-agreement keys added", false, [](TokenFaultSweep& t) { t.makeContainer(0x20000); },
    [](TokenFaultSweep& t, TZrX509Csp& csp) {
        if (KResult rc = csp.load(t.location.c_str(), kTokenPassword); failedRc(rc)) return rc;
        KResult rc = t.generate(csp, 0x10000, false);
        return cancelledAfterAFailure(csp, failedRc(rc) ? rc : csp.endUpdate(false));
    }};

const TokenFaultSweep::Operation kSave = {
    "save", false, [](TokenFaultSweep& t) { t.makeContainer(); },
    [](TokenFaultSweep& t, TZrX509Csp& csp) {
        if (KResult rc = csp.load(t.location.c_str(), kTokenPassword); failedRc(rc)) return rc;
        return cancelledAfterAFailure(csp, zrxtest::renameAndSave(csp, "Перейменований"));
    }};

const TokenFaultSweep::Operation kDeletion = {
    "deletion", false, [](TokenFaultSweep& t) { t.makeContainer(); },
    [](TokenFaultSweep& t, TZrX509Csp& csp) {
        if (KResult rc = csp.load(t.location.c_str(), kTokenPassword); failedRc(rc)) return rc;
        csp.beginUpdate();
        KResult rc = csp.container()->deleteRequest(csp.container()->activeKey(kfKeyAgreement)->keyID(), true);
        return cancelledAfterAFailure(csp, failedRc(rc) ? rc : csp.endUpdate(false));
    }};

const TokenFaultSweep::Operation kPinChange = {
    "PIN change", false, [](TokenFaultSweep& t) { t.makeContainer(); },
    [](TokenFaultSweep& t, TZrX509Csp& csp) {
        if (KResult rc = csp.load(t.location.c_str(), kTokenPassword); failedRc(rc)) return rc;
        return csp.container()->checkChangeDevPassword(csp.container()->fileName().c_str(), kNewPassword);
    },
    kNewPassword};

// Two certificates of the signature key added to a saved container that
// waits for them: the save makes their objects before the content.
const TokenFaultSweep::Operation kCertificatesAdded = {
    "certificates added", false,
    [](TokenFaultSweep& t) {
        TZrX509Csp csp;
        ASSERT_EQ(0u, t.generate(csp, 0x20000, true));
        ASSERT_EQ(0u, csp.endUpdate(false));
    },
    [](TokenFaultSweep& t, TZrX509Csp& csp) {
        if (KResult rc = csp.load(t.location.c_str(), kTokenPassword); failedRc(rc)) return rc;
        if (csp.reqCount() != 1) return kErrObjectMissing;
        TZrX509 certs[2];
        const int64_t now = std::time(nullptr);
        for (int i = 0; i < 2; ++i) {
            if (KResult rc = certs[i].fromRequest(*csp.getReqAt(0)); failedRc(rc)) return rc;
            if (KResult rc = csp.mkSelfIssued(certs[i], now - 60 - i, now + 86400 * 365 + i); failedRc(rc)) return rc;
        }
        csp.beginUpdate();
        for (const TZrX509& cert : certs)
            if (!csp.addCertificate(&cert, true)) return cancelledAfterAFailure(csp, kErrObjectMissing);
        return cancelledAfterAFailure(csp, csp.endUpdate(false));
    }};

// An opening that finds a record of keys to remove (a save killed before it
// took off a key no container names) and settles it.
const TokenFaultSweep::Operation kOpeningThatSettles = {
    "opening with a record of keys to remove", false,
    [](TokenFaultSweep& t) {
        t.savedAndThen([](TCP11Token& token) {
            CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
            ASSERT_EQ(0u,
                      tokenstorage::writePending(token, tokenstorage::PendingKind::save, {std::string(20, '\x5A')}, h));
        });
    },
    [](TokenFaultSweep& t, TZrX509Csp& csp) { return csp.load(t.location.c_str(), kTokenPassword); }};

// A save of a container an earlier version saved, which kept no record of
// its PIN: only the marker tells its PIN is the container's password.
const TokenFaultSweep::Operation kSaveWithoutPinRecord = {
    "save of a container with no PIN record", false,
    [](TokenFaultSweep& t) {
        t.savedAndThen(
            [](TCP11Token& token) { ASSERT_EQ(0u, tokenstorage::writePinState(token, tokenstorage::PinState{})); });
    },
    kSave.run};

// The five operations, one call failing at each point. (The tests below
// fail the calls where earlier versions took a failed read for an answer.)
TEST_F(TokenFaultSweep, OneFailedCallInAFirstGeneration) { sweep(kFirstGeneration); }
TEST_F(TokenFaultSweep, OneFailedCallWhileKeyAgreementKeysAreAdded) { sweep(kKeyAgreementAdded); }
TEST_F(TokenFaultSweep, OneFailedCallInASave) { sweep(kSave); }
TEST_F(TokenFaultSweep, OneFailedCallInADeletion) { sweep(kDeletion); }
TEST_F(TokenFaultSweep, OneFailedCallInAPinChange) { sweep(kPinChange); }

// A key whose identifier cannot be read may be one a container names: it
// stays, in saves, deletions, key additions and openings that settle what
// killed programs left, and the container opens with every key it names.
TEST_F(TokenFaultSweep, AKeyWhoseIdentifierCannotBeReadIsNeverRemoved) {
    for (const TokenFaultSweep::Operation* op : {&kSave, &kDeletion, &kKeyAgreementAdded, &kOpeningThatSettles})
        ASSERT_NO_FATAL_FAILURE(sweep(*op, zrxFaultOnce, [](const Call& c) {
            return c.function == "C_GetAttributeValue" && c.attribute == CKA_ID;
        }));
}

// A first save that fails after the token took the password as its PIN (its
// content not read back, its marker not written) gives the token its
// starting PIN back: said to have changed nothing, the token is fresh.
TEST_F(TokenFaultSweep, AFirstSaveThatFailsAfterThePinChangeSetsItBack) {
    bool changed = false;
    sweep(kFirstGeneration, zrxFaultOnce, [&changed](const Call& c) {
        changed = changed || c.function == "C_SetPIN";
        return changed;
    });
}

// A lookup that fails (the marker's among them) tells nothing: no PIN is
// tried on a guess, so no login is refused that a run without the fault
// does not have.
TEST_F(TokenFaultSweep, ALookupThatFailsGuessesNoPin) {
    for (const TokenFaultSweep::Operation* op : {&kSaveWithoutPinRecord, &kPinChange})
        ASSERT_NO_FATAL_FAILURE(
            sweep(*op, zrxFaultOnce, [](const Call& c) { return c.function.rfind("C_FindObjects", 0) == 0; }));
}

// The storage cleaning that a first generation onto a used token runs
// before it writes, one call failing at each point: the clean tried again
// finishes the job, and the next first generation, under a password of its
// own, opens the token with no login refused and goes through. The clean
// tried again leaves no certificate of the container cleaned away.
TEST_F(TokenFaultSweep, ACleanTriedAgainAfterAFailedCallLeavesTheTokenFresh) {
    const Operation clean = {
        "clean", false, [](TokenFaultSweep& t) { t.makeContainer(); },
        [](TokenFaultSweep& t, TZrX509Csp&) { return ZrX_CleanStorage(t.location.c_str(), kTokenPassword); }};
    const Operation nextGeneration = {"first generation under a password of its own", true, [](TokenFaultSweep&) {},
                                      [](TokenFaultSweep& t, TZrX509Csp& csp) {
                                          KResult rc = t.generate(csp, 0x30000, true, kNewPassword);
                                          return cancelledAfterAFailure(csp, failedRc(rc) ? rc : csp.endUpdate(false));
                                      },
                                      kNewPassword};
    ASSERT_NO_FATAL_FAILURE(clean.before(*this));
    zrxtest::TokenFiles files("clean");
    files.take();
    const Told base = runInChild(
        clean, [] {}, true);
    ASSERT_EQ(0u, base.rc) << "the clean fails without a fault";
    const auto points = pointsOf(base.calls, everyCall);
    ASSERT_FALSE(points.empty()) << "no call to fail";
    int failures = 0;
    for (const auto& point : points) {
        SCOPED_TRACE(::testing::Message() << "clean: " << point.function << " #" << point.occurrence);
        files.putBack();
        const Told failed = runInChild(
            clean, [&] { faults->failCall(point.function.c_str(), point.occurrence); }, false);
        EXPECT_LE(failed.refusals, base.refusals) << "a login refused";
        if (failedRc(failed.rc)) {
            EXPECT_TRUE(theTokensOwn(failed.rc, false)) << "a cause made up: " << std::hex << failed.rc;
        }
        const Told again = runInChild(
            clean, [] {}, false);
        EXPECT_EQ(0u, again.rc) << "the clean tried again: " << std::hex << again.rc;
        EXPECT_EQ(0, again.refusals) << "the clean tried again had a login refused";
        EXPECT_EQ(std::set<std::string>(), zrxtest::ourCertificates(slot, getCTXDef_p()))
            << "certificates of the container cleaned away";
        const Told next = runInChild(
            nextGeneration, [] {}, false);
        EXPECT_EQ(0u, next.rc) << "the next first generation: " << std::hex << next.rc;
        EXPECT_EQ(0, next.refusals) << "the next first generation had a login refused";
        const State now = stateAt(kNewPassword);
        EXPECT_EQ(0u, now.rc) << std::hex << now.rc;
        EXPECT_TRUE(now.pairsNamed) << "the token's key pairs are not the ones the container names";
        if (HasFailure() && ++failures >= 40) break;
    }
}

// A save that made one of its certificate objects and then lost the token
// (pulled out, or answering no call more) before its content: what it made
// cannot be taken away, so its outcome is unknown, never "nothing changed"
// with the object on the token. The container, back, is the one before.
TEST_F(TokenFaultSweep, ASaveThatCannotTakeAwayWhatItMadeSaysItsOutcomeIsUnknown) {
    ASSERT_NO_FATAL_FAILURE(kCertificatesAdded.before(*this));
    zrxtest::TokenFiles files("certificates");
    files.take();
    const State before = stateAt(kTokenPassword);
    ASSERT_EQ(0u, before.rc);
    for (const ZrxP11FaultMode mode : {zrxFaultRemoved, zrxFaultFromThere}) {
        SCOPED_TRACE(mode == zrxFaultRemoved ? "pulled out" : "answering no more");
        files.putBack();
        // The second certificate object's: the first one stands.
        const Told told = runInChild(
            kCertificatesAdded, [&] { faults->failCall("C_CreateObject", 2, CKR_DEVICE_ERROR, mode); }, false);
        EXPECT_EQ(kErrSaveOutcomeUnknown, told.rc) << std::hex << told.rc;
        const State now = stateAt(kTokenPassword);
        EXPECT_EQ(0u, now.rc) << std::hex << now.rc;
        EXPECT_TRUE(before.shape == now.shape);
        EXPECT_TRUE(now.pairsNamed);
    }
}

// The token pulled out at a call that changes it, or answering no call from
// there on: the same holds, and a failure that cannot be known undone says
// its outcome is unknown.
TEST_F(TokenFaultSweep, ATokenPulledOutInAnyOperation) {
    for (const TokenFaultSweep::Operation* op :
         {&kFirstGeneration, &kKeyAgreementAdded, &kSave, &kDeletion, &kPinChange})
        ASSERT_NO_FATAL_FAILURE(sweep(*op, zrxFaultRemoved));
}
TEST_F(TokenFaultSweep, ATokenThatStopsAnsweringInAnyOperation) {
    for (const TokenFaultSweep::Operation* op :
         {&kFirstGeneration, &kKeyAgreementAdded, &kSave, &kDeletion, &kPinChange})
        ASSERT_NO_FATAL_FAILURE(sweep(*op, zrxFaultFromThere));
}

// A call the token carries out while its answer is lost (a reader that
// drops the reply), at each call that changes the token or logs in (the
// full sweep: at every call): "maybe done". The program says what the
// token did, or that the outcome is unknown; the next opening finds every
// key the container names and no other of ours, with no login refused.
TEST_F(TokenFaultSweep, ACallCarriedOutWithItsAnswerLostInAnyOperation) {
    for (const TokenFaultSweep::Operation* op :
         {&kFirstGeneration, &kKeyAgreementAdded, &kSave, &kDeletion, &kPinChange, &kCertificatesAdded})
        ASSERT_NO_FATAL_FAILURE(sweep(*op, zrxFaultLostAnswer));
}
// The same answer lost as the token is pulled out, or with every later
// call failing: what the program could not undo it says unknown.
TEST_F(TokenFaultSweep, ATokenLostAsItAnswersInAnyOperation) {
    for (const TokenFaultSweep::Operation* op :
         {&kFirstGeneration, &kKeyAgreementAdded, &kSave, &kDeletion, &kPinChange})
        for (const ZrxP11FaultMode mode : {zrxFaultLostThenRemoved, zrxFaultLostThenFromThere})
            ASSERT_NO_FATAL_FAILURE(
                sweep(*op, mode, everyCall, mode == zrxFaultLostThenRemoved ? CKR_DEVICE_REMOVED : CKR_DEVICE_ERROR));
}

}  // namespace
