// What a window does to a container in the save tests: one update that
// renames it and writes it, and a short wait on the save lock.
#pragma once

#include "platform/core/container/KeyStorage.h"
#include "platform/x509api/ZrX509Csp.h"

namespace zrxtest {

// Renames the container in one update and ends it (force: write even when
// the content changed elsewhere); returns what endUpdate said.
inline KResult renameAndSave(TZrX509Csp& csp, const char* name, bool force = false) {
    csp.beginUpdate();
    csp.container()->setContainerName(name);
    csp.container()->setModified(true);
    return csp.endUpdate(force);
}

// Saves wait this long for another program's lock while the object lives.
struct ShortSaveLockWait {
    explicit ShortSaveLockWait(int milliseconds) { zrx::setSaveLockWait(milliseconds); }
    ~ShortSaveLockWait() { zrx::setSaveLockWait(-1); }
    ShortSaveLockWait(const ShortSaveLockWait&) = delete;
    ShortSaveLockWait& operator=(const ShortSaveLockWait&) = delete;
};

}  // namespace zrxtest
