#pragma once
// A PKCS#11 module of the tests that stands between the program and
// SoftHSM2: every call goes through to SoftHSM2's function list, except
// that
//  - object creation, key-pair generation, login, PIN change and object
//    removal can be made to fail after a number of successes, as a token
//    that is full part-way through a write would;
//  - any one call, chosen by its function and its occurrence, can fail
//    alone (a worn token or a busy reader answering one call with an
//    error), or together with every call after it (a token that stops
//    answering), or with every later call of its function alone (a token
//    that refuses one kind of call), or from it on answer as a token pulled
//    out would; a second such fault can follow, its call counted from the
//    first;
//  - any one call can reach the token and have its answer lost (a reader
//    that drops the reply, a token pulled out as it answers): the token
//    carries it out and the program gets an error, alone, or with every
//    later call failing, or with the token pulled out from there; a second
//    fault (a failure, or another answer lost) can follow it;
//  - the process can end (as kill -9 would) at a chosen call, before it
//    reaches the token or after the token carried it out.
// It counts the calls of every function and the logins the token refused,
// and can record the calls made, each with a mark of the way the program
// came to it (so that a sweep tries each way once).
//
// The module (libzrx_p11fault.so) is linked into the test program, so the
// controls below act on the same copy that the program loads as its PKCS#11
// module once P11FaultLayer points it there.
#include <memory>
#include <string>
#include <vector>

#include "platform/p11/P11FaultControl.h"
#include "platform/p11/P11Storage.h"
#include "platform/p11/P11Support.h"
#include "platform/p11/SoftHsmFixture.h"

namespace zrxtest {

// Makes the program's PKCS#11 module the fault layer for the life of the
// object (the module is started again on both ends), with no fault armed.
class P11FaultLayer {
public:
    P11FaultLayer() {
        zrxP11FaultReset();
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Lib::setModulePath(zrxP11FaultModulePath());
    }
    ~P11FaultLayer() {
        zrxP11FaultReset();
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        TCP11Lib::setModulePath("");
    }
    P11FaultLayer(const P11FaultLayer&) = delete;
    P11FaultLayer& operator=(const P11FaultLayer&) = delete;

    void failAfter(ZrxP11FaultOp op, long successes, CK_RV rv = CKR_DEVICE_MEMORY) {
        zrxP11FaultFailAfter(op, successes, rv);
    }
    // The process ends at the gated call after `calls` more (a kill).
    void exitAfter(long calls) { zrxP11FaultExitAfter(calls); }
    // The process stops (SIGSTOP) at the gated call after `calls` more.
    void stopAfter(long calls) { zrxP11FaultStopAfter(calls); }
    void reset() { zrxP11FaultReset(); }
    long calls(ZrxP11FaultOp op) const { return zrxP11FaultCalls(op); }
    long pinRefusals() const { return zrxP11FaultPinRefusals(); }
    bool fired() const { return zrxP11FaultFired() != 0; }

