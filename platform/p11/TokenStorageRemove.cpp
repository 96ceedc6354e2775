// Removing one key pair of a container from its token.
#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

KResult TCTokenKeyStorage::removeKey(const KeyRecord& rec, const char* password) {
    // A record without a handle or id names no object on the token, so there is nothing to remove:
    // success, without taking the lock or logging in.
    if (rec.handle.empty() || rec.id.empty()) return 0;
    if (!password) return kErrPassword;
    TCTokenLock lock;
    if (KResult rc = holdToken(lock, TCTokenLock::Mode::exclusive); isFailure(rc)) return rc;
    TCP11Token token;
    if (KResult rc = open(token, password, true, freshRule(false)); isFailure(rc)) return rc;
    if (KResult rc = removeKeyPair(token, rec.id); isFailure(rc)) return rc;
    // Its result is not checked: once the key pair is removed, the answer is success either way.
    dropSettledRecords(token);
    return 0;
}

}  // namespace zrx
