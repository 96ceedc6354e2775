// A first generation onto a fresh token and a storage clean stopped around
// their PIN change (killed, the token pulled out, one call or two failing),
// judged by the token itself in programs started afterwards: which PIN logs
// in, whether the container opens with the password the user was told, how
// many logins the token refused on the way, whether the empty-token check
// warns, and that no key of ours stays that the container does not name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/container/ContainerCodes.h"
#include "platform/p11/P11FaultLayer.h"
#include "platform/p11/SoftHsmFixture.h"
#include "platform/p11/TestPrograms.h"
#include "platform/p11/TokenObjects.h"
#include "platform/x509api/TokenFaultsFixture.h"

namespace {

using namespace zrx;
using zrxtest::namedKeys;
using zrxtest::ourKeyPairs;
using zrxtest::P11FaultLayer;

constexpr const char* kPassword = zrxtest::kTokenPassword;
constexpr const char* kNewPassword = "Новий-пароль-токена-2";

bool failed(KResult rc) { return zrxtest::failedRc(rc); }

const auto* const kHsmFolder = ::testing::AddGlobalTestEnvironment(new zrxtest::SoftHsmFolder);

// How the operation is stopped at the chosen call.
enum class Stop {
    killBefore,      // the process ends before the call reaches the token
    killAfter,       // the process ends once the token carried the call out
    removed,         // the token is pulled out from that call on
    failThenRemove,  // that call fails; the destroy calls from then on fail too
    failTwice,       // that call fails, and the next call of its function
};

// A call of the operation, counted from its PIN change: the `nth` call of
// `function` after the C_SetPIN (0 with C_SetPIN: the PIN change itself).
struct Point {
    const char* function;
    long nth;
};

// What a program started after the stop finds.
struct Judged {
    KResult empty = 0;          // isTokenEmpty before any opening
    KResult firstOpening = 0;   // a load with the password
    long firstRefusals = -1;    // logins the token refused in it
    KResult secondOpening = 0;  // the same again, in a program of its own
    long secondRefusals = -1;
    KResult generation = 0;  // the next first generation with the password
    long generationRefusals = -1;
    size_t keys = 0;     // keys the container names after that generation
    size_t unnamed = 0;  // our key pairs it does not name
};

class TokenPinWindow : public zrxtest::TokenFaultFixture {
public:
    // The calls the operation makes without a fault, from the fresh state.
    std::vector<P11FaultLayer::Call> callsOf(const std::function<KResult()>& operation) {
        faults->reset();
        faults->record(true);
        EXPECT_EQ(0u, operation());
        faults->record(false);
        return faults->recorded();
    }

    // The occurrence (counted from the operation's start) of the call the
    // point names, 0 when the operation makes no such call.
    static long occurrenceOf(const std::vector<P11FaultLayer::Call>& calls, const Point& p) {
        bool afterPinChange = false;
        long seen = 0;
        for (const P11FaultLayer::Call& c : calls) {
            if (!afterPinChange) {
                if (c.function != "C_SetPIN") continue;
                afterPinChange = true;
                if (p.nth == 0 && std::string(p.function) == "C_SetPIN") return c.occurrence;
                continue;
            }
            if (c.function == p.function && ++seen == p.nth) return c.occurrence;
        }
        return 0;
    }

    // Arms the stop at that occurrence of the function.
    void arm(Stop stop, const char* function, long occurrence) {
        switch (stop) {
        case Stop::killBefore: faults->killAt(function, occurrence, false); break;
        case Stop::killAfter: faults->killAt(function, occurrence, true); break;
        case Stop::removed: faults->removeTokenAt(function, occurrence); break;
        case Stop::failThenRemove:
            faults->failCall(function, occurrence, CKR_DEVICE_ERROR);
            faults->thenFailCall("C_DestroyObject", 1, CKR_DEVICE_ERROR, zrxFaultFunctionFromThere);
            break;
        case Stop::failTwice:
            faults->failCall(function, occurrence, CKR_DEVICE_ERROR);
            faults->thenFailCall(function, 1, CKR_DEVICE_ERROR);
            break;
        }
    }

