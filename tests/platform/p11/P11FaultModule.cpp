// The tests' fault-injecting PKCS#11 module over SoftHSM2 (P11FaultLayer.h).
// It is its own shared library and uses nothing of the program: the program
// loads it as it would load any module.
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/p11/P11FaultControl.h"

namespace {

const char* const kSoftHsmPaths[] = {
    "/usr/lib/softhsm/libsofthsm2.so",
    "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so",
    "/usr/lib/aarch64-linux-gnu/softhsm/libsofthsm2.so",
    "/usr/lib64/pkcs11/libsofthsm2.so",
    "/usr/lib/pkcs11/libsofthsm2.so",
    "/usr/local/lib/softhsm/libsofthsm2.so",
};

// Every function of the list but C_GetFunctionList, in the list's order.
// clang-format off
#define ZRX_P11_FUNCTIONS(X) \
    X(C_Initialize) X(C_Finalize) X(C_GetInfo) X(C_GetSlotList) \
    X(C_GetSlotInfo) X(C_GetTokenInfo) X(C_GetMechanismList) X(C_GetMechanismInfo) \
    X(C_InitToken) X(C_InitPIN) X(C_SetPIN) X(C_OpenSession) \
    X(C_CloseSession) X(C_CloseAllSessions) X(C_GetSessionInfo) X(C_GetOperationState) \
    X(C_SetOperationState) X(C_Login) X(C_Logout) X(C_CreateObject) \
    X(C_CopyObject) X(C_DestroyObject) X(C_GetObjectSize) X(C_GetAttributeValue) \
    X(C_SetAttributeValue) X(C_FindObjectsInit) X(C_FindObjects) X(C_FindObjectsFinal) \
    X(C_EncryptInit) X(C_Encrypt) X(C_EncryptUpdate) X(C_EncryptFinal) \
    X(C_DecryptInit) X(C_Decrypt) X(C_DecryptUpdate) X(C_DecryptFinal) \
    X(C_DigestInit) X(C_Digest) X(C_DigestUpdate) X(C_DigestKey) \
    X(C_DigestFinal) X(C_SignInit) X(C_Sign) X(C_SignUpdate) \
    X(C_SignFinal) X(C_SignRecoverInit) X(C_SignRecover) X(C_VerifyInit) \
    X(C_Verify) X(C_VerifyUpdate) X(C_VerifyFinal) X(C_VerifyRecoverInit) \
    X(C_VerifyRecover) X(C_DigestEncryptUpdate) X(C_DecryptDigestUpdate) X(C_SignEncryptUpdate) \
    X(C_DecryptVerifyUpdate) X(C_GenerateKey) X(C_GenerateKeyPair) X(C_WrapKey) \
    X(C_UnwrapKey) X(C_DeriveKey) X(C_SeedRandom) X(C_GenerateRandom) \
    X(C_GetFunctionStatus) X(C_CancelFunction) X(C_WaitForSlotEvent)
// clang-format on

enum Function {
#define ZRX_ENUM(name) fn_##name,
    ZRX_P11_FUNCTIONS(ZRX_ENUM)
#undef ZRX_ENUM
        kFunctionCount
};

const char* const kFunctionNames[] = {
#define ZRX_NAME(name) #name,
    ZRX_P11_FUNCTIONS(ZRX_NAME)
#undef ZRX_NAME
};

// The function each of the gated operations is.
constexpr Function kOpFunction[zrxFaultOpCount] = {fn_C_CreateObject, fn_C_GenerateKeyPair, fn_C_Login, fn_C_SetPIN,
                                                   fn_C_DestroyObject};

struct Fault {
    std::atomic<long> left{-1};  // successes still allowed; -1: no fault
    std::atomic<CK_RV> rv{CKR_OK};
};

Fault g_faults[zrxFaultOpCount];
std::atomic<long> g_calls[kFunctionCount];
std::atomic<long> g_pinRefusals{0};
std::atomic<int> g_fired{0};

CK_FUNCTION_LIST* g_real = nullptr;
CK_FUNCTION_LIST g_list;
// The real functions, by number.
void (*g_realFns[kFunctionCount])();

std::atomic<long> g_exitAfter{-1};
std::atomic<long> g_stopAfter{-1};

// The one chosen call: it fires when its function's count reaches `at`.
std::atomic<int> g_armedFunction{-1};
std::atomic<long> g_armedAt{0};
std::atomic<CK_RV> g_armedRv{CKR_OK};
std::atomic<int> g_armedMode{zrxFaultOnce};
// Once a fault of mode "from there" or "removed" fired: that mode (else -1).
std::atomic<int> g_dead{-1};
std::atomic<CK_RV> g_deadRv{CKR_OK};
// Functions that fail from a chosen call on, each with its code (CKR_OK: none).
std::atomic<CK_RV> g_functionDead[kFunctionCount];
// The second fault, armed when the first fires (function -1: none).
std::atomic<int> g_thenFunction{-1};
std::atomic<long> g_thenOccurrence{0};
std::atomic<CK_RV> g_thenRv{CKR_OK};
std::atomic<int> g_thenMode{zrxFaultOnce};
// The call at which the process ends (function -1: none), and whether the
// call goes through first.
std::atomic<int> g_killFunction{-1};
std::atomic<long> g_killAt{0};
std::atomic<int> g_killAfter{0};
// Set by the gate for a call that ends the process once it is carried out.
thread_local bool t_exitAfterCall = false;

struct Recorded {
    int function;
    unsigned long site;
    unsigned long attribute;
};
// The attribute the call being gated reads (C_GetAttributeValue), else 0.
thread_local unsigned long t_attribute = 0;
std::mutex g_recordLock;
std::vector<Recorded> g_recorded;
std::atomic<bool> g_recording{false};

// A mark of the way the program came to this call: its return addresses.
unsigned long siteOfCaller() {
    void* frames[40];
    const int n = ::backtrace(frames, 40);
    unsigned long h = 1469598103934665603UL;
    // The first frames are this module's own.
    for (int i = 3; i < n; ++i) h = (h ^ reinterpret_cast<unsigned long>(frames[i])) * 1099511628211UL;
    return h;
}

// What a call answers as the token pulled out.
bool sessionCall(int function) {
    return function >= fn_C_InitPIN && function != fn_C_OpenSession && function != fn_C_CloseAllSessions &&
           function != fn_C_WaitForSlotEvent;
}

// Answers of the gate besides a failure code.
constexpr CK_RV kGo = CKR_OK;
constexpr CK_RV kGoThenHide = CKR_VENDOR_DEFINED | 0x7A7A;  // goes through; the answer then shows no token
constexpr CK_RV kGoThenLose = CKR_VENDOR_DEFINED | 0x7A7B;  // goes through; its answer is lost (t_lostAnswer)
// The answer the program gets for a call the token carried out (kGoThenLose).
thread_local CK_RV t_lostAnswer = CKR_OK;

CK_RV removedAnswer(int function) {
    switch (function) {
    case fn_C_Initialize:
    case fn_C_Finalize:
    case fn_C_GetInfo:
    case fn_C_GetFunctionStatus:
    case fn_C_CancelFunction: return kGo;
    case fn_C_GetSlotList:
    case fn_C_GetSlotInfo: return kGoThenHide;
    default: return sessionCall(function) ? CKR_DEVICE_REMOVED : CKR_TOKEN_NOT_PRESENT;
    }
}

// kGo when the call may go on; the armed failure otherwise.
CK_RV gate(int function) {
    int op = -1;
    for (int i = 0; i < zrxFaultOpCount; ++i)
        if (kOpFunction[i] == function) op = i;
    if (op >= 0) {
        if (long left = g_exitAfter.load(); left >= 0) {
            if (left == 0) _exit(kZrxP11FaultExitCode);
            g_exitAfter = left - 1;
        }
        if (long left = g_stopAfter.load(); left >= 0) {
            g_stopAfter = left - 1;
            if (left == 0) ::raise(SIGSTOP);
        }
    }
    const long count = ++g_calls[function];
    if (g_recording.load()) {
        const unsigned long site = siteOfCaller();
        std::lock_guard<std::mutex> g(g_recordLock);
        g_recorded.push_back({function, site, t_attribute});
    }
    if (g_killFunction.load() == function && g_killAt.load() == count) {
        if (!g_killAfter.load()) _exit(kZrxP11FaultExitCode);
        t_exitAfterCall = true;
    }
    if (function != fn_C_Finalize && g_armedFunction.load() == function && g_armedAt.load() == count) {
        g_armedFunction = -1;
        g_fired = 1;
        const CK_RV rv = g_armedRv.load();
        const int mode = g_armedMode.load();
        // The second fault counts its calls from here on.
        if (const int then = g_thenFunction.exchange(-1); then >= 0) {
            g_armedRv = g_thenRv.load();
            g_armedMode = g_thenMode.load();
            g_armedAt = g_calls[then].load() + g_thenOccurrence.load();
            g_armedFunction = then;
        }
        if (mode == zrxFaultOnce) return rv;
        if (mode == zrxFaultLostAnswer || mode == zrxFaultLostThenFromThere || mode == zrxFaultLostThenRemoved) {
            // The call reaches the token; the calls after it meet the token
            // as the mode leaves it.
            if (mode != zrxFaultLostAnswer) {
                g_deadRv = rv;
                g_dead = mode == zrxFaultLostThenRemoved ? zrxFaultRemoved : zrxFaultFromThere;
            }
            t_lostAnswer = rv;
            return kGoThenLose;
        }
        if (mode == zrxFaultFunctionFromThere) {
            g_functionDead[function] = rv;
        } else {
            g_deadRv = rv;
            g_dead = mode;
        }
    }
    if (const CK_RV rv = g_functionDead[function].load(); rv != CKR_OK && function != fn_C_Finalize) return rv;
    if (const int dead = g_dead.load(); dead >= 0) {
        if (dead == zrxFaultRemoved) return removedAnswer(function);
        return function == fn_C_Finalize ? kGo : g_deadRv.load();
    }
    if (op >= 0) {
        Fault& f = g_faults[op];
        long left = f.left.load();
        while (left >= 0) {
            if (left == 0) {
                g_fired = 1;
                return f.rv.load();
            }
            if (f.left.compare_exchange_weak(left, left - 1)) break;
        }
    }
    return kGo;
}

// Whether the gate lets the call reach the token.
bool reaches(CK_RV gated) { return gated == kGo || gated == kGoThenHide || gated == kGoThenLose; }

// The answer of a call the token carried out (where the process was to end
// after it, it ends): the token's own, or the lost answer's stand-in.
CK_RV carriedOut(CK_RV rv, CK_RV gated = kGo) {
    if (t_exitAfterCall) _exit(kZrxP11FaultExitCode);
    return gated == kGoThenLose ? t_lostAnswer : rv;
}

template <typename F> struct Pass;
template <typename... A> struct Pass<CK_RV (*)(A...)> {
    template <int I> static CK_RV call(A... a) {
        const CK_RV gated = gate(I);
        if (!reaches(gated)) return gated;
        return carriedOut(reinterpret_cast<CK_RV (*)(A...)>(g_realFns[I])(a...), gated);
    }
};

CK_RV wrapLogin(CK_SESSION_HANDLE s, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG len) {
    const CK_RV gated = gate(fn_C_Login);
    if (!reaches(gated)) return gated;
    const CK_RV rv = g_real->C_Login(s, user, pin, len);
    if (rv == CKR_PIN_INCORRECT) ++g_pinRefusals;
    return carriedOut(rv, gated);
}

CK_RV wrapGetAttributeValue(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE h, CK_ATTRIBUTE_PTR t, CK_ULONG n) {
    t_attribute = t && n ? t[0].type : 0;
    const CK_RV gated = gate(fn_C_GetAttributeValue);
    t_attribute = 0;
    if (gated != kGo && gated != kGoThenLose) return gated;
    return carriedOut(g_real->C_GetAttributeValue(s, h, t, n), gated);
}

// A token pulled out shows in no slot.
CK_RV wrapGetSlotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
    const CK_RV gone = gate(fn_C_GetSlotList);
    if (!reaches(gone)) return gone;
    if (gone == kGoThenHide && present) {
        if (!count) return CKR_ARGUMENTS_BAD;
        *count = 0;
        return carriedOut(CKR_OK);
    }
    return carriedOut(g_real->C_GetSlotList(present, list, count), gone);
}

