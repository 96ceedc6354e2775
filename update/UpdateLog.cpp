/*
 * Keeps an appended update log file in the folder named by the UPDATES macro and sends log output
 * to it while it is open. openUpdateLog opens the file and installs updateLogOutput as the log
 * output function. closeUpdateLog removes that function and closes the file. All three share the
 * one FILE* held by logFile. When the file cannot be opened, the reason goes to the event log and
 * the text log instead.
 */
#include "update/UpdateLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/core/config/CfgMacros.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/Translation.h"

namespace {

// A function-local static, returned by reference, so open, output and close read and assign the
// same handle.
FILE*& logFile() {
    static FILE* f = nullptr;
    return f;
}

}  // namespace

void openUpdateLog() {
    // Returns at once when another output function is installed or the log is already open, so a
    // second call opens no second handle.
    if (csGetHLogOutFunc() || logFile()) return;
    const TCString folder = getCFGMacroValue("UPDATES");
    // With no UPDATES value there is no log and no message.
    if (folder.isEmpty()) return;
    checkDir(folder.c_str(), 1, 0);
    const TCString path = makePathName(folder.c_str(), "updateLog.txt");
    // Never waiting on a FIFO or a device planted at the name: only a
    // regular file is appended to.
    const int fd = openRegularFile(path.c_str(), O_WRONLY | O_CREAT | O_APPEND);
    logFile() = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
    // When fdopen fails, the descriptor is closed here because no FILE* owns it.
    if (fd >= 0 && !logFile()) ::close(fd);
    if (logFile()) {
        csSetKV_HLogOutFunc(updateLogOutput);
        return;
    }
    // No output is installed yet: the event log carries it too.
    const TCString text =
        fd == kErrNotAFile || fd == -EISDIR
            ? TCString::format(zrnTranslateString("Протокол обновлений '%s' не ведется: это не обычный файл!").c_str(),
                               path.c_str())
            : TCString::format(zrnTranslateString("Ошибка создания файла протокола обновлений '%s'!").c_str(),
                               path.c_str());
    // The message is chosen by the open result: kErrNotAFile or -EISDIR give the "not a regular
    // file" text, and any other failure gives the creation error.
    KV_HLogText(0xC0800026u, text.c_str());
    csLogFmtText(0, "%s", text.c_str());
}

// Writes one line: the current date and time, the code as eight hex digits and the text, with a
// null text printed as empty. Failure codes use the translated format that marks an error. It
// always returns 0, and it writes nothing while no file is open.
int updateLogOutput(uint32_t code, const char* text) {
    FILE* f = logFile();
    if (!f) return 0;
    const TCString now = currentDateTime();
    if (isFailure(code))
        std::fprintf(
            f, "%s",
            TCString::format(zrnTranslateString("%s Ошибка %08X. %s.\n").c_str(), now.c_str(), code, text ? text : "")
                .c_str());
    else std::fprintf(f, "%s %08X %s.\n", now.c_str(), code, text ? text : "");
    return 0;
}

void closeUpdateLog() {
    FILE* f = logFile();
    if (!f) return;
    // Another output installed meanwhile stays.
    if (csGetHLogOutFunc() == updateLogOutput) csSetKV_HLogOutFunc(nullptr);
    std::fclose(f);
    // Reset to null so that a later openUpdateLog can open the file again.
    logFile() = nullptr;
}