    // The occurrence-th call of the function from now on (1: the next)
    // fails with rv; a function name that is none fails the test.
    void failCall(const char* function, long occurrence, CK_RV rv = CKR_DEVICE_ERROR,
                  ZrxP11FaultMode mode = zrxFaultOnce) {
        zrxP11FaultFailCall(functionNumber(function), occurrence, rv, mode);
    }
    // From that call on every call fails with rv.
    void failFrom(const char* function, long occurrence, CK_RV rv = CKR_DEVICE_ERROR) {
        failCall(function, occurrence, rv, zrxFaultFromThere);
    }
    // From that call on the token is pulled out.
    void removeTokenAt(const char* function, long occurrence) {
        failCall(function, occurrence, CKR_DEVICE_REMOVED, zrxFaultRemoved);
    }
    // From that call on every call of that function fails with rv; the
    // others go through.
    void failFunctionFrom(const char* function, long occurrence, CK_RV rv = CKR_DEVICE_ERROR) {
        failCall(function, occurrence, rv, zrxFaultFunctionFromThere);
    }
    // The token carries that call out and the program gets rv: alone
    // (zrxFaultLostAnswer), with every later call failing with rv
    // (zrxFaultLostThenFromThere), or with the token pulled out from there
    // (zrxFaultLostThenRemoved, rv CKR_DEVICE_REMOVED).
    void loseAnswerAt(const char* function, long occurrence, ZrxP11FaultMode mode = zrxFaultLostAnswer) {
        failCall(function, occurrence, mode == zrxFaultLostThenRemoved ? CKR_DEVICE_REMOVED : CKR_DEVICE_ERROR, mode);
    }
    // A second fault once the one failCall chose fired (a failure, or an
    // answer lost): the occurrence-th call of the function after that one
    // (1: the next) fails as mode says.
    void thenFailCall(const char* function, long occurrence, CK_RV rv = CKR_DEVICE_ERROR,
                      ZrxP11FaultMode mode = zrxFaultOnce) {
        zrxP11FaultThenFailCall(functionNumber(function), occurrence, rv, mode);
    }
    // A second answer lost, once the first fault fired: the token carries
    // that call out and the program gets rv.
    void thenLoseAnswerAt(const char* function, long occurrence, CK_RV rv = CKR_DEVICE_ERROR) {
        thenFailCall(function, occurrence, rv, zrxFaultLostAnswer);
    }
    // The process ends (as kill -9) at the occurrence-th call of the
    // function from now on: before it reaches the token, or after the token
    // carried it out (afterTheCall).
    void killAt(const char* function, long occurrence, bool afterTheCall = false) {
        zrxP11FaultKillAt(functionNumber(function), occurrence, afterTheCall ? 1 : 0);
    }
    long callsOf(const char* function) const { return zrxP11FaultCallsOf(functionNumber(function)); }

    // One call recorded: its function, its occurrence among that
    // function's calls of the record, and the way the program came to it.
    struct Call {
        std::string function;
        long occurrence;
        unsigned long site;
        unsigned long attribute;  // the attribute a C_GetAttributeValue read
    };
    void record(bool on) { zrxP11FaultRecord(on ? 1 : 0); }
    std::vector<Call> recorded() const {
        std::vector<Call> out;
        std::vector<long> seen(256, 0);
        const long n = zrxP11FaultRecorded(-1, nullptr, nullptr, nullptr);
        for (long i = 0; i < n; ++i) {
            int fn = -1;
            unsigned long site = 0, attribute = 0;
            zrxP11FaultRecorded(i, &fn, &site, &attribute);
            if (fn < 0 || fn >= static_cast<int>(seen.size())) continue;
            out.push_back({zrxP11FaultFunctionName(fn), ++seen[static_cast<size_t>(fn)], site, attribute});
        }
        return out;
    }

private:
    static int functionNumber(const char* function) {
        const int fn = zrxP11FaultFunction(function);
        if (fn < 0) ADD_FAILURE() << "no PKCS#11 function " << function;
        return fn;
    }
};

// One freshly initialised SoftHSM2 token at its starting PIN, in a folder
// of its own, that the program reaches through the fault layer.
class FaultLayerToken {
public:
    explicit FaultLayerToken(const std::string& label) {
        if (!hsm_.initToken(label, "12345678", getCTXDef_p())) return;
        faults_ = std::make_unique<P11FaultLayer>();
        TCStringList tokens;
        if (initP11Lib() != 0 || listTokenDevices(tokens) != 1) return;
        name_ = tokens[0].str();
    }
    // False when the token could not be made or is not the only one.
    bool ready() const { return !name_.empty(); }
    // The token name, and the location of a container on it.
    const std::string& name() const { return name_; }
    std::string location() const { return "$:" + name_; }
    P11FaultLayer& faults() { return *faults_; }

private:
    SoftHsm hsm_;
    std::unique_ptr<P11FaultLayer> faults_;
    std::string name_;
};

}  // namespace zrxtest
