#pragma once
// The controls of the tests' fault-injecting PKCS#11 module (the module's
// own header: nothing of the program). P11FaultLayer.h explains the module.
#include <p11-kit/pkcs11.h>

extern "C" {
enum ZrxP11FaultOp {
    zrxFaultCreateObject,     // C_CreateObject
    zrxFaultGenerateKeyPair,  // C_GenerateKeyPair
    zrxFaultLogin,            // C_Login
    zrxFaultSetPin,           // C_SetPIN (a user changing the PIN)
    zrxFaultDestroyObject,    // C_DestroyObject
    zrxFaultOpCount
};
// The operation fails with rv once it has succeeded `successes` more times
// (0: the next call fails); every later call fails too until it is reset.
// A negative count takes the fault away.
void zrxP11FaultFailAfter(int op, long successes, CK_RV rv);
// The process ends at once (_exit(kZrxP11FaultExitCode), as a kill would)
// when it makes a gated call (any of the operations above) after `calls`
// more of them have gone through. A negative count takes it away.
enum { kZrxP11FaultExitCode = 86 };
void zrxP11FaultExitAfter(long calls);
// The process stops (SIGSTOP, as a debugger or a hung mount would hold it)
// at the gated call after `calls` more have gone through, once; the call
// goes on when it is continued. A negative count takes it away.
void zrxP11FaultStopAfter(long calls);
// No faults; every count back to 0; nothing recorded.
void zrxP11FaultReset();
// Calls of an operation since the last reset, failed ones included.
long zrxP11FaultCalls(int op);
// C_Login calls the token answered with CKR_PIN_INCORRECT since the last reset.
long zrxP11FaultPinRefusals();
// True once an armed fault has made a call fail.
int zrxP11FaultFired();
// Path of this module's file.
const char* zrxP11FaultModulePath();

// ---- any function of the list, by its name ("C_GetAttributeValue") ----

// The number of a function of the PKCS#11 function list, -1 for a name
// that is none; and the name of a number (null past the last).
int zrxP11FaultFunction(const char* name);
const char* zrxP11FaultFunctionName(int function);
// Calls of a function since the last reset, failed ones included.
long zrxP11FaultCallsOf(int function);
// What happens from the chosen call on.
enum ZrxP11FaultMode {
    zrxFaultOnce,       // that call fails with rv; every other one goes through
    zrxFaultFromThere,  // that call and every later one fail with rv (C_Finalize excepted): the token stops answering
    zrxFaultRemoved,    // from that call the token is pulled out: no slot shows it, slot calls answer
                        // CKR_TOKEN_NOT_PRESENT and session calls CKR_DEVICE_REMOVED
    zrxFaultFunctionFromThere,  // that call and every later call of the same function fail with rv; the
                                // other functions go through (a token that refuses one kind of call)
    // The token carries that call out, and its answer is lost: the program
    // gets rv (a reader that drops the reply) ...
    zrxFaultLostAnswer,         // ... and every other call goes through
    zrxFaultLostThenFromThere,  // ... and every later call fails with rv (C_Finalize excepted)
    zrxFaultLostThenRemoved,    // ... and from there the token is pulled out (as zrxFaultRemoved)
};
// The `occurrence`-th call of the function from now on (1: the next one)
// fails as mode says. One such fault at a time; a new one replaces it.
void zrxP11FaultFailCall(int function, long occurrence, CK_RV rv, int mode);
// A second fault, armed once the one zrxP11FaultFailCall chose has fired:
// the `occurrence`-th call of the function made after that one (1: the
// next) fails as mode says. zrxP11FaultFailCall and a reset take it away.
void zrxP11FaultThenFailCall(int function, long occurrence, CK_RV rv, int mode);
// The process ends at once (_exit(kZrxP11FaultExitCode), as kill -9 would)
// at the `occurrence`-th call of the function from now on: before the call
// reaches the token, or (afterTheCall non-zero) once the token has carried
// it out, before the program learns its answer. A negative occurrence takes
// it away.
void zrxP11FaultKillAt(int function, long occurrence, int afterTheCall);
// Records the calls made from now on (on non-zero) or stops recording; a
// reset forgets the record.
void zrxP11FaultRecord(int on);
// The number of calls recorded; with index below it, function and site get
// that call's function and a mark of the way the program came to it (the
// same for calls made from one place along one path of calls), attribute
// the attribute a C_GetAttributeValue asked for (0 for other calls). Any
// of them may be null.
long zrxP11FaultRecorded(long index, int* function, unsigned long* site, unsigned long* attribute);
}
