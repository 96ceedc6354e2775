// Token containers when the token fails part-way: object creation, key
// generation, login, PIN change or object removal made to fail after N
// successes by the fault layer over SoftHSM2, or the program killed at one.
// Whatever fails, the token keeps a container that loads with the keys it
// had, a failure reported is a change not made, no key stays that the
// container does not name, and the PIN is tried only where it can be the
// token's. Content the token hands back damaged is refused.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/core/container/ContainerFile.h"
#include "platform/core/x509/CertsChain.h"
#include "platform/p11/P11FaultLayer.h"
#include "platform/p11/SoftHsmFixture.h"
#include "platform/p11/TestPrograms.h"
#include "platform/x509api/BaseRequestParamMaker.h"
#include "platform/p11/P11Support.h"
#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"
#include "platform/core/x509/ZrXErrors.h"
#include "platform/runtime/Log.h"
#include "platform/x509api/ZrX509Api.h"
#include "platform/x509api/ZrX509Csp.h"
#include "support/ContainerSaves.h"
#include "support/PrivateMounts.h"
#include "platform/x509api/TokenFaultsFixture.h"

namespace {

using namespace zrx;
using namespace zrx::container;
using zrxtest::Content;
using zrxtest::contentOf;
using zrxtest::namedKeys;
using zrxtest::ourCertificates;
using zrxtest::ourKeyPairs;
using zrxtest::P11FaultLayer;

constexpr const char* kPassword = zrxtest::kTokenPassword;

bool failed(KResult rc) { return zrxtest::failedRc(rc); }

// The file container saved onto tokens is read many times: a cheap KDF.
struct FastKdf {
    FastKdf() { setDefaultKdf(KdfParams::scrypt(10, 1, 1)); }
} fastKdf;

const auto* const kHsmFolder = ::testing::AddGlobalTestEnvironment(new zrxtest::SoftHsmFolder);

class TokenFaults : public zrxtest::TokenFaultFixture {
public:
    // A saved container, and a child program that opened it, generated a
    // key change and stopped before saving; continued (SIGCONT), it ends
    // with what `afterStop` answers. `saved`: the container's key pairs;
    // `unsaved`: the one pair the child made.
    void stopAGenerationBeforeItsSave(const std::function<int(TZrX509Csp&)>& afterStop, pid_t& child,
                                      std::set<std::string>& saved, std::set<std::string>& unsaved) {
        makeContainer();
        {
            TZrX509Csp csp;
            ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
            saved = namedKeys(csp);
        }
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TZrX509Csp csp;
            if (failed(csp.load(location.c_str(), kPassword))) ::_exit(2);
            if (failed(generate(csp, 0x20000 | kGenKeyChange, false))) ::_exit(2);
            ::raise(SIGSTOP);  // generated, not saved
            ::_exit(afterStop(csp));
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, WUNTRACED));
        ASSERT_TRUE(WIFSTOPPED(status));
        unsaved = ourKeyPairs(slot, kPassword);
        for (const std::string& id : saved) unsaved.erase(id);
        ASSERT_EQ(1u, unsaved.size());
    }

    // The gated calls (P11FaultControl.h) an operation makes before its PIN
    // change, as a run without faults from the state put back records them
    // (-1 when it changes no PIN): a kill loop takes every point around it,
    // where the token's state changes at every step (the record under way,
    // the PIN, the record of its end, the marker, the read-back).
    long gatedCallsBeforePinChange(const zrxtest::TokenFiles& start, const std::function<KResult(TZrX509Csp&)>& prepare,
                                   const std::function<KResult(TZrX509Csp&)>& run) {
        start.putBack();
        EXPECT_EQ(0u, initP11Lib());
        TZrX509Csp csp;
        EXPECT_EQ(0u, prepare(csp));
        faults->reset();
        faults->record(true);
        EXPECT_EQ(0u, run(csp));
        faults->record(false);
        long gated = 0;
        for (const P11FaultLayer::Call& c : faults->recorded()) {
            if (c.function == "C_SetPIN") return gated;
            for (const char* g : {"C_CreateObject", "C_GenerateKeyPair", "C_Login", "C_DestroyObject"})
                if (c.function == g) ++gated;
        }
        return -1;
    }
    // The next point a kill loop takes after n: every one near the PIN
    // change, every step-th elsewhere.
    static long nextPoint(long n, long step, long pinChange) {
        return pinChange >= 0 && n >= pinChange - 3 && n <= pinChange + 4 ? n + 1 : n + step;
    }

    // Two CA certificates made by openssl for a chain to register.
    void makeChain(TCXCertsChain& chain) {
        const std::string d = zrxtest::SoftHsmFolder::hsm->dir().str();
        ASSERT_TRUE(zrxtest::SoftHsm::run(
            "cd " + d +
            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout root.key"
            " -subj /CN=Root -addext basicConstraints=critical,CA:TRUE -days 30 -out root.pem"
            " && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=CA"
            " -out ca.csr && printf 'basicConstraints=critical,CA:TRUE\\n' > ca.ext"
            " && openssl x509 -req -in ca.csr -CA root.pem -CAkey root.key -CAcreateserial -days 30"
            " -extfile ca.ext -out ca.pem"));
        for (const char* name : {"ca.pem", "root.pem"}) {
            TZrX509 c;
            ASSERT_TRUE(c.loadFromFile((d + "/" + name).c_str()));
            chain.add(c);
        }
    }
};

// Every change to a saved container, with the token failing at each step in
// turn: a failure leaves the token's container as it was and the cancelled
// content equal to it; the step that succeeds at last is all there.
TEST_F(TokenFaults, FailedChangesLeaveTheContainerAsItWas) {
    TCXCertsChain chain;
    makeChain(chain);
    struct Change {
        const char* name;
        // Runs the change on the loaded container; answers the change's result.
        std::function<KResult(TokenFaults&, TZrX509Csp&)> run;
    };
    const Change changes[] = {
        {"next signature keys",
         [](TokenFaults& t, TZrX509Csp& csp) {
             KResult rc = t.generate(csp, 0x20000 | kGenKeyChange, false);
             return failed(rc) ? rc : csp.endUpdate(false);
         }},
        {"key-agreement key deleted",
         [](TokenFaults&, TZrX509Csp& csp) {
             csp.beginUpdate();
             TCPrivateEVPKey* ka = csp.container()->activeKey(kfKeyAgreement);
             if (!ka) return KResult(kErrNotFound);
             const TCASN1OctetString id = ka->keyID();
             KResult rc = csp.container()->deleteRequest(id, true);
             return failed(rc) ? rc : csp.endUpdate(false);
         }},
        {"chain registered", [&chain](TokenFaults&, TZrX509Csp& csp) { return csp.saveCrtChain(&chain, false); }},
    };
    struct Fault {
        ZrxP11FaultOp op;
        CK_RV rv;
    } kinds[] = {{zrxFaultCreateObject, CKR_DEVICE_MEMORY},
                 {zrxFaultCreateObject, CKR_DEVICE_REMOVED},
                 {zrxFaultGenerateKeyPair, CKR_DEVICE_MEMORY},
                 {zrxFaultDestroyObject, CKR_DEVICE_ERROR}};
    // One container for every row: its token's files are put back before each.
    makeContainer();
    Content before;
    ASSERT_TRUE(reload(before));
    ASSERT_EQ(2u, before.keys.size());
    ASSERT_EQ(1u, before.certs.size());
    zrxtest::TokenFiles saved("container");
    saved.take();
    for (const Change& change : changes) {
        for (const Fault& kind : kinds) {
            saved.putBack();
            for (long n = 0;; ++n) {
                SCOPED_TRACE(::testing::Message() << change.name << ", op " << kind.op << " fails after " << n);
                ASSERT_LT(n, 50) << "the change never ended";
                TZrX509Csp csp;
                ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
                faults->failAfter(kind.op, n, kind.rv);
                const KResult rc = change.run(*this, csp);
                const bool fired = faults->fired();
                faults->reset();
                if (failed(rc)) {
                    ASSERT_TRUE(fired) << std::hex << rc;
                    if (csp.container()->inUpdate()) csp.container()->cancelUpdate();
                    Content now;
                    ASSERT_TRUE(reload(now));
                    EXPECT_EQ(before.keys, now.keys);
                    EXPECT_EQ(before.certs, now.certs);
                    EXPECT_EQ(before.requests, now.requests);
                    // What the program holds after the cancel is what the token holds.
                    EXPECT_TRUE(contentOf(csp) == now);
                    continue;
                }
                // Done (a removal failing after the switch leaves only an old
                // object behind): the token holds the change.
                Content now;
                ASSERT_TRUE(reload(now));
                EXPECT_TRUE(contentOf(csp) == now);
                EXPECT_FALSE(before == now);
                break;
            }
        }
    }
}

// The first save onto a fresh token, failing at each step in turn (also the
// PIN change itself, and a file container's keys taken onto the token):
// the token stays empty at its starting PIN; the save that goes through
// makes the container password the PIN.
TEST_F(TokenFaults, AFailedFirstSaveKeepsTheStartingPin) {
    const std::string file = hsm().dir().file("soft.zrx");
    ASSERT_NO_FATAL_FAILURE(makeFileContainer(file));
    struct Row {
        const char* name;
        ZrxP11FaultOp op;
        bool fromFile;
    } rows[] = {{"generation, creation", zrxFaultCreateObject, false},
                {"generation, PIN change", zrxFaultSetPin, false},
                {"file container, creation", zrxFaultCreateObject, true},
                {"file container, PIN change", zrxFaultSetPin, true}};
    for (const Row& row : rows) {
        newToken();
        for (long n = 0;; ++n) {
            SCOPED_TRACE(::testing::Message() << row.name << " fails after " << n);
            ASSERT_LT(n, 50) << "the save never ended";
            KResult rc;
            {
                TZrX509Csp csp;
                if (row.fromFile) {
                    ASSERT_EQ(0u, csp.load(file.c_str(), kPassword));
                    faults->failAfter(row.op, n, CKR_DEVICE_REMOVED);
                    rc = csp.saveAs(location.c_str(), kPassword);
                } else {
                    ASSERT_EQ(0u, generate(csp, 0x30000, true));
                    faults->failAfter(row.op, n, CKR_DEVICE_REMOVED);
                    rc = csp.endUpdate(false);
                    if (failed(rc)) csp.container()->cancelUpdate();
                }
                faults->reset();
            }
            // A module started again: no login of this process is left over.
            TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
            TCP11Token token;
            ASSERT_EQ(0u, token.startSession(slot, false));
            if (failed(rc)) {
                EXPECT_EQ(0u, isTokenEmpty(location.substr(2).c_str())) << "objects left on the token";
                EXPECT_EQ(0u, token.login(getCTXDef_p(), false)) << "the starting PIN changed";
                continue;
            }
            EXPECT_EQ(p11Result(CKR_PIN_INCORRECT), token.login(getCTXDef_p(), false));
            EXPECT_EQ(0u, token.login(kPassword, false));
            token.closeSession();
            Content now;
            ASSERT_TRUE(reload(now));
            EXPECT_EQ(2u, now.keys.size());
            break;
        }
    }
}