    // Runs the operation in a program of its own, the stop armed in it:
    // the operation's answer, or the kill's exit code.
    int runStopped(const std::function<KResult()>& operation, Stop stop, const char* function, long occurrence,
                   KResult& told) {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        zrxtest::TestPrograms programs;
        programs.add([&](zrxtest::TestPrograms::Report& report) {
            faults->reset();
            arm(stop, function, occurrence);
            const KResult rc = operation();
            report.line(std::to_string(rc));
            return 0;
        });
        const std::vector<int> codes = programs.run();
        told = programs.lines().empty() ? 0 : static_cast<KResult>(std::stoul(programs.lines()[0]));
        return codes[0];
    }

    // The token judged by programs started one after another.
    Judged judge() {
        Judged j;
        auto inProgram = [](const std::function<void(zrxtest::TestPrograms::Report&)>& body) {
            TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
            zrxtest::TestPrograms programs;
            programs.add([&](zrxtest::TestPrograms::Report& report) {
                zrxP11FaultReset();
                body(report);
                return 0;
            });
            EXPECT_EQ(std::vector<int>{0}, programs.run());
            std::map<std::string, unsigned long> out;
            for (const std::string& l : programs.lines())
                if (size_t at = l.find('='); at != std::string::npos)
                    out[l.substr(0, at)] = std::stoul(l.substr(at + 1));
            return out;
        };
        const std::string name = location.substr(2);
        auto first = inProgram([&](zrxtest::TestPrograms::Report& r) {
            r.line("empty=" + std::to_string(isTokenEmpty(name.c_str(), nullptr)));
            TZrX509Csp csp;
            r.line("load=" + std::to_string(csp.load(location.c_str(), kPassword)));
            r.line("refusals=" + std::to_string(zrxP11FaultPinRefusals()));
        });
        j.empty = first["empty"];
        j.firstOpening = first["load"];
        j.firstRefusals = static_cast<long>(first["refusals"]);
        auto second = inProgram([&](zrxtest::TestPrograms::Report& r) {
            TZrX509Csp csp;
            r.line("load=" + std::to_string(csp.load(location.c_str(), kPassword)));
            r.line("refusals=" + std::to_string(zrxP11FaultPinRefusals()));
        });
        j.secondOpening = second["load"];
        j.secondRefusals = static_cast<long>(second["refusals"]);
        auto next = inProgram([&](zrxtest::TestPrograms::Report& r) {
            TZrX509Csp csp;
            // A new container goes only onto a token that holds none: the
            // storage cleaned of an earlier container first, then the keys
            // generated and the container saved.
            KResult rc = ZrX_CleanStorage(location.c_str(), kPassword);
            if (!failed(rc)) rc = generate(csp, 0x20000, true);
            if (!failed(rc)) rc = csp.endUpdate(false);
            r.line("generation=" + std::to_string(rc));
            r.line("refusals=" + std::to_string(zrxP11FaultPinRefusals()));
            TZrX509Csp loaded;
            if (failed(loaded.load(location.c_str(), kPassword))) return;
            const std::set<std::string> named = namedKeys(loaded);
            size_t unnamed = 0;
            for (const std::string& id : ourKeyPairs(slot, kPassword)) unnamed += named.count(id) ? 0 : 1;
            r.line("keys=" + std::to_string(named.size()));
            r.line("unnamed=" + std::to_string(unnamed));
        });
        j.generation = next["generation"];
        j.generationRefusals = static_cast<long>(next["refusals"]);
        j.keys = next["keys"];
        j.unnamed = next["unnamed"];
        // The password is the PIN now (tried last: a refusal here counts nowhere).
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Token token;
        EXPECT_EQ(0u, token.startSession(slot, false));
        EXPECT_EQ(0u, token.login(kPassword, false)) << "the password is not the PIN";
        return j;
    }

