#pragma once
// The lock that every program of one user takes on one token for each
// operation on it: shared by operations that only read the token without a
// login, exclusive for those that log in (a module may rewrite the token's
// own file at each login), write or destroy objects. A program beside a
// writer therefore never reads a token half written.
//
// The lock is a file named after the token in a folder of the user's own
// whose place does not depend on the program's environment
// (/tmp/zrx509-<uid>; the home folder of the password database when someone
// else took that name), so a program started from cron, a service or sudo
// takes the same lock as one of the desktop. The file goes when its last
// holder lets go (the file of a holder killed before, with the first lock
// of the next program); a program that locked a file removed meanwhile sees
// that its name now shows another file and locks again.
// Locks of one thread on one token nest: the inner one holds nothing more.
#include <string>

#include "platform/runtime/ResultCodes.h"

namespace zrx {

class TCTokenLock {
public:
    enum class Mode { shared, exclusive };

    TCTokenLock() = default;
    ~TCTokenLock() { unlock(); }
    TCTokenLock(const TCTokenLock&) = delete;
    TCTokenLock& operator=(const TCTokenLock&) = delete;

    // kErrSaveBusy when another program holds the lock past saveLockWait();
    // kErrNoTokenLock when no lock file can be had (logged). An exclusive
    // lock inside a shared one of the same thread is refused
    // (kErrInvalidArg): the shared holder could not keep what it read.
    KResult lock(const std::string& tokenName, Mode mode);
    void unlock();

private:
    std::string tokenName_;
    bool held_ = false;
};

// The lock file of a token; empty when no lock folder can be had.
std::string tokenLockFile(const std::string& tokenName);

// For tests: the locks of this process (and of the programs it starts
// after) live in that folder of the user's own instead; empty gives the
// user's folder back. A test that looks at lock files no other program may
// sweep takes a folder of its own.
void setTokenLockFolder(const std::string& folder);

}  // namespace zrx