// The first save onto a fresh token, the process stopped (as by kill -9)
// at each PKCS#11 step in turn: the token is either still fresh (the
// starting PIN logs in, the user's password is refused, no container is
// read at either) or holds the saved container under the user's password
// (and the starting PIN no longer logs in). Never one half of each.
TEST_F(TokenFaults, AFirstSaveStoppedAtAnyStepLeavesAFreshTokenOrTheSavedContainer) {
    const std::string file = hsm().dir().file("stopped.zrx");
    ASSERT_NO_FATAL_FAILURE(makeFileContainer(file));
    zrxtest::TokenFiles fresh("fresh");
    fresh.take();
    const long step = zrxtest::pointStep(2, 5);
    for (const bool fromFile : {false, true}) {
        // Where the PIN changes, the token's state changes at every step (the
        // record under way, the PIN, the record of its end, the marker, the
        // read-back): those points are all taken.
        const long pinChange = gatedCallsBeforePinChange(
            fresh,
            [&](TZrX509Csp& csp) {
                return fromFile ? csp.load(file.c_str(), kPassword) : generate(csp, 0x30000, true);
            },
            [&](TZrX509Csp& csp) { return fromFile ? csp.saveAs(location.c_str(), kPassword) : csp.endUpdate(false); });
        ASSERT_GT(pinChange, 0);
        // The two loops take the points between each other's.
        for (long n = fromFile && step > 1 ? 1 : 0;; n = nextPoint(n, step, pinChange)) {
            SCOPED_TRACE(::testing::Message()
                         << (fromFile ? "file container" : "generation") << ", stopped after " << n << " steps");
            ASSERT_LT(n, 60) << "the save never ended";
            fresh.putBack();
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                TZrX509Csp csp;
                KResult rc;
                if (fromFile) {
                    if (failed(csp.load(file.c_str(), kPassword))) ::_exit(2);
                    faults->exitAfter(n);
                    rc = csp.saveAs(location.c_str(), kPassword);
                } else {
                    if (failed(generate(csp, 0x30000, true))) ::_exit(2);
                    faults->exitAfter(n);
                    rc = csp.endUpdate(false);
                }
                ::_exit(failed(rc) ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(child, ::waitpid(child, &status, 0));
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            ASSERT_TRUE(code == 0 || code == kZrxP11FaultExitCode) << "the save failed: " << code;

            // A module started again reads what the stopped process left.
            TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
            bool fresh = false;
            {
                TCP11Token token;
                ASSERT_EQ(0u, token.startSession(slot, false));
                fresh = token.login(getCTXDef_p(), false) == 0;
            }
            TZrX509Csp csp;
            const KResult user = csp.load(location.c_str(), kPassword);
            if (fresh) {
                EXPECT_TRUE(failed(user)) << "the user's password opens a token at its starting PIN";
                TZrX509Csp atStart;
                EXPECT_TRUE(failed(atStart.load(location.c_str(), getCTXDef_p())))
                    << "the starting PIN opens a container";
            } else {
                ASSERT_EQ(0u, user) << std::hex << user << ": neither fresh nor saved";
                EXPECT_EQ(2u, contentOf(csp).keys.size());
                EXPECT_TRUE(csp.container()->storage()->exists()) << "the saved container shows no marker";
            }
            if (code == 0) {
                EXPECT_FALSE(fresh);
                break;
            }
        }
    }
}

// Looking for keys logs in nowhere; a fresh token is opened with its
// starting PIN and a used one with its container password alone, so on the
// whole road only a password typed wrong is ever refused, once.
TEST_F(TokenFaults, PinsTriedOnlyWhereTheyCanBeTheTokens) {
    TCString storage;
    EXPECT_EQ(kErrNotFound, ZrX_FileExistsEx(location.c_str(), "Інший-пароль-2", &storage));
    EXPECT_EQ(slot->getTokenName(), storage.str());
    EXPECT_EQ(0, faults->calls(zrxFaultLogin));

    makeContainer();
    EXPECT_EQ(0, faults->pinRefusals()) << "a generation onto a fresh token";

    faults->reset();
    EXPECT_EQ(0u, ZrX_FileExistsEx(location.c_str(), "Інший-пароль-2", nullptr));
    EXPECT_EQ(0, faults->calls(zrxFaultLogin));

    struct Open {
        const char* password;
        KResult rc;
        long refusals;
    } opens[] = {{kPassword, 0, 0},
                 {"Інший-пароль-2", p11Result(CKR_PIN_INCORRECT), 1},
                 {getCTXDef_p(), p11Result(CKR_PIN_INCORRECT), 1}};
    for (const Open& o : opens) {
        SCOPED_TRACE(o.password);
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        faults->reset();
        TZrX509Csp csp;
        EXPECT_EQ(o.rc, csp.load(location.c_str(), o.password));
        EXPECT_EQ(o.refusals, faults->pinRefusals());
    }
}

// A first save stopped between the PIN change and its marker leaves the
// container under the user's password with no marker, and the record of the
// PIN change done. Opening it logs in with the password alone (the record
// tells the starting PIN is gone) and puts the marker back: no opening
// spends a PIN try.
TEST_F(TokenFaults, AnOpeningAfterAFirstSaveStoppedBeforeItsMarkerTriesNoStartingPin) {
    makeContainer();
    {
        TCP11Token token;
        ASSERT_EQ(0u, token.startSession(slot, true));
        ASSERT_EQ(0u, token.login(kPassword, false));
        std::vector<CK_OBJECT_HANDLE> markers;
        ASSERT_EQ(0u, tokenstorage::findOurData(token, tokenstorage::kMarkerLabel, markers));
        ASSERT_EQ(1u, markers.size());
        ASSERT_EQ(0u, token.destroyObject(markers[0]));
    }
    for (const int opening : {1, 2}) {
        SCOPED_TRACE(opening);
        // A module started again: no login of this process is left over.
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        faults->reset();
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        EXPECT_EQ(0, faults->pinRefusals());
        EXPECT_EQ(2u, contentOf(csp).keys.size());
    }
}

// A program stopped in the middle of a save (a debugger, SIGSTOP) holds the
// token's lock: a save of another program waits a bounded time, is refused
// saying another program is saving, and goes through once the holder is gone.
TEST_F(TokenFaults, ASaveBehindAStoppedProgramIsRefusedInBoundedTime) {
    makeContainer();
    TZrX509Csp csp;
    ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
    // The child starts the module of its own.
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TZrX509Csp other;
        if (failed(other.load(location.c_str(), kPassword))) ::_exit(2);
        other.beginUpdate();
        other.container()->setContainerName("Зупинена програма");
        other.container()->setModified(true);
        faults->stopAfter(0);  // its first login, with the lock held
        ::_exit(failed(other.endUpdate(false)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    const zrxtest::ShortSaveLockWait shortWait(400);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kErrSaveBusy, zrxtest::renameAndSave(csp, "Моє вікно"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(400));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_NE(ZrXGetErrorText(kErrSaveBusy).str().find("другая программа"), std::string::npos);
    csp.container()->cancelUpdate();

    ::kill(child, SIGKILL);
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_EQ(0u, zrxtest::renameAndSave(csp, "Моє вікно"));
    TZrX509Csp check;
    ASSERT_EQ(0u, check.load(location.c_str(), kPassword));
    EXPECT_EQ("Моє вікно", check.container()->containerName().str());
}

}  // namespace

// Two windows on one token container: the content's generation shows that
// the other window saved since the load, and the later save is refused
// (its content read again) instead of dropping what the other wrote.
TEST_F(TokenFaults, ASaveOverAnotherWindowsSaveIsRefused) {
    makeContainer();
    TZrX509Csp first, second;
    ASSERT_EQ(0u, first.load(location.c_str(), kPassword));
    ASSERT_EQ(0u, second.load(location.c_str(), kPassword));
    ASSERT_EQ(0u, zrxtest::renameAndSave(first, "Перше вікно"));

    EXPECT_EQ(kErrChangedElsewhere, zrxtest::renameAndSave(second, "Друге вікно"));
    second.container()->cancelUpdate();
    EXPECT_EQ("Перше вікно", second.container()->containerName().str());
    EXPECT_EQ(0u, zrxtest::renameAndSave(second, "Друге вікно"));
    TZrX509Csp check;
    ASSERT_EQ(0u, check.load(location.c_str(), kPassword));
    EXPECT_EQ("Друге вікно", check.container()->containerName().str());
}

namespace {

constexpr const char* kNewPassword = "Новий-пароль-токена-2";

// The token's PIN warnings as the token's store holds them (a module
// started anew reads them): none may be raised by a login that this program
// never should have tried.
void expectNoPinWarnings(const std::string& location) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TCP11Slot* slot = nullptr;
    ASSERT_EQ(0u, findTokenSlot(location.substr(2).c_str(), &slot));
    const CK_TOKEN_INFO* info = slot->getTokenInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(0u, info->flags & (CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED))
        << std::hex << info->flags;
}

// A window that knows only the old password saves twice (the second time
// forced): refused both times saying to open the container again, and no
// login is tried.
void expectRefusedWithoutALogin(TZrX509Csp& csp, P11FaultLayer& faults) {
    faults.reset();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const KResult rc = zrxtest::renameAndSave(csp, "Друге вікно", attempt > 0);
        EXPECT_EQ(kErrChangedNotReread, rc) << std::hex << rc;
        csp.container()->cancelUpdate();
    }
    EXPECT_EQ(0, faults.calls(zrxFaultLogin)) << "a login with a password known to be old";
    EXPECT_EQ(0, faults.pinRefusals());
}

// Opened again with the current password, the container shows what the
// other window left and saves.
void expectReopened(const std::string& location, const char* password, const std::string& name) {
    TZrX509Csp reopened;
    ASSERT_EQ(0u, reopened.load(location.c_str(), password));
    EXPECT_EQ(name, reopened.container()->containerName().str());
    ASSERT_EQ(0u, zrxtest::renameAndSave(reopened, "Друге вікно"));
    TZrX509Csp check;
    ASSERT_EQ(0u, check.load(location.c_str(), password));
    EXPECT_EQ("Друге вікно", check.container()->containerName().str());
}

KResult changePasswordAndSave(TZrX509Csp& csp) {
    csp.beginUpdate();
    if (KResult rc = csp.container()->changePassword(kPassword, kNewPassword, 0); failed(rc)) return rc;
    csp.container()->setContainerName("Перше вікно");
    return csp.endUpdate(false);
}

// Another program opens the container and changes its password.
void changePasswordInAnotherProgram(const std::string& location) {
    const pid_t changing = ::fork();
    ASSERT_GE(changing, 0);
    if (changing == 0) {
        TZrX509Csp other;
        if (failed(other.load(location.c_str(), kPassword))) ::_exit(2);
        ::_exit(failed(changePasswordAndSave(other)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(changing, ::waitpid(changing, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "the password change failed";
}

// Two windows on one token container, the first changing its password: the
// second learns it before it logs in, so its save is refused saying to open
// the container again with the current password, and not one PIN try is
// spent (the token raises none of its PIN warnings).
TEST_F(TokenFaults, ASecondWindowAfterAPasswordChangeSpendsNoPinTry) {
    makeContainer();
    TZrX509Csp first, second;
    ASSERT_EQ(0u, first.load(location.c_str(), kPassword));
    ASSERT_EQ(0u, second.load(location.c_str(), kPassword));
    ASSERT_EQ(0u, changePasswordAndSave(first));
    expectRefusedWithoutALogin(second, *faults);
    expectReopened(location, kNewPassword, "Перше вікно");
    expectNoPinWarnings(location);
}

// The same with the windows in two programs. The second program's module
// still holds the old PIN in its memory, where a login with it would even go
// through: its save is refused all the same, and the container opened again
// with the current password in that same program saves. The first program
// may also stop half way through the change (killed before the PIN changed):
// the second still tries no login, and the old password opens the container.
TEST_F(TokenFaults, AProgramAfterAnotherChangedThePasswordSpendsNoPinTry) {
    const struct {
        const char* name;
        long stopAfter;  // gated calls of the change before the first program stops; -1: never
        int exitCode;
        const char* current;
        bool renamed;
    } rows[] = {
        {"changed", -1, 0, kNewPassword, true},
        // Its login and the record of the change under way, then the PIN change.
        {"stopped before the PIN changed", 2, kZrxP11FaultExitCode, kPassword, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        newToken();
        makeContainer();
        // The other program starts its module of its own.
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        zrxtest::TestPrograms programs;
        programs.add([&](zrxtest::TestPrograms::Report&) {
            TZrX509Csp first;
            if (failed(first.load(location.c_str(), kPassword))) return 2;
            faults->reset();
            faults->exitAfter(row.stopAfter);
            return failed(changePasswordAndSave(first)) ? 1 : 0;
        });
        TZrX509Csp second;
        ASSERT_EQ(0u, second.load(location.c_str(), kPassword));
        ASSERT_EQ(programs.run(), std::vector<int>{row.exitCode});
        expectRefusedWithoutALogin(second, *faults);
        expectReopened(location, row.current, row.renamed ? "Перше вікно" : "");
        expectNoPinWarnings(location);
    }
}

// Our private keys on the token, seen through a module started anew and
// logged in with the password.
std::set<std::string> privateKeysOnToken(TCP11Slot* slot, const char* password) {
    return zrxtest::ourObjectIds(slot, password, {CKO_PRIVATE_KEY});
}

// Another program saves the container; this program then changes its
// password inside an update and generates keys (as a generation that
// replaces the start-up password does), and ends it. The save is refused
// and the content read again under the PIN this update gave the token, not
// under the one it replaced: no login is refused, the new key pair goes,
// and the cancel gives the token the old PIN back, under which the other
// program's content opens and saves.
TEST_F(TokenFaults, APasswordChangedAfterAnotherProgramsSaveIsNoStalePinTry) {
    makeContainer();
    // The other program starts its module of its own.
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    zrxtest::TestPrograms programs;
    programs.add([&](zrxtest::TestPrograms::Report&) {
        TZrX509Csp other;
        if (failed(other.load(location.c_str(), kPassword))) return 2;
        return failed(zrxtest::renameAndSave(other, "Друга програма")) ? 1 : 0;
    });
    TZrX509Csp csp;
    ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
    ASSERT_EQ(programs.run(), std::vector<int>{0});

    faults->reset();
    csp.beginUpdate();
    ASSERT_EQ(0u, csp.container()->changePassword(kPassword, kNewPassword, 0));
    ASSERT_EQ(0u, generate(csp, kGenSignKeys | kGenKeyChange, false));
    const KResult rc = csp.endUpdate(false);
    EXPECT_EQ(kErrChangedElsewhere, rc) << std::hex << rc;
    EXPECT_EQ("Друга програма", csp.container()->containerName().str());
    csp.container()->cancelUpdate();
    EXPECT_EQ(0, faults->pinRefusals()) << "a login with the PIN this update replaced";
    EXPECT_EQ(contentOf(csp).keys, privateKeysOnToken(slot, kPassword));
    EXPECT_STREQ(kPassword, csp.container()->dp());
    EXPECT_EQ(0u, zrxtest::renameAndSave(csp, "Перше вікно"));
    expectReopened(location, kPassword, "Перше вікно");
    expectNoPinWarnings(location);
}

// Both halves of a key pair as the token holds them, seen through a module
// started anew and logged in with the password.
struct KeyObjects {
    size_t privates = 0, publics = 0;
};
KeyObjects keyObjectsOnToken(TCP11Slot* slot, const char* password, const std::string& id) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    KeyObjects out;
    TCP11Token token;
    EXPECT_EQ(0u, token.startSession(slot, false));
    EXPECT_EQ(0u, token.login(password, false));
    std::vector<CK_OBJECT_HANDLE> objs;
    EXPECT_EQ(0u, tokenstorage::findOurObjects(token, CKO_PRIVATE_KEY, id, objs));
    out.privates = objs.size();
    EXPECT_EQ(0u, tokenstorage::findOurObjects(token, CKO_PUBLIC_KEY, id, objs));
    out.publics = objs.size();
    return out;
}

}  // namespace

// The test's own unlink stands in front of the C library's for the whole
// program (the token module's calls too). Armed with a path, it stops the
// process (SIGSTOP) right after removing that file: the moment a program
// lets go of a token's lock, where another program waiting for it gets in.
char g_stopAfterUnlinking[4096];

extern "C" int unlink(const char* path) {
    static const auto real = reinterpret_cast<int (*)(const char*)>(::dlsym(RTLD_NEXT, "unlink"));
    const int rc = real(path);
    if (g_stopAfterUnlinking[0] && std::strcmp(path, g_stopAfterUnlinking) == 0) {
        g_stopAfterUnlinking[0] = 0;
        ::raise(SIGSTOP);
    }
    return rc;
}

namespace {

// A program deletes the key-agreement key, and another program changes the
// token's password as soon as the first lets go of the token's lock. The
// deletion is reported done only with both halves of the key pair gone
// from the token, and the container, opened with the new password, names
// the key no more.
TEST_F(TokenFaults, APasswordChangeAfterTheSaveLeavesNoRemovedKeyOnTheToken) {
    makeContainer();
    std::string keyId;
    {
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        keyId = csp.container()->activeKey(kfKeyAgreement)->record().id;
    }
    const std::string lockFile = tokenLockFile(location.substr(2));
    ASSERT_LT(lockFile.size(), sizeof g_stopAfterUnlinking);
    // Each program starts a module of its own.
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    const pid_t deleting = ::fork();
    ASSERT_GE(deleting, 0);
    if (deleting == 0) {
        TZrX509Csp csp;
        if (failed(csp.load(location.c_str(), kPassword))) ::_exit(2);
        csp.beginUpdate();
        const TCASN1OctetString id = csp.container()->activeKey(kfKeyAgreement)->keyID();
        if (failed(csp.container()->deleteRequest(id, true))) ::_exit(2);
        std::strcpy(g_stopAfterUnlinking, lockFile.c_str());
        if (failed(csp.endUpdate(false))) ::_exit(1);
        ::_exit(csp.container()->keysLeftOnDevice().empty() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(deleting, ::waitpid(deleting, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_NO_FATAL_FAILURE(changePasswordInAnotherProgram(location));
    ::kill(deleting, SIGCONT);
    ASSERT_EQ(deleting, ::waitpid(deleting, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the deletion did not report its key removed";

    const KeyObjects left = keyObjectsOnToken(slot, kNewPassword, keyId);
    EXPECT_EQ(0u, left.privates) << "the private key stayed on the token";
    EXPECT_EQ(0u, left.publics) << "the public key stayed on the token";
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TZrX509Csp reopened;
    ASSERT_EQ(0u, reopened.load(location.c_str(), kNewPassword));
    EXPECT_EQ(nullptr, reopened.container()->findPrivateKey(crypto::hexOf(keyId).c_str()));
}

// The log records of a program, one line each ("code text").
std::string g_logged;
int logToLines(uint32_t code, const char* text) {
    char head[16];
    std::snprintf(head, sizeof head, "%08X ", code);
    g_logged += head;
    g_logged += text ? text : "";
    g_logged += '\n';
    return 0;
}

// A program generates new signature keys into its token container, and
// another program changes the container's password as soon as the first
// lets go of the token's lock after making the key pair, before the key
// signs its request. The generation fails for that change (never for a
// missing key), logs in with no PIN it knows to be old, and the new key
// pair, which it can no longer take off the token, is named.
TEST_F(TokenFaults, APasswordChangedBeforeTheRequestIsSignedIsTheGenerationsReason) {
    makeContainer();
    const std::string lockFile = tokenLockFile(location.substr(2));
    ASSERT_LT(lockFile.size(), sizeof g_stopAfterUnlinking);
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    // Each program starts a module of its own.
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    const pid_t generating = ::fork();
    ASSERT_GE(generating, 0);
    if (generating == 0) {
        ::close(report[0]);
        TZrX509Csp csp;
        if (failed(csp.load(location.c_str(), kPassword))) ::_exit(2);
        csSetKV_HLogOutFunc(logToLines);
        faults->reset();
        // Stops once the key pair is made and the lock let go.
        std::strcpy(g_stopAfterUnlinking, lockFile.c_str());
        const KResult rc = generate(csp, kGenSignKeys | kGenKeyChange, false);
        csp.container()->cancelUpdate();
        char head[64];
        std::snprintf(head, sizeof head, "%08X %ld %ld\n", rc, faults->calls(zrxFaultLogin), faults->pinRefusals());
        const std::string out = head + g_logged;
        ::_exit(::write(report[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 3);
    }
    ::close(report[1]);
    int status = 0;
    ASSERT_EQ(generating, ::waitpid(generating, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_NO_FATAL_FAILURE(changePasswordInAnotherProgram(location));
    ::kill(generating, SIGCONT);
    std::string lines;
    char buf[4096];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) lines.append(buf, static_cast<size_t>(n));
    ::close(report[0]);
    ASSERT_EQ(generating, ::waitpid(generating, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "the generating program could not load or report";

    unsigned rc = 0;
    long logins = -1, refusals = -1;
    ASSERT_EQ(3, std::sscanf(lines.c_str(), "%X %ld %ld", &rc, &logins, &refusals)) << lines;
    EXPECT_EQ(kErrChangedNotReread, rc) << std::hex << rc;
    EXPECT_EQ(1, logins) << "a login besides the one that made the key pair";
    EXPECT_EQ(0, refusals);
    // Every key pair on the token is the container's or named by the program
    // that left it.
    TZrX509Csp reopened;
    ASSERT_EQ(0u, reopened.load(location.c_str(), kNewPassword));
    const Content named = contentOf(reopened);
    for (const std::string& id : privateKeysOnToken(slot, kNewPassword)) {
        if (!named.keys.count(id)) {
            EXPECT_NE(lines.find(id), std::string::npos) << id << " left unnamed:\n" << lines;
        }
    }
}

// A key whose objects the token will not give up is named, never reported
// removed: the content is written without it and the save stands. The next
// save, with the token willing, removes it.
TEST_F(TokenFaults, AKeyTheTokenKeepsIsNamedAsLeft) {
    makeContainer();
    TZrX509Csp csp;
    ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
    csp.beginUpdate();
    const std::string keyId = csp.container()->activeKey(kfKeyAgreement)->record().id;
    ASSERT_EQ(0u, csp.container()->deleteRequest(csp.container()->activeKey(kfKeyAgreement)->keyID(), true));
    faults->failAfter(zrxFaultDestroyObject, 0, CKR_DEVICE_ERROR);
    ASSERT_EQ(0u, csp.endUpdate(false));
    faults->reset();
    ASSERT_EQ(1u, csp.container()->keysLeftOnDevice().size());
    EXPECT_EQ(keyId, csp.container()->keysLeftOnDevice()[0].id);
    EXPECT_TRUE(failed(csp.container()->keysLeftCode()));
    const KeyObjects left = keyObjectsOnToken(slot, kPassword, keyId);
    EXPECT_EQ(1u, left.privates);
    Content now;
    ASSERT_TRUE(reload(now));
    EXPECT_EQ(1u, now.keys.size());

    // The next save removes it, and has nothing left to report.
    ASSERT_EQ(0u, zrxtest::renameAndSave(csp, "Далі"));
    EXPECT_TRUE(csp.container()->keysLeftOnDevice().empty());
    EXPECT_EQ(0u, keyObjectsOnToken(slot, kPassword, keyId).privates) << "the key stayed usable";
}

// Every login rewrites SoftHSM2's token file in place, where a killed
// program leaves it empty: a save logs in once to write and once, through
// the module started anew, to read its content back, and no more, also
// when it removes a key or takes a file container's keys onto the token.
TEST_F(TokenFaults, ASaveLogsInOnceToWriteAndOnceToReadBack) {
    const std::string file = hsm().dir().file("logins.zrx");
    ASSERT_NO_FATAL_FAILURE(makeFileContainer(file));
    struct Save {
        const char* name;
        bool onSavedContainer;
        std::function<KResult(TokenFaults&, TZrX509Csp&)> prepare, run;
    } saves[] = {
        {"renamed", true, [](TokenFaults& t, TZrX509Csp& csp) { return csp.load(t.location.c_str(), kPassword); },
         [](TokenFaults&, TZrX509Csp& csp) { return zrxtest::renameAndSave(csp, "Перейменований"); }},
        {"a key deleted", true,
         [](TokenFaults& t, TZrX509Csp& csp) {
             if (KResult rc = csp.load(t.location.c_str(), kPassword); failed(rc)) return rc;
             csp.beginUpdate();
             return csp.container()->deleteRequest(csp.container()->activeKey(kfKeyAgreement)->keyID(), true);
         },
         [](TokenFaults&, TZrX509Csp& csp) { return csp.endUpdate(false); }},
        {"a file container onto a fresh token", false,
         [&file](TokenFaults&, TZrX509Csp& csp) { return csp.load(file.c_str(), kPassword); },
         [](TokenFaults& t, TZrX509Csp& csp) { return csp.saveAs(t.location.c_str(), kPassword); }},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.name);
        newToken();
        if (save.onSavedContainer) makeContainer();
        TZrX509Csp csp;
        ASSERT_EQ(0u, save.prepare(*this, csp));
        faults->reset();
        ASSERT_EQ(0u, save.run(*this, csp));
        EXPECT_EQ(2, faults->calls(zrxFaultLogin));
        EXPECT_TRUE(csp.container()->keysLeftOnDevice().empty());
    }
}

}  // namespace

namespace {

constexpr char kOtherLabel[] = "other";

// Another application's copy of one of our public keys on the token, under
// the same identifier; answers how many such copies the token holds.
size_t foreignCopies(TCP11Slot* slot, const std::string& id, bool add) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TCP11Token token;
    EXPECT_EQ(0u, token.startSession(slot, true));
    EXPECT_EQ(0u, token.login(kPassword, false));
    CK_OBJECT_CLASS cls = CKO_PUBLIC_KEY;
    if (add) {
        std::vector<CK_OBJECT_HANDLE> ours;
        EXPECT_EQ(0u, tokenstorage::findOurObjects(token, cls, id, ours));
        std::string params, point;
        if (ours.empty() || failed(token.getAttribute(ours[0], CKA_EC_PARAMS, params)) ||
            failed(token.getAttribute(ours[0], CKA_EC_POINT, point))) {
            ADD_FAILURE() << "no public key to copy";
            return 0;
        }
        CK_KEY_TYPE type = CKK_EC;
        CK_BBOOL yes = CK_TRUE;
        std::vector<CK_ATTRIBUTE> t = {{CKA_CLASS, &cls, sizeof cls},
                                       {CKA_KEY_TYPE, &type, sizeof type},
                                       {CKA_TOKEN, &yes, sizeof yes},
                                       {CKA_LABEL, const_cast<char*>(kOtherLabel), std::strlen(kOtherLabel)},
                                       {CKA_ID, const_cast<char*>(id.data()), id.size()},
                                       {CKA_EC_PARAMS, params.data(), params.size()},
                                       {CKA_EC_POINT, point.data(), point.size()}};
        CK_OBJECT_HANDLE h;
        EXPECT_EQ(0u, token.createObject(t, h));
    }
    std::vector<CK_OBJECT_HANDLE> copies;
    EXPECT_EQ(0u, token.findObjects({{CKA_CLASS, &cls, sizeof cls},
                                     {CKA_LABEL, const_cast<char*>(kOtherLabel), std::strlen(kOtherLabel)},
                                     {CKA_ID, const_cast<char*>(id.data()), id.size()}},
                                    copies));
    return copies.size();
}

// A program killed (as by kill -9) at each PKCS#11 step in turn while it
// deletes a key, generates keys into a saved container, or generates the
// first keys onto a fresh token. Once the container is opened again (on a
// token left fresh: once the next generation is saved), the token holds
// the key pairs the container names and no other of ours: a key the user
// deleted is never left usable, nor one no container names. Another
// application's key under one of our identifiers stays.
TEST_F(TokenFaults, AProgramKilledInASaveOrGenerationLeavesNoKeyTheContainerDoesNotName) {
    struct Row {
        const char* name;
        bool fresh;  // the first generation onto a fresh token
        std::function<KResult(TokenFaults&, TZrX509Csp&)> prepare, run;
    } rows[] = {
        {"key-agreement key deleted", false,
         [](TokenFaults& t, TZrX509Csp& csp) {
             if (KResult rc = csp.load(t.location.c_str(), kPassword); failed(rc)) return rc;
             csp.beginUpdate();
             return csp.container()->deleteRequest(csp.container()->activeKey(kfKeyAgreement)->keyID(), true);
         },
         [](TokenFaults&, TZrX509Csp& csp) { return csp.endUpdate(false); }},
        {"next signature keys generated", false,
         [](TokenFaults& t, TZrX509Csp& csp) { return csp.load(t.location.c_str(), kPassword); },
         [](TokenFaults& t, TZrX509Csp& csp) {
             KResult rc = t.generate(csp, 0x20000 | kGenKeyChange, false);
             return failed(rc) ? rc : csp.endUpdate(false);
         }},
        {"first keys onto a fresh token", true, [](TokenFaults&, TZrX509Csp&) { return KResult(0); },
         [](TokenFaults& t, TZrX509Csp& csp) {
             KResult rc = t.generate(csp, 0x30000, true);
             return failed(rc) ? rc : csp.endUpdate(false);
         }},
    };
    const long step = zrxtest::pointStep(2, 5);
    for (const Row& row : rows) {
        // The row's starting state, made once and put back before each point.
        newToken();
        std::string kaId;
        if (!row.fresh) {
            makeContainer();
            TZrX509Csp csp;
            ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
            kaId = csp.container()->activeKey(kfKeyAgreement)->record().id;
            ASSERT_EQ(1u, foreignCopies(slot, kaId, true));
        }
        zrxtest::TokenFiles start("killed");
        start.take();
        const long pinChange = gatedCallsBeforePinChange(
            start, [&](TZrX509Csp& csp) { return row.prepare(*this, csp); },
            [&](TZrX509Csp& csp) { return row.run(*this, csp); });
        ASSERT_EQ(row.fresh, pinChange > 0);
        for (long n = 0;; n = nextPoint(n, step, pinChange)) {
            SCOPED_TRACE(::testing::Message() << row.name << ", killed after " << n << " steps");
            ASSERT_LT(n, 80) << "the change never ended";
            start.putBack();
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                TZrX509Csp csp;
                if (failed(row.prepare(*this, csp))) ::_exit(2);
                faults->exitAfter(n);
                ::_exit(failed(row.run(*this, csp)) ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(child, ::waitpid(child, &status, 0));
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            ASSERT_TRUE(code == 0 || code == kZrxP11FaultExitCode) << "the change failed: " << code;

            TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
            TZrX509Csp csp;
            if (failed(csp.load(location.c_str(), kPassword))) {
                ASSERT_TRUE(row.fresh) << "the container no longer opens";
                makeContainer();
                ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
            }
            EXPECT_EQ(namedKeys(csp), ourKeyPairs(slot, kPassword));
            if (!row.fresh) {
                EXPECT_EQ(1u, foreignCopies(slot, kaId, false)) << "another application's key";
            }
            if (code == 0) break;
        }
    }
}

// Keys a program generated and has not saved yet are that program's while
// it runs: another program opening and saving the container leaves them.
// Once that program has ended without saving them, the next opening of the
// container takes them off the token.
TEST_F(TokenFaults, UnsavedKeysStayWhileTheirProgramRunsAndGoOnceItEnds) {
    pid_t child = -1;
    std::set<std::string> saved, unsaved;
    // Continued, the program ends without saving.
    ASSERT_NO_FATAL_FAILURE(stopAGenerationBeforeItsSave([](TZrX509Csp&) { return 0; }, child, saved, unsaved));

    {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TZrX509Csp other;
        ASSERT_EQ(0u, other.load(location.c_str(), kPassword));
        ASSERT_EQ(0u, zrxtest::renameAndSave(other, "Інша програма"));
    }
    std::set<std::string> all = saved;
    all.insert(unsaved.begin(), unsaved.end());
    EXPECT_EQ(all, ourKeyPairs(slot, kPassword)) << "keys of a running program were taken";

    ::kill(child, SIGCONT);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TZrX509Csp reopened;
    ASSERT_EQ(0u, reopened.load(location.c_str(), kPassword));
    EXPECT_EQ(saved, ourKeyPairs(slot, kPassword));
}

}  // namespace

namespace {

// The value of the token's newest content copy, read through a module
// started anew.
std::string contentValue(TCP11Slot* slot) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TCP11Token token;
    EXPECT_EQ(0u, token.startSession(slot, false));
    EXPECT_EQ(0u, token.login(kPassword, false));
    std::vector<tokenstorage::ContentCopy> copies;
    SecureBytes value;
    EXPECT_EQ(0u, tokenstorage::findContent(token, copies, &value));
    return std::string(value.view());
}

// Puts a value in place of the token's content, as a damaged store hands
// back what it kept.
void storeContent(TCP11Slot* slot, const std::string& value) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TCP11Token token;
    ASSERT_EQ(0u, token.startSession(slot, true));
    ASSERT_EQ(0u, token.login(kPassword, false));
    std::vector<tokenstorage::ContentCopy> copies;
    ASSERT_EQ(0u, tokenstorage::findContent(token, copies, nullptr));
    for (const tokenstorage::ContentCopy& c : copies) ASSERT_EQ(0u, token.destroyObject(c.handle));
    CK_OBJECT_CLASS cls = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    std::vector<CK_ATTRIBUTE> t = {
        {CKA_CLASS, &cls, sizeof cls},
        {CKA_TOKEN, &yes, sizeof yes},
        {CKA_PRIVATE, &yes, sizeof yes},
        {CKA_MODIFIABLE, &yes, sizeof yes},
        {CKA_APPLICATION, const_cast<char*>(tokenstorage::kOurApp), std::strlen(tokenstorage::kOurApp)},
        {CKA_LABEL, const_cast<char*>(tokenstorage::kContentLabel), std::strlen(tokenstorage::kContentLabel)},
        {CKA_VALUE, const_cast<char*>(value.data()), value.size()}};
    CK_OBJECT_HANDLE h;
    ASSERT_EQ(0u, token.createObject(t, h));
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
}

// A content value: magic, version, generation (13 bytes), the records, and
// in the checked form (version 2) a SHA-256 of 32 bytes.
constexpr size_t kValueHead = 13;
size_t recordsEnd(const std::string& v) { return v[4] == 2 ? v.size() - 32 : v.size(); }

// The earlier form of the same content: version 1, no check.
std::string earlierForm(const std::string& v) {
    std::string out = v.substr(0, recordsEnd(v));
    out[4] = 1;
    return out;
}

// Where the nth top-level record of a tag starts (its tag), or, with a
// field tag, where that field's value starts inside it (len gets its size).
size_t offsetOf(const std::string& v, uint16_t tag, int nth, uint16_t field = 0, size_t* len = nullptr) {
    auto u16 = [&](size_t at) { return size_t(uint8_t(v[at])) << 8 | uint8_t(v[at + 1]); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    const size_t end = recordsEnd(v);
    for (size_t at = kValueHead; at + 6 <= end; at += 6 + u32(at + 2)) {
        if (u16(at) != tag || nth-- > 0) continue;
        if (!field) return at;
        for (size_t in = at + 6; in + 6 <= at + 6 + u32(at + 2); in += 6 + u32(in + 2))
            if (u16(in) == field) {
                if (len) *len = u32(in + 2);
                return in + 6;
            }
    }
    ADD_FAILURE() << "no record " << tag << "/" << field;
    return 0;
}

// The value with bits of one byte flipped.
std::string flipped(std::string v, size_t at, unsigned char bits = 0x01) {
    v[at] = static_cast<char>(v[at] ^ bits);
    return v;
}

// The value with one byte in the middle (or the last) of a field flipped.
std::string changed(const std::string& v, uint16_t tag, int nth, uint16_t field, bool last = false) {
    size_t len = 0;
    const size_t at = offsetOf(v, tag, nth, field, &len);
    return flipped(v, at + (last ? len - 1 : len / 2));
}

// Damaged copies of a saved container's content, each written straight
// into the token's content object: every one is refused saying the content
// is damaged, never loaded as a container with a request, a name, a date or
// an algorithm changed or a key missing. So is content in the earlier form
// (no check) with a record its writers never wrote. A key the content names
// gone from the token is refused saying so. Storage cleaning still clears a
// damaged container, and new keys are saved in its place.
TEST_F(TokenFaults, DamagedContentIsRefusedWithAClearCode) {
    makeContainer();
    Content before;
    ASSERT_TRUE(reload(before));
    const std::string good = contentValue(slot);
    ASSERT_GT(good.size(), kValueHead);
    const std::string earlier = earlierForm(good);
    const struct {
        const char* name;
        std::string value;
    } damages[] = {
        {"a byte of the request", changed(good, 0x0003, 0, 0x0032)},
        {"a byte of the certificate", changed(good, 0x0004, 0, 0x0041)},
        {"the owner's name", changed(good, 0x0001, 0, 0x0011)},
        {"the time of the last change", changed(good, 0x0001, 0, 0x0016, true)},
        {"a key's usage start", changed(good, 0x0002, 0, 0x0026, true)},
        {"a key's role", changed(good, 0x0002, 1, 0x0021, true)},
        {"a key's algorithm",
         [&] {
             std::string v = good;
             size_t len = 0;
             const size_t at = offsetOf(v, 0x0002, 1, 0x0024, &len);
             v.replace(at + len - 3, 3, "384");
             return v;
         }()},
        {"a key record's tag", flipped(good, offsetOf(good, 0x0002, 1) + 1, 0x10)},
        {"the generation", flipped(good, 12)},
        {"the check", flipped(good, good.size() - 1)},
        {"the magic", flipped(good, 0)},
        {"marked as the earlier form", flipped(good, 4, 0x03)},
        {"cut by a byte", good.substr(0, good.size() - 1)},
        {"cut to its records", good.substr(0, recordsEnd(good))},
        {"extended by a record", good + std::string("\x00\x09\x00\x00\x00\x00", 6)},
        {"earlier form, a key record's tag", flipped(earlier, offsetOf(earlier, 0x0002, 1) + 1, 0x10)},
        {"earlier form, extended by a record", earlier + std::string("\x00\x09\x00\x00\x00\x00", 6)},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        storeContent(slot, d.value);
        TZrX509Csp csp;
        const KResult rc = csp.load(location.c_str(), kPassword);
        EXPECT_EQ(kErrContentDamaged, rc) << std::hex << rc;
        EXPECT_TRUE(csp.empty());
    }
    EXPECT_NE(ZrXGetErrorText(kErrContentDamaged).str().find("повреждено"), std::string::npos);

    storeContent(slot, good);
    Content now;
    ASSERT_TRUE(reload(now));
    EXPECT_TRUE(before == now);

    {
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        const std::string signId = csp.container()->activeKey(kfSignature)->record().id;
        TCP11Token token;
        ASSERT_EQ(0u, token.startSession(slot, true));
        ASSERT_EQ(0u, token.login(kPassword, false));
        ASSERT_EQ(0u, tokenstorage::removeKeyPair(token, signId));
    }
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TZrX509Csp lost;
    EXPECT_EQ(kErrKeyMissing, lost.load(location.c_str(), kPassword));

    storeContent(slot, damages[0].value);
    ASSERT_EQ(0u, ZrX_CleanStorage(location.c_str(), kPassword));
    TZrX509Csp fresh;
    ASSERT_EQ(0u, generate(fresh, 0x30000, true));
    ASSERT_EQ(0u, fresh.endUpdate(false));
    ASSERT_TRUE(reload(now));
    EXPECT_EQ(2u, now.keys.size());
}

// A container stored by an earlier version (its content without the check)
// opens as it was, and its next save writes the checked form.
TEST_F(TokenFaults, ContentOfTheEarlierFormOpensAndIsSavedChecked) {
    makeContainer();
    Content before;
    ASSERT_TRUE(reload(before));
    storeContent(slot, earlierForm(contentValue(slot)));
    TZrX509Csp csp;
    ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
    EXPECT_TRUE(contentOf(csp) == before);
    ASSERT_EQ(0u, zrxtest::renameAndSave(csp, "Збережений знову"));
    const std::string saved = contentValue(slot);
    ASSERT_GT(saved.size(), kValueHead);
    EXPECT_EQ(2, saved[4]) << "not the checked form";
    TZrX509Csp check;
    ASSERT_EQ(0u, check.load(location.c_str(), kPassword));
    EXPECT_EQ("Збережений знову", check.container()->containerName().str());
}

}  // namespace

namespace {

// The PKCS#11 module's file is removed while a program runs (the package
// updated or taken away under it): the module loaded stays in use, until a
// save reads its content back through the module started anew, which then
// cannot start. Such a save is said to have an outcome that cannot be
// known, never "nothing changed" while the change stands; the next opening
// shows the change, and the token holds the key pairs that container names
// and no other.
TEST_F(TokenFaults, ASaveWhoseModuleWentAwayIsNeverReportedUnchanged) {
    std::string module;
    for (const char* p : {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so",
                          "/usr/lib/aarch64-linux-gnu/softhsm/libsofthsm2.so"})
        if (module.empty() && ::access(p, R_OK) == 0) module = std::filesystem::canonical(p).string();
    ASSERT_FALSE(module.empty()) << "no SoftHSM2 module";
    const std::string copy = hsm().dir().file("gone-module.so");
    struct Row {
        const char* name;
        bool kaBefore, kaAfter;  // the container names key-agreement keys before and after the change
        std::function<KResult(TokenFaults&, TZrX509Csp&)> prepare, run;
    } rows[] = {
        {"key-agreement keys added", false, true, [](TokenFaults&, TZrX509Csp&) { return KResult(0); },
         [](TokenFaults& t, TZrX509Csp& csp) {
             KResult rc = t.generate(csp, 0x10000, false);
             return failed(rc) ? rc : csp.endUpdate(false);
         }},
        {"key-agreement request deleted", true, false,
         [](TokenFaults&, TZrX509Csp& csp) {
             csp.beginUpdate();
             return csp.container()->deleteRequest(csp.container()->activeKey(kfKeyAgreement)->keyID(), true);
         },
         [](TokenFaults&, TZrX509Csp& csp) { return csp.endUpdate(false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        newToken();
        if (row.kaBefore) {
            makeContainer();
        } else {
            TZrX509Csp csp;
            ASSERT_EQ(0u, generate(csp, 0x20000, true));
            ASSERT_EQ(0u, csp.endUpdate(false));
        }
        std::filesystem::copy_file(module, copy, std::filesystem::copy_options::overwrite_existing);
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TCP11Lib::setModulePath(copy);
            TZrX509Csp csp;
            if (failed(csp.load(location.c_str(), kPassword)) || failed(row.prepare(*this, csp))) ::_exit(2);
            ::unlink(copy.c_str());
            const KResult rc = row.run(*this, csp);
            // As the program does after a save that failed.
            if (csp.container()->inUpdate()) csp.container()->cancelUpdate();
            std::fprintf(stderr, "save: %08X\n", rc);
            ::_exit(rc == kErrSaveOutcomeUnknown ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "the save was not said to have an unknown outcome";

        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        EXPECT_EQ(row.kaAfter, csp.container()->activeKey(kfKeyAgreement) != nullptr);
        EXPECT_EQ(namedKeys(csp), ourKeyPairs(slot, kPassword));
    }
    const std::string text = ZrXGetErrorText(kErrSaveOutcomeUnknown).str();
    EXPECT_NE(text.find("узнать"), std::string::npos) << text;
    EXPECT_EQ(text.find("остался прежним"), std::string::npos) << text;
}

}  // namespace

// ---- a kill between the token module's writes of one object ----
//
// SoftHSM2 stores an object attribute by attribute, each store a rewrite
// of the object's file through stdio. The test's own fflush, fclose and
// ftruncate stand in front of the C library's (the module's calls too):
// armed in a child, the child is killed (SIGKILL) right before the Nth of
// those calls on a file of the token folder.
namespace {

std::atomic<long> g_storeKillAt{-1};
std::atomic<long> g_storeSteps{0};

bool ofTokenFolder(int fd) {
    if (fd < 0 || !zrxtest::SoftHsmFolder::hsm) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const std::string folder = zrxtest::SoftHsmFolder::hsm->dir().file("tokens");
    return std::strncmp(path, folder.c_str(), folder.size()) == 0;
}

void storeStep(int fd) {
    if (g_storeKillAt.load() < 0 || !ofTokenFolder(fd)) return;
    if (g_storeSteps.fetch_add(1) == g_storeKillAt.load()) ::raise(SIGKILL);
}

template <typename F> F realCall(const char* name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" int fflush(FILE* f) {
    static auto real = realCall<int (*)(FILE*)>("fflush");
    if (f) storeStep(::fileno(f));
    return real(f);
}

extern "C" int fclose(FILE* f) {
    static auto real = realCall<int (*)(FILE*)>("fclose");
    if (f) storeStep(::fileno(f));
    return real(f);
}

extern "C" int ftruncate(int fd, off_t length) {
    static auto real = realCall<int (*)(int, off_t)>("ftruncate");
    storeStep(fd);
    return real(fd, length);
}

namespace {

// Objects on the token that the container does not name and a program
// can still tell as ours: a key object of our label, or any object with
// an identifier, that no key the container names carries. Those with
// neither label nor identifier, which no program can tell as anyone's, go
// to remnants by what they are.
std::set<std::string> strayObjects(TCP11Slot* slot, const std::set<std::string>& named,
                                   std::set<std::string>& remnants) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    std::set<std::string> out;
    TCP11Token token;
    EXPECT_EQ(0u, token.startSession(slot, false));
    EXPECT_EQ(0u, token.login(kPassword, false));
    std::vector<CK_OBJECT_HANDLE> objs;
    EXPECT_EQ(0u, token.findObjects({}, objs));
    for (CK_OBJECT_HANDLE h : objs) {
        std::string id, label, cls;
        EXPECT_EQ(0u, token.readAttribute(h, CKA_ID, id));
        EXPECT_EQ(0u, token.readAttribute(h, CKA_LABEL, label));
        EXPECT_EQ(0u, token.readAttribute(h, CKA_CLASS, cls));
        CK_OBJECT_CLASS c = CKO_VENDOR_DEFINED;
        if (cls.size() == sizeof c) std::memcpy(&c, cls.data(), sizeof c);
        if (!id.empty() && !named.count(crypto::hexOf(id))) out.insert("id " + crypto::hexOf(id));
        if (id.empty() && label == tokenstorage::kOurLabel && c != CKO_CERTIFICATE && c != CKO_VENDOR_DEFINED)
            out.insert("our key without identifier");
        if (id.empty() && label.empty())
            remnants.insert(c == CKO_PRIVATE_KEY  ? "private key"
                            : c == CKO_PUBLIC_KEY ? "public key"
                            : c == CKO_DATA       ? "data object"
                            : cls.empty()         ? "no class"
                                                  : "class " + std::to_string(c));
    }
    return out;
}

// The first generation onto a fresh token, killed before each of SoftHSM2's
// stores in turn (also between the stores of one object): whatever it left,
// the token is offered for the next generation (unless the save had made
// the container the token's), that generation logs in with no PIN made up
// and goes through, and afterwards the token holds the keys its container
// names and nothing else a program can tell as ours; what no program can
// tell as anyone's is only what README names (keys and data objects with
// neither label nor identifier, objects with no class).
TEST_F(TokenFaults, AFreshTokenTakesTheNextGenerationWhateverAKilledFirstOneLeft) {
    // One fresh token, its files put back before each point; neighbouring
    // stores belong to one object and leave alike, so the loop takes every
    // few (ZRX_KILL_STEP=1 takes all).
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    zrxtest::TokenFiles fresh("fresh");
    fresh.take();
    const long step = zrxtest::pointStep(5, 17);
    int killed = 0;
    std::set<std::string> remnants;
    for (long n = 0;; n += step) {
        SCOPED_TRACE(::testing::Message() << "killed before store " << n);
        ASSERT_LT(n, 1000) << "the generation never ended";
        fresh.putBack();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TZrX509Csp csp;
            g_storeSteps = 0;
            g_storeKillAt = n;
            // Generated, the program ends without saving (or is killed first).
            ::_exit(failed(generate(csp, 0x20000, true)) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ASSERT_TRUE(done || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << "the generation failed";

        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        const KResult empty = isTokenEmpty(location.substr(2).c_str(), nullptr);
        // Killed while SoftHSM2 rewrote the token's own file at a login: the
        // token is gone whole (a limit README names), nothing to generate on.
        if (empty == P11_E_NO_TOKEN) continue;
        if (!done) ++killed;
        EXPECT_TRUE(empty != P11_TOKEN_HOLDS_KEYS && !failed(empty)) << std::hex << empty;
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        faults->reset();
        TZrX509Csp next;
        const KResult rc = generate(next, 0x20000, true);
        ASSERT_EQ(0u, rc) << std::hex << rc;
        ASSERT_EQ(0u, next.endUpdate(false));
        EXPECT_EQ(0, faults->pinRefusals());
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        EXPECT_EQ(std::set<std::string>(), strayObjects(slot, namedKeys(csp), remnants));
        if (HasFailure() || done) break;
    }
    EXPECT_GT(killed, 0);
    for (const std::string& r : remnants)
        EXPECT_TRUE(r == "private key" || r == "public key" || r == "data object" || r == "no class")
            << r << " left, README names none";
}

}  // namespace

namespace {

// What a program killed in its generation leaves beside a saved container
// goes with the next opening, once the program has ended: an unlabelled
// object carrying the generation's first (random) identifier, and a key of
// our label that never got its identifier. The container's keys stay.
TEST_F(TokenFaults, WhatAKilledGenerationLeftGoesWithTheNextOpening) {
    const struct {
        const char* name;
        // Makes the remnant in a logged-in session of the ended program.
        std::function<bool(TCP11Token&, const std::string& firstId)> make;
        size_t objects;  // the remnant's, with the record
    } rows[] = {
        {"an unlabelled key of the generation's first identifier",
         [](TCP11Token& token, const std::string& firstId) {
             CK_MECHANISM mech{CKM_EC_KEY_PAIR_GEN, nullptr, 0};
             const std::string p256 = tokenstorage::derOfObject(NID_X9_62_prime256v1);
             std::vector<CK_ATTRIBUTE> pub = {tokenstorage::attrBool(CKA_TOKEN, true),
                                              tokenstorage::attr(CKA_EC_PARAMS, p256.data(), p256.size()),
                                              tokenstorage::attr(CKA_ID, firstId.data(), firstId.size())};
             std::vector<CK_ATTRIBUTE> priv = {tokenstorage::attrBool(CKA_TOKEN, true),
                                               tokenstorage::attrBool(CKA_PRIVATE, true),
                                               tokenstorage::attr(CKA_ID, firstId.data(), firstId.size())};
             CK_OBJECT_HANDLE hp, hk;
             return token.generateKeyPair(mech, pub, priv, hp, hk) == 0;
         },
         3},
        {"a private key of our label without identifier",
         [](TCP11Token& token, const std::string&) {
             CK_MECHANISM mech{CKM_EC_KEY_PAIR_GEN, nullptr, 0};
             const std::string p256 = tokenstorage::derOfObject(NID_X9_62_prime256v1);
             std::vector<CK_ATTRIBUTE> pub = {tokenstorage::attrBool(CKA_TOKEN, true),
                                              tokenstorage::attr(CKA_EC_PARAMS, p256.data(), p256.size())};
             std::vector<CK_ATTRIBUTE> priv = {tokenstorage::attrBool(CKA_TOKEN, true),
                                               tokenstorage::attrBool(CKA_PRIVATE, true),
                                               tokenstorage::attrText(CKA_LABEL, tokenstorage::kOurLabel)};
             CK_OBJECT_HANDLE hp, hk;
             return token.generateKeyPair(mech, pub, priv, hp, hk) == 0;
         },
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        newToken();
        makeContainer();
        TZrX509Csp before;
        ASSERT_EQ(0u, before.load(location.c_str(), kPassword));
        const std::set<std::string> keys = namedKeys(before);
        // The generating program records its first identifier, makes the
        // remnant and ends.
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TCP11Token token;
            if (token.startSession(slot, true) || token.login(kPassword, false)) ::_exit(2);
            const std::string firstId(20, '\x3C');
            CK_OBJECT_HANDLE h;
            if (tokenstorage::writePending(token, tokenstorage::PendingKind::generation, {firstId}, h)) ::_exit(2);
            ::_exit(row.make(token, firstId) ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The remnants, and the generation's record: objects of the first
        // identifier, private keys of our label without one, records.
        auto remnants = [this] {
            TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
            TCP11Token token;
            EXPECT_EQ(0u, token.startSession(slot, false));
            EXPECT_EQ(0u, token.login(kPassword, false));
            const std::string firstId(20, '\x3C');
            std::vector<CK_OBJECT_HANDLE> objs, records;
            EXPECT_EQ(0u, token.findObjects({tokenstorage::attr(CKA_ID, firstId.data(), firstId.size())}, objs));
            size_t n = objs.size();
            EXPECT_EQ(0u, tokenstorage::findOurObjects(token, CKO_PRIVATE_KEY, {}, objs));
            for (CK_OBJECT_HANDLE h : objs) {
                std::string id;
                EXPECT_EQ(0u, token.readAttribute(h, CKA_ID, id));
                if (id.empty()) ++n;
            }
            EXPECT_EQ(0u, tokenstorage::findOurData(token, tokenstorage::kPendingLabel, records));
            return n + records.size();
        };
        EXPECT_EQ(row.objects, remnants());

        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        EXPECT_EQ(keys, namedKeys(csp));
        EXPECT_EQ(keys, ourKeyPairs(slot, kPassword));
        EXPECT_EQ(0u, remnants());
    }
}

// A save whose token went away while it read its content back has an
// outcome that cannot be known: the cancel after it keeps the keys of the
// update, which the content that stood names, and the token, back again,
// opens that container with every key it names.
TEST_F(TokenFaults, KeysOfASaveWhoseOutcomeIsUnknownStayOnCancel) {
    makeContainer(0x20000);
    TZrX509Csp csp;
    ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
    ASSERT_EQ(0u, generate(csp, 0x10000, false));
    // Pulled out as the save starts its module anew to read the content back.
    faults->reset();
    faults->removeTokenAt("C_Initialize", 1);
    ASSERT_EQ(kErrSaveOutcomeUnknown, csp.endUpdate(false));
    faults->reset();
    csp.container()->cancelUpdate();
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TZrX509Csp reopened;
    ASSERT_EQ(0u, reopened.load(location.c_str(), kPassword));
    EXPECT_EQ(2u, namedKeys(reopened).size());
    EXPECT_EQ(namedKeys(reopened), ourKeyPairs(slot, kPassword));
}

// Records of keys to remove as a damaged store may hand them back: naming
// an empty identifier, alone or beside the container's own key. Such a
// record is damage: the next opening and save remove no key, the container
// keeps every key it names on the token, and the record stays as it was.
TEST_F(TokenFaults, ARecordNamingAnEmptyIdentifierRemovesNoKey) {
    makeContainer();
    std::string kaId;
    std::set<std::string> keys;
    {
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        kaId = csp.container()->activeKey(kfKeyAgreement)->record().id;
        keys = namedKeys(csp);
    }
    const struct {
        const char* name;
        tokenstorage::PendingKind kind;
        std::vector<std::string> ids;
    } records[] = {
        {"a save's, empty", tokenstorage::PendingKind::save, {""}},
        {"a generation's, empty beside a key", tokenstorage::PendingKind::generation, {kaId, ""}},
    };
    for (const auto& r : records) {
        SCOPED_TRACE(r.name);
        {
            TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
            TCP11Token token;
            ASSERT_EQ(0u, token.startSession(slot, true));
            ASSERT_EQ(0u, token.login(kPassword, false));
            CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
            ASSERT_EQ(0u, tokenstorage::writePending(token, r.kind, r.ids, h));
        }
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        ASSERT_EQ(0u, zrxtest::renameAndSave(csp, r.name));
        EXPECT_EQ(keys, ourKeyPairs(slot, kPassword));
        TZrX509Csp again;
        ASSERT_EQ(0u, again.load(location.c_str(), kPassword));
        EXPECT_EQ(keys, namedKeys(again));
    }
}

// A program generated keys and was killed; another program's first save
// was killed after the token took the container's password and before the
// marker. One opening of the container settles what both left: afterwards
// the token holds the keys the container names and no other of ours.
TEST_F(TokenFaults, OneOpeningWithoutTheMarkerSettlesWhatKilledProgramsLeft) {
    // Runs a program that generates keys and, with a kill point, saves
    // them; answers its exit code.
    auto program = [this](long killAt) {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        const pid_t child = ::fork();
        if (child == 0) {
            TZrX509Csp csp;
            if (failed(generate(csp, 0x20000, true))) ::_exit(1);
            if (killAt < 0) ::_exit(0);  // generated, never saved
            faults->exitAfter(killAt);
            ::_exit(failed(csp.endUpdate(false)) ? 1 : 0);
        }
        int status = 0;
        EXPECT_EQ(child, ::waitpid(child, &status, 0));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(0, program(-1));
    // What the first program left, put back before each point: only the
    // few between the PIN change and the marker tell, so every one is taken.
    zrxtest::TokenFiles left("left");
    left.take();
    bool markerless = false;
    for (long n = 0;; ++n) {
        SCOPED_TRACE(::testing::Message() << "the save killed after " << n << " steps");
        ASSERT_LT(n, 60) << "the save never ended";
        left.putBack();
        const int code = program(n);
        ASSERT_TRUE(code == 0 || code == kZrxP11FaultExitCode);
        if (code == 0) {
            EXPECT_TRUE(markerless) << "no save was killed before its marker";
            return;
        }
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        {
            TCP11Token token;
            ASSERT_EQ(0u, token.startSession(slot, false));
            std::vector<CK_OBJECT_HANDLE> markers;
            ASSERT_EQ(0u, tokenstorage::findOurData(token, tokenstorage::kMarkerLabel, markers));
            if (!markers.empty()) continue;
        }
        TZrX509Csp csp;
        if (failed(csp.load(location.c_str(), kPassword))) continue;  // still fresh
        markerless = true;
        EXPECT_EQ(namedKeys(csp), ourKeyPairs(slot, kPassword));
    }
}

// A program has generated keys it has not saved yet, and another program
// cleans the token's storage: the running program's keys stay, and the
// token goes back to its starting PIN, so that no later login is refused.
// The program's save then says the container was changed elsewhere, never
// that the token kept nothing or holds no container; a program that ends
// without saving leaves its keys to the next opening, which takes them off.
TEST_F(TokenFaults, CleaningLeavesTheKeysOfAProgramStillRunningAndTheTokenFresh) {
    for (const bool saves : {true, false}) {
        SCOPED_TRACE(saves ? "the program saves" : "the program ends unsaved");
        newToken();
        pid_t child = -1;
        std::set<std::string> saved, unsaved;
        ASSERT_NO_FATAL_FAILURE(stopAGenerationBeforeItsSave(
            [&](TZrX509Csp& csp) {
                faults->reset();
                if (!saves) return 0;
                const KResult rc = csp.endUpdate(false);
                std::fprintf(stderr, "save: %08X, %ld logins refused\n", rc, faults->pinRefusals());
                return rc == kErrChangedElsewhere && faults->pinRefusals() == 0 ? 0 : 1;
            },
            child, saved, unsaved));

        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        faults->reset();
        ASSERT_EQ(0u, ZrX_CleanStorage(location.c_str(), kPassword));
        EXPECT_EQ(unsaved, ourKeyPairs(slot, getCTXDef_p())) << "the token is not at its starting PIN";
        EXPECT_EQ(0u, isTokenEmpty(location.substr(2).c_str()));

        ::kill(child, SIGCONT);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));

        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        {
            TZrX509Csp csp;
            EXPECT_EQ(kErrNoFile, csp.load(location.c_str(), kPassword));
        }
        EXPECT_EQ(std::set<std::string>(), ourKeyPairs(slot, getCTXDef_p())) << "keys no container names";
        TZrX509Csp next;
        ASSERT_EQ(0u, generate(next, 0x30000, true));
        ASSERT_EQ(0u, next.endUpdate(false));
        EXPECT_EQ(0, faults->pinRefusals());
    }
}

// A program on another machine that shares the token (seen here as a
// process with another machine identifier) generated keys and has not
// saved them: whether it still runs cannot be known here, so opening and
// saving the container leaves its keys on the token.
TEST_F(TokenFaults, KeysOfAnotherMachinesProgramAreNotRemoved) {
    ZRX_SKIP_WITHOUT_PRIVATE_MOUNTS();
    makeContainer();
    std::set<std::string> saved;
    {
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
        saved = namedKeys(csp);
    }
    const std::string otherId = hsm().dir().file("other-machine-id");
    zrxtest::writeFile(otherId, "0123456789abcdef0123456789abcdef\n");
    // The file this machine's identifier is read from, the first there is
    // (a fresh Debian root has only the bus library's).
    const char* idFile = nullptr;
    for (const char* f : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        if (!idFile && ::access(f, F_OK) == 0) idFile = f;
    if (!idFile) GTEST_SKIP() << "this machine has no identifier for another one's to stand in for";
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!zrxtest::enterPrivateMounts().ok() || ::mount(otherId.c_str(), idFile, nullptr, MS_BIND, nullptr) != 0)
            ::_exit(3);
        TZrX509Csp csp;
        if (failed(csp.load(location.c_str(), kPassword))) ::_exit(2);
        ::_exit(failed(generate(csp, 0x20000 | kGenKeyChange, false)) ? 1 : 0);  // ends unsaved
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(3, WEXITSTATUS(status)) << "no mount namespace for another machine identifier";
    ASSERT_EQ(0, WEXITSTATUS(status));
    std::set<std::string> all = ourKeyPairs(slot, kPassword);
    ASSERT_EQ(saved.size() + 1, all.size());

    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    TZrX509Csp csp;
    ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
    ASSERT_EQ(0u, zrxtest::renameAndSave(csp, "Спільний токен"));
    EXPECT_EQ(all, ourKeyPairs(slot, kPassword));
}

}  // namespace

// ---- storage cleaning stopped half way, and reads the token fails ----

namespace {

// The occurrence, among its function's calls, of the first recorded call
// that `which` takes (0: none).
long firstOf(const std::vector<P11FaultLayer::Call>& calls,
             const std::function<bool(const P11FaultLayer::Call&)>& which) {
    for (const P11FaultLayer::Call& c : calls)
        if (which(c)) return c.occurrence;
    return 0;
}

// The PIN that logs the token in now, the starting PIN or the password
// (empty: neither), seen through a module started anew.
std::string pinOfToken(TCP11Slot* slot) {
    for (const char* pin : {getCTXDef_p(), kPassword}) {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Token token;
        if (failed(token.startSession(slot, false))) return {};
        if (!failed(token.login(pin, false))) return pin;
    }
    return {};
}

// The token as the next opening with the password finds it: the keys the
// container names (none without one), and none of our key pairs or
// certificates besides.
void expectNothingUnnamed(TCP11Slot* slot, const std::string& location) {
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    std::set<std::string> named;
    KResult rc = 0;
    {
        TZrX509Csp csp;
        rc = csp.load(location.c_str(), kPassword);
        if (!failed(rc)) named = namedKeys(csp);
    }
    ASSERT_TRUE(rc == 0 || rc == kErrNoFile) << std::hex << rc;
    const std::string pin = pinOfToken(slot);
    ASSERT_FALSE(pin.empty()) << "neither PIN logs in";
    EXPECT_EQ(named, ourKeyPairs(slot, pin.c_str())) << "key pairs no container names";
    if (failed(rc)) {
        EXPECT_EQ(std::set<std::string>(), ourCertificates(slot, pin.c_str())) << "certificates of no container";
    }
}

// A clean killed (as by kill -9) at each of its steps that change the token,
// between them the removal of the content and of the old container's key
// pairs: the next opening, in a program of its own, finishes what the clean
// left. The token then holds the container with every key it names (the
// clean stopped before its content went), or no container and no key pair
// or certificate of ours.
TEST_F(TokenFaults, ACleanKilledAtAnyStepLeavesNoKeyThatNoContainerNames) {
    makeContainer();
    zrxtest::TokenFiles start("clean-killed");
    start.take();
    const long step = zrxtest::pointStep(1, 3);
    for (long n = 0;; n += step) {
        SCOPED_TRACE(::testing::Message() << "killed after " << n << " steps");
        ASSERT_LT(n, 80) << "the clean never ended";
        start.putBack();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            faults->exitAfter(n);
            ::_exit(failed(ZrX_CleanStorage(location.c_str(), kPassword)) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == 0 || code == kZrxP11FaultExitCode) << "the clean failed: " << code;
        faults->reset();
        ASSERT_NO_FATAL_FAILURE(expectNothingUnnamed(slot, location));
        if (code == 0) break;
    }
}

// What a clean stopped between the halves of a key pair left (the content
// gone, the marker standing, one key pair's public key alone, and no record
// of the keys to remove, as an earlier version left it): the next clean
// finds that key by what marks it ours, not through the private keys, and
// takes it off; the token is fresh again.
TEST_F(TokenFaults, ACleanRemovesAPublicKeyLeftAlone) {
    makeContainer();
    std::string lone;
    {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Token token;
        ASSERT_EQ(0u, token.startSession(slot, true));
        ASSERT_EQ(0u, token.login(kPassword, false));
        std::vector<CK_OBJECT_HANDLE> objs;
        ASSERT_EQ(0u, tokenstorage::findOurData(token, tokenstorage::kContentLabel, objs));
        for (CK_OBJECT_HANDLE h : objs) ASSERT_EQ(0u, token.destroyObject(h));
        ASSERT_EQ(0u, tokenstorage::findOurObjects(token, CKO_PRIVATE_KEY, {}, objs));
        ASSERT_FALSE(objs.empty());
        ASSERT_EQ(0u, token.getAttribute(objs[0], CKA_ID, lone));
        ASSERT_EQ(0u, token.destroyObject(objs[0]));
    }
    ASSERT_EQ(1u, ourKeyPairs(slot, kPassword).count(crypto::hexOf(lone)));
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    faults->reset();
    ASSERT_EQ(0u, ZrX_CleanStorage(location.c_str(), kPassword));
    EXPECT_EQ(std::set<std::string>(), ourKeyPairs(slot, getCTXDef_p())) << "a key pair's half left";
    EXPECT_EQ(0, faults->pinRefusals());
}

// The slot list or a token's information that the module cannot give is
// told with the module's own code, never as a slot or token not found (a
// reason made up); nothing on the token changed, and the next opening reads
// the container.
TEST_F(TokenFaults, ASlotListOrTokenInformationNotGivenIsToldWithTheModulesCode) {
    makeContainer();
    Content before;
    ASSERT_TRUE(reload(before));
    const struct Row {
        const char* function;
        long occurrence;  // the list's size asked, then the list
        CK_RV rv;
    } rows[] = {{"C_GetSlotList", 1, CKR_GENERAL_ERROR},
                {"C_GetSlotList", 1, CKR_DEVICE_ERROR},
                {"C_GetSlotList", 2, CKR_DEVICE_MEMORY},
                {"C_GetTokenInfo", 1, CKR_DEVICE_ERROR}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.function << " #" << row.occurrence << " " << std::hex << row.rv);
        // Started by this opening: a module started before is asked once more.
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        faults->reset();
        faults->failCall(row.function, row.occurrence, row.rv);
        {
            TZrX509Csp csp;
            EXPECT_EQ(p11Result(row.rv), csp.load(location.c_str(), kPassword));
        }
        EXPECT_TRUE(faults->fired());
        faults->reset();
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        Content now;
        ASSERT_TRUE(reload(now));
        EXPECT_TRUE(before == now);
    }
}

// A fresh token holding another program's object whose attributes the
// token fails to give: such an object is no leftover of ours. The first
// generation fails with the token's code, and the token keeps its starting
// PIN and the other program's object; with the object readable, the
// generation is refused for it.
TEST_F(TokenFaults, AnObjectThatCannotBeReadIsNoLeftoverOfOurs) {
    {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Token token;
        ASSERT_EQ(0u, token.startSession(slot, true));
        ASSERT_EQ(0u, token.login(getCTXDef_p(), false));
        CK_OBJECT_CLASS cls = CKO_DATA;
        CK_BBOOL yes = CK_TRUE;
        std::vector<CK_ATTRIBUTE> t = {{CKA_CLASS, &cls, sizeof cls},
                                       {CKA_TOKEN, &yes, sizeof yes},
                                       {CKA_LABEL, const_cast<char*>(kOtherLabel), std::strlen(kOtherLabel)},
                                       {CKA_VALUE, const_cast<char*>(kOtherLabel), std::strlen(kOtherLabel)}};
        CK_OBJECT_HANDLE h;
        ASSERT_EQ(0u, token.createObject(t, h));
    }
    auto firstGeneration = [this] {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TZrX509Csp csp;
        KResult rc = generate(csp, 0x30000, true);
        if (!failed(rc)) rc = csp.endUpdate(false);
        if (failed(rc) && csp.container()->inUpdate()) csp.container()->cancelUpdate();
        return rc;
    };
    zrxtest::TokenFiles start("unreadable");
    start.take();
    faults->reset();
    faults->record(true);
    ASSERT_EQ(kErrForeignObjects, firstGeneration());
    faults->record(false);
    // The first class read is the other program's object's: the token holds
    // nothing else.
    const long at = firstOf(faults->recorded(), [](const P11FaultLayer::Call& c) {
        return c.function == "C_GetAttributeValue" && c.attribute == CKA_CLASS;
    });
    ASSERT_GT(at, 0);
    start.putBack();
    faults->reset();
    faults->failCall("C_GetAttributeValue", at);
    EXPECT_EQ(p11Result(CKR_DEVICE_ERROR), firstGeneration());
    EXPECT_TRUE(faults->fired());
    faults->reset();
    EXPECT_EQ(getCTXDef_p(), pinOfToken(slot)) << "the PIN was changed";
    EXPECT_EQ(std::set<std::string>(), ourKeyPairs(slot, getCTXDef_p()));
    EXPECT_EQ(kErrForeignObjects, firstGeneration());
}

// A clean that cannot read a key's purpose or identifier fails with the
// token's code before it changes anything: no key is kept unnamed while it
// says done. The container opens with every key it names, and the clean
// tried again leaves the token fresh.
TEST_F(TokenFaults, ACleanThatCannotReadAKeysPurposeOrIdentifierFails) {
    makeContainer();
    zrxtest::TokenFiles start("clean-unread");
    start.take();
    auto clean = [this] {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        return ZrX_CleanStorage(location.c_str(), kPassword);
    };
    faults->reset();
    faults->record(true);
    ASSERT_EQ(0u, clean());
    faults->record(false);
    const auto calls = faults->recorded();
    // The clean's own reads of its keys come after its first purpose read.
    bool keysRead = false;
    std::vector<P11FaultLayer::Call> points;
    std::set<unsigned long> taken;
    for (const P11FaultLayer::Call& c : calls) {
        if (c.function != "C_GetAttributeValue") continue;
        keysRead = keysRead || c.attribute == CKA_SIGN;
        if (keysRead && (c.attribute == CKA_SIGN || c.attribute == CKA_VERIFY || c.attribute == CKA_DERIVE ||
                         c.attribute == CKA_ID))
            if (taken.insert(c.attribute).second) points.push_back(c);
    }
    ASSERT_EQ(4u, points.size());
    for (const P11FaultLayer::Call& point : points) {
        SCOPED_TRACE(::testing::Message() << "attribute " << std::hex << point.attribute);
        start.putBack();
        faults->reset();
        faults->failCall("C_GetAttributeValue", point.occurrence);
        EXPECT_EQ(p11Result(CKR_DEVICE_ERROR), clean());
        faults->reset();
        {
            TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
            TZrX509Csp csp;
            ASSERT_EQ(0u, csp.load(location.c_str(), kPassword));
            EXPECT_EQ(namedKeys(csp), ourKeyPairs(slot, kPassword));
        }
        EXPECT_EQ(0u, clean());
        EXPECT_EQ(std::set<std::string>(), ourKeyPairs(slot, getCTXDef_p()));
    }
}

// A generation into a saved container fails after its key pair was made
// (the record naming the key identifier not written), and the token keeps
// the pair's public key: the generation's records stay with it, so that
// the next opening, once the program has ended, takes it off.
TEST_F(TokenFaults, AGenerationsRecordsGoOnlyWithItsKeyPair) {
    makeContainer();
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TZrX509Csp csp;
        if (failed(csp.load(location.c_str(), kPassword))) ::_exit(2);
        // The first record goes through, the second not; the first removal
        // after it, of the public key, fails.
        faults->reset();
        faults->failAfter(zrxFaultCreateObject, 1, CKR_DEVICE_MEMORY);
        faults->failCall("C_DestroyObject", 1);
        const KResult rc = generate(csp, 0x20000 | kGenKeyChange, false);
        ::_exit(failed(rc) && faults->fired() ? 0 : 1);  // ends unsaved
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "the generation did not fail as armed";
    faults->reset();
    ASSERT_NO_FATAL_FAILURE(expectNothingUnnamed(slot, location));
}

// Every value a save reads before it writes (the PIN record, the content,
// the marker naming the container), failing once, fails the save with the
// token's code: an unreadable marker is no marker of another name. The
// container stays as it was.
TEST_F(TokenFaults, AValueASaveCannotReadBeforeItWritesFailsIt) {
    makeContainer();
    Content before;
    ASSERT_TRUE(reload(before));
    zrxtest::TokenFiles start("save-reads");
    start.take();
    auto renamed = [this](const std::function<void()>& arm) {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TZrX509Csp csp;
        if (KResult rc = csp.load(location.c_str(), kPassword); failed(rc)) return rc;
        faults->reset();
        arm();
        const KResult rc = zrxtest::renameAndSave(csp, "Перейменований");
        faults->record(false);
        if (failed(rc) && csp.container()->inUpdate()) csp.container()->cancelUpdate();
        return rc;
    };
    ASSERT_EQ(0u, renamed([this] { faults->record(true); }));
    std::vector<long> points;
    for (const P11FaultLayer::Call& c : faults->recorded()) {
        if (c.function == "C_CreateObject" || c.function == "C_DestroyObject") break;
        if (c.function == "C_GetAttributeValue" && c.attribute == CKA_VALUE) points.push_back(c.occurrence);
    }
    ASSERT_GE(points.size(), 3u);
    for (long at : points) {
        SCOPED_TRACE(::testing::Message() << "C_GetAttributeValue #" << at);
        start.putBack();
        EXPECT_EQ(p11Result(CKR_DEVICE_ERROR), renamed([&] { faults->failCall("C_GetAttributeValue", at); }));
        faults->reset();
        Content now;
        ASSERT_TRUE(reload(now));
        EXPECT_TRUE(before == now);
    }
}

// A first save of a file container onto a token fails after it took the
// container's keys onto the token (its content copy not written), and the
// token keeps one of those key pairs when the save takes them away: the
// save's record of them stays with them, and the next opening takes them
// off. Nothing of ours is left that no container names.
TEST_F(TokenFaults, AFailedSaveKeepsItsRecordWhileTheKeysItBroughtStay) {
    const std::string file = hsm().dir().file("kept-record.zrx");
    ASSERT_NO_FATAL_FAILURE(makeFileContainer(file));
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    {
        TZrX509Csp csp;
        ASSERT_EQ(0u, csp.load(file.c_str(), kPassword));
        faults->reset();
        // The record and both key pairs are written, the next object not;
        // the first removal taking them away fails.
        faults->failAfter(zrxFaultCreateObject, 5, CKR_DEVICE_MEMORY);
        faults->failCall("C_DestroyObject", 1);
        EXPECT_TRUE(failed(csp.saveAs(location.c_str(), kPassword)));
        EXPECT_TRUE(faults->fired());
        EXPECT_EQ(6, faults->calls(zrxFaultCreateObject));
    }
    faults->reset();
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    {
        TCP11Token token;
        ASSERT_EQ(0u, token.startSession(slot, false));
        ASSERT_EQ(0u, token.login(getCTXDef_p(), false));
        std::vector<CK_OBJECT_HANDLE> keys;
        ASSERT_EQ(0u, tokenstorage::findOurObjects(token, CKO_PRIVATE_KEY, {}, keys));
        ASSERT_FALSE(keys.empty()) << "no key the save brought stayed";
    }
    ASSERT_NO_FATAL_FAILURE(expectNothingUnnamed(slot, location));
}

// A clean that keeps part of the container (its key-agreement key goes,
// its signature key stays) writes the content without them, and then tells
// that a copy stands by finding it, not by reading its value: no value read
// after its last login, failing, fails a clean whose content stands.
TEST_F(TokenFaults, ACleanThatKeepsAContentFindsItWithoutReadingIt) {
    makeContainer();
    zrxtest::TokenFiles start("clean-keeps");
    start.take();
    auto clean = [this] {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        return makeTokenKeyStorage(location)->clean(kPassword, crypto::kPurposeKA);
    };
    faults->reset();
    faults->record(true);
    ASSERT_EQ(0u, clean());
    faults->record(false);
    const auto calls = faults->recorded();
    Content kept;
    ASSERT_TRUE(reload(kept));
    ASSERT_EQ(1u, kept.keys.size());
    size_t lastLogin = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].function == "C_Login") lastLogin = i;
    for (size_t i = lastLogin; i < calls.size(); ++i) {
        const P11FaultLayer::Call& c = calls[i];
        if (c.function != "C_GetAttributeValue" || c.attribute != CKA_VALUE) continue;
        SCOPED_TRACE(::testing::Message() << "C_GetAttributeValue #" << c.occurrence);
        start.putBack();
        faults->reset();
        faults->failCall("C_GetAttributeValue", c.occurrence);
        EXPECT_EQ(0u, clean());
        faults->reset();
        Content now;
        ASSERT_TRUE(reload(now));
        EXPECT_TRUE(kept == now);
    }
}

}  // namespace