CK_RV wrapGetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info) {
    const CK_RV gone = gate(fn_C_GetSlotInfo);
    if (!reaches(gone)) return gone;
    const CK_RV rv = g_real->C_GetSlotInfo(slot, info);
    if (rv == CKR_OK && gone == kGoThenHide && info) info->flags &= ~CK_FLAGS(CKF_TOKEN_PRESENT);
    return carriedOut(rv, gone);
}

CK_RV load() {
    static std::once_flag once;
    static CK_RV result = CKR_GENERAL_ERROR;
    std::call_once(once, [] {
        for (const char* path : kSoftHsmPaths) {
            if (access(path, R_OK) != 0) continue;
            // Kept loaded for the life of the process.
            void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
            auto get = handle ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList")) : nullptr;
            if (!get || get(&g_real) != CKR_OK || !g_real) continue;
            g_list = *g_real;
#define ZRX_WRAP(name)                                                 \
    g_realFns[fn_##name] = reinterpret_cast<void (*)()>(g_real->name); \
    if (g_real->name) g_list.name = Pass<decltype(g_list.name)>::template call<fn_##name>;
            ZRX_P11_FUNCTIONS(ZRX_WRAP)
#undef ZRX_WRAP
            g_list.C_Login = wrapLogin;
            g_list.C_GetAttributeValue = wrapGetAttributeValue;
            g_list.C_GetSlotList = wrapGetSlotList;
            g_list.C_GetSlotInfo = wrapGetSlotInfo;
            result = CKR_OK;
            return;
        }
    });
    return result;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (!list) return CKR_ARGUMENTS_BAD;
    if (CK_RV rv = load()) return rv;
    *list = &g_list;
    return CKR_OK;
}

void zrxP11FaultFailAfter(int op, long successes, CK_RV rv) {
    if (op < 0 || op >= zrxFaultOpCount) return;
    g_faults[op].rv = rv;
    g_faults[op].left = successes < 0 ? -1 : successes;
}

void zrxP11FaultExitAfter(long calls) { g_exitAfter = calls < 0 ? -1 : calls; }

void zrxP11FaultStopAfter(long calls) { g_stopAfter = calls < 0 ? -1 : calls; }

void zrxP11FaultReset() {
    g_exitAfter = -1;
    g_stopAfter = -1;
    for (Fault& f : g_faults) {
        f.left = -1;
        f.rv = CKR_OK;
    }
    for (std::atomic<long>& c : g_calls) c = 0;
    g_armedFunction = -1;
    g_dead = -1;
    for (std::atomic<CK_RV>& f : g_functionDead) f = CKR_OK;
    g_thenFunction = -1;
    g_killFunction = -1;
    g_pinRefusals = 0;
    g_fired = 0;
    g_recording = false;
    std::lock_guard<std::mutex> g(g_recordLock);
    g_recorded.clear();
}

long zrxP11FaultCalls(int op) { return op >= 0 && op < zrxFaultOpCount ? g_calls[kOpFunction[op]].load() : 0; }

long zrxP11FaultPinRefusals() { return g_pinRefusals.load(); }

int zrxP11FaultFired() { return g_fired.load(); }

const char* zrxP11FaultModulePath() {
    static std::string path = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<void*>(&C_GetFunctionList), &info) && info.dli_fname
                   ? std::string(info.dli_fname)
                   : std::string();
    }();
    return path.c_str();
}

