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
// No faults; every count back to 0.
void zrxP11FaultReset();
// Calls of an operation since the last reset, failed ones included.
long zrxP11FaultCalls(int op);
// C_Login calls the token answered with CKR_PIN_INCORRECT since the last reset.
long zrxP11FaultPinRefusals();
// True once an armed fault has made a call fail.
int zrxP11FaultFired();
// Path of this module's file.
const char* zrxP11FaultModulePath();
}