    KResult firstGeneration() {
        TZrX509Csp csp;
        if (KResult rc = generate(csp, 0x30000, true); failed(rc)) return rc;
        return csp.endUpdate(false);
    }
    KResult clean() { return ZrX_CleanStorage(location.c_str(), kPassword); }
    KResult userPinChange() {
        TZrX509Csp csp;
        if (KResult rc = csp.load(location.c_str(), kPassword); failed(rc)) return rc;
        return csp.container()->checkChangeDevPassword(csp.container()->fileName().c_str(), kNewPassword);
    }

    // A load with the password in a program of its own: its result, the
    // logins refused in it, and the module's starts.
    struct Opening {
        KResult rc = 0;
        long refusals = -1, starts = -1;
    };
    Opening openIn(const char* password) {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        zrxtest::TestPrograms programs;
        programs.add([&](zrxtest::TestPrograms::Report& report) {
            zrxP11FaultReset();
            TZrX509Csp csp;
            const KResult rc = csp.load(location.c_str(), password);
            report.line(std::to_string(rc) + " " + std::to_string(zrxP11FaultPinRefusals()) + " " +
                        std::to_string(zrxP11FaultCallsOf(zrxP11FaultFunction("C_Initialize"))));
            return 0;
        });
        EXPECT_EQ(std::vector<int>{0}, programs.run());
        Opening o;
        if (!programs.lines().empty())
            std::sscanf(programs.lines()[0].c_str(), "%u %ld %ld", &o.rc, &o.refusals, &o.starts);
        return o;
    }
};

struct Row {
    const char* what;
    bool clean;  // the storage clean of a saved container, else a first generation
    Point at;
    Stop stop;
    // Logins the first opening after the stop may have refused: one only
    // where the process ended at the PIN change itself before the token
    // carried it out (nothing on the token tells that from a stop right
    // after it; the record written then settles it for every later one).
    long firstRefusals;
};

// A first generation or a clean stopped in its PIN change's window leaves a
// token that the next openings and the next first generation open with the
// password the user was told, spending no PIN try (but the one named), the
// empty-token check warning where an opening finds the container.
TEST_F(TokenPinWindow, AStopAroundThePinChangeLeavesATokenThatOpensWithThePasswordSpendingNoPinTry) {
    const Row rows[] = {
        {"generation killed once its PIN change was carried out", false, {"C_SetPIN", 0}, Stop::killAfter, 0},
        {"generation killed at the record of the PIN change's end", false, {"C_CreateObject", 1}, Stop::killBefore, 0},
        {"generation killed at the removal of the record under way",
         false,
         {"C_DestroyObject", 1},
         Stop::killBefore,
         0},
        {"generation killed before its marker", false, {"C_CreateObject", 2}, Stop::killBefore, 0},
        {"generation's token pulled out after its PIN change", false, {"C_CreateObject", 1}, Stop::removed, 0},
        {"generation killed before its PIN change reached the token", false, {"C_SetPIN", 0}, Stop::killBefore, 1},
        {"generation's record of the PIN change's end and its marker failing",
         false,
         {"C_CreateObject", 1},
         Stop::failTwice,
         0},
        {"clean killed once its PIN change was carried out", true, {"C_SetPIN", 0}, Stop::killAfter, 0},
        {"clean killed at the record of the PIN change's end", true, {"C_CreateObject", 1}, Stop::killBefore, 0},
        {"clean's token pulled out after its PIN change", true, {"C_CreateObject", 1}, Stop::removed, 0},
        {"clean's record of the PIN change's end failing twice", true, {"C_CreateObject", 1}, Stop::failTwice, 0},
        {"clean killed before its PIN change reached the token", true, {"C_SetPIN", 0}, Stop::killBefore, 1},
    };
    zrxtest::TokenFiles freshFiles("fresh"), savedFiles("saved");
    freshFiles.take();
    makeContainer();
    savedFiles.take();
    freshFiles.putBack();
    const auto generationCalls = callsOf([&] { return firstGeneration(); });
    savedFiles.putBack();
    const auto cleanCalls = callsOf([&] { return clean(); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        (row.clean ? savedFiles : freshFiles).putBack();
        const long occurrence = occurrenceOf(row.clean ? cleanCalls : generationCalls, row.at);
        ASSERT_GT(occurrence, 0) << "no such call";
        KResult told = 0;
        const int code = runStopped([&] { return row.clean ? clean() : firstGeneration(); }, row.stop, row.at.function,
                                    occurrence, told);
        // (A token pulled out after the PIN change of a clean leaves the
        // clean done: its success is true.)
        if (row.stop == Stop::killBefore || row.stop == Stop::killAfter) {
            ASSERT_EQ(kZrxP11FaultExitCode, code) << "not killed";
        } else if (!row.clean) {
            ASSERT_TRUE(failed(told)) << "a stop reported as success";
        }
        const Judged j = judge();
        // A token an opening finds a container on is never called empty.
        if (j.firstOpening == 0) {
            EXPECT_EQ(P11_TOKEN_HOLDS_KEYS, j.empty) << "the empty-token check does not warn";
        }
        EXPECT_EQ(row.firstRefusals, j.firstRefusals) << std::hex << j.firstOpening;
        EXPECT_EQ(0, j.secondRefusals) << "an opening after the first tries blind again";
        EXPECT_EQ(j.firstOpening, j.secondOpening);
        EXPECT_TRUE(j.firstOpening == 0 || j.firstOpening == container::kErrNoFile) << std::hex << j.firstOpening;
        EXPECT_EQ(0u, j.generation) << std::hex << j.generation;
        EXPECT_EQ(0, j.generationRefusals) << "the next first generation had a login refused";
        EXPECT_EQ(1u, j.keys);
        EXPECT_EQ(0u, j.unnamed) << "keys of ours no container names";
    }
}

// A first generation whose read-back fails, on a token that from then on
// refuses to remove objects: its content cannot be taken away, so the PIN
// stays the password (set back, the container would stay under the
// starting PIN while its record tells of the password, and every opening
// with the password would be refused). The user is told so, and the
// container opens with the password.
TEST_F(TokenPinWindow, AFailedReadBackWhoseContentStaysKeepsThePasswordAsThePin) {
    const Point readBack[] = {{"C_Login", 1}, {"C_FindObjectsInit", 1}, {"C_GetAttributeValue", 2}};
    zrxtest::TokenFiles freshFiles("fresh");
    freshFiles.take();
    const auto calls = callsOf([&] { return firstGeneration(); });
    for (const Point& p : readBack) {
        SCOPED_TRACE(::testing::Message() << p.function << " #" << p.nth << " after the PIN change");
        freshFiles.putBack();
        // Past the restart of the module for the read-back.
        long occurrence = 0;
        bool restarted = false;
        long seen = 0;
        for (const P11FaultLayer::Call& c : calls) {
            if (c.function == "C_Finalize") restarted = true;
            if (restarted && c.function == p.function && ++seen == p.nth) {
                occurrence = c.occurrence;
                break;
            }
        }
        ASSERT_GT(occurrence, 0);
        KResult told = 0;
        ASSERT_EQ(0, runStopped([&] { return firstGeneration(); }, Stop::failThenRemove, p.function, occurrence, told));
        EXPECT_TRUE(told == container::kErrPinIsNewPassword || told == container::kErrSaveOutcomeUnknown)
            << std::hex << told;
        const Judged j = judge();
        EXPECT_EQ(0, j.firstRefusals) << std::hex << j.firstOpening;
        EXPECT_EQ(0, j.secondRefusals);
        EXPECT_TRUE(j.firstOpening == 0 || j.firstOpening == container::kErrNoFile) << std::hex << j.firstOpening;
        EXPECT_EQ(0u, j.generation) << std::hex << j.generation;
        EXPECT_EQ(0, j.generationRefusals);
    }
}

}  // namespace

namespace {

// Every call from the PIN change to the first generation's marker (and to
// the clean's end), the process killed there, the token pulled out from
// there, or that call and the next of its function failing: no opening
// afterwards has a login refused, but the first one after a stop at the PIN
// change itself (the one the token cannot tell), and the next first
// generation none.
TEST_F(TokenPinWindow, EveryCallFromThePinChangeOnStoppedSpendsNoPinTryBeyondTheOneAtTheChange) {
    zrxtest::TokenFiles freshFiles("fresh"), savedFiles("saved");
    freshFiles.take();
    makeContainer();
    savedFiles.take();
    for (const bool isClean : {false, true}) {
        (isClean ? savedFiles : freshFiles).putBack();
        const auto calls = callsOf([&] { return isClean ? clean() : firstGeneration(); });
        size_t from = 0;
        while (from < calls.size() && calls[from].function != "C_SetPIN") ++from;
        ASSERT_LT(from, calls.size());
        // A first generation's window ends where its read-back starts the
        // module anew (its marker written); a clean's at its end.
        size_t to = from;
        while (to + 1 < calls.size() && calls[to + 1].function != "C_Finalize") ++to;
        for (size_t i = from; i <= to; ++i)
            for (const Stop stop : {Stop::killBefore, Stop::removed, Stop::failTwice}) {
                const P11FaultLayer::Call& c = calls[i];
                SCOPED_TRACE(::testing::Message() << (isClean ? "clean" : "first generation") << ", "
                                                  << (stop == Stop::removed     ? "token pulled out at "
                                                      : stop == Stop::failTwice ? "failed twice from "
                                                                                : "killed at ")
                                                  << c.function << " #" << c.occurrence);
                (isClean ? savedFiles : freshFiles).putBack();
                KResult told = 0;
                runStopped([&] { return isClean ? clean() : firstGeneration(); }, stop, c.function.c_str(),
                           c.occurrence, told);
                const Judged j = judge();
                // (A call that fails is no stop: the program takes back
                // what it did, and the record with it.)
                EXPECT_EQ(i == from && stop != Stop::failTwice ? 1 : 0, j.firstRefusals) << std::hex << j.firstOpening;
                EXPECT_EQ(0, j.secondRefusals);
                EXPECT_TRUE(j.firstOpening == 0 || j.firstOpening == container::kErrNoFile)
                    << std::hex << j.firstOpening;
                if (j.firstOpening == 0) {
                    EXPECT_EQ(P11_TOKEN_HOLDS_KEYS, j.empty);
                }
                EXPECT_EQ(0u, j.generation) << std::hex << j.generation;
                EXPECT_EQ(0, j.generationRefusals);
                EXPECT_EQ(0u, j.unnamed);
            }
    }
}

}  // namespace

namespace {

// The file container a Save as puts onto a fresh token: a cheap KDF.
struct FastKdf {
    FastKdf() { container::setDefaultKdf(container::KdfParams::scrypt(10, 1, 1)); }
} fastKdf;

// A first container (a first generation, or a Save as from a file onto a
// fresh token) stopped after the token carried out its PIN change, before
// the record of the change's end (killed, or the token pulled out): the
// token's PIN is the container password, and the record shows the change
// under way. Another program's first generation is told the token is taken,
// without a login; the first opening with a wrong password has that one and
// the starting PIN refused and records that the change was made, so each
// later wrong password costs one refusal, as on any token; the password
// opens the container with none.
TEST_F(TokenPinWindow, AFirstContainerStoppedAfterItsPinChangeCostsTheOneGuessOnceAndCountsAsTaken) {
    const std::string file = hsm().dir().file("pin-window.zrx");
    makeFileContainer(file);
    const auto saveAs = [&] {
        TZrX509Csp csp;
        if (KResult rc = csp.load(file.c_str(), kPassword); failed(rc)) return rc;
        return csp.saveAs(location.c_str(), kPassword);
    };
    const auto generation = [&] { return firstGeneration(); };
    struct Stopped {
        const char* what;
        std::function<KResult()> operation;
        Point at;
        Stop stop;
    };
    const Stopped rows[] = {
        {"first generation killed once its PIN change was carried out", generation, {"C_SetPIN", 0}, Stop::killAfter},
        {"first generation killed at the record of the change's end",
         generation,
         {"C_CreateObject", 1},
         Stop::killBefore},
        {"first generation's token pulled out at that record", generation, {"C_CreateObject", 1}, Stop::removed},
        {"Save as killed once its PIN change was carried out", saveAs, {"C_SetPIN", 0}, Stop::killAfter},
        {"Save as's token pulled out at the record of the change's end", saveAs, {"C_CreateObject", 1}, Stop::removed},
    };
    zrxtest::TokenFiles freshFiles("fresh");
    freshFiles.take();
    // Another program's first generation under its own password.
    const auto anotherFirstGeneration = [&] {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        zrxtest::TestPrograms programs;
        programs.add([&](zrxtest::TestPrograms::Report& report) {
            zrxP11FaultReset();
            TZrX509Csp csp;
            KResult rc = generate(csp, 0x20000, true, kNewPassword);
            if (!failed(rc)) rc = csp.endUpdate(false);
            report.line(std::to_string(rc) + " " + std::to_string(zrxP11FaultPinRefusals()));
            return 0;
        });
        EXPECT_EQ(std::vector<int>{0}, programs.run());
        Opening o;
        if (!programs.lines().empty()) std::sscanf(programs.lines()[0].c_str(), "%u %ld", &o.rc, &o.refusals);
        return o;
    };
    for (const Stopped& row : rows) {
        SCOPED_TRACE(row.what);
        freshFiles.putBack();
        const long occurrence = occurrenceOf(callsOf(row.operation), row.at);
        ASSERT_GT(occurrence, 0) << "no such call";
        freshFiles.putBack();
        KResult told = 0;
        runStopped(row.operation, row.stop, row.at.function, occurrence, told);
        const Opening taken = anotherFirstGeneration();
        EXPECT_EQ(container::kErrTokenTaken, taken.rc) << std::hex << taken.rc;
        EXPECT_EQ(0, taken.refusals) << "another program's first generation spent a login";
        const Opening wrong = openIn(kNewPassword);
        EXPECT_EQ(p11Result(CKR_PIN_INCORRECT), wrong.rc) << std::hex << wrong.rc;
        EXPECT_EQ(2, wrong.refusals) << "the wrong password and the starting PIN";
        const Opening wrongAgain = openIn(kNewPassword);
        EXPECT_EQ(1, wrongAgain.refusals) << "a later wrong password costs more than its own refusal";
        const Opening takenStill = anotherFirstGeneration();
        EXPECT_EQ(container::kErrTokenTaken, takenStill.rc) << std::hex << takenStill.rc;
        EXPECT_EQ(0, takenStill.refusals);
        const Opening right = openIn(kPassword);
        EXPECT_EQ(0u, right.rc) << std::hex << right.rc;
        EXPECT_EQ(0, right.refusals);
    }
}

// A change back to the starting PIN recorded under way on a token that
// still holds the container's content (its marker gone): the change was
// never made, since a clean takes the content away before it. The next
// opening has the one login refused that such a record costs, keeps the
// password as the PIN and the container, and records it: the next opening
// has none refused.
TEST_F(TokenPinWindow, AChangeBackUnderWayBesideTheContentKeepsThePasswordAndTheContainer) {
    makeContainer();
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    {
        TCP11Token token;
        ASSERT_EQ(0u, token.startSession(slot, true));
        ASSERT_EQ(0u, token.login(kPassword, false));
        tokenstorage::PinState state;
        ASSERT_EQ(0u, tokenstorage::readPinState(token, state));
        state.changes += 1;
        state.changing = true;
        state.startingPin = true;
        ASSERT_EQ(0u, tokenstorage::addPinChangeUnderWay(token, state));
        std::vector<CK_OBJECT_HANDLE> markers;
        ASSERT_EQ(0u, tokenstorage::findOurData(token, tokenstorage::kMarkerLabel, markers));
        for (CK_OBJECT_HANDLE h : markers) ASSERT_EQ(0u, token.destroyObject(h));
    }
    const Opening first = openIn(kPassword);
    EXPECT_EQ(0u, first.rc) << std::hex << first.rc;
    EXPECT_EQ(1, first.refusals);
    const Opening second = openIn(kPassword);
    EXPECT_EQ(0u, second.rc) << std::hex << second.rc;
    EXPECT_EQ(0, second.refusals);
}

// A first save whose read-back fails, whose content goes again but whose
// marker the token will not give up: the PIN stays the password, and the
// user is told so. The next opening with that password takes the rest
// away and gives the token its starting PIN back.
TEST_F(TokenPinWindow, AFailedFirstSaveWhosePinStaysThePasswordSaysSo) {
    zrxtest::TokenFiles freshFiles("fresh");
    freshFiles.take();
    const auto calls = callsOf([&] { return firstGeneration(); });
    long readBack = 0;
    bool restarted = false;
    for (const P11FaultLayer::Call& c : calls) {
        restarted = restarted || c.function == "C_Finalize";
        if (restarted && c.function == "C_GetAttributeValue") {
            readBack = c.occurrence;
            break;
        }
    }
    ASSERT_GT(readBack, 0);
    freshFiles.putBack();
    TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
    zrxtest::TestPrograms programs;
    programs.add([&](zrxtest::TestPrograms::Report& report) {
        zrxP11FaultReset();
        // The content copy goes (the first removal after the failure), the
        // marker does not.
        faults->failCall("C_GetAttributeValue", readBack);
        faults->thenFailCall("C_DestroyObject", 2);
        report.line(std::to_string(firstGeneration()));
        return 0;
    });
    ASSERT_EQ(std::vector<int>{0}, programs.run());
    ASSERT_FALSE(programs.lines().empty());
    EXPECT_EQ(std::to_string(container::kErrPinIsNewPassword), programs.lines()[0]);
    {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Token token;
        ASSERT_EQ(0u, token.startSession(slot, false));
        EXPECT_EQ(0u, token.login(kPassword, false)) << "the password the user was told is not the PIN";
    }
    const Judged j = judge();
    EXPECT_EQ(container::kErrNoFile, j.firstOpening) << std::hex << j.firstOpening;
    EXPECT_EQ(0, j.firstRefusals);
    EXPECT_EQ(0, j.secondRefusals);
    EXPECT_EQ(0u, j.generation) << std::hex << j.generation;
    EXPECT_EQ(0, j.generationRefusals);
}

// The user's PIN change killed once the token carried it out, its record
// left under way while the marker stands: the next opening with the new
// password settles the record, and a later opening starts the module once,
// with no login refused.
TEST_F(TokenPinWindow, AUserPinChangeKilledAfterItWasMadeIsSettledByTheNextOpening) {
    makeContainer();
    zrxtest::TokenFiles savedFiles("saved");
    savedFiles.take();
    const auto calls = callsOf([&] { return userPinChange(); });
    long change = 0;
    for (const P11FaultLayer::Call& c : calls)
        if (c.function == "C_SetPIN") change = c.occurrence;
    ASSERT_GT(change, 0);
    savedFiles.putBack();
    KResult told = 0;
    ASSERT_EQ(kZrxP11FaultExitCode,
              runStopped([&] { return userPinChange(); }, Stop::killAfter, "C_SetPIN", change, told));
    const Opening first = openIn(kNewPassword);
    EXPECT_EQ(0u, first.rc) << std::hex << first.rc;
    EXPECT_EQ(0, first.refusals);
    const Opening second = openIn(kNewPassword);
    EXPECT_EQ(0u, second.rc) << std::hex << second.rc;
    EXPECT_EQ(0, second.refusals);
    EXPECT_EQ(1, second.starts) << "the module started anew for a change the record still shows under way";
}

}  // namespace