int zrxP11FaultFunction(const char* name) {
    for (int i = 0; name && i < kFunctionCount; ++i)
        if (std::strcmp(name, kFunctionNames[i]) == 0) return i;
    return -1;
}

const char* zrxP11FaultFunctionName(int function) {
    return function >= 0 && function < kFunctionCount ? kFunctionNames[function] : nullptr;
}

long zrxP11FaultCallsOf(int function) {
    return function >= 0 && function < kFunctionCount ? g_calls[function].load() : 0;
}

void zrxP11FaultFailCall(int function, long occurrence, CK_RV rv, int mode) {
    g_armedFunction = -1;
    g_dead = -1;
    for (std::atomic<CK_RV>& f : g_functionDead) f = CKR_OK;
    g_thenFunction = -1;
    if (function < 0 || function >= kFunctionCount || occurrence < 1) return;
    g_armedRv = rv;
    g_armedMode = mode;
    g_armedAt = g_calls[function].load() + occurrence;
    g_armedFunction = function;
}

void zrxP11FaultThenFailCall(int function, long occurrence, CK_RV rv, int mode) {
    g_thenFunction = -1;
    if (function < 0 || function >= kFunctionCount || occurrence < 1) return;
    g_thenRv = rv;
    g_thenMode = mode;
    g_thenOccurrence = occurrence;
    g_thenFunction = function;
}

void zrxP11FaultKillAt(int function, long occurrence, int afterTheCall) {
    g_killFunction = -1;
    if (function < 0 || function >= kFunctionCount || occurrence < 1) return;
    g_killAfter = afterTheCall != 0;
    g_killAt = g_calls[function].load() + occurrence;
    g_killFunction = function;
}

void zrxP11FaultRecord(int on) { g_recording = on != 0; }

long zrxP11FaultRecorded(long index, int* function, unsigned long* site, unsigned long* attribute) {
    std::lock_guard<std::mutex> g(g_recordLock);
    const long n = static_cast<long>(g_recorded.size());
    if (index >= 0 && index < n) {
        const Recorded& r = g_recorded[static_cast<size_t>(index)];
        if (function) *function = r.function;
        if (site) *site = r.site;
        if (attribute) *attribute = r.attribute;
    }
    return n;
}

}  // extern "C"
