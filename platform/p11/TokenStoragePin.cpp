// The user's change of the token's PIN, which is the container password.
#include <cstring>

#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

namespace {

size_t pinLen(const char* pin) { return pin ? strnlen(pin, 4096) : 0; }

}  // namespace

KResult TCTokenKeyStorage::changeDevicePassword(const char* oldPassword, const char* newPassword) {
    if (!oldPassword || !pinLen(newPassword)) return kErrPassword;
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    TCP11Token token;
    bool onStartingPin = false;
    if (KResult rc = open(token, oldPassword, true, FreshToken::useStartingPin, &onStartingPin); isFailure(rc))
        return rc;
    if (onStartingPin) {
        // A fresh token takes its PIN with the first content saved: nothing
        // to change before that, when it holds keys of that generation.
        std::vector<CK_OBJECT_HANDLE> keys;
        if (KResult rc = token.findObjects({}, keys); isFailure(rc)) return rc;
        return !keys.empty() ? 0 : p11Result(CKR_PIN_INCORRECT);
    }
    // Recorded, so that the other windows and programs on the token learn of
    // the change before they log in with the old password.
    PinState state = pinSeen_;
    if (KResult rc = changePinRecorded(token, oldPassword, newPassword, state); isFailure(rc)) {
        message_ = token.slot()->message();
        return rc;
    }
    pinSeen_ = state;
    moduleHoldsPin(tokenName_, state, *token.slot()->lib());
    return 0;
}

}  // namespace zrx
